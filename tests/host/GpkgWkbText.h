/*
 * Decodes the geometry of a GeoPackage blob into WKT-like text so tests can compare structure as a
 * string. GeometryText encodes host parts with EncodeGpkgGeometry, then a TWkbText reader starts
 * at byte 40, past the 8 header bytes and an XY envelope of four doubles. Geometry reads the
 * byte-order byte and type, then dispatches: points, rings or members, with members read by
 * calling Geometry again. Part builds the input parts from vertex lists.
 */
#pragma once
// The geometry of a GeoPackage blob read back into a WKT-like text, so that tests state the structure
// they expect.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/gpkg/GpkgGeometry.h"
#include "platform/host/gpkg/GpkgWkb.h"

// Reads ISO WKB from aStart on.
class TWkbText {
public:
  // Keeps a reference to the blob, so the string must outlive the reader; aStart is the byte
  // offset of the first WKB geometry.
  explicit TWkbText(const std::string& aBlob, size_t aStart) : FBlob(aBlob), FAt(aStart) {}

  std::string Geometry() {
    // Only the byte-order byte is checked; U32 and F64 copy the bytes as they lie, so they take
    // them in the machine's order.
    EXPECT_EQ(FBlob[FAt], 1) << "little-endian WKB";
    ++FAt;
    uint32_t type = U32();
    switch (type) {
    case wtPoint:
      return "POINT(" + Point() + ")";
    case wtLineString:
      return "LINESTRING(" + Points() + ")";
    case wtPolygon:
      return "POLYGON(" + Rings() + ")";
    case wtMultiPolygon:
      return "MULTIPOLYGON(" + Members() + ")";
    case wtCircularString:
      return "CIRCULARSTRING(" + Points() + ")";
    case wtCompoundCurve:
      return "COMPOUNDCURVE(" + Members() + ")";
    case wtCurvePolygon:
      return "CURVEPOLYGON(" + Members() + ")";
    case wtMultiSurface:
      return "MULTISURFACE(" + Members() + ")";
    case wtGeometryCollection:
      return "GEOMETRYCOLLECTION(" + Members() + ")";
    // An unknown type gives "?" and its number and reads none of its body, so AtEnd afterwards
    // reports false.
    default:
      return "?" + std::to_string(type);
    }
  }
  bool AtEnd() const { return FAt == FBlob.size(); }

private:
  uint32_t U32() {
    uint32_t v;
    std::memcpy(&v, FBlob.data() + FAt, 4);
    FAt += 4;
    return v;
  }
  double F64() {
    double v;
    std::memcpy(&v, FBlob.data() + FAt, 8);
    FAt += 8;
    return v;
  }
  static std::string Num(double v) {
    char buf[32];
    // Magnitudes below 1e-12 print as 0, so rounding residue such as 1e-16 on a computed arc point
    // shows as "0"; %g keeps six significant digits, e.g. 22.0000001 prints as 22.
    std::snprintf(buf, sizeof buf, "%g", std::fabs(v) < 1e-12 ? 0.0 : v);
    return buf;
  }
  std::string Point() {
    double x = F64();
    double y = F64();
    return Num(x) + " " + Num(y);
  }
  std::string Points() {
    uint32_t n = U32();
    std::string s;
    for (uint32_t i = 0; i < n; ++i)
      s += (i ? "," : "") + Point();
    return s;
  }
  std::string Rings() {
    uint32_t n = U32();
    std::string s;
    for (uint32_t i = 0; i < n; ++i)
      s += (i ? ",(" : "(") + Points() + ")";
    return s;
  }
  // Each member is a full WKB geometry with its own byte-order byte and type, which is why this
  // recurses into Geometry.
  std::string Members() {
    uint32_t n = U32();
    std::string s;
    for (uint32_t i = 0; i < n; ++i)
      s += (i ? "," : "") + Geometry();
    return s;
  }

  const std::string& FBlob;
  size_t FAt;
};

inline THostPart Part(bool aClosed, const std::vector<THostVertex>& aVertices) {
  THostPart part{aClosed, {}};
  for (const THostVertex& v : aVertices) part.Vertices.push_back(v);
  return part;
}

// The text of the blob EncodeGpkgGeometry writes for the parts; "(none)" when it writes none.
inline std::string GeometryText(const THostParts& aParts) {
  std::string blob;
  // A false result from the encoder means it wrote no geometry for these parts.
  if (!EncodeGpkgGeometry(aParts, -1, blob)) return "(none)";
  TWkbText reader(blob, 40);
  std::string text = reader.Geometry();
  // Bytes left after the geometry mean the reader and the encoder disagree on the layout.
  EXPECT_TRUE(reader.AtEnd());
  return text;
}
