/*
 * Converts pen, brush and font attribute records between their in-memory form, binary streams of
 * several data versions and XML attributes, and paints collected point shapes on a device canvas
 * with those attributes. Stream readers consult the shared DataVersion word to pick the layout, so
 * a caller must set it, for example by reading the stream's version, before reading records.
 * Colours travel as names from ColorNames, as '#' triplets or as hexadecimal text. TPointList
 * gathers one shape's points, optionally merging near-collinear runs; TDevPoints flushes each
 * finished shape into a polygon or polyline TPolyPointList, and its Paint methods draw them, with
 * translucent fills done by alpha blending or by a two-pass mask when blending is unavailable.
 */
#include "KorvanLib/Serial/GraphicUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "KorvanLib/Serial/DataVersions.h"
#include "KorvanLib/Serial/FloatUtils.h"
#include "Libraries/QelLib/foundation/ArrayUtils.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"
#include "platform/xml/XmlDocument.h"

// NameOr turns a record value into the name at that index, so each name's position here is the
// value it stands for in XML; the same holds for the three arrays below.
const std::string_view PenStyleNames[9] = {"Solid", "Dash", "Dot", "DashDot", "DashDotDot",
                                           "Clear", "InsideFrame", "UserStyle", "Alternate"};
const std::string_view PenModeNames[16] = {"Black", "White", "Nop", "Not", "Copy", "NotCopy",
                                           "MergePenNot", "MaskPenNot", "MergeNotPen", "MaskNotPen",
                                           "Merge", "NotMerge", "Mask", "NotMask", "Xor", "NotXor"};
const std::string_view BrushStyleNames[8] = {"Solid", "Clear", "Horizontal", "Vertical",
                                             "FDiagonal", "BDiagonal", "Cross", "DiagCross"};
const std::string_view FontPitchNames[3] = {"Default", "Variable", "Fixed"};

namespace {

// Puts 0xFF in the high byte above a small index, e.g. 5 gives 0xFF000005, so system colours never
// collide with the table's RGB values, which all fit in 24 bits.
constexpr TColor SystemColor(int anIndex) { return static_cast<TColor>(0xFF000000u + anIndex); }

// Versions from which the pen record carries its mode byte, and from which scales are stored as they
// are rather than as their reciprocals.
constexpr uint16_t kPenModeVersion = 281;
constexpr uint16_t kDirectScaleVersion = 271;
// Byte capacity of the record's name array; longer names are cut to this many bytes in the record
// and to this many characters when loaded from XML.
constexpr int kFontNameCapacity = 64;
// The transparency that takes the alpha from the high byte of the background colour.
constexpr int kAlphaInColor = 255;

// Returns a negative, zero or positive result for the record comparers below; narrow types such as
// bytes subtract exactly after promotion to int.
template <class T> int CompareIntegers(T a, T b) {
  if constexpr (sizeof(T) < sizeof(int)) {
    return static_cast<int>(a) - static_cast<int>(b);
  } else {
    // the plain difference of two 32-bit values can overflow and flip the order
    return (a > b) - (a < b);
  }
}

// Converts scales that old layouts stored as reciprocals, e.g. 0.25 becomes 4; a zero would give
// infinity, which FiniteOrZero turns back into 0.
double Reciprocal(double aScale) { return FiniteOrZero(1.0 / aScale); }

// Accepted stored transparencies are the levels 0 to 10 and the alpha-in-colour marker;
// ReadBrushAttrs replaces any other value with 1.
bool IsTransparencyLevel(int aValue) { return (aValue >= 0 && aValue <= 10) || aValue == kAlphaInColor; }

// Returns the name for anIndex, or the name at aDefault when anIndex is past the array, so a
// damaged byte still saves as a valid name.
template <size_t N> std::string_view NameOr(const std::string_view (&aNames)[N], uint8_t anIndex, uint8_t aDefault) {
  return aNames[anIndex < N ? anIndex : aDefault];
}

// Zero-fills the whole array before copying so bytes beyond the new length never keep an older
// name; e.g. 70 input bytes keep only the first 64 and NameLength becomes 64.
void SetFontNameBytes(TFontAttrsEx& aFont, std::string_view aBytes) {
  const size_t length = std::min<size_t>(aBytes.size(), kFontNameCapacity);
  std::memset(aFont.NameChars, 0, sizeof aFont.NameChars);
  std::memcpy(aFont.NameChars, aBytes.data(), length);
  aFont.NameLength = static_cast<uint8_t>(length);
}

// Capping NameLength at the capacity keeps a larger stored length from producing a view past the
// array.
std::string_view FontNameBytes(const TFontAttrsEx& aFont) {
  return {aFont.NameChars, std::min<size_t>(aFont.NameLength, kFontNameCapacity)};
}

// Value of one hexadecimal digit of either case, or -1 for any other character, which callers
// treat as a format error.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal digits as a 32-bit number (values above 0x7FFFFFFF wrap to negative).
bool TryHexToColor(std::string_view aText, TColor& aColor) {
  if (aText.empty()) return false;
  uint64_t value = 0;
  for (char c : aText) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    value = value * 16 + static_cast<uint64_t>(digit);
    // The bound is checked after every digit, so a ninth significant digit fails, while leading
    // zeros do not count: "0000000FF" is accepted as 0xFF.
    if (value > 0xFFFFFFFFu) return false;
  }
  aColor = static_cast<TColor>(static_cast<uint32_t>(value));
  return true;
}

std::string FloatText(double aValue) { return FloatToStrInv(aValue); }

// The default text goes through TextToColor as well, so "black" resolves to 0 via the name table
// and any default must be a valid colour text.
TColor ColorAttr(const TXmlElement& anElement, std::string_view aName, std::string_view aDefault) {
  return TextToColor(anElement.HasAttr(aName) ? anElement.GetAttr(aName) : std::string(aDefault));
}

} // namespace

