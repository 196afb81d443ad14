/*
 * Holds the data of a grid figure: cell texts, per-cell formats, and default format blocks for
 * cells, rows, columns and the whole grid. A TFormatDataList keeps one block per format kind,
 * indexed by kind, plus a bit mask FKinds that alone decides which blocks are present.
 * TGridFormats and TGridContents are unordered lists keyed by column and row and searched
 * linearly; both shift or drop entries as cells are inserted or deleted. TGridFigureData combines
 * them and trims both lists whenever its column or row count changes.
 */
#include "KorvanLib/Images/KorvanData.GridFigureData.h"

#include <algorithm>

// ---- Text-format codes

int32_t GridTextFormatToCode(const TGridTextFormat& aFormat) {
  // Horizontal alignment takes the low digit (0, 1, 2), vertical adds 0x10 or 0x20, and word break
  // adds 0x100; e.g. centered both ways with word break gives 1 + 0x10 + 0x100 = 273.
  int32_t code = aFormat.HorAlign == gtfHorCenter ? 1 : aFormat.HorAlign == gtfHorRight ? 2 : 0;
  if (aFormat.VerAlign == gtfVerCenter) code += 0x10;
  else if (aFormat.VerAlign == gtfVerBottom) code += 0x20;
  if (aFormat.WordBreak) code += 0x100;
  return code;
}

TGridTextFormat CodeToGridTextFormat(int32_t aCode) {
  TGridTextFormat format;
  // Any code above 255 counts as word break and loses 0x100; e.g. 273 becomes 17, centered both
  // ways.
  format.WordBreak = aCode > 255;
  if (format.WordBreak) aCode -= 0x100;
  // Only the eight listed remainders are recognized; 0 and every other value decode as left and
  // top.
  switch (aCode) {
  case 1: format.HorAlign = gtfHorCenter, format.VerAlign = gtfVerTop; break;
  case 2: format.HorAlign = gtfHorRight, format.VerAlign = gtfVerTop; break;
  case 16: format.HorAlign = gtfHorLeft, format.VerAlign = gtfVerCenter; break;
  case 17: format.HorAlign = gtfHorCenter, format.VerAlign = gtfVerCenter; break;
  case 18: format.HorAlign = gtfHorRight, format.VerAlign = gtfVerCenter; break;
  case 32: format.HorAlign = gtfHorLeft, format.VerAlign = gtfVerBottom; break;
  case 33: format.HorAlign = gtfHorCenter, format.VerAlign = gtfVerBottom; break;
  case 34: format.HorAlign = gtfHorRight, format.VerAlign = gtfVerBottom; break;
  default: format.HorAlign = gtfHorLeft, format.VerAlign = gtfVerTop; break;
  }
  return format;
}

// ---- Format blocks

int32_t FormatBlockSize(TFormatKind aKind) {
  // The size is 1 plus the size of the payload that DefaultFormatData fills for the kind; the
  // kinds not listed carry a double.
  switch (aKind) {
  case gfFont: return 1 + sizeof(TFontAttrsEx);
  case gfTextFormat: return 1 + sizeof(int32_t);
  case gfBrush: return 1 + sizeof(TBrushAttrsEx);
  case gfLeftPen:
  case gfTopPen:
  case gfRightPen:
  case gfBottomPen: return 1 + sizeof(TPenAttrsEx);
  default: return 1 + sizeof(double);
  }
}

TFormatData DefaultFormatData(TFormatKind aKind) {
  TFormatData data{};
  data.Kind = aKind;
  switch (aKind) {
  case gfFont: data.Font = InitFontAttrs(); break;
  // 17 decodes, through CodeToGridTextFormat, as centered horizontally and vertically without word
  // break.
  case gfTextFormat: data.TextFormat = 17; break;
  case gfBrush: data.Brush = InitBrushAttrs(); break;
  case gfLeftPen:
  case gfTopPen:
  case gfRightPen:
  case gfBottomPen: data.Pen = InitPenAttrs(); break;
  case gfColWidth: data.Value = 0.02; break;
  case gfRowHeight: data.Value = 0.008; break;
  default: data.Value = 0; break;
  }
  return data;
}

// ---- TFormatDataList

