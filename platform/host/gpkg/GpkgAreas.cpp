#include "platform/host/gpkg/GpkgAreas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>
#include <vector>

#include "platform/host/gpkg/GpkgWkb.h"

namespace {

using namespace GpkgWkb;

// Coincidence and closeness are measured against the shape's size: coordinates nearer than Coincident
// of it are one point, and the neighbourhood of Near of it around a vertex two edges share is theirs.
// A ring's area is measured against its own size: below Coincident of the square of it, it is none.
constexpr double Coincident = 1e-9;
constexpr double Near = 1e-7;
// Shapes of at most this many rings are nested without an index of their edges' pieces.
constexpr size_t kScannedRings = 16;

struct TPoint {
  double X, Y;
};

double Cross(double ax, double ay, double bx, double by) {
  return ax * by - ay * bx;
}

// The length of (x, y); the coordinates are relative to the shape, far from overflowing.
double Length(double anX, double aY) {
  return std::sqrt(anX * anX + aY * aY);
}

// One edge of a ring as kept, small for shapes of many edges: its ring, and the vertex of the ring's part
// it ends at; it starts at the one before (the last for the first), and the convexity is the end's.
struct TRingEdge {
  uint32_t To;
  uint32_t Ring;
};

// Bounds relative to the shape's corner.
struct TBox {
  double X1, Y1, X2, Y2;
};

// The circle of an arc, the side of the chord the arc lies on, and the arc's bounds.
struct TCircle {
  TPoint Center;
  double Radius;
  int Side; // sign of Cross(Q - P, X - P) for a point X of the arc
  TBox Bounds;
};

// An edge's geometry relative to the shape's corner, made where it is needed.
struct TEdgeGeometry {
  TPoint P, Q;
  double Length;
  bool Arc;
  double C;
  TPoint Center;
  double Radius;
  int Side;
  int Ring;
  int Index;
};

struct TRing {
  const THostPart* Part = nullptr;
  size_t First = 0;
  size_t Count = 0;
  double Area = 0; // signed: positive counter-clockwise
  bool Arcs = false;
  double X1, Y1, X2, Y2;
  int Depth = 0; // how many rings lie around it
};

// A piece of an edge over which it runs one way in X, from X1 to X2 > X1 (an arc gives up to three).
struct TPiece {
  int Edge;
  double X1, X2;
  double YLow, YHigh; // its Y bounds
  double XLow;        // where it is lowest
  bool Upper;         // of an arc: on the upper half of its circle
  bool East;          // the ring runs along it towards greater X
};

// The greatest of values kept per slot, answering which slots below a bound may hold at least a given
// value. Values are kept as floats rounded up, half the room of doubles for a shape of millions of
// edges: a slot reported may hold a little less, never is a slot holding at least the value left out.
class TMaxTree {
public:
  explicit TMaxTree(size_t aSlots) {
    while (FSize < aSlots)
      FSize *= 2;
    FMax.assign(2 * FSize, -std::numeric_limits<float>::infinity());
  }
  void Set(size_t aSlot, double aValue) {
    size_t i = aSlot + FSize;
    FMax[i] = RoundedUp(aValue);
    for (i /= 2; i > 0; i /= 2) {
      const float greatest = std::max(FMax[2 * i], FMax[2 * i + 1]);
      if (FMax[i] == greatest) break;
      FMax[i] = greatest;
    }
  }
  // Calls aFound(slot) in slot order for every slot below anEnd that may hold at least aLeast, until it
  // answers False; answers False then.
  template <class F> bool Report(size_t anEnd, double aLeast, F& aFound) const {
    return Report(1, 0, FSize, anEnd, aLeast, aFound);
  }

private:
  // The least float not below aValue; a double beyond a float's range is not converted.
  static float RoundedUp(double aValue) {
    constexpr float greatest = std::numeric_limits<float>::max();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    if (aValue > greatest) return infinity;
    if (aValue < -greatest) return aValue == -std::numeric_limits<double>::infinity() ? -infinity : -greatest;
    const float value = static_cast<float>(aValue);
    return value < aValue ? std::nextafter(value, infinity) : value;
  }
  template <class F>
  bool Report(size_t aNode, size_t aFrom, size_t aTo, size_t anEnd, double aLeast, F& aFound) const {
    if (aFrom >= anEnd || FMax[aNode] < aLeast) return true;
    if (aTo - aFrom == 1) return aFound(aFrom);
    const size_t middle = (aFrom + aTo) / 2;
    return Report(2 * aNode, aFrom, middle, anEnd, aLeast, aFound) &&
           Report(2 * aNode + 1, middle, aTo, anEnd, aLeast, aFound);
  }

  size_t FSize = 1;
  std::vector<float> FMax;
};

class TAreaRings {
public:
  TAreaRings(const THostBounds& aBounds)
      : FOriginX(aBounds.X1), FOriginY(aBounds.Y1),
        FScale(std::max(aBounds.X2 - aBounds.X1, aBounds.Y2 - aBounds.Y1)), FTol(FScale * Coincident),
        FNear(FScale * Near) {}

  void Reserve(size_t anEdges, size_t aRings) {
    FEdges.reserve(anEdges);
    FRings.reserve(aRings);
  }
  // False when a part is no ring of an area.
  bool AddRing(const THostPart& aPart);
  // False when two edges meet where they may not, or when so many pairs of edges lie near each other
  // that telling would take too long.
  // With at most aFewEdges edges the pairs are found without the sweep.
  bool Simple(size_t aFewEdges);
  void Nest();
  void Put(std::string& aBlob) const;

