/*
 * Tests the binary serializer of vector images through byte-exact layouts built by hand with
 * TExpected, round trips of every figure kind, the older layouts read under a given data version,
 * and cut or refused input. Written saves a value into a fresh memory stream, and each read goes
 * through LoadFromStream into a prepared object whose fields are then checked. A failing read
 * raises EReadError: the fields read before the failure hold what was read, and the later fields
 * keep their earlier values. Two parameterized suites run a table of cases through one test body
 * each, and TDataVersionKeeper, held for a test's scope, selects the layout of an older version.
 */
#include "KorvanLib/Images/KorvanData.VectImagesData.Binary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "KorvanLib/Images/KorvanData.GridFigureData.h"
#include "KorvanLib/Images/KorvanData.VectImagesData.h"
#include "KorvanLib/Serial/DataVersions.h"
#include "platform/rtl/Classes.h"
#include "tests/support/PackedFields.h"

namespace {

// Expected stream bytes written out field by field, little-endian, without the code under test.
struct TExpected {
  // The bytes in the order they were appended; each helper returns *this, so a layout reads as one
  // chain.
  std::vector<uint8_t> Data;

  TExpected& Byte(uint8_t v) {
    Data.push_back(v);
    return *this;
  }
  // Low byte first: 0x1234 gives 34 12.
  TExpected& Word(uint16_t v) { return Byte(v & 0xFF).Byte(v >> 8); }
  // Cast to unsigned so that a negative value shifts without sign extension: -1 gives FF FF FF FF.
  TExpected& Int(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return Word(u & 0xFFFF).Word(u >> 16);
  }
  // memcpy takes the double's bit pattern; the low 32 bits go first, which gives the eight bytes
  // in little-endian order.
  TExpected& Dbl(double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return Int(static_cast<int32_t>(u & 0xFFFFFFFF)).Int(static_cast<int32_t>(u >> 32));
  }
  TExpected& Dbls(std::initializer_list<double> values) {
    for (double v : values) Dbl(v);
    return *this;
  }
  // A short string of code page 1251 bytes.
  TExpected& Str(std::string_view anAnsi) {
    // One length byte, then the bytes unchanged, so callers pass text that is already in that code
    // page, as the escaped cell text below does.
    Byte(static_cast<uint8_t>(anAnsi.size()));
    for (char c : anAnsi) Byte(static_cast<uint8_t>(c));
    return *this;
  }
  // Adds aCount copies of aByte; a count of zero or less adds nothing.
  TExpected& Fill(int aCount, uint8_t aByte = 0) {
    for (int i = 0; i < aCount; ++i) Byte(aByte);
    return *this;
  }
  // The sample pen (22 bytes) and brush (10 bytes).
  TExpected& Pen() { return Byte(psDash).Dbl(0.5).Dbl(1000).Int(0x0000FF).Byte(pmXor); }
  // The pen before its mode byte (before version 281).
  TExpected& PenWithoutMode() { return Byte(psDash).Dbl(0.5).Dbl(1000).Int(0x0000FF); }
  // Style, the two four-byte colors in the order given to MakeBrushAttrs, and the last byte, which
  // is the transparency: 1 + 4 + 4 + 1 = 10.
  TExpected& Brush() { return Byte(bsCross).Int(0xFFFFFF).Int(0x00FF00).Byte(3); }
};

// MakePenAttrs takes style, color, mode, width and width scale, while the stream holds style,
// width, width scale, color and mode, as TExpected::Pen spells it: 1 + 8 + 8 + 4 + 1 = 22.
TPenAttrsEx SamplePen() { return MakePenAttrs(psDash, 0x0000FF, pmXor, 0.5, 1000); }
TBrushAttrsEx SampleBrush() { return MakeBrushAttrs(bsCross, 0xFFFFFF, 0x00FF00, 3); }

// Every field is set, so the grid's golden bytes can spell out the whole font record.
TFontAttrsEx SampleFont() {
  TFontAttrsEx font = InitFontAttrs();
  SetFontName(font, "Sans");
  font.Style = fsBold | fsItalic;
  font.Color = 0x112233;
  font.Size = 12;
  font.SizeScale = 2000;
  font.Pitch = fpFixed;
  font.CharSet = 204;
  return font;
}

TMemoryStream StreamOf(const TExpected& aBytes) { return TMemoryStream(aBytes.Data); }

// Saves through the SaveToStream overload that matches T. Callers cast a figure to const
// TFigureData& to select the figure overload, which, unlike an image, writes no kind word before
// the figure.
template <class T> std::vector<uint8_t> Written(const T& aValue) {
  TKorvanVectImagesDataBinarySerializer serializer;
  TMemoryStream stream;
  serializer.SaveToStream(stream, aValue);
  return stream.Bytes();
}

// An image with one figure of every kind, none at its defaults.
std::unique_ptr<TVectImageData> SampleImage() {
  // Eight figures, one of each kind, as the round trip test counts.
  auto image = std::make_unique<TVectImageData>();
  image->Margins = TDRect{-1, -2, 30, 40};

  auto rect = MakeRef<TRectFigureData>();
  rect->FName = "Рамка";
  rect->FRect = TDRect{1, 2, 3, 4};
  rect->FPen = SamplePen();
  rect->FBrush = SampleBrush();
  image->Add(rect.Get());

  auto ellipse = MakeRef<TEllipseFigureData>();
  ellipse->FVisible = false;
  ellipse->FRect = TDRect{0, 0, 5, 5};
  image->Add(ellipse.Get());

  auto line = MakeRef<TLineFigureData>();
  line->FP1 = TDPoint{-1, 7};
  line->FP2 = TDPoint{8, 9.5};
  line->FPen = SamplePen();
  image->Add(line.Get());

  auto polygon = MakeRef<TPolygonFigureData>();
  polygon->FPoints.AddPoint({0, 0});
  polygon->FPoints.AddPoint({4, 0});
  polygon->FPoints.AddPoint({2, 3});
  polygon->FPoints.Closed = true;
  polygon->FBrush = SampleBrush();
  image->Add(polygon.Get());

  auto text = MakeRef<TTextFigureData>();
  text->FFont = SampleFont();
  text->FAlignment = taCenter;
  text->FOrientation = toBottomToTop;
  text->FIndent = 0.25;
  text->FParseFields = false;
  text->FText = {"Первая строка", "", "third"};
  image->Add(text.Get());

  auto picture = MakeRef<TPictureFigureData>();
  picture->FPictureType = gtPNG;
  picture->FPicture = {0x89, 'P', 'N', 'G', 0, 1};
  picture->FHorAlign = haRight;
  picture->FVerAlign = vaTop;
  picture->FStretch = pcsFitToBounds;
  picture->FTransparentBack = false;
  image->Add(picture.Get());

  auto grid = MakeRef<TGridFigureData>();
  grid->SetColCount(4);
  grid->SetRowCount(3);
  grid->SetLeftCol(2);
  grid->SetTopRow(1);
  grid->SetText(0, 0, "Итого");
  grid->SetText(3, 2, "12,5");
  TGridFormat& format = grid->FFormats.Ensure(1, 2);
  format.Ensure(gfFont).Font = SampleFont();
  format.Ensure(gfBottomPen).Pen = SamplePen();
  format.Ensure(gfBrush).Brush = SampleBrush();
  format.Ensure(gfTextFormat).TextFormat = 0x112;
  // The row list is emptied so that an empty list is written where a default grid has kinds.
  grid->FRowFormat.DropAllKinds();
  grid->FGridFormat.Ensure(gfColWidth).Value = 0.031;
  grid->FParseFields = false;
  image->Add(grid.Get());

  // Added last on purpose: the cut test depends on the image ending with the map's own fields.
  auto map = MakeRef<TMapFigureData>();
  map->FMapVisible = false;
  map->FCenter = TDPoint{5400000, 7300000};
  map->FZoomScale = 2500;
  map->FXAngle = 12.5;
  map->FYMirror = true;
  image->Add(map.Get());
  return image;
}

// ---- current layout, bytes assembled by hand

TEST(VectImageBinary, RectangleImageGoldenBytes) {
  TVectImageData image;
  image.Margins = TDRect{0, 0, 10, 5};
  auto rect = MakeRef<TRectFigureData>();
  rect->FName = "R";
  rect->FRect = TDRect{1, 2, 3, 4};
  rect->FPen = SamplePen();
  rect->FBrush = SampleBrush();
  image.Add(rect.Get());

  TExpected golden;
  // Margins as four doubles, a word figure count, and then for each figure a kind word, its name,
  // the visible byte, the rectangle, the pen and the brush.
  golden.Dbls({0, 0, 10, 5}).Word(1).Word(kFigureRect).Str("R").Byte(1).Dbls({1, 2, 3, 4}).Pen().Brush();
  EXPECT_EQ(Written(image), golden.Data);

  TVectImageData read;
  TMemoryStream stream = StreamOf(golden);
  TKorvanVectImagesDataBinarySerializer().LoadFromStream(stream, read);
  EXPECT_TRUE(read.IsEqual(image));
  // The read uses exactly the written bytes, no more and no fewer.
  EXPECT_EQ(stream.Remaining(), 0);
}

TEST(VectImageBinary, GridGoldenBytesWithFontRecordAtFixedOffsets) {
  auto grid = MakeRef<TGridFigureData>();
  grid->FVisible = false;
  grid->FRect = TDRect{0, 0, 2, 1};
  grid->SetColCount(3);
  grid->SetRowCount(2);
  grid->SetLeftCol(1);
  grid->SetText(2, 1, "Ячейка");
  TGridFormat& format = grid->FFormats.Ensure(0, 1);
  format.Ensure(gfFont).Font = SampleFont();
  format.Ensure(gfTextFormat).TextFormat = 0x101;
  grid->FCellFormat.DropAllKinds();
  grid->FRowFormat.DropAllKinds();
  grid->FColFormat.DropAllKinds();
  grid->FGridFormat.DropAllKinds();
  grid->FGridFormat.Ensure(gfColWidth).Value = 0.03;
  grid->FParseFields = false;

  TExpected golden;
  // Figure header: the empty name, the visible byte 0 of the hidden grid, then the rectangle.
  golden.Str("").Byte(0).Dbls({0, 0, 2, 1});
  golden.Int(1).Int(2).Int(1).Str("\xDF\xF7\xE5\xE9\xEA\xE0");  // the cell text in code page 1251
  // One format, then its list's record count of two, the font and the text format; each record is
  // a kind byte followed by its member bytes.
  golden.Int(1).Byte(2);
  golden.Byte(gfFont).Str("Sans").Fill(60);  // name length, characters, the rest of the 64 zero
  golden.Byte(fsBold | fsItalic).Int(0x112233).Word(12).Dbl(2000).Byte(fpFixed).Byte(204);
  // The text format code takes four bytes; the format's column 0 and row 1 come after its list.
  golden.Byte(gfTextFormat).Int(0x101).Int(0).Int(1);
  // Four format lists follow, and only the last, the grid list, holds a record, the column width.
  golden.Byte(0).Byte(0).Byte(0).Byte(1).Byte(gfColWidth).Dbl(0.03);
  // Column count, row count, left column and top row, then the parse-fields byte, which is false.
  golden.Int(3).Int(2).Int(1).Int(0).Byte(0);
  EXPECT_EQ(Written(static_cast<const TFigureData&>(*grid)), golden.Data);

  auto read = MakeRef<TGridFigureData>();
  TMemoryStream stream = StreamOf(golden);
  TKorvanVectImagesDataBinarySerializer().LoadFromStream(stream, *read);
  EXPECT_TRUE(read->IsEqual(grid.Get()));
  EXPECT_EQ(read->GetText(2, 1), "Ячейка");
}

TEST(VectImageBinary, GridCountsAreReadAsTheyStandAndKeepCellsBeyondThem) {
  auto grid = MakeRef<TGridFigureData>();
  grid->SetColCount(1);
  grid->SetRowCount(1);
  // Column 3 and, below, row 4 lie outside a 1 by 1 grid; they are written and read back, and the
  // counts read afterwards do not trim them.
  grid->SetText(0, 0, "Итого");
  grid->SetText(3, 0, "вне таблицы");
  grid->FFormats.Ensure(0, 4).Ensure(gfBrush).Brush = SampleBrush();
  auto read = MakeRef<TGridFigureData>();
  TMemoryStream stream(Written(static_cast<const TFigureData&>(*grid)));
  TKorvanVectImagesDataBinarySerializer().LoadFromStream(stream, *read);
  EXPECT_EQ(read->ColCount(), 1);
  EXPECT_EQ(read->RowCount(), 1);
  EXPECT_EQ(read->GetText(3, 0), "вне таблицы");
  EXPECT_TRUE(read->ContainsFormat(0, 4));
  EXPECT_TRUE(read->IsEqual(grid.Get()));
}

// A format's brush is its record as it lies in memory: every transparency byte reads back as stored.
TEST(VectImageBinary, FormatBrushesKeepTheirTransparencyByte) {
  for (int level : {0, 1, 10, 11, 50, 254, 255}) {
    SCOPED_TRACE(level);
    TFormatDataList list;
    list.Ensure(gfBrush).Brush = MakeBrushAttrs(bsCross, 0xFFFFFF, 0x00FF00, static_cast<uint8_t>(level));
    TExpected golden;
    // The list's record count, the kind byte, then the ten brush bytes with the level last.
    golden.Byte(1).Byte(gfBrush).Byte(bsCross).Int(0xFFFFFF).Int(0x00FF00).Byte(static_cast<uint8_t>(level));
    TMemoryStream written;
    TKorvanVectImagesDataBinarySerializer().SaveFormatDataListToStream(written, list);
    EXPECT_EQ(written.Bytes(), golden.Data);
    TFormatDataList read;
    TMemoryStream stream = StreamOf(golden);
    TKorvanVectImagesDataBinarySerializer().LoadFormatDataListFromStream(stream, read);
    ASSERT_NE(read.Find(gfBrush), nullptr);
    EXPECT_EQ(int(read.Find(gfBrush)->Brush.Transparency), level);
    EXPECT_TRUE(read.IsEqual(list));
  }
}

// A format list drops its kinds, then reads each record into the entry of its kind: a record that fails
// leaves the records read before it (a grid format the same, its list being read into it).
TEST(VectImageBinary, AFormatListKeepsTheRecordsReadBeforeAFailure) {
  TExpected bytes;
  // Three records are announced: the column width and the text format read whole, while the row
  // height's eight-byte double finds only four bytes.
  bytes.Byte(3).Byte(gfColWidth).Dbl(0.5).Byte(gfTextFormat).Int(0x112).Byte(gfRowHeight).Fill(4);
  TFormatDataList list;
  list.Ensure(gfBrush);
  list.Ensure(gfColWidth).Value = 9;
  TMemoryStream stream = StreamOf(bytes);
  EXPECT_THROW(TKorvanVectImagesDataBinarySerializer().LoadFormatDataListFromStream(stream, list), EReadError);
  // The brush held before the read is gone, and the row height has an entry although its read
  // failed.
  EXPECT_EQ(list.Kinds(), FormatKindBit(gfColWidth) | FormatKindBit(gfTextFormat) | FormatKindBit(gfRowHeight));
  EXPECT_EQ(Unpacked(list.Find(gfColWidth)->Value), 0.5);
  ASSERT_NE(list.Find(gfTextFormat), nullptr);
  EXPECT_EQ(Unpacked(list.Find(gfTextFormat)->TextFormat), 0x112);

  TGridFormat format(4, 5);
  format.Ensure(gfBrush);
  // The list reads whole, column 7 is read, then the row's four bytes are missing: the column is
  // stored and the row keeps 5.
  TMemoryStream formatStream = StreamOf(TExpected().Byte(1).Byte(gfColWidth).Dbl(0.5).Int(7));
  EXPECT_THROW(TKorvanVectImagesDataBinarySerializer().LoadFromStream(formatStream, format), EReadError);
  EXPECT_EQ(format.Kinds(), FormatKindBit(gfColWidth));
  EXPECT_EQ(format.FCol, 7);
  EXPECT_EQ(format.FRow, 5);
}

// The records of a format list are the members as they lie: a font's size scale, pitch and the bytes past
// its name, a pen's mode and width scale are kept whatever they hold, and written back byte for byte.
TEST(VectImageBinary, FormatRecordsAreReadAsTheyLie) {
  TExpected golden;
  // Name length 4 and "Sans", then a zero, three 'q' bytes and 56 zeros fill the 64-byte field;
  // the stray bytes past the name come back when the list is written.
  golden.Byte(2).Byte(gfFont).Str("Sans").Byte(0).Fill(3, 'q').Fill(56);
  // A size scale of -2 and a pitch byte of 7 are stored as they are.
  golden.Byte(fsBold).Int(0x112233).Word(12).Dbl(-2).Byte(7).Byte(204);
  const double infinite = std::numeric_limits<double>::infinity();
  // A pen with an infinite width scale and a mode byte of 20.
  golden.Byte(gfLeftPen).Byte(psDash).Dbl(0.5).Dbl(infinite).Int(0xFF).Byte(20);
  TFormatDataList list;
  TMemoryStream stream = StreamOf(golden);
  TKorvanVectImagesDataBinarySerializer().LoadFormatDataListFromStream(stream, list);
  ASSERT_EQ(list.Kinds(), FormatKindBit(gfFont) | FormatKindBit(gfLeftPen));
  const TFontAttrsEx font = list.Find(gfFont)->Font;
  EXPECT_EQ(FontName(font), "Sans");
  EXPECT_EQ(Unpacked(font.SizeScale), -2);
  EXPECT_EQ(int(font.Pitch), 7);
  const TPenAttrsEx pen = list.Find(gfLeftPen)->Pen;
  EXPECT_EQ(int(pen.Mode), 20);
  EXPECT_TRUE(std::isinf(Unpacked(pen.WidthScale)));
  TMemoryStream written;
  TKorvanVectImagesDataBinarySerializer().SaveFormatDataListToStream(written, list);
  EXPECT_EQ(written.Bytes(), golden.Data);
}

// A font name may fill its field's 64 bytes (64 Cyrillic letters are 64 bytes of code page 1251): the
// record is written with the length 64 and its image reads back whole.
TEST(VectImageBinary, AFontNameFillingItsWholeFieldReadsBack) {
  std::string cyrillic;
  // Sixteen repetitions of a four-letter word give 64 letters, one byte each in code page 1251.
  for (int i = 0; i < 16; ++i) cyrillic += "Шрфт";
  for (const std::string& name : {std::string(64, 'W'), cyrillic}) {
    SCOPED_TRACE(name);
    TFontAttrsEx font = SampleFont();
    SetFontName(font, name);
    ASSERT_EQ(FontName(font), name);
    auto grid = MakeRef<TGridFigureData>();
    grid->FFormats.Ensure(1, 0).Ensure(gfFont).Font = font;
    TVectImageData image;
    image.Add(grid.Get());
    const std::vector<uint8_t> bytes = Written(image);
    // The written image must contain the font kind byte followed by a name length of 64.
    const std::vector<uint8_t> field = TExpected().Byte(gfFont).Byte(64).Data;
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), field.begin(), field.end()), bytes.end());

    TVectImageData read;
    TMemoryStream stream(bytes);
    TKorvanVectImagesDataBinarySerializer().LoadFromStream(stream, read);
    ASSERT_EQ(read.Count(), 1);
    EXPECT_TRUE(read.IsEqual(image));
    const TGridFormat* format = dynamic_cast<const TGridFigureData&>(*read.GetItem(0)).FFormats.Find(1, 0);
    ASSERT_TRUE(format && format->Find(gfFont));
    EXPECT_EQ(FontName(format->Find(gfFont)->Font), name);
  }
}

