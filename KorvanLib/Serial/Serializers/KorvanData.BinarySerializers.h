#pragma once
// The binary forms of metadata records and complex map objects in the layouts of the host database.

#include <cstdint>
#include <memory>

#include "KorvanLib/Serial/Serializers/KorvanData.Serializers.h"

class TValueList;
class TKorvanVectImagesDataBinarySerializer;

// Readers read field by field into their target: a short or malformed stream raises the stream error and
// leaves the fields read before the failure, the others as they were. Painter lists (a style's too), the
// field lists of table structures and sectors are emptied first and keep what was read before a failure
// (a painter that fails is not kept; a field is added once its record's name is read), and complex
// shapes, shape lists and map objects read into their target as they go (see the complex map objects). A
// negative count reads no item. The plain reads of the layouts (a style's magic, version, flags, kind and
// create attributes; the field records before version 284) take what the stream holds and raise nothing.
// A record's version word is DataVersion while the record is read and is put back afterwards, also on
// failure.
class TKorvanDataBinarySerializer : public TKorvanDataSerializer {
public:
  TKorvanDataBinarySerializer();
  ~TKorvanDataBinarySerializer() override;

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

  // Writers raise before a byte is written, EWriteError for a list that a 16-bit count cannot hold. A
  // style without its magic word is re-read from where its record began, as version 256. The style info
  // takes the flags, then the create attributes (an unknown paint order fails after the flags' Booleans
  // were set); extension values follow: those that cannot be read are left out, and values of the wrong
  // kind raise as LoadExtValues does.
  uint16_t LoadFromStream(TStream& aStream, TStyleData& aStyleData, bool aWithExtValues) override;
  void SaveToStream(TStream& aStream, const TStyleData& aStyleData, bool aWithExtValues) override;
  // The style's extension values alone; nothing when it has none.
  void SaveExtToStream(TStream& aStream, const TStyleData& aStyleData) override;
  // The style without extension values, then those of anExtValues applied when it is given.
  uint16_t LoadFromStream(TStream& aStream, TStyleData& aStyleData, const TValueList* anExtValues);
  // The style without extension values; anExtValues, when given, receives them.
  void SaveToStream(TStream& aStream, const TStyleData& aStyleData, TValueList* anExtValues);
  // Painter by painter. Missing lists or items change nothing; a value where a list belongs raises the
  // value list's access error, an entry that is no Boolean the Variant conversion error; the entries
  // before it stay applied.
  static void LoadExtValues(TStyleData& aStyleData, const TValueList& anExtValues);

  // A table's field records, read into its emptied field list, then its optional XML block (a short or
  // bad block is left out; the fields before the one whose element fails keep what it gave them). The
  // callback is handed the table after the field records.
  void LoadFromStream(TStream& aStream, TSemTableData& aSemTableData,
                      const TSyncWithBaseTable& aSyncWithBaseTable) override;
  void SaveToStream(TStream& aStream, const TSemTableData& aSemTableData) override;
  void LoadFromStream(TStream& aStream, TRefBookData& aRefBookData) override;
  void SaveToStream(TStream& aStream, const TRefBookData& aRefBookData) override;

  // Painter records inside a list follow DataVersion; a painter read on its own (as exchanged with the
  // host) reads its attribute records with the version of its header. A list is emptied first and keeps
  // the painters read before a failure. A painter whose kind number is not that of its class raises
  // "Не найден соответствующий тип PainterData" before a byte is read or written.
  void LoadFromStream(TStream& aStream, TPainterDataList& aPainterDataList) override;
  void SaveToStream(TStream& aStream, const TPainterDataList& aPainterDataList) override;
  void LoadFromStream(TStream& aStream, TPainterData& aPainterData) override;
  void SaveToStream(TStream& aStream, const TPainterData& aPainterData) override;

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

private:
  // Pictures of symbol painters.
  std::unique_ptr<TKorvanVectImagesDataBinarySerializer> FVectImagesSerializer;
};
