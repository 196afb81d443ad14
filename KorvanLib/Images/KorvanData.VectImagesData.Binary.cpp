/*
 * Reads and writes vector images as binary streams: the margins, an Int16 figure count, then for
 * each figure an Int16 type code followed by that figure's record. TReader dispatches on the
 * figure type to a reader per kind. These readers build on a shared header and rectangle part and
 * branch on the serializer's DataVersion wherever the layout changed. TWriter mirrors the dispatch
 * but always writes the newest layout, so a saved stream is read with the current version. Grid
 * figures go through the serializer's own methods for cell texts, cell formats and the four format
 * lists; each of these is a count followed by its items, read and written in the same order.
 */
#include "KorvanLib/Images/KorvanData.VectImagesData.Binary.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#include "KorvanLib/Images/KorvanData.GridFigureData.h"
#include "KorvanLib/Images/KorvanData.VectImagesData.h"
#include "KorvanLib/Serial/DataVersions.h"
#include "KorvanLib/Serial/StreamPoints.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/rtl/Classes.h"

namespace {

using stream_points::PlainRead;
using stream_points::ReadPoint;
using stream_points::WritePoint;
using stream_points::WriteRect;

// Layout changes by data version.
constexpr uint16_t kV261PensVersion = 261;  // line and polygon pens and brushes in the current form
// Rectangle-framed figures moved to the current pen and brush form one version after lines and
// polygons, so Rect tests 262 while Line and Polygon test 261.
constexpr uint16_t kV262PensVersion = 262;  // the same for rectangle-framed figures
constexpr uint16_t kTextOrientationVersion = 270;
constexpr uint16_t kMapAngleVersion = 273;
constexpr uint16_t kFigureNameVersion = 277;
constexpr uint16_t kFigureVisibleVersion = 278;
// From 278 to 279 the visible byte is present but Header still forces the flag to true.
constexpr uint16_t kVisibleKeptVersion = 280;
// Map records from version 273 through 281 carry one padding byte after the mirror flag.
constexpr uint16_t kMapNoPadVersion = 282;
constexpr uint16_t kParseFieldsVersion = 283;

// The name field is this capacity plus its length byte, 65 bytes of the 82-byte font record.
constexpr int kFontNameCapacity = 64;
constexpr int kFontRecordSize = 82;

// Used where a stored value falls outside what its record can hold; the read stops with EReadError
// naming the field and value.
[[noreturn]] void RaiseBadValue(const char* aField, int64_t aValue) {
  throw EReadError(Format("Stream read error: invalid %s %d", {aField, aValue}));
}

// An Int32 count and that many bytes; the count is checked against the bytes left before they are
// allocated.
TBytes ReadCountedBytes(TStream& aStream) {
  const int32_t count = TStreamEx::ReadInt32(aStream);
  // The check comes before the allocation, so a count larger than what the stream still holds
  // fails before a buffer of that size is reserved.
  TStreamEx::CheckRemaining(aStream, count);
  TBytes bytes(static_cast<size_t>(count));
  aStream.ReadBuffer(bytes.data(), count);
  return bytes;
}

TDRect ReadRect(TStream& aStream) {
  TDRect r = stream_points::ReadRect(aStream);
  // Corners are put in order on read; the writer stores FRect as it is.
  DRectNormalize(r);
  return r;
}

// ---- records of format lists: the members as they lie in memory, not their stream forms

// The font's 82 bytes: the name field (its length byte and 64 characters, those past the length as they
// are), then the other fields at their fixed offsets.
void WriteFontRecord(TStream& aStream, const TFontAttrsEx& aFont) {
  // A copy, so the caller's font keeps its length; clamping to 64 keeps the record readable by
  // ReadFontRecord, which refuses longer names. Example: NameLength 70 is written as 64.
  TFontAttrsEx font = aFont;
  if (font.NameLength > kFontNameCapacity) font.NameLength = kFontNameCapacity;
  aStream.WriteBuffer(&font, kFontRecordSize);
}

// Nothing is normalised: a size scale, pitch or character set reads as stored. A name length beyond its
// field would reach the bytes after it and is refused.
TFontAttrsEx ReadFontRecord(TStream& aStream) {
  TFontAttrsEx font;
  aStream.ReadBuffer(&font, kFontRecordSize);
  // The check follows the raw read because the length byte is only known once the whole record is
  // in memory.
  if (font.NameLength > kFontNameCapacity) RaiseBadValue("font name length", font.NameLength);
  return font;
}

// The brush's 10 bytes: unlike the stream form of a brush, a transparency above 10 stays as stored.
TBrushAttrsEx ReadBrushRecord(TStream& aStream) {
  TBrushAttrsEx brush;
  aStream.ReadBuffer(&brush, sizeof brush);
  return brush;
}

// The pen's 22 bytes whatever the stream's version: a mode outside its names or a width scale that is
// not finite stays as stored.
TPenAttrsEx ReadPenRecord(TStream& aStream) {
  TPenAttrsEx pen;
  aStream.ReadBuffer(&pen, sizeof pen);
  return pen;
}

// ---- figure records

struct TReader {
  // Figure readers call back into the serializer for grid parts.
  TKorvanVectImagesDataBinarySerializer& Serializer;
  TStream& Stream;
  // Version of the stream being read; every layout branch below compares against it.
  uint16_t Version;

