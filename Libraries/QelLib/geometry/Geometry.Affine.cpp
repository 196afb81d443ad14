/*
 * Implements 2x3 affine matrix arithmetic, coordinate spaces, orthonormal local frames and a
 * readable text of decomposed matrices. Each coordinate-space step builds one matrix, composes it
 * after the current matrix, and then recomputes the inverse, the axis scales and the mirrored
 * flag. MatrixDecompose turns a matrix into TAffineParameters, which AffineParamsToStrings writes
 * out with the chosen names and FixedText18 numbers. A TCoordSys must be set by InitPoints,
 * TryInitPoints or InitAngle, and ByPoints decides which stored values its conversions read.
 */
#include "Libraries/QelLib/geometry/Geometry.Affine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "platform/rtl/SysUtils.h"

namespace {

bool IsZero(double aValue, double anEpsilon) { return std::fabs(aValue) <= anEpsilon; }

// Fixed notation with 18 significant digits at most and 18 decimals; digits past the precision are 0.
std::string FixedText18(double aValue, char aDecimalSeparator) {
  if (std::isnan(aValue)) return "NAN";
  if (std::isinf(aValue)) return aValue > 0 ? "INF" : "-INF";
  // Scientific text with 17 decimals shows 18 significant digits. Its exponent, read after the
  // 'e', chooses the layout below.
  std::string text = DoubleChars(aValue, std::chars_format::scientific, 17);
  const int exponent = std::atoi(text.c_str() + text.find('e') + 1);
  if (aValue == 0) {
    text = "0." + std::string(18, '0');
  } else if (exponent >= 18) {
    // For magnitudes from about 1e18, fixed notation would need more than 18 significant digits,
    // so the scientific text is kept with an uppercase E.
    for (char& c : text)
      if (c == 'e') c = 'E';
  } else if (exponent >= 0) {
    // Decimals are cut so that 18 significant digits remain, then zero-padded to 18. For example,
    // 123.5 has exponent 2, so 15 decimals are formatted and 3 zeros are appended.
    text = DoubleChars(aValue, std::chars_format::fixed, 17 - exponent);
    if (text.find('.') == std::string::npos) text += '.';
    text.append(18 - (text.size() - text.find('.') - 1), '0');
  } else {
    // Leading zeros after the point use up decimals, so small values show fewer than 18
    // significant digits.
    text = DoubleChars(aValue, std::chars_format::fixed, 18);
  }
  // A negative value that rounds to all zeros, such as -1e-20, loses its minus sign.
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  for (char& c : text)
    if (c == '.') c = aDecimalSeparator;
  return text;
}

TTransformMatrix MakeMatrix(double a11, double a12, double a21, double a22, double tx, double ty) {
  return {a11, a12, a21, a22, tx, ty};
}

// The existing matrix is applied first and anOperation after it, so each step acts on coordinates
// already transformed.
void CoordSpaceAppend(TCoordSpace& S, const TTransformMatrix& anOperation) {
  MatrixMultiply(S.Matrix, anOperation, S.Matrix);
  CoordSpaceUpdate(S);
}

} // namespace

void MatrixIdentity(TTransformMatrix& M) { M = MakeMatrix(1, 0, 0, 1, 0, 0); }

void MatrixAssign(TTransformMatrix& aDst, const TTransformMatrix& aSrc) { aDst = aSrc; }

double MatrixDeterminant(const TTransformMatrix& M) { return M.a11 * M.a22 - M.a12 * M.a21; }

void MatrixMultiply(const TTransformMatrix& A, const TTransformMatrix& B, TTransformMatrix& R) {
  TTransformMatrix r;
  r.a11 = B.a11 * A.a11 + B.a12 * A.a21;
  r.a12 = B.a11 * A.a12 + B.a12 * A.a22;
  r.tx = B.a11 * A.tx + B.a12 * A.ty + B.tx;
  r.a21 = B.a21 * A.a11 + B.a22 * A.a21;
  r.a22 = B.a21 * A.a12 + B.a22 * A.a22;
  r.ty = B.a21 * A.tx + B.a22 * A.ty + B.ty;
  R = r;
}

