#pragma once
// Vertices of the topological network: the edges that meet there and the contours passing through.

#include <cstdint>
#include <vector>

#include "Libraries/QelLib/foundation/ArrayUtils.h"
#include "Libraries/QelLib/topology/TopoNets.AbstractEdges.h"

class TTopoEdge;

enum TVertexType : uint8_t { vtVertex, vtSingle, vtSplit };

// Set of TVertexType.
struct TVertexTypes {
  uint8_t FBits = 0;
  bool Contains(TVertexType aType) const { return (FBits & (1u << aType)) != 0; }
  void Include(TVertexType aType) { FBits = static_cast<uint8_t>(FBits | (1u << aType)); }
  void Exclude(TVertexType aType) { FBits = static_cast<uint8_t>(FBits & ~(1u << aType)); }
};

// A vertex of the network with its edges (not owned) and the contours through it.
class TTopoVertex : public TAbstractVertex {
public:
  explicit TTopoVertex(const TDPoint& aPoint) : TAbstractVertex(aPoint) {}
  void LinkEdge(TTopoEdge* anEdge) { FEdges.push_back(anEdge); }
  void UnlinkEdge(TTopoEdge* anEdge);
  // Empties the edge list.
  void UnLink() { FEdges.clear(); }
  TTopoEdge* GetEdge(int32_t anIndex) const { return FEdges.at(static_cast<size_t>(anIndex)); }
  int32_t EdgeCount() const { return static_cast<int32_t>(FEdges.size()); }
  const std::vector<TTopoEdge*>& ListEdges() const { return FEdges; }
  bool Contours(int32_t anIndex) const { return FContours.GetItem(anIndex); }
  uint32_t ContoursMask() const { return FContours.FMask; }
  void SetContoursMask(uint32_t aMask) { FContours.Or(aMask); }
  // The vertex has edges and every one of them ignores the contour.
  bool IsIgnores(int32_t anIndex) const;
  // Adds the edge's contours unless the vertex is one of its ends.
  void SetContoursFromEdge(const TTopoEdge* aTopoEdge);
  // The edges that are not left edges, ordered bottom to top.
  void GetSortedRightEdges(std::vector<TTopoEdge*>& aRightEdges, double anEpsilon) const;
  int32_t Data() const { return FData; }
  void SetData(int32_t aValue) { FData = aValue; }
  TVertexTypes& VertexType() { return FVertexType; }
  uint8_t SinglePointContours() const { return FSinglePointContours; }
  void SetSinglePointContours(uint8_t aValue) { FSinglePointContours = aValue; }
  // The point, the data (4 bytes) and the contour mask.
  void SaveToStream(TStream& aStream) const override;
  // The data and the contour mask; the point is read by the creator.
  void ReadFromStream(TStream& aStream) override;

private:
  std::vector<TTopoEdge*> FEdges; // not owned
  int32_t FData = 0;
  TBitMask32 FContours;
  TVertexTypes FVertexType;
  uint8_t FSinglePointContours = 0;
};
