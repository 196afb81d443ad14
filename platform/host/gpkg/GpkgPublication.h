#pragma once
// The GeoPackage publication of a store: it listens to the host's data model and keeps, in the
// transaction of each change, what other GIS programs read in step with it: the layers' views and their
// registration, the geometry of every map object in the declared coordinate system, the views' spatial
// indexes and their extents. A store made before the objects' geometries gets them when it is opened.

#include "platform/host/model/HostModelListener.h"

TRef<IHostModelListener> MakeGpkgPublication();
