/*
 * Maps rectangles and contours through a projection's point functions, and implements a matrix
 * projection that keeps a direct matrix, its inverse, a mirror flag and an axis scale. Every
 * change to the direct matrix goes through SetDirect, which recomputes the inverse and the mirror
 * flag. BeginUpdate and EndUpdate count nesting, so a compound change fires the change handler
 * once, when the outermost EndUpdate brings the count back to zero.
 */
#include "Libraries/CoordinateSystems/Projections.h"

#include <cmath>

#include "Libraries/QelLib/geometry/Complex.h"

namespace {

TTransformMatrix MakeMatrix(double a11, double a12, double a21, double a22, double tx, double ty) {
  return TTransformMatrix{a11, a12, a21, a22, tx, ty};
}

// The result is the box around the four mapped corners; an empty input is returned unchanged
// rather than mapped.
template <class TMap> TDRect CornerBounds(const TDRect& aBounds, TMap&& aMap) {
  if (DRectIsEmpty(aBounds)) return aBounds;
  TDRect r = DRectOfPoint(aMap(TDPoint{aBounds.X1, aBounds.Y1}));
  DRectIncludePoint(r, aMap(TDPoint{aBounds.X1, aBounds.Y2}));
  DRectIncludePoint(r, aMap(TDPoint{aBounds.X2, aBounds.Y1}));
  DRectIncludePoint(r, aMap(TDPoint{aBounds.X2, aBounds.Y2}));
  return r;
}

template <class TMap> void MapContour(TComplexContour& aContour, bool aMirror, TMap&& aMap) {
  aContour.BeginUpdate();
  try {
    const int32_t count = aContour.CommandCount();
    for (int32_t i = 0; i < count; ++i) {
      const TCommandType type = aContour.GetCommandType(i);
      // Only commands that carry a point are mapped.
      if (type == ctMoveTo || type == ctLineTo || type == ctArcTo)
        aContour.SetPoint(i, aMap(aContour.GetCommandPoint(i)));
    }
    // A mirroring projection reverses the turning direction of arcs, so each nonzero convexity is
    // negated to keep the arcs bulging the same way.
    if (aMirror && aContour.HasArcs()) {
      for (int32_t i = 0; i < count; ++i) {
        const TContourCommand command = aContour.GetCom(i);
        if ((command.CommandType == ctArcTo || command.CommandType == ctCloseByArc) && command.Convexity != 0)
          aContour.SetConvexity(i, -command.Convexity);
      }
    }
  } catch (...) {
    aContour.EndUpdate();
    throw;
  }
  aContour.EndUpdate();
}

} // namespace

TDRect TProjection::ProjectBounds(const TDRect& aBounds) const {
  return CornerBounds(aBounds, [this](const TDPoint& P) { return ProjectPoint(P); });
}

TDRect TProjection::UnProjectBounds(const TDRect& aBounds) const {
  return CornerBounds(aBounds, [this](const TDPoint& P) { return UnProjectPoint(P); });
}

void TProjection::ProjectContour(TComplexContour& aContour) const {
  MapContour(aContour, GetYMirror(), [this](const TDPoint& P) { return ProjectPoint(P); });
}

void TProjection::UnProjectContour(TComplexContour& aContour) const {
  MapContour(aContour, GetYMirror(), [this](const TDPoint& P) { return UnProjectPoint(P); });
}

void TMatrixProjection::Clear() {
  FDirectScale = TDPoint{1, 1};
  MatrixIdentity(FDirect);
  MatrixIdentity(FBackward);
  FYMirror = false;
}

// FOnChange and the update count are not copied, so the clone starts with no handler.
TRef<TProjection> TMatrixProjection::Clone() const {
  TRef<TMatrixProjection> result = MakeRef<TMatrixProjection>();
  result->Assign(*this);
  return result;
}

