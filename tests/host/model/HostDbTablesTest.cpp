/*
 * Tests the host's tables of semantic data and reference books. Rows go in and out through Select,
 * Insert, UpdateWhere and DeleteWhere, which take bracketed field names and ? placeholders bound
 * to a variant holding one value or an array. Names are checked before any SQL runs. Structure
 * changes are staged on Fields and Indexes and reach the file only on ApplyStructure;
 * CancelStructure drops them, and Reopen shows what was stored. Further tests cover
 * CoerceFieldValue, the lookup indexes made for equality selects, repeated selects after structure
 * changes, Flush and Drop, and the table manager's create, find and drop.
 */
#include "tests/host/HostFixture.h"

#include <cmath>
#include <functional>

#include "platform/host/model/HostDbTables.h"

namespace {

// Helpers shared by the table tests below; each reads the table or the file directly instead of
// through the host's own cached state where it can.
class HostDbTables : public HostFixture {
protected:
  // A reference book table of codes and names with an index on the code.
  TRef<IKorvanSemDbTable> RefBookTable(const std::string& aName) {
    TRef<IKorvanRefBook> book = Db->RefBooks()->Add();
    book->SetName(aName);
    book->SetDbTableName(aName);
    TRef<IKorvanSemDbTable> table = book->Content();
    table->Fields()->AddField("CODE", kftString, 10, 1, 0);
    table->Fields()->AddField("NAME", kftString, 255, 1, 0);
    table->Indexes()->AddIndex("", "CODE", 3);
    table->ApplyStructure();
    book->Save();
    return table;
  }
  // Reads one field of every row matched by aWhere and aValues as text, in the order Select
  // returns them. It is empty when no row matches.
  std::vector<std::string> Column(IKorvanSemDbTable& aTable, const std::string& aField, const std::string& aWhere,
                                  const TVariant& aValues) {
    std::vector<std::string> values;
    for (TRef<IKorvanSemDbDataSet> rows = aTable.Select("[" + aField + "]", aWhere, aValues); !rows->Eof(); rows->Next())
      values.push_back(VarToStr(rows->Fields(aField)));
    return values;
  }
  // Counts every table in the file. Tests compare it before and after refused calls to show that
  // none was created or dropped.
  int TableCount() { return std::stoi(Query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'")); }
};

TEST_F(HostDbTables, ReferenceBookContentThroughFragments) {
  TRef<IKorvanSemDbTable> table = RefBookTable("dCategories");
  // The second insert writes its lists with spaces after the commas, so both spellings of a field
  // or placeholder list are parsed.
  table->Insert("[CODE],[NAME]", "?,?", TVariant::ArrayOf({TVariant("003001000000"), TVariant("Земли населённых пунктов")}));
  table->Insert("[CODE], [NAME]", "?, ?", TVariant::ArrayOf({TVariant("003002000000"), TVariant("Земли ... 'промышленности'")}));
  // One placeholder takes its value either as a one-element array, as here, or as a bare variant,
  // as after the update.
  EXPECT_EQ(Column(*table, "NAME", "[CODE]=?", TVariant::ArrayOf({TVariant("003001000000")})),
            std::vector<std::string>{"Земли населённых пунктов"});
  table->UpdateWhere("[NAME]=?", "[CODE]=?", TVariant::ArrayOf({TVariant("Новое имя"), TVariant("003001000000")}));
  EXPECT_EQ(Column(*table, "NAME", "[CODE]=?", TVariant("003001000000")), std::vector<std::string>{"Новое имя"});
  // A value that looks like SQL stays a value.
  EXPECT_EQ(Column(*table, "CODE", "[NAME]=?", TVariant("Земли ... 'промышленности'")),
            std::vector<std::string>{"003002000000"});
  // The quoted text is bound as a value, so it matches no code and the select finds no row.
  EXPECT_TRUE(table->Select("[CODE]", "[CODE]=?", TVariant("x' OR '1'='1"))->Eof());
  // With no placeholders, an empty TVariant and a Null both count as zero values.
  EXPECT_EQ(Column(*table, "CODE", "", TVariant()).size(), 2u);
  table->DeleteWhere("[CODE]=?", TVariant("003002000000"));
  EXPECT_EQ(Column(*table, "CODE", "", TVariant::Null()), std::vector<std::string>{"003001000000"});

  TRef<IKorvanSemDbDataSet> rows = table->Select("*", "", TVariant());
  ASSERT_EQ(rows->FieldCount(), 2);
  EXPECT_EQ(rows->FieldName(1), "NAME");
  // Fields finds a column whatever its case: "code" reads CODE.
  EXPECT_EQ(rows->Fields("code").AsString(), "003001000000");
  // int32_t{0} selects the field by position instead of by name; CODE comes back as text.
  EXPECT_EQ(rows->Fields(int32_t{0}).VarType(), VT_BSTR);
  EXPECT_HOST_ERROR(rows->Fields("MISSING"), "нет поля");
  rows->Next();
  EXPECT_TRUE(rows->Eof());
  // Once Next has passed the last row, no field can be read.
  EXPECT_HOST_ERROR(rows->Fields("CODE"), "нет текущей строки");

  // Placeholders are counted against the values before the statement runs: here 1 placeholder and
  // 0 values. The two inserts below give fewer and more values than placeholders.
  EXPECT_HOST_ERROR(table->Select("[CODE]", "[CODE]=?", TVariant()), "Число параметров запроса (1) не равно числу переданных значений (0)");
  EXPECT_HOST_ERROR(table->Insert("[CODE],[NAME]", "?", TVariant::ArrayOf({TVariant("1")})), "Число параметров запроса");
  EXPECT_HOST_ERROR(table->Insert("[CODE]", "?", TVariant::ArrayOf({TVariant("1"), TVariant("2")})), "Число параметров запроса");
  // A well-formed name of a column that does not exist passes the name check and fails in SQLite,
  // whose own message is passed on.
  EXPECT_HOST_ERROR(table->Select("[MISSING]", "", TVariant()), "no such column");
}

// Every name below is refused by every call that takes a field or table name. The table count, the
// row and the field count stay unchanged, so none of the calls ran any SQL.
TEST_F(HostDbTables, NamesWithBracketsSemicolonsOrQuotesAreRefusedBeforeAnythingRuns) {
  TRef<IKorvanSemDbTable> table = RefBookTable("dKinds");
  table->Insert("[CODE],[NAME]", "?,?", TVariant::ArrayOf({TVariant("1"), TVariant("один")}));
  const int tables = TableCount();
  // Names that close a bracket early, hold a semicolon or a quote, or carry a second statement
  // without brackets.
  const char* const attacks[] = {"[CODE]]; DROP TABLE dKinds; --", "[CODE;DELETE]", "[CO'DE]", "[CO\"DE]",
                                 "CODE; DELETE FROM dKinds"};
  for (const char* name : attacks) {
    EXPECT_HOST_ERROR(table->Select(name, "", TVariant()), "Недопустим");
    EXPECT_HOST_ERROR(table->Select("[CODE]", std::string(name) + "=?", TVariant("1")), "Недопустим");
    EXPECT_HOST_ERROR(table->Insert(name, "?", TVariant("2")), "Недопустим");
    EXPECT_HOST_ERROR(table->UpdateWhere(std::string(name) + "=?", "", TVariant("3")), "Недопустим");
    EXPECT_HOST_ERROR(table->DeleteWhere(std::string(name) + "=?", TVariant("1")), "Недопустим");
    EXPECT_HOST_ERROR(table->Fields()->AddField(name, kftString, 10, 0, 0), "Недопустимое имя");
    EXPECT_HOST_ERROR(Db->DbTables()->UniqueTableName(name), "Недопустимое имя");
    EXPECT_HOST_ERROR(Db->DbTables()->TableExists(name), "Недопустимое имя");
  }
  // Renaming an existing field and naming an index go through the same check.
  EXPECT_HOST_ERROR(table->Fields()->Item(0)->SetName("A]B"), "Недопустимое имя");
  EXPECT_HOST_ERROR(table->Indexes()->AddIndex("ix;1", "CODE", 0), "Недопустимое имя");
  EXPECT_EQ(TableCount(), tables);
  EXPECT_EQ(Column(*table, "NAME", "", TVariant()), std::vector<std::string>{"один"});
  EXPECT_EQ(table->Fields()->Count(), 2);
}

// The table manager's name checks, over a layer's semantic table and a layer's own feature table.
TEST_F(HostDbTables, UniqueNamesAndExistence) {
  TRef<IKorvanDbTables> tables = Db->DbTables();
  EXPECT_FALSE(tables->TableExists("Parcels"));
  // A free name comes back unchanged.
  EXPECT_EQ(tables->UniqueTableName("Parcels"), "Parcels");
  AddSemTable(*AddLayer("L"), "Данные", "Parcels", 0, {{"A", kftString}});
  // Existence is checked without regard to case: "parcels" finds the table made as "Parcels".
  EXPECT_TRUE(tables->TableExists("parcels"));
  // A taken name gets a number appended, here 1.
  EXPECT_EQ(tables->UniqueTableName("Parcels"), "Parcels1");
  // Tables of the database itself count as taken; their names cannot be asked for.
  EXPECT_HOST_ERROR(tables->UniqueTableName("gpkg_contents"), "зарезервированы базой данных");
  EXPECT_HOST_ERROR(tables->UniqueTableName("korvan_objects"), "зарезервированы базой данных");
  TRef<IKorvanLayer> layer = AddLayer("M");
  // Each layer has a table named "layer_" followed by its id, which counts as taken like any
  // other.
  EXPECT_TRUE(tables->TableExists("layer_" + layer->Id()));
}

// Kind 0 leaves the table empty, kind 1 inserts one row, and kind 2 runs a select by SIMID to make
// a lookup index. The same two fields are then added to each.
TEST_F(HostDbTables, AddedColumnsLeaveOneTextWhateverTheTableHolds) {
  // An empty table, one with a row, and an empty one with a lookup index of a query: each gets two
  // columns; the text is that of a table made with them, and rows and indexes stay.
  const std::string made = "CREATE TABLE \"T%d\" (\"ID\" TEXT NOT NULL PRIMARY KEY, \"SIMID\" TEXT, \"Code\" TEXT, "
                           "\"A\" TEXT, \"B\" REAL)";
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    const std::string name = "T" + std::to_string(kind);
    TRef<IKorvanSemDbTable> table =
        AddSemTable(*AddLayer("L" + name), "Данные", name, 0, {{"Code", kftString}})->DbTable();
    table->Indexes()->AddIndex("ByCode", "Code", 0);
    table->ApplyStructure();
    if (kind == 1)
      table->Insert("[ID],[SIMID],[Code]", "?,?,?",
                    TVariant::ArrayOf({TVariant("000100000001"), TVariant("000100000002"), TVariant("77:01")}));
    // An equality select on a non-key field makes a lookup index, as the check of "lookup" in the
    // index names confirms for this kind alone.
    if (kind == 2) EXPECT_TRUE(Column(*table, "Code", "[SIMID]=?", TVariant::ArrayOf({TVariant("x")})).empty());
    const std::string indexes = "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE "
                                "type = 'index' AND sql IS NOT NULL AND tbl_name = '" + name + "' ORDER BY name)";
    const std::string before = Query(indexes);
    EXPECT_EQ(before.find("lookup") != std::string::npos, kind == 2);
    table->Fields()->AddField("A", kftString, 50, 0, 0);
    table->Fields()->AddField("B", kftFloat, 0, 0, 0);
    table->ApplyStructure();
    // Format puts the kind into %d. The stored CREATE text must equal that of a table made with A
    // and B from the start, whether the table was empty, held a row or had a lookup index.
    EXPECT_EQ(Query("SELECT sql FROM sqlite_master WHERE name = '" + name + "'"), Format(made, {kind}));
    // The indexes defined in SQL, the lookup one included, are the same after the columns are
    // added.
    EXPECT_EQ(Query(indexes), before);
    EXPECT_EQ(Column(*table, "Code", "", TVariant()), kind == 1 ? std::vector<std::string>{"77:01"}
                                                                : std::vector<std::string>{});
  }
}

// Changes staged together in one apply: a rename, a resize, a retype, an added field and an index.
// They are then read back from the reopened file.
TEST_F(HostDbTables, ApplyStructureAddsRenamesAndRetypesKeepingRows) {
  TRef<IKorvanSemTable> sem = AddSemTable(*AddLayer("L"), "Данные", "Blocks", 0,
                                          {{"Code", kftString}, {"Area", kftString}});
  TRef<IKorvanSemDbTable> table = sem->DbTable();
  TRef<IKorvanDbFields> fields = table->Fields();
  // A semantic table starts with the system fields ID and SIMID, followed by its own fields in the
  // order given.
  ASSERT_EQ(fields->Count(), 4);
  EXPECT_EQ(fields->Item(0)->Name(), "ID");
  EXPECT_EQ(fields->Item(1)->Name(), "SIMID");
  // The key field cannot be renamed.
  EXPECT_HOST_ERROR(fields->Item(0)->SetName("X"), "Ключевое поле");
  // A field name that differs from an existing one only in case counts as taken.
  EXPECT_HOST_ERROR(fields->AddField("id", kftString, 5, 0, 0), "уже");
  // A type code outside those supported is refused, and the message names it.
  EXPECT_HOST_ERROR(fields->AddField("Bad", 99, 5, 0, 0), "Неподдерживаемый тип поля 99");
  table->Insert("[ID],[SIMID],[Code],[Area]", "?,?,?,?",
                TVariant::ArrayOf({TVariant("000100000001"), TVariant("000100000002"), TVariant("77:01"), TVariant("12.5")}));

  TRef<IKorvanDbField> code = fields->FieldByName("code");
  ASSERT_TRUE(code);
  code->SetName("CODE");   // only the letter case changes
  code->SetSize(40);
  TRef<IKorvanDbField> area = fields->FieldByName("Area");
  area->SetType(kftFloat); // another storage class: the table is rebuilt
  fields->AddField("Note", kftMemo, 0, 0, 0);
  table->Indexes()->AddIndex("ByCode", "CODE", 0);
  EXPECT_FALSE(fields->FieldByName("Missing"));
  table->ApplyStructure();

  // A fresh structure read from the file shows the applied changes.
  Reopen();
  // The layer's first semantic table, found again by the owner id after Reopen.
  TRef<IKorvanSemDbTable> back = Db->GetLayer(sem->OwnerId())->SemTables()->Item(0)->DbTable();
  TRef<IKorvanDbFields> backFields = back->Fields();
  ASSERT_EQ(backFields->Count(), 5);
  // Positions are kept through the rebuild: CODE stays third with size 40, Area fourth as float,
  // and Note is added last.
  EXPECT_EQ(backFields->Item(2)->Name(), "CODE");
  EXPECT_EQ(backFields->Item(2)->Size(), 40);
  EXPECT_EQ(backFields->Item(3)->TypeCode(), kftFloat);
  EXPECT_EQ(backFields->Item(4)->TypeCode(), kftMemo);
  ASSERT_EQ(back->Indexes()->Count(), 1);
  EXPECT_EQ(back->Indexes()->Item(0)->FieldNames(), "CODE");
  TRef<IKorvanSemDbDataSet> rows = back->Select("[CODE],[Area],[Note]", "", TVariant());
  ASSERT_FALSE(rows->Eof());
  EXPECT_EQ(rows->Fields("CODE").AsString(), "77:01");
  // The stored text "12.5" comes back as a double after Area's rebuild as float.
  EXPECT_EQ(rows->Fields("Area").VarType(), VT_R8);
  EXPECT_EQ(rows->Fields("Area").AsDouble(), 12.5);
  EXPECT_TRUE(rows->Fields("Note").IsNull());
  // Exactly one index whose SQL mentions CODE, namely the ByCode index added above.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Blocks' "
                  "AND sql LIKE '%CODE%'"),
            "1");
  // An index whose field list changes is made anew.
  back->Indexes()->Item(0)->SetFieldNames("CODE;Area");
  // Changing the index's field list replaces its definition. The new SQL lists both quoted
  // columns, given in FieldNames with a semicolon between them.
  back->ApplyStructure();
  EXPECT_EQ(Query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Blocks' "
                  "AND sql LIKE '%\"CODE\", \"Area\"%'"),
            "1");
}

