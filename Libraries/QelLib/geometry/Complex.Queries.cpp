#include "Libraries/QelLib/geometry/Complex.Queries.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "Libraries/QelLib/geometry/Contours.Helper.h"
#include "Libraries/QelLib/geometry/Contours.h"
#include "Libraries/QelLib/geometry/ContoursAndComplex.h"
#include "Libraries/QelLib/geometry/Geometry.Arcs.h"
#include "Libraries/QelLib/geometry/Geometry.Intersection.h"

namespace {

// Tolerance of the containment test behind the touch tests and IsInsideOrIntersected.
constexpr double TouchContainsEpsilon = 1e-9;

bool IsPointType(TCommandType t) {
  return t <= ctArcTo;
}
bool IsCloseType(TCommandType t) {
  return t == ctCloseByLine || t == ctCloseByArc;
}
bool IsArcType(TCommandType t) {
  return t == ctArcTo || t == ctCloseByArc;
}
bool IsArc(const TComplexEdge& E) {
  return std::fabs(E.Convexity) > StraightConvexityEpsilon;
}

// The direction of aPoint from the arc's centre lies within the arc.
bool InArc(const TComplexEdge& E, const TDPoint& aPoint) {
  return AngleInSweep(SegmentAngle(E.Center, E.P1), E.Sweep, SegmentAngle(E.Center, aPoint));
}

double EdgeDistance(const TComplexEdge& E, const TDPoint& X) {
  if (!IsArc(E)) return DistanceToSegment(X, E.P1, E.P2);
  if (InArc(E, X)) return std::fabs(E.Radius - PointDistance(E.Center, X));
  return std::min(PointDistance(X, E.P1), PointDistance(X, E.P2));
}

TDPoint EdgeNearestPoint(const TComplexEdge& E, const TDPoint& X) {
  if (!IsArc(E)) return NearestPointOnSegment(X, E.P1, E.P2);
  if (InArc(E, X)) {
    const double a = SegmentAngle(E.Center, X);
    return {E.Center.X + E.Radius * std::cos(a), E.Center.Y + E.Radius * std::sin(a)};
  }
  return PointDistance(X, E.P2) < PointDistance(X, E.P1) ? E.P2 : E.P1;
}

// The direction of travel along an arc at its point Q, as long as the radius.
TDPoint ArcTangent(const TComplexEdge& E, const TDPoint& Q) {
  const TDPoint r{Q.X - E.Center.X, Q.Y - E.Center.Y};
  return E.Sweep > 0 ? TDPoint{-r.Y, r.X} : TDPoint{r.Y, -r.X};
}

// Whether the part of an edge is closed, for edges asked in walk order (one part range per part).
class TPartClosedCache {
public:
  explicit TPartClosedCache(const TComplexContour& aContour) : FContour(aContour) {}
  bool Closed(int32_t aPartStart) {
    if (aPartStart != FStart) {
      FStart = aPartStart;
      FClosed = ComplexPartRange(FContour, aPartStart).Closed;
    }
    return FClosed;
  }

private:
  const TComplexContour& FContour;
  int32_t FStart = -1;
  bool FClosed = false;
};

// Both sides of the line Y = aY, strictly.
bool OppositeSides(double aY1, double aY2, double aY) {
  return (aY1 < aY && aY2 > aY) || (aY1 > aY && aY2 < aY);
}

// A point on the side of the line Y = aY where an arc runs near its point Q: a tangent step from Q
// (backwards with aBack), or, where the tangent runs along the line within anEpsilon, the centre, whose
// side the arc keeps to there.
TDPoint ArcSidePoint(const TComplexEdge& E, const TDPoint& Q, bool aBack, double anEpsilon) {
  const TDPoint t = ArcTangent(E, Q);
  if (std::fabs(t.Y) <= anEpsilon) return E.Center;
  return aBack ? TDPoint{Q.X - t.X, Q.Y - t.Y} : TDPoint{Q.X + t.X, Q.Y + t.Y};
}

// The path crosses the line Y = aY at E's start, coming from aPrevious.
bool CrossesAtStart(const TComplexEdge& aPrevious, const TComplexEdge& E, double aY, double anEpsilon) {
  const TDPoint before =
      IsArc(aPrevious) ? ArcSidePoint(aPrevious, aPrevious.P2, true, anEpsilon) : aPrevious.P1;
  const TDPoint after = IsArc(E) ? ArcSidePoint(E, E.P1, false, anEpsilon) : E.P2;
  return OppositeSides(before.Y, after.Y, aY);
}

// A straight edge lying on the line Y = aY within anEpsilon.
bool LiesOnLine(const TComplexEdge& E, double aY, double anEpsilon) {
  return !IsArc(E) && std::fabs(E.P1.Y - E.P2.Y) < anEpsilon && aY >= std::min(E.P1.Y, E.P2.Y) - anEpsilon &&
         aY <= std::max(E.P1.Y, E.P2.Y) + anEpsilon;
}

// The points where E meets the line Y = aY (edges lying on the line are left out before).
int32_t LineIntersections(const TComplexEdge& E, double aY, double anEpsilon, TDPoint (&aPoints)[2]) {
  if (!IsArc(E)) {
    if (aY < std::min(E.P1.Y, E.P2.Y) - anEpsilon || aY > std::max(E.P1.Y, E.P2.Y) + anEpsilon) return 0;
    aPoints[0] = {E.P1.X + (E.P2.X - E.P1.X) * (aY - E.P1.Y) / (E.P2.Y - E.P1.Y), aY};
    return 1;
  }
  const double d = std::fabs(E.Center.Y - aY);
  if (d > E.Radius) return 0;
  const double h = std::sqrt(E.Radius * E.Radius - d * d);
  TDPoint candidates[2] = {{E.Center.X + h, aY}, {E.Center.X - h, aY}};
  const int32_t n = h > anEpsilon / 2 ? 2 : 1;
  if (n == 1) candidates[0] = {E.Center.X, aY};
  int32_t kept = 0;
  for (int32_t k = 0; k < n; ++k) {
    const TDPoint& R = candidates[k];
    if (InArc(E, R) || SamePointTol(R, E.P1, anEpsilon) || SamePointTol(R, E.P2, anEpsilon))
      aPoints[kept++] = R;
  }
  return kept;
}

// Crossings of the ray from aPoint towards +X with one closed part; aListed is scratch.
int32_t RayCrossings(std::span<const TComplexEdge> anEdges, const TDPoint& aPoint, double anEpsilon,
                     TComplexEdgeList& aListed) {
  aListed.clear();
  for (const TComplexEdge& e : anEdges)
    if (!LiesOnLine(e, aPoint.Y, anEpsilon)) aListed.push_back(e);
  const size_t m = aListed.size();
  int32_t crossings = 0;
  for (size_t k = 0; k < m; ++k) {
    const TComplexEdge& E = aListed[k];
    TDPoint found[2];
    const int32_t n = LineIntersections(E, aPoint.Y, anEpsilon, found);
    for (int32_t j = 0; j < n; ++j) {
      const TDPoint& R = found[j];
      // Written so that a NaN coordinate counts nothing.
      if (!(R.X > aPoint.X)) continue;
      // Counted at the next edge, whose start it is.
      if (SamePointTol(R, E.P2, anEpsilon)) continue;
      // At the start the way the path passes the vertex decides, also where an arc leaves it along the
      // line; elsewhere a tangent point of an arc counts nothing.
      if (SamePointTol(R, E.P1, anEpsilon)) {
        if (CrossesAtStart(aListed[(k + m - 1) % m], E, aPoint.Y, anEpsilon)) ++crossings;
        continue;
      }
      if (IsArc(E) && std::fabs(R.X - E.Center.X) <= anEpsilon) continue;
      ++crossings;
    }
  }
  return crossings;
}

// The closed parts of a path prepared for point tests: the bounds at once, the edges (merged walk)
// on the first point within them.
class TClosedParts {
public:
  explicit TClosedParts(const TComplexContour& aContour)
      : FContour(aContour), FHasBounds(GetBounds(aContour, FBounds, true)) {}

