// A layer's table of object geometries that another program replaced by a table of another form (no
// geometry column, another key, other columns, a view in its place) is made again from the layer's objects,
// with one warning naming it: at the layer's next commit while the store is open, when the database's system
// is declared over it, or when the store is opened for writing, as a store of an earlier version gets its
// tables.

#include "tests/host/GpkgPublicationFixture.h"

#include "platform/host/gpkg/GpkgSpatialRefSys.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using GpkgReplacedObjectTable = GpkgPublication;

// The statements by which another program puts a table of the columns aColumns (its definition) in place
// of the table %t, its columns anInto given the values aFrom of each row of %t.
std::string Replaced(const std::string& aColumns, const std::string& anInto, const std::string& aFrom = "") {
  return "PRAGMA legacy_alter_table = ON; CREATE TABLE other_form " + aColumns +
         "; INSERT INTO other_form (" + anInto + ") SELECT " + (aFrom.empty() ? anInto : aFrom) +
         " FROM %t; DROP TABLE %t; ALTER TABLE other_form RENAME TO %t;";
}

TEST_F(GpkgReplacedObjectTable, IsMadeAgainFromTheLayersObjects) {
  struct TCase {
    const char* What;
    std::string Statement;
    // A table of the form stores made before objects without geometry had rows: made again silently.
    bool Older;
  };
  const TCase cases[] = {
      {"a table without geometry", "DROP TABLE %t; CREATE TABLE %t (fid INTEGER PRIMARY KEY, note TEXT)",
       false},
      {"the keys kept without geometry", Replaced("(fid INTEGER PRIMARY KEY, note TEXT)", "fid"), false},
      {"the geometry under another name",
       Replaced("(fid INTEGER PRIMARY KEY, shape BLOB)", "fid, shape", "fid, geom"), false},
      {"another key", Replaced("(id INTEGER PRIMARY KEY, fid INTEGER, geom GEOMETRY)", "fid, geom"), false},
      {"a key of no row id", Replaced("(fid INTEGER PRIMARY KEY, geom GEOMETRY) WITHOUT ROWID", "fid, geom"),
       false},
      {"a key that is no row id", Replaced("(fid INT PRIMARY KEY, geom GEOMETRY)", "fid, geom"), false},
      {"the geometry of another type", Replaced("(fid INTEGER PRIMARY KEY, geom BLOB)", "fid, geom"), false},
      {"a column added", "ALTER TABLE %t ADD COLUMN note TEXT NOT NULL DEFAULT ''", false},
      {"a view in its place", "DROP TABLE %t; CREATE VIEW %t AS SELECT 1 AS fid, NULL AS geom", false},
      {"the older form", Replaced("(fid INTEGER PRIMARY KEY NOT NULL, geom GEOMETRY NOT NULL)", "fid, geom"),
       true},
  };
  int layer = 0;
  for (const TCase& c : cases)
    for (const bool reopened : {false, true}) {
      SCOPED_TRACE(std::string(c.What) + (reopened ? ", the store opened again" : ", the store open"));
      auto [low, top] = ThreeObjects("Участки " + std::to_string(++layer));
      std::vector<std::string> ids = Found(-1e6, -1e6, 1e6, 1e6);
      std::sort(ids.begin(), ids.end());
      ASSERT_EQ(ids.size(), 3u);
      std::string statement = c.Statement;
      for (size_t at; (at = statement.find("%t")) != std::string::npos;)
        statement.replace(at, 2, ObjectTable());
      Elsewhere(statement, false);
      // Another form than the store's: columns fid, the row id, and geom, a geometry that may be NULL.
      const std::string table = "'korvan_gpkg_layer_" + FLayer->Id() + "'";
      ASSERT_EQ(Query("SELECT count(*) FROM pragma_table_info(" + table + ") WHERE name = 'geom' AND type = "
                      "'GEOMETRY' AND \"notnull\" = 0 AND (SELECT count(*) FROM pragma_table_info(" + table +
                      ")) = 2 AND NOT EXISTS (SELECT 1 FROM pragma_index_list(" + table + "))"),
                "0");
      const std::string lowId = low->Id();
      if (reopened) {
        low = nullptr;
        top = nullptr;
        ReopenWithTheLayer();
        low = FObjects->GetObject(lowId);
      }
      Reshape(*low, 0, 0, 10, 12);
      if (!CommitOrRecordFailure()) continue;
      const std::vector<std::string> warned =
          c.Older
              ? std::vector<std::string>{}
              : std::vector<std::string>{"Таблица " + ObjectTable() + " слоя \"" + FLayer->Name() +
                                         "\" изменена другой программой: создана заново из объектов слоя"};
      EXPECT_EQ(Db->TakeWarnings(), warned);
      EXPECT_EQ(Query("SELECT count(*) FROM " + ObjectTable() + " WHERE geom IS NOT NULL"), "3");
      EXPECT_EQ(OgrLayers(FileName())[FView].Features, 3);
      std::vector<std::string> found = Found(-1e6, -1e6, 1e6, 1e6);
      std::sort(found.begin(), found.end());
      EXPECT_EQ(found, ids);
      EXPECT_EQ(Found(1, 11, 2, 11.5), std::vector<std::string>{lowId});
      EXPECT_EQ(Query("SELECT count(*) FROM \"" + FIndex + "\""), "3");
      EXPECT_EQ(Extent(), "0.0 0.0 60.0 60.0");
      EXPECT_EQ(Query("PRAGMA integrity_check"), "ok");
      // Made once.
      Reshape(*low, 0, 0, 10, 10);
      FObjects->Commit();
      EXPECT_EQ(Db->TakeWarnings(), std::vector<std::string>{});
    }
}

