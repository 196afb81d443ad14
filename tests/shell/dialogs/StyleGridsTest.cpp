#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "shell/dialogs/StyleGrids.h"
#include "shell/paint/QtDevCanvas.h"

namespace {

void Press(QWidget& aWidget, QPoint aPoint, Qt::MouseButton aButton = Qt::LeftButton) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(aPoint), aWidget.mapToGlobal(QPointF(aPoint)), aButton, aButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&aWidget, &press);
}

QPoint CentreOf(const TStyleGrid& aGrid, int aCol, int aRow) { return aGrid.CellRect(aCol, aRow).center(); }

TColor PixelAt(const QImage& anImage, QPoint aPoint) { return RGBOfQColor(anImage.pixelColor(aPoint)); }

// Counts OnChanged.
struct TChanges {
  int Count = 0;
  explicit TChanges(TStyleGrid& aGrid) {
    aGrid.SetOnChanged([this](TStyleGrid*) { ++Count; });
  }
};

TEST(StyleGrids, NewGridsChooseTheirFirstCell) {
  TBrushStyleGrid brushes;
  EXPECT_EQ(brushes.Count(), 8);
  EXPECT_EQ(brushes.ColCount(), 1);
  EXPECT_EQ(brushes.RowCount(), 8);
  EXPECT_EQ(brushes.Selected(), 0);
  EXPECT_EQ(brushes.Style(), bsClear);
  EXPECT_EQ(brushes.BackColor(), 0xFFFFFF);
  EXPECT_EQ(brushes.HatchColor(), 0);
  TPenStyleGrid pens;
  EXPECT_EQ(pens.Count(), 6);
  EXPECT_EQ(pens.Style(), psClear);
  TColorPalette colours;
  EXPECT_EQ(colours.ColorCount(), 16);
  EXPECT_EQ(colours.SelectedColor(), 0);
}

TEST(StyleGrids, CellsAndStyleIndexesInBothWrapStyles) {
  TBrushStyleGrid grid;
  TChanges changes(grid);
  grid.SetColCount(2);
  EXPECT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.StyleIndexOfCell(1, 2), 5);
  ASSERT_TRUE(grid.SelectCell(1, 2));
  EXPECT_EQ(grid.Style(), bsBDiagonal);
  EXPECT_EQ(changes.Count, 1);

  grid.SetWrapStyle(wrVerHor);
  EXPECT_EQ(grid.CellOfStyle(5), QPoint(1, 1));
  EXPECT_EQ(grid.StyleIndexOfCell(1, 1), 5);
  grid.show();
  grid.resize(100, 80);
  EXPECT_EQ(grid.DefaultColWidth(), 50);
  EXPECT_EQ(grid.DefaultRowHeight(), 20);
  grid.SetSelected(0);
  Press(grid, CentreOf(grid, 1, 1));
  EXPECT_EQ(grid.Selected(), 5);
  EXPECT_EQ(grid.CurrentCell(), QPoint(1, 1));
  grid.SetSelected(0);
  grid.SetSelected(5);
  EXPECT_EQ(grid.CurrentCell(), QPoint(1, 1));
}

TEST(StyleGrids, CountAndColumnCountFollowEachOther) {
  TBrushStyleGrid grid;
  TChanges changes(grid);
  grid.SetColCount(2);
  grid.SetColCount(9); // above Count: ignored
  EXPECT_EQ(grid.ColCount(), 2);
  grid.SetCount(5);
  EXPECT_EQ(grid.ColCount(), 2);
  EXPECT_EQ(grid.RowCount(), 3);
  grid.SetCount(1); // below ColCount: ColCount follows
  EXPECT_EQ(grid.ColCount(), 1);
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(changes.Count, 0);
  grid.SetCount(0);
  EXPECT_EQ(grid.ColCount(), 0);
  EXPECT_EQ(grid.RowCount(), 0);
  EXPECT_TRUE(grid.IsUnselected());
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(grid.Style(), bsClear); // nothing chosen reads as "none", never as a table row -1
  EXPECT_EQ(grid.CellOfStyle(3), QPoint(0, 0));
}

