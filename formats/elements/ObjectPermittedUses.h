#pragma once
// Permitted uses of a rated object.

#include <string>

#include "formats/core/TalmirElements.h"

namespace Lfr {

// One permitted use: the whole text of its element.
class TObjectPermittedUse : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TObjectPermittedUse)
  std::string FObjectPermittedUse;
};

// Every child element is a use, whatever its name.
class TObjectPermittedUses : public TReloadedElementList<TObjectPermittedUse> {};

} // namespace Lfr
