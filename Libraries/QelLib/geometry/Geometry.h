#pragma once
// Plane primitives of the geometry library: point, rectangle and vertex records, the tolerances and
// which comparison uses which, direction angles, a small vector toolbox and angles as degree texts.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"

// Points closer than this in both coordinates are the same point (also rectangles, affine rotation test).
constexpr double SamePointEpsilon = 1e-12;
// An edge whose convexity is not above this in magnitude is straight.
constexpr double StraightConvexityEpsilon = 1e-10;
// Smallest intersection tolerance, default contour comparison, topology and hole detection.
constexpr double GeometryEpsilon = 1e-8;
// Zero test of decomposed affine parameters.
constexpr double AffineZeroEpsilon = 1e-15;
// Segments shorter than this get a scaled direction vector in a local frame; convexities up to this
// take the alternative centre formula.
constexpr double ShortLengthEpsilon = 0.01;
// A full turn.
constexpr double Pi2 = 6.283185307179586477;

struct TDPoint {
  double X;
  double Y;
};

using TDPointDynArray = std::vector<TDPoint>;

// Normalised when X1 <= X2 and Y1 <= Y2; all four NaN is the empty rectangle.
struct TDRect {
  double X1;
  double Y1;
  double X2;
  double Y2;
};

// A rectangle that may be absent.
struct TDNullableRect {
  TDRect Rect;
  bool HasRect;
};

// The convexity belongs to the edge that ends at this vertex.
struct TDVertex {
  double X;
  double Y;
  double Convexity;
};

// An edge from P1 to P2, straight or a circular arc given by its convexity.
struct TDEdge {
  TDPoint P1;
  TDPoint P2;
  double Convexity;
};

// An edge with its arc parameters, computed once.
struct TDExtEdge : TDEdge {
  TDPoint Center;
  double Sweep;
  double Radius;
};

static_assert(sizeof(TDPoint) == 16 && sizeof(TDVertex) == 24, "vertex records are read from raw memory");

QEL_DECLARE_EXCEPTION(EGeometryException, Exception);

enum TAngleFormat : uint8_t { afDegree360, afDegree180 };
enum TLinePointRelation : uint8_t { lprLeft, lprRight, lprContains };

// Plain holder of one point; base of the vertex classes of the topology code.
class TPointClass : public TObject {
public:
  explicit TPointClass(const TDPoint& aPoint) : FPoint(aPoint) {}
  const TDPoint& Point() const { return FPoint; }
  void SetPoint(const TDPoint& aPoint) { FPoint = aPoint; }

protected:
  TDPoint FPoint;
};

// Vector operations on points.
class TVector {
public:
  TVector() = delete;
  // Cross product of p1->p2 and p1->p3.
  static double Cross(const TDPoint& p1, const TDPoint& p2, const TDPoint& p3);
  static double Dot(const TDPoint& p1, const TDPoint& p2);
  static double Module(const TDPoint& p);
  // Cosine of the angle between two vectors; 0 when the product of their lengths is below anEpsilon.
  static double Cosf(const TDPoint& p1, const TDPoint& p2, double anEpsilon);
  static TDPoint Vector(const TDPoint& p1, const TDPoint& p2);
};

// Points
TDPoint DPointMake(double X, double Y);
void DPointSet(TDPoint& P, double X, double Y);
void DPointCopy(TDPoint& aDst, const TDPoint& aSrc);
TDPoint DPointMidPoint(const TDPoint& P, const TDPoint& Q);
bool SamePoint(const TDPoint& P, const TDPoint& Q);
// Per coordinate, not Euclidean.
bool SamePointTol(const TDPoint& P, const TDPoint& Q, double aTolerance);
double PointDistance(const TDPoint& P, const TDPoint& Q);
// Exact equality of coordinates and convexity.
bool SameVertex(const TDVertex& V, const TDVertex& W);
// Direction of P1->P2 in [0, 2pi).
double SegmentAngle(const TDPoint& P1, const TDPoint& P2);
// anAngle (or anAngle +- 2pi) lies in the closed range from aStart over aSweep (either sign).
bool AngleInSweep(double aStart, double aSweep, double anAngle);
int ComparePointsByX(const TDPoint& P, const TDPoint& Q);
int ComparePointsByY(const TDPoint& P, const TDPoint& Q);
double NormalizeTolerance(double x);

// Rectangles
TDRect DRectMake(double X1, double Y1, double X2, double Y2);
void DRectSet(TDRect& R, double X1, double Y1, double X2, double Y2);
TDRect DRectOfTwoPoints(const TDPoint& P, const TDPoint& Q);
TDRect DRectOfPoint(const TDPoint& P);
// The empty rectangle for no points.
TDRect DRectOfPoints(const TDPointDynArray& aPoints);
void DRectNormalize(TDRect& R);
void DRectClear(TDRect& R);
bool DRectIsEmpty(const TDRect& R);
// Union that treats the empty rectangle as neutral.
void DRectUnion(TDRect& R, const TDRect& S);
TDRect DRectUnionOf(const TDRect& R, const TDRect& S);
// Plain min/max union: a NaN field of R takes S's value, a NaN field of S makes R's field NaN.
void DRectExtend(TDRect& R, const TDRect& S);
void DRectMerge(TDRect& R, const TDRect& S);
void DRectIncludePoint(TDRect& R, const TDPoint& P);
TDPoint DRectCenter(const TDRect& R);
TDPoint DRectTopLeft(const TDRect& R);     // (X1, Y2)
TDPoint DRectBottomRight(const TDRect& R); // (X2, Y1)
TDPoint DRectTopRight(const TDRect& R);    // (X2, Y2)
TDPoint DRectBottomLeft(const TDRect& R);  // (X1, Y1)
void DRectOffset(TDRect& R, double dX, double dY);
void DRectInflate(TDRect& R, double dX, double dY);
bool DRectContainsPoint(const TDRect& R, const TDPoint& P);
// Touching counts.
bool DRectIntersects(const TDRect& R, const TDRect& S);
bool DRectContainsRect(const TDRect& R, const TDRect& S);
bool DRectEquals(const TDRect& R, const TDRect& S);
bool DRectSame(const TDRect& R, const TDRect& S);
void DNullableRectClear(TDNullableRect& N);
void DNullableRectSet(TDNullableRect& N, const TDRect& R);

// Angles as degrees, minutes and seconds ("°" is the UTF-8 degree sign).
std::string AngleToStr(double aValue, TAngleFormat aFormat, bool aFixedWidth);
// Reads "[-]D°M'S\"" or "D M S" (blanks as markers) into radians; raises EGeometryException
// "Некорректное значение угла".
double StrToAngle(const std::string& aText);
