#pragma once
// The GeoPackage geometry blob of a shape and of a map object of the stand-in host: standard header, then
// ISO WKB with arcs as circular strings; the kinds of geometry a blob holds and the types that cover them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/model/HostShapes.h"

// The GeoPackage geometry blob (standard header with an XY envelope, then ISO WKB) of the parts. Parts
// that are all closed and bound an area (GpkgAreas.h) form a polygon or a multi-polygon, a curve
// polygon or a multi-surface where arcs are. Otherwise a part of one vertex is a point, a part without
// arcs a line string (closed parts end on their first vertex), a part with arcs a compound curve of line
// strings and circular strings; several parts form a geometry collection. Returns False (aBlob empty)
// when the parts hold no vertex; else the envelope written is also given in aBounds when it is not nil.
// An envelope that is not finite (a vertex that is not, or an arc between vertices near the largest
// numbers) raises EKorvanHostError.
bool EncodeGpkgGeometry(const THostPartRefs& aParts, int32_t aSrsId, std::string& aBlob,
                        THostBounds* aBounds = nullptr);
bool EncodeGpkgGeometry(const THostParts& aParts, int32_t aSrsId, std::string& aBlob);

// The blob of a map object, one geometry for all its shapes: the shape's own (EncodeGpkgGeometry) when one
// shape holds vertices; else, when every such shape is an area, a multi-polygon of their polygons (a
// multi-surface where arcs are), and otherwise a geometry collection of their points, lines and
// polygons. aScratch is room to work in. Returns False (aBlob empty) when no shape holds a vertex; the
// envelope is given in aBounds.
bool EncodeGpkgObjectGeometry(const std::vector<const THostPartRefs*>& aShapes, int32_t aSrsId, std::string& aBlob,
                              std::string& aScratch, THostBounds& aBounds);

// The kinds of geometry a blob of the store holds, as bits to be or-ed.
enum TGpkgGeometryKind : uint32_t {
  gkPoint = 1,
  gkLine = 2,
  gkCurve = 4,
  gkCollection = 8,
  gkPolygon = 16,
  gkMultiPolygon = 32,
  gkCurvePolygon = 64,
  gkMultiSurface = 128,
  gkUnknown = 256,
};
// The kind of a blob EncodeGpkgGeometry or EncodeGpkgObjectGeometry wrote; 0 for no blob.
uint32_t GpkgGeometryKind(const std::string& aBlob);
uint32_t GpkgGeometryKind(const void* aBlob, size_t aSize);
// The narrowest GeoPackage geometry type that holds blobs of the kinds, as GDAL's check of a GeoPackage
// counts them: "POLYGON", "MULTIPOLYGON" (polygons written as multi-polygons of one), "CURVEPOLYGON"
// (polygons and curve polygons), "MULTISURFACE" (polygons and curve polygons written as multi-polygons and
// multi-surfaces of one), "POINT", "LINESTRING", else "GEOMETRY".
const char* GpkgGeometryTypeName(uint32_t aKinds);
// The type holds a polygon or a curve polygon only as a multi-geometry of one.
bool GpkgTypeWantsMulti(uint32_t aKinds);
// A polygon or a curve polygon of the blob becomes a multi-polygon or a multi-surface of one.
void PromoteGpkgGeometry(std::string& aBlob);
// What a stored geometry blob gives of its place.
enum TGpkgBlobBox : uint8_t {
  gbBox,        // its box
  gbEmpty,      // an empty geometry: no place
  gbUnreadable, // no geometry blob this reads
};
// Reads aSize bytes of a blob from anOffset into aBuffer; False when they cannot be read.
using TGpkgBlobRead = std::function<bool(size_t anOffset, void* aBuffer, size_t aSize)>;
// The box of a GeoPackage geometry blob as any program may write it: a header of either byte order with no
// envelope or an envelope of XY, XYZ, XYM or XYZM (NaN where the geometry is empty), then WKB of either
// byte order, of two to four dimensions, in ISO's codes or with the high bits of Z and M. The box is the
// geometry's, arcs of circular strings whole; the envelope's numbers stand where they agree with it, so
// that the box of a blob the store wrote is its envelope. Reads the whole blob: the second form in
// pieces, for a blob too large to be held whole.
TGpkgBlobBox GpkgBlobBox(const void* aBlob, size_t aSize, THostBounds& aBox);
TGpkgBlobBox GpkgBlobBox(size_t aSize, const TGpkgBlobRead& aRead, THostBounds& aBox);
