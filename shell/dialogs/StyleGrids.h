#pragma once
// Grids of style cells the user chooses from by clicking: hatch styles, pen styles and colours.

#include <QWidget>
#include <functional>
#include <vector>

#include "KorvanLib/Serial/GraphicUtils.h"

enum TWrapStyle : uint8_t { wrHorVer, wrVerHor };

class TStyleGrid;
using TOnChanged = std::function<void(TStyleGrid* aSender)>;
using TOnDrawStyle = std::function<void(QPainter& aCanvas, int aStyleIndex, const QRect& aRect)>;

// A grid with one cell per style, filled row by row or column by column; the cells share the control's
// size evenly. The chosen style is Selected (-1 for none).
class TStyleGrid : public QWidget {
public:
  explicit TStyleGrid(QWidget* aParent = nullptr);

  int Count() const { return FCount; }
  // Below ColCount, ColCount follows it down.
  void SetCount(int aValue);
  int ColCount() const { return FColCount; }
  // Values above Count are ignored; 0 leaves no rows and clears the choice.
  void SetColCount(int aValue);
  int RowCount() const { return FRowCount; }
  int Selected() const { return FSelected; }
  // An index outside 0..Count-1 chooses nothing; OnChanged fires unless the value is the same.
  void SetSelected(int aValue);
  bool IsUnselected() const { return FSelected == -1; }
  void Unselect() { SetSelected(-1); }
  TWrapStyle WrapStyle() const { return FWrapStyle; }
  void SetWrapStyle(TWrapStyle aValue);
  void InvalidateStyle(int aStyleIndex);
  void SetOnChanged(TOnChanged anEvent) { FOnChanged = std::move(anEvent); }
  void SetOnDrawStyle(TOnDrawStyle anEvent) { FOnDrawStyle = std::move(anEvent); }
  // While True a size change does not re-fit the cells.
  bool PreventSizing = false;

  // The style index of a cell (it may be beyond Count), and the cell (column, row) of a style index.
  int StyleIndexOfCell(int aCol, int aRow) const;
  QPoint CellOfStyle(int aStyleIndex) const;
  bool IsValidStyle(int aStyleIndex) const { return aStyleIndex >= 0 && aStyleIndex < FCount; }
  int DefaultColWidth() const { return FColWidth; }
  int DefaultRowHeight() const { return FRowHeight; }
  QRect CellRect(int aCol, int aRow) const;
  // The grid's current cell.
  QPoint CurrentCell() const { return FCurrent; }
  // The grid's cell selection: a cell without a style refuses it; otherwise the style is chosen.
  bool SelectCell(int aCol, int aRow);

protected:
  // Paints one style into its rectangle; the base calls OnDrawStyle.
  virtual void DrawStyle(QPainter& aCanvas, int aStyleIndex, const QRect& aRect);
  void DrawCell(QPainter& aPainter, int aCol, int aRow, QRect aRect);

  void paintEvent(QPaintEvent* anEvent) override;
  void mousePressEvent(QMouseEvent* anEvent) override;
  void keyPressEvent(QKeyEvent* anEvent) override;
  void resizeEvent(QResizeEvent* anEvent) override;
  void changeEvent(QEvent* anEvent) override;

private:
  void FitCells();
  void SetGridSize(int aCols, int aRows);

  int FCount = 1;
  int FColCount = 1;
  int FRowCount = 1;
  int FSelected = 0;
  int FColWidth = 0;
  int FRowHeight = 0;
  QPoint FCurrent{0, 0};
  TWrapStyle FWrapStyle = wrHorVer;
  TOnChanged FOnChanged;
  TOnDrawStyle FOnDrawStyle;
};

// Hatch styles: Clear, Solid, Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross.
class TBrushStyleGrid : public TStyleGrid {
public:
  explicit TBrushStyleGrid(QWidget* aParent = nullptr);

  // The chosen style; Clear ("none") when nothing is chosen.
  uint8_t Style() const;
  // Chooses the first cell holding the style; a style no cell holds is ignored.
  void SetStyle(uint8_t aStyle);
  TColor BackColor() const { return FBackColor; }
  void SetBackColor(TColor aValue);
  TColor HatchColor() const { return FHatchColor; }
  void SetHatchColor(TColor aValue);
  uint8_t Transparency() const { return FTransparency; }
  void SetTransparency(uint8_t aValue);

  static constexpr uint8_t kCellStyles[8] = {bsClear, bsSolid, bsHorizontal, bsVertical,
                                             bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross};

protected:
  void DrawStyle(QPainter& aCanvas, int aStyleIndex, const QRect& aRect) override;

private:
  TColor FBackColor = 0xFFFFFF;
  TColor FHatchColor = 0;
  uint8_t FTransparency = 0;
};

// Pen styles: Clear, Dash, Dot, DashDot, DashDotDot, Solid.
class TPenStyleGrid : public TStyleGrid {
public:
  explicit TPenStyleGrid(QWidget* aParent = nullptr);

  // The chosen style; Clear ("none") when nothing is chosen.
  uint8_t Style() const;
  // InsideFrame chooses Solid; a style no cell holds is ignored.
  void SetStyle(uint8_t aStyle);
  TColor PenColor() const { return FPenColor; }
  void SetPenColor(TColor aValue);

  static constexpr uint8_t kCellStyles[6] = {psClear, psDash, psDot, psDashDot, psDashDotDot, psSolid};

protected:
  void DrawStyle(QPainter& aCanvas, int aStyleIndex, const QRect& aRect) override;

private:
  TColor FPenColor = 0;
};

// A palette of colours, 16 by default.
class TColorPalette : public TStyleGrid {
public:
  explicit TColorPalette(QWidget* aParent = nullptr);

  int ColorCount() const { return Count(); }
  // Added entries are white.
  void SetColorCount(int aValue);
  // An index outside the palette fails the index assertion.
  TColor GetColor(int anIndex) const;
  void SetColor(int anIndex, TColor aColor);
  // The first index holding the colour, or -1.
  int IndexOfColor(TColor aColor) const;
  // The chosen colour; white when nothing is chosen.
  TColor SelectedColor() const;

protected:
  void DrawStyle(QPainter& aCanvas, int aStyleIndex, const QRect& aRect) override;

private:
  std::vector<TColor> FPalette;
};
