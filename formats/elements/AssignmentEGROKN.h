#pragma once
// Assignment of a rated object to cultural heritage.

#include <string>

#include "formats/core/TalmirElements.h"

namespace Lfr {

// Register number, object kind and name.
class TAssignmentEGROKN : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TAssignmentEGROKN)
  std::string FRegNum;
  std::string FObjCultural;
  std::string FNameCultural;
};

} // namespace Lfr
