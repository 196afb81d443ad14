/*
 * Tests the binary serializer on painter records of three kinds (standard, text and symbol) and on
 * painter lists. Samples are built in code and their expected bytes by hand with TGoldenBytes;
 * tests compare what is written with those bytes and read the bytes back, comparing with IsEqual.
 * Older layouts are read from hand-built records that carry older version words. The truncation
 * test pairs each field's end offset with a copy step to build the painter a cut read should
 * leave. DataVersion is shared global state: TDataVersionKeeper sets it for a scope, and tests
 * check that reads leave it unchanged.
 */
#include "KorvanLib/Serial/Serializers/KorvanData.BinarySerializers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "KorvanLib/Serial/DataVersions.h"
#include "platform/rtl/Classes.h"
#include "platform/text/CodePages.h"
#include "tests/KorvanLib/Model/MessageOf.h"
#include "tests/KorvanLib/Serial/Serializers/GoldenBytes.h"

namespace {

// Names and texts are stored as code page bytes, so byte counts and offsets below use the
// converted length, not the UTF-8 length.
std::string Ansi(std::string_view aText) { return Utf8ToAnsi(aText); }

// ---- samples and their bytes at the current version

TRef<TPainterData> SampleStdPainter() {
  TRef<TStdPainterData> painter = MakeRef<TStdPainterData>();
  painter->SetName("Контур участка");
  painter->SetVisibleMin(0.001);
  painter->SetVisibleMax(0.5);
  painter->BrushAttrs = MakeBrushAttrs(bsHorizontal, 0x00FF00, 0x0000FF, 1);
  painter->PenAttrs = MakePenAttrs(psDash, 0x123456, pmXor, 0.5, 2000);
  return painter;
}

TGoldenBytes StdPainterBytes() {
  // Version word 284, name, visible min and max, then a 10-byte brush (style, two colours, a byte)
  // and a 22-byte pen (byte, two doubles, colour, byte), in the sample's field order.
  return TGoldenBytes()
      .U16(284).Str(Ansi("Контур участка")).F64(0.001).F64(0.5)
      .U8(2).I32(0x00FF00).I32(0x0000FF).U8(1)
      .U8(1).F64(0.5).F64(2000).I32(0x123456).U8(14);
}

TRef<TPainterData> SampleTextPainter() {
  TRef<TTextPainterData> painter = MakeRef<TTextPainterData>();
  painter->SetName("Номер");
  painter->SetVisibleMin(0);
  painter->SetVisibleMax(0.01);
  TFontAttrsEx font = InitFontAttrs();
  SetFontName(font, "Tahoma");
  font.Style = fsBold | fsItalic;
  font.Color = 0x0000FF;
  font.Size = 12;
  font.SizeScale = 500;
  font.Pitch = fpFixed;
  painter->FontAttrs = font;
  painter->Text = "Участок №";
  painter->SetFlags(0x221);  // opaque, right, top
  painter->BackColor = 0x00FFFF;
  return painter;
}

TGoldenBytes TextPainterBytes(uint16_t aVersion) {
  // The version word is a parameter so the same body can head a 284 record or, with the letter
  // brush and pen appended, a 285 one. Font record: name, style, colour, size, size scale, pitch,
  // character set; then the text, the flags and the back colour.
  return TGoldenBytes()
      .U16(aVersion).Str(Ansi("Номер")).F64(0).F64(0.01)
      .Str("Tahoma").U8(3).I32(0x0000FF).I16(12).F64(500).U8(2).U8(204)
      .Str(Ansi("Участок №")).I32(0x221).I32(0x00FFFF);
}

TRef<TPainterData> SampleSymbolPainter() {
  TRef<TSymbolPainterData> painter = MakeRef<TSymbolPainterData>();
  painter->SetName("Знак");
  painter->SetVisibleMin(0.0001);
  painter->SetVisibleMax(1);
  painter->SetPictureZoomScale(2.5);
  painter->SetPaintMethod(ppmVertexIn);
  painter->Picture().Margins = TDRect{-1, -1, 1, 1};
  TRef<TRectFigureData> frame = MakeRef<TRectFigureData>();
  frame->FName = "Рамка";
  frame->FRect = TDRect{0, 0, 2, 1};
  frame->FPen = MakePenAttrs(psSolid, 0x000080, pmCopy, 0.2, 1000);
  frame->FBrush = MakeBrushAttrs(bsClear, 0xFFFFFF, 0, 0);
  painter->Picture().Add(frame.Get());
  return painter;
}

TGoldenBytes SymbolPainterBytes() {
  // Zoom, paint method byte, then the picture: four margin doubles, an I16 figure count of 1 and
  // one rectangle figure carrying its own 22-byte pen and 10-byte brush.
  return TGoldenBytes()
      .U16(284).Str(Ansi("Знак")).F64(0.0001).F64(1)
      .F64(2.5).U8(3)
      // the picture: margins, one rectangle figure
      .F64(-1).F64(-1).F64(1).F64(1).I16(1)
      .I16(1).Str(Ansi("Рамка")).U8(1).F64(0).F64(0).F64(2).F64(1)
      .U8(0).F64(0.2).F64(1000).I32(0x000080).U8(4)
      .U8(1).I32(0xFFFFFF).I32(0).U8(0);
}

// Sample is a factory, so every test gets a fresh painter rather than sharing one.
struct TPainterCase {
  const char* Name;
  std::function<TRef<TPainterData>()> Sample;
  TGoldenBytes Golden;
};

std::vector<TPainterCase> PainterCases() {
  return {{"standard", SampleStdPainter, StdPainterBytes()},
          {"text", SampleTextPainter, TextPainterBytes(284)},
          {"symbol", SampleSymbolPainter, SymbolPainterBytes()}};
}

// A fresh painter from the list's factory holds the kind's defaults, the baseline for what a cut
// read should leave.
TRef<TPainterData> EmptyOfKind(const TPainterData& aPainter) {
  return TPainterDataList::CreatePainter(aPainter.TypeID());
}

// The position check makes surplus or missing bytes in a golden record fail the test even when the
// fields compare equal.
TRef<TPainterData> ReadPainter(int16_t aTypeID, const TGoldenBytes& aBytes) {
  TKorvanDataBinarySerializer serializer;
  TMemoryStream stream(aBytes.Get());
  TRef<TPainterData> painter = TPainterDataList::CreatePainter(aTypeID);
  serializer.LoadFromStream(stream, *painter);
  EXPECT_EQ(stream.Position(), stream.Size());
  return painter;
}

} // namespace