// ColorToText returns the first row whose value matches, so where names share a value (aqua and
// cyan, fuchsia and magenta, buttonface and threedface) the earlier name is written; TextToColor
// matches names case-sensitively against these lower-case spellings.
const TColorName ColorNames[168] = {
    {"aliceblue", 0xF0F8FF}, {"antiquewhite", 0xFAEBD7}, {"aqua", 0x00FFFF}, {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC}, {"bisque", 0xFFE4C4}, {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD}, {"blue", 0x0000FF}, {"blueviolet", 0x8A2BE2}, {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887}, {"cadetblue", 0x5F9EA0}, {"chartreuse", 0x7FFF00}, {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50}, {"cornflowerblue", 0x6495ED}, {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF}, {"darkblue", 0x00008B}, {"darkcyan", 0x008B8B}, {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9}, {"darkgreen", 0x006400}, {"darkkhaki", 0xBDB76B}, {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F}, {"darkorange", 0xFF8C00}, {"darkorchid", 0x9932CC}, {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A}, {"darkseagreen", 0x8FBC8F}, {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F}, {"darkturquoise", 0x00CED1}, {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493}, {"deepskyblue", 0x00BFFF}, {"dimgray", 0x696969}, {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222}, {"floralwhite", 0xFFFAF0}, {"forestgreen", 0x228B22}, {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC}, {"ghostwhite", 0xF8F8FF}, {"gold", 0xFFD700}, {"goldenrod", 0xDAA520},
    {"gray", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xADFF2F}, {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4}, {"indianred", 0xCD5C5C}, {"indigo", 0x4B0082}, {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C}, {"lavender", 0xE6E6FA}, {"lavenderblush", 0xFFF0F5}, {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD}, {"lightblue", 0xADD8E6}, {"lightcoral", 0xF08080}, {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2}, {"lightgreen", 0x90EE90}, {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1}, {"lightsalmon", 0xFFA07A}, {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA}, {"lightslategray", 0x778899}, {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0}, {"lime", 0x00FF00}, {"limegreen", 0x32CD32}, {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66CDAA}, {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3}, {"mediumpurple", 0x9370DB}, {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE}, {"mediumspringgreen", 0x00FA9A}, {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585}, {"midnightblue", 0x191970}, {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1}, {"moccasin", 0xFFE4B5}, {"navajowhite", 0xFFDEAD}, {"navy", 0x000080},
    {"oldlace", 0xFDF5E6}, {"olive", 0x808000}, {"olivedrab", 0x6B8E23}, {"orange", 0xFFA500},
    {"orangered", 0xFF4500}, {"orchid", 0xDA70D6}, {"palegoldenrod", 0xEEE8AA}, {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE}, {"palevioletred", 0xDB7093}, {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9}, {"peru", 0xCD853F}, {"pink", 0xFFC0CB}, {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6}, {"purple", 0x800080}, {"red", 0xFF0000}, {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1}, {"saddlebrown", 0x8B4513}, {"salmon", 0xFA8072}, {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57}, {"seashell", 0xFFF5EE}, {"sienna", 0xA0522D}, {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB}, {"slateblue", 0x6A5ACD}, {"slategray", 0x708090}, {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F}, {"steelblue", 0x4682B4}, {"tan", 0xD2B48C}, {"teal", 0x008080},
    {"thistle", 0xD8BFD8}, {"tomato", 0xFF6347}, {"turquoise", 0x40E0D0}, {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3}, {"white", 0xFFFFFF}, {"whitesmoke", 0xF5F5F5}, {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
    {"activeborder", SystemColor(10)}, {"activecaption", SystemColor(2)}, {"appworkspace", SystemColor(12)},
    {"background", SystemColor(1)}, {"buttonface", SystemColor(15)}, {"buttonhighlight", SystemColor(20)},
    {"buttonshadow", SystemColor(16)}, {"buttontext", SystemColor(18)}, {"captiontext", SystemColor(9)},
    {"graytext", SystemColor(17)}, {"highlight", SystemColor(13)}, {"highlighttext", SystemColor(14)},
    {"inactiveborder", SystemColor(11)}, {"inactivecaption", SystemColor(3)},
    {"inactivecaptiontext", SystemColor(19)}, {"infobackground", SystemColor(24)},
    {"infotext", SystemColor(23)}, {"menu", SystemColor(4)}, {"menutext", SystemColor(7)},
    {"scrollbar", SystemColor(0)}, {"threeddarkshadow", SystemColor(21)}, {"threedface", SystemColor(15)},
    {"threedhighlight", SystemColor(20)}, {"threedlightshadow", SystemColor(22)},
    {"threedshadow", SystemColor(16)}, {"window", SystemColor(5)}, {"windowframe", SystemColor(6)},
    {"windowtext", SystemColor(8)},
};

// ---- records ----

TPenAttrsEx InitPenAttrs() { return {psSolid, 0, 1.0, 0, pmCopy}; }

// Default brush: solid, back colour 0xFFFFFF, hatch colour 0 and transparency 0, which the
// painting code treats as opaque.
TBrushAttrsEx InitBrushAttrs() { return {bsSolid, 0xFFFFFF, 0, 0}; }

// Starts from a value-initialised record so any field not set below is zero; the name is Arial and
// the size scale 1.
TFontAttrsEx InitFontAttrs() {
  TFontAttrsEx font{};
  SetFontNameBytes(font, "Arial");
  font.Style = 0;
  font.Color = 0;
  font.Size = 10;
  font.SizeScale = 1.0;
  font.Pitch = fpDefault;
  font.CharSet = 204;
  return font;
}

// Parameters come in a different order from the record's fields (mode before width); only the
// width scale is sanitised, a non-finite one becoming 0.
TPenAttrsEx MakePenAttrs(uint8_t aStyle, TColor aColor, uint8_t aMode, double aWidth, double aWidthScale) {
  return {aStyle, aWidth, FiniteOrZero(aWidthScale), aColor, aMode};
}

TBrushAttrsEx MakeBrushAttrs(uint8_t aStyle, TColor aBackColor, TColor aHatchColor, uint8_t aTransparency) {
  return {aStyle, aBackColor, aHatchColor, aTransparency};
}

std::string FontName(const TFontAttrsEx& aFont) { return AnsiToUtf8(FontNameBytes(aFont)); }

// The name is kept as ANSI bytes: UTF-8 input is converted and then cut to 64 bytes, and FontName
// converts back to UTF-8 on the way out.
void SetFontName(TFontAttrsEx& aFont, std::string_view aName) { SetFontNameBytes(aFont, Utf8ToAnsi(aName)); }

// Pitch values above fpFixed fall back to fpDefault; values up to it are kept.
uint8_t NormalizeFontPitch(uint8_t aPitch) { return aPitch <= fpFixed ? aPitch : uint8_t{fpDefault}; }

// Run after every stream and XML font read: a NaN or infinite size scale becomes 0 and a negative
// one is made positive, e.g. -1.5 becomes 1.5.
void NormalizeFontAttrs(TFontAttrsEx& aFont) {
  aFont.Pitch = NormalizeFontPitch(aFont.Pitch);
  aFont.SizeScale = std::fabs(FiniteOrZero(aFont.SizeScale));
}

// Every field is compared exactly, doubles included, so a NaN width or scale makes a record
// unequal even to itself.
bool SamePenAttrs(const TPenAttrsEx& a, const TPenAttrsEx& b) {
  return a.Style == b.Style && a.Width == b.Width && a.WidthScale == b.WidthScale && a.Color == b.Color &&
         a.Mode == b.Mode;
}

bool SameBrushAttrs(const TBrushAttrsEx& a, const TBrushAttrsEx& b) {
  return a.Style == b.Style && a.BackColor == b.BackColor && a.HatchColor == b.HatchColor &&
         a.Transparency == b.Transparency;
}

// Names compare by their stored bytes and so case-sensitively here, unlike CompareFontAttrs, which
// ignores ASCII case.
bool SameFontAttrs(const TFontAttrsEx& a, const TFontAttrsEx& b) {
  return FontNameBytes(a) == FontNameBytes(b) && a.Style == b.Style && a.Color == b.Color && a.Size == b.Size &&
         a.SizeScale == b.SizeScale && a.Pitch == b.Pitch && a.CharSet == b.CharSet;
}

int CompareDoubles(double a, double b) {
  if (a > b) return 1;
  return a == b ? 0 : -1; // a NaN on either side is -1, so a record holding one equals no record
}

// Orders by style, width, width scale, colour, then mode; the first field that differs decides.
int ComparePenAttrs(const TPenAttrsEx& a, const TPenAttrsEx& b) {
  if (int r = CompareIntegers(a.Style, b.Style)) return r;
  if (int r = CompareDoubles(a.Width, b.Width)) return r;
  if (int r = CompareDoubles(a.WidthScale, b.WidthScale)) return r;
  if (int r = CompareIntegers(a.Color, b.Color)) return r;
  return CompareIntegers(a.Mode, b.Mode);
}

int CompareBrushAttrs(const TBrushAttrsEx& a, const TBrushAttrsEx& b) {
  if (int r = CompareIntegers(a.Style, b.Style)) return r;
  if (int r = CompareIntegers(a.BackColor, b.BackColor)) return r;
  if (int r = CompareIntegers(a.HatchColor, b.HatchColor)) return r;
  return CompareIntegers(a.Transparency, b.Transparency);
}

int CompareFontAttrs(const TFontAttrsEx& a, const TFontAttrsEx& b) {
  const std::string_view nameA = FontNameBytes(a);
  const std::string_view nameB = FontNameBytes(b);
  // Uppercases only ASCII a-z and compares other bytes as unsigned values, so "arial" and "ARIAL"
  // tie here and the order falls to the length and then the remaining fields.
  const auto upper = [](char c) { return static_cast<int>(c >= 'a' && c <= 'z' ? c - 32 : static_cast<uint8_t>(c)); };
  for (size_t i = 0; i < nameA.size() && i < nameB.size(); ++i)
    if (int r = upper(nameA[i]) - upper(nameB[i])) return r;
  // When one name is a prefix of the other the shorter sorts first, e.g. "Arial" before "Arial
  // Black".
  if (int r = static_cast<int>(nameA.size()) - static_cast<int>(nameB.size())) return r;
  if (int r = CompareIntegers(a.Style, b.Style)) return r;
  if (int r = CompareIntegers(a.Color, b.Color)) return r;
  if (int r = CompareIntegers(a.Size, b.Size)) return r;
  if (int r = CompareDoubles(a.SizeScale, b.SizeScale)) return r;
  if (int r = CompareIntegers(a.Pitch, b.Pitch)) return r;
  return CompareIntegers(a.CharSet, b.CharSet);
}

// ---- stream forms ----

void WritePenAttrs(TStream& aStream, const TPenAttrsEx& aPen) { aStream.WriteBuffer(&aPen, sizeof aPen); }

// The layout is chosen from DataVersion, which must already hold this stream's version.
TPenAttrsEx ReadPenAttrs(TStream& aStream) {
  TPenAttrsEx pen{};
  // From version 281 the record is stored whole, mode byte included; the scale is sanitised and a
  // mode past pmNotXor becomes pmCopy.
  if (DataVersion >= kPenModeVersion) {
    aStream.ReadBuffer(&pen, sizeof pen);
    pen.WidthScale = FiniteOrZero(pen.WidthScale);
    if (pen.Mode > pmNotXor) pen.Mode = pmCopy;
    return pen;
  }
  // Older records stop before the mode, so only the bytes up to its offset are read; this relies
  // on Mode being the record's last field.
  aStream.ReadBuffer(&pen, offsetof(TPenAttrsEx, Mode));
  // Before version 271 the scale was stored as its reciprocal, e.g. a stored 2 reads as 0.5; a
  // zero is left as it is.
  if (DataVersion < kDirectScaleVersion && pen.WidthScale != 0) pen.WidthScale = Reciprocal(pen.WidthScale);
  pen.Mode = pmCopy;
  return pen;
}

// Reads an 8-byte record: colour from bytes 0 to 3 and style from byte 5; bytes 4, 6 and 7 are
// skipped, and width and scale stay 0.
TPenAttrsEx ReadPenAttrsV257(TStream& aStream) {
  uint8_t bytes[8];
  aStream.ReadBuffer(bytes, sizeof bytes);
  TPenAttrsEx pen{};
  std::memcpy(&pen.Color, bytes, 4);
  pen.Style = bytes[5];
  pen.Mode = pmCopy;
  return pen;
}

// Same 8-byte size as the V257 form but with the style first and the colour in bytes 1 to 4; bytes
// 5 to 7 are skipped.
TPenAttrsEx ReadPenAttrsV261(TStream& aStream) {
  uint8_t bytes[8];
  aStream.ReadBuffer(bytes, sizeof bytes);
  TPenAttrsEx pen{};
  pen.Style = bytes[0];
  std::memcpy(&pen.Color, bytes + 1, 4);
  pen.Mode = pmCopy;
  return pen;
}

void WriteBrushAttrs(TStream& aStream, const TBrushAttrsEx& aBrush) { aStream.WriteBuffer(&aBrush, sizeof aBrush); }

TBrushAttrsEx ReadBrushAttrs(TStream& aStream) {
  TBrushAttrsEx brush{};
  aStream.ReadBuffer(&brush, sizeof brush);
  // Any transparency other than 0 to 10 or 255 becomes 1, e.g. a stored 42 reads as 1.
  if (!IsTransparencyLevel(brush.Transparency)) brush.Transparency = 1;
  return brush;
}

// Five bytes, a style byte then a colour. A solid brush keeps the colour as its back colour with
// transparency 0; any other style moves it to the hatch colour over a white back with transparency
// 1.
TBrushAttrsEx ReadBrushAttrsV257(TStream& aStream) {
  uint8_t bytes[5];
  aStream.ReadBuffer(bytes, sizeof bytes);
  TColor color;
  std::memcpy(&color, bytes + 1, 4);
  if (bytes[0] == bsSolid) return {bsSolid, color, 0, 0};
  return {bytes[0], 0xFFFFFF, color, 1};
}

// The V261 brush has the same five-byte form as the V257 one.
TBrushAttrsEx ReadBrushAttrsV261(TStream& aStream) { return ReadBrushAttrsV257(aStream); }

// Writes a length byte, the name bytes, then the raw record bytes from Style to the end, so the
// record's layout after the name is the stream format.
void WriteFontAttrs(TStream& aStream, const TFontAttrsEx& aFont) {
  const std::string_view name = FontNameBytes(aFont);
  // NameBytes never exceeds 64, so the length always fits in the single byte.
  TStreamEx::WriteUInt8(aStream, static_cast<uint8_t>(name.size()));
  aStream.WriteBuffer(name.data(), static_cast<int64_t>(name.size()));
  aStream.WriteBuffer(&aFont.Style, sizeof aFont - offsetof(TFontAttrsEx, Style));
}

TFontAttrsEx ReadFontAttrs(TStream& aStream) {
  TFontAttrsEx font{};
  // A length byte equal to the short-string escape is followed by a 32-bit length, so longer names
  // written elsewhere are read too.
  int64_t length = TStreamEx::ReadUInt8(aStream);
  if (length == TStreamEx::kShortStringEscape) length = TStreamEx::ReadInt32(aStream);
  // The remaining-bytes check runs before any name byte is read.
  TStreamEx::CheckRemaining(aStream, length);
  // Keeps at most 64 name bytes and seeks past the rest, e.g. a 70-byte name keeps 64 and skips 6.
  const int64_t kept = std::min<int64_t>(length, kFontNameCapacity);
  aStream.ReadBuffer(font.NameChars, kept);
  font.NameLength = static_cast<uint8_t>(kept);
  aStream.Seek(length - kept, soCurrent);
  // The rest of the record is read raw, mirroring WriteFontAttrs.
  aStream.ReadBuffer(&font.Style, sizeof font - offsetof(TFontAttrsEx, Style));
  if (DataVersion < kDirectScaleVersion && font.SizeScale != 0) font.SizeScale = Reciprocal(font.SizeScale);
  NormalizeFontAttrs(font);
  return font;
}

// ---- XML forms ----

TPenAttrsEx LoadPenAttrsFromXml(const TXmlElement& anElement) {
  // A missing element yields the default pen, whose width scale is 1; a present element without
  // WidthScale gets 0 instead.
  if (!anElement) return InitPenAttrs();
  TPenAttrsEx pen{};
  pen.Style = static_cast<uint8_t>(anElement.GetEnumAttr("Style", PenStyleNames, psSolid));
  pen.Width = anElement.GetFloatAttr("Width", 0);
  pen.WidthScale = FiniteOrZero(anElement.GetFloatAttr("WidthScale", 0));
  pen.Color = ColorAttr(anElement, "Color", "black");
  pen.Mode = static_cast<uint8_t>(anElement.GetEnumAttr("Mode", PenModeNames, pmCopy));
  return pen;
}

void SavePenAttrsToXml(const TPenAttrsEx& aPen, TXmlElement& anElement) {
  // Style or mode bytes outside the name arrays are saved as the default names, so they do not
  // survive a reload.
  anElement.SetAttr("Style", NameOr(PenStyleNames, aPen.Style, psSolid));
  // FloatText writes doubles in the invariant format, independent of locale.
  anElement.SetAttr("Width", FloatText(aPen.Width));
  anElement.SetAttr("WidthScale", FloatText(aPen.WidthScale));
  anElement.SetAttr("Color", ColorToText(aPen.Color));
  anElement.SetAttr("Mode", NameOr(PenModeNames, aPen.Mode, pmCopy));
}

TBrushAttrsEx LoadBrushAttrsFromXml(const TXmlElement& anElement) {
  // A missing element yields InitBrushAttrs; present elements default missing colours to white
  // back and black hatch.
  if (!anElement) return InitBrushAttrs();
  TBrushAttrsEx brush{};
  brush.Style = static_cast<uint8_t>(anElement.GetEnumAttr("Style", BrushStyleNames, bsSolid));
  brush.BackColor = ColorAttr(anElement, "BackColor", "white");
  brush.HatchColor = ColorAttr(anElement, "HatchColor", "black");
  // The integer is kept in the record's byte: its low 8 bits.
  brush.Transparency = static_cast<uint8_t>(anElement.GetIntAttr("Transparency", 0));
  return brush;
}

void SaveBrushAttrsToXml(const TBrushAttrsEx& aBrush, TXmlElement& anElement) {
  anElement.SetAttr("Style", NameOr(BrushStyleNames, aBrush.Style, bsSolid));
  anElement.SetAttr("BackColor", ColorToText(aBrush.BackColor));
  anElement.SetAttr("HatchColor", ColorToText(aBrush.HatchColor));
  anElement.SetIntAttr("Transparency", aBrush.Transparency);
}

TFontAttrsEx LoadFontAttrsFromXml(const TXmlElement& anElement) {
  if (!anElement) return InitFontAttrs();
  TFontAttrsEx font{};
  // The name is cut to 64 characters before the ANSI conversion and again to 64 bytes by
  // SetFontName.
  SetFontName(font, Utf8Left(anElement.GetAttr("Name", "Arial"), kFontNameCapacity));
  static constexpr std::string_view kStyleWords[] = {"Bold", "Italic", "Underline", "StrikeOut"};
  // Style is a space-separated list; each word matched case-insensitively sets the bit of its
  // position, e.g. "bold underline" gives 5, and unknown words are ignored.
  for (const std::string& word : SplitStr(anElement.GetAttr("Style"), " "))
    for (size_t i = 0; i < std::size(kStyleWords); ++i)
      if (SameText(word, kStyleWords[i])) font.Style |= static_cast<uint8_t>(1u << i);
  font.Color = ColorAttr(anElement, "Color", "black");
  // The integer is narrowed to the record's 16-bit size.
  font.Size = static_cast<int16_t>(anElement.GetIntAttr("Size", 10));
  font.SizeScale = FiniteOrZero(anElement.GetFloatAttr("SizeScale", 0));
  font.Pitch = static_cast<uint8_t>(anElement.GetEnumAttr("Pitch", FontPitchNames, fpDefault));
  // The default character set is 204; stored in one byte, so only the low 8 bits are kept.
  font.CharSet = static_cast<uint8_t>(anElement.GetIntAttr("CharSet", 204));
  NormalizeFontAttrs(font);
  return font;
}

void SaveFontAttrsToXml(const TFontAttrsEx& aFont, TXmlElement& anElement) {
  // Writes the same words LoadFontAttrsFromXml reads, so style, pitch and colour round-trip.
  anElement.SetAttr("Name", FontName(aFont));
  anElement.SetAttr("Style", FontStylesToText(aFont.Style));
  anElement.SetAttr("Color", ColorToText(aFont.Color));
  anElement.SetIntAttr("Size", aFont.Size);
  anElement.SetAttr("SizeScale", FloatText(aFont.SizeScale));
  anElement.SetAttr("Pitch", FontPitchToText(aFont.Pitch));
  anElement.SetIntAttr("CharSet", aFont.CharSet);
}

// ---- colours and names ----

std::string ColorToText(TColor aColor) {
  // A value found in the table is written as its first name; any other is written as eight
  // uppercase hex digits, e.g. 0x12345678 as "12345678".
  for (const TColorName& row : ColorNames)
    if (row.Value == aColor) return std::string(row.Name);
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(static_cast<uint32_t>(aColor)));
  return text;
}

