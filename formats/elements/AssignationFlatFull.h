#pragma once
// Purpose of a rated flat.

#include <string>

#include "formats/core/TalmirElements.h"

namespace Lfr {

// Purpose code and type, special type, total assets and auxiliary mark.
class TAssignationFlatFull : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TAssignationFlatFull)
  std::string FAssignationCode;
  std::string FAssignationType;
  std::string FSpecialType;
  std::string FTotalAssets;
  std::string FAuxiliaryFlat;
};

} // namespace Lfr
