/*
 * Implements the style grids. TStyleGrid spreads Count cells over ColCount columns and RowCount
 * rows and maps style indexes to cells by the wrap style. It paints each cell with a three-ring
 * frame and calls DrawStyle for its inside, and it turns clicks and arrow keys into SelectCell.
 * FSelected is the chosen style and FCurrent its cell; SetSelected, SelectCell, SetColCount and
 * SetWrapStyle keep them in step. The brush, pen and colour grids override DrawStyle and map cell
 * indexes to their own tables.
 */
#include "shell/dialogs/StyleGrids.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "Libraries/QelLib/foundation/ArrayUtils.h"
#include "Libraries/Controls/FormUtils.h"
#include "shell/paint/QtDevCanvas.h"

namespace {

// Serves as the padding for a grown palette, the colour SelectedColor reports with no choice, and
// the brush colour of the pen samples.
constexpr TColor kWhite = 0xFFFFFF;
// The system colours the cells are painted with.
constexpr TColor kWindowColor = static_cast<TColor>(0xFF000005);

// Draws the top and left sides in one colour, the bottom and right in another, and shrinks the
// rectangle by one pixel.
void Frame3D(QPainter& aPainter, QRect& aRect, const QColor& aTopLeft, const QColor& aBottomRight) {
  // r and b are the last pixel column and row inside the rectangle, so QRect(0,0,10,5) gives r = 9
  // and b = 4, keeping the lines on the rectangle's own pixels.
  const int l = aRect.left(), t = aRect.top(), r = aRect.left() + aRect.width() - 1,
            b = aRect.top() + aRect.height() - 1;
  aPainter.setPen(aTopLeft);
  aPainter.drawLine(l, t, r, t);
  aPainter.drawLine(l, t, l, b);
  aPainter.setPen(aBottomRight);
  aPainter.drawLine(l, b, r, b);
  aPainter.drawLine(r, t, r, b);
  // Shrinking in place lets callers stack rings: three calls leave a rectangle 3 pixels inside
  // each edge, 6 smaller in width and height.
  aRect.adjust(1, 1, -1, -1);
}

TRect DevRect(const QRect& aRect) {
  // The right and bottom become exclusive edges: QRect(2,3,10,5) becomes 2,3,12,8.
  return {aRect.left(), aRect.top(), aRect.left() + aRect.width(), aRect.top() + aRect.height()};
}

// The system's focus rectangle: every other pixel of the rectangle's one-pixel border inverted (a
// black and white dot pattern laid over the cell by exclusive or).
void DrawFocusRect(QPainter& aPainter, const QRect& aRect) {
  QPolygon dots;
  const auto dot = [&dots](int x, int y) {
    // Only pixels whose x + y is even are kept, which gives the alternating pattern.
    if (((x + y) & 1) == 0) dots << QPoint(x, y);
  };
  const int l = aRect.left(), t = aRect.top(), r = aRect.right(), b = aRect.bottom();
  for (int x = l; x <= r; ++x) {
    dot(x, t);
    // The b > t test keeps a one-pixel-high rectangle from listing its single row twice, which
    // would invert those dots twice.
    if (b > t) dot(x, b);
  }
  // The side loops run from t + 1 to b - 1, so the corners already taken by the row loop are not
  // inverted again.
  for (int y = t + 1; y < b; ++y) {
    dot(l, y);
    if (r > l) dot(r, y);
  }
  aPainter.save();
  // NotDestination inverts whatever lies under each dot, so the pen colour does not matter; save
  // and restore keep this mode from reaching later drawing.
  aPainter.setCompositionMode(QPainter::RasterOp_NotDestination);
  aPainter.setPen(QPen(Qt::black, 0));
  aPainter.drawPoints(dots);
  aPainter.restore();
}

void DrawCentred(QPainter& aPainter, const QRect& aRect, const char* aText, const QColor& aColor) {
  aPainter.setPen(aColor);
  aPainter.drawText(aRect, Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8(aText));
}

} // namespace

// ---- TStyleGrid ----

TStyleGrid::TStyleGrid(QWidget* aParent) : QWidget(aParent) {
  // StrongFocus lets the grid take focus by click and by Tab, which the arrow keys and the focus
  // rectangle depend on.
  setFocusPolicy(Qt::StrongFocus);
  // With the default single column and row, the one cell takes the whole widget.
  FitCells();
}