TFormatData* TFormatDataList::Find(TFormatKind aKind) {
  // Presence is decided only by the kind's bit; a slot whose bit is cleared may still hold old
  // data, which is never returned.
  return (FKinds & FormatKindBit(aKind)) ? &FItems[aKind] : nullptr;
}

const TFormatData* TFormatDataList::Find(TFormatKind aKind) const {
  return (FKinds & FormatKindBit(aKind)) ? &FItems[aKind] : nullptr;
}

TFormatData& TFormatDataList::Ensure(TFormatKind aKind) {
  if (!(FKinds & FormatKindBit(aKind))) {
    // A kind that becomes present is reset to its default, so data left behind by Drop never
    // resurfaces; a present kind keeps its data.
    FItems[aKind] = DefaultFormatData(aKind);
    FKinds |= FormatKindBit(aKind);
  }
  return FItems[aKind];
}

void TFormatDataList::EnsureKinds(TFormatKinds aKinds) {
  for (int k = 0; k < kFormatKindCount; ++k)
    if (aKinds & FormatKindBit(static_cast<TFormatKind>(k))) Ensure(static_cast<TFormatKind>(k));
}

// Only the bit is cleared and the slot is left as is; the result tells whether the kind was
// present before.
bool TFormatDataList::Drop(TFormatKind aKind) {
  const bool had = (FKinds & FormatKindBit(aKind)) != 0;
  FKinds &= static_cast<TFormatKinds>(~FormatKindBit(aKind));
  return had;
}

void TFormatDataList::AssignKind(TFormatKind aKind, const TFormatDataList& aSource) {
  // Presence is mirrored: a kind the source has is copied, a kind it lacks is dropped here.
  if (const TFormatData* block = aSource.Find(aKind)) {
    FItems[aKind] = *block;
    FKinds |= FormatKindBit(aKind);
  } else {
    Drop(aKind);
  }
}

void TFormatDataList::AssignKinds(TFormatKinds aKinds, const TFormatDataList& aSource) {
  if (&aSource == this) return;
  for (int k = 0; k < kFormatKindCount; ++k)
    if (aKinds & FormatKindBit(static_cast<TFormatKind>(k))) AssignKind(static_cast<TFormatKind>(k), aSource);
}

void TFormatDataList::Assign(const TFormatDataList* aSource) {
  // A null source empties the list; otherwise every kind is mirrored, so both lists end with the
  // same mask.
  if (!aSource) {
    DropAllKinds();
    return;
  }
  AssignKinds(kAllFormatKinds, *aSource);
}

bool TFormatDataList::IsEqual(const TFormatDataList& anOther) const {
  // Equal masks guarantee that b is non-null wherever a is. Value kinds compare with ==, so a NaN
  // value never equals itself.
  if (FKinds != anOther.FKinds) return false;
  for (int k = 0; k < kFormatKindCount; ++k) {
    const auto kind = static_cast<TFormatKind>(k);
    const TFormatData* a = Find(kind);
    if (!a) continue;
    const TFormatData* b = anOther.Find(kind);
    switch (kind) {
    case gfFont:
      if (!SameFontAttrs(a->Font, b->Font)) return false;
      break;
    case gfTextFormat:
      if (a->TextFormat != b->TextFormat) return false;
      break;
    case gfBrush:
      if (!SameBrushAttrs(a->Brush, b->Brush)) return false;
      break;
    case gfLeftPen:
    case gfTopPen:
    case gfRightPen:
    case gfBottomPen:
      if (!SamePenAttrs(a->Pen, b->Pen)) return false;
      break;
    default:
      if (!(a->Value == b->Value)) return false;
      break;
    }
  }
  return true;
}

bool TGridFormat::IsEqual(const TFormatDataList& anOther) const {
  // Equality also needs anOther to be a TGridFormat for the same cell.
  const auto* other = dynamic_cast<const TGridFormat*>(&anOther);
  return other && TFormatDataList::IsEqual(anOther) && FCol == other->FCol && FRow == other->FRow;
}

