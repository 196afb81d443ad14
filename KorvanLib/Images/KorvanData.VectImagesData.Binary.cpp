#include "KorvanLib/Images/KorvanData.VectImagesData.Binary.h"

#include <array>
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
constexpr uint16_t kV262PensVersion = 262;  // the same for rectangle-framed figures
constexpr uint16_t kTextOrientationVersion = 270;
constexpr uint16_t kMapAngleVersion = 273;
constexpr uint16_t kFigureNameVersion = 277;
constexpr uint16_t kFigureVisibleVersion = 278;
constexpr uint16_t kVisibleKeptVersion = 280;
constexpr uint16_t kMapNoPadVersion = 282;
constexpr uint16_t kParseFieldsVersion = 283;

constexpr int kFontNameCapacity = 64;
constexpr int kFontRecordSize = 82;

[[noreturn]] void RaiseBadValue(const char* aField, int64_t aValue) {
  throw EReadError(Format("Stream read error: invalid %s %d", {aField, aValue}));
}

TDRect ReadRect(TStream& aStream) {
  TDRect r = stream_points::ReadRect(aStream);
  DRectNormalize(r);
  return r;
}

// ---- font records of format lists: the 82 bytes of the record at their fixed offsets

void WriteFontRecord(TStream& aStream, const TFontAttrsEx& aFont) {
  const int length = aFont.NameLength < kFontNameCapacity ? aFont.NameLength : kFontNameCapacity;
  std::array<char, kFontNameCapacity> name{};
  std::memcpy(name.data(), aFont.NameChars, static_cast<size_t>(length));
  TStreamEx::WriteUInt8(aStream, static_cast<uint8_t>(length));
  aStream.WriteBuffer(name.data(), kFontNameCapacity);
  TStreamEx::WriteUInt8(aStream, aFont.Style);
  TStreamEx::WriteInt32(aStream, aFont.Color);
  TStreamEx::WriteInt16(aStream, aFont.Size);
  TStreamEx::WriteDouble(aStream, aFont.SizeScale);
  TStreamEx::WriteUInt8(aStream, aFont.Pitch);
  TStreamEx::WriteUInt8(aStream, aFont.CharSet);
}

TFontAttrsEx ReadFontRecord(TStream& aStream) {
  std::vector<uint8_t> bytes(kFontRecordSize);
  aStream.ReadBuffer(bytes.data(), kFontRecordSize);
  TMemoryStream record(std::move(bytes));
  TFontAttrsEx font{};
  const uint8_t length = TStreamEx::ReadUInt8(record);
  if (length > kFontNameCapacity) RaiseBadValue("font name length", length);
  record.ReadBuffer(font.NameChars, kFontNameCapacity);
  std::memset(font.NameChars + length, 0, static_cast<size_t>(kFontNameCapacity - length));
  font.NameLength = length;
  font.Style = TStreamEx::ReadUInt8(record);
  font.Color = TStreamEx::ReadInt32(record);
  font.Size = TStreamEx::ReadInt16(record);
  font.SizeScale = TStreamEx::ReadDouble(record);
  font.Pitch = TStreamEx::ReadUInt8(record);
  font.CharSet = TStreamEx::ReadUInt8(record);
  NormalizeFontAttrs(font);
  return font;
}

// The brush of a format record, its 10 bytes as they lie in memory: unlike the stream form of a brush,
// a transparency above 10 stays as stored.
TBrushAttrsEx ReadBrushRecord(TStream& aStream) {
  std::vector<uint8_t> bytes(sizeof(TBrushAttrsEx));
  aStream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  const uint8_t transparency = bytes[offsetof(TBrushAttrsEx, Transparency)];
  TMemoryStream record(std::move(bytes));
  TBrushAttrsEx brush = ReadBrushAttrs(record);
  brush.Transparency = transparency;
  return brush;
}

// ---- figure records

struct TReader {
  TKorvanVectImagesDataBinarySerializer& Serializer;
  TStream& Stream;
  uint16_t Version;

  void Header(TFigureData& aFigure) {
    aFigure.FName = Version >= kFigureNameVersion ? TStreamEx::ReadAnsiString(Stream) : std::string();
    aFigure.FVisible = Version >= kFigureVisibleVersion ? TStreamEx::ReadBoolean(Stream) : true;
    if (Version < kVisibleKeptVersion) aFigure.FVisible = true;
  }

  void RectPart(TNoAttrsRectFigureData& aFigure) {
    Header(aFigure);
    aFigure.FRect = ReadRect(Stream);
  }

  void Rect(TRectFigureData& aFigure) {
    RectPart(aFigure);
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
    if (Version >= kTextOrientationVersion) {
      aFigure.FOrientation = static_cast<TTextOrientation>(TStreamEx::ReadUInt8(Stream));
      aFigure.FIndent = TStreamEx::ReadDouble(Stream);
    } else {
      aFigure.FOrientation = toLeftToRight;
      aFigure.FIndent = 0;
    }
    aFigure.FParseFields = Version >= kParseFieldsVersion ? TStreamEx::ReadBoolean(Stream) : true;
    TStreamEx::ReadAnsiStrings(Stream, aFigure.FText);
  }

