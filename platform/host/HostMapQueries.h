#pragma once
// Queries over the committed map objects of the stand-in host: the objects of a layer, or those with a
// shape of a style.

#include "platform/host/HostDb.h"

// The ids of the committed objects of the layer, each once, in id order.
TRef<IKorvanMapObjectsQuery> QueryHostObjectsByLayer(THostDb& aDb, const std::string& aLayerId);
// The ids of the committed objects with a shape of the style, each once, in id order.
TRef<IKorvanMapObjectsQuery> QueryHostObjectsByStyle(THostDb& aDb, const std::string& aStyleId);