TEST(StyleGrids, ClicksChooseCellsButNotEmptyOnes) {
  TBrushStyleGrid grid;
  grid.SetCount(5);
  grid.SetColCount(2); // 3 rows, cell (1, 2) holds no style
  grid.show();           // a hidden widget gets its resize events only when shown
  grid.resize(60, 90);
  EXPECT_EQ(grid.DefaultColWidth(), 30);
  EXPECT_EQ(grid.DefaultRowHeight(), 30);
  TChanges changes(grid);
  Press(grid, CentreOf(grid, 1, 2));
  EXPECT_EQ(grid.Selected(), 0);
  EXPECT_EQ(changes.Count, 0);
  Press(grid, CentreOf(grid, 1, 1), Qt::RightButton); // the right button chooses too
  EXPECT_EQ(grid.Selected(), 3);
  Press(grid, CentreOf(grid, 0, 1), Qt::MiddleButton);
  EXPECT_EQ(grid.Selected(), 3);
  EXPECT_EQ(changes.Count, 1);

  grid.SetSelected(42);
  EXPECT_TRUE(grid.IsUnselected());
  EXPECT_EQ(changes.Count, 2);
  grid.SetSelected(-1); // the same value does nothing
  EXPECT_EQ(changes.Count, 2);

  grid.PreventSizing = true;
  grid.resize(120, 180);
  EXPECT_EQ(grid.DefaultColWidth(), 30);
  grid.PreventSizing = false;
  grid.resize(122, 180);
  EXPECT_EQ(grid.DefaultColWidth(), 61);
}

TEST(StyleGrids, StylesAreChosenByValue) {
  TPenStyleGrid pens;
  pens.SetStyle(psInsideFrame);
  EXPECT_EQ(pens.Selected(), 5);
  EXPECT_EQ(pens.Style(), psSolid);
  pens.SetStyle(psClear);
  EXPECT_EQ(pens.Selected(), 0);
  pens.SetStyle(psAlternate); // no cell holds it
  EXPECT_EQ(pens.Selected(), 0);
  pens.Unselect();
  EXPECT_EQ(pens.Style(), psClear);

  TBrushStyleGrid brushes;
  for (int cell = 0; cell < 8; ++cell) {
    brushes.SetStyle(TBrushStyleGrid::kCellStyles[cell]);
    EXPECT_EQ(brushes.Selected(), cell);
  }
  brushes.SetStyle(40);
  EXPECT_EQ(brushes.Selected(), 7);
}

TEST(StyleGrids, PaletteColours) {
  TColorPalette palette;
  const TColor defaults[] = {0x000000, 0xFFFFFF, 0x808080, 0xC0C0C0, 0x000080, 0x0000FF, 0x008000, 0x00FF00,
                             0x800000, 0xFF0000, 0x800080, 0xFF00FF, 0x008080, 0x00FFFF, 0x808000, 0xFFFF00};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(palette.GetColor(i), defaults[i]) << i;
  EXPECT_EQ(palette.IndexOfColor(0x0000FF), 5);
  EXPECT_EQ(palette.IndexOfColor(0x123456), -1);
  palette.SetColorCount(18);
  EXPECT_EQ(palette.Count(), 18);
  EXPECT_EQ(palette.GetColor(16), 0xFFFFFF);
  EXPECT_EQ(palette.GetColor(17), 0xFFFFFF);
  palette.SetColor(17, 0x123456);
  EXPECT_EQ(palette.IndexOfColor(0x123456), 17);
  palette.SetSelected(5);
  EXPECT_EQ(palette.SelectedColor(), 0x0000FF);
  palette.Unselect();
  EXPECT_EQ(palette.SelectedColor(), 0xFFFFFF);
  EXPECT_ANY_THROW(palette.GetColor(18));
  EXPECT_ANY_THROW(palette.SetColor(-1, 0));
}

