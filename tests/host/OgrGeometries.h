#pragma once
// What GDAL makes of the ISO WKB of a GeoPackage blob, in a unit of its own: GDAL's geometry type names
// collide with the store's.

#include <string>

struct TOgrGeometry {
  bool Read = false;     // GDAL read the geometry
  bool Area = false;     // a polygon, multi-polygon, curve polygon or multi-surface
  bool Valid = false;    // valid as GDAL (with GEOS) checks it
  double AreaSize = 0;
};

// The geometry of a blob of EncodeGpkgGeometry (its header and envelope skipped).
TOgrGeometry OgrGeometryOfBlob(const std::string& aBlob);
