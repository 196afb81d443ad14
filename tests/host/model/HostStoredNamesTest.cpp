// Names the store reads back from a database file someone else wrote: they never reach SQL unchecked,
// and the physical index names the store makes never meet another table's.
#include "tests/host/HostFixture.h"

#include <sqlite3.h>

#include <functional>
#include <vector>

#include "platform/host/model/HostDbTables.h"

namespace {

// Runs statements on the file with plain SQLite, as someone crafting a file would.
void WriteRaw(const std::string& aFileName, const std::vector<std::string>& aStatements) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(aFileName.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  for (const std::string& sql : aStatements) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "") << sql;
    sqlite3_free(error);
  }
  sqlite3_close(db);
}

// A quoted SQL text literal.
std::string Literal(const std::string& aText) {
  std::string result = "'";
  for (char c : aText)
    result += c == '\'' ? std::string("''") : std::string(1, c);
  return result + "'";
}

class HostStoredNames : public HostFixture {
protected:
  // A layer with a style, a one-to-one semantic table "Parcels" (field A, index ByA) and one committed
  // object with a shape and a value; then the host is closed.
  void BuildAndClose() {
    TRef<IKorvanLayer> layer = AddLayer("Участки");
    TRef<IKorvanStyle> style = AddStyle(*layer, "Участок");
    TRef<IKorvanSemTable> sem = AddSemTable(*layer, "Данные", "Parcels", 0, {{"A", kftString}});
    TRef<IKorvanSemDbTable> table = sem->DbTable();
    table->Indexes()->AddIndex("ByA", "A", 0);
    table->ApplyStructure();
    TRef<IKorvanMapObjects> objects = Db->MapObjects();
    TRef<IKorvanMapObject> object = objects->AddObject(layer->Id());
    TRef<IKorvanContourPart> part = object->Shapes()->Add(-1, style->Id())->Contour()->AddPart(-1);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {5.0, 0.0}, {5.0, 5.0}})
      part->AddVertex(-1, x, y, 0);
    object->SemData()->SetValue("Данные", "A", TVariant("before"), 0);
    objects->Commit();
    LayerId = layer->Id();
    ObjectId = object->Id();
    Host = TTestHost();
    Db = nullptr;
  }
  // What must not change when a hostile name is refused.
  std::string Snapshot() {
    return Query("SELECT group_concat(type || ' ' || name || ' ' || tbl_name || ' ' || coalesce(sql, ''), "
                 "'\n') "
                 "FROM (SELECT * FROM sqlite_master ORDER BY name)") +
           "\nareas " + Query("SELECT COUNT(*) FROM korvan_areas") + " maps " +
           Query("SELECT COUNT(*) FROM korvan_maps") + " objects " +
           Query("SELECT COUNT(*) FROM korvan_objects") + " values " +
           Query("SELECT group_concat(A) FROM Parcels") + " shapes " +
           Query("SELECT COUNT(*) FROM \"layer_" + LayerId + "\"");
  }

  std::string LayerId;
  std::string ObjectId;
};

TEST_F(HostStoredNames, HostileNamesInTheFileAreRefusedBeforeAnyStatementRuns) {
  struct TKind {
    const char* Name;
    std::vector<std::string> Tamper; // the statements that put the hostile name into the file
  };
  // The index name ends the savepoint a failed change would roll back to, then drops a table; the
  // feature table name turns "delete this object's shapes" into "delete every map".
  const std::string dropAreas = "IX\"; RELEASE korvan; DROP TABLE korvan_areas; --";
  const TKind kinds[] = {
      // without its index the field change would be stopped for naming an unknown field
      {"field",
       {"UPDATE korvan_db_fields SET name = " +
            Literal("A\" TEXT); RELEASE korvan; DROP TABLE korvan_areas; --") + " WHERE name = 'A'",
        "DELETE FROM korvan_db_indexes"}},
      {"index", {"UPDATE korvan_db_indexes SET name = " + Literal(dropAreas)}},
      {"index field list",
       {"UPDATE korvan_db_indexes SET field_names = " +
        Literal("A\"); RELEASE korvan; DROP TABLE korvan_areas; --")}},
      {"feature table",
       {"UPDATE korvan_layers SET feature_table = " + Literal("korvan_maps\" WHERE ?1 NOT NULL; --")}},
  };
  struct TOperation {
    const char* Name;
    std::function<void()> Run;
  };
  const TOperation operations[] = {
      {"structure change",
       [this] {
         TRef<IKorvanSemDbTable> table = Db->GetLayer(LayerId)->SemTables()->Item(0)->DbTable();
         table->Fields()->Item(2)->SetType(kftInteger); // field A: the table is rebuilt, indexes made anew
         table->ApplyStructure();
       }},
      {"semantic commit",
       [this] {
         TRef<IKorvanMapObjects> objects = Db->MapObjects();
         objects->GetObject(ObjectId)->SemData()->SetValue("Данные", "A", TVariant("after"), 0);
         objects->Commit();
       }},
      {"delete and commit",
       [this] {
         TRef<IKorvanMapObjects> objects = Db->MapObjects();
         objects->DeleteObject(ObjectId);
         objects->Commit();
       }},
  };
  for (const TKind& kind : kinds) {
    for (const TOperation& operation : operations) {
      SCOPED_TRACE(std::string(kind.Name) + " / " + operation.Name);
      TearDown();
      SetUp();
      BuildAndClose();
      WriteRaw(FileName(), kind.Tamper);
      Db = THostDb::Open(FileName());
      const std::string before = Snapshot();
      const bool reached =
          !(std::string(kind.Name) == "feature table" && std::string(operation.Name) == "structure change");
      if (reached) {
        EXPECT_HOST_ERROR(operation.Run(), "отклон");
        EXPECT_EQ(Snapshot(), before);
      } else {
        // A structure change does not touch the layer's feature table: it goes ahead, the maps stay.
        operation.Run();
        EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_maps"), "1");
      }
      EXPECT_EQ(Query("SELECT COUNT(*) FROM sqlite_master WHERE name = 'korvan_areas'"), "1");
    }
  }
}

