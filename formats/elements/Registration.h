#pragma once
// Number and date of a state registration.

#include <string>

#include "formats/core/TalmirElements.h"

// Child texts "RegNumber" and "RegDate".
class TRegistration01 : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRegistration01)
  std::string FRegNumber;
  std::string FRegDate;
};
