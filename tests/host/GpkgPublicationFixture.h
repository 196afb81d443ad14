#pragma once
// A store with a layer its tests write objects into, and readings of the layer's view as GDAL gives it:
// the extent it registers, the objects its spatial filter finds; statements run as another program would.

#include "tests/host/GpkgForeignBlob.h"
#include "tests/host/HostFixture.h"
#include "tests/host/OgrLayers.h"
#include "platform/host/gpkg/GpkgGeometry.h"
#include "platform/host/store/SqliteDb.h"

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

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

  // A new layer (UseLayer) of three objects committed, one above the other; gives the lowest and the
  // topmost.
  std::pair<TRef<IKorvanMapObject>, TRef<IKorvanMapObject>> ThreeObjects(const std::string& aLayer) {
    UseLayer(aLayer);
    TRef<IKorvanMapObject> low = Add(0, 0, 10, 10);
    Add(20, 30, 30, 40);
    TRef<IKorvanMapObject> top = Add(50, 50, 60, 60);
    FObjects->Commit();
    return {low, top};
  }

  // Twenty objects in a row committed, then the view's index emptied by another program.
  std::vector<TRef<IKorvanMapObject>> RowWithItsIndexEmptied() {
    std::vector<TRef<IKorvanMapObject>> placed;
    for (int i = 0; i < 20; ++i)
      placed.push_back(Add(i * 20, 0, i * 20 + 10, 10));
    FObjects->Commit();
    Elsewhere("DELETE FROM \"" + FIndex + "\"");
    return placed;
  }
  // One more object committed: the index holds it and the objects before it, and GDAL's spatial filter
  // finds them through it.
  void ExpectTheNextCommitIndexesAll(const std::vector<TRef<IKorvanMapObject>>& aPlaced) {
    TRef<IKorvanMapObject> added = Add(-100, 0, -90, 10);
    FObjects->Commit();
    EXPECT_EQ(Query("SELECT count(*) FROM \"" + FIndex + "\""), std::to_string(aPlaced.size() + 1));
    EXPECT_EQ(Found(-99, 1, -98, 2), std::vector<std::string>{added->Id()});
    EXPECT_EQ(Found(301, 1, 302, 2), std::vector<std::string>{aPlaced[15]->Id()});
    EXPECT_EQ(Found(-1e6, -1e6, 1e6, 1e6).size(), aPlaced.size() + 1);
  }

  // The objects' commit; a host error is recorded as the test's failure and a fresh batch begun, so that a
  // table of cases goes on with its next case.
  bool CommitOrRecordFailure() {
    try {
      FObjects->Commit();
      return true;
    } catch (const EKorvanHostError& e) {
      ADD_FAILURE() << e.Message();
      FObjects->Cancel();
      FObjects = Db->MapObjects();
      return false;
    }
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

  // Runs statements through a connection of its own, as another program (the sqlite3 shell) would; with
  // aTriggers False, as one that fires no triggers.
  void Elsewhere(const std::string& aSql, bool aTriggers = true) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(FileName().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    if (!aTriggers) sqlite3_db_config(other, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(other, aSql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << aSql;
    sqlite3_free(error);
    sqlite3_close(other);
  }

  // Runs a statement as another program would (Elsewhere), %1 in it the view's index and %2, %3, %4 its
  // tables of nodes, of rowids and of parents.
  void DamageIndex(const std::string& aStatement) {
    std::string statement = aStatement;
    for (const auto& [mark, table] : {std::pair{"%1", FIndex}, {"%2", FIndex + "_node"}, {"%3", FIndex + "_rowid"},
                                      {"%4", FIndex + "_parent"}})
      for (size_t at; (at = statement.find(mark)) != std::string::npos;) statement.replace(at, 2, "\"" + table + "\"");
    Elsewhere(statement);
  }

  // Closes the store and opens it again, as the next run of a program would, with the layer used.
  void ReopenWithTheLayer() {
    const std::string layer = FLayer->Id(), map = Host.MapId;
    FObjects = nullptr;
    FLayer = nullptr;
    Reopen();
    Host.Db = Db;
    Host.MapId = map;
    FObjects = Db->MapObjects();
    FLayer = Db->GetLayer(layer);
  }

  // The bytes of the view's index, table by table.
  std::string IndexBytes() {
    return Query("SELECT (SELECT group_concat(nodeno || ':' || hex(data), ' ') FROM (SELECT * FROM \"" + FIndex +
                 "_node\" ORDER BY nodeno)) || ' / ' || (SELECT group_concat(rowid || ':' || nodeno, ' ') FROM "
                 "(SELECT * FROM \"" + FIndex + "_rowid\" ORDER BY rowid)) || ' / ' || (SELECT "
                 "group_concat(nodeno || ':' || parentnode, ' ') FROM (SELECT * FROM \"" + FIndex +
                 "_parent\" ORDER BY nodeno))");
  }

  // Runs a statement as a GIS program built on GDAL would: on GDAL's connection to the file, which has
  // GeoPackage's functions, so that the triggers of the view's index keep the index up.
  void ThroughGdal(const std::string& aSql) {
    static const bool registered = (GDALAllRegister(), true);
    (void)registered;
    const char* const drivers[] = {"GPKG", nullptr};
    GDALDatasetH dataset =
        GDALOpenEx(FileName().c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr);
    ASSERT_NE(dataset, nullptr);
    CPLErrorReset();
    OGRLayerH result = GDALDatasetExecuteSQL(dataset, aSql.c_str(), nullptr, nullptr);
    EXPECT_EQ(CPLGetLastErrorType(), CE_None) << CPLGetLastErrorMsg() << " " << aSql;
    if (result) GDALDatasetReleaseResultSet(dataset, result);
    GDALClose(dataset);
  }

  // The fid of an object in the layer's table of object geometries.
  std::string Fid(IKorvanMapObject& anObject) {
    return std::to_string(std::stoull(anObject.Id(), nullptr, 16));
  }
  std::string ObjectTable() { return "\"korvan_gpkg_layer_" + FLayer->Id() + "\""; }

  TRef<IKorvanMapObjects> FObjects;
  TRef<IKorvanLayer> FLayer;
  std::string FStyle, FView, FIndex;
};
