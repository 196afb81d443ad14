#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/host/gpkg/GpkgGeometry.h"
#include "platform/korvan/Korvan_TLB.h"
#include "tests/host/GpkgWkbText.h"

namespace {

TEST(GpkgGeometry, HeaderCarriesSrsAndEnvelope) {
  std::string blob;
  ASSERT_TRUE(EncodeGpkgGeometry({Part(false, {{1, 2, 0}, {4, -3, 0}})}, 7, blob));
  const unsigned char header[] = {'G', 'P', 0, 0x03, 7, 0, 0, 0};
  ASSERT_GE(blob.size(), 40u);
  EXPECT_EQ(std::memcmp(blob.data(), header, sizeof header), 0);
  double envelope[4];
  std::memcpy(envelope, blob.data() + 8, sizeof envelope);
  EXPECT_EQ(envelope[0], 1); // min x
  EXPECT_EQ(envelope[1], 4); // max x
  EXPECT_EQ(envelope[2], -3); // min y
  EXPECT_EQ(envelope[3], 2); // max y
}

TEST(GpkgGeometry, BoundsGivenAreTheEnvelopeWritten) {
  const THostParts cases[] = {
      {Part(false, {{1, 0, 0}, {-1, 0, 1}})},
      {Part(true, {{2, 5, 0}, {-4, 1, 0}, {3, -7, 0}}), Part(false, {}), Part(false, {{9, 0.5, 0}})},
  };
  for (const auto& parts : cases) {
    THostPartRefs refs;
    for (const auto& part : parts) refs.push_back(&part);
    std::string blob;
    THostBounds given;
    ASSERT_TRUE(EncodeGpkgGeometry(refs, 7, blob, &given));
    double envelope[4];
    std::memcpy(envelope, blob.data() + 8, sizeof envelope);
    const THostBounds expected = PartsBounds(parts);
    EXPECT_EQ(given.X1, expected.X1);
    EXPECT_EQ(given.X2, expected.X2);
    EXPECT_EQ(given.Y1, expected.Y1);
    EXPECT_EQ(given.Y2, expected.Y2);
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
  EXPECT_NEAR(b.X1, -1, 1e-12);
  EXPECT_NEAR(b.Y2, 1, 1e-12);
  EXPECT_NEAR(b.X2, 1, 1e-12);
  EXPECT_NEAR(b.Y1, -1, 1e-12);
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
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::string blob;
    try {
      EncodeGpkgGeometry(c.Parts, 7, blob);
      ADD_FAILURE() << "no error";
    } catch (const EKorvanHostError& e) {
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
  THostBounds envelopes[2];
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(cases[k].Convexity);
    const THostParts parts = {Part(true, {{0, 0, cases[k].Convexity}, {1, 0, 0}})};
    THostPartRefs refs = {&parts[0]};
    std::string blob;
    ASSERT_NO_THROW(EncodeGpkgGeometry(refs, 7, blob, &envelopes[k]));
    EXPECT_EQ(GeometryText(parts), cases[k].Text);
    const THostBounds& e = envelopes[k];
    EXPECT_TRUE(std::isfinite(e.X1) && std::isfinite(e.X2) && std::isfinite(e.Y1) && std::isfinite(e.Y2));
  }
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
  THostParts back = DecodeParts(blob.data(), blob.size());
  ASSERT_EQ(back.size(), 3u);
  EXPECT_TRUE(back[0].Closed);
  EXPECT_FALSE(back[2].Closed);
  ASSERT_EQ(back[0].Vertices.size(), 2u);
  EXPECT_EQ(back[0].Vertices[1].X, 1e300);
  EXPECT_EQ(back[0].Vertices[1].Y, -1e-300);
  EXPECT_EQ(back[0].Vertices[1].C, -0.5);
  EXPECT_TRUE(back[1].Vertices.empty());
  EXPECT_EQ(back[2].Vertices[0].Y, 4);

  for (size_t cut : {size_t{0}, size_t{3}, blob.size() - 1}) EXPECT_THROW(DecodeParts(blob.data(), cut), EKorvanHostError);
  std::string longer = blob + "x";
  EXPECT_THROW(DecodeParts(longer.data(), longer.size()), EKorvanHostError);
  // A count far beyond the data is refused before anything is allocated for it.
  std::string huge = "\xFF\xFF\xFF\x7F";
  EXPECT_THROW(DecodeParts(huge.data(), huge.size()), EKorvanHostError);
}

} // namespace
