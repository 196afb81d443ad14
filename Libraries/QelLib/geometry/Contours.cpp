/*
 * Stores contours as lists of parts, each part a ring or line of vertices with per-vertex
 * convexity, kept in a TDVertexArray whose vector length is the capacity and whose FCount is the
 * number of vertices in use. Every mutating method of TContourPart calls Changed, which clears
 * both the cached bounds flag and the normalized flag; only Offset and Assign carry them over,
 * because they keep the cache consistent. TContour owns its parts through TContourPartList and
 * builds its measures by combining per-part results. The stream form copies raw vertex bytes, so
 * loading checks remaining bytes before sizing storage.
 */
#include "Libraries/QelLib/geometry/Contours.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Libraries/QelLib/foundation/ArrayUtils.h"
#include "Libraries/QelLib/geometry/Geometry.Arcs.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"

// Vertices are streamed as their in-memory bytes.
static_assert(std::endian::native == std::endian::little, "the stream form is little-endian");

namespace {

// One (X, Y) pair in the point stream form.
constexpr int32_t PointBytes = 2 * sizeof(double);
// The in-memory size of TDVertex, so the vertex stream form matches the struct layout byte for
// byte.
constexpr int32_t VertexBytes = sizeof(TDVertex);
// Closed byte and vertex count: the least a part takes in a stream.
constexpr int32_t PartHeaderBytes = 1 + 4;

// The contour's sizes are Int32 in the stream and in the list.
int32_t CheckedGrowth(int32_t aCount, int32_t anExtra) {
  // Guards the sum against passing INT32_MAX; for example, a count of INT32_MAX - 1 with 2 more
  // fails here instead of wrapping negative.
  QEL_ASSERT(anExtra <= INT32_MAX - aCount, "Vertex array capacity overflow");
  return aCount + anExtra;
}

} // namespace

void TDVertexArray::SetCapacity(int32_t aCapacity) {
  // Clamped so that vertices in use are never cut off.
  if (aCapacity < FCount) aCapacity = FCount;
  FItems.resize(static_cast<size_t>(aCapacity));
}

void TDVertexArray::Reserve(int32_t aCount) {
  const int32_t needed = CheckedGrowth(FCount, aCount);
  // Grows to exactly the count needed, with no doubling. For example, count 10, capacity 12 and 5
  // more give capacity 15, while 1 more leaves the capacity at 12.
  if (needed >= Capacity()) FItems.resize(static_cast<size_t>(needed));
}

void TDVertexArray::Clear(int32_t aCapacity) {
  FCount = 0;
  FItems.clear();
  // The old storage is dropped before resizing; a negative capacity is treated as 0.
  FItems.resize(static_cast<size_t>(std::max(aCapacity, 0)));
}

int32_t TDVertexArray::Add(const TDVertex& aVertex) {
  const int32_t n = CheckedGrowth(FCount, 1);
  // When the new count reaches the capacity, the capacity becomes twice the new count. For
  // example, count 4 and capacity 5 give n = 5, so the capacity becomes 10; after each Add the
  // capacity stays above the count.
  if (n >= Capacity()) FItems.resize(static_cast<size_t>(n) * 2);
  FItems[static_cast<size_t>(FCount)] = aVertex;
  return FCount++;
}

void TDVertexArray::Insert(int32_t anIndex, const TDVertex& aVertex) {
  // Inserting at the count is an append; the index check below accepts only indexes below the
  // count.
  if (anIndex == FCount) {
    Add(aVertex);
    return;
  }
  // The unsigned cast turns a negative index into a huge value, so the same bound check rejects
  // it.
  CheckArrayIndexHigh(static_cast<uint32_t>(anIndex), FCount);
  const int32_t n = CheckedGrowth(FCount, 1);
  if (n >= Capacity()) FItems.resize(static_cast<size_t>(n) * 2);
  // Growth happens first so the slot at FCount exists; the tail then moves one place right.
  std::copy_backward(FItems.begin() + anIndex, FItems.begin() + FCount, FItems.begin() + FCount + 1);
  FItems[static_cast<size_t>(anIndex)] = aVertex;
  ++FCount;
}

