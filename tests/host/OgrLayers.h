#pragma once
// A GeoPackage file as GDAL lists it, opened read-only beside the store as another GIS program opens it.

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct TOgrLayer {
  OGRwkbGeometryType Geometry = wkbUnknown;
  std::string Srs; // "EPSG:32637"; empty when the layer has no system of an authority
  std::string FidColumn;
  std::map<std::string, OGRFieldType> Fields;
  int64_t Features = 0;
};

// With anEveryTable, as QGIS opens it: asking for every table of the file, registered or not.
inline GDALDatasetH OpenOgr(const std::string& aFileName, bool anEveryTable = false) {
  static const bool registered = (GDALAllRegister(), true);
  (void)registered;
  const char* const drivers[] = {"GPKG", nullptr};
  const char* const everyTable[] = {"LIST_ALL_TABLES=YES", nullptr};
  return GDALOpenEx(aFileName.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers,
                    anEveryTable ? everyTable : nullptr, nullptr);
}

// The tables GDAL lists when asked for every table, as QGIS asks, each with the error that reading its
// fields and all its features raised; empty where it read whole.
inline std::map<std::string, std::string> EveryOgrTable(const std::string& aFileName) {
  std::map<std::string, std::string> tables;
  GDALDatasetH dataset = OpenOgr(aFileName, true);
  if (!dataset) return tables;
  for (int i = 0; i < GDALDatasetGetLayerCount(dataset); ++i) {
    OGRLayerH layer = GDALDatasetGetLayer(dataset, i);
    CPLErrorReset();
    OGR_L_GetLayerDefn(layer);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer))
      OGR_F_Destroy(feature);
    tables[OGR_L_GetName(layer)] = CPLGetLastErrorType() == CE_None ? "" : CPLGetLastErrorMsg();
  }
  GDALClose(dataset);
  return tables;
}

// The layers by name; none when GDAL cannot open the file.
inline std::map<std::string, TOgrLayer> OgrLayers(const std::string& aFileName) {
  std::map<std::string, TOgrLayer> layers;
  GDALDatasetH dataset = OpenOgr(aFileName);
  if (!dataset) return layers;
  for (int i = 0; i < GDALDatasetGetLayerCount(dataset); ++i) {
    OGRLayerH handle = GDALDatasetGetLayer(dataset, i);
    TOgrLayer& layer = layers[OGR_L_GetName(handle)];
    layer.Geometry = OGR_L_GetGeomType(handle);
    layer.FidColumn = OGR_L_GetFIDColumn(handle);
    layer.Features = OGR_L_GetFeatureCount(handle, TRUE);
    if (OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(handle)) {
      const char* authority = OSRGetAuthorityName(srs, nullptr);
      const char* code = OSRGetAuthorityCode(srs, nullptr);
      if (authority && code) layer.Srs = std::string(authority) + ":" + code;
    }
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(handle);
    for (int f = 0; f < OGR_FD_GetFieldCount(definition); ++f) {
      OGRFieldDefnH field = OGR_FD_GetFieldDefn(definition, f);
      layer.Fields[OGR_Fld_GetNameRef(field)] = OGR_Fld_GetType(field);
    }
  }
  GDALClose(dataset);
  return layers;
}

// Calls aVisit with every feature of the layer; False when there is no such layer.
inline bool ForEachOgrFeature(const std::string& aFileName, const std::string& aLayer,
                              const std::function<void(OGRFeatureH)>& aVisit) {
  GDALDatasetH dataset = OpenOgr(aFileName);
  if (!dataset) return false;
  OGRLayerH layer = GDALDatasetGetLayerByName(dataset, aLayer.c_str());
  if (layer) {
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
      aVisit(feature);
      OGR_F_Destroy(feature);
    }
  }
  GDALClose(dataset);
  return layer != nullptr;
}

// A date field of a feature as "YYYY-MM-DD"; empty when GDAL does not read it as a date.
inline std::string OgrDate(OGRFeatureH aFeature, const char* aField) {
  const int index = OGR_F_GetFieldIndex(aFeature, aField);
  int year, month, day, hour, minute, zone;
  float second;
  if (index < 0 || !OGR_F_IsFieldSetAndNotNull(aFeature, index) ||
      !OGR_F_GetFieldAsDateTimeEx(aFeature, index, &year, &month, &day, &hour, &minute, &second, &zone))
    return {};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}
