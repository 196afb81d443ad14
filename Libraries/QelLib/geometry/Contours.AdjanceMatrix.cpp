/*
 * Finds, for each part of a contour, the part that directly encloses it, by a left-to-right sweep
 * over the vertices of its closed rings. TAdjanceGraphBuilder turns each closed part into edges
 * oriented from their left to their right end, with arcs split into pieces by
 * SplitEdgeByLeftAndRightPoints, and sorts all vertices. It walks them in groups that coincide
 * within the matrix epsilon, keeping a sweep line of the edges that span the current position.
 * When an edge enters the line, the parts above it are counted by parity to find its part's owner,
 * and crossing or coincident edges are reported and excluded. A last pass breaks owner cycles, and
 * the matrix queries then follow the owner chain.
 */
#include "Libraries/QelLib/geometry/Contours.AdjanceMatrix.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Libraries/QelLib/geometry/Contours.h"
#include "Libraries/QelLib/geometry/Geometry.ArcExt.h"
#include "Libraries/QelLib/geometry/Geometry.Intersection.h"
#include "Libraries/QelLib/topology/TopoNets.EdgesComparer.h"
#include "platform/rtl/SysUtils.h"

namespace AdjanceMatrix {

class TEdge;

// A vertex of the sweep with the two edges of its ring.
class TVertex : public TAbstractVertex {
public:
  using TAbstractVertex::TAbstractVertex;
  // Only the first two edges given are kept; a third passed to AddEdge is dropped.
  TEdge* FEdges[2] = {nullptr, nullptr};
  int32_t FGroup = -1; // the sweep group that took the vertex
  void AddEdge(TEdge* anEdge) {
    if (!FEdges[0])
      FEdges[0] = anEdge;
    else if (!FEdges[1])
      FEdges[1] = anEdge;
  }
};

// An X-monotone edge of a ring, oriented from its left to its right end.
class TEdge : public TAbstractEdge {
public:
  // anEdgeIndex is the part vertex the ring edge ends at, and all pieces of one split arc share
  // it.
  TEdge(TVertex* P1, double aConvexity, TVertex* P2, int32_t aPartIndex, int32_t anEdgeIndex)
      : TAbstractEdge(P1, aConvexity, P2), FPartIndex(aPartIndex), FEdgeIndex(anEdgeIndex) {}
  int32_t FPartIndex;
  int32_t FEdgeIndex;
  // Set by CheckPair; such an edge neither looks for an owner nor lets the edges below it pass it
  // in FindOwner.
  bool FNotCorrect = false;
  TVertex* Start() const { return static_cast<TVertex*>(FP1); }
  TVertex* Stop() const { return static_cast<TVertex*>(FP2); }
};

// Builds the owner entries of one matrix.
class TAdjanceGraphBuilder {
public:
  TAdjanceGraphBuilder(TContourAdjanceMatrix* aMatrix, const TContour* aContour)
      : FMatrix(aMatrix), FContour(aContour), FEpsilon(aMatrix->Epsilon()) {}
  void Execute();

private:
  void BuildGraph();
  void AddPart(int32_t aPartIndex, const TContourPart* aPart);
  void AddEdge(TVertex* A, TVertex* B, double aConvexity, int32_t aPartIndex, int32_t anEdgeIndex);
  void Sweep();
  void InsertOrdered(std::vector<TEdge*>& aList, TVertex* aVertex, TEdge* anEdge);
  void CheckEdges(const std::vector<TEdge*>& aCollected);
  void CheckPair(TEdge* A, TEdge* B);
  bool IsCommonEndPoint(const TEdge* A, const TEdge* B, const TDPoint& P) const;
  void FindOwner(int32_t aSweepIndex);
  void BreakCycles();