  TPointRelation Relation(const TDPoint& aPoint, double anEpsilon) {
    if (!FHasBounds) return prNone;
    TDRect bounds = FBounds;
    DRectInflate(bounds, anEpsilon, anEpsilon);
    if (!DRectContainsPoint(bounds, aPoint)) return prNone;
    LoadEdges();
    for (const TComplexEdge& e : FEdges)
      if (PointOnEdgeTol(e, aPoint, anEpsilon)) return prBorderPoint;
    int32_t crossings = 0;
    size_t first = 0;
    for (size_t last : FPartEnds) {
      crossings += RayCrossings(std::span<const TComplexEdge>(FEdges.data() + first, last - first), aPoint,
                                anEpsilon, FListed);
      first = last;
    }
    return crossings % 2 != 0 ? prInteriorPoint : prNone;
  }

private:
  void LoadEdges() {
    if (FEdgesLoaded) return;
    FEdgesLoaded = true;
    TPartClosedCache closed(FContour);
    TComplexEdgeIterator it(FContour, true);
    TComplexEdgeStep step;
    int32_t partStart = -1;
    while (it.Next(step)) {
      if (!step.InPart() || !closed.Closed(step.PartStart)) continue;
      if (step.PartStart != partStart && partStart >= 0) FPartEnds.push_back(FEdges.size());
      partStart = step.PartStart;
      FEdges.push_back(step.Edge);
    }
    if (partStart >= 0) FPartEnds.push_back(FEdges.size());
  }