bool MatrixInvert(const TTransformMatrix& M, TTransformMatrix& aInverse) {
  const double d = MatrixDeterminant(M);
  // Only an exactly zero determinant is rejected; a nearly singular matrix inverts to very large
  // values. For a pure translation (1, 0, 0, 1, tx, ty), d is 1 and the inverse translation comes
  // out as (-tx, -ty).
  if (d == 0) return false;
  TTransformMatrix r;
  r.a11 = M.a22 / d;
  r.a12 = -M.a12 / d;
  r.a21 = -M.a21 / d;
  r.a22 = M.a11 / d;
  r.tx = (M.a12 * M.ty - M.a22 * M.tx) / d;
  r.ty = (M.a21 * M.tx - M.a11 * M.ty) / d;
  aInverse = r;
  return true;
}

bool MatrixSameValue(const TTransformMatrix& A, const TTransformMatrix& B, double aTolerance) {
  if (aTolerance == 0) aTolerance = 1e-16;
  return IsZero(A.a11 - B.a11, aTolerance) && IsZero(A.a12 - B.a12, aTolerance) &&
         IsZero(A.a21 - B.a21, aTolerance) && IsZero(A.a22 - B.a22, aTolerance) &&
         IsZero(A.tx - B.tx, aTolerance) && IsZero(A.ty - B.ty, aTolerance);
}

TDPoint MatrixTransformPoint(const TTransformMatrix& M, const TDPoint& P) {
  return {M.a11 * P.X + M.a12 * P.Y + M.tx, M.a21 * P.X + M.a22 * P.Y + M.ty};
}

void MatrixTransformXY(const TTransformMatrix& M, double& X, double& Y) {
  const TDPoint p = MatrixTransformPoint(M, {X, Y});
  X = p.X;
  Y = p.Y;
}

bool MatrixDecompose(const TTransformMatrix& M, TAffineParameters& aParams) {
  // q is the squared length of the first row and ScaleX is its length. A zero or non-finite length
  // would make every quotient below meaningless.
  const double q = M.a11 * M.a11 + M.a12 * M.a12;
  const double scaleX = std::sqrt(q);
  if (scaleX == 0 || !std::isfinite(scaleX)) return false;
  TAffineParameters r;
  r.ScaleX = scaleX;
  // ShearX is the first row's dot product with the second row over q, and ShearY stays 0. ScaleY
  // is the determinant over ScaleX, so it is negative for a mirrored matrix.
  r.ShearX = (M.a11 * M.a21 + M.a12 * M.a22) / q;
  r.ShearY = 0;
  r.ScaleY = (M.a11 * M.a22 - M.a12 * M.a21) / scaleX;
  double s = M.a12 / scaleX;
  // Rounding can push the ratio just past ±1, where asin would give NaN. For a rotation by θ built
  // as in CoordSpaceRotate, a12 is -sin θ, so the angle comes back as θ. At θ = 3π/4, a11 is
  // negative and the branch below gives π + asin(-√2/2) = 3π/4.
  if (s > 1) s = 1;
  if (s < -1) s = -1;
  r.Angle = -std::asin(s);
  // A row (a11 < 0, a12 = 0) is a half turn: +pi, so the angle stays inside (-pi, pi].
  if (M.a11 / scaleX < 0) r.Angle = s > 0 ? std::asin(s) - std::numbers::pi : std::numbers::pi + std::asin(s);
  r.TX = M.tx;
  r.TY = M.ty;
  // Overflow or invalid operands count as an arithmetic failure.
  if (!std::isfinite(r.ShearX) || !std::isfinite(r.ScaleY) || !std::isfinite(r.Angle)) return false;
  aParams = r;
  return true;
}

void CoordSpaceInit(TCoordSpace& S) {
  MatrixIdentity(S.Matrix);
  MatrixIdentity(S.InverseMatrix);
  S.ScaleX = 1.0;
  S.ScaleY = 1.0;
  S.Mirrored = false;
}

void CoordSpaceScale(TCoordSpace& S, double aX, double aY) { CoordSpaceAppend(S, MakeMatrix(aX, 0, 0, aY, 0, 0)); }

void CoordSpaceTranslate(TCoordSpace& S, double dX, double dY) {
  CoordSpaceAppend(S, MakeMatrix(1, 0, 0, 1, dX, dY));
}

