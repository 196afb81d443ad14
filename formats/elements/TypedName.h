#pragma once
// A named settlement level with its type (district, city, street ...), and the unified-register
// readers of the six levels.

#include <string>

#include "formats/core/TalmirElements.h"

// Name and type code of one level; the base reads the attributes "Name" and "Type".
class TTypedName : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TTypedName)
  std::string FName;
  std::string FTypeCode;
};

// Unified-register levels: name and type from child texts.
class TEKptDistrict01 : public TTypedName {
  QEL_TALMIR_ELEMENT(TEKptDistrict01)
};
class TEKptCity01 : public TTypedName {
  QEL_TALMIR_ELEMENT(TEKptCity01)
};
class TEKptUrbanDistrict01 : public TTypedName {
  QEL_TALMIR_ELEMENT(TEKptUrbanDistrict01)
};
class TEKptSovietVillage01 : public TTypedName {
  QEL_TALMIR_ELEMENT(TEKptSovietVillage01)
};
class TEKptLocality01 : public TTypedName {
  QEL_TALMIR_ELEMENT(TEKptLocality01)
};
class TEKptStreet01 : public TTypedName {
  QEL_TALMIR_ELEMENT(TEKptStreet01)
};
