/*
 * Flattens a contour into a growable array of 3D points for a coordinate transformation, and
 * rebuilds the contour from those points. Each arc edge adds its middle point, flagged in
 * FArcPoints. FOffsets records where each part starts, with one extra entry for the total, and
 * FCloseds keeps each part's closed flag. ToContour reads exactly this layout, so LoadFromContour
 * has to fill it first.
 */
#include "Libraries/CoordinateSystems/ContourCoordinateSystemPoints.h"

#include <algorithm>

#include "Libraries/QelLib/geometry/Contours.h"
#include "Libraries/QelLib/geometry/Geometry.Arcs.h"

namespace {

constexpr double ArcTolerance = 1e-8;
constexpr double MidPointTolerance = 1e-15;

// The convexity of the arc through three points; 0 for coinciding or collinear points.
double Convexity3(const TDPoint& aStart, const TDPoint& aMiddle, const TDPoint& anEnd) {
  double c = 0;
  ArcConvexityBy3Points(aStart, aMiddle, anEnd, c);
  return c;
}

} // namespace

TContourCoordinateSystemPoints::TContourCoordinateSystemPoints() {
  FArcPoints.Init();
  FCloseds.Init();
}

void TContourCoordinateSystemPoints::AddPoint(const TDPoint& aPoint, bool aSwitchXY, bool anArcPoint) {
  // Capacity doubles when full, going from 0 to 2, then 4 and 8; FPointsCount, not the array size,
  // is the number of points in use.
  if (FPointsCount == static_cast<int32_t>(Points.size())) Points.resize(std::max<size_t>(Points.size(), 1) * 2);
  Points[static_cast<size_t>(FPointsCount)] = aSwitchXY ? CSPoint(aPoint.Y, aPoint.X, 0) : CSPoint(aPoint.X, aPoint.Y, 0);
  if (anArcPoint) FArcPoints.SetBit(FPointsCount, true);
  ++FPointsCount;
}

void TContourCoordinateSystemPoints::LoadFromContour(const TContour& aContour, bool aSwitchXY) {
  FPointsCount = 0;
  Points.clear();
  FArcPoints.Init();
  FCloseds.Init();
  const int32_t parts = aContour.Count();
  // There is one offset per part plus the end: two parts of 3 and 4 points give [0, 3, 7].
  FOffsets.assign(static_cast<size_t>(parts) + 1, 0);
  for (int32_t i = 0; i < parts; ++i) {
    const TContourPart* part = aContour.Items(i);
    FOffsets[static_cast<size_t>(i)] = FPointsCount;
    FCloseds.SetBit(i, part->Closed());
    const int32_t n = part->VertexCount();
    if (n == 0) continue;
    auto addEdge = [&](const TDVertex& aFrom, const TDVertex& aTo) {
      // An edge's convexity sits on the vertex the edge leads to.
      const TDExtEdge e = MakeExtEdge({aFrom.X, aFrom.Y}, {aTo.X, aTo.Y}, aTo.Convexity);
      if (ExtEdgeIsArc(e, ArcTolerance)) AddPoint(ExtEdgeMidPoint(e, MidPointTolerance), aSwitchXY, true);
    };
    TDVertex previous = part->Vertex(0);
    AddPoint({previous.X, previous.Y}, aSwitchXY, false);
    // A part with no edges yields only its first vertex.
    if (part->EdgeCount() <= 0) continue;
    for (int32_t k = 1; k < n; ++k) {
      const TDVertex v = part->Vertex(k);
      addEdge(previous, v);
      AddPoint({v.X, v.Y}, aSwitchXY, false);
      previous = v;
    }
    // A closed part's closing arc puts its middle point last in the part, after the final vertex.
    if (part->Closed()) addEdge(previous, part->Vertex(0));
  }
  FOffsets[static_cast<size_t>(parts)] = FPointsCount;
}

void TContourCoordinateSystemPoints::ToContour(TContour& aContour, bool aSwitchXY) const {
  aContour.Clear();
  const int32_t parts = PartCount();
  // PartCount is -1 when FOffsets is empty; the clamp keeps the capacity at 0, and the loop then
  // runs no times.
  aContour.SetCapacity(std::max(parts, 0));
  auto point = [&](int32_t k) {
    const TCSPoint& p = Points[static_cast<size_t>(k)];
    return aSwitchXY ? TDPoint{p.Y, p.X} : TDPoint{p.X, p.Y};
  };
  for (int32_t i = 0; i < parts; ++i) {
    TContourPart* part = aContour.Add();
    part->SetClosed(FCloseds.GetBit(i));
    const int32_t first = FOffsets[static_cast<size_t>(i)];
    const int32_t end = FOffsets[static_cast<size_t>(i) + 1];
    if (first >= end) continue;
    part->SetCapacity(end - first);
    part->AddVertex(point(first), 0);
    TDPoint previous = point(first);
    int32_t k = first + 1;
    while (k < end) {
      if (!FArcPoints.GetBit(k)) {
        previous = point(k);
        part->AddVertex(previous, 0);
        ++k;
        continue;
      }
      if (k + 1 >= end) break; // a closing arc: handled below
      const TDPoint next = point(k + 1);
      // Points [v0, m, v1] give v1 with the convexity of the arc through v0, m and v1, and the
      // scan goes on after v1.
      part->AddVertex(next, Convexity3(previous, point(k), next));
      previous = next;
      k += 2;
    }
    if (part->Closed() && FArcPoints.GetBit(end - 1) && end - 1 > first)
      part->SetConvexity(0, Convexity3(point(end - 2), point(end - 1), point(first)));
  }
}
