#pragma once
// Information about a georeferenced raster file, read through GDAL.

#include <string>

namespace KorvanGdal {

// The geo-file text: {"KorvanGDALVersion": "1.0", "Status": "ok" or what is wrong with the file,
// "DriverName", "Width", "Height", "WKT", "PROJ4", "AxisMapping", "GeoTransform": [6 numbers]}.
// Only absolute names of local files are opened, read-only; GDAL's virtual file systems ("/vsi..."),
// URLs and driver connection strings are refused (the call fails).
std::string GeofileInfoJson(const char* aFileName);

} // namespace KorvanGdal
