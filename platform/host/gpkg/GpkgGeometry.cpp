#include "platform/host/gpkg/GpkgGeometry.h"

#include <cmath>
#include <cstring>

#include "platform/host/gpkg/GpkgAreas.h"
#include "platform/host/gpkg/GpkgWkb.h"
#include "platform/korvan/Korvan_TLB.h"

namespace {

using namespace GpkgWkb;

bool HasArcs(const THostPart& aPart) {
  bool arcs = false;
  ForEachEdge(aPart, [&](const THostVertex& p, const THostVertex& q, double c) { arcs = arcs || IsArc(p, q, c); });
  return arcs;
}

void PutLinePart(std::string& aBlob, const THostPart& aPart) {
  const auto& v = aPart.Vertices;
  bool close = HasClosingEdge(aPart);
  PutHeader(aBlob, wtLineString);
  Put(aBlob, static_cast<uint32_t>(v.size() + (close ? 1 : 0)));
  // the points are written in place, into room made once
  size_t at = aBlob.size();
  aBlob.resize(at + (v.size() + (close ? 1 : 0)) * 2 * sizeof(double));
  char* out = &aBlob[at];
  for (const auto& p : v) {
    std::memcpy(out, &p.X, sizeof(double));
    std::memcpy(out + 8, &p.Y, sizeof(double));
    out += 16;
  }
  if (close) {
    std::memcpy(out, &v.front().X, sizeof(double));
    std::memcpy(out + 8, &v.front().Y, sizeof(double));
  }
}

void PutCurvePart(std::string& aBlob, const THostPart& aPart) {
  std::vector<TEdge> edges;
  ForEachEdge(aPart, [&](const THostVertex& p, const THostVertex& q, double c) {
    edges.push_back({&p, &q, c, IsArc(p, q, c)});
  });
  PutCompoundCurve(aBlob, edges);
}

void PutPart(std::string& aBlob, const THostPart& aPart) {
  const auto& v = aPart.Vertices;
  if (v.size() == 1) {
    PutHeader(aBlob, wtPoint);
    PutPoint(aBlob, v[0].X, v[0].Y);
  } else if (HasArcs(aPart)) {
    PutCurvePart(aBlob, aPart);
  } else {
    PutLinePart(aBlob, aPart);
  }
}

} // namespace

bool EncodeGpkgGeometry(const THostParts& aParts, int32_t aSrsId, std::string& aBlob) {
  return EncodeGpkgGeometry(HostPartRefs(aParts), aSrsId, aBlob);
}

bool EncodeGpkgGeometry(const THostPartRefs& aParts, int32_t aSrsId, std::string& aBlob, THostBounds* aBounds) {
  aBlob.clear();
  size_t filled = 0;
  const THostPart* single = nullptr;
  for (const THostPart* part : aParts)
    if (!part->Vertices.empty()) {
      ++filled;
      single = part;
    }
  if (filled == 0) return false;
  THostBounds bounds = PartsBounds(aParts);
  // The bounds skip a NaN coordinate: the vertices are looked at themselves.
  for (const THostPart* part : aParts)
    for (const THostVertex& v : part->Vertices) CheckVertex(v.X, v.Y, v.C);
  if (!std::isfinite(bounds.X1) || !std::isfinite(bounds.Y1) || !std::isfinite(bounds.X2) ||
      !std::isfinite(bounds.Y2))
    throw EKorvanHostError("Границы фигуры не конечны");
  if (aBounds) *aBounds = bounds;
  aBlob += "GP";
  aBlob += '\x00';             // version 1
  aBlob += '\x03';             // little-endian, envelope [minx, maxx, miny, maxy]
  Put(aBlob, aSrsId);
  Put(aBlob, bounds.X1);
  Put(aBlob, bounds.X2);
  Put(aBlob, bounds.Y1);
  Put(aBlob, bounds.Y2);
  if (PutGpkgArea(aParts, bounds, aBlob)) return true;
  if (filled == 1) {
    PutPart(aBlob, *single);
    return true;
  }
  PutHeader(aBlob, wtGeometryCollection);
  Put(aBlob, static_cast<uint32_t>(filled));
  for (const THostPart* part : aParts)
    if (!part->Vertices.empty()) PutPart(aBlob, *part);
  return true;
}
