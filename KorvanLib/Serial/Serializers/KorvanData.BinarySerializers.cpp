#include "KorvanLib/Serial/Serializers/KorvanData.BinarySerializers.h"

#include "KorvanLib/MapObjects/KorvanData.ComplexMapObjectsData.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "KorvanLib/Serial/DataVersions.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/rtl/Classes.h"

namespace {

constexpr int kLayerReservedBytes = 13;
constexpr int kRasterReservedBytes = 8;

TDPoint ReadPoint(TStream& aStream) {
  TDPoint p;
  p.X = TStreamEx::ReadDouble(aStream);
  p.Y = TStreamEx::ReadDouble(aStream);
  return p;
}

void WritePoint(TStream& aStream, const TDPoint& aPoint) {
  TStreamEx::WriteDouble(aStream, aPoint.X);
  TStreamEx::WriteDouble(aStream, aPoint.Y);
}

TPoint ReadIntPoint(TStream& aStream) {
  TPoint p;
  p.X = TStreamEx::ReadInt32(aStream);
  p.Y = TStreamEx::ReadInt32(aStream);
  return p;
}

void WriteIntPoint(TStream& aStream, const TPoint& aPoint) {
  TStreamEx::WriteInt32(aStream, aPoint.X);
  TStreamEx::WriteInt32(aStream, aPoint.Y);
}

void SkipBytes(TStream& aStream, int aCount) {
  uint8_t bytes[16];
  aStream.ReadBuffer(bytes, aCount);
}

void WriteZeros(TStream& aStream, int aCount) {
  const uint8_t zeros[16] = {};
  aStream.WriteBuffer(zeros, aCount);
}

struct TScaleRange {
  double VisibleMin;
  double VisibleMax;
};

TScaleRange ReadScaleRange(TStream& aStream) {
  TScaleRange r;
  r.VisibleMin = TStreamEx::ReadDouble(aStream);
  r.VisibleMax = TStreamEx::ReadDouble(aStream);
  return r;
}

// The map record: its version word, then the scale range.
TScaleRange ReadMapRecord(TStream& aStream) {
  ReadDataVersion(aStream);
  return ReadScaleRange(aStream);
}

void WriteMapRecord(TStream& aStream, const TMapData& aData) {
  WriteDataVersion(aStream);
  TStreamEx::WriteDouble(aStream, aData.VisibleMin());
  TStreamEx::WriteDouble(aStream, aData.VisibleMax());
}

}  // namespace

void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TAreaData& anAreaData) {
  TDataVersionKeeper keeper;
  ReadDataVersion(aStream);
  TDRect bounds;
  bounds.X1 = TStreamEx::ReadDouble(aStream);
  bounds.Y1 = TStreamEx::ReadDouble(aStream);
  bounds.X2 = TStreamEx::ReadDouble(aStream);
  bounds.Y2 = TStreamEx::ReadDouble(aStream);
  anAreaData.SetBounds(bounds);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TAreaData& anAreaData) {
  WriteDataVersion(aStream);
  const TDRect& bounds = anAreaData.Bounds();
  TStreamEx::WriteDouble(aStream, bounds.X1);
  TStreamEx::WriteDouble(aStream, bounds.Y1);
  TStreamEx::WriteDouble(aStream, bounds.X2);
  TStreamEx::WriteDouble(aStream, bounds.Y2);
}

void TKorvanDataBinarySerializer::LoadFromStream(TStream&, TProjectData&) {}

void TKorvanDataBinarySerializer::SaveToStream(TStream&, const TProjectData&) {}