  TContourAdjanceMatrix* FMatrix;
  const TContour* FContour;
  double FEpsilon;
  // Owns every vertex, including the ones added at arc splits; sorting moves the owning pointers
  // only, so the raw vertex pointers in the edges stay valid.
  std::vector<std::unique_ptr<TVertex>> FVertexes;
  std::vector<std::unique_ptr<TEdge>> FEdges;
  std::vector<TEdge*> FSweepLine; // bottom first
  bool FIsNormalizedContour = false;
  TGeometry FGeometry;
};

// Every entry starts as amUndefined, so a closed part the sweep never settles stays undefined.
// BuildGraph must run first because Sweep walks the sorted vertices.
void TAdjanceGraphBuilder::Execute() {
  // On a normalized contour the pairwise edge checks of the sweep are skipped.
  FIsNormalizedContour = FContour->IsNormalized(true);
  FMatrix->List().assign(static_cast<size_t>(FContour->Count()), amUndefined);
  FGeometry.Init(FEpsilon);
  BuildGraph();
  Sweep();
  BreakCycles();
  const std::vector<int32_t>& list = FMatrix->List();
  // A closed part rejected in BuildGraph is reported a second time here.
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == amUndefined)
      FMatrix->AddError(Format("Смежность не определена для части контура %d", {static_cast<int>(i)}),
                        static_cast<int32_t>(i), -1, -1, -1, {0, 0});
}

void TAdjanceGraphBuilder::BuildGraph() {
  for (int32_t p = 0; p < FContour->Count(); ++p) {
    const TContourPart* part = FContour->Items(p);
    if (!part->Closed()) {
      FMatrix->List()[static_cast<size_t>(p)] = amOpenPart;
      continue;
    }
    // Such a part is reported at its first point, or at the origin when it has none, and stays
    // amUndefined.
    if (part->VertexCount() <= 2) {
      const TDPoint point = part->VertexCount() > 0 ? part->Point(0) : TDPoint{0, 0};
      FMatrix->AddError(Format("Некорректная часть контура %d ", {static_cast<int>(p)}), p, -1, -1, -1,
                        point);
      continue;
    }
    AddPart(p, part);
  }
  // The sweep visits vertices in CompareVertexPoints order.
  std::sort(FVertexes.begin(), FVertexes.end(),
            [](const std::unique_ptr<TVertex>& a, const std::unique_ptr<TVertex>& b) {
              return CompareVertexPoints(a->Point(), b->Point()) < 0;
            });
}

void TAdjanceGraphBuilder::AddPart(int32_t aPartIndex, const TContourPart* aPart) {
  const int32_t n = aPart->VertexCount();
  const size_t first = FVertexes.size();
  for (int32_t i = 0; i < n; ++i)
    FVertexes.push_back(std::make_unique<TVertex>(aPart->Point(i)));
  std::vector<TDExtEdge> pieces;
  // Edge i runs from vertex i-1 to vertex i with the convexity of vertex i: for n = 4, edge 0
  // joins vertex 3 to vertex 0 and closes the ring.
  for (int32_t i = 0; i < n; ++i) {
    TVertex* a = FVertexes[first + static_cast<size_t>((i + n - 1) % n)].get();
    TVertex* b = FVertexes[first + static_cast<size_t>(i)].get();
    const double c = aPart->Convexity(i);
    // A zero-length edge is reported and left out, so both its ends keep one ring edge fewer.
    if (SamePointTol(a->Point(), b->Point(), FEpsilon)) {
      FMatrix->AddError(Format("Вырожденное ребро %d части контура %d", {i, aPartIndex}), aPartIndex, i, -1,
                        -1, a->Point());
      continue;
    }
    // A convexity within StraightConvexityEpsilon counts as straight and is stored as 0.
    if (std::fabs(c) <= StraightConvexityEpsilon) {
      AddEdge(a, b, 0, aPartIndex, i);
      continue;
    }
    const TDExtEdge arc = MakeExtEdge(a->Point(), b->Point(), c);
    // An arc whose radius is out of range is reported and kept as its chord.
    if (!TDExtEdgeEx::IsCorrectRadius(arc.Radius)) {
      FMatrix->AddError(Format("Слишком большой радиус: ребро %d части контура %d", {i, aPartIndex}),
                        aPartIndex, i, -1, -1, a->Point());
      AddEdge(a, b, 0, aPartIndex, i);
      continue;
    }
    // The pieces chain from a to b, each but the last ending at a new vertex; three pieces add two
    // vertices.
    TDExtEdgeEx::SplitEdgeByLeftAndRightPoints(arc, pieces, FEpsilon);
    TVertex* from = a;
    for (size_t k = 0; k < pieces.size(); ++k) {
      TVertex* to = b;
      if (k + 1 < pieces.size()) {
        FVertexes.push_back(std::make_unique<TVertex>(pieces[k].P2));
        to = FVertexes.back().get();
      }
      AddEdge(from, to, pieces[k].Convexity, aPartIndex, i);
      from = to;
    }
  }
}

