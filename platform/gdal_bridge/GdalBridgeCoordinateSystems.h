#pragma once
// Coordinate systems and transformers of the bridge library over GDAL's OSR and OCT.

#include <memory>
#include <string>

#include "platform/gdal_bridge/GdalBridgeModule.h"

namespace KorvanGdal {

// The formats offered: "EPSG", "PROJ4" and "WKT", as the JSON array of {"Name", "Caption", "Description"}.
std::string SupportedFormatsJson();

// The projected and geographic 2D systems of the EPSG registry in PROJ's database that are not
// deprecated, in the registry's order, as a JSON array of {"Type", "Caption", "Format", "Parameters"}:
// format "EPSG", the code as parameters, and "name (EPSG:code)" as caption.
std::string PredefinedCoordinateSystemsJson();

// A coordinate system read by its declared format (never by GDAL's guessing user-input parser), with
// the traditional GIS axis order (longitude or easting first).
std::unique_ptr<TCoordinateSystemObject> MakeCoordinateSystem(const char* aFormat, const char* aParameters);

// The system in the coordinate reference JSON form: "Type", "Caption", "Format", "Parameters" and,
// when the system has a known area of use, "BBox" in the system's own coordinates.
std::string CoordinateSystemInfoJson(const TCoordinateSystemObject& aSystem);

// The system's description in aFormat (plain text, not JSON).
std::string ExportCoordinateSystem(const TCoordinateSystemObject& aSystem, const char* aFormat);

bool IsSameCoordinateSystem(const TCoordinateSystemObject& aLeft, const TCoordinateSystemObject& aRight);

std::unique_ptr<TTransformerObject> MakeTransformer(const TCoordinateSystemObject& aSource,
                                                    const TCoordinateSystemObject& aTarget);

void TransformOnePoint(TTransformerObject& aTransformer, double& aX, double& aY, double& aZ);
// All points or none: on any failing point the points stay as they were, aSuccess tells which points
// failed and the call fails.
void TransformPointArray(TTransformerObject& aTransformer, int32_t aCount, KgPoint* aPoints, KgBool* aSuccess);
void TransformRect(TTransformerObject& aTransformer, KgRect& aRect, bool anInverse);

} // namespace KorvanGdal
