/*
 * Checks the free geometry helpers: point sameness under tolerances, and TDRect construction that
 * orders corners. It also checks union versus extend around the empty rectangle, rectangle tests,
 * offset and inflate, and TDNullableRect. The rest covers segment angles and sweeps, the TVector
 * toolbox and point comparators, and the conversions between angles and text. Most tests are
 * tables of inputs and expected results; the last feeds random angles through AngleToStr and back
 * through StrToAngle and bounds the round-trip error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "Libraries/QelLib/geometry/Geometry.h"

namespace {

constexpr double Pi = std::numbers::pi;
const double NaN = std::nan("");

// Degrees, minutes and seconds to radians: Deg(10, 30) = 10.5 * pi / 180.
double Deg(double aDegrees, double aMinutes = 0, double aSeconds = 0) {
  return (aDegrees + aMinutes / 60 + aSeconds / 3600) * Pi / 180;
}

// EXPECT_DOUBLE_EQ allows a few units in the last place, enough for the sums the rectangle
// functions form.
void ExpectRect(const TDRect& R, double X1, double Y1, double X2, double Y2) {
  EXPECT_DOUBLE_EQ(R.X1, X1);
  EXPECT_DOUBLE_EQ(R.Y1, Y1);
  EXPECT_DOUBLE_EQ(R.X2, X2);
  EXPECT_DOUBLE_EQ(R.Y2, Y2);
}

TEST(Geometry, SamePointBoundariesAreInclusive) {
  struct Case {
    TDPoint P, Q;
    bool same;
  } cases[] = {
      {{0, 0}, {1e-12, -1e-12}, true},
      {{0, 0}, {1.1e-12, 0}, false},
      {{0, 0}, {0, -1.1e-12}, false},
      {{5, 5}, {5, 5}, true},
      {{NaN, 0}, {NaN, 0}, false},
  };
  for (const auto& c : cases) {
    // Sameness is inclusive at 1e-12 per coordinate: 1e-12 matches and 1.1e-12 does not, while a
    // NaN coordinate never matches, even itself. The rectangles of the two points must agree under
    // DRectSame.
    EXPECT_EQ(SamePoint(c.P, c.Q), c.same) << c.Q.X << " " << c.Q.Y;
    EXPECT_EQ(DRectSame(DRectOfPoint(c.P), DRectOfPoint(c.Q)), c.same);
  }
  // Per coordinate, not Euclidean: a diagonal offset of the tolerance in both axes is still the same.
  EXPECT_TRUE(SamePointTol({0, 0}, {0.5, 0.5}, 0.5));
  EXPECT_FALSE(SamePointTol({0, 0}, {0.5, 0.51}, 0.5));
}

TEST(Geometry, RectangleUnionTreatsEmptyAsNeutralExtendDoesNot) {
  TDRect empty;
  DRectClear(empty);
  EXPECT_TRUE(DRectIsEmpty(empty));
  // An infinite extent is not empty; emptiness comes from DRectClear, whose fields are NaN as the
  // Extend check below shows.
  EXPECT_FALSE(DRectIsEmpty(DRectMake(-INFINITY, 0, INFINITY, 1)));

  TDRect r = empty;
  DRectUnion(r, DRectMake(0, 0, 1, 1));
  ExpectRect(r, 0, 0, 1, 1);
  // Union skips an empty operand, so starting from the cleared rectangle yields exactly the first
  // rectangle added.
  DRectUnion(r, empty);
  ExpectRect(r, 0, 0, 1, 1);
  DRectUnion(r, DRectMake(-1, 0.5, 0.5, 3));
  // (0,0,1,1) with (-1,0.5,0.5,3) gives the smallest cover, (-1,0,1,3).
  ExpectRect(r, -1, 0, 1, 3);
  EXPECT_TRUE(DRectIsEmpty(DRectUnionOf(empty, empty)));

  // Extend: a NaN field of the target takes the other's value, a NaN field of the other spreads.
  TDRect e = empty;
  DRectExtend(e, DRectMake(0, 0, 1, 1));
  ExpectRect(e, 0, 0, 1, 1);
  // Merge widens in the same way: (0,0,1,1) and (2,-1,3,0) give (0,-1,3,1).
  DRectMerge(e, DRectMake(2, -1, 3, 0));
  ExpectRect(e, 0, -1, 3, 1);
  DRectExtend(e, empty);
  // Extending by the cleared rectangle turns all four fields into NaN, unlike Union.
  EXPECT_TRUE(std::isnan(e.X1) && std::isnan(e.Y1) && std::isnan(e.X2) && std::isnan(e.Y2));

  TDRect p = empty;
  DRectIncludePoint(p, {2, 3});
  // The first point included into an empty rectangle gives a zero-size rectangle at that point.
  ExpectRect(p, 2, 3, 2, 3);
  DRectIncludePoint(p, {-1, 4});
  ExpectRect(p, -1, 3, 2, 4);

  ExpectRect(DRectOfPoints({{3, 1}, {-2, 5}, {0, -4}}), -2, -4, 3, 5);
  // No points yield the empty rectangle, not one at the origin.
  EXPECT_TRUE(DRectIsEmpty(DRectOfPoints({})));
}

TEST(Geometry, RectangleConstructionAndTests) {
  // Corners are ordered so that X1 <= X2 and Y1 <= Y2, whatever order they arrive in.
  ExpectRect(DRectMake(3, 4, 1, 2), 1, 2, 3, 4);
  ExpectRect(DRectOfTwoPoints({5, -1}, {-5, 1}), -5, -1, 5, 1);

  TDRect r = DRectMake(0, 0, 1, 1);
  // Touching at the corner (1,1) counts as intersecting; a gap of 1e-7 does not.
  EXPECT_TRUE(DRectIntersects(r, DRectMake(1, 1, 2, 2)));
  EXPECT_FALSE(DRectIntersects(r, DRectMake(1.0000001, 0, 2, 2)));
  // Containment includes the boundary and uses no tolerance: (1, -1e-300) is outside.
  EXPECT_TRUE(DRectContainsPoint(r, {1, 0}));
  EXPECT_FALSE(DRectContainsPoint(r, {1, -1e-300}));
  EXPECT_TRUE(DRectContainsRect(r, DRectMake(0, 0, 1, 0.5)));
  EXPECT_FALSE(DRectContainsRect(r, DRectMake(0.5, 0.5, 1.5, 0.9)));
  // DRectEquals compares the ordered corners exactly, so reversed corners are equal but a 1e-13
  // difference is not; DRectSame accepts that 1e-13.
  EXPECT_TRUE(DRectEquals(r, DRectMake(1, 1, 0, 0)));
  EXPECT_FALSE(DRectEquals(r, DRectMake(0, 0, 1, 1 + 1e-13)));
  EXPECT_TRUE(DRectSame(r, DRectMake(0, 0, 1, 1 + 1e-13)));

  DRectOffset(r, 5, -1);
  ExpectRect(r, 5, -1, 6, 0);
  // Inflate moves each side out by its amount: (5,-1,6,0) by 1 and 2 gives (4,-3,7,2), whose
  // centre X is (4+7)/2 = 5.5.
  DRectInflate(r, 1, 2);
  ExpectRect(r, 4, -3, 7, 2);
  EXPECT_DOUBLE_EQ(DRectCenter(r).X, 5.5);
  // TopLeft takes Y2, so the top is the larger Y.
  EXPECT_DOUBLE_EQ(DRectTopLeft(r).Y, 2);
  EXPECT_DOUBLE_EQ(DRectBottomRight(r).X, 7);

  TDNullableRect n;
  DNullableRectSet(n, r);
  EXPECT_TRUE(n.HasRect);
  // Clearing drops HasRect but leaves the last rectangle in Rect.
  DNullableRectClear(n);
  EXPECT_FALSE(n.HasRect);
  ExpectRect(n.Rect, 4, -3, 7, 2);
}

TEST(Geometry, SegmentAngleIsInZeroToTwoPi) {
  struct Case {
    TDPoint to;
    double angle;
  } cases[] = {
      {{1, 0}, 0}, {{0, 1}, Pi / 2}, {{-1, 0}, Pi}, {{0, -1}, 3 * Pi / 2}, {{1, -1e-300}, Pi2}, {{1, 1}, Pi / 4},
  };
  for (const auto& c : cases) {
    const double a = SegmentAngle({0, 0}, c.to);
    // Results lie in [0, 2pi]: a point a hair below the positive X axis gives a value near 2pi,
    // not 0.
    EXPECT_NEAR(a, c.angle, 1e-15) << c.to.X << " " << c.to.Y;
    EXPECT_GE(a, 0);
  }
}

TEST(Geometry, AngleInSweepLooksAcrossTheSeam) {
  struct Case {
    double start, sweep, angle;
    bool inside;
  } cases[] = {
      {3 * Pi / 2, Pi, Pi / 4, true},  // pi/4 + 2pi lies in [3pi/2, 5pi/2]
      {Pi / 2, -Pi / 2, Pi / 4, true}, // [0, pi/2]
      {Pi / 2, -Pi / 4, 0, false},     // [pi/4, pi/2]
      {Pi / 2, -Pi / 2, 0, true},      // closed range
      {0.5, 0.1, 0.4, false},
      {0.5, 0, 0.5, true},
      {6, 0.5, 0.2, true},
      {6, 0.5, 0.3, false},
  };
  // A negative sweep runs clockwise from the start, both ends count, and the angle is also tried
  // one full turn on. So the sweep 6 to 6.5 over the seam takes 0.2 (0.2 + 2pi ≈ 6.48) but not 0.3
  // (≈ 6.58).
  for (const auto& c : cases)
    EXPECT_EQ(AngleInSweep(c.start, c.sweep, c.angle), c.inside) << c.start << " " << c.sweep << " " << c.angle;
}

TEST(Geometry, VectorToolbox) {
  // Cross of (O, A, B) is positive when B lies counterclockwise of A around O.
  EXPECT_DOUBLE_EQ(TVector::Cross({0, 0}, {1, 0}, {0, 1}), 1);
  EXPECT_DOUBLE_EQ(TVector::Cross({0, 0}, {0, 1}, {1, 0}), -1);
  EXPECT_DOUBLE_EQ(TVector::Dot({1, 2}, {3, 4}), 11);
  EXPECT_DOUBLE_EQ(TVector::Module({3, 4}), 5);
  EXPECT_DOUBLE_EQ(TVector::Cosf({1, 0}, {0, 2}, 1e-12), 0);
  EXPECT_DOUBLE_EQ(TVector::Cosf({1, 1}, {2, 2}, 1e-12), 1);
  // A zero vector, or two vectors of length 1e-7 each, give 0 rather than a cosine, though 1e-7
  // alone exceeds the 1e-12 tolerance.
  EXPECT_EQ(TVector::Cosf({0, 0}, {1, 1}, 1e-12), 0);
  EXPECT_EQ(TVector::Cosf({1e-7, 0}, {1e-7, 0}, 1e-12), 0);
  const TDPoint v = TVector::Vector({1, 2}, {4, 0});
  EXPECT_EQ(v.X, 3);
  EXPECT_EQ(v.Y, -2);
  // The comparators look at one coordinate and return -1, 0 or 1, so (2,5) and (2,0) tie by X.
  EXPECT_EQ(ComparePointsByX({1, 5}, {2, 0}), -1);
  EXPECT_EQ(ComparePointsByY({1, 5}, {2, 0}), 1);
  EXPECT_EQ(ComparePointsByX({2, 5}, {2, 0}), 0);
  // A zero tolerance becomes 1e-8; a positive one passes through.
  EXPECT_EQ(NormalizeTolerance(0), 1e-8);
  EXPECT_EQ(NormalizeTolerance(0.5), 0.5);
  EXPECT_TRUE(SameVertex({1, 2, 0.5}, {1, 2, 0.5}));
  // SameVertex compares all three fields exactly, so 1e-16 in the third field breaks it.
  EXPECT_FALSE(SameVertex({1, 2, 0.5}, {1, 2, 0.5 + 1e-16}));
}

TEST(Geometry, AngleToStrTable) {
  struct Case {
    double value;
    TAngleFormat format;
    bool fixed;
    const char* text;
  } cases[] = {
      {Pi / 4, afDegree360, true, "+045°"},
      {Deg(10.5), afDegree360, false, "10°30'"},
      {Deg(190, 30), afDegree180, false, "-169°30'"},
      {Deg(190, 30), afDegree360, false, "190°30'"},
      {0.5, afDegree360, false, "28°38'52\""},
      {Deg(190, 30, 15), afDegree180, false, "-169°29'45\""},
      {-Pi / 2, afDegree360, false, "270°"},
      {-Pi / 2, afDegree180, true, "-090°"},
      {Pi, afDegree180, false, "180°"},
      {Deg(180, 0, 1), afDegree180, false, "-179°59'59\""},
      {Deg(10, 59, 59.7), afDegree360, false, "11°"},    // seconds round to 60 and carry twice
      {Deg(10, 20, 59.6), afDegree360, true, "+010°21'"}, // minutes but no seconds
      {Deg(0, 0, 5), afDegree360, false, "0°00'05\""},
      {0, afDegree360, true, "+000°"},
      {Pi2, afDegree360, false, "0°"},
      {-Pi2, afDegree360, false, "0°"},
      {7 * Pi2 + Deg(1), afDegree360, false, "1°"},
      {Deg(-350), afDegree180, true, "+010°"},
  };
  // Rounding is to the nearest second with carries, trailing zero parts are dropped and whole
  // turns are removed. afDegree180 keeps 180 itself and makes anything past it negative, and the
  // fixed form adds a sign and pads degrees to three digits. Example: 0.5 rad = 28.6479° =
  // 28°38'52.4", which prints as 28°38'52".
  for (const auto& c : cases) EXPECT_EQ(AngleToStr(c.value, c.format, c.fixed), c.text) << c.value;
  // The degree sign is the two UTF-8 bytes C2 B0.
  EXPECT_EQ(AngleToStr(0, afDegree360, false), "0\xC2\xB0");
  // NaN has no text form and raises.
  EXPECT_THROW(AngleToStr(NaN, afDegree360, false), EGeometryException);
}

TEST(Geometry, StrToAngleTable) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"-10°30'", -Deg(10.5)},
      {"10 30 36", Deg(10.51)},
      {"12,5", Deg(12.5)},
      {"12.5", Deg(12.5)},
      {"  10°30'36\"  ", Deg(10, 30, 36)},
      {"10°30'36''", Deg(10, 30, 36)},
      {"+045°", Deg(45)},
      {"045°", Deg(45)},
      {"10° 30", Deg(10.5)},
      {"10°", Deg(10)},
      {"-169°29'45\"", -Deg(169, 29, 45)},
      {"0°00'05\"", Deg(0, 0, 5)},
      {"1 -30", Deg(1.5)}, // parts count by magnitude
  };
  // Comma and dot both serve as the decimal mark, spaces separate parts, '' serves as the seconds
  // mark, outer blanks are trimmed and a leading sign negates the whole angle. Thus "10 30 36" is
  // 10 + 30/60 + 36/3600 = 10.51 degrees.
  for (const auto& c : cases) EXPECT_NEAR(StrToAngle(c.text), c.value, 1e-15) << c.text;

  for (const char* bad : {"", "   ", "-", "abc", "10°x'", "10 30 x", "°30", "1e", "inf", "nan", "10;30",
                          // an empty minutes or seconds text after its marker
                          "10°'", "10 '", "10°'30\"", "10°30'\"", "10°30'''"}) {
    try {
      StrToAngle(bad);
      ADD_FAILURE() << bad;
    } catch (const EGeometryException& e) {
      // Every rejected text raises EGeometryException with one fixed message, compared verbatim.
      EXPECT_EQ(e.Message(), "Некорректное значение угла") << bad;
    }
  }
}

TEST(Geometry, AngleTextRoundTripsToTheNearestSecond) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> dist(-20, 20);
  // 2000 draws over about three turns each way, in both formats and both forms, with a fixed seed
  // so a failure repeats.
  for (int i = 0; i < 2000; ++i) {
    const double a = dist(rng);
    for (TAngleFormat f : {afDegree360, afDegree180})
      for (bool fixed : {false, true}) {
        const std::string text = AngleToStr(a, f, fixed);
        const double back = StrToAngle(text);
        // The 360 format can return an angle a whole turn away from the input, so remainder folds
        // the difference into [-pi, pi]. The bound is half a second, the most that rounding to the
        // nearest second loses, plus 1e-12 of slack.
        double diff = std::remainder(back - a, Pi2);
        EXPECT_LE(std::fabs(diff), Deg(0, 0, 0.5) + 1e-12) << a << " " << text;
      }
  }
}

} // namespace