double TMatrixProjection::GetZoomScale() const {
  // Equal scales are returned directly; unequal ones give their geometric mean, for example (4, 1)
  // gives 2.
  return FDirectScale.X == FDirectScale.Y ? FDirectScale.X : std::sqrt(FDirectScale.X * FDirectScale.Y);
}

TDPoint TMatrixProjection::ProjectPoint(const TDPoint& aP) const { return MatrixTransformPoint(FDirect, aP); }

TDPoint TMatrixProjection::UnProjectPoint(const TDPoint& aP) const { return MatrixTransformPoint(FBackward, aP); }

void TMatrixProjection::BeginUpdate() { ++FUpdateCount; }

void TMatrixProjection::EndUpdate() {
  --FUpdateCount;
  // The handler fires only when the outermost update ends; nested calls from AddScaling or
  // AddMatrix add to the count and fire nothing.
  if (FUpdateCount == 0 && FOnChange) FOnChange(this);
}

bool TMatrixProjection::IsEquals(const TMatrixProjection& aProjection) const {
  // Only the direct matrix is compared, with 0 passed as the tolerance; the scale and the mirror
  // flag are not compared.
  return MatrixSameValue(FDirect, aProjection.FDirect, 0);
}

// Copies the fields directly, with no update bracket, so no change is signalled.
void TMatrixProjection::Assign(const TMatrixProjection& aMatrixProjection) {
  FDirectScale = aMatrixProjection.FDirectScale;
  FDirect = aMatrixProjection.FDirect;
  FBackward = aMatrixProjection.FBackward;
  FYMirror = aMatrixProjection.FYMirror;
}

void TMatrixProjection::Assign(const TTransformMatrix& aMatrix) {
  BeginUpdate();
  SetDirect(aMatrix);
  // The scale is taken from the diagonal as it stands, so it can be negative and is not the
  // absolute scale AddScaling keeps.
  FDirectScale = TDPoint{FDirect.a11, FDirect.a22};
  EndUpdate();
}

void TMatrixProjection::SetDirect(const TTransformMatrix& aDirect) {
  FDirect = aDirect;
  MatrixInvert(FDirect, FBackward);
  // A negative determinant means the matrix reflects the plane, which is the flag ProjectContour
  // uses to flip arc convexity.
  FYMirror = MatrixDeterminant(FDirect) < 0;
}

void TMatrixProjection::Append(const TTransformMatrix& anOperation) {
  TTransformMatrix direct;
  MatrixMultiply(FDirect, anOperation, direct);
  BeginUpdate();
  SetDirect(direct);
  EndUpdate();
}

void TMatrixProjection::AddScaling(double aX, double aY) {
  BeginUpdate();
  Append(MakeMatrix(aX, 0, 0, aY, 0, 0));
  // The scale accumulates in absolute values; for example, (1, 1) after AddScaling(2, -3) becomes
  // (2, 3).
  FDirectScale = TDPoint{std::fabs(aX * FDirectScale.X), std::fabs(aY * FDirectScale.Y)};
  EndUpdate();
}

void TMatrixProjection::AddTranslation(double aX, double aY) { Append(MakeMatrix(1, 0, 0, 1, aX, aY)); }

void TMatrixProjection::AddRotation(double anAngle) {
  const double c = std::cos(anAngle);
  const double s = std::sin(anAngle);
  Append(MakeMatrix(c, -s, s, c, 0, 0));
}

void TMatrixProjection::AddReflection(bool aX, bool aY) {
  Append(MakeMatrix(aX ? -1 : 1, 0, 0, aY ? -1 : 1, 0, 0));
}

// aY goes into a12 and aX into a21.
void TMatrixProjection::AddShear(double aX, double aY) { Append(MakeMatrix(1, aY, aX, 1, 0, 0)); }

void TMatrixProjection::AddMatrix(const TTransformMatrix& aMatrix) {
  BeginUpdate();
  Append(aMatrix);
  // Like Assign, this overwrites the accumulated scale with the diagonal of the combined matrix.
  FDirectScale = TDPoint{FDirect.a11, FDirect.a22};
  EndUpdate();
}
