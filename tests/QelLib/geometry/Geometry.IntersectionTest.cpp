#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>

#include "Libraries/QelLib/geometry/Geometry.Affine.h"
#include "Libraries/QelLib/geometry/Geometry.Intersection.h"

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Eps = 1e-8;
const double Sqrt3 = std::sqrt(3.0);

TDEdge Seg(double x1, double y1, double x2, double y2) { return DEdgeMakeStraight({x1, y1}, {x2, y2}); }

// The arc of the circle (cx, cy, r) from angle a1 over the signed sweep.
TDEdge Arc(double cx, double cy, double r, double a1, double aSweep) {
  const TDCircle c{{cx, cy}, r};
  return DEdgeMake(CirclePoint(c, a1), CirclePoint(c, a1 + aSweep), std::tan(aSweep / 4));
}

TDEdge UnitArc(double a1, double aSweep) { return Arc(0, 0, 1, a1, aSweep); }

TGeometry Context(double anEpsilon = Eps) {
  TGeometry g;
  g.Init(anEpsilon);
  return g;
}

std::string Str(const TDPoint& P) {
  char text[64];
  std::snprintf(text, sizeof(text), "(%.17g, %.17g)", P.X, P.Y);
  return text;
}

void ExpectPoint(const TDPoint& aActual, const TDPoint& anExpected, double aTolerance) {
  EXPECT_NEAR(aActual.X, anExpected.X, aTolerance) << Str(aActual) << " vs " << Str(anExpected);
  EXPECT_NEAR(aActual.Y, anExpected.Y, aTolerance) << Str(aActual) << " vs " << Str(anExpected);
}

// Checks the result's points, or the result's first piece, against what a case expects. An exact case
// wants the very coordinates (a shared end point, not a computed one).
struct TExpected {
  TIntersectionResult code;
  TDPoint p1{0, 0};
  TDPoint p2{0, 0};
  bool exact = false;
};

void ExpectResult(const TGeometry& G, TIntersectionResult aResult, const TExpected& k) {
  ASSERT_EQ(aResult, k.code);
  const double tol = k.exact ? 0 : 1e-12;
  switch (k.code) {
  case irPoint:
  case irTouch:
    ExpectPoint(G.P1, k.p1, tol);
    break;
  case irTwoPoints:
    ExpectPoint(G.P1, k.p1, tol);
    ExpectPoint(G.P2, k.p2, tol);
    break;
  case irSegmentOverlap:
  case irArcOverlap:
    ExpectPoint(G.Overlap1.P1, k.p1, tol);
    ExpectPoint(G.Overlap1.P2, k.p2, tol);
    break;
  default:
    break;
  }
}

