/*
 * Converts drawing attributes, geometry, variant values and query records to and from BSON
 * documents, and enum values to and from their text names. The BsonRead helpers at the top are the
 * shared reading layer. The Need* forms fail with EKorvanBsonError when a key is missing or holds
 * the wrong BSON type. The *At forms read whatever value the document yields under the key.
 * TStringSerializer maps ordinals to names through fixed name tables, and
 * TSimpleTypeBSONSerializer builds on it, writing enum fields as names and nested records as
 * sub-documents. Each ToBSON method has a FromBSON partner that reads the same keys, so a key
 * renamed in one must be renamed in the other, and VariantFromBson also accepts several older
 * layouts.
 */
#include "KorvanLib/Bson/KorvanData.HelperBSONSerializers.h"
#include "KorvanLib/Bson/KorvanData.BSONReaders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/text/CodePages.h"

namespace BsonRead {

// Throws EKorvanBsonError with the key in quotes before the reason, e.g. BSON key "Style":
// missing. Every failing check in this file goes through here or throws that same type directly.
[[noreturn]] void Fail(const std::string& aKey, const std::string& aWhat) {
  throw EKorvanBsonError("BSON key \"" + aKey + "\": " + aWhat);
}

// Checks in order: a null document, an absent key, then a BSON type code other than aType. Each
// fails with its own reason, and aTypeName only appears in the message. The value is returned only
// when all three checks pass.
TRef<IBSONValue> Need(const TRef<IBSONObject>& aDoc, const std::string& aKey, uint8_t aType, const char* aTypeName) {
  if (!aDoc) Fail(aKey, "no document to read");
  if (!aDoc->HasProperty(aKey)) Fail(aKey, "missing");
  TRef<IBSONValue> value = aDoc->Values(aKey);
  if (value->VType() != aType) Fail(aKey, std::string("expected ") + aTypeName);
  return value;
}

// Strict form: the key must hold an int32, and a value of another BSON type fails instead of being
// converted.
int32_t NeedInt(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  return Need(aDoc, aKey, kInt32, "int32")->AsInteger();
}

// Both bounds are inclusive: with 0..100 a stored 150 fails with "150 out of range 0..100", while
// 100 passes.
int32_t NeedIntIn(const TRef<IBSONObject>& aDoc, const std::string& aKey, int32_t aMin, int32_t aMax) {
  const int32_t value = NeedInt(aDoc, aKey);
  if (value < aMin || value > aMax)
    Fail(aKey, std::to_string(value) + " out of range " + std::to_string(aMin) + ".." + std::to_string(aMax));
  return value;
}

std::string NeedString(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  return Need(aDoc, aKey, kString, "string")->AsString();
}

TRef<IBSONObject> NeedObject(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  // The type code is checked first; the null test on the conversion is a second guard, so callers
  // never get a null document back.
  TRef<IBSONObject> result = Need(aDoc, aKey, kDocument, "document")->AsBSONObject();
  if (!result) Fail(aKey, "expected document");
  return result;
}

TRef<IBSONArray> NeedArray(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  // Same double check as NeedObject: type code first, then a null result of the conversion.
  TRef<IBSONArray> result = Need(aDoc, aKey, kArray, "array")->AsBSONArray();
  if (!result) Fail(aKey, "expected array");
  return result;
}

namespace {

// The value under aKey, the shared null value when it is absent.
TRef<IBSONValue> ValueAt(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  // Only the document is checked. An absent key yields the shared null value, so the As*
  // conversions below decide what a missing key reads as.
  if (!aDoc) Fail(aKey, "no document to read");
  return aDoc->Values(aKey);
}

} // namespace

// Lenient read: there is no presence or type check, and the value's own conversion decides the
// result.
int32_t IntAt(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  return ValueAt(aDoc, aKey)->AsInteger();
}

// Same inclusive range check as NeedIntIn, but on the lenient read, so an absent key is judged by
// what the null value converts to.
int32_t IntInAt(const TRef<IBSONObject>& aDoc, const std::string& aKey, int32_t aMin, int32_t aMax) {
  const int32_t value = IntAt(aDoc, aKey);
  if (value < aMin || value > aMax)
    Fail(aKey, std::to_string(value) + " out of range " + std::to_string(aMin) + ".." + std::to_string(aMax));
  return value;
}

double DoubleAt(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  return ValueAt(aDoc, aKey)->AsDouble();
}

std::string StringAt(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  return ValueAt(aDoc, aKey)->AsString();
}

bool BoolAt(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  return ValueAt(aDoc, aKey)->AsBoolean();
}

TGUID GuidAt(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  return ValueAt(aDoc, aKey)->AsGUID();
}

} // namespace BsonRead

using namespace BsonRead;