// The database's system declared over such a table reads no geometry of it, where one without geom would
// fail with "нет столбца \"geom\"": the table is made again in that system, with its view.
TEST_F(GpkgReplacedObjectTable, IsMadeAgainInTheSystemDeclaredOverIt) {
  struct TCase {
    const char* What;
    std::string Statement;
    const char* Code; // of the system declared, each case another
  };
  const TCase cases[] = {
      {"a table without geometry", "DROP TABLE %t; CREATE TABLE %t (fid INTEGER PRIMARY KEY, note TEXT)",
       "32637"},
      {"the geometry under another name",
       Replaced("(fid INTEGER PRIMARY KEY, shape BLOB)", "fid, shape", "fid, geom"), "32638"},
      {"a view in its place", "DROP TABLE %t; CREATE VIEW %t AS SELECT 1 AS fid, NULL AS geom", "3857"},
  };
  int layer = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    ThreeObjects("Участки " + std::to_string(++layer));
    std::string statement = c.Statement;
    for (size_t at; (at = statement.find("%t")) != std::string::npos;)
      statement.replace(at, 2, ObjectTable());
    Elsewhere(statement, false);
    std::string failure;
    try {
      DeclareGpkgCoordinateSystem(*Db, {"", "EPSG", c.Code, false});
    } catch (const EKorvanHostError& e) {
      failure = e.Message();
    }
    EXPECT_EQ(failure, "");
    if (!failure.empty()) {
      // Opened for writing, the store makes the table again, so that the next case fails on its own.
      ReopenWithTheLayer();
      continue;
    }
    EXPECT_EQ(Db->TakeWarnings(),
              std::vector<std::string>{"Таблица " + ObjectTable() + " слоя \"" + FLayer->Name() +
                                       "\" изменена другой программой: создана заново из объектов слоя"});
    // The id in each blob's header (bytes 5 to 8, little-endian).
    std::multiset<int32_t> blobs;
    {
      TSqliteStatement& st =
          Db->Sql().Cached("SELECT geom FROM " + ObjectTable() + " WHERE geom IS NOT NULL");
      TStatementReset reset(st);
      while (st.Step()) {
        int32_t id;
        std::memcpy(&id, st.ColumnBlob(0).data() + 4, sizeof id);
        blobs.insert(id);
      }
    }
    const int32_t code = std::stoi(c.Code);
    EXPECT_EQ(blobs, std::multiset<int32_t>({code, code, code}));
    for (const char* registry : {"gpkg_contents", "gpkg_geometry_columns"})
      EXPECT_EQ(Query(std::string("SELECT srs_id FROM ") + registry + " WHERE table_name = '" + FView + "'"),
                c.Code)
          << registry;
    const TOgrLayer view = OgrLayers(FileName())[FView];
    EXPECT_EQ(view.Srs, std::string("EPSG:") + c.Code);
    EXPECT_EQ(view.Features, 3);
    // Of the store's form again: the next commit writes it without a word.
    TRef<IKorvanMapObject> added = Add(70, 70, 80, 80);
    if (!CommitOrRecordFailure()) continue;
    EXPECT_EQ(Db->TakeWarnings(), std::vector<std::string>{});
    EXPECT_EQ(Found(71, 71, 72, 72), std::vector<std::string>{added->Id()});
  }
}

} // namespace