void TDVertexArray::Delete(int32_t anIndex) {
  CheckArrayIndexHigh(static_cast<uint32_t>(anIndex), FCount);
  // The tail moves one place left; the capacity stays, and the old last slot keeps a stale copy
  // outside the count.
  std::copy(FItems.begin() + anIndex + 1, FItems.begin() + FCount, FItems.begin() + anIndex);
  --FCount;
}

TDVertex& TDVertexArray::Item(int32_t anIndex) {
  return FItems[CheckArrayIndexHigh(static_cast<uint32_t>(anIndex), FCount)];
}

const TDVertex& TDVertexArray::Item(int32_t anIndex) const {
  return FItems[CheckArrayIndexHigh(static_cast<uint32_t>(anIndex), FCount)];
}

void TDistanceInfo::Reset() {
  Valid = false;
  // -1 marks a result with no nearest point.
  Distance = -1.0;
}

void TDistanceInfo::Set(const TDPoint& aFromPoint, const TDPoint& aNearestPoint) {
  FromPoint = aFromPoint;
  NearestPoint = aNearestPoint;
  Valid = true;
  Distance = PointDistance(aFromPoint, aNearestPoint);
}

// TContourPart

void TContourPart::Clear(int32_t aCapacity) {
  // Changed drops the bounds cache and the normalized flag, so later queries recompute them.
  FVertexes.Clear(aCapacity);
  FClosed = false;
  Changed();
}

void TContourPart::SetCapacity(int32_t aCapacity) { FVertexes.SetCapacity(aCapacity); }

int32_t TContourPart::AddVertex(const TDPoint& aPoint, double aConvexity) {
  return AddContourVertex({aPoint.X, aPoint.Y, aConvexity});
}

int32_t TContourPart::AddVertex(double aX, double aY, double aConvexity) {
  return AddContourVertex({aX, aY, aConvexity});
}

int32_t TContourPart::AddContourVertex(const TDVertex& aVertex) {
  const int32_t index = FVertexes.Add(aVertex);
  Changed();
  return index;
}

void TContourPart::AddPointsFromMemory(const TDPoint* aPoints, int32_t aCount) {
  if (aCount <= 0) return;
  FVertexes.Reserve(aCount);
  // Writes straight into the reserved slots past FCount, then raises the count once at the end.
  TDVertex* dst = FVertexes.FItems.data() + FVertexes.FCount;
  for (int32_t i = 0; i < aCount; ++i) dst[i] = {aPoints[i].X, aPoints[i].Y, 0};
  FVertexes.FCount += aCount;
  Changed();
}

void TContourPart::AddPointsFromStream(TStream& aStream, int32_t aCount) {
  if (aCount <= 0) return;
  // The stream length is checked before any allocation, so a count the stream cannot back
  // allocates nothing.
  TStreamEx::CheckRemaining(aStream, static_cast<int64_t>(aCount) * PointBytes);
  FVertexes.Reserve(aCount);
  TDVertex* dst = FVertexes.FItems.data() + FVertexes.FCount;
  Changed();
  for (int32_t i = 0; i < aCount; ++i) {
    double xy[2];
    aStream.ReadBuffer(xy, PointBytes);
    dst[i] = {xy[0], xy[1], 0};
    // The count grows per point, so a read that fails midway keeps the points read so far.
    ++FVertexes.FCount;
  }
}

void TContourPart::AddVertexesFromMemory(const TDVertex* aVertexes, int32_t aCount) {
  if (aCount <= 0) return;
  FVertexes.Reserve(aCount);
  // Raw copy of TDVertex records into the reserved slots.
  std::memcpy(FVertexes.FItems.data() + FVertexes.FCount, aVertexes, static_cast<size_t>(aCount) * VertexBytes);
  FVertexes.FCount += aCount;
  Changed();
}

void TContourPart::AddVertexesFromStream(TStream& aStream, int32_t aCount) {
  if (aCount <= 0) return;
  TStreamEx::CheckRemaining(aStream, static_cast<int64_t>(aCount) * VertexBytes);
  FVertexes.Reserve(aCount);
  Changed();
  // Reads directly into storage; the count is raised only after the whole block is read, so a
  // failed read adds no vertices.
  aStream.ReadBuffer(FVertexes.FItems.data() + FVertexes.FCount, static_cast<int64_t>(aCount) * VertexBytes);
  FVertexes.FCount += aCount;
}

