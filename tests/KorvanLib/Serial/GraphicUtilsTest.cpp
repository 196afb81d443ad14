/*
 * Tests for the graphic attribute records and how they are painted on a device. They cover colour
 * names and texts, and the unpadded pen, brush and font records with their equality and
 * field-by-field ordering. They also cover the records' little-endian stream forms across data
 * versions, their XML attributes, and the point lists that TDevPoints builds and paints. Stream
 * reads depend on the global DataVersion, so tests that change it hold a TDataVersionKeeper.
 * TRecordingCanvas logs each canvas call as one line, so painting is checked as an exact call
 * sequence.
 */
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "KorvanLib/Serial/DataVersions.h"
#include "KorvanLib/Serial/GraphicUtils.h"
#include "tests/QelLib/ExceptionMessages.h"
#include "tests/QelLib/HexBytes.h"
#include "platform/xml/XmlDocument.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Copies the raw object bytes, so a golden string pins the record's in-memory layout, padding
// included.
template <class T> TBytes MemoryOf(const T& aRecord) {
  TBytes bytes(sizeof aRecord);
  std::memcpy(bytes.data(), &aRecord, sizeof aRecord);
  return bytes;
}

// Builds a read stream from space-separated hex bytes, in the same form as the golden strings.
TMemoryStream StreamOf(const std::string& aHex) { return TMemoryStream(HexBytes(aHex)); }

TEST(ColorTexts, NamesAndHexadecimalForms) {
  // Standard colours write as lower-case names, system colours (values from 0xFF000000 up) write
  // as their names, and any other value writes as eight hex digits. Each text must also read back
  // to its colour.
  const std::pair<TColor, const char*> toText[] = {
      {0x0000FF, "blue"},          {0xFF0000, "red"},         {0x00FFFF, "aqua"},
      {0xFF00FF, "fuchsia"},       {0xF0F8FF, "aliceblue"},   {0xD3D3D3, "lightgrey"},
      {0x9ACD32, "yellowgreen"},   {0x000000, "black"},       {static_cast<TColor>(0xFF00000F), "buttonface"},
      {static_cast<TColor>(0xFF000014), "buttonhighlight"},   {static_cast<TColor>(0xFF000018), "infobackground"},
      {0x123456, "00123456"},      {static_cast<TColor>(0x80000001), "80000001"},
  };
  for (const auto& [color, text] : toText) {
    EXPECT_EQ(ColorToText(color), text);
    EXPECT_EQ(TextToColor(text), color) << text;
  }
  // The # form reverses the byte order of its six digits, e.g. "#0a0B0c" gives 0x0C0B0A, and it
  // accepts digits in either case.
  EXPECT_EQ(TextToColor("#FF0000"), 0x0000FF);
  EXPECT_EQ(TextToColor("#0a0B0c"), 0x0C0B0A);
  // Aliases such as cyan and threedface read to a value that is written under another name.
  EXPECT_EQ(TextToColor("cyan"), 0x00FFFF);
  EXPECT_EQ(TextToColor("threedface"), static_cast<TColor>(0xFF00000F));
  // Plain hex of up to eight digits reads as a signed 32-bit value, so FFFFFFFF becomes -1 and two
  // digits are enough.
  EXPECT_EQ(TextToColor("FFFFFFFF"), -1);
  EXPECT_EQ(TextToColor("ab"), 0xAB);
}

TEST(ColorTexts, EveryNameReadsBackAndFirstNameWins) {
  int systemColors = 0;
  // For each row, the name reads back, and writing the row's value yields the first row with that
  // value, so an alias never wins on output.
  for (const TColorName& row : ColorNames) {
    EXPECT_EQ(TextToColor(row.Name), row.Value) << row.Name;
    const std::string name = ColorToText(row.Value);
    EXPECT_EQ(TextToColor(name), row.Value);
    // Starts at the row itself; the scan is bound to stop at this row or an earlier one.
    const TColorName* first = &row;
    for (const TColorName& other : ColorNames)
      if (other.Value == row.Value) {
        first = &other;
        break;
      }
    EXPECT_EQ(name, first->Name);
    if (static_cast<uint32_t>(row.Value) >= 0xFF000000u) ++systemColors;
  }
  // This counts rows with system colour values, aliases included.
  EXPECT_EQ(systemColors, 28);
}

TEST(ColorTexts, BadTextsRaise) {
  // A # text with bad digits raises its own message. Other bad texts, including a name with a
  // capital letter, raise the Can't convert message with the text inside angle brackets.
  EXPECT_EQ(MessageOf([] { TextToColor("#GG0000"); }), "Некорректный формат цвета");
  EXPECT_EQ(MessageOf([] { TextToColor("Red"); }), "Can't convert string <Red> to color");
  // Refused forms: empty text, three-digit #, nine digits, a sign, and $ or 0x prefixes.
  for (const char* text : {"", "#FFF", "123456789", "-5", "$12", "0x12"})
    EXPECT_EQ(MessageOf([&] { TextToColor(text); }), std::string("Can't convert string <") + text + "> to color");
}

