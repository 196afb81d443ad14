/*
 * Implements the point containers declared with it. TDPointArray inserts and deletes by shifting
 * points inside its spare capacity. TDPointWithDataArray keeps two parallel vectors, grows both by
 * doubling and sorts them together through an index permutation. TDPointList wraps a TDPointArray
 * with the Closed flag and builds its stream form, bounds, signed area, containment, edge hit test
 * and neighbour indices on it, counting the closing edge count - 1 only where Closed says so.
 */
#include "Libraries/QelLib/geometry/Geometry.PointLists.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Libraries/QelLib/geometry/Geometry.Affine.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"

// TDPointArray

void TDPointArray::Assign(const TDPointArray& aSource) {
  // The whole buffer is copied, so spare slots past the count come along too.
  FItems = aSource.FItems;
  FCount = aSource.FCount;
}

void TDPointArray::Insert(int32_t anIndex, const TDPoint& aPoint) {
  if (anIndex == -1 || anIndex == FCount) {
    Add(aPoint);
    return;
  }
  CheckArrayIndex(anIndex, FCount);
  // The shift below writes to slot FCount, so a full array must grow first.
  if (FCount == Capacity()) Grow();
  // The ranges overlap with the target to the right, so the copy runs from the back; with count 3
  // and index 1, points 1 and 2 move to slots 2 and 3.
  std::copy_backward(FItems.begin() + anIndex, FItems.begin() + FCount, FItems.begin() + FCount + 1);
  FItems[static_cast<size_t>(anIndex)] = aPoint;
  ++FCount;
}

void TDPointArray::Delete(int32_t anIndex) {
  CheckArrayIndex(anIndex, FCount);
  // Shifting left over an overlap is correct front to back; the old last slot keeps its stale
  // point beyond the new count.
  std::copy(FItems.begin() + anIndex + 1, FItems.begin() + FCount, FItems.begin() + anIndex);
  --FCount;
}

void TDPointArray::SetItem(int32_t anIndex, const TDPoint& aPoint) {
  FItems[static_cast<size_t>(CheckArrayIndex(anIndex, FCount))] = aPoint;
}

// TDPointWithDataArray

void TDPointWithDataArray::Init(int32_t aCapacity) {
  // A negative capacity is treated as 0.
  const size_t capacity = static_cast<size_t>(std::max(aCapacity, 0));
  FPoints.assign(capacity, TDPoint{0, 0});
  FData.assign(capacity, 0);
  FCount = 0;
}

int32_t TDPointWithDataArray::Add(const TDPoint& aPoint) {
  if (FCount == Capacity()) {
    // Keeps the doubled capacity within int32.
    QEL_ASSERT(FCount <= INT32_MAX / 2, "Array capacity overflow");
    // Capacity 0 becomes 2, and 4 becomes 8.
    const size_t capacity = static_cast<size_t>(2 * std::max(FCount, 1));
    FPoints.resize(capacity, TDPoint{0, 0});
    FData.resize(capacity, 0);
  }
  FPoints[static_cast<size_t>(FCount)] = aPoint;
  // Returns the index the point was stored at.
  return FCount++;
}

const TDPoint& TDPointWithDataArray::GetPoint(int32_t anIndex) const {
  return FPoints[static_cast<size_t>(CheckArrayIndex(anIndex, FCount))];
}

int32_t TDPointWithDataArray::GetData(int32_t anIndex) const {
  return FData[static_cast<size_t>(CheckArrayIndex(anIndex, FCount))];
}

void TDPointWithDataArray::SetData(int32_t anIndex, int32_t aValue) {
  FData[static_cast<size_t>(CheckArrayIndex(anIndex, FCount))] = aValue;
}

void TDPointWithDataArray::SortByX() { SortBy(&TDPoint::X); }

void TDPointWithDataArray::SortByY() { SortBy(&TDPoint::Y); }

