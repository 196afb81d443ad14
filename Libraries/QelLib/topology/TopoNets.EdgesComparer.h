#pragma once
// Order of the edges that leave a vertex towards the right, bottom to top.

#include "Libraries/QelLib/topology/TopoNets.AbstractEdges.h"

// Compares two edges leaving one vertex.
class TEdgesByVertexComparer {
public:
  TEdgesByVertexComparer() = delete;
  // Two points seen from V: -1 when A lies below B, 1 above, 0 when either lies left of V.
  static int CompareBySide(const TDPoint& A, const TDPoint& V, const TDPoint& B);
  // -1 when anEdge1 lies below anEdge2 near aVertex.
  static int Compare(const TAbstractVertex* aVertex, const TAbstractEdge* anEdge1,
                     const TAbstractEdge* anEdge2, double anEpsilon);
};