void TAdjanceGraphBuilder::AddEdge(TVertex* A, TVertex* B, double aConvexity, int32_t aPartIndex,
                                   int32_t anEdgeIndex) {
  auto edge = std::make_unique<TEdge>(A, aConvexity, B, aPartIndex, anEdgeIndex);
  // The edge is turned to start at its end that comes first in the sweep order; both ends list it
  // either way.
  if (CompareVertexPoints(A->Point(), B->Point()) > 0) edge->Invert();
  // These bounds feed CheckPair's quick rejection.
  edge->SetBounds(ExtEdgeBounds(edge->ToDExtEdge()));
  A->AddEdge(edge.get());
  B->AddEdge(edge.get());
  FEdges.push_back(std::move(edge));
}

// anEdge goes before the first listed edge that the comparer does not rank below it, or at the end
// when there is none.
void TAdjanceGraphBuilder::InsertOrdered(std::vector<TEdge*>& aList, TVertex* aVertex, TEdge* anEdge) {
  size_t k = 0;
  for (; k < aList.size(); ++k) {
    const TEdge* listed = aList[k];
    int order;
    if (listed->Start() == aVertex) {
      order = TEdgesByVertexComparer::Compare(aVertex, listed, anEdge, FEpsilon);
    } else {
      // An edge of another vertex of the group (within the tolerance of this one) is compared as if it
      // left this vertex: the comparer measures an edge's other end, and cuts it with its circle, from the
      // vertex it is given.
      const TEdge moved(aVertex, listed->Convexity(), listed->Stop(), listed->FPartIndex, listed->FEdgeIndex);
      order = TEdgesByVertexComparer::Compare(aVertex, &moved, anEdge, FEpsilon);
    }
    if (order >= 0) break;
  }
  aList.insert(aList.begin() + static_cast<std::ptrdiff_t>(k), anEdge);
}

void TAdjanceGraphBuilder::Sweep() {
  std::vector<TEdge*> collected;
  const size_t count = FVertexes.size();
  int32_t group = 0;
  // Each pass takes one group of vertices, i jumps to the first vertex after it, and the group
  // number grows by one.
  for (size_t i = 0; i < count; ++group) {
    const TDPoint first = FVertexes[i]->Point();
    collected.clear();
    size_t j = i;
    // Vertices join while they lie within FEpsilon of the group's first vertex, not of their
    // neighbours.
    for (; j < count && SamePointTol(FVertexes[j]->Point(), first, FEpsilon); ++j) {
      TVertex* v = FVertexes[j].get();
      v->FGroup = group;
      // Edges that end here leave the line before the ones that start here are collected.
      for (TEdge* e : v->FEdges) {
        if (!e || e->Stop() != v) continue;
        const auto it = std::find(FSweepLine.begin(), FSweepLine.end(), e);
        if (it != FSweepLine.end()) FSweepLine.erase(it);
      }
      for (TEdge* e : v->FEdges)
        if (e && e->Start() == v) InsertOrdered(collected, v, e);
    }
    // An edge whose both ends fell into this group has already ended.
    collected.erase(std::remove_if(collected.begin(), collected.end(),
                                   [group](const TEdge* e) { return e->Stop()->FGroup == group; }),
                    collected.end());
    // The new edges enter as one block, in collected order, at the position FindSweepIndex gives
    // for the group's last vertex.
    if (!collected.empty()) {
      const TDPoint last = FVertexes[j - 1]->Point();
      const int pos = TAbstractEdge::FindSweepIndex(FSweepLine, last, FEpsilon);
      FSweepLine.insert(FSweepLine.begin() + pos, collected.begin(), collected.end());
      // The new edges are already on the line, so they are also checked against each other.
      if (!FIsNormalizedContour) CheckEdges(collected);
      // Only an edge whose part has no entry yet looks for an owner. A search that ends early
      // leaves the part for a later edge.
      for (size_t k = 0; k < collected.size(); ++k) {
        const TEdge* e = collected[k];
        if (!e->FNotCorrect && FMatrix->List()[static_cast<size_t>(e->FPartIndex)] == amUndefined)
          FindOwner(pos + static_cast<int>(k));
      }
    }
    i = j;
  }
}

void TAdjanceGraphBuilder::CheckEdges(const std::vector<TEdge*>& aCollected) {
  // Two new edges meet each other from both sides, each time with its own error.
  for (TEdge* c : aCollected)
    for (TEdge* s : FSweepLine)
      if (s != c) CheckPair(c, s);
}

