/*
 * Exercises the map-object data model: field values and their typed lists, semantic data records
 * and record lists, tables of records keyed by ID, shapes and shape lists, topology links, and map
 * objects grouped into sectors. Two helpers build records from name/value cells and shapes from a
 * single ring, and each test checks typing, coercion, comparison, text and SQL forms, lookups and
 * geometric measures through the public API. Every test builds its own objects, so no state passes
 * from one test to the next.
 */
#include "KorvanLib/MapObjects/KorvanData.MapObjectsData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "platform/korvan/Korvan_TLB.h"
#include "platform/rtl/Lists.h"

namespace {

// Builds a record whose value list holds one field per cell, in cell order, each with an empty
// caption and a type taken from its value; the ID text is assigned even when it is empty.
TRef<TSemDataRecord> MakeRecord(const std::vector<std::pair<std::string, TVariant>>& aCells,
                                std::string_view anID = "") {
  TRef<TSemDataRecord> record = MakeRef<TSemDataRecord>();
  record->FID.Assign(anID);
  for (const auto& [name, value] : aCells) record->FValues.Add(MakeRef<TFieldValue>(name, "", value).Get());
  return record;
}

// With an empty ring the shape gets only its style and no contour part, which is how the tests
// make shapes whose bounds are empty.
TRef<TShapeData> MakeShape(std::string_view aStyle, std::initializer_list<TDPoint> aRing, bool aClosed = true) {
  TRef<TShapeData> shape = MakeRef<TShapeData>();
  shape->FStyleID.Assign(aStyle);
  if (aRing.size() == 0) return shape;
  TContourPart* part = shape->FContour->Add();
  // Each point becomes one vertex of the single part; the part is then closed or left open as
  // asked, and the bounds tests use open two-point parts.
  for (const TDPoint& p : aRing) part->AddVertex(p, 0);
  part->SetClosed(aClosed);
  return shape;
}

} // namespace

// The constructor without a type takes the type from the variant kind; per these cases an error
// variant ends up as fvString.
TEST(TFieldValueTest, TypeComesFromTheValue) {
  const std::vector<std::pair<TVariant, TFieldValueType>> cases = {
      {TVariant(12.5), fvDouble}, {TVariant("x"), fvString}, {TVariant::Null(), fvNull},
      {TVariant(int32_t(3)), fvInteger}, {TVariant::Error(5), fvString}};
  // Streaming VarType labels whichever case fails.
  for (const auto& [value, type] : cases) EXPECT_EQ(TFieldValue("AREA", "", value).FType, type) << value.VarType();
}

// With an explicit type the value is coerced, so the text "42" becomes a 32-bit integer; null and
// empty variants skip coercion and stay distinct, and text that cannot convert throws
// EVariantError.
TEST(TFieldValueTest, AssignCoercesToTheTypeButKeepsNull) {
  TFieldValue value("N", "Number", fvInteger, TVariant("42"));
  EXPECT_EQ(value.FValue.VarType(), VT_I4);
  EXPECT_EQ(value.FValue.AsInteger(), 42);
  EXPECT_EQ(value.FID.Caption, "Number");
  value.Assign("N", "", fvInteger, TVariant::Null());
  EXPECT_TRUE(value.FValue.IsNull());
  value.Assign("N", "", fvInteger, TVariant());
  EXPECT_TRUE(value.FValue.IsEmpty());
  EXPECT_THROW(TFieldValue("N", "", fvInteger, TVariant("abc")), EVariantError);
}

// ToString always writes name, colon and the stored value, with "null" for a null value; AsString
// prefers FText once it is set and gives an empty string for null.
TEST(TFieldValueTest, TextForms) {
  TFieldValue area("AREA", "", TVariant(12.5));
  EXPECT_EQ(area.ToString(), "AREA:12.5");
  EXPECT_EQ(area.AsString(), "12.5");
  area.FText = "twelve and a half";
  EXPECT_EQ(area.AsString(), "twelve and a half");
  EXPECT_EQ(area.ToString(), "AREA:12.5");
  TFieldValue empty("AREA", "", TVariant::Null());
  EXPECT_EQ(empty.ToString(), "AREA:null");
  EXPECT_EQ(empty.AsString(), "");
}

