#pragma once
// Contour queries that need hole detection: hole flags, point in contour, area with holes subtracted
// and the label point.

#include <cstdint>

#include "Libraries/QelLib/foundation/ArrayUtils.h"
#include "platform/rtl/RefObjects.h"
#include "Libraries/QelLib/topology/TopoNet.IntersectCounters.h"

class TContour;
class TContourPart;

enum TContourPointRelation : uint8_t { cprNone, cprInteriorPoint, cprBorderPoint };

// Ray-crossing test of one part with a ray towards +X.
class TContourPartIntersectCounter : public TIntersectCounter {
public:
  explicit TContourPartIntersectCounter(double anEpsilon)
      : TIntersectCounter(new THorizontalEdgeIntersector(anEpsilon)) {}
  // 0 outside, 1 inside, 2 on the border.
  int ContainsPoint(TContourPart* aContourPart, const TDPoint& aPoint);
};

// Hole flags from the adjacency matrix (tolerance 1e-8), or the vertical-line calculator when the
// matrix leaves a part undetermined.
void ContourCalcHoles(const TContour* aContour, TBooleanArray& aPartHoles);
// Parts' areas added, those of holes subtracted.
double ContourSquareWithHoles(const TContour* aContour, bool aCanUseNormalize);
TContourPointRelation ContourContainsPoint(const TContour* aContour, const TDPoint& aPoint, double anEpsilon);
// The label point: the vertex average of the largest part that is not a hole (part 0 by default).
TDPoint ContourMassCenter(const TContour* aContour, bool aChangeCoordinatesXY);
// A new contour with the parts of the given one (empty for nil).
TRef<TContour> CloneContour(const TContour* aContour);
// 0 outside, 1 inside, 2 on the border.
int PartContainsPoint(TContourPart* aContourPart, const TDPoint& aPoint, double anEpsilon);
