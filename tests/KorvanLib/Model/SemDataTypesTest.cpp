/*
 * Tests the registry of semantic field types with its look-ups and questions, the
 * NotLoadedSignature marker, and the table change and select records with their marshalled byte
 * form. The registry is an ordered list of shared objects: look-ups return pointers into it, so
 * tests compare by pointer and by index. Change and select records are written through TStrMarshal
 * and read back through TStrUnmarshal in ANSI mode using the helpers SampleChange and Marshalled.
 * Reading happens field by field, so a short or damaged buffer raises and leaves a record that is
 * partly replaced; several tests pin exactly which parts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "KorvanLib/Model/SemDataTypes.h"
#include "tests/KorvanLib/Model/MessageOf.h"
#include "tests/QelLib/HexBytes.h"

namespace {

std::string NameOf(const TSemFieldType* aType) { return aType ? aType->FName : "<none>"; }

TEST(SemFieldTypes, RegistryOrderAndCapabilityBytes) {
  struct TCase {
    const char* Name;
    int Capabilities;
    TVarType VarType;
    TVclFieldType Preferred;
  };
  // A row's position in this table is the type's registry index. Later tests rely on indexes 0, 9,
  // 10 and 14, so inserting a type shifts them. Capabilities are compared as plain numbers.
  const TCase expected[] = {
      {"Boolean", 29, VT_BOOL, VclFieldType_Boolean},
      {"Integer", 29, VT_I4, VclFieldType_Integer},
      {"Int64", 29, VT_I8, VclFieldType_Largeint},
      {"Float", 29, VT_R8, VclFieldType_Float},
      {"Currency", 29, VT_CY, VclFieldType_Currency},
      {"DateTime", 29, VT_DATE, VclFieldType_DateTime},
      {"Date", 29, VT_DATE, VclFieldType_Date},
      {"Time", 29, VT_DATE, VclFieldType_Time},
      {"String", 31, VT_ANSISTRING, VclFieldType_String},
      {"Guid", 29, VT_ANSISTRING, VclFieldType_Guid},
      {"Memo", 51, VT_ANSISTRING, VclFieldType_Memo},
      {"RtfMemo", 51, VT_ANSISTRING, VclFieldType_FmtMemo},
      {"FileName", 31, VT_ANSISTRING, VclFieldType_String},
      {"FolderName", 31, VT_ANSISTRING, VclFieldType_String},
      {"Url", 31, VT_ANSISTRING, VclFieldType_String},
      {"Picture", 67, VT_ANSISTRING, VclFieldType_Graphic},
      {"OleDocument", 67, VT_BYTEARRAY, VclFieldType_ParadoxOle},
      {"FileContent", 66, VT_BYTEARRAY, VclFieldType_Blob},
      {"MapObjectGlobalId", 22, VT_ANSISTRING, VclFieldType_String},
      {"Binary", 66, VT_BYTEARRAY, VclFieldType_Blob},
  };
  const auto& types = SemFieldTypes();
  // The size must match exactly, so adding a registry type means adding a row here.
  ASSERT_EQ(types.size(), std::size(expected));
  for (size_t i = 0; i < types.size(); ++i) {
    SCOPED_TRACE(expected[i].Name);
    EXPECT_EQ(types[i]->FName, expected[i].Name);
    EXPECT_EQ(types[i]->FCapabilities, expected[i].Capabilities);
    EXPECT_EQ(types[i]->FVarType, expected[i].VarType);
    EXPECT_EQ(types[i]->GetVclFieldType(), expected[i].Preferred);
    // Only the sized string-like types can be defined with a size.
    const std::string name = expected[i].Name;
    // Exactly five types answer true: String, FileName, FolderName, Url and MapObjectGlobalId.
    EXPECT_EQ(types[i]->CanBeDefinedWithSize(), name == "String" || name == "FileName" || name == "FolderName" ||
                                                    name == "Url" || name == "MapObjectGlobalId");
  }
  // Captions are compared exactly as stored, spelling included. Index 10 is Memo and index 14 is
  // Url.
  EXPECT_EQ(types[10]->FCaption, "Текст");
  EXPECT_EQ(types[14]->FCaption, "Внешний рессурс (URL)");
}

TEST(SemFieldTypes, LookupsTakeTheFirstMatch) {
  struct TCase {
    std::function<const TSemFieldType*()> Lookup;
    const char* Expected;
  };
  // FromDbType and FromName pick the earlier registry entry when several match: 0x0800 gives
  // OleDocument ahead of FileContent and Binary, and 0x0700 gives Memo ahead of RtfMemo. FromName
  // ignores case. FromVarType gives Binary for VT_BYTEARRAY and returns null for VT_NULL and
  // VT_EMPTY without raising. FindByVclFieldType returns null for no match, while FromVclFieldType
  // maps AutoInc to Integer. VclFieldType_Guid finds String, not Guid.
  const TCase cases[] = {
      {[] { return TSemFieldType::FromDbType(0x0800); }, "OleDocument"},
      {[] { return TSemFieldType::FromDbType(0x0600); }, "String"},
      {[] { return TSemFieldType::FromDbType(0x0700); }, "Memo"},
      {[] { return TSemFieldType::FromDbType(0x0801); }, "Picture"},
      {[] { return TSemFieldType::FromDbType(0x0900); }, "Int64"},
      {[] { return TSemFieldType::FromDbType(0x0A00); }, "Guid"},
      {[] { return TSemFieldType::FromName("STRING"); }, "String"},
      {[] { return TSemFieldType::FromName("mapobjectglobalid"); }, "MapObjectGlobalId"},
      {[] { return TSemFieldType::FromVarType(VT_USTRING); }, "String"},
      {[] { return TSemFieldType::FromVarType(0x004A); }, "String"},
      {[] { return TSemFieldType::FromVarType(VT_UI1); }, "Integer"},
      {[] { return TSemFieldType::FromVarType(VT_R4); }, "Float"},
      {[] { return TSemFieldType::FromVarType(VT_DATE); }, "DateTime"},
      {[] { return TSemFieldType::FromVarType(VT_BYTEARRAY); }, "Binary"},
      {[] { return TSemFieldType::FromVarType(VT_NULL); }, "<none>"},
      {[] { return TSemFieldType::FromVarType(VT_EMPTY); }, "<none>"},
      {[] { return TSemFieldType::FromVarType(VT_I2); }, "Integer"},
      {[] { return TSemFieldType::FromVarType(VT_CY); }, "Currency"},
      {[] { return TSemFieldType::FromVarType(VT_BOOL); }, "Boolean"},
      {[] { return TSemFieldType::FromVarType(VT_I8); }, "Int64"},
      {[] { return TSemFieldType::FromVarType(VT_BSTR); }, "String"},
      {[] { return TSemFieldType::FindByVclFieldType(VclFieldType_Guid); }, "String"},
      {[] { return TSemFieldType::FindByVclFieldType(VclFieldType_Blob); }, "OleDocument"},
      {[] { return TSemFieldType::FindByVclFieldType(VclFieldType_Graphic); }, "Picture"},
      {[] { return TSemFieldType::FindByVclFieldType(VclFieldType_Cursor); }, "<none>"},
      {[] { return TSemFieldType::FromVclFieldType(VclFieldType_AutoInc); }, "Integer"},
  };
  // The index is the failure message, since the lambdas cannot be printed.
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(NameOf(cases[i].Lookup()), cases[i].Expected) << i;
  // Look-ups hand out the registry's objects.
  EXPECT_EQ(TSemFieldType::FromName("guid"), SemFieldTypes()[9]);
}

TEST(SemFieldTypes, FailedLookups) {
  // Messages give the looked-up value in decimal: 0x0201 as 513, VT_ARRAY|VT_I2 as 8194, and
  // VclFieldType_Cursor as 22. The texts, spelling included, are compared verbatim.
  EXPECT_EQ(MessageOf([] { TSemFieldType::FromDbType(0x0201); }),
            "Невозможно определить тип поля по QelDbDataType=513.");
  EXPECT_EQ(MessageOf([] { TSemFieldType::FromName("Text"); }), "Невозможно определить тип поля по имени=Text.");
  EXPECT_EQ(MessageOf([] { TSemFieldType::FromVarType(VT_ARRAY | VT_I2); }),
            "Невоможно определить тип поля по типу значения [8194].");
  // These variant type codes have no registry type and raise, unlike VT_NULL and VT_EMPTY, which
  // return null.
  for (int code : {9, 10, 12, 13, 14, 21, 0x4003})
    EXPECT_THROW(TSemFieldType::FromVarType(TVarType(code)), Exception) << code;
  EXPECT_EQ(MessageOf([] { TSemFieldType::FromVclFieldType(VclFieldType_Cursor); }),
            "Невозможно определить тип поля по VclFieldType=22.");
  // ArrayFrom over names raises at the first unknown name with the same message that FromName
  // gives.
  EXPECT_EQ(MessageOf([] { TSemFieldType::ArrayFrom(std::vector<std::string>{"Float", "Nope"}); }),
            "Невозможно определить тип поля по имени=Nope.");
}

TEST(SemFieldTypes, Questions) {
  auto type = [](const char* aName) { return TSemFieldType::FromName(aName); };
  struct TCase {
    const char* Name;
    bool String, Numeric, Float, BlobOrMemo;
  };
  // Currency counts as both numeric and float, Int64 as numeric only, and FileName as a string.
  // Guid answers false to all four questions, and Memo and Picture are blob-or-memo.
  for (const TCase& c : {TCase{"Currency", false, true, true, false}, TCase{"Memo", false, false, false, true},
                         TCase{"FileName", true, false, false, false}, TCase{"Guid", false, false, false, false},
                         TCase{"Int64", false, true, false, false}, TCase{"Picture", false, false, false, true}}) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TSemFieldType::IsString(type(c.Name)), c.String);
    EXPECT_EQ(TSemFieldType::IsNumeric(type(c.Name)), c.Numeric);
    EXPECT_EQ(TSemFieldType::IsFloat(type(c.Name)), c.Float);
    EXPECT_EQ(type(c.Name)->IsBlobOrMemo(), c.BlobOrMemo);
  }
  // The static questions accept null and answer false. IsEquals is false for two nulls and for one
  // null.
  EXPECT_FALSE(TSemFieldType::IsString(nullptr));
  EXPECT_FALSE(TSemFieldType::IsNumeric(nullptr));
  EXPECT_FALSE(TSemFieldType::IsFloat(nullptr));
  EXPECT_FALSE(TSemFieldType::IsEquals(nullptr, nullptr));
  EXPECT_FALSE(TSemFieldType::IsEquals(type("Memo"), nullptr));
  // Both spellings resolve to the same registry entry, so they are equal. Memo and RtfMemo are
  // distinct entries.
  EXPECT_TRUE(TSemFieldType::IsEquals(type("Memo"), type("MEMO")));
  EXPECT_FALSE(TSemFieldType::IsEquals(type("Memo"), type("RtfMemo")));
  EXPECT_FALSE(type("MapObjectGlobalId")->CanBeDefined());
  EXPECT_FALSE(type("Memo")->CanBeIndexed());
  EXPECT_TRUE(type("Memo")->CanBeConvertedToDisplayText());
  EXPECT_FALSE(type("Picture")->CanBeEditedWithSingleLineEdit());
}

TEST(SemFieldTypes, DefinitionChoicesAreAppended) {
  TStringList list;
  list.Add("kept");
  // The types are appended after existing entries: one kept plus fifteen added. The first and last
  // added entries are captions without a type object (null), and the second added entry carries
  // registry entry 0.
  TSemFieldType::GetTypesForSemTableDefinition(list);
  ASSERT_EQ(list.Count(), 16);
  EXPECT_EQ(list.Strings(0), "kept");
  EXPECT_EQ(list.Strings(1), "Справочник");
  EXPECT_EQ(list.Objects(1), nullptr);
  EXPECT_EQ(list.Strings(2), "Логическое");
  EXPECT_EQ(list.Objects(2), SemFieldTypes()[0]);
  EXPECT_EQ(list.Strings(11), "Guid");
  EXPECT_EQ(list.Strings(14), "Документ OLE (BLOB)");
  EXPECT_EQ(list.Strings(15), "Вычисление");
  EXPECT_EQ(list.Objects(15), nullptr);

  TStringList refBook;
  TSemFieldType::GetTypesForRefBookDefinition(refBook);
  // The ref-book list also starts empty, gets twelve entries, and ends with the OleDocument
  // registry object.
  ASSERT_EQ(refBook.Count(), 12);
  EXPECT_EQ(refBook.Strings(9), "Текст");
  EXPECT_EQ(refBook.Objects(11), TSemFieldType::FromName("OleDocument"));
}

TEST(SemFieldTypes, ArraysAndMarshalledNames) {
  // Words map in order to registry types: 0x0502 gives Time. Names are matched ignoring case, so
  // "time" and "URL" find the same objects as the word look-up and FromName.
  const auto types = TSemFieldType::ArrayFrom(TQelDbDataTypeDynArray{0x0100, 0x0800, 0x0502});
  EXPECT_EQ(TSemFieldType::ArrayTo(types), (std::vector<std::string>{"Boolean", "OleDocument", "Time"}));
  EXPECT_EQ(TSemFieldType::ArrayFrom(std::vector<std::string>{"time", "URL"}),
            (std::vector<const TSemFieldType*>{types[2], TSemFieldType::FromName("Url")}));

  TStrMarshal writer;
  TSemFieldType::SaveTo(writer, nullptr);
  TSemFieldType::SaveTo(writer, types[1]);
  // Only the first six written bytes are compared: the record for null followed by the start of
  // the record for OleDocument.
  EXPECT_EQ(BytesHex(writer.Data, 6), "00 00 00 00 0B 00");
  TStrUnmarshal reader(writer.Data);
  // LoadFrom reads the two records back in the order they were written: null stays null, and the
  // type comes back as the same registry object.
  EXPECT_EQ(TSemFieldType::LoadFrom(reader), nullptr);
  EXPECT_EQ(TSemFieldType::LoadFrom(reader), types[1]);
}

TEST(SemDataTypes, NotLoadedSignatureBytes) {
  const TVariant& marker = NotLoadedSignature();
  ASSERT_TRUE(marker.IsByteArray());
  // The marker is a zero-based byte array of 23 bytes.
  EXPECT_EQ(marker.ArrayLowBound(1), 0);
  EXPECT_EQ(marker.ArrayHighBound(1), 22);
  EXPECT_EQ(BytesHex(VarArrayToBytes(marker)),
            "4E 6F 74 01 4E 75 6C 6C 01 42 75 74 01 4E 6F 74 01 4C 6F 61 64 65 64");
  // VarEqualsEx accepts a freshly built array with the same bytes, so the marker compares by
  // content.
  EXPECT_TRUE(VarEqualsEx(marker, BytesToVarArray(HexBytes("4E 6F 74 01 4E 75 6C 6C 01 42 75 74 01 4E 6F 74 01 4C "
                                                           "6F 61 64 65 64"))));
}

// A change of one key field and one data field with one row, and its marshalled bytes (ANSI strings).
TDbTableChange SampleChange() {
  TDbTableChange change;
  // An update with key ID, data field NAME and no preallocated rows.
  change.InitUpdate("7", "T1", {"ID"}, {"NAME"}, 0);
  // Three values for two fields: the expected bytes below record two columns, so only two cells of
  // the row are stored.
  change.AppendRecord({TVariant(int32_t(5)), TVariant("a"), TVariant("ignored")});
  return change;
}
// Serves as the expected SaveTo output and, through HexBytes, as the input cut short in the
// damaged-buffer test, so a format change touches only this constant.
const char* const kSampleChangeBytes =
    "00 00 00 00 01 00 00 00 37 02 00 00 00 54 31 "  // type, id, name
    "02 00 00 00 02 00 00 00 49 44 04 00 00 00 4E 41 4D 45 "  // field names
    "01 00 00 00 01 00 00 00 02 00 00 00 "  // key count, rows, columns
    "03 00 05 00 00 00 00 01 01 00 00 00 61";  // the cells

TBytes Marshalled(const std::function<void(TStrMarshal&)>& aWrite) {
  TStrMarshal writer;
  // ANSI mode is set so strings take the form the expected byte texts assume.
  writer.Options = kStrMarshalAnsi;
  aWrite(writer);
  // Data is cut to Pos so that only the bytes actually written are compared.
  writer.Data.resize(static_cast<size_t>(writer.Pos));
  return writer.Data;
}

TEST(TableChanges, InitShapesNamesAndRows) {
  TDbTableChange change;
  // Key names come before data names in FieldNames, and KeyFieldCount counts the keys. The row
  // count preallocates three rows, each with one empty cell per field.
  change.InitUpdate("id", "T", {"ID"}, {"NAME", "AREA"}, 3);
  EXPECT_EQ(change.FieldNames, (std::vector<std::string>{"ID", "NAME", "AREA"}));
  EXPECT_EQ(change.KeyFieldCount, 1);
  ASSERT_EQ(change.Values.size(), 3u);
  for (const TVariantDynArray& row : change.Values) {
    ASSERT_EQ(row.size(), 3u);
    for (const TVariant& cell : row) EXPECT_TRUE(cell.IsEmpty());
  }
  EXPECT_EQ(change.GetKeyFieldNames(), std::vector<std::string>{"ID"});
  EXPECT_EQ(change.GetDataFieldNames(), (std::vector<std::string>{"NAME", "AREA"}));

  // Init with only a change type keeps TableId but clears names, rows and the key count.
  change.Init(TableChange_Delete);
  EXPECT_EQ(change.TableId, "id");
  EXPECT_TRUE(change.FieldNames.empty() && change.Values.empty());
  EXPECT_EQ(change.KeyFieldCount, 0);

  change.InitInsert("id2", "T2", {"A", "B"}, 1);
  EXPECT_EQ(change.ChangeType, TableChange_Insert);
  EXPECT_EQ(change.KeyFieldCount, 0);
  EXPECT_EQ(change.GetDataFieldNames().size(), 2u);
  // Inserts have no keys. The appended row follows the one preallocated row, giving two rows.
  change.AppendRecord({TVariant(1), TVariant(2), TVariant(3)});
  EXPECT_EQ(change.Values.size(), 2u);
  // Row 1's data values are its first two cells because an insert has no key fields. The third
  // value is not among them.
  EXPECT_EQ(change.GetDataValues(1), (TVariantDynArray{TVariant(1), TVariant(2)}));
  // A record with fewer values than fields raises an argument exception.
  EXPECT_THROW(change.AppendRecord({TVariant(1)}), EArgumentException);
  // Row 2 does not exist (rows are 0 and 1), so an assertion fails.
  EXPECT_THROW(change.GetKeyValues(2), EAssertionFailed);

  // Delete takes only key names, so every field is a key and no data names remain.
  change.InitDelete("id3", "T3", {"ID", "SIMID"}, 0);
  EXPECT_EQ(change.KeyFieldCount, 2);
  EXPECT_TRUE(change.GetDataFieldNames().empty());
}

TEST(TableChanges, HasChanges) {
  struct TCase {
    const char* Name;
    std::function<void(TDbTableChange&)> Init;
    bool Expected;
  };
  // Update and insert need both data fields and rows. A delete counts as a change even without
  // rows.
  const TCase cases[] = {
      {"update with data", [](TDbTableChange& c) { c.InitUpdate("", "T", {"ID"}, {"A"}, 1); }, true},
      {"update of keys only", [](TDbTableChange& c) { c.InitUpdate("", "T", {"ID"}, {}, 2); }, false},
      {"update without rows", [](TDbTableChange& c) { c.InitUpdate("", "T", {"ID"}, {"A"}, 0); }, false},
      {"insert", [](TDbTableChange& c) { c.InitInsert("", "T", {"A"}, 1); }, true},
      {"insert without rows", [](TDbTableChange& c) { c.InitInsert("", "T", {"A"}, 0); }, false},
      {"insert without fields", [](TDbTableChange& c) { c.InitInsert("", "T", {}, 1); }, false},
      {"delete without rows", [](TDbTableChange& c) { c.InitDelete("", "T", {}, 0); }, true},
  };
  for (const TCase& c : cases) {
    TDbTableChange change;
    c.Init(change);
    EXPECT_EQ(change.HasChanges(), c.Expected) << c.Name;
  }
}

TEST(TableChanges, MarshalledForm) {
  const TBytes bytes = Marshalled([](TStrMarshal& w) { SampleChange().SaveTo(w); });
  EXPECT_EQ(BytesHex(bytes), kSampleChangeBytes);

  TDbTableChange read;
  // The record is filled beforehand so the checks show LoadFrom replaces every part. The reader
  // must end exactly at the end of the bytes.
  read.InitInsert("old", "old", {"X"}, 4);
  TStrUnmarshal reader(bytes, kStrMarshalAnsi);
  read.LoadFrom(reader);
  EXPECT_EQ(reader.Pos, static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(read.ChangeType, TableChange_Update);
  EXPECT_EQ(read.TableId, "7");
  EXPECT_EQ(read.TableName, "T1");
  EXPECT_EQ(read.FieldNames, (std::vector<std::string>{"ID", "NAME"}));
  EXPECT_EQ(read.KeyFieldCount, 1);
  // The stored row splits into key value 5 and data value "a"; the third appended value is absent.
  EXPECT_EQ(read.GetKeyValues(0), TVariantDynArray{TVariant(int32_t(5))});
  EXPECT_EQ(read.GetDataValues(0), TVariantDynArray{TVariant("a")});
}

TEST(TableChanges, RoundTripsOfEdgeShapes) {
  // Edge shapes: a delete with no rows, an insert with three rows but no fields, and rows holding
  // null, empty, byte array, double, date and boolean cells under a Cyrillic table name.
  TDbTableChange empty;
  empty.InitDelete("", "T", {"ID"}, 0);
  TDbTableChange emptyRows;
  emptyRows.InitInsert("", "T", {}, 3);
  TDbTableChange cells;
  cells.InitInsert("", "Таблица", {"A", "B", "C"}, 0);
  cells.AppendRecord({TVariant::Null(), TVariant(), TVariant::ByteArray("xy", 2)});
  cells.AppendRecord({TVariant(2.5), TVariant::Date(1.5), TVariant(true)});
  for (const TDbTableChange* change : {&empty, &emptyRows, &cells}) {
    const TBytes bytes = Marshalled([&](TStrMarshal& w) { change->SaveTo(w); });
    TDbTableChange read;
    TStrUnmarshal reader(bytes, kStrMarshalAnsi);
    read.LoadFrom(reader);
    EXPECT_EQ(read.ChangeType, change->ChangeType);
    EXPECT_EQ(read.TableName, change->TableName);
    EXPECT_EQ(read.FieldNames, change->FieldNames);
    EXPECT_EQ(read.KeyFieldCount, change->KeyFieldCount);
    ASSERT_EQ(read.Values.size(), change->Values.size());
    for (size_t r = 0; r < read.Values.size(); ++r) {
      ASSERT_EQ(read.Values[r].size(), change->Values[r].size());
      for (size_t c = 0; c < read.Values[r].size(); ++c) {
        // The VarType is compared per cell so that null and empty cells stay distinct after the
        // round trip. TableId is not compared.
        EXPECT_EQ(read.Values[r][c].VarType(), change->Values[r][c].VarType()) << r << "," << c;
        EXPECT_TRUE(VarEqualsEx(read.Values[r][c], change->Values[r][c])) << r << "," << c;
      }
    }
  }
  // No rows: row count 0 and column count 0.
  EXPECT_EQ(BytesHex(Marshalled([&](TStrMarshal& w) { empty.SaveTo(w); })),
            "01 00 00 00 00 00 00 00 01 00 00 00 54 01 00 00 00 02 00 00 00 49 44 "
            "01 00 00 00 00 00 00 00 00 00 00 00");
}

TEST(TableChanges, UnstorableTablesAreRefusedBeforeWriting) {
  TDbTableChange ragged;
  ragged.InitInsert("", "T", {"A", "B"}, 0);
  // Rows of different lengths are stored directly, since AppendRecord would reject the short one.
  ragged.Values = {{TVariant(1), TVariant(2)}, {TVariant(3)}};
  TStrMarshal writer;
  EXPECT_THROW(ragged.SaveTo(writer), EArgumentException);
  // SaveTo checks the shape before writing anything, so the writer position stays 0 after the
  // exception.
  EXPECT_EQ(writer.Pos, 0);
  TDbTableSelect select;
  // Select key rows of unequal length, one empty and one with a value, are refused the same way.
  select.KeyFieldValues = {{}, {TVariant(1)}};
  EXPECT_THROW(select.SaveTo(writer), EArgumentException);
  EXPECT_EQ(writer.Pos, 0);
}

// A change and a select read field by field: a record cut short leaves the fields read before the cut,
// and a table made before the cut keeps the cells read.
TEST(TableChanges, ACutRecordLeavesTheFieldsReadBeforeTheCut) {
  TDbTableChange source;
  source.InitInsert("9", "T9", {"A", "B", "C"}, 0);
  source.AppendRecord({TVariant(int32_t(1)), TVariant(int32_t(2)), TVariant(int32_t(3))});
  const TBytes changeBytes = Marshalled([&](TStrMarshal& w) { source.SaveTo(w); });
  // The 64-byte length fixes the cut points used by the cases below.
  ASSERT_EQ(changeBytes.size(), 64u);
  struct TCase {
    size_t Length;  // the bytes left of the record
    std::vector<std::string> Names;
    TVariantTable Values;
  };
  // At 30 bytes the field-name list is unfinished, so the old names and old values remain while
  // type, id and name are already replaced. At 54 bytes the counts have been read, so the table
  // has the new shape with cell 1 filled and the rest empty.
  const TCase cases[] = {
      {30, {"ID", "NAME"}, {{TVariant(int32_t(5))}}},                          // inside the field names
      {54, {"A", "B", "C"}, {{TVariant(int32_t(1)), TVariant(), TVariant()}}}, // inside the second cell
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Length);
    TDbTableChange change = SampleChange();
    // The old values are replaced with a recognizable single cell so the checks show whether the
    // table was rebuilt.
    change.Values = {{TVariant(int32_t(5))}};
    TStrUnmarshal reader(TBytes(changeBytes.begin(), changeBytes.begin() + static_cast<std::ptrdiff_t>(c.Length)),
                         kStrMarshalAnsi);
    EXPECT_THROW(change.LoadFrom(reader), Exception);
    EXPECT_EQ(change.ChangeType, TableChange_Insert);
    EXPECT_EQ(change.TableId, "9");
    EXPECT_EQ(change.TableName, "T9");
    EXPECT_EQ(change.FieldNames, c.Names);
    EXPECT_EQ(change.Values, c.Values);
  }

  // Old values are set so the checks show which parts the cut read replaced.
  TDbTableSelect select;
  select.TableName = "old";
  select.KeyFieldNames = {"OLD"};
  TStrUnmarshal reader(Marshalled([&](TStrMarshal& w) {
                         w.WriteString("T");
                         w.WriteStrings({"A"});
                         // The buffer ends after the long-value mode, so the key names keep their
                         // old value.
                         w.WriteInt32(SelectNotNullLongValues_Data);
                       }),
                       kStrMarshalAnsi);
  EXPECT_THROW(select.LoadFrom(reader), Exception);
  EXPECT_EQ(select.TableName, "T");
  EXPECT_EQ(select.SelectFieldNames, std::vector<std::string>{"A"});
  EXPECT_EQ(select.SelectNotNullLongValues, SelectNotNullLongValues_Data);
  EXPECT_EQ(select.KeyFieldNames, std::vector<std::string>{"OLD"});
}

TEST(TableChanges, DamagedBuffersRaiseAndKeepTheRecord) {
  const TBytes bytes = HexBytes(kSampleChangeBytes);
  // Every prefix shorter than the full record raises, the empty one included. The old and new
  // shapes are alike (two names, one row), so the sizes hold at every cut.
  for (size_t length = 0; length < bytes.size(); ++length) {
    TDbTableChange change = SampleChange();
    TStrUnmarshal reader(TBytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)), kStrMarshalAnsi);
    EXPECT_THROW(change.LoadFrom(reader), Exception) << length;
    EXPECT_EQ(change.FieldNames.size(), 2u);
    EXPECT_EQ(change.Values.size(), 1u);
  }
  struct TCase {
    const char* Name;
    const char* Table;  // row count and column count
  };
  // Each case appends a row count and a column count to a fixed select header. Huge counts,
  // negative counts, many rows with zero columns, and counts that need more cells than remain all
  // raise.
  for (const TCase& c : {TCase{"huge", "FF FF FF 7F FF FF FF 7F"}, TCase{"negative rows", "FF FF FF FF 01 00 00 00"},
                         TCase{"negative columns", "01 00 00 00 FF FF FF FF"},
                         TCase{"rows without cells", "FF FF FF 7F 00 00 00 00"},
                         TCase{"more cells than bytes", "02 00 00 00 02 00 00 00 00 00 00 00 00 00"}}) {
    TDbTableSelect select;
    TStrUnmarshal reader(HexBytes(std::string("01 00 00 00 54 00 00 00 00 00 00 00 00 00 00 00 00 ") + c.Table),
                         kStrMarshalAnsi);
    EXPECT_THROW(select.LoadFrom(reader), Exception) << c.Name;
  }
}

// The change type and the long-value mode are read into their byte as they stand; nothing checks them.
TEST(TableChanges, ChangeTypeAndLongValueModeAreTakenAsTheyStand) {
  // The stored int32 replaces the first four bytes, low byte first, and only its low byte is kept:
  // 0x105 gives 5 and -1 gives 255. The rest of the record still reads normally.
  for (const auto& [stored, kept] : {std::pair{3, 3}, {0x105, 5}, {-1, 255}}) {
    TBytes bytes = HexBytes(kSampleChangeBytes);
    bytes[0] = static_cast<uint8_t>(stored);
    bytes[1] = static_cast<uint8_t>(stored >> 8);
    bytes[2] = bytes[3] = static_cast<uint8_t>(stored < 0 ? 0xFF : 0);
    TDbTableChange change;
    TStrUnmarshal changeReader(bytes, kStrMarshalAnsi);
    change.LoadFrom(changeReader);
    EXPECT_EQ(change.ChangeType, kept) << stored;
    EXPECT_EQ(change.FieldNames, SampleChange().FieldNames);

    TDbTableSelect select;
    // The select's third value, after the table name and select names, is the long-value mode, and
    // it is cut to a byte the same way.
    TStrUnmarshal selectReader(Marshalled([&](TStrMarshal& w) {
                                 w.WriteString("T");
                                 w.WriteStrings({"A"});
                                 w.WriteInt32(stored);
                                 w.WriteStrings({});
                                 w.WriteInt32(0);
                                 w.WriteInt32(0);
                               }),
                               kStrMarshalAnsi);
    select.LoadFrom(selectReader);
    EXPECT_EQ(select.SelectNotNullLongValues, kept) << stored;
    EXPECT_EQ(select.SelectFieldNames, std::vector<std::string>{"A"});
  }
}

TEST(TableChanges, KeyCountBeyondTheNamesIsKeptAndClamped) {
  TDbTableChange change = SampleChange();
  // A key count larger than the number of names is written and read back unchanged.
  change.KeyFieldCount = 5;
  const TBytes bytes = Marshalled([&](TStrMarshal& w) { change.SaveTo(w); });
  TDbTableChange read;
  TStrUnmarshal reader(bytes, kStrMarshalAnsi);
  read.LoadFrom(reader);
  EXPECT_EQ(read.KeyFieldCount, 5);
  // The accessors clamp it to the two names: both are keys, no data names remain, and row 0 has
  // two key values. With no data fields, HasChanges is false.
  EXPECT_EQ(read.GetKeyFieldNames().size(), 2u);
  EXPECT_TRUE(read.GetDataFieldNames().empty());
  EXPECT_EQ(read.GetKeyValues(0).size(), 2u);
  EXPECT_FALSE(read.HasChanges());
}

TEST(TableSelects, QueriesBecomeSelects) {
  TSemTablesQuery query;
  query.TablesOwnerID = StrToTID("000100000001");
  query.SelectNotNullLongValues = SelectNotNullLongValues_Data;
  TSemTableQuery table;
  table.SemTableID = StrToTID("000100000002");
  table.TableName = "SEM1";
  table.SelectFieldNames = {"ID", "NAME"};
  table.Condition = "NAME = ?";
  // AddTable stores a copy: the table changed afterwards does not alter the first entry, which
  // keeps ID and NAME.
  query.AddTable(table);
  table.TableName = "SEM2";
  table.SelectFieldNames = {"AREA"};
  query.AddTable(table);
  query.ObjectIDs = {"000300000001", "000300000002", "000300000003"};
  // Builds one select per table, in order. Each carries the query's long-value mode, the key field
  // ID, and one key row per object id holding that id as a VT_USTRING.
  const TDbTableSelectDynArray selects = query.ToDbTableSelect();
  ASSERT_EQ(selects.size(), 2u);
  EXPECT_EQ(selects[1].TableName, "SEM2");
  EXPECT_EQ(selects[0].SelectFieldNames, (std::vector<std::string>{"ID", "NAME"}));
  for (const TDbTableSelect& select : selects) {
    EXPECT_EQ(select.SelectNotNullLongValues, SelectNotNullLongValues_Data);
    EXPECT_EQ(select.KeyFieldNames, std::vector<std::string>{"ID"});
    ASSERT_EQ(select.KeyFieldValues.size(), 3u);
    EXPECT_EQ(select.KeyFieldValues[2], TVariantDynArray{TVariant("000300000003")});
    EXPECT_EQ(select.KeyFieldValues[2][0].VarType(), VT_USTRING);
  }
  // Clear empties the tables, the object ids and the owner id, and resets the mode to
  // NotLoadedSignature.
  query.Clear();
  EXPECT_TRUE(query.Tables.empty() && query.ObjectIDs.empty() && query.TablesOwnerID.IsEmpty());
  EXPECT_EQ(query.SelectNotNullLongValues, SelectNotNullLongValues_NotLoadedSignature);

  TSemTableBlobQuery blob;
  // The blob query makes one key row from the given values and asks for data mode.
  blob.InitGetBlobOrMemo("SEM1", {"PHOTO"}, {"ID", "N"}, {TVariant("000300000001"), TVariant(2)});
  const TDbTableSelect blobSelect = blob.ToDbTableSelect();
  EXPECT_EQ(blobSelect.SelectNotNullLongValues, SelectNotNullLongValues_Data);
  EXPECT_EQ(blobSelect.KeyFieldNames, (std::vector<std::string>{"ID", "N"}));
  EXPECT_EQ(blobSelect.KeyFieldValues, (TVariantTable{{TVariant("000300000001"), TVariant(2)}}));
}

TEST(TableSelects, IdsQueryAndMarshalledForm) {
  // Without the flag the IDs query selects SIMID with no keys; with it, the query selects ID. The
  // mode is NotLoadedSignature.
  const TDbTableSelect many = TSemTableIDsQuery{"T", false}.ToDbTableSelect();
  EXPECT_EQ(many.SelectFieldNames, std::vector<std::string>{"SIMID"});
  EXPECT_TRUE(many.KeyFieldNames.empty() && many.KeyFieldValues.empty());
  EXPECT_EQ(many.SelectNotNullLongValues, SelectNotNullLongValues_NotLoadedSignature);
  const TDbTableSelect one = TSemTableIDsQuery{"T", true}.ToDbTableSelect();
  EXPECT_EQ(one.SelectFieldNames, std::vector<std::string>{"ID"});
  EXPECT_EQ(BytesHex(Marshalled([&](TStrMarshal& w) { many.SaveTo(w); })),
            "01 00 00 00 54 01 00 00 00 05 00 00 00 53 49 4D 49 44 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");

  TDbTableSelect keyed;
  // A Cyrillic table name, a string key and an int64 -1 key must survive the ANSI round trip
  // unchanged.
  keyed.TableName = "Т";
  keyed.SelectFieldNames = {"A", "B"};
  keyed.SelectNotNullLongValues = SelectNotNullLongValues_Data;
  keyed.KeyFieldNames = {"ID"};
  keyed.KeyFieldValues = {{TVariant("x")}, {TVariant(int64_t(-1))}};
  const TBytes bytes = Marshalled([&](TStrMarshal& w) { keyed.SaveTo(w); });
  TDbTableSelect read;
  TStrUnmarshal reader(bytes, kStrMarshalAnsi);
  read.LoadFrom(reader);
  EXPECT_EQ(read.TableName, "Т");
  EXPECT_EQ(read.SelectFieldNames, keyed.SelectFieldNames);
  EXPECT_EQ(read.SelectNotNullLongValues, SelectNotNullLongValues_Data);
  EXPECT_EQ(read.KeyFieldNames, keyed.KeyFieldNames);
  EXPECT_EQ(read.KeyFieldValues, keyed.KeyFieldValues);
}

} // namespace