// True only when P lies on an end shared by both edges, so the joint of two ring edges counts as
// no crossing.
bool TAdjanceGraphBuilder::IsCommonEndPoint(const TEdge* A, const TEdge* B, const TDPoint& P) const {
  const TDPoint a[2] = {A->Start()->Point(), A->Stop()->Point()};
  const TDPoint b[2] = {B->Start()->Point(), B->Stop()->Point()};
  for (const TDPoint& x : a)
    for (const TDPoint& y : b)
      if (SamePointTol(x, y, FEpsilon) && SamePointTol(P, x, FEpsilon)) return true;
  return false;
}

void TAdjanceGraphBuilder::CheckPair(TEdge* A, TEdge* B) {
  const double eps = FEpsilon;
  const TDRect& ra = A->Bounds();
  const TDRect& rb = B->Bounds();
  // Boxes that are farther apart than eps cannot touch.
  if (ra.Y2 < rb.Y1 - eps || rb.Y2 < ra.Y1 - eps || ra.X2 < rb.X1 - eps || rb.X2 < ra.X1 - eps) return;
  const TDPoint a1 = A->Start()->Point(), a2 = A->Stop()->Point();
  const TDPoint b1 = B->Start()->Point(), b2 = B->Stop()->Point();
  bool same = (SamePointTol(a1, b1, eps) && SamePointTol(a2, b2, eps)) ||
              (SamePointTol(a1, b2, eps) && SamePointTol(a2, b1, eps));
  // Arcs with the same ends must also share their middle points. An arc and its chord go on to the
  // intersection test instead, where meeting only at the shared ends is no crossing.
  if (same && (A->IsArc() || B->IsArc()))
    same = SamePointTol(ExtEdgeMidPoint(A->ToDExtEdge(), StraightConvexityEpsilon),
                        ExtEdgeMidPoint(B->ToDExtEdge(), StraightConvexityEpsilon), eps);
  const char* message = nullptr;
  if (same) {
    message = "Совпадающие ребра %d[part:%d] и %d[part:%d]";
  } else {
    const TIntersectionResult r = EdgeEdgeIntersection(FGeometry, A->ToDEdge(), B->ToDEdge());
    bool crossing;
    switch (r) {
    case irNone:
      crossing = false;
      break;
    case irPoint:
    case irTouch:
      crossing = !IsCommonEndPoint(A, B, FGeometry.P1);
      break;
    case irTwoPoints:
      crossing = !IsCommonEndPoint(A, B, FGeometry.P1) || !IsCommonEndPoint(A, B, FGeometry.P2);
      break;
    // Any other intersection result counts as crossing.
    default:
      crossing = true;
      break;
    }
    if (crossing) message = "Пересекающиеся ребра %d[part:%d] и %d[part:%d]";
  }
  if (!message) return;
  // Both edges are marked, and the error is placed at A's start point.
  A->FNotCorrect = true;
  B->FNotCorrect = true;
  FMatrix->AddError(Format(message, {A->FEdgeIndex, A->FPartIndex, B->FEdgeIndex, B->FPartIndex}),
                    A->FPartIndex, A->FEdgeIndex, B->FPartIndex, B->FEdgeIndex, a1);
}

// Walks up from the edge. A part with an odd number of edges above the edge encloses it. Example:
// above it lie edges of parts 0, 3, 0 in that order. Part 0 has 2 such edges, an even count, so
// the walk goes on; part 3 has 1, so 3 becomes the owner.
void TAdjanceGraphBuilder::FindOwner(int32_t aSweepIndex) {
  const TEdge* edge = FSweepLine[static_cast<size_t>(aSweepIndex)];
  const size_t top = FSweepLine.size();
  int32_t owner = amNoOwner;
  for (size_t j = static_cast<size_t>(aSweepIndex) + 1; j < top; ++j) {
    const TEdge* met = FSweepLine[j];
    // The entry stays as it is: a marked edge or the part's own edge ends the walk without an
    // answer.
    if (met->FNotCorrect || met->FPartIndex == edge->FPartIndex) return;
    int32_t above = 0;
    for (size_t k = static_cast<size_t>(aSweepIndex) + 1; k < top; ++k)
      if (FSweepLine[k]->FPartIndex == met->FPartIndex) ++above;
    if (above % 2 == 1) {
      owner = met->FPartIndex;
      break;
    }
  }
  // With no enclosing part found, the owner is amNoOwner.
  FMatrix->List()[static_cast<size_t>(edge->FPartIndex)] = owner;
}

