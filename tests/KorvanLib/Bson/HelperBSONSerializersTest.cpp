/*
 * Tests for the helper BSON serializers: enum texts, simple graphic types, variants, variant
 * arrays and tables, queries and point lists. Most checks write a value, pass the document through
 * Reload so it becomes real BSON bytes, read it back and compare. Others edit one key of a written
 * document to pin down reader behaviour for missing keys, wrong value types, unknown texts and
 * out-of-range numbers. Each reader fills a caller's target field by field, so several tests also
 * check what stays set after a read fails partway.
 */
#include "KorvanLib/Bson/KorvanData.HelperBSONSerializers.h"
#include "tests/support/PackedFields.h"

#include <functional>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

namespace {

using S = TSimpleTypeBSONSerializer;
using T = TStringSerializer;

// Round trip through bytes, so that the documents are real BSON.
TRef<IBSONObject> Reload(const TRef<IBSONObject>& aDoc) {
  // Serializing to bytes and parsing them back means the readers only ever see values BSON can
  // carry, not the in-memory objects the writer built.
  return TBSON::BSONObjectFromBytes(TBSON::BSONObjectToBytes(aDoc));
}

// Each loop runs every enum value from 0 through its last enumerator, writes it as text and reads
// it back, so any missing or duplicated text in a list fails here.
TEST(StringSerializer, TextsRoundTrip) {
  for (int i = 0; i <= pmNotXor; ++i)
    EXPECT_EQ(T::TPenModeFromString(T::TPenModeToString(static_cast<TPenModeIndex>(i))), i);
  for (int i = 0; i <= psAlternate; ++i)
    EXPECT_EQ(T::TPenStyleFromString(T::TPenStyleToString(static_cast<TPenStyleIndex>(i))), i);
  for (int i = 0; i <= bsDiagCross; ++i)
    EXPECT_EQ(T::TBrushStyleFromString(T::TBrushStyleToString(static_cast<TBrushStyleIndex>(i))), i);
  for (int i = 0; i <= ppmArrow; ++i)
    EXPECT_EQ(T::TPicturePaintMethodFromString(T::TPicturePaintMethodToString(static_cast<TPicturePaintMethod>(i))), i);
  // The round trips alone cannot show the exact spelling, so a few known texts are pinned.
  EXPECT_EQ(T::TPenModeToString(pmNotXor), "NotXor");
  // A topology reaction outside the known values writes an empty text rather than raising.
  EXPECT_EQ(T::ToString(static_cast<TTopologyReaction>(9)), "");
  EXPECT_EQ(T::TAlignmentFromString("Center"), taCenter);
  EXPECT_EQ(T::TFontStyleFromString("StrikeOut"), fsStrikeOut);
  EXPECT_EQ(T::TPaintOrderToString(poAfterAll), "AfterAll");
  // An out-of-range pen style (40) writes the text of the default style, "Solid", so writing never
  // fails.
  EXPECT_EQ(T::TPenStyleToString(static_cast<TPenStyleIndex>(40)), "Solid");
}

// Vertical alignments are stored mirrored: vaTop writes "Bottom", and reading "Bottom" gives vaTop
// back, so the pairs still round trip.
TEST(StringSerializer, VerticalTextsRunOppositeAndFigureCodes) {
  EXPECT_EQ(T::TVerAlignToString(vaTop), "Bottom");
  EXPECT_EQ(T::TVerAlignFromString("Bottom"), vaTop);
  EXPECT_EQ(T::TVerAlignFromString("Top"), vaBottom);
  EXPECT_EQ(T::TextPainterVerAlignToString(tpfVerBottom), "Top");
  // Out-of-range values fall to a fixed text, which differs by type: 7 gives "Bottom" for the
  // painter alignment and "Top" for the grid alignment.
  EXPECT_EQ(T::TextPainterVerAlignToString(static_cast<TextPainterVerAlign>(7)), "Bottom");
  EXPECT_EQ(T::TextPainterVerAlignFromString("Bottom"), tpfVerTop);
  EXPECT_EQ(T::TGridTextFormatVerAlignToString(static_cast<TGridTextFormatVerAlign>(7)), "Top");
  // Figure codes map several numbers onto one text: 100 gives "Map" and 55 gives "Rect", while
  // "Grid" reads as 7.
  EXPECT_EQ(T::FigureCodeToString(100), "Map");
  EXPECT_EQ(T::FigureCodeToString(55), "Rect");
  EXPECT_EQ(T::FigureCodeFromString("Grid"), 7);
}

// A text another writer stored that is not in a list reads as the value of the list's default; texts are
// matched case-sensitively, topology reactions ignoring case.
TEST(StringSerializer, UnknownTextsReadAsTheDefault) {
  // Each case pairs a reader, wrapped to return int so that all enum readers fit one table, with
  // the unknown text and the value it must fall back to.
  struct Case {
    std::function<int(std::string_view)> Read;
    const char* Text;
    int Expected;
  };
  // "notxor" fails only because of its case, so it reads as pmBlack. "hard" still reads as trHard
  // because topology reactions ignore case, while "Soft" is not in that list and gives trNone.
  const Case cases[] = {
      {[](std::string_view t) { return int(T::TPenModeFromString(t)); }, "notxor", pmBlack},
      {[](std::string_view t) { return int(T::TPenStyleFromString(t)); }, "Wide", psSolid},
      {[](std::string_view t) { return int(T::TBrushStyleFromString(t)); }, "Dotted", bsSolid},
      {[](std::string_view t) { return int(T::TFontStyleFromString(t)); }, "Heavy", fsBold},
      {[](std::string_view t) { return int(T::TFontPitchFromString(t)); }, "Wide", fpDefault},
      {[](std::string_view t) { return int(T::TPicturePaintMethodFromString(t)); }, "Spray", ppmSingle},
      {[](std::string_view t) { return int(T::TPaintOrderFromString(t)); }, "Later", poNormal},
      {[](std::string_view t) { return int(T::TClosingEdgeFromString(t)); }, "Curve", ceNone},
      {[](std::string_view t) { return int(T::TVerAlignFromString(t)); }, "Middle", vaTop},
      {[](std::string_view t) { return int(T::TextPainterVerAlignFromString(t)); }, "Middle", tpfVerTop},
      {[](std::string_view t) { return int(T::TGridTextFormatVerAlignFromString(t)); }, "center", gtfVerTop},
      {[](std::string_view t) { return int(T::TOriginalRasterSystemFromString(t)); }, "Polar", orsClassic},
      {[](std::string_view t) { return int(T::FromString(t)); }, "hard", trHard},
      {[](std::string_view t) { return int(T::FromString(t)); }, "Soft", trNone},
      {[](std::string_view t) { return T::FigureCodeFromString(t); }, "Circle", 1},
      {[](std::string_view t) { return int(T::TFormatKindFromString(t)); }, "Margin", gfFont},
      {[](std::string_view t) { return T::TLayoutItemTypeFromString(t); }, "Form", 0},
      {[](std::string_view t) { return T::ModuleTypeFromString(t); }, "Other", 0},
  };
  // The text is streamed on failure so the failing case can be told apart.
  for (const Case& c : cases)
    EXPECT_EQ(c.Read(c.Text), c.Expected) << c.Text;
}

// Each geometric type is written and read back; the readers fill an existing target rather than
// returning a new value.
TEST(SimpleTypeBSON, PointsRectsAndVertexRoundTrip) {
  TPoint ip{-7, 12}, ipBack{};
  S::TIntPointFromBSON(Reload(S::TIntPointToBSON(ip)), ipBack);
  EXPECT_EQ(ipBack.X, -7);
  EXPECT_EQ(ipBack.Y, 12);

  TDPoint p{1.5, -2.25}, pBack{};
  S::TDPointFromBSON(Reload(S::TDPointToBSON(p)), pBack);
  EXPECT_DOUBLE_EQ(pBack.X, 1.5);
  EXPECT_DOUBLE_EQ(pBack.Y, -2.25);

  TDRect rBack{};
  // The rectangle is given with corners reversed (5,8 then 1,2) and reads back as X1=1, Y1=2,
  // X2=5, Y2=8, so the write or read path orders the corners.
  S::TDRectFromBSON(Reload(S::TDRectToBSON(TDRect{5, 8, 1, 2})), rBack);
  EXPECT_DOUBLE_EQ(rBack.X1, 1);
  EXPECT_DOUBLE_EQ(rBack.Y1, 2);
  EXPECT_DOUBLE_EQ(rBack.X2, 5);
  EXPECT_DOUBLE_EQ(rBack.Y2, 8);

  TDVertex vBack{};
  // A vertex is written as a BSON array, not a document, so it skips Reload, which works only on
  // objects.
  S::TDVertexFromBSON(S::TDVertexToBSON(TDVertex{3, 4, 0.5}), vBack);
  EXPECT_DOUBLE_EQ(vBack.X, 3);
  EXPECT_DOUBLE_EQ(vBack.Y, 4);
  EXPECT_DOUBLE_EQ(vBack.Convexity, 0.5);
}

// The vertex starts at 9,9,9 so any partial write by a failing read would show.
TEST(SimpleTypeBSON, VertexTakesItsFirstThreeNumbers) {
  TDVertex v{9, 9, 9};
  TRef<IBSONArray> two = TBSON::CreateBSONArray();
  two->AddDouble(1);
  two->AddDouble(2);
  // Items 0, 1 and 2 are read: a shorter array fails at the item it lacks.
  try {
    S::TDVertexFromBSON(two, v);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    // The two-item array fails on index 2, the first index it lacks, with the list's own bounds
    // error.
    EXPECT_EQ(e.Message(), "List index out of bounds (2)");
  }
  TRef<IBSONArray> text = TBSON::CreateBSONArray();
  text->AddDouble(1);
  text->AddString("2");
  text->AddDouble(3);
  // Item 1 is a string, so converting it to double raises the BSON conversion exception.
  EXPECT_THROW(S::TDVertexFromBSON(text, v), EBSONTypeConvertException);
  // X still holds 9 although item 0 was a valid 1, so X is not assigned when a later item fails.
  EXPECT_DOUBLE_EQ(v.X, 9);
  TRef<IBSONArray> four = S::TDVertexToBSON(TDVertex{1, 2, 3});
  four->AddDouble(4);
  // A fourth item is ignored; only items 0 to 2 are read.
  S::TDVertexFromBSON(four, v);
  EXPECT_DOUBLE_EQ(v.X, 1);
  EXPECT_DOUBLE_EQ(v.Y, 2);
  EXPECT_DOUBLE_EQ(v.Convexity, 3);
}

// The colour document is built by hand from separate "R", "G" and "B" integers, which combine as R
// + G*256 + B*65536, here 10 + 5120 + 1966080.
TEST(SimpleTypeBSON, ColourPenBrushFontRoundTrip) {
  TColor c = 0;
  TRef<IBSONObject> colour = TBSON::CreateBSONObject();
  colour->AddInteger("R", 10);
  colour->AddInteger("G", 20);
  colour->AddInteger("B", 30);
  S::TColorFromBSON(colour, c);
  EXPECT_EQ(c, 10 + 20 * 256 + 30 * 65536);

  const TPenAttrsEx pen = MakePenAttrs(psDashDot, 0x123456, pmXor, 0.35, 2000);
  TPenAttrsEx penBack = InitPenAttrs();
  S::TPenAttrsExFromBSON(Reload(S::TPenAttrsExToBSON(pen)), penBack);
  EXPECT_TRUE(SamePenAttrs(pen, penBack));

  // These levels cover zero, the smallest and a middle value, 10 where the percentage reaches 10,
  // and the byte's maximum; level 3 writes 80 and 255 writes -2440.
  for (uint8_t level : {0, 1, 3, 10, 255}) {
    const TBrushAttrsEx brush = MakeBrushAttrs(bsCross, 0x00FF00, 0x0000FF, level);
    TBrushAttrsEx back = InitBrushAttrs();
    TRef<IBSONObject> doc = Reload(S::TBrushAttrsExToBSON(brush));
    S::TBrushAttrsExFromBSON(doc, back);
    EXPECT_TRUE(SameBrushAttrs(brush, back)) << int(level);
    if (level == 3) EXPECT_EQ(doc->Values("TransparencyInPercentage")->AsInteger(), 80);
    if (level == 255) {
      EXPECT_EQ(doc->Values("TransparencyInPercentage")->AsInteger(), -2440);
    }
  }

  TFontAttrsEx font = InitFontAttrs();
  // A non-ASCII font name checks that multi-byte text survives the byte round trip unchanged.
  SetFontName(font, "Таймс Нью");
  font.Style = fsBold | fsUnderline | fsStrikeOut;
  font.Color = 0x0A0B0C;
  font.Size = -14;
  font.SizeScale = 500;
  font.Pitch = fpFixed;
  font.CharSet = 0;
  TFontAttrsEx fontBack{};
  TRef<IBSONObject> doc = Reload(S::TFontAttrsExToBSON(font));
  S::TFontAttrsExFromBSON(doc, fontBack);
  EXPECT_TRUE(SameFontAttrs(font, fontBack));
  EXPECT_EQ(FontName(fontBack), "Таймс Нью");
  // The three style flags are written as an array of three texts, one per set flag, rather than as
  // a packed number.
  EXPECT_EQ(doc->Values("Style")->AsBSONArray()->Count(), 3);
}

// A level L is written as 0 for L = 0 and as 110 - 10*L otherwise.
TEST(SimpleTypeBSON, TransparencyLevelsWriteTheirPercentages) {
  // Worked values: level 3 gives 110 - 30 = 80, level 11 gives 0 (same as level 0), level 100
  // gives -890, and level 255 gives -2440. Levels above 11 therefore write negative percentages.
  for (const auto& [level, percentage] :
       {std::pair{0, 0}, {1, 100}, {3, 80}, {10, 10}, {11, 0}, {12, -10}, {100, -890}, {255, -2440}}) {
    const TBrushAttrsEx brush = MakeBrushAttrs(bsSolid, 0, 0, static_cast<uint8_t>(level));
    EXPECT_EQ(S::TBrushAttrsExToBSON(brush)->Values("TransparencyInPercentage")->AsInteger(), percentage)
        << level;
  }
}

// Reading inverts the write formula with integer arithmetic, and the result is cut to the 8-bit
// Transparency field.
TEST(SimpleTypeBSON, TransparencyPercentagesMapIntoLevels) {
  struct Case {
    int32_t Percentage;
    int Level;
  };
  // 0 for 0, else 11 - P div 10 (the division truncates), kept in the byte as it falls.
  for (const Case& c :
       {Case{0, 0}, Case{5, 11}, Case{9, 11}, Case{-5, 11}, Case{10, 10}, Case{80, 3}, Case{100, 1},
        Case{110, 0}, Case{115, 0}, Case{-100, 21}, Case{-2430, 254}, Case{-2440, 255}, Case{-2449, 255},
        Case{120, 255}, Case{255, 242}, Case{-2450, 0}, Case{-2460, 1}, Case{1000, 167}}) {
    // The written default document is reused, and only the percentage key is swapped, so every
    // other key stays valid.
    TRef<IBSONObject> doc = S::TBrushAttrsExToBSON(InitBrushAttrs());
    doc->Remove("TransparencyInPercentage");
    // Traces: 80 gives 11 - 8 = 3. -5 truncates to 0 and gives 11. -2440 gives 11 + 244 = 255.
    // -2450 gives 256, stored as 0. 120 gives -1, stored as 255. 1000 gives -89, stored as 167.
    doc->AddInteger("TransparencyInPercentage", c.Percentage);
    TBrushAttrsEx brush = InitBrushAttrs();
    S::TBrushAttrsExFromBSON(doc, brush);
    EXPECT_EQ(brush.Transparency, c.Level) << c.Percentage;
  }
}

// A scale is stored as a sub-document holding an absolute "Value" and an "Included" flag. The
// negative MinScale -1000 is written as 1000 with Included false, and the positive MaxScale as
// Included true.
TEST(SimpleTypeBSON, VisibleRangeGridFormatAndStrings) {
  TVisibleRange range{-1000, 5000}, back{};
  TRef<IBSONObject> doc = Reload(S::TVisibleRangeToBSON(range));
  EXPECT_DOUBLE_EQ(doc->Values("MinScale")->AsBSONObject()->Values("Value")->AsDouble(), 1000);
  EXPECT_FALSE(doc->Values("MinScale")->AsBSONObject()->Values("Included")->AsBoolean());
  EXPECT_TRUE(doc->Values("MaxScale")->AsBSONObject()->Values("Included")->AsBoolean());
  S::TVisibleRangeFromBSON(doc, back);
  // Reading restores the sign from the flag, giving -1000 and 5000 back.
  EXPECT_DOUBLE_EQ(back.MinScale, -1000);
  EXPECT_DOUBLE_EQ(back.MaxScale, 5000);

  TGridTextFormat format{gtfHorRight, gtfVerCenter, true}, formatBack{};
  S::TGridTextFormatFromBSON(Reload(S::TGridTextFormatToBSON(format)), formatBack);
  EXPECT_EQ(formatBack.HorAlign, gtfHorRight);
  EXPECT_EQ(formatBack.VerAlign, gtfVerCenter);
  EXPECT_TRUE(formatBack.WordBreak);

  const std::vector<std::string> strings{"a", "", "Бета"};
  // Empty and non-ASCII strings keep their place and content in the list.
  EXPECT_EQ(S::StringsFromBSON(S::StringsToBSON(strings)), strings);
  // A null array reads as an empty list instead of raising.
  EXPECT_TRUE(S::StringsFromBSON(nullptr).empty());
  TRef<IBSONArray> mixed = S::StringsToBSON(strings);
  mixed->AddDouble(1.5);
  try {
    // A non-string item makes the whole read raise the model's type conversion error naming the
    // type "String".
    S::StringsFromBSON(mixed);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Ошибка преобразования типа: String");
  }
}

// A well-formed document changed by one edit raises: a value of another type the model's conversion
// error as it is, what the reader checks itself an error naming the key.
TEST(SimpleTypeBSON, MalformedDocumentsRaise) {
  using Edit = std::function<void(IBSONObject&)>;
  // Each case names the writer to start from, the one edit to apply and the exact message
  // expected.
  struct Case {
    const char* Kind;
    Edit Change;
    std::string Message;
  };
  // set builds an edit that removes a key and adds it back with a value of another BSON type, so
  // the key exists but cannot convert.
  auto set = [](const char* aKey, auto aAdd) {
    return [=](IBSONObject& aDoc) {
      aDoc.Remove(aKey);
      aAdd(aDoc, aKey);
    };
  };
  // Conversion failures carry this fixed prefix followed by the target type name, for example
  // "String" or "Double".
  const std::string convert = "Ошибка преобразования типа: ";
  // Two message forms appear: a wrong type gives the conversion error, while a key the reader
  // checks itself (HatchColor, font Style, MaxScale) gives "BSON key ... missing".
  const Case cases[] = {
      {"pen", set("Style", [](IBSONObject& d, const char* k) { d.AddInteger(k, 1); }), convert + "String"},
      {"pen", set("WidthInMM", [](IBSONObject& d, const char* k) { d.AddString(k, "1"); }),
       convert + "Double"},
      {"brush", [](IBSONObject& d) { d.Remove("HatchColor"); }, "BSON key \"HatchColor\": missing"},
      {"font", set("Size", [](IBSONObject& d, const char* k) { d.AddString(k, "10"); }), convert + "Integer"},
      {"font", [](IBSONObject& d) { d.Remove("Style"); }, "BSON key \"Style\": missing"},
      {"font", [](IBSONObject& d) { d.Values("Style")->AsBSONArray()->AddInteger(1); }, convert + "String"},
      {"font", set("Name", [](IBSONObject& d, const char* k) { d.AddDouble(k, 1); }), convert + "String"},
      {"range", [](IBSONObject& d) { d.Remove("MaxScale"); }, "BSON key \"MaxScale\": missing"},
      {"grid", set("WordBreak", [](IBSONObject& d, const char* k) { d.AddInteger(k, 1); }),
       convert + "Boolean"},
  };
  // Every target is created for every case, but only the one matching kind is written and read.
  for (const Case& c : cases) {
    const std::string kind = c.Kind;
    TPenAttrsEx pen = InitPenAttrs();
    TBrushAttrsEx brush = InitBrushAttrs();
    TFontAttrsEx font = InitFontAttrs();
    TVisibleRange range{1, 2};
    TGridTextFormat grid{};
    TRef<IBSONObject> doc;
    if (kind == "pen") doc = S::TPenAttrsExToBSON(MakePenAttrs(psDash, 0x332211, pmXor, 2, 3));
    if (kind == "brush") doc = S::TBrushAttrsExToBSON(MakeBrushAttrs(bsCross, 1, 2, 5));
    if (kind == "font") doc = S::TFontAttrsExToBSON(InitFontAttrs());
    if (kind == "range") doc = S::TVisibleRangeToBSON(TVisibleRange{10, 20});
    if (kind == "grid") doc = S::TGridTextFormatToBSON(TGridTextFormat{});
    // The edit works on the document in place through the reference before the read.
    c.Change(*doc);
    try {
      if (kind == "pen") S::TPenAttrsExFromBSON(doc, pen);
      if (kind == "brush") S::TBrushAttrsExFromBSON(doc, brush);
      if (kind == "font") S::TFontAttrsExFromBSON(doc, font);
      if (kind == "range") S::TVisibleRangeFromBSON(doc, range);
      if (kind == "grid") S::TGridTextFormatFromBSON(doc, grid);
      // Reaching this line means the read succeeded, which counts as a failure of the case.
      ADD_FAILURE() << kind << " " << c.Message << ": no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message) << kind;
    }
  }
  // What was read before the failure stays read.
  TBrushAttrsEx brush = InitBrushAttrs();
  // The brush writes its style and back colour before HatchColor, so those two fields are already
  // in the target when the read raises.
  TRef<IBSONObject> doc = S::TBrushAttrsExToBSON(MakeBrushAttrs(bsCross, 0x010203, 2, 5));
  doc->Remove("HatchColor");
  EXPECT_THROW(S::TBrushAttrsExFromBSON(doc, brush), EKorvanBsonError);
  EXPECT_EQ(brush.Style, bsCross);
  // Unpacked converts the stored colour field back to a plain number for comparison.
  EXPECT_EQ(Unpacked(brush.BackColor), 0x010203);
}

// "Size" and "CharSet" are read into their 16-bit and 8-bit fields as they fall.
TEST(SimpleTypeBSON, FontSizeAndCharSetTakeTheLowBitsOfTheirNumbers) {
  // Traces: 40000 as 16 bits is 40000 - 65536 = -25536 and as 8 bits is 40000 mod 256 = 64. -40000
  // gives 25536 and 192. 300 gives 300 and 44.
  for (const auto& [stored, size, charSet] :
       {std::tuple{40000, -25536, 64}, {-40000, 25536, 192}, {256, 256, 0}, {-1, -1, 255}, {300, 300, 44}}) {
    // Both keys get the same stored number so one tuple checks both narrowing widths.
    TRef<IBSONObject> doc = S::TFontAttrsExToBSON(InitFontAttrs());
    doc->Remove("Size");
    doc->AddInteger("Size", stored);
    doc->Remove("CharSet");
    doc->AddInteger("CharSet", stored);
    TFontAttrsEx font = InitFontAttrs();
    S::TFontAttrsExFromBSON(doc, font);
    EXPECT_EQ(font.Size, size) << stored;
    EXPECT_EQ(font.CharSet, charSet) << stored;
  }
}

// A key another writer left out reads as its null value, a text not in its list as the list's default.
TEST(SimpleTypeBSON, AbsentKeysAndUnknownTextsReadAsDefaults) {
  using Edit = std::function<void(IBSONObject&)>;
  // Check receives every possible target, and each case inspects only the one its kind fills.
  struct Case {
    const char* Kind;
    Edit Change;
    std::function<bool(const TPenAttrsEx&, const TFontAttrsEx&, const TVisibleRange&, const TGridTextFormat&,
                       TColor)>
        Check;
  };
  // Cases: a removed WidthInMM reads as 0 while WidthScale keeps 3. "notxor" gives pmBlack. A
  // colour without "G" loses only the middle byte, so 0x332211 reads as 0x330011.
  const Case cases[] = {
      {"pen", [](IBSONObject& d) { d.Remove("WidthInMM"); },
       [](auto& p, auto&, auto&, auto&, auto) { return p.Width == 0 && p.WidthScale == 3; }},
      {"pen",
       [](IBSONObject& d) {
         d.Remove("Mode");
         d.AddString("Mode", "notxor");
       },
       [](auto& p, auto&, auto&, auto&, auto) { return p.Mode == pmBlack; }},
      {"pen", [](IBSONObject& d) { d.Values("Color")->AsBSONObject()->Remove("G"); },
       [](auto& p, auto&, auto&, auto&, auto) { return p.Color == 0x330011; }},
      {"font", [](IBSONObject& d) { d.Values("Style")->AsBSONArray()->AddString("Heavy"); },
       [](auto&, auto& f, auto&, auto&, auto) { return f.Style == fsBold; }},
      {"font",
       [](IBSONObject& d) {
         d.Remove("Pitch");
         d.AddString("Pitch", "Wide");
       },
       [](auto&, auto& f, auto&, auto&, auto) { return f.Pitch == fpDefault; }},
      {"font", [](IBSONObject& d) { d.Remove("Size"); },
       [](auto&, auto& f, auto&, auto&, auto) { return f.Size == 0; }},
      {"range", [](IBSONObject& d) { d.Values("MinScale")->AsBSONObject()->Remove("Included"); },
       [](auto&, auto&, auto& r, auto&, auto) { return r.MinScale == -10 && r.MaxScale == 20; }},
      {"grid",
       [](IBSONObject& d) {
         d.Remove("VerAlign");
         d.AddString("VerAlign", "Middle");
       },
       [](auto&, auto&, auto&, auto& g, auto) { return g.VerAlign == gtfVerTop; }},
      {"grid", [](IBSONObject& d) { d.Remove("WordBreak"); },
       [](auto&, auto&, auto&, auto& g, auto) { return !g.WordBreak; }},
      {"color",
       [](IBSONObject& d) {
         d.Remove("B");
         d.Remove("R");
       },
       [](auto&, auto&, auto&, auto&, TColor c) { return c == 20 * 256; }},
  };
  for (const Case& c : cases) {
    const std::string kind = c.Kind;
    TPenAttrsEx pen = InitPenAttrs();
    TFontAttrsEx font = InitFontAttrs();
    TVisibleRange range{1, 2};
    // Targets start with non-default values, so a reader that skipped a field would fail the
    // check.
    TGridTextFormat grid{gtfHorCenter, gtfVerCenter, true};
    TColor color = 0xFFFFFF;
    TRef<IBSONObject> doc;
    if (kind == "pen") doc = S::TPenAttrsExToBSON(MakePenAttrs(psDash, 0x332211, pmXor, 2, 3));
    if (kind == "font") doc = S::TFontAttrsExToBSON(InitFontAttrs());
    if (kind == "range") doc = S::TVisibleRangeToBSON(TVisibleRange{10, 20});
    if (kind == "grid") doc = S::TGridTextFormatToBSON(TGridTextFormat{gtfHorRight, gtfVerBottom, true});
    if (kind == "color") doc = S::TColorToBSON(10 + 20 * 256 + 30 * 65536);
    c.Change(*doc);
    if (kind == "pen") S::TPenAttrsExFromBSON(doc, pen);
    if (kind == "font") S::TFontAttrsExFromBSON(doc, font);
    if (kind == "range") S::TVisibleRangeFromBSON(doc, range);
    if (kind == "grid") S::TGridTextFormatFromBSON(doc, grid);
    if (kind == "color") S::TColorFromBSON(doc, color);
    EXPECT_TRUE(c.Check(pen, font, range, grid, color)) << kind;
  }
}

}  // namespace

