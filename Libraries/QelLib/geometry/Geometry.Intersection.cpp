/*
 * Finds where points, segments, unbounded lines, circles and arc edges meet within the tolerance
 * G.Epsilon, which Init or InitExact sets. Each finder returns a TIntersectionResult code and
 * writes its findings into G: points into P1 (and P2), overlapping pieces into Overlap1 and
 * Overlap2, and a shared line or circle into Line or Circle, so callers read only the fields that
 * the code names. Most finders first meet the whole line or circle, then keep the points lying on
 * the edges. EdgeEdgeIntersection settles point-like edges, dispatches by edge kind and prefers
 * shared end points to computed crossings.
 */
#include "Libraries/QelLib/geometry/Geometry.Intersection.h"

#include <algorithm>
#include <cmath>

#include "Libraries/QelLib/geometry/Geometry.Affine.h"
#include "Libraries/QelLib/geometry/Geometry.IntervalNets.h"

namespace {

// Results that carry found points (P1, and P2 for two points).
bool HasPoints(TIntersectionResult r) { return r == irPoint || r == irTwoPoints || r == irTouch; }

TIntersectionResult FoundPoint(TGeometry& G, const TDPoint& aPoint) {
  G.P1 = aPoint;
  return irPoint;
}

// A point (an edge that shrank to one) against an edge.
TIntersectionResult PointAgainstEdge(TGeometry& G, const TDPoint& aPoint, const TDEdge& anEdge) {
  return PointOnEdge(G, anEdge, aPoint) ? FoundPoint(G, aPoint) : irNone;
}

// Two edges that both shrank to a point meet when their first points are the same. The first point is
// also the one a point-like edge is tested against (PointOnEdge), so the found point lies on both.
TIntersectionResult PointAgainstPoint(TGeometry& G, const TDPoint& A, const TDPoint& B) {
  return SamePoint(A, B) ? FoundPoint(G, A) : irNone;
}

// Overlap of [0, L] and [s, t] (s <= t) on one axis: 0 none, 1 one parameter u, 2 the range [u, v].
int OverlapOnAxis(double eps, double L, double s, double t, double& u, double& v) {
  // A is a single point at 0 (or L); it counts when either of those lies in B's widened range.
  if (L <= eps) {
    if ((0 >= s - eps && 0 <= t + eps) || (L >= s - eps && L <= t + eps)) {
      u = 0;
      return 1;
    }
    return 0;
  }
  // B is a single point, reported at s when it lies on [0, L] widened by eps.
  if (t - s <= eps) {
    if ((s >= -eps && s <= L + eps) || (t >= -eps && t <= L + eps)) {
      u = s;
      return 1;
    }
    return 0;
  }
  // B starts at or after 0: near 0 the overlap starts there, near L it is one contact at L, and
  // past L there is nothing.
  if (s >= -eps) {
    if (s <= eps) {
      u = 0;
      v = std::min(L, t);
      return 2;
    }
    if (s >= L - eps) {
      if (s > L + eps) return 0;
      u = L;
      return 1;
    }
    // Example: L = 10, s = 4, t = 15 give the range [4, 10].
    u = s;
    v = std::min(L, t);
    return 2;
  }
  // B starts before 0, so it must reach past eps to overlap, and an end within eps of 0 is a
  // contact at 0. Example: L = 10, s = -3, t = 15 give [0, 10], and s = -3, t = 0 give the point
  // 0.
  if (t < -eps) return 0;
  if (t > eps) {
    u = 0;
    v = t >= L - eps ? L : t;
    return 2;
  }
  u = 0;
  return 1;
}

TDPoint Exchanged(const TDPoint& P) { return {P.Y, P.X}; }

} // namespace

// Init stores the tolerance as NormalizeTolerance returns it; InitExact keeps it as given.
void TGeometry::Init(double anEpsilon) { Epsilon = NormalizeTolerance(anEpsilon); }

void TGeometry::InitExact(double anEpsilon) { Epsilon = anEpsilon; }

