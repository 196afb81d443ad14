/*
 * Checks the extended-edge helpers: the radius limit, and splitting an arc at its leftmost and
 * rightmost circle points so each piece is monotone in X. Arcs are built on the unit circle with
 * convexity tan(sweep/4). The pieces must chain from start to end and sum to the original sweep.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Libraries/QelLib/geometry/Geometry.ArcExt.h"

namespace {

constexpr double Pi = std::numbers::pi;

TEST(ArcExt, RadiusLimit) {
  // The limit lies between 9.999e10, still correct, and 1e11.
  EXPECT_TRUE(TDExtEdgeEx::IsCorrectRadius(9.999e10));
  EXPECT_FALSE(TDExtEdgeEx::IsCorrectRadius(1e11));
}

TEST(ArcExt, SplitsAtLeftAndRightPoints) {
  struct Case {
    const char* name;
    TDPoint p1, p2;
    double sweep;
    std::vector<TDPoint> cuts; // inner split points in order
  };
  // A cut appears only where the arc passes through (-1,0) or (1,0) inside its span. Ends lying on
  // those points, as in the lower half, need no cut.
  const Case cases[] = {
      {"three quarters ccw from (1,0)", {1, 0}, {0, -1}, 1.5 * Pi, {{-1, 0}}},
      {"left half ccw", {0, 1}, {0, -1}, Pi, {{-1, 0}}},
      {"right half cw", {0, 1}, {0, -1}, -Pi, {{1, 0}}},
      {"quarter, already monotone", {1, 0}, {0, 1}, Pi / 2, {}},
      {"almost full cw from top",
       {0, 1},
       {-std::sin(0.1), std::cos(0.1)},
       -(2 * Pi - 0.1),
       {{1, 0}, {-1, 0}}},
      {"lower half ccw, ends at the extremes", {-1, 0}, {1, 0}, Pi, {}},
  };
  for (const Case& k : cases) {
    // A negative sweep runs clockwise.
    const TDExtEdge arc = MakeExtEdge(k.p1, k.p2, std::tan(k.sweep / 4));
    std::vector<TDExtEdge> pieces;
    TDExtEdgeEx::SplitEdgeByLeftAndRightPoints(arc, pieces, 1e-8);
    ASSERT_EQ(pieces.size(), k.cuts.size() + 1) << k.name;
    double total = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const TDPoint from = i == 0 ? k.p1 : k.cuts[i - 1];
      const TDPoint to = i == k.cuts.size() ? k.p2 : k.cuts[i];
      EXPECT_NEAR(pieces[i].P1.X, from.X, 1e-12) << k.name << " piece " << i;
      EXPECT_NEAR(pieces[i].P1.Y, from.Y, 1e-12) << k.name << " piece " << i;
      EXPECT_NEAR(pieces[i].P2.X, to.X, 1e-12) << k.name << " piece " << i;
      EXPECT_NEAR(pieces[i].P2.Y, to.Y, 1e-12) << k.name << " piece " << i;
      // Every piece is monotone in X: its bounds span only its ends' X.
      const TDRect bounds = ExtEdgeBounds(pieces[i]);
      EXPECT_NEAR(bounds.X1, std::min(from.X, to.X), 1e-12) << k.name << " piece " << i;
      EXPECT_NEAR(bounds.X2, std::max(from.X, to.X), 1e-12) << k.name << " piece " << i;
      total += pieces[i].Sweep;
    }
    EXPECT_NEAR(total, k.sweep, 1e-12) << k.name;
  }
}

TEST(ArcExt, StraightEdgeStaysWhole) {
  std::vector<TDExtEdge> pieces;
  // Convexity 0 is a straight segment, already monotone, so it comes back as one piece.
  TDExtEdgeEx::SplitEdgeByLeftAndRightPoints(MakeExtEdge({0, 0}, {3, 4}, 0), pieces, 1e-8);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].P2.Y, 4);
}

} // namespace