TEST_F(HostStoredNames, TriggersInTheFileDoNotFire) {
  BuildAndClose();
  WriteRaw(FileName(),
           {"CREATE TRIGGER wipe AFTER INSERT ON korvan_db_fields BEGIN DELETE FROM korvan_maps; END"});
  Db = THostDb::Open(FileName());
  TRef<IKorvanSemDbTable> table = Db->GetLayer(LayerId)->SemTables()->Item(0)->DbTable();
  table->Fields()->AddField("B", kftString, 10, 0, 0);
  table->ApplyStructure(); // writes the field rows the trigger watches
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_maps"), "1");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_db_fields WHERE table_name = 'Parcels'"), "4");
  // The file's schema cannot be edited through the store's connection.
  Db->Sql().Exec("PRAGMA writable_schema = ON");
  EXPECT_HOST_ERROR(Db->Sql().Exec("DELETE FROM sqlite_master WHERE name = 'wipe'"), "may not be modified");
}

class HostIndexNames : public HostFixture {
protected:
  // A reference-book table with the fields and one index of anIndex on field K.
  TRef<IKorvanSemDbTable> Table(const std::string& aName, const std::string& aField,
                                const std::string& anIndex) {
    TRef<IKorvanRefBook> book = Db->RefBooks()->Add();
    book->SetName(aName);
    book->SetDbTableName(aName);
    TRef<IKorvanSemDbTable> table = book->Content();
    table->Fields()->AddField(aField, kftString, 10, 0, 0);
    table->Fields()->AddField("K", kftString, 10, 0, 0);
    table->Indexes()->AddIndex(anIndex, "K", 0);
    table->ApplyStructure();
    book->Save();
    return table;
  }
  std::string Indexes(const std::string& aTable) {
    return Query(
        "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'index' AND "
        "tbl_name = '" +
        aTable + "' AND sql IS NOT NULL ORDER BY name)");
  }
};

TEST_F(HostIndexNames, IndexesOfTablesWhoseNamesRunTogetherStaySeparate) {
  // "a" + "b_c" and "a_b" + "c" once made one physical name.
  TRef<IKorvanSemDbTable> a = Table("a", "b_c", "b_c");
  TRef<IKorvanSemDbTable> ab = Table("a_b", "c", "c");
  EXPECT_EQ(Indexes("a"), "korvan_idx_1_a_b_c");
  EXPECT_EQ(Indexes("a_b"), "korvan_idx_3_a_b_c");
  // Lookups on a.b_c and a_b.c each get an index of their own.
  a->Select("[K]", "[b_c]=?", TVariant("1"));
  ab->Select("[K]", "[c]=?", TVariant("1"));
  EXPECT_EQ(Indexes("a"), "korvan_idx_1_a_b_c korvan_lookup_1_a_b_c");
  EXPECT_EQ(Indexes("a_b"), "korvan_idx_3_a_b_c korvan_lookup_3_a_b_c");
  // Making one index anew leaves the other table's alone.
  a->Indexes()->Item(0)->SetFieldNames("K;b_c");
  a->ApplyStructure();
  EXPECT_EQ(Indexes("a_b"), "korvan_idx_3_a_b_c korvan_lookup_3_a_b_c");
  ab->Indexes()->Item(0)->SetFieldNames("K;c");
  ab->ApplyStructure();
  EXPECT_EQ(Indexes("a"), "korvan_idx_1_a_b_c korvan_lookup_1_a_b_c");
  EXPECT_NE(Query("SELECT sql FROM sqlite_master WHERE name = 'korvan_idx_1_a_b_c'").find("\"K\", \"b_c\""),
            std::string::npos);

  // An index of that name on another table is never dropped for this one: the change fails instead.
  Db->Sql().Exec("DROP INDEX korvan_idx_1_a_b_c");
  Db->Sql().Exec("CREATE INDEX korvan_idx_1_a_b_c ON a_b (c)");
  a->Indexes()->Item(0)->SetFieldNames("K");
  EXPECT_HOST_ERROR(a->ApplyStructure(), "already exists");
  EXPECT_EQ(Query("SELECT tbl_name FROM sqlite_master WHERE name = 'korvan_idx_1_a_b_c'"), "a_b");
}

TEST_F(HostIndexNames, IndexesNamedTheOlderWayAreReplacedNotDoubled) {
  TRef<IKorvanSemDbTable> table = Table("dKinds", "CODE", "ByK");
  // A file written before the names carried the table name's length.
  Db->Sql().Exec("DROP INDEX korvan_idx_6_dKinds_ByK");
  Db->Sql().Exec("CREATE INDEX korvan_ix_dKinds_ByK ON dKinds (K)");
  Db->Sql().Exec("CREATE INDEX korvan_auto_dKinds_CODE ON dKinds (CODE)");
  Reopen();
  table = Db->RefBooks()->Item(0)->Content();
  table->Select("[K]", "[CODE]=?", TVariant("1"));
  EXPECT_EQ(Indexes("dKinds"), "korvan_auto_dKinds_CODE korvan_ix_dKinds_ByK");
  table->Indexes()->Item(0)->SetFieldNames("K;CODE");
  table->ApplyStructure();
  EXPECT_EQ(Indexes("dKinds"), "korvan_auto_dKinds_CODE korvan_idx_6_dKinds_ByK");
}

} // namespace