// Each refused structure or table use below raises its own message.
TEST_F(HostDbTables, StructureErrorsLeaveTheTableAsItWas) {
  TRef<IKorvanSemDbTable> table = RefBookTable("dOne");
  table->Indexes()->AddIndex("ByMissing", "CODE;MISSING", 0);
  // An index naming a field the table lacks is refused, and the message names that field.
  EXPECT_HOST_ERROR(table->ApplyStructure(), "неизвестное поле \"MISSING\"");
  TRef<IKorvanRefBook> clash = Db->RefBooks()->Add();
  // A table made directly in SQL under the book's table name blocks the book's ApplyStructure.
  clash->SetDbTableName("layer_x");
  Db->Sql().Exec("CREATE TABLE layer_x (a)");
  clash->Content()->Fields()->AddField("CODE", kftString, 5, 0, 0);
  EXPECT_HOST_ERROR(clash->Content()->ApplyStructure(), "уже существует");
  // A book with no table name has no content table to hand out.
  EXPECT_HOST_ERROR(Db->RefBooks()->Add()->Content(), "нет таблицы базы данных");
  TRef<IKorvanRefBook> fresh = Db->RefBooks()->Add();
  fresh->SetDbTableName("dNotYet");
  // A table name that was set but never applied names no table, so a select on it fails.
  EXPECT_HOST_ERROR(fresh->Content()->Select("*", "", TVariant()), "не существует");
}