TColor TextToColor(std::string_view aText) {
  // In the "#RRGGBB" form the first pair goes to the low byte, so "#FF8000" gives 255 + 128*256 =
  // 0x0080FF; a bad digit throws.
  if (aText.size() == 7 && aText[0] == '#') {
    int channels[3];
    for (int i = 0; i < 3; ++i) {
      const int high = HexDigit(aText[1 + 2 * i]);
      const int low = HexDigit(aText[2 + 2 * i]);
      if (high < 0 || low < 0) throw Exception("Некорректный формат цвета");
      channels[i] = high * 16 + low;
    }
    return channels[0] + channels[1] * 256 + channels[2] * 65536;
  }
  TColor color;
  // Otherwise bare hex of up to eight significant digits is tried before the names, which is how
  // ColorToText's hex output reads back; text matching neither throws.
  if (TryHexToColor(aText, color)) return color;
  for (const TColorName& row : ColorNames)
    if (row.Name == aText) return row.Value;
  throw Exception(Format("Can't convert string <%s> to color", {aText}));
}

// Joins the words of set bits in bit order with single spaces, e.g. 5 gives "Bold Underline"; bits
// above the fourth are dropped and 0 gives an empty string.
std::string FontStylesToText(uint8_t aStyle) {
  static constexpr std::string_view kWords[] = {"Bold", "Italic", "Underline", "StrikeOut"};
  std::string text;
  for (size_t i = 0; i < std::size(kWords); ++i) {
    if (!(aStyle & (1u << i))) continue;
    if (!text.empty()) text += ' ';
    text += kWords[i];
  }
  return text;
}

