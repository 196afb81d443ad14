#pragma once
// Permitted use of a parcel under the town-planning regulation.

#include <string>

#include "formats/core/TalmirElements.h"

// Land use and the account number of the regulation.
class TPermittedUsesGradReg : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPermittedUsesGradReg)
  std::string FLandUse;
  std::string FAccountNumber;
};
