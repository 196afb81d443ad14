#pragma once
// Shape geometry of the stand-in host: the contour of a shape (parts of vertices with convexities), its
// edges (arcs by their convexity), its bounds with arcs and its exact storage form.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// One vertex; the convexity (tan of a quarter of the arc's sweep, positive counter-clockwise) belongs to
// the edge ending at the vertex, on vertex 0 of a closed part to the closing edge.
struct THostVertex {
  double X = 0;
  double Y = 0;
  double C = 0;
};
static_assert(std::is_trivially_copyable_v<THostVertex>, "vertices are moved as bytes");

// A part's vertices, in one block that grows and shrinks through realloc: a huge part's block, mapped on
// its own, is then moved by remapping its pages, so that neither growing vertex by vertex nor giving
// back the room beyond the count copies the vertices. The calls are those of std::vector.
class THostVertices {
public:
  using value_type = THostVertex;
  using iterator = THostVertex*;
  using const_iterator = const THostVertex*;

  THostVertices() = default;
  THostVertices(std::initializer_list<THostVertex> aVertices) { Assign(aVertices.begin(), aVertices.size()); }
  THostVertices(const THostVertices& anOther) { Assign(anOther.FData, anOther.FSize); }
  THostVertices(THostVertices&& anOther) noexcept
      : FData(std::exchange(anOther.FData, nullptr)), FSize(std::exchange(anOther.FSize, 0)),
        FCapacity(std::exchange(anOther.FCapacity, 0)) {}
  THostVertices& operator=(const THostVertices& anOther);
  THostVertices& operator=(THostVertices&& anOther) noexcept;
  THostVertices& operator=(std::initializer_list<THostVertex> aVertices);
  ~THostVertices() { std::free(FData); }

  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  size_t capacity() const { return FCapacity; }
  THostVertex* data() { return FData; }
  const THostVertex* data() const { return FData; }
  iterator begin() { return FData; }
  iterator end() { return FData + FSize; }
  const_iterator begin() const { return FData; }
  const_iterator end() const { return FData + FSize; }
  THostVertex& operator[](size_t anIndex) { return FData[anIndex]; }
  const THostVertex& operator[](size_t anIndex) const { return FData[anIndex]; }
  THostVertex& front() { return FData[0]; }
  const THostVertex& front() const { return FData[0]; }
  THostVertex& back() { return FData[FSize - 1]; }
  const THostVertex& back() const { return FData[FSize - 1]; }

  void push_back(THostVertex aVertex);
  // Inserts before aPosition; returns where the vertex now is.
  iterator insert(const_iterator aPosition, THostVertex aVertex);
  void clear() { FSize = 0; }
  // New vertices are zero.
  void resize(size_t aSize);
  void reserve(size_t aCapacity);
  void shrink_to_fit();

private:
  void Assign(const THostVertex* aVertices, size_t aCount);
  void Reallocate(size_t aCapacity);

  THostVertex* FData = nullptr;
  size_t FSize = 0;
  size_t FCapacity = 0;
};

struct THostPart {
  bool Closed = false;
  THostVertices Vertices;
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
