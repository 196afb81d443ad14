/*
 * Tests the affine helpers. TCoordSpace accumulates scale, rotate, translate and shear steps into
 * a matrix, keeping an inverse and measured scales. The matrix functions invert, multiply, compare
 * and decompose six-value matrices. Decomposition fills TAffineParameters, ordered ShearX, ShearY,
 * ScaleX, ScaleY, Angle, TX, TY, which feeds the text helpers. TCoordSys builds local frames from
 * two points or from a point and an angle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "Libraries/QelLib/geometry/Geometry.Affine.h"
#include "tests/support/CommaNumericLocale.h"

namespace {

constexpr double Pi = std::numbers::pi;

// Returns only the matrix of a fresh space rotated by the angle, for use as a plain value.
TTransformMatrix Rotation(double anAngle) {
  TCoordSpace s;
  CoordSpaceInit(s);
  CoordSpaceRotate(s, anAngle);
  return s.Matrix;
}

// The default tolerance is 1e-12; passing 0 demands an exact result.
void ExpectPoint(const TDPoint& P, double X, double Y, double aTolerance = 1e-12) {
  EXPECT_NEAR(P.X, X, aTolerance);
  EXPECT_NEAR(P.Y, Y, aTolerance);
}

TEST(Affine, CoordSpaceAppendsOperationsAfterEachOther) {
  TCoordSpace s;
  CoordSpaceInit(s);
  // Each step applies after the earlier ones: (1,1) scales to (2,3) and then moves to (3,4).
  CoordSpaceScale(s, 2, 3);
  CoordSpaceTranslate(s, 1, 1);
  ExpectPoint(CoordSpaceTransformPoint(s, {1, 1}), 3, 4, 0);
  ExpectPoint(MatrixTransformPoint(s.InverseMatrix, {3, 4}), 1, 1, 0);
  EXPECT_EQ(s.ScaleX, 2);
  EXPECT_EQ(s.ScaleY, 3);
  EXPECT_FALSE(s.Mirrored);

  // Rotation then translation: the translation is not rotated.
  CoordSpaceInit(s);
  CoordSpaceRotate(s, Pi / 2);
  ExpectPoint(CoordSpaceTransformPoint(s, {1, 0}), 0, 1);
  CoordSpaceTranslate(s, 10, 0);
  ExpectPoint(CoordSpaceTransformPoint(s, {1, 0}), 10, 1);

  CoordSpaceInit(s);
  // A negative scale sets Mirrored, and ScaleY reports its magnitude 1.
  CoordSpaceScale(s, 1, -1);
  EXPECT_TRUE(s.Mirrored);
  EXPECT_EQ(s.ScaleY, 1);

  CoordSpaceInit(s);
  // This shear maps x' = x + 0.25·y and y' = y + 0.5·x, so (2,4) goes to (2 + 1, 4 + 1) = (3,5).
  CoordSpaceShear(s, 0.5, 0.25);
  ExpectPoint(CoordSpaceTransformPoint(s, {2, 4}), 3, 5, 0);

  double x = 2, y = 4;
  MatrixTransformXY(s.Matrix, x, y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 5);

  CoordSpaceInit(s);
  CoordSpaceRotate(s, Pi / 4);
  // The result bounds all four rotated corners: (1,0) and (0,1) go to ±sqrt(0.5) in X, and (1,1)
  // reaches sqrt(2) in Y.
  const TDRect r = CoordSpaceTransformRect(s, DRectMake(0, 0, 1, 1));
  EXPECT_NEAR(r.X1, -std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(r.X2, std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(r.Y1, 0, 1e-15);
  EXPECT_NEAR(r.Y2, std::sqrt(2.0), 1e-15);
}

TEST(Affine, SingularMatrixKeepsThePreviousInverse) {
  TCoordSpace s;
  CoordSpaceInit(s);
  CoordSpaceScale(s, 2, 4);
  const TTransformMatrix inverse = s.InverseMatrix;
  // A zero scale makes the matrix singular, and the old inverse stays bit for bit, as memcmp
  // shows.
  CoordSpaceScale(s, 0, 1);
  EXPECT_EQ(std::memcmp(&inverse, &s.InverseMatrix, sizeof inverse), 0);
  EXPECT_EQ(s.ScaleX, 0);

  TTransformMatrix out = Rotation(1);
  const TTransformMatrix before = out;
  // 1·4 - 2·2 = 0, so inversion fails and out is left as it was.
  EXPECT_FALSE(MatrixInvert({1, 2, 2, 4, 5, 6}, out));
  EXPECT_EQ(std::memcmp(&before, &out, sizeof out), 0);

  // The determinant comes from the first four values: 2·3 - 1·(-1) = 7.
  TTransformMatrix m = {2, 1, -1, 3, 5, -7}, inv, product;
  ASSERT_TRUE(MatrixInvert(m, inv));
  MatrixMultiply(m, inv, product);
  TTransformMatrix identity;
  MatrixIdentity(identity);
  EXPECT_TRUE(MatrixSameValue(product, identity, 1e-15));
  EXPECT_DOUBLE_EQ(MatrixDeterminant(m), 7);
}

TEST(Affine, MatrixSameValueZeroToleranceMeansTiny) {
  const TTransformMatrix a = {1, 0, 0, 1, 0, 0};
  TTransformMatrix b = a;
  // A zero tolerance means a small built-in one: a 1e-17 difference passes and 1e-15 does not. An
  // explicit 1e-15 passes, so the bound is inclusive.
  b.ty = 1e-17;
  EXPECT_TRUE(MatrixSameValue(a, b, 0));
  b.ty = 1e-15;
  EXPECT_FALSE(MatrixSameValue(a, b, 0));
  EXPECT_TRUE(MatrixSameValue(a, b, 1e-15));
}

TEST(Affine, DecomposeRotationAnglesStayInsideHalfOpenRange) {
  struct Case {
    TTransformMatrix m;
    double angle;
  } cases[] = {
      {Rotation(Pi / 2), Pi / 2},
      {Rotation(3 * Pi / 4), 3 * Pi / 4},
      {Rotation(-3 * Pi / 4), -3 * Pi / 4},
      {Rotation(-Pi / 4), -Pi / 4},
      {Rotation(0), 0},
      {{-1, 0, 0, -1, 0, 0}, Pi}, // a half turn is +pi, never -pi
      {{-1, -0.0, 0, -1, 0, 0}, Pi},
      {{-2, 0, 0, -2, 0, 0}, Pi},
  };
  // Each case must land inside (-pi, pi] with no shear and equal scales, including the -0.0 and
  // scale-2 half turns.
  for (const auto& c : cases) {
    TAffineParameters p;
    ASSERT_TRUE(MatrixDecompose(c.m, p));
    EXPECT_NEAR(p.Angle, c.angle, 1e-15) << c.angle;
    EXPECT_GT(p.Angle, -Pi);
    EXPECT_LE(p.Angle, Pi);
    EXPECT_NEAR(p.ShearX, 0, 1e-15);
    EXPECT_EQ(p.ShearY, 0);
    EXPECT_NEAR(p.ScaleX, p.ScaleY, 1e-15);
  }
}

TEST(Affine, DecomposeFailures) {
  // Distinct starting values would show any write. ShearX, checked at the end, keeps its 1 through
  // all four failures.
  TAffineParameters p{1, 2, 3, 4, 5, 6, 7};
  EXPECT_FALSE(MatrixDecompose({0, 0, 0, 0, 0, 0}, p));
  EXPECT_FALSE(MatrixDecompose({0, 0, 1, 1, 0, 0}, p));
  // Besides the zero and singular matrices, values whose products overflow and a NaN also fail.
  EXPECT_FALSE(MatrixDecompose({1e200, 1e200, 1, 1, 0, 0}, p));
  EXPECT_FALSE(MatrixDecompose({std::nan(""), 0, 0, 1, 0, 0}, p));
  EXPECT_EQ(p.ShearX, 1); // untouched
}

TEST(Affine, DecomposeGivesBackRotationScaleAndTranslation) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> angle(-Pi, Pi), scale(0.01, 100), shift(-1e6, 1e6);
  // Translation is the last step, so TX and TY must come back exactly.
  for (int i = 0; i < 1000; ++i) {
    const double a = angle(rng), k = scale(rng), tx = shift(rng), ty = shift(rng);
    TCoordSpace s;
    CoordSpaceInit(s);
    CoordSpaceRotate(s, a);
    CoordSpaceScale(s, k, k);
    CoordSpaceTranslate(s, tx, ty);
    TAffineParameters p;
    ASSERT_TRUE(MatrixDecompose(s.Matrix, p));
    EXPECT_NEAR(p.Angle, a, 1e-12);
    EXPECT_NEAR(p.ScaleX, k, k * 1e-14);
    EXPECT_NEAR(p.ScaleY, k, k * 1e-14);
    EXPECT_NEAR(p.ShearX, 0, 1e-14);
    EXPECT_EQ(p.TX, tx);
    EXPECT_EQ(p.TY, ty);
    EXPECT_NEAR(s.ScaleX, k, 1e-9); // measured between translated images
  }
}

TEST(Affine, LocalFrames) {
  TCoordSys f;
  // A segment length of 0.001 gives DX = 1e5, its reciprocal, while local coordinates keep world
  // units.
  f.InitPoints({0, 0}, {0.001, 0});
  EXPECT_EQ(f.DX, 1e5);
  EXPECT_TRUE(f.ByPoints);
  ExpectPoint(f.WorldToLocal({0.0005, 0.0002}), 0.0005, 0.0002, 1e-18);
  EXPECT_NEAR(f.LocalX({0.001, 0}), 0.001, 1e-18);

  f.InitPoints({1, 1}, {4, 5});
  EXPECT_DOUBLE_EQ(f.LocalX({4, 5}), 5);
  // The segment from (1,1) to (4,5) has length 5, and (-3,4) lies 5 away on the perpendicular
  // through the start.
  ExpectPoint(f.WorldToLocal({1 - 4, 1 + 3}), 0, 5);       // left of the segment is +Y
  ExpectPoint(f.LocalToWorld(f.WorldToLocal({7, -2})), 7, -2);
  TDPoint p{0, 5};
  f.LocalToWorldInPlace(p);
  ExpectPoint(p, -3, 4);

  // With angle pi/2 the local X axis points along world +Y from (1,0), so (1,2) lies 2 along it.
  f.InitAngle({1, 0}, Pi / 2);
  EXPECT_FALSE(f.ByPoints);
  ExpectPoint(f.WorldToLocal({1, 2}), 2, 0);
  ExpectPoint(f.LocalToWorld({2, 0}), 1, 2);

  TCoordSys g;
  // Coincident or NaN points make TryInitPoints return false; InitPoints throws instead.
  EXPECT_FALSE(g.TryInitPoints({3, 3}, {3, 3}));
  EXPECT_FALSE(g.TryInitPoints({std::nan(""), 3}, {3, 3}));
  try {
    g.InitPoints({3, 3}, {3, 3});
    FAIL();
  } catch (const EGeometryException& e) {
    EXPECT_EQ(e.Message(), "Invalid params (TCoordSys.InitPoints)");
  }
}

TEST(Affine, ParameterTexts) {
  TAffineParameters identity{0, 0, 1, 1, 0, 0, 0};
  EXPECT_EQ(AffineParamsToText(identity), "Empty");
  TAffineParameters halfTurn;
  ASSERT_TRUE(MatrixDecompose(Rotation(Pi), halfTurn));
  EXPECT_NEAR(halfTurn.Angle, Pi, 1e-15);
  EXPECT_EQ(AffineParamsToText(halfTurn), "Empty");
  EXPECT_TRUE(AffineParamsIsIdentity(halfTurn));

  // Only groups that differ from identity are written, each value with 18 decimals.
  TAffineParameters shift{0, 0, 1, 1, 0, 10, 20};
  EXPECT_EQ(AffineParamsToText(shift), "Translate X=10.000000000000000000 Y=20.000000000000000000");

  // 18 significant digits of the binary value, then zeros; at most 18 decimals.
  TAffineParameters all{0.1, 0, 2, 0.5, 0.5, 10.1, -1.5e-5};
  EXPECT_EQ(AffineParamsToText(all), "Rotate Angle=0.500000000000000000 Rad\n"
                                     "Scaling X=2.000000000000000000 Y=0.500000000000000000\n"
                                     "Shear X=0.100000000000000006 Y=0.000000000000000000\n"
                                     "Translate X=10.099999999999999600 Y=-0.000015000000000000");
  {
    // The C library's locale, which a Qt program sets from the user's environment, changes nothing.
    TCommaNumericLocale comma;
    EXPECT_EQ(AffineParamsToText(all), "Rotate Angle=0.500000000000000000 Rad\n"
                                       "Scaling X=2.000000000000000000 Y=0.500000000000000000\n"
                                       "Shear X=0.100000000000000006 Y=0.000000000000000000\n"
                                       "Translate X=10.099999999999999600 Y=-0.000015000000000000");
    // Values as large as 1e20 come out in E form with 17 decimals.
    EXPECT_EQ(AffineParamsToText({0, 0, 1, 1, 0, 1e20, -2.5e19}),
              "Translate X=1.00000000000000000E+20 Y=-2.50000000000000000E+19");
  }

  TAffineTransformOperationaParameters ru;
  // ToRU(',') gives the Cyrillic labels below and a comma as the decimal mark.
  ru.ToRU(',');
  std::vector<std::string> lines{"old"};
  // Lines are appended after the existing "old": the title, then only the rotation and translation
  // lines. -1e-20 prints as zero without a sign.
  AffineParamsToStrings({0, 0, 1, 1, -0.25, 123456789.125, -1e-20}, lines, "Заголовок", ru);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "Заголовок");
  EXPECT_EQ(lines[2], "Поворот Угол=-0,250000000000000000 Радиан");
  EXPECT_EQ(lines[3], "Смещение X=123456789,125000000000000000 Y=0,000000000000000000");
  lines.clear();
  // An empty title adds no line, and an identity gives a single line.
  AffineParamsToStrings(identity, lines, "", ru);
  EXPECT_EQ(lines, std::vector<std::string>{"Пусто"});

  // A scale off by 1e-16 counts as no scaling and 1e-14 as scaling. An angle of 1e-12 counts as no
  // rotation and 2e-12 as rotation. A shear of 1e-14 already counts.
  EXPECT_FALSE(AffineParamsHasScaling({0, 0, 1 + 1e-16, 1, 0, 0, 0}));
  EXPECT_TRUE(AffineParamsHasScaling({0, 0, 1, 1 + 1e-14, 0, 0, 0}));
  EXPECT_FALSE(AffineParamsHasRotation({0, 0, 1, 1, 1e-12, 0, 0}));
  EXPECT_TRUE(AffineParamsHasRotation({0, 0, 1, 1, 2e-12, 0, 0}));
  EXPECT_TRUE(AffineParamsHasShear({0, 1e-14, 1, 1, 0, 0, 0}));
}

} // namespace
