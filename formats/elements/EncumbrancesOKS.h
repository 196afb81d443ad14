#pragma once
// Encumbrances of a part of a rated object.

#include <string>

#include "formats/core/TalmirElements.h"

namespace Lfr {

// One encumbrance: the whole text of its element.
class TEncumbranceOKS : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TEncumbranceOKS)
  std::string FEncumbranceOKS;
};

// Every child element is an encumbrance, whatever its name.
class TEncumbrancesOKS : public TReloadedElementList<TEncumbranceOKS> {};

} // namespace Lfr