// A grid is read field by field, its contents and formats item by item: a cut among the formats leaves
// the header, the rectangle, every stored cell and the formats read before it; the format lists and the
// counts, which follow, keep what the figure held. A format the cut falls in is not kept.
TEST(VectImageBinary, AGridIsReadFieldByField) {
  TExpected bytes;
  bytes.Str("Tally").Byte(1).Dbls({0, 0, 4, 3});
  // Two cells, (0,0) "A" and (2,1) "B"; the old cell (1,1) does not survive.
  bytes.Int(2).Int(0).Int(0).Str("A").Int(2).Int(1).Str("B");
  // Two formats are announced; the first reads whole at (0,0).
  bytes.Int(2).Byte(1).Byte(gfColWidth).Dbl(0.05).Int(0).Int(0);
  // The second format's brush stops after its first color, so that format is not kept and the
  // format lists and counts are never reached.
  bytes.Byte(2).Byte(gfTextFormat).Int(0x21).Byte(gfBrush).Byte(bsCross).Int(0xFF);
  auto grid = MakeRef<TGridFigureData>();
  grid->FName = "old";
  grid->SetColCount(7);
  grid->SetRowCount(6);
  grid->SetText(1, 1, "old");
  grid->FFormats.Ensure(4, 4).Ensure(gfRowHeight);
  TMemoryStream stream = StreamOf(bytes);
  EXPECT_THROW(TKorvanVectImagesDataBinarySerializer().LoadFromStream(stream, *grid), EReadError);
  EXPECT_EQ(grid->FName, "Tally");
  EXPECT_TRUE(DRectSame(grid->FRect, TDRect{0, 0, 4, 3}));
  ASSERT_EQ(grid->FContents.Count(), 2);
  EXPECT_EQ(grid->GetText(0, 0), "A");
  EXPECT_EQ(grid->GetText(2, 1), "B");
  ASSERT_EQ(grid->FFormats.Count(), 1);
  EXPECT_EQ(grid->FFormats.Items(0).FCol, 0);
  EXPECT_EQ(grid->FFormats.Items(0).Kinds(), FormatKindBit(gfColWidth));
  EXPECT_EQ(Unpacked(grid->FFormats.Items(0).Find(gfColWidth)->Value), 0.05);
  EXPECT_EQ(grid->FCellFormat.Kinds(), 127);
  EXPECT_EQ(grid->ColCount(), 7);
  EXPECT_EQ(grid->RowCount(), 6);
}

