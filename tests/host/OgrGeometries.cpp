/*
 * Parses a blob's WKB with GDAL from byte 40, after the header and envelope, and reports whether
 * it read, whether it is an areal type, and for those GEOS validity and area.
 */
#include "tests/host/OgrGeometries.h"

#include <ogr_api.h>

TOgrGeometry OgrGeometryOfBlob(const std::string& aBlob) {
  TOgrGeometry result;
  OGRGeometryH geometry = nullptr;
  if (aBlob.size() <= 40 ||
      OGR_G_CreateFromWkb(aBlob.data() + 40, nullptr, &geometry, static_cast<int>(aBlob.size() - 40)) != OGRERR_NONE)
    return result;
  result.Read = true;
  // wkbFlatten drops Z and M, so a polygon with Z counts as a polygon.
  const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(geometry));
  result.Area = type == wkbPolygon || type == wkbMultiPolygon || type == wkbCurvePolygon || type == wkbMultiSurface;
  if (result.Area) {
    result.Valid = OGR_G_IsValid(geometry);
    result.AreaSize = OGR_G_Area(geometry);
  }
  OGR_G_DestroyGeometry(geometry);
  return result;
}