  // The piece's Y at anX within its X range, kept within its Y bounds.
  double PieceY(const TPiece& aPiece, double anX) const;

private:
  TPoint Local(const THostVertex& aVertex) const { return {aVertex.X - FOriginX, aVertex.Y - FOriginY}; }
  const THostVertex& To(const TRingEdge& anEdge) const { return FRings[anEdge.Ring].Part->Vertices[anEdge.To]; }
  const THostVertex& From(const TRingEdge& anEdge) const {
    const THostVertices& v = FRings[anEdge.Ring].Part->Vertices;
    return v[(anEdge.To == 0 ? v.size() : anEdge.To) - 1];
  }
  // The ends of an edge differ: a repeated vertex adds none.
  static bool Arc(const THostVertex& aTo) {
    return std::fabs(aTo.C) > HostStraightConvexity && std::isfinite(aTo.C);
  }
  // The circle of an arc, found by its edge.
  const TCircle& Circle(size_t anEdge) const {
    const auto at = std::lower_bound(FCircleEdges.begin(), FCircleEdges.end(), static_cast<uint32_t>(anEdge));
    return FCircles[static_cast<size_t>(at - FCircleEdges.begin())];
  }
  // An edge's bounds: an arc's kept with its circle, a straight edge's those of its ends, made where they
  // are needed rather than kept for every edge.
  TBox Bounds(size_t anEdge) const {
    const TRingEdge& e = FEdges[anEdge];
    const THostVertex& to = To(e);
    if (Arc(to)) return Circle(anEdge).Bounds;
    const TPoint P = Local(From(e)), Q = Local(to);
    return {std::min(P.X, Q.X), std::min(P.Y, Q.Y), std::max(P.X, Q.X), std::max(P.Y, Q.Y)};
  }
  // Of the edge anEdge of FEdges.
  TEdgeGeometry Geometry(size_t anEdge) const;
  // The edge as written.
  TEdge Written(const TRingEdge& anEdge) const {
    const THostVertex& to = To(anEdge);
    return {&From(anEdge), &to, to.C, Arc(to)};
  }
  // The point halfway along an edge.
  static TPoint Middle(const TEdgeGeometry& anEdge) {
    const double c = anEdge.Arc ? anEdge.C : 0;
    const double dx = anEdge.Q.X - anEdge.P.X, dy = anEdge.Q.Y - anEdge.P.Y;
    return {(anEdge.P.X + anEdge.Q.X) / 2 + c / 2 * dy, (anEdge.P.Y + anEdge.Q.Y) / 2 - c / 2 * dx};
  }
  bool Adjacent(const TEdgeGeometry& a, const TEdgeGeometry& b) const;
  bool Meet(const TEdgeGeometry& a, const TEdgeGeometry& b) const;
  bool OnArc(const TEdgeGeometry& anArc, TPoint aPoint) const;
  bool OnEdge(const TEdgeGeometry& anEdge, TPoint aPoint) const;
  bool NearShared(const TEdgeGeometry& a, const TEdgeGeometry& b, TPoint aPoint) const;
  void AddPieces(int anEdge, std::vector<TPiece>& aPieces) const;
  // Calls aPiece(piece) for every piece of every edge, made where it is needed.
  template <class F> void ForEachPiece(F aPiece) const;
  // Of each point, the piece highest below it just right of it, as TPieceIndex::Below finds it, by
  // looking at every piece.
  std::vector<std::optional<TPiece>> ScanBelow(const std::vector<TPoint>& aPoints) const;
  void PutRing(std::string& aBlob, const TRing& aRing, bool aReversed, bool aTyped) const;
  void PutPolygon(std::string& aBlob, size_t anOuter, bool aCurved) const;
  bool Curved(size_t anOuter) const;

