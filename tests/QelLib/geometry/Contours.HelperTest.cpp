/*
 * Checks the contour helper functions: point classification, area with holes, the label point from
 * ContourMassCenter, and cloning. Test rings come from the fixtures and from two shared shapes, an
 * L-shape and a diamond. These shapes are chosen so that horizontal rays from the test points run
 * along edges or through vertices. Most tests are table-driven and name each case in the failure
 * message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Libraries/QelLib/geometry/Contours.Helper.h"
#include "tests/QelLib/ContourFixtures.h"

namespace {

using namespace fixtures;

constexpr double Pi = std::numbers::pi;

// The L-shape's notch is the square from 2 to 6 on both axes. Its arm spans x from 0 to 2 above y
// = 2, and its foot spans y from 0 to 2.
const TRing LShape{{0, 0, 0}, {6, 0, 0}, {6, 2, 0}, {2, 2, 0}, {2, 6, 0}, {0, 6, 0}};
const TRing Diamond{{0, -4, 0}, {4, 0, 0}, {0, 4, 0}, {-4, 0, 0}};

TEST(ContourHelper, PointInContour) {
  struct Case {
    const char* name;
    std::vector<TRing> rings;
    TDPoint point;
    TContourPointRelation relation;
  };
  // A point on any ring's vertex or edge is border, including points on a hole, and a point inside
  // a hole counts as outside. Rays through vertices or along edges must not change the answer:
  // from (-1, 0) the ray meets the diamond's right vertex and the point stays inside, while from
  // (-5, 0) it passes both side vertices and the point stays outside.
  const Case cases[] = {
      {"inside a square with a hole",
       {SquareRing(0, 0, 10, 10), SquareRing(2, 2, 4, 4)},
       {7, 7},
       cprInteriorPoint},
      {"inside the hole", {SquareRing(0, 0, 10, 10), SquareRing(2, 2, 4, 4)}, {3, 3}, cprNone},
      {"on a vertex of the hole", {SquareRing(0, 0, 10, 10), SquareRing(2, 2, 4, 4)}, {4, 4}, cprBorderPoint},
      {"on an edge of the outer ring",
       {SquareRing(0, 0, 10, 10), SquareRing(2, 2, 4, 4)},
       {10, 5},
       cprBorderPoint},
      {"ray along the hole's bottom edge",
       {SquareRing(0, 0, 10, 10), SquareRing(2, 2, 4, 4)},
       {1, 2},
       cprInteriorPoint},
      {"outside", {SquareRing(0, 0, 10, 10)}, {11, 5}, cprNone},
      {"diamond, ray through its right vertex", {Diamond}, {-1, 0}, cprInteriorPoint},
      {"left of the diamond, ray through both vertices", {Diamond}, {-5, 0}, cprNone},
      {"diamond, ray through its top vertex", {Diamond}, {-3, 4}, cprNone},
      {"L-shape, in its notch", {LShape}, {4, 4}, cprNone},
      {"L-shape, in its arm, ray along the notch", {LShape}, {1, 2}, cprInteriorPoint},
      {"L-shape, in its foot", {LShape}, {5, 1}, cprInteriorPoint},
      {"annulus, in the ring", {CircleRing(0, 0, 5), CircleRing(0, 0, 3)}, {-4, 0}, cprInteriorPoint},
      {"annulus, in the hole", {CircleRing(0, 0, 5), CircleRing(0, 0, 3)}, {0, 0}, cprNone},
      {"annulus, on the inner circle", {CircleRing(0, 0, 5), CircleRing(0, 0, 3)}, {0, -3}, cprBorderPoint},
      {"annulus, left of it on the ray through its vertices",
       {CircleRing(0, 0, 5), CircleRing(0, 0, 3)},
       {-6, 0},
       cprNone},
      {"annulus, ray tangent to the inner circle",
       {CircleRing(0, 0, 5), CircleRing(0, 0, 3)},
       {-3.5, 3},
       cprInteriorPoint},
      {"one-point part", {{{1, 1, 0}}}, {1, 1}, cprBorderPoint},
  };
  for (const Case& k : cases) {
    const auto contour = MakeContour(k.rings);
    EXPECT_EQ(ContourContainsPoint(contour.Get(), k.point, 1e-8), k.relation) << k.name;
  }
  // A null contour answers outside instead of failing.
  EXPECT_EQ(ContourContainsPoint(nullptr, {0, 0}, 1e-8), cprNone);
}

TEST(ContourHelper, OpenPartAnswersOnlyItsBorder) {
  auto contour = MakeContour({{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}});
  contour->Items(0)->SetClosed(false);
  // An open part answers only on its own edges: it returns 2 for (10, 5) on edge (10,0)-(10,10),
  // and 0 for (8, 2), which would lie inside the triangle had the part been closed.
  EXPECT_EQ(PartContainsPoint(contour->Items(0), {10, 5}, 1e-8), 2);
  EXPECT_EQ(PartContainsPoint(contour->Items(0), {8, 2}, 1e-8), 0);
}

TEST(ContourHelper, AreaWithHoles) {
  struct Case {
    const char* name;
    std::vector<TRing> rings;
    double area;
  };
  // Areas do not depend on orientation or order, because nesting decides which rings are holes.
  // Three nested squares give 100 - 64 + 36 = 72, and the annulus of radii 5 and 3 gives 25π - 9π
  // = 16π.
  const Case cases[] = {
      {"square with a hole", {SquareRing(0, 0, 10, 10), SquareRing(2, 2, 4, 4, false)}, 96},
      {"hole listed first", {SquareRing(2, 2, 4, 4), SquareRing(0, 0, 10, 10)}, 96},
      {"three nested squares",
       {SquareRing(0, 0, 10, 10), SquareRing(1, 1, 9, 9), SquareRing(2, 2, 8, 8)},
       100 - 64 + 36},
      {"disjoint squares", {SquareRing(0, 0, 1, 1), SquareRing(5, 0, 7, 2, false)}, 5},
      {"annulus", {CircleRing(0, 0, 5), CircleRing(0, 0, 3, 2, false)}, Pi * 16},
      {"one clockwise square", {SquareRing(0, 0, 2, 3, false)}, 6},
  };
  for (const Case& k : cases) {
    const auto contour = MakeContour(k.rings);
    EXPECT_NEAR(ContourSquareWithHoles(contour.Get(), true), k.area, 1e-9) << k.name;
  }
  // An empty contour gives 0.
  EXPECT_EQ(ContourSquareWithHoles(MakeRef<TContour>().Get(), false), 0);
  // A normalized contour is taken as it stands: the magnitude of its signed sum.
  const auto normalized = MakeContour({SquareRing(0, 0, 10, 10), SquareRing(2, 2, 4, 4, false)});
  // Here the outer square is counterclockwise (+100) and the hole clockwise (-4), so the signed
  // sum is 96 whichever flag is passed.
  for (int32_t i = 0; i < normalized->Count(); ++i)
    normalized->Items(i)->SetNormalizedFlag();
  EXPECT_NEAR(ContourSquareWithHoles(normalized.Get(), true), 96, 1e-9);
  EXPECT_NEAR(ContourSquareWithHoles(normalized.Get(), false), 96, 1e-9);
}

TEST(ContourHelper, LabelPoint) {
  struct Case {
    const char* name;
    std::vector<TRing> rings;
    TDPoint center;
  };
  // The label point is the vertex average of the largest part that is not a hole. Part 0 is a
  // candidate even when it is a hole, and a tie keeps the earlier part. For example, the triangle
  // with its first vertex repeated averages four vertices: (0+3+0+0)/4 = 0.75 on each axis.
  const Case cases[] = {
      {"disjoint squares: the larger", {SquareRing(0, 0, 1, 1), SquareRing(5, 0, 9, 4)}, {7, 2}},
      {"hole listed first: the outer ring", {SquareRing(2, 2, 4, 4), SquareRing(0, 0, 10, 20)}, {5, 10}},
      {"a larger hole does not win",
       {SquareRing(0, 0, 4, 4), SquareRing(10, 10, 30, 30), SquareRing(11, 11, 29, 29)},
       {20, 20}},
      {"ties keep the earlier part", {SquareRing(0, 0, 2, 2), SquareRing(5, 5, 7, 7)}, {1, 1}},
      {"part 0 counts even as a hole",
       {SquareRing(2, 2, 4, 4), SquareRing(0, 0, 10, 10), SquareRing(20, 0, 21, 1)},
       {5, 5}},
      {"circle ring: the average of its two vertices",
       {CircleRing(3, 4, 2), SquareRing(10, 10, 11, 11)},
       {3, 4}},
      {"a repeated closing vertex counts twice",
       {{{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {0, 0, 0}}},
       {0.75, 0.75}},
  };
  for (const Case& k : cases) {
    const auto contour = MakeContour(k.rings);
    const TDPoint p = ContourMassCenter(contour.Get(), false);
    EXPECT_NEAR(p.X, k.center.X, 1e-12) << k.name;
    EXPECT_NEAR(p.Y, k.center.Y, 1e-12) << k.name;
    // Passing true swaps X and Y in the result.
    const TDPoint q = ContourMassCenter(contour.Get(), true);
    EXPECT_NEAR(q.X, k.center.Y, 1e-12) << k.name;
    EXPECT_NEAR(q.Y, k.center.X, 1e-12) << k.name;
  }
  // An empty contour yields the origin.
  const TDPoint none = ContourMassCenter(MakeRef<TContour>().Get(), false);
  EXPECT_EQ(none.X, 0);
  EXPECT_EQ(none.Y, 0);
}

TEST(ContourHelper, CloneContour) {
  const auto contour = MakeContour({SquareRing(0, 0, 10, 10), CircleRing(5, 5, 1)});
  const TRef<TContour> copy = CloneContour(contour.Get());
  ASSERT_NE(copy.Get(), contour.Get());
  // The clone is a distinct object that IsSame reports equal, and cloning null returns an empty
  // contour rather than null.
  EXPECT_TRUE(copy->IsSame(contour.Get()));
  EXPECT_EQ(CloneContour(nullptr)->Count(), 0);
}

} // namespace
