// What each commit keeps in step of a layer's view: its extent and its spatial index where an object on
// the extent's edge goes or grows, and the view itself where another program dropped it.

#include "tests/host/HostFixture.h"
#include "tests/host/OgrLayers.h"

#include <sqlite3.h>

#include <vector>

namespace {

class GpkgPublication : public HostFixture {
protected:
  void SetUp() override {
    HostFixture::SetUp();
    FObjects = Db->MapObjects();
    UseLayer("Участки");
  }
  void TearDown() override {
    FObjects = nullptr;
    FLayer = nullptr;
    HostFixture::TearDown();
  }

  // A new layer that Add writes to, its view named after it.
  void UseLayer(const std::string& aName) {
    FLayer = AddLayer(aName);
    FStyle = AddStyle(*FLayer, aName)->Id();
    FView = aName + " - Карта";
    FIndex = "rtree_" + FView + "_geom";
  }

  // The object's shape becomes the rectangle.
  void Reshape(IKorvanMapObject& anObject, double anX1, double anY1, double anX2, double anY2) {
    anObject.Shapes()->Clear();
    TRef<IKorvanContourPart> part = anObject.Shapes()->Add(-1, FStyle)->Contour()->AddPart(-1);
    part->SetClosed(KorvanTrue);
    for (auto [x, y] : {std::pair{anX1, anY1}, {anX2, anY1}, {anX2, anY2}, {anX1, anY2}})
      part->AddVertex(-1, x, y, 0);
  }
  TRef<IKorvanMapObject> Add(double anX1, double anY1, double anX2, double anY2) {
    TRef<IKorvanMapObject> object = FObjects->AddObject(FLayer->Id());
    Reshape(*object, anX1, anY1, anX2, anY2);
    return object;
  }

  std::string Extent() {
    return Query("SELECT min_x || ' ' || min_y || ' ' || max_x || ' ' || max_y FROM gpkg_contents WHERE table_name = '" +
                 FView + "'");
  }

  // The ids of the objects GDAL's spatial filter over the rectangle finds through the view's index.
  std::vector<std::string> Found(double anX1, double anY1, double anX2, double anY2) {
    std::vector<std::string> ids;
    GDALDatasetH dataset = OpenOgr(FileName());
    OGRLayerH layer = dataset ? GDALDatasetGetLayerByName(dataset, FView.c_str()) : nullptr;
    if (layer) {
      EXPECT_TRUE(OGR_L_TestCapability(layer, OLCFastSpatialFilter));
      OGR_L_SetSpatialFilterRect(layer, anX1, anY1, anX2, anY2);
      OGR_L_ResetReading(layer);
      while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        ids.emplace_back(OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "object_id")));
        OGR_F_Destroy(feature);
      }
    }
    if (dataset) GDALClose(dataset);
    return ids;
  }

  // Runs statements through a connection of its own, as another program (the sqlite3 shell) would.
  void Elsewhere(const std::string& aSql) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(FileName().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(other, aSql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << aSql;
    sqlite3_free(error);
    sqlite3_close(other);
  }

  TRef<IKorvanMapObjects> FObjects;
  TRef<IKorvanLayer> FLayer;
  std::string FStyle, FView, FIndex;
};

// The extent's top edge: the extent shrinks when the object on it goes, and an object whose top rises
// is found there through the index.
TEST_F(GpkgPublication, AnObjectOnTheTopEdgeThatGoesOrRisesIsFollowed) {
  TRef<IKorvanMapObject> low = Add(0, 0, 10, 10);
  Add(100, 0, 110, 10);
  TRef<IKorvanMapObject> top = Add(50, 50, 60, 60);
  FObjects->Commit();
  EXPECT_EQ(Extent(), "0.0 0.0 110.0 60.0");
  FObjects->DeleteObject(top->Id());
  FObjects->Commit();
  EXPECT_EQ(Extent(), "0.0 0.0 110.0 10.0");

  Reshape(*low, 0, 0, 10, 20);
  FObjects->Commit();
  EXPECT_EQ(Extent(), "0.0 0.0 110.0 20.0");
  EXPECT_EQ(Found(1, 15, 2, 16), std::vector<std::string>{low->Id()});
}

// Another program dropped the layer's view: the next commit that writes the layer's objects, even in
// place, makes it again, and GDAL lists it with all its objects.
TEST_F(GpkgPublication, AViewAnotherProgramDroppedIsMadeAgain) {
  TRef<IKorvanMapObject> first = Add(0, 0, 10, 10);
  Add(20, 0, 30, 10);
  FObjects->Commit();
  Elsewhere("DROP VIEW \"" + FView + "\"");
  Reshape(*first, 0, 0, 10, 10);
  FObjects->Commit();
  const auto layers = OgrLayers(FileName());
  ASSERT_TRUE(layers.count(FView));
  EXPECT_EQ(layers.at(FView).Features, 2);
  EXPECT_EQ(Found(21, 1, 22, 2).size(), 1u);
}

} // namespace
