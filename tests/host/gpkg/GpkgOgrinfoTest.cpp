// The database file is a GeoPackage that GDAL reads: checked with Debian's ogrinfo and GDAL's own check
// of a GeoPackage (validate_gpkg.py of python3-gdal) where they are installed.

#include "tests/host/HostFixture.h"
#include "tests/host/OgrLayers.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

namespace {

std::string RunCommand(const std::string& aCommand) {
  std::string output;
  FILE* pipe = popen((aCommand + " 2>&1").c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  pclose(pipe);
  return output;
}

bool HaveOgrinfo() { return std::system("command -v ogrinfo > /dev/null 2>&1") == 0; }

const char* const ValidateGpkg = "/usr/lib/python3/dist-packages/osgeo_utils/samples/validate_gpkg.py";

// GDAL's check still asserts a requirement that GeoPackage withdrew in 1.2 ("no longer required actually",
// its own comment says): that gpkg_contents registers only the standard's data types. An extended
// GeoPackage may register tables of data types of its own, as the store registers its own tables: the
// report is no fault where every table it names is of the store's data type, and only then.
bool NamesOnlyTheStoresOwnTables(std::string_view aLine) {
  constexpr std::string_view report = "Req 17: Unexpected data types in gpkg_contents: [",
                             own = "', 'korvan')";
  if (aLine.substr(0, report.size()) != report || aLine.back() != ']') return false;
  std::string_view tables = aLine.substr(report.size(), aLine.size() - report.size() - 1);
  while (!tables.empty()) {
    // ('<name>', 'korvan'), names holding no quote
    const size_t end = tables.find(own);
    if (tables.substr(0, 2) != "('" || end == std::string_view::npos ||
        tables.substr(2, end - 2).find('\'') != std::string_view::npos)
      return false;
    tables.remove_prefix(end + own.size());
    if (tables.substr(0, 2) == ", ")
      tables.remove_prefix(2);
    else if (!tables.empty())
      return false;
  }
  return true;
}

// What GDAL's check of a GeoPackage reports of the file, its checks of content included, but its report of
// the store's own tables; empty when it passes.
std::string Validate(const std::string& aFileName) {
  std::istringstream lines(
      RunCommand(std::string("python3 ") + ValidateGpkg + " -k --extra '" + aFileName + "'"));
  std::string output;
  for (std::string line; std::getline(lines, line);)
    if (!NamesOnlyTheStoresOwnTables(line)) output += line + "\n";
  return output.find("Traceback") == std::string::npos && output.find("Error") == std::string::npos &&
                 output.find("Req ") == std::string::npos
             ? std::string()
             : output;
}

using GpkgOgrinfo = HostFixture;

TEST_F(GpkgOgrinfo, LayersAndTheirObjectsAreReadable) {
  if (!HaveOgrinfo()) GTEST_SKIP() << "ogrinfo is not installed (Debian package gdal-bin); GeoPackage check skipped";
  TRef<IKorvanLayer> layer = AddLayer("Земельные участки");
  TRef<IKorvanStyle> style = AddStyle(*layer, "Земельный участок");
  AddLayer("Пустой слой");
  TRef<IKorvanMapObjects> objects = Db->MapObjects();

  TRef<IKorvanMapObject> polygon = objects->AddObject(layer->Id());
  TRef<IKorvanContourPart> square = polygon->Shapes()->Add(-1, style->Id())->Contour()->AddPart(-1);
  square->SetClosed(KorvanTrue);
  for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}}) square->AddVertex(-1, x, y, 0);

  TRef<IKorvanMapObject> curved = objects->AddObject(layer->Id());
  TRef<IKorvanContourPart> arc = curved->Shapes()->Add(-1, style->Id())->Contour()->AddPart(-1);
  arc->SetClosed(KorvanTrue);
  arc->AddVertex(-1, 20, 0, 1); // the closing edge is a half circle
  arc->AddVertex(-1, 24, 0, 0);

  TRef<IKorvanMapObject> point = objects->AddObject(layer->Id());
  TRef<IKorvanContour> two = point->Shapes()->Add(-1, style->Id())->Contour();
  two->AddPart(-1)->AddVertex(-1, 5, 5, 0);
  TRef<IKorvanContourPart> line = two->AddPart(-1);
  line->AddVertex(-1, 6, 6, 0);
  line->AddVertex(-1, 7, 8, 0);
  objects->Commit();
  const std::string table = "layer_" + layer->Id(), view = "Земельные участки - Карта";
  const std::string ids[] = {polygon->Id(), curved->Id(), point->Id()};
  polygon = curved = point = nullptr;
  objects = nullptr;
  square = arc = line = nullptr;
  two = nullptr;
  // The host keeps the file open: GDAL reads it alongside, write-ahead log included.

  // Each layer once, under its own name first; none of the store's own tables, also when every table is
  // asked for, as QGIS asks.
  for (const char* options : {"", " -oo LIST_ALL_TABLES=YES"}) {
    const std::string listing = RunCommand("ogrinfo -ro -q" + std::string(options) + " '" + FileName() + "'");
    EXPECT_NE(listing.find("1: " + view + "\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("2: Пустой слой - Карта\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("3: Слои"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("4: "), std::string::npos) << listing;
    EXPECT_EQ(listing.find(table), std::string::npos) << listing;
    EXPECT_EQ(listing.find("korvan_"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("ERROR"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Warning"), std::string::npos) << listing;
  }

  std::string features = RunCommand("ogrinfo -ro -al '" + FileName() + "' '" + view + "'");
  EXPECT_EQ(features.find("ERROR"), std::string::npos) << features;
  EXPECT_EQ(features.find("Warning"), std::string::npos) << features;
  EXPECT_NE(features.find("Feature Count: 3"), std::string::npos) << features;
  for (const auto& id : ids) EXPECT_NE(features.find("object_id (String) = " + id), std::string::npos) << id;
  EXPECT_NE(features.find("POLYGON ((0 0,10 0,10 10,0 10,0 0))"), std::string::npos) << features;
  EXPECT_NE(features.find("CURVEPOLYGON (COMPOUNDCURVE ((20 0,24 0),CIRCULARSTRING (24 0,22 2,20 0)))"),
            std::string::npos)
      << features;
  EXPECT_NE(features.find("GEOMETRYCOLLECTION (POINT (5 5),LINESTRING (6 6,7 8))"), std::string::npos) << features;
  EXPECT_NE(features.find("DESCRIPTION=Земельные участки"), std::string::npos) << features;
}

// Each layer's view has a spatial index of its own, which GDAL finds and uses for a spatial filter; it
// follows the objects as they are written, moved and deleted, and so does the view's extent, which
// gpkg_contents gives as the objects' own after every commit; the index goes with its layer.
TEST_F(GpkgOgrinfo, TheViewsSpatialIndexAndExtentFollowTheObjects) {
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  const std::string style = AddStyle(*layer, "Участок")->Id();
  const std::string view = "Участки - Карта", index = "rtree_" + view + "_geom";
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  const auto square = [&](IKorvanMapObject& anObject, double anX) {
    TRef<IKorvanContourPart> part = anObject.Shapes()->Add(-1, style)->Contour()->AddPart(-1);
    part->SetClosed(KorvanTrue);
    for (auto [x, y] : {std::pair{anX, 0.0}, {anX + 10, 0.0}, {anX + 10, 10.0}, {anX, 10.0}})
      part->AddVertex(-1, x, y, 0);
  };
  TRef<IKorvanMapObject> moved = objects->AddObject(layer->Id()), gone = objects->AddObject(layer->Id());
  square(*moved, 0);
  square(*gone, 20);
  objects->Commit();
  const auto extent = [&] {
    return Query("SELECT min_x || ' ' || min_y || ' ' || max_x || ' ' || max_y FROM gpkg_contents WHERE table_name = '" +
                 view + "'");
  };
  EXPECT_EQ(extent(), "0.0 0.0 30.0 10.0");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM \"" + index + "\""), "2");

  // Moved inward from the extent's edge, and away.
  moved->Shapes()->Clear();
  square(*moved, 5);
  objects->Commit();
  EXPECT_EQ(extent(), "5.0 0.0 30.0 10.0");
  // Written again where it is: its entry stays as it was.
  const std::string entries = "SELECT group_concat(id || ':' || minx || '-' || maxx, ' ') FROM \"" + index + "\"";
  const std::string before = Query(entries);
  moved->Shapes()->Clear();
  square(*moved, 5);
  objects->Commit();
  EXPECT_EQ(extent(), "5.0 0.0 30.0 10.0");
  EXPECT_EQ(Query(entries), before);
  moved->Shapes()->Clear();
  square(*moved, 100);
  objects->DeleteObject(gone->Id());
  TRef<IKorvanMapObject> added = objects->AddObject(layer->Id());
  square(*added, 200);
  objects->Commit();
  EXPECT_EQ(extent(), "100.0 0.0 210.0 10.0");
  EXPECT_EQ(Query("SELECT group_concat(id || ':' || minx || '-' || maxx, ' ') FROM (SELECT * FROM \"" + index +
                  "\" ORDER BY id)"),
            Query("SELECT group_concat(fid || ':' || (CASE fid WHEN " + std::to_string(std::stoull(moved->Id(), nullptr, 16)) +
                  " THEN '100.0-110.0' ELSE '200.0-210.0' END), ' ') FROM (SELECT fid FROM \"" + view + "\" ORDER BY fid)"));
  const auto found = [&](double anX) {
    std::vector<std::string> ids;
    GDALDatasetH dataset = OpenOgr(FileName());
    OGRLayerH handle = GDALDatasetGetLayerByName(dataset, view.c_str());
    EXPECT_TRUE(OGR_L_TestCapability(handle, OLCFastSpatialFilter));
    OGR_L_SetSpatialFilterRect(handle, anX + 1, 1, anX + 2, 2);
    OGR_L_ResetReading(handle);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(handle)) {
      ids.emplace_back(OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "object_id")));
      OGR_F_Destroy(feature);
    }
    GDALClose(dataset);
    return ids;
  };
  EXPECT_EQ(found(0), std::vector<std::string>{});
  EXPECT_EQ(found(20), std::vector<std::string>{});
  EXPECT_EQ(found(100), std::vector<std::string>{moved->Id()});
  EXPECT_EQ(found(200), std::vector<std::string>{added->Id()});

  // Moved and deleted in one commit: its entry goes.
  added->Shapes()->Clear();
  square(*added, 300);
  objects->DeleteObject(added->Id());
  objects->Commit();
  EXPECT_EQ(extent(), "100.0 0.0 110.0 10.0");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM \"" + index + "\""), "1");
  EXPECT_EQ(Query("SELECT rtreecheck('" + index + "')"), "ok");
  objects->DeleteObject(moved->Id());
  objects->Commit();
  EXPECT_EQ(Query("SELECT COUNT(*) FROM \"" + index + "\""), "0");
  EXPECT_EQ(extent(), "");
  moved = added = gone = nullptr;
  objects = nullptr;
  layer->Styles()->Item(0)->Delete();
  layer->Delete();
  EXPECT_EQ(Query("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'rtree_%'"), "0");
}