  // Before version 277 there is no name: the figure keeps its own.
  void Header(TFigureData& aFigure) {
    if (Version >= kFigureNameVersion) aFigure.FName = TStreamEx::ReadAnsiString(Stream);
    aFigure.FVisible = Version >= kFigureVisibleVersion ? TStreamEx::ReadBoolean(Stream) : true;
    if (Version < kVisibleKeptVersion) aFigure.FVisible = true;
  }

  void RectPart(TNoAttrsRectFigureData& aFigure) {
    Header(aFigure);
    // The rectangle always follows the header directly, for grids as well as pen-and-brush
    // figures.
    aFigure.FRect = ReadRect(Stream);
  }

  void Rect(TRectFigureData& aFigure) {
    RectPart(aFigure);
    // Versions 261 and below use the older pen and brush form for rectangle figures.
    if (Version >= kV262PensVersion) {
      aFigure.FPen = ReadPenAttrs(Stream);
      aFigure.FBrush = ReadBrushAttrs(Stream);
    } else {
      aFigure.FPen = ReadPenAttrsV261(Stream);
      aFigure.FBrush = ReadBrushAttrsV261(Stream);
    }
  }

  void Line(TLineFigureData& aFigure) {
    Header(aFigure);
    aFigure.FP1 = ReadPoint(Stream);
    aFigure.FP2 = ReadPoint(Stream);
    aFigure.FPen = Version >= kV261PensVersion ? ReadPenAttrs(Stream) : ReadPenAttrsV261(Stream);
  }

  void Polygon(TPolygonFigureData& aFigure) {
    Header(aFigure);
    // The point list reads its own version-dependent layout, so it is handed the version.
    aFigure.FPoints.LoadFromStream(Stream, Version);
    if (Version >= kV261PensVersion) {
      aFigure.FPen = ReadPenAttrs(Stream);
      aFigure.FBrush = ReadBrushAttrs(Stream);
    } else {
      aFigure.FPen = ReadPenAttrsV261(Stream);
      aFigure.FBrush = ReadBrushAttrsV261(Stream);
    }
  }

  void Text(TTextFigureData& aFigure) {
    Rect(aFigure);
    aFigure.FFont = ReadFontAttrs(Stream);
    aFigure.FAlignment = static_cast<TAlignment>(TStreamEx::ReadUInt8(Stream));
    // Before version 270 no orientation or indent is stored; they default to left-to-right and 0.
    if (Version >= kTextOrientationVersion) {
      aFigure.FOrientation = static_cast<TTextOrientation>(TStreamEx::ReadUInt8(Stream));
      aFigure.FIndent = TStreamEx::ReadDouble(Stream);
    } else {
      aFigure.FOrientation = toLeftToRight;
      aFigure.FIndent = 0;
    }
    // Before 283 parse-fields is set to true here, whereas Grid leaves the figure's own value.
    aFigure.FParseFields = Version >= kParseFieldsVersion ? TStreamEx::ReadBoolean(Stream) : true;
    TStreamEx::ReadAnsiStrings(Stream, aFigure.FText);
  }

  void Picture(TPictureFigureData& aFigure) {
    Rect(aFigure);
    // the type byte is the flag of the optional bytes: taken before the bytes are read
    aFigure.FPictureType = static_cast<TPictureGraphicType>(TStreamEx::ReadUInt8(Stream));
    // Only a nonzero type is followed by an Int32 count and bytes, the layout WriteOptionalBytes
    // produces on save.
    aFigure.FPicture = aFigure.FPictureType != 0 ? ReadCountedBytes(Stream) : TBytes();
    aFigure.FHorAlign = static_cast<THorAlign>(TStreamEx::ReadUInt8(Stream));
    aFigure.FVerAlign = static_cast<TVerAlign>(TStreamEx::ReadUInt8(Stream));
    aFigure.FStretch = static_cast<TPictureStretch>(TStreamEx::ReadUInt8(Stream));
    aFigure.FTransparentBack = TStreamEx::ReadBoolean(Stream);
  }

