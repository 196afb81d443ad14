#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Libraries/QelLib/geometry/Complex.h"
#include "Libraries/QelLib/geometry/Contours.h"
#include "Libraries/QelLib/geometry/ContoursAndComplex.h"
#include "platform/rtl/Classes.h"

namespace {

TRef<TContourPart> MakePart(std::initializer_list<TDVertex> aVertexes, bool aClosed) {
  TRef<TContourPart> part = MakeRef<TContourPart>();
  for (const TDVertex& v : aVertexes) part->AddContourVertex(v);
  part->SetClosed(aClosed);
  return part;
}

// Exact comparison: the conversions copy coordinates and convexities unchanged.
void ExpectSameContour(const TContour& a, const TContour& b) {
  ASSERT_EQ(a.Count(), b.Count());
  for (int32_t i = 0; i < a.Count(); ++i) {
    SCOPED_TRACE(i);
    const TContourPart* p = a.Items(i);
    const TContourPart* q = b.Items(i);
    EXPECT_EQ(p->Closed(), q->Closed());
    ASSERT_EQ(p->VertexCount(), q->VertexCount());
    for (int32_t k = 0; k < p->VertexCount(); ++k) EXPECT_TRUE(SameVertex(p->Vertex(k), q->Vertex(k))) << k;
  }
}

// Parts of 1 to 8 vertices, about half the edges arcs. Vertex 0 of an open part (and of a one-vertex
// ring, whose closing edge has no length) carries no convexity: the path has no edge for it.
TRef<TContour> RandomContour(std::mt19937& aRandom) {
  std::uniform_real_distribution<double> coord(-1000, 1000);
  std::uniform_real_distribution<double> bulge(-3, 3);
  std::uniform_int_distribution<int> parts(1, 4), vertexes(1, 8), coin(0, 1);
  TRef<TContour> c = MakeRef<TContour>();
  for (int p = parts(aRandom); p > 0; --p) {
    TContourPart* part = c->Add();
    part->SetClosed(coin(aRandom) == 1);
    const int n = vertexes(aRandom);
    for (int k = 0; k < n; ++k) {
      double convexity = coin(aRandom) ? bulge(aRandom) : 0;
      if (std::fabs(convexity) < 1e-3 || (k == 0 && (!part->Closed() || n == 1))) convexity = 0;
      part->AddVertex(coord(aRandom), coord(aRandom), convexity);
    }
  }
  return c;
}

TEST(ContoursAndComplex, RandomContoursRoundTripThroughCommandPathsAndStreams) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const TRef<TContour> source = RandomContour(random);
    TComplexContour path;
    ContourToComplex(source.Get(), &path);

    TRef<TContour> back = MakeRef<TContour>();
    ComplexToContour(&path, back.Get());
    ExpectSameContour(*source, *back);

    TMemoryStream stream;
    path.SaveToStream(stream);
    stream.SetPosition(0);
    TComplexContour read;
    read.LoadFromStream(stream, ComplexStreamVersionPacked);
    EXPECT_TRUE(read.IsPacked());
    ComplexToContour(&read, back.Get());
    ExpectSameContour(*source, *back);
    EXPECT_TRUE(read.IsEqual(&path));

    TComplexContour again;
    ContourToComplex(back.Get(), &again);
    EXPECT_TRUE(again.IsEqual(&path));
  }
}

TEST(ContoursAndComplex, ClosingArcSitsOnVertexZero) {
  TRef<TContour> c = MakeRef<TContour>();
  c->Add(MakePart({{0, 0, 0.5}, {4, 0, 0}, {4, 4, -1}}, true).Get());
  c->Add(MakePart({{9, 9, 0.7}, {10, 9, 0}}, false).Get()); // the open part's vertex-0 convexity is dropped
  c->Add(MakePart({}, true).Get());                          // no vertices: no commands
  TComplexContour path;
  ContourToComplex(c.Get(), &path);
  ASSERT_EQ(path.CommandCount(), 6);
  const TCommandType types[] = {ctMoveTo, ctLineTo, ctArcTo, ctCloseByArc, ctMoveTo, ctLineTo};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(path.GetCommandType(i), types[i]) << i;
  EXPECT_EQ(path.GetCom(3).Convexity, 0.5);
  EXPECT_EQ(path.GetCom(2).Convexity, -1);

  TRef<TContour> back = MakeRef<TContour>();
  ComplexToContour(&path, back.Get());
  ASSERT_EQ(back->Count(), 2);
  EXPECT_EQ(back->Items(0)->Convexity(0), 0.5);
  EXPECT_TRUE(back->Items(0)->Closed());
  EXPECT_EQ(back->Items(1)->Convexity(0), 0);
  EXPECT_FALSE(back->Items(1)->Closed());
}

// Parts of a path need not begin with a move; the first vertex of a part takes no convexity from the
// path, so a part closed by a line keeps a straight closing edge.
TEST(ContoursAndComplex, PartsStartingWithoutAMove) {
  TComplexContour path;
  path.AddMoveTo({0, 0});
  path.AddLineTo({4, 0});
  path.AddLineTo({4, 4});
  path.AddCloseByLine();
  path.AddArcTo({10, 0}, 0.5);
  path.AddLineTo({12, 0});
  path.AddLineTo({12, 2});
  path.AddCloseByLine();
  path.AddCloseByLine(); // closes nothing
  path.AddLineTo({20, 20});
  ASSERT_EQ(path.GetCommandType(4), ctArcTo);

  TRef<TContour> c = MakeRef<TContour>();
  ComplexToContour(&path, c.Get());
  ASSERT_EQ(c->Count(), 3);
  const TContourPart* second = c->Items(1);
  EXPECT_TRUE(second->Closed());
  ASSERT_EQ(second->VertexCount(), 3);
  EXPECT_TRUE(SameVertex(second->Vertex(0), {10, 0, 0}));
  EXPECT_FALSE(c->Items(2)->Closed());
  EXPECT_EQ(c->Items(2)->VertexCount(), 1);

  EXPECT_THROW(ComplexToContour(nullptr, c.Get()), EAssertionFailed);
  ContourToComplex(nullptr, &path);
  EXPECT_TRUE(path.IsClear());
}

} // namespace