TLinePointRelation LinePointRelation(const TGeometry& G, const TDSegment& aSegment, const TDPoint& aPoint) {
  const TDPoint& p1 = aSegment.P1;
  const TDPoint& p2 = aSegment.P2;
  const double dx = p1.X - p2.X;
  const double dy = p1.Y - p2.Y;
  bool contains;
  // Divides by the larger coordinate difference and checks the other coordinate's offset, so the
  // test runs along x or y rather than across the line. The end points must differ, or both
  // differences are 0.
  if (std::fabs(dy) >= std::fabs(dx))
    contains = std::fabs(dx * (aPoint.Y - p2.Y) / dy - (aPoint.X - p2.X)) <= G.Epsilon;
  else
    contains = std::fabs(dy * (aPoint.X - p2.X) / dx - (aPoint.Y - p2.Y)) <= G.Epsilon;
  if (contains) return lprContains;
  // The cross product is positive when aPoint lies left of the direction P1 to P2. Example:
  // segment (0, 0) to (1, 0) and point (0, 1) give 1, left.
  const double cross = (p2.X - p1.X) * (aPoint.Y - p1.Y) - (aPoint.X - p1.X) * (p2.Y - p1.Y);
  return cross > 0 ? lprLeft : lprRight;
}

bool PointOnSegment(const TGeometry& G, const TDSegment& aSegment, const TDPoint& aPoint) {
  const TDPoint& p1 = aSegment.P1;
  const TDPoint& p2 = aSegment.P2;
  const double dx = p1.X - p2.X;
  const double dy = p1.Y - p2.Y;
  // t runs along the dominant axis, 0 at P2 and 1 at P1, and the other coordinate must match
  // within Epsilon. A point slightly outside [0, 1] still counts when it is near an end.
  if (std::fabs(dy) >= std::fabs(dx)) {
    const double t = (aPoint.Y - p2.Y) / dy;
    if (t >= 0 && t <= 1 && std::fabs(dx * t - (aPoint.X - p2.X)) <= G.Epsilon) return true;
  } else {
    const double t = (aPoint.X - p2.X) / dx;
    if (t >= 0 && t <= 1 && std::fabs(dy * t - (aPoint.Y - p2.Y)) <= G.Epsilon) return true;
  }
  return SamePointTol(aPoint, p1, G.Epsilon) || SamePointTol(aPoint, p2, G.Epsilon);
}

int PointOnCircle(const TGeometry& G, const TDCircle& aCircle, const TDPoint& aPoint) {
  const double d = PointDistance(aPoint, aCircle.Center);
  // 2 on the circle within Epsilon, 1 outside, 0 inside.
  if (std::fabs(d - aCircle.Radius) <= G.Epsilon) return 2;
  return d >= aCircle.Radius ? 1 : 0;
}

bool PointNearCircle(const TGeometry& G, const TDCircle& aCircle, const TDPoint& aPoint) {
  return PointOnCircle(G, aCircle, aPoint) == 2;
}

bool PointInSweep(const TGeometry& G, const TDCircle& aCircle, const TDPoint& anArcStart, const TDPoint& aPoint,
                  double aSweep) {
  return PointInSweep(G.Epsilon, aCircle, anArcStart, aPoint, aSweep);
}

bool PointOnEdge(const TGeometry& G, const TDEdge& anEdge, const TDPoint& aPoint) {
  // A point-like edge is compared with its first point only.
  if (EdgeIsPointLike(anEdge, G.Epsilon)) return SamePointTol(aPoint, anEdge.P1, G.Epsilon);
  TDCircle circle;
  double sweep;
  // An arc whose parameters cannot be built falls back to its chord.
  if (EdgeIsStraight(anEdge) || !EdgeArcParams(anEdge, circle, sweep)) return PointOnSegment(G, anEdge, aPoint);
  return PointOnCircle(G, circle, aPoint) == 2 && PointInSweep(G, circle, anEdge.P1, aPoint, sweep);
}

bool PointOnEdgeTol(const TDEdge& anEdge, const TDPoint& aPoint, double aTolerance) {
  TGeometry g;
  g.Init(aTolerance);
  return PointOnEdge(g, anEdge, aPoint);
}

bool PointInExtEdgeRange(const TGeometry& G, const TDExtEdge& anExtEdge, const TDPoint& aPoint) {
  // A point near either end counts even outside the angular range.
  return PointInSweep(G, {anExtEdge.Center, anExtEdge.Radius}, anExtEdge.P1, aPoint, anExtEdge.Sweep) ||
         SamePointTol(aPoint, anExtEdge.P1, G.Epsilon) || SamePointTol(aPoint, anExtEdge.P2, G.Epsilon);
}