int32_t TContourPart::InsertVertex(int32_t anIndex, const TDPoint& aPoint, double aConvexity) {
  if (anIndex == -1) anIndex = FVertexes.FCount;
  FVertexes.Insert(anIndex, {aPoint.X, aPoint.Y, aConvexity});
  Changed();
  return anIndex;
}

int32_t TContourPart::InsertVertex(int32_t anIndex, const TDVertex& aVertex) {
  FVertexes.Insert(anIndex == -1 ? FVertexes.FCount : anIndex, aVertex);
  Changed();
  // Returns anIndex unchanged, so -1 comes back as -1 even though the vertex is appended.
  return anIndex;
}

void TContourPart::DeleteVertex(int32_t anIndex) {
  FVertexes.Delete(anIndex);
  Changed();
}

void TContourPart::SetClosed(bool aValue) {
  FClosed = aValue;
  Changed();
}

void TContourPart::SetVertex(int32_t anIndex, const TDVertex& aVertex) {
  FVertexes.Item(anIndex) = aVertex;
  Changed();
}

void TContourPart::SetVertex(int32_t anIndex, double aX, double aY) { SetVertex(anIndex, TDVertex{aX, aY, 0}); }

TDPoint TContourPart::Point(int32_t anIndex) const {
  const TDVertex& v = FVertexes.Item(anIndex);
  return {v.X, v.Y};
}

void TContourPart::SetPoint(int32_t anIndex, const TDPoint& aPoint) {
  TDVertex& v = FVertexes.Item(anIndex);
  v.X = aPoint.X;
  v.Y = aPoint.Y;
  Changed();
}

void TContourPart::SetConvexity(int32_t anIndex, double aConvexity) {
  FVertexes.Item(anIndex).Convexity = aConvexity;
  Changed();
}

TDEdge TContourPart::Edge(int32_t anIndex) const {
  const TDVertex& a = FVertexes.Item(anIndex);
  int32_t end = anIndex + 1;
  // Only the last edge of a ring wraps to vertex 0. For an open part the last index + 1 equals the
  // count, and Item rejects it. In a 3-vertex ring, edge 2 runs from vertex 2 to vertex 0 with
  // vertex 0's convexity.
  if (end == FVertexes.FCount && FClosed) end = 0;
  const TDVertex& b = FVertexes.Item(end);
  return {{a.X, a.Y}, {b.X, b.Y}, b.Convexity};
}

void TContourPart::SetEdge(int32_t anIndex, const TDEdge& anEdge) {
  int32_t end = anIndex + 1;
  if (end == FVertexes.FCount && FClosed) end = 0;
  TDVertex& b = FVertexes.Item(end);
  TDVertex& a = FVertexes.Item(anIndex);
  a.X = anEdge.P1.X;
  a.Y = anEdge.P1.Y;
  // The end vertex is overwritten whole, point and convexity, because the edge's convexity is
  // stored there.
  b = {anEdge.P2.X, anEdge.P2.Y, anEdge.Convexity};
  Changed();
}

void TContourPart::Assign(const TContourPart& aContourPart) {
  if (&aContourPart == this) return;
  const auto& src = aContourPart.FVertexes;
  // Copies only the vertices in use, so the copy's capacity equals its count; the bounds and flags
  // stay valid because the geometry is identical.
  FVertexes.FItems.assign(src.FItems.begin(), src.FItems.begin() + src.FCount);
  FVertexes.FCount = src.FCount;
  FClosed = aContourPart.FClosed;
  FBounds = aContourPart.FBounds;
  FFlags = aContourPart.FFlags;
}

void TContourPart::Offset(const TDPoint& aDelta) {
  TDVertex* v = FVertexes.FItems.data();
  for (int32_t i = 0; i < FVertexes.FCount; ++i) {
    v[i].X += aDelta.X;
    v[i].Y += aDelta.Y;
  }
  // Changed is not called: moving the cached bounds by the same delta keeps the cache valid, and
  // the normalized flag survives.
  if (FFlags.Contains(cfBoundsCalculated)) DRectOffset(FBounds, aDelta.X, aDelta.Y);
}