void TStyleGrid::SetGridSize(int aCols, int aRows) {
  // This only stores the dimensions; callers fit the cells themselves.
  FColCount = aCols;
  FRowCount = aRows;
}

void TStyleGrid::SetCount(int aValue) {
  // Negative counts become 0.
  FCount = std::max(0, aValue);
  // Fewer styles than columns shrinks the columns to the count, and SetColCount does the fitting.
  // For example, 3 columns with SetCount(2) give 2 columns and 1 row, and SetCount(0) clears the
  // choice.
  if (FCount < FColCount) {
    SetColCount(FCount);
    return;
  }
  // Rows are Count divided by ColCount, rounded up: 4 columns and 9 styles give (9-1)/4+1 = 3
  // rows.
  SetGridSize(FColCount, FColCount > 0 ? (FCount - 1) / FColCount + 1 : 0);
  FitCells();
}

void TStyleGrid::SetColCount(int aValue) {
  // Refusing values above Count keeps the whole first row filled, so every column holds at least
  // one style.
  if (aValue > FCount || aValue < 0) return;
  if (aValue == 0) {
    SetGridSize(0, 0);
    Unselect();
  } else {
    SetGridSize(aValue, (FCount - 1) / aValue + 1);
    // FCurrent is moved so the arrow keys start from the chosen style's cell in the new layout.
    if (IsValidStyle(FSelected)) FCurrent = CellOfStyle(FSelected);
  }
  FitCells();
}

void TStyleGrid::SetSelected(int aValue) {
  // Repeating the current value neither repaints nor fires OnChanged.
  if (aValue == FSelected) return;
  if (IsValidStyle(aValue)) {
    FSelected = aValue;
    FCurrent = CellOfStyle(aValue);
  } else {
    // FCurrent is left as it was, so arrow keys still move from the last cell.
    FSelected = -1;
  }
  update();
  if (FOnChanged) FOnChanged(this);
}

void TStyleGrid::SetWrapStyle(TWrapStyle aValue) {
  FWrapStyle = aValue;
  // Under the other wrap style the same index sits in a different cell, so FCurrent follows it.
  if (IsValidStyle(FSelected)) FCurrent = CellOfStyle(FSelected);
  update();
}

void TStyleGrid::InvalidateStyle(int aStyleIndex) {
  const QPoint cell = CellOfStyle(aStyleIndex);
  // Only that cell's rectangle is repainted.
  update(CellRect(cell.x(), cell.y()));
}

int TStyleGrid::StyleIndexOfCell(int aCol, int aRow) const {
  // wrHorVer fills rows first, so with 4 columns cell (2,1) is 6; wrVerHor fills columns first, so
  // with 3 rows cell (2,1) is 1 + 2*3 = 7.
  return FWrapStyle == wrHorVer ? aCol + aRow * FColCount : aRow + aCol * FRowCount;
}

QPoint TStyleGrid::CellOfStyle(int aStyleIndex) const {
  // An empty grid maps every index to (0,0) instead of dividing by zero.
  if (FColCount == 0 || FRowCount == 0) return {0, 0};
  // This is the inverse of StyleIndexOfCell: with 4 columns, index 6 gives (6 % 4, 6 / 4) = (2,1).
  if (FWrapStyle == wrHorVer) return {aStyleIndex % FColCount, aStyleIndex / FColCount};
  return {aStyleIndex / FRowCount, aStyleIndex % FRowCount};
}

QRect TStyleGrid::CellRect(int aCol, int aRow) const {
  // Cells sit edge to edge from the widget's top-left corner at the fitted size.
  return {aCol * FColWidth, aRow * FRowHeight, FColWidth, FRowHeight};
}

bool TStyleGrid::SelectCell(int aCol, int aRow) {
  // Cells outside the grid, including arrow moves past an edge, are refused and nothing changes.
  if (aCol < 0 || aRow < 0 || aCol >= FColCount || aRow >= FRowCount) return false;
  const int index = StyleIndexOfCell(aCol, aRow);
  // Cells past Count, such as the empty tail of the last row, are refused too.
  if (!IsValidStyle(index)) return false;
  FSelected = index;
  FCurrent = {aCol, aRow};
  update();
  // Unlike SetSelected, choosing the already-chosen cell still fires OnChanged.
  if (FOnChanged) FOnChanged(this);
  return true;
}

