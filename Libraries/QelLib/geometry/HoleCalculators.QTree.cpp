/*
 * Decides for each closed part of a contour whether it is a hole by casting vertical lines.
 * Prepare records each closed part, puts every edge with its arc parameters into a quadtree, and
 * gathers all vertices plus each part's box corners into one list sorted by X. CalcIsHole tries
 * gaps between consecutive X values inside the part's span, widest first. CollectCrossings
 * intersects the line through a gap's middle with the edges, and Decide reads the parity of those
 * crossings. Process runs Prepare before any CalcIsHole and drops all working data when done.
 */
#include "Libraries/QelLib/geometry/HoleCalculators.QTree.h"

#include <algorithm>
#include <cmath>

#include "Libraries/QelLib/geometry/Contours.h"
#include "Libraries/QelLib/geometry/QTree.h"

namespace {

constexpr int32_t MaxEdgesPerNode = 32;

// Quadtree callback: an edge's rectangle is the bounds stored with it; aData is unused.
TDRect EdgeItemRect(void* anItem, void* /*aData*/) {
  return static_cast<TContourEdge*>(anItem)->FBounds;
}

// First index of a point sorted by X whose X is not below aX.
int32_t LowerBoundX(const TDPointWithDataArray& aPoints, double aX) {
  // Binary search over FPoints, valid only after SortByX; returns Count() when every X is below
  // aX.
  int32_t lo = 0;
  int32_t hi = aPoints.Count();
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (aPoints.GetPoint(mid).X < aX)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

} // namespace

THoleCalculator::THoleCalculator(double anEpsilon) : TAbstractHoleCalculator(anEpsilon) {}

THoleCalculator::~THoleCalculator() = default;

void THoleCalculator::Clear() {
  TAbstractHoleCalculator::Clear();
  ReleaseWork();
}

void THoleCalculator::ReleaseWork() {
  FContour = nullptr;
  FEdgeTree.reset();
  FEdges.clear();
  FContourInfo.clear();
  FPoints.Init(0);
  FCrossings.clear();
}

void THoleCalculator::Process(const TContour* aContour, TBooleanArray& aResult) {
  Clear();
  const int32_t count = aContour ? aContour->Count() : 0;
  FHoles.assign(static_cast<size_t>(count), false);
  if (count > 1) {
    FContour = aContour;
    Prepare();
    for (const TContourPartInfo& info : FContourInfo)
      FHoles[static_cast<size_t>(info.FIndex)] = CalcIsHole(info);
  }
  ReturnHoles(aResult);
  ReleaseWork();
}

void THoleCalculator::Prepare() {
  const double eps = FEpsilon;
  int32_t pointCount = 0;
  for (int32_t p = 0; p < FContour->Count(); ++p)
    pointCount += FContour->Items(p)->VertexCount() + 2;
  FContourInfo.reserve(static_cast<size_t>(FContour->Count()));
  FEdges.reserve(static_cast<size_t>(pointCount));
  FPoints.Init(pointCount);
  for (int32_t p = 0; p < FContour->Count(); ++p) {
    TContourPart* part = FContour->Items(p);
    TDRect bounds;
    TContourPartEdgeIterator it;
    // Open parts, parts with no edges and parts without bounds get no record, so they stay flagged
    // as non-holes.
    if (!part->Closed() || !it.Init(part, eps) || !part->GetBounds(bounds)) continue;
    FContourInfo.push_back({p, bounds});
  }
  // Edges point at their part's record: the list is complete before the first edge is made.
  for (const TContourPartInfo& info : FContourInfo) {
    TContourPartEdgeIterator it;
    for (bool ok = it.Init(FContour->Items(info.FIndex), eps); ok; ok = it.MoveNext()) {
      const TDExtEdge edge = ExtEdgeFromEdge(it.Edge);
      FEdges.push_back({edge, ExtEdgeBounds(edge), &info});
      FPoints.SetData(FPoints.Add(edge.P1), 0);
    }
    // The box corners mark the part's extreme X, which for an arc can lie beyond every vertex, so
    // the gap search spans the whole part.
    FPoints.SetData(FPoints.Add({info.FBounds.X1, info.FBounds.Y1}), 0);
    FPoints.SetData(FPoints.Add({info.FBounds.X2, info.FBounds.Y2}), 0);
  }
  FPoints.SortByX();
  DRectClear(FContourBounds);
  for (const TContourPartInfo& info : FContourInfo)
    DRectUnion(FContourBounds, info.FBounds);
  if (FContourInfo.empty()) return;
  TDRect root = FContourBounds;
  // Grown by 1 so edges on the outer bounds still fit inside the root square.
  DRectInflate(root, 1, 1);
  FEdgeTree = std::make_unique<TQTree>(root, MaxEdgesPerNode, nullptr, EdgeItemRect);
  // The tree stores addresses into FEdges, so it is filled only after the vector has stopped
  // growing.
  for (TContourEdge& edge : FEdges)
    FEdgeTree->Add(&edge);
}

bool THoleCalculator::CalcIsHole(const TContourPartInfo& aPart) {
  const double eps = FEpsilon;
  // FPoints holds the vertices of every part, so these gaps lie between any vertex X values of the
  // contour within this part's span, and the line avoids all of them.
  const int32_t lo = LowerBoundX(FPoints, aPart.FBounds.X1 - eps);
  int32_t hi = lo;
  while (hi < FPoints.Count() && FPoints.GetPoint(hi).X <= aPart.FBounds.X2 + eps)
    ++hi;
  // Every part starts with all of its gaps unused.
  for (int32_t k = lo; k < hi; ++k)
    FPoints.SetData(k, 0);
  int ambiguous = -1;
  while (true) {
    int32_t best = -1;
    double bestWidth = -1;
    for (int32_t k = lo; k + 1 < hi; ++k) {
      if (FPoints.GetData(k) != 0) continue;
      const double width = FPoints.GetPoint(k + 1).X - FPoints.GetPoint(k).X;
      if (width > bestWidth) {
        bestWidth = width;
        best = k;
      }
    }
    // When no gap wider than 2*eps is left, the first ambiguous answer decides; without one, the
    // part is not a hole.
    if (best < 0 || bestWidth <= 2 * eps) return ambiguous == 1;
    FPoints.SetData(best, 1);
    // The gap's midpoint stays more than eps away in X from every vertex.
    CollectCrossings((FPoints.GetPoint(best).X + FPoints.GetPoint(best + 1).X) / 2, aPart);
    const int answer = Decide(ambiguous);
    if (answer >= 0) return answer == 1;
  }
}

void THoleCalculator::CollectCrossings(double aX, const TContourPartInfo& aPart) {
  const double eps = FEpsilon;
  FCrossings.clear();
  TQTreeNodeCollection nodes;
  FEdgeTree->GetTreeNodeListIntersectedWithRect(
      {aX - 2 * eps, FContourBounds.Y1, aX + 2 * eps, FContourBounds.Y2}, nodes);
  for (int32_t n = 0; n < nodes.Count(); ++n) {
    const TQTreeNode* node = nodes.GetItem(n);
    for (int32_t i = 0; i < node->Count(); ++i) {
      const TContourEdge& item = *static_cast<const TContourEdge*>(node->GetItem(i));
      if (aX < item.FBounds.X1 || aX > item.FBounds.X2) continue;
      const bool own = item.FData == &aPart;
      const TDExtEdge& e = item.FEdge;
      if (!EdgeIsArc(e) || e.Radius <= 0) {
        // A vertical edge has both ends at one vertex X, which the line never hits, and it would
        // divide by zero below.
        if (e.P1.X == e.P2.X) continue;
        // Linear interpolation: edge (0,0)-(4,2) at aX = 1 crosses at Y 0.5.
        FCrossings.push_back({e.P1.Y + (e.P2.Y - e.P1.Y) * (aX - e.P1.X) / (e.P2.X - e.P1.X), own});
        continue;
      }
      const double dx = aX - e.Center.X;
      // The circle meets X = aX at Center.Y plus or minus h; radius 5 and dx 3 give h = 4.
      if (std::fabs(dx) > e.Radius) continue;
      // A line touching the arc meets it twice at one point, which leaves the parity as it is.
      const double h = std::sqrt(std::max(0.0, e.Radius * e.Radius - dx * dx));
      const TDCircle circle = DCircleMake(e.Center, e.Radius);
      for (const double y : {e.Center.Y + h, e.Center.Y - h})
        if (PointInSweep(0, circle, e.P1, {aX, y}, e.Sweep)) FCrossings.push_back({y, own});
    }
  }
  std::sort(FCrossings.begin(), FCrossings.end(),
            [](const TCrossing& a, const TCrossing& b) { return a.Y < b.Y; });
}

int THoleCalculator::Decide(int& anAmbiguous) const {
  const double eps = FEpsilon;
  const size_t n = FCrossings.size();
  int total = 0;
  int own = 0;
  // Crossings are grouped bottom up, each group holding those within eps of its first Y; total and
  // own count every crossing up to and including the group.
  for (size_t i = 0; i < n;) {
    const double first = FCrossings[i].Y;
    bool hasOther = false;
    size_t j = i;
    for (; j < n && FCrossings[j].Y - first <= eps; ++j) {
      ++total;
      if (FCrossings[j].Own)
        ++own;
      else
        hasOther = true;
    }
    // A group that reaches the top crossing is not trusted, so the line stays undecided.
    if (j >= n) return -1;
    if (own % 2 == 1) {
      // An odd own count means the line is at one of the part's own edges; an even total then
      // means an odd number of other crossings lie below, so the part sits inside other rings. For
      // example, Y 0 (other), 2 (own), 3 (own), 5 (other) gives total 2 and own 1 at Y 2, so the
      // part is a hole.
      const int answer = total % 2 == 0 ? 1 : 0;
      // Other edges at the same height make the answer ambiguous; only the first one is kept, and
      // the walk goes on to look for a clean group.
      if (!hasOther) return answer;
      if (anAmbiguous < 0) anAmbiguous = answer;
    }
    i = j;
  }
  return -1;
}