void CoordSpaceRotate(TCoordSpace& S, double anAngle) {
  const double c = std::cos(anAngle);
  const double s = std::sin(anAngle);
  CoordSpaceAppend(S, MakeMatrix(c, -s, s, c, 0, 0));
}

void CoordSpaceShear(TCoordSpace& S, double aFirst, double aSecond) {
  CoordSpaceAppend(S, MakeMatrix(1, aSecond, aFirst, 1, 0, 0));
}

void CoordSpaceUpdate(TCoordSpace& S) {
  S.Mirrored = MatrixDeterminant(S.Matrix) < 0;
  MatrixInvert(S.Matrix, S.InverseMatrix);
  const TDPoint origin = MatrixTransformPoint(S.Matrix, {0, 0});
  // Each scale is the length of the image of a unit axis vector, measured from the image of the
  // origin so that the translation cancels. A scale by 2 and 3 followed by any rotation still
  // gives 2 and 3.
  S.ScaleX = PointDistance(MatrixTransformPoint(S.Matrix, {1, 0}), origin);
  S.ScaleY = PointDistance(MatrixTransformPoint(S.Matrix, {0, 1}), origin);
}

TDPoint CoordSpaceTransformPoint(const TCoordSpace& S, const TDPoint& P) { return MatrixTransformPoint(S.Matrix, P); }

TDRect CoordSpaceTransformRect(const TCoordSpace& S, const TDRect& R) {
  // All four corners are transformed because rotation or shear can make any of them the extreme.
  // The result is their axis-aligned box, which can be larger than the exact image.
  TDRect r = DRectOfPoint(CoordSpaceTransformPoint(S, DRectBottomLeft(R)));
  DRectIncludePoint(r, CoordSpaceTransformPoint(S, DRectTopLeft(R)));
  DRectIncludePoint(r, CoordSpaceTransformPoint(S, DRectTopRight(R)));
  DRectIncludePoint(r, CoordSpaceTransformPoint(S, DRectBottomRight(R)));
  return r;
}

TTransformMatrix CoordSpaceMatrix(const TCoordSpace& S) { return S.Matrix; }

bool TCoordSys::TryInitPoints(const TDPoint& aP1, const TDPoint& aP2) {
  P1 = aP1;
  P2 = aP2;
  DX = aP2.X - aP1.X;
  DY = aP2.Y - aP1.Y;
  if (std::sqrt(DX * DX + DY * DY) < ShortLengthEpsilon) {
    // Short segments get a longer direction vector; every use divides by Length again.
    DX = DX / 1e-8;
    DY = DY / 1e-8;
  }
  const double squared = DX * DX + DY * DY;
  Length = std::sqrt(squared);
  // Only coincident points leave a zero vector. In that case Length is 0 and SinA and CosA keep
  // their previous values.
  ByPoints = squared > 0;
  if (!ByPoints) return false;
  SinA = DY / Length;
  CosA = DX / Length;
  return true;
}

void TCoordSys::InitPoints(const TDPoint& aP1, const TDPoint& aP2) {
  if (!TryInitPoints(aP1, aP2)) throw EGeometryException("Invalid params (TCoordSys.InitPoints)");
}

void TCoordSys::InitAngle(const TDPoint& anOrigin, double anAngle) {
  ByPoints = false;
  P1 = anOrigin;
  Angle = anAngle;
  SinA = std::sin(anAngle);
  CosA = std::cos(anAngle);
}

TDPoint TCoordSys::WorldToLocal(const TDPoint& P) const {
  const double u = P.X - P1.X;
  const double v = P.Y - P1.Y;
  // The offset from P1 is projected on the unit direction and on its left normal. With P1 (0, 0)
  // and P2 (0, 2), the point (1, 1) maps to (1, -1): 1 along the segment and 1 to its right.
  if (ByPoints) return {(DX * u + DY * v) / Length, (DX * v - DY * u) / Length};
  return {CosA * u + SinA * v, CosA * v - SinA * u};
}