namespace {

using S = TSimpleTypeBSONSerializer;

// Same byte round trip as Reload, for the variant and query tests.
TRef<IBSONObject> Reload2(const TRef<IBSONObject>& aDoc) {
  return TBSON::BSONObjectFromBytes(TBSON::BSONObjectToBytes(aDoc));
}

TEST(VariantBSON, EveryKindRoundTrips) {
  const uint8_t bytes[] = {1, 0, 255};
  // Code is the number written under "V_vartype", and BackType is the variant type read back;
  // narrow types widen and some map to others.
  struct Case {
    TVariant Value;
    int32_t Code;
    TVarType BackType;
  };
  // int16 and uint8 widen to code 3 (VT_I4); uint32 and 64-bit integers up to the int64 maximum
  // use code 20 (VT_I8); currency is written as a double; strings come back as VT_USTRING.
  const Case cases[] = {
      {TVariant::Empty(), 0, VT_EMPTY},
      {TVariant::Null(), 1, VT_NULL},
      {TVariant(true), 11, VT_BOOL},
      {TVariant(int16_t{-12}), 3, VT_I4},
      {TVariant(uint8_t{200}), 3, VT_I4},
      {TVariant(uint32_t{4000000000u}), 20, VT_I8},
      {TVariant(int64_t{-5000000000}), 20, VT_I8},
      {TVariant(uint64_t{9223372036854775807u}), 20, VT_I8},
      {TVariant::Date(45000.25), 7, VT_DATE},
      {TVariant::Currency(12.5), 5, VT_R8},
      {TVariant(2.75), 5, VT_R8},
      {TVariant("Участок 7"), 256, VT_USTRING},
      {TVariant::ByteArray(bytes, 3), 8192, VT_ARRAY | VT_UI1},
  };
  for (const Case& c : cases) {
    TRef<IBSONObject> doc = TBSON::CreateBSONObject();
    S::VariantToBson(c.Value, doc, "V");
    doc = Reload2(doc);
    // The type code sits under the value's key plus "_vartype".
    EXPECT_EQ(doc->Values("V_vartype")->AsInteger(), c.Code);
    // Empty (0) and null (1) write only the type key; every other code also writes the value under
    // "V".
    EXPECT_EQ(doc->HasProperty("V"), c.Code > 1);
    const TVariant back = S::VariantFromBson(doc, "V");
    EXPECT_EQ(back.VarType(), c.BackType) << c.Code;
    // Values are compared through their text, which works across the widening; the byte array is
    // checked item by item instead.
    if (c.Code > 1 && c.Code != 8192) EXPECT_EQ(back.AsString(), c.Value.AsString()) << c.Code;
    if (c.Code == 8192) {
      ASSERT_EQ(back.ArrayElementCount(), 3);
      EXPECT_EQ(back.ArrayData()[2], 255);
    }
  }
}

TEST(VariantBSON, RefusedValuesAndOlderForms) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  // 2^63 does not fit in the signed 64-bit form and raises; an array of variants raises as well.
  EXPECT_THROW(S::VariantToBson(TVariant(uint64_t{9223372036854775808u}), doc, "V"), EKorvanBsonError);
  EXPECT_THROW(S::VariantToBson(TVariant::ArrayOf({TVariant(1), TVariant(2)}), doc, "V"), EKorvanBsonError);
  // Both refused writes leave the document without any key.
  EXPECT_EQ(doc->Count(), 0);

