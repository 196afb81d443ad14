/*
 * Tests the host GeoPackage geometry code in several directions. EncodeGpkgGeometry turns host
 * parts into a blob carrying an SRS id and an envelope. GeometryText and PartsBounds check the
 * geometry chosen for each part and the bounds it spans. EncodeParts and DecodeParts round-trip
 * the store's own form of the parts. GpkgBlobBox finds the box of a blob, either from a whole
 * buffer or through a read callback. It is tried on blobs built by hand in other programs' forms
 * and on blobs the encoder itself wrote.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/gpkg/GpkgGeometry.h"
#include "platform/korvan/Korvan_TLB.h"
#include "tests/host/GpkgForeignBlob.h"
#include "tests/host/GpkgWkbText.h"

namespace {

// Vertices (1,2) and (4,-3) give min x 1, max x 4, min y -3 and max y 2, read back in that order
// from the four doubles after the 8-byte head.
TEST(GpkgGeometry, HeaderCarriesSrsAndEnvelope) {
  std::string blob;
  ASSERT_TRUE(EncodeGpkgGeometry({Part(false, {{1, 2, 0}, {4, -3, 0}})}, 7, blob));
  const unsigned char header[] = {'G', 'P', 0, 0x03, 7, 0, 0, 0};
  // Eight bytes of head plus four 8-byte envelope doubles make 40, so the memcpy of the envelope
  // stays inside the blob.
  ASSERT_GE(blob.size(), 40u);
  EXPECT_EQ(std::memcmp(blob.data(), header, sizeof header), 0);
  double envelope[4];
  // memcpy rather than a pointer cast, since blob.data() + 8 need not be aligned for double.
  std::memcpy(envelope, blob.data() + 8, sizeof envelope);
  EXPECT_EQ(envelope[0], 1); // min x
  EXPECT_EQ(envelope[1], 4); // max x
  EXPECT_EQ(envelope[2], -3); // min y
  EXPECT_EQ(envelope[3], 2); // max y
}

TEST(GpkgGeometry, BoundsGivenAreTheEnvelopeWritten) {
  // The second case mixes an arc, an empty part and a one-vertex part, so the returned bounds and
  // PartsBounds must agree across all three.
  const THostParts cases[] = {
      {Part(false, {{1, 0, 0}, {-1, 0, 1}})},
      {Part(true, {{2, 5, 0}, {-4, 1, 0}, {3, -7, 0}}), Part(false, {}), Part(false, {{9, 0.5, 0}})},
  };
  for (const auto& parts : cases) {
    THostPartRefs refs;
    // The encoder takes pointers into parts, so refs is rebuilt for each case and never outlives
    // the parts it points at.
    for (const auto& part : parts) refs.push_back(&part);
    std::string blob;
    THostBounds given;
    // The optional last argument receives the bounds the encoder wrote as the envelope.
    ASSERT_TRUE(EncodeGpkgGeometry(refs, 7, blob, &given));
    double envelope[4];
    std::memcpy(envelope, blob.data() + 8, sizeof envelope);
    const THostBounds expected = PartsBounds(parts);
    EXPECT_EQ(given.X1, expected.X1);
    EXPECT_EQ(given.X2, expected.X2);
    EXPECT_EQ(given.Y1, expected.Y1);
    EXPECT_EQ(given.Y2, expected.Y2);
    // The blob stores min x, max x, min y, max y, while THostBounds names them X1, X2, Y1, Y2, so
    // the test compares them pair by pair.
    EXPECT_EQ(envelope[0], given.X1);
    EXPECT_EQ(envelope[1], given.X2);
    EXPECT_EQ(envelope[2], given.Y1);
    EXPECT_EQ(envelope[3], given.Y2);
  }
}

TEST(GpkgGeometry, PartsBecomeIsoGeometries) {
  struct TCase {
    const char* What;
    THostParts Parts;
    const char* Text;
  };
  // The convexity on a vertex bends the edge arriving at it from the previous vertex: 1 gives a
  // half circle, so (1,0) to (-1,0) with 1 passes (0,1), and -1 bends the other way, through
  // (0,-1). A closed part around an area gets its first vertex repeated at the end, a closed part
  // around no area stays a line string, and a part with no vertex writes nothing.
  const TCase cases[] = {
      {"no vertex", {Part(true, {})}, "(none)"},
      {"one vertex", {Part(false, {{5, 6, 0}})}, "POINT(5 6)"},
      {"open line", {Part(false, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}})}, "LINESTRING(0 0,1 0,1 1)"},
      {"closed part around an area",
       {Part(true, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}})},
       "POLYGON((0 0,1 0,1 1,0 0))"},
      // Half circle from (1,0) counter-clockwise to (-1,0) passes (0,1).
      {"arc", {Part(false, {{1, 0, 0}, {-1, 0, 1}})}, "COMPOUNDCURVE(CIRCULARSTRING(1 0,0 1,-1 0))"},
      {"line then arcs",
       {Part(false, {{2, 0, 0}, {1, 0, 0}, {-1, 0, -1}, {-3, 0, -1}})},
       "COMPOUNDCURVE(LINESTRING(2 0,1 0),CIRCULARSTRING(1 0,0 -1,-1 0,-2 -1,-3 0))"},
      // The convexity of vertex 0 belongs to the closing edge of a closed part.
      {"closing arc",
       {Part(true, {{-1, 0, 1}, {1, 0, 0}})},
       "CURVEPOLYGON(COMPOUNDCURVE(LINESTRING(-1 0,1 0),CIRCULARSTRING(1 0,0 1,-1 0)))"},
      {"tiny convexity is straight", {Part(false, {{0, 0, 0}, {1, 0, 1e-11}})}, "LINESTRING(0 0,1 0)"},
      {"closed part repeating its first vertex, around no area",
       {Part(true, {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}})},
       "LINESTRING(0 0,1 0,0 0)"},
      {"parts",
       {Part(false, {{0, 0, 0}}), Part(true, {}), Part(false, {{0, 0, 0}, {1, 1, 0}})},
       "GEOMETRYCOLLECTION(POINT(0 0),LINESTRING(0 0,1 1))"},
  };
  // The What label is streamed into any failing expectation so the case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(GeometryText(c.Parts), c.Text) << c.What;
}

TEST(GpkgGeometry, BoundsIncludeArcs) {
  // Half circle of radius 1 over the top: the arc reaches y = 1 although no vertex does.
  THostBounds b = PartsBounds({Part(false, {{1, 0, 0}, {-1, 0, 1}})});
  EXPECT_DOUBLE_EQ(b.X1, -1);
  EXPECT_DOUBLE_EQ(b.X2, 1);
  EXPECT_DOUBLE_EQ(b.Y1, 0);
  EXPECT_DOUBLE_EQ(b.Y2, 1);
  // Three quarters of a circle (convexity tan(3pi/8)) from (1,0) to (0,-1) counter-clockwise about the
  // origin: it passes (0,1) and (-1,0).
  b = PartsBounds({Part(false, {{1, 0, 0}, {0, -1, std::tan(3 * M_PI / 8)}})});
  // NEAR rather than exact, since tan(3pi/8) is not exact in a double.
  EXPECT_NEAR(b.X1, -1, 1e-12);
  EXPECT_NEAR(b.Y2, 1, 1e-12);
  EXPECT_NEAR(b.X2, 1, 1e-12);
  EXPECT_NEAR(b.Y1, -1, 1e-12);
  // No parts, and a part with no vertex, both give empty bounds rather than a zero box at the
  // origin.
  EXPECT_TRUE(PartsBounds(THostParts{}).IsEmpty());
  EXPECT_TRUE(PartsBounds({Part(true, {})}).IsEmpty());
}

// No geometry is written whose envelope is not finite: a vertex that is not finite (which the bounds,
// taking the least and greatest, would pass over as a NaN), or an arc between finite vertices so far
// apart that its middle is not.
TEST(GpkgGeometry, AnEnvelopeThatIsNotFiniteIsRefused) {
  const double inf = HUGE_VAL, nan = std::nan("");
  struct TCase {
    const char* What;
    THostParts Parts;
    const char* Error;
  } cases[] = {
      {"infinite X", {Part(false, {{0, 0, 0}, {inf, 1, 0}})}, "не конечными числами: X INF"},
      {"NaN Y after a vertex", {Part(false, {{0, 0, 0}, {1, nan, 0}})}, "не конечными числами: X 1, Y NAN"},
      {"NaN Y first", {Part(false, {{0, nan, 0}, {1, 1, 0}})}, "не конечными числами"},
      {"NaN convexity", {Part(false, {{0, 0, 0}, {1, 1, nan}})}, "выпуклость NAN"},
      {"in a later part", {Part(false, {{0, 0, 0}}), Part(true, {{-inf, 0, 0}, {1, 1, 0}})}, "X -INF"},
      {"arc near the largest numbers", {Part(false, {{-1e308, 0, 0}, {1e308, 0, 1}})},
       "Границы фигуры не конечны"},
  };
  // Each case must throw EKorvanHostError; if the encoder returns at all, true or false, the case
  // fails.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::string blob;
    try {
      EncodeGpkgGeometry(c.Parts, 7, blob);
      ADD_FAILURE() << "no error";
    } catch (const EKorvanHostError& e) {
      // Only a fragment of the message is checked, so a case passes when its text appears anywhere
      // in it.
      EXPECT_NE(e.Message().find(c.Error), std::string::npos) << e.Message();
    }
  }
}

// An arc of a convexity near the largest numbers is nearly a whole circle of a radius near them: its
// envelope is finite, the mirror image of the envelope of the opposite convexity, and the closed part
// keeps the form of a curve, whichever way the arc runs.
TEST(GpkgGeometry, ArcsOfHugeConvexityEitherWayAreCurves) {
  struct TCase {
    double Convexity;
    const char* Text;
  } cases[] = {
      {1e300, "COMPOUNDCURVE(LINESTRING(0 0,1 0),CIRCULARSTRING(1 0,0.5 5e+299,0 0))"},
      {-1e300, "COMPOUNDCURVE(LINESTRING(0 0,1 0),CIRCULARSTRING(1 0,0.5 -5e+299,0 0))"},
  };
  // The envelopes for the two signs are kept so they can be compared after the loop.
  THostBounds envelopes[2];
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(cases[k].Convexity);
    // Vertex 0 holds the convexity, so it bends the closing edge from (1,0) back to (0,0). That
    // edge has chord 1 and a middle height of half the convexity, 5e299, as the expected texts
    // show.
    const THostParts parts = {Part(true, {{0, 0, cases[k].Convexity}, {1, 0, 0}})};
    THostPartRefs refs = {&parts[0]};
    std::string blob;
    ASSERT_NO_THROW(EncodeGpkgGeometry(refs, 7, blob, &envelopes[k]));
    EXPECT_EQ(GeometryText(parts), cases[k].Text);
    const THostBounds& e = envelopes[k];
    EXPECT_TRUE(std::isfinite(e.X1) && std::isfinite(e.X2) && std::isfinite(e.Y1) && std::isfinite(e.Y2));
  }
  // The X bounds are equal and the Y bounds swap sign: the arcs for 1e300 and -1e300 are mirror
  // images in the x axis.
  EXPECT_EQ(envelopes[0].X1, envelopes[1].X1);
  EXPECT_EQ(envelopes[0].X2, envelopes[1].X2);
  EXPECT_EQ(envelopes[0].Y1, -envelopes[1].Y2);
  EXPECT_EQ(envelopes[0].Y2, -envelopes[1].Y1);
  // The circle reaches half the convexity times the chord, across.
  EXPECT_NEAR(envelopes[0].X2 - envelopes[0].X1, 5e299, 1e285);
}

TEST(GpkgGeometry, StorageFormRoundTripsExactly) {
  THostParts parts = {Part(true, {{0.1, 0.2, 0.3}, {1e300, -1e-300, -0.5}}), Part(false, {}),
                      Part(false, {{3, 4, 0}})};
  std::string blob;
  EncodeParts(parts, blob);
  // DecodeParts must give back exactly what EncodeParts wrote, including the empty middle part and
  // each closed flag.
  THostParts back = DecodeParts(blob.data(), blob.size());
  ASSERT_EQ(back.size(), 3u);
  EXPECT_TRUE(back[0].Closed);
  EXPECT_FALSE(back[2].Closed);
  ASSERT_EQ(back[0].Vertices.size(), 2u);
  // Exact equality on 1e300 and -1e-300 requires the doubles to come back bit for bit.
  EXPECT_EQ(back[0].Vertices[1].X, 1e300);
  EXPECT_EQ(back[0].Vertices[1].Y, -1e-300);
  EXPECT_EQ(back[0].Vertices[1].C, -0.5);
  EXPECT_TRUE(back[1].Vertices.empty());
  EXPECT_EQ(back[2].Vertices[0].Y, 4);

  // Cuts at zero bytes, at three bytes and at one byte short of the end must each throw, and so
  // must one extra byte after the end.
  for (size_t cut : {size_t{0}, size_t{3}, blob.size() - 1}) EXPECT_THROW(DecodeParts(blob.data(), cut), EKorvanHostError);
  std::string longer = blob + "x";
  EXPECT_THROW(DecodeParts(longer.data(), longer.size()), EKorvanHostError);
  // A count far beyond the data is refused before anything is allocated for it.
  std::string huge = "\xFF\xFF\xFF\x7F";
  EXPECT_THROW(DecodeParts(huge.data(), huge.size()), EKorvanHostError);
}

// A polygon (10 20, 30 20, 30 50, 10 50) of aType with aDims coordinates a point, after the header.
std::string Square(TForeignBlob aHead, uint32_t aType = 3, int aDims = 2) {
  // Word(1) is the ring count. The ring lists five points, the last repeating the first, so the
  // box spans x 10 to 30 and y 20 to 50.
  return aHead.Type(aType).Word(1).Points({{10, 20}, {30, 20}, {30, 50}, {10, 50}, {10, 20}}, aDims).Bytes();
}

// The box of a blob written by another program: from its geometry whatever envelope its header holds,
// read whole or in pieces alike.
TEST(GpkgGeometry, TheBoxOfABlobIsItsGeometrysWhateverItsEnvelope) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  const std::initializer_list<double> xy = {10, 30, 20, 50};
  struct TCase {
    const char* What;
    std::string Blob;
    TGpkgBlobBox Kind;
    // Least X, least Y, greatest X, greatest Y.
    std::array<double, 4> Box;
  };
  // Box order here is least X, least Y, greatest X, greatest Y, while a header envelope is min x,
  // max x, min y, max y, so xy {10, 30, 20, 50} describes the same square.
  const std::array<double, 4> square = {10, 20, 30, 50}, none = {};
  // A header alone, then forty collection heads of one member each, then a point (1,2): the point
  // sits forty collections deep, and the blob must be refused as nested too deep.
  std::string nested = TForeignBlob().Header(0, {}).Bytes();
  for (int i = 0; i < 40; ++i)
    nested = TForeignBlob().Raw(nested).Type(7).Word(1).Bytes();
  nested = TForeignBlob().Raw(nested).Type(1).Number(1).Number(2).Bytes();
  // Most cases expect the square whatever the header envelope says, because the box is taken from
  // the geometry. Arcs add their extremes: (0,0),(1,1),(2,0) reaches y 1, and (0,0),(2,0),(0,0) is
  // a whole circle of radius 1 about (1,0), giving 0..2 by -1..1. The empty flag over a polygon
  // still yields a box.
  const TCase cases[] = {
      {"XY envelope", Square(TForeignBlob().Header(1, xy)), gbBox, square},
      {"no envelope", Square(TForeignBlob().Header(0, {})), gbBox, square},
      {"XYZ envelope", Square(TForeignBlob().Header(2, {10, 30, 20, 50, 7, 7}), 1003, 3), gbBox, square},
      {"XYM envelope", Square(TForeignBlob().Header(3, {10, 30, 20, 50, 9, 9}), 2003, 3), gbBox, square},
      {"XYZM envelope", Square(TForeignBlob().Header(4, {10, 30, 20, 50, 7, 7, 9, 9}), 3003, 4), gbBox,
       square},
      {"Z by the high bit", Square(TForeignBlob().Header(0, {}), 0x80000003u, 3), gbBox, square},
      {"M by the high bit",
       TForeignBlob().Header(0, {}).Type(0x40000002u).Word(2).Number(1).Number(2).Number(100).Number(3).Number(4)
           .Number(200).Bytes(),
       gbBox,
       {1, 2, 3, 4}},
      {"big-endian", Square(TForeignBlob(false).Header(1, xy)), gbBox, square},
      {"big-endian header, little-endian WKB",
       TForeignBlob(false)
           .Header(2, {10, 30, 20, 50, 7, 7})
           .Raw(Square(TForeignBlob().Raw(""), 1003, 3))
           .Bytes(),
       gbBox, square},
      {"NaN envelope", Square(TForeignBlob().Header(1, {nan, nan, nan, nan})), gbBox, square},
      {"envelope the geometry contradicts", Square(TForeignBlob().Header(1, {0, 1, 0, 1})), gbBox, square},
      {"envelope one side off", Square(TForeignBlob().Header(1, {10, 30, 20, 49})), gbBox, square},
      {"envelope of a point, within rounding but inside out",
       TForeignBlob().Header(1, {5 + 1e-9, 5 - 1e-9, 7, 7}).Type(1).Number(5).Number(7).Bytes(),
       gbBox,
       {5, 7, 5, 7}},
      {"half circle",
       TForeignBlob().Header(0, {}).Type(8).Points({{0, 0}, {1, 1}, {2, 0}}).Bytes(),
       gbBox,
       {0, 0, 2, 1}},
      {"whole circle",
       TForeignBlob().Header(0, {}).Type(8).Points({{0, 0}, {2, 0}, {0, 0}}).Bytes(),
       gbBox,
       {0, -1, 2, 1}},
      {"half circle to the left in a curve polygon",
       TForeignBlob()
           .Header(0, {})
           .Type(10)
           .Word(1)
           .Type(9)
           .Word(2)
           .Type(2)
           .Points({{0, -1}, {0, 0}})
           .Type(8)
           .Points({{0, 0}, {-1, -1}, {0, -2}})
           .Bytes(),
       gbBox,
       {-1, -2, 0, 0}},
      {"collection of a polygon and a multi-point",
       TForeignBlob()
           .Header(0, {})
           .Type(7)
           .Word(2)
           .Raw(Square(TForeignBlob().Raw("")))
           .Type(4)
           .Word(1)
           .Type(1)
           .Number(-5)
           .Number(60)
           .Bytes(),
       gbBox,
       {-5, 20, 30, 60}},
      {"empty point",
       TForeignBlob().Header(1, {nan, nan, nan, nan}, 0x10).Type(1).Number(nan).Number(nan).Bytes(), gbEmpty,
       none},
      {"empty line string", TForeignBlob().Header(0, {}).Type(2).Word(0).Bytes(), gbEmpty, none},
      {"empty flag over a polygon", Square(TForeignBlob().Header(1, xy, 0x10)), gbBox, square},
      {"empty blob", "", gbUnreadable, none},
      {"short blob", std::string("GP\0\x01", 4), gbUnreadable, none},
      {"zeros", std::string(60, '\0'), gbUnreadable, none},
      {"envelope kind 5", Square(TForeignBlob().Header(5, xy)), gbUnreadable, none},
      {"extended form", Square(TForeignBlob().Header(1, xy, 0x20)), gbUnreadable, none},
      {"header cut in its envelope", TForeignBlob().Header(1, {10, 30}).Bytes(), gbUnreadable, none},
      {"point cut", TForeignBlob().Header(0, {}).Type(1).Number(1).Bytes(), gbUnreadable, none},
      {"count beyond the bytes", TForeignBlob().Header(0, {}).Type(2).Word(1000).Number(1).Number(2).Bytes(),
       gbUnreadable, none},
      {"unknown type", TForeignBlob().Header(0, {}).Type(99).Word(0).Bytes(), gbUnreadable, none},
      {"byte order 2",
       TForeignBlob().Header(0, {}).Raw(std::string("\x02\x01\0\0\0", 5)).Number(1).Number(2).Bytes(),
       gbUnreadable, none},
      {"circular string of two points", TForeignBlob().Header(0, {}).Type(8).Points({{0, 0}, {1, 1}}).Bytes(),
       gbUnreadable, none},
      {"infinite coordinate", TForeignBlob().Header(0, {}).Type(2).Points({{0, 0}, {inf, 1}}).Bytes(),
       gbUnreadable, none},
      {"nested too deep", nested, gbUnreadable, none},
  };
  // Each case is read twice, from the whole buffer and through the read callback, and both reads
  // must give the same kind and box.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // The callback copies from the test blob and always reports success, while checking that no
    // read runs past the blob's end.
    const TGpkgBlobRead read = [&](size_t anOffset, void* aBuffer, size_t aSize) {
      EXPECT_LE(anOffset + aSize, c.Blob.size());
      std::memcpy(aBuffer, c.Blob.data() + anOffset, aSize);
      return true;
    };
    THostBounds whole, pieces;
    EXPECT_EQ(GpkgBlobBox(c.Blob.data(), c.Blob.size(), whole), c.Kind);
    EXPECT_EQ(GpkgBlobBox(c.Blob.size(), read, pieces), c.Kind);
    for (const THostBounds& b : {whole, pieces}) {
      // For gbEmpty and gbUnreadable, the box handed back must be left empty.
      if (c.Kind != gbBox) {
        EXPECT_TRUE(b.IsEmpty());
        continue;
      }
      EXPECT_NEAR(b.X1, c.Box[0], 1e-12);
      EXPECT_NEAR(b.Y1, c.Box[1], 1e-12);
      EXPECT_NEAR(b.X2, c.Box[2], 1e-12);
      EXPECT_NEAR(b.Y2, c.Box[3], 1e-12);
    }
  }
}

// The box of a blob the store wrote is its envelope, number for number, arcs and all, whether the
// blob is read whole or in pieces that cut its points.
TEST(GpkgGeometry, TheBoxOfTheStoresOwnBlobIsItsEnvelope) {
  // 9000 steps of 0.001 rad cover 9 rad, more than a whole turn, on an ellipse with semi-axes 37
  // and 41 far from the origin. Every third vertex has convexity 0.3, so the blob is long and its
  // numbers are not round.
  std::vector<THostVertex> ring;
  for (int i = 0; i < 9000; ++i)
    ring.push_back({500000.123 + 37 * std::cos(i * 0.001), 6000000.456 + 41 * std::sin(i * 0.001),
                    i % 3 == 0 ? 0.3 : 0});
  const THostParts cases[] = {
      {Part(false, {{1, 0, 0}, {-1, 0, 1}})},
      {Part(true, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}})},
      {Part(true, {{1, 0, 0}, {0, -1, std::tan(3 * M_PI / 8)}})},
      {Part(true, {{0, 0, 1e300}, {1, 0, 0}})},
      {Part(true, ring), Part(false, {{3, 4, 0}})},
  };
  for (const THostParts& parts : cases) {
    std::string blob;
    THostBounds envelope;
    ASSERT_TRUE(EncodeGpkgGeometry(HostPartRefs(parts), 7, blob, &envelope));
    // This reader checks no range: every offset and size it serves comes from GpkgBlobBox reading
    // the encoder's own blob.
    const TGpkgBlobRead read = [&](size_t anOffset, void* aBuffer, size_t aSize) {
      std::memcpy(aBuffer, blob.data() + anOffset, aSize);
      return true;
    };
    THostBounds whole, pieces;
    // The box must equal the encoder's envelope exactly, not just nearly, for both ways of
    // reading.
    ASSERT_EQ(GpkgBlobBox(blob.data(), blob.size(), whole), gbBox);
    ASSERT_EQ(GpkgBlobBox(blob.size(), read, pieces), gbBox);
    for (const THostBounds& b : {whole, pieces}) {
      EXPECT_EQ(b.X1, envelope.X1);
      EXPECT_EQ(b.X2, envelope.X2);
      EXPECT_EQ(b.Y1, envelope.Y1);
      EXPECT_EQ(b.Y2, envelope.Y2);
    }
  }
  // A reader that fails after the first piece leaves the blob unreadable, whether the piece ends in a
  // point or in the head of a curve.
  std::vector<THostVertex> straight = ring;
  // All convexities are set to zero, so this blob carries no curves, only straight rings.
  for (THostVertex& v : straight)
    v.C = 0;
  for (const auto& vertices : {ring, straight}) {
    std::string blob;
    ASSERT_TRUE(EncodeGpkgGeometry({Part(true, vertices)}, 7, blob));
    THostBounds box;
    const TGpkgBlobRead failing = [&](size_t anOffset, void* aBuffer, size_t aSize) {
      std::memcpy(aBuffer, blob.data() + anOffset, aSize);
      // Only the read at offset 0 succeeds and every later read fails, which must give
      // gbUnreadable rather than a partial box.
      return anOffset == 0;
    };
    EXPECT_EQ(GpkgBlobBox(blob.size(), failing, box), gbUnreadable);
  }
}

} // namespace