// Contents are read cell by cell and a cell field by field: what was read before a cut stays.
TEST(VectImageBinary, GridContentsAndCellsKeepWhatWasReadBeforeACut) {
  TGridContents contents;
  contents.SetText(3, 3, "old");
  // Three cells are announced: (0,1) "C" reads whole, and the next stops after its column.
  TMemoryStream contentsStream = StreamOf(TExpected().Int(3).Int(0).Int(1).Str("C").Int(5));
  EXPECT_THROW(TKorvanVectImagesDataBinarySerializer().LoadFromStream(contentsStream, contents), EReadError);
  ASSERT_EQ(contents.Count(), 1);
  EXPECT_EQ(contents.GetText(0, 1), "C");
  TGridCell cell(8, 9, "old");
  // A text of length 3 with one byte present: the column and row are stored, and the text keeps
  // its old value.
  TMemoryStream cellStream = StreamOf(TExpected().Int(4).Int(5).Byte(3).Byte('a'));
  EXPECT_THROW(TKorvanVectImagesDataBinarySerializer().LoadFromStream(cellStream, cell), EReadError);
  EXPECT_EQ(cell.FCol, 4);
  EXPECT_EQ(cell.FRow, 5);
  EXPECT_EQ(cell.FText, "old");
}

TEST(VectImageBinary, PictureGoldenBytesWithAndWithoutPicture) {
  auto none = MakeRef<TPictureFigureData>();
  none->FPen = SamplePen();
  none->FBrush = SampleBrush();
  none->FHorAlign = haLeft;
  none->FVerAlign = vaBottom;
  none->FStretch = pcsNone;
  none->FTransparentBack = false;
  TExpected noneBytes;
  // With the picture type shown, no count or bytes follow; then come horizontal and vertical
  // alignment, stretch and the transparent-back byte.
  noneBytes.Str("").Byte(1).Dbls({0, 0, 0.01, 0.01}).Pen().Brush().Byte(gtNone).Byte(0).Byte(2).Byte(0).Byte(0);
  EXPECT_EQ(Written(static_cast<const TFigureData&>(*none)), noneBytes.Data);

  auto png = MakeRef<TPictureFigureData>();
  png->FPen = SamplePen();
  png->FBrush = SampleBrush();
  png->FPictureType = gtPNG;
  png->FPicture = {7, 8, 9};
  TExpected pngBytes;
  pngBytes.Str("").Byte(1).Dbls({0, 0, 0.01, 0.01}).Pen().Brush();
  // A picture has a count before its bytes; the alignments, stretch and transparent-back byte 1
  // that png leaves untouched are the values a fresh picture figure writes.
  pngBytes.Byte(gtPNG).Int(3).Byte(7).Byte(8).Byte(9).Byte(haCenter).Byte(vaCenter).Byte(pcsProportional).Byte(1);
  EXPECT_EQ(Written(static_cast<const TFigureData&>(*png)), pngBytes.Data);

  // reading the picture-less form into a figure that had a picture empties it
  TMemoryStream stream = StreamOf(noneBytes);
  TKorvanVectImagesDataBinarySerializer().LoadFromStream(stream, *png);
  EXPECT_TRUE(png->IsEqual(none.Get()));
  EXPECT_TRUE(png->FPicture.empty());
}

