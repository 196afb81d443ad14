/*
 * Counts crossings of a ray from a point with segment and arc edges, and flags points that lie on
 * an edge. TGeometryEx intersects an edge with a horizontal ray and keeps the found points and
 * their relation to the edge ends in FP1/FP2 and FRelationP1/FRelationP2. It answers vertical rays
 * by swapping X and Y around the horizontal code. TIntersectCounter asks its intersector which
 * side of the ray's line each edge end lies on and how many hits fall on the ray, then turns these
 * into 0 or 1 per edge, splitting wide arcs in halves. Each intersection call overwrites the found
 * points of the last one.
 */
#include "Libraries/QelLib/topology/TopoNet.IntersectCounters.h"

#include <cmath>
#include <utility>

namespace {

int SignOf(double x) {
  return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

} // namespace

TGeometryEx::TGeometryEx(double anEpsilon) : FEpsilon(anEpsilon) {
  FGeometry.Init(anEpsilon);
}

// aP1 is tested first, so on an edge shorter than FEpsilon a hit near both ends is tagged as the
// begin point.
TEdgePointRelation TGeometryEx::RelationTo(const TDPoint& aFound, const TDPoint& aP1,
                                           const TDPoint& aP2) const {
  if (SamePointTol(aFound, aP1, FEpsilon)) return epBeginPoint;
  if (SamePointTol(aFound, aP2, FEpsilon)) return epEndPoint;
  return epPoint;
}

// aCount says what was found: 1 is one point in FP1, 2 is two separate points in FP1 and FP2, and
// 3 is an overlap from FP1 to FP2 along the ray's line. The result is how many of them lie on the
// ray, or aCount when the whole overlap does.
int TGeometryEx::RayFilter(int aCount, const TDPoint& aPoint) {
  if (aCount == 1) return OnRay(FP1, aPoint) ? 1 : 0;
  if (aCount < 2) return 0;
  const bool on1 = OnRay(FP1, aPoint);
  const bool on2 = OnRay(FP2, aPoint);
  if (on1 && on2) return aCount;
  if (!on1 && !on2) return 0;
  // Moves the point that lies on the ray, with its relation, into FP1, so callers can read a
  // single hit from FP1.
  if (!on1) {
    std::swap(FP1, FP2);
    std::swap(FRelationP1, FRelationP2);
  }
  // Two separate points with only one on the ray count as one hit. So does an overlap that touches
  // the ray only at its start.
  if (aCount == 2 || SamePointTol(FP1, aPoint, FEpsilon)) return 1;
  // An overlap reaching across the ray start: it starts at the ray start.
  FP2 = aPoint;
  FRelationP2 = epPoint;
  return aCount;
}

int TGeometryEx::IntersectSegmentHorizontalRay(const TDPoint& aP1, const TDPoint& aP2,
                                               const TDPoint& aPoint) {
  const double eps = FEpsilon;
  const double y = aPoint.Y;
  // A segment level with the ray within eps can only overlap it. If either end is off the line by
  // more than eps, it misses.
  if (std::fabs(aP1.Y - aP2.Y) <= eps) {
    if (std::fabs(aP1.Y - y) > eps || std::fabs(aP2.Y - y) > eps) return 0;
    FP1 = aP1;
    FRelationP1 = epBeginPoint;
    FP2 = aP2;
    FRelationP2 = epEndPoint;
    return RayFilter(3, aPoint);
  }
  // Finds x on the segment's line at height y by linear interpolation; for example, P1 (0,0), P2
  // (4,2) and y 1 give x 2. The ends differ in Y by more than eps here, so the divisor is
  // non-zero.
  const double x = aP1.X + (aP2.X - aP1.X) * (y - aP1.Y) / (aP2.Y - aP1.Y);
  const TDPoint found{x, y};
  const TDRect bounds = DRectOfTwoPoints(aP1, aP2);
  // The hit must fall inside the segment's bounding box widened by eps on each side.
  if (x < bounds.X1 - eps || x > bounds.X2 + eps || y < bounds.Y1 - eps || y > bounds.Y2 + eps) return 0;
  FP1 = found;
  FRelationP1 = RelationTo(found, aP1, aP2);
  return RayFilter(1, aPoint);
}

// Finds where the line y = aPoint.Y meets the arc that starts at aP1 and sweeps aDelta around
// aCenter. It reports how many points lie on the line in aLineResult and returns how many of them
// lie on the ray.
int TGeometryEx::IntersectArcHorizontalRay(const TDPoint& aP1, const TDPoint& aP2, double /*aC*/,
                                           const TDPoint& aCenter, double aRadius, double aDelta,
                                           const TDPoint& aPoint, int& aLineResult) {
  const double eps = FEpsilon;
  const double y = aPoint.Y;
  const TDCircle circle = DCircleMake(aCenter, aRadius);
  // A zero sweep never matches, so a degenerate arc has no interior hits; its ends can still be
  // taken in the tangent case.
  auto onArc = [&](const TDPoint& P) { return aDelta != 0 && PointInSweep(eps, circle, aP1, P, aDelta); };
  TDPoint found[2];
  int count = 0;
  const double d = std::fabs(aCenter.Y - y);
  // When the line is tangent to the circle within eps, ends lying on the line are taken without a
  // sweep check. Only when neither end lies on the line is the tangent point tested against the
  // sweep.
  if (std::fabs(d - aRadius) <= eps) {
    const bool on1 = std::fabs(aP1.Y - y) <= eps;
    const bool on2 = std::fabs(aP2.Y - y) <= eps;
    if (on1) found[count++] = aP1;
    if (on2) found[count++] = aP2;
    if (count == 0 && onArc({aCenter.X, y})) found[count++] = {aCenter.X, y};
  } else if (d < aRadius) {
    // Half the chord length: for example, center (0,0), radius 5 and y 3 give d 3 and h 4, with
    // candidates (4,3) and (-4,3).
    const double h = std::sqrt(aRadius * aRadius - d * d);
    // A chord shorter than eps is treated as a single touching point, so it is not counted twice.
    if (2 * h <= eps) {
      if (onArc({aCenter.X, y})) found[count++] = {aCenter.X, y};
    } else {
      const TDPoint plus{aCenter.X + h, y};
      const TDPoint minus{aCenter.X - h, y};
      if (onArc(plus)) found[count++] = plus;
      if (onArc(minus)) found[count++] = minus;
    }
  }
  // The line count is taken before ray filtering; ArcIntersectCount uses both counts to tell
  // crossings from touches.
  aLineResult = count;
  if (count > 0) {
    FP1 = found[0];
    FRelationP1 = RelationTo(found[0], aP1, aP2);
  }
  if (count > 1) {
    FP2 = found[1];
    FRelationP2 = RelationTo(found[1], aP1, aP2);
  }
  return RayFilter(count, aPoint);
}

namespace {

TDPoint Exchanged(const TDPoint& P) {
  return {P.Y, P.X};
}

} // namespace

// Swaps the found points back to the caller's axes; their begin and end relations need no change.
void TGeometryEx::ExchangeFound() {
  FP1 = Exchanged(FP1);
  FP2 = Exchanged(FP2);
}

// Exchanging X and Y mirrors the plane: arcs turn the other way.
int TGeometryEx::IntersectSegmentVerticalRay(const TDPoint& aP1, const TDPoint& aP2, const TDPoint& aPoint) {
  const int result = IntersectSegmentHorizontalRay(Exchanged(aP1), Exchanged(aP2), Exchanged(aPoint));
  ExchangeFound();
  return result;
}

int TGeometryEx::IntersectArcVerticalRay(const TDPoint& aP1, const TDPoint& aP2, double aC,
                                         const TDPoint& aCenter, double aRadius, double aDelta,
                                         const TDPoint& aPoint, int& aLineResult) {
  const int result = IntersectArcHorizontalRay(Exchanged(aP1), Exchanged(aP2), -aC, Exchanged(aCenter),
                                               aRadius, -aDelta, Exchanged(aPoint), aLineResult);
  ExchangeFound();
  return result;
}

TLinePointRelation THorizontalEdgeIntersector::GetLinePointRelation(const TDPoint& aRayPoint,
                                                                    const TDPoint& aPoint) const {
  // The side is judged against the ray's line: more than FEpsilon below is lprLeft, within
  // FEpsilon is lprContains, and above is lprRight.
  if (aPoint.Y < aRayPoint.Y - FEpsilon) return lprLeft;
  if (aPoint.Y <= aRayPoint.Y + FEpsilon) return lprContains;
  return lprRight;
}

int THorizontalEdgeIntersector::CompareOnRay(const TDPoint& aPoint1, const TDPoint& aPoint2) const {
  return SignOf(aPoint1.X - aPoint2.X);
}

int TIntersectCounter::SegmentIntersectCount(const TDPoint& aP1, const TDPoint& aP2, const TDPoint& aPoint,
                                             bool& anOnBorder) {
  anOnBorder = false;
  TEdgeIntersector& is = *FIntersector;
  const TLinePointRelation r1 = is.GetLinePointRelation(aPoint, aP1);
  const TLinePointRelation r2 = is.GetLinePointRelation(aPoint, aP2);
  // The point is on the border when an end lies on the line near it, or when both ends lie on the
  // line and the point falls between them along the ray.
  if ((r1 == lprContains && Near(aP1, aPoint)) || (r2 == lprContains && Near(aP2, aPoint)) ||
      (r1 == lprContains && r2 == lprContains &&
       is.CompareOnRay(aP1, aPoint) * is.CompareOnRay(aP2, aPoint) < 0)) {
    anOnBorder = true;
    return 0;
  }
  // An end on the line counts as above it.
  if (r1 == r2 || (r1 != lprLeft && r2 != lprLeft)) return 0;
  // The crossing must lie on the ray itself, not just on its line.
  if (is.IntersectSegment(aP1, aP2, aPoint) != 1) return 0;
  // A crossing at the point itself means the point lies on the edge.
  if (Near(is.Geometry().P1(), aPoint)) {
    anOnBorder = true;
    return 0;
  }
  return 1;
}

int TIntersectCounter::EdgeIntersectCount(const TDExtEdge& anEdge, const TDPoint& aPoint, bool& anOnBorder) {
  anOnBorder = false;
  // Nearly straight arcs, a non-positive radius and zero-length edges are all counted as segments.
  if (std::fabs(anEdge.Convexity) <= StraightConvexityEpsilon || anEdge.Radius <= 0 ||
      SamePoint(anEdge.P1, anEdge.P2))
    return SegmentIntersectCount(anEdge.P1, anEdge.P2, aPoint, anOnBorder);
  // Border points must be caught here, because the arc counting below sees only crossings.
  if (PointOnEdgeTol(anEdge, aPoint, GeometryEpsilon)) {
    anOnBorder = true;
    return 0;
  }
  // An arc with |Convexity| up to 1 is counted whole; a wider one is split at its midpoint and the
  // two halves' counts are added.
  if (std::fabs(anEdge.Convexity) <= 1) return ArcIntersectCount(anEdge, aPoint);
  const TDPoint middle = ExtEdgeMidPoint(anEdge, StraightConvexityEpsilon);
  return ArcIntersectCount(ExtEdgeSubEdge(anEdge.P1, middle, anEdge), aPoint) +
         ArcIntersectCount(ExtEdgeSubEdge(middle, anEdge.P2, anEdge), aPoint);
}

// Turns the arc's ray and line hit counts into 0 or 1, based on where its ends lie: e is the side
// of P1 and s the side of P2.
int TIntersectCounter::ArcIntersectCount(const TDExtEdge& anArc, const TDPoint& aPoint) {
  TEdgeIntersector& is = *FIntersector;
  int lineCount = 0;
  const int rayCount = is.IntersectArc(anArc, aPoint, lineCount);
  TLinePointRelation e = is.GetLinePointRelation(aPoint, anArc.P1);
  TLinePointRelation s = is.GetLinePointRelation(aPoint, anArc.P2);
  // When both ends lie on the line, the arc counts once only if its middle is below the line and
  // the ray meets it once.
  if (e == lprContains && s == lprContains) {
    const TDPoint middle = ExtEdgeMidPoint(anArc, StraightConvexityEpsilon);
    return rayCount == 1 && is.GetLinePointRelation(aPoint, middle) == lprLeft ? 1 : 0;
  }
  // With both ends on one side, the line meets the arc twice, and it counts only when exactly one
  // of those hits is on the ray.
  if (e == s) return lineCount == 2 && rayCount == 1 ? 1 : 0;
  // After the swap, e belongs to the end with the smaller coordinate along the ray (X for a
  // horizontal ray) and s to the other end.
  if (is.CompareOnRay(anArc.P1, anArc.P2) > 0) std::swap(e, s);
  int expected;
  if (e == lprContains && s == lprRight) {
    if (lineCount != 2) return 0;
    expected = 1;
  } else if (e == lprContains && s == lprLeft) {
    if (rayCount == 1) return 1;
    expected = 2;
  } else if (e != lprContains && s != lprContains) {
    // With the ends strictly on opposite sides, the line crosses the arc once, and the arc counts
    // when that crossing is on the ray.
    expected = 1;
  } else if (e == lprRight) { // s on the line
    if (lineCount != 2) return 0;
    expected = 1;
  } else { // e below, s on the line
    expected = lineCount == 2 ? 2 : 1;
  }
  return rayCount == expected ? 1 : 0;
}