namespace {

// Limit handed to Utf8Left when a font name is read from a document.
constexpr size_t kFontNameCapacity = 64;

template <size_t N>
std::string TextOf(const std::array<std::string_view, N>& aNames, int aValue, int aDefault = 0) {
  // An ordinal outside 0..N-1 falls back to the entry at aDefault: TextOf(kPenStyles, 12) gives
  // "Solid", entry 0.
  return std::string(aValue >= 0 && static_cast<size_t>(aValue) < N ? aNames[aValue] : aNames[aDefault]);
}

// Case folding covers ASCII only: just A..Z are lowered by adding 32, so letters outside ASCII
// must match exactly.
bool SameText(std::string_view a, std::string_view b, bool anIgnoreCase) {
  if (!anIgnoreCase) return a == b;
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

// The value of the text, or aDefault for a text not in the list (documents of other writers may hold one).
template <typename T, size_t N>
T IndexOf(const std::array<std::string_view, N>& aNames, std::string_view aText, T aDefault,
          bool anIgnoreCase = false) {
  // Linear scan where the first match wins. The matching index is cast to T, so each table's order
  // must be the ordinal order of its enum.
  for (size_t i = 0; i < N; ++i)
    if (SameText(aNames[i], aText, anIgnoreCase)) return static_cast<T>(i);
  return aDefault;
}

using SV = std::string_view;
// Every table lists its names in the ordinal order of the value it names, so inserting or
// reordering an entry changes what stored texts read back as.
constexpr std::array<SV, 9> kPenStyles{"Solid", "Dash", "Dot", "DashDot", "DashDotDot", "Clear", "InsideFrame",
                                       "UserStyle", "Alternate"};
constexpr std::array<SV, 16> kPenModes{"Black",       "White",      "Nop",   "Not",    "Copy",  "NotCopy",
                                       "MergePenNot", "MaskPenNot", "MergeNotPen", "MaskNotPen", "Merge",
                                       "NotMerge",    "Mask",       "NotMask", "Xor", "NotXor"};
constexpr std::array<SV, 8> kBrushStyles{"Solid", "Clear", "Horizontal", "Vertical", "FDiagonal", "BDiagonal",
                                         "Cross", "DiagCross"};
constexpr std::array<SV, 3> kFontPitches{"Default", "Variable", "Fixed"};
// Bit positions, not ordinals: entry i names the flag 1 << i, so Bold is 1, Italic 2, Underline 4
// and StrikeOut 8.
constexpr std::array<SV, 4> kFontStyles{"Bold", "Italic", "Underline", "StrikeOut"};
constexpr std::array<SV, 9> kPaintMethods{"Single",      "Outline",    "Fill", "VertexIn", "VertexOut",
                                          "VertexFirst", "VertexLast", "Rect", "Arrow"};
constexpr std::array<SV, 4> kPaintOrders{"Normal", "AfterLayer", "AfterMap", "AfterAll"};
constexpr std::array<SV, 2> kStartingEdges{"Line", "Arc"};
constexpr std::array<SV, 3> kClosingEdges{"None", "Line", "Arc"};
constexpr std::array<SV, 3> kAlignments{"LeftJustify", "RightJustify", "Center"};
constexpr std::array<SV, 4> kTopologyReactions{"Prohibit", "Flexible", "Hard", "None"};
constexpr std::array<SV, 4> kTextOrientations{"LeftToRight", "RightToLeft", "TopToBottom", "BottomToTop"};
constexpr std::array<SV, 3> kPictureStretches{"None", "FitToBounds", "Proportional"};
// Shared by three horizontal-alignment types, which must therefore keep Left, Center, Right as
// ordinals 0, 1, 2.
constexpr std::array<SV, 3> kHorAligns{"Left", "Center", "Right"};
constexpr std::array<SV, 3> kVerAligns{"Bottom", "Center", "Top"};            // by TVerAlign ordinal
constexpr std::array<SV, 3> kTextPainterVerAligns{"Top", "Center", "Bottom"}; // by TextPainterVerAlign ordinal
// Same order as kVerAligns: Bottom is index 0 and Top index 2, the reverse of
// kTextPainterVerAligns.
constexpr std::array<SV, 3> kGridVerAligns{"Bottom", "Center", "Top"};
constexpr std::array<SV, 6> kGraphicTypes{"None", "Metafile", "Icon", "Bitmap", "JPEG", "PNG"};
constexpr std::array<SV, 2> kRasterSystems{"Classic", "Geodesic"};

// Pairs a figure code with its name, since figure codes are looked up by value instead of being
// used as table indices.
struct TFigureName {
  int32_t Code;
  SV Name;
};
// Searched by code or by name. The fallbacks for unknown codes and names are written out in the
// two functions below, as "Rect" and fcRect.
constexpr std::array<TFigureName, 8> kFigures{{{fcRect, "Rect"},
                                               {fcEllipse, "Ellipse"},
                                               {fcLine, "Line"},
                                               {fcPolygon, "Polygon"},
                                               {fcText, "Text"},
                                               {fcPicture, "Picture"},
                                               {fcGrid, "Grid"},
                                               {fcMap, "Map"}}};

}  // namespace

// TStringSerializer

// Texts by ordinal; a text not in the list reads as the value 0.
#define QEL_ENUM_TEXTS(Name, Type, Names)                                                                    \
  std::string TStringSerializer::Name##ToString(Type aValue) {                                               \
    return TextOf(Names, aValue);                                                                            \
  }                                                                                                          \
  Type TStringSerializer::Name##FromString(std::string_view aText) {                                         \
    return IndexOf<Type>(Names, aText, static_cast<Type>(0));                                                \
  }

// Each line expands to a ToString/FromString pair for one type over one table. Out-of-range values
// print as entry 0, and unknown texts read as value 0, compared case-sensitively. The last three
// lines share kHorAligns.
QEL_ENUM_TEXTS(TPenStyle, TPenStyleIndex, kPenStyles)
QEL_ENUM_TEXTS(TPenMode, TPenModeIndex, kPenModes)
QEL_ENUM_TEXTS(TBrushStyle, TBrushStyleIndex, kBrushStyles)
QEL_ENUM_TEXTS(TFontPitch, TFontPitchIndex, kFontPitches)
QEL_ENUM_TEXTS(TPicturePaintMethod, TPicturePaintMethod, kPaintMethods)
QEL_ENUM_TEXTS(TPaintOrder, TPaintOrder, kPaintOrders)
QEL_ENUM_TEXTS(TStartingEdge, TStartingEdge, kStartingEdges)
QEL_ENUM_TEXTS(TClosingEdge, TClosingEdge, kClosingEdges)
QEL_ENUM_TEXTS(TAlignment, TAlignment, kAlignments)
QEL_ENUM_TEXTS(TTextOrientation, TTextOrientation, kTextOrientations)
QEL_ENUM_TEXTS(TPictureStretch, TPictureStretch, kPictureStretches)
QEL_ENUM_TEXTS(THorAlign, THorAlign, kHorAligns)
QEL_ENUM_TEXTS(TVerAlign, TVerAlign, kVerAligns)
QEL_ENUM_TEXTS(TPictureGraphicType, TPictureGraphicType, kGraphicTypes)
QEL_ENUM_TEXTS(TOriginalRasterSystem, TOriginalRasterSystem, kRasterSystems)
QEL_ENUM_TEXTS(TextPainterHorAlign, TextPainterHorAlign, kHorAligns)
QEL_ENUM_TEXTS(TGridTextFormatHorAlign, TGridTextFormatHorAlign, kHorAligns)

#undef QEL_ENUM_TEXTS

std::string TStringSerializer::TFontStyleToString(TFontStyleFlag aValue) {
  // Only a single flag gets its own name. A value with several bits set, such as 3 (Bold and
  // Italic), or with no bits set prints as "Bold". The font writer below emits one text per set
  // bit instead.
  for (size_t i = 0; i < kFontStyles.size(); ++i)
    if (aValue == (1 << i)) return std::string(kFontStyles[i]);
  return std::string(kFontStyles[0]);
}