// Equality follows the declared type: doubles match exactly with no tolerance, signed zeros differ
// and two NaNs match, integers compare after coercing "7", true equals 5 as a boolean, strings are
// case-sensitive, binaries compare length and bytes, and null differs from empty.
TEST(TFieldValueTest, IsEqualByType) {
  struct Case {
    TFieldValueType Type;
    TVariant A, B;
    bool Equal;
  };
  const double nan = std::nan("");
  const std::vector<Case> cases = {
      {fvDouble, TVariant(0.1 + 0.2), TVariant(0.3), false},
      {fvDouble, TVariant(0.0), TVariant(-0.0), false},
      {fvDouble, TVariant(nan), TVariant(nan), true},
      {fvDouble, TVariant(2.5), TVariant(int32_t(2)), false},
      {fvInteger, TVariant(int32_t(7)), TVariant("7"), true},
      {fvBoolean, TVariant(true), TVariant(int32_t(5)), true},
      {fvString, TVariant("a"), TVariant("A"), false},
      {fvCurrency, TVariant::Currency(1.5), TVariant(1.5), true},
      {fvBinary, TVariant::ByteArray("\x01\x02", 2), TVariant::ByteArray("\x01\x02", 2), true},
      {fvBinary, TVariant::ByteArray("\x01\x02", 2), TVariant::ByteArray("\x01", 1), false},
      {fvString, TVariant::Null(), TVariant::Null(), true},
      {fvString, TVariant::Null(), TVariant(), false},
      {fvString, TVariant(), TVariant(), true},
      {fvString, TVariant("x"), TVariant::Null(), false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    TFieldValue a("F", "", cases[i].Type, cases[i].A);
    // The second value's name is "f", so every case that expects true also shows name matching
    // ignores case.
    TFieldValue b("f", "", cases[i].Type, cases[i].B);
    EXPECT_EQ(a.IsEqual(&b), cases[i].Equal) << i;
  }
  // Equal values still fail when the name differs or the declared type differs.
  TFieldValue a("F", "", fvString, TVariant("x"));
  TFieldValue otherName("G", "", fvString, TVariant("x"));
  TFieldValue otherType("F", "", fvInt64, TVariant(int64_t(1)));
  EXPECT_FALSE(a.IsEqual(&otherName));
  EXPECT_FALSE(a.IsEqual(&otherType));
}

// Each typed Add returns the new item's index, so the first add gives 0 and the eighth gives 8 -
// 1.
TEST(TFieldValueListTest, TypedAddsAndLookups) {
  TFieldValueList list;
  EXPECT_EQ(list.AddString("NAME", "Name", "Lot 1"), 0);
  list.AddInteger("CNT", "Count", 3);
  list.AddInt64("BIG", "", int64_t(1) << 40);
  list.AddFloat("AREA", "Area", 12.5);
  list.AddCurrency("COST", "", 1.25);
  list.AddDateTime("DT", "", 45000.5);
  list.AddBoolean("OK", "", true);
  EXPECT_EQ(list.AddBinary("RAW", "", {1, 2, 3}), 8 - 1);
  const std::vector<TFieldValueType> types = {fvString,   fvInteger,  fvInt64,   fvDouble,
                                              fvCurrency, fvDateTime, fvBoolean, fvBinary};
  ASSERT_EQ(list.Count(), int32_t(types.size()));
  for (int32_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.GetItem(i)->FType, types[size_t(i)]) << i;
  // Three bytes are stored as an array whose high bound is 2.
  EXPECT_EQ(list.GetItem(7)->FValue.ArrayHighBound(1), 2);

  // Name lookups ignore case; IndexByNameOrCaption also finds "count" through the caption "Count".
  EXPECT_EQ(list.IndexByName("area"), 3);
  EXPECT_EQ(list.IndexByName("Area"), 3);
  EXPECT_EQ(list.IndexByNameOrCaption("count"), 1);
  EXPECT_EQ(list.IndexByNameOrCaption("missing"), -1);
  // An ID built from a caption matches by caption, so "area" finds the item captioned "Area" while
  // "CNT", a name, finds nothing.
  EXPECT_EQ(list.IndexByID(TFieldID::CreateFromCaption("area")), 3);
  EXPECT_EQ(list.IndexByID(TFieldID::CreateFromCaption("CNT")), -1);
  EXPECT_EQ(list.FindByID(TFieldID{"cost", ""}), list.GetItem(4));
  EXPECT_EQ(list.AsString("Count"), "3");
  // A missing field reads as a null value and as an empty string rather than throwing.
  EXPECT_TRUE(list.GetValue("missing").IsNull());
  EXPECT_EQ(list.AsString("missing"), "");
  // An unrecognised type code is refused with an Exception.
  EXPECT_THROW(list.AddVariant("X", 0x7700, TVariant(1)), Exception);
}

// A name match wins over a caption match: item 0 carries caption "B", yet "B" and "b" both return
// the item named "B".
TEST(TFieldValueListTest, IndexByNameOrCaptionPrefersNames) {
  TFieldValueList list;
  list.AddString("A", "B", "first");
  list.AddString("B", "", "second");
  EXPECT_EQ(list.IndexByNameOrCaption("B"), 1);
  EXPECT_EQ(list.IndexByNameOrCaption("b"), 1);
}

// The "id" and "SIMID" fields are left out of the null test, and a null NAME keeps the list null;
// an empty string counts as a value, so adding NOTE makes it non-null.
TEST(TFieldValueListTest, IsNullIgnoresKeyFields) {
  TFieldValueList list;
  EXPECT_TRUE(list.IsNull());
  list.AddString("id", "", "000100000001");
  list.AddString("SIMID", "", "000100000002");
  list.AddVariant("NAME", QelDbDataType_String, TVariant::Null());
  EXPECT_TRUE(list.IsNull());
  list.AddString("NOTE", "", "");
  EXPECT_FALSE(list.IsNull());
}

// Self-assignment keeps both items; ToString puts ';' before every item, so the empty list gives
// "".
TEST(TFieldValueListTest, AssignSharesAndIsEqualMatchesById) {
  TFieldValueList a;
  a.AddString("X", "", "1");
  a.AddFloat("Y", "", 2.0);
  a.Assign(a);
  ASSERT_EQ(a.Count(), 2);
  EXPECT_EQ(a.ToString(), ";X:1;Y:2");

  TFieldValueList b;
  b.AddString("Q", "", "gone");
  // Assign replaces the old content and shares the source's item objects rather than cloning them.
  b.Assign(a);
  EXPECT_EQ(b.GetItem(0), a.GetItem(0));
  EXPECT_EQ(b.Count(), 2);

  // IsEqual pairs items by field ID, so order and name case do not matter, but a changed value or
  // a missing item breaks equality.
  TFieldValueList reordered;
  reordered.AddFloat("y", "", 2.0);
  reordered.AddString("x", "", "1");
  EXPECT_TRUE(a.IsEqual(reordered));
  reordered.GetItem(0)->FValue = TVariant(2.5);
  EXPECT_FALSE(a.IsEqual(reordered));
  reordered.Delete(0);
  EXPECT_FALSE(a.IsEqual(reordered));
  EXPECT_EQ(TFieldValueList().ToString(), "");
}

// GetFields joins names with commas, in brackets when asked; GetValues writes one '?' per scheme
// item and fills params from the record value at each item's index.
TEST(TSemDataRecordTest, SqlFragments) {
  TRef<TSemDataRecord> record = MakeRecord({{"CODE", TVariant("C7")}, {"NAME", TVariant("Lake")}});
  const TFieldItemDynArray scheme = {{"CODE", 0}, {"NAME", 1}};
  EXPECT_EQ(TFieldItems::GetFields(scheme, true), "[CODE],[NAME]");
  EXPECT_EQ(TFieldItems::GetFields(scheme, false), "CODE,NAME");
  EXPECT_EQ(TFieldItems::GetFields({}, true), "");

  TVariant params;
  EXPECT_EQ(record->GetValues(scheme, params), "?,?");
  ASSERT_EQ(params.ArrayElementCount(), 2);
  EXPECT_EQ(params.GetElement(1).AsString(), "Lake");

  std::string setText, whereText;
  // The SET text comes from the second list and the WHERE text from the first, and params hold the
  // SET values first: "Lake" then "C7".
  record->GetUpdateValues({{"CODE", 0}}, {{"NAME", 1}}, setText, whereText, params);
  EXPECT_EQ(setText, "[NAME]=?");
  EXPECT_EQ(whereText, "[CODE]=?");
  ASSERT_EQ(params.ArrayElementCount(), 2);
  EXPECT_EQ(params.GetElement(0).AsString(), "Lake");
  EXPECT_EQ(params.GetElement(1).AsString(), "C7");

  // An empty SET list gives an empty SET text, and several WHERE fields are joined with " and ".
  record->GetUpdateValues({{"CODE", 0}, {"NAME", 1}}, {}, setText, whereText, params);
  EXPECT_EQ(setText, "");
  EXPECT_EQ(whereText, "[CODE]=? and [NAME]=?");
  // Index 2 lies past the record's two values, so the lookup throws EListError.
  EXPECT_THROW(record->GetValues({{"X", 2}}, params), EListError);
}

// Keys join values with '.', adding a separator only after a non-empty prefix: "", 7 gives "7",
// and "a", "", "c" gives "a..c"; by names a null acts as an empty value, while by items a null is
// skipped, giving "a.c".
TEST(TSemDataRecordTest, KeyTexts) {
  struct Case {
    std::vector<TVariant> Values;
    std::string ByName, ByItems;
  };
  const std::vector<Case> cases = {
      {{TVariant(""), TVariant(int32_t(7))}, "7", "7"},
      {{TVariant("a"), TVariant(""), TVariant("c")}, "a..c", "a..c"},
      {{TVariant("a"), TVariant::Null(), TVariant("c")}, "a..c", "a.c"},
      {{TVariant::Null(), TVariant::Null()}, "", ""},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    std::vector<std::pair<std::string, TVariant>> cells;
    std::vector<std::string> names;
    TFieldItemDynArray items;
    for (size_t j = 0; j < cases[i].Values.size(); ++j) {
      names.push_back("F" + std::to_string(j));
      cells.emplace_back(names.back(), cases[i].Values[j]);
      items.push_back({names.back(), int32_t(j)});
    }
    TRef<TSemDataRecord> record = MakeRecord(cells);
    EXPECT_EQ(record->GetKey(names), cases[i].ByName) << i;
    EXPECT_EQ(record->GetKey(items), cases[i].ByItems) << i;
  }
}

// IndexByKey returns the first record whose key text matches exactly: record 0's null N gives key
// "" ahead of the all-null record 2, and "D" misses "d".
TEST(TSemDataRecordListTest, IndexByKeyAndNullRecords) {
  TSemDataRecordList list(true);
  list.Add(MakeRecord({{"ID", TVariant("000100000001")}, {"N", TVariant::Null()}}).Get());
  list.Add(MakeRecord({{"ID", TVariant("000100000002")}, {"N", TVariant("b")}}).Get());
  list.Add(MakeRecord({{"ID", TVariant::Null()}, {"N", TVariant::Null()}}).Get());
  list.Add(MakeRecord({{"ID", TVariant("000100000004")}, {"N", TVariant("d")}}).Get());
  const TFieldItemDynArray byN = {{"N", 1}};
  EXPECT_EQ(list.IndexByKey(byN, ""), 0);
  EXPECT_EQ(list.IndexByKey(byN, "d"), 3);
  EXPECT_EQ(list.IndexByKey(byN, "D"), -1);

  // SetOperation marks every record; RemoveNullRecords drops records 0 and 2 because ID fields are
  // left out of the null test, leaving "b" and "d".
  list.SetOperation(eoDelete);
  list.RemoveNullRecords();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItem(0)->FValues.AsString("N"), "b");
  EXPECT_EQ(list.GetItem(1)->FValues.AsString("N"), "d");
  EXPECT_EQ(list.GetItem(1)->FOperation, eoDelete);
}