  const TComplexContour& FContour;
  TDRect FBounds;
  bool FHasBounds;
  bool FEdgesLoaded = false;
  TComplexEdgeList FEdges;
  std::vector<size_t> FPartEnds; // end of each part's edges in FEdges
  TComplexEdgeList FListed;
};

TContourCommand EdgeCommand(const TComplexEdge& E, const TDPoint& aTarget) {
  return IsArc(E) ? ArcToCommand(aTarget, -E.Convexity) : LineToCommand(aTarget);
}

void AddCommands(TComplexContour& aContour, const std::vector<TContourCommand>& aCommands) {
  aContour.BeginUpdate(static_cast<int32_t>(aCommands.size()));
  try {
    for (const TContourCommand& c : aCommands)
      aContour.AddCommand(c);
  } catch (...) {
    aContour.EndUpdate();
    throw;
  }
  aContour.EndUpdate();
}

} // namespace

// TComplexEdgeIterator

TComplexEdgeIterator::TComplexEdgeIterator(const TComplexContour& aContour, bool aMerge)
    : FCommands(aContour.GetInternalCommands()), FArcs(aContour.GetInternalArcData()),
      FCount(aContour.CommandCount()), FMerge(aMerge) {
  if (FCount > 0) FPathPoint = FCommands[0].Point;
}