TFontStyleFlag TStringSerializer::TFontStyleFromString(std::string_view aText) {
  // An unknown text gives index 0, so it reads as the Bold flag 1, not as an empty style.
  return static_cast<TFontStyleFlag>(1 << IndexOf<int>(kFontStyles, aText, 0));
}

std::string TStringSerializer::ToString(TTopologyReaction aValue) {
  // Values past the end of the table print as an empty string rather than a default name.
  return aValue < kTopologyReactions.size() ? std::string(kTopologyReactions[aValue]) : std::string();
}

TTopologyReaction TStringSerializer::FromString(std::string_view aText) {
  // The only case-insensitive lookup in this file: "HARD" and "hard" both match "Hard", and an
  // unknown text reads as trNone.
  return IndexOf<TTopologyReaction>(kTopologyReactions, aText, trNone, true);
}

std::string TStringSerializer::TextPainterVerAlignToString(TextPainterVerAlign aValue) {
  // tpfVerTop serves as the fallback index into this table, so an out-of-range value prints the
  // entry at that ordinal.
  return TextOf(kTextPainterVerAligns, aValue, tpfVerTop);
}

TextPainterVerAlign TStringSerializer::TextPainterVerAlignFromString(std::string_view aText) {
  return IndexOf<TextPainterVerAlign>(kTextPainterVerAligns, aText, tpfVerTop);
}

std::string TStringSerializer::TGridTextFormatVerAlignToString(TGridTextFormatVerAlign aValue) {
  // As with the text painter, the default is the ordinal gtfVerTop, used as an index into
  // kGridVerAligns.
  return TextOf(kGridVerAligns, aValue, gtfVerTop);
}

TGridTextFormatVerAlign TStringSerializer::TGridTextFormatVerAlignFromString(std::string_view aText) {
  return IndexOf<TGridTextFormatVerAlign>(kGridVerAligns, aText, gtfVerTop);
}

// Matched by code, so figure codes need not be contiguous; an unknown code prints as "Rect".
std::string TStringSerializer::FigureCodeToString(int32_t aCode) {
  for (const auto& figure : kFigures)
    if (figure.Code == aCode) return std::string(figure.Name);
  return "Rect";
}

// Exact, case-sensitive match on the name; an unknown name reads as fcRect.
int32_t TStringSerializer::FigureCodeFromString(std::string_view aText) {
  for (const auto& figure : kFigures)
    if (figure.Name == aText) return figure.Code;
  return fcRect;
}

// TSimpleTypeBSONSerializer

TRef<IBSONObject> TSimpleTypeBSONSerializer::TIntPointToBSON(const TPoint& aPoint) {
  // Written as int32 fields X and Y, the keys TIntPointFromBSON reads back.
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  doc->AddInteger("X", aPoint.X);
  doc->AddInteger("Y", aPoint.Y);
  return doc;
}

void TSimpleTypeBSONSerializer::TIntPointFromBSON(const TRef<IBSONObject>& aDoc, TPoint& aPoint) {
  // Lenient reads: neither key is required, and what an absent one yields is up to the null
  // value's conversion.
  aPoint.X = IntAt(aDoc, "X");
  aPoint.Y = IntAt(aDoc, "Y");
}

TRef<IBSONObject> TSimpleTypeBSONSerializer::TDPointToBSON(const TDPoint& aPoint) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  doc->AddDouble("X", aPoint.X);
  doc->AddDouble("Y", aPoint.Y);
  return doc;
}

void TSimpleTypeBSONSerializer::TDPointFromBSON(const TRef<IBSONObject>& aDoc, TDPoint& aPoint) {
  aPoint.X = DoubleAt(aDoc, "X");
  aPoint.Y = DoubleAt(aDoc, "Y");
}

// Written as a plain three-item array rather than a document, so the item order X, Y, Convexity is
// itself the format.
TRef<IBSONArray> TSimpleTypeBSONSerializer::TDVertexToBSON(const TDVertex& aVertex) {
  TRef<IBSONArray> array = TBSON::CreateBSONArray();
  array->AddDouble(aVertex.X);
  array->AddDouble(aVertex.Y);
  array->AddDouble(aVertex.Convexity);
  return array;
}

// Items 0, 1 and 2: a shorter array raises the list's index error, an item of another kind the model's
// conversion error.
void TSimpleTypeBSONSerializer::TDVertexFromBSON(const TRef<IBSONArray>& anArray, TDVertex& aVertex) {
  if (!anArray) Fail("Vertex", "no array to read");
  // The values are gathered first and assigned only at the end, so aVertex is left unchanged when
  // any item read throws.
  double items[3];
  for (int32_t i = 0; i < 3; ++i) {
    TRef<IBSONValue> item = anArray->Items(i);
    items[i] = item->AsDouble();
  }
  aVertex = TDVertex{items[0], items[1], items[2]};
}

TRef<IBSONObject> TSimpleTypeBSONSerializer::TDRectToBSON(const TDRect& aRect) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  doc->AddDouble("X1", aRect.X1);
  doc->AddDouble("Y1", aRect.Y1);
  doc->AddDouble("X2", aRect.X2);
  doc->AddDouble("Y2", aRect.Y2);
  return doc;
}

void TSimpleTypeBSONSerializer::TDRectFromBSON(const TRef<IBSONObject>& aDoc, TDRect& aRect) {
  const double x1 = DoubleAt(aDoc, "X1"), y1 = DoubleAt(aDoc, "Y1");
  const double x2 = DoubleAt(aDoc, "X2"), y2 = DoubleAt(aDoc, "Y2");
  // Corners are normalized: a stored X1=5, X2=2 reads back as X1=2, X2=5, so the result has X1 <=
  // X2 and Y1 <= Y2 whatever order the document held.
  aRect = TDRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

TRef<IBSONObject> TSimpleTypeBSONSerializer::TColorToBSON(TColor aColor) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  // R is the low byte, G the next and B the third; bits above the third byte are not written. For
  // example 0x563412 writes R=0x12, G=0x34, B=0x56.
  doc->AddInteger("R", aColor & 0xFF);
  doc->AddInteger("G", (aColor >> 8) & 0xFF);
  doc->AddInteger("B", (aColor >> 16) & 0xFF);
  return doc;
}

