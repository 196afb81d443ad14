/*
 * Converts the convexity stored on an edge into the circle and signed sweep of its arc, and builds
 * the arc's measures, bounds, ordering, distances and nearest points on top of that. EdgeCircle
 * finds the centre and radius in a frame laid along the chord. EdgeArcParams adds the sweep
 * through ArcSweep, and MakeExtEdge caches all three on a TDExtEdge, which EdgeLength,
 * EdgeAreaTerm, ExtEdgeBounds and CompareAlongEdge read instead of recomputing. ConvexityByCenter
 * and ArcBy3Points work the other way, from a centre or three points back to a convexity. A
 * positive convexity gives a positive (counter-clockwise) sweep, and a zero or negative one gives
 * a negative sweep.
 */
#include "Libraries/QelLib/geometry/Geometry.Arcs.h"

#include <cmath>
#include <numbers>

#include "Libraries/QelLib/geometry/Geometry.Affine.h"

namespace {

constexpr double Pi = std::numbers::pi;

// Brings a counter-clockwise angle difference in [0, 2pi) to the side the convexity turns:
// [0, 2pi) for c > 0, (-2pi, 0) for c <= 0 and 2pi when the directions coincide.
double TurnSweep(double s, double aConvexity) {
  // First lifts a negative difference by a full turn; the next two steps shift it down and back,
  // so only a positive convexity keeps the value. Example: s = pi/2 stays pi/2 for c = 0.3 and
  // becomes pi/2 - 2pi = -3pi/2 for c = -0.3.
  if (s < 0) s = s + Pi2;
  if (aConvexity > 0) s = s - Pi2;
  if (s > 0)
    s = s - Pi2;
  else
    s = s + Pi2;
  return s;
}

int Sign(double aValue) {
  if (aValue > 0) return 1;
  if (aValue < 0) return -1;
  return 0;
}

} // namespace

TDEdge DEdgeMake(const TDPoint& P1, const TDPoint& P2, double aConvexity) { return {P1, P2, aConvexity}; }

TDEdge DEdgeMakeStraight(const TDPoint& P1, const TDPoint& P2) { return {P1, P2, 0}; }

void DEdgeSetPoints(TDEdge& E, const TDPoint& P1, const TDPoint& P2) {
  E.P1 = P1;
  E.P2 = P2;
}

void DEdgeCopy(TDEdge& aDst, const TDEdge& aSrc) { aDst = aSrc; }

TDExtEdge MakeExtEdge(const TDPoint& P1, const TDPoint& P2, double aConvexity) {
  // Centre, sweep and radius start at zero and keep those zeros for a straight edge, for
  // coinciding ends, or when no circle can be built, since EdgeArcParams writes its outputs only
  // on success.
  TDExtEdge e{{P1, P2, aConvexity}, {0, 0}, 0, 0};
  if (EdgeIsArc(e) && !SamePoint(P1, P2)) {
    TDCircle circle;
    if (EdgeArcParams(e, circle, e.Sweep)) {
      e.Center = circle.Center;
      e.Radius = circle.Radius;
    }
  }
  return e;
}

TDExtEdge ExtEdgeFromEdge(const TDEdge& E) { return MakeExtEdge(E.P1, E.P2, E.Convexity); }

TDExtEdge ExtEdgeMake(const TDEdge& E, const TDPoint& aCenter, double aSweep, double aRadius) {
  return {E, aCenter, aSweep, aRadius};
}

TDExtEdge ExtEdgeMake(const TDPoint& P1, const TDPoint& P2, double aConvexity, const TDPoint& aCenter, double aSweep,
                      double aRadius) {
  return {{P1, P2, aConvexity}, aCenter, aSweep, aRadius};
}

bool EdgeIsStraight(const TDEdge& E) { return std::fabs(E.Convexity) <= StraightConvexityEpsilon; }

bool EdgeIsArc(const TDEdge& E) { return std::fabs(E.Convexity) > StraightConvexityEpsilon; }

bool EdgeEndsSame(const TDEdge& E) { return SamePoint(E.P1, E.P2); }

bool ExtEdgeIsArc(const TDExtEdge& E, double aTolerance) {
  return std::fabs(E.Convexity) > StraightConvexityEpsilon && !SamePointTol(E.P1, E.P2, aTolerance);
}

bool EdgeIsHorizontal(const TDEdge& E, double aTolerance) {
  return EdgeIsStraight(E) && std::fabs(E.P1.Y - E.P2.Y) <= aTolerance;
}