bool PointInRectTol(const TGeometry& G, const TDRect& aRect, const TDPoint& aPoint) {
  return PointInRectTol(G, aRect, aPoint.X, aPoint.Y);
}

bool PointInRectTol(const TGeometry& G, const TDRect& aRect, double aX, double aY) {
  return aX >= aRect.X1 - G.Epsilon && aX <= aRect.X2 + G.Epsilon && aY >= aRect.Y1 - G.Epsilon &&
         aY <= aRect.Y2 + G.Epsilon;
}

TIntersectionResult FilterPointsOnEdge(TGeometry& G, const TDEdge& anEdge, TIntersectionResult aCode) {
  switch (aCode) {
  case irPoint:
  case irTouch:
    return PointOnEdge(G, anEdge, G.P1) ? aCode : irNone;
  case irTwoPoints: {
    const bool a = PointOnEdge(G, anEdge, G.P1);
    const bool b = PointOnEdge(G, anEdge, G.P2);
    if (a && b) return irTwoPoints;
    if (a) return irPoint;
    // A lone surviving second point moves into P1, so a single found point is always in P1.
    if (b) {
      G.P1 = G.P2;
      return irPoint;
    }
    return irNone;
  }
  // Codes without points pass through unchanged.
  default:
    return aCode;
  }
}

TIntersectionResult LineLine(TGeometry& G, const TDSegment& A, const TDSegment& B) {
  const bool aPoint = SamePoint(A.P1, A.P2);
  const bool bPoint = SamePoint(B.P1, B.P2);
  // An end pair counts as one point here only when it coincides exactly; SegmentSegmentDegenerate
  // uses the tolerance instead.
  if (aPoint && bPoint) return PointAgainstPoint(G, A.P1, B.P1);
  if (aPoint) return LinePointRelation(G, B, A.P1) == lprContains ? FoundPoint(G, A.P1) : irNone;
  if (bPoint) return LinePointRelation(G, A, B.P1) == lprContains ? FoundPoint(G, B.P1) : irNone;
  // Both ends of B on A's line make the lines the same, and A is stored as that line.
  if (LinePointRelation(G, A, B.P1) == lprContains && LinePointRelation(G, A, B.P2) == lprContains) {
    G.Line = A;
    return irSameLine;
  }
  TCoordSys frame;
  frame.InitPoints(A.P1, A.P2);
  const TDPoint q1 = frame.WorldToLocal(B.P1);
  const TDPoint q2 = frame.WorldToLocal(B.P2);
  // B's ends at nearly the same height in A's frame make the lines parallel, with no point.
  if (std::fabs(q2.Y - q1.Y) <= G.Epsilon) return irNone;
  // Where the line through q1 and q2 crosses y = 0. Example: q1 (2, 1) and q2 (4, -1) give 2 -
  // 1·2/(-2) = 3.
  G.P1 = frame.LocalToWorld({q1.X - q1.Y * (q2.X - q1.X) / (q2.Y - q1.Y), 0});
  return irPoint;
}

TIntersectionResult SegmentSegment(TGeometry& G, const TDSegment& A, const TDSegment& B) {
  const TIntersectionResult r = LineLine(G, A, B);
  // HasCrossing follows the unbounded lines, so it is true even when the crossing misses a segment
  // and false for collinear segments.
  G.HasCrossing = HasPoints(r);
  if (r == irPoint) return PointOnSegment(G, A, G.P1) && PointOnSegment(G, B, G.P1) ? irPoint : irNone;
  if (r != irSameLine) return r;
  TCoordSys frame;
  frame.InitPoints(A.P1, A.P2);
  const double L = frame.LocalX(A.P2);
  double s = frame.LocalX(B.P1);
  double t = frame.LocalX(B.P2);
  TDPoint ps = B.P1;
  TDPoint pt = B.P2;
  // B's parameters are put in order s <= t, and its points are swapped along with them.
  if (t < s) {
    std::swap(s, t);
    std::swap(ps, pt);
  }
  double u = 0;
  double v = 0;
  const int found = OverlapOnAxis(G.Epsilon, L, s, t, u, v);
  if (found == 0) return irNone;
  // Found parameters become the nearest end point, so that overlaps end at existing vertices.
  const double params[4] = {0, L, s, t};
  const TDPoint* points[4] = {&A.P1, &A.P2, &ps, &pt};
  auto nearest = [&](double aParam) {
    int best = 0;
    for (int i = 1; i < 4; ++i)
      if (std::fabs(params[i] - aParam) < std::fabs(params[best] - aParam)) best = i;
    return *points[best];
  };
  // Example: L = 10 and B running from 12 back to 4 become s = 4, t = 12 and overlap [4, 10], so
  // P1 is B.P2 and P2 is A.P2.
  G.P1 = nearest(u);
  if (found == 1) return irPoint;
  G.P2 = nearest(v);
  G.Overlap1 = DEdgeMakeStraight(G.P1, G.P2);
  return irSegmentOverlap;
}