// SortByRecotrID orders by record ID with the empty ID first.
TEST(TSemDataRecordListTest, SortByRecordIdAndIsEqual) {
  TSemDataRecordList list(false);
  for (const char* id : {"0002000000A0", "", "00010000FFFF", "000200000001"})
    list.Add(MakeRecord({{"N", TVariant(id)}}, id).Get());
  list.SortByRecotrID();
  std::vector<std::string> order;
  for (int32_t i = 0; i < list.Count(); ++i) order.push_back(list.GetItem(i)->FID.ID.ToString());
  EXPECT_EQ(order, (std::vector<std::string>{"", "00010000FFFF", "000200000001", "0002000000A0"}));

  // IsEqual compares records pairwise, and FObjectID is part of the comparison.
  TSemDataRecordList copy(true);
  for (int32_t i = 0; i < list.Count(); ++i)
    copy.Add(MakeRecord({{"N", TVariant(order[size_t(i)])}}, order[size_t(i)]).Get());
  EXPECT_TRUE(list.IsEqual(copy));
  copy.GetItem(1)->FObjectID = "other";
  EXPECT_FALSE(list.IsEqual(copy));
}

// Two IDs made from names resolve to one table, the same one Find returns for an empty ID text.
TEST(TSemDataTableListTest, TablesById) {
  TSemDataTableList tables(true);
  TKorvanID first = TKorvanID::CreateFromName("first");
  TKorvanID second = TKorvanID::CreateFromName("second");
  TSemDataTable* nullTable = tables.EnsureSemTable(first);
  EXPECT_EQ(tables.EnsureSemTable(second), nullTable);
  EXPECT_EQ(tables.Find(""), nullTable);

  TKorvanID id = TKorvanID::CreateFromID("0001000000AB");
  TRef<TSemDataRecord> record = MakeRecord({{"NAME", TVariant("x")}});
  // Add returns the record it was given; a second record under the same ID joins that table, so
  // the list holds two tables.
  EXPECT_EQ(tables.Add(id, record.Get()), record.Get());
  tables.Add(id, MakeRecord({{"NAME", TVariant("y")}}).Get());
  ASSERT_EQ(tables.Count(), 2);
  // Find by ID text is case-sensitive here: the lower-case spelling finds nothing.
  EXPECT_EQ(tables.Find("0001000000ab"), nullptr);
  const TBinId bin = id.ID;
  // TryGetValue takes the table's binary ID, a case-insensitive field name and a row index; a row
  // out of range either way, or an unknown table, gives nullptr.
  ASSERT_NE(tables.TryGetValue(bin, "name", 1), nullptr);
  EXPECT_EQ(tables.TryGetValue(bin, "name", 1)->AsString(), "y");
  EXPECT_EQ(tables.TryGetValue(bin, "name", 2), nullptr);
  EXPECT_EQ(tables.TryGetValue(bin, "name", -1), nullptr);
  EXPECT_EQ(tables.TryGetValue(TBinId{9, 9}, "name", 0), nullptr);
}