TEST(VectImageBinary, EveryFigureKindRoundTrips) {
  const std::unique_ptr<TVectImageData> image = SampleImage();
  TMemoryStream stream(Written(*image));
  TVectImageData read;
  // The line added beforehand must be dropped by the read, leaving exactly the eight sample
  // figures.
  read.Add(MakeRef<TLineFigureData>().Get());
  TKorvanVectImagesDataBinarySerializer().LoadFromStream(stream, read);
  ASSERT_EQ(read.Count(), 8);
  EXPECT_TRUE(read.IsEqual(*image));
  // Each figure read points back to the image that now holds it.
  for (int32_t i = 0; i < read.Count(); ++i) EXPECT_EQ(read.GetItem(i)->VectImage(), &read);
}

// ---- older layouts

struct TOlderCase {
  const char* Name;
  uint16_t Version;
  // Makes the fresh figure that the bytes are read into.
  std::function<TRef<TFigureData>()> Empty;
  TExpected Bytes;
  std::function<void(const TFigureData&)> Check;
};

// Googletest prints a parameter through PrintTo, so a failing case is shown by its name.
void PrintTo(const TOlderCase& aCase, std::ostream* aStream) { *aStream << aCase.Name; }

template <class T> const T& As(const TFigureData& aFigure) { return dynamic_cast<const T&>(aFigure); }