QImage Grab(QWidget& aWidget) {
  QImage image(aWidget.size(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  aWidget.render(&image);
  return image;
}

TEST(StyleGrids, CellsPaintTheirStylesInsideRings) {
  TBrushStyleGrid grid;
  grid.SetColCount(2);
  grid.show();
  grid.resize(80, 160); // cells of 40 x 40
  grid.SetHatchColor(0x0000FF);
  grid.SetBackColor(0x00FF00);
  grid.SetStyle(bsHorizontal); // cell (0, 1)
  QImage image = Grab(grid);

  // The chosen cell's rings: black, white, black.
  EXPECT_EQ(PixelAt(image, {20, 40}), 0);
  EXPECT_EQ(PixelAt(image, {20, 41}), 0xFFFFFF);
  EXPECT_EQ(PixelAt(image, {20, 42}), 0);
  // Its inside: hatch lines on the background colour, one row in eight.
  int hatchRows = 0;
  for (int y = 43; y < 77; ++y) {
    const TColor c = PixelAt(image, {20, y});
    EXPECT_TRUE(c == 0x0000FF || c == 0x00FF00) << y;
    hatchRows += c == 0x0000FF;
  }
  EXPECT_GE(hatchRows, 4);
  EXPECT_LE(hatchRows, 5);
  // The solid cell (1, 0) is the background colour; the Clear cell the window colour.
  EXPECT_EQ(PixelAt(image, {60, 20}), 0x00FF00);
  EXPECT_EQ(PixelAt(image, {5, 20}), RGBOfQColor(grid.palette().color(QPalette::Base)));
  // Other cells have a black inner ring on the top left.
  EXPECT_EQ(PixelAt(image, {60, 2}), 0);

  // Disabled: no style is painted, the inside is button face.
  grid.setEnabled(false);
  image = Grab(grid);
  EXPECT_EQ(PixelAt(image, {60, 20}), RGBOfQColor(grid.palette().color(QPalette::Button)));
  EXPECT_EQ(PixelAt(image, {20, 60}), RGBOfQColor(grid.palette().color(QPalette::Button)));

  TColorPalette palette;
  palette.SetColCount(4);
  palette.show();
  palette.resize(80, 80);
  image = Grab(palette);
  EXPECT_EQ(PixelAt(image, CentreOf(palette, 1, 1)), 0x0000FF); // cell 5, red
  EXPECT_EQ(PixelAt(image, CentreOf(palette, 3, 3)), 0xFFFF00); // cell 15, aqua

  // A dashed pen cell: a line of the pen colour across the middle, window colour around it.
  TPenStyleGrid pens;
  pens.show();
  pens.resize(100, 120); // cells of 100 x 20
  pens.SetPenColor(0xFF0000);
  pens.SetStyle(psDash); // cell 1
  image = Grab(pens);
  int lineRow = 0;
  for (int x = 10; x < 90; ++x) lineRow += PixelAt(image, {x, 30}) == 0xFF0000;
  EXPECT_GT(lineRow, 20);
  EXPECT_LT(lineRow, 80);
  EXPECT_EQ(PixelAt(image, {50, 26}), RGBOfQColor(pens.palette().color(QPalette::Base)));
}

TEST(StyleGrids, FocusedChosenCellShowsAFocusRectangleOnePixelInside) {
  TColorPalette palette;
  palette.SetColCount(4);
  palette.SetColor(5, 0x00FF00);
  palette.SetSelected(5); // cell (1, 1): pixels 20..39 both ways
  palette.show();
  palette.resize(80, 80);
  QApplication::setActiveWindow(&palette);
  palette.setFocus();
  ASSERT_TRUE(palette.hasFocus());
  const QImage image = Grab(palette);
  // The ring one pixel inside (white for the chosen cell) is dotted: black and white by turns.
  const auto side = [&](QPoint aFrom, QPoint aStep) {
    for (int i = 0; i < 18; ++i) {
      const QPoint p = aFrom + aStep * i;
      const TColor c = PixelAt(image, p);
      EXPECT_TRUE(c == 0 || c == 0xFFFFFF) << p.x() << "," << p.y();
      if (i > 0) {
        EXPECT_NE(c, PixelAt(image, p - aStep)) << p.x() << "," << p.y();
      }
    }
  };
  side({21, 21}, {1, 0});
  side({21, 38}, {1, 0});
  side({21, 21}, {0, 1});
  side({38, 21}, {0, 1});
  // The black rings and the colour inside stay as they are.
  for (int i = 22; i <= 37; ++i) {
    EXPECT_EQ(PixelAt(image, {i, 20}), 0) << i;
    EXPECT_EQ(PixelAt(image, {22, i}), 0) << i;
  }
  EXPECT_EQ(PixelAt(image, {30, 30}), 0x00FF00);

  // Without the focus the ring stays white.
  palette.clearFocus();
  ASSERT_FALSE(palette.hasFocus());
  const QImage unfocused = Grab(palette);
  for (int i = 21; i <= 38; ++i) EXPECT_EQ(PixelAt(unfocused, {i, 21}), 0xFFFFFF) << i;
}

} // namespace
