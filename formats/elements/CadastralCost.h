#pragma once
// The cadastral cost of a parcel or realty object with its unit code.

#include <string>

#include "formats/core/TalmirElements.h"

// Cost of the older schemas: attributes "Value" and "Unit".
class TCadastralCost : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCadastralCost)
  std::string FValue;
  std::string FUnitCode;
};

// Unified-register cost: the child text "value"; the unit is always roubles ("383").
class TEKptCadastralCost01 : public TCadastralCost {
  QEL_TALMIR_ELEMENT(TEKptCadastralCost01)
};
