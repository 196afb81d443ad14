/*
 * Cuts an arc edge into pieces monotone in X. The arc is cut first at the circle's leftmost point,
 * then each piece at its own rightmost point, and every piece is rebuilt with SubArc. Lines, arcs
 * with coinciding ends and arcs without a positive radius pass through whole.
 */
#include "Libraries/QelLib/geometry/Geometry.ArcExt.h"

#include <cmath>

namespace {

constexpr double Pi = Pi2 / 2;

bool IsRealArc(const TDExtEdge& E) {
  return EdgeIsArc(E) && !SamePoint(E.P1, E.P2) && E.Radius > 0;
}

// A cut point within anEpsilon of either end makes no split, so no near-empty piece is produced.
bool SplitAt(const TDExtEdge& E, const TDPoint& P, double anEpsilon) {
  return !SamePointTol(P, E.P1, anEpsilon) && !SamePointTol(P, E.P2, anEpsilon);
}

} // namespace

TDPoint TDExtEdgeEx::GetLeftPoint(const TDExtEdge& anEdge) {
  // When both ends have equal X, P2 is chosen.
  TDPoint result = anEdge.P2.X > anEdge.P1.X ? anEdge.P1 : anEdge.P2;
  if (IsRealArc(anEdge) && AngleInSweep(SegmentAngle(anEdge.Center, anEdge.P1), anEdge.Sweep, Pi)) {
    const TDPoint left{anEdge.Center.X - anEdge.Radius, anEdge.Center.Y};
    if (left.X < result.X) result = left;
  }
  return result;
}

TDPoint TDExtEdgeEx::GetRightPoint(const TDExtEdge& anEdge) {
  TDPoint result = anEdge.P2.X >= anEdge.P1.X ? anEdge.P2 : anEdge.P1;
  if (IsRealArc(anEdge) && AngleInSweep(SegmentAngle(anEdge.Center, anEdge.P2), -anEdge.Sweep, 0)) {
    const TDPoint right{anEdge.Center.X + anEdge.Radius, anEdge.Center.Y};
    if (right.X > result.X) result = right;
  }
  return result;
}

TDExtEdge TDExtEdgeEx::SubArc(const TDExtEdge& anEdge, const TDPoint& P, const TDPoint& Q) {
  // The angle difference is turned into the arc's direction. If P sits at 350° and Q at 10° on a
  // positive arc, a difference of -340° becomes 20°, and Q equal to P gives a full turn. The bulge
  // is then tan of a quarter of the sweep.
  double sweep = SegmentAngle(anEdge.Center, Q) - SegmentAngle(anEdge.Center, P);
  if (anEdge.Sweep > 0) {
    while (sweep <= 0)
      sweep += Pi2;
  } else {
    while (sweep >= 0)
      sweep -= Pi2;
  }
  return ExtEdgeMake(P, Q, std::tan(sweep / 4), anEdge.Center, sweep, anEdge.Radius);
}

void TDExtEdgeEx::SplitEdgeByLeftAndRightPoints(const TDExtEdge& anEdge, std::vector<TDExtEdge>& aResult,
                                                double anEpsilon) {
  aResult.clear();
  if (!IsRealArc(anEdge)) {
    aResult.push_back(anEdge);
    return;
  }
  // The left split gives at most two pieces and each right split at most doubles them, so the
  // result holds up to four pieces.
  TDExtEdge first[2];
  int count = 0;
  const TDPoint left = GetLeftPoint(anEdge);
  if (SplitAt(anEdge, left, anEpsilon)) {
    first[count++] = SubArc(anEdge, anEdge.P1, left);
    first[count++] = SubArc(anEdge, left, anEdge.P2);
  } else {
    first[count++] = anEdge;
  }
  for (int i = 0; i < count; ++i) {
    const TDExtEdge& piece = first[i];
    const TDPoint right = GetRightPoint(piece);
    if (SplitAt(piece, right, anEpsilon)) {
      aResult.push_back(SubArc(piece, piece.P1, right));
      aResult.push_back(SubArc(piece, right, piece.P2));
    } else {
      aResult.push_back(piece);
    }
  }
}