TIntersectionResult SegmentSegmentDegenerate(TGeometry& G, const TDSegment& A, const TDSegment& B) {
  // Point-likeness is judged within the tolerance, and a point is tested against the bounded
  // segment rather than its line.
  const bool a = SamePointTol(A.P1, A.P2, G.Epsilon);
  const bool b = SamePointTol(B.P1, B.P2, G.Epsilon);
  if (a && b) return PointAgainstPoint(G, A.P1, B.P1);
  if (a) return PointOnSegment(G, B, A.P1) ? FoundPoint(G, A.P1) : irNone;
  if (b) return PointOnSegment(G, A, B.P1) ? FoundPoint(G, B.P1) : irNone;
  return SegmentSegment(G, A, B);
}

TIntersectionResult LineCircle(TGeometry& G, const TDSegment& aLine, const TDCircle& aCircle) {
  if (SamePoint(aLine.P1, aLine.P2))
    return PointOnCircle(G, aCircle, aLine.P1) == 2 ? FoundPoint(G, aLine.P1) : irNone;
  // A circle no wider than Epsilon is treated as its centre.
  if (CircleIsTiny(aCircle, G.Epsilon))
    return LinePointRelation(G, aLine, aCircle.Center) == lprContains ? FoundPoint(G, aCircle.Center) : irNone;
  TCoordSys frame;
  frame.InitPoints(aLine.P1, aLine.P2);
  // In the line's frame d is the centre's distance from the line and h below is the half chord.
  // Example: r = 5 and c = (3, 4) give h = 3 and points at local x 0 and 6, on the unbounded line.
  const TDPoint c = frame.WorldToLocal(aCircle.Center);
  const double d = std::fabs(c.Y);
  const double r = aCircle.Radius;
  if (d < r) {
    const double h = std::sqrt(r * r - d * d);
    // A chord no longer than Epsilon is one touch at the foot of the centre.
    if (2 * h <= G.Epsilon) {
      G.P1 = frame.LocalToWorld({c.X, 0});
      return irTouch;
    }
    G.P1 = frame.LocalToWorld({c.X + h, 0});
    G.P2 = frame.LocalToWorld({c.X - h, 0});
    return irTwoPoints;
  }
  // A line passing within Epsilon outside the circle also touches it.
  if (d <= r + G.Epsilon) {
    G.P1 = frame.LocalToWorld({c.X, 0});
    return irTouch;
  }
  return irNone;
}

TIntersectionResult SegmentCircle(TGeometry& G, const TDSegment& aSegment, const TDCircle& aCircle) {
  const TIntersectionResult r = LineCircle(G, aSegment, aCircle);
  // HasCrossing follows the line's result, before the points are clipped to the segment.
  G.HasCrossing = HasPoints(r);
  if (!G.HasCrossing) return irNone;
  return FilterPointsOnEdge(G, DEdgeMakeStraight(aSegment.P1, aSegment.P2), r);
}