namespace {

// Line indexes after an insertion or a deletion of aCount lines from aFirst.
void ShiftOnInsert(int32_t& anIndex, int32_t aFirst, int32_t aCount) {
  // With aFirst 3 and aCount 2, index 3 becomes 5 and index 2 stays; a count of zero or less
  // changes nothing.
  if (aCount > 0 && anIndex >= aFirst) anIndex += aCount;
}

bool InDeleted(int32_t anIndex, int32_t aFirst, int32_t aCount) {
  // The deleted lines are aFirst to aFirst + aCount - 1; a count of zero or less covers none.
  return anIndex >= aFirst && anIndex < aFirst + aCount;
}

// The lines after the deleted ones move back by the count, whatever its sign.
void ShiftOnDelete(int32_t& anIndex, int32_t aFirst, int32_t aCount) {
  // With aFirst 3 and aCount 2, index 5 becomes 3; indexes 3 and 4 must already have been removed
  // through InDeleted.
  if (anIndex >= aFirst + aCount) anIndex -= aCount;
}

} // namespace

// ---- TGridFormats

TGridFormat& TGridFormats::Items(int32_t anIndex) const {
  if (anIndex < 0 || anIndex >= Count()) throw EListError(Format("List index out of bounds (%d)", {anIndex}));
  return *FItems[static_cast<size_t>(anIndex)];
}

TGridFormat* TGridFormats::Find(int32_t aCol, int32_t aRow) const {
  // The first match is returned; Ensure never adds a second format for a cell, but Add does not
  // check.
  for (const auto& format : FItems)
    if (format->FCol == aCol && format->FRow == aRow) return format.get();
  return nullptr;
}

TGridFormat& TGridFormats::Ensure(int32_t aCol, int32_t aRow) {
  if (TGridFormat* format = Find(aCol, aRow)) return *format;
  FItems.push_back(std::make_unique<TGridFormat>(aCol, aRow));
  return *FItems.back();
}

bool TGridFormats::Drop(int32_t aCol, int32_t aRow) {
  // Only the first format of the cell is removed.
  auto it = std::find_if(FItems.begin(), FItems.end(),
                         [&](const auto& f) { return f->FCol == aCol && f->FRow == aRow; });
  if (it == FItems.end()) return false;
  FItems.erase(it);
  return true;
}

void TGridFormats::Add(const TGridFormat& aFormat) { FItems.push_back(std::make_unique<TGridFormat>(aFormat)); }

void TGridFormats::Assign(const TGridFormats& aSource) {
  if (&aSource == this) return;
  // The copies are built in a separate vector, so FItems stays untouched if copying throws.
  std::vector<std::unique_ptr<TGridFormat>> items;
  for (const auto& format : aSource.FItems)
    items.push_back(std::make_unique<TGridFormat>(*format));
  FItems = std::move(items);
}

bool TGridFormats::IsEqual(const TGridFormats& anOther) const {
  // The comparison goes by position, so the same formats in another order compare unequal.
  if (Count() != anOther.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!FItems[static_cast<size_t>(i)]->IsEqual(*anOther.FItems[static_cast<size_t>(i)])) return false;
  return true;
}

void TGridFormats::CollectFormat(int32_t aCol, int32_t aRow, TFormatKinds aKinds, TFormatDataList& aTarget) const {
  // Kinds are only added or overwritten in aTarget, never dropped; a kind the cell lacks keeps the
  // target's block.
  const TGridFormat* format = Find(aCol, aRow);
  if (!format) return;
  for (int k = 0; k < kFormatKindCount; ++k) {
    const auto kind = static_cast<TFormatKind>(k);
    if ((aKinds & FormatKindBit(kind)) && format->Find(kind)) aTarget.AssignKind(kind, *format);
  }
}

void TGridFormats::CollectFormat(const TGridRange& aRange, TFormatKinds aKinds, TFormatDataList& aTarget) const {
  // Columns run outermost, so a later cell overrides an earlier one and the cell at Right, Bottom
  // wins; Left above Right gives an empty walk.
  for (int32_t col = aRange.Left; col <= aRange.Right; ++col)
    for (int32_t row = aRange.Top; row <= aRange.Bottom; ++row)
      CollectFormat(col, row, aKinds, aTarget);
}

void TGridFormats::ApplyFormat(int32_t aCol, int32_t aRow, const TFormatDataList& aSource, TFormatKinds aKinds) {
  // An existing format mirrors the requested kinds, so kinds the source lacks are removed, and the
  // format is dropped once it reports empty.
  if (TGridFormat* format = Find(aCol, aRow)) {
    format->AssignKinds(aKinds, aSource);
    if (format->IsEmpty()) Drop(aCol, aRow);
    return;
  }
  // A format is created only when the source has one of the requested kinds, so no empty format is
  // stored for a new cell.
  if ((aSource.Kinds() & aKinds) != 0) Ensure(aCol, aRow).AssignKinds(aKinds, aSource);
}