void TContourPart::Visit(const TDVertexVisitorMethod& aVisitor, void* aData) const {
  if (!aVisitor) return;
  bool terminate = false;
  for (int32_t i = 0; i < FVertexes.FCount && !terminate; ++i) aVisitor(i, FVertexes.FItems[i], aData, terminate);
}

int32_t TContourPart::CalcPointCount(const TVertexPredicate& aVertexPredicate) const {
  if (!aVertexPredicate) return FVertexes.FCount;
  int32_t n = 0;
  for (int32_t i = 0; i < FVertexes.FCount; ++i)
    if (aVertexPredicate(FVertexes.FItems[i])) ++n;
  return n;
}

bool TContourPart::GetBounds(TDRect& aBounds) const {
  if (FFlags.Contains(cfBoundsCalculated)) {
    aBounds = FBounds;
    return true;
  }
  if (FVertexes.FCount == 0) return false;
  // Starting from vertex 0 covers a single-vertex line, which has no edges. The extended edge
  // bounds include arc bulges, and the result is cached in the mutable fields.
  TDRect r = DRectOfPoint(Point(0));
  const int32_t edges = EdgeCount();
  for (int32_t i = 0; i < edges; ++i) DRectUnion(r, ExtEdgeBounds(ExtEdgeFromEdge(Edge(i))));
  FBounds = r;
  FFlags.Include(cfBoundsCalculated);
  aBounds = r;
  return true;
}

double TContourPart::GetPerimeter() const {
  double sum = 0;
  const int32_t edges = EdgeCount();
  for (int32_t i = 0; i < edges; ++i) {
    const TDEdge e = Edge(i);
    // Zero-length edges are skipped, including the closing edge of a ring whose last vertex
    // repeats the first.
    if (!SamePoint(e.P1, e.P2)) sum += EdgeLength(ExtEdgeFromEdge(e));
  }
  return sum;
}

double TContourPart::GetSimpleSquare(bool aSigned) const {
  if (!FClosed) return 0;
  double sum = 0;
  const int32_t edges = EdgeCount();
  for (int32_t i = 0; i < edges; ++i) {
    const TDEdge e = Edge(i);
    if (!SamePoint(e.P1, e.P2)) sum += EdgeAreaTerm(ExtEdgeFromEdge(e));
  }
  // Orientation shows only in the signed form; a line returns 0 before any summing.
  return aSigned ? sum : std::fabs(sum);
}

double TContourPart::DistanceFromPoint(const TDPoint& aPoint) const {
  TDistanceInfo info;
  TryCalcDistanceFromPoint(aPoint, info);
  return info.Distance;
}

bool TContourPart::TryCalcDistanceFromPoint(const TDPoint& aPoint, TDistanceInfo& aInfo) const {
  aInfo.Reset();
  if (FVertexes.FCount == 0) return false;
  // A single vertex has no edge to measure, so the vertex itself is the nearest point.
  if (FVertexes.FCount == 1) {
    aInfo.Set(aPoint, Point(0));
    return true;
  }
  double best = 0;
  const int32_t edges = EdgeCount();
  for (int32_t i = 0; i < edges; ++i) {
    const TDEdge e = Edge(i);
    const double d = DistanceToEdge(aPoint, e.P1, e.P2, e.Convexity);
    // The strict comparison keeps the first edge on a tie.
    if (!aInfo.Valid || best > d) {
      aInfo.Set(aPoint, NearestPointOnEdge(aPoint, e.P1, e.P2, e.Convexity));
      best = d;
    }
  }
  return aInfo.Valid;
}

bool TContourPart::IsSame(const TContourPart* aContourPart, double anEpsilon) const {
  if (!aContourPart) return false;
  if (FClosed != aContourPart->FClosed || FVertexes.FCount != aContourPart->FVertexes.FCount) return false;
  for (int32_t i = 0; i < FVertexes.FCount; ++i) {
    const TDVertex& v = FVertexes.FItems[i];
    const TDVertex& w = aContourPart->FVertexes.FItems[i];
    // Written as not-less-than, so a NaN difference also counts as a mismatch.
    if (!SamePointTol({v.X, v.Y}, {w.X, w.Y}, anEpsilon) || !(std::fabs(v.Convexity - w.Convexity) < anEpsilon))
      return false;
  }
  return true;
}

