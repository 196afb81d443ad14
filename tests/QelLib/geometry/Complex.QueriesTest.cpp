#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

#include "tests/QelLib/ContourFixtures.h"
#include "Libraries/QelLib/geometry/Complex.Queries.h"
#include "Libraries/QelLib/geometry/Contours.Helper.h"
#include "Libraries/QelLib/geometry/ContoursAndComplex.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

struct Cmd {
  TCommandType t;
  double x = 0;
  double y = 0;
  double c = 0;
};

Cmd M(double x, double y) {
  return {ctMoveTo, x, y, 0};
}
Cmd L(double x, double y) {
  return {ctLineTo, x, y, 0};
}
Cmd A(double x, double y, double c) {
  return {ctArcTo, x, y, c};
}
Cmd CL() {
  return {ctCloseByLine};
}
Cmd CA(double c) {
  return {ctCloseByArc, 0, 0, c};
}

void Build(TComplexContour& aPath, std::initializer_list<Cmd> aCommands) {
  aPath.Clear();
  for (const Cmd& c : aCommands)
    aPath.AddCommand({c.t, {c.x, c.y}, c.c});
}

std::vector<Cmd> Commands(const TComplexContour& aPath) {
  std::vector<Cmd> r;
  for (int32_t i = 0; i < aPath.CommandCount(); ++i) {
    const TContourCommand c = aPath.GetCom(i);
    r.push_back({c.CommandType, c.Point.X, c.Point.Y, c.Convexity});
  }
  return r;
}

// A close command's point is its part's start, so only the points of point commands are compared.
void ExpectSameCommands(const std::vector<Cmd>& anActual, const std::vector<Cmd>& anExpected) {
  ASSERT_EQ(anActual.size(), anExpected.size());
  for (size_t i = 0; i < anActual.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(anActual[i].t, anExpected[i].t);
    if (anExpected[i].t > ctArcTo) continue;
    EXPECT_NEAR(anActual[i].x, anExpected[i].x, 1e-12);
    EXPECT_NEAR(anActual[i].y, anExpected[i].y, 1e-12);
    EXPECT_NEAR(anActual[i].c, anExpected[i].c, 1e-12);
  }
}

void ExpectNear(double anActual, double anExpected) {
  if (std::isinf(anExpected))
    EXPECT_EQ(anActual, anExpected);
  else
    EXPECT_NEAR(anActual, anExpected, 1e-12);
}

void ExpectRect(const TDRect& R, double X1, double Y1, double X2, double Y2) {
  ExpectNear(R.X1, X1);
  ExpectNear(R.Y1, Y1);
  ExpectNear(R.X2, X2);
  ExpectNear(R.Y2, Y2);
}

// A path loaded from a stream, so that it is still packed when the query runs.
void LoadPacked(TComplexContour& aPacked, const TComplexContour& aSource) {
  TMemoryStream w;
  aSource.SaveToStream(w);
  TMemoryStream r(w.Bytes());
  aPacked.LoadFromStream(r, ComplexStreamVersionDefault);
  ASSERT_TRUE(aPacked.IsPacked());
}

TEST(ComplexQueries, EdgeWalkMergesRepeatsAndReportsCommandIndexes) {
  TComplexContour p;
  // A repeated point in the middle, a ring repeating its start before the close, and a line that
  // starts a part right after a close command (it joins the two parts).
  Build(p, {M(0, 0), L(1, 0), L(1, 0), A(1, 1, 0.5), L(0, 0), CL(), L(5, 5), L(6, 5)});
  // Index, Index1, Index2, PartStart, InPart.
  using Step = std::tuple<int32_t, int32_t, int32_t, int32_t, bool>;
  auto walk = [&](bool aMerge) {
    std::vector<Step> r;
    TComplexEdgeIterator it(p, aMerge);
    TComplexEdgeStep s;
    while (it.Next(s))
      r.emplace_back(s.Index, s.Index1, s.Index2, s.PartStart, s.InPart());
    return r;
  };
  EXPECT_EQ(walk(true), (std::vector<Step>{{1, 0, 2, 0, true},
                                           {3, 2, 3, 0, true},
                                           {4, 3, 4, 0, true},
                                           {6, 5, 6, 6, false},
                                           {7, 6, 7, 6, true}}));
  // Without merging the repeat and the zero-length closing edge stay.
  EXPECT_EQ(walk(false).size(), 7u);

  TComplexEdgeIterator it(p, true);
  TComplexEdgeStep s;
  ASSERT_TRUE(it.Next(s) && it.Next(s));
  EXPECT_DOUBLE_EQ(s.Edge.Convexity, 0.5);
  EXPECT_NEAR(s.Edge.Radius, PointDistance(s.Edge.Center, {1, 1}), 1e-12);
}