// Only fpVariable and fpFixed keep their own names; any other value writes Default.
std::string FontPitchToText(uint8_t aPitch) {
  return std::string(FontPitchNames[aPitch == fpVariable || aPitch == fpFixed ? aPitch : uint8_t{fpDefault}]);
}

// ---- device helpers ----

double PenWidthFactor(const TPenAttrsEx& aPen, bool aForce, double aZoomScale) {
  // Unless aForce is set, only solid and inside-frame pens get a width; other styles and a zero
  // width give 0.
  if (!aForce && aPen.Style != psSolid && aPen.Style != psInsideFrame) return 0;
  if (aPen.Width == 0) return 0;
  // Width is divided by 1000 and multiplied by the zoom over the width scale, e.g. width 500,
  // scale 2 and zoom 4 give 0.5 * 2 = 1; a scale below 1e-15 makes the ratio 1.
  return aPen.Width / 1000 * ScaleRatio(aPen.WidthScale, aZoomScale);
}

bool IsClearPen(const TPenAttrsEx& aPen) { return aPen.Style == psClear; }

// Hatch styles are the range from bsHorizontal to bsDiagCross.
bool IsHatchBrush(const TBrushAttrsEx& aBrush) {
  return aBrush.Style >= bsHorizontal && aBrush.Style <= bsDiagCross;
}

