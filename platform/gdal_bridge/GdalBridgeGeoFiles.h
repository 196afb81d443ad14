#pragma once
// Information about a georeferenced raster file, read through GDAL.

#include <string>

namespace KorvanGdal {

// The geo-file text: {"KorvanGDALVersion": "1.0", "Status": "ok" or what is wrong with the file,
// "DriverName", "Width", "Height", "WKT", "PROJ4", "AxisMapping", "GeoTransform": [6 numbers]}.
// Only absolute names of local files are opened, read-only; GDAL's virtual file systems ("/vsi..."),
// URLs and driver connection strings are refused (the call fails). Only drivers of self-contained local
// raster formats may open the file (GeoTIFF, PNG, JPEG, GIF, BMP, JPEG 2000, Erdas Imagine, ASCII grid,
// ESRI and ENVI labelled rasters, RMF, WebP); any other file reads as "Not a raster file GDAL can read".
std::string GeofileInfoJson(const char* aFileName);

} // namespace KorvanGdal