  // Older documents keyed the type as name + "_type" or name + "type"; both are still read.
  TRef<IBSONObject> old = TBSON::CreateBSONObject();
  old->AddInteger("A_type", 2);
  old->AddInteger("A", 17);
  old->AddInteger("Btype", 256);
  old->AddString("B", "текст");
  old->AddInteger("C_type", 8);
  old->AddInt64("C", 1);
  EXPECT_EQ(S::VariantFromBson(old, "A").AsInteger(), 17);
  EXPECT_EQ(S::VariantFromBson(old, "B").AsString(), "текст");
  // Code 8 under the older key reads as empty.
  EXPECT_TRUE(S::VariantFromBson(old, "C").IsEmpty());
  // A name with no type key at all reads as null.
  EXPECT_TRUE(S::VariantFromBson(old, "D").IsNull());
  TRef<IBSONObject> typed = TBSON::CreateBSONObject();
  typed->AddInteger("Type", 5);
  typed->AddDouble("Value", 0.5);
  // A lone "Type"/"Value" pair is read whatever name is asked for, here "X".
  EXPECT_DOUBLE_EQ(S::VariantFromBson(typed, "X").AsDouble(), 0.5);

  TRef<IBSONObject> bad = TBSON::CreateBSONObject();
  bad->AddString("V", "5");
  bad->AddInteger("V_vartype", 3);
  // The type code says integer, but the value is a string, so converting it raises.
  EXPECT_THROW(S::VariantFromBson(bad, "V"), EBSONTypeConvertException);
}

