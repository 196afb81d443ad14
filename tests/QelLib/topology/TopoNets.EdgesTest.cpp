/*
 * Tests topology edges and vertices built through a small net that owns every vertex and edge,
 * makes each edge with CreateTopoEdge from the end points and a convexity, and links it to its
 * vertices. The tests cover segment and arc kinds, lengths, neighbours, reversing an edge, contour
 * masks with ignore flags, the order of right edges at a vertex, split points along an edge, and
 * saving and reading a vertex through a stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "Libraries/QelLib/topology/TopoNets.Edges.h"

namespace {

constexpr double Pi = std::numbers::pi;

// The net holds vertices and edges by unique_ptr, so the raw pointers that V and E hand out stay
// valid until the test ends, even when the vectors grow.
struct TTopoNet {
  std::vector<std::unique_ptr<TTopoVertex>> vertexes;
  std::vector<std::unique_ptr<TTopoEdge>> edges;
  TTopoVertex* V(double x, double y) {
    vertexes.push_back(std::make_unique<TTopoVertex>(TDPoint{x, y}));
    return vertexes.back().get();
  }
  // Convexity 0 makes a segment; E links the new edge to both vertices, which is what gives them
  // EdgeCount and lets edges find their neighbours.
  TTopoEdge* E(TTopoVertex* a, TTopoVertex* b, double c = 0) {
    edges.push_back(TTopoEdge::CreateTopoEdge(a, b, MakeExtEdge(a->Point(), b->Point(), c)));
    edges.back()->Link();
    return edges.back().get();
  }
};

TEST(TopoNet, EdgesKnowTheirKindLengthAndNeighbours) {
  TTopoNet net;
  TTopoVertex* a = net.V(0, 0);
  TTopoVertex* b = net.V(3, 4);
  TTopoVertex* c = net.V(3, 0);
  TTopoEdge* ab = net.E(a, b);
  // The chord from (3,4) to (3,0) is 4 long, so the half circle has radius 2 and length 2π.
  TTopoEdge* bc = net.E(b, c, 1); // half circle
  EXPECT_NE(dynamic_cast<TSegmentTopoEdge*>(ab), nullptr);
  auto* arc = dynamic_cast<TArcTopoEdge*>(bc);
  ASSERT_NE(arc, nullptr);
  // The 3-4-5 triangle gives a length of exactly 5.
  EXPECT_EQ(ab->GetLength(), 5);
  EXPECT_NEAR(bc->GetLength(), Pi * 2, 1e-12);
  // ab ends at b where bc starts, so they are neighbours; nothing ends at a, so ab has no previous
  // edge.
  EXPECT_EQ(ab->GetNextEdge(), bc);
  EXPECT_EQ(bc->GetPrevEdge(), ab);
  EXPECT_EQ(ab->GetPrevEdge(), nullptr);
  // Making b the stop point reverses the edge: it now starts at c, and its sweep and convexity
  // change sign.
  bc->SetStopTo(b);
  EXPECT_EQ(bc->P1(), c);
  EXPECT_NEAR(arc->Delta(), -Pi, 1e-12);
  EXPECT_EQ(bc->Convexity(), -1);
  // The half circle from (3,4) to (3,0) counter-clockwise bulges to the left.
  EXPECT_NEAR(bc->GetLeftPoint().X, 1, 1e-12);
  EXPECT_NEAR(bc->GetRightPoint().X, 3, 1e-12);
  // A point 1e-9 from the end (3,0) is within the 1e-8 tolerance.
  EXPECT_TRUE(bc->IsEndOfEdge({3, 1e-9}, 1e-8));
  // Unlinking removes ab from both a and b, leaving b with only bc.
  ab->UnLink();
  EXPECT_EQ(a->EdgeCount(), 0);
  EXPECT_EQ(b->EdgeCount(), 1);
}

TEST(TopoNet, ContourMasks) {
  TTopoNet net;
  TTopoVertex* a = net.V(0, 0);
  TTopoVertex* b = net.V(1, 0);
  TTopoEdge* first = net.E(a, b);
  TTopoEdge* second = net.E(a, b);
  // The flag false for contour 5 is what later makes IsNotClosedPart(5) true.
  first->SetContourInfo(1u << 2, true);
  second->SetContourInfo(1u << 2, true);
  second->SetContourInfo(1u << 5, false);
  EXPECT_TRUE(a->Contours(2));
  // An edge shared by two closed rings of one contour is ignored for it; another contour is copied.
  first->MergeContourInfo(*second);
  EXPECT_TRUE(first->IsIgnores(2));
  EXPECT_FALSE(first->IsEdgeOfContour(2));
  EXPECT_TRUE(first->IsEdgeOfContour(5));
  EXPECT_TRUE(first->IsNotClosedPart(5));
  EXPECT_FALSE(first->IsIgnore());
  // Contour 2 is ignored on this edge, so only 5 is listed.
  TIntArray contours;
  first->GetEdgeContours(contours);
  ASSERT_EQ(contours.GetCount(), 1);
  EXPECT_EQ(contours.GetItem(0), 5);
  // With contour 5 ignored as well, every contour of the edge is ignored and IsIgnore turns true.
  first->SetIsIgnores(5, true);
  EXPECT_TRUE(first->IsIgnore());
  // The vertex ignores a contour only once both of its edges ignore it.
  EXPECT_FALSE(a->IsIgnores(5)); // the second edge does not ignore it
  second->SetIsIgnores(5, true);
  EXPECT_TRUE(a->IsIgnores(5));
  EXPECT_FALSE(net.V(9, 9)->IsIgnores(5)); // no edges
}

// Only edges whose other end lies right of v are kept, whichever way they run, ordered from bottom
// to top; the edge from (-1,0) is left out.
TEST(TopoNet, SortedRightEdgesAndSplitPoints) {
  TTopoNet net;
  TTopoVertex* v = net.V(0, 0);
  TTopoEdge* up = net.E(v, net.V(1, 1));
  TTopoEdge* left = net.E(net.V(-1, 0), v);
  TTopoEdge* down = net.E(v, net.V(1, -1));
  TTopoEdge* flat = net.E(net.V(2, 0), v);
  std::vector<TTopoEdge*> right;
  v->GetSortedRightEdges(right, 1e-8);
  EXPECT_EQ(right, (std::vector<TTopoEdge*>{down, flat, up}));
  (void)left;

  // EnsureSplitPoints creates the list on demand; ClearSplitPoints drops it, so SplitPoints
  // returns null afterwards.
  TEdgeSplitPoints& split = flat->EnsureSplitPoints();
  TTopoVertex* p1 = net.V(1.5, 0);
  TTopoVertex* p2 = net.V(0.5, 0);
  split.FVertexList = {p2, p1, p2};
  // The repeated p2 is removed, leaving two vertices.
  split.SortAndRemoveEqualVertex();
  EXPECT_EQ(split.FVertexList.size(), 2u);
  split.SortAlongEdge(*flat); // the edge runs from (2,0) to (0,0)
  EXPECT_EQ(split.FVertexList, (std::vector<TTopoVertex*>{p1, p2}));
  flat->ClearSplitPoints();
  EXPECT_EQ(flat->SplitPoints(), nullptr);
}

TEST(TopoNet, VertexStream) {
  TTopoVertex v({1.5, -2});
  v.SetData(7);
  v.SetContoursMask(0x11);
  TMemoryStream stream;
  v.SaveToStream(stream);
  EXPECT_EQ(stream.Size(), 24);
  // Reading starts at offset 16 and still restores both Data and the mask.
  stream.SetPosition(16);
  TTopoVertex back({1.5, -2});
  back.ReadFromStream(stream);
  EXPECT_EQ(back.Data(), 7);
  EXPECT_EQ(back.ContoursMask(), 0x11u);
}

} // namespace
