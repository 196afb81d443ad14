#pragma once
// Affine matrices, coordinate spaces (a matrix with its inverse and scales), orthonormal local frames on
// a segment or at an angle, and the decomposition of a matrix into readable parameters.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Libraries/QelLib/geometry/Geometry.h"

// 2x3 affine matrix: X = a11*x + a12*y + tx, Y = a21*x + a22*y + ty.
struct TTransformMatrixBase {
  double a11;
  double a12;
  double a21;
  double a22;
  double tx;
  double ty;
};

using TTransformMatrix = TTransformMatrixBase;

// A matrix (world to target) kept with its inverse, the scale of each axis and the mirrored flag.
struct TCoordSpace {
  TTransformMatrix Matrix;
  TTransformMatrix InverseMatrix;
  double ScaleX;
  double ScaleY;
  bool Mirrored;
};

// Orthonormal local frame: on a segment (origin P1, X axis towards P2, Y axis to its left) or at an angle.
struct TCoordSys {
  double Length = 0;
  bool ByPoints = false;
  double DX = 0;
  double DY = 0;
  TDPoint P1{0, 0};
  TDPoint P2{0, 0};
  double Angle = 0;
  double SinA = 0;
  double CosA = 1;

  // Raises EGeometryException "Invalid params (TCoordSys.InitPoints)" for coincident points.
  void InitPoints(const TDPoint& aP1, const TDPoint& aP2);
  bool TryInitPoints(const TDPoint& aP1, const TDPoint& aP2);
  void InitAngle(const TDPoint& anOrigin, double anAngle);
  TDPoint WorldToLocal(const TDPoint& P) const;
  TDPoint LocalToWorld(const TDPoint& P) const;
  void LocalToWorldInPlace(TDPoint& P) const;
  // First local coordinate only; LocalX(P2) of a frame on a segment is the segment's length.
  double LocalX(const TDPoint& P) const;
};

// A matrix split into shear, scale, rotation (radians) and translation.
struct TAffineParameters {
  double ShearX;
  double ShearY;
  double ScaleX;
  double ScaleY;
  double Angle;
  double TX;
  double TY;
};

enum TAffineTransformOperation : uint8_t { toNone, toRotate, toScaling, toShear, toTranslate };

using TAffineTransformOperationNames = std::array<std::string, 5>;

// Words and decimal separator of the affine parameter text.
struct TAffineTransformOperationaParameters {
  TAffineTransformOperationNames OperationNames;
  char DecimalSeparator = '.';
  std::string AngleName;
  std::string AngleMeasureName;

  void ToEN(char aDecimalSeparator);
  void ToRU(char aDecimalSeparator);
};

// Matrices
void MatrixIdentity(TTransformMatrix& M);
void MatrixAssign(TTransformMatrix& aDst, const TTransformMatrix& aSrc);
double MatrixDeterminant(const TTransformMatrix& M);
// R applies A first, then B. R may be A or B.
void MatrixMultiply(const TTransformMatrix& A, const TTransformMatrix& B, TTransformMatrix& R);
// False, with aInverse untouched, when the determinant is exactly 0.
bool MatrixInvert(const TTransformMatrix& M, TTransformMatrix& aInverse);
// Every element differs by at most aTolerance (0 means 1e-16).
bool MatrixSameValue(const TTransformMatrix& A, const TTransformMatrix& B, double aTolerance);
TDPoint MatrixTransformPoint(const TTransformMatrix& M, const TDPoint& P);
void MatrixTransformXY(const TTransformMatrix& M, double& X, double& Y);
// False for a matrix whose first row is zero or whose parameters cannot be computed.
bool MatrixDecompose(const TTransformMatrix& M, TAffineParameters& aParams);

// Coordinate spaces; every operation acts after what the space already holds.
void CoordSpaceInit(TCoordSpace& S);
void CoordSpaceScale(TCoordSpace& S, double aX, double aY);
void CoordSpaceTranslate(TCoordSpace& S, double dX, double dY);
void CoordSpaceRotate(TCoordSpace& S, double anAngle);
void CoordSpaceShear(TCoordSpace& S, double aFirst, double aSecond);
// Recomputes the inverse (kept when singular), scales and mirrored flag from the matrix.
void CoordSpaceUpdate(TCoordSpace& S);
TDPoint CoordSpaceTransformPoint(const TCoordSpace& S, const TDPoint& P);
TDRect CoordSpaceTransformRect(const TCoordSpace& S, const TDRect& R);
TTransformMatrix CoordSpaceMatrix(const TCoordSpace& S);

// Affine parameter text
bool AffineParamsHasRotation(const TAffineParameters& A);
bool AffineParamsHasScaling(const TAffineParameters& A);
bool AffineParamsHasShear(const TAffineParameters& A);
bool AffineParamsHasTranslation(const TAffineParameters& A);
bool AffineParamsIsIdentity(const TAffineParameters& A);
// Appends the caption (when not empty), then one line per operation present, or the "no operation" name.
void AffineParamsToStrings(const TAffineParameters& A, std::vector<std::string>& aList, const std::string& aCaption,
                           const TAffineTransformOperationaParameters& aNames);
// The lines without caption joined with line feeds.
std::string AffineParamsText(const TAffineParameters& A, const TAffineTransformOperationaParameters& aNames);
std::string AffineParamsToText(const TAffineParameters& A);
