#pragma once
// Shape geometry of the stand-in host: the contour of a shape (parts of vertices with convexities), its
// bounds with arcs, its exact storage form, and its GeoPackage geometry blob (arcs as circular strings).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One vertex; the convexity (tan of a quarter of the arc's sweep, positive counter-clockwise) belongs to
// the edge ending at the vertex, on vertex 0 of a closed part to the closing edge.
struct THostVertex {
  double X = 0;
  double Y = 0;
  double C = 0;
};

struct THostPart {
  bool Closed = false;
  std::vector<THostVertex> Vertices;
};

using THostParts = std::vector<THostPart>;
// The parts of a contour whose parts live in separate objects.
using THostPartRefs = std::vector<const THostPart*>;

// A rectangle; all NaN is empty.
struct THostBounds {
  double X1, Y1, X2, Y2;

  THostBounds();
  bool IsEmpty() const;
  void Include(double anX, double anY);
  void Include(const THostBounds& anOther);
};

// Raises EKorvanHostError unless the coordinates and the convexity are finite numbers: a shape holds no
// other vertex, so that neither its envelope nor its layer's extent can become infinite or NaN.
void CheckVertex(double anX, double anY, double aConvexity);

// Edges whose |convexity| is at most this are straight.
constexpr double HostStraightConvexity = 1e-10;

// The bounds of every vertex and of every arc between them.
THostBounds PartsBounds(const THostPartRefs& aParts);
THostBounds PartsBounds(const THostParts& aParts);

// The exact storage form: part count, then per part the closed flag, the vertex count and the vertices
// as three little-endian doubles. aBlob is overwritten.
void EncodeParts(const THostPartRefs& aParts, std::string& aBlob);
void EncodeParts(const THostParts& aParts, std::string& aBlob);
// Reads the storage form back; raises EKorvanHostError on a damaged blob.
THostParts DecodeParts(const void* aData, size_t aSize);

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
