/*
 * Pins the binary layout of a style record and its trailing extension values to golden bytes, and
 * checks how the binary serializer reads them back. A sample style with a line painter and a
 * symbol painter is written and compared with hand-built bytes, then read again. Other tests feed
 * older layouts, damaged or cut streams and extension values of the wrong kind, and check what the
 * target style holds afterwards. The symbol painter's zoom-scale flag travels only in the
 * extension values, so it shows whether they were applied. Most tests also check that the global
 * DataVersion is back at its prior value after a load.
 */
#include "KorvanLib/Serial/Serializers/KorvanData.BinarySerializers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "KorvanLib/Serial/DataVersions.h"
#include "KorvanLib/Serial/ValueLists.h"
#include "platform/rtl/Classes.h"
#include "platform/text/CodePages.h"
#include "tests/KorvanLib/Serial/Serializers/GoldenBytes.h"

namespace {

// Converts to the narrow code page, so Cyrillic names compare byte for byte with what SaveToStream
// produces.
std::string Ansi(std::string_view aText) { return Utf8ToAnsi(aText); }

// Builds the style that every golden-byte test compares against. The symbol painter's
// ignore-zoom-scale flag has no place in the main record (see the first test), so only the
// extension values restore it on reading.
TRef<TStyleData> SampleStyle() {
  TRef<TStyleData> style = MakeRef<TStyleData>();
  TStyleInfo& info = style->StyleInfo();
  info.DefineGeometry = false;
  info.CreationMenu = false;
  info.PaintOrder = poAfterMap;
  info.CreationStartingEdge = seArc;
  info.CreationClosingEdge = ceLine;
  info.CreationStartingOrtho = true;
  info.MaxPointCount = 10;
  info.MinPointCount = 2;

  TRef<TStdPainterData> line = MakeRef<TStdPainterData>();
  line->SetName("Линия");
  line->PenAttrs = MakePenAttrs(psSolid, 0x0000FF, pmCopy, 0.3, 1000);
  style->Painters().Add(line.Get());

  TRef<TSymbolPainterData> symbol = MakeRef<TSymbolPainterData>();
  symbol->SetName("Знак");
  symbol->SetPictureZoomScale(1000);
  symbol->SetPaintMethod(ppmVertexFirst);
  symbol->SetIgnorePictureZoomScaleForFontSizesAndLineWidths(true);
  style->Painters().Add(symbol.Get());
  return style;
}

// The sample at the current version, without its extension values.
TGoldenBytes SampleStyleBytes() {
  // The header is a 0xFFFE word, version 284 and a 32-bit flag word, then the painter count 2.
  // Each painter begins with a 16-bit tag that differs by painter class (1 standard, 3 symbol, 2
  // text in OldTextPainter) and its own version word. The last eight bytes are the create
  // attributes, which the cut test locates as size minus 8.
  return TGoldenBytes()
      .U16(0xFFFE).U16(284).I32(0x22)
      .I16(2)
      .I16(1).U16(284).Str(Ansi("Линия")).F64(0).F64(0)
      .U8(0).I32(0xFFFFFF).I32(0).U8(0)
      .U8(0).F64(0.3).F64(1000).I32(0x0000FF).U8(4)
      .I16(3).U16(284).Str(Ansi("Знак")).F64(0).F64(0)
      .F64(1000).U8(5).F64(0).F64(0).F64(0).F64(0).I16(0)
      // create attributes: arc edges, closing by line, ortho, 10 and 2 points
      .U8(2).U8(1).U8(1).U8(0).I16(10).I16(2);
}

// Root list of one slot: a list by painter position whose slot 1 is a list holding True.
TGoldenBytes SampleExtBytes() {
  return TGoldenBytes().U8(1).U8(34).U8(2).U8(0).U8(34).U8(1).U8(11).U16(0xFFFF).U8(32).U8(32).U8(32);
}

// A text painter record of an older version, to be read at that version.
TGoldenBytes OldTextPainter(uint16_t aVersion) {
  TGoldenBytes b;
  b.I16(2).U16(aVersion).Str("").F64(0).F64(0).Str("Arial").U8(0).I32(0).I16(10).F64(1).U8(0).U8(204).Str("t");
  // Versions from 275 on append two more 32-bit values to the text painter, so the 270 case of
  // OlderLayouts has eight bytes fewer in this record than the 276 case.
  if (aVersion >= 275) b.I32(0).I32(0xFFFFFF);
  return b;
}

} // namespace