void TSimpleTypeBSONSerializer::TColorFromBSON(const TRef<IBSONObject>& aDoc, TColor& aColor) {
  const int32_t r = IntAt(aDoc, "R"), g = IntAt(aDoc, "G"), b = IntAt(aDoc, "B");
  // Each channel is masked to a byte before packing, so R=300 contributes 44. R=0x12, G=0x34,
  // B=0x56 packs back to 0x563412.
  aColor = (r & 0xFF) + (g & 0xFF) * 256 + (b & 0xFF) * 65536;
}

namespace {

// The colour of a packed record is no place a reference may bind to.
TColor ColorFrom(const TRef<IBSONObject>& aDoc) {
  // Starts at 0 and returns whatever TColorFromBSON wrote into the local.
  TColor color = 0;
  TSimpleTypeBSONSerializer::TColorFromBSON(aDoc, color);
  return color;
}

} // namespace

TRef<IBSONObject> TSimpleTypeBSONSerializer::TFontAttrsExToBSON(const TFontAttrsEx& aFont) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  doc->AddString("Name", FontName(aFont));
  TRef<IBSONArray> styles = TBSON::CreateBSONArray();
  // Style goes out as an array with one name per set bit: Bold and Underline (5) become ["Bold",
  // "Underline"], and no bits give an empty array.
  for (size_t i = 0; i < kFontStyles.size(); ++i)
    if (aFont.Style & (1 << i)) styles->AddString(std::string(kFontStyles[i]));
  doc->AddArray("Style", styles);
  doc->AddObject("Color", TColorToBSON(aFont.Color));
  doc->AddInteger("Size", aFont.Size);
  doc->AddDouble("ForZoomScale", aFont.SizeScale);
  // Pitch is cast to TFontPitchIndex so the generic name table can print it.
  doc->AddString("Pitch", TStringSerializer::TFontPitchToString(static_cast<TFontPitchIndex>(aFont.Pitch)));
  doc->AddInteger("CharSet", aFont.CharSet);
  return doc;
}

void TSimpleTypeBSONSerializer::TFontAttrsExFromBSON(const TRef<IBSONObject>& aDoc, TFontAttrsEx& aFont) {
  // Resets the whole record first, so nothing from the caller's earlier value survives the read.
  aFont = InitFontAttrs();
  // The name read from the document is cut by Utf8Left at kFontNameCapacity before SetFontName
  // stores it.
  SetFontName(aFont, Utf8Left(StringAt(aDoc, "Name"), kFontNameCapacity));
  // Style and Color are required (NeedArray, NeedObject), while the other keys use the lenient
  // reads.
  TRef<IBSONArray> styles = NeedArray(aDoc, "Style");
  aFont.Style = 0;
  // Each item ORs in one flag. An unknown text adds the Bold flag, as TFontStyleFromString maps it
  // to bit 0.
  for (int32_t i = 0; i < styles->Count(); ++i) {
    TRef<IBSONValue> item = styles->Items(i);
    aFont.Style |= TStringSerializer::TFontStyleFromString(item->AsString());
  }
  TRef<IBSONObject> color = NeedObject(aDoc, "Color");
  aFont.Color = ColorFrom(color);
  // The numbers go into their 16-bit and 8-bit fields as they fall.
  aFont.Size = static_cast<int16_t>(IntAt(aDoc, "Size"));
  aFont.SizeScale = DoubleAt(aDoc, "ForZoomScale");
  // Pitch is stored as text and turned back into its ordinal through EnumAt with
  // TFontPitchFromString.
  aFont.Pitch = EnumAt(aDoc, "Pitch", TStringSerializer::TFontPitchFromString);
  aFont.CharSet = static_cast<uint8_t>(IntAt(aDoc, "CharSet"));
}

namespace {

// 0 for level 0, else 110 - 10*L.
int32_t TransparencyPercentage(int aLevel) {
  // Level 1 gives 100%, level 5 gives 60% and level 10 gives 10%.
  return aLevel == 0 ? 0 : 110 - 10 * aLevel;
}

// The level of a percentage: 0 for 0, else 11 - P div 10, kept in the byte as it falls.
uint8_t TransparencyLevel(int32_t aPercentage) {
  // Inverse of TransparencyPercentage for multiples of 10: 60 gives 11 - 6 = 5 and 100 gives 1.
  // Integer division drops the remainder, so 65 also gives 5.
  return aPercentage == 0 ? 0 : static_cast<uint8_t>(11 - aPercentage / 10);
}

} // namespace

TRef<IBSONObject> TSimpleTypeBSONSerializer::TBrushAttrsExToBSON(const TBrushAttrsEx& aBrush) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  doc->AddString("Style", TStringSerializer::TBrushStyleToString(static_cast<TBrushStyleIndex>(aBrush.Style)));
  doc->AddObject("BackColor", TColorToBSON(aBrush.BackColor));
  doc->AddObject("HatchColor", TColorToBSON(aBrush.HatchColor));
  // The document holds the percentage, not the stored level, so readers must go through
  // TransparencyLevel.
  doc->AddInteger("TransparencyInPercentage", TransparencyPercentage(aBrush.Transparency));
  return doc;
}

void TSimpleTypeBSONSerializer::TBrushAttrsExFromBSON(const TRef<IBSONObject>& aDoc, TBrushAttrsEx& aBrush) {
  // Both colours are required sub-documents, while Style and the transparency use lenient reads.
  aBrush.Style = EnumAt(aDoc, "Style", TStringSerializer::TBrushStyleFromString);
  TRef<IBSONObject> back = NeedObject(aDoc, "BackColor");
  aBrush.BackColor = ColorFrom(back);
  TRef<IBSONObject> hatch = NeedObject(aDoc, "HatchColor");
  aBrush.HatchColor = ColorFrom(hatch);
  aBrush.Transparency = TransparencyLevel(IntAt(aDoc, "TransparencyInPercentage"));
}

TRef<IBSONObject> TSimpleTypeBSONSerializer::TPenAttrsExToBSON(const TPenAttrsEx& aPen) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  doc->AddString("Style", TStringSerializer::TPenStyleToString(static_cast<TPenStyleIndex>(aPen.Style)));
  // The document keys differ from the field names (WidthInMM, ForZoomScale), and the reader below
  // must use the same keys.
  doc->AddDouble("WidthInMM", aPen.Width);
  doc->AddDouble("ForZoomScale", aPen.WidthScale);
  doc->AddObject("Color", TColorToBSON(aPen.Color));
  doc->AddString("Mode", TStringSerializer::TPenModeToString(static_cast<TPenModeIndex>(aPen.Mode)));
  return doc;
}

