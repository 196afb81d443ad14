/*
 * These tests check the painter, style and modifier metadata classes. They cover XML round trips
 * for each painter kind, how a painter reacts when an element is bad part way through, and how
 * text flags and style flags are encoded. They also cover value copying, equality and clearing,
 * and how a field modifier picks a range for a value. Painters pass through
 * `TPainterDataList::SaveToXML` and `LoadFromXML`, using the local helpers `PainterListXml` and
 * `ElementOf` to move between a list and its text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "KorvanLib/Images/KorvanData.GridFigureData.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "tests/KorvanLib/Model/MessageOf.h"
#include "tests/support/PackedFields.h"

namespace {

// Saves the whole list under a "Painters" root and returns the document text, so two lists can be
// compared as strings.
std::string PainterListXml(const TPainterDataList& aList) {
  TXmlDocument document;
  TXmlElement root = document.CreateDocumentElement("Painters");
  aList.SaveToXML(root);
  return document.XML();
}

// The caller owns the document. The returned root is read from it, so each test keeps that
// document in scope while it uses the element.
TXmlElement ElementOf(TXmlDocument& aDocument, const std::string& aText) {
  aDocument.LoadXML(aText);
  return aDocument.DocumentElement();
}

// One parameter of the round-trip suite: a readable name and a factory that builds a fresh painter
// for each run.
struct TPainterCase {
  const char* FName;
  std::function<TRef<TPainterData>()> FMake;
};

// Lets googletest print a parameter by its name rather than as raw bytes.
void PrintTo(const TPainterCase& aCase, std::ostream* aStream) { *aStream << aCase.FName; }

// Sets every base field to a non-default value. Enabled is false against the default true, and
// VisibleMax has a fraction, so a dropped field or a rounded value shows up after a round trip.
void SetBase(TPainterData& aPainter, const char* aCaption) {
  aPainter.SetID(TBinId{0x12, 0xAB});
  aPainter.SetName(aCaption);
  aPainter.SetVisibleMin(500);
  aPainter.SetVisibleMax(25000.5);
  aPainter.SetEnabled(false);
}

const TPainterCase PainterCases[] = {
    {"Standard",
     [] {
       TRef<TStdPainterData> p = MakeRef<TStdPainterData>();
       SetBase(*p, "Заливка");
       p->BrushAttrs = MakeBrushAttrs(bsDiagCross, 0x00FF00, 0x0000FF, 4);
       p->PenAttrs = MakePenAttrs(psDashDot, 0x123456, pmNotXor, 0.25, 2000);
       return TRef<TPainterData>(p.Get());
     }},
    {"Text",
     [] {
       TRef<TTextPainterData> p = MakeRef<TTextPainterData>();
       SetBase(*p, "Подпись");
       p->Text = "[CadNumber] \"кв.\" <1>";
       SetFontName(p->FontAttrs, "Courier New");
       p->FontAttrs.Style = fsUnderline;
       p->BackColor = 0x00FFFF;
       p->BrushAttrs = MakeBrushAttrs(bsSolid, 0xF0F8FF, 0, 0);
       p->PenAttrs = MakePenAttrs(psSolid, 0xFF, pmCopy, 0.1, 1);
       // Flags go through `SetFlags` last, after the separate fields, so the round trip checks the
       // packed value as stored.
       p->SetFlags(0x213);
       return TRef<TPainterData>(p.Get());
     }},
    {"TextDefaults",
     [] {
       // Only the ID is set, so this case checks that a text painter with all defaults still
       // writes and reads back unchanged.
       TRef<TTextPainterData> p = MakeRef<TTextPainterData>();
       p->SetID(TBinId{1, 1});
       return TRef<TPainterData>(p.Get());
     }},
    {"Symbol",
     [] {
       TRef<TSymbolPainterData> p = MakeRef<TSymbolPainterData>();
       SetBase(*p, "Знак");
       p->SetPaintMethod(ppmVertexLast);
       p->SetPictureZoomScale(2500);
       p->Picture().Margins = {-1, -1, 1, 1};
       TRef<TEllipseFigureData> circle = MakeRef<TEllipseFigureData>();
       circle->FRect = {-0.5, -0.5, 0.5, 0.5};
       p->Picture().Add(circle.Get());
       TRef<TTextFigureData> text = MakeRef<TTextFigureData>();
       text->FText = {"Т"};
       p->Picture().Add(text.Get());
       // Three figure kinds, including a default grid figure, make the picture's child elements
       // take part in the round trip.
       p->Picture().Add(MakeRef<TGridFigureData>().Get());
       return TRef<TPainterData>(p.Get());
     }},
};

class PainterRoundTrip : public testing::TestWithParam<TPainterCase> {};

// Each painter kind read back from its XML is equal, has its own id again and writes the same text.
TEST_P(PainterRoundTrip, ReadsBackEqual) {
  TPainterDataList list;
  TRef<TPainterData> painter = GetParam().FMake();
  list.Add(painter.Get());
  // A second, default painter checks that the list keeps order and count, not just a single item.
  list.Add(MakeRef<TStdPainterData>().Get());
  const std::string text = PainterListXml(list);

  TXmlDocument document;
  TPainterDataList back;
  // A fresh document is used for reading, so nothing from the written one carries over.
  back.LoadFromXML(ElementOf(document, text));
  ASSERT_EQ(back.Count(), 2);
  // Equality is tested in both directions because `IsEqual` is called on either side and each side
  // could compare a different set of fields.
  EXPECT_TRUE(back.IsEqual(&list));
  EXPECT_TRUE(list.IsEqual(&back));
  EXPECT_EQ(back.GetItem(0)->TypeID(), painter->TypeID());
  EXPECT_EQ(back.GetItem(0)->ID(), painter->ID());
  // Writing the read list again must give the exact text, which catches fields that read back
  // equal but are written differently.
  EXPECT_EQ(PainterListXml(back), text);
}

// The fourth argument names each instance after `FName`, so a failure reports the painter kind.
INSTANTIATE_TEST_SUITE_P(Kinds, PainterRoundTrip, testing::ValuesIn(PainterCases),
                         [](const testing::TestParamInfo<TPainterCase>& anInfo) { return anInfo.param.FName; });

// Checks the attribute order of a default standard painter: type first, an empty ID for the
// default id, Caption third and Enabled sixth.
TEST(Painters, BaseXmlFormAndDefaults) {
  TRef<TStdPainterData> painter = MakeRef<TStdPainterData>();
  TXmlElement element = painter->ToXml();
  EXPECT_EQ(element.NodeName(), "Painter");
  const auto attributes = element.Attributes();
  ASSERT_GE(attributes.size(), 6u);
  EXPECT_EQ(attributes[0], (std::pair<std::string, std::string>{"type", "std"}));
  EXPECT_EQ(attributes[1], (std::pair<std::string, std::string>{"ID", ""}));
  EXPECT_EQ(attributes[2].first, "Caption");
  EXPECT_EQ(attributes[5], (std::pair<std::string, std::string>{"Enabled", "1"}));

  TXmlDocument document;
  // The type is written here as "STD", so `CreatePainter` must accept it whatever its case. The ID
  // text "0001000000FF" must read back as `TBinId{1, 0xFF}`.
  TRef<TPainterData> read = TPainterData::CreatePainter(ElementOf(document, "<Painter type=\"STD\" ID=\"0001000000FF\"/>"));
  ASSERT_TRUE(read);
  // `CreatePainter` only picks the class from the type. Its fields are read by a separate
  // `LoadFromXML` call.
  read->LoadFromXML(document.DocumentElement());
  EXPECT_EQ(read->Name(), "Метод отображения");
  EXPECT_TRUE(read->Enabled());
  EXPECT_EQ(read->ID(), (TBinId{1, 0xFF}));
  EXPECT_EQ(read->ObjectType(), kotPainter);
  auto* std = static_cast<TStdPainterData*>(read.Get());
  EXPECT_TRUE(SamePenAttrs(std->PenAttrs, InitPenAttrs()));
  EXPECT_TRUE(SameBrushAttrs(std->BrushAttrs, InitBrushAttrs()));
}

// A painter reads its element field by field: a bad element raises and what was read before it stays.
TEST(Painters, BadElementsRaiseAndKeepWhatWasReadBeforeThem) {
  // Each case gives the expected message fragment, plus the caption and Enabled that a painter
  // named "kept" has after the throw. These show which attributes were read before the failing
  // one.
  struct TCase {
    const char* FXml;
    const char* FMessage;
    const char* FName;  // the caption after the failure
    bool FEnabled;      // Enabled after the failure
  } cases[] = {
      {"<Painter type=\"std\" Caption=\"C\" Enabled=\"0\"/>", "Не задан атрибут \"ID\"", "kept", true},
      {"<Painter type=\"std\" ID=\"12\" Caption=\"C\"/>", "Invalid identifier: [12]", "kept", true},
      {"<Painter type=\"text\" ID=\"\" Enabled=\"0\"/>", "Не задан атрибут \"Text\"", "Метод отображения", false},
      {"<Painter type=\"symbol\" ID=\"\" Caption=\"C\"/>", "Не найден атрибут \"PaintMethod\"", "C", true},
      {"<Painter type=\"text\" ID=\"\" Text=\"a\" HAlign=\"Middle\"/>", "", "Метод отображения", true},
      {"<Painter type=\"text\" ID=\"\" Caption=\"C\" Text=\"a\" BackColor=\"Red\"/>",
       "Can't convert string <Red> to color", "C", true},
      {"<Painter type=\"symbol\" ID=\"\" Caption=\"C\" PaintMethod=\"Fill\"><Drawing X1=\"0\"/></Painter>",
       "Не задан атрибут", "C", true},
  };
  // A missing or bad ID leaves "kept", so the ID is read first. A text painter with no Caption
  // falls back to the default caption and reads Enabled 0 before it fails on Text. A symbol
  // painter has its caption read before PaintMethod. An empty fragment matches any message, so
  // that case only checks that some exception was raised.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FXml);
    TXmlDocument document;
    TXmlElement element = ElementOf(document, c.FXml);
    TRef<TPainterData> painter = TPainterData::CreatePainter(element);
    ASSERT_TRUE(painter);
    painter->SetName("kept");
    const std::string message = MessageOf([&] { painter->LoadFromXML(element); });
    // `MessageOf` returns "<no exception>" when the call does not throw, so this line makes sure
    // every case throws.
    EXPECT_NE(message, "<no exception>");
    EXPECT_NE(message.find(c.FMessage), std::string::npos) << message;
    EXPECT_EQ(painter->Name(), c.FName);
    EXPECT_EQ(painter->Enabled(), c.FEnabled);
  }
  // The text and the flags read before a bad alignment stay.
  TXmlDocument textDocument;
  TRef<TTextPainterData> text = MakeRef<TTextPainterData>();
  // 0x202 is set in advance. The later 0x21 shows that loading rebuilds the flags from the
  // attributes read so far, instead of merging them with the old value.
  text->SetFlags(0x202);
  EXPECT_THROW(text->LoadFromXML(ElementOf(textDocument, "<Painter type=\"text\" ID=\"\" Text=\"a\" Opaque=\"1\" "
                                                     "HAlign=\"right\" VAlign=\"Middle\"/>")),
               EXmlError);
  EXPECT_EQ(text->Text, "a");
  EXPECT_EQ(text->Flags(), 0x21);

  // The list is emptied first and a bad painter keeps those read before it; an unknown kind is passed over.
  TPainterDataList list;
  // A painter already in the list must be gone after loading, since `LoadFromXML` empties the list
  // first.
  list.Add(MakeRef<TTextPainterData>().Get());
  TXmlDocument document;
  EXPECT_THROW(list.LoadFromXML(ElementOf(document, "<P><Painter type=\"std\" ID=\"\"/><Painter type=\"std\"/></P>")),
               EXmlError);
  // The first std painter has an empty ID and loads. The second has no ID and throws, leaving just
  // one item.
  ASSERT_EQ(list.Count(), 1);
  EXPECT_NE(dynamic_cast<TStdPainterData*>(list.GetItem(0)), nullptr);
  // "raster" is skipped with no error. "Symbol" with a capital letter and "arrow" in lower case
  // are still accepted, and a symbol with no child elements gets an empty picture.
  list.LoadFromXML(ElementOf(document, "<P><Painter type=\"raster\"/><Painter type=\"Symbol\" ID=\"\" "
                                       "PaintMethod=\"arrow\"/></P>"));
  ASSERT_EQ(list.Count(), 1);
  auto* symbol = dynamic_cast<TSymbolPainterData*>(list.GetItem(0));
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->PaintMethod(), ppmArrow);
  EXPECT_EQ(symbol->Picture().Count(), 0);

  // Numeric type 4 is rejected with a message, while 3 creates a symbol painter.
  EXPECT_EQ(MessageOf([] { TPainterDataList::CreatePainter(4); }), "Unknown painter type <4>");
  EXPECT_EQ(TPainterDataList::CreatePainter(3)->PainterType(), "symbol");
}

// A paint method beyond the table (a binary stream holds any byte) is written with the first name.
TEST(Painters, PaintMethodBeyondTheTableWritesTheFirstName) {
  TRef<TSymbolPainterData> symbol = MakeRef<TSymbolPainterData>();
  // Value 9 lies outside the paint-method names, yet `ToXml` still writes a name instead of
  // throwing.
  symbol->SetPaintMethod(static_cast<TPicturePaintMethod>(9));
  EXPECT_EQ(symbol->ToXml().GetAttr("PaintMethod"), "Symbol");
}

TEST(Painters, TextFlags) {
  TTextPainterData painter;
  // 0x31 sets Opaque, right and bottom alignment and clears UsePenAndBrush. The stored flags come
  // back as 0x21, so the 0x10 bit given here is not kept.
  painter.SetFlags(0x31);
  EXPECT_TRUE(painter.Opaque);
  EXPECT_FALSE(painter.UsePenAndBrush);
  EXPECT_EQ(painter.HorAlign, tpfHorRight);
  EXPECT_EQ(painter.VerAlign, tpfVerBottom);
  EXPECT_EQ(painter.Flags(), 0x21);
  // With 0x302 the vertical alignment becomes top and the flags read back as 0x202.
  painter.SetFlags(0x302);
  EXPECT_EQ(painter.VerAlign, tpfVerTop);
  EXPECT_EQ(painter.Flags(), 0x202);

  TXmlDocument document;
  TRef<TTextPainterData> read = MakeRef<TTextPainterData>();
  // Both alignment values are matched without regard to case. Centred on both axes gives 0x110.
  read->LoadFromXML(ElementOf(document, "<Painter ID=\"\" Text=\"x\" HAlign=\"CENTER\" VAlign=\"center\"/>"));
  EXPECT_EQ(read->Flags(), 0x110);

  // UsePenAndBrush is written as "0" once cleared. The default back colour is written as "white",
  // and the alignment is written in its canonical case, "Center".
  read->UsePenAndBrush = false;
  TXmlElement element = read->ToXml();
  EXPECT_EQ(element.GetAttr("UsePenAndBrush"), "0");
  EXPECT_EQ(element.GetAttr("BackColor"), "white");
  EXPECT_EQ(element.GetAttr("HAlign"), "Center");
}

TEST(Painters, EqualityAndCopy) {
  TRef<TStdPainterData> a = MakeRef<TStdPainterData>();
  TRef<TStdPainterData> b = MakeRef<TStdPainterData>();
  a->SetID(TBinId{1, 2});
  EXPECT_TRUE(a->IsEqual(b.Get())); // the painter's own id is not compared
  TRef<TTextPainterData> text = MakeRef<TTextPainterData>();
  EXPECT_FALSE(text->IsEqual(a.Get()));
  EXPECT_FALSE(a->IsEqual(text.Get()));
  // Assigning a text painter to a std painter throws `EInvalidCast` instead of copying the common
  // base fields.
  EXPECT_THROW(MakeRef<TStdPainterData>()->Assign(text.Get()), EInvalidCast);

  a->SetVisibleMax(100);
  a->PenAttrs.Width = 3;
  a->Clear(); // leaves painter fields
  EXPECT_EQ(a->VisibleMax(), 100);
  EXPECT_EQ(Unpacked(a->PenAttrs.Width), 3);
  EXPECT_EQ(a->ID(), (TBinId{1, 2}));

  // Unlike `IsEqual`, `Clone` keeps the ID.
  TRef<TPainterData> clone = a->Clone();
  EXPECT_TRUE(clone->IsEqual(a.Get()));
  EXPECT_EQ(clone->ID(), (TBinId{1, 2}));

  // A symbol's copy owns its own picture.
  TRef<TSymbolPainterData> symbol = MakeRef<TSymbolPainterData>();
  symbol->Picture().Add(MakeRef<TRectFigureData>().Get());
  TRef<TPainterData> symbolCopy = symbol->Clone();
  // The original's figure is deleted after cloning. The clone still holds one, so `Clone` copied
  // the picture instead of sharing it.
  symbol->Picture().Delete(0);
  EXPECT_EQ(static_cast<TSymbolPainterData*>(symbolCopy.Get())->Picture().Count(), 1);
  EXPECT_FALSE(symbolCopy->IsEqual(symbol.Get()));
  // Self-assignment must run without throwing or emptying the picture.
  symbol->Assign(symbol.Get());
}

TEST(StyleInfo, FlagsAndCreationAttributes) {
  TRef<TStyleData> style = MakeRef<TStyleData>();
  // A style's own info starts with flags 1 and `MinPointCount` 1, while a standalone `TStyleInfo`
  // starts at 0, and `Clear` brings it back to 0.
  EXPECT_EQ(style->StyleInfo().GetFlags(), 1);
  EXPECT_EQ(style->StyleInfo().MinPointCount, 1);
  TStyleInfo info;
  EXPECT_EQ(info.MinPointCount, 0);
  info.MinPointCount = 5;
  info.Clear();
  EXPECT_EQ(info.MinPointCount, 0);

  // 0x13E clears all four Booleans and sets the order to after-all. The flags read back as 0x3E,
  // so the 0x100 bit is not kept.
  info.SetFromFlags(0x13E);
  EXPECT_FALSE(info.DefineGeometry);
  EXPECT_FALSE(info.CreationMenu);
  EXPECT_FALSE(info.AddShapeMenu);
  EXPECT_FALSE(info.ChangeStyleMenu);
  EXPECT_EQ(info.PaintOrder, poAfterAll);
  EXPECT_EQ(info.GetFlags(), 0x3E);

  // An unknown paint order fails the internal check after the Booleans were set; the order stays.
  EXPECT_EQ(MessageOf([&] { info.SetFromFlags(0x41); }).rfind("Unknown paint order (KorvanData.MetaData.cpp, line ", 0), 0u);
  // These Booleans were set by the failing 0x41 call, so `SetFromFlags` assigns them before it
  // checks the paint order.
  EXPECT_TRUE(info.DefineGeometry);
  EXPECT_TRUE(info.CreationMenu);
  EXPECT_TRUE(info.AddShapeMenu);
  EXPECT_TRUE(info.ChangeStyleMenu);
  EXPECT_EQ(info.PaintOrder, poAfterAll);
  // 0xFE fails the same check. `GetFlags` still gives 0x3E afterwards, so the earlier order and
  // Booleans are intact.
  EXPECT_THROW(info.SetFromFlags(0xFE), EAssertionFailed);
  EXPECT_EQ(info.GetFlags(), 0x3E);

  info.CreationStartingEdge = seArc;
  info.CreationClosingEdge = ceLine;
  info.CreationClosingOrtho = true;
  info.MinPointCount = -3;
  info.MaxPointCount = 32767;
  // `seArc` maps to `ctArcTo` and `ceLine` to `ctLineTo`. Ortho stays false, and the counts pass
  // through when they fit in 16 signed bits (-3 and 32767).
  const TCreateAttrs attrs = info.GetCreateAttrs();
  EXPECT_EQ(attrs.LineType, ctArcTo);
  EXPECT_EQ(attrs.ClosingType, ctLineTo);
  EXPECT_FALSE(attrs.Ortho);
  EXPECT_TRUE(attrs.ClosingOrtho);
  EXPECT_EQ(attrs.MinPointCount, -3);
  EXPECT_EQ(attrs.MaxPointCount, 32767);

  TStyleInfo back;
  back.SetFromCreateAttrs(attrs);
  EXPECT_EQ(back.GetCreateAttrs().LineType, ctArcTo);
  EXPECT_EQ(back.CreationClosingEdge, ceLine);
  EXPECT_EQ(back.MinPointCount, -3);
  back.SetFromLineType(ctMoveTo); // leaves the edge
  EXPECT_EQ(back.CreationStartingEdge, seArc);
  // `ctCloseByArc` reads back as `ctNone` from `GetClosingType`.
  back.SetFromClosingType(ctCloseByArc);
  EXPECT_EQ(back.GetClosingType(), ctNone);

  // Counts outside 16 bits are refused, not wrapped.
  for (int32_t count : {32768, -32769, 70000}) {
    // 32768, -32769 and 70000 each lie outside -32768..32767, so `GetCreateAttrs` throws instead
    // of truncating.
    info.MaxPointCount = count;
    EXPECT_THROW(info.GetCreateAttrs(), EKorvanException) << count;
  }
}

TEST(Styles, ValueOperations) {
  TRef<TStyleData> style = MakeRef<TStyleData>();
  style->SetName("Граница");
  style->StyleInfo().GeometryType = gtLine;
  TRef<TTextPainterData> painter = MakeRef<TTextPainterData>();
  painter->Text = "A";
  style->Painters().Add(painter.Get());

  TRef<TStyleData> copy = MakeRef<TStyleData>();
  // `Assign` clones each painter, so the copy holds a new object with equal fields.
  copy->Assign(style.Get());
  EXPECT_TRUE(copy->IsEqual(style.Get()));
  ASSERT_EQ(copy->Painters().Count(), 1);
  EXPECT_NE(copy->Painters().GetItem(0), painter.Get()); // cloned
  painter->Text = "B";
  // Changing the original's painter after the copy breaks equality, which shows the copy is
  // independent.
  EXPECT_FALSE(copy->IsEqual(style.Get()));

  copy->StyleInfo().IsArcsEnabled = false;
  // `Clear` empties the painters and resets the info to a style's defaults: arcs enabled,
  // `MinPointCount` 1 and an unknown geometry type.
  copy->Clear();
  EXPECT_EQ(copy->Painters().Count(), 0);
  EXPECT_TRUE(copy->StyleInfo().IsArcsEnabled);
  EXPECT_EQ(copy->StyleInfo().MinPointCount, 1);
  EXPECT_EQ(copy->StyleInfo().GeometryType, gtUnknown);

  // Self-assignment, at both the style and the list level, must keep the very same painter object.
  // The count of 2 is the local reference plus the list's.
  style->Assign(style.Get());
  style->Painters().Assign(&style->Painters());
  ASSERT_EQ(style->Painters().Count(), 1);
  EXPECT_EQ(style->Painters().GetItem(0), painter.Get());
  EXPECT_EQ(painter->RefCount(), 2);
}

TEST(Modifiers, PainterModifierLists) {
  // The list is built with an owner ID string. Each item made through it gets the owner ID passed
  // to `CreatePainter`, a default caption and the numeric type.
  TPainterModifierDataList list("000100000002", true);
  TPainterModifierData* first = list.CreatePainter("0001000000AA", 2);
  EXPECT_EQ(first->Caption(), "Новый метод рисования");
  EXPECT_EQ(first->OwnerID(), "0001000000AA");
  EXPECT_EQ(first->PainterType(), 2);
  TPainterModifierData* second = list.CreatePainter("0001000000AA", 3);
  second->SetCaption("Знак");
  EXPECT_NE(first->ID(), second->ID());
  EXPECT_EQ(list.FindByID(second->ID()), second);
  // `FindByName` needs both the type and the exact name. A different type or a lower-case first
  // letter finds nothing.
  EXPECT_EQ(list.FindByName(3, "Знак"), second);
  EXPECT_EQ(list.FindByName(2, "Знак"), nullptr);
  EXPECT_EQ(list.FindByName(3, "знак"), nullptr);

  TPainterModifierDataList copy("0001000000BB", true);
  // The copied items keep their IDs, but take the target list's own owner ID and are new objects.
  copy.Assign(&list);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.GetItem(1)->ID(), second->ID());
  EXPECT_EQ(copy.GetItem(1)->OwnerID(), "0001000000BB");
  EXPECT_NE(copy.GetItem(1), second);

  list.Assign(&list);
  EXPECT_EQ(list.Count(), 2);
  // Items are deleted by type and name, or by ID. The copy still has 2 items, so it shares nothing
  // with this list.
  list.DeleteByName(3, "Знак");
  EXPECT_EQ(list.Count(), 1);
  list.Delete(first->ID());
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(copy.Count(), 2);
}

TEST(Modifiers, CopiesShareTheirRanges) {
  TRef<TFieldPainterModifierData> modifier = MakeRef<TFieldPainterModifierData>();
  modifier->SetName("По площади");
  modifier->SetStyleID(StrToTID("000100000001"));
  modifier->SetFieldID("AREA");
  modifier->SetDiapazonType(fdtFloat);
  TRef<TDiapazonPainterModifierData> range = MakeRef<TDiapazonPainterModifierData>();
  range->Diapazon().Caption = "до 10";
  range->Diapazon().Value = TVariant(10.0);
  range->Modifiers().CreatePainter("", 1)->SetModifications("Color=red");
  modifier->Modifiers().Add(range.Get());

  TRef<TFieldPainterModifierData> copy = MakeRef<TFieldPainterModifierData>();
  // For a field painter modifier, `Assign` copies the style ID, field ID and range type but shares
  // the range objects. The count of 3 is the local reference plus one per list.
  copy->Assign(modifier.Get());
  EXPECT_EQ(copy->StyleID().Text(), "000100000001");
  EXPECT_EQ(copy->FieldID(), "AREA");
  EXPECT_EQ(copy->DiapazonType(), fdtFloat);
  ASSERT_EQ(copy->Modifiers().Count(), 1);
  EXPECT_EQ(copy->Modifiers().GetItem(0), range.Get());
  EXPECT_EQ(range->RefCount(), 3);
  // Emptying one list leaves the range whole in the other.
  copy->Modifiers().Clear();
  // Clearing the copy drops only its reference. The range and its nested painter modifier stay
  // intact in the original.
  EXPECT_EQ(range->RefCount(), 2);
  EXPECT_EQ(range->Modifiers().GetItem(0)->Modifications(), "Color=red");

  // Self-assignment keeps the one shared range. Index 1 and index -1 both throw
  // `EArgumentOutOfRangeException`.
  modifier->Modifiers().Assign(&modifier->Modifiers());
  ASSERT_EQ(modifier->Modifiers().Count(), 1);
  EXPECT_EQ(modifier->Modifiers().GetItem(0), range.Get());
  EXPECT_THROW(modifier->Modifiers().GetItem(1), EArgumentOutOfRangeException);
  EXPECT_THROW(modifier->Modifiers().GetItem(-1), EArgumentOutOfRangeException);

  // The style modifier's copy holds new items owned by its own list.
  TRef<TStyleModifierData> style = MakeRef<TStyleModifierData>();
  // Unlike range lists, the style modifier's copy holds new items with the same IDs. Their owner
  // ID is empty, not the one given at creation.
  style->Modifiers().CreatePainter("000100000001", 1);
  TRef<TStyleModifierData> styleCopy = MakeRef<TStyleModifierData>();
  styleCopy->Assign(style.Get());
  ASSERT_EQ(styleCopy->Modifiers().Count(), 1);
  EXPECT_EQ(styleCopy->Modifiers().GetItem(0)->ID(), style->Modifiers().GetItem(0)->ID());
  EXPECT_EQ(styleCopy->Modifiers().GetItem(0)->OwnerID(), "");

  // Modifiers compare as named objects; Assign needs the same class.
  EXPECT_TRUE(MakeRef<TFieldModifierData>()->IsEqual(MakeRef<TStyleModifierData>().Get()));
  // A style modifier cannot take a field painter modifier's values: `Assign` throws
  // `EInvalidCast`.
  EXPECT_THROW(styleCopy->Assign(copy.Get()), EInvalidCast);
  TRef<TFieldModifierData> field = MakeRef<TFieldModifierData>();
  field->SetHiddenFlag(hfHidden);
  field->SetFieldCaption("Площадь");
  TRef<TFieldModifierData> fieldCopy = MakeRef<TFieldModifierData>();
  fieldCopy->Assign(field.Get());
  EXPECT_EQ(fieldCopy->HiddenFlag(), hfHidden);
  EXPECT_EQ(fieldCopy->FieldCaption(), "Площадь");
  // The copy keeps the hidden flag and field caption, and reports the field-modifier object type.
  EXPECT_EQ(TMetaObjectData::TryGetKorvanObjectType(fieldCopy.Get()), kotFieldModifier);
}

TEST(Modifiers, RangeLookup) {
  struct TCase {
    const char* FName;
    TFieldDiapazonType FType;
    std::vector<TVariant> FRanges;
    TVariant FValue;
    int FExpected; // index of the range, -1 for none
  } cases[] = {
      {"float inside", fdtFloat, {10, 20, 30}, 15, 1},
      {"float on a bound", fdtFloat, {10, 20, 30}, 20.0, 1},
      {"float above all", fdtFloat, {10, 20, 30}, 50, 2},
      {"float null", fdtFloat, {10, 20, 30}, TVariant::Null(), 0},
      {"float text value", fdtFloat, {10, 20, 30}, "25", 2},
      {"float skips null bounds", fdtFloat, {TVariant::Null(), 20, 30}, 5, 1},
      {"float text bounds compare as numbers", fdtFloat, {"10", "20", "30"}, 15, 1},
      {"float empty", fdtFloat, {}, 5, -1},
      {"ref book", fdtRefBook, {TVariant::Null(), "Жилой", "Нежилой"}, "нежилой", 2},
      {"ref book none", fdtRefBook, {"Жилой"}, "Иной", -1},
      {"ref book null", fdtRefBook, {TVariant::Null(), ""}, TVariant::Null(), 1},
      {"boolean null", fdtBoolean, {1, 2, 3}, TVariant::Null(), 0},
      {"boolean false", fdtBoolean, {1, 2, 3}, false, 1},
      {"boolean true", fdtBoolean, {1, 2, 3}, true, 2},
      {"boolean two ranges", fdtBoolean, {1, 2}, true, -1},
      {"string empty", fdtString, {1, 2}, "", 0},
      {"string text", fdtString, {1, 2}, "x", 1},
      {"string three ranges", fdtString, {1, 2, 3}, "x", -1},
      {"none", fdtNone, {1, 2}, 1, -1},
  };
  // For floats, the result is the first range whose bound is at or above the value, or the last
  // range when the value is above all. 20 picks bound 20, 50 picks the last, null picks index 0
  // and null bounds are skipped. Text values and bounds compare as numbers. Reference-book values
  // match without regard to case. A Boolean needs exactly three ranges (null, false, true) and a
  // string exactly two (empty, other), or nothing is found.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    TRef<TFieldPainterModifierData> modifier = MakeRef<TFieldPainterModifierData>();
    modifier->SetDiapazonType(c.FType);
    for (const TVariant& value : c.FRanges) {
      TRef<TDiapazonPainterModifierData> range = MakeRef<TDiapazonPainterModifierData>();
      range->Diapazon().Value = value;
      modifier->Modifiers().Add(range.Get());
    }
    // `FExpected` of -1 means no range is found and the result is null.
    TDiapazonPainterModifierData* found = modifier->GetDiapazon(c.FValue);
    EXPECT_EQ(found, c.FExpected < 0 ? nullptr : modifier->Modifiers().GetItem(c.FExpected));
  }
  // A bound that is no number cannot be compared with one.
  TRef<TFieldPainterModifierData> modifier = MakeRef<TFieldPainterModifierData>();
  modifier->SetDiapazonType(fdtFloat);
  for (const TVariant& value : {TVariant("abc"), TVariant(30)}) {
    TRef<TDiapazonPainterModifierData> range = MakeRef<TDiapazonPainterModifierData>();
    range->Diapazon().Value = value;
    modifier->Modifiers().Add(range.Get());
  }
  // The bound "abc" cannot be turned into a number, so comparing the value 5 with it throws
  // `EVariantTypeCastError`.
  EXPECT_THROW(modifier->GetDiapazon(5), EVariantTypeCastError);
}

} // namespace
