#pragma once
// Read-only geometry of command paths: parts and edges, bounds, point in path, touch tests, area,
// perimeter, neighbouring points, and the two rewrites built on them (reversal, split into parts).
// Every query unpacks a packed path first.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Libraries/QelLib/geometry/Complex.h"

// One edge of a path; centre, sweep and radius are 0 for a straight edge.
using TComplexEdge = TDExtEdge;
using TComplexEdgeList = std::vector<TComplexEdge>;

enum TPointRelation : uint8_t { prNone, prInteriorPoint, prBorderPoint };

// A set of the values of a small enumeration.
template <class E> class TEnumSet {
public:
  TEnumSet() = default;
  TEnumSet(std::initializer_list<E> aValues) {
    for (E v : aValues)
      FBits = static_cast<uint8_t>(FBits | (1u << v));
  }
  bool Contains(E aValue) const { return (FBits >> aValue) & 1u; }

private:
  uint8_t FBits = 0;
};

enum TTouchInfo : uint8_t { TouchVertex, TouchEdge, TouchInside, TouchNone };
using TTouchOptions = TEnumSet<TTouchInfo>;

// What a point touches: Index is the vertex's command or the command that ends the edge (-1 otherwise),
// Point the vertex, the nearest point of the edge, or the asked point.
struct TTouch {
  TTouchInfo Where;
  int32_t Index;
  TDPoint Point;
};

enum TContourPartType : uint8_t { cpPoint, cpPolyline, cpPolygon };
using TContourPartTypes = TEnumSet<TContourPartType>;

// One step of the edge walk. A part begins at a ctMoveTo, at command 0 or right after a close command,
// and runs over the following ctLineTo/ctArcTo commands up to and including its close command.
struct TComplexEdgeStep {
  TComplexEdge Edge;
  int32_t Index;     // the command that ends the edge
  int32_t Index1;    // the command whose point is P1
  int32_t Index2;    // the command whose point is P2 (the part start for a close command)
  int32_t PartStart; // first command of the ending command's part
  // The edge runs inside its part; a ctLineTo/ctArcTo that starts a part right after a close command
  // ends an edge that joins the two parts and belongs to neither.
  bool InPart() const { return Index > PartStart; }
};

// Walks the edges of a path in command order: every ctLineTo, ctArcTo and close command above index 0
// ends one edge from where the path stands after the previous command: its point, or for a close
// command the point it returned to (never the point the close command holds). With aMerge, repeated points are passed over and
// zero-length edges skipped; without it every edge is reported. The path must not change meanwhile.
class TComplexEdgeIterator {
public:
  TComplexEdgeIterator(const TComplexContour& aContour, bool aMerge);
  bool Next(TComplexEdgeStep& aStep);

private:
  const TContourInternalCommand* FCommands;
  const TContourInternalArcData* FArcs;
  int32_t FCount;
  bool FMerge;
  int32_t FIndex = 0;
  int32_t FPartStart = 0;
  // The last ctMoveTo (command 0 before any) and where the path stands after command FIndex.
  int32_t FLastMoveTo = 0;
  TDPoint FPathPoint{};
};

// The range of commands of one part and whether it ends with a close command.
struct TComplexPartRange {
  int32_t First;
  int32_t Last;
  bool Closed;
};

// The part that holds command anIndex (a valid index).
TComplexPartRange ComplexPartRange(const TComplexContour& aContour, int32_t anIndex);

// Bounds of the points (NaN coordinates left out) grown by the arcs' extreme points; False when no
// point has both coordinates. Cached in the path until its next edit.
bool GetBounds(const TComplexContour& aContour, TDRect& aBounds, bool aCanUseCache = true);

// Point in the closed parts, with anEpsilon for the border and the ray crossings.
TPointRelation ContainsPoint(const TComplexContour& aContour, const TDPoint& aPoint, double anEpsilon);
// Some point of aContour lies inside or on c.
bool IsInsideOrIntersected(const TComplexContour& aContour, const TComplexContour& c);

// The first vertex within aDelta (per coordinate), else the first edge within aDelta, else the inside,
// as far as anOptions asks for them.
TTouch GetTouchInfo(const TComplexContour& aContour, const TDPoint& aPoint, double aDelta,
                    TTouchOptions anOptions);
// The touch test of a drawn object. With anOpaque, vertices and edges of closed parts are passed over
// (a part's ctMoveTo is always reported) and the inside counts; aMeasure gets the distance of the
// vertex or edge, or the area for the inside.
TTouchInfo GetTouchInfo(const TComplexContour& aContour, const TDPoint& aPoint, double aDelta, bool anOpaque,
                        double& aMeasure);

// Signed area of the closed parts (negative for counter-clockwise rings), holes not detected.
double GetSimpleSquare(const TComplexContour& aContour);
// Area with holes subtracted, cached in the path until its next edit.
double GetSquare(const TComplexContour& aContour);
// Length of the edges of all parts, arcs by their length.
double GetPerimeter(const TComplexContour& aContour);

// The point command before and after anIndex in its part, wrapping round (also for open parts); -1
// outside the commands or when the part has no other point.
int32_t GetPrevPointIndex(const TComplexContour& aContour, int32_t anIndex);
int32_t GetNextPointIndex(const TComplexContour& aContour, int32_t anIndex);

// Reverses the direction of every part: an open part starts at its last point, a closed part keeps its
// start; arcs get the negated convexity.
void Revert(TComplexContour& aContour);

// One new path per part whose kind is in aFilter, appended to aParts: a lone ctMoveTo is a cpPoint, a
// part ending with a close command a cpPolygon, any other part of two or more commands a cpPolyline; a
// lone command of another type is dropped.
void GetParts(const TComplexContour& aContour, std::vector<std::unique_ptr<TComplexContour>>& aParts,
              TContourPartTypes aFilter);