// Writing with extensions on yields exactly the plain record followed by the block SaveExtToStream
// produces on its own. Reading it back returns the record's version and leaves the stream at its
// end, so the extension block is consumed too.
TEST(BinarySerializerStyles, GoldenBytesAndRoundTripWithExtensionValues) {
  TKorvanDataBinarySerializer serializer;
  const TRef<TStyleData> sample = SampleStyle();
  TMemoryStream written;
  serializer.SaveToStream(written, *sample, true);
  EXPECT_EQ(written.Bytes(), TGoldenBytes().Append(SampleStyleBytes()).Append(SampleExtBytes()).Get());

  TMemoryStream plain;
  serializer.SaveToStream(plain, *sample, false);
  EXPECT_EQ(plain.Bytes(), SampleStyleBytes().Get());
  TMemoryStream ext;
  serializer.SaveExtToStream(ext, *sample);
  EXPECT_EQ(ext.Bytes(), SampleExtBytes().Get());

  TMemoryStream stream(written.Bytes());
  TStyleData read;
  EXPECT_EQ(serializer.LoadFromStream(stream, read, true), 284);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_TRUE(read.IsEqual(sample.Get()));

  // without extension values the symbol painter's flag is lost
  TMemoryStream again(written.Bytes());
  TStyleData withoutExt;
  // The painters are still parsed, but the flag keeps its default, and that one difference is
  // enough to make IsEqual fail.
  serializer.LoadFromStream(again, withoutExt, false);
  EXPECT_FALSE(static_cast<TSymbolPainterData*>(withoutExt.Painters().GetItem(1))
                   ->IgnorePictureZoomScaleForFontSizesAndLineWidths());
  EXPECT_FALSE(withoutExt.IsEqual(sample.Get()));
}

// The TValueList overload splits the same data: the stream gets only the plain record, and the
// list receives what the extension block would hold, so its SaveToBytes equals SampleExtBytes.
// Loading with the list restores the flag without any trailing bytes in the stream.
TEST(BinarySerializerStyles, ExtensionValuesThroughAValueList) {
  TKorvanDataBinarySerializer serializer;
  const TRef<TStyleData> sample = SampleStyle();
  TValueList extValues;
  TMemoryStream written;
  serializer.SaveToStream(written, *sample, &extValues);
  EXPECT_EQ(written.Bytes(), SampleStyleBytes().Get());
  EXPECT_EQ(extValues.SaveToBytes(), SampleExtBytes().Get());

  TMemoryStream stream(written.Bytes());
  TStyleData read;
  serializer.LoadFromStream(stream, read, &extValues);
  EXPECT_TRUE(read.IsEqual(sample.Get()));

  // a style without such painters has no extension values at all
  TStyleData plainStyle;
  TMemoryStream plainExt;
  serializer.SaveExtToStream(plainExt, plainStyle);
  // Size 0 rather than an empty root list: the extension block is left out entirely, not written
  // empty.
  EXPECT_EQ(plainExt.Size(), 0);
}

// Two trailing bytes that do not parse as a value list are dropped without an exception. The load
// still returns 284 and keeps both painters; only the flag stays unset. Contrast
// ExtensionValuesOfTheWrongKindRaise, where the block parses but holds the wrong kinds.
TEST(BinarySerializerStyles, DamagedExtensionValuesAreIgnored) {
  TKorvanDataBinarySerializer serializer;
  TMemoryStream stream(TGoldenBytes().Append(SampleStyleBytes()).U8(5).U8(0xEE).Get());
  TStyleData read;
  EXPECT_EQ(serializer.LoadFromStream(stream, read, true), 284);
  ASSERT_EQ(read.Painters().Count(), 2);
  EXPECT_FALSE(static_cast<TSymbolPainterData*>(read.Painters().GetItem(1))
                   ->IgnorePictureZoomScaleForFontSizesAndLineWidths());
}

