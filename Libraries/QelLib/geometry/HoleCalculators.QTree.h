#pragma once
// Hole detection by vertical lines: for each ring, a vertical line through a gap between vertices is
// crossed with all edges (found through a quadtree), and the crossings below the ring's own decide.

#include <memory>
#include <vector>

#include "Libraries/QelLib/geometry/Geometry.Arcs.h"
#include "Libraries/QelLib/geometry/Geometry.PointLists.h"
#include "Libraries/QelLib/geometry/HoleCalculators.h"

class TQTree;

// Index and bounds of one closed part.
struct TContourPartInfo {
  int32_t FIndex;
  TDRect FBounds;
};

// An edge of a part with its arc parameters and bounds.
struct TContourEdge {
  TDExtEdge FEdge;
  TDRect FBounds;
  const TContourPartInfo* FData;
};

// Holes from the crossings of vertical lines, per part.
class THoleCalculator : public TAbstractHoleCalculator {
public:
  explicit THoleCalculator(double anEpsilon);
  ~THoleCalculator() override;
  void Clear() override;
  void Process(const TContour* aContour, TBooleanArray& aResult) override;

private:
  struct TCrossing {
    double Y;
    bool Own;
  };
  // Drops what one Process built, keeping its flags.
  void ReleaseWork();
  void Prepare();
  bool CalcIsHole(const TContourPartInfo& aPart);
  // Crossings of the line X = aX with every edge, sorted by Y.
  void CollectCrossings(double aX, const TContourPartInfo& aPart);
  // 1 hole, 0 not a hole, -1 undecided; anAmbiguous receives the first ambiguous answer.
  int Decide(int& anAmbiguous) const;

  const TContour* FContour = nullptr;
  TDRect FContourBounds{0, 0, 0, 0};
  std::vector<TContourEdge> FEdges;
  std::unique_ptr<TQTree> FEdgeTree;
  std::vector<TContourPartInfo> FContourInfo;
  TDPointWithDataArray FPoints; // data: the point's gap was used
  std::vector<TCrossing> FCrossings;
};
