/*
 * The serializer interface only passes the metadata and map-object classes by reference, so
 * forward declarations are enough and this header needs no metadata header. Each LoadFromStream
 * and SaveToStream pair is chosen at compile time by the static type of its second argument, with
 * a mutable target for loading and a const one for saving, and then dispatched virtually to the
 * serializer's own form. The style operations also take a flag for extension values, and
 * SaveExtToStream writes those values alone. The table reader takes a callback between its field
 * records and the rest of its record.
 */
#pragma once
// The one interface through which metadata objects and complex map objects are written to and read
// from streams; every operation takes the stream first.

#include <cstdint>
#include <functional>

class TStream;
class TAreaData;
class TProjectData;
class TRasterMapData;
class TVectorMapData;
class TLayerData;
class TStyleData;
// TTableData appears here only as the parameter type of the table callback.
class TTableData;
class TSemTableData;
class TRefBookData;
class TPainterDataList;
class TPainterData;
class TComplexShapeData;
class TComplexShapeDataList;
class TComplexMapObjectData;
class TComplexSectorData;

// Called with a semantic table after its binary field records were read, before its XML block applies.
using TSyncWithBaseTable = std::function<void(TTableData& aData)>;

// Every operation of this class itself raises EAbstractError; implementations override them.
class TKorvanDataSerializer {
public:
  // A virtual destructor, so that a serializer owned or deleted through this base type is
  // destroyed as its derived type.
  virtual ~TKorvanDataSerializer() = default;

  // Every overload shares these two names. A derived class that overrides only some of them hides
  // the others unless it re-exports them with using declarations, as the binary serializer does.
  virtual void LoadFromStream(TStream& aStream, TAreaData& anAreaData);
  virtual void SaveToStream(TStream& aStream, const TAreaData& anAreaData);
  virtual void LoadFromStream(TStream& aStream, TProjectData& aProjectData);
  virtual void SaveToStream(TStream& aStream, const TProjectData& aProjectData);
  virtual void LoadFromStream(TStream& aStream, TRasterMapData& aRasterMapData);
  virtual void SaveToStream(TStream& aStream, const TRasterMapData& aRasterMapData);
  virtual void LoadFromStream(TStream& aStream, TVectorMapData& aVectorMapData);
  virtual void SaveToStream(TStream& aStream, const TVectorMapData& aVectorMapData);
  virtual void LoadFromStream(TStream& aStream, TLayerData& aLayerData);
  virtual void SaveToStream(TStream& aStream, const TLayerData& aLayerData);
  // The version of the style stream read.
  virtual uint16_t LoadFromStream(TStream& aStream, TStyleData& aStyleData, bool aWithExtValues);
  // aWithExtValues decides whether the style's extension values travel with it. The loader takes
  // the same flag, so a stream saved with one setting has to be loaded with the same setting.
  virtual void SaveToStream(TStream& aStream, const TStyleData& aStyleData, bool aWithExtValues);
  // Writes only the extension values of the style, which is the part that the flag of SaveToStream
  // switches on or off.
  virtual void SaveExtToStream(TStream& aStream, const TStyleData& aStyleData);
  virtual void LoadFromStream(TStream& aStream, TSemTableData& aSemTableData,
                              const TSyncWithBaseTable& aSyncWithBaseTable);
  virtual void SaveToStream(TStream& aStream, const TSemTableData& aSemTableData);
  virtual void LoadFromStream(TStream& aStream, TRefBookData& aRefBookData);
  virtual void SaveToStream(TStream& aStream, const TRefBookData& aRefBookData);
  virtual void LoadFromStream(TStream& aStream, TPainterDataList& aPainterDataList);
  virtual void SaveToStream(TStream& aStream, const TPainterDataList& aPainterDataList);
  virtual void LoadFromStream(TStream& aStream, TPainterData& aPainterData);
  virtual void SaveToStream(TStream& aStream, const TPainterData& aPainterData);
  virtual void LoadFromStream(TStream& aStream, TComplexShapeData& aComplexShapeData);
  virtual void SaveToStream(TStream& aStream, const TComplexShapeData& aComplexShapeData);
  virtual void LoadFromStream(TStream& aStream, TComplexShapeDataList& aComplexShapeDataList);
  virtual void SaveToStream(TStream& aStream, const TComplexShapeDataList& aComplexShapeDataList);
  virtual void LoadFromStream(TStream& aStream, TComplexMapObjectData& aComplexMapObjectData);
  virtual void SaveToStream(TStream& aStream, const TComplexMapObjectData& aComplexMapObjectData);
  virtual void LoadFromStream(TStream& aStream, TComplexSectorData& aComplexSectorData);
  virtual void SaveToStream(TStream& aStream, const TComplexSectorData& aComplexSectorData);
};