TEST(PenRecords, DefaultsAndBuilders) {
  // The default pen is 22 bytes: style 0, a zero width, a scale of 1.0, colour 0 and mode byte 04.
  EXPECT_EQ(BytesHex(MemoryOf(InitPenAttrs())), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 F0 3F 00 00 00 00 04");
  // The null pen is style byte 05 followed by 21 zero bytes.
  std::string nullPen = "05";
  for (int i = 0; i < 21; ++i) nullPen += " 00";
  EXPECT_EQ(BytesHex(MemoryOf(NullPenAttrs)), nullPen);
  const TPenAttrsEx pen = MakePenAttrs(psDash, 0x0000FF, pmXor, 0.5, kInf);
  // An infinite width scale is stored as 0. The unary plus passes the field by value.
  EXPECT_EQ(+pen.WidthScale, 0);
  EXPECT_EQ(pen.Style, psDash);
  EXPECT_EQ(pen.Mode, pmXor);
  // The default brush is 10 bytes: solid style, a white back colour, a zero hatch colour and level
  // 0.
  EXPECT_EQ(BytesHex(MemoryOf(InitBrushAttrs())), "00 FF FF FF 00 00 00 00 00 00");
}

TEST(PenRecords, EqualityAndOrdering) {
  TPenAttrsEx a = InitPenAttrs();
  TPenAttrsEx b = a;
  EXPECT_TRUE(SamePenAttrs(a, b));
  EXPECT_EQ(ComparePenAttrs(a, b), 0);
  b.Mode = pmXor;
  EXPECT_LT(ComparePenAttrs(a, b), 0);
  // Fields compare by difference, so the result is pmXor minus pmCopy, not just a sign.
  EXPECT_EQ(ComparePenAttrs(b, a), pmXor - pmCopy);
  b = a;
  b.Width = kNaN;
  a.Width = kNaN;
  // A NaN width never equals itself, so two pens with NaN widths are not the same.
  EXPECT_FALSE(SamePenAttrs(a, b));
  EXPECT_EQ(ComparePenAttrs(a, b), -1); // a NaN width makes the pens differ whichever comes first
  a.Width = 1;
  // Against a finite width, the NaN side still gives -1 in both orders.
  EXPECT_EQ(ComparePenAttrs(a, b), -1);
  EXPECT_EQ(ComparePenAttrs(b, a), -1);
  a = b = InitPenAttrs();
  a.Color = static_cast<TColor>(0x80000000); // the most negative colour must still order first
  b.Color = 0x7FFFFFFF;
  EXPECT_LT(ComparePenAttrs(a, b), 0);
  EXPECT_GT(ComparePenAttrs(b, a), 0);

  EXPECT_EQ(CompareDoubles(1, 2), -1);
  EXPECT_EQ(CompareDoubles(2, 1), 1);
  EXPECT_EQ(CompareDoubles(2, 2), 0);
  // Positive and negative zero compare equal.
  EXPECT_EQ(CompareDoubles(-0.0, 0.0), 0);
  // A NaN on either side gives -1 both ways, even against another NaN.
  for (double x : {-kInf, -1.0, 0.0, 2.0, kInf, kNaN, -kNaN}) {
    EXPECT_EQ(CompareDoubles(x, kNaN), -1) << x;
    EXPECT_EQ(CompareDoubles(kNaN, x), -1) << x;
  }

  TBrushAttrsEx brush1 = InitBrushAttrs(), brush2 = InitBrushAttrs();
  EXPECT_TRUE(SameBrushAttrs(brush1, brush2));
  brush2.Transparency = 3;
  EXPECT_FALSE(SameBrushAttrs(brush1, brush2));
  // Brush comparison also returns the field difference, here 0 minus 3.
  EXPECT_EQ(CompareBrushAttrs(brush1, brush2), -3);
}

// Each field raised in turn: the records differ and order by it; between two raised fields the one
// compared first decides.
TEST(PenRecords, EveryFieldTakesPartInEqualityAndOrdering) {
  struct TField {
    const char* Name;
    void (*Raise)(TPenAttrsEx&);
  };
  // The fields are listed in the order the comparison checks them, and each raise makes its field
  // larger than the default value.
  const TField fields[] = {
      {"Style", [](TPenAttrsEx& p) { p.Style = psDash; }},
      {"Width", [](TPenAttrsEx& p) { p.Width = 0.5; }},
      {"WidthScale", [](TPenAttrsEx& p) { p.WidthScale = 2000; }},
      {"Color", [](TPenAttrsEx& p) { p.Color = 0x000001; }},
      {"Mode", [](TPenAttrsEx& p) { p.Mode = pmXor; }},
  };
  for (size_t i = 0; i < std::size(fields); ++i) {
    SCOPED_TRACE(fields[i].Name);
    const TPenAttrsEx base = InitPenAttrs();
    TPenAttrsEx raised = base;
    fields[i].Raise(raised);
    EXPECT_FALSE(SamePenAttrs(base, raised));
    EXPECT_LT(ComparePenAttrs(base, raised), 0);
    EXPECT_GT(ComparePenAttrs(raised, base), 0);
    // Raising an earlier field must outweigh raising any later one, which pins the order in which
    // fields are compared.
    for (size_t j = i + 1; j < std::size(fields); ++j) {
      TPenAttrsEx later = base;
      fields[j].Raise(later);
      EXPECT_GT(ComparePenAttrs(raised, later), 0) << fields[j].Name;
    }
  }
}

TEST(FontRecords, EveryFieldTakesPartInEqualityAndOrdering) {
  struct TField {
    const char* Name;
    void (*Raise)(TFontAttrsEx&);
  };
  // The name is compared first, and Times sorts after the default name.
  const TField fields[] = {
      {"Name", [](TFontAttrsEx& f) { SetFontName(f, "Times"); }},
      {"Style", [](TFontAttrsEx& f) { f.Style = 1; }},
      {"Color", [](TFontAttrsEx& f) { f.Color = 0x000001; }},
      {"Size", [](TFontAttrsEx& f) { f.Size = 11; }},
      {"SizeScale", [](TFontAttrsEx& f) { f.SizeScale = 2000; }},
      {"Pitch", [](TFontAttrsEx& f) { f.Pitch = fpFixed; }},
      {"CharSet", [](TFontAttrsEx& f) { f.CharSet = 0xCD; }},
  };
  for (size_t i = 0; i < std::size(fields); ++i) {
    SCOPED_TRACE(fields[i].Name);
    const TFontAttrsEx base = InitFontAttrs();
    TFontAttrsEx raised = base;
    fields[i].Raise(raised);
    EXPECT_FALSE(SameFontAttrs(base, raised));
    EXPECT_LT(CompareFontAttrs(base, raised), 0);
    EXPECT_GT(CompareFontAttrs(raised, base), 0);
    for (size_t j = i + 1; j < std::size(fields); ++j) {
      TFontAttrsEx later = base;
      fields[j].Raise(later);
      EXPECT_GT(CompareFontAttrs(raised, later), 0) << fields[j].Name;
    }
  }
}

TEST(FontRecords, MemoryLayoutAndNames) {
  TFontAttrsEx font = InitFontAttrs();
  // Layout: a length byte and 64 name bytes holding the five-character default, then style, a
  // 4-byte colour, a 2-byte size of 10, a scale of 1.0, the pitch and character set CC, 82 bytes
  // in all.
  std::string expected = "05 41 72 69 61 6C";
  for (int i = 0; i < 59; ++i) expected += " 00";
  expected += " 00 00 00 00 00 0A 00 00 00 00 00 00 00 F0 3F 00 CC";
  EXPECT_EQ(BytesHex(MemoryOf(font)), expected);

  // Names are stored one byte per character in a single-byte code page, not UTF-8, so this
  // five-letter Cyrillic name has length 5 and FontName converts it back.
  SetFontName(font, "Шрифт");
  EXPECT_EQ(font.NameLength, 5);
  EXPECT_EQ(static_cast<uint8_t>(font.NameChars[0]), 0xD8);
  EXPECT_EQ(FontName(font), "Шрифт");
  // A name longer than 64 characters is cut to 64.
  SetFontName(font, std::string(70, 'x'));
  EXPECT_EQ(FontName(font), std::string(64, 'x'));

  TFontAttrsEx a = InitFontAttrs(), b = InitFontAttrs();
  // SameFontAttrs compares names exactly and CompareFontAttrs ignores case, so a name that differs
  // only in case is not the same yet orders as 0.
  SetFontName(b, "ARIAL");
  EXPECT_FALSE(SameFontAttrs(a, b));
  EXPECT_EQ(CompareFontAttrs(a, b), 0);
  SetFontName(b, "Arial Black");
  EXPECT_LT(CompareFontAttrs(a, b), 0);
  b = a;
  b.Size = 12;
  // The size difference is returned, here 10 minus 12.
  EXPECT_EQ(CompareFontAttrs(a, b), -2);
}

TEST(PenStreams, CurrentFormGoldenBytesAndVersions) {
  TDataVersionKeeper keeper;
  const TPenAttrsEx pen = MakePenAttrs(psDot, 0x00ABCDEF, pmNot, 2.5, 1000);
  TMemoryStream stream;
  WritePenAttrs(stream, pen);
  // Style byte, width 2.5 and scale 1000 as little-endian doubles, the colour as four bytes, then
  // the mode byte: the 22 bytes follow the memory order.
  const std::string golden = "02 00 00 00 00 00 00 04 40 00 00 00 00 00 40 8F 40 EF CD AB 00 03";
  EXPECT_EQ(BytesHex(stream.Bytes()), golden);
  stream.SetPosition(0);
  EXPECT_TRUE(SamePenAttrs(ReadPenAttrs(stream), pen));

  // From 281 on an unknown mode becomes Copy and a NaN scale 0.
  TMemoryStream badMode = StreamOf("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 F8 7F 00 00 00 00 C8");
  const TPenAttrsEx read281 = ReadPenAttrs(badMode);
  EXPECT_EQ(read281.Mode, pmCopy);
  EXPECT_EQ(+read281.WidthScale, 0);

  // Before 281 the mode byte is not there; before 271 the scale is stored as its reciprocal.
  const struct {
    uint16_t Version;
    const char* ScaleBytes;
    double Scale;
  } cases[] = {
      {270, "00 00 00 00 00 00 00 40", 0.5}, // 2.0
      {270, "00 00 00 00 00 00 00 00", 0},   // 0 stays 0
      {270, "00 00 00 00 00 00 F8 7F", 0},   // NaN
      {275, "00 00 00 00 00 00 00 40", 2},
  };
  for (const auto& c : cases) {
    DataVersion = c.Version;
    // The record is 21 bytes: style, width, the scale bytes and colour 0x000000FF. The appended 07
    // sits where a mode byte would be.
    TMemoryStream old = StreamOf(std::string("00 00 00 00 00 00 00 00 00 ") + c.ScaleBytes + " FF 00 00 00 07");
    const TPenAttrsEx read = ReadPenAttrs(old);
    EXPECT_EQ(+read.WidthScale, c.Scale) << c.Version << " " << c.ScaleBytes;
    EXPECT_EQ(+read.Color, 0xFF);
    EXPECT_EQ(read.Mode, pmCopy);
    EXPECT_EQ(old.Position(), 21); // the byte after the record is left for the next field
  }
  DataVersion = CurrentDataVersion;
  TMemoryStream shortStream = StreamOf("00 01 02");
  // Three bytes are far short of a current record, so the read throws.
  EXPECT_THROW(ReadPenAttrs(shortStream), EReadError);
}

TEST(PenStreams, OlderFormsReadWhatIsThere) {
  // In the 257 form the colour comes first as four bytes, then an ignored byte, the style byte and
  // two more bytes. Width, scale and mode take zero or Copy.
  TMemoryStream v257 = StreamOf("11 22 33 44 99 05 99 99");
  TPenAttrsEx pen = ReadPenAttrsV257(v257);
  EXPECT_EQ(+pen.Color, 0x44332211);
  EXPECT_EQ(pen.Style, psClear);
  EXPECT_EQ(+pen.Width, 0);
  EXPECT_EQ(+pen.WidthScale, 0);
  EXPECT_EQ(pen.Mode, pmCopy);

  // The 261 form puts the style first, then the colour, and still consumes all eight bytes.
  TMemoryStream v261 = StreamOf("03 11 22 33 44 99 99 99");
  pen = ReadPenAttrsV261(v261);
  EXPECT_EQ(pen.Style, psDashDot);
  EXPECT_EQ(+pen.Color, 0x44332211);
  EXPECT_EQ(v261.Position(), 8);

  // Short records are refused before anything uses them.
  for (const char* bytes : {"03 11", "11 22 33 44 99"}) {
    TMemoryStream cut = StreamOf(bytes);
    EXPECT_THROW(ReadPenAttrsV261(cut), EReadError) << bytes;
    cut.SetPosition(0);
    EXPECT_THROW(ReadPenAttrsV257(cut), EReadError) << bytes;
  }
  // A style outside the name table is kept as read.
  TMemoryStream otherV261 = StreamOf("09 11 22 33 44 99 99 99");
  EXPECT_EQ(ReadPenAttrsV261(otherV261).Style, 9);
  TMemoryStream otherV257 = StreamOf("11 22 33 44 99 C8 99 99");
  EXPECT_EQ(ReadPenAttrsV257(otherV257).Style, 0xC8);
}

TEST(PenStreams, StylesOutsideTheTableAreKeptInEveryVersion) {
  TDataVersionKeeper keeper;
  for (uint16_t version : {270, 275, 284}) {
    DataVersion = version;
    for (const auto& [byte, style] : {std::pair{"08", 8}, std::pair{"09", 9}, std::pair{"FF", 255}}) {
      // This is a 22-byte current record, of which versions 270 and 275 read 21 bytes. The style
      // byte comes through unchanged in each version.
      TMemoryStream stream =
          StreamOf(std::string(byte) + " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 04");
      EXPECT_EQ(ReadPenAttrs(stream).Style, style) << version << " " << byte;
    }
  }
}

TEST(BrushStreams, CurrentAndOlderForms) {
  const TBrushAttrsEx brush = MakeBrushAttrs(bsCross, 0x112233, 0x445566, 7);
  TMemoryStream stream;
  WriteBrushAttrs(stream, brush);
  // Current brush form: the style byte, the back and hatch colours as four little-endian bytes
  // each, then the level byte.
  EXPECT_EQ(BytesHex(stream.Bytes()), "06 33 22 11 00 66 55 44 00 07");
  stream.SetPosition(0);
  EXPECT_TRUE(SameBrushAttrs(ReadBrushAttrs(stream), brush));

  // 255 (alpha in the colour) survives a write and a read; other values outside the levels read as 1.
  const TBrushAttrsEx alphaBrush = MakeBrushAttrs(bsSolid, static_cast<TColor>(0x80112233), 0, 255);
  TMemoryStream alpha;
  WriteBrushAttrs(alpha, alphaBrush);
  alpha.SetPosition(0);
  EXPECT_TRUE(SameBrushAttrs(ReadBrushAttrs(alpha), alphaBrush));
  // Levels 10 and 255 are kept, while 11 and 254 read as 1.
  for (const auto& [byte, level] : {std::pair{"0A", 10}, std::pair{"0B", 1}, std::pair{"FE", 1}, std::pair{"FF", 255}}) {
    TMemoryStream levels = StreamOf(std::string("00 33 22 11 80 00 00 00 00 ") + byte);
    EXPECT_EQ(ReadBrushAttrs(levels).Transparency, level) << byte;
  }
  // A style outside the name table is kept as read.
  TMemoryStream otherStyle = StreamOf("08 33 22 11 80 00 00 00 00 00");
  EXPECT_EQ(ReadBrushAttrs(otherStyle).Style, 8);
  TMemoryStream shortStream = StreamOf("00 33 22 11 80 00 00 00 00");
  // Nine bytes lack the level byte, so the read throws.
  EXPECT_THROW(ReadBrushAttrs(shortStream), EReadError);

  // The 257 form is a style byte and a four-byte colour, read as a solid brush at level 0.
  TMemoryStream solid = StreamOf("00 11 22 33 00");
  TBrushAttrsEx read = ReadBrushAttrsV257(solid);
  EXPECT_TRUE(SameBrushAttrs(read, MakeBrushAttrs(bsSolid, 0x332211, 0, 0)));
  // In the 261 form a hatch style makes the stored colour the hatch colour, drawn over white at
  // level 1.
  TMemoryStream hatched = StreamOf("04 11 22 33 00");
  read = ReadBrushAttrsV261(hatched);
  EXPECT_TRUE(SameBrushAttrs(read, MakeBrushAttrs(bsFDiagonal, 0xFFFFFF, 0x332211, 1)));
  TMemoryStream cut = StreamOf("04 11 22 33");
  EXPECT_THROW(ReadBrushAttrsV257(cut), EReadError);
  // The older form keeps a style outside the table as it keeps a hatch.
  TMemoryStream otherOld = StreamOf("10 11 22 33 00");
  read = ReadBrushAttrsV261(otherOld);
  EXPECT_TRUE(SameBrushAttrs(read, MakeBrushAttrs(0x10, 0xFFFFFF, 0x332211, 1)));
}

TEST(FontStreams, GoldenBytesVersionsAndLengthChecks) {
  TDataVersionKeeper keeper;
  TFontAttrsEx font = InitFontAttrs();
  SetFontName(font, "Ж");
  font.Style = fsBold | fsUnderline;
  font.Size = -3;
  font.Pitch = fpFixed;
  TMemoryStream stream;
  WriteFontAttrs(stream, font);
  // The current form writes the length byte and only the name's bytes (one here), then style bits
  // 05, the colour, size -3 as FD FF, scale 1.0, pitch 02 and character set CC.
  EXPECT_EQ(BytesHex(stream.Bytes()), "01 C6 05 00 00 00 00 FD FF 00 00 00 00 00 00 F0 3F 02 CC");
  stream.SetPosition(0);
  EXPECT_TRUE(SameFontAttrs(ReadFontAttrs(stream), font));

  // A long name in the escaped form is cut to 64 characters; the rest of the record follows it.
  TMemoryStream escaped;
  // 0xFE marks the escaped name form and is followed by a 32-bit little-endian length, here 70.
  escaped.WriteBuffer("\xFE\x46\x00\x00\x00", 5);
  const std::string name(70, 'n');
  escaped.WriteBuffer(name.data(), 70);
  // These are the 17 bytes that follow the one-letter name in the golden record, so the reader
  // must skip the six surplus name bytes to reach them.
  escaped.WriteBuffer(stream.Memory() + 2, 17);
  escaped.SetPosition(0);
  TFontAttrsEx read = ReadFontAttrs(escaped);
  EXPECT_EQ(FontName(read), std::string(64, 'n'));
  EXPECT_EQ(+read.Size, -3);
  EXPECT_EQ(escaped.Remaining(), 0);

  // Before 271 the scale is a reciprocal; every read normalises it to a finite magnitude.
  const struct {
    uint16_t Version;
    const char* ScaleBytes;
    uint8_t Pitch;
    double Scale;
    uint8_t ReadPitch;
  } cases[] = {
      {270, "00 00 00 00 00 00 10 40", 1, 0.25, 1}, {270, "00 00 00 00 00 00 00 00", 2, 0, 2},
      {284, "00 00 00 00 00 00 10 C0", 7, 4, 0},    {284, "00 00 00 00 00 00 F0 7F", 0, 0, 0},
  };
  // At 270, 4.0 reads as its reciprocal 0.25. At 284, -4.0 reads as magnitude 4 and an infinite
  // scale reads as 0. Pitch 7 has no meaning here and reads as 0.
  for (const auto& c : cases) {
    DataVersion = c.Version;
    // The record holds an empty name, style 0, colour 0, size 10, the scale bytes, a one-digit
    // pitch and character set CC.
    TMemoryStream s = StreamOf(std::string("00 00 00 00 00 00 0A 00 ") + c.ScaleBytes + " 0" +
                               std::to_string(c.Pitch) + " CC");
    read = ReadFontAttrs(s);
    EXPECT_EQ(+read.SizeScale, c.Scale) << c.ScaleBytes;
    EXPECT_EQ(read.Pitch, c.ReadPitch);
  }

  // An escaped length of 0x7FFFFFFF or a negative one is refused, and so is a plain name cut
  // short.
  TMemoryStream huge = StreamOf("FE FF FF FF 7F 41");
  EXPECT_THROW(ReadFontAttrs(huge), EReadError);
  TMemoryStream negative = StreamOf("FE 00 00 00 80 41");
  EXPECT_THROW(ReadFontAttrs(negative), EReadError);
  TMemoryStream cut = StreamOf("01 41 00 00 00");
  EXPECT_THROW(ReadFontAttrs(cut), EReadError);
}

TEST(AttrsXml, WrittenTextsAndRoundTrips) {
  TXmlDocument document;
  TXmlElement root = document.CreateDocumentElement("Painter");
  TXmlElement penElement = root.AppendElement("Pen");
  TXmlElement brushElement = root.AppendElement("Brush");
  TXmlElement fontElement = root.AppendElement("Font");
  // 0.1 + 0.2 carries binary error beyond 0.3. The written text and its read-back below show that
  // this error is rounded away.
  const TPenAttrsEx pen = MakePenAttrs(psInsideFrame, 0x0000FF, pmMaskPenNot, 0.1 + 0.2, 2000);
  const TBrushAttrsEx brush = MakeBrushAttrs(bsDiagCross, 0x123456, static_cast<TColor>(0xFF000005), 255);
  TFontAttrsEx font = InitFontAttrs();
  SetFontName(font, "Times New Roman");
  // Style words come out in a fixed order, Bold Italic StrikeOut, whatever order the bits were
  // combined in.
  font.Style = fsItalic | fsStrikeOut | fsBold;
  font.Pitch = fpVariable;
  font.SizeScale = 0.5;
  SavePenAttrsToXml(pen, penElement);
  SaveBrushAttrsToXml(brush, brushElement);
  SaveFontAttrsToXml(font, fontElement);

  const std::string text = document.XML();
  // Colour 0x0000FF writes by name, the 0xFF000005 hatch writes as the system name window, and the
  // character set writes in decimal as 204.
  EXPECT_NE(text.find(R"(<Pen Style="InsideFrame" Width="0.3" WidthScale="2000" Color="blue" Mode="MaskPenNot"/>)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"(<Brush Style="DiagCross" BackColor="00123456" HatchColor="window" Transparency="255"/>)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"(<Font Name="Times New Roman" Style="Bold Italic StrikeOut" Color="black" Size="10" )"
                      R"(SizeScale="0.5" Pitch="Variable" CharSet="204"/>)"),
            std::string::npos)
      << text;

  TXmlDocument loaded;
  loaded.LoadXML(text);
  const TXmlElement loadedRoot = loaded.DocumentElement();
  const TPenAttrsEx penBack = LoadPenAttrsFromXml(loadedRoot.SelectNode("Pen"));
  EXPECT_EQ(+penBack.Width, 0.3); // 15 significant digits
  EXPECT_EQ(penBack.Style, pen.Style);
  EXPECT_EQ(penBack.Mode, pen.Mode);
  EXPECT_EQ(+penBack.Color, +pen.Color);
  EXPECT_TRUE(SameBrushAttrs(LoadBrushAttrsFromXml(loadedRoot.SelectNode("Brush")), brush)); // 255 stays
  EXPECT_TRUE(SameFontAttrs(LoadFontAttrsFromXml(loadedRoot.SelectNode("Font")), font));
}

TEST(AttrsXml, AbsentAttributesAndBadValues) {
  TXmlDocument document;
  document.LoadXML(R"(<a><e/><f Style="dash" Mode="XOR" Color="#00FF00" Width="1.5" WidthScale="INF"/>)"
                   R"(<g Style=" bold  underline Extra" Name="Ш" Size="70000" Pitch="fixed" CharSet="300"/>)"
                   R"(<h Style="Wavy"/><i Color="Red"/><j Transparency="258"/><k Transparency="-1"/>)"
                   R"(<l Transparency="11"/></a>)");
  const TXmlElement root = document.DocumentElement();
  const TXmlElement empty = root.SelectNode("e");

  // An empty element gives zero width and zero scale, unlike InitPenAttrs with its scale of 1. A
  // null element gives InitPenAttrs itself.
  const TPenAttrsEx pen = LoadPenAttrsFromXml(empty);
  EXPECT_TRUE(SamePenAttrs(pen, MakePenAttrs(psSolid, 0, pmCopy, 0, 0)));
  EXPECT_TRUE(SamePenAttrs(LoadPenAttrsFromXml(TXmlElement()), InitPenAttrs()));
  // Style and mode names match in any case, the # colour form is accepted, and an INF scale
  // becomes 0.
  const TPenAttrsEx dash = LoadPenAttrsFromXml(root.SelectNode("f"));
  EXPECT_TRUE(SamePenAttrs(dash, MakePenAttrs(psDash, 0x00FF00, pmXor, 1.5, 0)));

  EXPECT_TRUE(SameBrushAttrs(LoadBrushAttrsFromXml(empty), InitBrushAttrs()));
  // The transparency keeps the low byte of the integer, whatever level it gives.
  for (const auto& [element, level] : {std::pair{"j", 2}, std::pair{"k", 255}, std::pair{"l", 11}}) {
    // 258 keeps 2 and -1 keeps 255. Unlike the stream reader, level 11 is not turned into 1.
    const TBrushAttrsEx brush = LoadBrushAttrsFromXml(root.SelectNode(element));
    EXPECT_EQ(brush.Transparency, level) << element;
    EXPECT_EQ(brush.Style, bsSolid);
  }

  // An empty font element differs from the defaults only in its zero size scale.
  TFontAttrsEx expectedFont = InitFontAttrs();
  expectedFont.SizeScale = 0;
  EXPECT_TRUE(SameFontAttrs(LoadFontAttrsFromXml(empty), expectedFont));
  EXPECT_TRUE(SameFontAttrs(LoadFontAttrsFromXml(TXmlElement()), InitFontAttrs()));
  // Style words are split on runs of spaces and matched in any case, and the unknown word Extra is
  // ignored. Size 70000 is cut to int16, and CharSet 300 keeps 300 mod 256.
  const TFontAttrsEx font = LoadFontAttrsFromXml(root.SelectNode("g"));
  EXPECT_EQ(font.Style, fsBold | fsUnderline);
  EXPECT_EQ(FontName(font), "Ш");
  EXPECT_EQ(+font.Size, static_cast<int16_t>(70000));
  EXPECT_EQ(font.Pitch, fpFixed);
  EXPECT_EQ(font.CharSet, 300 % 256);

  // An unknown style name raises EXmlError for both pen and brush. A colour name with a capital
  // letter raises an Exception.
  EXPECT_THROW(LoadPenAttrsFromXml(root.SelectNode("h")), EXmlError);
  EXPECT_THROW(LoadBrushAttrsFromXml(root.SelectNode("h")), EXmlError);
  EXPECT_THROW(LoadPenAttrsFromXml(root.SelectNode("i")), Exception);
}

TEST(AttrsXml, StylesOutsideTheNameTablesAreWrittenAsTheDefaultName) {
  TXmlDocument document;
  TXmlElement element = document.CreateDocumentElement("Pen");
  // Pen style 40 and mode 99 have no names, so they are written as Solid and Copy.
  SavePenAttrsToXml(MakePenAttrs(40, 0, 99, 0, 0), element);
  EXPECT_EQ(element.GetAttr("Style"), "Solid");
  EXPECT_EQ(element.GetAttr("Mode"), "Copy");
  TFontAttrsEx font = InitFontAttrs();
  font.Pitch = 9;
  // The default font has no style bits, so the font writer replaces the element's Style with an
  // empty list. Pitch 9 is written as Default.
  SaveFontAttrsToXml(font, element);
  EXPECT_EQ(element.GetAttr("Pitch"), "Default");
  EXPECT_EQ(element.GetAttr("Style"), "");
}

TEST(DevicePens, WidthFactorAndPredicates) {
  const struct {
    uint8_t Style;
    bool Force;
    double Width, WidthScale, Zoom, Factor;
  } cases[] = {
      {psDash, false, 500, 1, 1, 0},         {psDash, true, 500, 1, 1, 0.5},
      {psSolid, false, 500, 1000, 2000, 1},  {psInsideFrame, false, 500, 0, 7, 0.5},
      {psSolid, false, 0, 1000, 2000, 0},    {psClear, false, 500, 1, 1, 0},
  };
  // In these cases the factor is width / 1000 times zoom / scale, e.g. 500 / 1000 × 2000 / 1000 =
  // 1. A zero scale leaves the zoom out. A zero width, a clear pen or an unforced dashed pen gives
  // 0.
  for (const auto& c : cases)
    EXPECT_EQ(PenWidthFactor(MakePenAttrs(c.Style, 0, pmCopy, +c.Width, +c.WidthScale), c.Force, c.Zoom), c.Factor);
  EXPECT_EQ(std::lround(PenWidthFactor(MakePenAttrs(psSolid, 0, pmCopy, 500, 1000), false, 2000) * 4), 4);

  EXPECT_TRUE(IsClearPen(NullPenAttrs));
  EXPECT_FALSE(IsClearPen(InitPenAttrs()));
  // Of styles 0 to 7, exactly those from bsHorizontal on count as hatches.
  for (uint8_t style = 0; style < 8; ++style)
    EXPECT_EQ(IsHatchBrush(MakeBrushAttrs(style, 0, 0, 0)), style >= bsHorizontal);
  // Level 2 is translucent, level 1 is not, and a clear brush at level 5 is not.
  EXPECT_TRUE(IsTranslucentBrush(MakeBrushAttrs(bsSolid, 0, 0, 2)));
  EXPECT_FALSE(IsTranslucentBrush(MakeBrushAttrs(bsSolid, 0, 0, 1)));
  EXPECT_FALSE(IsTranslucentBrush(MakeBrushAttrs(bsClear, 0, 0, 5)));
}

// Copies the flat point buffer; for a poly list this is every part joined end to end.
std::vector<TPoint> PointsOf(const TPointList& aList) {
  return {aList.Points(), aList.Points() + aList.PointsCount()};
}

TEST(PointLists, DuplicatesAndCollinearPointsAreDropped) {
  TPointList list;
  // An exact repeat of the last point is dropped.
  for (TPoint p : {TPoint{1, 1}, TPoint{1, 1}, TPoint{2, 2}})
    list.AddPoint(p);
  EXPECT_EQ(PointsOf(list), (std::vector<TPoint>{{1, 1}, {2, 2}}));

  // Width 2: points near the line from the reference pair slide the last point along.
  list.Clear(2);
  // The second (10,0) is dropped as a repeat. (20,0) lies on the line from (0,0) and replaces
  // (10,0). (30,1) is off that line and is kept. (30,10) is kept, and then (30,20), on the line
  // from (30,1) through (30,10), replaces it.
  for (TPoint p : {TPoint{0, 0}, TPoint{10, 0}, TPoint{10, 0}, TPoint{20, 0}, TPoint{30, 1}, TPoint{30, 10},
                   TPoint{30, 20}})
    list.AddPoint(p);
  EXPECT_EQ(PointsOf(list), (std::vector<TPoint>{{0, 0}, {20, 0}, {30, 1}, {30, 20}}));
  // The cross terms are compared after division by the width, so a small deviation merges too.
  list.Clear(2);
  // The cross term 1·1 − 0·2 = 1 becomes 0 after division by width 2, so (2,1) replaces (1,0).
  for (TPoint p : {TPoint{0, 0}, TPoint{1, 0}, TPoint{2, 1}})
    list.AddPoint(p);
  EXPECT_EQ(PointsOf(list), (std::vector<TPoint>{{0, 0}, {2, 1}}));

  // A point going back along the line lies outside the box and is kept.
  list.Clear(3);
  for (TPoint p : {TPoint{0, 0}, TPoint{10, 0}, TPoint{5, 0}})
    list.AddPoint(p);
  EXPECT_EQ(PointsOf(list), (std::vector<TPoint>{{0, 0}, {10, 0}, {5, 0}}));

  // Width 0 is raised to 1, and an empty list reports no bounds.
  list.Clear(0);
  EXPECT_EQ(list.PixelVarianceWidth(), 1);
  TRect bounds{};
  EXPECT_FALSE(list.GetBounds(bounds));
  // A request for one point still reserves room for at least four.
  list.AllocateMemory(1);
  EXPECT_GE(list.PointsLimit(), 4);
  for (TPoint p : {TPoint{3, -1}, TPoint{-2, 5}, TPoint{7, 0}})
    list.AddPoint(p);
  ASSERT_TRUE(list.GetBounds(bounds));
  EXPECT_EQ((std::vector<int32_t>{bounds.Left, bounds.Top, bounds.Right, bounds.Bottom}),
            (std::vector<int32_t>{-2, -1, 7, 5}));
}

TEST(DevPoints, SegmentsBecomePolygonsAndPolylines) {
  TDevPoints points;
  // BeginUpdate starts an empty set of segments, and EndUpdate builds the polygon and polyline
  // lists from them.
  points.BeginUpdate();
  EXPECT_TRUE(points.IsEmpty());
  // An open rectangle repeats its first corner to close the outline, giving 5 points, while a
  // closed one stores 4.
  points.NewRectSegment({0, 0, 10, 20}, false);
  EXPECT_EQ(points.Segment().PointsCount(), 5);
  points.NewRectSegment({30, 40, 50, 60}, true);
  EXPECT_EQ(points.Segment().PointsCount(), 4);
  TPointList& single = points.NewSegment(1);
  single.AddPoint({100, 100}); // one point makes no line
  TPointList& open = points.NewSegment(1);
  open.AddPoint({-5, 1});
  open.AddPoint({-1, 1});
  points.EndUpdate();

  EXPECT_FALSE(points.IsEmpty());
  const TPolyPointList& polygons = points.Polygons();
  // Only the closed rectangle becomes a polygon, and it gets its first point repeated at the end.
  ASSERT_EQ(polygons.CountsCount(), 1);
  EXPECT_EQ(polygons.Count(0), 5);
  EXPECT_EQ(PointsOf(polygons), (std::vector<TPoint>{{30, 60}, {30, 40}, {50, 40}, {50, 60}, {30, 60}}));
  const TPolyPointList& polylines = points.Polylines();
  // The polylines are the open rectangle and the two-point segment; the one-point segment is left
  // out.
  ASSERT_EQ(polylines.CountsCount(), 2);
  EXPECT_EQ(polylines.Count(0), 5);
  EXPECT_EQ(polylines.Count(1), 2);
  EXPECT_EQ(polylines.CountPoints(), 7);
  // The open rectangle's outline ends at (0,20).
  EXPECT_EQ(PointsOf(polylines)[4], (TPoint{0, 20}));

  TRect bounds{};
  // Bounds cover only the parts that are drawn, so the lone (100,100) point lies outside them.
  ASSERT_TRUE(points.GetBounds(bounds));
  EXPECT_EQ((std::vector<int32_t>{bounds.Left, bounds.Top, bounds.Right, bounds.Bottom}),
            (std::vector<int32_t>{-5, 0, 50, 60}));
  // A new update clears every segment.
  points.BeginUpdate();
  EXPECT_TRUE(points.IsEmpty());
  EXPECT_FALSE(points.GetBounds(bounds));
}

TEST(DevPoints, LimitedPointsKeepsEveryStepthPoint) {
  TPolyPointList parts;
  TPointList part;
  for (int32_t i = 0; i < 10; ++i)
    part.AddPoint({i, i * i});
  parts.Add(part);
  part.Clear(1);
  for (int32_t i = 0; i < 4; ++i)
    part.AddPoint({i, -i});
  parts.Add(part);
  part.Clear(1);
  parts.Add(part); // an empty part adds nothing
  EXPECT_EQ(parts.CountsCount(), 2);

  std::unique_ptr<TPolyPointList> limited = parts.LimitedPoints(4); // step 14 div 4 = 3
  ASSERT_EQ(limited->CountsCount(), 1);                             // the 4-point part keeps 2 and is dropped
  // The first part keeps the points at indices 0, 3, 6 and 9.
  EXPECT_EQ(PointsOf(*limited), (std::vector<TPoint>{{0, 0}, {3, 9}, {6, 36}, {9, 81}}));

  limited = parts.LimitedPoints(100); // step at least 2
  ASSERT_EQ(limited->CountsCount(), 1);
  // The ten-point part keeps indices 0, 2, 4, 6 and 8.
  EXPECT_EQ(limited->Count(0), 5);
}

} // namespace