TIntersectionResult CircleCircle(TGeometry& G, const TDCircle& C1, const TDCircle& C2) {
  // Centres and radii that differ by at most Epsilon in total are one circle, stored as C1.
  if (CirclesSame(C1, C2, G.Epsilon)) {
    G.Circle = C1;
    return irSameCircle;
  }
  // Distinct concentric circles do not meet.
  if (SamePointTol(C1.Center, C2.Center, G.Epsilon)) return irNone;
  const double d = PointDistance(C1.Center, C2.Center);
  const double r1 = C1.Radius;
  const double r2 = C2.Radius;
  TCoordSys frame;
  frame.InitPoints(C1.Center, C2.Center);
  // outside is an external touch, the other test an internal one; x below runs along the line from
  // C1's centre to C2's.
  const bool outside = std::fabs(d - r1 - r2) <= G.Epsilon;
  if (outside || std::fabs(d - std::fabs(r1 - r2)) <= G.Epsilon) {
    // Midway between the circles' nearest points on the line of centres, so that the point lies within
    // half their gap of each; the radical line (at f) strays by the gap times r/d from the smaller one.
    double x;
    // Example: r1 = 3, r2 = 2 and d = 5.0000001 give x = 3.00000005, halfway across the gap.
    if (outside)
      x = (r1 + d - r2) / 2;
    else if (r1 >= r2)
      x = (r1 + d + r2) / 2;
    else
      x = (d - r2 - r1) / 2;
    G.P1 = frame.LocalToWorld({x, 0});
    return irTouch;
  }
  // h^2 = r1^2 - f^2 as (r1 - f)(r1 + f). Near a touch f comes close to r1 or -r1 and that factor
  // would cancel (with large radii to noise that can make circles lying apart seem to cross); it is
  // then taken from the differences of the distance and the radii, and f from it.
  double f = (d * d + r1 * r1 - r2 * r2) / (2 * d);
  double a = r1 - f;
  double b = r1 + f;
  if (std::fabs(a) < r1 / 2) {
    a = (r2 - (d - r1)) * (r2 + (d - r1)) / (2 * d);
    f = r1 - a;
    b = r1 + f;
  } else if (std::fabs(b) < r1 / 2) {
    b = (d + r1 - r2) * (d + r1 + r2) / (2 * d);
    f = b - r1;
    a = r1 - f;
  }
  const double h2 = a * b;
  // A negative product means the circles lie apart or one lies inside the other.
  if (h2 < 0) return irNone;
  const double h = std::sqrt(h2);
  // Points closer together than Epsilon merge into one touch at the chord's foot.
  if (2 * h > G.Epsilon) {
    G.P1 = frame.LocalToWorld({f, h});
    G.P2 = frame.LocalToWorld({f, -h});
    return irTwoPoints;
  }
  G.P1 = frame.LocalToWorld({f, 0});
  return irTouch;
}

TIntersectionResult CircleCircleTolerant(TGeometry& G, const TDCircle& C1, const TDCircle& C2) {
  // Circles no wider than half the tolerance are treated as points, and two such points meet at
  // their midpoint.
  const double half = G.Epsilon / 2;
  const bool tiny1 = CircleIsTiny(C1, half);
  const bool tiny2 = CircleIsTiny(C2, half);
  if (tiny1 && tiny2)
    return SamePointTol(C1.Center, C2.Center, half) ? FoundPoint(G, DPointMidPoint(C1.Center, C2.Center)) : irNone;
  if (tiny1) return PointOnCircle(G, C2, C1.Center) == 2 ? FoundPoint(G, C1.Center) : irNone;
  if (tiny2) return PointOnCircle(G, C1, C2.Center) == 2 ? FoundPoint(G, C2.Center) : irNone;
  return CircleCircle(G, C1, C2);
}

TIntersectionResult SegmentArc(TGeometry& G, const TDSegment& aSegment, const TDEdge& anArc) {
  TDCircle circle;
  // A straight or degenerate arc is handled as a segment.
  if (EdgeIsStraight(anArc) || !EdgeCircle(anArc, circle)) return SegmentSegmentDegenerate(G, aSegment, anArc);
  // SegmentCircle keeps the points on the segment; the filter then keeps those on the arc.
  return FilterPointsOnEdge(G, anArc, SegmentCircle(G, aSegment, circle));
}