// CoerceFieldValue converts a given value to the variant kind stored for a field type. The name
// passed, "F", appears in its error messages.
TEST_F(HostDbTables, ValuesConvertToTheFieldTypes) {
  struct TCase {
    int32_t Type;
    TVariant Given;
    TVarType Stored;
    std::string Text;
  };
  // Notable cases: " 1200,5 " is trimmed and its comma read as the decimal point. The currency
  // value keeps four decimals, so 12.34567 becomes 12.3457. A kftDate drops the time of a full
  // timestamp. A kftDateTime keeps the written clock time 10:30 and drops the -05:00 zone without
  // shifting it. 9007199254740993 is 2^53+1, which a double cannot hold, and it stays exact as
  // VT_I8. Null and empty values both become VT_NULL.
  const TCase cases[] = {
      {kftString, TVariant(12.5), VT_BSTR, "12.5"},
      {kftInteger, TVariant("42"), VT_I4, "42"},
      {kftSmallint, TVariant(int32_t{-7}), VT_I4, "-7"},
      {kftInt64, TVariant("9007199254740993"), VT_I8, "9007199254740993"},
      {kftFloat, TVariant("0.1"), VT_R8, "0.1"},
      {kftFloat, TVariant(" 1200,5 "), VT_R8, "1200.5"},
      {kftCurrency, TVariant(12.34567), VT_CY, "12.3457"},
      {kftDate, TVariant("01.02.2020"), VT_DATE, "01.02.2020"},
      {kftDate, TVariant("2015-01-15T10:30:00+03:00"), VT_DATE, "15.01.2015"},
      {kftDateTime, TVariant("2015-01-15T10:30:00-05:00"), VT_DATE, "15.01.2015 10:30:00"},
      {kftDateTime, TVariant("2015-01-15Z"), VT_DATE, "15.01.2015"},
      // A date with its zone and nothing else: the shortest text whose zone is left out.
      {kftDateTime, TVariant("2015-01-15+03:00"), VT_DATE, "15.01.2015"},
      {kftBoolean, TVariant("True"), VT_BOOL, "True"},
      {kftBoolean, TVariant(int32_t{0}), VT_BOOL, "False"},
      {kftGuid, TVariant("{00000000-0000-0000-0000-000000000001}"), VT_BSTR, "{00000000-0000-0000-0000-000000000001}"},
      {kftString, TVariant::Null(), VT_NULL, ""},
      {kftInteger, TVariant(), VT_NULL, ""},
  };
  // Each case is checked for both the stored variant kind and its text.
  for (const auto& c : cases) {
    TVariant stored = CoerceFieldValue(c.Given, c.Type, "F");
    EXPECT_EQ(stored.VarType(), c.Stored) << c.Type << " " << c.Text;
    EXPECT_EQ(VarToStr(stored), c.Text) << c.Type;
  }
  const uint8_t bytes[] = {0, 1, 255};
  // A byte array stays a byte array for a blob field.
  TVariant blob = CoerceFieldValue(TVariant::ByteArray(bytes, 3), kftBlob, "F");
  EXPECT_TRUE(blob.IsByteArray());
  // A two-byte ANSI string is accepted for a graphic field as an array of two elements.
  EXPECT_EQ(CoerceFieldValue(TVariant(std::string("\x00\x01", 2), VT_ANSISTRING), kftGraphic, "F").ArrayElementCount(), 2);

  struct TBad {
    int32_t Type;
    TVariant Given;
    const char* Part;
  };
  // Refusals include out-of-range integers (40000 for a small integer, -1 for a word), a number
  // with two commas or with trailing letters, infinities and NaN, 31 February, and a
  // date-with-zone one digit short.
  const TBad bad[] = {
      // What the value should have been is said first, the conversion's own text after it.
      {kftInteger, TVariant("abc"),
       "Значение поля \"F\" не удалось преобразовать в целое число (Could not convert variant of type "
       "(UnicodeString) into type (Integer))"},
      {kftFloat, TVariant("много"), "не удалось преобразовать в число (Could not convert variant"},
      {kftDateTime, TVariant("вчера"), "не удалось преобразовать в дату и время (Could not convert variant"},
      {kftBoolean, TVariant("может быть"), "не удалось преобразовать в логическое значение ("},
      {kftSmallint, TVariant(int32_t{40000}), "не удалось преобразовать"},
      {kftWord, TVariant(int32_t{-1}), "не удалось преобразовать"},
      {kftFloat, TVariant("1,5x"), "не удалось преобразовать"},
      {kftFloat, TVariant("1,2,5"), "не удалось преобразовать"},
      {kftFloat, TVariant(" -INF"), "не удалось преобразовать"},
      {kftBCD, TVariant("nan"), "не удалось преобразовать"},
      {kftDate, TVariant("inf"), "не удалось преобразовать"},
      {kftDate, TVariant("31.02.2020"), "не удалось преобразовать"},
      // One character short of a date with its zone: no zone is left out of it.
      {kftDateTime, TVariant("2015-01-1+03:00"), "не удалось преобразовать"},
      {kftGuid, TVariant("abc"), "не является GUID"},
      {kftBlob, TVariant(int32_t{1}), "не является массивом байтов"},
      {kftString, TVariant::ByteArray(bytes, 3), "не является текстом"},
  };
  // Each message must contain its given part, so the field name "F" and the conversion's own
  // wording are both checked where they are spelled out.
  for (const auto& c : bad) EXPECT_HOST_ERROR(CoerceFieldValue(c.Given, c.Type, "F"), c.Part);
}

