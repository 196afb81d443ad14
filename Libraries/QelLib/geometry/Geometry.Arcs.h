#pragma once
// Straight and circular-arc edges given by a convexity (tan of a quarter of the signed sweep, stored on
// the edge's end vertex): circle, sweep, extreme points, length, area term, distances, nearest points.

#include "Libraries/QelLib/geometry/Geometry.h"

struct TDCircle {
  TDPoint Center;
  double Radius;
};

// Edges
TDEdge DEdgeMake(const TDPoint& P1, const TDPoint& P2, double aConvexity);
TDEdge DEdgeMakeStraight(const TDPoint& P1, const TDPoint& P2);
// Sets the end points and keeps the convexity.
void DEdgeSetPoints(TDEdge& E, const TDPoint& P1, const TDPoint& P2);
void DEdgeCopy(TDEdge& aDst, const TDEdge& aSrc);
// Centre, sweep and radius are filled for an arc with distinct end points, else 0.
TDExtEdge MakeExtEdge(const TDPoint& P1, const TDPoint& P2, double aConvexity);
TDExtEdge ExtEdgeFromEdge(const TDEdge& E);
TDExtEdge ExtEdgeMake(const TDEdge& E, const TDPoint& aCenter, double aSweep, double aRadius);
TDExtEdge ExtEdgeMake(const TDPoint& P1, const TDPoint& P2, double aConvexity, const TDPoint& aCenter, double aSweep,
                      double aRadius);

bool EdgeIsStraight(const TDEdge& E);
bool EdgeIsArc(const TDEdge& E);
bool EdgeEndsSame(const TDEdge& E);
bool ExtEdgeIsArc(const TDExtEdge& E, double aTolerance);
bool EdgeIsHorizontal(const TDEdge& E, double aTolerance);
// The edge (including the height of an arc over its chord) fits within aTolerance.
bool EdgeIsPointLike(const TDEdge& E, double aTolerance);

// Circles
TDCircle DCircleMake(const TDPoint& aCenter, double aRadius);
bool CircleIsTiny(const TDCircle& C, double aTolerance);
bool CirclesSame(const TDCircle& C1, const TDCircle& C2, double aTolerance);
TDPoint CirclePoint(const TDCircle& C, double anAngle);

// Arc parameters. EdgeCircle and EdgeArcParams leave their outputs untouched and return False for a
// straight edge or coincident end points.
bool EdgeCircle(const TDEdge& E, TDCircle& aCircle);
bool EdgeArcParams(const TDEdge& E, TDCircle& aCircle, double& aSweep);
// Signed sweep about aCenter, refolded when its size disagrees with the convexity.
double ArcSweep(const TDPoint& P1, const TDPoint& P2, const TDPoint& aCenter, double aConvexity);
bool ArcFromBulge(const TDPoint& P1, const TDPoint& P2, double aConvexity, TDPoint& aCenter, double& aSweep);
// Convexity of the arc from P1 to P2 about a centre on the chord's bisector.
double ConvexityByCenter(const TDPoint& P1, const TDPoint& aCenter, const TDPoint& P2, bool aClockwise);
// Circle through three points and the signed sweep from P1 to P3 through P2; False when collinear.
bool ArcBy3Points(const TDPoint& P1, const TDPoint& P2, const TDPoint& P3, TDPoint& aCenter, double& aSweep);
// True with 0 when two points coincide; False with 0 when collinear.
bool ArcConvexityBy3Points(const TDPoint& aStart, const TDPoint& aMiddle, const TDPoint& anEnd, double& aConvexity);
TDEdge CircleArcEdge(const TDCircle& C, bool aClockwise, double anAngle1, double anAngle2);
// The piece of E between two of its points P and Q.
TDExtEdge ExtEdgeSubEdge(const TDPoint& P, const TDPoint& Q, const TDExtEdge& E);
// The direction of aPoint from the centre lies in the arc's range widened by aTolerance/radius.
// A sweep of exactly 0 raises EGeometryException "arc: delta = 0".
bool PointInSweep(double aTolerance, const TDCircle& aCircle, const TDPoint& anArcStart, const TDPoint& aPoint,
                  double aSweep);

// Measures
double EdgeLength(const TDExtEdge& E);
// Summed over a closed ring: its signed area, negative for a counter-clockwise ring.
double EdgeAreaTerm(const TDExtEdge& E);
TDPoint ExtEdgeMidPoint(const TDExtEdge& E, double aTolerance);
// End points plus the extreme points of an arc at 0, 90, 180 and 270 degrees that lie on it.
TDRect ExtEdgeBounds(const TDExtEdge& E);
// Order (-1, 0, 1) of two points of the edge along it from P1.
int CompareAlongEdge(const TDPoint& P, const TDPoint& Q, const TDExtEdge& E);

// Distances and nearest points
double DistanceToSegment(const TDPoint& X, const TDPoint& A, const TDPoint& B);
double DistanceToCircle(const TDPoint& X, const TDPoint& aCenter, double aRadius);
double DistanceToEdge(const TDPoint& X, const TDPoint& A, const TDPoint& B, double aConvexity);
TDPoint NearestPointOnSegment(const TDPoint& X, const TDPoint& A, const TDPoint& B);
// X must differ from the centre.
TDPoint NearestPointOnCircle(const TDPoint& X, const TDPoint& aCenter, double aRadius);
TDPoint NearestPointOnEdge(const TDPoint& X, const TDPoint& A, const TDPoint& B, double aConvexity);
