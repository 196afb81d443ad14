/*
 * Checks TMatrixProjection against a 3x3 homogeneous matrix composed by hand in the same order as
 * the Add* calls. Each test builds a projection, then compares projected and unprojected points,
 * bounds, the mirror flag and the zoom scale with values worked out directly. Fixed seeds make the
 * random sequences the same on every run, so a failure can be repeated. The contour tests project
 * TComplexContour paths and check the arc side (convexity sign), the centres and the radii, then
 * unproject to get the starting contour back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "Libraries/CoordinateSystems/Projections.h"
#include "Libraries/QelLib/geometry/Complex.h"

namespace {

constexpr double Pi = std::numbers::pi;

// Direct computation: a 3x3 homogeneous matrix composed by hand, points as column vectors.
struct TMat3 {
  // Row-major, acting on column vectors (X, Y, 1); for affine maps the last row stays 0 0 1 under
  // Then, so Apply and Det read only rows 0 and 1.
  double m[3][3];
  static TMat3 Identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }
  // this acts first, then aNext.
  TMat3 Then(const TMat3& aNext) const {
    // Computes r = aNext * this; r starts zeroed because the loop adds into it.
    TMat3 r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
          r.m[i][j] += aNext.m[i][k] * m[k][j];
    return r;
  }
  TDPoint Apply(const TDPoint& P) const {
    return {m[0][0] * P.X + m[0][1] * P.Y + m[0][2], m[1][0] * P.X + m[1][1] * P.Y + m[1][2]};
  }
  // Determinant of the linear 2x2 part: it is negative exactly when the map reverses orientation,
  // which the random test compares with GetYMirror.
  double Det() const { return m[0][0] * m[1][1] - m[0][1] * m[1][0]; }
};

// A tolerance of 0 demands exact equality, which the tests use where every step is exact in
// floating point.
void ExpectPoint(const TDPoint& P, double X, double Y, double aTolerance = 1e-9) {
  EXPECT_NEAR(P.X, X, aTolerance);
  EXPECT_NEAR(P.Y, Y, aTolerance);
}

TEST(MatrixProjection, ScalingThenTranslation) {
  TRef<TMatrixProjection> p = MakeRef<TMatrixProjection>();
  // (1, 1) scales to (2, -2) and translates to (12, -2); det = 2 * -2 = -4 < 0, so the map
  // mirrors, and the factors 2 and -2 have the same size, so the zoom is 2.
  p->AddScaling(2, -2);
  p->AddTranslation(10, 0);
  ExpectPoint(p->ProjectPoint({1, 1}), 12, -2, 0);
  ExpectPoint(p->UnProjectPoint({12, -2}), 1, 1, 0);
  EXPECT_TRUE(p->GetYMirror());
  EXPECT_EQ(p->GetZoomScale(), 2);

  p->Clear();
  p->AddScaling(-1, 1);
  EXPECT_TRUE(p->GetYMirror());
  p->Clear();
  // Reflecting both axes is a half turn: det is +1, so no mirror, and (3, 4) goes to (-3, -4).
  p->AddReflection(true, true);
  EXPECT_FALSE(p->GetYMirror());
  ExpectPoint(p->ProjectPoint({3, 4}), -3, -4, 0);
  // Flipping Y once more leaves one reflection, det -1.
  p->AddReflection(false, true);
  EXPECT_TRUE(p->GetYMirror());

  p->Clear();
  p->AddScaling(2, 8);
  // The factors differ, so the zoom is their geometric mean: sqrt(2 * 8) = 4.
  EXPECT_EQ(p->GetZoomScale(), 4);
}

TEST(MatrixProjection, ZoomScaleFollowsTheScalingsAndTheMatrixDiagonal) {
  TRef<TMatrixProjection> p = MakeRef<TMatrixProjection>();
  // Rotations and shears keep the scale the scalings made.
  p->AddScaling(2, 8);
  p->AddRotation(Pi / 3);
  p->AddShear(1, 0);
  EXPECT_EQ(p->GetZoomScale(), 4);
  EXPECT_EQ(p->DirectScale().X, 2);
  // A matrix sets the scale to its diagonal: a quarter turn given as a matrix has none.
  p->Assign(TTransformMatrix{0, -2, 2, 0, 0, 0});
  EXPECT_EQ(p->GetZoomScale(), 0);
  EXPECT_FALSE(p->GetYMirror());
  p->Clear();
  p->AddScaling(-3, 3);
  // The diagonal becomes (-3 * 2, 3 * 5) = (-6, 15); their product is negative, so the geometric
  // mean sqrt(-90) is NaN, and det -90 < 0 means a mirror.
  p->AddMatrix(TTransformMatrix{2, 0, 0, 5, 0, 0});
  EXPECT_EQ(p->DirectScale().X, -6);
  EXPECT_EQ(p->DirectScale().Y, 15);
  EXPECT_TRUE(std::isnan(p->GetZoomScale()));
  EXPECT_TRUE(p->GetYMirror());
}

TEST(MatrixProjection, SingularOperationKeepsTheInverseItHad) {
  TRef<TMatrixProjection> p = MakeRef<TMatrixProjection>();
  int changes = 0;
  p->SetOnChange([&](TObject*) { ++changes; });
  // Each Add* call fires OnChange once.
  p->AddScaling(2, 3);
  p->AddTranslation(1, 1);
  EXPECT_EQ(changes, 2);
  const TTransformMatrix inverse = p->Backward();
  // Zeroing the X factor makes the matrix singular: the direct map still changes and notifies, but
  // Backward keeps the inverse of scaling (2, 3) then translation (1, 1).
  p->AddScaling(0, 1);
  EXPECT_EQ(changes, 3);
  // (7, -3) scales to (14, -9), translates to (15, -8), then X becomes 0.
  ExpectPoint(p->ProjectPoint({7, -3}), 0, -8, 0);
  EXPECT_TRUE(MatrixSameValue(p->Backward(), inverse, 0));
  // The old inverse gives ((3 - 1) / 2, (4 - 1) / 3) = (1, 1).
  ExpectPoint(p->UnProjectPoint({3, 4}), 1, 1, 1e-12);
  // The zoom factors are 0 and 3; they differ, so the mean is sqrt(0 * 3) = 0.
  EXPECT_EQ(p->GetZoomScale(), 0);
}

TEST(MatrixProjection, RandomOperationsAgreeWithDirectMatrixComputation) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> value(-5, 5);
  std::uniform_real_distribution<double> scale(0.2, 4);
  std::uniform_int_distribution<int> kind(0, 5);
  for (int run = 0; run < 200; ++run) {
    TRef<TMatrixProjection> p = MakeRef<TMatrixProjection>();
    TMat3 m = TMat3::Identity();
    // Holds the expected zoom factors: scalings multiply the sizes, and after a matrix the factors
    // are the diagonal of the whole composed map, not of the added matrix alone.
    TDPoint zoom{1, 1}; // the scale: scalings multiply it, a matrix sets its diagonal
    // Between one and six operations per projection.
    const int steps = 1 + run % 6;
    for (int i = 0; i < steps; ++i) {
      TMat3 op = TMat3::Identity();
      bool matrix = false;
      switch (kind(rng)) {
      case 0: {
        // The size of each factor is at least 0.2, so scalings never come near singular; only X
        // gets a random sign.
        const double x = scale(rng) * (value(rng) < 0 ? -1 : 1), y = scale(rng);
        p->AddScaling(x, y);
        op.m[0][0] = x;
        op.m[1][1] = y;
        zoom = {std::fabs(x * zoom.X), std::fabs(y * zoom.Y)};
        break;
      }
      case 1: {
        const double x = value(rng), y = value(rng);
        p->AddTranslation(x, y);
        op.m[0][2] = x;
        op.m[1][2] = y;
        break;
      }
      case 2: {
        const double a = value(rng);
        p->AddRotation(a);
        op = {{{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}}};
        break;
      }
      case 3: {
        const bool x = value(rng) < 0, y = value(rng) < 0;
        p->AddReflection(x, y);
        op.m[0][0] = x ? -1 : 1;
        op.m[1][1] = y ? -1 : 1;
        break;
      }
      case 4: {
        const double x = value(rng) / 10, y = value(rng) / 10;
        p->AddShear(x, y);
        // The shear adds x * X to Y and y * Y to X.
        op.m[1][0] = x;
        op.m[0][1] = y;
        break;
      }
      default: {
        TTransformMatrix t{value(rng), value(rng), value(rng), value(rng), value(rng), value(rng)};
        // Moves a11 away from the other terms to raise a small determinant; any matrix still close
        // to singular is skipped by continue, before p and m are touched, so the two stay in step.
        if (std::fabs(MatrixDeterminant(t)) < 0.5) t.a11 += 3 * (t.a11 < 0 ? -1 : 1) + t.a22;
        if (std::fabs(MatrixDeterminant(t)) < 1e-3) continue;
        p->AddMatrix(t);
        op = {{{t.a11, t.a12, t.tx}, {t.a21, t.a22, t.ty}, {0, 0, 1}}};
        matrix = true;
        break;
      }
      }
      m = m.Then(op);
      if (matrix) zoom = {m.m[0][0], m.m[1][1]};
    }
    EXPECT_EQ(p->GetYMirror(), m.Det() < 0);
    // Equal factors give that factor; different ones give their geometric mean, which is NaN when
    // one factor is negative.
    const double expectedZoom = zoom.X == zoom.Y ? zoom.X : std::sqrt(zoom.X * zoom.Y);
    if (std::isnan(expectedZoom))
      EXPECT_TRUE(std::isnan(p->GetZoomScale()));
    else
      EXPECT_NEAR(p->GetZoomScale(), expectedZoom, 1e-9 * (1 + expectedZoom));
    for (int k = 0; k < 5; ++k) {
      const TDPoint P{value(rng) * 100, value(rng) * 100};
      const TDPoint expected = m.Apply(P);
      const TDPoint projected = p->ProjectPoint(P);
      // The tolerance grows with the size of the coordinates, since the error does too.
      const double tolerance = 1e-9 * (1 + std::fabs(expected.X) + std::fabs(expected.Y));
      ExpectPoint(projected, expected.X, expected.Y, tolerance);
      // The round trip gets a looser bound because inverting the matrix can enlarge rounding
      // errors.
      ExpectPoint(p->UnProjectPoint(projected), P.X, P.Y, 1e-7 * (1 + std::fabs(P.X) + std::fabs(P.Y)));
    }
    // Bounds are the box of the projected corners.
    const TDRect box = DRectMake(value(rng), value(rng), value(rng), value(rng));
    // Starts the box at one corner and grows it with the other three.
    TDRect expected = DRectOfPoint(m.Apply({box.X1, box.Y1}));
    for (const TDPoint& c : {TDPoint{box.X1, box.Y2}, TDPoint{box.X2, box.Y1}, TDPoint{box.X2, box.Y2}})
      DRectIncludePoint(expected, m.Apply(c));
    const TDRect projected = p->ProjectBounds(box);
    const double tolerance = 1e-9 * (1 + std::fabs(expected.X1) + std::fabs(expected.Y2));
    ExpectPoint(DRectBottomLeft(projected), expected.X1, expected.Y1, tolerance);
    ExpectPoint(DRectTopRight(projected), expected.X2, expected.Y2, tolerance);
  }
}

TEST(MatrixProjection, BoundsCloneAssignAndUpdates) {
  TRef<TMatrixProjection> p = MakeRef<TMatrixProjection>();
  p->AddRotation(Pi / 4);
  // The corners (1, 0), (0, 1) and (1, 1) of the unit square go to (sqrt2/2, sqrt2/2), (-sqrt2/2,
  // sqrt2/2) and (0, sqrt2), giving the box below.
  const TDRect r = p->ProjectBounds(DRectMake(0, 0, 1, 1));
  EXPECT_NEAR(r.X1, -std::sqrt(2) / 2, 1e-12);
  EXPECT_NEAR(r.Y1, 0, 1e-12);
  EXPECT_NEAR(r.X2, std::sqrt(2) / 2, 1e-12);
  EXPECT_NEAR(r.Y2, std::sqrt(2), 1e-12);
  // Unprojecting a box projects its four corners back, so the result is larger than the unit
  // square: -0.5 to 1.5.
  const TDRect back = p->UnProjectBounds(r);
  EXPECT_NEAR(back.X1, -0.5, 1e-12);
  EXPECT_NEAR(back.Y2, 1.5, 1e-12);
  TDRect empty;
  DRectClear(empty);
  // A cleared rectangle stays empty rather than being mapped as points.
  EXPECT_TRUE(DRectIsEmpty(p->ProjectBounds(empty)));

  int changes = 0;
  p->SetOnChange([&](TObject* aSender) {
    EXPECT_EQ(aSender, p.Get());
    ++changes;
  });
  TRef<TProjection> clone = p->Clone();
  auto* copy = dynamic_cast<TMatrixProjection*>(clone.Get());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsEquals(*p));
  // The clone has the same matrix but no OnChange handler.
  EXPECT_FALSE(copy->OnChange());
  copy->AddTranslation(1e-9, 0);
  // A shift of 1e-9 already makes IsEquals false.
  EXPECT_FALSE(copy->IsEquals(*p));

  // Nested brackets: OnChange fires once, when the outer EndUpdate closes, and not for each call
  // or for the inner close.
  p->BeginUpdate();
  p->BeginUpdate();
  p->AddScaling(2, 2);
  p->AddTranslation(1, 2);
  p->EndUpdate();
  EXPECT_EQ(changes, 0);
  p->EndUpdate();
  EXPECT_EQ(changes, 1);
  p->Assign(*copy);
  EXPECT_TRUE(p->IsEquals(*copy));
  // Assign changes the matrix here without firing OnChange.
  EXPECT_EQ(changes, 1);

  TRef<TMatrixProjection> silent = MakeRef<TMatrixProjection>();
  silent->BeginUpdate();
  silent->EndUpdate();
  // A bracket with nothing in it leaves the identity.
  EXPECT_FALSE(silent->GetYMirror());
}

// The arc record of command anIndex.
const TContourInternalArcData& ArcOf(TComplexContour& aContour, int32_t anIndex) {
  // Only arc commands have an index into the internal arc records; the check flags a command that
  // has none.
  const int32_t arc = aContour.GetInternalCommands()[anIndex].ArcIndex;
  EXPECT_GE(arc, 0);
  return aContour.GetInternalArcData()[arc];
}

TEST(MatrixProjection, ContourArcsKeepTheirSideUnderMirroring) {
  struct TCase {
    const char* Name;
    void (*Build)(TMatrixProjection&);
    double Convexity;
  };
  // Only the Y mirror turns the sign of the convexity; a rotation and a half turn keep the
  // orientation, so they keep 0.5.
  for (const TCase& c : {TCase{"mirror", [](TMatrixProjection& p) { p.AddScaling(1, -1); }, -0.5},
                         TCase{"rotation", [](TMatrixProjection& p) { p.AddRotation(Pi / 3); }, 0.5},
                         TCase{"half turn", [](TMatrixProjection& p) { p.AddReflection(true, true); }, 0.5}}) {
    TRef<TMatrixProjection> p = MakeRef<TMatrixProjection>();
    c.Build(*p);
    TComplexContour contour;
    contour.AddMoveTo({0, 0});
    contour.AddArcTo({2, 0}, 0.5);
    contour.AddLineTo({2, 3});
    contour.AddCloseByLine();
    // The arc centre is taken before projecting, to compare with its image.
    const TDPoint center = ArcOf(contour, 1).Center;
    p->ProjectContour(contour);
    EXPECT_EQ(contour.GetCom(1).Convexity, c.Convexity) << c.Name;
    // The arc still passes through the mapped points: its centre is the mapped centre.
    const TDPoint mapped = p->ProjectPoint(center);
    ExpectPoint(ArcOf(contour, 1).Center, mapped.X, mapped.Y, 1e-12);
    // Command 3 closes back to the start (0, 0), which all three maps fix.
    ExpectPoint(contour.GetCommandPoint(3), 0, 0, 0);
    // Unprojecting turns the convexity and the centre back to their values before projecting.
    p->UnProjectContour(contour);
    EXPECT_EQ(contour.GetCom(1).Convexity, 0.5) << c.Name;
    ExpectPoint(ArcOf(contour, 1).Center, center.X, center.Y, 1e-12);
  }
}

TEST(MatrixProjection, RandomContoursAgreeWithDirectMatrixComputation) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> value(-10, 10);
  std::uniform_real_distribution<double> convexity(-0.9, 0.9);
  std::uniform_int_distribution<int> kind(0, 3);
  for (int run = 0; run < 100; ++run) {
    // Similarity transformations only, so that circles stay circles.
    TRef<TMatrixProjection> p = MakeRef<TMatrixProjection>();
    p->AddRotation(value(rng));
    // Odd runs reflect: runs with run % 4 == 1 flip both axes (a half turn), and the others flip
    // only Y, which mirrors.
    if (run % 2) p->AddReflection(run % 4 == 1, true);
    // The same factor on both axes (0.5, 1.5 or 2.5) keeps the map a similarity, so the radius
    // scales by exactly that zoom.
    p->AddScaling(run % 3 + 0.5, run % 3 + 0.5);
    p->AddTranslation(value(rng), value(rng));
    const TTransformMatrix d = p->Direct();
    const TMat3 m{{{d.a11, d.a12, d.tx}, {d.a21, d.a22, d.ty}, {0, 0, 1}}};

    TComplexContour contour;
    // Three subpaths, each with a move, four random line or arc segments and a closing segment.
    for (int part = 0; part < 3; ++part) {
      contour.AddMoveTo({value(rng), value(rng)});
      for (int i = 0; i < 4; ++i) {
        if (kind(rng) < 2) contour.AddLineTo({value(rng), value(rng)});
        else contour.AddArcTo({value(rng), value(rng)}, convexity(rng));
      }
      if (kind(rng) < 2) contour.AddCloseByArc(convexity(rng));
      else contour.AddCloseByLine();
    }
    TComplexContour original;
    // A copy taken before projecting, for comparing command by command.
    original.Assign(&contour);
    p->ProjectContour(contour);
    ASSERT_EQ(contour.CommandCount(), original.CommandCount());
    for (int32_t i = 0; i < contour.CommandCount(); ++i) {
      const TContourCommand before = original.GetCom(i);
      const TContourCommand after = contour.GetCom(i);
      EXPECT_EQ(after.CommandType, before.CommandType);
      const TDPoint expected = m.Apply(before.Point);
      ExpectPoint(after.Point, expected.X, expected.Y, 1e-9);
      // A mirroring map turns the sign of each convexity and any other map keeps it; lines have 0
      // either way.
      EXPECT_EQ(after.Convexity, p->GetYMirror() ? -before.Convexity : before.Convexity);
      if (before.Convexity != 0) {
        const TDPoint center = m.Apply(ArcOf(original, i).Center);
        ExpectPoint(ArcOf(contour, i).Center, center.X, center.Y, 1e-8);
        EXPECT_NEAR(ArcOf(contour, i).Radius, ArcOf(original, i).Radius * p->GetZoomScale(), 1e-8);
      }
    }
    // Unprojecting must bring back every point and convexity.
    p->UnProjectContour(contour);
    for (int32_t i = 0; i < contour.CommandCount(); ++i) {
      const TContourCommand before = original.GetCom(i);
      ExpectPoint(contour.GetCom(i).Point, before.Point.X, before.Point.Y, 1e-9);
      EXPECT_EQ(contour.GetCom(i).Convexity, before.Convexity);
    }
  }
}

} // namespace