// Extension values that read as a value list but hold the wrong kind raise.
TEST(BinarySerializerStyles, ExtensionValuesOfTheWrongKindRaise) {
  TKorvanDataBinarySerializer serializer;
  const struct {
    const char* Name;
    TGoldenBytes Block;
    std::string Message;
  } cases[] = {
      {"the painters' entries are a number", TGoldenBytes().U8(1).U8(3).I32(5).U8(32),
       "Attempt to get list at index [0], while value is variant (TValueList.GetList)."},
      {"the symbol painter's entry is a number",
       TGoldenBytes().U8(1).U8(34).U8(2).U8(0).U8(3).I32(5).U8(32).U8(32),
       "Attempt to get list at index [1], while value is variant (TValueList.GetList)."},
      {"the symbol painter's entry holds the text \"x\" in place of a Boolean",
       TGoldenBytes().U8(1).U8(34).U8(2).U8(0).U8(34).U8(1).U8(8).U8(1).U16('x').U8(32).U8(32).U8(32), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream stream(TGoldenBytes().Append(SampleStyleBytes()).Append(c.Block).Get());
    TStyleData read;
    // Preset to 99 so the check below proves that the main record's settings were applied (back to
    // 10) before the extension values raised.
    read.StyleInfo().MaxPointCount = 99;
    try {
      serializer.LoadFromStream(stream, read, true);
      ADD_FAILURE() << "no error";
    } catch (const EVariantError&) {
      EXPECT_TRUE(c.Message.empty());
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    // The painters read stay, unchanged; the style's own settings, taken before the extension values,
    // stay too.
    ASSERT_EQ(read.Painters().Count(), 2);
    EXPECT_FALSE(static_cast<TSymbolPainterData*>(read.Painters().GetItem(1))
                     ->IgnorePictureZoomScaleForFontSizesAndLineWidths());
    EXPECT_EQ(read.StyleInfo().MaxPointCount, 10);
    EXPECT_EQ(read.StyleInfo().PaintOrder, poAfterMap);
  }
}

// The style's settings are set on its style info as the steps go: an unknown paint order fails after the
// painters were read and the Booleans of the flags were set; the create attributes, which follow, are
// not taken.
TEST(BinarySerializerStyles, AnUnknownPaintOrderFailsAfterTheBooleansWereSet) {
  TKorvanDataBinarySerializer serializer;
  TGoldenBytes bytes;
  // One standard painter (tag 1) whose remaining 32 bytes are all zero, 10 + 22, the same length
  // as the line painter's tail in SampleStyleBytes. The flag word 0x4E carries the paint order the
  // reader rejects.
  bytes.U16(0xFFFE).U16(284).I32(0x4E).I16(1).I16(1).U16(284).Str("").F64(0).F64(0).Zeros(10).Zeros(22);
  bytes.U8(2).U8(1).U8(1).U8(0).I16(10).I16(2);
  TMemoryStream stream(bytes.Get());
  TStyleData read;
  // Preset values that the failed load must leave alone: the paint order is rejected, and the
  // create attributes are never reached.
  read.StyleInfo().MaxPointCount = 99;
  read.StyleInfo().PaintOrder = poAfterLayer;
  // EAssertionFailed rather than a read error, since every byte is present; DataVersion is
  // restored on this path too.
  EXPECT_THROW(serializer.LoadFromStream(stream, read, false), EAssertionFailed);
  EXPECT_EQ(DataVersion, CurrentDataVersion);
  EXPECT_EQ(read.Painters().Count(), 1);
  const TStyleInfo& info = read.StyleInfo();
  EXPECT_FALSE(info.DefineGeometry);
  EXPECT_FALSE(info.CreationMenu);
  EXPECT_FALSE(info.AddShapeMenu);
  EXPECT_FALSE(info.ChangeStyleMenu);
  EXPECT_EQ(info.PaintOrder, poAfterLayer);
  EXPECT_EQ(info.MaxPointCount, 99);
  // seLine is the fresh style's value; the create attributes' first byte 2 would have given seArc,
  // as in the sample.
  EXPECT_EQ(info.CreationStartingEdge, seLine);
}

// Extension values apply painter by painter: an entry of the wrong kind raises after the entries before
// it were applied.
TEST(BinarySerializerStyles, ExtensionValuesApplyPainterByPainter) {
  TStyleData style;
  // Two symbol painters, so that the second entry can fail after the first has been applied.
  for (int i = 0; i < 2; ++i) style.Painters().Add(MakeRef<TSymbolPainterData>().Get());
  TValueList values;
  TValueList* entries = values.EnsureList(0);
  // Painter 0's entry holds a true Boolean; painter 1's entry holds the text "x" where
  // LoadExtValues expects a Boolean.
  entries->EnsureList(0)->SetBoolean(0, true, false);
  entries->EnsureList(1)->SetVariant(0, TVariant("x"));
  EXPECT_THROW(TKorvanDataBinarySerializer::LoadExtValues(style, values), EVariantError);
  // The first painter keeps the value applied before the exception: LoadExtValues does not undo
  // earlier painters.
  EXPECT_TRUE(static_cast<TSymbolPainterData*>(style.Painters().GetItem(0))
                  ->IgnorePictureZoomScaleForFontSizesAndLineWidths());
}

// Each case feeds one older header layout and checks how its bytes map onto TStyleInfo. Without
// the 0xFFFE word, the first word is taken as the kind and the version as 256. The 268 case opens
// with a single flags byte; the 270 and 276 cases open with a 32-bit flag word followed by
// painters.
TEST(BinarySerializerStyles, OlderLayouts) {
  struct TCase {
    const char* Name;
    TGoldenBytes Bytes;
    uint16_t Version;
    std::function<void(const TStyleInfo&)> Check;
  };
  const std::vector<TCase> cases = {
      {"no magic: version 256, kind word, kind 7 skips a byte, two word lists",
       TGoldenBytes().U16(7).I16(0).U8(0xEE).U16(2).U16(5).U16(6).U16(0), 256,
       [](const TStyleInfo& i) {
         EXPECT_TRUE(i.DefineGeometry);
         EXPECT_TRUE(i.CreationMenu);
         EXPECT_EQ(i.MaxPointCount, 0);
         EXPECT_EQ(i.MinPointCount, 1);
       }},
      {"259, kind 1: ortho and closing bytes", TGoldenBytes().U16(0xFFFE).U16(259).U16(1).I16(0).U8(1).U8(1), 259,
       [](const TStyleInfo& i) {
         EXPECT_EQ(i.CreationStartingEdge, seLine);
         EXPECT_EQ(i.CreationClosingEdge, ceLine);
         EXPECT_TRUE(i.CreationStartingOrtho);
         EXPECT_TRUE(i.CreationClosingOrtho);
       }},
      {"258, kind 1: nothing, then the word lists", TGoldenBytes().U16(0xFFFE).U16(258).U16(1).I16(0).U16(0).U16(0),
       258,
       [](const TStyleInfo& i) {
         EXPECT_EQ(i.CreationClosingEdge, ceNone);
         EXPECT_FALSE(i.CreationStartingOrtho);
       }},
      {"261, kind 7: a word 1 gives four points", TGoldenBytes().U16(0xFFFE).U16(261).U16(7).I16(0).U16(1), 261,
       [](const TStyleInfo& i) {
         EXPECT_EQ(i.MaxPointCount, 4);
         EXPECT_EQ(i.MinPointCount, 4);
       }},
      {"262, kind 7: a word 0 gives at most one point", TGoldenBytes().U16(0xFFFE).U16(262).U16(7).I16(0).U16(0), 262,
       [](const TStyleInfo& i) {
         EXPECT_EQ(i.MaxPointCount, 1);
         EXPECT_EQ(i.MinPointCount, 1);
       }},
      {"263, kind 5: arcs", TGoldenBytes().U16(0xFFFE).U16(263).U16(5).I16(0), 263,
       [](const TStyleInfo& i) {
         EXPECT_EQ(i.CreationStartingEdge, seArc);
         EXPECT_EQ(i.CreationClosingEdge, ceArc);
       }},
      {"263, kind 6: the first four bytes", TGoldenBytes().U16(0xFFFE).U16(263).U16(6).I16(0).U8(2).U8(2).U8(0).U8(1),
       263,
       [](const TStyleInfo& i) {
         EXPECT_EQ(i.CreationStartingEdge, seArc);
         EXPECT_EQ(i.CreationClosingEdge, ceArc);
         EXPECT_TRUE(i.CreationClosingOrtho);
         EXPECT_EQ(i.MinPointCount, 1);
       }},
      {"264, kind 3: nothing", TGoldenBytes().U16(0xFFFE).U16(264).U16(3).I16(0), 264,
       [](const TStyleInfo& i) { EXPECT_EQ(i.MinPointCount, 1); }},
      {"268: a flags byte, kind 6 with the whole record",
       TGoldenBytes().U16(0xFFFE).U16(268).U8(0x1E).I16(0).U8(1).U8(5).U8(0).U8(0).I16(7).I16(3), 268,
       [](const TStyleInfo& i) {
         EXPECT_FALSE(i.DefineGeometry);
         EXPECT_FALSE(i.CreationMenu);
         EXPECT_FALSE(i.AddShapeMenu);
         EXPECT_FALSE(i.ChangeStyleMenu);
         EXPECT_EQ(i.PaintOrder, poAfterLayer);
         EXPECT_EQ(i.CreationClosingEdge, ceNone);
         EXPECT_EQ(i.MaxPointCount, 7);
         EXPECT_EQ(i.MinPointCount, 3);
       }},
      {"270 with a text painter: drawn after all",
       TGoldenBytes().U16(0xFFFE).U16(270).I32(1).I16(1).Append(OldTextPainter(270)).Zeros(4).I16(0).I16(1), 270,
       [](const TStyleInfo& i) {
         EXPECT_TRUE(i.DefineGeometry);
         // At 270 a text painter forces poAfterAll whatever the flag word holds (0x1 here, 0x41 in
         // the next case); at 276 the order from the flag word is kept.
         EXPECT_EQ(i.PaintOrder, poAfterAll);
       }},
      {"270 with a text painter and flags 0x41: the order bits replaced, drawn after all",
       TGoldenBytes().U16(0xFFFE).U16(270).I32(0x41).I16(1).Append(OldTextPainter(270)).Zeros(4).I16(0).I16(1), 270,
       [](const TStyleInfo& i) {
         EXPECT_TRUE(i.DefineGeometry);
         EXPECT_EQ(i.PaintOrder, poAfterAll);
       }},
      {"276 with a text painter: the order kept",
       TGoldenBytes().U16(0xFFFE).U16(276).I32(1).I16(1).Append(OldTextPainter(276)).Zeros(4).I16(0).I16(1), 276,
       [](const TStyleInfo& i) { EXPECT_EQ(i.PaintOrder, poNormal); }},
  };
  TKorvanDataBinarySerializer serializer;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // the record begins after other bytes of the stream
    TMemoryStream stream(TGoldenBytes().Raw("abc").Append(c.Bytes).Get());
    // Starting at offset 3 proves the reader works from the current position. Position equal to
    // Size afterwards proves it consumes exactly the record and nothing beyond.
    stream.SetPosition(3);
    TStyleData style;
    EXPECT_EQ(serializer.LoadFromStream(stream, style, false), c.Version);
    EXPECT_EQ(stream.Position(), stream.Size());
    // The older version is in force only while reading; DataVersion returns to the current value
    // afterwards.
    EXPECT_EQ(DataVersion, CurrentDataVersion);
    c.Check(style.StyleInfo());
  }
}

// A cut leaves the style's behaviour as it was; its painter list is emptied first and keeps the painters
// read before the cut. The header before the painters and the create attributes after them are plain
// reads: a cut among the create attributes reads the style with what is there.
TEST(BinarySerializerStyles, EveryCutRaisesAndKeepsThePaintersReadBefore) {
  TKorvanDataBinarySerializer serializer;
  const TGoldenBytes golden = SampleStyleBytes();
  const std::vector<uint8_t>& bytes = golden.Get();
  const TRef<TStyleData> before = MakeRef<TStyleData>();
  before->StyleInfo().GeometryType = gtArea;
  before->Painters().Add(MakeRef<TTextPainterData>().Get());
  const TRef<TStyleData> sample = SampleStyle();
  // Header length: 0xFFFE word (2) + version (2) + flag word (4), so the painter count starts at
  // byte 8.
  constexpr size_t kPaintersStart = 8;
  // The create attributes are the last eight bytes: four U8 and two I16.
  const size_t createAttrsStart = bytes.size() - 8;
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    TStyleData target;
    target.Assign(before.Get());
    // Each load runs under a non-current DataVersion of 290, which shows the serializer restores
    // the caller's value, not CurrentDataVersion.
    TDataVersionKeeper keeper(290);
    if (cut >= createAttrsStart) {
      // A cut inside the create attributes still loads, returning 284. At cut == createAttrsStart
      // no attribute byte is present, so the starting edge keeps the fresh style's seLine; one
      // byte more gives seArc.
      EXPECT_EQ(serializer.LoadFromStream(stream, target, true), 284);
      EXPECT_EQ(DataVersion, 290);
      ASSERT_EQ(target.Painters().Count(), 2);
      EXPECT_EQ(target.Painters().GetItem(1)->Name(), sample->Painters().GetItem(1)->Name());
      EXPECT_EQ(target.StyleInfo().CreationStartingEdge, cut > createAttrsStart ? seArc : seLine);
      continue;
    }
    EXPECT_THROW(serializer.LoadFromStream(stream, target, true), EReadError);
    EXPECT_EQ(DataVersion, 290);
    // Before the create attributes, any cut leaves StyleInfo as the before style set it (gtArea),
    // so the style's own settings are not taken from a record that fails earlier.
    EXPECT_TRUE(target.StyleInfo().IsEqual(&before->StyleInfo()));
    if (cut < kPaintersStart) {
      // the header's plain reads take what is there; the list is emptied before its count fails
      EXPECT_EQ(target.Painters().Count(), 0);
      continue;
    }
    // The list holds at most the sample's painters, in the sample's order, compared by name.
    ASSERT_LE(target.Painters().Count(), sample->Painters().Count());
    for (int32_t i = 0; i < target.Painters().Count(); ++i)
      EXPECT_EQ(target.Painters().GetItem(i)->Name(), sample->Painters().GetItem(i)->Name());
  }
}