  void Picture(TPictureFigureData& aFigure) {
    Rect(aFigure);
    TBytes picture;
    const uint8_t type = TKorvanVectImagesDataBinarySerializer::ReadOptionalBytes(Stream, picture);
    aFigure.FPictureType = static_cast<TPictureGraphicType>(type);
    aFigure.FPicture = std::move(picture);
    aFigure.FHorAlign = static_cast<THorAlign>(TStreamEx::ReadUInt8(Stream));
    aFigure.FVerAlign = static_cast<TVerAlign>(TStreamEx::ReadUInt8(Stream));
    aFigure.FStretch = static_cast<TPictureStretch>(TStreamEx::ReadUInt8(Stream));
    aFigure.FTransparentBack = TStreamEx::ReadBoolean(Stream);
  }

  void Grid(TGridFigureData& aFigure) {
    RectPart(aFigure);
    TGridContents contents;
    Serializer.LoadFromStream(Stream, contents);
    TGridFormats formats;
    Serializer.LoadFromStream(Stream, formats);
    TFormatDataList lists[4];
    for (TFormatDataList& list : lists)
      Serializer.LoadFormatDataListFromStream(Stream, list);
    const int32_t colCount = TStreamEx::ReadInt32(Stream);
    const int32_t rowCount = TStreamEx::ReadInt32(Stream);
    const int32_t leftCol = TStreamEx::ReadInt32(Stream);
    const int32_t topRow = TStreamEx::ReadInt32(Stream);
    if (Version >= kParseFieldsVersion) aFigure.FParseFields = TStreamEx::ReadBoolean(Stream);
    aFigure.FContents.Clear();
    aFigure.FFormats.Clear();
    aFigure.SetColCount(colCount);
    aFigure.SetRowCount(rowCount);
    aFigure.SetLeftCol(leftCol);
    aFigure.SetTopRow(topRow);
    // The counts stand as they were stored; texts and formats beyond them are kept.
    aFigure.FContents.Assign(contents);
    aFigure.FFormats.Assign(formats);
    aFigure.FCellFormat.Assign(&lists[0]);
    aFigure.FRowFormat.Assign(&lists[1]);
    aFigure.FColFormat.Assign(&lists[2]);
    aFigure.FGridFormat.Assign(&lists[3]);
  }

  // The map's own fields are plain reads: what the stream no longer holds keeps its value.
  void Map(TMapFigureData& aFigure) {
    Rect(aFigure);
    aFigure.FMapVisible = PlainRead<uint8_t>(Stream, aFigure.FMapVisible) != 0;
    aFigure.FCenter = PlainRead<TDPoint>(Stream, aFigure.FCenter);
    aFigure.FZoomScale = PlainRead<double>(Stream, aFigure.FZoomScale);
    if (Version >= kMapAngleVersion) {
      aFigure.FXAngle = PlainRead<double>(Stream, aFigure.FXAngle);
      aFigure.FYMirror = PlainRead<uint8_t>(Stream, aFigure.FYMirror) != 0;
      if (Version < kMapNoPadVersion) PlainRead<uint8_t>(Stream, 0);
    } else {
      // the older form kept the reciprocal of the scale
      if (aFigure.FZoomScale != 0) aFigure.FZoomScale = 1 / aFigure.FZoomScale;
      PlainRead<uint16_t>(Stream, 0);
      aFigure.FXAngle = 90.0;
      aFigure.FYMirror = true;
    }
  }