bool TComplexEdgeIterator::Next(TComplexEdgeStep& aStep) {
  while (++FIndex < FCount) {
    const TContourInternalCommand& c = FCommands[FIndex];
    if (c.CommandType == ctMoveTo || IsCloseType(FCommands[FIndex - 1].CommandType)) FPartStart = FIndex;
    if (c.CommandType == ctMoveTo) {
      FLastMoveTo = FIndex;
      FPathPoint = c.Point;
      continue;
    }
    TComplexEdge& e = aStep.Edge;
    e = {};
    aStep.Index = FIndex;
    aStep.Index1 = FIndex - 1;
    aStep.PartStart = FPartStart;
    e.P1 = FPathPoint;
    if (IsCloseType(c.CommandType)) {
      // The path returns to the last ctMoveTo; a start that is no point (a close command as command 0)
      // leaves it where it is.
      const TContourInternalCommand& start = FCommands[FLastMoveTo];
      if (IsPointType(start.CommandType)) FPathPoint = start.Point;
    } else {
      FPathPoint = c.Point;
    }
    // A close command that starts its own part closes nothing: it stays where the path is.
    aStep.Index2 = IsCloseType(c.CommandType) && FPartStart < FIndex ? FPartStart : FIndex;
    e.P2 = aStep.Index2 == FIndex ? FPathPoint : FCommands[aStep.Index2].Point;
    if (IsArcType(c.CommandType) && c.ArcIndex >= 0) {
      const TContourInternalArcData& arc = FArcs[c.ArcIndex];
      e.Convexity = arc.Convexity;
      e.Center = arc.Center;
      e.Sweep = arc.Sweep;
      e.Radius = arc.Radius;
    }
    if (FMerge) {
      // Repeats of the end point inside the part; the command after a close starts a new part.
      if (!IsCloseType(c.CommandType))
        while (FIndex + 1 < FCount) {
          const TContourInternalCommand& next = FCommands[FIndex + 1];
          if (next.CommandType != ctLineTo && next.CommandType != ctArcTo) break;
          if (!SamePoint(next.Point, e.P2)) break;
          aStep.Index2 = ++FIndex;
          FPathPoint = next.Point;
        }
      if (SamePoint(e.P1, e.P2)) continue;
    }
    return true;
  }
  return false;
}

TComplexPartRange ComplexPartRange(const TComplexContour& aContour, int32_t anIndex) {
  const TContourInternalCommand* cmds = aContour.GetInternalCommands();
  const int32_t n = aContour.CommandCount();
  QEL_ASSERT(anIndex >= 0 && anIndex < n, "ComplexPartRange: command index out of range");
  int32_t first = anIndex;
  while (first > 0 && cmds[first].CommandType != ctMoveTo && !IsCloseType(cmds[first - 1].CommandType))
    --first;
  int32_t last = anIndex;
  if (!IsCloseType(cmds[last].CommandType))
    while (last + 1 < n) {
      const TCommandType t = cmds[last + 1].CommandType;
      if (t == ctMoveTo) break;
      ++last;
      if (IsCloseType(t)) break;
    }
  return {first, last, IsCloseType(cmds[last].CommandType)};
}

// Bounds

bool GetBounds(const TComplexContour& aContour, TDRect& aBounds, bool aCanUseCache) {
  if (aCanUseCache && aContour.CacheBounds().HasRect) {
    aBounds = aContour.CacheBounds().Rect;
    return true;
  }
  const TContourInternalCommand* cmds = aContour.GetInternalCommands();
  const int32_t n = aContour.CommandCount();
  TDRect r;
  DRectClear(r);
  bool any = false;
  for (int32_t i = 0; i < n; ++i) {
    const TContourInternalCommand& c = cmds[i];
    if (!IsPointType(c.CommandType) || std::isnan(c.Point.X) || std::isnan(c.Point.Y)) continue;
    if (any)
      DRectIncludePoint(r, c.Point);
    else
      r = DRectOfPoint(c.Point);
    any = true;
  }
  if (!any) {
    DRectClear(aBounds);
    return false;
  }
  if (aContour.HasArcs()) {
    TComplexEdgeIterator it(aContour, false);
    TComplexEdgeStep step;
    while (it.Next(step))
      if (IsArc(step.Edge)) DRectMerge(r, ExtEdgeBounds(step.Edge));
  }
  aContour.SetCacheBounds(r);
  aBounds = r;
  return true;
}

// Containment

TPointRelation ContainsPoint(const TComplexContour& aContour, const TDPoint& aPoint, double anEpsilon) {
  return TClosedParts(aContour).Relation(aPoint, anEpsilon);
}

bool IsInsideOrIntersected(const TComplexContour& aContour, const TComplexContour& c) {
  TClosedParts parts(c);
  const TContourInternalCommand* cmds = aContour.GetInternalCommands();
  const int32_t n = aContour.CommandCount();
  for (int32_t i = 0; i < n; ++i)
    if (IsPointType(cmds[i].CommandType) && parts.Relation(cmds[i].Point, TouchContainsEpsilon) != prNone)
      return true;
  return false;
}

// Touch tests