TIntersectionResult ArcArc(TGeometry& G, const TDEdge& A, const TDEdge& B) {
  if (EdgeIsStraight(A)) return SegmentArc(G, A, B);
  if (EdgeIsStraight(B)) return SegmentArc(G, B, A);
  TDCircle circleA;
  TDCircle circleB;
  double sweepA;
  double sweepB;
  // An arc whose circle cannot be built is treated as its first point.
  if (!EdgeArcParams(A, circleA, sweepA)) return PointAgainstEdge(G, A.P1, B);
  if (!EdgeArcParams(B, circleB, sweepB)) return PointAgainstEdge(G, B.P1, A);
  // The circles and sweeps are kept on extended edges for the range tests below.
  const TDExtEdge a = ExtEdgeMake(A, circleA.Center, sweepA, circleA.Radius);
  const TDExtEdge b = ExtEdgeMake(B, circleB.Center, sweepB, circleB.Radius);
  const double eps = G.Epsilon;

  TIntersectionResult r = CircleCircle(G, circleA, circleB);
  // Circles that differ by more than the tolerance may still carry the same arc piece.
  if (r != irSameCircle &&
      PointDistance(circleA.Center, circleB.Center) <= std::min(circleA.Radius, circleB.Radius) + eps &&
      PointNearCircle(G, circleA, B.P1) && PointNearCircle(G, circleA, B.P2) &&
      PointNearCircle(G, circleA, ExtEdgeMidPoint(b, eps)))
    r = irSameCircle;
  // HasCrossing is taken after the override, so arcs on one circle report none.
  G.HasCrossing = HasPoints(r);

  switch (r) {
  case irSameCircle: {
    // The overlap is worked out on the average of the two circles.
    const TDCircle common{DPointMidPoint(circleA.Center, circleB.Center), (circleA.Radius + circleB.Radius) / 2};
    return ArcOverlap(G, a, b, common);
  }
  case irTouch: {
    // The touch counts when it lies in both ranges. Otherwise an end of one arc near the other's
    // circle and within its range becomes the touch, with B's ends tried before A's.
    if (PointInExtEdgeRange(G, a, G.P1) && PointInExtEdgeRange(G, b, G.P1)) return irTouch;
    const struct {
      const TDPoint& point;
      const TDExtEdge& other;
      const TDCircle& circle;
    } ends[4] = {{B.P1, a, circleA}, {B.P2, a, circleA}, {A.P1, b, circleB}, {A.P2, b, circleB}};
    for (const auto& e : ends)
      if (PointInExtEdgeRange(G, e.other, e.point) && PointNearCircle(G, e.circle, e.point)) {
        G.P1 = e.point;
        return irTouch;
      }
    return irNone;
  }
  case irTwoPoints: {
    // Each crossing is kept only within both arcs, and a lone second point moves into P1.
    const bool keep1 = PointInExtEdgeRange(G, a, G.P1) && PointInExtEdgeRange(G, b, G.P1);
    const bool keep2 = PointInExtEdgeRange(G, a, G.P2) && PointInExtEdgeRange(G, b, G.P2);
    if (keep1 && keep2) return irTwoPoints;
    if (keep1) return irPoint;
    if (keep2) return FoundPoint(G, G.P2);
    return irNone;
  }
  // irNone and any other code from CircleCircle mean no meeting.
  default:
    return irNone;
  }
}

TIntersectionResult ArcOverlap(TGeometry& G, const TDExtEdge& A, const TDExtEdge& B, const TDCircle& aCircle) {
  // Works on angles about the centre, with Epsilon turned into an angle by the radius.
  TIntervalTopoNet net(0, Pi2, G.Epsilon / aCircle.Radius);
  for (const TDExtEdge* arc : {&A, &B}) {
    const double a1 = SegmentAngle(aCircle.Center, arc->P1);
    const double a2 = SegmentAngle(aCircle.Center, arc->P2);
    // A negative sweep is added from its end to its start, so each interval runs
    // counter-clockwise.
    if (arc->Sweep >= 0)
      net.Add(a1, a2);
    else
      net.Add(a2, a1);
  }
  TIntervalBuilder builder(&net);
  builder.Build(2);
  const TDoubleArray& points = builder.Points();
  const TIntervalList& pieces = builder.Intervals();
  // Only the first two points and the first two pieces are stored, as circle points and as
  // counter-clockwise arc edges.
  if (points.GetCount() > 0) G.P1 = CirclePoint(aCircle, points.GetItem(0));
  if (points.GetCount() > 1) G.P2 = CirclePoint(aCircle, points.GetItem(1));
  if (pieces.Count() > 0) G.Overlap1 = CircleArcEdge(aCircle, false, pieces.GetItem(0)->FMin, pieces.GetItem(0)->FMax);
  if (pieces.Count() > 1) G.Overlap2 = CircleArcEdge(aCircle, false, pieces.GetItem(1)->FMin, pieces.GetItem(1)->FMax);
  // Codes by precedence: pieces with points, two pieces, one piece, two points, one point.
  if (pieces.Count() > 0 && points.GetCount() > 0) return irOverlapAndPoints;
  if (pieces.Count() > 1) return irTwoArcOverlaps;
  if (pieces.Count() == 1) return irArcOverlap;
  if (points.GetCount() >= 2) return irTwoPoints;
  return points.GetCount() == 1 ? irPoint : irNone;
}

