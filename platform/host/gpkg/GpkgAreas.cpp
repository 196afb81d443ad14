#include "platform/host/gpkg/GpkgAreas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/host/gpkg/GpkgWkb.h"

namespace {

using namespace GpkgWkb;

// Coincidence and closeness are measured against the shape's size: coordinates nearer than Coincident
// of it are one point, and the neighbourhood of Near of it around a vertex two edges share is theirs.
constexpr double Coincident = 1e-9;
constexpr double Near = 1e-7;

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

// One edge of a ring: the vertices it is written with, and its geometry relative to the shape's corner
// (an arc with its circle and the side of the chord it lies on).
struct TRingEdge {
  TEdge Edge;
  TPoint P, Q;
  double Length;
  bool Arc;
  TPoint Center;
  double Radius;
  int Side;              // sign of Cross(Q - P, X - P) for a point X of the arc
  double X1, Y1, X2, Y2; // bounds
  int Ring;
  int Index;
};

struct TRing {
  size_t First = 0;
  size_t Count = 0;
  double Area = 0; // signed: positive counter-clockwise
  bool Arcs = false;
  double X1, Y1, X2, Y2;
  int Depth = 0;
  int Parent = -1;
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
  // False when two edges meet where they may not.
  bool Simple();
  void Nest();
  void Put(std::string& aBlob) const;

private:
  TPoint Local(const THostVertex& aVertex) const { return {aVertex.X - FOriginX, aVertex.Y - FOriginY}; }
  // The point halfway along an edge.
  static TPoint Middle(const TRingEdge& anEdge) {
    const double c = anEdge.Arc ? anEdge.Edge.C : 0;
    const double dx = anEdge.Q.X - anEdge.P.X, dy = anEdge.Q.Y - anEdge.P.Y;
    return {(anEdge.P.X + anEdge.Q.X) / 2 + c / 2 * dy, (anEdge.P.Y + anEdge.Q.Y) / 2 - c / 2 * dx};
  }
  bool Adjacent(const TRingEdge& a, const TRingEdge& b) const;
  bool Meet(const TRingEdge& a, const TRingEdge& b) const;
  bool OnArc(const TRingEdge& anArc, TPoint aPoint) const;
  bool OnEdge(const TRingEdge& anEdge, TPoint aPoint) const;
  bool NearShared(const TRingEdge& a, const TRingEdge& b, TPoint aPoint) const;
  bool Inside(const TRing& aRing, TPoint aPoint) const;
  void PutRing(std::string& aBlob, const TRing& aRing, bool aReversed, bool aTyped) const;
  void PutPolygon(std::string& aBlob, size_t anOuter, bool aCurved) const;
  bool Curved(size_t anOuter) const;

