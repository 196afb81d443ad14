#pragma once
// Edges of the topological network: straight and arc edges with per-contour membership masks (bit i is
// contour i, at most 32 contours), neighbours and split points.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Libraries/QelLib/topology/TopoNets.Vertexes.h"

class TTopoEdge;

// The points at which an edge is to be split.
class TEdgeSplitPoints {
public:
  std::vector<TTopoVertex*> FVertexList; // not owned
  // Orders the vertices along the edge from its first point.
  void SortAlongEdge(const TTopoEdge& anEdge);
  // Orders the vertices by identity and drops repeated entries.
  void SortAndRemoveEqualVertex();
};

// An edge of the network with its contour masks.
class TTopoEdge : public TAbstractEdge {
public:
  TTopoEdge(TTopoVertex* P1, double aConvexity, TTopoVertex* P2) : TAbstractEdge(P1, aConvexity, P2) {}
  // A straight edge for |convexity| <= 1e-10, else an arc with the edge's circle and sweep.
  static std::unique_ptr<TTopoEdge> CreateTopoEdge(TTopoVertex* aV1, TTopoVertex* aV2,
                                                   const TDExtEdge& anEdge);

  TTopoVertex* P1() const { return static_cast<TTopoVertex*>(FP1); }
  TTopoVertex* P2() const { return static_cast<TTopoVertex*>(FP2); }
  // Adds the edge to, or removes it from, the edge lists of both ends.
  void Link();
  void UnLink();
  // The other edge at P2 (GetPrevEdge: at P1) when that vertex has exactly two edges, else nil.
  TTopoEdge* GetNextEdge() const;
  TTopoEdge* GetPrevEdge() const;
  void SetStartFrom(const TTopoVertex* aVertex);
  void SetStopTo(const TTopoVertex* aVertex);

  void SetContourInfo(uint32_t aContourMask, bool aClosed);
  void AssignContoursInfo(const TTopoEdge& aSrc);
  // An edge shared by two closed rings of one contour is ignored for it.
  void MergeContourInfo(const TTopoEdge& aTopoEdge);
  bool Contours(int32_t i) const { return FContours.GetItem(i); }
  bool IsIgnores(int32_t i) const { return FIsIgnores.GetItem(i); }
  void SetIsIgnores(int32_t i, bool aValue) { FIsIgnores.SetItem(i, aValue); }
  bool IsRight(int32_t i) const { return FIsRights.GetItem(i); }
  void SetIsRight(int32_t i, bool aValue) { FIsRights.SetItem(i, aValue); }
  bool IsClosedPart(int32_t i) const { return FIsClosed.GetItem(i); }
  bool IsNotClosedPart(int32_t i) const { return FIsNotClosed.GetItem(i); }
  uint32_t ContoursMask() const { return FContours.FMask; }
  bool IsEdgeOfContour(int32_t aContourIndex) const {
    return Contours(aContourIndex) && !IsIgnores(aContourIndex);
  }
  bool IsEdgeOfContourMask(uint32_t aMask) const {
    return (FContours.FMask & aMask) != 0 && (FIsIgnores.FMask & aMask) == 0;
  }
  bool IsClosedPartMask(uint32_t aMask) const { return (FIsClosed.FMask & aMask) != 0; }
  bool IsNotClosedPartMask(uint32_t aMask) const { return (FIsNotClosed.FMask & aMask) != 0; }
  bool IsIgnoresMask(uint32_t aMask) const { return (FIsIgnores.FMask & aMask) != 0; }
  // Every contour of the edge ignores it.
  bool IsIgnore() const { return (FContours.FMask & ~FIsIgnores.FMask) == 0; }
  // Indexes of the contours that do not ignore the edge (within [aLow, aHigh]).
  void GetEdgeContours(TIntArray& aResult) const { GetEdgeContoursInRange(0, 31, aResult); }
  void GetEdgeContoursInRange(int32_t aLow, int32_t aHigh, TIntArray& aResult) const;

  // Computed on first request and kept.
  double GetLength();
  // The end (or, for an arc, the circle's extreme point) with the smallest / largest X.
  virtual TDPoint GetLeftPoint() const;
  virtual TDPoint GetRightPoint() const;
  bool IsEndOfEdge(const TDPoint& aPoint, double anEpsilon) const;
  TEdgeSplitPoints& EnsureSplitPoints();
  void ClearSplitPoints() { FSplitPoints.reset(); }
  TEdgeSplitPoints* SplitPoints() const { return FSplitPoints.get(); }

  int32_t Data() const { return FData; }
  void SetData(int32_t aValue) { FData = aValue; }
  TTopoEdge* Next() const { return FNext; }
  void SetNext(TTopoEdge* anEdge) { FNext = anEdge; }
  TTopoEdge* Prev() const { return FPrev; }
  void SetPrev(TTopoEdge* anEdge) { FPrev = anEdge; }

protected:
  virtual double CalcLength() const;

  int32_t FData = 0;
  TBitMask32 FContours;
  TBitMask32 FIsIgnores;
  TBitMask32 FIsRights;
  TBitMask32 FIsClosed;
  TBitMask32 FIsNotClosed;
  double FLength = -1;
  std::unique_ptr<TEdgeSplitPoints> FSplitPoints;
  TTopoEdge* FNext = nullptr;
  TTopoEdge* FPrev = nullptr;
};

// A straight edge of the network.
class TSegmentTopoEdge : public TTopoEdge {
public:
  TSegmentTopoEdge(TTopoVertex* P1, TTopoVertex* P2) : TTopoEdge(P1, 0, P2) {}
};

// An arc edge of the network with its circle and signed sweep.
class TArcTopoEdge : public TTopoEdge {
public:
  TArcTopoEdge(TTopoVertex* P1, TTopoVertex* P2, const TDExtEdge& anArc);
  double Radius() const { return FRadius; }
  double Delta() const { return FDelta; }
  const TDPoint& Center() const { return FCenter; }
  const TDExtEdge& OriginalArc() const { return FOriginalArc; }
  TDExtEdge ToDExtEdge() const override;
  void Invert() override;
  TDPoint GetLeftPoint() const override;
  TDPoint GetRightPoint() const override;

protected:
  double CalcLength() const override { return std::fabs(FDelta) * FRadius; }

private:
  double FRadius;
  double FDelta;
  TDPoint FCenter;
  TDExtEdge FOriginalArc;
};