// Transparency 0 and 1 count as opaque, matching the plain path of the full Paint.
bool IsTranslucentBrush(const TBrushAttrsEx& aBrush) {
  return aBrush.Style != bsClear && aBrush.Transparency > 1;
}

// ---- point buffers ----

void TPointList::Clear(int32_t aPixelVarianceWidth) {
  // Resets the count but keeps the buffer; a width of 0 or less becomes 1, which turns off
  // collinear merging in AddPoint.
  FPointsCount = 0;
  Closed = false;
  FPixelVarianceWidth = aPixelVarianceWidth > 0 ? aPixelVarianceWidth : 1;
}

void TPointList::EnsureRoom(int32_t aNeeded) {
  // Grows to twice the need, at least 4, so repeated appends reallocate rarely, e.g. needing 5
  // resizes to 10.
  if (aNeeded > PointsLimit()) FPoints.resize(static_cast<size_t>(2 * std::max(2, aNeeded)));
}

void TPointList::AllocateMemory(int32_t aCount) {
  // Reserves room for aCount more points, at least 4, without doubling, ahead of a bulk copy of
  // known size.
  const int32_t needed = FPointsCount + std::max(4, aCount);
  if (needed > PointsLimit()) FPoints.resize(static_cast<size_t>(needed));
}

