#include "platform/host/gpkg/GpkgGeometry.h"

#include <algorithm>
#include <bit>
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

namespace {

// A blob's bytes taken in order: from memory, or through a window that pieces are read into.
class TBlobBytes {
public:
  TBlobBytes(const unsigned char* aData, size_t aSize) : FData(aData), FSize(aSize), FWindowEnd(aSize) {}
  TBlobBytes(size_t aSize, const TGpkgBlobRead& aRead) : FSize(aSize), FRead(&aRead) {}

  // The next aCount bytes (a few dozen at most); nullptr when the blob has fewer or they cannot be read.
  const unsigned char* Take(size_t aCount) {
    if (aCount > FSize - FAt) return nullptr;
    if (FAt + aCount > FWindowEnd) {
      const size_t bytes = std::min(kWindowBytes, FSize - FAt);
      FWindow.resize(bytes);
      if (!(*FRead)(FAt, FWindow.data(), bytes)) return nullptr;
      FData = FWindow.data();
      FWindowStart = FAt;
      FWindowEnd = FAt + bytes;
    }
    const unsigned char* at = FData + (FAt - FWindowStart);
    FAt += aCount;
    return at;
  }
  size_t Left() const { return FSize - FAt; }

private:
  static constexpr size_t kWindowBytes = size_t(64) << 10;
  const unsigned char* FData = nullptr;
  size_t FSize, FAt = 0, FWindowStart = 0, FWindowEnd = 0;
  const TGpkgBlobRead* FRead = nullptr;
  std::vector<unsigned char> FWindow;
};

uint32_t Word(const unsigned char* anAt, bool aLittle) {
  uint32_t value;
  std::memcpy(&value, anAt, sizeof value);
  return aLittle == (std::endian::native == std::endian::little) ? value : __builtin_bswap32(value);
}

double Number(const unsigned char* anAt, bool aLittle) {
  uint64_t bits;
  std::memcpy(&bits, anAt, sizeof bits);
  if (aLittle != (std::endian::native == std::endian::little)) bits = __builtin_bswap64(bits);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The part of the circle through the three points that runs from the first through the second to the
// third: its extremes beside its points. The first point repeated last makes the whole circle, the first
// two points its diameter.
void IncludeArc(THostBounds& aBox, const double* p, const double* m, const double* q) {
  double cx, cy, r;
  bool whole = p[0] == q[0] && p[1] == q[1];
  double side = 0, qx = q[0] - p[0], qy = q[1] - p[1];
  if (whole) {
    cx = (p[0] + m[0]) / 2;
    cy = (p[1] + m[1]) / 2;
    r = std::hypot(m[0] - p[0], m[1] - p[1]) / 2;
  } else {
    const double bx = m[0] - p[0], by = m[1] - p[1];
    // In units of the largest offset, so that no square overflows near the largest numbers.
    const double unit = std::max({std::fabs(bx), std::fabs(by), std::fabs(qx), std::fabs(qy)});
    const double sbx = bx / unit, sby = by / unit, sqx = qx / unit, sqy = qy / unit;
    const double d = 2 * (sbx * sqy - sby * sqx);
    // On one line: the points bound it.
    if (d == 0) return;
    const double b2 = sbx * sbx + sby * sby, q2 = sqx * sqx + sqy * sqy;
    const double ux = (sqy * b2 - sby * q2) / d * unit, uy = (sbx * q2 - sqx * b2) / d * unit;
    cx = p[0] + ux;
    cy = p[1] + uy;
    r = std::hypot(ux, uy);
    // The arc is the circle's part on the side of the chord where its second point lies.
    side = qx * by - qy * bx;
  }
  const double extremes[4][2] = {{cx + r, cy}, {cx - r, cy}, {cx, cy + r}, {cx, cy - r}};
  for (const auto& e : extremes) {
    const double s = qx * (e[1] - p[1]) - qy * (e[0] - p[0]);
    if (whole || ((s > 0) == (side > 0) && s != 0)) aBox.Include(e[0], e[1]);
  }
}

// The box of the coordinates of WKB geometries.
class TWkbBox {
public:
  explicit TWkbBox(TBlobBytes& aBytes) : FBytes(aBytes) {}

  // Reads one geometry into the box; False when it is not whole WKB of finite coordinates.
  bool Geometry(int aDepth) {
    // Collections nest; deeper than this is no geometry a program wrote.
    if (aDepth > 32) return false;
    const unsigned char* head = FBytes.Take(5);
    if (!head || head[0] > 1) return false;
    const bool little = head[0] == 1;
    uint32_t type = Word(head + 1, little);
    int dims = 2 + ((type & 0x80000000u) ? 1 : 0) + ((type & 0x40000000u) ? 1 : 0);
    // The srid bit of other extended forms: GeoPackage's WKB has none.
    if (type & 0x20000000u) return false;
    type &= 0x1FFFFFFFu;
    if (type >= 1000) {
      const uint32_t extra = type / 1000;
      if (extra > 3 || dims > 2) return false;
      dims += extra == 3 ? 2 : 1;
      type %= 1000;
    }
    switch (type) {
    case 1:
      return Point(little, dims);
    case 2:
      return Points(little, dims, false);
    case 8:
      return Points(little, dims, true);
    case 3:
    case 17: {
      // Polygon, triangle: rings of points.
      uint32_t rings;
      if (!Count(little, rings, 4)) return false;
      for (uint32_t i = 0; i < rings; ++i)
        if (!Points(little, dims, false)) return false;
      return true;
    }
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 15:
    case 16: {
      // Multi-geometries, collections, compound curves, curve polygons, surfaces: geometries in turn.
      uint32_t members;
      if (!Count(little, members, 9)) return false;
      for (uint32_t i = 0; i < members; ++i)
        if (!Geometry(aDepth + 1)) return false;
      return true;
    }
    default:
      return false;
    }
  }

  THostBounds Box;

private:
  // A count of items of at least aLeastBytes each, that the bytes left can hold.
  bool Count(bool aLittle, uint32_t& aCount, size_t aLeastBytes) {
    const unsigned char* at = FBytes.Take(4);
    if (!at) return false;
    aCount = Word(at, aLittle);
    return aCount <= FBytes.Left() / aLeastBytes;
  }

  // A point whose coordinates are all NaN is the empty point.
  bool Point(bool aLittle, int aDims) {
    const unsigned char* at = FBytes.Take(8 * aDims);
    if (!at) return false;
    const double x = Number(at, aLittle), y = Number(at + 8, aLittle);
    if (std::isnan(x) && std::isnan(y)) return true;
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    Box.Include(x, y);
    return true;
  }

  // A line string, a ring, or a circular string (anArcs): its points, and the arcs between every other one.
  bool Points(bool aLittle, int aDims, bool anArcs) {
    uint32_t count;
    if (!Count(aLittle, count, 8 * aDims)) return false;
    if (anArcs && count != 0 && (count < 3 || count % 2 == 0)) return false;
    double points[3][2];
    for (uint32_t i = 0; i < count; ++i) {
      const unsigned char* at = FBytes.Take(8 * aDims);
      if (!at) return false;
      // Of a circular string: the start of an arc, its middle point, its end.
      double* point = points[!anArcs || i == 0 ? 0 : i % 2 == 1 ? 1 : 2];
      point[0] = Number(at, aLittle);
      point[1] = Number(at + 8, aLittle);
      if (!std::isfinite(point[0]) || !std::isfinite(point[1])) return false;
      Box.Include(point[0], point[1]);
      if (anArcs && i > 0 && i % 2 == 0) {
        IncludeArc(Box, points[0], points[1], points[2]);
        std::memcpy(points[0], points[2], sizeof points[0]);
      }
    }
    return true;
  }

  TBlobBytes& FBytes;
};

// The envelope's side is the geometry's but for rounding.
bool SameSide(double anEnvelope, double aGeometry, double aTolerance) {
  return std::fabs(anEnvelope - aGeometry) <= aTolerance;
}

TGpkgBlobBox BlobBox(TBlobBytes& aBytes, THostBounds& aBox) {
  aBox = THostBounds();
  const unsigned char* head = aBytes.Take(8);
  // Version 1 only; the extended form's geometry is no WKB.
  if (!head || head[0] != 'G' || head[1] != 'P' || head[2] != 0 || (head[3] & 0x20)) return gbUnreadable;
  const bool little = head[3] & 1;
  const unsigned kind = (head[3] >> 1) & 7;
  // Numbers of the envelope: none, XY, XYZ, XYM, XYZM, each as a minimum and a maximum.
  constexpr int kEnvelopeNumbers[] = {0, 4, 6, 6, 8};
  if (kind > 4) return gbUnreadable;
  double envelope[8];
  for (int i = 0; i < kEnvelopeNumbers[kind]; ++i) {
    const unsigned char* at = aBytes.Take(8);
    if (!at) return gbUnreadable;
    envelope[i] = Number(at, little);
  }
  // The flag of an empty geometry is not taken on trust either: the geometry says.
  TWkbBox wkb(aBytes);
  if (!wkb.Geometry(0)) return gbUnreadable;
  const THostBounds& box = wkb.Box;
  if (box.IsEmpty()) return gbEmpty;
  if (!std::isfinite(box.X1) || !std::isfinite(box.X2) || !std::isfinite(box.Y1) || !std::isfinite(box.Y2))
    return gbUnreadable;
  aBox = box;
  const double tolerance =
      1e-9 * std::max({1.0, std::fabs(box.X1), std::fabs(box.X2), std::fabs(box.Y1), std::fabs(box.Y2)});
  if (kind != 0 && SameSide(envelope[0], box.X1, tolerance) && SameSide(envelope[1], box.X2, tolerance) &&
      SameSide(envelope[2], box.Y1, tolerance) && SameSide(envelope[3], box.Y2, tolerance) &&
      envelope[0] <= envelope[1] && envelope[2] <= envelope[3]) {
    aBox.X1 = envelope[0];
    aBox.X2 = envelope[1];
    aBox.Y1 = envelope[2];
    aBox.Y2 = envelope[3];
  }
  return gbBox;
}

} // namespace

TGpkgBlobBox GpkgBlobBox(const void* aBlob, size_t aSize, THostBounds& aBox) {
  TBlobBytes bytes(static_cast<const unsigned char*>(aBlob), aSize);
  return BlobBox(bytes, aBox);
}

TGpkgBlobBox GpkgBlobBox(size_t aSize, const TGpkgBlobRead& aRead, THostBounds& aBox) {
  TBlobBytes bytes(aSize, aRead);
  return BlobBox(bytes, aBox);
}