// GDAL's check passes on a layer that mixes parcels of one contour and of several, areas with arcs among
// them, every blob of the type its view declares, and a parcel without geometry; and it passes again when another program took a view's
// registration out, which the next commit to the layer makes again.
TEST_F(GpkgOgrinfo, GdalsCheckPassesOnSingleAndMultiContourObjects) {
  if (std::system((std::string("test -f ") + ValidateGpkg).c_str()) != 0)
    GTEST_SKIP() << "validate_gpkg.py is not installed (Debian package python3-gdal)";
  TRef<IKorvanLayer> parcels = AddLayer("Участки"), curved = AddLayer("Круги");
  const std::string parcel = AddStyle(*parcels, "Участок")->Id(), circle = AddStyle(*curved, "Круг")->Id();
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  const auto area = [&](IKorvanLayer& aLayer, const std::string& aStyle, std::initializer_list<double> aCorners,
                        bool anArc) {
    TRef<IKorvanMapObject> object = objects->AddObject(aLayer.Id());
    for (double x : aCorners) {
      TRef<IKorvanContourPart> part = object->Shapes()->Add(-1, aStyle)->Contour()->AddPart(-1);
      part->SetClosed(KorvanTrue);
      if (anArc) {
        part->AddVertex(-1, x, 0, 1);
        part->AddVertex(-1, x + 4, 0, 1);
      } else {
        for (auto [px, py] : {std::pair{x, 0.0}, {x + 4, 0.0}, {x + 4, 4.0}, {x, 4.0}})
          part->AddVertex(-1, px, py, 0);
      }
    }
  };
  area(*parcels, parcel, {0}, false);
  area(*curved, circle, {0}, true);
  objects->Commit();
  EXPECT_EQ(Validate(FileName()), "");
  area(*parcels, parcel, {10, 20, 30}, false);
  area(*parcels, parcel, {40}, false);
  area(*curved, circle, {10, 20}, true);
  // A parcel without geometry: a feature with an empty one.
  objects->AddObject(parcels->Id());
  objects->Commit();
  EXPECT_EQ(Query("SELECT group_concat(geometry_type_name, ' ') FROM (SELECT geometry_type_name FROM "
                  "gpkg_geometry_columns ORDER BY table_name)"),
            "MULTISURFACE MULTIPOLYGON");
  EXPECT_EQ(Validate(FileName()), "");

  Db->Sql().Exec("DELETE FROM gpkg_contents WHERE table_name = 'Участки - Карта'");
  area(*parcels, parcel, {50}, false);
  objects->Commit();
  EXPECT_EQ(Query("SELECT min_x || ' ' || max_x FROM gpkg_contents WHERE table_name = 'Участки - Карта'"), "0.0 54.0");
  EXPECT_EQ(Validate(FileName()), "");
}

} // namespace