// Example with n = 2 and the cycle 0→1→0: for p = 0 the chain does not end within n + 1 steps, so
// list[0] becomes amUndefined. For p = 1 the chain then ends at 0 after 2 steps, so only one
// member of each cycle is cleared.
void TAdjanceGraphBuilder::BreakCycles() {
  std::vector<int32_t>& list = FMatrix->List();
  const size_t n = list.size();
  for (size_t p = 0; p < n; ++p) {
    if (list[p] < 0) continue;
    int32_t current = static_cast<int32_t>(p);
    size_t steps = 0;
    while (current >= 0 && steps <= n) {
      current = list[static_cast<size_t>(current)];
      ++steps;
    }
    if (steps > n) list[p] = amUndefined;
  }
}

} // namespace AdjanceMatrix

// The caller owns the returned matrix; a nil contour gives an empty list.
TContourAdjanceMatrix* TContourAdjanceMatrix::Build(const TContour* aContour, double anEpsilon) {
  auto matrix = std::make_unique<TContourAdjanceMatrix>(anEpsilon);
  if (aContour) AdjanceMatrix::TAdjanceGraphBuilder(matrix.get(), aContour).Execute();
  return matrix.release();
}

bool TContourAdjanceMatrix::HasUndefined() const {
  return std::find(FList.begin(), FList.end(), amUndefined) != FList.end();
}

// Example: entries amNoOwner, 0, amOpenPart, amUndefined give "*;0;-;?".
std::string TContourAdjanceMatrix::ToString() const {
  std::string result;
  for (size_t i = 0; i < FList.size(); ++i) {
    if (i > 0) result += ';';
    switch (FList[i]) {
    case amNoOwner:
      result += '*';
      break;
    case amUndefined:
      result += '?';
      break;
    case amOpenPart:
      result += '-';
      break;
    default:
      result += std::to_string(FList[i]);
      break;
    }
  }
  return result;
}

// Fails for a bad index and for the marks below amNoOwner; a top-level part answers true with
// amNoOwner.
bool TContourAdjanceMatrix::TryGetContourPartOwner(int32_t aContourPartIndex, int32_t& anOwner) const {
  anOwner = amNoOwner;
  if (aContourPartIndex < 0 || aContourPartIndex >= Count()) return false;
  const int32_t entry = FList[static_cast<size_t>(aContourPartIndex)];
  if (entry < amNoOwner) return false;
  anOwner = entry;
  return true;
}

// steps counts the entries read up to amNoOwner. A top-level part takes 1 step and is no hole; a
// part it owns takes 2 and is a hole. A mark below amNoOwner, or a chain longer than Count, fails.
bool TContourAdjanceMatrix::TryGetIsHole(int32_t aContourPartIndex, bool& IsHole) const {
  IsHole = false;
  if (aContourPartIndex < 0 || aContourPartIndex >= Count()) return false;
  int32_t current = aContourPartIndex;
  int32_t steps = 0;
  while (true) {
    const int32_t entry = FList[static_cast<size_t>(current)];
    ++steps;
    if (entry == amNoOwner) break;
    if (entry < amNoOwner || steps > Count()) return false;
    current = entry;
  }
  IsHole = steps % 2 == 0;
  return true;
}

// Follows owners for at most Count + 1 steps and returns the last part reached. A bad index or a
// part without a defined owner returns itself.
int32_t TContourAdjanceMatrix::TryGetContourPartRootOwner(int32_t aContourPartIndex) const {
  int32_t current = aContourPartIndex;
  for (int32_t steps = 0; steps <= Count(); ++steps) {
    int32_t owner;
    if (!TryGetContourPartOwner(current, owner) || owner == amNoOwner) break;
    current = owner;
  }
  return current;
}

void TContourAdjanceMatrix::AddError(const std::string& aMessage, int32_t aPart, int32_t anEdge,
                                     int32_t aPart2, int32_t anEdge2, const TDPoint& aPoint) {
  // Once MaxErrors errors are held, later ones are dropped without notice.
  if (static_cast<int32_t>(FErrors.size()) >= MaxErrors) return;
  FErrors.push_back({aMessage, aPart, anEdge, aPart2, anEdge2, aPoint});
}