void TStyleGrid::FitCells() {
  if (FColCount == 0) {
    FColWidth = width();
    FRowHeight = height();
  } else {
    // Integer division leaves up to FColCount - 1 spare pixels. For example, 100 pixels over 3
    // columns give 33-pixel cells and one spare pixel, and a click there gives column 3, which
    // SelectCell refuses.
    FColWidth = width() / FColCount;
    FRowHeight = FRowCount > 0 ? height() / FRowCount : height();
  }
  update();
}

void TStyleGrid::DrawStyle(QPainter& aCanvas, int aStyleIndex, const QRect& aRect) {
  // Without an OnDrawStyle handler, the base grid leaves the area inside the frames as they left
  // it.
  if (FOnDrawStyle) FOnDrawStyle(aCanvas, aStyleIndex, aRect);
}

void TStyleGrid::DrawCell(QPainter& aPainter, int aCol, int aRow, QRect aRect) {
  const QPalette& colors = palette();
  const int index = StyleIndexOfCell(aCol, aRow);
  // Cells past Count get only the base colour, with no frame.
  if (!IsValidStyle(index)) {
    aPainter.fillRect(aRect, colors.color(QPalette::Base));
    return;
  }
  const QColor face = colors.color(QPalette::Button), shadow = colors.color(QPalette::Dark),
               light = colors.color(QPalette::Light);
  const bool chosen = index == FSelected;
  // A disabled grid gets a sunken-then-raised frame and a face-coloured fill: no style is drawn
  // and no choice is shown.
  if (!isEnabled()) {
    Frame3D(aPainter, aRect, face, face);
    Frame3D(aPainter, aRect, shadow, light);
    Frame3D(aPainter, aRect, light, shadow);
    aPainter.fillRect(aRect, face);
    return;
  }
  // The chosen cell gets black, white and black rings; other cells get a face ring, a sunken
  // shadow/light ring and a black/face ring.
  if (chosen) {
    Frame3D(aPainter, aRect, Qt::black, Qt::black);
    Frame3D(aPainter, aRect, Qt::white, Qt::white);
    Frame3D(aPainter, aRect, Qt::black, Qt::black);
  } else {
    Frame3D(aPainter, aRect, face, face);
    Frame3D(aPainter, aRect, shadow, light);
    Frame3D(aPainter, aRect, Qt::black, face);
  }
  // aRect now lies 3 pixels inside the cell, and save and restore keep DrawStyle's pen, brush and
  // font changes from reaching the next cell.
  aPainter.save();
  // Style labels use the top-level window's font, not the grid's own.
  aPainter.setFont(window()->font());
  DrawStyle(aPainter, index, aRect);
  aPainter.restore();
  // One pixel inside the cell's edge: the rectangle inside the three rings grown back by two.
  if (chosen && hasFocus()) DrawFocusRect(aPainter, aRect.adjusted(-2, -2, 2, 2));
}

void TStyleGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // With no columns or rows, the whole widget shows the base colour.
  if (FColCount == 0 || FRowCount == 0) {
    painter.fillRect(rect(), palette().color(QPalette::Base));
    return;
  }
  // Only whole cells are drawn; the spare strips from FitCells' integer division are not painted
  // by this loop.
  for (int row = 0; row < FRowCount; ++row)
    for (int col = 0; col < FColCount; ++col)
      DrawCell(painter, col, row, CellRect(col, row));
}

void TStyleGrid::mousePressEvent(QMouseEvent* anEvent) {
  // the right button chooses a cell as the left one does
  if (anEvent->button() != Qt::LeftButton && anEvent->button() != Qt::RightButton) {
    // Other buttons go to QWidget's handling.
    QWidget::mousePressEvent(anEvent);
    return;
  }
  // Focus is taken before the size check, so a click focuses even a grid whose cells have no size.
  setFocus(Qt::MouseFocusReason);
  // Zero-sized cells would make the divisions below divide by zero.
  if (FColWidth <= 0 || FRowHeight <= 0) return;
  const QPoint at = anEvent->position().toPoint();
  // Negative coordinates are dropped because integer division truncates toward zero: x = -5 with
  // 20-pixel cells would give column 0.
  if (at.x() < 0 || at.y() < 0) return;
  RunGuarded([&] { SelectCell(at.x() / FColWidth, at.y() / FRowHeight); });
}