bool EdgeIsPointLike(const TDEdge& E, double aTolerance) {
  if (SamePoint(E.P1, E.P2)) return true;
  // A convexity of at most 1 in size (tan of a quarter sweep) is at most half a circle, and no two
  // points of such an arc lie farther apart than its end points, so near ends suffice.
  if (std::fabs(E.Convexity) <= 1) return SamePointTol(E.P1, E.P2, aTolerance);
  if (!SamePointTol(E.P1, E.P2, aTolerance)) return false;
  // More than a half circle: the whole circle must fit too.
  TDCircle circle;
  // EdgeCircle can fail here only when its chord frame cannot be set up; the ends already lie
  // within the tolerance, so the edge counts as a point.
  if (!EdgeCircle(E, circle)) return true;
  const double L = PointDistance(E.P1, E.P2);
  const double r = circle.Radius;
  // d is the squared distance from the centre to the chord, so sqrt(d) + r is the height of a
  // major arc above its chord. Example: r = 1 and L = 1.2 give d = 0.64 and a height of 1.8, so
  // aTolerance must be at least 1.8. A negative d from rounding means the chord is a diameter, and
  // the diameter is compared instead.
  const double d = r * r - L * L / 4;
  if (d >= 0) return aTolerance >= std::sqrt(d) + r;
  return 2 * r <= aTolerance;
}

TDCircle DCircleMake(const TDPoint& aCenter, double aRadius) { return {aCenter, aRadius}; }

bool CircleIsTiny(const TDCircle& C, double aTolerance) { return aTolerance >= 2 * C.Radius; }

bool CirclesSame(const TDCircle& C1, const TDCircle& C2, double aTolerance) {
  return PointDistance(C1.Center, C2.Center) + std::fabs(C1.Radius - C2.Radius) <= aTolerance;
}

TDPoint CirclePoint(const TDCircle& C, double anAngle) {
  return {C.Center.X + C.Radius * std::cos(anAngle), C.Center.Y + C.Radius * std::sin(anAngle)};
}

bool EdgeCircle(const TDEdge& E, TDCircle& aCircle) {
  if (EdgeIsStraight(E) || SamePoint(E.P1, E.P2)) return false;
  TCoordSys frame;
  if (!frame.TryInitPoints(E.P1, E.P2)) return false;
  const double c = E.Convexity;
  // h is half the chord; in the chord frame P1 is the origin and P2 lies at (2h, 0), so the centre
  // lies on x = h.
  const double h = PointDistance(E.P1, E.P2) / 2;
  TDPoint center;
  double radius;
  if (std::fabs(c) > ShortLengthEpsilon) {
    // With c = tan(sweep/4): c = 1 gives centre (h, 0) and radius h, a half circle; c = 0.5 gives
    // centre (h, 0.75h) and radius 1.25h; negating c mirrors the centre across the chord.
    center = {h, h * (1 - c * c) / (2 * c)};
    radius = h * (c * c + 1) / (2 * std::fabs(c));
  } else {
    // Avoids dividing by a small convexity; gives the same circle.
    const double b = 2 * std::atan(-c);
    // Example: c = 0.5 gives b = -0.927 and e = 0.644, so tan e = 0.75 and 1/cos e = 1.25, the
    // same circle as the other branch.
    const double e = b > 0 ? b - Pi / 2 : b + Pi / 2;
    center = {h, h * std::tan(e)};
    radius = h / std::fabs(std::cos(e));
  }
  aCircle.Center = frame.LocalToWorld(center);
  aCircle.Radius = radius;
  return true;
}

bool EdgeArcParams(const TDEdge& E, TDCircle& aCircle, double& aSweep) {
  TDCircle circle;
  if (!EdgeCircle(E, circle)) return false;
  aCircle = circle;
  aSweep = ArcSweep(E.P1, E.P2, circle.Center, E.Convexity);
  return true;
}

double ArcSweep(const TDPoint& P1, const TDPoint& P2, const TDPoint& aCenter, double aConvexity) {
  double s = TurnSweep(SegmentAngle(aCenter, P2) - SegmentAngle(aCenter, P1), aConvexity);
  // A sweep taken the long (or short) way round by rounding is repaired from the convexity.
  const double c = std::fabs(aConvexity);
  // A size under 0.5 means |sweep| = 4 atan|c| is under about 106 degrees, so a value over pi went
  // the wrong way round; a size over 1 means more than half a circle, so a value under pi did.
  // Between 0.5 and 1 the computed value stands. The refolded size takes the sign of the
  // convexity.
  if ((std::fabs(s) > Pi && c < 0.5) || (std::fabs(s) < Pi && c > 1)) {
    s = Pi2 - std::fabs(s);
    if (aConvexity < 0) s = -s;
  }
  return s;
}

