#pragma once
// Objects under construction of a list for rating.

#include <string>

#include "formats/elements/KeyParameters.h"
#include "formats/elements/LfrObjects.h"

namespace Lfr {

// A rated object under construction: purpose, key parameters and degree of readiness.
class TUncompleted : public TLfrObject {
  QEL_TALMIR_ELEMENT(TUncompleted)
  TCadastralNumbers FParentCadastralNumbers;
  std::string FAssignationName;
  TKeyParameterList FKeyParameters;
  std::string FDegreeReadiness;
};

class TUncompletedList : public TLfrObjectList<TUncompleted> {
public:
  TUncompletedList() : TLfrObjectList("Uncompleted") {}
};

} // namespace Lfr
