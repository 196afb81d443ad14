#pragma once
// Plain point sequences without convexity: a growable point array, points carrying an integer each that
// sort by X or Y, and the point list object (polyline or polygon) with simple measures and its
// versioned stream form.

#include <cstdint>
#include <vector>

#include "Libraries/QelLib/foundation/ArrayUtils.h"
#include "Libraries/QelLib/geometry/Geometry.h"

class TStream;

// Growable array of points; a full array doubles its capacity (2 when it was 0).
class TDPointArray : public TTypedArray<TDPoint> {
public:
  // Copies the source's points and count.
  void Assign(const TDPointArray& aSource);
  // Inserts before anIndex; -1 or the count appends.
  void Insert(int32_t anIndex, const TDPoint& aPoint);
  void Delete(int32_t anIndex);
  // The last point; fails on an empty array.
  const TDPoint& Last() const { return GetItem(FCount - 1); }
  void SetItem(int32_t anIndex, const TDPoint& aPoint);
};

// Points with an integer each, sortable by X or by Y.
class TDPointWithDataArray {
public:
  // Both arrays get aCapacity slots; the count becomes 0.
  void Init(int32_t aCapacity);
  // The new point's data is whatever its slot holds; set it with SetData.
  int32_t Add(const TDPoint& aPoint);
  const TDPoint& GetPoint(int32_t anIndex) const;
  int32_t GetData(int32_t anIndex) const;
  void SetData(int32_t anIndex, int32_t aValue);
  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return static_cast<int32_t>(FPoints.size()); }
  // Ascending by X (respectively Y), each point's data moving with it; the order of equal keys is not
  // defined. NaN keys sort last.
  void SortByX();
  void SortByY();

private:
  void SortBy(double TDPoint::*aKey);

  std::vector<TDPoint> FPoints; // its length is the capacity
  std::vector<int32_t> FData;   // always as long as FPoints
  int32_t FCount = 0;
};

// A polyline, or a polygon when Closed. Edge i runs from point i to point i + 1; the closing edge of a
// closed list (number count - 1) runs from the last point to point 0.
class TDPointList : public TObject {
public:
  // The stream form counts the points in a signed 16-bit number.
  static constexpr int32_t kMaxStreamCount = 32767;

  TDPointList() = default;

  int32_t Count() const { return FItems.GetCount(); }
  const TDPoint& GetPoint(int32_t anIndex) const { return FItems.GetItem(anIndex); }
  void SetPoint(int32_t anIndex, const TDPoint& aValue) { FItems.SetItem(anIndex, aValue); }
  const TDPointArray& Items() const { return FItems; }

  void AddPoint(const TDPoint& aPoint) { FItems.Add(aPoint); }
  void AddPoints(const TDPointList& aPointList);
  void InsertPoint(int32_t anIndex, const TDPoint& aPoint) { FItems.Insert(anIndex, aPoint); }
  void DeletePoint(int32_t anIndex) { FItems.Delete(anIndex); }
  // Removes the points; Closed stays.
  void Clear() { FItems.Init(0); }
  // Points and Closed.
  void Assign(const TDPointList& aSrc);
  // Points only.
  void AssignPoints(const TDPointArray& aSrc) { FItems.Assign(aSrc); }

  // Int16 count, count x (X, Y) Doubles, then the Closed byte, which only a data version above 256
  // reads. A negative count or a short stream raises EReadError: a negative count leaves the list as it
  // was, missing points leave it empty with Closed as it was, a missing Closed byte leaves it False.
  void LoadFromStream(TStream& aStream, int32_t aDataVersion);
  // More than kMaxStreamCount points raise EWriteError before anything is written.
  void SaveToStream(TStream& aStream) const;

  // False for an empty list.
  bool GetBounds(TDRect& aBounds) const;
  // Signed area over the ring of all points, whatever Closed says; negative for counter-clockwise order.
  double GetSquare() const;
  // Whether a closed list of at least 3 points holds the point: the parity of the edges that the
  // horizontal line through it meets left of it, at or above their lower end and below their upper end.
  bool ContainsPoint(const TDPoint& aPoint) const;
  // The first edge that passes within aDistance of the point, or -1.
  int32_t EdgeAtPoint(const TDPoint& aPoint, double aDistance) const;
  // -1 for -1 and past the open ends.
  int32_t GetPrevIndex(int32_t anIndex) const;
  int32_t GetNextIndex(int32_t anIndex) const;
  // Removes repeated consecutive points, keeping the last of each run (and, for a closed list, a last
  // point equal to point 0 is removed).
  void DeleteSingularSegments();
  // Same count and every point the same (SamePoint); Closed is not compared.
  bool IsEqual(const TDPointList& aComparedDPointList) const;

  bool Closed = false;

private:
  TDPointArray FItems;
};