// A type code the reader does not know, or a type without its value, gives null in every form.
TEST(VariantBSON, UnknownCodesAndMissingValuesGiveNull) {
  struct Case {
    const char* TypeKey;
    int32_t Code;
    const char* ValueKey;
  };
  // Each form is tried with an unknown code and, where ValueKey is null, with a known code but no
  // value.
  for (const Case& c : {Case{"V_vartype", 77, "V"}, Case{"V_vartype", 3, nullptr}, Case{"V_type", 9, "V"},
                        Case{"Vtype", 99, "V"}, Case{"Vtype", 3, nullptr}, Case{"Type", 42, "Value"}}) {
    TRef<IBSONObject> doc = TBSON::CreateBSONObject();
    doc->AddInteger(c.TypeKey, c.Code);
    if (c.ValueKey) doc->AddInteger(c.ValueKey, 5);
    EXPECT_TRUE(S::VariantFromBson(doc, "V").IsNull()) << c.TypeKey << " " << c.Code;
  }
}

TEST(VariantBSON, ArraysAndTables) {
  const TVariantDynArray values{TVariant(5), TVariant("a"), TVariant::Null()};
  // VariantArrayToBson wraps the items in a "List" array of sub-documents, each keyed by the empty
  // name.
  TRef<IBSONObject> doc = Reload2(S::VariantArrayToBson(values));
  TRef<IBSONArray> list = doc->Values("List")->AsBSONArray();
  ASSERT_EQ(list->Count(), 3);
  // Each item keeps its value under "" and its code under "_vartype", the item form of the
  // "V"/"V_vartype" pair.
  EXPECT_EQ(list->Items(0)->AsBSONObject()->Values("")->AsInteger(), 5);
  EXPECT_EQ(list->Items(0)->AsBSONObject()->Values("_vartype")->AsInteger(), 3);
  EXPECT_EQ(list->Items(1)->AsBSONObject()->Values("_vartype")->AsInteger(), 256);
  // The null item writes only its type key, so its sub-document has one key.
  EXPECT_EQ(list->Items(2)->AsBSONObject()->Count(), 1);
  const TVariantDynArray back = S::VariantArrayFromBson(doc);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1].AsString(), "a");
  EXPECT_TRUE(back[2].IsNull());
  // A document without "List" reads as an empty array.
  EXPECT_TRUE(S::VariantArrayFromBson(TBSON::CreateBSONObject()).empty());
  // An item that is not a document leaves its value unassigned.
  TRef<IBSONObject> notDoc = TBSON::CreateBSONObject();
  TRef<IBSONArray> items = notDoc->AddArray("List", TBSON::CreateBSONArray());
  items->AddInteger(1);
  // A clone of the first item gives a valid document after the bare integer.
  items->AddObject(doc->Values("List")->AsBSONArray()->Items(0)->AsBSONObject()->Clone());
  const TVariantDynArray mixed = S::VariantArrayFromBson(notDoc);
  ASSERT_EQ(mixed.size(), 2u);
  // The bare integer item still takes a slot, but stays empty.
  EXPECT_TRUE(mixed[0].IsEmpty());
  EXPECT_EQ(mixed[1].AsInteger(), 5);

  // Rows may differ in length, and the empty middle row must survive.
  const TVariantTable table{{TVariant(1), TVariant(2.5)}, {}, {TVariant("x")}};
  TVariantTable tableBack;
  S::VariantTableFromBson(Reload2(S::VariantTableToBson(table)), tableBack);
  ASSERT_EQ(tableBack.size(), 3u);
  EXPECT_EQ(tableBack[0].size(), 2u);
  EXPECT_TRUE(tableBack[1].empty());
  EXPECT_EQ(tableBack[2][0].AsString(), "x");
  // Without "Rows" the table stays as it is.
  S::VariantTableFromBson(TBSON::CreateBSONObject(), tableBack);
  EXPECT_EQ(tableBack.size(), 3u);
}

