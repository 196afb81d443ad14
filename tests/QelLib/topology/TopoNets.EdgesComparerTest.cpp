#include <gtest/gtest.h>

#include <memory>

#include "Libraries/QelLib/topology/TopoNets.EdgesComparer.h"

namespace {

struct TNet {
  std::vector<std::unique_ptr<TAbstractVertex>> vertexes;
  std::vector<std::unique_ptr<TAbstractEdge>> edges;
  TAbstractVertex* V(double x, double y) {
    vertexes.push_back(std::make_unique<TAbstractVertex>(TDPoint{x, y}));
    return vertexes.back().get();
  }
  TAbstractEdge* E(TAbstractVertex* a, double c, TAbstractVertex* b) {
    edges.push_back(std::make_unique<TAbstractEdge>(a, c, b));
    edges.back()->SetBounds(ExtEdgeBounds(edges.back()->ToDExtEdge()));
    return edges.back().get();
  }
};

TEST(TopoEdges, LeftEdgeOfAVerticalEdge) {
  TNet net;
  TAbstractVertex* low = net.V(0, 0);
  TAbstractVertex* high = net.V(0, 1);
  const TAbstractEdge* e = net.E(low, 0, high);
  EXPECT_FALSE(e->IsLeftEdge(low));
  EXPECT_TRUE(e->IsLeftEdge(high));
}

TEST(TopoEdges, BelowPointAndYAtX) {
  TNet net;
  TAbstractEdge* segment = net.E(net.V(0, 0), 0, net.V(2, 2));
  EXPECT_TRUE(segment->IsBelowPoint({1, 1.5}, 1e-8));
  EXPECT_FALSE(segment->IsBelowPoint({1, 0.5}, 1e-8));
  EXPECT_FALSE(segment->IsBelowPoint({1, 1}, 1e-8));
  EXPECT_TRUE(segment->IsBelowPoint({5, 3}, 1e-8)); // above the highest Y
  // Upper half circle from (2,0) counter-clockwise to (-2,0): Y at X=0 is its top.
  TAbstractEdge* arc = net.E(net.V(2, 0), 1, net.V(-2, 0));
  double y = 0;
  ASSERT_TRUE(arc->TryEdgeIntersectY(y, 1e-8, 0));
  EXPECT_NEAR(y, 2, 1e-12);
  arc->Invert();
  ASSERT_TRUE(arc->TryEdgeIntersectY(y, 1e-8, 0));
  EXPECT_NEAR(y, 2, 1e-12);
  // A vertical segment answers its larger Y.
  ASSERT_TRUE(net.E(net.V(3, 1), 0, net.V(3, -4))->TryEdgeIntersectY(y, 1e-8, 3));
  EXPECT_EQ(y, 1);
}

TEST(TopoEdges, FindSweepIndex) {
  TNet net;
  std::vector<TAbstractEdge*> sweep{net.E(net.V(0, 0), 0, net.V(10, 0)), net.E(net.V(0, 2), 0, net.V(10, 2)),
                                    net.E(net.V(0, 4), 0, net.V(10, 4))};
  EXPECT_EQ(TAbstractEdge::FindSweepIndex(sweep, {5, -1}, 1e-8), 0);
  EXPECT_EQ(TAbstractEdge::FindSweepIndex(sweep, {5, 3}, 1e-8), 2);
  EXPECT_EQ(TAbstractEdge::FindSweepIndex(sweep, {5, 9}, 1e-8), 3);
}

TEST(EdgesComparer, OrderAtAVertex) {
  TNet net;
  TAbstractVertex* v = net.V(0, 0);
  TAbstractEdge* down = net.E(v, 0, net.V(1, -1));
  TAbstractEdge* up = net.E(v, 0, net.V(1, 1));
  EXPECT_EQ(TEdgesByVertexComparer::Compare(v, down, up, 1e-8), -1);
  EXPECT_EQ(TEdgesByVertexComparer::Compare(v, up, down, 1e-8), 1);
  TAbstractEdge* steeper = net.E(v, 0, net.V(1, 3));
  EXPECT_EQ(TEdgesByVertexComparer::Compare(v, up, steeper, 1e-8), -1);
  // Half circle through (1,-1) and a segment, both ending at (2,0): the arc is below.
  TAbstractVertex* end = net.V(2, 0);
  TAbstractEdge* arc = net.E(v, 1, end);
  TAbstractEdge* chord = net.E(v, 0, end);
  EXPECT_EQ(TEdgesByVertexComparer::Compare(v, arc, chord, 1e-8), -1);
  EXPECT_EQ(TEdgesByVertexComparer::Compare(v, chord, arc, 1e-8), 1);
  // A point left of the vertex is not ordered.
  EXPECT_EQ(TEdgesByVertexComparer::CompareBySide({-1, 1}, {0, 0}, {1, 1}), 0);
}

TEST(EdgesComparer, ShortSegmentAgainstAnArc) {
  TNet net;
  TAbstractVertex* v = net.V(0, 0);
  // A tiny segment going up-right, and an upper half circle leaving (0,0) straight up.
  TAbstractEdge* tiny = net.E(v, 0, net.V(1e-7, 2e-7));
  TAbstractEdge* arc = net.E(v, -1, net.V(2, 0));
  EXPECT_EQ(TEdgesByVertexComparer::Compare(v, tiny, arc, 1e-8), -1);
  EXPECT_EQ(TEdgesByVertexComparer::Compare(v, arc, tiny, 1e-8), 1);

  // A half circle leaving (0,0) to the right and turning up crosses a short segment of slope 1/4 about
  // 4.9e-7 from the vertex: before the crossing the arc is below. On the circle through the crossing
  // both cut points are the crossing itself, which leaves the order to rounding.
  TAbstractEdge* slope = net.E(v, 0, net.V(8e-7, 2e-7));
  TAbstractEdge* turning = net.E(v, 1, net.V(0, 2e-6));
  EXPECT_EQ(TEdgesByVertexComparer::Compare(v, turning, slope, 1e-8), -1);
  EXPECT_EQ(TEdgesByVertexComparer::Compare(v, slope, turning, 1e-8), 1);
}

} // namespace
