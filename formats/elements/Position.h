#pragma once
// Position of a rated flat on the floor plan (attributes).

#include <string>

#include "formats/core/TalmirElements.h"

namespace Lfr {

// Number on the plan and description.
class TPosition : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPosition)
  std::string FNumberOnPlan;
  std::string FDescription;
};

} // namespace Lfr