// An equality condition on a non-key field makes one lookup index the first time it is selected.
// Repeated lookups, the key column and OR conditions add none.
TEST_F(HostDbTables, EqualityLookupsGetAnIndex) {
  TRef<IKorvanSemTable> sem = AddSemTable(*AddLayer("L"), "Данные", "Parcels", 0, {{"CadastralNumber", kftString}});
  TRef<IKorvanSemDbTable> table = sem->DbTable();
  auto indexes = [&] {
    return Query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Parcels' AND sql IS NOT NULL");
  };
  EXPECT_EQ(indexes(), "0");
  table->Select("[ID]", "[CadastralNumber]=?", TVariant("77:01:0001001:5"));
  EXPECT_EQ(indexes(), "1");
  // Column 3 of EXPLAIN QUERY PLAN holds the plan's detail text, which names the index SQLite
  // chose for the lookup.
  TSqliteStatement& plan =
      Db->Sql().Cached("EXPLAIN QUERY PLAN SELECT \"ID\" FROM \"Parcels\" WHERE \"CadastralNumber\" = 'x'");
  TStatementReset reset(plan);
  ASSERT_TRUE(plan.Step());
  EXPECT_NE(plan.ColumnText(3).find("USING INDEX"), std::string::npos) << plan.ColumnText(3);
  // The key column and repeated lookups need no further index; nor do conditions with OR.
  table->Select("[ID]", "[CadastralNumber]=?", TVariant("77:01:0001001:6"));
  table->Select("[SIMID]", "[ID]=?", TVariant("000100000001"));
  table->Select("[ID]", "[CadastralNumber]=? OR [SIMID]=?", TVariant::ArrayOf({TVariant("a"), TVariant("b")}));
  // Still only the index made by the first lookup.
  EXPECT_EQ(indexes(), "1");
}