// Two closed parts, the second closed by an arc, and a line after them; the path made command by command,
// within one update, and read packed from a stream. Each close returns the path to the start of its own
// part: the second close's arc runs to the second part's start, which the close command holds. The line
// starts a part of its own right after that close and begins at the second part's start; it joins the two
// parts and belongs to neither ring, so that it adds nothing to their perimeter or border, while a point on
// it touches it.
TEST(ComplexQueries, AnEdgeAfterACloseBeginsAtThatPartsStartAndStartsAPart) {
  const std::initializer_list<Cmd> commands = {M(0, 0),  L(4, 0),  L(4, 4), CL(),     M(10, 0),
                                               L(14, 0), L(14, 4), CA(0.5), L(20, 20)};
  TComplexContour byCommand, inUpdate, packed;
  Build(byCommand, commands);
  inUpdate.BeginUpdate();
  for (const Cmd& c : commands)
    inUpdate.AddCommand({c.t, {c.x, c.y}, c.c});
  inUpdate.EndUpdate();
  LoadPacked(packed, byCommand);
  // Index: Index1 -> Index2, PartStart, P1 - P2, the convexity of an arc.
  const auto text = [](const TComplexEdgeStep& s) {
    const TComplexEdge& e = s.Edge;
    return Format("%d: %d -> %d, part %d%s, (%g %g) - (%g %g)%s",
                  {s.Index, s.Index1, s.Index2, s.PartStart, s.InPart() ? "" : ", joining", e.P1.X, e.P1.Y,
                   e.P2.X, e.P2.Y, e.Convexity != 0 ? Format(", arc %g", {e.Convexity}) : ""});
  };
  const std::vector<std::string> expected = {
      "1: 0 -> 1, part 0, (0 0) - (4 0)",
      "2: 1 -> 2, part 0, (4 0) - (4 4)",
      "3: 2 -> 0, part 0, (4 4) - (0 0)",
      "5: 4 -> 5, part 4, (10 0) - (14 0)",
      "6: 5 -> 6, part 4, (14 0) - (14 4)",
      "7: 6 -> 4, part 4, (14 4) - (10 0), arc 0.5",
      "8: 7 -> 8, part 8, joining, (10 0) - (20 20)",
  };
  // The arc of the second close: a quarter of the sweep's tangent is the convexity.
  const double sweep = 4 * std::atan(0.5);
  const double radius = 2 * std::sqrt(2.0) / std::sin(sweep / 2);
  const double perimeter = (8 + 4 * std::sqrt(2.0)) + 8 + sweep * radius;
  const struct {
    const char* Name;
    TComplexContour& Path;
  } ways[] = {{"command by command", byCommand}, {"within one update", inUpdate}, {"read packed", packed}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Name);
    const TComplexContour& p = way.Path;
    for (const bool merge : {true, false}) {
      SCOPED_TRACE(merge ? "merging" : "every edge");
      TComplexEdgeIterator it(p, merge);
      TComplexEdgeStep s;
      std::vector<std::string> walked;
      while (it.Next(s)) {
        walked.push_back(text(s));
        // An arc's record is that of its chord.
        if (s.Edge.Convexity == 0) continue;
        EXPECT_NEAR(s.Edge.Radius, radius, 1e-12);
        EXPECT_NEAR(PointDistance(s.Edge.Center, s.Edge.P1), radius, 1e-12);
        EXPECT_NEAR(PointDistance(s.Edge.Center, s.Edge.P2), radius, 1e-12);
      }
      EXPECT_EQ(walked, expected);
    }
    EXPECT_EQ(p.GetCommandPoint(7).X, 10);
    EXPECT_EQ(p.GetCommandPoint(7).Y, 0);
    EXPECT_NEAR(GetPerimeter(p), perimeter, 1e-12);
    EXPECT_EQ(ContainsPoint(p, {15, 10}, 1e-9), prNone);
    EXPECT_EQ(ContainsPoint(p, {12, 0}, 1e-9), prBorderPoint);
    const TTouch t = GetTouchInfo(p, {15, 10}, 0.25, TTouchOptions{TouchEdge});
    EXPECT_EQ(t.Where, TouchEdge);
    EXPECT_EQ(t.Index, 8);
    EXPECT_NEAR(t.Point.X, 15, 1e-12);
    EXPECT_NEAR(t.Point.Y, 10, 1e-12);
  }
}

