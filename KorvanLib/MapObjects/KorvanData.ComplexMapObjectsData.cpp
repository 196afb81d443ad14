/*
 * Reads and writes the compact binary form of map objects whose shape contours are command paths,
 * and converts them to and from the ordinary shape, object and sector model. A sector's
 * LoadFromStream reads an optional magic word and a data version, then its objects. Each object
 * reads its id, its bounds and its shape list, and each shape reads its contour and its style id.
 * The version read at the top is passed down the whole chain and picks the older layouts. Saving
 * writes the magic, the version, then 16-bit counts, contours and fixed-size id fields. The sector
 * and object conversions build their new lists before they replace the held items.
 */
#include "KorvanLib/MapObjects/KorvanData.ComplexMapObjectsData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "KorvanLib/Model/GisTypes.h"
#include "KorvanLib/Serial/DataVersions.h"
#include "KorvanLib/Serial/StreamPoints.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "Libraries/QelLib/geometry/Complex.Queries.h"
#include "Libraries/QelLib/geometry/Contours.h"
#include "Libraries/QelLib/geometry/ContoursAndComplex.h"
#include "Libraries/QelLib/geometry/Geometry.Affine.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtils.h"

namespace {

using stream_points::PlainRead;
using stream_points::ReadRect;
using stream_points::WriteRect;

// Counts are written as signed 16-bit words, so 32767 is the largest count that WriteCount and the
// sector's SaveToStream accept.
constexpr int32_t kMaxRecordCount = 32767;
constexpr uint16_t kVersionFlaggedClose = 257;   // polylines carry their closed byte from here on
constexpr uint16_t kVersionNoBoundsTail = 261;   // objects lose 16 trailing bytes, rectangles their record
// An id field is one length byte followed by room for the longest id text, so every field has the
// same size whatever the id's length.
constexpr size_t kTIDFieldSize = 1 + TID::kMaxLength;

// A plain read takes what the stream holds, zeros for the rest.
TBinId ReadTIDField(TStream& aStream, bool aPlain) {
  // Zero-initialised so that a plain read stopping short leaves the unread bytes as zeros.
  uint8_t field[kTIDFieldSize] = {};
  if (aPlain)
    aStream.Read(field, sizeof(field));
  else
    aStream.ReadBuffer(field, sizeof(field));
  // The length byte must fit the text part of the field; a larger one would make the string below
  // reach past the end of field.
  if (field[0] > TID::kMaxLength) {
    throw EComplexStreamError(Format("Invalid identifier length: %d", {static_cast<int>(field[0])}));
  }
  // Only the first field[0] text bytes are taken and the padding after them is ignored; e.g.
  // length 3 uses the bytes at indexes 1 to 3.
  return TIDToBinId(StrToTID(std::string(reinterpret_cast<const char*>(field + 1), field[0])));
}

void WriteTIDField(TStream& aStream, const TBinId& anID) {
  // The text goes in with its length in the first byte and zero padding after it, matching the
  // fixed size ReadTIDField expects.
  const std::string text = BinIdToStr(anID);
  QEL_ASSERT(text.size() <= TID::kMaxLength, "id text longer than its field");
  uint8_t field[kTIDFieldSize] = {};
  field[0] = static_cast<uint8_t>(text.size());
  std::memcpy(field + 1, text.data(), text.size());
  aStream.WriteBuffer(field, sizeof(field));
}

void WriteCount(TStream& aStream, int32_t aCount) {
  // Raising before the cast keeps a larger count from wrapping into a negative int16.
  if (aCount > kMaxRecordCount) throw EWriteError(Format("Too many records to write: %d", {aCount}));
  TStreamEx::WriteInt16(aStream, static_cast<int16_t>(aCount));
}

// The older contour kinds are plain reads: what the stream no longer holds reads as zeros. A negative
// point count reads no point.
TDPoint PlainPoint(TStream& aStream) {
  return PlainRead<TDPoint>(aStream, TDPoint{0, 0});
}

void ReadPolyContour(TStream& aStream, int16_t aKind, uint16_t aVersion, TComplexContour& aContour) {
  // A negative stored count is clamped to zero so no point is read; BeginUpdate reserves one extra
  // slot for a possible close command.
  const int32_t count = std::max<int32_t>(PlainRead<int16_t>(aStream, 0), 0);
  aContour.BeginUpdate(count + 1);
  for (int32_t i = 0; i < count; ++i)
    aContour.AddLineTo(PlainPoint(aStream));
  // Before version 257 a polygon is closed and a polyline is open by kind. From 257 on, a byte
  // follows the points and any nonzero value closes. E.g. a version-250 polygon of 3 points gives
  // three line commands and a closing line.
  const bool closed =
      aVersion < kVersionFlaggedClose ? aKind == cskPolygon : PlainRead<uint8_t>(aStream, 0) != 0;
  if (closed) aContour.AddCloseByLine();
  aContour.EndUpdate();
}

void ReadRectangleContour(TStream& aStream, uint16_t aVersion, TComplexContour& aContour) {
  TComplexContour frame;
  // From version 261 the rectangle is stored as a command-path contour. Earlier records hold an
  // origin, a scale, an int16 that is read and dropped, an angle and a local rectangle, from which
  // the frame is built as the origin plus three scaled corners.
  if (aVersion >= kVersionNoBoundsTail) {
    frame.LoadFromStream(aStream, aVersion);
  } else {
    const TDPoint origin = PlainPoint(aStream);
    const double scale = PlainRead<double>(aStream, 0);
    PlainRead<int16_t>(aStream, 0);
    const double angle = PlainRead<double>(aStream, 0);
    const TDRect r = PlainRead<TDRect>(aStream, TDRect{0, 0, 0, 0});
    TCoordSys sys;
    sys.InitAngle(origin, angle);
    frame.BeginUpdate(4);
    frame.AddMoveTo(origin);
    frame.AddMoveTo(sys.LocalToWorld(TDPoint{r.X1 * scale, r.Y1 * scale}));
    frame.AddMoveTo(sys.LocalToWorld(TDPoint{r.X2 * scale, r.Y1 * scale}));
    frame.AddMoveTo(sys.LocalToWorld(TDPoint{r.X1 * scale, r.Y2 * scale}));
    frame.EndUpdate();
  }
  // Only a four-point frame is rebuilt as a closed rectangle; a frame with any other point count
  // is copied unchanged.
  if (frame.PointCount() != 4) {
    aContour.Assign(&frame);
    return;
  }
  // The first three of the four points; close commands among them are passed over.
  TDPoint p0, p1, p2;
  int32_t index;
  ComplexPointIterFirst(frame, index, p0);
  ComplexPointIterNext(frame, index, p1);
  ComplexPointIterNext(frame, index, p2);
  TCoordSys sys;
  // The fourth corner takes p1's local X and p2's local Y in the system InitPoints builds from p0
  // and p1. The contour then runs p2, that corner, p1, p0 and closes, which is the five commands
  // reserved.
  sys.InitPoints(p0, p1);
  aContour.BeginUpdate(5);
  aContour.AddMoveTo(p2);
  aContour.AddLineTo(sys.LocalToWorld(TDPoint{sys.LocalX(p1), sys.WorldToLocal(p2).Y}));
  aContour.AddLineTo(p1);
  aContour.AddLineTo(p0);
  aContour.AddCloseByLine();
  aContour.EndUpdate();
}

// Reads one contour of the given kind into the (clear) aContour.
void ReadShapeContour(TStream& aStream, int16_t aKind, uint16_t aVersion, TComplexContour& aContour) {
  switch (aKind) {
    case cskPolyline:
    case cskPolygon:
      ReadPolyContour(aStream, aKind, aVersion, aContour);
      break;
    case cskPoint:
      aContour.AddMoveTo(PlainPoint(aStream));
      break;
    case cskCircle: {
      const TDPoint c = PlainPoint(aStream);
      const double r = PlainRead<double>(aStream, 0);
      aContour.BeginUpdate(3);
      // The circle becomes a move to its leftmost point, an arc to its rightmost point and a
      // closing arc; e.g. centre (5, 0) with radius 2 gives (3, 0) and (7, 0).
      aContour.AddMoveTo(TDPoint{c.X - r, c.Y});
      aContour.AddArcTo(TDPoint{c.X + r, c.Y}, 1);
      aContour.AddCloseByArc(1);
      aContour.EndUpdate();
      break;
    }
    case cskComplex:
      // A command-path contour reads itself in its own stream form for this version.
      aContour.LoadFromStream(aStream, aVersion);
      break;
    case cskRectangle:
      ReadRectangleContour(aStream, aVersion, aContour);
      break;
    default:
      // A kind this reader does not know leaves the contour empty.
      break;
  }
}

// Reads a shape record into aShape: its contour (emptied first), then its style id, so a record that
// fails leaves what was read before the failure. aCurrent: the contour is in its current form whatever
// aVersion says.
void ReadShapeInto(TComplexShapeData& aShape, TStream& aStream, uint16_t aVersion, bool aCurrent) {
  if (aCurrent) {
    // aCurrent skips the kind word and the version checks, and the contour reads as
    // CurrentDataVersion.
    aShape.Contour().LoadFromStream(aStream, CurrentDataVersion);
  } else {
    const int16_t kind =
        aVersion >= ComplexShapeVersionNoKind ? int16_t(cskComplex) : PlainRead<int16_t>(aStream, 0);
    // Cleared because the contour readers add commands to whatever the contour already holds.
    aShape.Contour().Clear();
    ReadShapeContour(aStream, kind, aVersion, aShape.Contour());
  }
  // The style id uses a plain read, unlike an object's id.
  aShape.StyleID = ReadTIDField(aStream, true);
}

TRef<TComplexShapeData> ReadShape(TStream& aStream, uint16_t aVersion, bool aCurrent) {
  TRef<TComplexShapeData> shape = MakeRef<TComplexShapeData>();
  ReadShapeInto(*shape, aStream, aVersion, aCurrent);
  return shape;
}

// The count is reserved first (a negative one raises the list's capacity error); the shapes are read until
// the bytes end.
void ReadShapes(TStream& aStream, uint16_t aVersion, bool aCurrent, TComplexShapeDataList& aList) {
  // This is a plain read, so a stream that ends here yields a count of 0 and an empty read.
  const int32_t count = PlainRead<int16_t>(aStream, 0);
  if (count < 0) ListError("List capacity out of bounds (%d)", count);
  aList.SetCapacity(count);
  // Each shape is appended once read, so a failure partway leaves the shapes already added.
  for (int32_t i = 0; i < count; ++i) aList.Add(ReadShape(aStream, aVersion, aCurrent).Get());
}

// Each field goes into anObject as it is read; the shapes are appended to those it holds.
void ReadMapObjectInto(TComplexMapObjectData& anObject, TStream& aStream, uint16_t aVersion, bool aNormalize) {
  // Unlike the plain reads, the object id goes through ReadBuffer.
  anObject.ID = ReadTIDField(aStream, false);
  anObject.Bounds = ReadRect(aStream);
  // Records before version 261 hold 16 more bytes after the bounds; they are read and dropped to
  // reach the shape count.
  if (aVersion < kVersionNoBoundsTail) {
    uint8_t skipped[16];
    aStream.ReadBuffer(skipped, sizeof(skipped));
  }
  // The shapes are appended to those the object already holds, because nothing clears FShapes
  // first.
  ReadShapes(aStream, aVersion, false, anObject.Shapes());
  // Normalising comes after the shapes, so a failure in the shapes leaves Bounds as read.
  if (aNormalize) DRectNormalize(anObject.Bounds);
}

TRef<TComplexMapObjectData> ReadMapObject(TStream& aStream, uint16_t aVersion, bool aNormalize) {
  TRef<TComplexMapObjectData> object = MakeRef<TComplexMapObjectData>();
  ReadMapObjectInto(*object, aStream, aVersion, aNormalize);
  return object;
}

// Exact equality is tested first so that equal infinities match; their difference would be NaN and
// fail the tolerance test.
bool SameCorner(double a, double b) { return a == b || std::fabs(a - b) <= 1e-12; }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TComplexShapeData

TRef<TShapeData> TComplexShapeData::ToShapeData() const {
  TRef<TShapeData> shape = MakeRef<TShapeData>();
  shape->FID.Assign(ID);
  shape->FStyleID.Assign(StyleID);
  // The contour is converted into the TContour that TShapeData's constructor created.
  ComplexToContour(&FContour, shape->FContour.Get());
  return shape;
}

void TComplexShapeData::FromShapeData(const TShapeData* aShapeData) {
  // The contour is converted into a local first, so a conversion that raises leaves ID, StyleID
  // and FContour with their old values.
  TComplexContour contour;
  ContourToComplex(aShapeData->FContour.Get(), &contour);
  ID = aShapeData->FID.ID;
  StyleID = aShapeData->FStyleID.ID;
  FContour.Assign(&contour);
}

bool TComplexShapeData::IsEqual(const TComplexShapeData* aShape) const {
  // A null aShape compares unequal.
  return aShape && ID == aShape->ID && StyleID == aShape->StyleID && FContour.IsEqual(&aShape->FContour);
}

// The layout is picked by the DataVersion word.
void TComplexShapeData::LoadFromStream(TStream& aStream) { LoadFromStream(aStream, DataVersion); }

void TComplexShapeData::LoadFromStream(TStream& aStream, uint16_t aVersion) {
  ReadShapeInto(*this, aStream, aVersion, false);
}

void TComplexShapeData::LoadCurrentFromStream(TStream& aStream) {
  ReadShapeInto(*this, aStream, CurrentDataVersion, true);
}

void TComplexShapeData::SaveToStream(TStream& aStream) const {
  // The contour is written first, then the fixed-size style id. ID is not written, so loading
  // leaves a shape's ID as it was.
  FContour.SaveToStream(aStream);
  WriteTIDField(aStream, StyleID);
}

// ---------------------------------------------------------------------------------------------------
// TComplexShapeDataList

bool TComplexShapeDataList::IsEqual(const TComplexShapeDataList& anOther) const {
  // Shapes are compared pairwise by index, so the same shapes in another order are unequal.
  if (Count() != anOther.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i) {
    if (!Items(i)->IsEqual(anOther.Items(i))) return false;
  }
  return true;
}

bool TComplexShapeDataList::TryGetBounds(TDRect& aBounds) const {
  TDRect result;
  // The union starts from a cleared rect, and only shapes whose GetBounds succeeds contribute to
  // it.
  DRectClear(result);
  bool found = false;
  for (const TComplexShapeData* shape : *this) {
    TDRect r;
    if (!GetBounds(shape->Contour(), r)) continue;
    DRectUnion(result, r);
    found = true;
  }
  if (found) aBounds = result;
  return found;
}

void TComplexShapeDataList::ToShapeDataList(TShapeDataList& aList) const {
  for (const TComplexShapeData* shape : *this) aList.Add(shape->ToShapeData().Get());
}

void TComplexShapeDataList::AssignItems(const TComplexShapeDataList& aSource) {
  // If aSource were this list, Clear would empty the source before anything could be copied.
  if (&aSource == this) return;
  Clear();
  SetCapacity(aSource.Count());
  for (TComplexShapeData* shape : aSource) Add(shape);
}

void TComplexShapeDataList::LoadFromStream(TStream& aStream) { LoadFromStream(aStream, DataVersion); }

void TComplexShapeDataList::LoadFromStream(TStream& aStream, uint16_t aVersion) {
  ReadShapes(aStream, aVersion, false, *this);
}

void TComplexShapeDataList::LoadCurrentFromStream(TStream& aStream) {
  ReadShapes(aStream, CurrentDataVersion, true, *this);
}

void TComplexShapeDataList::SaveToStream(TStream& aStream) const {
  // WriteCount raises for more than 32767 shapes before any shape is written.
  WriteCount(aStream, Count());
  for (const TComplexShapeData* shape : *this) shape->SaveToStream(aStream);
}

// ---------------------------------------------------------------------------------------------------
// TComplexMapObjectData

TRef<TMapObjectData> TComplexMapObjectData::ToMapObjectData() const {
  TRef<TMapObjectData> object = MakeRef<TMapObjectData>();
  object->FID.Assign(ID);
  object->FBounds = Bounds;
  FShapes.ToShapeDataList(object->FShapes);
  return object;
}

void TComplexMapObjectData::FromMapObjectData(const TMapObjectData* aMapObjectData) {
  // The converted shapes are collected apart, so a conversion that raises leaves ID, Bounds and
  // FShapes unchanged.
  TComplexShapeDataList shapes;
  for (const TShapeData* source : aMapObjectData->FShapes) {
    TRef<TComplexShapeData> shape = MakeRef<TComplexShapeData>();
    shape->FromShapeData(source);
    shapes.Add(shape.Get());
  }
  ID = aMapObjectData->FID.ID;
  Bounds = aMapObjectData->FBounds;
  FShapes.AssignItems(shapes);
}

void TComplexMapObjectData::UnPack() {
  for (TComplexShapeData* shape : FShapes) shape->UnPack();
}

bool TComplexMapObjectData::IsEqual(const TComplexMapObjectData* anOther) const {
  // Compares ID, then each bounds corner with SameCorner, then the shapes in order.
  return anOther && ID == anOther->ID && SameCorner(Bounds.X1, anOther->Bounds.X1) &&
         SameCorner(Bounds.Y1, anOther->Bounds.Y1) && SameCorner(Bounds.X2, anOther->Bounds.X2) &&
         SameCorner(Bounds.Y2, anOther->Bounds.Y2) && FShapes.IsEqual(anOther->FShapes);
}

bool TComplexMapObjectData::TryCalcBounds(TDRect& aBounds) const {
  if (FShapes.TryGetBounds(aBounds)) return true;
  // A failed calculation still leaves a defined result, the zero rect.
  aBounds = TDRect{0, 0, 0, 0};
  return false;
}

TDRect TComplexMapObjectData::CalcBounds() const {
  TDRect r;
  // The flag is ignored; an object without contour bounds yields (0, 0, 0, 0).
  TryCalcBounds(r);
  return r;
}

void TComplexMapObjectData::LoadFromStream(TStream& aStream) { LoadFromStream(aStream, DataVersion, true); }

void TComplexMapObjectData::LoadFromStream(TStream& aStream, uint16_t aVersion, bool aNormalize) {
  ReadMapObjectInto(*this, aStream, aVersion, aNormalize);
}

void TComplexMapObjectData::SaveToStream(TStream& aStream) const {
  // Writes the id, the bounds and the shapes, without the 16-byte tail that old layouts carried.
  WriteTIDField(aStream, ID);
  WriteRect(aStream, Bounds);
  FShapes.SaveToStream(aStream);
}

// ---------------------------------------------------------------------------------------------------
// TComplexMapObjectDataList

bool TComplexMapObjectDataList::FindIndex(const TBinId& anID, int32_t& anIndex) const {
  // This is a linear search for the first match; anIndex is left untouched when nothing matches.
  for (int32_t i = 0; i < Count(); ++i) {
    if (Items(i)->ID == anID) {
      anIndex = i;
      return true;
    }
  }
  return false;
}

TComplexMapObjectData* TComplexMapObjectDataList::Find(const TBinId& anID) const {
  int32_t index;
  return FindIndex(anID, index) ? Items(index) : nullptr;
}

bool TComplexMapObjectDataList::IsEqual(const TComplexMapObjectDataList& anOther) const {
  if (Count() != anOther.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i) {
    if (!Items(i)->IsEqual(anOther.Items(i))) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------
// TComplexSectorData

void TComplexSectorData::ToSectorData(TSectorData* aSectorData) const {
  TMapObjectDataList objects;
  // All objects are converted before aSectorData is cleared, so a conversion that raises leaves it
  // as it was.
  for (const TComplexMapObjectData* object : FMapObjects) objects.Add(object->ToMapObjectData().Get());
  aSectorData->Clear();
  for (TMapObjectData* object : objects) aSectorData->Add(object);
}

void TComplexSectorData::FromSectorData(const TSectorData* aSectorData) {
  // The new objects are built in a separate list before FMapObjects is cleared, so a failing
  // conversion keeps the old objects.
  TComplexMapObjectDataList objects;
  for (const TMapObjectData* source : aSectorData->FMapObjects) {
    TRef<TComplexMapObjectData> object = MakeRef<TComplexMapObjectData>();
    object->FromMapObjectData(source);
    objects.Add(object.Get());
  }
  FMapObjects.Clear();
  for (TComplexMapObjectData* object : objects) FMapObjects.Add(object);
}

void TComplexSectorData::UnPack() {
  for (TComplexMapObjectData* object : FMapObjects) object->UnPack();
}

bool TComplexSectorData::IsEqual(const TComplexSectorData* anOther) const {
  return anOther && FMapObjects.IsEqual(anOther->FMapObjects);
}

bool TComplexSectorData::TryGetBounds(TDRect& aBounds) const {
  // An empty sector returns False with aBounds untouched; otherwise the union uses the objects'
  // stored Bounds, not their contours.
  if (FMapObjects.IsEmpty()) return false;
  TDRect result;
  DRectClear(result);
  for (const TComplexMapObjectData* object : FMapObjects) DRectUnion(result, object->Bounds);
  aBounds = result;
  return true;
}

void TComplexSectorData::LoadFromStream(TStream& aStream, bool aNormalize) {
  // Cleared first so the loaded objects replace, rather than join, those held.
  FMapObjects.Clear();
  TDataVersionKeeper keeper;
  uint16_t version = OldestDataVersion;
  const int64_t start = aStream.Position();
  // The first word is compared as unsigned with the magic; on a match a version word follows it.
  if (static_cast<uint16_t>(TStreamEx::ReadInt16(aStream)) == ComplexSectorMagic) {
    version = ReadDataVersion(aStream);
  } else {
    // A record without its magic is the oldest layout and begins where this one began.
    aStream.SetPosition(start);
  }
  // The one-argument LoadFromStream methods read DataVersion, so setting it here makes them use
  // this record's layout.
  DataVersion = version;
  // A negative count reads no object.
  const int32_t count = TStreamEx::ReadInt16(aStream);
  // Capacity is reserved only for a positive count.
  if (count > 0) FMapObjects.SetCapacity(count);
  for (int32_t i = 0; i < count; ++i) {
    try {
      FMapObjects.Add(ReadMapObject(aStream, version, aNormalize).Get());
    } catch (Exception& e) {
      // The message gets the number of objects already read and the total count in front of it.
      // The bare throw rethrows the same exception with its type kept, and the objects read so far
      // stay.
      e.SetMessage(Format("Загружено %d из %d", {i, count}) + "\n\r" + e.Message());
      throw;
    }
  }
}

bool TComplexSectorData::TryLoadFromStream(TStream& aStream) {
  try {
    // aNormalize takes its default, so every object's Bounds are normalised.
    LoadFromStream(aStream);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void TComplexSectorData::SaveToStream(TStream& aStream) const {
  // Checked before the magic is written, so an oversized sector writes nothing at all.
  if (FMapObjects.Count() > kMaxRecordCount) {
    throw EWriteError(Format("Too many records to write: %d", {FMapObjects.Count()}));
  }
  TStreamEx::WriteInt16(aStream, static_cast<int16_t>(ComplexSectorMagic));
  WriteDataVersion(aStream);
  WriteCount(aStream, FMapObjects.Count());
  for (const TComplexMapObjectData* object : FMapObjects) object->SaveToStream(aStream);
}
