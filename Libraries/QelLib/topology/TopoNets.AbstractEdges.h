#pragma once
// Vertices and edges of the topology code: an edge knows its two end vertices, its convexity and, for
// an arc, its circle; the sweep-line tests (which side of a point an edge lies) work on them.

#include <vector>

#include "Libraries/QelLib/geometry/Geometry.Arcs.h"

class TStream;

// A point that edges end at.
class TAbstractVertex : public TPointClass {
public:
  explicit TAbstractVertex(const TDPoint& aPoint) : TPointClass(aPoint) {}
  // X and Y, 16 bytes.
  virtual void SaveToStream(TStream& aStream) const;
  // Reads nothing: the point is read by whoever creates the vertex.
  virtual void ReadFromStream(TStream& aStream);
};

// A straight or arc edge between two vertices (not owned).
class TAbstractEdge : public TObject {
public:
  TAbstractEdge(TAbstractVertex* P1, double aConvexity, TAbstractVertex* P2);
  const TDRect& Bounds() const { return FBounds; }
  void SetBounds(const TDRect& aBounds) { FBounds = aBounds; }
  TAbstractVertex* FirstPoint() const { return FP1; }
  TAbstractVertex* LastPoint() const { return FP2; }
  double Convexity() const { return FC; }
  bool IsArc() const { return FIsArc; }
  // The edge with centre, sweep and radius (those are 0 for a straight edge or equal ends).
  virtual TDExtEdge ToDExtEdge() const;
  TDEdge ToDEdge() const { return {FP1->Point(), FP2->Point(), FC}; }
  // Swaps the ends and negates the convexity (and the sweep).
  virtual void Invert();
  TAbstractVertex* GetSecondVertex(const TAbstractVertex* aVertex) const {
    return aVertex == FP1 ? FP2 : FP1;
  }
  // The other end comes before anEvent, or is at it, in (X, then Y) order, compared exactly.
  bool IsLeftEdge(const TAbstractVertex* anEvent) const;
  // Where the edge leaving the vertex aCenter meets the circle of aRadius about it.
  TDPoint IntersectEdgeWithCircle(const TAbstractVertex* aCenter, double aRadius) const;
  // The edge's Y at abscissa X (always True).
  bool TryEdgeIntersectY(double& anIntersectPointY, double anEpsilon, double X) const;
  // Sweep-line test: the edge lies below the point.
  bool IsBelowPoint(const TDPoint& aPoint, double anEpsilon) const;
  // First edge of a bottom-to-top list that is not below the point.
  template <class TEdgeList>
  static int FindSweepIndex(const TEdgeList& aList, const TDPoint& aPoint, double anEpsilon) {
    int lo = 0;
    int hi = static_cast<int>(aList.size());
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (aList[static_cast<size_t>(mid)]->IsBelowPoint(aPoint, anEpsilon))
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

protected:
  TDRect FBounds;
  double FC;
  bool FIsArc;
  TAbstractVertex* FP1;
  TAbstractVertex* FP2;
  TDExtEdge FExt; // cached arc parameters
};

// (X, then Y) order of two points, exact.
int CompareVertexPoints(const TDPoint& P, const TDPoint& Q);
