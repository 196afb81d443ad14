/*
 * Implements the vertex stream format and the edge geometry used by the sweep line. Each edge
 * caches its extended arc form when it is built. It can tell which of its ends comes first in (X,
 * then Y) order, give its height at a given X, and find where it meets a small circle about one
 * end. IsBelowPoint uses FBounds, which the constructor leaves at zero, so SetBounds must be
 * called first.
 */
#include "Libraries/QelLib/topology/TopoNets.AbstractEdges.h"

#include <cmath>

#include "Libraries/QelLib/geometry/Geometry.Intersection.h"
#include "platform/rtl/Classes.h"

void TAbstractVertex::SaveToStream(TStream& aStream) const {
  aStream.WriteBuffer(&FPoint.X, sizeof(double));
  aStream.WriteBuffer(&FPoint.Y, sizeof(double));
}

void TAbstractVertex::ReadFromStream(TStream& /*aStream*/) {}

// Lexicographic order with exact comparisons and no tolerance: (1, 5) against (1, 2) gives 1,
// since X ties and 5 > 2.
int CompareVertexPoints(const TDPoint& P, const TDPoint& Q) {
  if (P.X < Q.X) return -1;
  if (P.X > Q.X) return 1;
  if (P.Y < Q.Y) return -1;
  if (P.Y > Q.Y) return 1;
  return 0;
}

// The edge is an arc only when |convexity| exceeds StraightConvexityEpsilon. FExt is computed once
// from the points the vertices have at this moment.
TAbstractEdge::TAbstractEdge(TAbstractVertex* P1, double aConvexity, TAbstractVertex* P2)
    : FBounds{0, 0, 0, 0}, FC(aConvexity), FIsArc(std::fabs(aConvexity) > StraightConvexityEpsilon), FP1(P1),
      FP2(P2), FExt(MakeExtEdge(P1->Point(), P2->Point(), aConvexity)) {}

// Takes the ends and convexity from the current vertices and FC, but keeps the cached centre,
// radius and sweep.
TDExtEdge TAbstractEdge::ToDExtEdge() const {
  TDExtEdge e = FExt;
  e.P1 = FP1->Point();
  e.P2 = FP2->Point();
  e.Convexity = FC;
  return e;
}

// Inverts both the vertex pointers and the cached extended edge, so the two keep the same
// direction. A NaN sweep is left as it is.
void TAbstractEdge::Invert() {
  std::swap(FP1, FP2);
  FC = -FC;
  std::swap(FExt.P1, FExt.P2);
  FExt.Convexity = -FExt.Convexity;
  if (!std::isnan(FExt.Sweep)) FExt.Sweep = -FExt.Sweep;
}

// Compares the far end with the event vertex itself; an equal point counts as left.
bool TAbstractEdge::IsLeftEdge(const TAbstractVertex* anEvent) const {
  return CompareVertexPoints(GetSecondVertex(anEvent)->Point(), anEvent->Point()) <= 0;
}

// A straight edge, or an arc without a positive radius, gives the point at distance aRadius along
// the chord. For example, from (0,0) towards (4,0) with radius 1 the result is (1,0). A
// zero-length edge returns the far end. For an arc, the first point EdgeCircle reports is taken,
// or the far end when there is none.
TDPoint TAbstractEdge::IntersectEdgeWithCircle(const TAbstractVertex* aCenter, double aRadius) const {
  const TDPoint v = aCenter->Point();
  const TDPoint other = GetSecondVertex(aCenter)->Point();
  if (!FIsArc || FExt.Radius <= 0) {
    const double d = PointDistance(v, other);
    if (d <= 0) return other;
    return {v.X + (other.X - v.X) * aRadius / d, v.Y + (other.Y - v.Y) * aRadius / d};
  }
  TGeometry g;
  g.Init(GeometryEpsilon);
  const TIntersectionResult r = EdgeCircle(g, ToDEdge(), DCircleMake(v, aRadius));
  if (r == irPoint || r == irTouch) return g.P1;
  return other;
}

// For a straight edge, Y is interpolated on the line through both ends, and a vertical edge gives
// its top Y. The code does not check that X lies within the edge's span.
bool TAbstractEdge::TryEdgeIntersectY(double& anIntersectPointY, double anEpsilon, double X) const {
  const TDPoint p1 = FP1->Point();
  const TDPoint p2 = FP2->Point();
  if (!FIsArc || FExt.Radius <= 0) {
    if (p1.X == p2.X)
      anIntersectPointY = std::max(p1.Y, p2.Y);
    else
      anIntersectPointY = p1.Y + (p2.Y - p1.Y) * (X - p1.X) / (p2.X - p1.X);
    return true;
  }
  // The vertical line at X meets the circle at Center.Y ± h. The upper point is used when it lies
  // in the sweep from p1, otherwise the lower one. With centre (0,0), r 5 and X 3, h is 4, so the
  // result is 4 or -4. At or beyond the radius the centre's Y is returned.
  const double dx = std::fabs(FExt.Center.X - X);
  const double r = FExt.Radius;
  if (r > dx) {
    const double h = std::sqrt(r * r - dx * dx);
    const TDPoint upper{X, FExt.Center.Y + h};
    if (PointInSweep(anEpsilon, DCircleMake(FExt.Center, r), p1, upper, FExt.Sweep))
      anIntersectPointY = upper.Y;
    else
      anIntersectPointY = FExt.Center.Y - h;
  } else {
    anIntersectPointY = FExt.Center.Y;
  }
  return true;
}

// Above the bounds the edge is below the point; under them it is not. Otherwise the point is
// compared with the edge's Y at its X. An equal Y counts as not below, so FindSweepIndex stops at
// an edge that passes through the point.
bool TAbstractEdge::IsBelowPoint(const TDPoint& aPoint, double anEpsilon) const {
  if (aPoint.Y > FBounds.Y2) return true;
  if (aPoint.Y < FBounds.Y1) return false;
  double y;
  TryEdgeIntersectY(y, anEpsilon, aPoint.X);
  return aPoint.Y > y;
}