void TStyleGrid::keyPressEvent(QKeyEvent* anEvent) {
  QPoint step;
  switch (anEvent->key()) {
  case Qt::Key_Left: step = {-1, 0}; break;
  case Qt::Key_Right: step = {1, 0}; break;
  case Qt::Key_Up: step = {0, -1}; break;
  case Qt::Key_Down: step = {0, 1}; break;
  default: QWidget::keyPressEvent(anEvent); return;
  }
  // Moves start from FCurrent, not from Selected, and there is no wrap-around, so the right arrow
  // in the last column does nothing.
  RunGuarded([&] { SelectCell(FCurrent.x() + step.x(), FCurrent.y() + step.y()); });
}

void TStyleGrid::resizeEvent(QResizeEvent* anEvent) {
  QWidget::resizeEvent(anEvent);
  // While PreventSizing is set, cells keep their sizes through resizes.
  if (!PreventSizing) FitCells();
}

void TStyleGrid::changeEvent(QEvent* anEvent) {
  QWidget::changeEvent(anEvent);
  // The grid repaints on enable changes because DrawCell draws a different frame when disabled.
  if (anEvent->type() == QEvent::EnabledChange) update();
}

// ---- TBrushStyleGrid ----

TBrushStyleGrid::TBrushStyleGrid(QWidget* aParent) : TStyleGrid(aParent) { SetCount(std::size(kCellStyles)); }

// The constructor's SetCount(8) on the default single column lays the 8 styles out as 8 rows.
// Style maps the chosen cell through kCellStyles and falls back to bsClear.
uint8_t TBrushStyleGrid::Style() const { return IsValidStyle(Selected()) ? kCellStyles[Selected()] : uint8_t{bsClear}; }

void TBrushStyleGrid::SetStyle(uint8_t aStyle) {
  // The first matching cell wins; a style missing from the table leaves the choice unchanged.
  const auto* cell = std::find(std::begin(kCellStyles), std::end(kCellStyles), aStyle);
  if (cell != std::end(kCellStyles)) SetSelected(static_cast<int>(cell - std::begin(kCellStyles)));
}

void TBrushStyleGrid::SetBackColor(TColor aValue) {
  // Equal values return early, with no repaint.
  if (aValue == FBackColor) return;
  FBackColor = aValue;
  update();
}

void TBrushStyleGrid::SetHatchColor(TColor aValue) {
  if (aValue == FHatchColor) return;
  FHatchColor = aValue;
  update();
}

void TBrushStyleGrid::SetTransparency(uint8_t aValue) {
  if (aValue == FTransparency) return;
  FTransparency = aValue;
  update();
}

void TBrushStyleGrid::DrawStyle(QPainter& aCanvas, int aStyleIndex, const QRect& aRect) {
  const uint8_t style = kCellStyles[aStyleIndex];
  // TQtDevCanvas wraps the painter with the widget's palette; ColorToRGB turns TColor values,
  // including kWindowColor, into RGB for QColorOfRGB.
  TQtDevCanvas canvas(aCanvas, palette());
  // Clear has no pattern to show, so its cell shows the word for none on the window colour.
  if (style == bsClear) {
    aCanvas.fillRect(aRect, QColorOfRGB(canvas.ColorToRGB(kWindowColor)));
    DrawCentred(aCanvas, aRect, "Нет", palette().color(QPalette::Text));
    return;
  }
  // Qt fills the pixels whose centres lie inside, so the cell's own rectangle covers the cell.
  TDevPoints points;
  points.BeginUpdate();
  points.NewRectSegment(DevRect(aRect), true);
  points.EndUpdate();
  // A clear pen leaves only the brush, drawn with the grid's back colour, hatch colour and
  // transparency, whose setters repaint so the samples follow them.
  points.Paint(canvas, DevRect(aRect), MakePenAttrs(psClear, 0, pmCopy, 0, 0),
               MakeBrushAttrs(style, FBackColor, FHatchColor, FTransparency), 0, 0, true);
}

// ---- TPenStyleGrid ----

TPenStyleGrid::TPenStyleGrid(QWidget* aParent) : TStyleGrid(aParent) { SetCount(std::size(kCellStyles)); }

uint8_t TPenStyleGrid::Style() const { return IsValidStyle(Selected()) ? kCellStyles[Selected()] : uint8_t{psClear}; }

void TPenStyleGrid::SetStyle(uint8_t aStyle) {
  if (aStyle == psInsideFrame) aStyle = psSolid;
  const auto* cell = std::find(std::begin(kCellStyles), std::end(kCellStyles), aStyle);
  if (cell != std::end(kCellStyles)) SetSelected(static_cast<int>(cell - std::begin(kCellStyles)));
}