  // Field by field, the contents and formats item by item. The counts stand as they were stored; texts and
  // formats beyond them are kept.
  void Grid(TGridFigureData& aFigure) {
    RectPart(aFigure);
    // The order of contents, cell formats, the four lists, counts, left column, top row and parse
    // flag must match TWriter::Grid exactly.
    Serializer.LoadFromStream(Stream, aFigure.FContents);
    Serializer.LoadFromStream(Stream, aFigure.FFormats);
    for (TFormatDataList* list :
         {&aFigure.FCellFormat, &aFigure.FRowFormat, &aFigure.FColFormat, &aFigure.FGridFormat})
      Serializer.LoadFormatDataListFromStream(Stream, *list);
    // The stored setters keep texts and formats beyond the counts; SetColCount and SetRowCount
    // would cut them off.
    aFigure.SetStoredColCount(TStreamEx::ReadInt32(Stream));
    aFigure.SetStoredRowCount(TStreamEx::ReadInt32(Stream));
    aFigure.SetLeftCol(TStreamEx::ReadInt32(Stream));
    aFigure.SetTopRow(TStreamEx::ReadInt32(Stream));
    // Older streams hold no flag, and the figure keeps whatever value it already had.
    if (Version >= kParseFieldsVersion) aFigure.FParseFields = TStreamEx::ReadBoolean(Stream);
  }

  // The map's own fields are plain reads: what the stream no longer holds keeps its value.
  void Map(TMapFigureData& aFigure) {
    Rect(aFigure);
    // Each plain read is given the figure's current value as its second argument.
    aFigure.FMapVisible = PlainRead<uint8_t>(Stream, aFigure.FMapVisible) != 0;
    aFigure.FCenter = PlainRead<TDPoint>(Stream, aFigure.FCenter);
    aFigure.FZoomScale = PlainRead<double>(Stream, aFigure.FZoomScale);
    if (Version >= kMapAngleVersion) {
      aFigure.FXAngle = PlainRead<double>(Stream, aFigure.FXAngle);
      aFigure.FYMirror = PlainRead<uint8_t>(Stream, aFigure.FYMirror) != 0;
      // The padding byte is read and discarded.
      if (Version < kMapNoPadVersion) PlainRead<uint8_t>(Stream, 0);
    } else {
      // the older form kept the reciprocal of the scale
      if (aFigure.FZoomScale != 0) aFigure.FZoomScale = 1 / aFigure.FZoomScale;
      // Older records hold two bytes here that are skipped; angle and mirror take fixed values
      // instead.
      PlainRead<uint16_t>(Stream, 0);
      aFigure.FXAngle = 90.0;
      aFigure.FYMirror = true;
    }
  }

  void Figure(TFigureData& aFigure) {
    // A type outside these cases reads nothing more from the stream.
    switch (TVectImageData::FigureType(aFigure)) {
    case kFigureRect:
    case kFigureEllipse: Rect(static_cast<TRectFigureData&>(aFigure)); break;
    case kFigureLine: Line(static_cast<TLineFigureData&>(aFigure)); break;
    case kFigurePolygon: Polygon(static_cast<TPolygonFigureData&>(aFigure)); break;
    case kFigureText: Text(static_cast<TTextFigureData&>(aFigure)); break;
    case kFigurePicture: Picture(static_cast<TPictureFigureData&>(aFigure)); break;
    case kFigureGrid: Grid(static_cast<TGridFigureData&>(aFigure)); break;
    case kFigureMap: Map(static_cast<TMapFigureData&>(aFigure)); break;
    }
  }
};

struct TWriter {
  TKorvanVectImagesDataBinarySerializer& Serializer;
  TStream& Stream;

  // Name and visible flag are always written, matching the reader for versions of 278 and above.
  void Header(const TFigureData& aFigure) {
    TStreamEx::WriteAnsiString(Stream, aFigure.FName);
    TStreamEx::WriteBoolean(Stream, aFigure.FVisible);
  }

  void RectPart(const TNoAttrsRectFigureData& aFigure) {
    Header(aFigure);
    WriteRect(Stream, aFigure.FRect);
  }

