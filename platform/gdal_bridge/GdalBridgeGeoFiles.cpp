/*
 * Reads what GDAL finds in one local raster file and returns it as a JSON text. GeofileInfoJson
 * first resolves and checks the name with LocalFileName. It then opens the file read-only with
 * only the drivers in kRasterDrivers and writes its size, geotransform and spatial reference into
 * a TJsonText. Refused names make the call fail through Fail. A missing file, a file that is not
 * regular, or a file no listed driver opens gives a short status JSON instead, and the call
 * succeeds.
 */
#include "platform/gdal_bridge/GdalBridgeGeoFiles.h"

#include <cpl_conv.h>
#include <cpl_port.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "platform/gdal_bridge/GdalBridgeJson.h"
#include "platform/gdal_bridge/GdalBridgeModule.h"

namespace KorvanGdal {

namespace {

constexpr const char* kVersion = "1.0";

// The answer for a file that cannot be read: only the version and the status text, with none of
// the raster members.
std::string StatusJson(const std::string& aStatus) {
  TJsonText json;
  json.BeginObject().Key("KorvanGDALVersion").String(kVersion).Key("Status").String(aStatus).EndObject();
  return json.Text();
}

// Drivers of self-contained local raster files. The others stay shut, since a file could choose them by
// its content: network services (WMS, WCS, ...), rasters that name other sources (VRT, DERIVED, ...),
// databases.
const char* const kRasterDrivers[] = {"GTiff", "PNG",  "JPEG", "GIF",  "BIGGIF", "BMP",  "JP2OpenJPEG",
                                      "HFA",   "AAIGrid", "EHdr", "ENVI", "RMF",  "WEBP", nullptr};

bool IsVirtualName(const std::string& aName) { return STARTS_WITH_CI(aName.c_str(), "/vsi"); }

// The canonical name of a local regular file; empty with aStatus set when there is none.
std::string LocalFileName(const std::string& aName, std::string& aStatus) {
  // An absolute name rules out URLs and driver prefixes ("WMS:", "PG:", ...); "/vsi..." is GDAL's own.
  if (aName.empty() || aName[0] != '/' || IsVirtualName(aName))
    Fail(kgeFileRefused, "Принимаются только полные имена локальных файлов: \"" + aName + "\"");
  // realpath resolves '..' and symbolic links and allocates its result with malloc, hence
  // std::free; a null result is reported as not found.
  std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(aName.c_str(), nullptr), &std::free);
  struct stat info {};
  if (!canonical || ::stat(canonical.get(), &info) != 0) {
    aStatus = "Файл не найден: \"" + aName + "\"";
    return std::string();
  }
  std::string name = canonical.get();
  // Checked again on the resolved name, since a link or '..' can lead an accepted name into a
  // '/vsi...' path.
  if (IsVirtualName(name)) Fail(kgeFileRefused, "Принимаются только локальные файлы: \"" + aName + "\"");
  // Directories, devices and pipes stop here with a status text, so GDAL is handed a regular file
  // only.
  if (!S_ISREG(info.st_mode)) {
    aStatus = "Это не файл: \"" + aName + "\"";
    return std::string();
  }
  return name;
}

// The data-to-SRS axis mapping as comma-separated numbers: a mapping of {2,1} gives "2,1".
std::string AxisMappingText(const OGRSpatialReference& aSrs) {
  std::string text;
  for (int axis : aSrs.GetDataAxisToSRSAxisMapping()) {
    if (!text.empty()) text += ',';
    text += std::to_string(axis);
  }
  return text;
}


} // namespace

std::string GeofileInfoJson(const char* aFileName) {
  if (!aFileName) Fail(kgeInvalidArgument, "Не задано имя файла");
  std::string status;
  const std::string name = LocalFileName(aFileName, status);
  if (name.empty()) return StatusJson(status);

  // The null-terminated driver list limits which drivers may claim the file, whatever its content
  // suggests.
  GDALDatasetUniquePtr dataset(
      GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, kRasterDrivers, nullptr, nullptr));
  if (!dataset) return StatusJson(WithGdalMessage("GDAL не читает файл как растр: \"" + name + "\""));

  double geoTransform[6] = {0, 1, 0, 0, 0, 1};
  if (dataset->GetGeoTransform(geoTransform) != CE_None) {
    // without a georeference the matrix is the identity
    const double identity[6] = {0, 1, 0, 0, 0, 1};
    std::copy(identity, identity + 6, geoTransform);
  }
  std::string wkt, proj4, axisMapping;
  if (const OGRSpatialReference* srs = dataset->GetSpatialRef()) {
    char* text = nullptr;
    // Whatever the export leaves in text is freed by TakeGdalText; on failure the string is
    // emptied, so the member reads empty rather than partial.
    OGRErr error = srs->exportToPrettyWkt(&text);
    wkt = TakeGdalText(text);
    if (error != OGRERR_NONE) wkt.clear();
    text = nullptr;
    error = srs->exportToProj4(&text);
    proj4 = TakeGdalText(text);
    if (error != OGRERR_NONE) proj4.clear();
    axisMapping = AxisMappingText(*srs);
  }
  GDALDriver* driver = dataset->GetDriver();

  TJsonText json;
  json.BeginObject()
      .Key("KorvanGDALVersion").String(kVersion)
      .Key("Status").String("ok")
      .Key("DriverName").String(driver ? driver->GetDescription() : "")
      .Key("Width").Integer(dataset->GetRasterXSize())
      .Key("Height").Integer(dataset->GetRasterYSize())
      .Key("WKT").String(wkt)
      .Key("PROJ4").String(proj4)
      .Key("AxisMapping").String(axisMapping)
      .Key("GeoTransform").BeginArray();
  // Non-finite matrix values are written as null through TJsonText::Number.
  for (double value : geoTransform)
    json.Number(value);
  json.EndArray().EndObject();
  return json.Text();
}

} // namespace KorvanGdal
