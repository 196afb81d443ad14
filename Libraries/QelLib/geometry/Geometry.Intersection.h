#pragma once
// Tolerant intersection of edges: segments, arcs, infinite lines, whole circles and axis-parallel lines
// in every pairing. One context record holds the tolerance and receives the found points and shared
// pieces; shared end points are reported in preference to computed crossings.

#include <cstdint>

#include "Libraries/QelLib/geometry/Geometry.Arcs.h"

// Two points: a segment, or the infinite line through them.
struct TDSegment {
  TDPoint P1;
  TDPoint P2;

  TDSegment() = default;
  TDSegment(const TDPoint& aP1, const TDPoint& aP2) : P1(aP1), P2(aP2) {}
  // The chord of an edge; the convexity is not looked at.
  TDSegment(const TDEdge& anEdge) : P1(anEdge.P1), P2(anEdge.P2) {}
};

enum TIntersectionResult : uint8_t {
  irNone,             // no common point
  irPoint,            // one point, P1
  irTwoPoints,        // two points, P1 and P2
  irArcOverlap,       // one shared arc piece, Overlap1
  irSameCircle,       // the circles are the same, Circle
  irSameLine,         // the infinite lines are the same, Line
  irTouch,            // the two touch in one point, P1
  irSegmentOverlap,   // one shared straight piece, Overlap1
  irTwoArcOverlaps,   // two shared arc pieces, Overlap1 and Overlap2
  irOverlapAndPoints, // shared arc pieces and separate points
};

// Intersection context: the tolerance and the results of the last call. Fields a result does not name
// keep what earlier calls left there.
struct TGeometry {
  // Whether the supporting lines or circles met or touched, before the points were kept to the edges.
  bool HasCrossing = false;
  double Epsilon = GeometryEpsilon;
  TDPoint P1{0, 0};
  TDPoint P2{0, 0};
  TDEdge Overlap1{{0, 0}, {0, 0}, 0};
  TDEdge Overlap2{{0, 0}, {0, 0}, 0};
  TDSegment Line{{0, 0}, {0, 0}};
  TDCircle Circle{{0, 0}, 0};

  // Epsilon := max(anEpsilon, 1e-8).
  void Init(double anEpsilon);
  // Epsilon := anEpsilon as given.
  void InitExact(double anEpsilon);
};

// Point tests, all within the context's Epsilon. The offset from a line is measured along X or Y,
// whichever the line runs less along, not perpendicular.
TLinePointRelation LinePointRelation(const TGeometry& G, const TDSegment& aSegment, const TDPoint& aPoint);
bool PointOnSegment(const TGeometry& G, const TDSegment& aSegment, const TDPoint& aPoint);
// 0 inside, 1 outside, 2 on the circle.
int PointOnCircle(const TGeometry& G, const TDCircle& aCircle, const TDPoint& aPoint);
bool PointNearCircle(const TGeometry& G, const TDCircle& aCircle, const TDPoint& aPoint);
bool PointInSweep(const TGeometry& G, const TDCircle& aCircle, const TDPoint& anArcStart, const TDPoint& aPoint,
                  double aSweep);
bool PointOnEdge(const TGeometry& G, const TDEdge& anEdge, const TDPoint& aPoint);
bool PointOnEdgeTol(const TDEdge& anEdge, const TDPoint& aPoint, double aTolerance);
// For a point known to lie on the edge's circle: in its sweep, or near one of its ends.
bool PointInExtEdgeRange(const TGeometry& G, const TDExtEdge& anExtEdge, const TDPoint& aPoint);
bool PointInRectTol(const TGeometry& G, const TDRect& aRect, const TDPoint& aPoint);
bool PointInRectTol(const TGeometry& G, const TDRect& aRect, double aX, double aY);

// Keeps only the found points (P1, P2) of aCode that lie on the edge.
TIntersectionResult FilterPointsOnEdge(TGeometry& G, const TDEdge& anEdge, TIntersectionResult aCode);

// Intersections.
TIntersectionResult EdgeEdgeIntersection(TGeometry& G, const TDEdge& A, const TDEdge& B);
TIntersectionResult SegmentSegment(TGeometry& G, const TDSegment& A, const TDSegment& B);
// SegmentSegment behind the handling of segments whose ends lie within the tolerance.
TIntersectionResult SegmentSegmentDegenerate(TGeometry& G, const TDSegment& A, const TDSegment& B);
TIntersectionResult SegmentArc(TGeometry& G, const TDSegment& aSegment, const TDEdge& anArc);
TIntersectionResult ArcArc(TGeometry& G, const TDEdge& A, const TDEdge& B);
// Two arcs on one circle: their shared pieces and the points where they meet end to end.
TIntersectionResult ArcOverlap(TGeometry& G, const TDExtEdge& A, const TDExtEdge& B, const TDCircle& aCircle);
TIntersectionResult LineLine(TGeometry& G, const TDSegment& A, const TDSegment& B);
TIntersectionResult LineCircle(TGeometry& G, const TDSegment& aLine, const TDCircle& aCircle);
TIntersectionResult SegmentCircle(TGeometry& G, const TDSegment& aSegment, const TDCircle& aCircle);
TIntersectionResult CircleCircle(TGeometry& G, const TDCircle& C1, const TDCircle& C2);
// CircleCircle where a circle smaller than Epsilon/2 counts as a point.
TIntersectionResult CircleCircleTolerant(TGeometry& G, const TDCircle& C1, const TDCircle& C2);
TIntersectionResult EdgeCircle(TGeometry& G, const TDEdge& anEdge, const TDCircle& aCircle);
TIntersectionResult EdgeLine(TGeometry& G, const TDEdge& anEdge, const TDSegment& aLine);
TIntersectionResult SegmentLine(TGeometry& G, const TDSegment& aSegment, const TDSegment& aLine);
// The edge against the line Y = aY, respectively X = aX.
TIntersectionResult EdgeHorizontalLine(TGeometry& G, const TDEdge& anEdge, double aY);
TIntersectionResult EdgeVerticalLine(TGeometry& G, const TDEdge& anEdge, double aX);