  void Rect(const TRectFigureData& aFigure) {
    RectPart(aFigure);
    WritePenAttrs(Stream, aFigure.FPen);
    WriteBrushAttrs(Stream, aFigure.FBrush);
  }

  void Line(const TLineFigureData& aFigure) {
    Header(aFigure);
    WritePoint(Stream, aFigure.FP1);
    WritePoint(Stream, aFigure.FP2);
    WritePenAttrs(Stream, aFigure.FPen);
  }

  void Polygon(const TPolygonFigureData& aFigure) {
    Header(aFigure);
    aFigure.FPoints.SaveToStream(Stream);
    WritePenAttrs(Stream, aFigure.FPen);
    WriteBrushAttrs(Stream, aFigure.FBrush);
  }

  void Text(const TTextFigureData& aFigure) {
    Rect(aFigure);
    WriteFontAttrs(Stream, aFigure.FFont);
    TStreamEx::WriteUInt8(Stream, aFigure.FAlignment);
    TStreamEx::WriteUInt8(Stream, aFigure.FOrientation);
    TStreamEx::WriteDouble(Stream, aFigure.FIndent);
    TStreamEx::WriteBoolean(Stream, aFigure.FParseFields);
    TStreamEx::WriteAnsiStrings(Stream, aFigure.FText);
  }

  void Picture(const TPictureFigureData& aFigure) {
    Rect(aFigure);
    // Writes the type byte and, only when it is nonzero, the counted picture bytes.
    TKorvanVectImagesDataBinarySerializer::WriteOptionalBytes(Stream, aFigure.FPictureType, aFigure.FPicture);
    TStreamEx::WriteUInt8(Stream, aFigure.FHorAlign);
    TStreamEx::WriteUInt8(Stream, aFigure.FVerAlign);
    TStreamEx::WriteUInt8(Stream, aFigure.FStretch);
    TStreamEx::WriteBoolean(Stream, aFigure.FTransparentBack);
  }

  void Grid(const TGridFigureData& aFigure) {
    RectPart(aFigure);
    Serializer.SaveToStream(Stream, aFigure.FContents);
    Serializer.SaveToStream(Stream, aFigure.FFormats);
    for (const TFormatDataList* list :
         {&aFigure.FCellFormat, &aFigure.FRowFormat, &aFigure.FColFormat, &aFigure.FGridFormat})
      Serializer.SaveFormatDataListToStream(Stream, *list);
    // The counts are written as they stand, so texts and formats beyond them survive a save and
    // load.
    TStreamEx::WriteInt32(Stream, aFigure.ColCount());
    TStreamEx::WriteInt32(Stream, aFigure.RowCount());
    TStreamEx::WriteInt32(Stream, aFigure.LeftCol());
    TStreamEx::WriteInt32(Stream, aFigure.TopRow());
    TStreamEx::WriteBoolean(Stream, aFigure.FParseFields);
  }

  void Map(const TMapFigureData& aFigure) {
    Rect(aFigure);
    TStreamEx::WriteBoolean(Stream, aFigure.FMapVisible);
    WritePoint(Stream, aFigure.FCenter);
    TStreamEx::WriteDouble(Stream, aFigure.FZoomScale);
    TStreamEx::WriteDouble(Stream, aFigure.FXAngle);
    TStreamEx::WriteBoolean(Stream, aFigure.FYMirror);
  }

  void Figure(const TFigureData& aFigure) {
    switch (TVectImageData::FigureType(aFigure)) {
    case kFigureRect:
    case kFigureEllipse: Rect(static_cast<const TRectFigureData&>(aFigure)); break;
    case kFigureLine: Line(static_cast<const TLineFigureData&>(aFigure)); break;
    case kFigurePolygon: Polygon(static_cast<const TPolygonFigureData&>(aFigure)); break;
    case kFigureText: Text(static_cast<const TTextFigureData&>(aFigure)); break;
    case kFigurePicture: Picture(static_cast<const TPictureFigureData&>(aFigure)); break;
    case kFigureGrid: Grid(static_cast<const TGridFigureData&>(aFigure)); break;
    case kFigureMap: Map(static_cast<const TMapFigureData&>(aFigure)); break;
    }
  }
};

} // namespace

// ---- images and figures