void TDPointWithDataArray::SortBy(double TDPoint::*aKey) {
  // The sort orders indices, not points, so that each point's data can be moved with it
  // afterwards.
  std::vector<int32_t> order(static_cast<size_t>(FCount));
  std::iota(order.begin(), order.end(), 0);
  // A strict order even with NaN keys (those sort last), as the sort requires.
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const double ka = FPoints[static_cast<size_t>(a)].*aKey;
    const double kb = FPoints[static_cast<size_t>(b)].*aKey;
    if (std::isnan(ka)) return false;
    return std::isnan(kb) || ka < kb;
  });
  // Only the first FCount slots are filled from the permutation; spare slots are reset to zero
  // points and zero data.
  std::vector<TDPoint> points(FPoints.size(), TDPoint{0, 0});
  std::vector<int32_t> data(FData.size(), 0);
  for (size_t i = 0; i < order.size(); ++i) {
    points[i] = FPoints[static_cast<size_t>(order[i])];
    data[i] = FData[static_cast<size_t>(order[i])];
  }
  FPoints.swap(points);
  FData.swap(data);
}

// TDPointList

void TDPointList::AddPoints(const TDPointList& aPointList) {
  const int32_t count = aPointList.Count();
  for (int32_t i = 0; i < count; ++i)
    FItems.Add(aPointList.GetPoint(i));
}

void TDPointList::Assign(const TDPointList& aSrc) {
  FItems.Assign(aSrc.FItems);
  Closed = aSrc.Closed;
}

void TDPointList::LoadFromStream(TStream& aStream, int32_t aDataVersion) {
  constexpr int64_t PointBytes = 16;
  const int16_t count = TStreamEx::ReadInt16(aStream);
  // Once the count is read the points are reset, so a short stream leaves the list empty; a negative
  // count holds no points.
  FItems.Init(count);
  // All point bytes are checked for before any point is read.
  TStreamEx::CheckRemaining(aStream, std::max<int64_t>(count, 0) * PointBytes);
  for (int16_t i = 0; i < count; ++i) {
    const double x = TStreamEx::ReadDouble(aStream);
    const double y = TStreamEx::ReadDouble(aStream);
    FItems.Add({x, y});
  }
  Closed = false;
  // Older data versions carry no Closed byte.
  if (aDataVersion > 256) Closed = TStreamEx::ReadBoolean(aStream);
}

void TDPointList::SaveToStream(TStream& aStream) const {
  const int32_t count = Count();
  if (count > kMaxStreamCount)
    throw EWriteError(
        Format("Stream write error: a point list holds at most %d points, not %d", {kMaxStreamCount, count}));
  // The check above keeps the count within the signed 16-bit field.
  TStreamEx::WriteInt16(aStream, static_cast<int16_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const TDPoint& p = GetPoint(i);
    TStreamEx::WriteDouble(aStream, p.X);
    TStreamEx::WriteDouble(aStream, p.Y);
  }
  TStreamEx::WriteBoolean(aStream, Closed);
}

bool TDPointList::GetBounds(TDRect& aBounds) const {
  const int32_t count = Count();
  if (count == 0) return false;
  // Starts from the first point's degenerate rectangle and widens it point by point.
  TDRect r = DRectOfPoint(GetPoint(0));
  for (int32_t i = 1; i < count; ++i)
    DRectIncludePoint(r, GetPoint(i));
  aBounds = r;
  return true;
}

double TDPointList::GetSquare() const {
  const int32_t count = Count();
  if (count < 3) return 0;
  double s = 0;
  for (int32_t i = 0; i + 1 < count; ++i) {
    const TDPoint& p = GetPoint(i);
    const TDPoint& q = GetPoint(i + 1);
    // Trapezoid sum. For the square (0,0),(1,0),(1,1),(0,1), only edge (1,1)→(0,1) gives a nonzero
    // term, (0-1)(1+1)/2 = -1, so this counter-clockwise order yields -1.
    s = s + (q.X - p.X) * (q.Y + p.Y) / 2;
  }
  const TDPoint& first = GetPoint(0);
  const TDPoint& last = GetPoint(count - 1);
  // The closing term is always added, so an open list is measured as if closed.
  return s + (first.X - last.X) * (first.Y + last.Y) / 2;
}

