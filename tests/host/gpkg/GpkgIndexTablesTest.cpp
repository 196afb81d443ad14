// The tables and triggers of a spatial index as the store makes, drops and keeps clear of them: the
// connection stays defensive after it dropped an index SQLite could not open, and a new layer leaves the
// names of the index another program may make of its feature table to none but that index.

#include "tests/host/GpkgPublicationFixture.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

using GpkgIndexTables = GpkgPublication;

// Another program cut the root of a view's index short; the next run deletes the layer, dropping the
// index table by table: afterwards the store's connection is defensive again, so that a statement of its
// own can write neither the tables of another index nor the schema's table.
TEST_F(GpkgIndexTables, TheConnectionIsDefensiveAgainAfterAnIndexItCouldNotOpenWasDropped) {
  const std::string kept = FIndex;
  Add(0, 0, 10, 10);
  FObjects->Commit();
  UseLayer("Дороги");
  std::vector<std::string> placed;
  for (int i = 0; i < 200; ++i) placed.push_back(Add(i * 20, 0, i * 20 + 10, 10)->Id());
  FObjects->Commit();
  for (const std::string& id : placed) FObjects->DeleteObject(id);
  FObjects->Commit();
  DamageIndex("UPDATE %2 SET data = substr(data, 1, 100) WHERE nodeno = 1");
  ReopenWithTheLayer();
  Db->GetStyle(FStyle)->Delete();
  FLayer->Delete();
  ASSERT_EQ(Query("SELECT count(*) FROM sqlite_master WHERE name LIKE '" + FIndex + "%'"), "0");

  int defensive = -1;
  ASSERT_EQ(sqlite3_db_config(Db->Sql().Handle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive), SQLITE_OK);
  EXPECT_EQ(defensive, 1);
  EXPECT_HOST_ERROR(Db->Sql().Exec("DELETE FROM \"" + kept + "_node\""), "may not be modified");
  Db->Sql().Exec("PRAGMA writable_schema = ON");
  EXPECT_HOST_ERROR(Db->Sql().Exec("DELETE FROM sqlite_master WHERE name = '" + kept + "'"), "may not be modified");
  Db->Sql().Exec("PRAGMA writable_schema = RESET");
  EXPECT_EQ(Query("SELECT rtreecheck('" + kept + "')"), "ok");
  EXPECT_EQ(Query("SELECT count(*) FROM \"" + kept + "\""), "1");
}

// A user's trigger named as a trigger of the spatial index that another program (GDAL) makes of a feature
// table "rtree_<table>_geom", in any case of letters: a new layer takes another feature table, and
// neither deleting the layer nor opening the store again takes the user's trigger.
TEST_F(GpkgIndexTables, AUsersTriggerNamedAsATriggerOfAFeatureTablesIndexKeepsTheLayerOff) {
  Db->Sql().Exec("CREATE TABLE notes (note TEXT)");
  const char* const triggers[] = {"rtree_layer_%s_geom_update7", "RTREE_LAYER_%s_GEOM_INSERT"};
  const std::string schema =
      "SELECT group_concat(name || ': ' || sql, ', ') FROM (SELECT * FROM sqlite_master WHERE type = 'trigger' "
      "AND name LIKE 'rtree\\_layer\\_%' ESCAPE '\\' ORDER BY name)";
  for (const char* trigger : triggers) {
    SCOPED_TRACE(trigger);
    TRef<IKorvanLayer> layer = Map()->Layers()->Add();
    const std::string id = layer->Id(), name = Format(trigger, {id});
    Db->Sql().Exec("CREATE TRIGGER \"" + name + "\" AFTER INSERT ON notes BEGIN SELECT 1; END");
    const std::string before = Query(schema);
    ASSERT_NE(before.find(name), std::string::npos);
    layer->SetName("Участки");
    layer->Save();
    layer = nullptr;
    EXPECT_EQ(Query("SELECT feature_table FROM korvan_layers WHERE id = " + std::to_string(Db->KeyOfIdText(id))),
              "layer_" + id + "_1");
    ReopenWithTheLayer();
    EXPECT_EQ(Query(schema), before);
    Db->GetLayer(id)->Delete();
    EXPECT_EQ(Query(schema), before);
  }
}

} // namespace