void TSimpleTypeBSONSerializer::TPenAttrsExFromBSON(const TRef<IBSONObject>& aDoc, TPenAttrsEx& aPen) {
  // Reads back key by key what TPenAttrsExToBSON wrote, with only Color required.
  aPen.Style = EnumAt(aDoc, "Style", TStringSerializer::TPenStyleFromString);
  aPen.Width = DoubleAt(aDoc, "WidthInMM");
  aPen.WidthScale = DoubleAt(aDoc, "ForZoomScale");
  TRef<IBSONObject> color = NeedObject(aDoc, "Color");
  aPen.Color = ColorFrom(color);
  aPen.Mode = EnumAt(aDoc, "Mode", TStringSerializer::TPenModeFromString);
}

namespace {

// One double carries both the scale and whether the bound is inclusive, a negative value meaning
// excluded. -250 writes Value 250 with Included false, while 0 and -0.0 both write Included true.
TRef<IBSONObject> BoundToBSON(double aBound) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  doc->AddDouble("Value", std::fabs(aBound));
  doc->AddBoolean("Included", !(aBound < 0));
  return doc;
}

double BoundFromBSON(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  TRef<IBSONObject> bound = NeedObject(aDoc, aKey);
  const double value = DoubleAt(bound, "Value");
  // Restores the sign: Value 250 with Included false reads back as -250. The bound's own
  // sub-document is required.
  return BoolAt(bound, "Included") ? value : -value;
}

}  // namespace

TRef<IBSONObject> TSimpleTypeBSONSerializer::TVisibleRangeToBSON(const TVisibleRange& aRange) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  doc->AddObject("MinScale", BoundToBSON(aRange.MinScale));
  doc->AddObject("MaxScale", BoundToBSON(aRange.MaxScale));
  return doc;
}

void TSimpleTypeBSONSerializer::TVisibleRangeFromBSON(const TRef<IBSONObject>& aDoc, TVisibleRange& aRange) {
  // Both bounds must be present as sub-documents, since BoundFromBSON reads them with NeedObject.
  aRange.MinScale = BoundFromBSON(aDoc, "MinScale");
  aRange.MaxScale = BoundFromBSON(aDoc, "MaxScale");
}

TRef<IBSONObject> TSimpleTypeBSONSerializer::TGridTextFormatToBSON(const TGridTextFormat& aFormat) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  doc->AddString("HorAlign", TStringSerializer::TGridTextFormatHorAlignToString(aFormat.HorAlign));
  doc->AddString("VerAlign", TStringSerializer::TGridTextFormatVerAlignToString(aFormat.VerAlign));
  doc->AddBoolean("WordBreak", aFormat.WordBreak);
  return doc;
}

void TSimpleTypeBSONSerializer::TGridTextFormatFromBSON(const TRef<IBSONObject>& aDoc, TGridTextFormat& aFormat) {
  // Both alignments are stored as names and converted back through EnumAt with the grid-specific
  // table functions.
  aFormat.HorAlign = EnumAt(aDoc, "HorAlign", TStringSerializer::TGridTextFormatHorAlignFromString);
  aFormat.VerAlign = EnumAt(aDoc, "VerAlign", TStringSerializer::TGridTextFormatVerAlignFromString);
  aFormat.WordBreak = BoolAt(aDoc, "WordBreak");
}

TRef<IBSONArray> TSimpleTypeBSONSerializer::StringsToBSON(const std::vector<std::string>& aStrings) {
  TRef<IBSONArray> array = TBSON::CreateBSONArray();
  for (const std::string& text : aStrings) array->AddString(text);
  return array;
}

std::vector<std::string> TSimpleTypeBSONSerializer::StringsFromBSON(const TRef<IBSONArray>& anArray) {
  std::vector<std::string> result;
  // A null array reads as an empty list rather than failing.
  if (!anArray) return result;
  for (int32_t i = 0; i < anArray->Count(); ++i) {
    TRef<IBSONValue> item = anArray->Items(i);
    result.push_back(item->AsString());
  }
  return result;
}

namespace {

constexpr uint8_t kDateTime = 9;

// Variant type codes of the written form.
constexpr int32_t kCodeEmpty = 0, kCodeNull = 1, kCodeInt32 = 3, kCodeDouble = 5, kCodeDate = 7,
                  kCodeBoolean = 11, kCodeInt64 = 20, kCodeString = 256, kCodeBinary = 8192;

// Field value type codes of the older forms.
enum TFieldKind : int32_t { fkString = 1, fkInt32, fkBoolean, fkSingle, fkDouble, fkDate, fkInt64, fkBinary };

// The value under aKey, which is present, as the Variant type code says; an unknown code gives null.
TVariant ReadAs(const TRef<IBSONObject>& aDoc, const std::string& aKey, int32_t aVarCode) {
  // Callers check that aKey exists before calling. The value is fetched once for the cases that
  // convert it directly.
  TRef<IBSONValue> value = aDoc->Values(aKey);
  switch (aVarCode) {
  case kCodeInt32:
    return TVariant(IntAt(aDoc, aKey));
  case kCodeDouble:
    return TVariant(DoubleAt(aDoc, aKey));
  case kCodeDate:
    return TVariant::Date(value->AsDateTime());
  case kCodeBoolean:
    return TVariant(BoolAt(aDoc, aKey));
  case kCodeInt64:
    // The Int64 code also accepts a value stored as int32 and widens it, so a small number written
    // as int32 still reads.
    return TVariant(value->VType() == kInt32 ? int64_t{value->AsInteger()} : value->AsInt64());
  case kCodeString:
    return TVariant(StringAt(aDoc, aKey));
  case kCodeBinary: {
    const TBytes bytes = value->AsBinary();
    return TVariant::ByteArray(bytes.data(), bytes.size());
  }
  default:
    return TVariant::Null();
  }
}

// The Variant type code of a field value type of the older forms; 0 (no value) for another.
int32_t FieldKindToVarCode(int32_t aKind) {
  // fkSingle and fkDouble both map to the double code. An unknown kind maps to kCodeEmpty, which
  // ReadAs turns into null.
  switch (aKind) {
  case fkString: return kCodeString;
  case fkInt32: return kCodeInt32;
  case fkBoolean: return kCodeBoolean;
  case fkSingle:
  case fkDouble: return kCodeDouble;
  case fkDate: return kCodeDate;
  case fkInt64: return kCodeInt64;
  case fkBinary: return kCodeBinary;
  default:
    return kCodeEmpty;
  }
}

}  // namespace

