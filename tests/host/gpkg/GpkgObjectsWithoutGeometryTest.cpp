// An object without geometry (no shape, or shapes cleared) is a feature of its layer's view with an empty
// geometry, as GDAL reads it: counted and listed with its values, left out of the spatial index, the
// spatial filter and the extent; its view declares the type it would declare without it.

#include "tests/host/GpkgPublicationFixture.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The view as GDAL reads it: the features by their numbers, each with whether it has a geometry; the
// count GDAL gives; its extent; the numbers its spatial filter over everything finds; the errors GDAL
// raised while reading.
struct TViewRead {
  std::map<std::string, bool> Features;
  int64_t Count = -1;
  std::string Extent;
  std::set<std::string> Found;
  std::string Errors;
  OGRwkbGeometryType Type = wkbUnknown;
};

class GpkgObjectsWithoutGeometry : public GpkgPublication {
protected:
  void SetUp() override {
    GpkgPublication::SetUp();
    UseNumberedLayer("Постройки");
  }

  // A new layer (UseLayer) whose objects are numbered in its main table.
  void UseNumberedLayer(const std::string& aName) {
    UseLayer(aName);
    AddSemTable(*FLayer, "Сведения", "Notes", 0, {{"Number", kftString}});
  }

  // An object of the layer numbered aNumber, without shapes.
  TRef<IKorvanMapObject> Bare(const std::string& aNumber) {
    TRef<IKorvanMapObject> object = FObjects->AddObject(FLayer->Id());
    Number(*object, aNumber);
    return object;
  }
  TRef<IKorvanMapObject> Placed(const std::string& aNumber, double anX1, double anY1, double anX2, double anY2) {
    TRef<IKorvanMapObject> object = Add(anX1, anY1, anX2, anY2);
    Number(*object, aNumber);
    return object;
  }
  static void Number(IKorvanMapObject& anObject, const std::string& aNumber) {
    anObject.SemData()->SetValue("Сведения", "Number", TVariant(aNumber), 0);
  }

  TViewRead Read(const std::string& aView) {
    TViewRead read;
    GDALDatasetH dataset = OpenOgr(FileName());
    OGRLayerH layer = dataset ? GDALDatasetGetLayerByName(dataset, aView.c_str()) : nullptr;
    if (!layer) {
      if (dataset) GDALClose(dataset);
      ADD_FAILURE() << "GDAL lists no view " << aView;
      return read;
    }
    CPLErrorReset();
    read.Type = OGR_L_GetGeomType(layer);
    read.Count = OGR_L_GetFeatureCount(layer, TRUE);
    OGREnvelope extent;
    if (OGR_L_GetExtent(layer, &extent, FALSE) == OGRERR_NONE)
      read.Extent = Format("%g %g %g %g", {extent.MinX, extent.MinY, extent.MaxX, extent.MaxY});
    const auto number = [](OGRFeatureH aFeature) {
      return std::string(OGR_F_GetFieldAsString(aFeature, OGR_F_GetFieldIndex(aFeature, "Number")));
    };
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
      read.Features[number(feature)] = OGR_F_GetGeometryRef(feature) != nullptr;
      OGR_F_Destroy(feature);
    }
    OGR_L_SetSpatialFilterRect(layer, -1e6, -1e6, 1e6, 1e6);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
      read.Found.insert(number(feature));
      OGR_F_Destroy(feature);
    }
    if (CPLGetLastErrorType() != CE_None) read.Errors = CPLGetLastErrorMsg();
    GDALClose(dataset);
    return read;
  }

  std::string IndexRows() { return Query("SELECT count(*) FROM \"" + FIndex + "\""); }
};

