#pragma once
// Parts of a rated flat.

#include "formats/elements/SubBuildings.h"

namespace Lfr {

// Every child element is a part, whatever its name.
class TSubFlats : public TReloadedElementList<TSubBuildingFlat> {};

} // namespace Lfr