  double FOriginX, FOriginY, FScale, FTol, FNear;
  std::vector<TRingEdge> FEdges;
  // The circles of the arcs, and the arcs' edges in order.
  std::vector<TCircle> FCircles;
  std::vector<uint32_t> FCircleEdges;
  std::vector<TRing> FRings;
  // The holes of each outer ring in the order of the parts, from Nest.
  std::vector<std::vector<int>> FHoles;
};

bool TAreaRings::AddRing(const THostPart& aPart) {
  // Kept from the start, as the edges find their vertices through it; a part that is no ring leaves no
  // area to make.
  const uint32_t index = static_cast<uint32_t>(FRings.size());
  FRings.push_back({});
  TRing& ring = FRings.back();
  ring.Part = &aPart;
  ring.First = FEdges.size();
  double twiceArea = 0, segments = 0;
  ForEachEdge(aPart, [&](const THostVertex& p, const THostVertex& q, double c) {
    if (p.X == q.X && p.Y == q.Y) return; // a repeated vertex adds no edge
    const TRingEdge e{static_cast<uint32_t>(&q - aPart.Vertices.data()), index};
    const TPoint P = Local(p), Q = Local(q);
    const double dx = Q.X - P.X, dy = Q.Y - P.Y;
    twiceArea += Cross(P.X, P.Y, Q.X, Q.Y);
    if (IsArc(p, q, c)) {
      // The circle through the ends whose arc between them sweeps 4 atan(c).
      const double k = (1 - c * c) / (4 * c);
      TCircle circle;
      circle.Center = {(P.X + Q.X) / 2 - k * dy, (P.Y + Q.Y) / 2 + k * dx};
      circle.Radius = Length(dx, dy) * (1 + c * c) / (4 * std::fabs(c));
      circle.Side = c > 0 ? -1 : 1;
      const TPoint& center = circle.Center;
      const double radius = circle.Radius;
      const double sweep = 4 * std::atan(std::fabs(c));
      segments += (c > 0 ? 1 : -1) * radius * radius / 2 * (sweep - std::sin(sweep));
      const TPoint extremes[4] = {{center.X + radius, center.Y},
                                  {center.X - radius, center.Y},
                                  {center.X, center.Y + radius},
                                  {center.X, center.Y - radius}};
      TBox& box = circle.Bounds;
      box = {std::min(P.X, Q.X), std::min(P.Y, Q.Y), std::max(P.X, Q.X), std::max(P.Y, Q.Y)};
      for (const TPoint& x : extremes)
        if (Cross(dx, dy, x.X - P.X, x.Y - P.Y) * circle.Side > 0) {
          box.X1 = std::min(box.X1, x.X);
          box.X2 = std::max(box.X2, x.X);
          box.Y1 = std::min(box.Y1, x.Y);
          box.Y2 = std::max(box.Y2, x.Y);
        }
      FCircleEdges.push_back(static_cast<uint32_t>(FEdges.size()));
      FCircles.push_back(circle);
      ring.Arcs = true;
    }
    FEdges.push_back(e);
  });
  ring.Count = FEdges.size() - ring.First;
  ring.Area = twiceArea / 2 + segments;
  if (ring.Count < 2 || !std::isfinite(ring.Area)) return false;
  ring.X1 = ring.Y1 = std::numeric_limits<double>::infinity();
  ring.X2 = ring.Y2 = -std::numeric_limits<double>::infinity();
  for (size_t i = ring.First; i < FEdges.size(); ++i) {
    const TBox box = Bounds(i);
    ring.X1 = std::min(ring.X1, box.X1);
    ring.Y1 = std::min(ring.Y1, box.Y1);
    ring.X2 = std::max(ring.X2, box.X2);
    ring.Y2 = std::max(ring.Y2, box.Y2);
  }
  // However small the ring beside the rest of the shape.
  const double size = std::max(ring.X2 - ring.X1, ring.Y2 - ring.Y1);
  return std::fabs(ring.Area) > Coincident * size * size;
}

// Pieces of edges that cross or touch nowhere but at their ends, in a tree over the strips between
// their X ends: each node keeps the pieces that span its strips, in the order of their Y.
class TPieceIndex {
public:
  TPieceIndex(const TAreaRings& aRings, std::vector<TPiece> aPieces);
  const TPiece& Piece(int anIndex) const { return FPieces[static_cast<size_t>(anIndex)]; }
  // The piece highest below aPoint just right of it, where no two pieces meet; -1 when none is.
  int Below(TPoint aPoint) const;

private:
  double Y(uint32_t aPiece, double anX) const { return FRings.PieceY(FPieces[aPiece], anX); }