bool ArcFromBulge(const TDPoint& P1, const TDPoint& P2, double aConvexity, TDPoint& aCenter, double& aSweep) {
  TDCircle circle;
  if (!EdgeCircle(DEdgeMake(P1, P2, aConvexity), circle)) return false;
  TCoordSys frame;
  // A frame from the centre through P1 makes P2's local angle the turn from P1 to P2 about the
  // centre.
  if (!frame.TryInitPoints(circle.Center, P1)) return false;
  aCenter = circle.Center;
  aSweep = TurnSweep(SegmentAngle({0, 0}, frame.WorldToLocal(P2)), aConvexity);
  return true;
}

double ConvexityByCenter(const TDPoint& P1, const TDPoint& aCenter, const TDPoint& P2, bool aClockwise) {
  if (SamePoint(P1, P2)) return 0;
  TCoordSys frame;
  frame.InitPoints(P1, P2);
  const TDPoint c = frame.WorldToLocal(aCenter);
  double a;
  // For a centre (h, y) on the bisector, atan(h/y) is half the angle the chord subtends; the step
  // below moves it by pi when the requested direction goes the long way round. Example: centre (h,
  // 0.75h) counter-clockwise gives a = 0.927 and tan(0.464) = 0.5; the same centre clockwise gives
  // a = 0.927 - pi and a convexity of -2.
  if (c.Y != 0) {
    a = std::atan(c.X / c.Y);
    if (aClockwise == (c.Y > 0)) a = a > 0 ? a - Pi : a + Pi;
  } else {
    // A centre on the chord is a half circle: a/2 = ±pi/4, convexity ±1.
    a = aClockwise ? -Pi / 2 : Pi / 2;
  }
  a = a / 2;
  if (std::cos(a) == 0) return 0;
  return std::tan(a);
}

bool ArcBy3Points(const TDPoint& P1, const TDPoint& P2, const TDPoint& P3, TDPoint& aCenter, double& aSweep) {
  const TDPoint m = DPointMidPoint(P1, P2);
  // m equals P2 only when P1 and P2 coincide.
  if (SamePoint(m, P2)) return false;
  TCoordSys frame;
  if (!frame.TryInitPoints(m, P2)) return false;
  const double a = frame.LocalX(P2);
  const TDPoint p3 = frame.WorldToLocal(P3);
  if (p3.Y == 0) return false;
  // The centre lies on P1P2's bisector (local x = 0) at the height y where its distance to P2 (a,
  // 0) equals that to p3: a² + y² = p3.X² + (p3.Y - y)², solved for y. p3.Y = 0 above means P3
  // lies on line P1P2.
  const TDPoint center = frame.LocalToWorld({0, (p3.X * p3.X + p3.Y * p3.Y - a * a) / (2 * p3.Y)});
  const double a1 = SegmentAngle(center, P1);
  const double a2 = SegmentAngle(center, P2);
  double a3 = SegmentAngle(center, P3);
  // a3 is lifted above a1. The sweep is counter-clockwise when P2's angle, possibly one turn up,
  // falls between them, and clockwise otherwise. Example: P1 (1, 0), P2 (0, 1), P3 (-1, 0) about
  // the origin give 0, pi/2, pi and a sweep of pi.
  if (a3 < a1) a3 = a3 + Pi2;
  if ((a1 < a2 && a2 < a3) || (a1 < a2 + Pi2 && a2 + Pi2 < a3))
    aSweep = a3 - a1;
  else
    aSweep = a3 - Pi2 - a1;
  aCenter = center;
  return true;
}

bool ArcConvexityBy3Points(const TDPoint& aStart, const TDPoint& aMiddle, const TDPoint& anEnd, double& aConvexity) {
  aConvexity = 0;
  // Coinciding points make a straight edge and count as success; aConvexity also stays 0 when
  // ArcBy3Points fails.
  if (SamePoint(aStart, aMiddle) || SamePoint(aMiddle, anEnd) || SamePoint(aStart, anEnd)) return true;
  TDPoint center;
  double sweep;
  if (!ArcBy3Points(aStart, aMiddle, anEnd, center, sweep)) return false;
  aConvexity = ConvexityByCenter(aStart, center, anEnd, sweep < 0);
  return true;
}

TDEdge CircleArcEdge(const TDCircle& C, bool aClockwise, double anAngle1, double anAngle2) {
  const TDPoint p1 = CirclePoint(C, anAngle1);
  const TDPoint p2 = CirclePoint(C, anAngle2);
  return {p1, p2, ConvexityByCenter(p1, C.Center, p2, aClockwise)};
}