namespace {

// Records every state change and drawing call as one line.
class TRecordingCanvas : public TDevCanvas {
public:
  std::vector<std::string> Calls;
  // This is what CanAlphaBlend reports, so a test can force the pattern path.
  bool AlphaBlend = true;

  TDevPen Pen() const override { return FPen; }
  void SetPen(const TDevPen& aPen) override {
    FPen = aPen;
    Log("pen " + std::to_string(aPen.Color) + " w" + std::to_string(aPen.Width) + " s" + std::to_string(aPen.Style) +
        " m" + std::to_string(aPen.Mode));
  }
  TDevBrush Brush() const override { return FBrush; }
  void SetBrush(const TDevBrush& aBrush) override {
    FBrush = aBrush;
    Log("brush s" + std::to_string(aBrush.Style) + " " + std::to_string(aBrush.Color) +
        (aBrush.Pattern ? " p" + std::to_string(aBrush.Pattern) : ""));
  }
  TDevBackMode BackMode() const override { return FBackMode; }
  void SetBackMode(TDevBackMode aMode) override {
    FBackMode = aMode;
    Log(aMode == dbmOpaque ? "back opaque" : "back transparent");
  }
  TColor BackColor() const override { return FBackColor; }
  void SetBackColor(TColor aColor) override {
    FBackColor = aColor;
    Log("back " + std::to_string(aColor));
  }
  TColor TextColor() const override { return FTextColor; }
  void SetTextColor(TColor aColor) override {
    FTextColor = aColor;
    Log("text " + std::to_string(aColor));
  }
  TColor ColorToRGB(TColor aColor) const override {
    // Resolves a system colour to a grey with its low byte in every channel, e.g. 0xFF000005
    // becomes 0x050505 = 328965, so tests see fixed values.
    return static_cast<uint32_t>(aColor) >= 0xFF000000u ? 0x010101 * (aColor & 0xFF) : aColor;
  }
  void PolyPolygon(const TPolyPointList& aPolygons) override {
    Log("polygons " + std::to_string(aPolygons.CountsCount()));
  }
  void PolyPolyline(const TPolyPointList& aPolylines) override {
    Log("polylines " + std::to_string(aPolylines.CountsCount()));
  }
  bool CanAlphaBlend() const override { return AlphaBlend; }
  void SaveState() override { Log("save"); }
  void RestoreState() override { Log("restore"); }
  void ClipToParts(const TPolyPointList& aParts, bool aAsPolylines) override {
    Log("clip " + std::to_string(aParts.CountPoints()) + (aAsPolylines ? " lines" : ""));
  }
  void AlphaFill(const TRect& aRect, TColor anRGB, uint8_t anAlpha) override {
    Log("fill " + std::to_string(aRect.Left) + "," + std::to_string(aRect.Top) + "," + std::to_string(aRect.Right) +
        "," + std::to_string(aRect.Bottom) + " " + std::to_string(anRGB) + " a" + std::to_string(anAlpha));
  }

private:
  void Log(std::string aLine) { Calls.push_back(std::move(aLine)); }
  // The starting state is set without logging, so Calls holds only the changes made by the code
  // under test.
  TDevPen FPen{0, 1, psSolid, pmCopy};
  TDevBrush FBrush{bsSolid, 0xFFFFFF};
  TDevBackMode FBackMode = dbmOpaque;
  TColor FBackColor = 0xFFFFFF;
  TColor FTextColor = 0;
};

// Builds one closed 10..20 square, plus an open 0..5 rectangle as a polyline when asked.
TDevPoints Square(bool aWithPolyline) {
  TDevPoints points;
  points.BeginUpdate();
  points.NewRectSegment({10, 10, 20, 20}, true);
  if (aWithPolyline) points.NewRectSegment({0, 0, 5, 5}, false);
  points.EndUpdate();
  return points;
}

TEST(DevicePainting, PenAndBrushOnTheCanvas) {
  TRecordingCanvas canvas;
  // Width 500 with zoom 2000 over scale 1000 gives factor 1, and the last argument of 4 makes
  // device width 4. Xor becomes device mode 14 and inside-frame becomes device style 0.
  ApplyPenAttrs(MakePenAttrs(psInsideFrame, 7, pmXor, 500, 1000), canvas, 2000, 4);
  // A dashed pen gets factor 0, so its device width is 0, and every call then sets a transparent
  // background.
  ApplyPenAttrs(MakePenAttrs(psDash, 7, pmCopy, 500, 1000), canvas, 2000, 4);
  // A width that overflows also ends as device width 0.
  ApplyPenAttrs(MakePenAttrs(psSolid, 7, pmCopy, 1e300, 1), canvas, 1e9, 1e9);
  EXPECT_EQ(canvas.Calls, (std::vector<std::string>{"pen 7 w4 s0 m14", "back transparent", "pen 7 w0 s1 m4",
                                                    "back transparent", "pen 7 w0 s0 m4", "back transparent"}));

  // A solid level-0 brush resets the pen and fills opaque. A translucent or clear brush sets only
  // a hollow white brush. A hatch uses the hatch colour as the brush colour, with a resolved
  // opaque back at level 0 and a white transparent back at level 1.
  const struct {
    TBrushAttrsEx Brush;
    std::vector<std::string> Calls;
  } cases[] = {
      {MakeBrushAttrs(bsSolid, 0x123, 5, 0), {"pen 0 w1 s0 m4", "brush s0 291", "back opaque"}},
      {MakeBrushAttrs(bsSolid, 0x123, 5, 3), {"brush s1 16777215"}},
      {MakeBrushAttrs(bsClear, 0x123, 5, 0), {"brush s1 16777215"}},
      {MakeBrushAttrs(bsCross, static_cast<TColor>(0xFF000005), 5, 0),
       {"pen 0 w1 s0 m4", "brush s6 5", "back opaque", "back 328965"}},
      {MakeBrushAttrs(bsCross, 0x123, 5, 1), {"pen 0 w1 s0 m4", "brush s6 5", "back 16777215", "back transparent"}},
  };
  for (const auto& c : cases) {
    TRecordingCanvas brushCanvas;
    ApplyBrushAttrs(c.Brush, brushCanvas);
    EXPECT_EQ(brushCanvas.Calls, c.Calls);
  }
}

TEST(DevicePainting, OpaqueAndClearFillsPaintWithTheRecords) {
  const TDevPoints points = Square(true);
  TRecordingCanvas canvas;
  // The pen for the outline comes first, then pen, brush and opaque back for the polygon, then the
  // pen again with a transparent back for the polyline.
  points.Paint(canvas, {0, 0, 100, 100}, MakePenAttrs(psSolid, 1, pmCopy, 0, 0), MakeBrushAttrs(bsSolid, 2, 0, 0), 1,
               1, true);
  EXPECT_EQ(canvas.Calls, (std::vector<std::string>{"pen 1 w0 s0 m4", "back transparent", "pen 1 w0 s0 m4",
                                                    "brush s0 2", "back opaque", "polygons 1", "pen 1 w0 s0 m4",
                                                    "back transparent", "polylines 1"}));
  TRecordingCanvas plain;
  // Without attributes, Paint draws with whatever state the canvas already has.
  points.Paint(plain);
  EXPECT_EQ(plain.Calls, (std::vector<std::string>{"polygons 1", "polylines 1"}));
}

TEST(DevicePainting, TranslucentFills) {
  const TDevPoints points = Square(false);
  const TPenAttrsEx pen = MakePenAttrs(psSolid, 1, pmCopy, 0, 0);
  // All translucent cases end the same way: the outline is drawn with a hollow brush over the
  // fill.
  const std::vector<std::string> outline = {"pen 1 w0 s0 m4", "back transparent", "brush s1 16777215", "polygons 1"};
  const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };

  // Blended within the device rectangle; level 3 is alpha 2 x 255 div 10; a system colour is resolved.
  TRecordingCanvas blended;
  points.Paint(blended, {0, 0, 15, 100}, pen, MakeBrushAttrs(bsSolid, static_cast<TColor>(0xFF000002), 0, 3), 1, 1,
               true);
  // The fill is the 10..20 polygon bounds, cut at the device rectangle's right edge of 15 and
  // clipped to the 5-point polygon. The system colour resolves to 0x020202 = 131586.
  EXPECT_EQ(blended.Calls, join({"save", "clip 5", "fill 10,10,15,20 131586 a51", "restore"}, outline));

  // Levels above 10 (possible from XML) blend like level 10.
  for (const auto& [level, alpha] : {std::pair{2, 25}, std::pair{10, 229}, std::pair{40, 229}}) {
    // Alpha is (level − 1) × 255 / 10, truncated: level 2 gives 25 and level 10 gives 229.
    TRecordingCanvas levels;
    points.Paint(levels, {0, 0, 100, 100}, NullPenAttrs, MakeBrushAttrs(bsSolid, 0, 0, static_cast<uint8_t>(level)),
                 1, 1, true);
    ASSERT_EQ(levels.Calls.size(), 4u);
    EXPECT_EQ(levels.Calls[2], "fill 10,10,20,20 0 a" + std::to_string(alpha));
  }