void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TRasterMapData& aRasterMapData) {
  TDataVersionKeeper keeper;
  const TScaleRange range = ReadMapRecord(aStream);
  const TDPoint offset = ReadPoint(aStream);
  const TDPoint tabSize = ReadPoint(aStream);
  const TPoint tabDiv = ReadIntPoint(aStream);
  const TPoint tabNumStep = ReadIntPoint(aStream);
  const TPoint tabNumStart = ReadIntPoint(aStream);
  SkipBytes(aStream, kRasterReservedBytes);
  const int32_t color = TStreamEx::ReadInt32(aStream);
  aRasterMapData.SetVisibleMin(range.VisibleMin);
  aRasterMapData.SetVisibleMax(range.VisibleMax);
  aRasterMapData.SetOffset(offset);
  aRasterMapData.SetTabSize(tabSize);
  aRasterMapData.SetTabDiv(tabDiv.X, tabDiv.Y);
  aRasterMapData.SetTabNumStep(tabNumStep.X, tabNumStep.Y);
  aRasterMapData.SetTabNumStart(tabNumStart.X, tabNumStart.Y);
  aRasterMapData.SetColor(static_cast<TColor>(color));
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TRasterMapData& aRasterMapData) {
  WriteMapRecord(aStream, aRasterMapData);
  WritePoint(aStream, aRasterMapData.Offset());
  WritePoint(aStream, aRasterMapData.TabSize());
  WriteIntPoint(aStream, aRasterMapData.TabDiv());
  WriteIntPoint(aStream, aRasterMapData.TabNumStep());
  WriteIntPoint(aStream, aRasterMapData.TabNumStart());
  WriteZeros(aStream, kRasterReservedBytes);
  TStreamEx::WriteInt32(aStream, static_cast<int32_t>(aRasterMapData.Color()));
}

void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TVectorMapData& aVectorMapData) {
  TDataVersionKeeper keeper;
  const TScaleRange range = ReadMapRecord(aStream);
  aVectorMapData.SetVisibleMin(range.VisibleMin);
  aVectorMapData.SetVisibleMax(range.VisibleMax);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TVectorMapData& aVectorMapData) {
  WriteMapRecord(aStream, aVectorMapData);
}

void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TLayerData& aLayerData) {
  TDataVersionKeeper keeper;
  ReadDataVersion(aStream);
  SkipBytes(aStream, kLayerReservedBytes);
  const TScaleRange range = ReadScaleRange(aStream);
  aLayerData.SetVisibleMin(range.VisibleMin);
  aLayerData.SetVisibleMax(range.VisibleMax);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TLayerData& aLayerData) {
  WriteDataVersion(aStream);
  WriteZeros(aStream, kLayerReservedBytes);
  TStreamEx::WriteDouble(aStream, aLayerData.VisibleMin());
  TStreamEx::WriteDouble(aStream, aLayerData.VisibleMax());
}

void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TComplexShapeData& aComplexShapeData) {
  aComplexShapeData.LoadFromStream(aStream);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TComplexShapeData& aComplexShapeData) {
  aComplexShapeData.SaveToStream(aStream);
}

void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TComplexShapeDataList& aComplexShapeDataList) {
  aComplexShapeDataList.LoadFromStream(aStream);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream,
                                               const TComplexShapeDataList& aComplexShapeDataList) {
  aComplexShapeDataList.SaveToStream(aStream);
}

void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TComplexMapObjectData& aComplexMapObjectData) {
  aComplexMapObjectData.LoadFromStream(aStream, DataVersion, false);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream,
                                               const TComplexMapObjectData& aComplexMapObjectData) {
  aComplexMapObjectData.SaveToStream(aStream);
}

void TKorvanDataBinarySerializer::LoadFromStream(TStream& aStream, TComplexSectorData& aComplexSectorData) {
  aComplexSectorData.LoadFromStream(aStream, false);
}

void TKorvanDataBinarySerializer::SaveToStream(TStream& aStream, const TComplexSectorData& aComplexSectorData) {
  aComplexSectorData.SaveToStream(aStream);
}

void TKorvanDataBinarySerializer::LoadCurrentFromStream(TStream& aStream, TComplexShapeData& aComplexShapeData) {
  aComplexShapeData.LoadCurrentFromStream(aStream);
}

void TKorvanDataBinarySerializer::LoadCurrentFromStream(TStream& aStream,
                                                        TComplexShapeDataList& aComplexShapeDataList) {
  aComplexShapeDataList.LoadCurrentFromStream(aStream);
}
