/*
 * Answers containment, area and label-point questions about contours. ContainsPoint counts ray
 * crossings for one part. ContourContainsPoint combines the per-part answers by parity. Area and
 * label point take per-part hole flags from TAdjMatrixHoleCalculator, which decide whether a
 * part's area is added or subtracted and which parts may serve as the label part.
 */
#include "Libraries/QelLib/geometry/Contours.Helper.h"

#include <cmath>

#include "Libraries/QelLib/geometry/Contours.h"
#include "Libraries/QelLib/geometry/HoleCalculators.AdjMatrix.h"

// Init returns false when every edge is point-like within GeometryEpsilon; the fallback below then
// leaves only a single-vertex part able to match, as a border point. An open part has no inside,
// so it can only answer 2 (the point lies on an edge) or 0.
int TContourPartIntersectCounter::ContainsPoint(TContourPart* aContourPart, const TDPoint& aPoint) {
  TContourPartEdgeIterator it;
  if (it.Init(aContourPart, GeometryEpsilon)) {
    if (!aContourPart->Closed()) {
      TGeometry g;
      g.Init(GeometryEpsilon);
      do {
        if (PointOnEdge(g, it.Edge, aPoint)) return 2;
      } while (it.MoveNext());
      return 0;
    }
    int count = 0;
    do {
      bool onBorder = false;
      // Any edge that reports the point on its border ends the test at once; otherwise the
      // crossings of all remaining edges are summed, and IsInside turns the total into inside or
      // outside.
      count += EdgeIntersectCount(ExtEdgeFromEdge(it.Edge), aPoint, onBorder);
      if (onBorder) return 2;
    } while (it.MoveNext());
    return IsInside(count, true) ? 1 : 0;
  }
  if (aContourPart->VertexCount() == 1)
    return SamePointTol(aContourPart->Point(0), aPoint, GeometryEpsilon) ? 2 : 0;
  return 0;
}

int PartContainsPoint(TContourPart* aContourPart, const TDPoint& aPoint, double anEpsilon) {
  return TContourPartIntersectCounter(anEpsilon).ContainsPoint(aContourPart, aPoint);
}

void ContourCalcHoles(const TContour* aContour, TBooleanArray& aPartHoles) {
  TAdjMatrixHoleCalculator(GeometryEpsilon).Process(aContour, aPartHoles);
}

double ContourSquareWithHoles(const TContour* aContour, bool aCanUseNormalize) {
  if (!aContour || aContour->Count() == 0) return 0;
  // A normalized contour skips hole detection: the magnitude of the signed sum is taken as the
  // area.
  if (aCanUseNormalize && aContour->IsNormalized(true)) return std::fabs(aContour->GetSimpleSquare());
  if (aContour->Count() == 1) return aContour->Items(0)->GetSimpleSquare(false);
  TBooleanArray holes;
  TAdjMatrixHoleCalculator(GeometryEpsilon).Process(aContour, holes);
  double result = 0;
  for (int32_t i = 0; i < aContour->Count(); ++i) {
    const double square = aContour->Items(i)->GetSimpleSquare(false);
    // Holes subtract: an outer ring of area 100 with one hole of 30 gives 100 - 30 = 70.
    result += holes.GetItem(i) ? -square : square;
  }
  return result;
}

TContourPointRelation ContourContainsPoint(const TContour* aContour, const TDPoint& aPoint,
                                           double anEpsilon) {
  if (!aContour) return cprNone;
  TContourPartIntersectCounter counter(anEpsilon);
  int inside = 0;
  for (int32_t i = 0; i < aContour->Count(); ++i) {
    const int answer = counter.ContainsPoint(aContour->Items(i), aPoint);
    if (answer == 2) return cprBorderPoint;
    if (answer == 1) ++inside;
  }
  // Parity across parts: a point inside an outer ring and inside its hole counts 2 and is reported
  // as none.
  return inside % 2 == 1 ? cprInteriorPoint : cprNone;
}

TDPoint ContourMassCenter(const TContour* aContour, bool aChangeCoordinatesXY) {
  if (!aContour || aContour->Count() == 0) return {0, 0};
  TBooleanArray holes;
  ContourCalcHoles(aContour, holes);
  int32_t chosen = 0;
  double chosenSquare = aContour->Items(0)->GetSimpleSquare(false);
  // Part 0 is the starting choice even when it is a hole; a later part replaces it only if it is
  // not a hole and strictly larger, so ties keep the earlier part.
  for (int32_t i = 1; i < aContour->Count(); ++i) {
    if (holes.GetItem(i)) continue;
    const double square = aContour->Items(i)->GetSimpleSquare(false);
    if (square > chosenSquare) {
      chosen = i;
      chosenSquare = square;
    }
  }
  const TContourPart* part = aContour->Items(chosen);
  const int32_t n = part->VertexCount();
  if (n == 0) return {0, 0};
  double x = 0;
  double y = 0;
  // The plain average of the vertices, not an area centroid.
  for (int32_t i = 0; i < n; ++i) {
    const TDPoint p = part->Point(i);
    x += p.X;
    y += p.Y;
  }
  x /= n;
  y /= n;
  return aChangeCoordinatesXY ? TDPoint{y, x} : TDPoint{x, y};
}

TRef<TContour> CloneContour(const TContour* aContour) {
  // A copy that fails leaves with the holder, which disposes of the new contour.
  TRef<TContour> result = MakeRef<TContour>();
  result->Assign(aContour);
  return result;
}
