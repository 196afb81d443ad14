/*
 * Decides which of two edges leaving a shared vertex lies lower just to its right. Two straight
 * edges are compared by the side their far ends fall on. When an arc is involved, both edges are
 * cut by a small circle about the vertex and the two cut points are compared. The radius is shrunk
 * so these points fall before the edges cross or meet again.
 */
#include "Libraries/QelLib/topology/TopoNets.EdgesComparer.h"

#include <algorithm>

#include "Libraries/QelLib/geometry/Geometry.Intersection.h"

namespace {

int SignOf(double x) {
  return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

constexpr double ShortEdgeLength = 1e-6;

} // namespace

// Returns 0 when either point lies left of V. A below and B above gives -1 without any arithmetic.
// Otherwise the sign of (V−A)×(B−A) decides. For V (0,0), A (2,0) and B (2,1): (−2)(1) − (0)(0) =
// −2, which gives -1, so A lies below B.
int TEdgesByVertexComparer::CompareBySide(const TDPoint& A, const TDPoint& V, const TDPoint& B) {
  if (A.X < V.X || B.X < V.X) return 0;
  if (A.Y < V.Y && B.Y > V.Y) return -1;
  if (A.Y > V.Y && B.Y < V.Y) return 1;
  return SignOf((V.X - A.X) * (B.Y - A.Y) - (V.Y - A.Y) * (B.X - A.X));
}

int TEdgesByVertexComparer::Compare(const TAbstractVertex* aVertex, const TAbstractEdge* anEdge1,
                                    const TAbstractEdge* anEdge2, double /*anEpsilon*/) {
  const TDPoint v = aVertex->Point();
  const TAbstractVertex* end1 = anEdge1->GetSecondVertex(aVertex);
  const TAbstractVertex* end2 = anEdge2->GetSecondVertex(aVertex);
  if (!anEdge1->IsArc() && !anEdge2->IsArc()) return CompareBySide(end1->Point(), v, end2->Point());
  // Chord lengths to the far ends. An edge shorter than 1e-6 gets special handling only when
  // exactly one of the two is short.
  const double a = PointDistance(v, end1->Point());
  const double b = PointDistance(v, end2->Point());
  const bool shortA = a < ShortEdgeLength;
  const bool shortB = b < ShortEdgeLength;
  if (shortA != shortB) {
    const TAbstractEdge* shortEdge = shortA ? anEdge1 : anEdge2;
    const TAbstractEdge* arc = shortA ? anEdge2 : anEdge1;
    if (!shortEdge->IsArc() && arc->IsArc()) {
      // Where the arc crosses the short segment the two change places: compare them before that point.
      const double arcDistance = shortA ? b : a;
      // Starts from the shorter length. If the arc crosses the short segment away from the vertex,
      // the radius becomes half the distance to the first such crossing, with that distance capped
      // by the arc's chord.
      double r = std::min(a, b);
      TGeometry g;
      g.Init(GeometryEpsilon);
      const TIntersectionResult res = EdgeEdgeIntersection(g, arc->ToDEdge(), shortEdge->ToDEdge());
      if (res == irPoint || res == irTouch || res == irTwoPoints) {
        const TDPoint candidates[2] = {g.P1, g.P2};
        const int n = res == irTwoPoints ? 2 : 1;
        for (int i = 0; i < n; ++i) {
          if (SamePointTol(candidates[i], v, GeometryEpsilon)) continue;
          r = std::min(PointDistance(v, candidates[i]), arcDistance) / 2;
          break;
        }
      }
      const TDPoint pa = arc->IntersectEdgeWithCircle(aVertex, r);
      const TDPoint ps = shortEdge->IntersectEdgeWithCircle(aVertex, r);
      // Compared with the arc first; the answer is inverted when the arc is the second edge.
      const int answer = CompareBySide(pa, v, ps);
      return shortA ? -answer : answer;
    }
  }
  // The radius is the shorter chord. When both edges end at the same vertex, their cut points
  // would both be that vertex, so 0.55 of the chord is used instead; a = b = 2 gives r = 1.1.
  double r = std::min(a, b);
  if (end1 == end2) r *= 0.55;
  return CompareBySide(anEdge1->IntersectEdgeWithCircle(aVertex, r), v,
                       anEdge2->IntersectEdgeWithCircle(aVertex, r));
}