namespace {

// A data-set cursor over one row.
class TRowDataSet : public TRefObject, public IKorvanSemDbDataSet {
public:
  // Values by field name; Fields by name uses map::at, so an unknown name throws
  // std::out_of_range.
  std::map<std::string, TVariant> Row;
  // The cursor never reaches the end; it stands on its one row.
  bool Eof() override { return false; }
  void Next() override {}
  int32_t FieldCount() override { return int32_t(Row.size()); }
  std::string FieldName(int32_t) override { return std::string(); }
  TVariant Fields(const std::string& aName) override { return Row.at(aName); }
  TVariant Fields(int32_t) override { return TVariant::Null(); }
};

} // namespace

// GetKeyValue builds the key from the cursor as GetKey does from items, skipping the null A to
// give "7.z", so IndexByKey finds the matching record.
TEST(TFieldItemsTest, KeyValueOfTheCursorMatchesTheRecordKey) {
  TRef<TRowDataSet> dataSet = MakeRef<TRowDataSet>();
  dataSet->Row = {{"A", TVariant::Null()}, {"B", TVariant(int32_t(7))}, {"C", TVariant("z")}};
  const TFieldItemDynArray keys = {{"A", 0}, {"B", 1}, {"C", 2}};
  const std::string key = TFieldItems::GetKeyValue(keys, *dataSet);
  EXPECT_EQ(key, "7.z");
  TSemDataRecordList list(true);
  list.Add(MakeRecord({{"A", TVariant::Null()}, {"B", TVariant(int32_t(7))}, {"C", TVariant("z")}}).Get());
  EXPECT_EQ(list.IndexByKey(keys, key), 0);
}