// A table object asked the same select again and again answers from one statement, and still answers
// what the table holds after its structure changed, after Flush let the connection's statements go, and
// once the table was dropped.
TEST_F(HostDbTables, ARepeatedSelectFollowsTheStructureAndTheStatements) {
  TRef<IKorvanSemDbTable> table = RefBookTable("dCodes");
  table->Insert("[CODE],[NAME]", "?,?", TVariant::ArrayOf({TVariant("01"), TVariant("один")}));
  table->Insert("[CODE],[NAME]", "?,?", TVariant::ArrayOf({TVariant("02"), TVariant("два")}));
  // Reads every field of the first row whose CODE matches as name=value, in column order. It is
  // empty when no row matches.
  const auto select = [&](const char* aCode) {
    std::vector<std::string> row;
    TRef<IKorvanSemDbDataSet> rows = table->Select("*", "[CODE]=?", TVariant(aCode));
    for (int32_t i = 0; !rows->Eof() && i < rows->FieldCount(); ++i)
      row.push_back(rows->FieldName(i) + "=" + VarToStr(rows->Fields(i)));
    return row;
  };
  EXPECT_EQ(select("01"), (std::vector<std::string>{"CODE=01", "NAME=один"}));
  EXPECT_EQ(select("02"), (std::vector<std::string>{"CODE=02", "NAME=два"}));
  // The column added after the first selects must appear in the same select's "*" result.
  table->Fields()->AddField("NOTE", kftString, 10, 0, 0);
  table->ApplyStructure();
  table->UpdateWhere("[NOTE]=?", "[CODE]=?", TVariant::ArrayOf({TVariant("2"), TVariant("02")}));
  EXPECT_EQ(select("02"), (std::vector<std::string>{"CODE=02", "NAME=два", "NOTE=2"}));
  // After Flush the select is run again: row 01 shows the new column with no value.
  Db->Flush();
  EXPECT_EQ(select("01"), (std::vector<std::string>{"CODE=01", "NAME=один", "NOTE="}));
  table->Drop();
  // Once the table is dropped, the same select fails instead of reading a stale result.
  EXPECT_HOST_ERROR(select("01"), "не существует");
}