void TPenStyleGrid::SetPenColor(TColor aValue) {
  // Unlike the brush setters, there is no equality check, so every call repaints.
  FPenColor = aValue;
  update();
}

void TPenStyleGrid::DrawStyle(QPainter& aCanvas, int aStyleIndex, const QRect& aRect) {
  const uint8_t style = kCellStyles[aStyleIndex];
  TQtDevCanvas canvas(aCanvas, palette());
  // Every pen cell starts from the window colour.
  aCanvas.fillRect(aRect, QColorOfRGB(canvas.ColorToRGB(kWindowColor)));
  // Solid is shown as its name written in the pen colour, not as a line.
  if (style == psSolid) {
    DrawCentred(aCanvas, aRect, "Сплошная", QColorOfRGB(canvas.ColorToRGB(FPenColor)));
    return;
  }
  if (style == psClear) {
    DrawCentred(aCanvas, aRect, "Нет", palette().color(QPalette::Text));
    return;
  }
  const TRect r = DevRect(aRect);
  // With Top 3 and an exclusive Bottom of 17, middle is (3+17)/2 = 10.
  const int32_t middle = (r.Top + r.Bottom) / 2;
  TDevPoints line;
  line.BeginUpdate();
  TPointList& segment = line.NewSegment(1);
  // The sample line is inset 4 pixels from each side: Left 3 and Right 57 give a line from 7 to
  // 53.
  segment.AddPoint({r.Left + 4, middle});
  segment.AddPoint({r.Right - 4, middle});
  line.EndUpdate();
  // The canvas back colour is set to the same window colour the cell was filled with.
  canvas.SetBackColor(kWindowColor);
  line.Paint(canvas, r, MakePenAttrs(style, FPenColor, pmCopy, 0, 0), MakeBrushAttrs(bsClear, kWhite, 0, 0), 0, 0,
             false);
}

// ---- TColorPalette ----

TColorPalette::TColorPalette(QWidget* aParent)
    : TStyleGrid(aParent),
      FPalette{0x000000, 0xFFFFFF, 0x808080, 0xC0C0C0, 0x000080, 0x0000FF, 0x008000, 0x00FF00,
               0x800000, 0xFF0000, 0x800080, 0xFF00FF, 0x008080, 0x00FFFF, 0x808000, 0xFFFF00} {
  // Sixteen entries on the default single column make a grid one column wide and 16 rows tall.
  SetCount(static_cast<int>(FPalette.size()));
}

void TColorPalette::SetColorCount(int aValue) {
  // Growing pads with white and shrinking drops the tail; a negative value empties the palette.
  // SetCount then re-lays the grid and, below ColCount, reduces the columns.
  FPalette.resize(static_cast<size_t>(std::max(0, aValue)), kWhite);
  SetCount(static_cast<int>(FPalette.size()));
}

TColor TColorPalette::GetColor(int anIndex) const {
  CheckArrayIndex(anIndex, static_cast<int>(FPalette.size()));
  return FPalette[static_cast<size_t>(anIndex)];
}

void TColorPalette::SetColor(int anIndex, TColor aColor) {
  CheckArrayIndex(anIndex, static_cast<int>(FPalette.size()));
  FPalette[static_cast<size_t>(anIndex)] = aColor;
  // Only the changed cell is repainted.
  InvalidateStyle(anIndex);
}

int TColorPalette::IndexOfColor(TColor aColor) const {
  const auto found = std::find(FPalette.begin(), FPalette.end(), aColor);
  return found == FPalette.end() ? -1 : static_cast<int>(found - FPalette.begin());
}

TColor TColorPalette::SelectedColor() const {
  // Both Count and the vector's size are checked before indexing.
  return IsValidStyle(Selected()) && Selected() < static_cast<int>(FPalette.size()) ? FPalette[static_cast<size_t>(Selected())]
                                                                                     : kWhite;
}

void TColorPalette::DrawStyle(QPainter& aCanvas, int aStyleIndex, const QRect& aRect) {
  TQtDevCanvas canvas(aCanvas, palette());
  // The colour fills the whole area inside the frames, converted through ColorToRGB.
  aCanvas.fillRect(aRect, QColorOfRGB(canvas.ColorToRGB(FPalette[static_cast<size_t>(aStyleIndex)])));
}