TEST(QueryBSON, QueriesRoundTripAndMalformedOnesRaise) {
  TSemTableQuery table;
  // IDs are built from their 12-digit text with StrToTID, and compared as IDs after the round
  // trip.
  table.SemTableID = StrToTID("000100000007");
  table.TableName = "Участки";
  table.SelectFieldNames = {"ID", "Площадь"};
  table.Condition = "ID = ?";
  table.WhereParams = {TVariant(7)};
  TSemTablesQuery query;
  query.TablesOwnerID = StrToTID("000100000002");
  query.AddTable(table);
  // A non-default long-value mode is used so that reading it back proves it was stored.
  query.SelectNotNullLongValues = SelectNotNullLongValues_Data;
  query.ObjectIDs = {"000100000010", "000100000011"};
  TSemTablesQuery back;
  S::SemTablesQueryFromBson(Reload2(S::SemTablesQueryToBson(query)), back);
  EXPECT_EQ(back.TablesOwnerID, query.TablesOwnerID);
  ASSERT_EQ(back.Tables.size(), 1u);
  EXPECT_EQ(back.Tables[0].SemTableID, table.SemTableID);
  EXPECT_EQ(back.Tables[0].TableName, table.TableName);
  EXPECT_EQ(back.Tables[0].SelectFieldNames, table.SelectFieldNames);
  EXPECT_EQ(back.Tables[0].Condition, table.Condition);
  ASSERT_EQ(back.Tables[0].WhereParams.size(), 1u);
  EXPECT_EQ(back.Tables[0].WhereParams[0].AsInteger(), 7);
  EXPECT_EQ(back.SelectNotNullLongValues, SelectNotNullLongValues_Data);
  EXPECT_EQ(back.ObjectIDs, query.ObjectIDs);

  TSemTableBlobQuery blob;
  blob.InitGetBlobOrMemo("План", {"Схема"}, {"ID"}, {TVariant("000100000010")});
  TSemTableBlobQuery blobBack;
  S::SemTableBlobQueryFromBson(Reload2(S::SemTableBlobQueryToBson(blob)), blobBack);
  EXPECT_EQ(blobBack.TableName, "План");
  EXPECT_EQ(blobBack.SelectFieldNames, blob.SelectFieldNames);
  EXPECT_EQ(blobBack.KeyFieldNames, blob.KeyFieldNames);
  ASSERT_EQ(blobBack.KeyFieldValues.size(), 1u);

  TSemTableIDsQuery ids{"Здания", true}, idsBack;
  S::SemTableIDsQueryFromBson(Reload2(S::SemTableIDsQueryToBson(ids)), idsBack);
  EXPECT_EQ(idsBack.TableName, "Здания");
  EXPECT_TRUE(idsBack.IsOneToOne);

  // A required array that is missing raises; what was read before it stays read.
  TRef<IBSONObject> noTables = S::SemTablesQueryToBson(query);
  // The owner ID is replaced with a new value, so its arrival in the target shows that the reader
  // got past it before failing on "Tables".
  noTables->Remove("Tables");
  noTables->Remove("TablesOwnerID");
  noTables->AddString("TablesOwnerID", "000100000003");
  // target starts as a copy of query, so anything left unread still shows the old values.
  TSemTablesQuery target = query;
  try {
    S::SemTablesQueryFromBson(noTables, target);
    ADD_FAILURE() << "no error";
  } catch (const EKorvanBsonError& e) {
    EXPECT_NE(e.Message().find("Tables"), std::string::npos) << e.Message();
  }
  // The owner ID was read before the missing array raised and stays set.
  EXPECT_EQ(target.TablesOwnerID, StrToTID("000100000003"));
  // Scalar keys left out read as their null values.
  TRef<IBSONObject> doc = S::SemTablesQueryToBson(query);
  doc->Remove("TablesOwnerID");
  doc->Remove("SelectNotNull");
  S::SemTablesQueryFromBson(doc, target);
  // A missing owner ID reads as the ID parsed from empty text.
  EXPECT_EQ(target.TablesOwnerID, StrToTID(""));
  EXPECT_EQ(target.SelectNotNullLongValues, SelectNotNullLongValues_NotLoadedSignature);
  // ObjectIDs is still present in this document, so it is read normally.
  EXPECT_EQ(target.ObjectIDs, query.ObjectIDs);
  // The long-value mode is taken as it stands, in its byte.
  for (const auto& [stored, mode] : {std::pair{2, 2}, {258, 2}, {-1, 255}}) {
    doc = S::SemTablesQueryToBson(query);
    doc->Remove("SelectNotNull");
    doc->AddInteger("SelectNotNull", stored);
    S::SemTablesQueryFromBson(doc, back);
    EXPECT_EQ(back.SelectNotNullLongValues, mode) << stored;
  }
  TRef<IBSONObject> blobDoc = S::SemTableBlobQueryToBson(blob);
  blobDoc->Remove("KeyValues");
  // The blob query's "KeyValues" array is required, so removing it raises.
  EXPECT_THROW(S::SemTableBlobQueryFromBson(blobDoc, blobBack), EKorvanBsonError);
}

}  // namespace

