#pragma once
// The binary forms of metadata records and complex map objects in the layouts of the host database.

#include "KorvanLib/Serial/Serializers/KorvanData.Serializers.h"

// Readers read a whole record before they change the target: a short or malformed stream raises the
// stream error and leaves the target as it was. A record's version word is the thread's DataVersion
// while the record is read and is put back afterwards, also on failure.
class TKorvanDataBinarySerializer : public TKorvanDataSerializer {
public:
  using TKorvanDataSerializer::LoadFromStream;
  using TKorvanDataSerializer::SaveToStream;

  void LoadFromStream(TStream& aStream, TAreaData& anAreaData) override;
  void SaveToStream(TStream& aStream, const TAreaData& anAreaData) override;
  // A project has no binary form: neither reads nor writes a byte.
  void LoadFromStream(TStream& aStream, TProjectData& aProjectData) override;
  void SaveToStream(TStream& aStream, const TProjectData& aProjectData) override;
  void LoadFromStream(TStream& aStream, TRasterMapData& aRasterMapData) override;
  void SaveToStream(TStream& aStream, const TRasterMapData& aRasterMapData) override;
  void LoadFromStream(TStream& aStream, TVectorMapData& aVectorMapData) override;
  void SaveToStream(TStream& aStream, const TVectorMapData& aVectorMapData) override;
  void LoadFromStream(TStream& aStream, TLayerData& aLayerData) override;
  void SaveToStream(TStream& aStream, const TLayerData& aLayerData) override;

  void LoadFromStream(TStream& aStream, TComplexShapeData& aComplexShapeData) override;
  void SaveToStream(TStream& aStream, const TComplexShapeData& aComplexShapeData) override;
  void LoadFromStream(TStream& aStream, TComplexShapeDataList& aComplexShapeDataList) override;
  void SaveToStream(TStream& aStream, const TComplexShapeDataList& aComplexShapeDataList) override;
  // Bounds stay as read.
  void LoadFromStream(TStream& aStream, TComplexMapObjectData& aComplexMapObjectData) override;
  void SaveToStream(TStream& aStream, const TComplexMapObjectData& aComplexMapObjectData) override;
  // The objects' Bounds stay as read.
  void LoadFromStream(TStream& aStream, TComplexSectorData& aComplexSectorData) override;
  void SaveToStream(TStream& aStream, const TComplexSectorData& aComplexSectorData) override;

  // The shape readers that take the contour in its current form whatever the version is.
  void LoadCurrentFromStream(TStream& aStream, TComplexShapeData& aComplexShapeData);
  void LoadCurrentFromStream(TStream& aStream, TComplexShapeDataList& aComplexShapeDataList);
};