TTouch GetTouchInfo(const TComplexContour& aContour, const TDPoint& aPoint, double aDelta,
                    TTouchOptions anOptions) {
  if (anOptions.Contains(TouchVertex)) {
    const TContourInternalCommand* cmds = aContour.GetInternalCommands();
    const int32_t n = aContour.CommandCount();
    for (int32_t i = 0; i < n; ++i)
      if (IsPointType(cmds[i].CommandType) && SamePointTol(cmds[i].Point, aPoint, aDelta))
        return {TouchVertex, i, cmds[i].Point};
  }
  if (anOptions.Contains(TouchEdge)) {
    TComplexEdgeIterator it(aContour, true);
    TComplexEdgeStep step;
    while (it.Next(step))
      if (EdgeDistance(step.Edge, aPoint) <= aDelta)
        return {TouchEdge, step.Index, EdgeNearestPoint(step.Edge, aPoint)};
  }
  if (anOptions.Contains(TouchInside) &&
      ContainsPoint(aContour, aPoint, TouchContainsEpsilon) == prInteriorPoint)
    return {TouchInside, -1, aPoint};
  return {TouchNone, -1, aPoint};
}

TTouchInfo GetTouchInfo(const TComplexContour& aContour, const TDPoint& aPoint, double aDelta, bool anOpaque,
                        double& aMeasure) {
  const TContourInternalCommand* cmds = aContour.GetInternalCommands();
  const int32_t n = aContour.CommandCount();
  // closedAhead[i]: scanning forward from command i, a close command comes before a ctMoveTo (a ctMoveTo
  // stops the scan at once).
  std::vector<bool> closedAhead;
  if (anOpaque) {
    closedAhead.assign(static_cast<size_t>(n), false);
    for (int32_t i = n - 1; i >= 0; --i) {
      const TCommandType t = cmds[i].CommandType;
      closedAhead[i] = t != ctMoveTo && (IsCloseType(t) || (i + 1 < n && closedAhead[i + 1]));
    }
  }
  auto passedOver = [&](int32_t anIndex) { return anOpaque && closedAhead[anIndex]; };

  for (int32_t i = 0; i < n; ++i) {
    if (!IsPointType(cmds[i].CommandType) || !SamePointTol(cmds[i].Point, aPoint, aDelta) || passedOver(i))
      continue;
    aMeasure = PointDistance(cmds[i].Point, aPoint);
    return TouchVertex;
  }
  TComplexEdgeIterator it(aContour, false);
  TComplexEdgeStep step;
  while (it.Next(step)) {
    if (IsCloseType(cmds[step.Index].CommandType) && step.Index == step.PartStart) continue;
    aMeasure = EdgeDistance(step.Edge, aPoint);
    if (aMeasure < aDelta && !passedOver(step.Index)) return TouchEdge;
  }
  if (anOpaque && ContainsPoint(aContour, aPoint, TouchContainsEpsilon) == prInteriorPoint) {
    aMeasure = GetSquare(aContour);
    return TouchInside;
  }
  return TouchNone;
}

// Area and length

double GetSimpleSquare(const TComplexContour& aContour) {
  TPartClosedCache closed(aContour);
  TComplexEdgeIterator it(aContour, true);
  TComplexEdgeStep step;
  double square = 0;
  while (it.Next(step))
    if (step.InPart() && closed.Closed(step.PartStart)) square += EdgeAreaTerm(step.Edge);
  return square;
}

double GetSquare(const TComplexContour& aContour) {
  if (aContour.CacheSquare() >= 0) return aContour.CacheSquare();
  const TRef<TContour> contour = MakeRef<TContour>();
  ComplexToContour(&aContour, contour.Get());
  const double square = ContourSquareWithHoles(contour.Get(), true);
  aContour.SetCacheSquare(square);
  return square;
}

double GetPerimeter(const TComplexContour& aContour) {
  TComplexEdgeIterator it(aContour, true);
  TComplexEdgeStep step;
  double perimeter = 0;
  while (it.Next(step))
    if (step.InPart()) perimeter += EdgeLength(step.Edge);
  return perimeter;
}