void TPointList::AppendPoint(TPoint aP) {
  EnsureRoom(FPointsCount + 1);
  FPoints[static_cast<size_t>(FPointsCount++)] = aP;
}

// The index is checked against the used count, not the buffer size.
const TPoint& TPointList::Point(int32_t anIndex) const {
  CheckArrayIndex(anIndex, FPointsCount);
  return FPoints[static_cast<size_t>(anIndex)];
}

void TPointList::AddPoint(TPoint aP) {
  // With width 1 only an exact repeat of the last stored point is dropped.
  if (FPixelVarianceWidth <= 1) {
    if (FPointsCount == 0 || !(FPoints[static_cast<size_t>(FPointsCount - 1)] == aP)) AppendPoint(aP);
    FLastPt = aP;
    return;
  }
  // The first point of a run becomes the run's anchor FOptP1.
  if (FPointsCount == 0) {
    AppendPoint(aP);
    FOptP1 = FLastPt = aP;
    return;
  }
  // A repeat of the last point received is ignored, even when that point was merged into the run.
  if (aP == FLastPt) return;
  FLastPt = aP;
  // The second point fixes the run's direction through FOptP2.
  if (FPointsCount == 1) {
    AppendPoint(aP);
    FOptP2 = aP;
    return;
  }
  // Later points are tested against the line from FOptP1 through FOptP2: FOptP2 must lie within
  // the span of FOptP1 and aP widened by w-1 on each axis, and the two cross-product terms must
  // match after division by w.
  const int64_t w = FPixelVarianceWidth;
  const auto within = [w](int32_t aValue, int32_t anEnd1, int32_t anEnd2) {
    return aValue >= std::min(anEnd1, anEnd2) - w + 1 && aValue <= std::max(anEnd1, anEnd2) + w - 1;
  };
  bool collinear = false;
  if (within(FOptP2.X, FOptP1.X, aP.X) && within(FOptP2.Y, FOptP1.Y, aP.Y)) {
    // The 64-bit products avoid overflow with 32-bit coordinates, and the truncating division by w
    // makes the test coarser as w grows. E.g. w = 2, FOptP1 (0,0), FOptP2 (1,1), aP (3,3): both
    // terms are 3/2 = 1, so the point is collinear.
    const int64_t cross1 = (static_cast<int64_t>(aP.X) - FOptP1.X) * (static_cast<int64_t>(FOptP2.Y) - FOptP1.Y) / w;
    const int64_t cross2 = (static_cast<int64_t>(aP.Y) - FOptP1.Y) * (static_cast<int64_t>(FOptP2.X) - FOptP1.X) / w;
    collinear = cross1 == cross2;
  }
  // A collinear point replaces the last stored point while FOptP2 stays, so the run's direction
  // remains fixed by its first two points; otherwise a new run starts at the last stored point.
  if (collinear) {
    FPoints[static_cast<size_t>(FPointsCount - 1)] = aP;
  } else {
    FOptP1 = FPoints[static_cast<size_t>(FPointsCount - 1)];
    FOptP2 = aP;
    AppendPoint(aP);
  }
}

// Returns false and leaves aBounds unchanged for an empty list.
bool TPointList::GetBounds(TRect& aBounds) const {
  if (FPointsCount == 0) return false;
  aBounds = {FPoints[0].X, FPoints[0].Y, FPoints[0].X, FPoints[0].Y};
  for (int32_t i = 1; i < FPointsCount; ++i) {
    const TPoint& p = FPoints[static_cast<size_t>(i)];
    aBounds.Left = std::min(aBounds.Left, p.X);
    aBounds.Top = std::min(aBounds.Top, p.Y);
    aBounds.Right = std::max(aBounds.Right, p.X);
    aBounds.Bottom = std::max(aBounds.Bottom, p.Y);
  }
  return true;
}

void TPolyPointList::Clear() {
  // All parts share the one flat point buffer, and width 1 keeps AddPoint from merging points.
  TPointList::Clear(1);
  FCountsCount = 0;
}

// Appends aCount zeroed part counts and returns the index of the first; the array grows with 32
// spare slots, e.g. needing 5 on an empty list resizes to 37.
int32_t TPolyPointList::AllocateCounts(int32_t aCount) {
  QEL_ASSERT(aCount >= 0, "TPolyPointList.AllocateCounts: negative count");
  const int32_t first = FCountsCount;
  const int32_t needed = first + aCount;
  if (needed > static_cast<int32_t>(FCounts.size())) FCounts.resize(static_cast<size_t>(needed + 32));
  std::fill(FCounts.begin() + first, FCounts.begin() + needed, 0);
  FCountsCount = needed;
  return first;
}

int32_t TPolyPointList::Count(int32_t aPart) const {
  CheckArrayIndex(aPart, FCountsCount);
  return FCounts[static_cast<size_t>(aPart)];
}

void TPolyPointList::SetCount(int32_t aPart, int32_t aValue) {
  CheckArrayIndex(aPart, FCountsCount);
  FCounts[static_cast<size_t>(aPart)] = aValue;
}

// Copies the points to the end of the flat buffer and records them as one new part; an empty list
// adds no part.
void TPolyPointList::Add(const TPointList& aPoints) {
  const int32_t count = aPoints.PointsCount();
  if (count == 0) return;
  AllocateMemory(count);
  for (int32_t i = 0; i < count; ++i)
    AppendPoint(aPoints.Points()[i]);
  SetCount(AllocateCounts(1), count);
}

