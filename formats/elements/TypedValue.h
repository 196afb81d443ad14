#pragma once
// A typed value (house, building, apartment ...), and the unified-register readers of the four
// street-level values.

#include <string>

#include "formats/core/TalmirElements.h"

// Type code and value; the base reads the attributes "Type" and "Value".
class TTypedValue : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TTypedValue)
  std::string FTypeCode;
  std::string FValue;
};

// Unified-register values: type and value from child texts.
class TEKptLevel101 : public TTypedValue {
  QEL_TALMIR_ELEMENT(TEKptLevel101)
};
class TEKptLevel201 : public TTypedValue {
  QEL_TALMIR_ELEMENT(TEKptLevel201)
};
class TEKptLevel301 : public TTypedValue {
  QEL_TALMIR_ELEMENT(TEKptLevel301)
};
class TEKptApartment01 : public TTypedValue {
  QEL_TALMIR_ELEMENT(TEKptApartment01)
};
