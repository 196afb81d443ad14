/*
 * Tests the arc geometry built from two end points and a convexity, where the sweep is four times
 * the arctangent of the convexity. Each edge is built by MakeExtEdge, DEdgeMake or ArcFromBulge,
 * then checked for centre, radius, sweep, bounds, middle, length, area terms, distances, sub-edges
 * and order along the edge. Fixed tables use the chord (0,0)-(2,0), so exact values can be worked
 * by hand. Seeded random arcs check the same rules across many sizes, and further cases probe the
 * straight, degenerate and point-like limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "Libraries/QelLib/geometry/Geometry.Arcs.h"

namespace {

constexpr double Pi = std::numbers::pi;
const double Sqrt2 = std::sqrt(2.0);

// Walks the sweep from the angle of P1 around the centre, so t = 0 gives P1 and t = 1 gives P2.
// For the half arc (0,0)-(2,0) with c = 1, the centre is (1,0), P1 sits at angle pi and the sweep
// is pi, so t = 0.5 lands at angle 3pi/2, the point (1,-1).
TDPoint ArcPoint(const TDExtEdge& E, double t) {
  return CirclePoint({E.Center, E.Radius}, SegmentAngle(E.Center, E.P1) + t * E.Sweep);
}

// Random arcs of every size and direction, with a share of small convexities.
struct TRandomArcs {
  // The fixed seed makes failures reproducible, and each test that builds a TRandomArcs replays
  // the same sequence.
  std::mt19937_64 rng{11};
  std::uniform_real_distribution<double> coord{-1000, 1000};
  std::uniform_real_distribution<double> unit{0, 1};

  TDExtEdge Next() {
    const TDPoint p1{coord(rng), coord(rng)};
    // Chord lengths are log-uniform from 1e-3 to 1e3.
    const double length = std::pow(10.0, -3 + 6 * unit(rng));
    const double dir = unit(rng) * Pi2;
    const TDPoint p2{p1.X + length * std::cos(dir), p1.Y + length * std::sin(dir)};
    // One arc in five gets a convexity between 1e-8 and 1e-2, which reaches the small-convexity
    // branch. The rest fall between 0.001 and 5.001, so some sweep past a half turn.
    double c = unit(rng) < 0.2 ? std::pow(10.0, -8 + 6 * unit(rng)) : 0.001 + 5 * unit(rng);
    if (unit(rng) < 0.5) c = -c;
    return MakeExtEdge(p1, p2, c);
  }
};

TEST(Arcs, TableOfArcs) {
  // With sweep = 4 atan(c), tan(pi/8) gives a quarter arc. On a chord of length 2 that means a
  // radius of 1 / sin(pi/4) = sqrt 2 and a centre (1,1). Positive convexities bulge to negative y.
  const double q = std::tan(Pi / 8);
  struct Case {
    double c;
    TDPoint center;
    double radius, sweep;
    TDRect bounds;
    TDPoint middle;
  } cases[] = {
      {q, {1, 1}, Sqrt2, Pi / 2, {0, 1 - Sqrt2, 2, 0}, {1, 1 - Sqrt2}},
      {-q, {1, -1}, Sqrt2, -Pi / 2, {0, 0, 2, Sqrt2 - 1}, {1, Sqrt2 - 1}},
      {1, {1, 0}, 1, Pi, {0, -1, 2, 0}, {1, -1}},
      {-1, {1, 0}, 1, -Pi, {0, 0, 2, 1}, {1, 1}},
      {std::tan(3 * Pi / 8), {1, -1}, Sqrt2, 3 * Pi / 2, {1 - Sqrt2, -1 - Sqrt2, 1 + Sqrt2, 0}, {1, -1 - Sqrt2}},
      {-std::tan(3 * Pi / 8), {1, 1}, Sqrt2, -3 * Pi / 2, {1 - Sqrt2, 0, 1 + Sqrt2, 1 + Sqrt2}, {1, 1 + Sqrt2}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.c);
    const TDExtEdge e = MakeExtEdge({0, 0}, {2, 0}, k.c);
    EXPECT_NEAR(e.Center.X, k.center.X, 1e-15);
    EXPECT_NEAR(e.Center.Y, k.center.Y, 1e-15);
    EXPECT_NEAR(e.Radius, k.radius, 1e-15);
    EXPECT_NEAR(e.Sweep, k.sweep, 1e-15);
    const TDRect b = ExtEdgeBounds(e);
    EXPECT_NEAR(b.X1, k.bounds.X1, 1e-15);
    EXPECT_NEAR(b.Y1, k.bounds.Y1, 1e-15);
    EXPECT_NEAR(b.X2, k.bounds.X2, 1e-15);
    EXPECT_NEAR(b.Y2, k.bounds.Y2, 1e-15);
    const TDPoint m = ExtEdgeMidPoint(e, 1e-8);
    EXPECT_NEAR(m.X, k.middle.X, 1e-15);
    EXPECT_NEAR(m.Y, k.middle.Y, 1e-15);
    // Arc length is |sweep| times the radius, for example pi times 1 for the half circle.
    EXPECT_NEAR(EdgeLength(e), std::fabs(k.sweep) * k.radius, 1e-14);

    TDPoint center{};
    double sweep = 0;
    // ArcFromBulge must agree with MakeExtEdge on centre and sweep.
    ASSERT_TRUE(ArcFromBulge({0, 0}, {2, 0}, k.c, center, sweep));
    EXPECT_NEAR(center.X, k.center.X, 1e-15);
    EXPECT_NEAR(center.Y, k.center.Y, 1e-15);
    EXPECT_NEAR(sweep, k.sweep, 1e-15);
  }
}

// The outputs are preset to 7 so the checks after the loop show that failing calls leave them
// untouched.
TEST(Arcs, StraightOrDegenerateEdgesHaveNoCircle) {
  TDCircle circle{{7, 7}, 7};
  double sweep = 7;
  TDPoint center{7, 7};
  struct Case {
    TDPoint p1, p2;
    double c;
  } cases[] = {{{0, 0}, {2, 0}, 0}, {{0, 0}, {2, 0}, 1e-10}, {{0, 0}, {2, 0}, -1e-10}, {{0, 0}, {1e-13, 0}, 1}};
  for (const auto& k : cases) {
    EXPECT_FALSE(EdgeCircle(DEdgeMake(k.p1, k.p2, k.c), circle));
    EXPECT_FALSE(EdgeArcParams(DEdgeMake(k.p1, k.p2, k.c), circle, sweep));
    EXPECT_FALSE(ArcFromBulge(k.p1, k.p2, k.c, center, sweep));
    const TDExtEdge e = MakeExtEdge(k.p1, k.p2, k.c);
    EXPECT_EQ(e.Radius, 0);
    EXPECT_EQ(e.Sweep, 0);
  }
  EXPECT_EQ(circle.Radius, 7);
  EXPECT_EQ(sweep, 7);
  EXPECT_EQ(center.X, 7);
  // These two cases put the straight limit at a convexity of 1e-10: that value counts as straight,
  // and anything just above it is an arc.
  EXPECT_TRUE(EdgeIsArc(DEdgeMake({0, 0}, {1, 0}, 1.0000001e-10)));
  EXPECT_TRUE(EdgeIsStraight(DEdgeMake({0, 0}, {1, 0}, 1e-10)));
  // A straight edge rising 1e-9 counts as horizontal at tolerance 1e-8, but the same ends with a
  // bulge do not.
  EXPECT_TRUE(EdgeIsHorizontal(DEdgeMake({0, 0}, {5, 1e-9}, 0), 1e-8));
  EXPECT_FALSE(EdgeIsHorizontal(DEdgeMake({0, 0}, {5, 1e-9}, 0.5), 1e-8));
  EXPECT_TRUE(EdgeEndsSame(DEdgeMake({1, 1}, {1, 1 + 0.5e-12}, 1)));
  // With tolerance 1e-8, a half circle on a 1e-9 chord is not an arc, while one on a 1e-7 chord
  // is.
  EXPECT_FALSE(ExtEdgeIsArc(MakeExtEdge({0, 0}, {1e-9, 0}, 1), 1e-8));
  EXPECT_TRUE(ExtEdgeIsArc(MakeExtEdge({0, 0}, {1e-7, 0}, 1), 1e-8));
}

TEST(Arcs, SmallConvexityBranchGivesTheSameCircle) {
  // Convexities on both sides of 0.01 give centres on a continuous curve.
  for (double c : {0.005, 0.0099999999, 0.01, 0.0100000001, 0.02, -0.005, -0.01, -0.0100000001}) {
    const TDExtEdge e = MakeExtEdge({0, 0}, {2, 0}, c);
    const double expectedY = (1 - c * c) / (2 * c);
    EXPECT_NEAR(e.Center.X, 1, 1e-12) << c;
    EXPECT_NEAR(e.Center.Y, expectedY, std::fabs(expectedY) * 1e-13) << c;
    EXPECT_NEAR(e.Radius, (c * c + 1) / (2 * std::fabs(c)), e.Radius * 1e-13) << c;
    EXPECT_NEAR(e.Sweep, 4 * std::atan(c), std::fabs(c) * 1e-12) << c;
  }
}

// Each random arc must keep both ends on its circle and its sweep at 4 atan(c). Where |c| >= 1e-3,
// the convexity rebuilt from the ends and the middle must match. All 65 sampled points must also
// lie inside the bounds.
TEST(Arcs, RandomArcInvariants) {
  TRandomArcs arcs;
  for (int i = 0; i < 3000; ++i) {
    const TDExtEdge e = arcs.Next();
    SCOPED_TRACE(testing::Message() << e.P1.X << "," << e.P1.Y << " " << e.P2.X << "," << e.P2.Y << " c=" << e.Convexity);
    const double d1 = PointDistance(e.Center, e.P1);
    const double d2 = PointDistance(e.Center, e.P2);
    EXPECT_NEAR(d1, e.Radius, e.Radius * 1e-9);
    EXPECT_NEAR(d2, e.Radius, e.Radius * 1e-9);
    EXPECT_NEAR(e.Sweep, 4 * std::atan(e.Convexity), std::fabs(e.Sweep) * 1e-7);

    if (std::fabs(e.Convexity) >= 1e-3) {
      double c = 0;
      ASSERT_TRUE(ArcConvexityBy3Points(e.P1, ExtEdgeMidPoint(e, 1e-8), e.P2, c));
      EXPECT_NEAR(c, e.Convexity, std::fabs(e.Convexity) * 1e-6);
    }

    TDRect bounds = ExtEdgeBounds(e);
    // The slack grows with the radius and with coordinates up to 1000, to absorb rounding on large
    // arcs.
    const double slack = (e.Radius + 1000) * 1e-12;
    DRectInflate(bounds, slack, slack);
    for (int k = 0; k <= 64; ++k) {
      const TDPoint p = ArcPoint(e, k / 64.0);
      ASSERT_TRUE(DRectContainsPoint(bounds, p)) << k << ": " << p.X << "," << p.Y;
    }
  }
}

TEST(Arcs, RandomArcsAreaAndDistance) {
  TRandomArcs arcs;
  for (int i = 0; i < 300; ++i) {
    const TDExtEdge e = arcs.Next();
    if (std::fabs(e.Convexity) < 1e-3) continue;
    SCOPED_TRACE(testing::Message() << "c=" << e.Convexity << " r=" << e.Radius);
    // The arc closed by its chord against a fine polygon of the same ring.
    const double area = EdgeAreaTerm(e) + EdgeAreaTerm(MakeExtEdge(e.P2, e.P1, 0));
    // Taken about P1, so that the far-off origin costs no precision.
    auto local = [&](const TDPoint& p) { return TDPoint{p.X - e.P1.X, p.Y - e.P1.Y}; };
    // The closed ring goes P1, 4000 arc samples, then P2, and the last sample is replaced by P2
    // exactly. The trapezoid sum (x2 - x1)(y2 + y1) / 2 gives counter-clockwise rings a negative
    // area, the same sign rule as EdgeAreaTerm.
    double polygon = 0;
    const int n = 4000;
    TDPoint prev{0, 0};
    for (int k = 1; k <= n; ++k) {
      const TDPoint p = local(k == n ? e.P2 : ArcPoint(e, double(k) / n));
      polygon += (p.X - prev.X) * (p.Y + prev.Y) / 2;
      prev = p;
    }
    // This closing step returns to P1, the local origin.
    polygon += (0 - prev.X) * (0 + prev.Y) / 2;
    EXPECT_NEAR(area, polygon, std::fabs(polygon) * 1e-5 + 1e-12);
    EXPECT_EQ(area < 0, e.Sweep > 0); // counter-clockwise rings are negative

    // A point pushed off the arc along the radius is that far from it and finds its foot.
    const TDPoint onArc = ArcPoint(e, 0.3);
    // The point is pushed a quarter radius outward along the radius at t = 0.3, so its distance to
    // the arc is exactly the push and its foot is the point it started from.
    const double push = e.Radius * 0.25;
    const TDPoint off{onArc.X + (onArc.X - e.Center.X) / e.Radius * push,
                      onArc.Y + (onArc.Y - e.Center.Y) / e.Radius * push};
    EXPECT_NEAR(DistanceToEdge(off, e.P1, e.P2, e.Convexity), push, e.Radius * 1e-9);
    const TDPoint foot = NearestPointOnEdge(off, e.P1, e.P2, e.Convexity);
    EXPECT_NEAR(foot.X, onArc.X, e.Radius * 1e-9);
    EXPECT_NEAR(foot.Y, onArc.Y, e.Radius * 1e-9);
  }
}

TEST(Arcs, ConvexityByThreePoints) {
  struct Case {
    TDPoint a, m, b;
    bool ok;
    double c;
  } cases[] = {
      {{0, 0}, {1, -1}, {2, 0}, true, 1},
      {{0, 0}, {1, 1}, {2, 0}, true, -1},
      {{0, 0}, {1, 0}, {2, 0}, false, 0},
      {{0, 0}, {0, 0}, {2, 0}, true, 0},
      {{0, 0}, {2, 0}, {2, 1e-13}, true, 0},
      {{0, 0}, {1, 1}, {0, 0}, true, 0},
      {{0, 0}, {1, 1}, {3, 3}, false, 0},
      {{0, 0}, {1, 1 - Sqrt2}, {2, 0}, true, std::tan(Pi / 8)},
  };
  for (const auto& k : cases) {
    // c starts at 99 so the table shows the output is also written, as 0, when the call returns
    // false.
    double c = 99;
    EXPECT_EQ(ArcConvexityBy3Points(k.a, k.m, k.b, c), k.ok) << k.m.X << "," << k.m.Y;
    EXPECT_NEAR(c, k.c, 1e-15) << k.m.X << "," << k.m.Y;
  }

  // Three points fix both the circle and the direction of travel. The third call passes (-1,0)
  // before reaching (0,-1), so it goes counter-clockwise three quarters of a turn.
  TDPoint center;
  double sweep;
  ASSERT_TRUE(ArcBy3Points({1, 0}, {0, 1}, {-1, 0}, center, sweep));
  EXPECT_NEAR(center.X, 0, 1e-15);
  EXPECT_NEAR(center.Y, 0, 1e-15);
  EXPECT_NEAR(sweep, Pi, 1e-15);
  ASSERT_TRUE(ArcBy3Points({1, 0}, {0, -1}, {-1, 0}, center, sweep));
  EXPECT_NEAR(sweep, -Pi, 1e-15);
  ASSERT_TRUE(ArcBy3Points({1, 0}, {-1, 0}, {0, -1}, center, sweep));
  EXPECT_NEAR(sweep, 3 * Pi / 2, 1e-15);
}

TEST(Arcs, ConvexityByCenterAndCircleArcEdge) {
  const TDCircle unit{{0, 0}, 1};
  struct Case {
    bool clockwise;
    double a1, a2, c;
  } cases[] = {
      {false, 0, Pi / 2, std::tan(Pi / 8)},
      {true, 0, Pi / 2, -std::tan(3 * Pi / 8)},
      {false, 0, Pi, 1},
      {true, 0, Pi, -1},
      {false, Pi / 2, 0, std::tan(3 * Pi / 8)},
      {true, Pi / 2, 0, -std::tan(Pi / 8)},
  };
  for (const auto& k : cases) {
    // Counter-clockwise from 0 to pi/2 is a quarter arc. Clockwise between the same angles goes
    // the long way, 3pi/2, which gives -tan(3pi/8).
    const TDEdge e = CircleArcEdge(unit, k.clockwise, k.a1, k.a2);
    EXPECT_NEAR(e.Convexity, k.c, 1e-14) << k.a1 << " " << k.a2 << " " << k.clockwise;
    const TDExtEdge x = ExtEdgeFromEdge(e);
    EXPECT_NEAR(x.Center.X, 0, 1e-15);
    EXPECT_NEAR(x.Center.Y, 0, 1e-15);
  }
  // Equal first and third arguments give a convexity of 0.
  EXPECT_EQ(ConvexityByCenter({1, 1}, {0, 0}, {1, 1}, false), 0);
}

// ArcSweep takes its sign from the convexity. It takes the short way when |c| < 1 and the long way
// when |c| > 1, refolding the angle found between the two directions.
TEST(Arcs, SweepIsRefoldedFromTheConvexity) {
  // Centre at the origin; the two ends 0.001 rad apart in one order or the other.
  const TDPoint a0{1, 0}, a1{std::cos(0.001), std::sin(0.001)};
  struct Case {
    TDPoint p1, p2;
    double c, sweep;
  } cases[] = {
      {a1, a0, 0.3, 0.001},          // taken nearly a full turn by the direction test, refolded
      {a0, a1, -0.3, -0.001},        // the same clockwise
      {a0, a1, 2, Pi2 - 0.001},      // a large convexity wants the long way
      {a1, a0, -2, -(Pi2 - 0.001)},
      {a0, a1, 0.3, 0.001},          // no refold needed
      {a0, a0, 0.3, 0},              // coinciding directions
  };
  for (const auto& k : cases) EXPECT_NEAR(ArcSweep(k.p1, k.p2, {0, 0}, k.c), k.sweep, 1e-12) << k.c;
}

// Angles are in degrees, and the start and sweep cases wrap across 0.
TEST(Arcs, PointInSweep) {
  const TDCircle c{{0, 0}, 2};
  auto at = [&](double aDegrees) { return CirclePoint(c, aDegrees * Pi / 180); };
  const double d20 = 20 * Pi / 180;
  struct Case {
    double start, sweep, point;
    double tolerance;
    bool inside;
  } cases[] = {
      {350, d20, 5, 0, true}, {350, d20, 9.99, 0, true}, {350, d20, 30, 0, false}, {350, d20, 340, 0, false},
      {10, -d20, 355, 0, true}, {10, -d20, 15, 0, false}, {100, d20, 99.99, 0, false},
      {100, d20, 99.99, 2 * 0.0002, true}, // widened by tolerance / radius
      {0, Pi2, 180, 0, true},
  };
  // In the widened case, a tolerance of 0.0004 on radius 2 adds 0.0002 rad, which covers the 0.01
  // degree (about 0.000175 rad) gap before the start.
  for (const auto& k : cases)
    EXPECT_EQ(PointInSweep(k.tolerance, c, at(k.start), at(k.point), k.sweep), k.inside)
        << k.start << " " << k.sweep << " " << k.point;
  // A zero sweep throws instead of returning a result.
  try {
    PointInSweep(1e-8, c, at(0), at(0), 0);
    FAIL();
  } catch (const EGeometryException& e) {
    EXPECT_EQ(e.Message(), "arc: delta = 0");
  }
}

// The point (1,3) is sqrt 10 from both ends, and the tie goes to P2. At a centre, every arc point
// is one radius away.
TEST(Arcs, DistancesAndNearestPoints) {
  const TDPoint a{0, 0}, b{2, 0};
  struct Case {
    TDPoint x;
    double c;
    double distance;
    TDPoint nearest;
  } cases[] = {
      {{-1, 1}, 0, Sqrt2, a},
      {{1, -3}, 0, 3, {1, 0}},
      {{5, 4}, 0, 5, b},
      {{1, 3}, 1, std::sqrt(10.0), b}, // half circle below: outside the sweep, ends tie to P2
      {{1, -3}, 1, 2, {1, -1}}, // on the arc's side
      {{1, 0}, 1, 1, a},        // the centre: direction 0 lies in the sweep, nearest is P1
      {{1, 1}, std::tan(Pi / 8), Sqrt2, a}, // the centre of a quarter arc; direction 0 is outside
      {{3, -0.5}, -1, std::sqrt(1.25), b},
      {{1, 0}, 1e-10, 0, {1, 0}}, // exactly at the straight limit: the segment
      {{1, 1}, -1e-10, 1, {1, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x.X << "," << k.x.Y << " c=" << k.c);
    EXPECT_NEAR(DistanceToEdge(k.x, a, b, k.c), k.distance, 1e-15);
    const TDPoint n = NearestPointOnEdge(k.x, a, b, k.c);
    EXPECT_NEAR(n.X, k.nearest.X, 1e-15);
    EXPECT_NEAR(n.Y, k.nearest.Y, 1e-15);
  }
  // Degenerate edges measure from the first point.
  EXPECT_DOUBLE_EQ(DistanceToEdge({3, 4}, {0, 0}, {1e-13, 0}, 1), 5);
  EXPECT_EQ(NearestPointOnEdge({3, 4}, {0, 0}, {1e-13, 0}, 1).X, 0);
  EXPECT_DOUBLE_EQ(DistanceToSegment({3, 4}, {0, 0}, {0, 0}), 5);
  EXPECT_EQ(NearestPointOnSegment({3, 4}, {1, 1}, {1, 1}).X, 1);
  EXPECT_DOUBLE_EQ(DistanceToCircle({3, 4}, {0, 0}, 2), 3);
  // The nearest point on a circle lies on the ray from the centre: (3,4) has length 5, and scaling
  // it to radius 10 gives (6,8).
  const TDPoint p = NearestPointOnCircle({3, 4}, {0, 0}, 10);
  EXPECT_NEAR(p.X, 6, 1e-14);
  EXPECT_NEAR(p.Y, 8, 1e-14);
}

// Point-like needs both the ends and the bulge within the tolerance. With c = 3 on a 1e-9 chord,
// the ends pass at 1e-9 but the bulge does not.
TEST(Arcs, PointLikeEdges) {
  struct Case {
    TDPoint p2;
    double c, tolerance;
    bool pointLike;
  } cases[] = {
      {{0, 0}, 5, 0, true},
      {{1e-9, 0}, 0.5, 1e-8, true},
      {{1e-9, 0}, 0.5, 1e-10, false},
      {{1e-9, 0}, 3, 1e-8, true},    // more than half a circle, still tiny
      {{1e-9, 0}, 3, 1e-9, false},   // ends within the tolerance, the bulge is not
      {{1e-9, 0}, 1000, 1e-8, false}, // nearly a full circle of radius 2.5e-7
      {{1e-7, 0}, 0, 1e-8, false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(EdgeIsPointLike(DEdgeMake({0, 0}, k.p2, k.c), k.tolerance), k.pointLike)
        << k.p2.X << " c=" << k.c << " tol=" << k.tolerance;

  // For radius 0.5, the tiny border lies between tolerance 0.99 and 1.
  EXPECT_TRUE(CircleIsTiny({{0, 0}, 0.5}, 1));
  EXPECT_FALSE(CircleIsTiny({{0, 0}, 0.5}, 0.99));
  // A centre offset of 5e-9 plus a radius change of 5e-9 makes exactly 1e-8 and still matches;
  // 0.1e-9 more does not.
  EXPECT_TRUE(CirclesSame({{0, 0}, 1}, {{3e-9, 4e-9}, 1 + 5e-9}, 1e-8));
  EXPECT_FALSE(CirclesSame({{0, 0}, 1}, {{3e-9, 4e-9}, 1 + 5.1e-9}, 1e-8));
}

TEST(Arcs, SubEdgesAndOrderAlongEdges) {
  const TDExtEdge half = MakeExtEdge({0, 0}, {2, 0}, 1);
  // Splitting the half circle at (1,-1) gives two quarter arcs on the same centre.
  const TDExtEdge first = ExtEdgeSubEdge({0, 0}, {1, -1}, half);
  EXPECT_NEAR(first.Convexity, std::tan(Pi / 8), 1e-15);
  EXPECT_NEAR(first.Center.X, 1, 1e-15);
  EXPECT_NEAR(first.Center.Y, 0, 1e-15);
  const TDExtEdge second = ExtEdgeSubEdge({1, -1}, {2, 0}, half);
  EXPECT_NEAR(second.Convexity, std::tan(Pi / 8), 1e-15);
  const TDExtEdge reverse = ExtEdgeSubEdge({2, 0}, {1, -1}, MakeExtEdge({2, 0}, {0, 0}, -1));
  EXPECT_NEAR(reverse.Convexity, -std::tan(Pi / 8), 1e-15);
  // A piece whose convexity would exceed twice the edge's becomes straight.
  const TDExtEdge flat = ExtEdgeSubEdge({0, 0}, {1, -1}, MakeExtEdge({0, 0}, {2, 0}, 0.1));
  EXPECT_EQ(flat.Convexity, 0);
  const TDExtEdge straight = ExtEdgeSubEdge({0.5, 0}, {1, 0}, MakeExtEdge({0, 0}, {2, 0}, 0));
  EXPECT_EQ(straight.Convexity, 0);
  EXPECT_EQ(straight.P1.X, 0.5);

  struct Case {
    TDExtEdge e;
    TDPoint p, q;
    int order;
  } cases[] = {
      {half, {0.3, -std::sqrt(1 - 0.49)}, {1, -1}, -1},
      {half, {1, -1}, {0.3, -std::sqrt(1 - 0.49)}, 1},
      {half, {2, 0}, {2, 0}, 0},
      {MakeExtEdge({2, 0}, {0, 0}, -1), {1, -1}, {0.3, -std::sqrt(1 - 0.49)}, -1},
      {MakeExtEdge({0, 0}, {1, 5}, 0), {0.1, 1}, {0.2, 2}, -1},
      {MakeExtEdge({1, 5}, {0, 0}, 0), {0.1, 1}, {0.2, 2}, 1},
      {MakeExtEdge({0, 0}, {5, 1}, 0), {3, 0.6}, {2, 0.4}, 1},
      {MakeExtEdge({5, 1}, {0, 0}, 0), {3, 0.6}, {2, 0.4}, -1},
  };
  // The result is -1 when p comes before q in the edge's direction, 1 when it comes after and 0
  // when the two are the same. Reversing an edge flips the order.
  for (const auto& k : cases) EXPECT_EQ(CompareAlongEdge(k.p, k.q, k.e), k.order) << k.p.X << " " << k.q.X;
}

TEST(Arcs, HalfDiscAreaTerms) {
  // The half disc of radius 1 is closed by its chord; it runs counter-clockwise, so the area comes
  // out as -pi/2.
  const double area = EdgeAreaTerm(MakeExtEdge({0, 0}, {2, 0}, 1)) + EdgeAreaTerm(MakeExtEdge({2, 0}, {0, 0}, 0));
  EXPECT_NEAR(area, -Pi / 2, 1e-15);
  EXPECT_NEAR(EdgeLength(MakeExtEdge({0, 0}, {2, 0}, 1)), Pi, 1e-15);
  EXPECT_EQ(EdgeLength(MakeExtEdge({0, 0}, {3, 4}, 0)), 5);
}

} // namespace