namespace {

TEST(SimpleTypeBSON, PointListRoundTripAndBadItems) {
  TDPointList list;
  list.Closed = true;
  list.AddPoint(TDPoint{1, 2});
  list.AddPoint(TDPoint{-3.5, 4});
  // The list is written with its Closed flag and a "Points" array of point documents.
  TRef<IBSONObject> doc = TSimpleTypeBSONSerializer::TDPointListToBSON(list);
  const std::unique_ptr<TDPointList> back =
      TSimpleTypeBSONSerializer::TDPointListFromBSON(TBSON::BSONObjectFromBytes(TBSON::BSONObjectToBytes(doc)));
  EXPECT_TRUE(back->IsEqual(list));
  EXPECT_TRUE(back->Closed);

  doc->Values("Points")->AsBSONArray()->Items(1)->AsBSONObject()->Remove("Y");
  // A point missing "Y" reads it as 0 instead of raising.
  EXPECT_DOUBLE_EQ(TSimpleTypeBSONSerializer::TDPointListFromBSON(doc)->GetPoint(1).Y, 0);
  // The appended integer becomes item 2, which is not a document.
  doc->Values("Points")->AsBSONArray()->AddInteger(7);
  try {
    TSimpleTypeBSONSerializer::TDPointListFromBSON(doc);
    FAIL();
  } catch (const EKorvanBsonError& e) {
    // The error names the position of the bad item, "item 2".
    EXPECT_NE(e.Message().find("item 2"), std::string::npos) << e.Message();
  }
  doc->Remove("Points");
  // Without "Points" the list cannot be read and raises.
  EXPECT_THROW(TSimpleTypeBSONSerializer::TDPointListFromBSON(doc), EKorvanBsonError);
}

}  // namespace

