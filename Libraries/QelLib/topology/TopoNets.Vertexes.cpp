/*
 * Keeps each vertex's list of incident edges and its contour mask, and orders its right-going
 * edges for the sweep. Reading a vertex restores only the data and the mask, in the order in which
 * SaveToStream wrote them after the point.
 */
#include "Libraries/QelLib/topology/TopoNets.Vertexes.h"

#include <algorithm>

#include "Libraries/QelLib/topology/TopoNets.Edges.h"
#include "Libraries/QelLib/topology/TopoNets.EdgesComparer.h"
#include "platform/rtl/Classes.h"

// Removes only the first occurrence, so an edge that was linked twice needs two calls.
void TTopoVertex::UnlinkEdge(TTopoEdge* anEdge) {
  const auto it = std::find(FEdges.begin(), FEdges.end(), anEdge);
  if (it != FEdges.end()) FEdges.erase(it);
}

bool TTopoVertex::IsIgnores(int32_t anIndex) const {
  if (FEdges.empty()) return false;
  for (const TTopoEdge* e : FEdges)
    if (!e->IsIgnores(anIndex)) return false;
  return true;
}

void TTopoVertex::SetContoursFromEdge(const TTopoEdge* aTopoEdge) {
  if (aTopoEdge->P1() == this || aTopoEdge->P2() == this) return;
  FContours.Or(aTopoEdge->ContoursMask());
}

// Insertion sort, quadratic in the number of edges at the vertex. Each right edge goes before the
// first listed edge that Compare does not put below it. Edges whose far end is left of or at the
// vertex are skipped.
void TTopoVertex::GetSortedRightEdges(std::vector<TTopoEdge*>& aRightEdges, double anEpsilon) const {
  aRightEdges.clear();
  for (TTopoEdge* e : FEdges) {
    if (e->IsLeftEdge(this)) continue;
    size_t k = 0;
    while (k < aRightEdges.size() && TEdgesByVertexComparer::Compare(this, aRightEdges[k], e, anEpsilon) < 0)
      ++k;
    aRightEdges.insert(aRightEdges.begin() + static_cast<std::ptrdiff_t>(k), e);
  }
}

void TTopoVertex::SaveToStream(TStream& aStream) const {
  TAbstractVertex::SaveToStream(aStream);
  aStream.WriteBuffer(&FData, sizeof(FData));
  FContours.SaveToStream(aStream);
}

void TTopoVertex::ReadFromStream(TStream& aStream) {
  aStream.ReadBuffer(&FData, sizeof(FData));
  FContours.LoadFromStream(aStream);
}