// A shape without a contour has empty bounds; the square's bounds span x 0..3 and y 0..2.
TEST(TShapeDataTest, BoundsAndEquality) {
  TRef<TShapeData> empty = MakeShape("000100000001", {});
  EXPECT_TRUE(DRectIsEmpty(empty->GetBounds()));
  TRef<TShapeData> square = MakeShape("000100000001", {{0, 0}, {0, 2}, {3, 2}, {3, 0}});
  EXPECT_TRUE(DRectSame(square->GetBounds(), DRectMake(0, 0, 3, 2)));

  // Shape equality allows a 1e-9 shift of a vertex but not 0.001, and it also compares style IDs.
  TRef<TShapeData> same = MakeShape("000100000001", {{0, 0}, {0, 2}, {3, 2 + 1e-9}, {3, 0}});
  TRef<TShapeData> otherStyle = MakeShape("000100000002", {{0, 0}, {0, 2}, {3, 2}, {3, 0}});
  TRef<TShapeData> moved = MakeShape("000100000001", {{0, 0}, {0, 2}, {3, 2.001}, {3, 0}});
  EXPECT_TRUE(square->IsEqual(same.Get()));
  EXPECT_FALSE(square->IsEqual(otherStyle.Get()));
  EXPECT_FALSE(square->IsEqual(moved.Get()));
}

