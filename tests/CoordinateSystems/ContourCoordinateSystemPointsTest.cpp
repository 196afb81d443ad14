#include <gtest/gtest.h>

#include <cmath>

#include "Libraries/CoordinateSystems/ContourCoordinateSystemPoints.h"
#include "Libraries/QelLib/geometry/Contours.h"

namespace {

TRef<TContour> Sample() {
  TRef<TContour> c = MakeRef<TContour>();
  TContourPart* ring = c->Add(); // half circle on its closing edge, a quarter-ish arc inside
  ring->AddVertex(0, 0, 1);
  ring->AddVertex(4, 0, 0);
  ring->AddVertex(4, 4, -0.5);
  ring->SetClosed(true);
  c->Add(); // no vertices
  TContourPart* line = c->Add(); // open: vertex 0's convexity has no edge
  line->AddVertex(10, 10, 0.3);
  line->AddVertex(12, 10, 1);
  TContourPart* dot = c->Add(); // one vertex, closed: no edge of any length
  dot->AddVertex(7, 7, 1);
  dot->SetClosed(true);
  return c;
}

TEST(ContourCoordinateSystemPoints, FlattensWithArcMiddlePointsAndRebuilds) {
  const TRef<TContour> source = Sample();
  TContourCoordinateSystemPoints points;
  points.LoadFromContour(*source, true);
  // ring: 3 vertices + 2 arc points; empty part: none; line: 2 vertices + 1 arc point; dot: 1.
  ASSERT_EQ(points.PointsCount(), 9);
  ASSERT_EQ(points.PartCount(), 4);
  const bool arcs[] = {false, false, true, false, true, false, true, false, false};
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(points.IsArcPoint(i), arcs[i]) << i;
  // Stored as (Y, X); the closing half circle from (4, 4) to (0, 0) bulges to (0, 4).
  EXPECT_NEAR(points.Points[4].X, 4, 1e-12);
  EXPECT_NEAR(points.Points[4].Y, 0, 1e-12);
  EXPECT_EQ(points.Points[1].X, 0);
  EXPECT_EQ(points.Points[1].Y, 4);

  TRef<TContour> back = MakeRef<TContour>();
  back->Add();
  points.ToContour(*back, true);
  ASSERT_EQ(back->Count(), 4);
  const double expected[4][3] = {{1, 0, -0.5}, {}, {0, 1}, {0}};
  const int32_t counts[4] = {3, 0, 2, 1};
  for (int32_t p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    const TContourPart* a = source->Items(p);
    const TContourPart* b = back->Items(p);
    EXPECT_EQ(b->Closed(), a->Closed());
    ASSERT_EQ(b->VertexCount(), counts[p]);
    for (int32_t k = 0; k < counts[p]; ++k) {
      EXPECT_EQ(b->Vertex(k).X, a->Vertex(k).X);
      EXPECT_EQ(b->Vertex(k).Y, a->Vertex(k).Y);
      EXPECT_NEAR(b->Vertex(k).Convexity, expected[p][k], 1e-12) << k;
    }
  }
}

} // namespace
