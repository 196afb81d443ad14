/*
 * Tests the MIF/MID model classes: how object types map to keywords and object classes, how
 * column-type keywords are parsed, how column lists are searched, and how the header is cleared
 * and assigned. They also check how each object-data kind computes its bounds, that the factory
 * builds the right data kind, and how pens, brushes, fonts, symbols and property sets compare and
 * copy. Each test builds its objects directly, so no file reading is involved.
 */
#include <gtest/gtest.h>

#include "import/MifMidClasses.h"

namespace {

// Checks each coordinate separately, so a failure names the exact corner value that differs rather
// than the whole rectangle.
void ExpectRect(const TDRect& r, double x1, double y1, double x2, double y2) {
  EXPECT_DOUBLE_EQ(r.X1, x1);
  EXPECT_DOUBLE_EQ(r.Y1, y1);
  EXPECT_DOUBLE_EQ(r.X2, x2);
  EXPECT_DOUBLE_EQ(r.Y2, y2);
}

TEST(MifMidClasses, KeywordsAndClassesOfTheTypes) {
  EXPECT_EQ(MIFObjectTypeKeyword(mitPolyLine), "PLINE");
  EXPECT_EQ(MIFObjectTypeKeyword(mitMultipoint), "MULTIPOINT");
  // The loop indexes this array by type value starting at mitNone, so its 12 entries must follow
  // the enum's order from mitNone through mitMultipoint.
  const TMIFObjectClass classes[] = {mocNone,    mocPoint,   mocLine,    mocLine, mocLine,       mocPolygon,
                                     mocPolygon, mocPolygon, mocPolygon, mocText, mocCollection, mocPoint};
  for (int t = mitNone; t <= mitMultipoint; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(MIFObjectClassOf(static_cast<TMIFObjectType>(t)), classes[t]);
  }
  TMIFColumnType type = mctChar;
  EXPECT_TRUE(TryMIFColumnTypeFromKeyword("LARGEINT", type));
  EXPECT_EQ(type, mctLargeInteger);
  EXPECT_EQ(MIFColumnTypeParamCount(mctDecimal), 2);
  EXPECT_EQ(MIFColumnTypeParamCount(mctChar), 1);
  EXPECT_EQ(MIFColumnTypeParamCount(mctDateTime), 0);
  // Keywords are matched with their case: the lower-case "Char" is rejected, and "VARCHAR" is not
  // a keyword at all.
  EXPECT_FALSE(TryMIFColumnTypeFromKeyword("Char", type));
  EXPECT_FALSE(TryMIFColumnTypeFromKeyword("VARCHAR", type));

  TMIFObject object;
  // The object's class is derived from the type it is given, so no separate class setter is
  // needed.
  object.SetObjectType(mitRoundRect);
  EXPECT_EQ(object.ObjectClass(), mocPolygon);
}

TEST(MifMidClasses, ColumnListFindsByNameIgnoringCase) {
  TMIFColumnInfoList list;
  // "label" and "Label" differ only in case, which tests which duplicate FindBy returns.
  for (const char* name : {"Zeta", "label", "ID", "Label"}) {
    auto column = std::make_unique<TMIFColumnInfo>();
    column->Name = name;
    list.Add(std::move(column));
  }
  ASSERT_EQ(list.Count(), 4);
  // The case-insensitive search returns the first match, index 1, not the later "Label" at index
  // 3.
  EXPECT_EQ(list.FindBy("LABEL"), list.Get(1));
  EXPECT_EQ(list.FindBy("zeta"), list.Get(0));
  EXPECT_TRUE(list.ExistBy("id"));
  EXPECT_FALSE(list.ExistBy("ID2"));
  // Reading past Count raises EAssertionFailed instead of reading out of range.
  EXPECT_THROW(list.Get(4), EAssertionFailed);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.ExistBy("Zeta"));
}