namespace {

TEST(StringSerializer, PainterKindsFormatKindsLayoutAndModuleTypes) {
  // Painter data kinds have fixed texts for known IDs; unlike most lists, an unknown ID or text
  // raises instead of falling back to a default.
  EXPECT_EQ(TStringSerializer::TPainterDataTypeIDToString(2), "Text");
  EXPECT_EQ(TStringSerializer::TPainterDataTypeIDFromString("Symbol"), 3);
  EXPECT_THROW(TStringSerializer::TPainterDataTypeIDToString(4), EKorvanBsonError);
  try {
    TStringSerializer::TPainterDataTypeIDFromString("std");
    FAIL();
  } catch (const EKorvanBsonError& e) {
    // The message names the unknown text, here "std".
    EXPECT_EQ(e.Message(), "Типа PainterData std не существует");
  }
  // Every format kind below kFormatKindCount round trips, and 13 writes an empty text.
  for (int i = 0; i < kFormatKindCount; ++i)
    EXPECT_EQ(TStringSerializer::TFormatKindFromString(
                  TStringSerializer::TFormatKindToString(static_cast<TFormatKind>(i))), i);
  EXPECT_EQ(TStringSerializer::TFormatKindToString(static_cast<TFormatKind>(13)), "");
  EXPECT_EQ(TStringSerializer::TLayoutItemTypeFromString("Script"), 1);
  // Module type 0 has no text, so it writes an empty one; other types round trip.
  EXPECT_EQ(TStringSerializer::ModuleTypeToString(0), "");
  EXPECT_EQ(TStringSerializer::ModuleTypeFromString(TStringSerializer::ModuleTypeToString(4)), 4);
  // "ScriptData" reads as module type 1.
  EXPECT_EQ(TStringSerializer::ModuleTypeFromString("ScriptData"), 1);
}

}  // namespace
