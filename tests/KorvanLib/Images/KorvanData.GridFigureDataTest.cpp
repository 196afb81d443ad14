/*
 * Tests the grid figure's data: the packing of a cell text format into one integer code and back,
 * the default format lists of a new grid, and the kinds, equality and assignment of format lists.
 * They also cover applying and collecting formats over a cell range, shifting cells when lines are
 * inserted or deleted, the text and count setters, and cloning and comparing whole grids. The
 * helpers turn format and content lists into "col,row" strings, so a whole list, order included,
 * is checked in one EXPECT_EQ. Each test builds its own objects and shares no state with the
 * others.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "KorvanLib/Images/KorvanData.GridFigureData.h"
#include "tests/KorvanLib/Model/MessageOf.h"
#include "tests/support/PackedFields.h"

namespace {

// ORs the bit of each listed kind into one mask; an empty list gives 0, and a kind listed twice
// sets its bit once.
constexpr TFormatKinds Kinds(std::initializer_list<TFormatKind> aKinds) {
  TFormatKinds result = 0;
  for (TFormatKind kind : aKinds)
    result |= FormatKindBit(kind);
  return result;
}

// "col,row" of every format, in list order.
std::vector<std::string> FormatCells(const TGridFormats& aFormats) {
  std::vector<std::string> cells;
  for (int32_t i = 0; i < aFormats.Count(); ++i)
    cells.push_back(std::to_string(aFormats.Items(i).FCol) + "," + std::to_string(aFormats.Items(i).FRow));
  return cells;
}

// Same as FormatCells with "=text" appended, so a check also shows which text moved with which
// cell.
std::vector<std::string> ContentCells(const TGridContents& aContents) {
  std::vector<std::string> cells;
  for (int32_t i = 0; i < aContents.Count(); ++i) {
    const TGridCell& cell = aContents.Items(i);
    cells.push_back(std::to_string(cell.FCol) + "," + std::to_string(cell.FRow) + "=" + cell.FText);
  }
  return cells;
}

// Each row gives an alignment pair and a word-break flag with its code, checked in both
// directions. The rows show the layout: the low hex digit is horizontal (0 left, 1 center, 2
// right), the next digit is vertical (0x00 top, 0x10 center, 0x20 bottom), and 0x100 is word
// break. For example, right, center and word break give 2 + 0x10 + 0x100 = 0x112.
TEST(GridFigure, TextFormatCodes) {
  struct TCase {
    TGridTextFormatHorAlign FHor;
    TGridTextFormatVerAlign FVer;
    bool FWordBreak;
    int32_t FCode;
  } cases[] = {{gtfHorLeft, gtfVerTop, false, 0},      {gtfHorCenter, gtfVerTop, false, 1},
               {gtfHorRight, gtfVerTop, false, 2},     {gtfHorLeft, gtfVerCenter, false, 0x10},
               {gtfHorCenter, gtfVerCenter, false, 17}, {gtfHorRight, gtfVerCenter, true, 0x112},
               {gtfHorLeft, gtfVerBottom, false, 0x20}, {gtfHorCenter, gtfVerBottom, true, 0x121},
               {gtfHorRight, gtfVerBottom, true, 0x122}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FCode);
    EXPECT_EQ(GridTextFormatToCode({c.FHor, c.FVer, c.FWordBreak}), c.FCode);
    const TGridTextFormat back = CodeToGridTextFormat(c.FCode);
    EXPECT_EQ(back.HorAlign, c.FHor);
    EXPECT_EQ(back.VerAlign, c.FVer);
    EXPECT_EQ(back.WordBreak, c.FWordBreak);
  }
  // Code 3 has no horizontal row in the table; it decodes to left, top and no word break, the same
  // result as code 0.
  const TGridTextFormat odd = CodeToGridTextFormat(3);
  EXPECT_EQ(odd.HorAlign, gtfHorLeft);
  EXPECT_EQ(odd.VerAlign, gtfVerTop);
  EXPECT_FALSE(odd.WordBreak);
}

TEST(GridFigure, NewGridFormats) {
  TGridFigureData grid;
  EXPECT_EQ(grid.FCellFormat.Kinds(), 127);
  EXPECT_EQ(grid.FRowFormat.Kinds(), 6016);
  EXPECT_EQ(grid.FColFormat.Kinds(), 3968);
  EXPECT_EQ(grid.FGridFormat.Kinds(), Kinds({gfLeftPen, gfTopPen, gfRightPen, gfBottomPen}));
  EXPECT_EQ(Unpacked(grid.FColFormat.Find(gfColWidth)->Value), 0.02);
  EXPECT_EQ(Unpacked(grid.FRowFormat.Find(gfRowHeight)->Value), 0.008);
  // By the code table above, 17 = 0x11 is center, center without word break.
  EXPECT_EQ(Unpacked(grid.FCellFormat.Find(gfTextFormat)->TextFormat), 17);
  EXPECT_EQ(grid.ColCount(), 2);
  EXPECT_EQ(grid.RowCount(), 2);
  // Indexed by kind number, so the table needs one entry per kind, in the enumeration's order.
  const int32_t sizes[] = {83, 5, 9, 9, 9, 9, 11, 23, 23, 23, 23, 9, 9};
  for (int k = 0; k < kFormatKindCount; ++k)
    EXPECT_EQ(FormatBlockSize(static_cast<TFormatKind>(k)), sizes[k]) << k;
}

TEST(GridFigure, FormatListKindsAndEquality) {
  TFormatDataList a;
  TFormatDataList b;
  a.Ensure(gfLeftIndent).Value = 1.5;
  EXPECT_FALSE(a.IsEqual(b));
  // AssignKind copies a single kind from another list; copying from a list that lacks the kind, as
  // done below, removes it, which leaves b empty.
  b.AssignKind(gfLeftIndent, a);
  EXPECT_TRUE(a.IsEqual(b));
  // The list is compared with itself and still differs, so IsEqual takes no shortcut for the same
  // object and compares the stored values.
  b.Find(gfLeftIndent)->Value = std::nan("");
  EXPECT_FALSE(b.IsEqual(b)); // NaN is never equal
  b.AssignKind(gfLeftIndent, TFormatDataList());
  EXPECT_TRUE(b.IsEmpty());
  // EnsureKinds adds only the kinds that are missing, so the indent's value set earlier survives.
  a.EnsureKinds(Kinds({gfLeftIndent, gfBrush}));
  EXPECT_EQ(Unpacked(a.Find(gfLeftIndent)->Value), 1.5); // kept
  // Drop reports whether the kind was present: true the first time, false once it has gone.
  EXPECT_TRUE(a.Drop(gfBrush));
  EXPECT_FALSE(a.Drop(gfBrush));
  // Self-assignment keeps the list's contents; assigning from null empties it.
  a.Assign(&a);
  EXPECT_EQ(a.Kinds(), FormatKindBit(gfLeftIndent));
  a.Assign(nullptr);
  EXPECT_TRUE(a.IsEmpty());

  // A grid format equals only a grid format of the same cell.
  TGridFormat f(1, 2);
  TGridFormat g(1, 2);
  // With no kinds in either, a grid format still differs from a plain list and from the swapped
  // cell (2,1), so equality also compares the type and both coordinates.
  EXPECT_TRUE(f.IsEqual(g));
  EXPECT_FALSE(f.IsEqual(TFormatDataList()));
  EXPECT_FALSE(f.IsEqual(TGridFormat(2, 1)));
}

TEST(GridFigure, ApplyAndCollectFormats) {
  TGridFormats formats;
  TFormatDataList none;
  none.Ensure(gfBrush);
  // The single-cell overload takes the source before the mask, and the range overload below takes
  // the mask first. Here the source holds only a brush, which is outside the font mask.
  formats.ApplyFormat(0, 0, none, FormatKindBit(gfFont));
  EXPECT_EQ(formats.Count(), 0); // no kind of the set: nothing created

  TFormatDataList font;
  font.Ensure(gfFont).Font.Size = 20;
  font.Ensure(gfBrush);
  // The range {0,0,1,1} includes both ends, giving four cells in the order shown. Only the font is
  // copied; the source's brush is outside the mask.
  formats.ApplyFormat({0, 0, 1, 1}, FormatKindBit(gfFont), font);
  EXPECT_EQ(FormatCells(formats), (std::vector<std::string>{"0,0", "0,1", "1,0", "1,1"}));
  EXPECT_EQ(formats.Find(1, 1)->Kinds(), FormatKindBit(gfFont));

  formats.Ensure(1, 1).Ensure(gfFont).Font.Size = 30;
  TFormatDataList collected;
  // Brush is in the mask but no cell has one, so only the font is collected; the second cell's 20
  // is replaced by the 30 of (1,1), which comes later.
  formats.CollectFormat({0, 0, 1, 1}, FormatKindBit(gfFont) | FormatKindBit(gfBrush), collected);
  EXPECT_EQ(collected.Kinds(), FormatKindBit(gfFont));
  EXPECT_EQ(Unpacked(collected.Find(gfFont)->Font.Size), 30); // the last cell wins

  // Applying a source without the kind empties the format, which goes.
  formats.ApplyFormat(0, 1, TFormatDataList(), FormatKindBit(gfFont));
  EXPECT_EQ(FormatCells(formats), (std::vector<std::string>{"0,0", "1,0", "1,1"}));
}

// DeleteCells and InsertCells take the first column, the column count, the first row and the row
// count. Contents and formats are separate lists, so each call is made on both.
TEST(GridFigure, InsertAndDeleteCellsMoveFormatsAndTexts) {
  TGridFigureData grid;
  grid.SetColCount(8);
  grid.SetRowCount(8);
  for (int32_t col : {0, 1, 2, 5}) {
    grid.SetText(col, 3, "c" + std::to_string(col));
    grid.FFormats.Ensure(col, 3).Ensure(gfBrush);
  }
  // Columns 1 and 2 go with their texts and formats, and column 5 moves back by two to column 3.
  grid.FContents.DeleteCells(1, 2, 0, 0);
  grid.FFormats.DeleteCells(1, 2, 0, 0);
  EXPECT_EQ(ContentCells(grid.FContents), (std::vector<std::string>{"0,3=c0", "3,3=c5"}));
  EXPECT_EQ(FormatCells(grid.FFormats), (std::vector<std::string>{"0,3", "3,3"}));

  // Two columns are inserted at 1 and one row at 3, so (3,3) goes to (5,4), while (0,3), left of
  // the inserted columns, only moves down to (0,4).
  grid.FContents.InsertCells(1, 2, 3, 1);
  grid.FFormats.InsertCells(1, 2, 3, 1);
  EXPECT_EQ(ContentCells(grid.FContents), (std::vector<std::string>{"0,4=c0", "5,4=c5"}));
  EXPECT_EQ(FormatCells(grid.FFormats), (std::vector<std::string>{"0,4", "5,4"}));

  // A negative count inserts nothing; deleting by it removes nothing and moves the lines from the first
  // line plus the count back by the count, that is forward.
  grid.FContents.InsertCells(0, -1, 0, -1);
  grid.FFormats.InsertCells(0, -1, 0, -1);
  // With a count of -2 the lines from 3 + (-2) = 1 move back by -2, that is forward by 2: column 5
  // becomes 7, and column 0, which lies before 1, stays.
  grid.FContents.DeleteCells(3, -2, 0, 0);
  grid.FFormats.DeleteCells(3, -2, 0, 0);
  EXPECT_EQ(ContentCells(grid.FContents), (std::vector<std::string>{"0,4=c0", "7,4=c5"}));
  EXPECT_EQ(FormatCells(grid.FFormats), (std::vector<std::string>{"0,4", "7,4"}));
}

TEST(GridFigure, TextsAndCounts) {
  TGridFigureData grid;
  grid.SetText(0, 0, "A");
  grid.SetText(1, 1, "B");
  grid.FFormats.Ensure(1, 0).Ensure(gfFont);
  grid.FFormats.Ensure(0, 1); // empty
  // ReplaceText returns whether anything changed: the same text, or an empty text for a cell that
  // has none, gives false.
  EXPECT_FALSE(grid.FContents.ReplaceText(0, 0, "A"));
  EXPECT_FALSE(grid.FContents.ReplaceText(1, 0, ""));
  EXPECT_TRUE(grid.FContents.ReplaceText(0, 0, "C"));
  EXPECT_EQ(grid.GetText(0, 0), "C");
  EXPECT_TRUE(grid.ContainsFormat(1, 0));

  // Shrinking to one column removes the text at (1,1) and the format at (1,0); the empty format at
  // (0,1) goes too, although its column remains.
  grid.SetColCount(1);
  EXPECT_EQ(ContentCells(grid.FContents), (std::vector<std::string>{"0,0=C"}));
  EXPECT_EQ(grid.FFormats.Count(), 0);
  // Writing an empty text removes the cell instead of storing "".
  EXPECT_TRUE(grid.FContents.ReplaceText(0, 0, ""));
  EXPECT_EQ(grid.FContents.Count(), 0);
  // The format at (1,0) has already gone with the shrink, so there is nothing left to drop.
  EXPECT_FALSE(grid.DropFormat(1, 0));
}

// What a reader hands on is kept as given: counts, cells and formats, repeated or negative ones too,
// and the first visible column and row. Only a cell without text is not kept.
TEST(GridFigure, ReaderInputIsKeptAsGiven) {
  TGridFigureData grid;
  grid.SetColCount(5);
  grid.SetLeftCol(4);
  grid.SetTopRow(1);
  grid.SetText(0, 0, "A");
  grid.SetColCount(-1);
  EXPECT_EQ(grid.ColCount(), -1);
  EXPECT_EQ(grid.FContents.Count(), 0); // every cell lies at or beyond the new count
  grid.SetRowCount(-2);
  EXPECT_EQ(grid.RowCount(), -2);
  // Counts, the left column and the top row are stored unclamped: 6000 lies beyond 5000 columns
  // and -1 lies before the first row.
  grid.SetColCount(5000);
  EXPECT_EQ(grid.ColCount(), 5000);
  grid.SetLeftCol(6000);
  grid.SetTopRow(-1);
  EXPECT_EQ(grid.LeftCol(), 6000);
  EXPECT_EQ(grid.TopRow(), -1);

  TGridContents contents;
  contents.Add(0, 0, "A");
  contents.Add(1, 0, "");
  // Add appends without merging: the second (0,0) is a separate item and GetText returns the first
  // match, while the empty text at (1,0) is not stored.
  contents.Add(0, 0, "B");
  contents.Add(-1, 0, "C");
  EXPECT_EQ(ContentCells(contents), (std::vector<std::string>{"0,0=A", "0,0=B", "-1,0=C"}));
  EXPECT_EQ(contents.GetText(0, 0), "A");

  TGridFormats formats;
  // The formats list likewise keeps a duplicate cell and a negative row.
  formats.Add(TGridFormat(2, 3));
  formats.Add(TGridFormat(2, 3));
  formats.Add(TGridFormat(0, -4));
  EXPECT_EQ(formats.Count(), 3);
}

TEST(GridFigure, CopyAndCompare) {
  TRef<TGridFigureData> grid = MakeRef<TGridFigureData>();
  grid->SetRowCount(4);
  grid->SetText(1, 3, "Текст");
  grid->FFormats.Ensure(0, 2).Ensure(gfTopPen).Pen.Width = 2;
  grid->FGridFormat.Drop(gfLeftPen);
  grid->SetTopRow(2);

  // The clone starts equal, and the changes below to its text and pen width leave the original's
  // values, so texts and formats are not shared between the two.
  TRef<TFigureData> copy = grid->Clone();
  EXPECT_TRUE(copy->IsEqual(grid.Get()));
  auto* other = static_cast<TGridFigureData*>(copy.Get());
  other->SetText(1, 3, "Другой");
  other->FFormats.Find(0, 2)->Find(gfTopPen)->Pen.Width = 3;
  EXPECT_EQ(grid->GetText(1, 3), "Текст");
  EXPECT_EQ(Unpacked(grid->FFormats.Find(0, 2)->Find(gfTopPen)->Pen.Width), 2);
  EXPECT_FALSE(copy->IsEqual(grid.Get()));

  // Assigning each part and the whole figure to itself keeps them: one cell, one format and top
  // row 2 remain.
  grid->FContents.Assign(grid->FContents);
  grid->FFormats.Assign(grid->FFormats);
  grid->Assign(grid.Get());
  EXPECT_EQ(grid->FContents.Count(), 1);
  EXPECT_EQ(grid->FFormats.Count(), 1);
  EXPECT_EQ(grid->TopRow(), 2);

  TRef<TGridFigureData> plain = MakeRef<TGridFigureData>();
  // Each lambda changes one field of a fresh default grid, and equality is checked from both
  // sides, so a difference in any one of these fields alone makes two grids unequal.
  for (auto change : std::initializer_list<std::function<void(TGridFigureData&)>>{
           [](TGridFigureData& g) { g.FParseFields = false; },
           [](TGridFigureData& g) { g.FCellFormat.Drop(gfFont); },
           [](TGridFigureData& g) { g.FRowFormat.Drop(gfRowHeight); },
           [](TGridFigureData& g) { g.FColFormat.Find(gfColWidth)->Value = 1; },
           [](TGridFigureData& g) { g.SetColCount(3); },
           [](TGridFigureData& g) { g.SetLeftCol(1); },
       }) {
    TRef<TGridFigureData> changed = MakeRef<TGridFigureData>();
    change(*changed);
    EXPECT_FALSE(changed->IsEqual(plain.Get()));
    EXPECT_FALSE(plain->IsEqual(changed.Get()));
  }
}

} // namespace