std::unique_ptr<TPolyPointList> TPolyPointList::LimitedPoints(int32_t aCountPointsLimit) const {
  auto result = std::make_unique<TPolyPointList>();
  // The step is the total count over the limit, at least 2; a limit of 0 or less uses 2. E.g.
  // 10000 points with limit 1000 keep every 10th point.
  const int32_t step = std::max(2, aCountPointsLimit > 0 ? CountPoints() / aCountPointsLimit : 2);
  TPointList part;
  int32_t start = 0;
  for (int32_t i = 0; i < FCountsCount; ++i) {
    const int32_t count = FCounts[static_cast<size_t>(i)];
    part.Clear(1);
    // Each part is sampled from its own start, so a part of 25 points at step 10 keeps points 0,
    // 10 and 20.
    for (int32_t j = 0; j < count; j += step)
      part.AddPoint(Points()[start + j]);
    // Parts left with two points or fewer are dropped, so the result can have fewer parts than the
    // source.
    if (part.PointsCount() > 2) result->Add(part);
    start += count;
  }
  return result;
}

// Starts a new collection: both part lists and the pending segment are emptied.
void TDevPoints::BeginUpdate() {
  FPolygons.Clear();
  FPolylines.Clear();
  FSegment.Clear(1);
}

// The pending segment is moved into a part list only here, so the last shape must be followed by
// another NewSegment call before painting or bounds see it. A segment of one point is discarded; a
// closed one gets its first point again and becomes a polygon, an open one a polyline.
TPointList& TDevPoints::NewSegment(int32_t aPixelVarianceWidth) {
  if (FSegment.PointsCount() > 1) {
    if (FSegment.Closed) {
      FSegment.AppendPoint(FSegment.Points()[0]);
      FPolygons.Add(FSegment);
    } else {
      FPolylines.Add(FSegment);
    }
  }
  FSegment.Clear(aPixelVarianceWidth);
  return FSegment;
}

void TDevPoints::NewRectSegment(const TRect& aRect, bool aClosed) {
  // Corners go left-bottom, left-top, right-top, right-bottom; a closed rectangle is closed later
  // by NewSegment, while an open one gets the starting corner again so its outline is complete.
  TPointList& segment = NewSegment(1);
  segment.AddPoint({aRect.Left, aRect.Bottom});
  segment.AddPoint({aRect.Left, aRect.Top});
  segment.AddPoint({aRect.Right, aRect.Top});
  segment.AddPoint({aRect.Right, aRect.Bottom});
  segment.Closed = aClosed;
  if (!aClosed) segment.AddPoint({aRect.Left, aRect.Bottom});
}

// Only flushed parts count, not the pending segment.
bool TDevPoints::IsEmpty() const { return FPolygons.PointsCount() == 0 && FPolylines.PointsCount() == 0; }

bool TDevPoints::GetBounds(TRect& aBounds) const {
  TRect polygons{}, polylines{};
  const bool hasPolygons = FPolygons.GetBounds(polygons);
  const bool hasPolylines = FPolylines.GetBounds(polylines);
  if (!hasPolygons && !hasPolylines) return false;
  // A missing side takes the other's bounds so the min and max below ignore it.
  if (!hasPolygons) polygons = polylines;
  if (!hasPolylines) polylines = polygons;
  aBounds = {std::min(polygons.Left, polylines.Left), std::min(polygons.Top, polylines.Top),
             std::max(polygons.Right, polylines.Right), std::max(polygons.Bottom, polylines.Bottom)};
  return true;
}

// ---- painting on a device ----