void TKorvanVectImagesDataBinarySerializer::LoadFromStream(TStream& aStream, TVectImageData& anImage) {
  // The image is cleared before reading, so figures read before a failure are all it holds.
  TReader reader{*this, aStream, DataVersion};
  anImage.Clear();
  anImage.Margins = ReadRect(aStream);
  // A zero or negative count reads no figures.
  const int16_t count = TStreamEx::ReadInt16(aStream);
  for (int16_t i = 0; i < count; ++i) {
    // The figure object comes from its type code, and its record is then read into it.
    TRef<TFigureData> figure = TVectImageData::CreateFigure(TStreamEx::ReadInt16(aStream));
    reader.Figure(*figure);
    anImage.Add(figure.Get());
  }
}

void TKorvanVectImagesDataBinarySerializer::SaveToStream(TStream& aStream, const TVectImageData& anImage) {
  // The count is stored as Int16, so a larger image is refused before anything is written.
  if (anImage.Count() > kMaxFigureCount)
    throw EWriteError(Format("Stream write error: an image holds at most %d figures, not %d",
                             {kMaxFigureCount, anImage.Count()}));
  TWriter writer{*this, aStream};
  WriteRect(aStream, anImage.Margins);
  TStreamEx::WriteInt16(aStream, static_cast<int16_t>(anImage.Count()));
  for (const TFigureData* figure : anImage) {
    // The type code precedes each record, as LoadFromStream expects when creating the figure.
    TStreamEx::WriteInt16(aStream, static_cast<int16_t>(TVectImageData::FigureType(*figure)));
    writer.Figure(*figure);
  }
}

void TKorvanVectImagesDataBinarySerializer::LoadFromStream(TStream& aStream, TFigureData& aFigure) {
  // The bare figure record, with no type code before it; the caller supplies a figure of the right
  // type.
  TReader{*this, aStream, DataVersion}.Figure(aFigure);
}

void TKorvanVectImagesDataBinarySerializer::SaveToStream(TStream& aStream, const TFigureData& aFigure) {
  TWriter{*this, aStream}.Figure(aFigure);
}

// ---- grid parts

// As an image its figures: the formats read before a failure stay, the one that fails is not kept.
void TKorvanVectImagesDataBinarySerializer::LoadFromStream(TStream& aStream, TGridFormats& aFormats) {
  aFormats.Clear();
  const int32_t count = TStreamEx::ReadInt32(aStream);
  for (int32_t i = 0; i < count; ++i) {
    // Each format is read into a temporary and added only after its whole record is read.
    TGridFormat format(0, 0);
    LoadFromStream(aStream, format);
    aFormats.Add(format);
  }
}

void TKorvanVectImagesDataBinarySerializer::SaveToStream(TStream& aStream, const TGridFormats& aFormats) {
  TStreamEx::WriteInt32(aStream, aFormats.Count());
  for (int32_t i = 0; i < aFormats.Count(); ++i)
    SaveToStream(aStream, aFormats.Items(i));
}

void TKorvanVectImagesDataBinarySerializer::LoadFromStream(TStream& aStream, TGridFormat& aFormat) {
  // The format's blocks come first, then its column and row, in the order SaveToStream writes
  // them.
  LoadFormatDataListFromStream(aStream, aFormat);
  aFormat.FCol = TStreamEx::ReadInt32(aStream);
  aFormat.FRow = TStreamEx::ReadInt32(aStream);
}

void TKorvanVectImagesDataBinarySerializer::SaveToStream(TStream& aStream, const TGridFormat& aFormat) {
  SaveFormatDataListToStream(aStream, aFormat);
  TStreamEx::WriteInt32(aStream, aFormat.FCol);
  TStreamEx::WriteInt32(aStream, aFormat.FRow);
}

void TKorvanVectImagesDataBinarySerializer::LoadFromStream(TStream& aStream, TGridCell& aCell) {
  // Column, row, then text; the same order as the cell writer.
  aCell.FCol = TStreamEx::ReadInt32(aStream);
  aCell.FRow = TStreamEx::ReadInt32(aStream);
  aCell.FText = TStreamEx::ReadAnsiString(aStream);
}

void TKorvanVectImagesDataBinarySerializer::SaveToStream(TStream& aStream, const TGridCell& aCell) {
  TStreamEx::WriteInt32(aStream, aCell.FCol);
  TStreamEx::WriteInt32(aStream, aCell.FRow);
  TStreamEx::WriteAnsiString(aStream, aCell.FText);
}