void TContourPart::LoadFromStream(TStream& aStream) {
  const bool closed = TStreamEx::ReadBoolean(aStream);
  const int32_t n = TStreamEx::ReadInt32(aStream);
  // The part is cleared before a count the stream cannot back is refused; room only for what it can.
  Clear(static_cast<int32_t>(std::clamp<int64_t>(n, 0, aStream.Remaining() / VertexBytes)));
  TStreamEx::CheckRemaining(aStream, static_cast<int64_t>(n) * VertexBytes);
  AddVertexesFromStream(aStream, n);
  // Closed is set only after the vertices are read, so a failed load never leaves a closed part.
  FClosed = closed;
  Changed();
}

void TContourPart::SaveToStream(TStream& aStream) const {
  TStreamEx::WriteBoolean(aStream, FClosed);
  TStreamEx::WriteInt32(aStream, FVertexes.FCount);
  // Writes the vertices in use as raw bytes, the counterpart of AddVertexesFromStream.
  aStream.WriteBuffer(FVertexes.FItems.data(), static_cast<int64_t>(FVertexes.FCount) * VertexBytes);
}

// TContourPartList

TContourPart* TContourPartList::Add(TContourPart* aPart) {
  TRefObjectList::Add(aPart);
  return aPart;
}

TContourPart* TContourPartList::Insert(int32_t anIndex, TContourPart* aPart) {
  if (anIndex == -1)
    TRefObjectList::Add(aPart);
  else
    TRefObjectList::Insert(anIndex, aPart);
  return aPart;
}

// TContour

void TContour::SetCapacity(int32_t aCapacity) { FParts.SetCapacity(std::max(aCapacity, FParts.Count())); }

TContourPart* TContour::Add(TContourPart* aPart) { return FParts.Add(aPart); }

// The temporary holder lives until the end of the statement, so the new part is still held when
// the owning list takes it.
TContourPart* TContour::Add() { return FParts.Add(MakeRef<TContourPart>().Get()); }

TContourPart* TContour::Insert(int32_t anIndex, TContourPart* aPart) { return FParts.Insert(anIndex, aPart); }

TContourPart* TContour::Insert(int32_t anIndex) { return FParts.Insert(anIndex, MakeRef<TContourPart>().Get()); }

void TContour::Assign(const TContour* aContour) {
  // Without this check, Clear would dispose of the very parts about to be copied.
  if (aContour == this) return;
  Clear();
  AddFrom(aContour);
}

void TContour::AddFrom(const TContour* aContour) {
  if (!aContour) return;
  // Counted first, so that a contour can append copies of its own parts.
  const int32_t n = aContour->Count();
  SetCapacity(Count() + n);
  // Each copy goes through Assign, so cached bounds and flags travel with the vertices.
  for (int32_t i = 0; i < n; ++i) Add()->Assign(*aContour->GetItem(i));
}

bool TContour::IsEmpty(bool anExactly) const {
  if (anExactly) return Count() == 0;
  for (int32_t i = 0; i < Count(); ++i)
    if (GetItem(i)->VertexCount() > 0) return false;
  return true;
}

bool TContour::IsNullOrEmpty(const TContour* aContour, bool anExactly) {
  return !aContour || aContour->IsEmpty(anExactly);
}

bool TContour::HasArea() const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TContourPart* p = GetItem(i);
    // A ring needs at least 2 vertices to count as having area.
    if (p->Closed() && p->VertexCount() >= 2) return true;
  }
  return false;
}

int32_t TContour::GetVertexCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < Count(); ++i) n += GetItem(i)->VertexCount();
  return n;
}

int32_t TContour::CalcPointCount(const TVertexPredicate& aVertexPredicate) const {
  int32_t n = 0;
  for (int32_t i = 0; i < Count(); ++i) n += GetItem(i)->CalcPointCount(aVertexPredicate);
  return n;
}