TDExtEdge ExtEdgeSubEdge(const TDPoint& P, const TDPoint& Q, const TDExtEdge& E) {
  if (EdgeIsStraight(E)) return MakeExtEdge(P, Q, 0);
  double aP = SegmentAngle(E.Center, P);
  double aQ = SegmentAngle(E.Center, Q);
  // Lifting the smaller angle keeps the two within half a turn, so f is half the shorter angular
  // gap and the middle is taken from P in E's sweep direction.
  if (std::fabs(aQ - aP) > Pi) {
    if (aP < aQ)
      aP = aP + Pi2;
    else
      aQ = aQ + Pi2;
  }
  const double f = std::fabs(aQ - aP) / 2;
  const double middle = E.Sweep >= 0 ? aP + f : aP - f;
  const TDPoint m = CirclePoint({E.Center, E.Radius}, middle);
  double c;
  // The return value is not read: c is set to 0 first, so a collinear or coincident triple yields
  // a straight piece.
  ArcConvexityBy3Points(P, m, Q, c);
  // A piece of E turns no more than E, so its convexity cannot exceed E's in size; a value above
  // twice E's becomes a straight piece.
  if (std::fabs(c) > 2 * std::fabs(E.Convexity)) c = 0;
  return MakeExtEdge(P, Q, c);
}

bool PointInSweep(double aTolerance, const TDCircle& aCircle, const TDPoint& anArcStart, const TDPoint& aPoint,
                  double aSweep) {
  if (aSweep == 0) throw EGeometryException("arc: delta = 0");
  const double alpha = SegmentAngle(aCircle.Center, anArcStart);
  const double beta = alpha + aSweep;
  double lo = std::min(alpha, beta);
  double hi = std::max(alpha, beta);
  // A range starting below zero moves up one turn, so lo is not negative and hi may pass 2pi.
  if (lo < 0) {
    lo = lo + Pi2;
    hi = hi + Pi2;
  }
  // The tolerance as an angle on this circle.
  const double w = aTolerance / aCircle.Radius;
  const double gamma = SegmentAngle(aCircle.Center, aPoint);
  // A widened range reaching 2pi wraps past zero, and only directions in the gap below lo - w and
  // above hi + w, taken one turn down, are outside. Example: alpha = 5.5 and sweep = 1.5 give lo =
  // 5.5 and hi = 7.0; gamma = 0.3 is inside because 0.3 + 2pi = 6.58 is not past hi + w, while
  // gamma = 3 is outside.
  if (Pi2 - w <= hi) return !(gamma < lo - w && gamma + Pi2 > hi + w);
  return lo - w <= gamma && gamma <= hi + w;
}

double EdgeLength(const TDExtEdge& E) {
  if (EdgeIsStraight(E)) return PointDistance(E.P1, E.P2);
  // Uses the cached sweep and radius, which stay 0 where MakeExtEdge built no circle.
  return std::fabs(E.Sweep) * E.Radius;
}

double EdgeAreaTerm(const TDExtEdge& E) {
  // Trapezoid term of the chord against the x axis.
  double s = (E.P2.X - E.P1.X) * (E.P2.Y + E.P1.Y) / 2;
  if (EdgeIsArc(E)) {
    const double half = E.Sweep / 2;
    // Subtracts the signed area between chord and arc, r²(θ - sin θ)/2, written with half = θ/2 as
    // r²(half - sin half cos half); the sign follows the sweep. Example: a half circle of radius 1
    // removes pi/2.
    s = s - (half - std::sin(half) * std::cos(half)) * (E.Radius * E.Radius);
  }
  return s;
}

TDPoint ExtEdgeMidPoint(const TDExtEdge& E, double aTolerance) {
  // The point half the sweep beyond P1's direction is the arc's middle.
  if (ExtEdgeIsArc(E, aTolerance))
    return CirclePoint({E.Center, E.Radius}, SegmentAngle(E.Center, E.P1) + E.Sweep / 2);
  return DPointMidPoint(E.P1, E.P2);
}

TDRect ExtEdgeBounds(const TDExtEdge& E) {
  TDRect r = DRectOfTwoPoints(E.P1, E.P2);
  if (EdgeIsArc(E) && !SamePoint(E.P1, E.P2)) {
    // At 0, 90, 180 and 270 degrees a circle reaches its extreme x and y; each direction the arc
    // passes through widens the box. Example: a unit arc from 45 to 135 degrees about the origin
    // has ends at y = 0.707, and its 90-degree point lifts the top to 1.
    static constexpr double dx[4] = {1, 0, -1, 0};
    static constexpr double dy[4] = {0, 1, 0, -1};
    const double start = SegmentAngle(E.Center, E.P1);
    for (int i = 0; i < 4; ++i)
      if (AngleInSweep(start, E.Sweep, i * Pi / 2))
        DRectIncludePoint(r, {E.Center.X + E.Radius * dx[i], E.Center.Y + E.Radius * dy[i]});
  }
  return r;
}