// Two objects placed and one without shapes; then the one without gets a shape and one placed loses its
// shapes; then, in the next run, the one that lost its shapes is written again unchanged and the other
// deleted. After each commit GDAL counts and lists every object, finds only those placed, and the
// extent, the index and the view's type are those of the placed ones alone.
TEST_F(GpkgObjectsWithoutGeometry, AreFeaturesOfTheViewLeftOutOfItsPlaces) {
  TRef<IKorvanMapObject> first = Placed("1", 0, 0, 10, 10);
  Placed("2", 20, 0, 30, 10);
  TRef<IKorvanMapObject> bare = Bare("3");
  FObjects->Commit();
  TViewRead read = Read(FView);
  EXPECT_EQ(read.Features, (std::map<std::string, bool>{{"1", true}, {"2", true}, {"3", false}}));
  EXPECT_EQ(read.Count, 3);
  EXPECT_EQ(read.Found, (std::set<std::string>{"1", "2"}));
  EXPECT_EQ(read.Extent, "0 0 30 10");
  EXPECT_EQ(Extent(), "0.0 0.0 30.0 10.0");
  EXPECT_EQ(IndexRows(), "2");
  EXPECT_EQ(read.Type, wkbPolygon);
  EXPECT_EQ(read.Errors, "");

  Reshape(*bare, 40, 0, 50, 10);
  first->Shapes()->Clear();
  FObjects->Commit();
  read = Read(FView);
  EXPECT_EQ(read.Features, (std::map<std::string, bool>{{"1", false}, {"2", true}, {"3", true}}));
  EXPECT_EQ(read.Count, 3);
  EXPECT_EQ(read.Found, (std::set<std::string>{"2", "3"}));
  EXPECT_EQ(read.Extent, "20 0 50 10");
  EXPECT_EQ(IndexRows(), "2");
  EXPECT_EQ(Found(41, 1, 42, 2), std::vector<std::string>{bare->Id()});

  const std::string firstId = first->Id(), bareId = bare->Id();
  first = nullptr;
  bare = nullptr;
  ReopenWithTheLayer();
  Number(*FObjects->GetObject(firstId), "1");
  FObjects->DeleteObject(bareId);
  FObjects->Commit();
  read = Read(FView);
  EXPECT_EQ(read.Features, (std::map<std::string, bool>{{"1", false}, {"2", true}}));
  EXPECT_EQ(read.Count, 2);
  EXPECT_EQ(read.Found, std::set<std::string>{"2"});
  EXPECT_EQ(read.Extent, "20 0 30 10");
  EXPECT_EQ(IndexRows(), "1");
  EXPECT_EQ(read.Type, wkbPolygon);
  EXPECT_EQ(Query("SELECT count(*) FROM gpkg_ogr_contents"), "0");
  EXPECT_EQ(Db->TakeWarnings(), std::vector<std::string>{});
}

// A layer whose only objects have no geometry is listed with them, of the type its styles give, as a
// layer without objects is.
TEST_F(GpkgObjectsWithoutGeometry, ALayerOfThemAloneKeepsTheTypeItsStylesGive) {
  const std::string empty = FView;
  UseNumberedLayer("Дороги");
  Bare("1");
  Bare("2");
  FObjects->Commit();
  const TViewRead read = Read(FView);
  EXPECT_EQ(read.Features, (std::map<std::string, bool>{{"1", false}, {"2", false}}));
  EXPECT_EQ(read.Found, std::set<std::string>{});
  EXPECT_EQ(read.Extent, "");
  EXPECT_EQ(read.Type, Read(empty).Type);
  EXPECT_EQ(IndexRows(), "0");
  EXPECT_EQ(Db->TakeWarnings(), std::vector<std::string>{});
}

// A store made before objects without geometry were rows of their views: its table of object geometries
// has no row of them and refuses an empty geometry. Opened for writing, the store lists them, and takes
// new ones.
TEST_F(GpkgObjectsWithoutGeometry, AStoreMadeBeforeListsThemOnceOpenedForWriting) {
  Placed("1", 0, 0, 10, 10);
  Bare("2");
  FObjects->Commit();
  const std::string table = ObjectTable();
  Elsewhere("PRAGMA legacy_alter_table = ON; CREATE TABLE older (fid INTEGER PRIMARY KEY NOT NULL, geom GEOMETRY "
            "NOT NULL); INSERT INTO older SELECT fid, geom FROM " + table + " WHERE geom IS NOT NULL; DROP TABLE " +
            table + "; ALTER TABLE older RENAME TO " + table + ";");
  ASSERT_EQ(Query("SELECT count(*) FROM " + table), "1");
  ReopenWithTheLayer();
  Bare("3");
  FObjects->Commit();
  const TViewRead read = Read(FView);
  EXPECT_EQ(read.Features, (std::map<std::string, bool>{{"1", true}, {"2", false}, {"3", false}}));
  EXPECT_EQ(read.Found, std::set<std::string>{"1"});
  EXPECT_EQ(read.Extent, "0 0 10 10");
  EXPECT_EQ(Query("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Db->TakeWarnings(), std::vector<std::string>{});
}

} // namespace