TDPoint TCoordSys::LocalToWorld(const TDPoint& P) const {
  if (ByPoints) return {(P.X * DX - P.Y * DY) / Length + P1.X, (P.X * DY + P.Y * DX) / Length + P1.Y};
  return {P.X * CosA - P.Y * SinA + P1.X, P.X * SinA + P.Y * CosA + P1.Y};
}

void TCoordSys::LocalToWorldInPlace(TDPoint& P) const { P = LocalToWorld(P); }

double TCoordSys::LocalX(const TDPoint& P) const { return WorldToLocal(P).X; }

void TAffineTransformOperationaParameters::ToEN(char aDecimalSeparator) {
  OperationNames = {"Empty", "Rotate", "Scaling", "Shear", "Translate"};
  DecimalSeparator = aDecimalSeparator;
  AngleName = "Angle";
  AngleMeasureName = "Rad";
}

void TAffineTransformOperationaParameters::ToRU(char aDecimalSeparator) {
  OperationNames = {"Пусто", "Поворот", "Масштабирование", "Сдвиг", "Смещение"};
  DecimalSeparator = aDecimalSeparator;
  AngleName = "Угол";
  AngleMeasureName = "Радиан";
}

bool AffineParamsHasRotation(const TAffineParameters& A) {
  // Both tests must pass: the angle itself must exceed SamePointEpsilon, and its sine must differ
  // from 0 by more than AffineZeroEpsilon.
  return std::fabs(A.Angle) > SamePointEpsilon && !IsZero(std::sin(A.Angle), AffineZeroEpsilon);
}

bool AffineParamsHasScaling(const TAffineParameters& A) {
  // Either scale differing from 1 counts, so a mirror with a negative ScaleY counts as scaling.
  return !(IsZero(A.ScaleX - 1, AffineZeroEpsilon) && IsZero(A.ScaleY - 1, AffineZeroEpsilon));
}

bool AffineParamsHasShear(const TAffineParameters& A) {
  return !(IsZero(A.ShearX, AffineZeroEpsilon) && IsZero(A.ShearY, AffineZeroEpsilon));
}

bool AffineParamsHasTranslation(const TAffineParameters& A) {
  return !(IsZero(A.TX, AffineZeroEpsilon) && IsZero(A.TY, AffineZeroEpsilon));
}

bool AffineParamsIsIdentity(const TAffineParameters& A) {
  return !AffineParamsHasRotation(A) && !AffineParamsHasScaling(A) && !AffineParamsHasShear(A) &&
         !AffineParamsHasTranslation(A);
}

void AffineParamsToStrings(const TAffineParameters& A, std::vector<std::string>& aList, const std::string& aCaption,
                           const TAffineTransformOperationaParameters& aNames) {
  // Lines are appended to aList, which is not cleared first.
  if (!aCaption.empty()) aList.push_back(aCaption);
  if (AffineParamsIsIdentity(A)) {
    aList.push_back(aNames.OperationNames[toNone]);
    return;
  }
  const char sep = aNames.DecimalSeparator;
  auto pair = [&](TAffineTransformOperation anOperation, double aX, double aY) {
    aList.push_back(
        Format("%s X=%s Y=%s", {aNames.OperationNames[anOperation], FixedText18(aX, sep), FixedText18(aY, sep)}));
  };
  // Lines follow a fixed order (rotation, scaling, shear, translation), and each appears only when
  // present.
  if (AffineParamsHasRotation(A))
    aList.push_back(Format("%s %s=%s %s", {aNames.OperationNames[toRotate], aNames.AngleName,
                                           FixedText18(A.Angle, sep), aNames.AngleMeasureName}));
  if (AffineParamsHasScaling(A)) pair(toScaling, A.ScaleX, A.ScaleY);
  if (AffineParamsHasShear(A)) pair(toShear, A.ShearX, A.ShearY);
  if (AffineParamsHasTranslation(A)) pair(toTranslate, A.TX, A.TY);
}

std::string AffineParamsText(const TAffineParameters& A, const TAffineTransformOperationaParameters& aNames) {
  std::vector<std::string> lines;
  AffineParamsToStrings(A, lines, "", aNames);
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

std::string AffineParamsToText(const TAffineParameters& A) {
  TAffineTransformOperationaParameters names;
  names.ToEN('.');
  return AffineParamsText(A, names);
}