  void Figure(TFigureData& aFigure) {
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

TGridCell ReadCell(TStream& aStream) {
  const int32_t col = TStreamEx::ReadInt32(aStream);
  const int32_t row = TStreamEx::ReadInt32(aStream);
  return TGridCell(col, row, TStreamEx::ReadAnsiString(aStream));
}

} // namespace

// ---- images and figures

void TKorvanVectImagesDataBinarySerializer::LoadFromStream(TStream& aStream, TVectImageData& anImage) {
  TReader reader{*this, aStream, DataVersion};
  anImage.Clear();
  anImage.Margins = ReadRect(aStream);
  const int16_t count = TStreamEx::ReadInt16(aStream);
  for (int16_t i = 0; i < count; ++i) {
    TRef<TFigureData> figure = TVectImageData::CreateFigure(TStreamEx::ReadInt16(aStream));
    reader.Figure(*figure);
    anImage.Add(figure.Get());
  }
}

void TKorvanVectImagesDataBinarySerializer::SaveToStream(TStream& aStream, const TVectImageData& anImage) {
  if (anImage.Count() > kMaxFigureCount)
    throw EWriteError(Format("Stream write error: an image holds at most %d figures, not %d",
                             {kMaxFigureCount, anImage.Count()}));
  TWriter writer{*this, aStream};
  WriteRect(aStream, anImage.Margins);
  TStreamEx::WriteInt16(aStream, static_cast<int16_t>(anImage.Count()));
  for (const TFigureData* figure : anImage) {
    TStreamEx::WriteInt16(aStream, static_cast<int16_t>(TVectImageData::FigureType(*figure)));
    writer.Figure(*figure);
  }
}

void TKorvanVectImagesDataBinarySerializer::LoadFromStream(TStream& aStream, TFigureData& aFigure) {
  // A copy keeps what the stream does not carry (the bounds) and takes the failures.
  TRef<TFigureData> copy = aFigure.Clone();
  TReader{*this, aStream, DataVersion}.Figure(*copy);
  aFigure.Assign(copy.Get());
}

void TKorvanVectImagesDataBinarySerializer::SaveToStream(TStream& aStream, const TFigureData& aFigure) {
  TWriter{*this, aStream}.Figure(aFigure);
}

// ---- grid parts

void TKorvanVectImagesDataBinarySerializer::LoadFromStream(TStream& aStream, TGridFormats& aFormats) {
  const int32_t count = TStreamEx::ReadInt32(aStream);
  TGridFormats formats;
  for (int32_t i = 0; i < count; ++i) {
    TGridFormat format(0, 0);
    LoadFromStream(aStream, format);
    formats.Add(format);
  }
  aFormats.Assign(formats);
}

void TKorvanVectImagesDataBinarySerializer::SaveToStream(TStream& aStream, const TGridFormats& aFormats) {
  TStreamEx::WriteInt32(aStream, aFormats.Count());
  for (int32_t i = 0; i < aFormats.Count(); ++i)
    SaveToStream(aStream, aFormats.Items(i));
}

void TKorvanVectImagesDataBinarySerializer::LoadFromStream(TStream& aStream, TGridFormat& aFormat) {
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
  aCell = ReadCell(aStream);
}

void TKorvanVectImagesDataBinarySerializer::SaveToStream(TStream& aStream, const TGridCell& aCell) {
  TStreamEx::WriteInt32(aStream, aCell.FCol);
  TStreamEx::WriteInt32(aStream, aCell.FRow);
  TStreamEx::WriteAnsiString(aStream, aCell.FText);
}

void TKorvanVectImagesDataBinarySerializer::LoadFromStream(TStream& aStream, TGridContents& aContents) {
  const int32_t count = TStreamEx::ReadInt32(aStream);
  TGridContents contents;
  for (int32_t i = 0; i < count; ++i) {
    const TGridCell cell = ReadCell(aStream);
    contents.Add(cell.FCol, cell.FRow, cell.FText);
  }
  aContents.Assign(contents);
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
  aList.DropAllKinds();
  const uint8_t count = TStreamEx::ReadUInt8(aStream);
  for (int i = 0; i < count; ++i) {
    const uint8_t kind = TStreamEx::ReadUInt8(aStream);
    if (kind >= kFormatKindCount) RaiseBadValue("format kind", kind);
    TFormatData& data = aList.Ensure(static_cast<TFormatKind>(kind));
    switch (kind) {
    case gfFont: data.Font = ReadFontRecord(aStream); break;
    case gfTextFormat: data.TextFormat = TStreamEx::ReadInt32(aStream); break;
    case gfBrush: data.Brush = ReadBrushRecord(aStream); break;
    case gfLeftPen:
    case gfTopPen:
    case gfRightPen:
    case gfBottomPen: {
      // the record as it lies in memory: the current pen form whatever the stream's version is
      TDataVersionKeeper keeper(CurrentDataVersion);
      data.Pen = ReadPenAttrs(aStream);
      break;
    }
    default: data.Value = TStreamEx::ReadDouble(aStream); break;
    }
  }
}

void TKorvanVectImagesDataBinarySerializer::SaveFormatDataListToStream(TStream& aStream, const TFormatDataList& aList) {
  TStreamEx::WriteUInt8(aStream, static_cast<uint8_t>(std::popcount(static_cast<unsigned>(aList.Kinds()))));
  for (int k = 0; k < kFormatKindCount; ++k) {
    const TFormatData* data = aList.Find(static_cast<TFormatKind>(k));
    if (!data) continue;
    TStreamEx::WriteUInt8(aStream, static_cast<uint8_t>(k));
    switch (k) {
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
  const uint8_t flag = TStreamEx::ReadUInt8(aStream);
  TBytes bytes;
  if (flag != 0) {
    const int32_t count = TStreamEx::ReadInt32(aStream);
    // Checked before the bytes are allocated.
    TStreamEx::CheckRemaining(aStream, count);
    bytes.resize(static_cast<size_t>(count));
    aStream.ReadBuffer(bytes.data(), count);
  }
  aBytes = std::move(bytes);
  return flag;
}

void TKorvanVectImagesDataBinarySerializer::WriteOptionalBytes(TStream& aStream, uint8_t aFlag, const TBytes& aBytes) {
  TStreamEx::WriteUInt8(aStream, aFlag);
  if (aFlag == 0) return;
  if (aBytes.size() > static_cast<size_t>(INT32_MAX)) throw EWriteError("Stream write error: too many bytes");
  TStreamEx::WriteInt32(aStream, static_cast<int32_t>(aBytes.size()));
  aStream.WriteBuffer(aBytes.data(), static_cast<int64_t>(aBytes.size()));
}