TEST(ComplexQueries, BoundsCoverArcsAndSkipNaN) {
  struct Case {
    const char* name;
    std::initializer_list<Cmd> path;
    TDRect bounds;
  };
  const Case cases[] = {
      {"half circle below its chord", {M(-1, 0), A(1, 0, 1)}, {-1, -1, 1, 0}},
      {"closing arc above the chord", {M(-1, 0), L(1, 0), CA(1)}, {-1, 0, 1, 1}},
      {"quarter arc reaches no axis point", {M(1, 0), A(0, 1, std::tan(Pi / 8))}, {0, 0, 1, 1}},
      {"NaN points left out", {M(NaN, 5), L(0, 0), L(2, NaN), L(1, 3)}, {0, 0, 1, 3}},
      {"infinite points take part", {M(0, 0), L(Inf, 1)}, {0, 0, Inf, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TComplexContour p;
    Build(p, c.path);
    TDRect r;
    ASSERT_TRUE(GetBounds(p, r, false));
    ExpectRect(r, c.bounds.X1, c.bounds.Y1, c.bounds.X2, c.bounds.Y2);
  }

  TComplexContour p;
  TDRect r{1, 1, 1, 1};
  EXPECT_FALSE(GetBounds(p, r, true));
  EXPECT_TRUE(DRectIsEmpty(r));
  Build(p, {M(NaN, 0), L(1, NaN), CL()});
  EXPECT_FALSE(GetBounds(p, r, true));
}

TEST(ComplexQueries, BoundsCacheIsUsedOnlyWhenAsked) {
  TComplexContour p;
  Build(p, {M(0, 0), L(2, 3)});
  TDRect r;
  ASSERT_TRUE(GetBounds(p, r, true));
  ASSERT_TRUE(p.CacheBounds().HasRect);
  ExpectRect(p.CacheBounds().Rect, 0, 0, 2, 3);
  // A cache entry that differs from the path shows which answer came from where.
  p.SetCacheBounds({-9, -9, 9, 9});
  ASSERT_TRUE(GetBounds(p, r, true));
  ExpectRect(r, -9, -9, 9, 9);
  ASSERT_TRUE(GetBounds(p, r, false));
  ExpectRect(r, 0, 0, 2, 3);
  ExpectRect(p.CacheBounds().Rect, 0, 0, 2, 3);
  p.AddLineTo({5, 5});
  ASSERT_TRUE(GetBounds(p, r, true));
  ExpectRect(r, 0, 0, 5, 5);
}

TEST(ComplexQueries, ContainsPoint) {
  struct Case {
    const char* name;
    std::initializer_list<Cmd> path;
    TDPoint point;
    TPointRelation expected;
  };
  const auto square = {M(0, 0), L(2, 0), L(2, 2), L(0, 2), CL()};
  const auto squareWithHole = {M(0, 0), L(10, 0), L(10, 10), L(0, 10), CL(),
                               M(3, 3), L(3, 7),  L(7, 7),   L(7, 3),  CL()};
  // The ray from (1, 2) passes the vertex (5, 2), where the path goes on to the other side.
  const auto pointed = {M(0, 0), L(4, 0), L(5, 2), L(4, 4), L(0, 4), CL()};
  // A notch from the top whose apex (2, 1) the ray from (1, 1) touches without crossing.
  const auto notched = {M(0, 0), L(4, 0), L(4, 4), L(2, 1), L(0, 4), CL()};
  // A notch whose flat bottom lies on the ray from (1, 1); both neighbours go up.
  const auto flatNotch = {M(0, 0), L(4, 0), L(4, 3), L(3, 3), L(3, 1), L(2, 1), L(2, 3), L(0, 3), CL()};
  // A step whose flat edge lies on the ray from (1, 1); the neighbours go on to the other side.
  const auto step = {M(0, 0), L(2, 0), L(2, 1), L(3, 1), L(3, 2), L(0, 2), CL()};
  const auto circle = {M(-1, 0), A(1, 0, 1), CA(1)};
  // Up to (1, 1), then an arc that leaves it along the ray from (0.5, 1) and curves up: the path
  // crosses the ray's line at the vertex. The reverse path arrives along the line and goes down.
  const auto arcAlongRay = {M(0, 0), L(1, 0), L(1, 1), A(2, 2, std::tan(Pi / 8)), L(0, 2), CL()};
  const auto arcAlongRayReversed = {M(0, 0), L(0, 2), L(2, 2), A(1, 1, -std::tan(Pi / 8)), L(1, 0), CL()};
  // The top arc dips to (2, 1), touching the ray from (1, 1).
  const auto dipped = {M(0, 0), L(4, 0), L(4, 3), A(0, 3, -1), CL()};
  const Case cases[] = {
      {"inside a square", square, {1, 1}, prInteriorPoint},
      {"on an edge", square, {2, 1}, prBorderPoint},
      {"on a vertex", square, {0, 0}, prBorderPoint},
      {"within epsilon of an edge", square, {2 + 5e-7, 1}, prBorderPoint},
      {"outside the bounds", square, {3, 1}, prNone},
      {"inside the outer ring", squareWithHole, {1, 1}, prInteriorPoint},
      {"inside the hole", squareWithHole, {5, 5}, prNone},
      {"on the hole's vertex", squareWithHole, {7, 7}, prBorderPoint},
      {"ray through a crossing vertex", pointed, {1, 2}, prInteriorPoint},
      {"ray through a touching vertex", notched, {1, 1}, prInteriorPoint},
      {"inside the notch", notched, {2, 3}, prNone},
      {"flat edge on the ray, turning back", flatNotch, {1, 1}, prInteriorPoint},
      {"flat edge on the ray, crossing", step, {1, 1}, prInteriorPoint},
      {"on the flat edge", step, {2.5, 1}, prBorderPoint},
      {"above the step", step, {2.5, 0.5}, prNone},
      {"circle centre, ray through the arcs' joint", circle, {0, 0}, prInteriorPoint},
      {"inside the circle's bounds only", circle, {0.8, 0.7}, prNone},
      {"on the circle", circle, {0, -1}, prBorderPoint},
      {"arc leaving a crossing vertex along the ray", arcAlongRay, {0.5, 1}, prInteriorPoint},
      {"arc arriving at a crossing vertex along the ray", arcAlongRayReversed, {0.5, 1}, prInteriorPoint},
      {"tangent point on the ray", dipped, {1, 1}, prInteriorPoint},
      {"under the dipped arc's end", dipped, {0.5, 2.9}, prNone},
      // The line after the close joins the triangles and bounds neither; the ray from (1, 0.5) crosses it.
      {"joining line",
       {M(0, 0), L(2, 0), L(2, 2), CL(), L(10, 4), L(12, 4), L(12, 6), CL()},
       {1, 0.5},
       prInteriorPoint},
      {"open ring never holds a point", {M(0, 0), L(2, 0), L(2, 2), L(0, 2), L(0, 0)}, {1, 1}, prNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TComplexContour p;
    Build(p, c.path);
    EXPECT_EQ(ContainsPoint(p, c.point, 1e-6), c.expected);
  }
}

// The path answers as the multi-part contour it converts into: area with holes, perimeter, bounds and
// point in contour over a grid that passes through vertices and along edges.
TEST(ComplexQueries, AgreesWithItsMultiPartContour) {
  using namespace fixtures;
  const std::vector<std::vector<TRing>> shapes = {
      {SquareRing(0, 0, 8, 8), SquareRing(2, 2, 4, 4, false)},
      {SquareRing(0, 0, 8, 8), CircleRing(5, 5, 2, 2, false), SquareRing(20, 0, 24, 4)},
      {CircleRing(4, 4, 4, 3), SquareRing(3, 3, 5, 5)},
      {{{0, 0, 0}, {8, 0, 0.4}, {8, 8, 0}, {4, 3, -0.3}, {0, 8, 0}}},
  };
  // The area of the circular segment an arc of convexity c adds over a chord of length aChord.
  const auto segment = [](double aChord, double c) {
    const double sweep = 4 * std::atan(std::fabs(c));
    const double radius = aChord / (2 * std::sin(sweep / 2));
    return radius * radius * (sweep - std::sin(sweep)) / 2;
  };
  const double pi = std::numbers::pi;
  // Worked out by hand: outer areas less their holes; the last is its polygon's 44 with the outward arc
  // added and the inward one taken away.
  const double squares[] = {64 - 4, 64 - 4 * pi + 16, 16 * pi - 4,
                            44 + segment(8, 0.4) - segment(std::sqrt(41.0), 0.3)};
  for (size_t k = 0; k < shapes.size(); ++k) {
    SCOPED_TRACE(k);
    const TRef<TContour> contour = MakeContour(shapes[k]);
    TComplexContour p;
    ContourToComplex(contour.Get(), &p);
    EXPECT_NEAR(GetSquare(p), squares[k], 1e-9);
    EXPECT_NEAR(GetSquare(p), ContourSquareWithHoles(contour.Get(), false), 1e-9);
    EXPECT_NEAR(GetPerimeter(p), contour->GetPerimeter(), 1e-9);
    EXPECT_NEAR(std::fabs(GetSimpleSquare(p)), contour->GetSimpleSquare(), 1e-9);
    TDRect a, b;
    ASSERT_TRUE(GetBounds(p, a, true));
    ASSERT_TRUE(contour->GetBounds(b));
    ExpectRect(a, b.X1, b.Y1, b.X2, b.Y2);
    int32_t inside = 0;
    for (double x = -0.5; x <= 9; x += 0.5)
      for (double y = -0.5; y <= 9; y += 0.5) {
        const TContourPointRelation expected = ContourContainsPoint(contour.Get(), {x, y}, 1e-9);
        ASSERT_EQ(static_cast<int>(ContainsPoint(p, {x, y}, 1e-9)), static_cast<int>(expected))
            << x << ", " << y;
        inside += expected == cprInteriorPoint;
      }
    EXPECT_GT(inside, 0);
  }
}

TEST(ComplexQueries, AreaAndPerimeter) {
  struct Case {
    const char* name;
    std::initializer_list<Cmd> path;
    double simpleSquare;
    double perimeter;
  };
  const Case cases[] = {
      {"counter-clockwise unit square", {M(0, 0), L(1, 0), L(1, 1), L(0, 1), CL()}, -1, 4},
      {"clockwise unit square", {M(0, 0), L(0, 1), L(1, 1), L(1, 0), CL()}, 1, 4},
      {"repeated closing point", {M(0, 0), L(1, 0), L(1, 1), L(0, 1), L(0, 0), CL()}, -1, 4},
      {"unit circle", {M(-1, 0), A(1, 0, 1), CA(1)}, -Pi, 2 * Pi},
      {"half disc below its chord", {M(0, 0), A(2, 0, 1), CL()}, -Pi / 2, Pi + 2},
      {"open line adds length only", {M(0, 0), L(3, 4), L(3, 0)}, 0, 9},
      {"ring and open line", {M(0, 0), L(1, 0), L(1, 1), L(0, 1), CL(), M(5, 5), L(5, 7)}, -1, 6},
      {"joining line counts in neither part",
       {M(0, 0), L(2, 0), L(2, 2), CL(), L(10, 4), L(12, 4), L(12, 6), CL()},
       -4,
       8 + 4 * std::sqrt(2.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TComplexContour p;
    Build(p, c.path);
    EXPECT_NEAR(GetSimpleSquare(p), c.simpleSquare, 1e-12);
    EXPECT_NEAR(GetPerimeter(p), c.perimeter, 1e-12);
  }
}

TEST(ComplexQueries, SquareSubtractsHolesAndIsCached) {
  TComplexContour p;
  Build(p, {M(0, 0), L(10, 0), L(10, 10), L(0, 10), CL(), M(3, 3), L(7, 3), L(7, 7), L(3, 7), CL()});
  EXPECT_DOUBLE_EQ(GetSquare(p), 84);
  EXPECT_DOUBLE_EQ(p.CacheSquare(), 84);
  p.SetCacheSquare(1);
  EXPECT_DOUBLE_EQ(GetSquare(p), 1);
  p.SetPoint(1, {20, 0});
  EXPECT_DOUBLE_EQ(GetSquare(p), 134);
}

TEST(ComplexQueries, QueriesUnpackAPackedPath) {
  TComplexContour source;
  Build(source, {M(-1, 0), A(1, 0, 1), CA(1), M(5, 5), L(6, 6)});
  TComplexContour packed;
  LoadPacked(packed, source);
  const TComplexContour& view = packed;
  TDRect r;
  ASSERT_TRUE(GetBounds(view, r, true));
  ExpectRect(r, -1, -1, 6, 6);
  EXPECT_FALSE(packed.IsPacked());

  LoadPacked(packed, source);
  EXPECT_EQ(ContainsPoint(view, {0, 0.5}, 1e-9), prInteriorPoint);
  LoadPacked(packed, source);
  EXPECT_NEAR(GetPerimeter(view), 2 * Pi + std::sqrt(2.0), 1e-12);
  LoadPacked(packed, source);
  EXPECT_EQ(GetNextPointIndex(view, 1), 0);
}

TEST(ComplexQueries, IsInsideOrIntersected) {
  TComplexContour big, small, apart, touching;
  Build(big, {M(0, 0), L(10, 0), L(10, 10), L(0, 10), CL()});
  Build(small, {M(2, 2), L(3, 2), L(3, 3), CL()});
  Build(apart, {M(20, 20), L(30, 20), L(30, 30), CL()});
  Build(touching, {M(10, 5), L(15, 5), L(15, 8), CL()});
  EXPECT_TRUE(IsInsideOrIntersected(small, big));
  EXPECT_FALSE(IsInsideOrIntersected(big, small));
  EXPECT_FALSE(IsInsideOrIntersected(apart, big));
  EXPECT_TRUE(IsInsideOrIntersected(touching, big));
}

TEST(ComplexQueries, TouchInfoByOptions) {
  TComplexContour square, halfCircle;
  Build(square, {M(0, 0), L(4, 0), L(4, 4), L(0, 4), CL()});
  Build(halfCircle, {M(-1, 0), A(1, 0, 1)});
  const TTouchOptions all{TouchVertex, TouchEdge, TouchInside};
  struct Case {
    const char* name;
    const TComplexContour& path;
    TDPoint point;
    TTouchOptions options;
    TTouchInfo where;
    int32_t index;
    TDPoint at;
  };
  const Case cases[] = {
      {"vertex", square, {4.125, 3.875}, all, TouchVertex, 2, {4, 4}},
      {"vertex not asked for", square, {4.125, 3.875}, {TouchEdge}, TouchEdge, 2, {4, 3.875}},
      {"edge", square, {2, -0.125}, all, TouchEdge, 1, {2, 0}},
      {"closing edge", square, {-0.125, 2}, all, TouchEdge, 4, {0, 2}},
      {"edge at exactly the distance", square, {2, 4.25}, all, TouchEdge, 3, {2, 4}},
      {"inside", square, {1, 1}, all, TouchInside, -1, {1, 1}},
      {"inside not asked for", square, {1, 1}, {TouchVertex, TouchEdge}, TouchNone, -1, {1, 1}},
      {"outside", square, {5, 5}, all, TouchNone, -1, {5, 5}},
      {"on the arc", halfCircle, {0, -1.125}, all, TouchEdge, 1, {0, -1}},
      {"beside an arc's end, outside its sweep", halfCircle, {1, 0.125}, {TouchEdge}, TouchEdge, 1, {1, 0}},
      {"open part has no inside", halfCircle, {0, -0.5}, all, TouchNone, -1, {0, -0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TTouch t = GetTouchInfo(c.path, c.point, 0.25, c.options);
    EXPECT_EQ(t.Where, c.where);
    EXPECT_EQ(t.Index, c.index);
    EXPECT_NEAR(t.Point.X, c.at.X, 1e-12);
    EXPECT_NEAR(t.Point.Y, c.at.Y, 1e-12);
  }
}

TEST(ComplexQueries, OpaqueTouchPassesOverClosedParts) {
  TComplexContour p;
  // A closed square, then an open line.
  Build(p, {M(0, 0), L(4, 0), L(4, 4), L(0, 4), CL(), M(10, 0), L(10, 4)});
  struct Case {
    const char* name;
    TDPoint point;
    bool opaque;
    TTouchInfo where;
    double measure;
  };
  const Case cases[] = {
      {"a closed part's vertex", {4.3, 4}, false, TouchVertex, 0.3},
      // Nothing touched: the measure is the distance of the last edge.
      {"passed over when opaque", {4.3, 4}, true, TouchNone, 5.7},
      {"the start of a closed part is always reported", {0, -0.3}, true, TouchVertex, 0.3},
      {"a closed part's edge", {2, 4.3}, false, TouchEdge, 0.3},
      {"passed over when opaque", {2, 4.3}, true, TouchNone, std::hypot(8, 0.3)},
      {"an open part's vertex stays", {10.3, 4}, true, TouchVertex, 0.3},
      {"an open part's edge stays", {10.3, 2}, true, TouchEdge, 0.3},
      {"an edge at exactly the distance is no touch", {10.5, 2}, true, TouchNone, 0.5},
      {"the inside gives the area", {1, 1}, true, TouchInside, 16},
      {"no inside unless opaque", {1, 1}, false, TouchNone, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double measure = -1;
    EXPECT_EQ(GetTouchInfo(p, c.point, 0.5, c.opaque, measure), c.where);
    EXPECT_NEAR(measure, c.measure, 1e-12);
  }
}

TEST(ComplexQueries, NeighbouringPointIndexes) {
  TComplexContour p;
  //         0        1        2        3     4        5        6        7
  Build(p, {M(0, 0), L(1, 0), L(1, 1), CL(), M(5, 5), L(6, 5), L(6, 6), M(9, 9)});
  const std::vector<std::tuple<int32_t, int32_t, int32_t>> cases = {
      // index, previous, next
      {-1, -1, -1}, {0, 2, 1}, {1, 0, 2}, {2, 1, 0},   {3, 2, 0},
      {4, 6, 5},    {5, 4, 6}, {6, 5, 4}, {7, -1, -1}, {8, -1, -1},
  };
  for (const auto& [index, previous, next] : cases) {
    SCOPED_TRACE(index);
    EXPECT_EQ(GetPrevPointIndex(p, index), previous);
    EXPECT_EQ(GetNextPointIndex(p, index), next);
  }
}

TEST(ComplexQueries, RevertReversesEveryPart) {
  TComplexContour p;
  Build(p, {M(0, 0), L(4, 0), A(4, 4, 0.3), L(0, 4), CA(-0.2), M(10, 0), L(11, 0), A(12, 1, 0.5)});
  Revert(p);
  ExpectSameCommands(
      Commands(p), {M(0, 0), A(0, 4, 0.2), L(4, 4), A(4, 0, -0.3), CL(), M(12, 1), A(11, 0, -0.5), L(10, 0)});
}

TEST(ComplexQueries, RevertInvariants) {
  const std::vector<std::vector<Cmd>> paths = {
      {M(0, 0), L(4, 0), A(4, 4, 0.3), L(0, 4), CA(-0.2)},
      {M(0, 0), L(1, 0), L(1, 0), L(1, 1), L(0, 0), CL(), M(5, 5), A(7, 5, 1), A(9, 5, -1)},
      {M(-1, 0), A(1, 0, 1), CA(1), M(3, 3), M(4, 4), L(5, 4)},
      {M(0, 0), CL(), CL(), M(1, 1), L(2, 2), CL()},
  };
  for (size_t k = 0; k < paths.size(); ++k) {
    SCOPED_TRACE(k);
    TComplexContour p;
    for (const Cmd& c : paths[k])
      p.AddCommand({c.t, {c.x, c.y}, c.c});
    TDRect before, after;
    ASSERT_TRUE(GetBounds(p, before, true));
    const double square = GetSimpleSquare(p);
    const double perimeter = GetPerimeter(p);
    Revert(p);
    EXPECT_NEAR(GetSimpleSquare(p), -square, 1e-12);
    EXPECT_NEAR(GetPerimeter(p), perimeter, 1e-12);
    ASSERT_TRUE(GetBounds(p, after, true));
    ExpectRect(after, before.X1, before.Y1, before.X2, before.Y2);
    Revert(p);
    ExpectSameCommands(Commands(p), paths[k]);
  }
}

TEST(ComplexQueries, GetPartsByKind) {
  TComplexContour p;
  //         point    polygon                            lone  polygon                      lone line
  Build(p, {M(9, 9), M(0, 0), L(1, 0), L(1, 1), CL(), CL(), M(5, 5), A(7, 5, 1), CL(), L(3, 3)});
  // The lone line after the last close is dropped; the close after the first close stands alone.
  struct Case {
    TContourPartTypes filter;
    std::vector<std::vector<Cmd>> parts;
  };
  const std::vector<Cmd> point{M(9, 9)};
  const std::vector<Cmd> square{M(0, 0), L(1, 0), L(1, 1), CL()};
  const std::vector<Cmd> disc{M(5, 5), A(7, 5, 1), CL()};
  const Case cases[] = {
      {{cpPoint, cpPolyline, cpPolygon}, {point, square, disc}},
      {{cpPolygon}, {square, disc}},
      {{cpPoint}, {point}},
      {{cpPolyline}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<TComplexContour>> parts;
    GetParts(p, parts, c.filter);
    ASSERT_EQ(parts.size(), c.parts.size());
    for (size_t k = 0; k < parts.size(); ++k)
      ExpectSameCommands(Commands(*parts[k]), c.parts[k]);
  }

  Build(p, {M(0, 0), M(5, 5), L(6, 6), L(7, 5)});
  std::vector<std::unique_ptr<TComplexContour>> parts;
  GetParts(p, parts, {cpPolyline});
  ASSERT_EQ(parts.size(), 1u);
  ExpectSameCommands(Commands(*parts[0]), {M(5, 5), L(6, 6), L(7, 5)});
}

TEST(ComplexQueries, PartsRejoinToTheWhole) {
  using namespace fixtures;
  const TRef<TContour> contour =
      MakeContour({SquareRing(0, 0, 8, 8), CircleRing(12, 3, 2), SquareRing(2, 2, 4, 4)});
  contour->Add()->AddContourVertex({20, 20, 0});
  TComplexContour p;
  ContourToComplex(contour.Get(), &p);
  std::vector<std::unique_ptr<TComplexContour>> parts;
  GetParts(p, parts, {cpPoint, cpPolyline, cpPolygon});
  ASSERT_EQ(parts.size(), 4u);
  TDRect whole, joined, r;
  DRectClear(joined);
  double perimeter = 0, square = 0;
  for (const auto& part : parts) {
    ASSERT_TRUE(GetBounds(*part, r, true));
    DRectUnion(joined, r);
    perimeter += GetPerimeter(*part);
    square += GetSimpleSquare(*part);
  }
  ASSERT_TRUE(GetBounds(p, whole, true));
  ExpectRect(joined, whole.X1, whole.Y1, whole.X2, whole.Y2);
  EXPECT_NEAR(perimeter, GetPerimeter(p), 1e-12);
  EXPECT_NEAR(square, GetSimpleSquare(p), 1e-12);
}

} // namespace