TEST(BinarySerializerPainters, GoldenBytesAndRoundTrips) {
  TKorvanDataBinarySerializer serializer;
  for (const TPainterCase& c : PainterCases()) {
    SCOPED_TRACE(c.Name);
    const TRef<TPainterData> sample = c.Sample();
    TMemoryStream written;
    serializer.SaveToStream(written, *sample);
    // The read goes through the golden bytes rather than the written ones, so a write fault and a
    // read fault show up separately.
    EXPECT_EQ(written.Bytes(), c.Golden.Get());

    const TRef<TPainterData> read = ReadPainter(sample->TypeID(), c.Golden);
    EXPECT_TRUE(read->IsEqual(sample.Get()));
  }
}

TEST(BinarySerializerPainters, LetterPenAndBrushOnlyFromVersion285) {
  const TRef<TPainterData> sample = SampleTextPainter();
  auto& text = static_cast<TTextPainterData&>(*sample);
  text.BrushAttrs = MakeBrushAttrs(bsCross, 0x101010, 0x202020, 3);
  text.PenAttrs = MakePenAttrs(psDot, 0x303030, pmCopy, 0.1, 100);
  // At 285 a 10-byte brush and a 22-byte pen follow the back colour.
  const TGoldenBytes golden285 = TextPainterBytes(285)
                                     .U8(6).I32(0x101010).I32(0x202020).U8(3)
                                     .U8(2).F64(0.1).F64(100).I32(0x303030).U8(4);
  TKorvanDataBinarySerializer serializer;
  {
    // The keeper holds the version at 285 only inside this block; the reads below run at the
    // current version.
    TDataVersionKeeper keeper(285);
    TMemoryStream written;
    serializer.SaveToStream(written, *sample);
    EXPECT_EQ(written.Bytes(), golden285.Get());
  }
  // read on its own while the word is 284: the header's 285 chooses the layout of the whole record
  const TRef<TPainterData> read = ReadPainter(2, golden285);
  EXPECT_TRUE(read->IsEqual(sample.Get()));
  // Reading a 285 record must not leave the global version changed.
  EXPECT_EQ(DataVersion, CurrentDataVersion);

  // written at 284 the letter records stay out; a new painter reads its defaults
  const TRef<TPainterData> without = ReadPainter(2, TextPainterBytes(284));
  const auto& withoutText = static_cast<const TTextPainterData&>(*without);
  EXPECT_TRUE(SameBrushAttrs(withoutText.BrushAttrs, InitBrushAttrs()));
  EXPECT_TRUE(SamePenAttrs(withoutText.PenAttrs, InitPenAttrs()));
}

