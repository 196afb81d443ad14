/*
 * Tests the Qt painting canvas: conversion between the 0x00BBGGRR TColor and QColor, system
 * colours resolved through a palette, pens, hatched and blended brushes, the levels pattern used
 * when blending is off, saving and restoring state with a clip, and font records. Blank gives a
 * square image of one colour and PixelAt reads a pixel back as a TColor. PaintOn draws a
 * TDevPoints through a TQtDevCanvas on a QPainter over the image. The painter ends when PaintOn
 * returns, so pixels are read only after painting is finished.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPalette>

#include "shell/paint/QtDevCanvas.h"

namespace {

constexpr TColor kRed = 0x0000FF; // 0x00BBGGRR
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kYellow = 0x00FFFF;
// Half-intensity green, kept apart from the pure colours used for fills and hatches.
constexpr TColor kGreen = 0x008000;
constexpr TColor kWhite = 0xFFFFFF;

QImage Blank(TColor aColor, int aSize = 40) {
  // Format_RGB32 has no alpha, so every pixel reads back opaque.
  QImage image(aSize, aSize, QImage::Format_RGB32);
  image.fill(QColorOfRGB(aColor));
  return image;
}

TColor PixelAt(const QImage& anImage, int x, int y) { return RGBOfQColor(anImage.pixelColor(x, y)); }

TDevPoints Rect(const TRect& aRect, bool aClosed) {
  TDevPoints points;
  // The segment is added between BeginUpdate and EndUpdate, as in the other tests.
  points.BeginUpdate();
  points.NewRectSegment(aRect, aClosed);
  points.EndUpdate();
  return points;
}

// Paints the points with the records on the image through the Qt canvas.
void PaintOn(QImage& anImage, const TDevPoints& aPoints, const TPenAttrsEx& aPen, const TBrushAttrsEx& aBrush,
             bool anUseAlphaBlend = true, double aZoomScale = 0, double aMetersToPixels = 0) {
  // The painter is destroyed at the end of this function, which ends painting before the caller
  // reads the image.
  QPainter painter(&anImage);
  TQtDevCanvas canvas(painter);
  // The whole image is the bounds. Zoom and metres per pixel of 0 are the defaults used when no
  // scale applies.
  aPoints.Paint(canvas, {0, 0, anImage.width(), anImage.height()}, aPen, aBrush, aZoomScale, aMetersToPixels,
                anUseAlphaBlend);
}

TEST(QtDevCanvas, ColoursConvertBothWaysAndSystemColoursResolveThroughThePalette) {
  EXPECT_EQ(QColorOfRGB(kRed), QColor(255, 0, 0));
  EXPECT_EQ(RGBOfQColor(QColor(1, 2, 3)), 0x030201);
  EXPECT_EQ(QColorOfRGB(static_cast<TColor>(0x80112233)), QColor(0x33, 0x22, 0x11)); // the high byte is ignored
  QPalette palette;
  palette.setColor(QPalette::Active, QPalette::Base, QColor(1, 2, 3));
  palette.setColor(QPalette::Active, QPalette::Button, QColor(4, 5, 6));
  // A high byte of 0xFF marks a system colour whose low byte is an index: 5 resolves to Base and
  // 0x0F to Button, both taken from the Active group.
  EXPECT_EQ(ResolveColor(static_cast<TColor>(0xFF000005), palette), 0x030201);
  EXPECT_EQ(ResolveColor(static_cast<TColor>(0xFF00000F), palette), 0x060504);
  EXPECT_EQ(ResolveColor(static_cast<TColor>(0xFF000063), palette), 0); // no such index
  EXPECT_EQ(ResolveColor(0x123456, palette), 0x123456);
  QImage image = Blank(kWhite);
  QPainter painter(&image);
  TQtDevCanvas canvas(painter, palette);
  // A canvas built with a palette uses that palette for ColorToRGB.
  EXPECT_EQ(canvas.ColorToRGB(static_cast<TColor>(0xFF000005)), 0x030201);
  EXPECT_EQ(canvas.ColorToRGB(0x123456), 0x123456);
  EXPECT_TRUE(canvas.CanAlphaBlend());
}

TEST(QtDevCanvas, PensPaintTheirWidthAndColour) {
  TDevPoints line;
  line.BeginUpdate();
  TPointList& segment = line.NewSegment(1);
  segment.AddPoint({5, 20});
  segment.AddPoint({35, 20});
  line.EndUpdate();

  // Width 500 at scale 1000 seen at 2000 with 4 pixels per metre: 4 pixels.
  QImage wide = Blank(kWhite);
  PaintOn(wide, line, MakePenAttrs(psSolid, kRed, pmCopy, 500, 1000), MakeBrushAttrs(bsClear, 0, 0, 0), true, 2000, 4);
  // Rows 19 to 21 red and rows 16 and 24 white bound the four-pixel line around y = 20.
  EXPECT_EQ(PixelAt(wide, 20, 20), kRed);
  EXPECT_EQ(PixelAt(wide, 20, 19), kRed);
  EXPECT_EQ(PixelAt(wide, 20, 21), kRed);
  EXPECT_EQ(PixelAt(wide, 20, 24), kWhite);
  EXPECT_EQ(PixelAt(wide, 20, 16), kWhite);

  // A dashed pen is one pixel wide whatever its width; its dashes leave gaps.
  QImage dashed = Blank(kWhite);
  PaintOn(dashed, line, MakePenAttrs(psDash, kBlue, pmCopy, 500, 1000), MakeBrushAttrs(bsClear, 0, 0, 0), true, 2000, 4);
  int blue = 0, white = 0;
  // The 30 pixels from x = 5 to 34. Each must be pure blue or pure white, with no mixed edge
  // colours.
  for (int x = 5; x < 35; ++x) {
    const TColor c = PixelAt(dashed, x, 20);
    blue += c == kBlue;
    white += c == kWhite;
  }
  EXPECT_EQ(blue + white, 30);
  EXPECT_GT(blue, 0);
  EXPECT_GT(white, 0);
  // The rows beside the line stay white, so the dashed pen is one pixel wide despite its width of
  // 500.
  EXPECT_EQ(PixelAt(dashed, 20, 19), kWhite);
  EXPECT_EQ(PixelAt(dashed, 20, 21), kWhite);

  // Xor with white turns white black; Nop leaves the device alone; a clear pen draws nothing.
  const struct {
    TPenAttrsEx Pen;
    TColor Expected;
  } modes[] = {
      {MakePenAttrs(psSolid, kWhite, pmXor, 0, 0), 0},
      {MakePenAttrs(psSolid, kRed, pmNop, 0, 0), kWhite},
      {MakePenAttrs(psClear, kRed, pmCopy, 0, 0), kWhite},
      {MakePenAttrs(psSolid, kRed, pmBlack, 0, 0), 0},
      {MakePenAttrs(psInsideFrame, kRed, pmCopy, 0, 0), kRed},
      {MakePenAttrs(77, kRed, pmCopy, 0, 0), kRed}, // a style outside the table draws solid
  };
  // Each mode is painted on a fresh white image. pmBlack paints black whatever the pen colour, and
  // psInsideFrame paints like a solid pen here.
  for (const auto& m : modes) {
    QImage image = Blank(kWhite);
    PaintOn(image, line, m.Pen, MakeBrushAttrs(bsClear, 0, 0, 0));
    EXPECT_EQ(PixelAt(image, 20, 20), m.Expected) << int(m.Pen.Style) << " " << int(m.Pen.Mode);
  }
}

// Rows (or columns) of the square that are all hatch colour, and whether every other pixel is the gap colour.
struct THatchRows {
  // Rows (or columns) in which all 32 pixels are the hatch colour.
  int Lines = 0;
  // Turns false when a pixel is neither colour, or when a row is only partly hatch.
  bool GapsOnly = true;
};

THatchRows HatchLines(const QImage& anImage, TColor aHatch, TColor aGap, bool aRows) {
  THatchRows result;
  // Only the 32 × 32 square at the top left is scanned.
  for (int i = 0; i < 32; ++i) {
    int hatch = 0;
    for (int j = 0; j < 32; ++j) {
      const TColor c = aRows ? PixelAt(anImage, j, i) : PixelAt(anImage, i, j);
      if (c == aHatch) ++hatch;
      else if (c != aGap) result.GapsOnly = false;
    }
    if (hatch == 32) ++result.Lines;
    else if (hatch != 0) result.GapsOnly = false;
  }
  return result;
}

TEST(QtDevCanvas, HatchedBrushesFillGapsWithTheBackgroundUnlessTransparent) {
  const TDevPoints square = Rect({0, 0, 32, 32}, true);
  QImage opaque = Blank(kGreen);
  // Hatch lines come out in the third argument's colour (blue) and gaps in the second's (yellow).
  // A last argument of 0 fills the gaps.
  PaintOn(opaque, square, NullPenAttrs, MakeBrushAttrs(bsHorizontal, kYellow, kBlue, 0));
  const THatchRows rows = HatchLines(opaque, kBlue, kYellow, true);
  // 32 rows / 8 = 4 lines.
  EXPECT_EQ(rows.Lines, 4); // one line every 8 pixels
  EXPECT_TRUE(rows.GapsOnly);
  EXPECT_EQ(PixelAt(opaque, 35, 35), kGreen); // outside the figure

  QImage transparent = Blank(kGreen);
  // A last argument of 1 leaves the gaps unpainted, so the green background shows between the
  // columns.
  PaintOn(transparent, square, NullPenAttrs, MakeBrushAttrs(bsVertical, kYellow, kBlue, 1));
  const THatchRows columns = HatchLines(transparent, kBlue, kGreen, false);
  EXPECT_EQ(columns.Lines, 4);
  EXPECT_TRUE(columns.GapsOnly);

  // Diagonal hatches touch every row and every column, but fill neither.
  QImage cross = Blank(kGreen);
  PaintOn(cross, square, NullPenAttrs, MakeBrushAttrs(bsDiagCross, kYellow, kBlue, 0));
  int hatch = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) hatch += PixelAt(cross, x, y) == kBlue;
  // More than 64 but fewer than 512 of the 1024 pixels.
  EXPECT_GT(hatch, 32 * 2);
  EXPECT_LT(hatch, 32 * 32 / 2);
}

TEST(QtDevCanvas, BlendedFillsMixTheColourInsideTheFigureOnly) {
  // A triangle: its bounds are blended only where the figure is.
  TDevPoints triangle;
  triangle.BeginUpdate();
  TPointList& segment = triangle.NewSegment(1);
  // A right triangle with legs of 32: (4, 4) lies inside, and (28, 28) lies beyond the hypotenuse,
  // since 28 + 28 > 32.
  for (TPoint p : {TPoint{0, 0}, TPoint{32, 0}, TPoint{0, 32}}) segment.AddPoint(p);
  segment.Closed = true;
  triangle.EndUpdate();

  const struct {
    TBrushAttrsEx Brush;
    int Alpha;
  } cases[] = {
      {MakeBrushAttrs(bsSolid, kBlue, 0, 6), 127},                                // (6 - 1) x 255 div 10
      {MakeBrushAttrs(bsSolid, kBlue, 0, 2), 25},
      {MakeBrushAttrs(bsSolid, static_cast<TColor>(0x40FF0000), 0, 255), 191}, // 255 - the high byte
  };
  // Blue blended over white lowers red and green by the alpha and keeps blue at 255. Level 6 gives
  // 255 − 127 = 128, and level 2 gives (2 − 1) × 255 div 10 = 25.
  for (const auto& c : cases) {
    QImage image = Blank(kWhite);
    PaintOn(image, triangle, NullPenAttrs, c.Brush);
    const QColor inside = image.pixelColor(4, 4);
    EXPECT_NEAR(inside.red(), 255 - c.Alpha, 1) << c.Alpha;
    EXPECT_NEAR(inside.green(), 255 - c.Alpha, 1) << c.Alpha;
    EXPECT_EQ(inside.blue(), 255);
    EXPECT_EQ(PixelAt(image, 28, 28), kWhite); // inside the bounds, outside the triangle
  }

  // A hatch is drawn over the blended fill, and an outline over both.
  QImage hatched = Blank(kWhite);
  PaintOn(hatched, Rect({0, 0, 32, 32}, true), MakePenAttrs(psSolid, kRed, pmCopy, 0, 0),
          MakeBrushAttrs(bsHorizontal, kBlue, kGreen, 6));
  int hatchRows = 0;
  // Down column x = 10, each row is either the green hatch or the level-6 blend (128, 128, 255);
  // at least three hatch rows show the hatch lies over the fill.
  for (int y = 1; y < 32; ++y) {
    const QColor c = hatched.pixelColor(10, y);
    if (RGBOfQColor(c) == kGreen) ++hatchRows;
    else EXPECT_TRUE(std::abs(c.red() - 128) <= 1 && std::abs(c.green() - 128) <= 1 && c.blue() == 255) << y;
  }
  EXPECT_GE(hatchRows, 3);
  // The red outline sits on the left edge and on the bottom edge at y = 32.
  EXPECT_EQ(PixelAt(hatched, 0, 15), kRed);
  EXPECT_EQ(PixelAt(hatched, 15, 32), kRed);
}

TEST(QtDevCanvas, WithoutBlendingTheLevelsPatternPutsTheColourOnItsBlackPixels) {
  const TDevPoints square = Rect({0, 0, 16, 16}, true);
  for (int level : {2, 5, 10}) {
    QImage image = Blank(kGreen);
    // false turns blending off, so the level selects a pattern of pixels instead of a mix.
    PaintOn(image, square, NullPenAttrs, MakeBrushAttrs(bsSolid, kRed, 0, static_cast<uint8_t>(level)), false);
    const uint8_t* rows = HollowPattern(level);
    int colored = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // A set bit marks a white pattern pixel, where the background stays; bit 7 is the leftmost
        // of each 8-pixel row.
        const bool white = (rows[y % 8] >> (7 - x % 8)) & 1;
        EXPECT_EQ(PixelAt(image, x, y), white ? kGreen : kRed) << level << " at " << x << "," << y;
        colored += !white;
      }
    // The 16 × 16 square holds the 8 × 8 pattern four times, with 1, 16 and 63 coloured pixels per
    // tile for levels 2, 5 and 10.
    EXPECT_EQ(colored, 4 * (level == 2 ? 1 : level == 5 ? 16 : 63));
    EXPECT_EQ(PixelAt(image, 20, 20), kGreen);
  }
}

TEST(QtDevCanvas, SavedStateAndClipAreRestored) {
  QImage image = Blank(kWhite);
  QPainter painter(&image);
  TQtDevCanvas canvas(painter);
  canvas.SetPen({kRed, 0, psSolid, pmXor});
  canvas.SetBackColor(kBlue);
  // Saved before the clip and the second pen, so RestoreState brings back the XOR pen and drops
  // the clip.
  canvas.SaveState();
  const TDevPoints clip = Rect({0, 0, 10, 10}, true);
  canvas.ClipToParts(clip.Polygons(), false);
  canvas.SetPen({kBlue, 3, psDash, pmCopy});
  // An alpha of 255 fills opaquely; the clip limits this fill to the 10 × 10 corner.
  canvas.AlphaFill({0, 0, 40, 40}, kBlue, 255);
  canvas.RestoreState();
  EXPECT_EQ(canvas.Pen(), (TDevPen{kRed, 0, psSolid, pmXor}));
  EXPECT_EQ(canvas.BackColor(), kBlue);
  canvas.AlphaFill({20, 20, 30, 30}, kRed, 255);
  // Painting is ended before pixels are read.
  painter.end();
  EXPECT_EQ(PixelAt(image, 5, 5), kBlue);
  EXPECT_EQ(PixelAt(image, 15, 15), kWhite); // the clip held the first fill
  EXPECT_EQ(PixelAt(image, 25, 25), kRed);   // and was gone for the second
}

TEST(QtDevCanvas, FontRecordsBecomeQtFonts) {
  TFontAttrsEx attrs = InitFontAttrs();
  SetFontName(attrs, "Courier");
  attrs.Style = fsBold | fsStrikeOut;
  // A negative size gives a point size of its magnitude, here 12.
  attrs.Size = -12;
  attrs.Pitch = fpFixed;
  const QFont font = QFontOfAttrs(attrs);
  EXPECT_EQ(font.family(), QStringLiteral("Courier"));
  EXPECT_EQ(font.pointSize(), 12);
  EXPECT_TRUE(font.bold());
  EXPECT_FALSE(font.italic());
  EXPECT_FALSE(font.underline());
  EXPECT_TRUE(font.strikeOut());
  EXPECT_TRUE(font.fixedPitch());
}

} // namespace