// Cell by cell: the cells read before a failure stay.
void TKorvanVectImagesDataBinarySerializer::LoadFromStream(TStream& aStream, TGridContents& aContents) {
  aContents.Clear();
  const int32_t count = TStreamEx::ReadInt32(aStream);
  for (int32_t i = 0; i < count; ++i) {
    TGridCell cell(0, 0, std::string());
    LoadFromStream(aStream, cell);
    // Add drops a cell without text, so empty texts in the stream are not kept.
    aContents.Add(cell.FCol, cell.FRow, cell.FText);
  }
}

void TKorvanVectImagesDataBinarySerializer::SaveToStream(TStream& aStream, const TGridContents& aContents) {
  TStreamEx::WriteInt32(aStream, aContents.Count());
  for (int32_t i = 0; i < aContents.Count(); ++i)
    SaveToStream(aStream, aContents.Items(i));
}

// ---- format lists

// Every kind is dropped, then each record is read into the ensured entry of its kind: a record that fails
// leaves the kinds read before it.
void TKorvanVectImagesDataBinarySerializer::LoadFormatDataListFromStream(TStream& aStream, TFormatDataList& aList) {
  // Only the kind bits are cleared; Ensure refills each kind's entry as its record arrives.
  aList.DropAllKinds();
  // The count is a single byte, and a kind that appears twice overwrites its earlier record.
  const uint8_t count = TStreamEx::ReadUInt8(aStream);
  for (int i = 0; i < count; ++i) {
    const uint8_t kind = TStreamEx::ReadUInt8(aStream);
    // A kind of 13 or above is refused before Ensure uses it as an index.
    if (kind >= kFormatKindCount) RaiseBadValue("format kind", kind);
    TFormatData& data = aList.Ensure(static_cast<TFormatKind>(kind));
    switch (kind) {
    case gfFont: data.Font = ReadFontRecord(aStream); break;
    case gfTextFormat: data.TextFormat = TStreamEx::ReadInt32(aStream); break;
    case gfBrush: data.Brush = ReadBrushRecord(aStream); break;
    case gfLeftPen:
    case gfTopPen:
    case gfRightPen:
    case gfBottomPen: data.Pen = ReadPenRecord(aStream); break;
    // The remaining kinds, the four indents, column width and row height, are each a double.
    default: data.Value = TStreamEx::ReadDouble(aStream); break;
    }
  }
}

void TKorvanVectImagesDataBinarySerializer::SaveFormatDataListToStream(TStream& aStream, const TFormatDataList& aList) {
  // One record per set bit, so the count matches the records the loop writes. Example: kinds with
  // bits 0 and 2 set give 2.
  TStreamEx::WriteUInt8(aStream, static_cast<uint8_t>(std::popcount(static_cast<unsigned>(aList.Kinds()))));
  // Records go out in ascending kind order.
  for (int k = 0; k < kFormatKindCount; ++k) {
    const TFormatData* data = aList.Find(static_cast<TFormatKind>(k));
    if (!data) continue;
    TStreamEx::WriteUInt8(aStream, static_cast<uint8_t>(k));
    switch (k) {
    // Fonts go through WriteFontRecord, so a name length above 64 is clamped.
    case gfFont: WriteFontRecord(aStream, data->Font); break;
    case gfTextFormat: TStreamEx::WriteInt32(aStream, data->TextFormat); break;
    case gfBrush: WriteBrushAttrs(aStream, data->Brush); break;
    case gfLeftPen:
    case gfTopPen:
    case gfRightPen:
    case gfBottomPen: WritePenAttrs(aStream, data->Pen); break;
    default: TStreamEx::WriteDouble(aStream, data->Value); break;
    }
  }
}

// ---- optional bytes

uint8_t TKorvanVectImagesDataBinarySerializer::ReadOptionalBytes(TStream& aStream, TBytes& aBytes) {
  // The flag is returned so the caller can keep it, as Picture keeps it as the picture type.
  const uint8_t flag = TStreamEx::ReadUInt8(aStream);
  aBytes = flag != 0 ? ReadCountedBytes(aStream) : TBytes();
  return flag;
}

void TKorvanVectImagesDataBinarySerializer::WriteOptionalBytes(TStream& aStream, uint8_t aFlag, const TBytes& aBytes) {
  TStreamEx::WriteUInt8(aStream, aFlag);
  if (aFlag == 0) return;
  // Larger buffers cannot be described by the Int32 count that precedes them.
  if (aBytes.size() > static_cast<size_t>(INT32_MAX)) throw EWriteError("Stream write error: too many bytes");
  TStreamEx::WriteInt32(aStream, static_cast<int32_t>(aBytes.size()));
  aStream.WriteBuffer(aBytes.data(), static_cast<int64_t>(aBytes.size()));
}