TEST(MifMidClasses, HeaderClearAndAssign) {
  TMIFInfo info;
  // The default delimiter is a tab, and Clear restores this tab rather than leaving the field
  // empty.
  EXPECT_EQ(info.Delimiter, "\t");
  info.Version = "300";
  info.Charset = "WindowsCyrillic";
  info.Delimiter = ",";
  info.Unique = {1, 2};
  info.Index = {3};
  info.Coordsys = "NonEarth Units \"m\"";
  info.Transform = TMIFTransform{2, 3, 4, 5};
  auto column = std::make_unique<TMIFColumnInfo>();
  column->OriginName = "ID";
  column->Name = "_ID";
  column->ColumnType = mctDecimal;
  column->Width = 10;
  column->Decimals = 2;
  info.ColumnInfoList.Add(std::move(column));

  TMIFInfo copy;
  copy.Assign(info);
  // The source is cleared after the copy is made, so the checks below show that the copy keeps its
  // own column.
  info.Clear();
  EXPECT_EQ(info.Version, "");
  EXPECT_EQ(info.Delimiter, "\t");
  EXPECT_TRUE(info.Unique.empty());
  EXPECT_EQ(info.Transform.xMultiplier, 0);
  EXPECT_EQ(info.ColumnInfoList.Count(), 0);

  EXPECT_EQ(copy.Version, "300");
  EXPECT_EQ(copy.Charset, "WindowsCyrillic");
  EXPECT_EQ(copy.Delimiter, ",");
  EXPECT_EQ(copy.Unique, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(copy.Index, (std::vector<int32_t>{3}));
  EXPECT_EQ(copy.Coordsys, "NonEarth Units \"m\"");
  EXPECT_EQ(copy.Transform.yDisplacement, 5);
  ASSERT_EQ(copy.ColumnInfoList.Count(), 1);
  // The lookup uses Name ("_ID"), not OriginName, and it ignores case.
  const TMIFColumnInfo* copied = copy.ColumnInfoList.FindBy("_id");
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->OriginName, "ID");
  EXPECT_EQ(copied->ColumnType, mctDecimal);
  EXPECT_EQ(copied->Width, 10);
  EXPECT_EQ(copied->Decimals, 2);
}

TEST(MifMidClasses, BoundsOfPointAndTwoPointObjects) {
  TMifObjectPointData point;
  point.Point = {3, 4};
  point.CalculateBounds();
  ASSERT_TRUE(point.BoundsAssigned);
  // A single point gives a degenerate rectangle whose two corners are both the point.
  ExpectRect(point.Bounds, 3, 4, 3, 4);

  TMifObjectTextData text;
  text.Point1 = {5, 1};
  text.Point2 = {2, 7};
  text.CalculateBounds();
  ASSERT_TRUE(text.BoundsAssigned);
  // The corners are normalised: from (5,1) and (2,7) the mins give X1=2, Y1=1 and the maxes give
  // X2=5, Y2=7.
  ExpectRect(text.Bounds, 2, 1, 5, 7);

  TMifObjectNoneData none;
  none.CalculateBounds();
  // No-type data never marks its bounds as assigned.
  EXPECT_FALSE(none.BoundsAssigned);
}

TEST(MifMidClasses, SectionBoundsSkipEmptySectionsAndRecordTheirError) {
  TMifObjectRegionData region;
  region.AddSection();
  TDPointList* second = region.AddSection();
  second->AddPoint({-1, 10});
  second->AddPoint({4, -2});
  region.AddSection()->AddPoint({2, 12});
  ASSERT_EQ(region.Count(), 3);
  EXPECT_EQ(region.GetSection(1), second);
  // Index 3 equals Count, so it is out of range.
  EXPECT_THROW(region.GetSection(3), EAssertionFailed);
  region.CalculateBounds();
  ASSERT_TRUE(region.BoundsAssigned);
  // The empty first section is skipped. The points (-1,10), (4,-2) and (2,12) give X from -1 to 4
  // and Y from -2 to 12.
  ExpectRect(region.Bounds, -1, -2, 4, 12);
  // Each empty section records one error string, even though bounds are still found from the other
  // sections.
  EXPECT_EQ(region.Errors, (std::vector<std::string>{"Отсутствует геометрия у объекта."}));

  TMifObjectMultipointData empty;
  empty.CalculateBounds();
  // With no sections at all there are no bounds and no error, so the error belongs only to a
  // section that exists but is empty.
  EXPECT_FALSE(empty.BoundsAssigned);
  EXPECT_TRUE(empty.Errors.empty());
}