  const TAreaRings& FRings;
  std::vector<TPiece> FPieces;
  std::vector<double> FXs;      // the pieces' X ends, the borders of the strips
  size_t FSize = 1;             // leaves of the tree, a power of two not below the strips
  std::vector<uint32_t> FFirst; // per node, where its pieces begin in FMembers
  std::vector<uint32_t> FMembers;
};

TPieceIndex::TPieceIndex(const TAreaRings& aRings, std::vector<TPiece> aPieces)
    : FRings(aRings), FPieces(std::move(aPieces)) {
  FXs.reserve(2 * FPieces.size());
  for (const TPiece& p : FPieces) {
    FXs.push_back(p.X1);
    FXs.push_back(p.X2);
  }
  std::sort(FXs.begin(), FXs.end());
  FXs.erase(std::unique(FXs.begin(), FXs.end()), FXs.end());
  const size_t strips = FXs.size() - 1;
  while (FSize < strips)
    FSize *= 2;
  const auto place = [&](double x) {
    return static_cast<size_t>(std::lower_bound(FXs.begin(), FXs.end(), x) - FXs.begin());
  };
  // Each piece goes to the nodes that cover its strips between them.
  const auto forNodes = [&](const TPiece& p, auto aNode) {
    for (size_t l = place(p.X1) + FSize, r = place(p.X2) + FSize; l < r; l /= 2, r /= 2) {
      if (l & 1) aNode(l++);
      if (r & 1) aNode(--r);
    }
  };
  FFirst.assign(2 * FSize + 1, 0);
  for (const TPiece& p : FPieces)
    forNodes(p, [&](size_t aNode) { ++FFirst[aNode + 1]; });
  for (size_t v = 0; v < 2 * FSize; ++v)
    FFirst[v + 1] += FFirst[v];
  FMembers.resize(FFirst.back());
  std::vector<uint32_t> fill(FFirst.begin(), FFirst.end() - 1);
  for (uint32_t i = 0; i < FPieces.size(); ++i)
    forNodes(FPieces[i], [&](size_t aNode) { FMembers[fill[aNode]++] = i; });
  // Pieces spanning a node's strips do not meet inside them: they keep the order of their Y there.
  std::vector<std::pair<double, uint32_t>> order;
  for (size_t v = 1; v < 2 * FSize; ++v) {
    if (FFirst[v + 1] - FFirst[v] < 2) continue;
    size_t level = 0;
    while ((size_t{2} << level) <= v)
      ++level;
    const size_t width = FSize >> level, from = (v - (size_t{1} << level)) * width;
    const double middle = (FXs[from] + FXs[std::min(from + width, strips)]) / 2;
    order.clear();
    for (uint32_t k = FFirst[v]; k < FFirst[v + 1]; ++k)
      order.push_back({Y(FMembers[k], middle), FMembers[k]});
    std::sort(order.begin(), order.end());
    for (uint32_t k = FFirst[v]; k < FFirst[v + 1]; ++k)
      FMembers[k] = order[k - FFirst[v]].second;
  }
}

int TPieceIndex::Below(TPoint aPoint) const {
  if (!(aPoint.X >= FXs.front() && aPoint.X < FXs.back())) return -1;
  // Of each node above the strip, the highest piece below the point; of those, the highest in the
  // middle of the strip.
  const size_t strip =
      static_cast<size_t>(std::upper_bound(FXs.begin(), FXs.end(), aPoint.X) - FXs.begin()) - 1;
  const double right = (FXs[strip] + FXs[strip + 1]) / 2;
  double best = -std::numeric_limits<double>::infinity();
  int found = -1;
  for (size_t v = strip + FSize; v > 0; v /= 2) {
    const auto from = FMembers.begin() + FFirst[v], to = FMembers.begin() + FFirst[v + 1];
    const auto above = std::partition_point(from, to, [&](uint32_t k) { return Y(k, aPoint.X) < aPoint.Y; });
    if (above == from) continue;
    const double y = Y(*(above - 1), right);
    if (y > best) {
      best = y;
      found = static_cast<int>(*(above - 1));
    }
  }
  return found;
}

TEdgeGeometry TAreaRings::Geometry(size_t anEdge) const {
  const TRingEdge& e = FEdges[anEdge];
  const THostVertex& to = To(e);
  TEdgeGeometry g{};
  g.P = Local(From(e));
  g.Q = Local(to);
  g.Length = Length(g.Q.X - g.P.X, g.Q.Y - g.P.Y);
  g.Arc = Arc(to);
  g.C = to.C;
  g.Ring = static_cast<int>(e.Ring);
  g.Index = static_cast<int>(anEdge - FRings[e.Ring].First);
  if (g.Arc) {
    const TCircle& circle = Circle(anEdge);
    g.Center = circle.Center;
    g.Radius = circle.Radius;
    g.Side = circle.Side;
  }
  return g;
}

bool TAreaRings::Adjacent(const TEdgeGeometry& a, const TEdgeGeometry& b) const {
  if (a.Ring != b.Ring) return false;
  const int n = static_cast<int>(FRings[static_cast<size_t>(a.Ring)].Count);
  return (a.Index + 1) % n == b.Index || (b.Index + 1) % n == a.Index;
}

bool TAreaRings::NearShared(const TEdgeGeometry& a, const TEdgeGeometry& b, TPoint aPoint) const {
  const auto near = [&](TPoint v) { return Length(aPoint.X - v.X, aPoint.Y - v.Y) <= FNear; };
  const int n = static_cast<int>(FRings[static_cast<size_t>(a.Ring)].Count);
  if ((a.Index + 1) % n == b.Index && near(a.Q)) return true;
  if ((b.Index + 1) % n == a.Index && near(a.P)) return true;
  return false;
}

bool TAreaRings::OnArc(const TEdgeGeometry& anArc, TPoint aPoint) const {
  if (Length(aPoint.X - anArc.P.X, aPoint.Y - anArc.P.Y) <= FTol ||
      Length(aPoint.X - anArc.Q.X, aPoint.Y - anArc.Q.Y) <= FTol)
    return true;
  const double side =
      Cross(anArc.Q.X - anArc.P.X, anArc.Q.Y - anArc.P.Y, aPoint.X - anArc.P.X, aPoint.Y - anArc.P.Y) /
      anArc.Length;
  return side * anArc.Side > 0;
}

// A point known to lie on the edge's line or circle is on the edge.
bool TAreaRings::OnEdge(const TEdgeGeometry& anEdge, TPoint aPoint) const {
  if (anEdge.Arc) return OnArc(anEdge, aPoint);
  const double along = ((aPoint.X - anEdge.P.X) * (anEdge.Q.X - anEdge.P.X) +
                        (aPoint.Y - anEdge.P.Y) * (anEdge.Q.Y - anEdge.P.Y)) /
                       anEdge.Length;
  return along >= -FTol && along <= anEdge.Length + FTol;
}

// Whether two edges have a point in common, leaving out the vertex two neighbours of one ring share.
bool TAreaRings::Meet(const TEdgeGeometry& a, const TEdgeGeometry& b) const {
  const bool adjacent = Adjacent(a, b);
  TPoint points[2];
  int count = 0;
  if (!a.Arc && !b.Arc) {
    const auto distance = [](const TEdgeGeometry& e, TPoint x) {
      return Cross(e.Q.X - e.P.X, e.Q.Y - e.P.Y, x.X - e.P.X, x.Y - e.P.Y) / e.Length;
    };
    if (adjacent) {
      // Neighbours meet elsewhere only by running back along each other.
      const double dot = (a.Q.X - a.P.X) * (b.Q.X - b.P.X) + (a.Q.Y - a.P.Y) * (b.Q.Y - b.P.Y);
      return dot < 0 && std::fabs(distance(a, b.P)) <= FTol && std::fabs(distance(a, b.Q)) <= FTol;
    }
    const double o1 = distance(a, b.P), o2 = distance(a, b.Q), o3 = distance(b, a.P), o4 = distance(b, a.Q);
    const bool collinear =
        std::fabs(o1) <= FTol && std::fabs(o2) <= FTol && std::fabs(o3) <= FTol && std::fabs(o4) <= FTol;
    if ((o1 > FTol && o2 > FTol) || (o1 < -FTol && o2 < -FTol)) return false;
    if ((o3 > FTol && o4 > FTol) || (o3 < -FTol && o4 < -FTol)) return false;
    if (!collinear) return true;
    return OnEdge(a, b.P) || OnEdge(a, b.Q) || OnEdge(b, a.P) || OnEdge(b, a.Q);
  }
  if (a.Arc && b.Arc) {
    const double dx = b.Center.X - a.Center.X, dy = b.Center.Y - a.Center.Y;
    const double d = Length(dx, dy);
    if (d <= FTol && std::fabs(a.Radius - b.Radius) <= FTol) {
      // One circle: the arcs meet where an end or the middle of one lies on the other.
      for (const auto& [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}})
        for (TPoint x : {from->P, from->Q, Middle(*from)})
          if (OnArc(*to, x) && !(adjacent && NearShared(a, b, x))) return true;
      return false;
    }
    if (d > a.Radius + b.Radius + FTol || d < std::fabs(a.Radius - b.Radius) - FTol || d == 0) return false;
    const double along = (a.Radius * a.Radius - b.Radius * b.Radius + d * d) / (2 * d);
    const double h = std::sqrt(std::max(a.Radius * a.Radius - along * along, 0.0));
    const TPoint base{a.Center.X + along * dx / d, a.Center.Y + along * dy / d};
    points[count++] = {base.X - h * dy / d, base.Y + h * dx / d};
    if (h > FTol) points[count++] = {base.X + h * dy / d, base.Y - h * dx / d};
  } else {
    const TEdgeGeometry& line = a.Arc ? b : a;
    const TEdgeGeometry& arc = a.Arc ? a : b;
    const double ux = (line.Q.X - line.P.X) / line.Length, uy = (line.Q.Y - line.P.Y) / line.Length;
    const double foot = (arc.Center.X - line.P.X) * ux + (arc.Center.Y - line.P.Y) * uy;
    const double distance = Cross(ux, uy, arc.Center.X - line.P.X, arc.Center.Y - line.P.Y);
    if (std::fabs(distance) > arc.Radius + FTol) return false;
    const double h = std::sqrt(std::max(arc.Radius * arc.Radius - distance * distance, 0.0));
    const bool tangent = std::fabs(distance) >= arc.Radius - FTol;
    for (double t : {foot - h, foot + h}) {
      if (tangent) t = foot;
      if (t >= -FTol && t <= line.Length + FTol) points[count++] = {line.P.X + t * ux, line.P.Y + t * uy};
      if (tangent) break;
    }
  }
  for (int i = 0; i < count; ++i)
    if (OnEdge(a, points[i]) && OnEdge(b, points[i]) && !(adjacent && NearShared(a, b, points[i])))
      return true;
  return false;
}

