#pragma once
// Floor of a rated flat in its building.

#include <string>

#include "formats/elements/Position.h"
#include "formats/core/TalmirElements.h"

namespace Lfr {

// Position on the plan, floor number and floor type (attributes).
class TLevel : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TLevel)
  TSubObject<TPosition> FPosition;
  std::string FNumber;
  std::string FLevelType;
};

} // namespace Lfr
