#pragma once
// The building or construction a rated flat lies in.

#include <string>

#include "formats/elements/ElementsConstruct.h"
#include "formats/elements/ExploitationChar.h"
#include "formats/elements/Floors.h"
#include "formats/core/TalmirElements.h"

namespace Lfr {

// Its number, type, purpose and characteristics.
class TParentOKS : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TParentOKS)
  std::string FCadastralNumberOKS;
  std::string FObjectType;
  std::string FAssignationBuilding;
  std::string FAssignationName;
  TSubObject<TElementsConstruct> FElementsConstruct;
  TSubObject<TExploitationChar> FExploitationChar;
  TSubObject<TFloors> FFloors;
};

} // namespace Lfr