// Writes the value under aTag and its type code under aTag + "_vartype": tag "Age" gives keys
// "Age" and "Age_vartype". Empty and null write only the code, and a variant type matched by no
// branch also writes only the code, left at kCodeNull.
void TSimpleTypeBSONSerializer::VariantToBson(const TVariant& aValue, const TRef<IBSONObject>& aDoc,
                                              const std::string& aTag) {
  const TVarType type = aValue.VarType();
  int32_t code = kCodeNull;
  TRef<IBSONObject> doc = aDoc;
  // Runs the write and only then records its code, keeping each branch's write and code together.
  auto add = [&](auto aAdd, int32_t aCode) {
    aAdd();
    code = aCode;
  };
  if (type == VT_EMPTY) {
    code = kCodeEmpty;
  } else if (type == VT_NULL) {
    code = kCodeNull;
  } else if (type == VT_BOOL) {
    add([&] { doc->AddBoolean(aTag, aValue.AsBoolean()); }, kCodeBoolean);
  } else if (type == VT_UI8) {
    // Unsigned 64-bit values above the int64 maximum fail instead of wrapping to a negative
    // number.
    const uint64_t value = aValue.AsUInt64();
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      Fail(aTag, "unsigned value " + std::to_string(value) + " above the int64 range");
    add([&] { doc->AddInt64(aTag, static_cast<int64_t>(value)); }, kCodeInt64);
  } else if (type == VT_UI4 || type == VT_I8) {
    add([&] { doc->AddInt64(aTag, aValue.AsInt64()); }, kCodeInt64);
  } else if (type == VT_I2 || type == VT_I4 || type == VT_I1 || type == VT_UI1 || type == VT_UI2) {
    add([&] { doc->AddInteger(aTag, aValue.AsInteger()); }, kCodeInt32);
  } else if (type == VT_DATE) {
    add([&] { doc->AddDateTime(aTag, aValue.AsDate()); }, kCodeDate);
  } else if (type == VT_R4 || type == VT_R8 || type == VT_CY) {
    // Single, double and currency values are all written as a BSON double and read back with the
    // double code.
    add([&] { doc->AddDouble(aTag, aValue.AsDouble()); }, kCodeDouble);
  } else if (aValue.IsString()) {
    add([&] { doc->AddString(aTag, aValue.AsString()); }, kCodeString);
  } else if (aValue.IsArray()) {
    // Only one-dimensional byte arrays are written, as BSON binary; any other array fails with the
    // variant's type name.
    if (!aValue.IsByteArray() || aValue.ArrayDimCount() != 1)
      Fail(aTag, "only byte arrays convert to binary, not " + TVariant::TypeName(type));
    const uint8_t* data = aValue.ArrayData();
    add([&] { doc->AddBinary(aTag, TBytes(data, data + aValue.ArrayElementCount())); }, kCodeBinary);
  }
  // Every path that did not fail ends here, so the type key is written even when no value key was.
  doc->AddInteger(aTag + "_vartype", code);
}

// Tries four layouts in a fixed order and uses the first one whose type key is present: aTag +
// "_vartype", aTag + "_type", aTag + "type", then a document-wide "Type" with its "Value". For tag
// "Age" that is "Age_vartype", "Age_type", "Agetype", then "Type". With none of them present the
// result is null.
TVariant TSimpleTypeBSONSerializer::VariantFromBson(const TRef<IBSONObject>& aDoc, const std::string& aTag) {
  if (!aDoc) Fail(aTag, "no document to read");
  if (aDoc->HasProperty(aTag + "_vartype")) {
    const int32_t code = IntAt(aDoc, aTag + "_vartype");
    if (code == kCodeNull) return TVariant::Null();
    if (code == kCodeEmpty) return TVariant::Empty();
    // A code other than null or empty whose value key is missing reads as null rather than
    // failing.
    return aDoc->HasProperty(aTag) ? ReadAs(aDoc, aTag, code) : TVariant::Null();
  }
  if (aDoc->HasProperty(aTag + "_type")) {
    const int32_t kind = IntAt(aDoc, aTag + "_type");
    if (!aDoc->HasProperty(aTag)) return TVariant::Null();
    // Older binary fields stored as an int64 carry no bytes: nonzero reads as Empty and zero as
    // Null.
    if (kind == fkBinary && aDoc->Values(aTag)->VType() == kInt64)
      return aDoc->Values(aTag)->AsInt64() != 0 ? TVariant::Empty() : TVariant::Null();
    return ReadAs(aDoc, aTag, FieldKindToVarCode(kind));
  }
  if (aDoc->HasProperty(aTag + "type")) {
    const int32_t code = IntAt(aDoc, aTag + "type");
    if (!aDoc->HasProperty(aTag)) return TVariant::Null();
    // This layout accepts only five codes; a date, binary or any other code reads as null.
    if (code != kCodeInt32 && code != kCodeDouble && code != kCodeBoolean && code != kCodeInt64 &&
        code != kCodeString)
      return TVariant::Null();
    return ReadAs(aDoc, aTag, code);
  }
  // Ignores aTag: the type and the value sit under the fixed keys "Type" and "Value".
  if (aDoc->HasProperty("Type")) {
    const int32_t kind = IntAt(aDoc, "Type");
    if (!aDoc->HasProperty("Value")) return TVariant::Null();
    return ReadAs(aDoc, "Value", FieldKindToVarCode(kind));
  }
  return TVariant::Null();
}

// Each element becomes its own document written with an empty tag, so its keys are "" and
// "_vartype". The array is wrapped as {"List": [...]}.
TRef<IBSONObject> TSimpleTypeBSONSerializer::VariantArrayToBson(const TVariantDynArray& aValues) {
  TRef<IBSONArray> list = TBSON::CreateBSONArray();
  for (size_t i = 0; i < aValues.size(); ++i) {
    TRef<IBSONObject> item = TBSON::CreateBSONObject();
    VariantToBson(aValues[i], item, std::string());
    list->AddObject(item);
  }
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  doc->AddArray("List", list);
  return doc;
}