bool TAreaRings::Simple(size_t aFewEdges) {
  // Pairs of edges whose bounds, widened by the tolerance, overlap are compared: a sweep along X keeps
  // the edges whose bounds reach the sweep line, and a tree over their lower Y ends finds those among
  // them whose Y range meets the next one's, so that long edges side by side are not all compared.
  const size_t n = FEdges.size();
  double width = 0, height = 0;
  for (const TRing& ring : FRings) {
    width = std::max(width, ring.X2);
    height = std::max(height, ring.Y2);
  }
  // Each pair is compared in the order of the edges' bounds along the shape's longer side, with the
  // earlier edge first, as the comparison's rounding depends on it.
  const bool byX = width >= height;
  const auto before = [&](uint32_t a, uint32_t b) {
    const TBox ba = Bounds(a), bb = Bounds(b);
    const double ka = byX ? ba.X1 : ba.Y1, kb = byX ? bb.X1 : bb.Y1;
    return ka < kb || (ka == kb && a < b);
  };
  if (n <= std::min(aFewEdges, kGpkgAreaFewEdges)) {
    // Few edges: the pairs the sweep below compares, found directly. The sweep meets b with the edges
    // entered before it (by X1, then number) that still reach it along X, and of those the ones whose Y
    // ranges, widened by the tolerance, meet b's.
    std::array<TBox, kGpkgAreaFewEdges> boxes;
    std::array<uint32_t, kGpkgAreaFewEdges> entering;
    for (uint32_t i = 0; i < n; ++i) {
      boxes[i] = Bounds(i);
      entering[i] = i;
    }
    std::sort(entering.begin(), entering.begin() + static_cast<ptrdiff_t>(n), [&](uint32_t a, uint32_t b) {
      return boxes[a].X1 < boxes[b].X1 || (boxes[a].X1 == boxes[b].X1 && a < b);
    });
    for (size_t p = 0; p < n; ++p) {
      const uint32_t a = entering[p];
      const TBox& ea = boxes[a];
      for (size_t q = p + 1; q < n; ++q) {
        const uint32_t b = entering[q];
        const TBox& eb = boxes[b];
        if (ea.X2 + FTol < eb.X1) break;
        if (!(ea.Y1 <= eb.Y2 + FTol) || ea.Y2 + FTol < eb.Y1) continue;
        if (before(a, b) ? Meet(Geometry(a), Geometry(b)) : Meet(Geometry(b), Geometry(a))) return false;
      }
    }
    return true;
  }
  // The edges in the orders below are sorted by their keys (then by number), which are kept apart and
  // dropped after: a shape of millions of edges holds one key array at a time, and no pairs.
  const auto sorted = [&](auto aKey) {
    std::vector<double> keys(n);
    for (uint32_t i = 0; i < n; ++i)
      keys[i] = aKey(Bounds(i));
    std::vector<uint32_t> edges(n);
    std::iota(edges.begin(), edges.end(), uint32_t{0});
    std::sort(edges.begin(), edges.end(),
              [&](uint32_t a, uint32_t b) { return keys[a] < keys[b] || (keys[a] == keys[b] && a < b); });
    return edges;
  };
  // The edges by where they enter the sweep, then as their slots.
  std::vector<uint32_t> order = sorted([](const TBox& aBox) { return aBox.X1; });
  // The edges by their lower Y ends: the slots of the tree.
  const std::vector<uint32_t> slots = sorted([](const TBox& aBox) { return aBox.Y1; });
  {
    std::vector<uint32_t> slotOf(n);
    for (uint32_t s = 0; s < n; ++s)
      slotOf[slots[s]] = s;
    for (uint32_t& entering : order)
      entering = slotOf[entering];
  }
  // A shape whose edges lie near each other in more pairs than this (a tenth of a second of comparisons
  // or so) keeps the form of curves.
  const size_t budget = 16 * n + (size_t{1} << 23);
  size_t pairs = 0;
  bool simple = true;
  TMaxTree active(n);
  for (const uint32_t entering : order) {
    const uint32_t b = slots[entering];
    const TBox eb = Bounds(b);
    const double x = eb.X1;
    // The slots low enough to meet b: those whose lower Y ends are at most b's upper end.
    const double top = eb.Y2 + FTol;
    const auto low = std::partition_point(slots.begin(), slots.end(),
                                          [&](uint32_t anEdge) { return Bounds(anEdge).Y1 <= top; });
    auto compare = [&](size_t aSlot) {
      const uint32_t a = slots[aSlot];
      const TBox ea = Bounds(a);
      // The tree's rounding may report an edge that does not reach b.
      if (ea.Y2 + FTol < eb.Y1) return true;
      // An edge the sweep has passed leaves the tree when it is first found.
      if (ea.X2 + FTol < x)
        active.Set(aSlot, -std::numeric_limits<double>::infinity());
      else if (++pairs > budget)
        simple = false;
      else if (before(a, b) ? Meet(Geometry(a), Geometry(b)) : Meet(Geometry(b), Geometry(a)))
        simple = false;
      return simple;
    };
    if (!active.Report(static_cast<size_t>(low - slots.begin()), eb.Y1, compare)) return false;
    active.Set(entering, top);
  }
  return true;
}

