#pragma once
// Inclusion of a rated object in the register of cultural heritage.

#include <string>

#include "formats/core/TalmirElements.h"

namespace Lfr {

// Register number, object kind and name.
class TInclusionEGROKN : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TInclusionEGROKN)
  std::string FRegNum;
  std::string FObjCultural;
  std::string FNameCultural;
};

} // namespace Lfr