TVariantDynArray TSimpleTypeBSONSerializer::VariantArrayFromBson(const TRef<IBSONObject>& aDoc) {
  TVariantDynArray result;
  if (!aDoc) Fail("List", "no document to read");
  // A missing List reads as an empty array, while a List of another BSON type fails.
  if (!aDoc->HasProperty("List")) return result;
  TRef<IBSONArray> list = NeedArray(aDoc, "List");
  for (int32_t i = 0; i < list->Count(); ++i) {
    TRef<IBSONValue> item = list->Items(i);
    // Non-document items read as Empty, so each position still yields one value instead of the
    // item being dropped.
    TRef<IBSONObject> itemDoc = item->VType() == kDocument ? item->AsBSONObject() : nullptr;
    result.push_back(itemDoc ? VariantFromBson(itemDoc, std::string()) : TVariant::Empty());
  }
  return result;
}

// Each row is written as a List document, giving {"Rows": [{"List": [...]}, ...]}.
TRef<IBSONObject> TSimpleTypeBSONSerializer::VariantTableToBson(const TVariantTable& aTable) {
  TRef<IBSONArray> rows = TBSON::CreateBSONArray();
  for (const TVariantDynArray& row : aTable)
    rows->AddObject(VariantArrayToBson(row));
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  doc->AddArray("Rows", rows);
  return doc;
}

void TSimpleTypeBSONSerializer::VariantTableFromBson(const TRef<IBSONObject>& aDoc, TVariantTable& aTable) {
  if (!aDoc) Fail("Rows", "no document to read");
  // With no Rows key, aTable is returned as it was, not cleared.
  if (!aDoc->HasProperty("Rows")) return;
  TRef<IBSONArray> rows = NeedArray(aDoc, "Rows");
  aTable.clear();
  for (int32_t i = 0; i < rows->Count(); ++i) {
    TRef<IBSONValue> item = rows->Items(i);
    TRef<IBSONObject> row = item->VType() == kDocument ? item->AsBSONObject() : nullptr;
    // A non-document row fails with its index after the earlier rows were appended to the cleared
    // table, so aTable then holds only those rows.
    if (!row) Fail("Rows", "item " + std::to_string(i) + " is not a document");
    aTable.push_back(VariantArrayFromBson(row));
  }
}

namespace {

std::vector<std::string> StringsAt(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  // Optional list: an absent key gives an empty vector, while a present key of another BSON type
  // fails.
  if (!aDoc->HasProperty(aKey)) return {};
  TRef<IBSONArray> array = NeedArray(aDoc, aKey);
  return TSimpleTypeBSONSerializer::StringsFromBSON(array);
}

TVariantDynArray VariantsAt(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  // Unlike StringsAt, the variant list document is required here.
  TRef<IBSONObject> doc = NeedObject(aDoc, aKey);
  return TSimpleTypeBSONSerializer::VariantArrayFromBson(doc);
}

}  // namespace

TRef<IBSONObject> TSimpleTypeBSONSerializer::SemTableQueryToBson(const TSemTableQuery& aQuery) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  // The ID is written as text through TIDToStr, and the reader turns it back with StrToTID.
  doc->AddString("SemTableID", TIDToStr(aQuery.SemTableID));
  doc->AddString("TableName", aQuery.TableName);
  doc->AddArray("Fields", StringsToBSON(aQuery.SelectFieldNames));
  doc->AddString("Condition", aQuery.Condition);
  doc->AddObject("WhereParams", VariantArrayToBson(aQuery.WhereParams));
  return doc;
}

void TSimpleTypeBSONSerializer::SemTableQueryFromBson(const TRef<IBSONObject>& aDoc, TSemTableQuery& aQuery) {
  // SelectFieldNames comes from the key Fields and may be absent, while WhereParams must be a List
  // document.
  aQuery.SemTableID = StrToTID(StringAt(aDoc, "SemTableID"));
  aQuery.TableName = StringAt(aDoc, "TableName");
  aQuery.SelectFieldNames = StringsAt(aDoc, "Fields");
  aQuery.Condition = StringAt(aDoc, "Condition");
  aQuery.WhereParams = VariantsAt(aDoc, "WhereParams");
}

TRef<IBSONObject> TSimpleTypeBSONSerializer::SemTablesQueryToBson(const TSemTablesQuery& aQuery) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  doc->AddString("TablesOwnerID", TIDToStr(aQuery.TablesOwnerID));
  TRef<IBSONArray> tables = TBSON::CreateBSONArray();
  for (const TSemTableQuery& table : aQuery.Tables) tables->AddObject(SemTableQueryToBson(table));
  doc->AddArray("Tables", tables);
  // SelectNotNullLongValues is written as an integer under the shorter key SelectNotNull.
  doc->AddInteger("SelectNotNull", aQuery.SelectNotNullLongValues);
  doc->AddArray("ObjectIDs", StringsToBSON(aQuery.ObjectIDs));
  return doc;
}

void TSimpleTypeBSONSerializer::SemTablesQueryFromBson(const TRef<IBSONObject>& aDoc, TSemTablesQuery& aQuery) {
  aQuery.TablesOwnerID = StrToTID(StringAt(aDoc, "TablesOwnerID"));
  // Tables is required, and aQuery.Tables is cleared only once the array has been found.
  TRef<IBSONArray> tables = NeedArray(aDoc, "Tables");
  aQuery.Tables.clear();
  for (int32_t i = 0; i < tables->Count(); ++i) {
    TRef<IBSONValue> item = tables->Items(i);
    TRef<IBSONObject> table = item->VType() == kDocument ? item->AsBSONObject() : nullptr;
    // A non-document entry fails with its index, e.g. "item 2 is not a document"; tables read
    // before it stay in aQuery.Tables.
    if (!table) Fail("Tables", "item " + std::to_string(i) + " is not a document");
    TSemTableQuery read;
    SemTableQueryFromBson(table, read);
    aQuery.Tables.push_back(std::move(read));
  }
  // The stored integer is cut to its low byte before the enum cast.
  aQuery.SelectNotNullLongValues =
      static_cast<TSelectNotNullLongValues>(static_cast<uint8_t>(IntAt(aDoc, "SelectNotNull")));
  aQuery.ObjectIDs = StringsAt(aDoc, "ObjectIDs");
}

