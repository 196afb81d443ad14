#pragma once
// Shape geometry of the stand-in host: the contour of a shape (parts of vertices with convexities), its
// edges (arcs by their convexity), its bounds with arcs and its exact storage form.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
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
// The size of the storage form.
size_t EncodedPartsSize(const THostPartRefs& aParts);
// The storage form in pieces of about aPieceBytes, each made in aScratch and handed to aPiece, for a
// form too large to be held whole; aScratch keeps the last piece.
void EncodePartsInPieces(const THostPartRefs& aParts, size_t aPieceBytes, std::string& aScratch,
                         const std::function<void(std::string_view)>& aPiece);
// Reads the storage form back; raises EKorvanHostError on a damaged blob.
THostParts DecodeParts(const void* aData, size_t aSize);

// The parts as a list of references.
THostPartRefs HostPartRefs(const THostParts& aParts);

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
