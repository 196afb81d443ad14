#pragma once
// The pieces the GeoPackage geometry writers share: the WKB type codes and little-endian ISO WKB written
// into a blob.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/model/HostShapes.h"

// The WKB geometry type codes written by EncodeGpkgGeometry.
enum TWkbType : uint32_t {
  wtPoint = 1,
  wtLineString = 2,
  wtPolygon = 3,
  wtMultiPolygon = 6,
  wtGeometryCollection = 7,
  wtCircularString = 8,
  wtCompoundCurve = 9,
  wtCurvePolygon = 10,
  wtMultiSurface = 12,
};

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
