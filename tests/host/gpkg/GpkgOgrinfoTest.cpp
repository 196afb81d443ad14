// The database file is a GeoPackage that GDAL reads: checked with Debian's ogrinfo where it is installed.

#include "tests/host/HostFixture.h"
#include "tests/host/OgrLayers.h"

#include <cstdio>
#include <cstdlib>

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
  const std::string table = "layer_" + layer->Id();
  const std::string ids[] = {polygon->Id(), curved->Id(), point->Id()};
  polygon = curved = point = nullptr;
  objects = nullptr;
  square = arc = line = nullptr;
  two = nullptr;
  // The host keeps the file open: GDAL reads it alongside, write-ahead log included.

  std::string listing = RunCommand("ogrinfo -ro -q '" + FileName() + "'");
  EXPECT_NE(listing.find(table), std::string::npos) << listing;
  EXPECT_EQ(listing.find("ERROR"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Warning"), std::string::npos) << listing;

  std::string features = RunCommand("ogrinfo -ro -al '" + FileName() + "' " + table);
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

// A spatial index that another program made on a feature table (GDAL's CreateSpatialIndex, as desktop GIS
// programs make one) has triggers that do not fire on the store's connection: the store keeps the index up
// itself as shapes are written, rewritten and deleted, so that a spatial filter finds what the table holds;
// the index goes with its layer.
TEST_F(GpkgOgrinfo, ASpatialIndexAnotherProgramMadeFollowsTheShapes) {
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  const std::string style = AddStyle(*layer, "Участок")->Id();
  const std::string table = "layer_" + layer->Id(), index = "rtree_" + table + "_geom";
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
  {
    GDALAllRegister();
    const char* const drivers[] = {"GPKG", nullptr};
    GDALDatasetH dataset =
        GDALOpenEx(FileName().c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr);
    ASSERT_NE(dataset, nullptr);
    OGRLayerH result = GDALDatasetExecuteSQL(
        dataset, ("SELECT CreateSpatialIndex('" + table + "', 'geom')").c_str(), nullptr, nullptr);
    if (result) GDALDatasetReleaseResultSet(dataset, result);
    GDALClose(dataset);
  }
  ASSERT_EQ(Query("SELECT COUNT(*) FROM " + index), "2");

  moved->Shapes()->Clear();
  square(*moved, 100);
  objects->DeleteObject(gone->Id());
  TRef<IKorvanMapObject> added = objects->AddObject(layer->Id());
  square(*added, 200);
  objects->Commit();

  // Every row of the table, and only those, with its envelope.
  EXPECT_EQ(Query("SELECT group_concat(f.fid || ':' || r.minx || '-' || r.maxx, ' ') FROM " + table +
                  " f LEFT JOIN " + index + " r ON r.id = f.fid"),
            Query("SELECT group_concat(fid || ':' || (CASE object_id WHEN '" + moved->Id() +
                  "' THEN '100.0-110.0' ELSE '200.0-210.0' END), ' ') FROM " + table));
  EXPECT_EQ(Query("SELECT COUNT(*) FROM " + index), "2");
  const auto found = [&](double anX) {
    std::vector<std::string> ids;
    GDALDatasetH dataset = OpenOgr(FileName());
    OGRLayerH handle = GDALDatasetGetLayerByName(dataset, table.c_str());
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

  objects->DeleteObject(moved->Id());
  objects->DeleteObject(added->Id());
  objects->Commit();
  EXPECT_EQ(Query("SELECT COUNT(*) FROM " + index), "0");
  moved = added = gone = nullptr;
  objects = nullptr;
  layer->Styles()->Item(0)->Delete();
  layer->Delete();
  EXPECT_EQ(Query("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'rtree_%'"), "0");
}

} // namespace