// The x-monotone pieces of an edge; a straight edge along Y gives none.
void TAreaRings::AddPieces(int anEdge, std::vector<TPiece>& aPieces) const {
  const TEdgeGeometry e = Geometry(static_cast<size_t>(anEdge));
  if (!e.Arc) {
    if (e.P.X == e.Q.X) return;
    const bool east = e.Q.X > e.P.X;
    const TPoint& low = e.P.Y <= e.Q.Y ? e.P : e.Q;
    aPieces.push_back({anEdge, std::min(e.P.X, e.Q.X), std::max(e.P.X, e.Q.X), low.Y, std::max(e.P.Y, e.Q.Y),
                       low.X, false, east});
    return;
  }
  // The arc runs from P through its circle's eastern and western points where it passes them.
  constexpr double Pi = std::numbers::pi;
  const bool ccw = e.Side < 0;
  const double start = std::atan2(e.P.Y - e.Center.Y, e.P.X - e.Center.X);
  const auto turn = [&](double anAngle) { // from P's angle, the way the arc runs, in [0, 2 pi)
    double a = ccw ? anAngle - start : start - anAngle;
    while (a < 0)
      a += 2 * Pi;
    while (a >= 2 * Pi)
      a -= 2 * Pi;
    return a;
  };
  struct TStop {
    double Turn;
    TPoint At;
  } stops[4];
  const double sweep = 4 * std::atan(std::fabs(e.C));
  int count = 0;
  stops[count++] = {0, e.P};
  const TPoint sides[2] = {{e.Center.X + e.Radius, e.Center.Y}, {e.Center.X - e.Radius, e.Center.Y}};
  // A side point at an end of the arc, as far as rounding tells, makes no piece of its own.
  const double apart = FTol / e.Radius;
  for (int k = 0; k < 2; ++k) {
    const double t = turn(k == 0 ? 0 : Pi);
    if (t > apart && t < sweep - apart) stops[count++] = {t, sides[k]};
  }
  if (count == 3 && stops[2].Turn < stops[1].Turn) std::swap(stops[1], stops[2]);
  stops[count++] = {sweep, e.Q};
  const TPoint bottom{e.Center.X, e.Center.Y - e.Radius}, top{e.Center.X, e.Center.Y + e.Radius};
  for (int k = 0; k + 1 < count; ++k) {
    const TStop& from = stops[k];
    const TStop& to = stops[k + 1];
    // The half of the circle the piece lies on, by the angle halfway along it.
    const double middle = start + (ccw ? 1 : -1) * (from.Turn + to.Turn) / 2;
    const bool upper = std::sin(middle) > 0;
    const bool east = upper != ccw;
    const double x1 = east ? from.At.X : to.At.X, x2 = east ? to.At.X : from.At.X;
    if (!(x2 > x1)) continue;
    TPiece piece{anEdge, x1, x2, std::min(from.At.Y, to.At.Y), std::max(from.At.Y, to.At.Y), 0, upper, east};
    piece.XLow = from.At.Y <= to.At.Y ? from.At.X : to.At.X;
    if (bottom.X > x1 && bottom.X < x2 && !upper) {
      piece.YLow = bottom.Y;
      piece.XLow = bottom.X;
    }
    if (top.X > x1 && top.X < x2 && upper) piece.YHigh = top.Y;
    aPieces.push_back(piece);
  }
}

