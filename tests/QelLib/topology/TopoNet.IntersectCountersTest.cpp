#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Libraries/QelLib/topology/TopoNet.IntersectCounters.h"

namespace {

constexpr double Pi = std::numbers::pi;

TEST(IntersectCounter, SegmentsAgainstARayFromTheOrigin) {
  struct Case {
    TDPoint p1, p2;
    int count;
    bool border;
  };
  const Case cases[] = {
      {{1, -1}, {1, 1}, 1, false},   {{1, 0}, {1, 1}, 0, false},  // the lower end on the line counts as above
      {{1, -1}, {1, 0}, 1, false},   {{1, 1}, {1, -1}, 1, false}, // direction does not matter
      {{-1, -1}, {-1, 1}, 0, false}, {{-1, 0}, {1, 0}, 0, true},  // along the ray through its start
      {{1, 0}, {3, 0}, 0, false},                                 // along the ray, beyond its start
      {{0, 0}, {1, 1}, 0, true},                                  // starts at the point
      {{-1, -1}, {1, 1}, 0, true},                                // passes through the point
      {{2, -1}, {3, 2}, 1, false},
  };
  TIntersectCounter counter(new THorizontalEdgeIntersector(1e-8));
  for (const Case& k : cases) {
    bool border = false;
    EXPECT_EQ(counter.SegmentIntersectCount(k.p1, k.p2, {0, 0}, border), k.count) << k.p1.X << "," << k.p1.Y;
    EXPECT_EQ(border, k.border) << k.p1.X << "," << k.p1.Y;
  }
}

TEST(IntersectCounter, ArcsCountLikeTheirRings) {
  // Each ring of arcs is walked edge by edge; the total is odd exactly for points inside.
  struct Case {
    const char* name;
    std::vector<TDVertex> ring;
  };
  const Case cases[] = {
      {"two half circles", {{1, 0, 1}, {-1, 0, 1}}},
      {"two half circles clockwise", {{1, 0, -1}, {-1, 0, -1}}},
      {"three arcs",
       {{1, 0, std::tan(Pi / 6)},
        {std::cos(2 * Pi / 3), std::sin(2 * Pi / 3), std::tan(Pi / 6)},
        {std::cos(4 * Pi / 3), std::sin(4 * Pi / 3), std::tan(Pi / 6)}}},
      {"an arc of three quarters and a chord", {{0, -1, std::tan(3 * Pi / 8)}, {1, 0, 0}}},
  };
  const struct {
    TDPoint point;
    bool inside;
  } points[] = {{{0, 0}, true},      {{-2, 0}, false},    {{-0.9, 0}, true}, {{-2, 1}, false},
                {{-2, -0.5}, false}, {{0.3, -0.4}, true}, {{2, 0}, false},   {{-0.5, 0.5}, true}};
  TIntersectCounter counter(new THorizontalEdgeIntersector(1e-8));
  for (const Case& k : cases) {
    const size_t n = k.ring.size();
    for (const auto& p : points) {
      // The three-quarter ring leaves out the quarter towards (1,-1).
      const bool inside = p.inside && !(std::string(k.name).find("quarters") != std::string::npos &&
                                        p.point.X > 0 && p.point.Y < 0 && p.point.Y < p.point.X - 1);
      int count = 0;
      bool anyBorder = false;
      for (size_t i = 0; i < n; ++i) {
        const TDVertex& a = k.ring[(i + n - 1) % n];
        const TDVertex& b = k.ring[i];
        bool border = false;
        count +=
            counter.EdgeIntersectCount(MakeExtEdge({a.X, a.Y}, {b.X, b.Y}, b.Convexity), p.point, border);
        anyBorder = anyBorder || border;
      }
      EXPECT_FALSE(anyBorder) << k.name << " " << p.point.X << "," << p.point.Y;
      EXPECT_EQ(TIntersectCounter::IsInside(count, true), inside)
          << k.name << " " << p.point.X << "," << p.point.Y;
    }
  }
}

TEST(IntersectCounter, PointOnAnArcIsOnTheBorder) {
  TIntersectCounter counter(new THorizontalEdgeIntersector(1e-8));
  bool border = false;
  counter.EdgeIntersectCount(MakeExtEdge({1, 0}, {-1, 0}, 1), {0, 1}, border);
  EXPECT_TRUE(border);
}

TEST(IntersectCounter, RayFilterOfTheHorizontalRay) {
  TGeometryEx g(1e-8);
  EXPECT_EQ(g.IntersectSegmentHorizontalRay({-2, 0}, {3, 0}, {0, 0}), 3);
  EXPECT_EQ(g.P2().X, 0); // the overlap starts at the ray start
  EXPECT_EQ(g.RelationP2(), epPoint);
  EXPECT_EQ(g.IntersectSegmentHorizontalRay({1, -1}, {1, 1}, {0, 0}), 1);
  EXPECT_EQ(g.RelationP1(), epPoint);
  EXPECT_EQ(g.IntersectSegmentHorizontalRay({1, -1}, {1, 0}, {0, 0}), 1);
  EXPECT_EQ(g.RelationP1(), epEndPoint);
  int line = 0;
  // Unit circle about (3,0): both crossings ahead of the ray; from (3,0) only one.
  const TDExtEdge upper = MakeExtEdge({2, 0}, {4, 0}, -1);
  EXPECT_EQ(g.IntersectArcHorizontalRay(upper.P1, upper.P2, upper.Convexity, upper.Center, upper.Radius,
                                        upper.Sweep, {0, 0.5}, line),
            2);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(g.IntersectArcHorizontalRay(upper.P1, upper.P2, upper.Convexity, upper.Center, upper.Radius,
                                        upper.Sweep, {3, 0.5}, line),
            1);
  EXPECT_EQ(line, 2);
  EXPECT_GT(g.P1().X, 3);
  // Tangent at the top.
  EXPECT_EQ(g.IntersectArcHorizontalRay(upper.P1, upper.P2, upper.Convexity, upper.Center, upper.Radius,
                                        upper.Sweep, {0, 1}, line),
            1);
  EXPECT_NEAR(g.P1().X, 3, 1e-12);
}

TEST(IntersectCounter, VerticalRayMirrorsTheHorizontalOne) {
  TGeometryEx g(1e-8);
  EXPECT_EQ(g.IntersectSegmentVerticalRay({-1, 1}, {1, 1}, {0, 0}), 1);
  EXPECT_NEAR(g.P1().X, 0, 1e-15);
  EXPECT_NEAR(g.P1().Y, 1, 1e-15);
  EXPECT_EQ(g.IntersectSegmentVerticalRay({-1, -1}, {1, -1}, {0, 0}), 0);
  // Upper half of the unit circle about (0,3) from (1,3) to (-1,3): the ray from (0,0) meets it at the top.
  const TDExtEdge arc = MakeExtEdge({1, 3}, {-1, 3}, 1);
  int line = 0;
  EXPECT_EQ(g.IntersectArcVerticalRay(arc.P1, arc.P2, arc.Convexity, arc.Center, arc.Radius, arc.Sweep,
                                      {0, 0}, line),
            1);
  EXPECT_EQ(line, 1);
  EXPECT_NEAR(g.P1().Y, 4, 1e-12);
  EXPECT_NEAR(g.P1().X, 0, 1e-12);
}

} // namespace