bool TContour::GetBounds(TDRect& aBounds) const {
  bool found = false;
  TDRect r;
  DRectClear(r);
  for (int32_t i = 0; i < Count(); ++i) {
    TDRect b;
    if (GetItem(i)->GetBounds(b)) {
      DRectUnion(r, b);
      found = true;
    }
  }
  // aBounds is left untouched when no part has vertices.
  if (found) aBounds = r;
  return found;
}

double TContour::GetSimpleSquare() const {
  double sum = 0;
  // Signed areas are summed, so rings of opposite orientation cancel. For example, -100 and +30
  // give |-70| = 70; two rings with the same orientation add up instead.
  for (int32_t i = 0; i < Count(); ++i) sum += GetItem(i)->GetSimpleSquare(true);
  return std::fabs(sum);
}

double TContour::GetPerimeter() const {
  double sum = 0;
  for (int32_t i = 0; i < Count(); ++i) sum += GetItem(i)->GetPerimeter();
  return sum;
}

double TContour::DistanceFromPoint(const TDPoint& aPoint) const {
  TDistanceInfo info;
  TryCalcDistanceFromPoint(aPoint, info);
  return info.Distance;
}

bool TContour::TryCalcDistanceFromPoint(const TDPoint& aPoint, TDistanceInfo& aInfo) const {
  aInfo.Reset();
  for (int32_t i = 0; i < Count(); ++i) {
    TDistanceInfo part;
    // The strict comparison keeps the earlier part on a tie; empty parts are skipped.
    if (GetItem(i)->TryCalcDistanceFromPoint(aPoint, part) && (!aInfo.Valid || part.Distance < aInfo.Distance))
      aInfo = part;
  }
  return aInfo.Valid;
}

bool TContour::IsSame(const TContour* aContour, double anEpsilon) const {
  if (!aContour || Count() != aContour->Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!GetItem(i)->IsSame(aContour->GetItem(i), anEpsilon)) return false;
  return true;
}

bool TContour::IsNormalized(bool aClosedOnly) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TContourPart* p = GetItem(i);
    // An empty contour counts as normalized.
    if ((!aClosedOnly || p->Closed()) && !p->Flags().Contains(cfNormalized)) return false;
  }
  return true;
}

void TContour::Offset(const TDPoint& aDelta) {
  for (int32_t i = 0; i < Count(); ++i) GetItem(i)->Offset(aDelta);
}

void TContour::LoadFromStream(TStream& aStream) {
  Clear();
  const int32_t count = TStreamEx::ReadInt32(aStream);
  TStreamEx::CheckRemaining(aStream, std::min(count, 0)); // a negative count is a read error
  // Room only for the parts the bytes left can hold: a count the stream cannot back allocates nothing,
  // and the parts it does hold are read until the stream ends.
  SetCapacity(static_cast<int32_t>(std::min<int64_t>(count, aStream.Remaining() / PartHeaderBytes)));
  for (int32_t i = 0; i < count; ++i) {
    // A part joins the contour only once it is read whole; the parts before a short read stay.
    TRef<TContourPart> part = MakeRef<TContourPart>();
    part->LoadFromStream(aStream);
    // Added only after LoadFromStream returns, so a part that fails to load is never added.
    Add(part.Get());
  }
}

void TContour::SaveToStream(TStream& aStream) const {
  TStreamEx::WriteInt32(aStream, Count());
  // The count written first is what LoadFromStream reads to size the loop.
  for (int32_t i = 0; i < Count(); ++i) GetItem(i)->SaveToStream(aStream);
}

// TContourPartEdgeIterator

bool TContourPartEdgeIterator::Init(TContourPart* aPart, double aTolerance) {
  Part = aPart;
  // A negative tolerance is raised to 0. Index starts at -1 so the first MoveNext lands on edge 0.
  Tolerance = std::max(aTolerance, 0.0);
  Index = -1;
  return MoveNext();
}

bool TContourPartEdgeIterator::MoveNext() {
  if (Eof()) return false;
  do {
    ++Index;
  } while (!Eof() && EdgeIsPointLike(Part->Edge(Index), Tolerance));
  if (Eof()) return false;
  // Edge is refreshed only when a valid edge is found, so after Eof it still holds the last edge
  // returned.
  Edge = Part->Edge(Index);
  return true;
}
