#pragma once
// Parts of a rated building or flat.

#include <string>

#include "formats/elements/EncumbrancesOKS.h"
#include "formats/core/TalmirElements.h"

namespace Lfr {

// One part: area, encumbrances, record number and creation date.
class TSubBuildingFlat : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSubBuildingFlat)
  std::string FArea;
  TEncumbrancesOKS FEncumbrances;
  std::string FNumberRecord;
  std::string FDateCreated;
};

// Every child element is a part, whatever its name.
class TSubBuildings : public TReloadedElementList<TSubBuildingFlat> {};

} // namespace Lfr