std::vector<TOlderCase> OlderCases() {
  const auto rect = [] { return TRef<TFigureData>(MakeRef<TRectFigureData>()); };
  const auto map = [] { return TRef<TFigureData>(MakeRef<TMapFigureData>()); };
  return {
      {"hidden figure before 280 stays visible", 279, rect,
       TExpected().Str("A").Byte(0).Dbls({1, 2, 3, 4}).PenWithoutMode().Brush(),
       [](const TFigureData& f) {
         // At 279 the visible byte 0 is read but the figure stays visible; from 280 on, the same
         // bytes hide it.
         EXPECT_EQ(f.FName, "A");
         EXPECT_TRUE(f.FVisible);
       }},
      {"hidden figure from 280 on", 280, rect, TExpected().Str("A").Byte(0).Dbls({1, 2, 3, 4}).PenWithoutMode().Brush(),
       [](const TFigureData& f) { EXPECT_FALSE(f.FVisible); }},
      {"no name before 277, no visible byte before 278", 276, rect,
       TExpected().Dbls({3, 4, 1, 2}).PenWithoutMode().Brush(),
       [](const TFigureData& f) {
         // Version 276 reads neither a name nor a visible byte; the rectangle stored as 3,4,1,2
         // comes back as 1,2,3,4, and a pen without a mode byte gets pmCopy.
         EXPECT_EQ(f.FName, "");
         EXPECT_TRUE(f.FVisible);
         EXPECT_TRUE(DRectSame(As<TRectFigureData>(f).FRect, TDRect{1, 2, 3, 4}));
         const TPenAttrsEx& pen = As<TRectFigureData>(f).FPen;
         EXPECT_EQ(+pen.Width, 0.5);
         EXPECT_EQ(+pen.WidthScale, 1000);
         EXPECT_EQ(pen.Mode, pmCopy);
       }},
      {"short pen and brush before 262", 261, rect,
       TExpected().Dbls({1, 2, 3, 4}).Byte(psDot).Int(0x123456).Fill(3).Byte(bsSolid).Int(0x00AA00),
       [](const TFigureData& f) {
         // Before 262 the pen is a style byte, a four-byte color and three zero bytes, and the
         // brush a style byte and a single color, which becomes its back color.
         const auto& r = As<TRectFigureData>(f);
         EXPECT_EQ(r.FPen.Style, psDot);
         EXPECT_EQ(+r.FPen.Color, 0x123456);
         EXPECT_EQ(r.FBrush.Style, bsSolid);
         EXPECT_EQ(+r.FBrush.BackColor, 0x00AA00);
       }},
      {"polygon without closed byte and short pen before 257", 256,
       [] { return TRef<TFigureData>(MakeRef<TPolygonFigureData>()); },
       TExpected().Word(1).Dbls({5, 6}).Byte(psSolid).Int(0xFF).Fill(3).Byte(bsClear).Int(0xF0),
       [](const TFigureData& f) {
         // Before 257 a polygon is a word point count, the points as pairs of doubles, no closed
         // byte, and the short pen and brush.
         const auto& p = As<TPolygonFigureData>(f);
         ASSERT_EQ(p.FPoints.Count(), 1);
         EXPECT_FALSE(p.FPoints.Closed);
         EXPECT_EQ(p.FBrush.Style, bsClear);
       }},
      {"text without orientation, indent and parse flag before 270", 269,
       [] { return TRef<TFigureData>(MakeRef<TTextFigureData>()); },
       TExpected()
           .Dbls({0, 0, 1, 1})
           .PenWithoutMode()
           .Brush()
           .Str("Sans")
           .Byte(0)
           .Int(0)
           .Word(9)
           .Dbl(0)
           .Byte(0)
           .Byte(204)
           .Byte(taRightJustify)
           .Word(1)
           .Str("x"),
       [](const TFigureData& f) {
         // Before 270 the text figure ends with the alignment byte and the line list, so the
         // orientation, indent and parse flag come out as left-to-right, 0 and true.
         const auto& t = As<TTextFigureData>(f);
         EXPECT_EQ(FontName(t.FFont), "Sans");
         EXPECT_EQ(t.FAlignment, taRightJustify);
         EXPECT_EQ(t.FOrientation, toLeftToRight);
         EXPECT_EQ(t.FIndent, 0);
         EXPECT_TRUE(t.FParseFields);
         EXPECT_EQ(t.FText, std::vector<std::string>{"x"});
       }},
      {"map before 273 keeps the reciprocal scale", 272, map,
       TExpected().Dbls({0, 0, 1, 1}).PenWithoutMode().Brush().Byte(1).Dbls({10, 20, 500}).Fill(2),
       [](const TFigureData& f) {
         // Before 273 the stored 500 is a reciprocal and reads as 1 / 500 = 0.002; no angle is
         // stored, and the angle comes out as 90 with the mirror set.
         const auto& m = As<TMapFigureData>(f);
         EXPECT_DOUBLE_EQ(m.FZoomScale, 0.002);
         EXPECT_EQ(m.FXAngle, 90.0);
         EXPECT_TRUE(m.FYMirror);
         EXPECT_TRUE(SamePoint(m.FCenter, TDPoint{10, 20}));
       }},
      {"map with a pad byte before 282", 281, map,
       TExpected().Str("").Byte(1).Dbls({0, 0, 1, 1}).Pen().Brush().Byte(0).Dbls({10, 20, 500, 30}).Byte(0).Byte(9),
       [](const TFigureData& f) {
         // Before 282 the mirror byte 0 is followed by a pad byte, here 9, which is skipped; the
         // zoom of 500 is taken as it stands.
         const auto& m = As<TMapFigureData>(f);
         EXPECT_EQ(m.FZoomScale, 500);
         EXPECT_EQ(m.FXAngle, 30);
         EXPECT_FALSE(m.FYMirror);
         EXPECT_FALSE(m.FMapVisible);
       }},
  };
}

