#pragma once
// Grid figures of vector images: a table of cell texts inside a rectangle, with formats (font, text
// alignment, indents, fill, borders, column widths, row heights) for the whole grid, columns, rows,
// cells and single cells, kept consistent when columns and rows are inserted, deleted or cut off.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KorvanLib/Images/KorvanData.VectImagesData.h"

enum TFormatKind : uint8_t {
  gfFont,
  gfTextFormat,
  gfLeftIndent,
  gfTopIndent,
  gfRightIndent,
  gfBottomIndent,
  gfBrush,
  gfLeftPen,
  gfTopPen,
  gfRightPen,
  gfBottomPen,
  gfColWidth,
  gfRowHeight,
};
constexpr int kFormatKindCount = 13;

// A set of format kinds: bit n for kind n.
using TFormatKinds = uint16_t;
constexpr TFormatKinds FormatKindBit(TFormatKind aKind) { return static_cast<TFormatKinds>(1u << aKind); }
constexpr TFormatKinds kAllFormatKinds = (1u << kFormatKindCount) - 1;

// Text-format code of a grid cell: 1 / 2 horizontal centre / right, 0x10 / 0x20 vertical centre / bottom,
// 0x100 word break.
int32_t GridTextFormatToCode(const TGridTextFormat& aFormat);
TGridTextFormat CodeToGridTextFormat(int32_t aCode);

#pragma pack(push, 1)
// One format block: the kind followed by its payload.
struct TFormatData {
  TFormatKind Kind;
  union {
    TFontAttrsEx Font;     // gfFont
    int32_t TextFormat;    // gfTextFormat: the text-format code
    double Value;          // indents, column width, row height
    TBrushAttrsEx Brush;   // gfBrush
    TPenAttrsEx Pen;       // the four pens
  };
};
#pragma pack(pop)

// Size of a block of that kind, the kind byte included.
int32_t FormatBlockSize(TFormatKind aKind);
// A block of that kind holding its default.
TFormatData DefaultFormatData(TFormatKind aKind);

// At most one format block per kind.
class TFormatDataList {
public:
  TFormatDataList() = default;
  TFormatDataList(const TFormatDataList& aSource) { Assign(&aSource); }
  TFormatDataList& operator=(const TFormatDataList& aSource) {
    Assign(&aSource);
    return *this;
  }
  virtual ~TFormatDataList() = default;

  // The block of that kind, or nil.
  TFormatData* Find(TFormatKind aKind);
  const TFormatData* Find(TFormatKind aKind) const;
  const TFormatData* GetItem(TFormatKind aKind) const { return Find(aKind); }
  // The block, created with the default when missing.
  TFormatData& Ensure(TFormatKind aKind);
  // Creates every missing kind of the set with its default.
  void EnsureKinds(TFormatKinds aKinds);
  bool Drop(TFormatKind aKind);
  void DropAllKinds() { FKinds = 0; }
  // The source's block of that kind, or none when the source has none.
  void AssignKind(TFormatKind aKind, const TFormatDataList& aSource);
  void AssignKinds(TFormatKinds aKinds, const TFormatDataList& aSource);
  // Every kind from aSource; nil removes every block.
  void Assign(const TFormatDataList* aSource);
  bool IsEmpty() const { return FKinds == 0; }
  TFormatKinds Kinds() const { return FKinds; }
  // The same kinds with equal payloads (doubles exactly).
  virtual bool IsEqual(const TFormatDataList& anOther) const;

private:
  std::array<TFormatData, kFormatKindCount> FItems{};
  TFormatKinds FKinds = 0;
};

// The explicit format of one cell.
class TGridFormat : public TFormatDataList {
public:
  TGridFormat(int32_t aCol, int32_t aRow) : FCol(aCol), FRow(aRow) {}
  TGridFormat(const TGridFormat& aSource) = default;
  TGridFormat& operator=(const TGridFormat& aSource) = default;

  // A grid format of the same cell with the same blocks.
  bool IsEqual(const TFormatDataList& anOther) const override;

  int32_t FCol;
  int32_t FRow;
};

// A rectangle of cells, bounds included.
struct TGridRange {
  int32_t Left;
  int32_t Top;
  int32_t Right;
  int32_t Bottom;
};

// The explicit cell formats, at most one per cell.
class TGridFormats {
public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TGridFormat& Items(int32_t anIndex) const;

  TGridFormat* Find(int32_t aCol, int32_t aRow) const;
  TGridFormat& Ensure(int32_t aCol, int32_t aRow);
  bool Drop(int32_t aCol, int32_t aRow);
  void Clear() { FItems.clear(); }
  // Appends a format as a reader hands it on.
  void Add(const TGridFormat& aFormat);
  void Assign(const TGridFormats& aSource);
  bool IsEqual(const TGridFormats& anOther) const;

