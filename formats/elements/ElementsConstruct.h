#pragma once
// Structural elements of a rated building.

#include "formats/elements/Material.h"
#include "formats/core/TalmirElements.h"

namespace Lfr {

// One material; a second "Material" is not read.
class TElementsConstruct : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TElementsConstruct)
  TSubObject<TMaterial> FMaterial;
};

} // namespace Lfr