// Neighbouring points

namespace {

// The last point command of a part: the command before its close command.
int32_t LastPointIndex(const TComplexPartRange& aRange) {
  return aRange.Closed && aRange.Last > aRange.First ? aRange.Last - 1 : aRange.Last;
}

} // namespace

int32_t GetPrevPointIndex(const TComplexContour& aContour, int32_t anIndex) {
  if (anIndex < 0 || anIndex >= aContour.CommandCount()) return -1;
  const TComplexPartRange range = ComplexPartRange(aContour, anIndex);
  if (anIndex != range.First) return anIndex - 1;
  const int32_t last = LastPointIndex(range);
  return last == range.First ? -1 : last;
}

int32_t GetNextPointIndex(const TComplexContour& aContour, int32_t anIndex) {
  if (anIndex < 0 || anIndex >= aContour.CommandCount()) return -1;
  const TComplexPartRange range = ComplexPartRange(aContour, anIndex);
  if (anIndex != range.Last && anIndex != LastPointIndex(range)) return anIndex + 1;
  return anIndex == range.First ? -1 : range.First;
}

// Rewrites

void Revert(TComplexContour& aContour) {
  const int32_t n = aContour.CommandCount();
  // The edges inside parts, zero-length ones kept, in walk order.
  std::vector<TComplexEdgeStep> steps;
  {
    TComplexEdgeIterator it(aContour, false);
    TComplexEdgeStep step;
    while (it.Next(step))
      if (step.InPart()) steps.push_back(step);
  }
  std::vector<TContourCommand> reverted;
  reverted.reserve(static_cast<size_t>(n));
  size_t s = 0;
  for (int32_t i = 0; i < n;) {
    const TComplexPartRange range = ComplexPartRange(aContour, i);
    const size_t first = s;
    while (s < steps.size() && steps[s].Index <= range.Last)
      ++s;
    const std::span<const TComplexEdgeStep> edges(steps.data() + first, s - first);
    if (IsCloseType(aContour.GetCommandType(range.First))) {
      // A close command on its own closes nothing; it stays as it is.
      reverted.push_back(aContour.GetCom(range.First));
    } else if (range.Closed) {
      reverted.push_back(MoveToCommand(aContour.GetCommandPoint(range.First)));
      for (size_t k = edges.size() - 1; k >= 1; --k)
        reverted.push_back(EdgeCommand(edges[k].Edge, edges[k].Edge.P1));
      const TComplexEdge& e = edges.front().Edge;
      reverted.push_back(IsArc(e) ? CloseByArcCommand(-e.Convexity) : CloseByLineCommand());
    } else {
      reverted.push_back(MoveToCommand(aContour.GetCommandPoint(range.Last)));
      for (size_t k = edges.size(); k-- > 0;)
        reverted.push_back(EdgeCommand(edges[k].Edge, edges[k].Edge.P1));
    }
    i = range.Last + 1;
  }
  TComplexContour result;
  AddCommands(result, reverted);
  aContour.Assign(&result);
}

void GetParts(const TComplexContour& aContour, std::vector<std::unique_ptr<TComplexContour>>& aParts,
              TContourPartTypes aFilter) {
  const int32_t n = aContour.CommandCount();
  std::vector<TContourCommand> commands;
  for (int32_t i = 0; i < n;) {
    const TComplexPartRange range = ComplexPartRange(aContour, i);
    i = range.Last + 1;
    TContourPartType kind;
    if (range.Last == range.First) {
      if (aContour.GetCommandType(range.First) != ctMoveTo) continue;
      kind = cpPoint;
    } else {
      kind = range.Closed ? cpPolygon : cpPolyline;
    }
    if (!aFilter.Contains(kind)) continue;
    commands.clear();
    for (int32_t k = range.First; k <= range.Last; ++k)
      commands.push_back(aContour.GetCom(k));
    auto part = std::make_unique<TComplexContour>(static_cast<int32_t>(commands.size()));
    AddCommands(*part, commands);
    aParts.push_back(std::move(part));
  }
}
