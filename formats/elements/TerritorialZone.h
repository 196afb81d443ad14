#pragma once
// The territorial zone a parcel lies in.

#include <string>

#include "formats/core/TalmirElements.h"

// Child texts "AccountNumber" and "NameZone".
class TTerritorialZone : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TTerritorialZone)
  std::string FAccountNumber;
  std::string FNameZone;
};
