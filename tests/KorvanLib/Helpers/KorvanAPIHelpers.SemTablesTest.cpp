/*
 * Tests the semantic-table and database-table helpers reached through TKorvanDbHelper, run against
 * the host fixture's database. Each test starts from one layer that owns three semantic tables,
 * then drives lookups, name checks, structure writes, copies and deletions through Sem() and
 * DbTables(). After each step it checks what the host now holds. Structure() flattens a table into
 * "name:typecode:size" and "index(fields)options" strings, so one expectation compares a whole
 * layout. Tests that call Reopen() build Helper again over the reopened Db before they use it.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.SemTables.h"

#include <gtest/gtest.h>

#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjects.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "tests/KorvanLib/Helpers/LinesLog.h"
#include "tests/host/HostFixture.h"

namespace {

// Fixture giving every test the same starting layer and three semantic tables, plus shortcuts to
// the helper's parts.
class SemTablesTest : public HostFixture {
protected:
  void SetUp() override {
    HostFixture::SetUp();
    // The helper gets no logger here. Tests that check log lines build their own helper with a
    // TLinesLog.
    Helper = MakeRef<TKorvanDbHelper>(TRef<IKorvanDb>(Db), nullptr);
    Layer = AddLayer("Участки");
    Main = AddSemTable(*Layer, "Участки", "parcels", 0, {{"CN", kftString}});
    // Rights and Holders share the fourth argument, 1, which Main does not. NamesAndLinkTypes
    // relies on this when it expects Holders as the only table compatible with Rights.
    Rights = AddSemTable(*Layer, "Права", "rights", 1, {{"KIND", kftString}});
    Holders = AddSemTable(*Layer, "Правообладатели", "holders", 1, {{"NAME", kftString}});
  }
  void TearDown() override {
    // References are released before HostFixture::TearDown, so no host object is still held when
    // the fixture closes its database.
    Helper = nullptr;
    Layer = nullptr;
    Main = Rights = Holders = nullptr;
    HostFixture::TearDown();
  }
  TSemTablesHelper& Sem() { return Helper->SemTables(); }
  // Turns an id into the system-object info that the owner-scoped lookups take.
  TRef<IKorvanSysObjectInfo> Obj(const std::string& anId) { return Helper->SysObjects().GetSysObjectByID(anId); }

  TRef<TKorvanDbHelper> Helper;
  TRef<IKorvanLayer> Layer;
  TRef<IKorvanSemTable> Main, Rights, Holders;
};

TEST_F(SemTablesTest, UniqueTableNames) {
  TDbTablesHelper& tables = Helper->DbTables();
  EXPECT_TRUE(tables.SemDbTableExists(Main->DbTableName()));
  EXPECT_FALSE(tables.SemDbTableExists("nothing_here"));
  std::string a, b;
  // Two free, distinct names come back unchanged.
  tables.MakeUniqueTableNames("free", "other", a, b);
  EXPECT_EQ(a, "free");
  EXPECT_EQ(b, "other");
  // The same free name twice: the second is its first 50 characters with "_1".
  const std::string longName = std::string(30, 'x') + std::string("ъ") + std::string(29, 'y');
  // longName is 30 + 1 + 29 = 60 characters. "ъ" takes two bytes in UTF-8, so the 50 are counted
  // in characters. A cut at 50 bytes would keep 18 "y" instead of the 19 expected.
  tables.MakeUniqueTableNames(longName, longName, a, b);
  EXPECT_EQ(a, longName);
  EXPECT_EQ(b, std::string(30, 'x') + "ъ" + std::string(19, 'y') + "_1");
}

TEST_F(SemTablesTest, LookupsByIdNameAndOwner) {
  TKorvanID byId;
  byId.Assign(Rights->Id());
  EXPECT_EQ(Sem().GetSemTable(byId)->Id(), Rights->Id());
  TKorvanID layerId;
  layerId.Assign(Layer->Id());
  EXPECT_THROW(Sem().GetSemTable(layerId), EIntfCastError); // a layer does not cast to a semantic table
  // The upper-case "ПРАВА" still finds "Права": a lookup through a name-built id ignores case,
  // unlike GetSemTableByName below.
  TKorvanID byName = TKorvanID::CreateFromName("ПРАВА");
  EXPECT_EQ(Sem().GetSemTable(byName)->Id(), Rights->Id());
  // The owner-scoped overload finds the table from its layer. From the map, which owns no table of
  // its own yet, it finds nothing.
  EXPECT_EQ(Sem().GetSemTable(Obj(Layer->Id()).Get(), byName)->Id(), Rights->Id());
  EXPECT_FALSE(Sem().GetSemTable(Obj(Host.MapId).Get(), byName));
  // A null owner gives an empty result, not an exception.
  EXPECT_FALSE(Sem().GetSemTable(nullptr, byName));

  // Names are exact here; the search climbs to the owners.
  EXPECT_EQ(Sem().GetSemTableByName(Obj(Layer->Id()).Get(), "Права")->Id(), Rights->Id());
  EXPECT_FALSE(Sem().GetSemTableByName(Obj(Layer->Id()).Get(), "права"));

  EXPECT_EQ(Sem().GetSemTableCID(Holders->Id()).Name, "Правообладатели");
  // A layer id yields an empty CID, whereas GetSemTable with a layer id throws.
  EXPECT_TRUE(Sem().GetSemTableCID(Layer->Id()).IsEmpty());
  // The map owns none of these tables itself, yet all three of its layer's tables are listed.
  // Compare GetSemTablesByOwner, which gives 0 for the map.
  EXPECT_EQ(Sem().GetSemTableCIDs(Host.MapId).size(), 3u);

  // A table of the area is found from a layer that has none of that name; a nearer one of the name wins.
  TRef<IKorvanSemTable> areaTable = Db->GetArea(Host.AreaId)->SemTablesByOwner()->Add();
  areaTable->SetName("Кварталы");
  areaTable->SetDbTableName("blocks");
  areaTable->Save();
  TRef<IKorvanSemTable> mapTable = Map()->SemTables()->Add();
  mapTable->SetName("Права");
  mapTable->SetDbTableName("map_rights");
  mapTable->Save();
  // The layer has no "Кварталы", so the search climbs through the map to the area.
  TRef<IKorvanSemTable> found = Sem().GetSemTableByName(Obj(Layer->Id()).Get(), "Кварталы");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Id(), areaTable->Id());
  // The map now also has a "Права", but the layer's own table of that name is nearer and wins.
  EXPECT_EQ(Sem().GetSemTableByName(Obj(Layer->Id()).Get(), "Права")->Id(), Rights->Id());
  // Searching from the map starts at the map, so its own "Права" is found.
  EXPECT_EQ(Sem().GetSemTableByName(Obj(Host.MapId).Get(), "Права")->Id(), mapTable->Id());
  EXPECT_FALSE(Sem().GetSemTableByName(Obj(Layer->Id()).Get(), "Нет такой"));
}

TEST_F(SemTablesTest, NamesAndLinkTypes) {
  EXPECT_TRUE(Sem().ValidateSemTableNames(Obj(Layer->Id()).Get()));
  EXPECT_TRUE(Sem().ValidateSemTableNames(Obj(Host.MapId).Get()));
  // "УЧАСТКИ" differs from the existing "Участки" only in case, and the check still counts it as a
  // clash.
  AddSemTable(*Layer, "УЧАСТКИ", "parcels2", 0, {{"CN", kftString}});
  EXPECT_FALSE(Sem().ValidateSemTableNames(Obj(Layer->Id()).Get()));

  // Rights itself and Main, which has the other fourth argument, are left out, so only Holders
  // remains.
  TKorvanIDDynArray compatible = Sem().GetCompatibleSemTableCIDs("", Rights->Id());
  ASSERT_EQ(compatible.size(), 1u);
  EXPECT_EQ(compatible[0].ID.ToString(), Holders->Id());
  // An id that is not a semantic table gives an empty list, not an exception.
  EXPECT_TRUE(Sem().GetCompatibleSemTableCIDs("", Layer->Id()).empty());
}

// Builds a TKorvanID from a string id for the lookups that take one.
TKorvanID IdOf(const std::string& anId) {
  TKorvanID result;
  result.Assign(anId);
  return result;
}

// A record's field of a type name and size.
void AddField(TTableData& aData, const std::string& aName, const std::string& aType, int32_t aSize) {
  TFieldData* field = aData.Fields().Add();
  field->SetName(aName);
  field->SetDataType(aType);
  field->SetDataSize(aSize);
}

// Adds one index over a list of field names separated by ";".
void AddIndex(TTableData& aData, const std::string& aFields, bool aPrimary, bool anUnique) {
  auto index = MakeRef<TIndexData>();
  index->SetFieldNames(aFields);
  index->SetPrimary(aPrimary);
  index->SetUnique(anUnique);
  aData.Indexes().Add(index.Get());
}

// Lists fields in order, then indexes. In the expectations, "String" fields show type code 10. An
// index added as primary and unique shows option 3, and one that is only unique shows 2.
std::vector<std::string> Structure(IKorvanSemDbTable& aTable) {
  std::vector<std::string> items;
  TRef<IKorvanDbFields> fields = aTable.Fields();
  for (int32_t i = 0; i < fields->Count(); ++i)
    items.push_back(fields->Item(i)->Name() + ":" + std::to_string(fields->Item(i)->TypeCode()) + ":" +
                    std::to_string(fields->Item(i)->Size()));
  TRef<IKorvanDbIndexes> indexes = aTable.Indexes();
  for (int32_t i = 0; i < indexes->Count(); ++i)
    items.push_back(indexes->Item(i)->Name() + "(" + indexes->Item(i)->FieldNames() + ")" +
                    std::to_string(indexes->Item(i)->Options()));
  return items;
}

TEST_F(SemTablesTest, DatabaseTablesAreMadeAndBroughtToTheRecord) {
  TDbTablesHelper& tables = Helper->DbTables();
  auto data = MakeRef<TTableData>();
  data->SetTableName("dCodes");
  for (const char* name : {"A", "B", "C"}) AddField(*data, name, "String", 20);
  AddIndex(*data, "A", true, true);
  // An empty first argument creates a new table under the record's own name.
  tables.AddOrUpdateDbTable("", *data); // the record's name
  // Gives the table a row, so later steps can show that data survives the structure changes.
  Db->DbTables()->Table("dCodes")->Insert("[A],[C]", "?,?", TVariant::ArrayOf({TVariant("a"), TVariant("c")}));

  // A field named like a system column is an ordinary one here: a record without it deletes it.
  auto withId = MakeRef<TTableData>();
  for (const char* name : {"ID", "SIMID", "A", "B", "C"}) AddField(*withId, name, "String", 20);
  tables.AddOrUpdateDbTable("dCodes", *withId);
  // The record without ID and SIMID drops them again. Only A, B, C and the index remain.
  tables.AddOrUpdateDbTable("dCodes", *data);
  EXPECT_EQ(Structure(*Db->DbTables()->Table("dCodes")),
            (std::vector<std::string>{"A:10:20", "B:10:20", "C:10:20", "I0(A)3"}));

  auto next = MakeRef<TTableData>();
  AddField(*next, "C", "String", 40);
  AddField(*next, "D", "Integer", 0);
  AddIndex(*next, "C", true, true);
  AddIndex(*next, "D", false, true);
  // A and B are missing from this record, so they are dropped. C widens to 40, D is added, and
  // both index slots are replaced.
  tables.AddOrUpdateDbTable("dCodes", *next);
  // Reopening shows the new layout was written to the file, not only kept in memory.
  Reopen();
  Helper = MakeRef<TKorvanDbHelper>(TRef<IKorvanDb>(Db), nullptr);
  TRef<IKorvanSemDbTable> table = Db->DbTables()->Table("dCodes");
  EXPECT_EQ(Structure(*table), (std::vector<std::string>{"C:10:40", "D:22:0", "I0(C)3", "I1(D)2"}));
  TRef<IKorvanSemDbDataSet> rows = table->Select("[C]", "", TVariant());
  ASSERT_FALSE(rows->Eof());
  // The value "c" inserted earlier survives dropping A and widening C.
  EXPECT_EQ(rows->Fields("C").AsString(), "c");

  // A failing host call raises; what the change did before it is not undone and is applied with the
  // table's next structure change.
  next->Fields().GetItem(0)->SetDataSize(80);
  AddField(*next, "E", "NoSuchType", 0);
  EXPECT_THROW(Helper->DbTables().AddOrUpdateDbTable("dCodes", *next), EKorvanHostError);
  table->ApplyStructure();
  EXPECT_EQ(Structure(*Db->DbTables()->Table("dCodes")),
            (std::vector<std::string>{"C:10:80", "D:22:0", "I0(C)3", "I1(D)2"}));
  // An index on a field the table lacks is refused the same way; the next change of the table puts its
  // own indexes in its place.
  auto bad = MakeRef<TTableData>();
  AddField(*bad, "C", "String", 40);
  // "C;X" names a column that the table does not have.
  AddIndex(*bad, "C;X", false, false);
  EXPECT_THROW(Helper->DbTables().AddOrUpdateDbTable("dCodes", *bad), EKorvanHostError);
  // The fields of next are C (0), D (1) and E (2), so index 2 removes the bad field E and the call
  // below succeeds.
  next->Fields().Delete(2);
  Helper->DbTables().AddOrUpdateDbTable("dCodes", *next);
  // The indexes are those of next, whatever the refused call had started.
  EXPECT_EQ(Structure(*Db->DbTables()->Table("dCodes")),
            (std::vector<std::string>{"C:10:80", "D:22:0", "I0(C)3", "I1(D)2"}));

  Helper->DbTables().DeleteDbTableIfExists("dCodes");
  // The second call finds no table and does nothing.
  Helper->DbTables().DeleteDbTableIfExists("dCodes");
  EXPECT_FALSE(Helper->DbTables().SemDbTableExists("dCodes"));
}

TEST_F(SemTablesTest, SemanticTablesAreWrittenWithTheirDatabaseTables) {
  auto data = MakeRef<TSemTableData>();
  data->SetName("Обременения");
  data->SetTableName("rights"); // taken by another semantic table
  data->SetLinkType(stLinkOneToMany);
  data->SetOwnerID(StrToBinId(Layer->Id()));
  // The record has no ID yet, so the internal check fails before anything is written.
  EXPECT_THROW(Sem().AddOrUpdateSemTable(*data), EAssertionFailed);
  const std::string id = Db->NewId();
  data->SetID(StrToBinId(id));
  AddField(*data, "ID", "String", 12);
  AddField(*data, "SIMID", "String", 12);
  AddField(*data, "KIND", "String", 50);

  EXPECT_EQ(Sem().AddOrUpdateSemTable(*data), id);
  // The record itself is given the name the helper chose, because "rights" was taken.
  EXPECT_EQ(data->TableName(), "rights1");
  // Rights' own table is untouched. Its ID and SIMID come from the host, not from this test.
  EXPECT_EQ(Structure(*Rights->DbTable()), (std::vector<std::string>{"ID:10:12", "SIMID:10:12", "KIND:10:50"}));
  TRef<IKorvanSemTable> table = Db->GetSemTable(id);
  EXPECT_EQ(table->Name(), "Обременения");
  EXPECT_EQ(table->LinkType(), 1);
  EXPECT_EQ(table->OwnerId(), Layer->Id());
  // This table also gets an index over ID;SIMID, which the record did not ask for.
  EXPECT_EQ(Structure(*table->DbTable()),
            (std::vector<std::string>{"ID:10:12", "SIMID:10:12", "KIND:10:50", "I0(ID;SIMID)3"}));

  // An update keeps the host's table, whose name the record takes. A record without a system column
  // asks for it to be deleted, which the host refuses: the metadata written before stays.
  data->SetName("Ограничения");
  data->SetTableName("elsewhere");
  data->Fields().Delete(2);
  AddField(*data, "NOTE", "Memo", 0);
  // The ID field is held so that it can be put back at position 0 after the refused write.
  auto idField = TRef<TFieldData>(data->Fields().GetItem(0));
  data->Fields().Delete(0);
  try {
    Sem().AddOrUpdateSemTable(*data);
    ADD_FAILURE() << "no error";
  } catch (const EKorvanHostError& e) {
    EXPECT_EQ(e.Message(), "Системный столбец \"ID\" нельзя удалить");
  }
  // The new name was saved before the structure change was refused.
  EXPECT_EQ(Db->GetSemTable(id)->Name(), "Ограничения");
  EXPECT_EQ(Structure(*Db->GetSemTable(id)->DbTable()),
            (std::vector<std::string>{"ID:10:12", "SIMID:10:12", "KIND:10:50", "I0(ID;SIMID)3"}));
  data->Fields().Insert(0, idField.Get());
  EXPECT_EQ(Sem().AddOrUpdateSemTable(*data), id);
  // The record again takes the host's table name, not "elsewhere".
  EXPECT_EQ(data->TableName(), "rights1");
  EXPECT_EQ(Db->GetSemTable(id)->Name(), "Ограничения");
  EXPECT_EQ(Structure(*Db->GetSemTable(id)->DbTable()),
            (std::vector<std::string>{"ID:10:12", "SIMID:10:12", "NOTE:12:0", "I0(ID;SIMID)3"}));
  EXPECT_FALSE(Helper->DbTables().SemDbTableExists("elsewhere"));

  // A new table whose database table cannot be made stays as the host keeps it: nothing is undone.
  auto broken = MakeRef<TSemTableData>();
  broken->SetID(StrToBinId(Db->NewId()));
  broken->SetName("Сломанная");
  broken->SetTableName("broken");
  broken->SetOwnerID(StrToBinId(Host.MapId));
  AddField(*broken, "X", "NoSuchType", 0);
  EXPECT_THROW(Sem().AddOrUpdateSemTable(*broken), EKorvanHostError);
  // The metadata of the failed new table is kept, with its name.
  EXPECT_TRUE(Sem().IsExist(broken->ID().ToString()));
  EXPECT_EQ(Db->GetSemTable(broken->ID().ToString())->Name(), "Сломанная");
  // An id another kind of object has is no new semantic table.
  broken->SetID(StrToBinId(Layer->Id()));
  EXPECT_THROW(Sem().AddOrUpdateSemTable(*broken), EKorvanHostError);
  // The refused write does not touch the layer whose id it tried to take.
  EXPECT_TRUE(Db->LayerExists(Layer->Id()));
}

// A record written again leaves its table as it was: the system columns the host gives a semantic table
// stay. A record without a key column its link type needs still asks for it to be deleted, which the host
// refuses.
TEST_F(SemTablesTest, ARecordWrittenAgainKeepsTheHostsSystemColumns) {
  struct TCase {
    const char* Name;
    TSemTableLinkType LinkType;
    std::vector<std::string> Fields;
    std::vector<std::string> Structure;
    std::string Refused; // the key column left out of the record in the last write
  } cases[] = {
      {"one-to-one", stLinkOneToOne, {"ID", "LENGTH"}, {"ID:10:12", "SIMID:10:12", "LENGTH:10:20", "I0(ID)3"}, "ID"},
      {"one-to-many", stLinkOneToMany, {"ID", "SIMID", "KIND"},
       {"ID:10:12", "SIMID:10:12", "KIND:10:20", "I0(ID;SIMID)3"}, "SIMID"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto data = MakeRef<TSemTableData>();
    const std::string id = Db->NewId();
    data->SetID(StrToBinId(id));
    data->SetName(std::string("Таблица ") + c.Name);
    data->SetTableName(std::string("t_") + (c.LinkType == stLinkOneToOne ? "one" : "many"));
    data->SetLinkType(c.LinkType);
    data->SetOwnerID(StrToBinId(Layer->Id()));
    // ID and SIMID get size 12 to match the columns the host adds, and other fields get 20.
    for (const std::string& name : c.Fields) AddField(*data, name, "String", name == "ID" || name == "SIMID" ? 12 : 20);
    ASSERT_EQ(Sem().AddOrUpdateSemTable(*data), id);
    ASSERT_EQ(Structure(*Db->GetSemTable(id)->DbTable()), c.Structure);

    try {
      // For one-to-one the record has no SIMID, yet writing it again must neither fail nor drop
      // the host's SIMID.
      EXPECT_EQ(Sem().AddOrUpdateSemTable(*data), id);
    } catch (const Exception& e) {
      ADD_FAILURE() << e.Message();
    }
    EXPECT_EQ(Structure(*Db->GetSemTable(id)->DbTable()), c.Structure);

    // IndexByName gives a negative value when the name is missing, so the assertion stops the case
    // before Delete.
    const int32_t key = data->Fields().IndexByName(c.Refused);
    ASSERT_GE(key, 0);
    data->Fields().Delete(key);
    try {
      Sem().AddOrUpdateSemTable(*data);
      ADD_FAILURE() << "no error";
    } catch (const EKorvanHostError& e) {
      EXPECT_EQ(e.Message(), "Системный столбец \"" + c.Refused + "\" нельзя удалить");
    }
    EXPECT_EQ(Structure(*Db->GetSemTable(id)->DbTable()), c.Structure);
  }
}

// A new semantic table takes up a database table of its record's name that no other object keeps (one left
// behind), with its rows; a table another semantic table or a reference book keeps is never taken over.
TEST_F(SemTablesTest, ANewTableTakesUpATableNoOtherObjectKeeps) {
  auto orphan = MakeRef<TSemTableData>();
  AddField(*orphan, "ID", "String", 12);
  AddField(*orphan, "KIND", "String", 50);
  // A TSemTableData is passed as plain table data, so the table is made with no semantic table
  // attached to it.
  Helper->DbTables().AddOrUpdateDbTable("left_behind", *orphan);
  TRef<IKorvanSemDbTable> left = Db->DbTables()->Table("left_behind");
  left->Insert("[ID],[KIND]", "?,?", TVariant::ArrayOf({TVariant("000100000077"), TVariant("Аренда")}));

  auto data = MakeRef<TSemTableData>();
  data->SetID(StrToBinId(Db->NewId()));
  data->SetName("Оставленная");
  data->SetTableName("left_behind");
  data->SetOwnerID(StrToBinId(Layer->Id()));
  AddField(*data, "ID", "String", 12);
  AddField(*data, "KIND", "String", 50);
  AddField(*data, "NOTE", "String", 20);
  // No other object holds "left_behind", so the new semantic table takes it over instead of making
  // a new one.
  Sem().AddOrUpdateSemTable(*data);
  EXPECT_EQ(data->TableName(), "left_behind");
  EXPECT_EQ(Db->GetSemTable(data->ID().ToString())->DbTableName(), "left_behind");
  EXPECT_FALSE(Helper->DbTables().SemDbTableExists("left_behind1"));
  TRef<IKorvanSemDbDataSet> rows =
      Db->DbTables()->Table("left_behind")->Select("[KIND],[NOTE]", "", TVariant::Null());
  ASSERT_FALSE(rows->Eof());
  EXPECT_EQ(rows->Fields(0).AsString(), "Аренда");

  // a reference book's table
  TRef<IKorvanRefBook> book = Db->RefBooks()->Add();
  book->SetName("Виды");
  book->SetDbTableName("kinds");
  book->Content()->Fields()->AddField("CODE", kftString, 10, 0, 0);
  book->Content()->ApplyStructure();
  book->Save();
  auto other = MakeRef<TSemTableData>();
  other->SetID(StrToBinId(Db->NewId()));
  other->SetName("Виды");
  // "KINDS" matches the reference book's "kinds" regardless of case, so the table is not taken
  // over and gets the suffix 1.
  other->SetTableName("KINDS");
  other->SetOwnerID(StrToBinId(Layer->Id()));
  AddField(*other, "ID", "String", 12);
  Sem().AddOrUpdateSemTable(*other);
  EXPECT_EQ(other->TableName(), "KINDS1");
  // The reference book's table keeps only its CODE field.
  EXPECT_EQ(book->Content()->Fields()->Count(), 1);
}

// A semantic table without an id fails the internal check, which names the unit of the database helpers.
TEST_F(SemTablesTest, ATableWithoutAnIdFailsTheCheckOfTheDatabaseHelpers) {
  auto data = MakeRef<TSemTableData>();
  data->SetName("Без кода");
  data->SetOwnerID(StrToBinId(Layer->Id()));
  try {
    Sem().AddOrUpdateSemTable(*data);
    ADD_FAILURE() << "no error";
  } catch (const EAssertionFailed& e) {
    // rfind with position 0 checks that the message starts with this text. The line number after
    // it is not checked.
    EXPECT_EQ(
        e.Message().rfind("Не задан ID для семантической таблицы (KorvanAPIHelpers.DbHelpers, line ", 0), 0u)
        << e.Message();
  }
}

TEST_F(SemTablesTest, OwnersOfSemanticTables) {
  // Only tables an object owns directly are counted, so the map and the area give 0.
  EXPECT_EQ(Sem().GetSemTablesByOwner(Layer->Id())->Count(), 3);
  EXPECT_EQ(Sem().GetSemTablesByOwner(Host.MapId)->Count(), 0);
  EXPECT_EQ(Sem().GetSemTablesByOwner(Host.AreaId)->Count(), 0);
  const std::string style = AddStyle(*Layer, "Граница")->Id();
  // A style, an empty id and an unknown id all raise the same message with the id appended. For
  // the empty id, the message ends in a space.
  for (const std::string& owner : {style, std::string(), std::string("000100FFFFFF")}) {
    try {
      Sem().GetSemTablesByOwner(owner);
      ADD_FAILURE() << owner;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Не найден владелец IKorvanSemTables для объекта " + owner);
    }
  }
}

TEST_F(SemTablesTest, DeletedSemanticTablesTakeTheirDatabaseTables) {
  auto log = MakeRef<TLinesLog>();
  Helper = MakeRef<TKorvanDbHelper>(TRef<IKorvanDb>(Db), TRef<ILogger>(log));
  const std::string id = Holders->Id();
  // The database table goes first: the host drops no table inside a transaction, and the object stays.
  Db->StartTransaction();
  EXPECT_THROW(Sem().DeleteSemTable(id), EKorvanHostError);
  Db->CommitTransaction();
  EXPECT_TRUE(Sem().IsExist(id));
  // Drops the lines of the refused attempt, so the check below sees only the successful deletion.
  log->Lines.clear();
  Sem().DeleteSemTable(id);
  // Deleting an id that is already gone does not throw and adds no log lines.
  Sem().DeleteSemTable(id);
  EXPECT_FALSE(Sem().IsExist(id));
  EXPECT_FALSE(Helper->DbTables().SemDbTableExists("holders"));
  EXPECT_TRUE(Helper->DbTables().SemDbTableExists("rights"));
  // The database table is logged first, then the semantic table.
  EXPECT_EQ(log->Lines, (std::vector<std::string>{"Удалена таблица holders", "Удалена семантическая таблица Правообладатели"}));
}

// The database table to drop is the one the semantic table gives (its DbTable), named as the host names it.
TEST_F(SemTablesTest, ADeletedTablesDatabaseTableIsTheOneItGives) {
  auto log = MakeRef<TLinesLog>();
  Helper = MakeRef<TKorvanDbHelper>(TRef<IKorvanDb>(Db), TRef<ILogger>(log));
  // The stored name becomes upper case, yet the log below still shows "holders".
  Holders->SetDbTableName("HOLDERS");
  Holders->Save();
  Sem().DeleteSemTable(Holders->Id());
  EXPECT_FALSE(Helper->DbTables().SemDbTableExists("holders"));
  EXPECT_EQ(log->Lines, (std::vector<std::string>{"Удалена таблица holders", "Удалена семантическая таблица Правообладатели"}));
}

TEST_F(SemTablesTest, RecordsAreReadBackAndTablesCopied) {
  auto data = MakeRef<TSemTableData>();
  data->SetID(StrToBinId(Db->NewId()));
  data->SetName("Границы");
  data->SetTableName("bounds");
  data->SetOwnerID(StrToBinId(Layer->Id()));
  AddField(*data, "ID", "String", 12);
  AddField(*data, "LENGTH", "Float", 0);
  const std::string id = Sem().AddOrUpdateSemTable(*data);
  // Reads the saved metadata back into a record for an id.
  TRef<TSemTableData> read = Sem().GetSemTableData(IdOf(id));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Name(), "Границы");
  EXPECT_EQ(read->TableName(), "bounds");
  EXPECT_EQ(read->Fields().Count(), 2);
  EXPECT_THROW(Sem().GetSemTableData(IdOf(Layer->Id())), EIntfCastError);

  TRef<IKorvanLayer> target = AddLayer("Здания");
  // The copy's name gets the prefix "Копия_", its owner is the target layer, and its table name
  // gets the suffix 1 because "bounds" is taken.
  TRef<IKorvanSemTable> copy = Sem().CreateCopySemTable(*target, *Db->GetSemTable(id));
  EXPECT_EQ(copy->Name(), "Копия_Границы");
  EXPECT_EQ(copy->OwnerId(), target->Id());
  EXPECT_EQ(copy->DbTableName(), "bounds1");
  // The copy carries the host's SIMID and key index as well as the record's two fields, the same
  // layout as the source.
  EXPECT_EQ(Structure(*copy->DbTable()), (std::vector<std::string>{"ID:10:12", "SIMID:10:12", "LENGTH:30:0", "I0(ID)3"}));
  EXPECT_EQ(Structure(*Db->GetSemTable(id)->DbTable()), Structure(*copy->DbTable()));
}

TEST_F(SemTablesTest, NamesFromTheRecordAreCheckedBeforeTheyReachTheDatabase) {
  const std::vector<std::string> before = Structure(*Rights->DbTable());
  struct TCase {
    std::string Field, IndexFields;
  };
  // The four cases are a field name with quotes and a statement, an index list with the same, an
  // index on a missing column, and an empty field name.
  for (const TCase& c : std::vector<TCase>{{"X\"; DROP TABLE parcels; --", "KIND"},
                                           {"KIND", "KIND\"); DROP TABLE parcels; --"},
                                           {"KIND", "KIND;NOTHERE"},
                                           {"", "KIND"}}) {
    auto data = MakeRef<TTableData>();
    AddField(*data, "KIND", "String", 50);
    if (c.Field != "KIND") AddField(*data, c.Field, "String", 10);
    AddIndex(*data, c.IndexFields, false, false);
    // Each bad record must be refused before "rights" changes.
    EXPECT_THROW(Helper->DbTables().AddOrUpdateDbTable("rights", *data), EKorvanHostError)
        << c.Field << c.IndexFields;
  }
  auto data = MakeRef<TTableData>();
  AddField(*data, "KIND", "String", 50);
  EXPECT_THROW(Helper->DbTables().AddOrUpdateDbTable("x\"; DROP TABLE parcels; --", *data), EKorvanHostError);
  // A plain table name of the host's own is refused as well.
  EXPECT_THROW(Helper->DbTables().AddOrUpdateDbTable("korvan_layers", *data), EKorvanHostError);
  // Nothing of it reached the database file.
  Rights = nullptr;
  Helper = nullptr;
  // The references are dropped first, so the reopened file is read without anything held from
  // before.
  Reopen();
  Helper = MakeRef<TKorvanDbHelper>(TRef<IKorvanDb>(Db), nullptr);
  EXPECT_EQ(Structure(*Db->DbTables()->Table("rights")), before);
  EXPECT_TRUE(Helper->DbTables().SemDbTableExists("parcels"));
}

} // namespace
