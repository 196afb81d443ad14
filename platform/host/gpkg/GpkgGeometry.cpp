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

namespace {

// The header of a blob the store writes: "GP", version, flags (little-endian, envelope [minx, maxx, miny,
// maxy]), the srs id and the envelope; the WKB follows.
constexpr size_t HeaderSize = 40;
// A multi-geometry or collection's byte order, type and count come before its members.
constexpr size_t MultiHead = 9;

uint32_t WkbType(const std::string& aBlob) {
  uint32_t type;
  std::memcpy(&type, aBlob.data() + HeaderSize + 1, sizeof type);
  return type;
}

uint32_t WkbCount(const std::string& aBlob) {
  uint32_t count;
  std::memcpy(&count, aBlob.data() + HeaderSize + 5, sizeof count);
  return count;
}

void PutEnvelopeHeader(std::string& aBlob, int32_t aSrsId, const THostBounds& aBounds) {
  aBlob += "GP";
  aBlob += '\x00';
  aBlob += '\x03';
  Put(aBlob, aSrsId);
  Put(aBlob, aBounds.X1);
  Put(aBlob, aBounds.X2);
  Put(aBlob, aBounds.Y1);
  Put(aBlob, aBounds.Y2);
}

bool HoldsVertices(const THostPartRefs& aParts) {
  for (const THostPart* part : aParts)
    if (!part->Vertices.empty()) return true;
  return false;
}

} // namespace

bool EncodeGpkgObjectGeometry(const std::vector<const THostPartRefs*>& aShapes, int32_t aSrsId, std::string& aBlob,
                              std::string& aScratch, THostBounds& aBounds) {
  const THostPartRefs* single = nullptr;
  size_t filled = 0;
  for (const THostPartRefs* shape : aShapes)
    if (HoldsVertices(*shape)) {
      single = shape;
      ++filled;
    }
  aBounds = THostBounds();
  if (filled <= 1) {
    aBlob.clear();
    return single && EncodeGpkgGeometry(*single, aSrsId, aBlob, &aBounds);
  }
  // The members go after room for the header and the multi-geometry's head, filled in at the end.
  aBlob.assign(HeaderSize + MultiHead, '\0');
  uint32_t members = 0;
  bool areas = true, arcs = false;
  for (const THostPartRefs* shape : aShapes) {
    THostBounds bounds;
    if (!EncodeGpkgGeometry(*shape, aSrsId, aScratch, &bounds)) continue;
    aBounds.Include(bounds);
    const uint32_t type = WkbType(aScratch);
    switch (type) {
    case wtPolygon:
    case wtCurvePolygon:
      arcs = arcs || type == wtCurvePolygon;
      aBlob.append(aScratch, HeaderSize, std::string::npos);
      ++members;
      break;
    case wtMultiPolygon:
    case wtMultiSurface:
    case wtGeometryCollection:
      // Their members stand in the object's geometry themselves.
      arcs = arcs || type == wtMultiSurface;
      areas = areas && type != wtGeometryCollection;
      aBlob.append(aScratch, HeaderSize + MultiHead, std::string::npos);
      members += WkbCount(aScratch);
      break;
    default:
      areas = false;
      aBlob.append(aScratch, HeaderSize, std::string::npos);
      ++members;
    }
  }
  std::string head;
  PutEnvelopeHeader(head, aSrsId, aBounds);
  PutHeader(head, !areas ? wtGeometryCollection : arcs ? wtMultiSurface : wtMultiPolygon);
  Put(head, members);
  aBlob.replace(0, head.size(), head);
  return true;
}

uint32_t GpkgGeometryKind(const std::string& aBlob) { return GpkgGeometryKind(aBlob.data(), aBlob.size()); }

uint32_t GpkgGeometryKind(const void* aBlob, size_t aSize) {
  if (aSize < HeaderSize + 5) return 0;
  uint32_t type;
  std::memcpy(&type, static_cast<const char*>(aBlob) + HeaderSize + 1, sizeof type);
  switch (type) {
  case wtPoint: return gkPoint;
  case wtLineString: return gkLine;
  case wtCircularString:
  case wtCompoundCurve: return gkCurve;
  case wtPolygon: return gkPolygon;
  case wtMultiPolygon: return gkMultiPolygon;
  case wtCurvePolygon: return gkCurvePolygon;
  case wtMultiSurface: return gkMultiSurface;
  case wtGeometryCollection: return gkCollection;
  default: return gkUnknown;
  }
}

namespace {

constexpr uint32_t Surfaces = gkPolygon | gkMultiPolygon | gkCurvePolygon | gkMultiSurface;

} // namespace

const char* GpkgGeometryTypeName(uint32_t aKinds) {
  if (aKinds != 0 && (aKinds & ~Surfaces) == 0) {
    const bool multi = aKinds & (gkMultiPolygon | gkMultiSurface);
    const bool curved = aKinds & (gkCurvePolygon | gkMultiSurface);
    return curved ? (multi ? "MULTISURFACE" : "CURVEPOLYGON") : (multi ? "MULTIPOLYGON" : "POLYGON");
  }
  if (aKinds == gkPoint) return "POINT";
  if (aKinds == gkLine) return "LINESTRING";
  return "GEOMETRY";
}

bool GpkgTypeWantsMulti(uint32_t aKinds) {
  return aKinds != 0 && (aKinds & ~Surfaces) == 0 && (aKinds & (gkMultiPolygon | gkMultiSurface)) != 0;
}

void PromoteGpkgGeometry(std::string& aBlob) {
  const uint32_t kind = GpkgGeometryKind(aBlob);
  if (kind != gkPolygon && kind != gkCurvePolygon) return;
  std::string head;
  PutHeader(head, kind == gkPolygon ? wtMultiPolygon : wtMultiSurface);
  Put(head, uint32_t{1});
  aBlob.insert(HeaderSize, head);
}

bool GpkgGeometryEnvelope(const void* aBlob, size_t aSize, THostBounds& aBounds) {
  const auto* bytes = static_cast<const unsigned char*>(aBlob);
  if (aSize < HeaderSize || bytes[0] != 'G' || bytes[1] != 'P' || (bytes[3] & 0x0F) != 0x03) return false;
  double envelope[4];
  std::memcpy(envelope, bytes + 8, sizeof envelope);
  aBounds.X1 = envelope[0];
  aBounds.X2 = envelope[1];
  aBounds.Y1 = envelope[2];
  aBounds.Y2 = envelope[3];
  return true;
}