TEST(BinarySerializerPainters, OlderLayouts) {
  struct TCase {
    const char* Name;
    int16_t TypeID;
    TGoldenBytes Bytes;
    std::function<void(const TPainterData&)> Check;
  };
  // Each case is an old record read by kind number and checked only on the fields its layout
  // affects.
  const std::vector<TCase> cases = {
      {"271: scales as reciprocals, 21-byte pen of its own version", 1,
       TGoldenBytes()
           .U16(271).Str("a").F64(0.001).F64(0)
           .U8(0).I32(0x0000FF).I32(0).U8(0)
           .U8(0).F64(1.5).F64(2).I32(0xABCDEF),
       [](const TPainterData& p) {
         // In 271 the scales are stored as reciprocals: 0.001 reads as 1000, while 0 stays 0
         // instead of being divided.
         EXPECT_DOUBLE_EQ(p.VisibleMin(), 1000);
         EXPECT_EQ(p.VisibleMax(), 0);
         const auto& s = static_cast<const TStdPainterData&>(p);
         EXPECT_TRUE(SamePenAttrs(s.PenAttrs, MakePenAttrs(psSolid, 0xABCDEF, pmCopy, 1.5, 2)));
         EXPECT_TRUE(SameBrushAttrs(s.BrushAttrs, MakeBrushAttrs(bsSolid, 0x0000FF, 0, 0)));
       }},
      {"270: the pen's width scale a reciprocal too", 1,
       TGoldenBytes()
           .U16(270).Str("").F64(4).F64(2)
           .U8(0).I32(0).I32(0).U8(0)
           .U8(0).F64(1).F64(2).I32(0),
       [](const TPainterData& p) {
         EXPECT_DOUBLE_EQ(p.VisibleMin(), 0.25);
         // The pen's second double, 2 in the bytes, reads as 1/2 = 0.5.
         EXPECT_DOUBLE_EQ(+static_cast<const TStdPainterData&>(p).PenAttrs.WidthScale, 0.5);
       }},
      {"257: 5-byte brush and 8-byte pen", 1,
       TGoldenBytes()
           .U16(257).Str("").F64(0).F64(0)
           .U8(0).I32(0x112233)
           .I32(0x445566).U8(0xEE).U8(psDot).U8(0xEE).U8(0xEE),
       [](const TPainterData& p) {
         const auto& s = static_cast<const TStdPainterData&>(p);
         // The 0xEE filler bytes do not reach the pen: mode and scales come out as pmCopy, 0 and
         // 0.
         EXPECT_TRUE(SameBrushAttrs(s.BrushAttrs, MakeBrushAttrs(bsSolid, 0x112233, 0, 0)));
         EXPECT_TRUE(SamePenAttrs(s.PenAttrs, MakePenAttrs(psDot, 0x445566, pmCopy, 0, 0)));
       }},
      {"261: hatched 5-byte brush, pen style first", 1,
       TGoldenBytes()
           .U16(261).Str("").F64(0).F64(0)
           .U8(bsVertical).I32(0x445566)
           .U8(psDash).I32(0x778899).U8(0xEE).U8(0xEE).U8(0xEE),
       [](const TPainterData& p) {
         const auto& s = static_cast<const TStdPainterData&>(p);
         // With a hatched style the stored colour lands in the third argument, and 0xFFFFFF and 1
         // are filled in; in the 257 case a style byte of 0 reads as solid with the colour in the
         // second.
         EXPECT_TRUE(SameBrushAttrs(s.BrushAttrs, MakeBrushAttrs(bsVertical, 0xFFFFFF, 0x445566, 1)));
         EXPECT_TRUE(SamePenAttrs(s.PenAttrs, MakePenAttrs(psDash, 0x778899, pmCopy, 0, 0)));
       }},
      {"260: the text body before font records", 2,
       TGoldenBytes()
           .U16(260).Str("").F64(0).F64(0)
           .I32(0x0000FF).Str("Courier").I16(9).U8(fsUnderline).Str(Ansi("Надпись")).F64(4),
       [](const TPainterData& p) {
         const auto& t = static_cast<const TTextPainterData&>(p);
         EXPECT_EQ(FontName(t.FontAttrs), "Courier");
         EXPECT_EQ(+t.FontAttrs.Color, 0x0000FF);
         EXPECT_EQ(+t.FontAttrs.Size, 9);
         EXPECT_EQ(t.FontAttrs.Style, fsUnderline);
         // The trailing 4 is the size scale as a reciprocal, 1/4 = 0.25; pitch, character set,
         // flags and back colour keep defaults.
         EXPECT_DOUBLE_EQ(+t.FontAttrs.SizeScale, 0.25);
         EXPECT_EQ(t.FontAttrs.Pitch, 0);
         EXPECT_EQ(t.FontAttrs.CharSet, 0);
         EXPECT_EQ(t.Text, "Надпись");
         EXPECT_EQ(t.Flags(), 0);
         EXPECT_EQ(t.BackColor, 0xFFFFFF);
       }},
      {"274: font record and text, no flags", 2,
       TGoldenBytes()
           .U16(274).Str("").F64(0).F64(0)
           .Str("Arial").U8(0).I32(0).I16(10).F64(3).U8(0).U8(204).Str("x"),
       [](const TPainterData& p) {
         const auto& t = static_cast<const TTextPainterData&>(p);
         // From 274 the size scale is stored directly, so 3 stays 3; with no flags or back colour
         // the back colour is the default.
         EXPECT_DOUBLE_EQ(+t.FontAttrs.SizeScale, 3);
         EXPECT_EQ(t.Text, "x");
         EXPECT_EQ(t.BackColor, 0xFFFFFF);
       }},
      {"260: symbol without paint method, zoom a reciprocal", 3,
       TGoldenBytes()
           .U16(260).Str("").F64(0).F64(0)
           .F64(4).F64(0).F64(0).F64(3).F64(3).I16(0),
       [](const TPainterData& p) {
         const auto& s = static_cast<const TSymbolPainterData&>(p);
         // With no paint method byte the record goes straight from zoom to margins; 4 reads as
         // 0.25 and the method is ppmSingle.
         EXPECT_DOUBLE_EQ(s.PictureZoomScale(), 0.25);
         EXPECT_EQ(s.PaintMethod(), ppmSingle);
         EXPECT_TRUE(DRectEquals(s.Picture().Margins, TDRect{0, 0, 3, 3}));
       }},
      {"270: a zero zoom stays zero", 3,
       TGoldenBytes()
           .U16(270).Str("").F64(0).F64(0)
           .F64(0).U8(ppmFill).F64(0).F64(0).F64(0).F64(0).I16(0),
       [](const TPainterData& p) {
         const auto& s = static_cast<const TSymbolPainterData&>(p);
         // The reciprocal step leaves a stored 0 at 0.
         EXPECT_EQ(s.PictureZoomScale(), 0);
         EXPECT_EQ(s.PaintMethod(), ppmFill);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRef<TPainterData> painter = ReadPainter(c.TypeID, c.Bytes);
    c.Check(*painter);
    // Every old-layout read must restore the global version.
    EXPECT_EQ(DataVersion, CurrentDataVersion);
  }
}

// One field of a painter record: where its bytes end, and how it passes from the sample to the painter read.
struct TPainterField {
  // Offset just past the field's last byte; a cut at or beyond it means the field was read whole.
  size_t End;
  std::function<void(TPainterData& aTarget, const TPainterData& aSample)> Take;
};

// The casts hold because target and sample are always painters of the same kind, the target coming
// from EmptyOfKind.
template <class T> TPainterField PainterField(size_t anEnd, std::function<void(T&, const T&)> aTake) {
  return {anEnd, [aTake](TPainterData& aTarget, const TPainterData& aSample) {
            aTake(static_cast<T&>(aTarget), static_cast<const T&>(aSample));
          }};
}

// The fields of the sample of a kind in reading order.
std::vector<TPainterField> PainterFields(const TPainterData& aSample) {
  using P = TPainterData;
  // Version word 2 bytes, length byte 1, then the name; for an empty name this is 3, so min ends
  // at 11 and max at 19.
  const size_t nameEnd = 2 + 1 + Ansi(aSample.Name()).size();
  std::vector<TPainterField> fields = {
      PainterField<P>(nameEnd, [](P& t, const P& s) { t.SetName(s.Name()); }),
      PainterField<P>(nameEnd + 8, [](P& t, const P& s) { t.SetVisibleMin(s.VisibleMin()); }),
      PainterField<P>(nameEnd + 16, [](P& t, const P& s) { t.SetVisibleMax(s.VisibleMax()); })};
  const size_t headerEnd = nameEnd + 16;
  switch (aSample.TypeID()) {
  case 1: {
    using S = TStdPainterData;
    // Brush 1 + 4 + 4 + 1 = 10 bytes; pen 1 + 8 + 8 + 4 + 1 = 22, ending at headerEnd + 32.
    fields.push_back(PainterField<S>(headerEnd + 10, [](S& t, const S& s) { t.BrushAttrs = s.BrushAttrs; }));
    fields.push_back(PainterField<S>(headerEnd + 32, [](S& t, const S& s) { t.PenAttrs = s.PenAttrs; }));
    break;
  }
  case 2: {
    using X = TTextPainterData;
    const auto& text = static_cast<const X&>(aSample);
    // The 17 bytes after the font name: style 1, colour 4, size 2, size scale 8, pitch 1,
    // character set 1.
    const size_t fontEnd = headerEnd + 1 + FontName(text.FontAttrs).size() + 17;
    const size_t textEnd = fontEnd + 1 + Ansi(text.Text).size();
    fields.push_back(PainterField<X>(fontEnd, [](X& t, const X& s) { t.FontAttrs = s.FontAttrs; }));
    fields.push_back(PainterField<X>(textEnd, [](X& t, const X& s) { t.Text = s.Text; }));
    // the flags are read before the back colour and applied after it, at the end of the record
    fields.push_back(PainterField<X>(textEnd + 8, [](X& t, const X& s) {
      t.BackColor = s.BackColor;
      t.SetFlags(s.Flags());
    }));
    break;
  }
  default: {
    using Y = TSymbolPainterData;
    // Zoom 8 bytes, method 1, margins 32, so the margins end at headerEnd + 41.
    fields.push_back(PainterField<Y>(headerEnd + 8,
                                     [](Y& t, const Y& s) { t.SetPictureZoomScale(s.PictureZoomScale()); }));
    fields.push_back(
        PainterField<Y>(headerEnd + 9, [](Y& t, const Y& s) { t.SetPaintMethod(s.PaintMethod()); }));
    // the picture: its margins, then its one figure whole
    fields.push_back(
        PainterField<Y>(headerEnd + 41, [](Y& t, const Y& s) { t.Picture().Margins = s.Picture().Margins; }));
    // The one figure becomes visible only once the whole record is read, so its end is the golden
    // record's size; this holds only for the symbol sample, the one kind that reaches this branch.
    fields.push_back(PainterField<Y>(SymbolPainterBytes().Size(),
                                     [](Y& t, const Y& s) { t.Picture().Assign(s.Picture()); }));
    break;
  }
  }
  return fields;
}

// A painter record is read field by field: a cut leaves the fields read before it and the others as they
// were.
TEST(BinarySerializerPainters, EveryCutRaisesAndKeepsTheFieldsReadBefore) {
  TKorvanDataBinarySerializer serializer;
  for (const TPainterCase& c : PainterCases()) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t>& bytes = c.Golden.Get();
    const TRef<TPainterData> sample = c.Sample();
    const std::vector<TPainterField> fields = PainterFields(*sample);
    // Every proper prefix, from an empty stream up to one byte short, must fail.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      SCOPED_TRACE(cut);
      TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
      const TRef<TPainterData> target = EmptyOfKind(*sample);
      const TRef<TPainterData> expected = EmptyOfKind(*sample);
      for (const TPainterField& field : fields)
        if (field.End <= cut) field.Take(*expected, *sample);
      // A version other than the current one shows that a failing read restores the value it
      // found, not the current one.
      TDataVersionKeeper keeper(290);
      EXPECT_THROW(serializer.LoadFromStream(stream, *target), EReadError);
      EXPECT_EQ(DataVersion, 290);
      EXPECT_TRUE(target->IsEqual(expected.Get()));
    }
  }
}

