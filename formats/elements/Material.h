#pragma once
// Wall material of a rated building.

#include <string>

#include "formats/core/TalmirElements.h"

namespace Lfr {

// The wall material code (attribute).
class TMaterial : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TMaterial)
  std::string FWall;
};

} // namespace Lfr
