/*
 * Exercises contour parts (TContourPart: a vertex list with a Closed flag) and contours (TContour:
 * a list of referenced parts). Each vertex holds X, Y and a Convexity that belongs to the edge
 * ending at that vertex. A ring's closing edge therefore takes vertex 0's convexity, and on a line
 * vertex 0's convexity belongs to no edge. A convexity c bends its edge into an arc with sweep
 * 4·atan(c), so 1 gives a half circle. The cases cover measures, the bounds cache, storage growth,
 * editing, comparison, distance queries and edge iteration. They also cover the binary stream
 * form, including what each failed load leaves behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

#include "Libraries/QelLib/geometry/Contours.h"
#include "Libraries/QelLib/geometry/Geometry.Arcs.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"

namespace {

constexpr double Pi = std::numbers::pi;

// Adds the vertices in the given order and sets Closed last. The part comes back in a TRef, so
// callers that pass .Get() to a contour rely on the contour taking its own reference.
TRef<TContourPart> MakePart(std::initializer_list<TDVertex> aVertexes, bool aClosed) {
  TRef<TContourPart> part = MakeRef<TContourPart>();
  for (const TDVertex& v : aVertexes) part->AddContourVertex(v);
  part->SetClosed(aClosed);
  return part;
}

// The corners run counterclockwise from the origin. As a ring this part's signed area comes out as
// -1, so counterclockwise rings are negative here.
TRef<TContourPart> UnitSquare(bool aClosed) { return MakePart({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, aClosed); }

// Serializes the whole contour into a fresh memory stream, giving the bytes that the golden and
// round-trip checks compare exactly.
std::vector<uint8_t> Bytes(const TContour& aContour) {
  TMemoryStream stream;
  aContour.SaveToStream(stream);
  return stream.Bytes();
}

// Checks each corner to 1e-15. In every expectation below, X1/Y1 is the lower corner and X2/Y2 the
// upper one.
void ExpectRect(const TDRect& R, double X1, double Y1, double X2, double Y2) {
  EXPECT_NEAR(R.X1, X1, 1e-15);
  EXPECT_NEAR(R.Y1, Y1, 1e-15);
  EXPECT_NEAR(R.X2, X2, 1e-15);
  EXPECT_NEAR(R.Y2, Y2, 1e-15);
}

TEST(Contours, MeasuresOfSmallParts) {
  // edges is EdgeCount: the vertex count minus one for a line and the vertex count for a ring, so
  // an empty line gives -1. In the half disc, convexity 1 on vertex 1 bends edge 0 from (0,0) to
  // (2,0) into a radius-1 half circle below the X axis: perimeter pi + 2, bounds down to Y = -1,
  // signed area -pi/2. In the repeated-vertex case, convexity 5 sits on a zero-length edge and
  // adds neither length nor area, leaving a triangle with perimeter 2 + sqrt(2).
  struct Case {
    const char* name;
    TRef<TContourPart> part;
    int32_t edges;
    double perimeter, signedArea;
    bool hasBounds;
    TDRect bounds;
  } cases[] = {
      {"empty line", MakePart({}, false), -1, 0, 0, false, {}},
      {"empty ring", MakePart({}, true), 0, 0, 0, false, {}},
      {"one-vertex line", MakePart({{2, 3, 0}}, false), 0, 0, 0, true, {2, 3, 2, 3}},
      {"one-vertex ring with an arc", MakePart({{2, 3, 1}}, true), 1, 0, 0, true, {2, 3, 2, 3}},
      {"unit square", UnitSquare(true), 4, 4, -1, true, {0, 0, 1, 1}},
      {"unit square as a line", UnitSquare(false), 3, 3, 0, true, {0, 0, 1, 1}},
      {"half disc", MakePart({{0, 0, 0}, {2, 0, 1}}, true), 2, Pi + 2, -Pi / 2, true, {0, -1, 2, 0}},
      // The arc sits on vertex 0: it closes the ring.
      {"half disc closed by its arc", MakePart({{0, 0, 1}, {2, 0, 0}}, true), 2, Pi + 2, -Pi / 2, true, {0, 0, 2, 1}},
      {"clockwise square", MakePart({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, true), 4, 4, 1, true, {0, 0, 1, 1}},
      {"repeated vertex with an arc", MakePart({{0, 0, 0}, {1, 0, 0}, {1, 0, 5}, {0, 1, 0}}, true), 4, 2 + std::sqrt(2.0),
       -0.5, true, {0, 0, 1, 1}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.part->EdgeCount(), c.edges);
    EXPECT_NEAR(c.part->GetPerimeter(), c.perimeter, 1e-14);
    // true asks for the signed area, false for its absolute value.
    EXPECT_NEAR(c.part->GetSimpleSquare(true), c.signedArea, 1e-14);
    EXPECT_NEAR(c.part->GetSimpleSquare(false), std::fabs(c.signedArea), 1e-14);
    // Prefilled with 7 so the else branch can show that a failed GetBounds leaves the rectangle
    // untouched.
    TDRect b{7, 7, 7, 7};
    EXPECT_EQ(c.part->GetBounds(b), c.hasBounds);
    if (c.hasBounds)
      ExpectRect(b, c.bounds.X1, c.bounds.Y1, c.bounds.X2, c.bounds.Y2);
    else
      ExpectRect(b, 7, 7, 7, 7);
  }
}

TEST(Contours, ContourMeasuresAddUpParts) {
  TRef<TContour> c = MakeRef<TContour>();
  // The temporary TRef dies at the end of the statement; the part lives on through the reference
  // the contour takes on Add.
  c->Add(UnitSquare(true).Get());
  c->Add(MakePart({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, true).Get());
  EXPECT_EQ(c->GetSimpleSquare(), 0); // opposite orientations cancel: holes are not detected here
  EXPECT_EQ(c->GetPerimeter(), 8);
  // An open part still bends edge 0 by vertex 1's convexity. The result is a half circle below
  // (10,-3)-(12,-3) that reaches Y = -4 and adds pi to the perimeter.
  c->Add(MakePart({{10, -3, 0}, {12, -3, 1}}, false).Get());
  TDRect b;
  ASSERT_TRUE(c->GetBounds(b));
  ExpectRect(b, 0, -4, 12, 1);
  EXPECT_NEAR(c->GetPerimeter(), 8 + Pi, 1e-14);
  // There are 4 + 4 + 2 vertices over the three parts; the predicate count finds only the arc
  // vertex of the open part.
  EXPECT_EQ(c->GetVertexCount(), 10);
  EXPECT_EQ(c->CalcPointCount([](const TDVertex& v) { return v.Convexity != 0; }), 1);
  EXPECT_TRUE(c->HasArea());

  TRef<TContour> none = MakeRef<TContour>();
  EXPECT_FALSE(none->GetBounds(b));
  // Add() with no argument appends a new empty part.
  none->Add();
  EXPECT_FALSE(none->GetBounds(b));
  // With one empty part, IsEmpty(false) is true while IsEmpty(true) is false, so the flag decides
  // whether an empty part makes the contour count as non-empty.
  EXPECT_TRUE(none->IsEmpty(false));
  EXPECT_FALSE(none->IsEmpty(true));
  EXPECT_TRUE(TContour::IsNullOrEmpty(nullptr, true));
  EXPECT_FALSE(none->HasArea());
  // Neither a single-vertex ring nor an open two-vertex part gives the contour any area.
  none->Add(MakePart({{0, 0, 0}}, true).Get());
  EXPECT_FALSE(none->HasArea());
  none->Add(MakePart({{0, 0, 0}, {1, 1, 0}}, false).Get());
  EXPECT_FALSE(none->HasArea());
  EXPECT_FALSE(TContour::IsNullOrEmpty(none.Get(), false));
}

TEST(Contours, BoundsCacheFollowsChanges) {
  TRef<TContourPart> p = UnitSquare(true);
  TDRect b;
  ASSERT_TRUE(p->GetBounds(b));
  // GetBounds caches its result and marks the part with cfBoundsCalculated.
  EXPECT_TRUE(p->Flags().Contains(cfBoundsCalculated));
  // Offset keeps the flag and moves the cached bounds with the vertices, as the next check shows.
  p->Offset({5, -1});
  EXPECT_TRUE(p->Flags().Contains(cfBoundsCalculated));
  ASSERT_TRUE(p->GetBounds(b));
  ExpectRect(b, 5, -1, 6, 0);
  EXPECT_EQ(p->Point(2).X, 6);

  p->SetNormalizedFlag();
  TRef<TContourPart> copy = MakeRef<TContourPart>();
  // Assign copies the flags along with the vertices and Closed.
  copy->Assign(*p);
  EXPECT_TRUE(copy->Flags().Contains(cfBoundsCalculated));
  EXPECT_TRUE(copy->Flags().Contains(cfNormalized));

  // Every change of vertices or of Closed drops both flags.
  using TChange = void (*)(TContourPart&);
  // copy is already closed, yet even SetClosed(true) clears the flags without changing the value.
  const TChange changes[] = {
      [](TContourPart& q) { q.AddVertex(9, 9, 0); },
      [](TContourPart& q) { q.SetClosed(true); },
      [](TContourPart& q) { q.SetPoint(0, {9, 9}); },
      [](TContourPart& q) { q.SetConvexity(1, 0.5); },
      [](TContourPart& q) { q.SetVertex(1, 0.5, 0.5); },
      [](TContourPart& q) { q.DeleteVertex(0); },
      [](TContourPart& q) { q.InsertVertex(0, TDPoint{9, 9}, 0); },
      [](TContourPart& q) { q.SetEdge(3, DEdgeMake({0, 0}, {9, 9}, 0)); },
      [](TContourPart& q) { q.Clear(); },
      [](TContourPart& q) {
        const TDPoint points[1] = {{9, 9}};
        q.AddPointsFromMemory(points, 1);
      },
  };
  for (TChange change : changes) {
    TRef<TContourPart> q = MakeRef<TContourPart>();
    // Each change works on its own fresh copy, so one change cannot hide another's effect on the
    // flags.
    q->Assign(*copy);
    change(*q);
    EXPECT_TRUE(q->Flags().IsEmpty());
  }
  ASSERT_TRUE(copy->GetBounds(b));
  ExpectRect(b, 5, -1, 6, 0);
  // SetPoint dropped the cache, so the next GetBounds recomputes and takes in the new X = -10.
  copy->SetPoint(0, {-10, 0});
  ASSERT_TRUE(copy->GetBounds(b));
  ExpectRect(b, -10, -1, 6, 0);
}

TEST(Contours, VertexStorageGrowth) {
  TRef<TContourPart> p = MakeRef<TContourPart>();
  EXPECT_EQ(p->Capacity(), 0);
  // Single adds double the capacity from 2 each time the count reaches it. The 1st vertex gives 2,
  // the 2nd 4, the 4th 8 and the 8th 16.
  const int32_t expected[] = {2, 4, 4, 8, 8, 8, 8, 16};
  for (int32_t i = 0; i < 8; ++i) {
    // AddVertex returns the index of the vertex it appended.
    EXPECT_EQ(p->AddVertex(i, 0, 0), i);
    EXPECT_EQ(p->Capacity(), expected[i]) << i;
  }
  const TDVertex more[10] = {};
  // 8 vertices in 16 slots plus 10 more need 18; the bulk add grows to exactly 18 rather than
  // doubling to 32.
  p->AddVertexesFromMemory(more, 10);
  EXPECT_EQ(p->Capacity(), 18);
  // A zero count, and a negative count with a null pointer, add nothing.
  p->AddVertexesFromMemory(more, 0);
  p->AddPointsFromMemory(nullptr, -1);
  EXPECT_EQ(p->VertexCount(), 18);
  // A capacity below the vertex count is ignored; a larger one is taken as given.
  p->SetCapacity(3);
  EXPECT_EQ(p->Capacity(), 18);
  p->SetCapacity(40);
  EXPECT_EQ(p->Capacity(), 40);
  const TDPoint pts[3] = {{1, 2}, {3, 4}, {5, 6}};
  // Points added from memory get convexity 0. The 21 vertices fit in the 40 slots, so there is no
  // growth.
  p->AddPointsFromMemory(pts, 3);
  EXPECT_EQ(p->Capacity(), 40);
  EXPECT_EQ(p->VertexCount(), 21);
  EXPECT_EQ(p->Vertex(20).X, 5);
  EXPECT_EQ(p->Vertex(20).Convexity, 0);
  // Clear with an argument empties the part and sets the capacity to that number, even below the
  // old one.
  p->Clear(5);
  EXPECT_EQ(p->Capacity(), 5);
  EXPECT_EQ(p->VertexCount(), 0);
  EXPECT_FALSE(p->Closed());
}

TEST(Contours, VertexAccessAndEditing) {
  TRef<TContourPart> p = MakePart({{0, 0, 0.1}, {1, 0, 0.2}, {1, 1, 0.3}}, true);
  // In a ring of three, Edge(2) runs from vertex 2 back to vertex 0 and takes vertex 0's convexity
  // 0.1.
  const TDEdge closing = p->Edge(2);
  EXPECT_EQ(closing.P1.X, 1);
  EXPECT_EQ(closing.P2.Y, 0);
  EXPECT_EQ(closing.Convexity, 0.1);
  // SetEdge moves both end vertices and writes the convexity into the end vertex. Vertex 2 keeps
  // 0.3 while vertex 0 becomes (-1, -1, 0.7).
  p->SetEdge(2, DEdgeMake({2, 2}, {-1, -1}, 0.7));
  EXPECT_TRUE(SameVertex(p->Vertex(2), {2, 2, 0.3}));
  EXPECT_TRUE(SameVertex(p->FirstVertex(), {-1, -1, 0.7}));
  // SetPoint keeps the vertex's convexity; SetVertex called with X and Y only resets it to 0.
  p->SetPoint(1, {5, 5});
  EXPECT_EQ(p->Convexity(1), 0.2);
  p->SetVertex(1, 6, 6);
  EXPECT_EQ(p->Convexity(1), 0);
  p->SetLastVertex({3, 3, 0.9});
  EXPECT_TRUE(SameVertex(p->Vertex(2), {3, 3, 0.9}));

  // The TDPoint overload treats both -1 and the vertex count as append and returns the index it
  // used. The TDVertex overload also appends at -1 but returns -1. xs lists the resulting X order.
  EXPECT_EQ(p->InsertVertex(-1, TDPoint{7, 7}, 0), 3);
  EXPECT_EQ(p->InsertVertex(4, TDPoint{8, 8}, 0), 4);
  EXPECT_EQ(p->InsertVertex(1, TDPoint{9, 9}, 0.5), 1);
  EXPECT_EQ(p->InsertVertex(-1, TDVertex{10, 10, 0}), -1);
  EXPECT_EQ(p->VertexCount(), 7);
  const double xs[] = {-1, 9, 6, 3, 7, 8, 10};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(p->Point(i).X, xs[i]) << i;
  // Deleting vertex 1 (X = 9) shifts the later vertices down by one.
  p->DeleteVertex(1);
  EXPECT_EQ(p->Point(1).X, 6);
  EXPECT_EQ(p->LastVertex().X, 10);

  TRef<TContourPart> line = MakePart({{0, 0, 0}, {1, 0, 0}}, false);
  // A two-vertex line has only edge 0; Edge(1) would be a closing edge, which a line lacks.
  EXPECT_EQ(line->Edge(0).P2.X, 1);
  // Index failures are the always-on array index check.
  using TAccess = void (*)(TContourPart&);
  // All accesses share one line part, so the Clear case must stay last because each earlier one
  // relies on the part still having two vertices. InsertVertex accepts indexes up to the count (2
  // here) and -1, so 3 and -2 fail.
  const TAccess bad[] = {
      [](TContourPart& q) { q.Vertex(-1); },     [](TContourPart& q) { q.Vertex(2); },
      [](TContourPart& q) { q.Edge(1); },        [](TContourPart& q) { q.DeleteVertex(2); },
      [](TContourPart& q) { q.InsertVertex(3, TDPoint{0, 0}, 0); },
      [](TContourPart& q) { q.InsertVertex(-2, TDVertex{0, 0, 0}); },
      [](TContourPart& q) { q.Clear(), q.FirstVertex(); },
  };
  for (TAccess access : bad) EXPECT_THROW(access(*line), EAssertionFailed);
}

TEST(Contours, VisitAndCount) {
  TRef<TContourPart> p = UnitSquare(true);
  std::vector<int32_t> seen;
  int32_t stopAt = 2;
  // The visitor gets each index in order, the vertex, the data pointer passed to Visit and a flag.
  // Setting the flag stops after the current vertex, so stopAt = 2 records indexes 0 to 2.
  p->Visit(
      [&](int32_t anIndex, const TDVertex&, void* aData, bool& aTerminate) {
        seen.push_back(anIndex);
        aTerminate = anIndex == *static_cast<int32_t*>(aData);
      },
      &stopAt);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2}));
  // A null visitor is accepted and has no visible effect.
  p->Visit(TDVertexVisitor(nullptr), nullptr);
  EXPECT_EQ(p->CalcPointCount([](const TDVertex& v) { return v.X > 0; }), 2);
  // Without a predicate every vertex is counted.
  EXPECT_EQ(p->CalcPointCount(nullptr), 4);
}

TEST(Contours, Comparison) {
  // The reference ring has edge 0 bent by convexity 0.5 on vertex 1 and a straight closing edge.
  TRef<TContourPart> a = MakePart({{0, 0, 0}, {1, 0, 0.5}}, true);
  // With the default tolerance, a coordinate shift of exactly 1e-8 still matches while a convexity
  // difference of exactly 1e-8 does not. The Closed flag and the vertex count must agree too.
  struct Case {
    const char* name;
    TRef<TContourPart> b;
    bool same;
  } cases[] = {
      {"itself", MakePart({{0, 0, 0}, {1, 0, 0.5}}, true), true},
      {"moved by half the tolerance", MakePart({{0.5e-8, -0.5e-8, 0}, {1, 0, 0.5}}, true), true},
      {"moved by the tolerance", MakePart({{0, 1e-8, 0}, {1, 0, 0.5}}, true), true},
      {"moved past the tolerance", MakePart({{0, 1.1e-8, 0}, {1, 0, 0.5}}, true), false},
      {"convexity off by the tolerance", MakePart({{0, 0, 1e-8}, {1, 0, 0.5}}, true), false},
      {"convexity off by less", MakePart({{0, 0, 0.9e-8}, {1, 0, 0.5}}, true), true},
      {"open", MakePart({{0, 0, 0}, {1, 0, 0.5}}, false), false},
      {"longer", MakePart({{0, 0, 0}, {1, 0, 0.5}, {1, 0, 0.5}}, true), false},
  };
  for (auto& c : cases) EXPECT_EQ(a->IsSame(c.b.Get()), c.same) << c.name;
  EXPECT_FALSE(a->IsSame(nullptr));
  // An explicit tolerance of 2e-8 accepts the 1.1e-8 shift of case 3.
  EXPECT_TRUE(a->IsSame(cases[3].b.Get(), 0.2e-7));

  TRef<TContour> x = MakeRef<TContour>(), y = MakeRef<TContour>();
  x->Add(UnitSquare(true).Get());
  EXPECT_FALSE(x->IsSame(nullptr));
  EXPECT_FALSE(x->IsSame(y.Get()));
  // Assign builds new parts equal to the source's, so the two contours share no part pointer.
  y->Assign(x.Get());
  EXPECT_TRUE(x->IsSame(y.Get()));
  EXPECT_NE(x->Items(0), y->Items(0));
  // A 2e-8 shift in y's first part fails the default tolerance but passes 3e-8.
  y->Items(0)->SetPoint(0, {0, 2e-8});
  EXPECT_FALSE(x->IsSame(y.Get()));
  EXPECT_TRUE(x->IsSame(y.Get(), 3e-8));
}

TEST(Contours, DistanceFromPoint) {
  TRef<TContourPart> square = UnitSquare(true);
  TDistanceInfo info;
  ASSERT_TRUE(square->TryCalcDistanceFromPoint({0.5, 0.5}, info));
  // From the center all four edges are 0.5 away.
  EXPECT_EQ(info.Distance, 0.5);
  EXPECT_EQ(info.NearestPoint.X, 0.5); // four equal distances: the first edge wins
  EXPECT_EQ(info.NearestPoint.Y, 0);
  // The nearest point is the corner (0,1), at sqrt(3² + 4²) = 5.
  EXPECT_NEAR(square->DistanceFromPoint({-3, 5}), 5, 1e-15);
  // The closing edge counts for a ring only.
  EXPECT_NEAR(square->DistanceFromPoint({-1, 0.5}), 1, 1e-15);
  // Without the closing edge x = 0, the nearest points are the corners (0,0) and (0,1), each
  // sqrt(1 + 0.25) away.
  EXPECT_NEAR(UnitSquare(false)->DistanceFromPoint({-1, 0.5}), std::sqrt(1.25), 1e-15);

  // An empty part reports -1, and TryCalcDistanceFromPoint leaves info marked invalid.
  EXPECT_EQ(MakePart({}, true)->DistanceFromPoint({0, 0}), -1);
  EXPECT_FALSE(MakePart({}, true)->TryCalcDistanceFromPoint({0, 0}, info));
  EXPECT_FALSE(info.Valid);
  // A one-vertex ring measures to its only vertex (3,4), which is 5 from the origin.
  EXPECT_EQ(MakePart({{3, 4, 1}}, true)->DistanceFromPoint({0, 0}), 5);

  TRef<TContourPart> halfDisc = MakePart({{0, 0, 0}, {2, 0, 1}}, true);
  // The radius-1 arc around (1,0) lies below the X axis, so (1,-3) is closest to its bottom point
  // (1,-1), 2 away.
  ASSERT_TRUE(halfDisc->TryCalcDistanceFromPoint({1, -3}, info));
  EXPECT_NEAR(info.Distance, 2, 1e-15);
  EXPECT_NEAR(info.NearestPoint.Y, -1, 1e-15);

  TRef<TContour> c = MakeRef<TContour>();
  EXPECT_EQ(c->DistanceFromPoint({0, 0}), -1);
  // The empty part is passed over; the two vertical segments lie 10 on either side of (0,5).
  c->Add();
  c->Add(MakePart({{10, 0, 0}, {10, 10, 0}}, false).Get());
  c->Add(MakePart({{-10, 0, 0}, {-10, 10, 0}}, false).Get());
  ASSERT_TRUE(c->TryCalcDistanceFromPoint({0, 5}, info));
  EXPECT_EQ(info.Distance, 10);
  EXPECT_EQ(info.NearestPoint.X, 10); // ties keep the earlier part
  // From (-9,5) the segment at x = -10 is 1 away and wins.
  EXPECT_EQ(c->DistanceFromPoint({-9, 5}), 1);
}

TEST(Contours, ContourListOperations) {
  TRef<TContour> c = MakeRef<TContour>();
  // Asking an empty contour for its first or last part throws EListError rather than returning
  // null.
  EXPECT_THROW(c->FirstContourPart(), EListError);
  EXPECT_THROW(c->LastContourPart(), EListError);
  // Add() appends a new part, and Insert(0) puts a new one in front. Insert(-1, part) appends the
  // given part and returns it, leaving the order b, a, held.
  TContourPart* a = c->Add();
  TContourPart* b = c->Insert(0);
  TRef<TContourPart> held = UnitSquare(true);
  EXPECT_EQ(c->Insert(-1, held.Get()), held.Get());
  EXPECT_EQ(c->Count(), 3);
  EXPECT_EQ(c->FirstContourPart(), b);
  EXPECT_EQ(c->Items(1), a);
  EXPECT_EQ(c->LastContourPart(), held.Get());
  EXPECT_EQ(c->Parts().IndexOf(a), 1);
  // One reference comes from the local TRef, one from the contour.
  EXPECT_EQ(held->RefCount(), 2);
  // Remove takes the part pointer and Delete takes an index; Delete(0) drops b.
  c->Remove(a);
  EXPECT_EQ(c->Count(), 2);
  EXPECT_EQ(c->Items(1), held.Get());
  c->Delete(0);
  EXPECT_EQ(c->Count(), 1);

  TRef<TContour> copy = MakeRef<TContour>();
  copy->Add();
  // Assign replaces copy's own empty part rather than adding to it.
  copy->Assign(c.Get());
  EXPECT_EQ(copy->Count(), 1);
  // Adding from itself copies only the one part present before the call, so the count goes from 1
  // to 2.
  copy->AddFrom(copy.Get());
  EXPECT_EQ(copy->Count(), 2);
  EXPECT_TRUE(copy->Items(1)->IsSame(held.Get()));
  // Assigning a contour to itself changes nothing; assigning null empties it.
  copy->Assign(copy.Get());
  EXPECT_EQ(copy->Count(), 2);
  copy->Assign(nullptr);
  EXPECT_EQ(copy->Count(), 0);

  // Clearing disposes of the contour's references only.
  c->Clear();
  // After Clear only the local TRef holds the part, and its vertices are intact.
  EXPECT_EQ(held->RefCount(), 1);
  EXPECT_EQ(held->VertexCount(), 4);

  c->Add(held.Get());
  // Offset moves the shared part itself, so the change shows through held.
  c->Offset({1, 1});
  EXPECT_EQ(held->Point(0).X, 1);
  // IsNormalized(false) needs the normalized flag on every part. With true, the new unflagged
  // empty part no longer counts against it.
  EXPECT_FALSE(c->IsNormalized(false));
  held->SetNormalizedFlag();
  EXPECT_TRUE(c->IsNormalized(false));
  c->Add();
  EXPECT_FALSE(c->IsNormalized(false));
  EXPECT_TRUE(c->IsNormalized(true));
}

TEST(Contours, EdgeIteratorSkipsPointLikeEdges) {
  // Init moves to the first edge longer than the tolerance and MoveNext to the following ones;
  // Index is the edge's start vertex.
  TContourPartEdgeIterator it;
  TRef<TContourPart> ring = MakePart({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true);
  // Edge 0, from (0,0) to (0,0), is skipped. Iteration starts at edge 1 toward (1,0) and ends with
  // the closing edge 3.
  ASSERT_TRUE(it.Init(ring.Get(), 1e-8));
  std::vector<int32_t> indexes{it.Index};
  EXPECT_EQ(it.Edge.P2.X, 1);
  while (it.MoveNext()) indexes.push_back(it.Index);
  EXPECT_EQ(indexes, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(it.Eof());
  // Past the end MoveNext keeps returning false.
  EXPECT_FALSE(it.MoveNext());

  // Tolerance decides; a negative one counts as 0.
  TRef<TContourPart> tiny = MakePart({{0, 0, 0}, {1e-9, 0, 0}, {1, 0, 0}}, false);
  // Edge 0 is 1e-9 long. It is skipped with tolerance 1e-8 and kept once the negative tolerance is
  // clamped to 0.
  ASSERT_TRUE(it.Init(tiny.Get(), 1e-8));
  EXPECT_EQ(it.Index, 1);
  ASSERT_TRUE(it.Init(tiny.Get(), -1));
  EXPECT_EQ(it.Index, 0);
  EXPECT_EQ(it.Tolerance, 0);

  // Init fails when no edge is longer than the tolerance: no vertices, a single-vertex line, a
  // ring of two coincident vertices, or no part at all.
  EXPECT_FALSE(it.Init(MakePart({}, false).Get(), 0));
  EXPECT_FALSE(it.Init(MakePart({{1, 1, 0}}, false).Get(), 0));
  EXPECT_FALSE(it.Init(MakePart({{1, 1, 0}, {1, 1, 0}}, true).Get(), 0));
  EXPECT_FALSE(it.Init(nullptr, 0));
}

// Stream form

TEST(Contours, StreamGoldenBytes) {
  TRef<TContour> c = MakeRef<TContour>();
  // An empty contour is only its int32 part count, little-endian.
  EXPECT_EQ(Bytes(*c), (std::vector<uint8_t>{0, 0, 0, 0}));
  c->Add();
  // An empty part adds its closed byte and an int32 vertex count of 0: 4 + 1 + 4 = 9 bytes.
  EXPECT_EQ(Bytes(*c), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
  c->Clear();
  c->Add(MakePart({{1.0, -2.0, 0.5}}, true).Get());
  const std::vector<uint8_t> golden = {
      0x01, 0x00, 0x00, 0x00,                         // one part
      0x01,                                           // closed
      0x01, 0x00, 0x00, 0x00,                         // one vertex
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, // 1.0
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, // -2.0
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F, // 0.5
  };
  EXPECT_EQ(Bytes(*c), golden);

  TMemoryStream stream(golden);
  TRef<TContour> back = MakeRef<TContour>();
  // These two parts are replaced by the loaded one, not kept.
  back->Add();
  back->Add();
  back->LoadFromStream(stream);
  ASSERT_EQ(back->Count(), 1);
  EXPECT_TRUE(back->Items(0)->Closed());
  EXPECT_TRUE(SameVertex(back->Items(0)->Vertex(0), {1.0, -2.0, 0.5}));
  // Loading allocates exactly the vertex count, and the whole stream is consumed.
  EXPECT_EQ(back->Items(0)->Capacity(), 1);
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(Contours, StreamRoundTripsAreByteExact) {
  // Fixed seeds keep the 200 rounds the same on every run.
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<int> parts(0, 5), vertexes(0, 40), kind(0, 9);
  std::uniform_real_distribution<double> value(-1e7, 1e7);
  // NaN, signed zero, infinity and a denormal have to be compared as bytes. NaN never equals
  // itself, and -0.0 equals 0.0 in a value comparison.
  const double specials[] = {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(), -INFINITY,
                             std::numeric_limits<double>::denorm_min(), 1e-10};
  for (int round = 0; round < 200; ++round) {
    TRef<TContour> c = MakeRef<TContour>();
    const int n = parts(rng);
    for (int i = 0; i < n; ++i) {
      TContourPart* p = c->Add();
      p->SetClosed(kind(rng) < 5);
      const int m = vertexes(rng);
      for (int k = 0; k < m; ++k) {
        // About one value in ten is drawn from the specials.
        auto pick = [&] { return kind(rng) == 0 ? specials[rng() % 6] : value(rng); };
        p->AddVertex(pick(), pick(), pick()); // vertex 0 of a line keeps its convexity too
      }
    }
    const std::vector<uint8_t> bytes = Bytes(*c);
    TMemoryStream stream(bytes);
    TRef<TContour> back = MakeRef<TContour>();
    back->LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), stream.Size());
    // Writing the loaded contour again must give the same bytes, so every value has to survive bit
    // for bit.
    ASSERT_EQ(Bytes(*back), bytes);
    ASSERT_EQ(back->Count(), n);
    // Loading sizes each part's storage to its vertex count exactly.
    for (int i = 0; i < n; ++i) EXPECT_EQ(back->Items(i)->Capacity(), back->Items(i)->VertexCount());
  }
}

TEST(Contours, StreamCountsAreCheckedBeforeAllocation) {
  // Builds a stream of int32 values followed by zero bytes, rewound for reading.
  auto stream = [](std::initializer_list<int32_t> aInts, int aExtraBytes) {
    auto s = std::make_unique<TMemoryStream>();
    for (int32_t v : aInts) TStreamEx::WriteInt32(*s, v);
    for (int i = 0; i < aExtraBytes; ++i) TStreamEx::WriteUInt8(*s, 0);
    s->SetPosition(0);
    return s;
  };
  // A stream that ends early keeps the parts read whole before the end (an empty line part is 5 bytes).
  struct Case {
    const char* name;
    std::unique_ptr<TMemoryStream> data;
    int32_t parts;
  } cases[] = {
      {"negative part count", stream({-1}, 0), 0},
      {"part count beyond the bytes", stream({INT32_MAX}, 100), 20},
      {"two parts, room for one", stream({2}, 9), 1},
      {"short count", stream({}, 3), 0},
  };
  // With INT32_MAX parts, each zero-filled part reads as an open part without vertices, so 100
  // bytes yield 20 parts before the read fails. After a count of 2, 9 bytes hold one part and 4
  // bytes of the next. 3 bytes cannot hold the count at all.
  for (auto& c : cases) {
    TRef<TContour> contour = MakeRef<TContour>();
    EXPECT_THROW(contour->LoadFromStream(*c.data), EReadError) << c.name;
    EXPECT_EQ(contour->Count(), c.parts) << c.name;
  }

  // A part whose vertex count is bad leaves the parts read before it.
  auto vertexCase = [](int32_t aCount, int aVertexBytes) {
    auto s = std::make_unique<TMemoryStream>();
    // Two parts: a closed one with the vertex (1,2,0), then an open one whose vertex count and raw
    // bytes come from the arguments.
    TStreamEx::WriteInt32(*s, 2);
    TStreamEx::WriteBoolean(*s, true);
    TStreamEx::WriteInt32(*s, 1);
    for (double d : {1.0, 2.0, 0.0}) TStreamEx::WriteDouble(*s, d);
    TStreamEx::WriteBoolean(*s, false);
    TStreamEx::WriteInt32(*s, aCount);
    for (int i = 0; i < aVertexBytes; ++i) TStreamEx::WriteUInt8(*s, 0);
    s->SetPosition(0);
    return s;
  };
  // Each case fails on the second part: a negative count, a count far beyond the bytes, 3 vertices
  // needing 72 bytes but getting 71, and the large count with no bytes.
  for (auto [count, extra] : {std::pair{-5, 48}, std::pair{INT32_MAX, 48}, std::pair{3, 71}, std::pair{0x0AAAAAAB, 0}}) {
    auto s = vertexCase(count, extra);
    TRef<TContour> contour = MakeRef<TContour>();
    EXPECT_THROW(contour->LoadFromStream(*s), EReadError) << count;
    ASSERT_EQ(contour->Count(), 1) << count;
    EXPECT_TRUE(SameVertex(contour->Items(0)->Vertex(0), {1, 2, 0}));
  }

  TRef<TContourPart> p = MakePart({{5, 5, 0}}, false);
  auto s = vertexCase(0, 0);
  // Cut to 10 bytes, the stream cannot supply the 48 bytes of two vertices or the 16 of one point.
  // Both calls fail and leave p with its one vertex.
  s->SetSize(10);
  EXPECT_THROW(p->AddVertexesFromStream(*s, 2), EReadError);
  EXPECT_THROW(p->AddPointsFromStream(*s, 1), EReadError);
  EXPECT_EQ(p->VertexCount(), 1);
}

// Loading a part clears it once its vertex count is read: a count the stream cannot back then fails with
// the part empty. A stream too short for the count leaves the part as it was.
TEST(Contours, APartLoadedFromAShortStreamIsClearedFirst) {
  struct TCase {
    const char* Name;
    std::vector<int32_t> Counts; // the vertex count, when given
    int VertexBytes;
    int32_t VertexesLeft;
  } cases[] = {
      {"two vertices, bytes for one", {2}, 24, 0},
      {"a count beyond any stream", {INT32_MAX}, 48, 0},
      {"a negative count", {-5}, 48, 0},
      {"no count", {}, 0, 3},
  };
  // Each stream holds the closed byte false, then the listed count, then zero bytes.
  for (const TCase& c : cases) {
    TMemoryStream s;
    TStreamEx::WriteBoolean(s, false);
    for (int32_t count : c.Counts) TStreamEx::WriteInt32(s, count);
    for (int i = 0; i < c.VertexBytes; ++i) TStreamEx::WriteUInt8(s, 0);
    s.SetPosition(0);
    // Each part starts closed with three vertices, while the stream's closed byte is false.
    TRef<TContourPart> part = MakePart({{1, 2, 0}, {3, 4, 0}, {5, 6, 0}}, true);
    EXPECT_THROW(part->LoadFromStream(s), EReadError) << c.Name;
    EXPECT_EQ(part->VertexCount(), c.VertexesLeft) << c.Name;
    // Closed stays true only where the count could not be read, so the stream's closed byte is not
    // applied on its own.
    EXPECT_EQ(part->Closed(), c.VertexesLeft > 0) << c.Name;
  }
}

TEST(Contours, PointsAndVertexesFromStream) {
  TMemoryStream s;
  // The six doubles read as three (X, Y) points, or, from the start again, as two (X, Y,
  // Convexity) vertices.
  for (double d : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) TStreamEx::WriteDouble(s, d);
  s.SetPosition(0);
  TRef<TContourPart> p = MakeRef<TContourPart>();
  // Points get convexity 0, and both calls append to what is already there.
  p->AddPointsFromStream(s, 3);
  ASSERT_EQ(p->VertexCount(), 3);
  EXPECT_TRUE(SameVertex(p->Vertex(2), {5, 6, 0}));
  s.SetPosition(0);
  p->AddVertexesFromStream(s, 2);
  ASSERT_EQ(p->VertexCount(), 5);
  EXPECT_TRUE(SameVertex(p->Vertex(3), {1, 2, 3}));
  EXPECT_TRUE(SameVertex(p->Vertex(4), {4, 5, 6}));
  // Zero and negative counts read and add nothing.
  p->AddVertexesFromStream(s, 0);
  p->AddPointsFromStream(s, -3);
  EXPECT_EQ(p->VertexCount(), 5);
}

} // namespace