int CompareAlongEdge(const TDPoint& P, const TDPoint& Q, const TDExtEdge& E) {
  if (EdgeIsArc(E)) {
    const double a0 = SegmentAngle(E.Center, E.P1);
    // Angular distance from P1 in E's sweep direction, made non-negative by adding a turn.
    auto along = [&](const TDPoint& aPoint) {
      const double a = SegmentAngle(E.Center, aPoint);
      double d = E.Sweep >= 0 ? a - a0 : a0 - a;
      if (d < 0) d = d + Pi2;
      return d;
    };
    return Sign(along(P) - along(Q));
  }
  // A straight edge compares the coordinate that changes more along it. The sign flips when the
  // edge runs toward smaller values, so -1 means P comes before Q.
  if (std::fabs(E.P1.Y - E.P2.Y) >= std::fabs(E.P1.X - E.P2.X)) {
    const int s = Sign(P.Y - Q.Y);
    return E.P2.Y < E.P1.Y ? -s : s;
  }
  const int s = Sign(P.X - Q.X);
  return E.P2.X < E.P1.X ? -s : s;
}

double DistanceToSegment(const TDPoint& X, const TDPoint& A, const TDPoint& B) {
  if (SamePoint(A, B)) return PointDistance(X, A);
  TCoordSys frame;
  frame.InitPoints(A, B);
  const TDPoint p = frame.WorldToLocal(X);
  // In the frame from A toward B, x below 0 lies before A and x past |AB| lies beyond B; between
  // them the offset |y| is the distance.
  if (p.X < 0) return PointDistance(X, A);
  if (p.X > PointDistance(A, B)) return PointDistance(X, B);
  return std::fabs(p.Y);
}

double DistanceToCircle(const TDPoint& X, const TDPoint& aCenter, double aRadius) {
  return std::fabs(PointDistance(X, aCenter) - aRadius);
}

double DistanceToEdge(const TDPoint& X, const TDPoint& A, const TDPoint& B, double aConvexity) {
  if (SamePoint(A, B)) return PointDistance(X, A);
  TDCircle circle;
  double sweep;
  if (!EdgeArcParams(DEdgeMake(A, B, aConvexity), circle, sweep)) return DistanceToSegment(X, A, B);
  // The full circle decides only when X's direction falls within the arc's angular range;
  // otherwise the nearer end is the closest point of the arc.
  if (PointInSweep(GeometryEpsilon, circle, A, X, sweep)) return DistanceToCircle(X, circle.Center, circle.Radius);
  return std::min(PointDistance(X, A), PointDistance(X, B));
}

TDPoint NearestPointOnSegment(const TDPoint& X, const TDPoint& A, const TDPoint& B) {
  if (SamePoint(A, B)) return A;
  TCoordSys frame;
  frame.InitPoints(A, B);
  const TDPoint p = frame.WorldToLocal(X);
  if (p.X < 0) return A;
  if (p.X > PointDistance(A, B)) return B;
  return frame.LocalToWorld({p.X, 0});
}

TDPoint NearestPointOnCircle(const TDPoint& X, const TDPoint& aCenter, double aRadius) {
  TCoordSys frame;
  frame.InitPoints(aCenter, X);
  // The frame's x axis points from the centre toward X, so (radius, 0) is the circle point on that
  // ray.
  return frame.LocalToWorld({aRadius, 0});
}

TDPoint NearestPointOnEdge(const TDPoint& X, const TDPoint& A, const TDPoint& B, double aConvexity) {
  if (SamePoint(A, B)) return A;
  TDCircle circle;
  double sweep;
  if (!EdgeArcParams(DEdgeMake(A, B, aConvexity), circle, sweep)) return NearestPointOnSegment(X, A, B);
  // From the centre the ray to X has no direction, and every circle point is equally near, so A is
  // returned.
  if (SamePointTol(X, circle.Center, GeometryEpsilon)) return A;
  if (PointInSweep(GeometryEpsilon, circle, A, X, sweep)) return NearestPointOnCircle(X, circle.Center, circle.Radius);
  // Ties go to B.
  return PointDistance(X, B) <= PointDistance(X, A) ? B : A;
}
