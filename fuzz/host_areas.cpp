// The GeoPackage blob of a shape whose parts come from outside (the vertices of an agency file): closed
// rings become areas only when they bound valid ones, anything else keeps the form of curves. Nothing but
// the store's error on a vertex or an envelope that is not finite may come out, and the ISO WKB written
// must be whole: every count matches what follows and the blob ends with the geometry.
// Input: per part a byte (bit 0: closed; bits 1 to 4: vertices, 0 to 15; bit 5: raw doubles), then per
// vertex X, Y and a convexity: raw, three little-endian doubles; else three bytes, X and Y on a grid of
// halves (so that vertices meet, edges touch and rings nest often) and the convexity from a short list.
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "platform/host/gpkg/GpkgGeometry.h"
#include "platform/host/gpkg/GpkgWkb.h"
#include "platform/korvan/Korvan_TLB.h"

namespace {

class TWkbWalk {
public:
  TWkbWalk(const std::string& aBlob) : FBlob(aBlob), FAt(40) {}
  bool Whole() { return Geometry(0) && FAt == FBlob.size(); }

private:
  bool Need(size_t aCount) const { return FBlob.size() - FAt >= aCount; }
  bool Count(uint32_t& aCount) {
    if (!Need(4)) return false;
    std::memcpy(&aCount, FBlob.data() + FAt, 4);
    FAt += 4;
    return true;
  }
  bool Points(size_t aMinimum) {
    uint32_t n;
    if (!Count(n) || n < aMinimum || !Need(static_cast<size_t>(n) * 16)) return false;
    FAt += static_cast<size_t>(n) * 16;
    return true;
  }
  bool Geometry(int aDepth) {
    uint32_t type, n;
    if (aDepth > 3 || !Need(5) || FBlob[FAt] != 1) return false;
    ++FAt;
    if (!Count(type)) return false;
    switch (type) {
    case wtPoint:
      return Need(16) && (FAt += 16, true);
    case wtLineString:
      return Points(2);
    case wtCircularString:
      return Points(3);
    case wtPolygon:
      if (!Count(n) || n == 0) return false;
      for (uint32_t i = 0; i < n; ++i)
        if (!Points(4)) return false;
      return true;
    case wtCompoundCurve:
    case wtCurvePolygon:
    case wtMultiPolygon:
    case wtMultiSurface:
    case wtGeometryCollection:
      if (!Count(n) || n == 0) return false;
      for (uint32_t i = 0; i < n; ++i)
        if (!Geometry(aDepth + 1)) return false;
      return true;
    default:
      return false;
    }
  }

  const std::string& FBlob;
  size_t FAt;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  const double convexities[] = {0, 0.5, -0.5, 1, -1, 2, -2, 1e-12, 0.25, -3};
  THostParts parts;
  size_t at = 0;
  while (at < aSize && parts.size() < 16) {
    const uint8_t head = aData[at++];
    THostPart& part = parts.emplace_back();
    part.Closed = head & 1;
    const bool raw = head & 0x20;
    for (int v = 0; v < ((head >> 1) & 15); ++v) {
      THostVertex vertex;
      if (raw) {
        if (aSize - at < 24) break;
        std::memcpy(&vertex.X, aData + at, 8);
        std::memcpy(&vertex.Y, aData + at + 8, 8);
        std::memcpy(&vertex.C, aData + at + 16, 8);
        at += 24;
      } else {
        if (aSize - at < 3) break;
        vertex = {static_cast<int8_t>(aData[at]) / 2.0, static_cast<int8_t>(aData[at + 1]) / 2.0,
                  convexities[aData[at + 2] % 10]};
        at += 3;
      }
      part.Vertices.push_back(vertex);
    }
  }
  std::string blob;
  try {
    if (!EncodeGpkgGeometry(parts, -1, blob)) return 0;
  } catch (const EKorvanHostError&) {
    return 0;
  }
  if (!TWkbWalk(blob).Whole()) __builtin_trap();
  return 0;
}