class VectImageBinaryOlder : public testing::TestWithParam<TOlderCase> {};

// Reads under the case's version and then requires that every byte was used, so a layout with a
// field too many or too few fails.
TEST_P(VectImageBinaryOlder, ReadsTheLayoutOfItsVersion) {
  const TOlderCase& c = GetParam();
  TDataVersionKeeper keeper(c.Version);
  TRef<TFigureData> figure = c.Empty();
  TMemoryStream stream = StreamOf(c.Bytes);
  TKorvanVectImagesDataBinarySerializer().LoadFromStream(stream, *figure);
  EXPECT_EQ(stream.Remaining(), 0);
  c.Check(*figure);
}

INSTANTIATE_TEST_SUITE_P(Versions, VectImageBinaryOlder, testing::ValuesIn(OlderCases()));

// The name is read only from version 277 on: before, a figure keeps the name it has.
TEST(VectImageBinary, AFigureKeepsItsNameBeforeVersion277) {
  TDataVersionKeeper keeper(276);
  auto rect = MakeRef<TRectFigureData>();
  rect->FName = "Рамка";
  // At this version there is no name and no visible byte, and the pen has no mode byte.
  TMemoryStream stream = StreamOf(TExpected().Dbls({0, 0, 1, 1}).PenWithoutMode().Brush());
  TKorvanVectImagesDataBinarySerializer().LoadFromStream(stream, *rect);
  EXPECT_EQ(stream.Remaining(), 0);
  EXPECT_EQ(rect->FName, "Рамка");
}

// ---- refused and truncated input

struct TRefusedCase {
  const char* Name;
  std::function<TRef<TFigureData>()> Empty;
  TExpected Bytes;
  // What the figure holds after the failure: the fields read before it.
  std::function<void(const TFigureData&)> Check;
};

void PrintTo(const TRefusedCase& aCase, std::ostream* aStream) { *aStream << aCase.Name; }

// A whole text figure with the given alignment and orientation bytes, indent 0, parse byte 1 and
// no lines.
TExpected TextBytes(uint8_t anAlignment, uint8_t anOrientation) {
  TExpected b;
  b.Str("").Byte(1).Dbls({0, 0, 1, 1}).Pen().Brush();
  b.Str("Sans").Byte(0).Int(0).Word(9).Dbl(1).Byte(0).Byte(204);
  b.Byte(anAlignment).Byte(anOrientation).Dbl(0).Byte(1).Word(0);
  return b;
}

// With type 0 the count and the bytes are left out; otherwise three 0xAB bytes follow whatever
// count is given, so only a count of 3 fits.
TExpected PictureBytes(uint8_t aType, int32_t aCount, uint8_t aHor, uint8_t aVer, uint8_t aStretch) {
  TExpected b;
  b.Str("").Byte(1).Dbls({0, 0, 1, 1}).Pen().Brush().Byte(aType);
  if (aType != 0) b.Int(aCount).Fill(3, 0xAB);
  b.Byte(aHor).Byte(aVer).Byte(aStretch).Byte(1);
  return b;
}

// A grid whose contents and formats are given; all four format lists empty, counts as given.
TExpected GridBytes(const TExpected& aContents, const TExpected& aFormats, int32_t aColCount = 2) {
  TExpected b;
  b.Str("").Byte(1).Dbls({0, 0, 1, 1});
  b.Data.insert(b.Data.end(), aContents.Data.begin(), aContents.Data.end());
  b.Data.insert(b.Data.end(), aFormats.Data.begin(), aFormats.Data.end());
  // Four empty format lists, the column count, row count 2, left column and top row 0, and parse
  // byte 1.
  b.Fill(4).Int(aColCount).Int(2).Int(0).Int(0).Byte(1);
  return b;
}