double TAreaRings::PieceY(const TPiece& aPiece, double anX) const {
  const size_t edge = static_cast<size_t>(aPiece.Edge);
  const TRingEdge& e = FEdges[edge];
  double y;
  if (!Arc(To(e))) {
    // From the nearer end, so that two pieces from one vertex keep their order close to it.
    const TPoint P = Local(From(e)), Q = Local(To(e));
    const TPoint& from = (anX - P.X) * (anX - P.X) <= (anX - Q.X) * (anX - Q.X) ? P : Q;
    y = from.Y + (anX - from.X) * ((Q.Y - P.Y) / (Q.X - P.X));
  } else {
    const TCircle& circle = Circle(edge);
    const double dx = anX - circle.Center.X;
    const double h = std::sqrt(std::max(circle.Radius * circle.Radius - dx * dx, 0.0));
    y = aPiece.Upper ? circle.Center.Y + h : circle.Center.Y - h;
  }
  return std::clamp(y, aPiece.YLow, aPiece.YHigh);
}

template <class F> void TAreaRings::ForEachPiece(F aPiece) const {
  std::vector<TPiece> pieces;
  for (size_t i = 0; i < FEdges.size(); ++i) {
    pieces.clear();
    AddPieces(static_cast<int>(i), pieces);
    for (const TPiece& p : pieces)
      aPiece(p);
  }
}

std::vector<std::optional<TPiece>> TAreaRings::ScanBelow(const std::vector<TPoint>& aPoints) const {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  const size_t n = aPoints.size();
  // The strip a point lies in: between the nearest piece ends at or left of it and right of it.
  std::vector<double> left(n, -infinity), right(n, infinity);
  ForEachPiece([&](const TPiece& p) {
    for (size_t a = 0; a < n; ++a)
      for (const double end : {p.X1, p.X2})
        if (end <= aPoints[a].X)
          left[a] = std::max(left[a], end);
        else
          right[a] = std::min(right[a], end);
  });
  // Of the pieces over the strip below the point, the highest in the middle of the strip.
  std::vector<std::optional<TPiece>> below(n);
  std::vector<double> best(n, -infinity);
  ForEachPiece([&](const TPiece& p) {
    for (size_t a = 0; a < n; ++a) {
      const TPoint point = aPoints[a];
      if (!std::isfinite(point.Y) || left[a] == -infinity || right[a] == infinity) continue;
      if (!(p.X1 <= point.X && point.X < p.X2) || !(PieceY(p, point.X) < point.Y)) continue;
      const double y = PieceY(p, (left[a] + right[a]) / 2);
      if (y > best[a]) {
        best[a] = y;
        below[a] = p;
      }
    }
  });
  return below;
}

void TAreaRings::Nest() {
  FHoles.assign(FRings.size(), {});
  if (FRings.size() == 1) return;
  // Rings neither cross nor touch. Below the lowest point of a ring, the first edge of another ring
  // that a line down meets is of the innermost ring around it when that ring lies above the edge;
  // otherwise both lie in the same ring. Rings are taken from the lowest up, so that the ring found
  // has been placed before.
  const size_t rings = FRings.size();
  std::vector<TPoint> lowest(rings, {0, std::numeric_limits<double>::infinity()});
  const auto lower = [&](const TPiece& p) {
    TPoint& low = lowest[FEdges[static_cast<size_t>(p.Edge)].Ring];
    if (p.YLow < low.Y) low = {p.XLow, p.YLow};
  };
  // The piece below each ring's lowest point.
  std::vector<std::optional<TPiece>> below;
  if (rings <= kScannedRings) {
    // A few rings, of however many edges: every piece is looked at for each of them rather than all
    // kept in an index, which for a ring of millions of vertices would take several times their room.
    bool any = false;
    ForEachPiece([&](const TPiece& p) {
      lower(p);
      any = true;
    });
    if (!any) return;
    below = ScanBelow(lowest);
  } else {
    std::vector<TPiece> pieces;
    pieces.reserve(FEdges.size() + FEdges.size() / 4);
    for (size_t i = 0; i < FEdges.size(); ++i)
      AddPieces(static_cast<int>(i), pieces);
    if (pieces.empty()) return;
    for (const TPiece& p : pieces)
      lower(p);
    const TPieceIndex index(*this, std::move(pieces));
    below.resize(rings);
    for (size_t a = 0; a < rings; ++a) {
      const int found = std::isfinite(lowest[a].Y) ? index.Below(lowest[a]) : -1;
      if (found >= 0) below[a] = index.Piece(found);
    }
  }
  std::vector<int> byHeight(rings), around(rings, -1);
  for (size_t i = 0; i < rings; ++i)
    byHeight[i] = static_cast<int>(i);
  std::sort(byHeight.begin(), byHeight.end(), [&](int a, int b) {
    return lowest[static_cast<size_t>(a)].Y < lowest[static_cast<size_t>(b)].Y;
  });
  for (int a : byHeight) {
    if (!below[static_cast<size_t>(a)]) continue;
    const TPiece& piece = *below[static_cast<size_t>(a)];
    const int ring = static_cast<int>(FEdges[static_cast<size_t>(piece.Edge)].Ring);
    // A ring lies on the left of its way when it runs counter-clockwise.
    const bool ringAbove = piece.East == (FRings[static_cast<size_t>(ring)].Area > 0);
    const int parent = ringAbove ? ring : around[static_cast<size_t>(ring)];
    around[static_cast<size_t>(a)] = parent;
    if (parent >= 0) FRings[static_cast<size_t>(a)].Depth = FRings[static_cast<size_t>(parent)].Depth + 1;
  }
  for (size_t a = 0; a < rings; ++a)
    if (FRings[a].Depth % 2 == 1) FHoles[static_cast<size_t>(around[a])].push_back(static_cast<int>(a));
}