TIntersectionResult EdgeEdgeIntersection(TGeometry& G, const TDEdge& A, const TDEdge& B) {
  // HasCrossing starts false, and only finders called below set it.
  G.HasCrossing = false;
  const double eps = G.Epsilon;
  const bool aPoint = EdgeIsPointLike(A, eps);
  const bool bPoint = EdgeIsPointLike(B, eps);
  // Two point-like edges meet at A.P1 when it is B's end point, and also when it is B's start point (as
  // in the other degenerate cases): edges starting at one point are not apart.
  if (aPoint && bPoint)
    return SamePoint(A.P1, B.P2) || SamePoint(A.P1, B.P1) ? FoundPoint(G, A.P1) : irNone;
  // A single point-like edge is tested by its first point against the other edge.
  if (aPoint) return PointAgainstEdge(G, A.P1, B);
  if (bPoint) return PointAgainstEdge(G, B.P1, A);

  TIntersectionResult r;
  if (EdgeIsArc(A) && EdgeIsArc(B))
    r = ArcArc(G, A, B);
  else if (EdgeIsArc(A))
    r = SegmentArc(G, B, A);
  else if (EdgeIsArc(B))
    r = SegmentArc(G, A, B);
  else
    r = SegmentSegment(G, A, B);
  // Overlap and same-line results return as found; point results and irNone go on to the end-point
  // check.
  if (r != irNone && !HasPoints(r)) return r;

  // Shared end points are reported instead of computed crossings.
  TDPoint shared[4];
  int count = 0;
  // First, ends of A within Epsilon of an end of B; at most two.
  for (const TDPoint* p : {&A.P1, &A.P2})
    if (SamePointTol(*p, B.P1, eps) || SamePointTol(*p, B.P2, eps)) shared[count++] = *p;
  // Only when no ends match are ends lying on the other edge collected, up to four, with B's ends
  // first.
  if (count == 0) {
    if (PointOnEdge(G, A, B.P1)) shared[count++] = B.P1;
    if (PointOnEdge(G, A, B.P2)) shared[count++] = B.P2;
    if (PointOnEdge(G, B, A.P1)) shared[count++] = A.P1;
    if (PointOnEdge(G, B, A.P2)) shared[count++] = A.P2;
  }
  // Two or more shared points replace whatever the finder computed.
  if (count >= 2) {
    G.P1 = shared[0];
    G.P2 = shared[1];
    return irTwoPoints;
  }
  // A shared point is reported even when the finder found nothing.
  if (count == 1) {
    const TDPoint& s = shared[0];
    // With two computed crossings, the one nearer the shared point is replaced by it and the other
    // is kept.
    if (r == irTwoPoints) {
      if (PointDistance(G.P1, s) < PointDistance(G.P2, s))
        G.P1 = s;
      else
        G.P2 = s;
      return irTwoPoints;
    }
    // Example: segments meeting at a common vertex report that vertex exactly rather than a
    // computed crossing a rounding error away.
    return FoundPoint(G, s);
  }
  return r;
}

TIntersectionResult SegmentLine(TGeometry& G, const TDSegment& aSegment, const TDSegment& aLine) {
  const TIntersectionResult r = LineLine(G, aSegment, aLine);
  // aLine is unbounded, so only the segment must contain the crossing.
  if (r == irPoint || r == irTouch) return PointOnSegment(G, aSegment, G.P1) ? r : irNone;
  // On a common line the whole segment is the overlap.
  if (r == irSameLine) {
    G.Overlap1 = DEdgeMakeStraight(aSegment.P1, aSegment.P2);
    return irSegmentOverlap;
  }
  return irNone;
}

TIntersectionResult EdgeCircle(TGeometry& G, const TDEdge& anEdge, const TDCircle& aCircle) {
  if (EdgeIsStraight(anEdge)) return SegmentCircle(G, anEdge, aCircle);
  TDCircle circle;
  // An arc whose circle cannot be built is treated as its first point.
  if (!EdgeCircle(anEdge, circle))
    return PointOnCircle(G, aCircle, anEdge.P1) == 2 ? FoundPoint(G, anEdge.P1) : irNone;
  const TIntersectionResult r = CircleCircleTolerant(G, circle, aCircle);
  if (HasPoints(r)) return FilterPointsOnEdge(G, anEdge, r);
  // The edge lies on aCircle, so all of it is overlap.
  if (r == irSameCircle) {
    G.Overlap1 = anEdge;
    return irArcOverlap;
  }
  return irNone;
}