// Unlike the single-cell overload, the kinds come before the source here.
void TGridFormats::ApplyFormat(const TGridRange& aRange, TFormatKinds aKinds, const TFormatDataList& aSource) {
  for (int32_t col = aRange.Left; col <= aRange.Right; ++col)
    for (int32_t row = aRange.Top; row <= aRange.Bottom; ++row)
      ApplyFormat(col, row, aSource, aKinds);
}

void TGridFormats::ReduceFormats(int32_t aColCount, int32_t aRowCount) {
  // The counts are sizes, so a format at a column equal to aColCount is removed; empty formats go
  // too.
  std::erase_if(FItems, [&](const auto& f) { return f->FCol >= aColCount || f->FRow >= aRowCount || f->IsEmpty(); });
}

// Columns and rows shift independently; a zero count leaves that axis untouched.
void TGridFormats::InsertCells(int32_t aCol, int32_t aColCount, int32_t aRow, int32_t aRowCount) {
  for (const auto& format : FItems) {
    ShiftOnInsert(format->FCol, aCol, aColCount);
    ShiftOnInsert(format->FRow, aRow, aRowCount);
  }
}

void TGridFormats::DeleteCells(int32_t aCol, int32_t aColCount, int32_t aRow, int32_t aRowCount) {
  // Removal must come first: shifting first would move surviving formats into the deleted range
  // and they would be removed with it. Deleting column 2, count 1, removes the column-2 format and
  // moves column 3 to 2.
  std::erase_if(FItems, [&](const auto& f) {
    return InDeleted(f->FCol, aCol, aColCount) || InDeleted(f->FRow, aRow, aRowCount);
  });
  for (const auto& format : FItems) {
    ShiftOnDelete(format->FCol, aCol, aColCount);
    ShiftOnDelete(format->FRow, aRow, aRowCount);
  }
}

// ---- TGridContents

TGridCell& TGridContents::Items(int32_t anIndex) const {
  if (anIndex < 0 || anIndex >= Count()) throw EListError(Format("List index out of bounds (%d)", {anIndex}));
  return *FItems[static_cast<size_t>(anIndex)];
}

TGridCell* TGridContents::Find(int32_t aCol, int32_t aRow) const {
  for (const auto& cell : FItems)
    if (cell->FCol == aCol && cell->FRow == aRow) return cell.get();
  return nullptr;
}

std::string TGridContents::GetText(int32_t aCol, int32_t aRow) const {
  const TGridCell* cell = Find(aCol, aRow);
  return cell ? cell->FText : std::string();
}

// The result tells whether anything changed. An empty text removes the cell, so no stored cell
// holds an empty text.
bool TGridContents::ReplaceText(int32_t aCol, int32_t aRow, const std::string& aText) {
  TGridCell* cell = Find(aCol, aRow);
  if (!cell) {
    if (aText.empty()) return false;
    FItems.push_back(std::make_unique<TGridCell>(aCol, aRow, aText));
    return true;
  }
  if (cell->FText == aText) return false;
  if (aText.empty()) {
    // The cell is found by pointer identity, so only the cell Find returned is erased.
    std::erase_if(FItems, [&](const auto& c) { return c.get() == cell; });
  } else {
    cell->FText = aText;
  }
  return true;
}

void TGridContents::Add(int32_t aCol, int32_t aRow, const std::string& aText) {
  // Empty texts are skipped; a duplicate cell is not checked for.
  if (!aText.empty()) FItems.push_back(std::make_unique<TGridCell>(aCol, aRow, aText));
}

void TGridContents::Assign(const TGridContents& aSource) {
  if (&aSource == this) return;
  std::vector<std::unique_ptr<TGridCell>> items;
  for (const auto& cell : aSource.FItems)
    items.push_back(std::make_unique<TGridCell>(*cell));
  FItems = std::move(items);
}

