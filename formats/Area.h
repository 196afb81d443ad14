#pragma once
// The area of a parcel, part or realty object with its unit code and inaccuracy.

#include <string>

#include "formats/TalmirElements.h"

// Area of the older schemas: child texts "Type", "Area", "Unit", "Inaccuracy".
class TAreaOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TAreaOut)
  std::string FAreaType;
  std::string FValue;
  std::string FUnitCode;
  std::string FInaccuracy;
};

// Unified-register area: value and inaccuracy; the unit is always square metres ("055").
class TAreaOut01 : public TAreaOut {
  QEL_TALMIR_ELEMENT(TAreaOut01)
};