TEST(Intersection, SegmentPairs) {
  struct Case {
    const char* name;
    TDEdge a, b;
    TExpected expected;
  } cases[] = {
      {"crossing", Seg(0, 0, 2, 0), Seg(1, -1, 1, 1), {irPoint, {1, 0}}},
      {"shared end", Seg(0, 0, 1, 0), Seg(1, 0, 2, 1), {irPoint, {1, 0}, {}, true}},
      {"ends within the tolerance", Seg(0, 0, 1, 0), Seg(1 + 5e-9, 0, 2, 1), {irPoint, {1, 0}, {}, true}},
      {"end on the other segment", Seg(0, 0, 2, 0), Seg(1, 0, 1, 1), {irPoint, {1, 0}, {}, true}},
      {"crossing past the end within the tolerance gives the end", Seg(0, 0, 1, 0),
       Seg(1 + 5e-9, -1, 1 + 5e-9, 1), {irPoint, {1, 0}, {}, true}},
      {"lines cross outside", Seg(0, 0, 1, 0), Seg(2, -1, 2, 1), {irNone}},
      {"parallel", Seg(0, 0, 1, 0), Seg(0, 1, 1, 1), {irNone}},
      {"parallel within the tolerance", Seg(0, 0, 1, 0), Seg(0.5, 5e-9, 2, 5e-9), {irSegmentOverlap, {0.5, 5e-9}, {1, 0}, true}},
      {"collinear overlap", Seg(0, 0, 2, 0), Seg(1, 0, 3, 0), {irSegmentOverlap, {1, 0}, {2, 0}, true}},
      {"collinear, one inside reversed", Seg(0, 0, 3, 0), Seg(2, 0, 1, 0), {irSegmentOverlap, {1, 0}, {2, 0}, true}},
      {"the same segment", Seg(0, 0, 1, 1), Seg(0, 0, 1, 1), {irSegmentOverlap, {0, 0}, {1, 1}, true}},
      {"collinear end to end", Seg(0, 0, 1, 0), Seg(1, 0, 2, 0), {irPoint, {1, 0}, {}, true}},
      {"collinear apart", Seg(0, 0, 1, 0), Seg(2, 0, 3, 0), {irNone}},
      {"vertical collinear overlap", Seg(0, 0, 0, 2), Seg(0, 3, 0, 1), {irSegmentOverlap, {0, 1}, {0, 2}, true}},
      {"point-like on a segment", Seg(1, 0, 1, 0), Seg(0, 0, 2, 0), {irPoint, {1, 0}, {}, true}},
      {"segment through a point-like one", Seg(0, 0, 2, 0), Seg(1, 5e-9, 1, 0), {irPoint, {1, 5e-9}, {}, true}},
      {"point-like off a segment", Seg(1, 1, 1, 1), Seg(0, 0, 2, 0), {irNone}},
      // Two point-like edges meet at the first one's start when the other ends or starts there.
      {"point-like pair, first points the same", Seg(1, 0, 1 + 5e-9, 0), Seg(1, 0, 1, 5e-9), {irPoint, {1, 0}, {}, true}},
      {"point-like pair, first against second the same", Seg(1, 0, 1 + 5e-9, 0), Seg(1 + 5e-9, 0, 1, 0),
       {irPoint, {1, 0}, {}, true}},
      {"point-like pair, only second points the same", Seg(1 + 5e-9, 0, 1, 0), Seg(1, 5e-9, 1, 0), {irNone}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TGeometry g = Context();
    ExpectResult(g, EdgeEdgeIntersection(g, k.a, k.b), k.expected);
  }
}

TEST(Intersection, ArcPairs) {
  const TDPoint q{std::cos(Pi / 4), std::sin(Pi / 4)};
  // The end points as the arcs have them, for the cases that report shared ends.
  const TDCircle unit{{0, 0}, 1};
  const TDPoint top = CirclePoint(unit, Pi / 2);
  const TDPoint left = CirclePoint(unit, Pi);
  struct Case {
    const char* name;
    TDEdge a, b;
    TExpected expected;
  } cases[] = {
      {"overlap", UnitArc(0, Pi / 2), UnitArc(Pi / 4, 3 * Pi / 4), {irArcOverlap, q, {0, 1}}},
      {"overlap with a clockwise arc", UnitArc(0, Pi / 2), UnitArc(Pi, -3 * Pi / 4), {irArcOverlap, q, {0, 1}}},
      {"the same arc", UnitArc(0, Pi / 2), UnitArc(0, Pi / 2), {irArcOverlap, {1, 0}, {0, 1}}},
      {"end to end", UnitArc(0, Pi / 2), UnitArc(Pi / 2, Pi / 2), {irPoint, top, {}, true}},
      {"end to end at both ends", UnitArc(0, Pi), UnitArc(Pi, Pi), {irTwoPoints, {1, 0}, left, true}},
      {"same circle, apart", UnitArc(0, Pi / 2), UnitArc(Pi, Pi / 2), {irNone}},
      {"crossing twice", UnitArc(0, Pi), Arc(0, 1, 1, Pi, Pi), {irTwoPoints, {-Sqrt3 / 2, 0.5}, {Sqrt3 / 2, 0.5}}},
      {"tangent outside", UnitArc(-Pi / 2, Pi), Arc(2, 0, 1, Pi / 2, Pi), {irTouch, {1, 0}}},
      {"tangent inside", UnitArc(-Pi / 2, Pi), Arc(0.5, 0, 0.5, -Pi / 2, Pi), {irTouch, {1, 0}}},
      {"tangent within the tolerance", UnitArc(-Pi / 2, Pi), Arc(2 + 5e-9, 0, 1, Pi / 2, Pi),
       {irTouch, {1 + 2.5e-9, 0}}},
      {"circles apart by more than the tolerance", UnitArc(-Pi / 2, Pi), Arc(2 + 2e-8, 0, 1, Pi / 2, Pi), {irNone}},
      {"tangent point off one arc", UnitArc(-Pi / 2, Pi), Arc(2, 0, 1, 0, Pi / 2), {irNone}},
      {"tangent circles meeting at shared ends", UnitArc(0, Pi), Arc(2, 0, 1, 0, Pi), {irPoint, {1, 0}, {}, true}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TGeometry g = Context();
    ExpectResult(g, EdgeEdgeIntersection(g, k.a, k.b), k.expected);
  }
}

TEST(Intersection, ArcPiecesRunCounterClockwise) {
  TGeometry g = Context();
  // Overlaps [0, pi/2] and [pi, 3pi/2].
  ASSERT_EQ(EdgeEdgeIntersection(g, UnitArc(0, 3 * Pi / 2), UnitArc(Pi, 3 * Pi / 2)), irTwoArcOverlaps);
  ExpectPoint(g.Overlap1.P1, {1, 0}, 1e-12);
  ExpectPoint(g.Overlap1.P2, {0, 1}, 1e-12);
  EXPECT_NEAR(g.Overlap1.Convexity, std::tan(Pi / 8), 1e-12);
  ExpectPoint(g.Overlap2.P1, {-1, 0}, 1e-12);
  ExpectPoint(g.Overlap2.P2, {0, -1}, 1e-12);
  EXPECT_NEAR(g.Overlap2.Convexity, std::tan(Pi / 8), 1e-12);

  // Overlap [pi/2, pi] and a touch at angle 0, where one arc starts and the other ends.
  ASSERT_EQ(EdgeEdgeIntersection(g, UnitArc(0, Pi), UnitArc(Pi / 2, 3 * Pi / 2)), irOverlapAndPoints);
  ExpectPoint(g.P1, {1, 0}, 1e-12);
  ExpectPoint(g.Overlap1.P1, {0, 1}, 1e-12);
  ExpectPoint(g.Overlap1.P2, {-1, 0}, 1e-12);

  // A piece that passes angle 0 comes out whole.
  ASSERT_EQ(EdgeEdgeIntersection(g, UnitArc(3 * Pi / 2, Pi), UnitArc(7 * Pi / 4, Pi / 2)), irArcOverlap);
  ExpectPoint(g.Overlap1.P1, {std::cos(7 * Pi / 4), std::sin(7 * Pi / 4)}, 1e-12);
  ExpectPoint(g.Overlap1.P2, {std::cos(Pi / 4), std::sin(Pi / 4)}, 1e-12);
  EXPECT_NEAR(g.Overlap1.Convexity, std::tan(Pi / 8), 1e-12);
}

TEST(Intersection, SegmentsAgainstArcsAndCircles) {
  TGeometry g = Context();
  // The line meets the circle at both ends of the arc: the two shared points, exactly.
  const TDEdge half = DEdgeMake({1, 0}, {-1, 0}, 1);
  ExpectResult(g, EdgeEdgeIntersection(g, Seg(-2, 0, 2, 0), half), {irTwoPoints, {1, 0}, {-1, 0}, true});
  EXPECT_TRUE(g.HasCrossing);
  ExpectResult(g, EdgeEdgeIntersection(g, Seg(0, -2, 0, 2), half), {irPoint, {0, 1}});
  ExpectResult(g, EdgeEdgeIntersection(g, Seg(-2, 1, 2, 1), half), {irTouch, {0, 1}});
  ExpectResult(g, EdgeEdgeIntersection(g, Seg(-2, -0.5, 2, -0.5), half), {irNone});
  EXPECT_TRUE(g.HasCrossing); // the line met the circle, the arc was missed
  ExpectResult(g, EdgeEdgeIntersection(g, Seg(-2, 1 + 2e-8, 2, 1 + 2e-8), half), {irNone});
  EXPECT_FALSE(g.HasCrossing);

  const TDCircle unit{{0, 0}, 1};
  ExpectResult(g, SegmentCircle(g, Seg(-2, 0.5, 2, 0.5), unit), {irTwoPoints, {Sqrt3 / 2, 0.5}, {-Sqrt3 / 2, 0.5}});
  ExpectResult(g, SegmentCircle(g, Seg(0, 0.5, 2, 0.5), unit), {irPoint, {Sqrt3 / 2, 0.5}});
  ExpectResult(g, LineCircle(g, Seg(0, 1, 5, 1), unit), {irTouch, {0, 1}});
  ExpectResult(g, SegmentCircle(g, Seg(3, 1, 5, 1), unit), {irNone});
  ExpectResult(g, CircleCircle(g, unit, {{2, 0}, 1}), {irTouch, {1, 0}});
  ExpectResult(g, CircleCircle(g, unit, {{0.5, 0}, 0.5}), {irTouch, {1, 0}});
  EXPECT_EQ(CircleCircle(g, unit, {{5e-9, 0}, 1}), irSameCircle);
  EXPECT_EQ(CircleCircle(g, unit, {{0, 0}, 0.5}), irNone);
  EXPECT_EQ(CircleCircleTolerant(g, {{1, 0}, 1e-9}, unit), irPoint);
  ExpectPoint(g.P1, {1, 0}, 0);

  ExpectResult(g, EdgeCircle(g, UnitArc(0, Pi / 2), {{0, 0}, 1}), {irArcOverlap, {1, 0}, {0, 1}});
  ExpectResult(g, EdgeLine(g, UnitArc(0, Pi), Seg(0, 0.5, 1, 0.5)), {irTwoPoints, {Sqrt3 / 2, 0.5}, {-Sqrt3 / 2, 0.5}});
  ExpectResult(g, SegmentLine(g, Seg(0, 0, 1, 0), Seg(5, 0, 6, 0)), {irSegmentOverlap, {0, 0}, {1, 0}, true});
  ExpectResult(g, SegmentLine(g, Seg(0, -1, 0, 1), Seg(5, 0, 6, 0)), {irPoint, {0, 0}});
  EXPECT_EQ(LineLine(g, Seg(0, 0, 1, 0), Seg(5, 1, 6, 1)), irNone);
  EXPECT_EQ(LineLine(g, Seg(0, 0, 1, 0), Seg(5, 0, 6, 0)), irSameLine);
}

// Circles with large radii: the touch point lies midway between the circles, and crossings keep their
// accuracy whether the circles nearly touch or nearly coincide.
TEST(Intersection, CirclePairsKeepTheirPointsOnBothCircles) {
  auto gap = [](const TDPoint& P, const TDCircle& C) { return std::fabs(PointDistance(P, C.Center) - C.Radius); };
  struct Case {
    const char* name;
    TDCircle c1, c2;
    TIntersectionResult code;
    double within;
  } cases[] = {
      // Internal touch within the tolerance of two circles whose centres are close: the radical line
      // lies ten gaps away from the smaller circle.
      {"near touch inside, close centres", {{0, 0}, 1}, {{0.1 + 8e-9, 0}, 1.1}, irTouch, 4.1e-9},
      {"near touch outside", {{0, 0}, 1}, {{2 + 8e-9, 0}, 1}, irTouch, 4.1e-9},
      // Squares of the large radius would cancel to noise and report a touch.
      {"apart, one radius huge", {{-125000000.2082202, -749999998.99932098}, 760345314.51244998},
       {{-1.5, 1}, 1}, irNone, 0},
      // Two large circles crossing at a shallow angle.
      {"large, nearly the same", {{1.2500373510128036, -37498.99999844432}, 37500.000005943584},
       {{0.75, -37498.999996304854}, 37500.000003804853}, irTwoPoints, 1e-10},
      {"large, crossing near the line of centres", {{0, 0}, 37500}, {{75000 - 1e-4, 0}, 37500}, irTwoPoints, 1e-10},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    for (bool swapped : {false, true}) {
      const TDCircle& c1 = swapped ? k.c2 : k.c1;
      const TDCircle& c2 = swapped ? k.c1 : k.c2;
      TGeometry g = Context();
      ASSERT_EQ(CircleCircle(g, c1, c2), k.code);
      if (k.code == irNone) continue;
      EXPECT_LE(gap(g.P1, c1), k.within);
      EXPECT_LE(gap(g.P1, c2), k.within);
      if (k.code != irTwoPoints) continue;
      EXPECT_LE(gap(g.P2, c1), k.within);
      EXPECT_LE(gap(g.P2, c2), k.within);
    }
  }
}

TEST(Intersection, AxisLines) {
  struct Case {
    const char* name;
    TDEdge edge;
    bool vertical;
    double at;
    TExpected expected;
  } cases[] = {
      {"segment", Seg(0, 0, 0, 2), false, 1, {irPoint, {0, 1}}},
      {"horizontal segment within half the tolerance", Seg(0, 1, 2, 1), false, 1 + 1e-9,
       {irSegmentOverlap, {0, 1}, {2, 1}}},
      {"horizontal segment beyond half the tolerance", Seg(0, 1, 2, 1), false, 1 + 6e-9, {irNone}},
      {"segment missed", Seg(0, 0, 0, 2), false, 3, {irNone}},
      {"arc crossed twice", UnitArc(0, Pi), false, 0.5, {irTwoPoints, {Sqrt3 / 2, 0.5}, {-Sqrt3 / 2, 0.5}}},
      {"arc crossed once", UnitArc(-Pi / 2, Pi), false, 0.5, {irPoint, {Sqrt3 / 2, 0.5}}},
      {"arc touched", UnitArc(0, Pi), false, 1, {irTouch, {0, 1}}},
      {"arc missed", UnitArc(0, Pi), false, -0.5, {irNone}},
      {"vertical: segment", Seg(0, 1, 2, 1), true, 1, {irPoint, {1, 1}}},
      {"vertical: vertical segment", Seg(1, 0, 1, 2), true, 1, {irSegmentOverlap, {1, 0}, {1, 2}}},
      {"vertical: arc touched", UnitArc(-Pi / 2, Pi), true, 1, {irTouch, {1, 0}}},
      {"vertical: arc crossed once", UnitArc(0, Pi), true, 0.5, {irPoint, {0.5, Sqrt3 / 2}}},
      {"vertical: arc crossed twice", UnitArc(-Pi / 2, Pi), true, 0.5, {irTwoPoints, {0.5, Sqrt3 / 2}, {0.5, -Sqrt3 / 2}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TGeometry g = Context();
    const TIntersectionResult r = k.vertical ? EdgeVerticalLine(g, k.edge, k.at) : EdgeHorizontalLine(g, k.edge, k.at);
    ExpectResult(g, r, k.expected);
  }
}

TEST(Intersection, PointTests) {
  TGeometry g = Context();
  const TDSegment s{{0, 0}, {10, 1}};
  EXPECT_EQ(LinePointRelation(g, s, {20, 2 + 5e-9}), lprContains);
  EXPECT_EQ(LinePointRelation(g, s, {20, 3}), lprLeft);
  EXPECT_EQ(LinePointRelation(g, s, {20, 1}), lprRight);
  EXPECT_TRUE(PointOnSegment(g, s, {5, 0.5}));
  EXPECT_FALSE(PointOnSegment(g, s, {11, 1.1}));
  EXPECT_TRUE(PointOnSegment(g, s, {10 + 5e-9, 1}));
  const TDCircle unit{{0, 0}, 1};
  EXPECT_EQ(PointOnCircle(g, unit, {0, 0.5}), 0);
  EXPECT_EQ(PointOnCircle(g, unit, {0, 2}), 1);
  EXPECT_EQ(PointOnCircle(g, unit, {0, 1 + 5e-9}), 2);
  EXPECT_TRUE(PointOnEdge(g, UnitArc(0, Pi / 2), {std::cos(0.3), std::sin(0.3)}));
  EXPECT_FALSE(PointOnEdge(g, UnitArc(0, Pi / 2), {-1, 0}));
  const TDPoint off{std::cos(0.3) * (1 + 1e-7), std::sin(0.3) * (1 + 1e-7)};
  EXPECT_TRUE(PointOnEdgeTol(UnitArc(0, Pi / 2), off, 1e-6));
  EXPECT_FALSE(PointOnEdgeTol(UnitArc(0, Pi / 2), off, 1e-9)); // made at least 1e-8, still too small
  EXPECT_TRUE(PointInRectTol(g, {0, 0, 1, 1}, {1 + 5e-9, -5e-9}));
  EXPECT_FALSE(PointInRectTol(g, {0, 0, 1, 1}, 1 + 2e-8, 0));

  g.Init(1e-12);
  EXPECT_EQ(g.Epsilon, 1e-8);
  g.InitExact(1e-12);
  EXPECT_EQ(g.Epsilon, 1e-12);
}

// Distance from X to an edge. A nearly straight arc has a huge radius, so its distance is taken from the
// power of X to the circle in the chord's frame, which does not cancel: |X C|^2 - r^2 = x^2 - 2hx + y^2 - 2ky.
double DistanceToEdgeChecked(const TDPoint& X, const TDEdge& E) {
  const double c = E.Convexity;
  if (std::fabs(c) >= 1e-3 || EdgeIsStraight(E) || SamePoint(E.P1, E.P2)) return DistanceToEdge(X, E.P1, E.P2, c);
  TCoordSys frame;
  frame.InitPoints(E.P1, E.P2);
  const TDPoint p = frame.WorldToLocal(X);
  const double L = frame.LocalX(E.P2);
  if (p.X < 0) return PointDistance(X, E.P1);
  if (p.X > L) return PointDistance(X, E.P2);
  const double h = L / 2;
  const double k = h * (1 - c * c) / (2 * c);
  const double r = h * (1 + c * c) / (2 * std::fabs(c));
  const double power = p.X * p.X - 2 * h * p.X + p.Y * p.Y - 2 * k * p.Y;
  return std::fabs(power) / (std::hypot(p.X - h, p.Y - k) + r);
}

// Every point a result reports, and the ends and middle of every shared piece, lie on both edges within
// the tolerance (per coordinate, so a distance of up to sqrt(2) times it), on random edges built to meet
// often: ends on a coarse grid, some moved by less than the tolerance, circles shared or tangent.
TEST(Intersection, ReportedPointsLieOnBothEdges) {
  std::mt19937_64 rng(20240611);
  std::uniform_int_distribution<int> grid(-4, 4);
  std::uniform_real_distribution<double> unit(0, 1);
  const double convexities[] = {0, 0, 0, std::tan(Pi / 8), -std::tan(Pi / 8), 1, -1, std::tan(3 * Pi / 8),
                                -std::tan(3 * Pi / 8), 0.3, -2.5, 1e-5};
  auto point = [&](double anOffset) {
    TDPoint p{grid(rng) * 0.5 + anOffset, grid(rng) * 0.5 + anOffset};
    if (unit(rng) < 0.3) {
      p.X += (unit(rng) - 0.5) * Eps;
      p.Y += (unit(rng) - 0.5) * Eps;
    }
    return p;
  };
  auto edge = [&](double anOffset) -> TDEdge {
    if (unit(rng) < 0.35) {
      // An arc of a circle centred on the grid, so that arcs share circles or touch.
      const TDPoint c = point(anOffset);
      const double r = 0.5 * (1 + std::abs(grid(rng)) % 3);
      const double a1 = std::floor(unit(rng) * 8) * Pi / 4;
      double sweep = (1 + std::floor(unit(rng) * 7)) * Pi / 4;
      if (unit(rng) < 0.5) sweep = -sweep;
      return Arc(c.X, c.Y, r, a1, sweep);
    }
    const double c = convexities[static_cast<size_t>(unit(rng) * std::size(convexities))];
    return DEdgeMake(point(anOffset), point(anOffset), c);
  };
  const double bound = std::sqrt(2.0) * Eps + 1e-12;
  auto onBoth = [&](const TDPoint& P, const TDEdge& A, const TDEdge& B) {
    return DistanceToEdgeChecked(P, A) <= bound && DistanceToEdgeChecked(P, B) <= bound;
  };
  int found[10] = {};
  for (int i = 0; i < 200000; ++i) {
    const double offset = i % 4 == 0 ? 1000 : 0; // an absolute tolerance far from the origin too
    const TDEdge a = edge(offset);
    const TDEdge b = edge(offset);
    TGeometry g = Context();
    const TIntersectionResult r = EdgeEdgeIntersection(g, a, b);
    ++found[r];
    auto check = [&](const TDPoint& P, const char* aWhat) {
      if (!onBoth(P, a, b))
        ADD_FAILURE() << aWhat << " " << Str(P) << " of result " << int(r) << " for edges " << Str(a.P1) << "-"
                      << Str(a.P2) << " c=" << a.Convexity << " and " << Str(b.P1) << "-" << Str(b.P2)
                      << " c=" << b.Convexity;
    };
    auto checkPiece = [&](const TDEdge& E) {
      check(E.P1, "piece start");
      check(E.P2, "piece end");
      check(ExtEdgeMidPoint(ExtEdgeFromEdge(E), Eps), "piece middle");
    };
    switch (r) {
    case irPoint:
    case irTouch:
      check(g.P1, "P1");
      break;
    case irTwoPoints:
      check(g.P1, "P1");
      check(g.P2, "P2");
      break;
    case irArcOverlap:
    case irSegmentOverlap:
      checkPiece(g.Overlap1);
      break;
    case irTwoArcOverlaps:
      checkPiece(g.Overlap1);
      checkPiece(g.Overlap2);
      break;
    case irOverlapAndPoints:
      check(g.P1, "P1");
      checkPiece(g.Overlap1);
      break;
    default:
      break;
    }
    if (HasFailure()) break;
  }
  // The inputs reach every kind of result the edges of a contour can give.
  for (TIntersectionResult r : {irNone, irPoint, irTwoPoints, irArcOverlap, irTouch, irSegmentOverlap,
                                irTwoArcOverlaps, irOverlapAndPoints})
    EXPECT_GT(found[r], 0) << int(r);
}

} // namespace