bool TGridContents::IsEqual(const TGridContents& anOther) const {
  if (Count() != anOther.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!FItems[static_cast<size_t>(i)]->IsEqual(*anOther.FItems[static_cast<size_t>(i)])) return false;
  return true;
}

void TGridContents::ReduceContents(int32_t aColCount, int32_t aRowCount) {
  // Cells beyond the counts and cells with empty text are removed.
  std::erase_if(FItems,
                [&](const auto& c) { return c->FCol >= aColCount || c->FRow >= aRowCount || c->FText.empty(); });
}

void TGridContents::InsertCells(int32_t aCol, int32_t aColCount, int32_t aRow, int32_t aRowCount) {
  for (const auto& cell : FItems) {
    ShiftOnInsert(cell->FCol, aCol, aColCount);
    ShiftOnInsert(cell->FRow, aRow, aRowCount);
  }
}

// As in TGridFormats::DeleteCells, cells in the deleted lines go before the rest shift back.
void TGridContents::DeleteCells(int32_t aCol, int32_t aColCount, int32_t aRow, int32_t aRowCount) {
  std::erase_if(FItems, [&](const auto& c) {
    return InDeleted(c->FCol, aCol, aColCount) || InDeleted(c->FRow, aRow, aRowCount);
  });
  for (const auto& cell : FItems) {
    ShiftOnDelete(cell->FCol, aCol, aColCount);
    ShiftOnDelete(cell->FRow, aRow, aRowCount);
  }
}

// ---- TGridFigureData

TGridFigureData::TGridFigureData() {
  // Each of the four default lists starts with the kinds of its mask present, filled with default
  // data.
  FCellFormat.EnsureKinds(127);
  FRowFormat.EnsureKinds(6016);
  FColFormat.EnsureKinds(3968);
  FGridFormat.EnsureKinds(1920);
}

TRef<TFigureData> TGridFigureData::CreateObject() const { return MakeRef<TGridFigureData>(); }

bool TGridFigureData::IsEqual(const TFigureData* aFigure) const {
  // Contents and formats compare by position, so equal data in a different order answers False.
  const auto* other = dynamic_cast<const TGridFigureData*>(aFigure);
  return other && TNoAttrsRectFigureData::IsEqual(aFigure) && FParseFields == other->FParseFields &&
         FContents.IsEqual(other->FContents) && FFormats.IsEqual(other->FFormats) &&
         FCellFormat.IsEqual(other->FCellFormat) && FRowFormat.IsEqual(other->FRowFormat) &&
         FColFormat.IsEqual(other->FColFormat) && FGridFormat.IsEqual(other->FGridFormat) &&
         FColCount == other->FColCount && FRowCount == other->FRowCount && FLeftCol == other->FLeftCol &&
         FTopRow == other->FTopRow;
}

void TGridFigureData::Assign(const TFigureData* aFigure) {
  // The base part is assigned even from a figure of another type; the grid members are copied only
  // from another grid figure.
  TNoAttrsRectFigureData::Assign(aFigure);
  const auto* other = dynamic_cast<const TGridFigureData*>(aFigure);
  if (!other || other == this) return;
  FParseFields = other->FParseFields;
  FContents.Assign(other->FContents);
  FFormats.Assign(other->FFormats);
  FCellFormat.Assign(&other->FCellFormat);
  FRowFormat.Assign(&other->FRowFormat);
  FColFormat.Assign(&other->FColFormat);
  FGridFormat.Assign(&other->FGridFormat);
  FColCount = other->FColCount;
  FRowCount = other->FRowCount;
  FLeftCol = other->FLeftCol;
  FTopRow = other->FTopRow;
}

void TGridFigureData::SetColCount(int32_t aValue) {
  // The current row count is used with the new column count; e.g. setting 3 columns removes texts
  // and formats in column 3 and above, and also any empty text or format.
  if (aValue == FColCount) return;
  FColCount = aValue;
  FContents.ReduceContents(FColCount, FRowCount);
  FFormats.ReduceFormats(FColCount, FRowCount);
}

void TGridFigureData::SetRowCount(int32_t aValue) {
  // The trim uses the current column count with the new row count, as SetColCount does the other
  // way round.
  if (aValue == FRowCount) return;
  FRowCount = aValue;
  FContents.ReduceContents(FColCount, FRowCount);
  FFormats.ReduceFormats(FColCount, FRowCount);
}
