#pragma once
// Arc helpers of the topology code: radius sanity and the splitting of an arc at its leftmost and
// rightmost points into pieces that are monotone in X.

#include <vector>

#include "Libraries/QelLib/geometry/Geometry.Arcs.h"

// Class functions over TDExtEdge.
class TDExtEdgeEx {
public:
  TDExtEdgeEx() = delete;
  static bool IsCorrectRadius(double aRadius) { return aRadius < 1e11; }
  // The end with the smaller X, or the circle's leftmost point when the arc passes it and it lies further
  // left.
  static TDPoint GetLeftPoint(const TDExtEdge& anEdge);
  // The end with the larger X, or the circle's rightmost point when the arc passes it and it lies further
  // right.
  static TDPoint GetRightPoint(const TDExtEdge& anEdge);
  // The piece of the arc from its point P to its point Q, walked in the arc's direction.
  static TDExtEdge SubArc(const TDExtEdge& anEdge, const TDPoint& P, const TDPoint& Q);
  // 1 to 4 X-monotone pieces in order from P1 to P2: split at the left point, then each piece at its own
  // right point, wherever that point is not within anEpsilon of the piece's ends.
  static void SplitEdgeByLeftAndRightPoints(const TDExtEdge& anEdge, std::vector<TDExtEdge>& aResult,
                                            double anEpsilon);
};