namespace {

// One 8-byte pattern for each level from 2 to 10, picked by HollowPattern.
const uint8_t kHollowPatterns[9][8] = {
    {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x77, 0xFF, 0xFF, 0xFF, 0x77, 0xFF, 0xFF, 0xFF},
    {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF}, {0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF},
    {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}, {0x55, 0x00, 0x55, 0x00, 0x55, 0x00, 0x55, 0x00},
    {0x11, 0x00, 0x44, 0x00, 0x11, 0x00, 0x44, 0x00}, {0x11, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00},
    {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
};

constexpr TColor kWhite = 0xFFFFFF;

void SetPenMode(TDevCanvas& aCanvas, uint8_t aMode) {
  TDevPen pen = aCanvas.Pen();
  pen.Mode = aMode;
  aCanvas.SetPen(pen);
}

void SetPenStyle(TDevCanvas& aCanvas, uint8_t aStyle) {
  TDevPen pen = aCanvas.Pen();
  pen.Style = aStyle;
  aCanvas.SetPen(pen);
}

// True only for a non-empty overlap; rectangles that merely touch give false.
bool Intersect(const TRect& a, const TRect& b, TRect& aResult) {
  aResult = {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
             std::min(a.Bottom, b.Bottom)};
  return aResult.Left < aResult.Right && aResult.Top < aResult.Bottom;
}

} // namespace

// The level is clamped to 2..10 before indexing, so any int picks a row.
const uint8_t* HollowPattern(int aLevel) { return kHollowPatterns[std::clamp(aLevel, 2, 10) - 2]; }

void ApplyPenAttrs(const TPenAttrsEx& aPen, TDevCanvas& aCanvas, double aZoomScale, double aMetersToPixels) {
  // Pen width in device pixels is the width factor times aMetersToPixels, rounded; non-solid
  // styles get 0 from PenWidthFactor.
  const double pixels = std::round(PenWidthFactor(aPen, false, aZoomScale) * aMetersToPixels);
  // a width no device can draw comes from damaged data; it is drawn as thin as possible
  const int32_t width = std::isfinite(pixels) && std::fabs(pixels) <= INT32_MAX ? static_cast<int32_t>(pixels) : 0;
  // The device gets psInsideFrame as psSolid.
  const uint8_t style = aPen.Style == psInsideFrame ? uint8_t{psSolid} : aPen.Style;
  aCanvas.SetPen({aPen.Color, width, style, aPen.Mode});
  aCanvas.SetBackMode(dbmTransparent);
}

void ApplyBrushAttrs(const TBrushAttrsEx& aBrush, TDevCanvas& aCanvas) {
  // A clear brush, or a solid one with any transparency, fills nothing here; the full Paint draws
  // translucent solid fills itself.
  if (aBrush.Style == bsClear || (aBrush.Style == bsSolid && aBrush.Transparency != 0)) {
    aCanvas.SetBrush({bsClear, kWhite});
    return;
  }
  // Fills below draw with pen mode Copy, which overrides the mode ApplyPenAttrs set.
  SetPenMode(aCanvas, pmCopy);
  if (IsHatchBrush(aBrush)) {
    aCanvas.SetBrush({aBrush.Style, aBrush.HatchColor});
    // A transparent hatch leaves the background between hatch lines unpainted; an opaque one
    // paints it with the resolved back colour.
    if (aBrush.Transparency != 0) {
      aCanvas.SetBackColor(kWhite);
      aCanvas.SetBackMode(dbmTransparent);
    } else {
      aCanvas.SetBackMode(dbmOpaque);
      aCanvas.SetBackColor(aCanvas.ColorToRGB(aBrush.BackColor));
    }
    return;
  }
  // Solid brushes with transparency 0, and styles outside the hatch range other than clear, fill
  // with the back colour.
  aCanvas.SetBrush({bsSolid, aBrush.BackColor});
  aCanvas.SetBackMode(dbmOpaque);
}

void TDevPoints::Paint(TDevCanvas& aCanvas) const {
  // Draws with whatever pen and brush the canvas already holds; polygons first, so polylines lie
  // on top.
  if (FPolygons.CountsCount() > 0) aCanvas.PolyPolygon(FPolygons);
  if (FPolylines.CountsCount() > 0) aCanvas.PolyPolyline(FPolylines);
}

void TDevPoints::Paint(TDevCanvas& aCanvas, const TRect& aDeviceRect, const TPenAttrsEx& aPen,
                       const TBrushAttrsEx& aBrush, double aZoomScale, double aMetersToPixels,
                       bool anUseAlphaBlend) const {
  const bool hasPolygons = FPolygons.CountsCount() > 0;
  // The opaque path serves clear brushes and transparencies 0 and 1.
  if (aBrush.Style == bsClear || aBrush.Transparency <= 1) {
    ApplyPenAttrs(aPen, aCanvas, aZoomScale, aMetersToPixels);
    ApplyBrushAttrs(aBrush, aCanvas);
    if (hasPolygons) aCanvas.PolyPolygon(FPolygons);
    // ApplyBrushAttrs may have switched the pen mode to Copy, so the pen is applied again before
    // the polylines.
    ApplyPenAttrs(aPen, aCanvas, aZoomScale, aMetersToPixels);
    if (FPolylines.CountsCount() > 0) aCanvas.PolyPolyline(FPolylines);
    return;
  }

  if (hasPolygons) {
    if (anUseAlphaBlend && aCanvas.CanAlphaBlend()) {
      TRect bounds{}, area{};
      // Only the part of the polygons' bounds inside aDeviceRect is filled; with no overlap
      // nothing is filled.
      if (FPolygons.GetBounds(bounds) && Intersect(bounds, aDeviceRect, area)) {
        // With an alpha level the colour's high byte is the alpha; otherwise a system colour is resolved.
        const bool alphaInColor = aBrush.Transparency == 255;
        const TColor rgb = (alphaInColor ? aBrush.BackColor : aCanvas.ColorToRGB(aBrush.BackColor)) & 0xFFFFFF;
        // From a level the alpha is (min(level, 10) - 1) * 255 / 10, e.g. 2 gives 25 and 10 gives
        // 229; with 255 it is 255 minus the colour's high byte, e.g. 0x40 gives 191.
        const uint8_t alpha = alphaInColor
                                  ? static_cast<uint8_t>(255 - (static_cast<uint32_t>(aBrush.BackColor) >> 24))
                                  : static_cast<uint8_t>((std::min<int>(aBrush.Transparency, 10) - 1) * 255 / 10);
        // The clip is held between SaveState and RestoreState so it does not reach later drawing.
        aCanvas.SaveState();
        // Clipping to very many points goes through a thinned copy made by LimitedPoints.
        if (FPolygons.CountPoints() >= kClipPointsLimit)
          aCanvas.ClipToParts(*FPolygons.LimitedPoints(kClipPointsLimit), true);
        else
          aCanvas.ClipToParts(FPolygons, false);
        aCanvas.AlphaFill(area, rgb, alpha);
        aCanvas.RestoreState();
      }
    } else {
      // Without blending the fill is drawn twice with a clear pen and a brush carrying the level
      // clamped to 2..10: first with pen mode MaskPenNot and text colour 0, then with Xor and the
      // back colour as text colour. Pen mode and text colour are restored afterwards; the clear
      // pen style is not.
      const TDevPen savedPen = aCanvas.Pen();
      const TColor savedText = aCanvas.TextColor();
      SetPenStyle(aCanvas, psClear);
      aCanvas.SetBrush({bsSolid, 0, static_cast<uint8_t>(std::clamp<int>(aBrush.Transparency, 2, 10))});
      aCanvas.SetTextColor(0);
      SetPenMode(aCanvas, pmMaskPenNot);
      aCanvas.PolyPolygon(FPolygons);
      aCanvas.SetTextColor(aCanvas.ColorToRGB(aBrush.BackColor));
      SetPenMode(aCanvas, pmXor);
      aCanvas.PolyPolygon(FPolygons);
      SetPenMode(aCanvas, savedPen.Mode);
      aCanvas.SetTextColor(savedText);
    }
    // Hatch lines are drawn over either kind of fill with a transparent background, and the
    // background colour and mode are restored afterwards.
    if (IsHatchBrush(aBrush)) {
      const TColor savedBack = aCanvas.BackColor();
      const TDevBackMode savedMode = aCanvas.BackMode();
      SetPenMode(aCanvas, pmCopy);
      SetPenStyle(aCanvas, psClear);
      aCanvas.SetBrush({aBrush.Style, aBrush.HatchColor});
      aCanvas.SetBackColor(kWhite);
      aCanvas.SetBackMode(dbmTransparent);
      aCanvas.PolyPolygon(FPolygons);
      aCanvas.SetBackColor(savedBack);
      aCanvas.SetBackMode(savedMode);
    }
  }
  // Outlines come last, over the fill; the clear brush makes the polygon pass draw only edges.
  if (!IsClearPen(aPen)) {
    ApplyPenAttrs(aPen, aCanvas, aZoomScale, aMetersToPixels);
    aCanvas.SetBrush({bsClear, kWhite});
    if (hasPolygons) aCanvas.PolyPolygon(FPolygons);
    if (FPolylines.CountsCount() > 0) aCanvas.PolyPolyline(FPolylines);
  }
}