// A painter whose kind number is not that of its class (what a failed Assign from a painter of another
// kind leaves) is neither written nor read as the other kind.
TEST(BinarySerializerPainters, APainterWhoseKindNumberIsNotItsClassIsRefused) {
  // Assigning a text painter to a standard one throws yet leaves kind number 2 behind, the state
  // checked below.
  TKorvanDataBinarySerializer serializer;
  const TRef<TStdPainterData> painter = MakeRef<TStdPainterData>();
  EXPECT_THROW(painter->Assign(SampleTextPainter().Get()), EInvalidCast);
  ASSERT_EQ(painter->TypeID(), 2);
  TMemoryStream written;
  // The save refuses before writing, so the stream stays empty.
  EXPECT_EQ(MessageOf([&] { serializer.SaveToStream(written, *painter); }),
            "Не найден соответствующий тип PainterData");
  EXPECT_EQ(written.Size(), 0);
  TMemoryStream stream(TextPainterBytes(284).Get());
  // The load refuses before consuming anything, so the position stays at 0.
  EXPECT_EQ(MessageOf([&] { serializer.LoadFromStream(stream, *painter); }),
            "Не найден соответствующий тип PainterData");
  EXPECT_EQ(stream.Position(), 0);
}

// The paint method is the byte as stored, also beyond the table of methods.
TEST(BinarySerializerPainters, PaintMethodsBeyondTheTableAreKept) {
  TKorvanDataBinarySerializer serializer;
  TGoldenBytes bytes;
  // Paint method byte 9 is read and written as it stands, so the round trip gives back the same
  // bytes.
  bytes.U16(284).Str("").F64(0).F64(0).F64(1).U8(9).F64(0).F64(0).F64(0).F64(0).I16(0);
  TMemoryStream stream(bytes.Get());
  TSymbolPainterData symbol;
  serializer.LoadFromStream(stream, symbol);
  EXPECT_EQ(symbol.PaintMethod(), 9);
  TMemoryStream written;
  serializer.SaveToStream(written, symbol);
  EXPECT_EQ(written.Bytes(), bytes.Get());
}

