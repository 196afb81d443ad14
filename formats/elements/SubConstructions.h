#pragma once
// Parts of a rated construction.

#include <string>

#include "formats/elements/EncumbrancesOKS.h"
#include "formats/core/TalmirElements.h"

namespace Lfr {

// One part: area, encumbrances, record number and creation date.
class TSubConstruction : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSubConstruction)
  std::string FArea;
  TEncumbrancesOKS FEncumbrances;
  std::string FNumberRecord;
  std::string FDateCreated;
};

// Every child element is a part, whatever its name.
class TSubConstructions : public TReloadedElementList<TSubConstruction> {};

} // namespace Lfr