TEST(MifMidClasses, CollectionBoundsUniteItsParts) {
  TMifObjectCollectionData collection;
  // An empty collection has no bounds.
  collection.CalculateBounds();
  EXPECT_FALSE(collection.BoundsAssigned);

  // A region part alone, then with a polyline; the multipoint stays without sections.
  auto region = std::make_unique<TMifObjectRegionData>();
  region->AddSection()->AddPoint({0, 0});
  region->GetSection(0)->AddPoint({2, 2});
  collection.SetRegionData(std::move(region));
  collection.CalculateBounds();
  ASSERT_TRUE(collection.BoundsAssigned);
  ExpectRect(collection.Bounds, 0, 0, 2, 2);

  auto polyline = std::make_unique<TMifObjectPolylineData>();
  polyline->AddSection()->AddPoint({5, -1});
  collection.SetPolylineData(std::move(polyline));
  collection.CalculateBounds();
  // The polyline's point (5,-1) widens the region's box from (0,0)-(2,2) to (0,-1)-(5,2).
  ExpectRect(collection.Bounds, 0, -1, 5, 2);
  // The multipoint part exists even when no sections were given, and it adds no error.
  EXPECT_TRUE(collection.MultipointData()->Errors.empty());
  // Computing the collection's bounds also computes the bounds of its part.
  EXPECT_TRUE(collection.PolylineData()->BoundsAssigned);
}

TEST(MifMidClasses, CreateDataMatchesTheType) {
  EXPECT_NE(dynamic_cast<TMifObjectRoundRectData*>(CreateMifObjectData(mitRoundRect).get()), nullptr);
  EXPECT_NE(dynamic_cast<TMifObjectCollectionData*>(CreateMifObjectData(mitCollection).get()), nullptr);
  EXPECT_NE(dynamic_cast<TMifObjectMultipointData*>(CreateMifObjectData(mitMultipoint).get()), nullptr);
  EXPECT_NE(dynamic_cast<TMifObjectArcData*>(CreateMifObjectData(mitArc).get()), nullptr);
  // Line data is not a sections kind, unlike region, polyline and multipoint.
  EXPECT_EQ(dynamic_cast<TMifObjectSectionsData*>(CreateMifObjectData(mitLine).get()), nullptr);
}

TEST(MifMidClasses, BrushAndFontCompareBackColourOnlyWhenBothHaveOne) {
  TMIFBrush a, b;
  a.Pattern = b.Pattern = 2;
  a.ForeColor = b.ForeColor = 255;
  EXPECT_TRUE(a.IsEqual(b));
  a.BackColorAssigned = true;
  a.BackColor = 7;
  // When only one side has a background colour, the two are unequal.
  EXPECT_FALSE(a.IsEqual(b));
  b.BackColorAssigned = true;
  b.BackColor = 8;
  EXPECT_FALSE(a.IsEqual(b));
  b.BackColor = 7;
  EXPECT_TRUE(a.IsEqual(b));
  // Without a background colour its stale value is not compared.
  a.BackColorAssigned = b.BackColorAssigned = false;
  b.BackColor = 9;
  // Once neither side has a background colour, the differing stale BackColor values are ignored.
  EXPECT_TRUE(a.IsEqual(b));

  TMIFFont f, g;
  f.FontName = g.FontName = "Arial";
  f.BackColor = 1;
  // f has a BackColor value but no flag set, so it still equals g.
  EXPECT_TRUE(f.IsEqual(g));
  g.BackColorAssigned = true;
  EXPECT_FALSE(f.IsEqual(g));
  g.BackColorAssigned = false;
  g.Size = 9;
  EXPECT_FALSE(f.IsEqual(g));

  // The static form compares two nulls as equal and treats a single null as unequal.
  EXPECT_TRUE(TMIFBrush::IsEquals(nullptr, nullptr));
  EXPECT_FALSE(TMIFBrush::IsEquals(&a, nullptr));
  TMIFPen pen;
  EXPECT_FALSE(TMIFPen::IsEquals(nullptr, &pen));
  // A null source changes nothing.
  TMIFBrush before;
  before.Assign(&a);
  // Assigning from null leaves every field as it was.
  a.Assign(nullptr);
  EXPECT_TRUE(a.IsEqual(before));
  EXPECT_EQ(a.BackColor, before.BackColor);
}

