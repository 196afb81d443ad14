/*
 * Implements the transformations that need no provider. The identity and the X/Y exchange clear
 * the error text and report success. The affine one checks its matrix could be inverted, then
 * carries X and Y through the forward or backward matrix. The chain copies its input, passes the
 * copy through each item and writes it back only when every item succeeded. Under a matrix, a
 * rectangle becomes the bounds of its four carried corners.
 */
#include "Libraries/CoordinateSystems/CoordinateSystemStdTransformers.h"

#include <algorithm>

namespace {

const char* const kSingularMatrixError = "Ошибка аффинного преобразования. Задана вырожденная матрица";

// The bounding rectangle (Z = 0) of the four corners of aRect carried by aMatrix.
TCSRect TransformRectCorners(const TTransformMatrix& aMatrix, const TCSRect& aRect) {
  // All four corners are needed because a rotation or mirroring can make any corner an extreme;
  // e.g. a matrix taking (x, y) to (-y, x) carries (0,0)-(2,1) to corners (0,0), (-1,2), (-1,0),
  // (0,2), giving bounds (-1,0)-(0,2).
  const TDPoint corners[4] = {
      MatrixTransformPoint(aMatrix, {aRect.P1.X, aRect.P1.Y}),
      MatrixTransformPoint(aMatrix, {aRect.P2.X, aRect.P2.Y}),
      MatrixTransformPoint(aMatrix, {aRect.P1.X, aRect.P2.Y}),
      MatrixTransformPoint(aMatrix, {aRect.P2.X, aRect.P1.Y}),
  };
  // Seeded with the first corner so min and max start from a real value; the result's Z is 0
  // whatever the input's was.
  TCSRect result{{corners[0].X, corners[0].Y, 0}, {corners[0].X, corners[0].Y, 0}};
  for (const TDPoint& corner : corners) {
    result.P1.X = std::min(result.P1.X, corner.X);
    result.P1.Y = std::min(result.P1.Y, corner.Y);
    result.P2.X = std::max(result.P2.X, corner.X);
    result.P2.Y = std::max(result.P2.Y, corner.Y);
  }
  return result;
}

} // namespace

// ---- TIdenticalCoordinateTransformer ----

bool TIdenticalCoordinateTransformer::TryTransformPoints(TCSPointArray&, TCSBooleanArray& aSuccess,
                                                        std::string& anErrorMessage) {
  aSuccess.clear();
  anErrorMessage.clear();
  return true;
}

bool TIdenticalCoordinateTransformer::TryTransformPoint(TCSPoint&, std::string& anErrorMessage) {
  anErrorMessage.clear();
  return true;
}

bool TIdenticalCoordinateTransformer::TryTransformRect(TCSRect&, std::string& anErrorMessage) {
  anErrorMessage.clear();
  return true;
}

bool TIdenticalCoordinateTransformer::TryInverseTransformRect(TCSRect&, std::string& anErrorMessage) {
  anErrorMessage.clear();
  return true;
}

// ---- TAffineCoordinateSystemTransformer ----

TAffineCoordinateSystemTransformer::TAffineCoordinateSystemTransformer(const TTransformMatrix& aMatrix)
    : TCoordinateTransformation(nullptr, nullptr) {
  SetMatrix(aMatrix);
}

TAffineCoordinateSystemTransformer::TAffineCoordinateSystemTransformer(const TCoordinateReferenceDef& aSource,
                                                                       const TCoordinateReferenceDef& aTarget,
                                                                       const TTransformMatrix& aMatrix)
    : TCoordinateTransformation(aSource, aTarget) {
  SetMatrix(aMatrix);
}

void TAffineCoordinateSystemTransformer::SetMatrix(const TTransformMatrix& aMatrix) {
  FMatrix = aMatrix;
  // The inverse is computed once here; if it cannot be, every later operation fails through
  // CheckMatrix, even forward ones that do not use it.
  FSingularMatrix = !MatrixInvert(aMatrix, FBackwardMatrix);
}

bool TAffineCoordinateSystemTransformer::CheckMatrix(std::string& anErrorMessage) const {
  if (!FSingularMatrix) return true;
  anErrorMessage = kSingularMatrixError;
  return false;
}

bool TAffineCoordinateSystemTransformer::TryTransformPoints(TCSPointArray& aPoints, TCSBooleanArray& aSuccess,
                                                           std::string& anErrorMessage) {
  aSuccess.clear();
  anErrorMessage.clear();
  // A singular matrix fails before any point is touched, so the points stay as given; aSuccess
  // stays empty either way.
  if (!CheckMatrix(anErrorMessage)) return false;
  for (TCSPoint& point : aPoints)
    MatrixTransformXY(FMatrix, point.X, point.Y);
  return true;
}

