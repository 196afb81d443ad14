#pragma once
// Projections of points, rectangles and command-path contours from world coordinates to another plane
// (a view) and back.

#include "Libraries/QelLib/geometry/Geometry.Affine.h"
#include "platform/rtl/RefObjects.h"

class TComplexContour;

// Maps world coordinates to a projected plane and back. A projection that reverses orientation says
// so, because arcs must then turn the other way.
class TProjection : public TRefObject {
public:
  virtual TRef<TProjection> Clone() const = 0;
  virtual double GetZoomScale() const = 0;
  virtual bool GetYMirror() const = 0;
  virtual TDPoint ProjectPoint(const TDPoint& aP) const = 0;
  virtual TDPoint UnProjectPoint(const TDPoint& aP) const = 0;
  // The rectangle of the four projected corners; the empty rectangle stays empty.
  virtual TDRect ProjectBounds(const TDRect& aBounds) const;
  virtual TDRect UnProjectBounds(const TDRect& aBounds) const;
  // Every point command gets its mapped point; under a mirroring projection arcs change their turning
  // direction, so that they keep bulging to the same side of their chords. The contour's update bracket
  // recomputes its arcs at the end, also when mapping fails.
  virtual void ProjectContour(TComplexContour& aContour) const;
  virtual void UnProjectContour(TComplexContour& aContour) const;
};

// An affine projection built from elementary operations, each acting after those before it. Every
// operation keeps the inverse exact: one that would make the projection singular raises
// EGeometryException and changes nothing.
class TMatrixProjection : public TProjection {
public:
  TMatrixProjection() { Clear(); }

  // Back to the identity.
  void Clear();
  TRef<TProjection> Clone() const override;
  // The linear zoom: the square root of the area scale, whatever rotation or mirroring the matrix has.
  double GetZoomScale() const override;
  bool GetYMirror() const override { return FYMirror; }
  TDPoint ProjectPoint(const TDPoint& aP) const override;
  TDPoint UnProjectPoint(const TDPoint& aP) const override;

  // OnChange fires after the outermost EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent anEvent) { FOnChange = std::move(anEvent); }

  // Same direct matrix, element by element within 1e-16.
  bool IsEquals(const TMatrixProjection& aProjection) const;
  void Assign(const TMatrixProjection& aMatrixProjection);
  // The projection becomes aMatrix.
  void Assign(const TTransformMatrix& aMatrix);

  void AddScaling(double aX, double aY);
  void AddTranslation(double aX, double aY);
  // Counter-clockwise, radians.
  void AddRotation(double anAngle);
  // Mirrors X (aX) and/or Y (aY); both together are a half turn.
  void AddReflection(bool aX, bool aY);
  // X' = x + aY * y, Y' = aX * x + y.
  void AddShear(double aX, double aY);
  void AddMatrix(const TTransformMatrix& aMatrix);

  const TTransformMatrix& Direct() const { return FDirect; }
  const TTransformMatrix& Backward() const { return FBackward; }
  // Lengths of the images of the unit X and Y vectors.
  const TDPoint& DirectScale() const { return FDirectScale; }

private:
  // Makes aDirect the projection (inverse, scale, mirror flag) inside one update; raises and keeps the
  // projection as it was when aDirect has no inverse.
  void SetDirect(const TTransformMatrix& aDirect);
  void Append(const TTransformMatrix& anOperation);

  TTransformMatrix FDirect;
  TTransformMatrix FBackward;
  TDPoint FDirectScale;
  int FUpdateCount = 0;
  bool FYMirror;
  TNotifyEvent FOnChange;
};