// Only an index already applied in the file covers a lookup; a staged one does not.
TEST_F(HostDbTables, OnlyAnAppliedIndexCoversALookup) {
  TRef<IKorvanSemTable> sem = AddSemTable(*AddLayer("L"), "Данные", "Zones", 0, {{"Code", kftString}});
  TRef<IKorvanSemDbTable> table = sem->DbTable();
  auto lookups = [&] {
    return Query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Zones' AND name LIKE "
                 "'korvan_lookup%'");
  };
  // An index declared and not applied does not exist in the file yet: the lookup gets its own.
  table->Indexes()->AddIndex("ByCode", "Code", 0);
  // ByCode is staged but not applied, so the select makes its own lookup index.
  table->Select("[ID]", "[Code]=?", TVariant("01"));
  EXPECT_EQ(lookups(), "1");
  // The staged index is dropped so the table is left as it is in the file.
  table->CancelStructure();
}

} // namespace

namespace {

using HostDbTableChanges = HostFixture;

// The field names of a table in the host's order, as they stand in memory.
std::vector<std::string> FieldNames(IKorvanSemDbTable& aTable) {
  std::vector<std::string> names;
  TRef<IKorvanDbFields> fields = aTable.Fields();
  for (int32_t i = 0; i < fields->Count(); ++i) names.push_back(fields->Item(i)->Name());
  return names;
}

// Indexes and fields are deleted and added in one apply. The remaining column and its row survive,
// and a new index reuses the deleted index's name I0.
TEST_F(HostDbTableChanges, FieldsAndIndexesAreDeletedAndTheRestKept) {
  TRef<IKorvanSemDbTable> table = Db->DbTables()->CreateTable("dCodes");
  for (const char* name : {"A", "B", "C"}) table->Fields()->AddField(name, kftString, 20, 0, 0);
  table->Indexes()->AddIndex("I0", "A", 3);
  table->ApplyStructure();
  // The row gives column C a value that must survive the rebuild.
  table->Insert("[A],[B],[C]", "?,?,?", TVariant::ArrayOf({TVariant("a1"), TVariant("b1"), TVariant("c1")}));
  EXPECT_EQ(Query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'dCodes'"), "1");

  table->Indexes()->Item(0)->Delete();
  table->Fields()->FieldByName("A")->Delete();
  table->Fields()->FieldByName("B")->Delete();
  table->Fields()->AddField("D", kftInteger, 0, 0, 0);
  table->Indexes()->AddIndex("I0", "C", 1);
  table->ApplyStructure();

  // The structure is read back from the file.
  Reopen();
  TRef<IKorvanSemDbTable> again = Db->DbTables()->Table("dCodes");
  EXPECT_EQ(FieldNames(*again), (std::vector<std::string>{"C", "D"}));
  ASSERT_EQ(again->Indexes()->Count(), 1);
  EXPECT_EQ(again->Indexes()->Item(0)->FieldNames(), "C");
  TRef<IKorvanSemDbDataSet> rows = again->Select("*", "", TVariant());
  ASSERT_FALSE(rows->Eof());
  EXPECT_EQ(rows->FieldCount(), 2);
  EXPECT_EQ(rows->Fields("C").AsString(), "c1");
  // The physical index carries the table's name, and the one on A is gone.
  EXPECT_EQ(Query("SELECT group_concat(name) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'dCodes'"),
            StoreIndexName("korvan_idx_", "dCodes", "I0"));
}

// A view another program made over a semantic table keeps its fields from being dropped or retyped (the
// table is made anew, which SQLite refuses while a view names it): the table stays as it was and the
// message names the view, in words of its own (SQLite's said "error in view ..." alone).
TEST_F(HostDbTableChanges, AForeignViewOverTheTableIsNamedWhenItKeepsAChangeFromBeingMade) {
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  TRef<IKorvanSemTable> table = AddSemTable(*layer, "Сведения", "dParcels", 1, {{"AREA", kftFloat}, {"NOTE", kftString}});
  TRef<IKorvanSemDbTable> dbTable = table->DbTable();
  // The row and the view are made directly in SQL, outside the host.
  Db->Sql().Exec("INSERT INTO dParcels (ID, SIMID, AREA, NOTE) VALUES ('000100000001', 1, 12.5, 'пашня')");
  Db->Sql().Exec("CREATE VIEW \"Отчёт: площади\" AS SELECT ID, AREA FROM dParcels");
  const std::string columns = Query("SELECT group_concat(name) FROM pragma_table_info('dParcels')");
  // The three changes are dropping AREA, dropping NOTE, and retyping AREA to text by deleting it
  // and adding a text field of the same name.
  const std::function<void()> changes[] = {
      [&] { dbTable->Fields()->FieldByName("AREA")->Delete(); },
      [&] { dbTable->Fields()->FieldByName("NOTE")->Delete(); },
      [&] {
        dbTable->Fields()->FieldByName("AREA")->Delete();
        dbTable->Fields()->AddField("AREA", kftString, 20, 0, 0);
      },
  };
  for (const auto& change : changes) {
    change();
    EXPECT_HOST_ERROR(dbTable->ApplyStructure(), "Структура таблицы \"dParcels\" не изменена: на таблицу опирается "
                                                 "представление \"Отчёт: площади\" другой программы");
    // Cancelling clears the staged change, so each case starts from the table as stored.
    dbTable->CancelStructure();
    EXPECT_EQ(Query("SELECT group_concat(name) FROM pragma_table_info('dParcels')"), columns);
    EXPECT_EQ(Query("SELECT AREA || ' ' || NOTE FROM dParcels"), "12.5 пашня");
  }
  // Fields are still added and renamed, and the view follows a rename.
  dbTable->Fields()->FieldByName("AREA")->SetName("SQUARE");
  dbTable->Fields()->AddField("OWNER", kftString, 20, 0, 0);
  dbTable->ApplyStructure();
  EXPECT_EQ(Query("SELECT SQUARE FROM \"Отчёт: площади\""), "12.5");
  Db->Sql().Exec("DROP VIEW \"Отчёт: площади\"");
  // With the view gone, the same drop that was refused before now succeeds.
  dbTable->Fields()->FieldByName("NOTE")->Delete();
  dbTable->ApplyStructure();
  EXPECT_EQ(Query("SELECT group_concat(name) FROM pragma_table_info('dParcels')"), "ID,SIMID,SQUARE,OWNER");
}

TEST_F(HostDbTableChanges, SystemColumnsStayAndPendingChangesCanBeCancelled) {
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  TRef<IKorvanSemTable> table = AddSemTable(*layer, "Сведения", "dParcels", 1, {{"AREA", kftFloat}});
  TRef<IKorvanSemDbTable> dbTable = table->DbTable();
  // The system columns cannot be deleted, and "simid" shows the lookup ignores case.
  EXPECT_HOST_ERROR(dbTable->Fields()->FieldByName("ID")->Delete(), "Системный столбец");
  EXPECT_HOST_ERROR(dbTable->Fields()->FieldByName("simid")->Delete(), "Системный столбец");

  dbTable->Fields()->FieldByName("AREA")->Delete();
  dbTable->Fields()->AddField("NOTE", kftString, 10, 0, 0);
  dbTable->Indexes()->AddIndex("I9", "MISSING", 0);
  // The failed apply leaves the staged deletion, addition and index in place until they are
  // cancelled.
  EXPECT_HOST_ERROR(dbTable->ApplyStructure(), "неизвестное поле \"MISSING\"");
  dbTable->CancelStructure();
  // Cancelling restores the stored fields: AREA is back, NOTE and the index are gone.
  EXPECT_EQ(FieldNames(*dbTable), (std::vector<std::string>{"ID", "SIMID", "AREA"}));
  EXPECT_EQ(dbTable->Indexes()->Count(), 0);
  // A field handed out before the cancel belongs to no table any more.
  TRef<IKorvanDbField> area = dbTable->Fields()->FieldByName("AREA");
  // A cancel with nothing staged still detaches the fields handed out before it.
  dbTable->CancelStructure();
  EXPECT_HOST_ERROR(area->Delete(), "не принадлежит ни одной таблице");
}

// The manager finds only tables it made, refuses reserved names, and refuses a drop while a
// transaction is open.
TEST_F(HostDbTableChanges, TablesAreCreatedOnceFoundAndDropped) {
  TRef<IKorvanDbTables> tables = Db->DbTables();
  EXPECT_HOST_ERROR(tables->Table("dNone"), "не существует");
  TRef<IKorvanSemDbTable> table = tables->CreateTable("dNone");
  table->Fields()->AddField("CODE", kftString, 10, 0, 0);
  table->ApplyStructure();
  // Creation compares names without regard to case, so "DNONE" clashes with "dNone".
  EXPECT_HOST_ERROR(tables->CreateTable("DNONE"), "уже существует");
  // The store's own tables and GeoPackage tables can be neither created nor opened through the
  // manager.
  EXPECT_HOST_ERROR(tables->CreateTable("korvan_maps"), "Недопустимое имя");
  EXPECT_HOST_ERROR(tables->Table("gpkg_contents"), "Недопустимое имя");
  // A layer's feature table is no table of the manager.
  TRef<IKorvanLayer> layer = AddLayer("Здания");
  EXPECT_TRUE(tables->TableExists("layer_" + layer->Id()));
  EXPECT_HOST_ERROR(tables->Table("layer_" + layer->Id()), "не существует");

  Db->StartTransaction();
  // A drop is refused while a transaction is open. After the rollback the same drop succeeds.
  EXPECT_HOST_ERROR(tables->Table("dNone")->Drop(), "внутри транзакции");
  Db->RollbackTransaction();
  tables->Table("dNone")->Drop();
  EXPECT_FALSE(tables->TableExists("dNone"));
  // Dropping also removes the table's field records.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_db_fields WHERE table_name = 'dNone'"), "0");
  // The reference taken before the drop now names no table.
  EXPECT_HOST_ERROR(table->Drop(), "не существует");
  // The name is free again.
  TRef<IKorvanSemDbTable> next = tables->CreateTable("dNone");
  // A table recreated under the freed name starts with no fields, unlike the table in the next
  // test.
  EXPECT_EQ(next->Fields()->Count(), 0);
}

// When a semantic table already names the new table, CreateTable starts it with ID and SIMID
// instead of with no fields.
TEST_F(HostDbTableChanges, ANewTableNamedByASemanticTableGetsItsSystemColumns) {
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  TRef<IKorvanSemTable> table = layer->SemTables()->Add();
  table->SetName("Права");
  table->SetDbTableName("dRights");
  table->SetLinkType(1);
  table->Save();
  TRef<IKorvanSemDbTable> dbTable = Db->DbTables()->CreateTable("dRights");
  EXPECT_EQ(FieldNames(*dbTable), (std::vector<std::string>{"ID", "SIMID"}));
}

} // namespace