bool TAffineCoordinateSystemTransformer::TryTransformPoint(TCSPoint& aPoint, std::string& anErrorMessage) {
  anErrorMessage.clear();
  if (!CheckMatrix(anErrorMessage)) return false;
  MatrixTransformXY(FMatrix, aPoint.X, aPoint.Y);
  return true;
}

bool TAffineCoordinateSystemTransformer::TryTransformRect(TCSRect& aRect, std::string& anErrorMessage) {
  anErrorMessage.clear();
  if (!CheckMatrix(anErrorMessage)) return false;
  aRect = TransformRectCorners(FMatrix, aRect);
  return true;
}

bool TAffineCoordinateSystemTransformer::TryInverseTransformRect(TCSRect& aRect, std::string& anErrorMessage) {
  anErrorMessage.clear();
  if (!CheckMatrix(anErrorMessage)) return false;
  aRect = TransformRectCorners(FBackwardMatrix, aRect);
  return true;
}

// ---- TCompositeCoordinateTransformer ----

TCompositeCoordinateTransformer::TCompositeCoordinateTransformer(const TCoordinateReferenceDef& aSource,
                                                                 const TCoordinateReferenceDef& aTarget)
    : TCoordinateTransformation(aSource, aTarget) {}

TCompositeCoordinateTransformer::TCompositeCoordinateTransformer(TCoordinateReference* aSource,
                                                                 TCoordinateReference* aTarget)
    : TCoordinateTransformation(aSource, aTarget) {}

void TCompositeCoordinateTransformer::AddTransformation(TCoordinateTransformation* aCoordinateTransformation) {
  FTransformations.Add(aCoordinateTransformation);
}

bool TCompositeCoordinateTransformer::TryTransformPoints(TCSPointArray& aPoints, TCSBooleanArray& aSuccess,
                                                        std::string& anErrorMessage) {
  aSuccess.clear();
  anErrorMessage.clear();
  if (aPoints.empty()) return true;
  // Works on a copy so a failing item leaves aPoints unchanged; an empty array returns without
  // calling any item.
  TCSPointArray points = aPoints;
  for (TCoordinateTransformation* item : FTransformations) {
    // Each item's flags and message replace the previous item's, so after a failure they are the
    // failing item's.
    aSuccess.clear();
    anErrorMessage.clear();
    if (!item->TryTransformPoints(points, aSuccess, anErrorMessage)) return false;
  }
  aPoints = std::move(points);
  return true;
}

bool TCompositeCoordinateTransformer::TryTransformPoint(TCSPoint& aPoint, std::string& anErrorMessage) {
  anErrorMessage.clear();
  // The point and rectangle forms call item overloads without a message, so a failing item's text
  // never reaches anErrorMessage, which stays empty.
  TCSPoint point = aPoint;
  for (TCoordinateTransformation* item : FTransformations)
    if (!item->TryTransformPoint(point)) return false;
  aPoint = point;
  return true;
}

bool TCompositeCoordinateTransformer::TryTransformRect(TCSRect& aRect, std::string& anErrorMessage) {
  anErrorMessage.clear();
  TCSRect rect = aRect;
  for (TCoordinateTransformation* item : FTransformations)
    if (!item->TryTransformRect(rect)) return false;
  aRect = rect;
  return true;
}

bool TCompositeCoordinateTransformer::TryInverseTransformRect(TCSRect& aRect, std::string& anErrorMessage) {
  anErrorMessage.clear();
  TCSRect rect = aRect;
  // Items run from last to first because the inverse of A then B is B's inverse, then A's.
  for (int32_t i = FTransformations.Count() - 1; i >= 0; --i)
    if (!FTransformations.Items(i)->TryInverseTransformRect(rect)) return false;
  aRect = rect;
  return true;
}

// ---- TInverseXYCoordinateTransformer ----

bool TInverseXYCoordinateTransformer::TryTransformPoints(TCSPointArray& aPoints, TCSBooleanArray& aSuccess,
                                                        std::string& anErrorMessage) {
  aSuccess.clear();
  anErrorMessage.clear();
  // No point can fail here, so aSuccess is left empty.
  for (TCSPoint& point : aPoints)
    point = point.InverseXY();
  return true;
}

bool TInverseXYCoordinateTransformer::TryTransformPoint(TCSPoint& aPoint, std::string& anErrorMessage) {
  anErrorMessage.clear();
  aPoint = aPoint.InverseXY();
  return true;
}

bool TInverseXYCoordinateTransformer::TryTransformRect(TCSRect& aRect, std::string& anErrorMessage) {
  anErrorMessage.clear();
  aRect = aRect.InverseXY();
  return true;
}

bool TInverseXYCoordinateTransformer::TryInverseTransformRect(TCSRect& aRect, std::string& anErrorMessage) {
  // Exchanging X and Y twice restores the input, so the inverse is the forward operation.
  return TryTransformRect(aRect, anErrorMessage);
}
