#pragma once
// A contour flattened into plain transformation points, with the middle point of every arc added so
// that the arcs can be rebuilt from three transformed points.

#include <cstdint>
#include <vector>

#include "Libraries/CoordinateSystems/CoordinateSystems.h"
#include "Libraries/QelLib/foundation/ArrayUtils.h"
#include "Libraries/QelLib/geometry/Geometry.h"

class TContour;

class TContourCoordinateSystemPoints {
public:
  TContourCoordinateSystemPoints();

  // Every vertex of every part in order, each arc edge (the closing edge of a ring included) followed
  // by its middle point; points are (X, Y, 0), or (Y, X, 0) with aSwitchXY.
  void LoadFromContour(const TContour& aContour, bool aSwitchXY);
  // Replaces aContour's parts by the points: a middle point and the point after it make that point's
  // convexity; a ring ending in a middle point puts the closing arc's convexity on vertex 0.
  void ToContour(TContour& aContour, bool aSwitchXY) const;

  int32_t PointsCount() const { return FPointsCount; }
  // Cuts the points array to the count.
  void TrimPoints() { Points.resize(static_cast<size_t>(FPointsCount)); }
  bool IsArcPoint(int32_t anIndex) const { return FArcPoints.GetBit(anIndex); }
  int32_t PartCount() const { return static_cast<int32_t>(FOffsets.size()) - 1; }

  // The points; the array may be longer than PointsCount.
  TCSPointArray Points;

private:
  void AddPoint(const TDPoint& aPoint, bool aSwitchXY, bool anArcPoint);

  TBitArray FArcPoints;
  TBitArray FCloseds;
  std::vector<int32_t> FOffsets;
  int32_t FPointsCount = 0;
};
