#pragma once
// Map objects in the compact form the host database stores them in: shapes whose geometry is a command
// path, objects made of such shapes and sectors of objects, with their binary stream forms and the
// conversions to and from the ordinary map-object model.

#include <cstdint>

#include "KorvanLib/MapObjects/KorvanData.MapObjectsData.h"
#include "Libraries/QelLib/foundation/BinIds.h"
#include "Libraries/QelLib/geometry/Complex.h"
#include "Libraries/QelLib/geometry/Geometry.h"
#include "platform/rtl/RefObjects.h"

class TStream;

// Contour kinds of the shape records written before the kind word was dropped.
enum TComplexShapeKind : int16_t {
  cskPolyline = 1,
  cskPolygon = 2,
  cskPoint = 4,
  cskCircle = 5,
  cskComplex = 6,
  cskRectangle = 7
};

// The shape layout from which the kind word is gone (the contour is always a command path).
constexpr uint16_t ComplexShapeVersionNoKind = 265;
// The sector record's magic word.
constexpr uint16_t ComplexSectorMagic = 0xFFF3;

// The readers of shapes, shape lists and objects read into their target as they go: a shape its contour
// (emptied first) and then its style id, a list appends each shape once it is read, an object takes its
// id, its bounds and then its shapes. A short or malformed stream raises (EReadError or
// EComplexStreamError) and leaves what was read before the failure; the plain reads (a shape list's
// count, the older contour kinds, a shape's style id) take what the stream holds and zeros for the rest.
// A negative count of points or objects reads none, a negative count of shapes raises the list's capacity
// error. A shape of a contour kind the reader does not know gets an empty contour. The layout is chosen by
// aVersion where a reader takes one, else by DataVersion.

// One styled command-path contour. Its ID is not part of the stream form.
class TComplexShapeData : public TRefObject {
public:
  TComplexShapeData() = default;

  TComplexContour& Contour() { return FContour; }
  const TComplexContour& Contour() const { return FContour; }

  // A new shape with ID, StyleID and the contour converted; nothing else is set.
  TRef<TShapeData> ToShapeData() const;
  void FromShapeData(const TShapeData* aShapeData);
  void UnPack() { FContour.PrepareToUse(); }
  bool IsEqual(const TComplexShapeData* aShape) const;

  void LoadFromStream(TStream& aStream);
  void LoadFromStream(TStream& aStream, uint16_t aVersion);
  // The contour in its current form whatever the version is.
  void LoadCurrentFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;

  TBinId ID;
  TBinId StyleID;

private:
  TComplexContour FContour;
};

// Shapes of a complex map object, holding a reference to each.
class TComplexShapeDataList : public Generics::TRefObjectList<TComplexShapeData> {
public:
  explicit TComplexShapeDataList(bool anOwnObjects = false)
      : Generics::TRefObjectList<TComplexShapeData>(anOwnObjects) {}

  TComplexShapeData* GetItem(int32_t anIndex) const { return Items(anIndex); }
  bool IsEqual(const TComplexShapeDataList& anOther) const;
  // The union of the shapes' contour bounds; False (aBounds untouched) when none has any.
  bool TryGetBounds(TDRect& aBounds) const;
  // Appends the converted shapes.
  void ToShapeDataList(TShapeDataList& aList) const;
  // Replaces the items by those of aSource.
  void AssignItems(const TComplexShapeDataList& aSource);

  void LoadFromStream(TStream& aStream);
  void LoadFromStream(TStream& aStream, uint16_t aVersion);
  void LoadCurrentFromStream(TStream& aStream);
  // More than 32767 shapes raise EWriteError before anything is written.
  void SaveToStream(TStream& aStream) const;
};

// A map object made of complex shapes; Bounds are stored as given.
class TComplexMapObjectData : public TRefObject {
public:
  TComplexMapObjectData() = default;

  TComplexShapeDataList& Shapes() { return FShapes; }
  const TComplexShapeDataList& Shapes() const { return FShapes; }

  // A new map object with ID, Bounds and the converted shapes.
  TRef<TMapObjectData> ToMapObjectData() const;
  void FromMapObjectData(const TMapObjectData* aMapObjectData);
  void UnPack();
  // ID, Bounds (corners within 1e-12) and the shapes.
  bool IsEqual(const TComplexMapObjectData* anOther) const;
  // The union of the shapes' contour bounds, or (0, 0, 0, 0) and False.
  bool TryCalcBounds(TDRect& aBounds) const;
  TDRect CalcBounds() const;

  // Normalises Bounds after reading.
  void LoadFromStream(TStream& aStream);
  // aNormalize False keeps Bounds as read.
  void LoadFromStream(TStream& aStream, uint16_t aVersion, bool aNormalize);
  void SaveToStream(TStream& aStream) const;

  TBinId ID;
  TDRect Bounds{0, 0, 0, 0};

private:
  TComplexShapeDataList FShapes;
};

// A list of complex map objects, holding a reference to each.
class TComplexMapObjectDataList : public Generics::TRefObjectList<TComplexMapObjectData> {
public:
  explicit TComplexMapObjectDataList(bool anOwnObjects = false)
      : Generics::TRefObjectList<TComplexMapObjectData>(anOwnObjects) {}

  TComplexMapObjectData* GetItem(int32_t anIndex) const { return Items(anIndex); }
  void SetItem(int32_t anIndex, TComplexMapObjectData* anObject) { SetItems(anIndex, anObject); }
  bool FindIndex(const TBinId& anID, int32_t& anIndex) const;
  TComplexMapObjectData* Find(const TBinId& anID) const;
  bool IsEqual(const TComplexMapObjectDataList& anOther) const;
};

// A container of complex map objects.
class TComplexSectorData : public TRefObject {
public:
  TComplexSectorData() = default;

  TComplexMapObjectDataList& MapObjects() { return FMapObjects; }
  const TComplexMapObjectDataList& MapObjects() const { return FMapObjects; }

  // Empties aSectorData and adds the converted objects.
  void ToSectorData(TSectorData* aSectorData) const;
  void FromSectorData(const TSectorData* aSectorData);
  void UnPack();
  bool IsEqual(const TComplexSectorData* anOther) const;
  // False for an empty sector, else the union of the objects' stored Bounds.
  bool TryGetBounds(TDRect& aBounds) const;

  // Empties the sector, then adds the objects one by one: a failing object raises with
  // "Загружено <read> из <count>\n\r" before its message, and the objects read before it stay. The
  // DataVersion word is the record's while it is read and is put back afterwards, also on failure.
  // aNormalize False keeps the objects' Bounds as read.
  void LoadFromStream(TStream& aStream, bool aNormalize = true);
  // False instead of an exception; the objects read before the failure stay.
  bool TryLoadFromStream(TStream& aStream);
  // More than 32767 objects raise EWriteError before anything is written.
  void SaveToStream(TStream& aStream) const;

private:
  TComplexMapObjectDataList FMapObjects;
};