TRef<IBSONObject> TSimpleTypeBSONSerializer::SemTableBlobQueryToBson(const TSemTableBlobQuery& aQuery) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  doc->AddString("TableName", aQuery.TableName);
  doc->AddArray("Fields", StringsToBSON(aQuery.SelectFieldNames));
  doc->AddArray("KeyFields", StringsToBSON(aQuery.KeyFieldNames));
  doc->AddObject("KeyValues", VariantArrayToBson(aQuery.KeyFieldValues));
  return doc;
}

void TSimpleTypeBSONSerializer::SemTableBlobQueryFromBson(const TRef<IBSONObject>& aDoc,
                                                          TSemTableBlobQuery& aQuery) {
  aQuery.TableName = StringAt(aDoc, "TableName");
  // Fields and KeyFields may be absent and read as empty lists, while KeyValues must be present as
  // a List document.
  aQuery.SelectFieldNames = StringsAt(aDoc, "Fields");
  aQuery.KeyFieldNames = StringsAt(aDoc, "KeyFields");
  aQuery.KeyFieldValues = VariantsAt(aDoc, "KeyValues");
}

TRef<IBSONObject> TSimpleTypeBSONSerializer::SemTableIDsQueryToBson(const TSemTableIDsQuery& aQuery) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  doc->AddString("TableName", aQuery.TableName);
  doc->AddBoolean("IsOneToOne", aQuery.IsOneToOne);
  return doc;
}

void TSimpleTypeBSONSerializer::SemTableIDsQueryFromBson(const TRef<IBSONObject>& aDoc, TSemTableIDsQuery& aQuery) {
  aQuery.TableName = StringAt(aDoc, "TableName");
  aQuery.IsOneToOne = BoolAt(aDoc, "IsOneToOne");
}

TRef<IBSONObject> TSimpleTypeBSONSerializer::TDPointListToBSON(const TDPointList& aList) {
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  doc->AddBoolean("Closed", aList.Closed);
  TRef<IBSONArray> points = TBSON::CreateBSONArray();
  // Points are written in list order, each as an {X, Y} document through TDPointToBSON.
  for (int32_t i = 0; i < aList.Count(); ++i) points->AddObject(TDPointToBSON(aList.GetPoint(i)));
  doc->AddArray("Points", points);
  return doc;
}

std::unique_ptr<TDPointList> TSimpleTypeBSONSerializer::TDPointListFromBSON(const TRef<IBSONObject>& aDoc) {
  // The caller owns the returned list. If a read below throws, the unique_ptr frees the partly
  // filled list during unwinding.
  auto list = std::make_unique<TDPointList>();
  list->Closed = BoolAt(aDoc, "Closed");
  TRef<IBSONArray> points = NeedArray(aDoc, "Points");
  for (int32_t i = 0; i < points->Count(); ++i) {
    TRef<IBSONValue> item = points->Items(i);
    TRef<IBSONObject> point = item->VType() == kDocument ? item->AsBSONObject() : nullptr;
    // An item that is not a document fails with its index; items before it have already been added
    // to the list that is then discarded.
    if (!point) Fail("Points", "item " + std::to_string(i) + " is not a document");
    TDPoint p{};
    TDPointFromBSON(point, p);
    list->AddPoint(p);
  }
  return list;
}

namespace {

// Painter type ids are 1-based: id 1 is "Std", 2 "Text" and 3 "Symbol".
constexpr std::array<SV, 3> kPainterKinds{"Std", "Text", "Symbol"};
// Names in TFormatKind ordinal order, indexed directly by the value.
constexpr std::array<SV, 13> kFormatKinds{"Font",      "TextFormat", "LeftIndent", "TopIndent", "RightIndent",
                                          "BottomIndent", "Brush",   "LeftPen",    "TopPen",    "RightPen",
                                          "BottomPen", "ColWidth",   "RowHeight"};
constexpr std::array<SV, 2> kLayoutItemTypes{"Folder", "Script"};
// Module types are 1-based: value 1 is "ScriptData" and 4 is "MenuData".
constexpr std::array<SV, 4> kModuleTypes{"ScriptData", "FolderData", "ActionsData", "MenuData"};

}  // namespace

std::string TStringSerializer::TPainterDataTypeIDToString(int32_t anID) {
  // Ids outside 1..3 throw instead of falling back to a default name.
  if (anID < 1 || anID > 3) throw EKorvanBsonError("Unknown PainterData type id " + std::to_string(anID));
  return std::string(kPainterKinds[anID - 1]);
}

int32_t TStringSerializer::TPainterDataTypeIDFromString(std::string_view aText) {
  // Returns the index plus one, so "Symbol" gives 3; a text not in the table throws.
  for (size_t i = 0; i < kPainterKinds.size(); ++i)
    if (kPainterKinds[i] == aText) return static_cast<int32_t>(i) + 1;
  throw EKorvanBsonError("Типа PainterData " + std::string(aText) + " не существует");
}

std::string TStringSerializer::TFormatKindToString(TFormatKind aValue) {
  // Values past the end print as an empty string.
  return aValue < kFormatKinds.size() ? std::string(kFormatKinds[aValue]) : std::string();
}

TFormatKind TStringSerializer::TFormatKindFromString(std::string_view aText) {
  // An unknown text reads as gfFont.
  return IndexOf<TFormatKind>(kFormatKinds, aText, gfFont);
}

// 0-based ordinals: an out-of-range value prints as "Folder", entry 0.
std::string TStringSerializer::TLayoutItemTypeToString(int32_t aValue) { return TextOf(kLayoutItemTypes, aValue); }

int32_t TStringSerializer::TLayoutItemTypeFromString(std::string_view aText) {
  return IndexOf<int32_t>(kLayoutItemTypes, aText, 0);
}

std::string TStringSerializer::ModuleTypeToString(int32_t aValue) {
  // Values 1..4 map to entries 0..3, and any other value prints as an empty string.
  return aValue >= 1 && aValue <= 4 ? std::string(kModuleTypes[aValue - 1]) : std::string();
}

int32_t TStringSerializer::ModuleTypeFromString(std::string_view aText) {
  // An unknown text gives -1, which the +1 turns into 0, so 0 marks a text with no module type;
  // "FolderData" gives index 1 and returns 2.
  const int32_t index = IndexOf<int32_t>(kModuleTypes, aText, -1);
  return index + 1;
}