TEST(BinarySerializerPainters, ListGoldenBytesAndRoundTrip) {
  TKorvanDataBinarySerializer serializer;
  TPainterDataList list;
  list.Add(SampleStdPainter().Get());
  list.Add(SampleTextPainter().Get());
  list.Add(SampleSymbolPainter().Get());
  TGoldenBytes golden;
  // List layout: an I16 count, then for each painter its I16 kind number and its record.
  golden.I16(3).I16(1).Append(StdPainterBytes()).I16(2).Append(TextPainterBytes(284)).I16(3).Append(
      SymbolPainterBytes());
  TMemoryStream written;
  serializer.SaveToStream(written, list);
  EXPECT_EQ(written.Bytes(), golden.Get());

  TMemoryStream stream(golden.Get());
  TPainterDataList read;
  serializer.LoadFromStream(stream, read);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_TRUE(read.IsEqual(&list));
}

// The list is emptied first; the painters read before a failure stay in it.
TEST(BinarySerializerPainters, ListFailuresKeepThePaintersReadBefore) {
  TKorvanDataBinarySerializer serializer;
  struct TCase {
    const char* Name;
    TGoldenBytes Bytes;
    const char* Message;
    int32_t ReadBefore;
  };
  // The count is trusted: 1000 still reads one painter before the stream runs out, and a negative
  // count reads none without error.
  const std::vector<TCase> cases = {
      {"unknown type after a good painter", TGoldenBytes().I16(2).I16(1).Append(StdPainterBytes()).I16(4),
       "Unknown painter type <4>", 1},
      {"negative count: no painter", TGoldenBytes().I16(-1), "<no exception>", 0},
      {"a painter short", TGoldenBytes().I16(2).I16(1).Append(StdPainterBytes()), "Stream read error", 1},
      {"count beyond what the bytes can hold", TGoldenBytes().I16(1000).I16(1).Append(StdPainterBytes()),
       "Stream read error", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPainterDataList list;
    // The list starts with a painter so that a count of 0 or 1 shows it was emptied before
    // reading.
    list.Add(SampleTextPainter().Get());
    TMemoryStream stream(c.Bytes.Get());
    EXPECT_EQ(MessageOf([&] { serializer.LoadFromStream(stream, list); }), c.Message);
    ASSERT_EQ(list.Count(), c.ReadBefore);
    if (c.ReadBefore == 1) {
      // The kept painter must be the complete one read before the failure.
      EXPECT_TRUE(list.GetItem(0)->IsEqual(SampleStdPainter().Get()));
    }
  }
}

TEST(BinarySerializerPainters, MoreThan32767PaintersAreRefusedBeforeWriting) {
  TKorvanDataBinarySerializer serializer;
  TPainterDataList list;
  // 32768 painters is one more than an I16 count can hold.
  for (int i = 0; i < 32768; ++i) list.Add(MakeRef<TStdPainterData>().Get());
  TMemoryStream written;
  EXPECT_THROW(serializer.SaveToStream(written, list), EWriteError);
  // The count is checked before any byte goes out, so nothing is written.
  EXPECT_EQ(written.Size(), 0);
}