  // Level 255 takes the alpha from the colour's high byte; a hatch follows the fill; a clear pen no outline.
  TRecordingCanvas alphaInColor;
  points.Paint(alphaInColor, {0, 0, 100, 100}, NullPenAttrs,
               MakeBrushAttrs(bsHorizontal, static_cast<TColor>(0x40102030), 9, 255), 1, 1, true);
  // High byte 0x40 gives alpha 255 − 64 = 191, and the colour keeps 0x102030. The hatch pass then
  // sets a clear pen, draws over a transparent back, and restores a white opaque back.
  EXPECT_EQ(alphaInColor.Calls,
            (std::vector<std::string>{"save", "clip 5", "fill 10,10,20,20 1056816 a191", "restore", "pen 0 w1 s0 m4",
                                      "pen 0 w1 s5 m4", "brush s2 9", "back 16777215", "back transparent",
                                      "polygons 1", "back 16777215", "back opaque"}));

  // Outside the device rectangle nothing is blended.
  TRecordingCanvas outside;
  points.Paint(outside, {50, 50, 60, 60}, NullPenAttrs, MakeBrushAttrs(bsSolid, 0, 0, 5), 1, 1, true);
  EXPECT_TRUE(outside.Calls.empty());

  // Without blending the level's pattern is masked in, then the colour xor-ed over it.
  for (bool deviceBlends : {false, true}) {
    TRecordingCanvas patterned;
    patterned.AlphaBlend = deviceBlends;
    // The pattern path is taken both when the device cannot blend and when the last argument
    // forbids blending. Level 40 uses pattern 10, the mask pass draws in mode 7, and colour 0xAB =
    // 171 is drawn over it in xor mode 14.
    points.Paint(patterned, {0, 0, 100, 100}, pen, MakeBrushAttrs(bsSolid, 0x00AB, 0, 40), 1, 1, !deviceBlends);
    EXPECT_EQ(patterned.Calls, join({"pen 0 w1 s5 m4", "brush s0 0 p10", "text 0", "pen 0 w1 s5 m7", "polygons 1",
                                     "text 171", "pen 0 w1 s5 m14", "polygons 1", "pen 0 w1 s5 m4", "text 0"},
                                    outline));
  }
}