TEST(BinarySerializerStyles, AFailedWriteWritesNothing) {
  TKorvanDataBinarySerializer serializer;
  const TRef<TStyleData> style = SampleStyle();
  // 40000 does not fit the 16-bit point count of the create attributes, whose largest value is
  // 32767, so the write fails.
  style->StyleInfo().MaxPointCount = 40000;
  TMemoryStream written;
  EXPECT_ANY_THROW(serializer.SaveToStream(written, *style, true));
  // Size 0 shows that nothing, not even the header and painters written before the failing field,
  // reaches the stream.
  EXPECT_EQ(written.Size(), 0);
}

// A DataVersion of 285 in force while saving is written into the header and returned by the load,
// and the record reads back whole and equal.
TEST(BinarySerializerStyles, WritingAt285WritesThatVersion) {
  TKorvanDataBinarySerializer serializer;
  TStyleData style;
  style.Painters().Add(MakeRef<TTextPainterData>().Get());
  TMemoryStream written;
  {
    TDataVersionKeeper keeper(285);
    serializer.SaveToStream(written, style, false);
  }
  written.SetPosition(0);
  TStyleData read;
  EXPECT_EQ(serializer.LoadFromStream(written, read, false), 285);
  EXPECT_EQ(written.Position(), written.Size());
  EXPECT_TRUE(read.IsEqual(&style));
}
