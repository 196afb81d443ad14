#pragma once
// Transformations that need no provider: the identity, an affine matrix, a chain of transformations and
// the exchange of X and Y.

#include "Libraries/CoordinateSystems/CoordinateSystems.h"
#include "Libraries/QelLib/geometry/Geometry.Affine.h"

// Leaves every coordinate as it is; always succeeds.
class TIdenticalCoordinateTransformer : public TCoordinateTransformation {
public:
  using TCoordinateTransformation::TCoordinateTransformation;
  using TCoordinateTransformation::TryInverseTransformRect;
  using TCoordinateTransformation::TryTransformPoint;
  using TCoordinateTransformation::TryTransformPoints;
  using TCoordinateTransformation::TryTransformRect;

  bool TryTransformPoints(TCSPointArray& aPoints, TCSBooleanArray& aSuccess, std::string& anErrorMessage) override;
  bool TryTransformPoint(TCSPoint& aPoint, std::string& anErrorMessage) override;
  bool TryTransformRect(TCSRect& aRect, std::string& anErrorMessage) override;
  bool TryInverseTransformRect(TCSRect& aRect, std::string& anErrorMessage) override;
};

// Applies an affine matrix to X and Y (Z is kept); rectangles become the bounding rectangle of their four
// transformed corners. A singular matrix fails every operation.
class TAffineCoordinateSystemTransformer : public TCoordinateTransformation {
public:
  using TCoordinateTransformation::TryInverseTransformRect;
  using TCoordinateTransformation::TryTransformPoint;
  using TCoordinateTransformation::TryTransformPoints;
  using TCoordinateTransformation::TryTransformRect;

  // Without source and target.
  explicit TAffineCoordinateSystemTransformer(const TTransformMatrix& aMatrix);
  TAffineCoordinateSystemTransformer(const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget,
                                     const TTransformMatrix& aMatrix);

  const TTransformMatrix& Matrix() const { return FMatrix; }
  const TTransformMatrix& BackwardMatrix() const { return FBackwardMatrix; }
  bool SingularMatrix() const { return FSingularMatrix; }
  // Stores the matrix and its inverse; singular when it cannot be inverted.
  void SetMatrix(const TTransformMatrix& aMatrix);

  bool TryTransformPoints(TCSPointArray& aPoints, TCSBooleanArray& aSuccess, std::string& anErrorMessage) override;
  bool TryTransformPoint(TCSPoint& aPoint, std::string& anErrorMessage) override;
  bool TryTransformRect(TCSRect& aRect, std::string& anErrorMessage) override;
  bool TryInverseTransformRect(TCSRect& aRect, std::string& anErrorMessage) override;

private:
  bool CheckMatrix(std::string& anErrorMessage) const;

  TTransformMatrix FMatrix{};
  TTransformMatrix FBackwardMatrix{};
  bool FSingularMatrix = true;
};

// Runs its transformations in list order (the inverse from the last to the first); the first failure
// stops the chain and leaves the coordinates as they were.
class TCompositeCoordinateTransformer : public TCoordinateTransformation {
public:
  using TCoordinateTransformation::TryInverseTransformRect;
  using TCoordinateTransformation::TryTransformPoint;
  using TCoordinateTransformation::TryTransformPoints;
  using TCoordinateTransformation::TryTransformRect;

  TCompositeCoordinateTransformer(const TCoordinateReferenceDef& aSource, const TCoordinateReferenceDef& aTarget);
  TCompositeCoordinateTransformer(TCoordinateReference* aSource, TCoordinateReference* aTarget);

  // Appends an item; the chain holds a reference to it.
  void AddTransformation(TCoordinateTransformation* aCoordinateTransformation);
  const TCoordinateTransformationList& Transformations() const { return FTransformations; }

  bool TryTransformPoints(TCSPointArray& aPoints, TCSBooleanArray& aSuccess, std::string& anErrorMessage) override;
  bool TryTransformPoint(TCSPoint& aPoint, std::string& anErrorMessage) override;
  bool TryTransformRect(TCSRect& aRect, std::string& anErrorMessage) override;
  bool TryInverseTransformRect(TCSRect& aRect, std::string& anErrorMessage) override;

private:
  TCoordinateTransformationList FTransformations{false};
};

// Exchanges X and Y (Z is kept); rectangles are normalised afterwards. Its own inverse; always succeeds.
class TInverseXYCoordinateTransformer : public TCoordinateTransformation {
public:
  using TCoordinateTransformation::TCoordinateTransformation;
  using TCoordinateTransformation::TryInverseTransformRect;
  using TCoordinateTransformation::TryTransformPoint;
  using TCoordinateTransformation::TryTransformPoints;
  using TCoordinateTransformation::TryTransformRect;

  bool TryTransformPoints(TCSPointArray& aPoints, TCSBooleanArray& aSuccess, std::string& anErrorMessage) override;
  bool TryTransformPoint(TCSPoint& aPoint, std::string& anErrorMessage) override;
  bool TryTransformRect(TCSRect& aRect, std::string& anErrorMessage) override;
  bool TryInverseTransformRect(TCSRect& aRect, std::string& anErrorMessage) override;
};