TEST(DevicePainting, LargePolygonsClipThroughAThinnedCopy) {
  TDevPoints points;
  points.BeginUpdate();
  TPointList& segment = points.NewSegment(1);
  // The zigzag keeps each point off the line through its neighbours, so none is merged away.
  for (int32_t i = 0; i < TDevPoints::kClipPointsLimit; ++i)
    segment.AddPoint({i, i % 2});
  segment.Closed = true;
  points.EndUpdate();
  TRecordingCanvas canvas;
  // The device rectangle is wide enough to take the whole polygon.
  points.Paint(canvas, {0, 0, 100000, 100}, NullPenAttrs, MakeBrushAttrs(bsSolid, 0, 0, 2), 1, 1, true);
  ASSERT_GE(canvas.Calls.size(), 2u);
  EXPECT_EQ(canvas.Calls[1], "clip 25001 lines"); // every second point of 50001
}

TEST(DevicePainting, PatternsDarkenWithTheLevel) {
  int previous = 0;
  for (int level = 2; level <= 10; ++level) {
    int black = 0;
    // Zero bits count as dark pixels in each of the 8 rows.
    for (int row = 0; row < 8; ++row)
      black += 8 - std::popcount(HollowPattern(level)[row]);
    EXPECT_GT(black, previous) << level;
    previous = black;
  }
  // At level 10 only one of the 64 bits remains set.
  EXPECT_EQ(previous, 63);
  EXPECT_EQ(HollowPattern(40), HollowPattern(10));
  // Row 0 of level 2 has a single zero bit.
  EXPECT_EQ(HollowPattern(2)[0], 0x7F);
}

} // namespace