TEST(MifMidClasses, SymbolsCompareTheFieldsOfTheirStyle) {
  TMIFSymbol def;
  EXPECT_EQ(def.Style, mssMapInfo30);
  EXPECT_EQ(def.Shape, 34);
  EXPECT_EQ(def.Color, 0);
  EXPECT_EQ(def.Size, 12);

  struct Case {
    TMIFSymbolStyle Style;
    void (*Change)(TMIFSymbol&);
    bool Equal;
  } cases[] = {
      {mssMapInfo30, [](TMIFSymbol& s) { s.FontName = "x"; }, true},
      {mssMapInfo30, [](TMIFSymbol& s) { s.Shape = 35; }, false},
      {mssTrueTypeFont, [](TMIFSymbol& s) { s.Rotation = 45; }, false},
      {mssTrueTypeFont, [](TMIFSymbol& s) { s.FontStyle = 1; }, false},
      {mssTrueTypeFont, [](TMIFSymbol& s) { s.FileName = "a.bmp"; }, true},
      {mssCustomBitmapFile, [](TMIFSymbol& s) { s.Shape = 40; }, true},
      {mssCustomBitmapFile, [](TMIFSymbol& s) { s.CustomStyle = 3; }, false},
      {mssCustomBitmapFile, [](TMIFSymbol& s) { s.FileName = "b.bmp"; }, false},
      {mssCustomBitmapFile, [](TMIFSymbol& s) { s.Size = 1; }, false},
      {mssCustomBitmapFile, [](TMIFSymbol& s) { s.Style = mssMapInfo30; }, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    TMIFSymbol a;
    a.Style = cases[i].Style;
    TMIFSymbol b;
    // b starts as a copy of a, so each case differs by exactly the one field its lambda changes.
    b.Assign(&a);
    cases[i].Change(b);
    EXPECT_EQ(a.IsEqual(b), cases[i].Equal);
  }
}

TEST(MifMidClasses, PropSetCopiesItsPartsAndComparesThemAll) {
  TMIFPen pen;
  pen.Width = 2;
  TMIFPropSet set;
  set.SetPen(&pen);
  // The set holds its own copy of the pen, so changing the original afterwards leaves width 2 in
  // the set.
  pen.Width = 5;
  ASSERT_NE(set.Pen(), nullptr);
  EXPECT_EQ(set.Pen()->Width, 2);
  EXPECT_EQ(set.Brush(), nullptr);

  TMIFObject a, b;
  a.SetObjectType(mitPolyLine);
  b.SetObjectType(mitLine);
  a.PropSet = set;
  b.PropSet = set;
  // Copying a property set gives it separate pen objects.
  EXPECT_NE(b.PropSet.Pen(), set.Pen());
  // A polyline and a line compare equal, so IsEqual does not require the same object type; a
  // region against the polyline does not.
  EXPECT_TRUE(a.IsEqual(b));
  b.SetObjectType(mitRegion);
  EXPECT_FALSE(a.IsEqual(b));
  b.SetObjectType(mitArc);
  b.PropSet.TextJustify = mtjCenter;
  EXPECT_FALSE(a.IsEqual(b));
  b.PropSet.TextJustify = mtjUnassigned;
  // Passing null removes the pen, and a missing pen does not equal a present one.
  b.PropSet.SetPen(nullptr);
  EXPECT_EQ(b.PropSet.Pen(), nullptr);
  EXPECT_FALSE(a.IsEqual(b));
  TMIFSymbol symbol;
  b.PropSet.SetPen(&pen);
  // The pen here has width 5, but a's pen has width 2.
  EXPECT_FALSE(a.IsEqual(b));
  b.PropSet.SetPen(set.Pen());
  b.PropSet.SetSymbol(&symbol);
  // With equal pens, a symbol on only one side makes the objects unequal.
  EXPECT_FALSE(a.IsEqual(b));
}

} // namespace