// The edge counts when the line crosses it at or above its lower end and below its upper end: a
// vertex on the line is counted once for the two edges that meet there when the boundary passes
// through it, and twice or not at all when the boundary only touches the line there.
bool TDPointList::ContainsPoint(const TDPoint& aPoint) const {
  const int32_t count = Count();
  if (count < 3 || !Closed) return false;
  auto crosses = [&](const TDPoint& a, const TDPoint& b) {
    // Horizontal edges never count, nor does an edge whose second end is the tested point.
    if (SamePoint(aPoint, b) || a.Y == b.Y) return false;
    const TDPoint& lower = a.Y < b.Y ? a : b;
    const TDPoint& upper = a.Y < b.Y ? b : a;
    if (aPoint.Y < lower.Y || aPoint.Y >= upper.Y) return false;
    // X where the edge meets the horizontal line through the point. For the unit square and (0.5,
    // 0.5), the left edge gives 0 and counts and the right edge gives 1 and does not, so the point
    // is inside.
    const double x = lower.X + (aPoint.Y - lower.Y) / (upper.Y - lower.Y) * (upper.X - lower.X);
    return x <= aPoint.X;
  };
  bool inside = false;
  for (int32_t i = 1; i < count; ++i)
    if (crosses(GetPoint(i - 1), GetPoint(i))) inside = !inside;
  if (crosses(GetPoint(count - 1), GetPoint(0))) inside = !inside;
  return inside;
}

int32_t TDPointList::EdgeAtPoint(const TDPoint& aPoint, double aDistance) const {
  const int32_t count = Count();
  if (count < 2) return -1;
  auto near = [&](const TDPoint& a, const TDPoint& b) {
    // A zero-length edge is tested as a plain distance to its point.
    if (SamePoint(a, b)) return PointDistance(aPoint, a) < aDistance;
    TCoordSys frame;
    frame.InitPoints(a, b);
    const TDPoint p = frame.WorldToLocal(aPoint);
    // The local X is used as the position along the edge and Y as the offset from it; both ends
    // are widened by aDistance.
    return std::fabs(p.Y) < aDistance && p.X >= -aDistance && p.X <= PointDistance(a, b) + aDistance;
  };
  for (int32_t i = 0; i + 1 < count; ++i)
    if (near(GetPoint(i), GetPoint(i + 1))) return i;
  // The closing edge is only tested for a closed list.
  if (Closed && near(GetPoint(count - 1), GetPoint(0))) return count - 1;
  return -1;
}

int32_t TDPointList::GetPrevIndex(int32_t anIndex) const {
  if (anIndex == -1) return -1;
  if (anIndex > 0) return anIndex - 1;
  // Index 0 wraps to the last point only in a closed list.
  return Closed ? Count() - 1 : -1;
}

int32_t TDPointList::GetNextIndex(int32_t anIndex) const {
  if (anIndex == -1) return -1;
  if (anIndex < Count() - 1) return anIndex + 1;
  return Closed ? 0 : -1;
}

void TDPointList::DeleteSingularSegments() {
  const int32_t count = Count();
  if (count == 0) return;
  // In a closed list the walk starts from point 0, so a last point equal to it is dropped, and it
  // stops at 1, so point 0 stays.
  TDPoint reference = Closed ? GetPoint(0) : GetPoint(count - 1);
  for (int32_t i = Closed ? count - 1 : count - 2; i >= (Closed ? 1 : 0); --i) {
    const TDPoint p = GetPoint(i);
    // Walking backwards leaves the lower indices still to visit unchanged by the delete. For the
    // open list [A, A, B], the reference becomes A at index 1 and index 0 is deleted, giving [A,
    // B].
    if (SamePoint(p, reference))
      FItems.Delete(i);
    else
      reference = p;
  }
}

bool TDPointList::IsEqual(const TDPointList& aComparedDPointList) const {
  const int32_t count = Count();
  if (count != aComparedDPointList.Count()) return false;
  for (int32_t i = 0; i < count; ++i)
    if (!SamePoint(GetPoint(i), aComparedDPointList.GetPoint(i))) return false;
  return true;
}