  double FOriginX, FOriginY, FScale, FTol, FNear;
  std::vector<TRingEdge> FEdges;
  std::vector<TRing> FRings;
};

bool TAreaRings::AddRing(const THostPart& aPart) {
  TRing ring;
  ring.First = FEdges.size();
  const int index = static_cast<int>(FRings.size());
  double twiceArea = 0, segments = 0;
  ForEachEdge(aPart, [&](const THostVertex& p, const THostVertex& q, double c) {
    if (p.X == q.X && p.Y == q.Y) return; // a repeated vertex adds no edge
    TRingEdge e;
    e.Edge = {&p, &q, c, IsArc(p, q, c)};
    e.P = Local(p);
    e.Q = Local(q);
    const double dx = e.Q.X - e.P.X, dy = e.Q.Y - e.P.Y;
    e.Length = Length(dx, dy);
    e.Arc = e.Edge.Arc;
    e.Ring = index;
    e.Index = static_cast<int>(FEdges.size() - ring.First);
    e.X1 = std::min(e.P.X, e.Q.X);
    e.X2 = std::max(e.P.X, e.Q.X);
    e.Y1 = std::min(e.P.Y, e.Q.Y);
    e.Y2 = std::max(e.P.Y, e.Q.Y);
    twiceArea += Cross(e.P.X, e.P.Y, e.Q.X, e.Q.Y);
    if (e.Arc) {
      // The circle through the ends whose arc between them sweeps 4 atan(c).
      const double k = (1 - c * c) / (4 * c);
      e.Center = {(e.P.X + e.Q.X) / 2 - k * dy, (e.P.Y + e.Q.Y) / 2 + k * dx};
      e.Radius = e.Length * (1 + c * c) / (4 * std::fabs(c));
      e.Side = c > 0 ? -1 : 1;
      const double sweep = 4 * std::atan(std::fabs(c));
      segments += (c > 0 ? 1 : -1) * e.Radius * e.Radius / 2 * (sweep - std::sin(sweep));
      const TPoint extremes[4] = {{e.Center.X + e.Radius, e.Center.Y},
                                  {e.Center.X - e.Radius, e.Center.Y},
                                  {e.Center.X, e.Center.Y + e.Radius},
                                  {e.Center.X, e.Center.Y - e.Radius}};
      for (const TPoint& x : extremes)
        if (Cross(dx, dy, x.X - e.P.X, x.Y - e.P.Y) * e.Side > 0) {
          e.X1 = std::min(e.X1, x.X);
          e.X2 = std::max(e.X2, x.X);
          e.Y1 = std::min(e.Y1, x.Y);
          e.Y2 = std::max(e.Y2, x.Y);
        }
      ring.Arcs = true;
    }
    FEdges.push_back(e);
  });
  ring.Count = FEdges.size() - ring.First;
  ring.Area = twiceArea / 2 + segments;
  if (ring.Count < 2 || !std::isfinite(ring.Area) || std::fabs(ring.Area) <= FTol * FScale) return false;
  ring.X1 = ring.Y1 = std::numeric_limits<double>::infinity();
  ring.X2 = ring.Y2 = -std::numeric_limits<double>::infinity();
  for (size_t i = ring.First; i < FEdges.size(); ++i) {
    ring.X1 = std::min(ring.X1, FEdges[i].X1);
    ring.Y1 = std::min(ring.Y1, FEdges[i].Y1);
    ring.X2 = std::max(ring.X2, FEdges[i].X2);
    ring.Y2 = std::max(ring.Y2, FEdges[i].Y2);
  }
  FRings.push_back(ring);
  return true;
}

bool TAreaRings::Adjacent(const TRingEdge& a, const TRingEdge& b) const {
  if (a.Ring != b.Ring) return false;
  const int n = static_cast<int>(FRings[static_cast<size_t>(a.Ring)].Count);
  return (a.Index + 1) % n == b.Index || (b.Index + 1) % n == a.Index;
}

bool TAreaRings::NearShared(const TRingEdge& a, const TRingEdge& b, TPoint aPoint) const {
  const auto near = [&](TPoint v) { return Length(aPoint.X - v.X, aPoint.Y - v.Y) <= FNear; };
  const int n = static_cast<int>(FRings[static_cast<size_t>(a.Ring)].Count);
  if ((a.Index + 1) % n == b.Index && near(a.Q)) return true;
  if ((b.Index + 1) % n == a.Index && near(a.P)) return true;
  return false;
}

bool TAreaRings::OnArc(const TRingEdge& anArc, TPoint aPoint) const {
  if (Length(aPoint.X - anArc.P.X, aPoint.Y - anArc.P.Y) <= FTol ||
      Length(aPoint.X - anArc.Q.X, aPoint.Y - anArc.Q.Y) <= FTol)
    return true;
  const double side =
      Cross(anArc.Q.X - anArc.P.X, anArc.Q.Y - anArc.P.Y, aPoint.X - anArc.P.X, aPoint.Y - anArc.P.Y) /
      anArc.Length;
  return side * anArc.Side > 0;
}

// A point known to lie on the edge's line or circle is on the edge.
bool TAreaRings::OnEdge(const TRingEdge& anEdge, TPoint aPoint) const {
  if (anEdge.Arc) return OnArc(anEdge, aPoint);
  const double along = ((aPoint.X - anEdge.P.X) * (anEdge.Q.X - anEdge.P.X) +
                        (aPoint.Y - anEdge.P.Y) * (anEdge.Q.Y - anEdge.P.Y)) /
                       anEdge.Length;
  return along >= -FTol && along <= anEdge.Length + FTol;
}

// Whether two edges have a point in common, leaving out the vertex two neighbours of one ring share.
bool TAreaRings::Meet(const TRingEdge& a, const TRingEdge& b) const {
  const bool adjacent = Adjacent(a, b);
  std::vector<TPoint> points;
  if (!a.Arc && !b.Arc) {
    const auto distance = [](const TRingEdge& e, TPoint x) {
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
    points.push_back({base.X - h * dy / d, base.Y + h * dx / d});
    if (h > FTol) points.push_back({base.X + h * dy / d, base.Y - h * dx / d});
  } else {
    const TRingEdge& line = a.Arc ? b : a;
    const TRingEdge& arc = a.Arc ? a : b;
    const double ux = (line.Q.X - line.P.X) / line.Length, uy = (line.Q.Y - line.P.Y) / line.Length;
    const double foot = (arc.Center.X - line.P.X) * ux + (arc.Center.Y - line.P.Y) * uy;
    const double distance = Cross(ux, uy, arc.Center.X - line.P.X, arc.Center.Y - line.P.Y);
    if (std::fabs(distance) > arc.Radius + FTol) return false;
    const double h = std::sqrt(std::max(arc.Radius * arc.Radius - distance * distance, 0.0));
    const bool tangent = std::fabs(distance) >= arc.Radius - FTol;
    for (double t : {foot - h, foot + h}) {
      if (tangent) t = foot;
      if (t >= -FTol && t <= line.Length + FTol) points.push_back({line.P.X + t * ux, line.P.Y + t * uy});
      if (tangent) break;
    }
  }
  for (const TPoint& x : points)
    if (OnEdge(a, x) && OnEdge(b, x) && !(adjacent && NearShared(a, b, x))) return true;
  return false;
}

bool TAreaRings::Simple() {
  // Edges in the order of their bounds along the shape's longer side; only those whose bounds overlap
  // are compared.
  double width = 0, height = 0;
  for (const TRing& ring : FRings) {
    width = std::max(width, ring.X2);
    height = std::max(height, ring.Y2);
  }
  const bool byX = width >= height;
  std::vector<std::pair<double, size_t>> order(FEdges.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = {byX ? FEdges[i].X1 : FEdges[i].Y1, i};
  std::sort(order.begin(), order.end());
  for (size_t i = 0; i < order.size(); ++i) {
    const TRingEdge& a = FEdges[order[i].second];
    const double high = (byX ? a.X2 : a.Y2) + FTol;
    for (size_t j = i + 1; j < order.size() && order[j].first <= high; ++j) {
      const TRingEdge& b = FEdges[order[j].second];
      const bool apart =
          byX ? (b.Y1 > a.Y2 + FTol || a.Y1 > b.Y2 + FTol) : (b.X1 > a.X2 + FTol || a.X1 > b.X2 + FTol);
      if (!apart && Meet(a, b)) return false;
    }
  }
  return true;
}

// Even-odd: the point is inside the chords' polygon or inside the piece of a circle between an arc and
// its chord, an odd number of times in all.
bool TAreaRings::Inside(const TRing& aRing, TPoint aPoint) const {
  bool inside = false;
  for (size_t i = aRing.First; i < aRing.First + aRing.Count; ++i) {
    const TRingEdge& e = FEdges[i];
    if ((e.P.Y > aPoint.Y) != (e.Q.Y > aPoint.Y) &&
        aPoint.X < e.P.X + (aPoint.Y - e.P.Y) * (e.Q.X - e.P.X) / (e.Q.Y - e.P.Y))
      inside = !inside;
    if (e.Arc && Length(aPoint.X - e.Center.X, aPoint.Y - e.Center.Y) < e.Radius &&
        Cross(e.Q.X - e.P.X, e.Q.Y - e.P.Y, aPoint.X - e.P.X, aPoint.Y - e.P.Y) * e.Side > 0)
      inside = !inside;
  }
  return inside;
}

void TAreaRings::Nest() {
  if (FRings.size() == 1) return;
  // Rings neither cross nor touch: one lies inside another when any of its vertices does.
  std::vector<std::vector<int>> containers(FRings.size());
  for (size_t a = 0; a < FRings.size(); ++a)
    for (size_t b = 0; b < FRings.size(); ++b) {
      const TRing& inner = FRings[a];
      const TRing& outer = FRings[b];
      if (a == b || inner.X1 < outer.X1 || inner.X2 > outer.X2 || inner.Y1 < outer.Y1 || inner.Y2 > outer.Y2)
        continue;
      if (Inside(outer, FEdges[inner.First].P)) containers[a].push_back(static_cast<int>(b));
    }
  for (size_t a = 0; a < FRings.size(); ++a)
    FRings[a].Depth = static_cast<int>(containers[a].size());
  // The innermost ring around a hole is the one around it inside most others.
  for (size_t a = 0; a < FRings.size(); ++a)
    if (FRings[a].Depth % 2 == 1)
      for (int b : containers[a])
        if (FRings[static_cast<size_t>(b)].Depth == FRings[a].Depth - 1) FRings[a].Parent = b;
}

void TAreaRings::PutRing(std::string& aBlob, const TRing& aRing, bool aReversed, bool aTyped) const {
  const auto edge = [&](size_t k) -> const TEdge& {
    return FEdges[aRing.First + (aReversed ? aRing.Count - 1 - k : k)].Edge;
  };
  if (aTyped && aRing.Arcs) {
    std::vector<TEdge> edges;
    edges.reserve(aRing.Count);
    for (size_t k = 0; k < aRing.Count; ++k) {
      const TEdge& e = edge(k);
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
  for (const TRing& ring : FRings)
    curved = curved || (ring.Parent == static_cast<int>(anOuter) && ring.Arcs);
  return curved;
}

void TAreaRings::PutPolygon(std::string& aBlob, size_t anOuter, bool aCurved) const {
  PutHeader(aBlob, aCurved ? wtCurvePolygon : wtPolygon);
  uint32_t rings = 1;
  for (const TRing& ring : FRings)
    rings += ring.Parent == static_cast<int>(anOuter);
  GpkgWkb::Put(aBlob, rings);
  PutRing(aBlob, FRings[anOuter], FRings[anOuter].Area < 0, aCurved);
  for (const TRing& ring : FRings)
    if (ring.Parent == static_cast<int>(anOuter)) PutRing(aBlob, ring, ring.Area > 0, aCurved);
}

void TAreaRings::Put(std::string& aBlob) const {
  std::vector<size_t> outers;
  bool curved = false;
  for (size_t i = 0; i < FRings.size(); ++i)
    if (FRings[i].Depth % 2 == 0) {
      outers.push_back(i);
      curved = curved || Curved(i);
    }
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

bool PutGpkgArea(const THostPartRefs& aParts, const THostBounds& aBounds, std::string& aBlob) {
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
  if (!rings.Simple()) return false;
  rings.Nest();
  rings.Put(aBlob);
  return true;
}
