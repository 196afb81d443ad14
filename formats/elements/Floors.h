#pragma once
// Floor counts of a rated object (attributes).

#include <string>

#include "formats/core/TalmirElements.h"

namespace Lfr {

// Floors above and under ground.
class TFloors : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TFloors)
  std::string FFloors;
  std::string FUndergroundFloors;
};

} // namespace Lfr