std::vector<TRefusedCase> RefusedCases() {
  // A picture that held bytes, a grid that held a cell text and a count of its own.
  const auto picture = [] {
    auto figure = MakeRef<TPictureFigureData>();
    figure->FPicture = {1, 2};
    return TRef<TFigureData>(figure);
  };
  const auto grid = [] {
    auto figure = MakeRef<TGridFigureData>();
    figure->SetText(1, 1, "old");
    figure->SetColCount(7);
    return TRef<TFigureData>(figure);
  };
  // The type byte is read before its bytes fail; the picture keeps its bytes.
  const auto typeRead = [](const TFigureData& aFigure) {
    const auto& p = As<TPictureFigureData>(aFigure);
    EXPECT_EQ(p.FPictureType, gtBitmap);
    EXPECT_EQ(p.FPicture, (TBytes{1, 2}));
  };
  // The contents are read before the formats fail; the counts, which follow, keep their values.
  const auto contentsRead = [](const TFigureData& aFigure) {
    const auto& g = As<TGridFigureData>(aFigure);
    EXPECT_EQ(g.FContents.Count(), 0);
    EXPECT_EQ(g.ColCount(), 7);
  };
  // The contents fail: the texts read before the failure stay, the old one is gone.
  const auto contentsCut = [](const TFigureData& aFigure) {
    const auto& g = As<TGridFigureData>(aFigure);
    EXPECT_EQ(g.GetText(1, 1), "");
    EXPECT_EQ(g.ColCount(), 7);
  };
  const TExpected noCells = TExpected().Int(0);
  const TExpected noFormats = TExpected().Int(0);
  // one cell format holding a single record
  const auto oneFormat = [](const TExpected& aRecord) {
    TExpected b;
    // Format count 1 and a list of one record, then, after the record, column and row 0.
    b.Int(1).Byte(1);
    b.Data.insert(b.Data.end(), aRecord.Data.begin(), aRecord.Data.end());
    return b.Int(0).Int(0);
  };
  // The cases stop at different fields: a picture count of 100 over 3 bytes or of -1, a cell count
  // of 0x7FFFFFFF, a million formats, a record of kind 13, 200 records in eight bytes, and a font
  // name length of 65 over its 64-byte field.
  return {
      {"picture count beyond the bytes left", picture, PictureBytes(gtBitmap, 100, 0, 0, 0), typeRead},
      {"negative picture count", picture, PictureBytes(gtBitmap, -1, 0, 0, 0), typeRead},
      {"cell count beyond the bytes left", grid, GridBytes(TExpected().Int(0x7FFFFFFF), noFormats),
       contentsCut},
      {"format count beyond the bytes left", grid, GridBytes(noCells, TExpected().Int(1000000)),
       contentsRead},
      {"format kind 13", grid, GridBytes(noCells, oneFormat(TExpected().Byte(13).Dbl(0))), contentsRead},
      {"format record count beyond the bytes left", grid,
       GridBytes(noCells, TExpected().Int(1).Byte(200).Fill(8)), contentsRead},
      {"font name longer than its field", grid,
       GridBytes(noCells, oneFormat(TExpected().Byte(gfFont).Byte(65).Fill(64, 'a').Fill(17))), contentsRead},
  };
}

class VectImageBinaryRefused : public testing::TestWithParam<TRefusedCase> {};

// A figure is read field by field: a failure leaves the fields read before it (the header, the rectangle,
// pen and brush first of all) and keeps the others.
TEST_P(VectImageBinaryRefused, RaisesTheStreamErrorAndKeepsTheFieldsReadBefore) {
  const TRefusedCase& c = GetParam();
  TRef<TFigureData> figure = c.Empty();
  // The bytes hold an empty name, so the name read first replaces this one even though the read
  // fails later.
  figure->FName = "before";
  TMemoryStream stream = StreamOf(c.Bytes);
  EXPECT_THROW(TKorvanVectImagesDataBinarySerializer().LoadFromStream(stream, *figure), EReadError);
  EXPECT_EQ(figure->FName, "");
  // Every case's figure has a rectangle, and the one checked here, 0,0,1,1, comes from the bytes.
  EXPECT_TRUE(DRectSame(dynamic_cast<const TNoAttrsRectFigureData&>(*figure).FRect, TDRect{0, 0, 1, 1}));
  c.Check(*figure);
}

INSTANTIATE_TEST_SUITE_P(Cases, VectImageBinaryRefused, testing::ValuesIn(RefusedCases()));

// Cells and counts are taken as stored: a negative cell, a cell given twice, a negative column count;
// a negative count of cells or formats reads none.
TEST(VectImageBinary, GridCellsAndCountsAreTakenAsStored) {
  TRef<TGridFigureData> grid = MakeRef<TGridFigureData>();
  TMemoryStream stream = StreamOf(
      GridBytes(TExpected().Int(3).Int(-1).Int(0).Str("a").Int(0).Int(0).Str("b").Int(0).Int(0).Str("c"),
                TExpected().Int(0), -1));
  TKorvanVectImagesDataBinarySerializer().LoadFromStream(stream, *grid);
  EXPECT_EQ(grid->ColCount(), -1);
  ASSERT_EQ(grid->FContents.Count(), 3);
  EXPECT_EQ(grid->FContents.Items(0).FCol, -1);
  EXPECT_EQ(grid->GetText(0, 0), "b");

  TRef<TGridFigureData> none = MakeRef<TGridFigureData>();
  none->SetText(0, 0, "old");
  none->FFormats.Ensure(0, 0).Ensure(gfColWidth);
  // Counts of -1 cells and -5 formats read nothing, clear the old ones, and the rest of the record
  // still reads to the end.
  TMemoryStream negative = StreamOf(GridBytes(TExpected().Int(-1), TExpected().Int(-5)));
  TKorvanVectImagesDataBinarySerializer().LoadFromStream(negative, *none);
  EXPECT_EQ(negative.Position(), negative.Size());
  EXPECT_EQ(none->FContents.Count(), 0);
  EXPECT_EQ(none->FFormats.Count(), 0);
}

