#pragma once
// The content of the restrictions of a zone with special conditions of use.

#include <string>

#include "formats/core/TalmirElements.h"

// The child text "ContentRestrictions".
class TSpecialZone : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSpecialZone)
  std::string FContentRestrictions;
};

// The child text "value" of the zone type.
class TEKptSpecialZone01 : public TSpecialZone {
  QEL_TALMIR_ELEMENT(TEKptSpecialZone01)
};
