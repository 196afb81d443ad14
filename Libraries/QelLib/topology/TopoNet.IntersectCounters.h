#pragma once
// Ray intersection and crossing counting for point-in-ring tests with straight and arc edges.

#include <cstdint>
#include <memory>

#include "Libraries/QelLib/geometry/Geometry.Intersection.h"

enum TEdgePointRelation : uint8_t { epNone, epPoint, epBeginPoint, epEndPoint };

// Intersections of edges with a ray from a point towards +X; keeps the points found last.
class TGeometryEx {
public:
  explicit TGeometryEx(double anEpsilon);
  const TDPoint& P1() const { return FP1; }
  const TDPoint& P2() const { return FP2; }
  TEdgePointRelation RelationP1() const { return FRelationP1; }
  TEdgePointRelation RelationP2() const { return FRelationP2; }
  double Epsilon() const { return FEpsilon; }
  // 0..3 points on the ray (3: the segment lies along the ray's line).
  int IntersectSegmentHorizontalRay(const TDPoint& aP1, const TDPoint& aP2, const TDPoint& aPoint);
  // Points on the ray; aLineResult receives the points on the ray's whole line.
  int IntersectArcHorizontalRay(const TDPoint& aP1, const TDPoint& aP2, double aC, const TDPoint& aCenter,
                                double aRadius, double aDelta, const TDPoint& aPoint, int& aLineResult);

  // The same for a ray towards +Y.
  int IntersectSegmentVerticalRay(const TDPoint& aP1, const TDPoint& aP2, const TDPoint& aPoint);
  int IntersectArcVerticalRay(const TDPoint& aP1, const TDPoint& aP2, double aC, const TDPoint& aCenter,
                              double aRadius, double aDelta, const TDPoint& aPoint, int& aLineResult);

private:
  void ExchangeFound();
  TEdgePointRelation RelationTo(const TDPoint& aFound, const TDPoint& aP1, const TDPoint& aP2) const;
  bool OnRay(const TDPoint& aFound, const TDPoint& aPoint) const { return aFound.X >= aPoint.X - FEpsilon; }
  int RayFilter(int aCount, const TDPoint& aPoint);

  TDPoint FP1{0, 0};
  TDPoint FP2{0, 0};
  double FEpsilon;
  TGeometry FGeometry;
  TEdgePointRelation FRelationP1 = epNone;
  TEdgePointRelation FRelationP2 = epNone;
};

// Intersection of edges with a ray from a point.
class TEdgeIntersector {
public:
  explicit TEdgeIntersector(double anEpsilon) : FGeometry(anEpsilon), FEpsilon(anEpsilon) {}
  virtual ~TEdgeIntersector() = default;
  virtual int IntersectSegment(const TDPoint& aP1, const TDPoint& aP2, const TDPoint& aPoint) = 0;
  virtual int IntersectArc(const TDPoint& aP1, const TDPoint& aP2, double aC, const TDPoint& aCenter,
                           double aRadius, double aDelta, const TDPoint& aPoint, int& aLineResult) = 0;
  virtual TLinePointRelation GetLinePointRelation(const TDPoint& aRayPoint, const TDPoint& aPoint) const = 0;
  virtual int CompareOnRay(const TDPoint& aPoint1, const TDPoint& aPoint2) const = 0;
  int IntersectArc(const TDExtEdge& anArc, const TDPoint& aPoint, int& aLineResult) {
    return IntersectArc(anArc.P1, anArc.P2, anArc.Convexity, anArc.Center, anArc.Radius, anArc.Sweep, aPoint,
                        aLineResult);
  }
  TGeometryEx& Geometry() { return FGeometry; }
  double Epsilon() const { return FEpsilon; }

protected:
  TGeometryEx FGeometry;
  double FEpsilon;
};

// Ray towards +X. Below the ray's line is lprLeft, above lprRight.
class THorizontalEdgeIntersector : public TEdgeIntersector {
public:
  using TEdgeIntersector::IntersectArc;
  explicit THorizontalEdgeIntersector(double anEpsilon) : TEdgeIntersector(anEpsilon) {}
  int IntersectSegment(const TDPoint& aP1, const TDPoint& aP2, const TDPoint& aPoint) override {
    return FGeometry.IntersectSegmentHorizontalRay(aP1, aP2, aPoint);
  }
  int IntersectArc(const TDPoint& aP1, const TDPoint& aP2, double aC, const TDPoint& aCenter, double aRadius,
                   double aDelta, const TDPoint& aPoint, int& aLineResult) override {
    return FGeometry.IntersectArcHorizontalRay(aP1, aP2, aC, aCenter, aRadius, aDelta, aPoint, aLineResult);
  }
  TLinePointRelation GetLinePointRelation(const TDPoint& aRayPoint, const TDPoint& aPoint) const override;
  int CompareOnRay(const TDPoint& aPoint1, const TDPoint& aPoint2) const override;
};

// Counts the crossings of a ray with edges; a point on an edge is reported as on the border.
class TIntersectCounter {
public:
  // Takes the intersector.
  explicit TIntersectCounter(TEdgeIntersector* anIntersector) : FIntersector(anIntersector) {}
  virtual ~TIntersectCounter() = default;
  TEdgeIntersector& Intersector() const { return *FIntersector; }
  int SegmentIntersectCount(const TDPoint& aP1, const TDPoint& aP2, const TDPoint& aPoint, bool& anOnBorder);
  // Any edge; arcs of more than a half turn are counted as two halves.
  int EdgeIntersectCount(const TDExtEdge& anEdge, const TDPoint& aPoint, bool& anOnBorder);
  // An arc of at most a half turn.
  int ArcIntersectCount(const TDExtEdge& anArc, const TDPoint& aPoint);
  static bool IsInside(int aCount, bool anOdd) { return anOdd ? (aCount % 2) != 0 : aCount != 0; }

private:
  bool Near(const TDPoint& P, const TDPoint& Q) const { return SamePointTol(P, Q, FIntersector->Epsilon()); }
  std::unique_ptr<TEdgeIntersector> FIntersector;
};
