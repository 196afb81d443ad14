/*
 * Builds network edges from extended edges, choosing the straight or arc class, and keeps both
 * ends' edge lists in step through Link and UnLink. Neighbour lookup goes through vertices of
 * degree two, so a chain can be walked until it reaches a branch or an open end. Per-contour bit
 * masks are merged when edges coincide. Length is computed lazily, and an arc's left and right
 * points also take the circle's extreme points into account.
 */
#include "Libraries/QelLib/topology/TopoNets.Edges.h"

#include <algorithm>

#include "Libraries/QelLib/geometry/Geometry.ArcExt.h"

// The stable sort keeps the input order of vertices that compare equal along the edge. The
// extended edge is taken once, so every comparison uses the same arc parameters.
void TEdgeSplitPoints::SortAlongEdge(const TTopoEdge& anEdge) {
  const TDExtEdge e = anEdge.ToDExtEdge();
  std::stable_sort(FVertexList.begin(), FVertexList.end(), [&](const TTopoVertex* a, const TTopoVertex* b) {
    return CompareAlongEdge(a->Point(), b->Point(), e) < 0;
  });
}

// Sorted by pointer value, so the order is not geometric. Two entries count as repeated only when
// they are the same vertex object, not when two vertices share a point.
void TEdgeSplitPoints::SortAndRemoveEqualVertex() {
  std::sort(FVertexList.begin(), FVertexList.end(), std::less<TTopoVertex*>());
  FVertexList.erase(std::unique(FVertexList.begin(), FVertexList.end()), FVertexList.end());
}

std::unique_ptr<TTopoEdge> TTopoEdge::CreateTopoEdge(TTopoVertex* aV1, TTopoVertex* aV2,
                                                     const TDExtEdge& anEdge) {
  std::unique_ptr<TTopoEdge> result;
  // Uses the same threshold TAbstractEdge uses for FIsArc, so the class chosen here always agrees
  // with IsArc().
  if (std::fabs(anEdge.Convexity) <= StraightConvexityEpsilon)
    result = std::make_unique<TSegmentTopoEdge>(aV1, aV2);
  else
    result = std::make_unique<TArcTopoEdge>(aV1, aV2, anEdge);
  // IsBelowPoint depends on these bounds.
  result->SetBounds(ExtEdgeBounds(anEdge));
  return result;
}

// An edge whose two ends are the same vertex is added to that vertex's list twice. UnLink then
// removes it twice, one entry per call.
void TTopoEdge::Link() {
  P1()->LinkEdge(this);
  P2()->LinkEdge(this);
}

void TTopoEdge::UnLink() {
  P1()->UnlinkEdge(this);
  P2()->UnlinkEdge(this);
}

namespace {

// Returns null unless the vertex has exactly two edges, so a walk stops at branches and open ends.
TTopoEdge* OtherEdgeAt(const TTopoVertex* aVertex, const TTopoEdge* anEdge) {
  if (aVertex->EdgeCount() != 2) return nullptr;
  return aVertex->GetEdge(0) == anEdge ? aVertex->GetEdge(1) : aVertex->GetEdge(0);
}

} // namespace

// Next follows P2 and Prev follows P1, so the result depends on the edge's current direction,
// which Invert swaps.
TTopoEdge* TTopoEdge::GetNextEdge() const {
  return OtherEdgeAt(P2(), this);
}

TTopoEdge* TTopoEdge::GetPrevEdge() const {
  return OtherEdgeAt(P1(), this);
}

// Orients the edge so aVertex becomes its first point (SetStopTo: its last point) with a single
// Invert. The Invert also negates the convexity and the sweep.
void TTopoEdge::SetStartFrom(const TTopoVertex* aVertex) {
  if (FP1 != aVertex) Invert();
}

void TTopoEdge::SetStopTo(const TTopoVertex* aVertex) {
  if (FP2 != aVertex) Invert();
}

// The mask is ORed into both vertices and the edge and is never cleared here. One closed call and
// one open call for the same contour leave both its FIsClosed and FIsNotClosed bits set.
void TTopoEdge::SetContourInfo(uint32_t aContourMask, bool aClosed) {
  P1()->SetContoursMask(aContourMask);
  P2()->SetContoursMask(aContourMask);
  FContours.Or(aContourMask);
  if (aClosed)
    FIsClosed.Or(aContourMask);
  else
    FIsNotClosed.Or(aContourMask);
}

// Copies the five masks only; data, length, links and split points are left alone.
void TTopoEdge::AssignContoursInfo(const TTopoEdge& aSrc) {
  FContours = aSrc.FContours;
  FIsIgnores = aSrc.FIsIgnores;
  FIsRights = aSrc.FIsRights;
  FIsClosed = aSrc.FIsClosed;
  FIsNotClosed = aSrc.FIsNotClosed;
}

