#pragma once
// The pieces the GeoPackage geometry writers share: the edges of a part (arcs by their convexity) and
// little-endian ISO WKB written into a blob.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/gpkg/GpkgGeometry.h"

namespace GpkgWkb {

template <class T> void Put(std::string& aBlob, T aValue) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &aValue, sizeof(T));
  aBlob.append(bytes, sizeof(T));
}

inline void PutPoint(std::string& aBlob, double anX, double anY) {
  Put(aBlob, anX);
  Put(aBlob, anY);
}

inline void PutHeader(std::string& aBlob, TWkbType aType) {
  aBlob += '\x01';
  Put(aBlob, static_cast<uint32_t>(aType));
}

// The point halfway along the arc from p to q with convexity c.
inline void ArcMiddle(const THostVertex& p, const THostVertex& q, double c, double& anX, double& anY) {
  double dx = q.X - p.X, dy = q.Y - p.Y;
  anX = (p.X + q.X) / 2 + c / 2 * dy;
  anY = (p.Y + q.Y) / 2 - c / 2 * dx;
}

inline bool IsArc(const THostVertex& p, const THostVertex& q, double c) {
  return std::fabs(c) > HostStraightConvexity && std::isfinite(c) && (p.X != q.X || p.Y != q.Y);
}

// A closed part needs a closing edge unless its last vertex repeats the first.
inline bool HasClosingEdge(const THostPart& aPart) {
  const auto& v = aPart.Vertices;
  return aPart.Closed && v.size() > 1 && (v.back().X != v.front().X || v.back().Y != v.front().Y);
}

// Calls anEdge(from, to, convexity) for every edge of the part in order.
template <class F> void ForEachEdge(const THostPart& aPart, F anEdge) {
  const auto& v = aPart.Vertices;
  for (size_t i = 1; i < v.size(); ++i)
    anEdge(v[i - 1], v[i], v[i].C);
  if (HasClosingEdge(aPart)) anEdge(v.back(), v.front(), v.front().C);
}

// One edge of a curve; C is the convexity of the edge from From to To.
struct TEdge {
  const THostVertex* From;
  const THostVertex* To;
  double C;
  bool Arc;
};

// A compound curve of the edges in order: runs of straight edges as line strings, runs of arcs as
// circular strings.
inline void PutCompoundCurve(std::string& aBlob, const std::vector<TEdge>& anEdges) {
  size_t countPos = aBlob.size() + 5;
  PutHeader(aBlob, wtCompoundCurve);
  Put(aBlob, uint32_t{0});
  uint32_t curves = 0;
  for (size_t i = 0; i < anEdges.size();) {
    size_t j = i;
    while (j < anEdges.size() && anEdges[j].Arc == anEdges[i].Arc)
      ++j;
    PutHeader(aBlob, anEdges[i].Arc ? wtCircularString : wtLineString);
    Put(aBlob, static_cast<uint32_t>(anEdges[i].Arc ? 1 + 2 * (j - i) : 1 + (j - i)));
    PutPoint(aBlob, anEdges[i].From->X, anEdges[i].From->Y);
    for (size_t k = i; k < j; ++k) {
      if (anEdges[k].Arc) {
        double mx, my;
        ArcMiddle(*anEdges[k].From, *anEdges[k].To, anEdges[k].C, mx, my);
        PutPoint(aBlob, mx, my);
      }
      PutPoint(aBlob, anEdges[k].To->X, anEdges[k].To->Y);
    }
    ++curves;
    i = j;
  }
  std::memcpy(&aBlob[countPos], &curves, sizeof(curves));
}

} // namespace GpkgWkb
