#pragma once
// The GeoPackage publication of a store: it listens to the host's data model and keeps, in the
// transaction of each change, what other GIS programs read in step with it: the registration of each
// layer's feature table, the layers' views, the geometry of every shape in the declared coordinate system,
// the extents, and the spatial indexes other programs made.

#include "platform/host/model/HostModelListener.h"

TRef<IHostModelListener> MakeGpkgPublication();