  void CollectFormat(int32_t aCol, int32_t aRow, TFormatKinds aKinds, TFormatDataList& aTarget) const;
  void CollectFormat(const TGridRange& aRange, TFormatKinds aKinds, TFormatDataList& aTarget) const;
  void ApplyFormat(int32_t aCol, int32_t aRow, const TFormatDataList& aSource, TFormatKinds aKinds);
  void ApplyFormat(const TGridRange& aRange, TFormatKinds aKinds, const TFormatDataList& aSource);
  // Drops the formats at or beyond the counts and the empty ones.
  void ReduceFormats(int32_t aColCount, int32_t aRowCount);
  void InsertCells(int32_t aCol, int32_t aColCount, int32_t aRow, int32_t aRowCount);
  void DeleteCells(int32_t aCol, int32_t aColCount, int32_t aRow, int32_t aRowCount);

private:
  std::vector<std::unique_ptr<TGridFormat>> FItems;
};

// The text of one cell.
class TGridCell {
public:
  TGridCell(int32_t aCol, int32_t aRow, std::string aText) : FCol(aCol), FRow(aRow), FText(std::move(aText)) {}
  bool IsEqual(const TGridCell& anOther) const {
    return FCol == anOther.FCol && FRow == anOther.FRow && FText == anOther.FText;
  }

  int32_t FCol;
  int32_t FRow;
  std::string FText;
};

// The cell texts, at most one per cell; cells without text are not kept.
class TGridContents {
public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TGridCell& Items(int32_t anIndex) const;

  TGridCell* Find(int32_t aCol, int32_t aRow) const;
  std::string GetText(int32_t aCol, int32_t aRow) const;
  // True when the text changed: a non-empty text replaces or adds, the empty text removes the cell.
  bool ReplaceText(int32_t aCol, int32_t aRow, const std::string& aText);
  void SetText(int32_t aCol, int32_t aRow, const std::string& aText) { ReplaceText(aCol, aRow, aText); }
  void Clear() { FItems.clear(); }
  // Appends a cell as a reader hands it on; a cell without text is not kept.
  void Add(int32_t aCol, int32_t aRow, const std::string& aText);
  void Assign(const TGridContents& aSource);
  bool IsEqual(const TGridContents& anOther) const;

  // Drops the cells at or beyond the counts and the cells without text.
  void ReduceContents(int32_t aColCount, int32_t aRowCount);
  void InsertCells(int32_t aCol, int32_t aColCount, int32_t aRow, int32_t aRowCount);
  void DeleteCells(int32_t aCol, int32_t aColCount, int32_t aRow, int32_t aRowCount);

private:
  std::vector<std::unique_ptr<TGridCell>> FItems;
};

// A table of cells inside the figure's rectangle. Its cells and formats have no XML form.
class TGridFigureData : public TNoAttrsRectFigureData {
public:
  TGridFigureData();

  TRef<TFigureData> CreateObject() const override;
  std::string FigureType() const override { return "grid"; }
  bool IsEqual(const TFigureData* aFigure) const override;
  void Assign(const TFigureData* aFigure) override;

  std::string GetText(int32_t aCol, int32_t aRow) const { return FContents.GetText(aCol, aRow); }
  void SetText(int32_t aCol, int32_t aRow, const std::string& aText) { FContents.ReplaceText(aCol, aRow, aText); }
  bool DropFormat(int32_t aCol, int32_t aRow) { return FFormats.Drop(aCol, aRow); }
  bool ContainsFormat(int32_t aCol, int32_t aRow) const { return FFormats.Find(aCol, aRow) != nullptr; }

  int32_t ColCount() const { return FColCount; }
  int32_t RowCount() const { return FRowCount; }
  // A new count cuts off the texts and formats beyond it.
  void SetColCount(int32_t aValue);
  void SetRowCount(int32_t aValue);
  // The count as a stored form gives it: the texts and formats beyond it are kept.
  void SetStoredColCount(int32_t aValue) { FColCount = aValue; }
  void SetStoredRowCount(int32_t aValue) { FRowCount = aValue; }
  // The first visible column and row, kept as they are given.
  int32_t LeftCol() const { return FLeftCol; }
  void SetLeftCol(int32_t aValue) { FLeftCol = aValue; }
  int32_t TopRow() const { return FTopRow; }
  void SetTopRow(int32_t aValue) { FTopRow = aValue; }

  bool FParseFields = true;
  TGridContents FContents;
  TGridFormats FFormats;
  TFormatDataList FCellFormat;
  TFormatDataList FRowFormat;
  TFormatDataList FColFormat;
  TFormatDataList FGridFormat;

private:
  int32_t FColCount = 2;
  int32_t FRowCount = 2;
  int32_t FLeftCol = 0;
  int32_t FTopRow = 0;
};
