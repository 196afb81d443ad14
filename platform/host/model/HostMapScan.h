#pragma once
// Reading what a map view draws: every stored shape of a layer with its style, in object and shape
// order, without going through map-object collections.

#include <functional>
#include <string>

#include "platform/host/model/HostDb.h"
#include "platform/host/model/HostShapes.h"

// Calls aVisit for every committed shape of the layer; nothing for a layer that does not exist.
void ScanLayerShapes(THostDb& aDb, const std::string& aLayerId,
                     const std::function<void(const std::string& aStyleId, THostParts&& aParts)>& aVisit);

// The first project of the database (the smallest id); empty when it has none.
std::string FirstHostProject(THostDb& aDb);