// GetSquare adds magnitudes regardless of winding, 5*2 + 2*2 = 14; GetPerimeter gives 14 + 8; the
// empty inserted shape changes neither total nor the bounds.
TEST(TShapeDataListTest, MeasuresAndStyleCounts) {
  TShapeDataList list;
  // 10 counter-clockwise and 4 clockwise.
  TRef<TShapeData> ccw = MakeShape("00010000000A", {{0, 0}, {5, 0}, {5, 2}, {0, 2}});
  TRef<TShapeData> cw = MakeShape("00010000000A", {{10, 10}, {10, 12}, {12, 12}, {12, 10}});
  EXPECT_EQ(list.Add(ccw.Get()), ccw.Get());
  list.Add(cw.Get());
  list.Insert(0, MakeShape("00010000000B", {}).Get());
  EXPECT_DOUBLE_EQ(list.GetSquare(), 14);
  EXPECT_DOUBLE_EQ(list.GetPerimeter(), 14 + 8);
  EXPECT_TRUE(DRectSame(list.GetBounds(), DRectMake(0, 0, 12, 12)));
  EXPECT_TRUE(DRectIsEmpty(TShapeDataList().GetBounds()));

  // Both shapes with style A are counted, even though the list also holds a B shape.
  EXPECT_EQ(list.CountStyleShapes(StrToBinId("00010000000A")), 2);
  TShapeDataList onlyA;
  onlyA.Add(MakeShape("00010000000A", {}).Get());
  onlyA.Add(MakeShape("00010000000a", {}).Get());
  TShapeDataList aPlusC;
  aPlusC.Add(MakeShape("00010000000A", {}).Get());
  aPlusC.Add(MakeShape("00010000000C", {}).Get());
  aPlusC.Add(MakeShape("00010000000A", {}).Get());
  // Both spellings of A count as style A; the check is one-sided, since every style of onlyA has
  // the same count in aPlusC but C is absent from onlyA, and full IsEqual still fails.
  EXPECT_TRUE(onlyA.IsEqualByStyleCount(aPlusC));
  EXPECT_FALSE(aPlusC.IsEqualByStyleCount(onlyA));
  EXPECT_FALSE(onlyA.IsEqual(aPlusC));
}

// A second spelling of an existing ID adds nothing, and GetIndex matches only the spelling stored;
// a malformed ID text throws and leaves the list unchanged.
TEST(TTopoLinksDataTest, LinksAreUniqueByIdText) {
  TTopoLinksData links;
  links.Add("0001000000FF");
  links.Add("0001000000ff");
  EXPECT_EQ(links.Count(), 1);
  EXPECT_EQ(links.GetIndex("0001000000FF"), 0);
  EXPECT_EQ(links.GetIndex("0001000000ff"), -1);
  EXPECT_THROW(links.Add("0001-bad"), Exception);
  EXPECT_EQ(links.Count(), 1);

  // The two name-made IDs collapse into one entry, which Contains reports under an empty ID text.
  links.Add(TKorvanID::CreateFromName("a"));
  links.Add(TKorvanID::CreateFromName("b"));
  links.Add("000200000001");
  EXPECT_EQ(links.Count(), 3);
  EXPECT_TRUE(links.Contains(""));
  links.Delete(1);
  std::vector<std::string> ids;
  links.GetIDs(ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"0001000000FF", "000200000001"}));
  EXPECT_THROW(links.Delete(2), EListError);

  // Assign copies the links but keeps the target's own FOperation.
  TTopoLinksData copy;
  copy.FOperation = eoDelete;
  links.FOperation = eoUpdate;
  copy.Assign(links);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.FOperation, eoDelete);
}

