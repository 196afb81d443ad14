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

// An affine projection built from elementary operations, each acting after those before it. An
// operation that makes the direct matrix singular keeps the inverse it had.
class TMatrixProjection : public TProjection {
public:
  TMatrixProjection() { Clear(); }

  // Back to the identity.
  void Clear();
  TRef<TProjection> Clone() const override;
  // The scale along X when it equals the one along Y, else the square root of their product.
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
  // The projection becomes aMatrix; its scale is (a11, a22).
  void Assign(const TTransformMatrix& aMatrix);

  // The scale becomes |aX| and |aY| times the one before; the other operations keep it, but for
  // AddMatrix, which takes (a11, a22) of the new matrix.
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
  const TDPoint& DirectScale() const { return FDirectScale; }

private:
  // Makes aDirect the direct matrix with its inverse (kept as it was when aDirect is singular) and
  // mirror flag.
  void SetDirect(const TTransformMatrix& aDirect);
  void Append(const TTransformMatrix& anOperation);

  TTransformMatrix FDirect;
  TTransformMatrix FBackward;
  TDPoint FDirectScale;
  int FUpdateCount = 0;
  bool FYMirror;
  TNotifyEvent FOnChange;
};