// Only contours that the other edge has and does not ignore are merged. For a shared contour the
// other edge has closed, the ignore flag toggles when this edge is also closed: two closed rings
// cancel out and a third restores it. Otherwise the flag takes the other edge's value, which is
// false here. Closed and not-closed flags are ORed together. A new contour copies every flag,
// including the right flag; a shared contour leaves the right flag unchanged.
void TTopoEdge::MergeContourInfo(const TTopoEdge& aTopoEdge) {
  for (int32_t i = 0; i < 32; ++i) {
    if (!aTopoEdge.IsEdgeOfContour(i)) continue;
    if (Contours(i)) {
      if (aTopoEdge.IsClosedPart(i))
        FIsIgnores.SetItem(i, IsClosedPart(i) ? !IsIgnores(i) : aTopoEdge.IsIgnores(i));
      FIsClosed.SetItem(i, IsClosedPart(i) || aTopoEdge.IsClosedPart(i));
      FIsNotClosed.SetItem(i, IsNotClosedPart(i) || aTopoEdge.IsNotClosedPart(i));
    } else {
      FContours.SetItem(i, true);
      FIsIgnores.SetItem(i, aTopoEdge.IsIgnores(i));
      FIsRights.SetItem(i, aTopoEdge.IsRight(i));
      FIsClosed.SetItem(i, aTopoEdge.IsClosedPart(i));
      FIsNotClosed.SetItem(i, aTopoEdge.IsNotClosedPart(i));
    }
  }
}

// Keeps contours that are present and not ignored. FContours 0b1011 with FIsIgnores 0b0010 gives
// bits 0 and 3, which are then limited to [aLow, aHigh].
void TTopoEdge::GetEdgeContoursInRange(int32_t aLow, int32_t aHigh, TIntArray& aResult) const {
  TBitMask32 mask;
  mask.Assign(FContours.FMask & ~FIsIgnores.FMask);
  mask.GetBitIndexesInRange(aLow, aHigh, aResult);
}

// A negative FLength means the length has not been computed yet. Nothing in this file resets it
// once it is set.
double TTopoEdge::GetLength() {
  if (FLength < 0) FLength = CalcLength();
  return FLength;
}

// The chord length; TArcTopoEdge replaces it with |sweep| times radius.
double TTopoEdge::CalcLength() const {
  return PointDistance(FP1->Point(), FP2->Point());
}

// When both X values are equal, this and GetRightPoint both return the second point.
TDPoint TTopoEdge::GetLeftPoint() const {
  return FP1->Point().X < FP2->Point().X ? FP1->Point() : FP2->Point();
}

TDPoint TTopoEdge::GetRightPoint() const {
  return FP1->Point().X > FP2->Point().X ? FP1->Point() : FP2->Point();
}

bool TTopoEdge::IsEndOfEdge(const TDPoint& aPoint, double anEpsilon) const {
  return SamePointTol(aPoint, FP1->Point(), anEpsilon) || SamePointTol(aPoint, FP2->Point(), anEpsilon);
}

// Created on first use and owned by the edge; ClearSplitPoints frees it.
TEdgeSplitPoints& TTopoEdge::EnsureSplitPoints() {
  if (!FSplitPoints) FSplitPoints = std::make_unique<TEdgeSplitPoints>();
  return *FSplitPoints;
}

// FOriginalArc keeps the arc as it was given; Invert changes FDelta but not this copy.
TArcTopoEdge::TArcTopoEdge(TTopoVertex* P1, TTopoVertex* P2, const TDExtEdge& anArc)
    : TTopoEdge(P1, anArc.Convexity, P2), FRadius(anArc.Radius), FDelta(anArc.Sweep), FCenter(anArc.Center),
      FOriginalArc(anArc) {}

// Built from the current vertex points and the stored centre, sweep and radius instead of the base
// class's cached FExt.
TDExtEdge TArcTopoEdge::ToDExtEdge() const {
  return ExtEdgeMake(FP1->Point(), FP2->Point(), FC, FCenter, FDelta, FRadius);
}

// The base Invert negates only FExt's sweep, so FDelta, which ToDExtEdge reads, is negated here.
void TArcTopoEdge::Invert() {
  TTopoEdge::Invert();
  if (!std::isnan(FDelta)) FDelta = -FDelta;
}

// The arc's extreme point can lie left of both ends, for example when the arc bulges left. The
// smaller X wins, and on a tie the end point is kept.
TDPoint TArcTopoEdge::GetLeftPoint() const {
  TDPoint result = TTopoEdge::GetLeftPoint();
  const TDPoint extreme = TDExtEdgeEx::GetLeftPoint(ToDExtEdge());
  if (extreme.X < result.X) result = extreme;
  return result;
}

TDPoint TArcTopoEdge::GetRightPoint() const {
  TDPoint result = TTopoEdge::GetRightPoint();
  const TDPoint extreme = TDExtEdgeEx::GetRightPoint(ToDExtEdge());
  if (extreme.X > result.X) result = extreme;
  return result;
}