// The enumeration bytes of text and picture figures are taken as stored and written back the same.
TEST(VectImageBinary, EnumerationBytesAreTakenAsStored) {
  struct TCase {
    const char* Name;
    TRef<TFigureData> Figure;
    TExpected Bytes;
    std::function<bool(const TFigureData&)> Check;
  };
  const TCase cases[] = {
      {"text", TRef<TFigureData>(MakeRef<TTextFigureData>()), TextBytes(3, 4),
       [](const TFigureData& f) {
         const auto& t = static_cast<const TTextFigureData&>(f);
         return t.FAlignment == 3 && t.FOrientation == 4;
       }},
      {"picture", TRef<TFigureData>(MakeRef<TPictureFigureData>()), PictureBytes(6, 3, 3, 4, 5),
       [](const TFigureData& f) {
         const auto& p = static_cast<const TPictureFigureData&>(f);
         return p.FPictureType == 6 && p.FPicture.size() == 3 && p.FHorAlign == 3 && p.FVerAlign == 4 &&
                p.FStretch == 5;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream stream = StreamOf(c.Bytes);
    TKorvanVectImagesDataBinarySerializer().LoadFromStream(stream, *c.Figure);
    EXPECT_TRUE(c.Check(*c.Figure));
    // Writing the figure back gives the same bytes, so the stored values pass through unchanged.
    EXPECT_EQ(Written(static_cast<const TFigureData&>(*c.Figure)), c.Bytes.Data);
  }
}

// A picture's bytes are read whatever their number, as long as the stream holds them.
TEST(VectImageBinary, APictureReadsWhateverItsSize) {
  // 64 * 1024 * 1024 + 1 = 67108865 picture bytes, all present in the stream, are read whole.
  const int32_t large = 64 * 1024 * 1024 + 1;
  TExpected bytes;
  bytes.Str("").Byte(1).Dbls({0, 0, 1, 1}).Pen().Brush().Byte(gtPNG).Int(large);
  bytes.Data.resize(bytes.Data.size() + static_cast<size_t>(large), 0x5A);
  bytes.Byte(0).Byte(0).Byte(0).Byte(1);
  TRef<TPictureFigureData> picture = MakeRef<TPictureFigureData>();
  TMemoryStream stream = StreamOf(bytes);
  TKorvanVectImagesDataBinarySerializer().LoadFromStream(stream, *picture);
  EXPECT_EQ(picture->FPicture.size(), static_cast<size_t>(large));
  EXPECT_EQ(stream.Position(), stream.Size());
}

// The map figure's own fields are plain reads: a record cut among them keeps what the figure held for
// the fields the bytes do not reach.
TEST(VectImageBinary, MapFieldsTakeWhatTheBytesHold) {
  TRef<TMapFigureData> map = MakeRef<TMapFigureData>();
  map->FXAngle = 33;
  map->FYMirror = true;
  TExpected bytes;
  // Map visible 0, center 5,6 and zoom 250; the angle and mirror bytes are missing, yet no error
  // is raised and the figure keeps 33 and true.
  bytes.Str("").Byte(1).Dbls({0, 0, 1, 1}).Pen().Brush().Byte(0).Dbls({5, 6}).Dbl(250);
  TMemoryStream stream = StreamOf(bytes);
  TKorvanVectImagesDataBinarySerializer().LoadFromStream(stream, *map);
  EXPECT_FALSE(map->FMapVisible);
  EXPECT_EQ(map->FCenter.Y, 6);
  EXPECT_EQ(map->FZoomScale, 250);
  EXPECT_EQ(map->FXAngle, 33);
  EXPECT_TRUE(map->FYMirror);
}

TEST(VectImageBinary, NegativeFigureCountReadsNoFigure) {
  TVectImageData image;
  image.Add(MakeRef<TLineFigureData>().Get());
  // The word 0xFFFF counts as -1 figures, so no figure is read and the line held before is gone.
  TMemoryStream stream = StreamOf(TExpected().Dbls({0, 0, 1, 1}).Word(0xFFFF));
  TKorvanVectImagesDataBinarySerializer().LoadFromStream(stream, image);
  EXPECT_EQ(image.Count(), 0);
  EXPECT_EQ(stream.Position(), stream.Size());
}

// The image is emptied first; the figures read before the cut stay. The last figure, a map, ends in its
// plain reads (34 bytes): a cut among them reads the whole image.
TEST(VectImageBinary, EveryCutRaisesAndKeepsTheFiguresReadBefore) {
  const std::unique_ptr<TVectImageData> sample = SampleImage();
  const std::vector<uint8_t> bytes = Written(*sample);
  // The map's own fields take 1 + 8 + 8 + 8 + 8 + 1 = 34 bytes: the visible byte, the two center
  // doubles, zoom and angle, and the mirror byte.
  const size_t mapFieldsStart = bytes.size() - 34;
  TKorvanVectImagesDataBinarySerializer serializer;
  int32_t mostRead = 0;
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    TVectImageData image;
    auto line = MakeRef<TLineFigureData>();
    line->FName = "kept";
    image.Add(line.Get());
    TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    // A cut inside those fields raises nothing, and all figures are kept, the map with the fields
    // it reached.
    if (cut >= mapFieldsStart) {
      serializer.LoadFromStream(stream, image);
      EXPECT_EQ(image.Count(), sample->Count());
      continue;
    }
    // Every earlier cut raises, and each figure kept must equal the sample's figure at the same
    // index, so the line added beforehand never survives in front of them.
    EXPECT_THROW(serializer.LoadFromStream(stream, image), EReadError);
    ASSERT_LT(image.Count(), sample->Count());
    for (int32_t i = 0; i < image.Count(); ++i)
      EXPECT_TRUE(image.GetItem(i)->IsEqual(sample->GetItem(i)));
    mostRead = std::max(mostRead, image.Count());
  }
  // At most seven are kept: the map, cut before its own fields, is dropped, and cut within them it
  // is read.
  EXPECT_EQ(mostRead, sample->Count() - 1);
}

TEST(VectImageBinary, TooManyFiguresAreRefusedBeforeWriting) {
  TVectImageData image;
  // kMaxFigureCount + 1 figures, one over the limit.
  for (int32_t i = 0; i <= TKorvanVectImagesDataBinarySerializer::kMaxFigureCount; ++i)
    image.Add(MakeRef<TLineFigureData>().Get());
  TMemoryStream stream;
  EXPECT_THROW(TKorvanVectImagesDataBinarySerializer().SaveToStream(stream, image), EWriteError);
  // The count is refused before anything is written, so the stream stays empty.
  EXPECT_EQ(stream.Size(), 0);
}

} // namespace