// An object without shapes has no bounds: TryCalcBounds fails, CalcBounds yields the zero
// rectangle and FBounds starts at zero.
TEST(TMapObjectDataTest, BoundsEqualityAndInfo) {
  TRef<TMapObjectData> object = MakeRef<TMapObjectData>();
  TDRect bounds{};
  EXPECT_FALSE(object->TryCalcBounds(bounds));
  EXPECT_TRUE(DRectSame(object->CalcBounds(), TDRect{0, 0, 0, 0}));
  EXPECT_TRUE(DRectIsEmpty(object->FShapes.GetBounds()));
  EXPECT_TRUE(DRectSame(object->FBounds, TDRect{0, 0, 0, 0}));

  // Bounds join every non-empty contour and skip the empty shape, so the two open parts give x
  // -1..2 and y 1..6.
  object->FShapes.Add(MakeShape("000100000001", {}).Get());
  object->FShapes.Add(MakeShape("000100000001", {{1, 1}, {2, 3}}, false).Get());
  object->FShapes.Add(MakeShape("000100000001", {{-1, 5}, {0, 6}}, false).Get());
  ASSERT_TRUE(object->TryCalcBounds(bounds));
  EXPECT_TRUE(DRectSame(bounds, DRectMake(-1, 1, 2, 6)));

  object->FID.Assign("000300000001");
  object->FOwnerID.Assign("000300000002");
  object->FAreaID.Assign("000300000003");
  object->FBounds = bounds;
  object->FSemDataTablesList.Add(TKorvanID::CreateFromID("000400000001"), MakeRecord({{"N", TVariant("x")}}).Get());
  object->FTopoLinks->Add("000500000001");

  TRef<TMapObjectData> copy = MakeRef<TMapObjectData>();
  // AssignInfo copies IDs and object info but no shapes, so the copy differs until it holds the
  // same shape objects.
  copy->AssignInfo(object.Get());
  EXPECT_EQ(copy->FOwnerID.ID, object->FOwnerID.ID);
  EXPECT_EQ(copy->FAreaID.ID, object->FAreaID.ID);
  EXPECT_EQ(copy->FShapes.Count(), 0);
  EXPECT_FALSE(copy->IsEqual(object.Get()));
  for (int32_t i = 0; i < object->FShapes.Count(); ++i) copy->FShapes.Add(object->FShapes.GetItem(i));
  EXPECT_TRUE(copy->IsEqual(object.Get()));
  // A 1e-6 change in FBounds is enough to break equality.
  copy->FBounds.X2 += 1e-6;
  EXPECT_FALSE(copy->IsEqual(object.Get()));
}

// The same object instances are added to both sectors, so their object lists match item for item.
TEST(TMapObjectDataListTest, FindIdsAndSectors) {
  TRef<TSectorData> sector = MakeRef<TSectorData>();
  TRef<TSectorData> other = MakeRef<TSectorData>();
  for (const char* id : {"000100000001", "", "000100000003"}) {
    TRef<TMapObjectData> object = MakeRef<TMapObjectData>();
    object->FID.Assign(id);
    sector->Add(object.Get());
    other->Add(object.Get());
  }
  TMapObjectDataList& list = sector->FMapObjects;
  // FindIndex sets index only on success; Find with an empty binary ID returns the object whose ID
  // is empty.
  int32_t index = -5;
  EXPECT_TRUE(list.FindIndex(StrToBinId("000100000003"), index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(list.FindIndex(StrToBinId("000100000009"), index));
  EXPECT_EQ(list.Find(TBinId()), list.GetItem(1));
  EXPECT_EQ(list.Find(StrToBinId("000100000009")), nullptr);
  // GetIDs appends to the vector rather than replacing it.
  std::vector<std::string> ids = {"kept"};
  list.GetIDs(ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"kept", "000100000001", "", "000100000003"}));

  EXPECT_TRUE(sector->IsEqual(other.Get()));
  // After Clear the sector's object list is empty, and reading index 3 of a three-item list throws
  // EListError.
  other->Clear();
  EXPECT_FALSE(sector->IsEqual(other.Get()));
  EXPECT_THROW(list.GetItem(3), EListError);
}