TIntersectionResult EdgeLine(TGeometry& G, const TDEdge& anEdge, const TDSegment& aLine) {
  TDCircle circle;
  // The arc's circle meets the unbounded line, and only points on the arc are kept.
  if (EdgeIsStraight(anEdge) || !EdgeCircle(anEdge, circle)) return SegmentLine(G, anEdge, aLine);
  return FilterPointsOnEdge(G, anEdge, LineCircle(G, aLine, circle));
}

TIntersectionResult EdgeHorizontalLine(TGeometry& G, const TDEdge& anEdge, double aY) {
  const double eps = G.Epsilon;
  const TDPoint& p1 = anEdge.P1;
  const TDPoint& p2 = anEdge.P2;
  // Point-like and horizontal edges match the line within half the tolerance.
  if (EdgeIsPointLike(anEdge, eps)) return std::fabs(p1.Y - aY) <= eps / 2 ? FoundPoint(G, p1) : irNone;
  if (EdgeIsHorizontal(anEdge, eps)) {
    if (std::fabs(p1.Y - aY) > eps / 2) return irNone;
    G.Overlap1 = DEdgeMakeStraight(p1, p2);
    return irSegmentOverlap;
  }
  TDCircle circle;
  double sweep;
  if (EdgeIsStraight(anEdge) || !EdgeArcParams(anEdge, circle, sweep)) {
    // x is where the line through the end points reaches aY, kept inside the edge's box widened by
    // Epsilon.
    const double x = p1.X + (p2.X - p1.X) * (aY - p1.Y) / (p2.Y - p1.Y);
    return PointInRectTol(G, DRectOfTwoPoints(p1, p2), x, aY) ? FoundPoint(G, {x, aY}) : irNone;
  }
  // b is the centre's distance from the line; when b is near r, the line touches at the point
  // straight above or below the centre.
  const double b = std::fabs(circle.Center.Y - aY);
  const double r = circle.Radius;
  if (std::fabs(b - r) <= eps) {
    G.P1 = {circle.Center.X, aY};
    return FilterPointsOnEdge(G, anEdge, irTouch);
  }
  if (b > r + eps) return irNone;
  // Here b < r - Epsilon, so the root is real; h is the half chord.
  const double h = std::sqrt(r * r - b * b);
  if (2 * h <= eps) {
    G.P1 = {circle.Center.X, aY};
    return FilterPointsOnEdge(G, anEdge, irTouch);
  }
  const TDPoint q1{circle.Center.X + h, aY};
  const TDPoint q2{circle.Center.X - h, aY};
  // Both points lie on the circle by construction, so only the angular range decides.
  const bool keep1 = PointInSweep(G, circle, p1, q1, sweep);
  const bool keep2 = PointInSweep(G, circle, p1, q2, sweep);
  if (keep1 && keep2) {
    G.P1 = q1;
    G.P2 = q2;
    return irTwoPoints;
  }
  if (keep1) return FoundPoint(G, q1);
  if (keep2) return FoundPoint(G, q2);
  return irNone;
}

TIntersectionResult EdgeVerticalLine(TGeometry& G, const TDEdge& anEdge, double aX) {
  // Swapping x and y mirrors the plane, which reverses every turn, so the convexity changes sign;
  // the horizontal finder answers, and its results are swapped back.
  const TDEdge exchanged{Exchanged(anEdge.P1), Exchanged(anEdge.P2), -anEdge.Convexity};
  const TIntersectionResult r = EdgeHorizontalLine(G, exchanged, aX);
  switch (r) {
  case irPoint:
  case irTouch:
    G.P1 = Exchanged(G.P1);
    break;
  case irTwoPoints:
    G.P1 = Exchanged(G.P1);
    G.P2 = Exchanged(G.P2);
    break;
  case irSegmentOverlap:
    G.Overlap1 = DEdgeMakeStraight(Exchanged(G.Overlap1.P1), Exchanged(G.Overlap1.P2));
    break;
  default:
    break;
  }
  return r;
}