void TAreaRings::PutRing(std::string& aBlob, const TRing& aRing, bool aReversed, bool aTyped) const {
  const auto edge = [&](size_t k) {
    return Written(FEdges[aRing.First + (aReversed ? aRing.Count - 1 - k : k)]);
  };
  if (aTyped && aRing.Arcs) {
    std::vector<TEdge> edges;
    edges.reserve(aRing.Count);
    for (size_t k = 0; k < aRing.Count; ++k) {
      const TEdge e = edge(k);
      edges.push_back(aReversed ? TEdge{e.To, e.From, -e.C, e.Arc} : e);
    }
    PutCompoundCurve(aBlob, edges);
    return;
  }
  if (aTyped) PutHeader(aBlob, wtLineString);
  GpkgWkb::Put(aBlob, static_cast<uint32_t>(aRing.Count + 1));
  for (size_t k = 0; k < aRing.Count; ++k) {
    const THostVertex& v = aReversed ? *edge(k).To : *edge(k).From;
    PutPoint(aBlob, v.X, v.Y);
  }
  const THostVertex& first = aReversed ? *edge(0).To : *edge(0).From;
  PutPoint(aBlob, first.X, first.Y);
}

bool TAreaRings::Curved(size_t anOuter) const {
  bool curved = FRings[anOuter].Arcs;
  for (int hole : FHoles[anOuter])
    curved = curved || FRings[static_cast<size_t>(hole)].Arcs;
  return curved;
}

void TAreaRings::PutPolygon(std::string& aBlob, size_t anOuter, bool aCurved) const {
  PutHeader(aBlob, aCurved ? wtCurvePolygon : wtPolygon);
  GpkgWkb::Put(aBlob, static_cast<uint32_t>(1 + FHoles[anOuter].size()));
  PutRing(aBlob, FRings[anOuter], FRings[anOuter].Area < 0, aCurved);
  for (int hole : FHoles[anOuter]) {
    const TRing& ring = FRings[static_cast<size_t>(hole)];
    PutRing(aBlob, ring, ring.Area > 0, aCurved);
  }
}

void TAreaRings::Put(std::string& aBlob) const {
  std::vector<size_t> outers;
  bool curved = false;
  for (size_t i = 0; i < FRings.size(); ++i)
    if (FRings[i].Depth % 2 == 0) {
      outers.push_back(i);
      curved = curved || Curved(i);
    }
  // A point of a ring without arcs takes 16 bytes; an arc, its middle and its end, and runs of either
  // kind a head of their own.
  aBlob.reserve(aBlob.size() + (curved ? 32 : 16) * FEdges.size() + 64 * FRings.size());
  if (outers.size() == 1) {
    PutPolygon(aBlob, outers.front(), curved);
    return;
  }
  PutHeader(aBlob, curved ? wtMultiSurface : wtMultiPolygon);
  GpkgWkb::Put(aBlob, static_cast<uint32_t>(outers.size()));
  for (size_t outer : outers)
    PutPolygon(aBlob, outer, Curved(outer));
}

} // namespace

bool PutGpkgArea(const THostPartRefs& aParts, const THostBounds& aBounds, std::string& aBlob, size_t aFewEdges) {
  if (aBounds.IsEmpty() || !(aBounds.X2 > aBounds.X1 && aBounds.Y2 > aBounds.Y1)) return false;
  for (const THostPart* part : aParts)
    if (!part->Closed && !part->Vertices.empty()) return false;
  TAreaRings rings(aBounds);
  size_t vertices = 0;
  for (const THostPart* part : aParts)
    vertices += part->Vertices.size();
  rings.Reserve(vertices, aParts.size());
  for (const THostPart* part : aParts)
    if (!part->Vertices.empty() && !rings.AddRing(*part)) return false;
  if (!rings.Simple(aFewEdges)) return false;
  rings.Nest();
  rings.Put(aBlob);
  return true;
}
