/*
 * Implements a contour's vertex block, its bounds including arc bulges, and its binary storage
 * form. THostVertices changes its capacity only in Reallocate, which goes through realloc: reserve
 * only grows the block, push_back doubles it starting from 8, and shrink_to_fit gives back the
 * unused room. PartsBounds includes every vertex and then, through IncludeArc, the bulge of each
 * arc edge that ForEachEdge yields. EncodeParts reserves the exact size given by EncodedPartsSize
 * and then runs EncodePartsInPieces with no piece limit, so the whole form ends up in one blob;
 * DecodeParts reads that form back and checks its bounds as it goes.
 */
#include "platform/host/model/HostShapes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "platform/korvan/Korvan_TLB.h"

// Counts and doubles are copied into the blob as raw memory, so they match the little-endian form
// only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the storage forms are written little-endian");

// ---- vertices ----

THostVertices& THostVertices::operator=(const THostVertices& anOther) {
  if (this != &anOther) Assign(anOther.FData, anOther.FSize);
  return *this;
}

THostVertices& THostVertices::operator=(THostVertices&& anOther) noexcept {
  if (this != &anOther) {
    std::free(FData);
    // The source is left with no block and zero size and capacity, so its destructor's free does
    // nothing.
    FData = std::exchange(anOther.FData, nullptr);
    FSize = std::exchange(anOther.FSize, 0);
    FCapacity = std::exchange(anOther.FCapacity, 0);
  }
  return *this;
}

THostVertices& THostVertices::operator=(std::initializer_list<THostVertex> aVertices) {
  Assign(aVertices.begin(), aVertices.size());
  return *this;
}

void THostVertices::Assign(const THostVertex* aVertices, size_t aCount) {
  // Size is zeroed first: if reserve throws bad_alloc, the vertices are left empty rather than
  // half replaced.
  FSize = 0;
  reserve(aCount);
  if (aCount > 0) std::memcpy(FData, aVertices, aCount * sizeof(THostVertex));
  FSize = aCount;
}

void THostVertices::Reallocate(size_t aCapacity) {
  if (aCapacity == 0) {
    std::free(FData);
    FData = nullptr;
  } else {
    // Rejects a byte count that would wrap. When realloc fails, FData still holds the old block,
    // because the result is checked before it is stored.
    if (aCapacity > SIZE_MAX / sizeof(THostVertex)) throw std::bad_alloc();
    void* data = std::realloc(FData, aCapacity * sizeof(THostVertex));
    if (!data) throw std::bad_alloc();
    FData = static_cast<THostVertex*>(data);
  }
  FCapacity = aCapacity;
}

void THostVertices::reserve(size_t aCapacity) {
  if (aCapacity > FCapacity) Reallocate(aCapacity);
}

void THostVertices::push_back(THostVertex aVertex) {
  // Capacity goes 0, 8, 16, 32 and so on.
  if (FSize == FCapacity) Reallocate(std::max<size_t>(8, 2 * FCapacity));
  FData[FSize++] = aVertex;
}

THostVertices::iterator THostVertices::insert(const_iterator aPosition, THostVertex aVertex) {
  // The offset is taken before push_back, because push_back may move the block and leave aPosition
  // dangling. For example, inserting at 1 into 3 vertices appends at 3, shifts vertices 1 and 2 up
  // by one and writes at 1; inserting at the end keeps the appended copy.
  const size_t at = static_cast<size_t>(aPosition - FData);
  push_back(aVertex);
  if (at + 1 < FSize) {
    std::memmove(FData + at + 1, FData + at, (FSize - 1 - at) * sizeof(THostVertex));
    FData[at] = aVertex;
  }
  return FData + at;
}

void THostVertices::resize(size_t aSize) {
  reserve(aSize);
  if (aSize > FSize) std::memset(static_cast<void*>(FData + FSize), 0, (aSize - FSize) * sizeof(THostVertex));
  FSize = aSize;
}

void THostVertices::shrink_to_fit() {
  // Shrinking an empty set of vertices frees the block.
  if (FCapacity > FSize) Reallocate(FSize);
}

namespace {

template <class T> void Put(std::string& aBlob, T aValue) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &aValue, sizeof(T));
  aBlob.append(bytes, sizeof(T));
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Widens the bounds by the arc's middle point and by those axis extremes of its circle that lie on
// the bulging side of the chord. For p (0,0), q (2,0), c 1: the middle is (1,−1), half chord 1,
// sagitta 1, radius (1+1)/2 = 1 and centre (1,0). Side is −2, so only the extreme (1,−1) counts,
// while (2,0) and (0,0) give s = 0 and are skipped.
void IncludeArc(THostBounds& aBounds, const THostVertex& p, const THostVertex& q, double c) {
  double mx, my;
  ArcMiddle(p, q, c, mx, my);
  aBounds.Include(mx, my);
  double hx = (p.X + q.X) / 2, hy = (p.Y + q.Y) / 2;
  double half = std::hypot(q.X - p.X, q.Y - p.Y) / 2;
  double sagitta = std::hypot(mx - hx, my - hy);
  if (sagitta == 0) return;
  double radius = (half * half + sagitta * sagitta) / (2 * sagitta);
  // Near the largest convexities the sagitta's square overflows: the radius is then taken without it, so
  // that the circle stays finite whichever way the arc runs.
  if (!std::isfinite(radius)) radius = half / sagitta * half / 2 + sagitta / 2;
  // The centre lies from the middle point toward the chord's midpoint, one radius away.
  double cx = mx + (hx - mx) / sagitta * radius, cy = my + (hy - my) / sagitta * radius;
  double dx = q.X - p.X, dy = q.Y - p.Y;
  double side = dx * (my - p.Y) - dy * (mx - p.X);
  const double extremes[4][2] = {{cx + radius, cy}, {cx - radius, cy}, {cx, cy + radius}, {cx, cy - radius}};
  for (const auto& e : extremes) {
    double s = dx * (e[1] - p.Y) - dy * (e[0] - p.X);
    if ((s > 0) == (side > 0) && s != 0) aBounds.Include(e[0], e[1]);
  }
}

} // namespace

THostPartRefs HostPartRefs(const THostParts& aParts) {
  THostPartRefs refs;
  refs.reserve(aParts.size());
  for (const auto& part : aParts) refs.push_back(&part);
  return refs;
}

void CheckVertex(double anX, double anY, double aConvexity) {
  if (!std::isfinite(anX) || !std::isfinite(anY) || !std::isfinite(aConvexity))
    throw EKorvanHostError(
        Format("Вершина фигуры задана не конечными числами: X %g, Y %g, выпуклость %g", {anX, anY, aConvexity}));
}

// Include sets all four values together, so testing X1 alone is enough for IsEmpty.
THostBounds::THostBounds() : X1(NaN), Y1(NaN), X2(NaN), Y2(NaN) {}

bool THostBounds::IsEmpty() const { return std::isnan(X1); }

void THostBounds::Include(double anX, double anY) {
  if (IsEmpty()) {
    X1 = X2 = anX;
    Y1 = Y2 = anY;
    return;
  }
  X1 = std::fmin(X1, anX);
  Y1 = std::fmin(Y1, anY);
  X2 = std::fmax(X2, anX);
  Y2 = std::fmax(Y2, anY);
}

void THostBounds::Include(const THostBounds& anOther) {
  if (anOther.IsEmpty()) return;
  Include(anOther.X1, anOther.Y1);
  Include(anOther.X2, anOther.Y2);
}

THostBounds PartsBounds(const THostParts& aParts) { return PartsBounds(HostPartRefs(aParts)); }

THostBounds PartsBounds(const THostPartRefs& aParts) {
  THostBounds bounds;
  for (const THostPart* p : aParts) {
    const THostPart& part = *p;
    for (const auto& v : part.Vertices) bounds.Include(v.X, v.Y);
    ForEachEdge(part, [&](const THostVertex& p, const THostVertex& q, double c) {
      if (IsArc(p, q, c)) IncludeArc(bounds, p, q, c);
    });
  }
  return bounds;
}

void EncodeParts(const THostParts& aParts, std::string& aBlob) { EncodeParts(HostPartRefs(aParts), aBlob); }

void EncodeParts(const THostPartRefs& aParts, std::string& aBlob) {
  // Room for all parts at once: growing part by part would double a large blob for a small last part.
  aBlob.clear();
  aBlob.reserve(EncodedPartsSize(aParts));
  // With an unlimited piece size a piece is never flushed early and room covers the whole part, so
  // every byte stays in aBlob and the single final piece goes to a callback that does nothing.
  EncodePartsInPieces(aParts, std::numeric_limits<size_t>::max(), aBlob, [](std::string_view) {});
}

size_t EncodedPartsSize(const THostPartRefs& aParts) {
  // The size is a 4-byte part count and, per part, a flag byte, a 4-byte vertex count and 24 bytes
  // per vertex: one part of 3 vertices gives 4 + 1 + 4 + 72 = 81.
  size_t size = sizeof(uint32_t);
  for (const THostPart* part : aParts)
    size += 1 + sizeof(uint32_t) + part->Vertices.size() * 3 * sizeof(double);
  return size;
}

void EncodePartsInPieces(const THostPartRefs& aParts, size_t aPieceBytes, std::string& aScratch,
                         const std::function<void(std::string_view)>& aPiece) {
  constexpr size_t kVertexBytes = 3 * sizeof(double);
  aScratch.clear();
  Put(aScratch, static_cast<uint32_t>(aParts.size()));
  for (const THostPart* p : aParts) {
    const THostPart& part = *p;
    aScratch += part.Closed ? '\x01' : '\x00';
    Put(aScratch, static_cast<uint32_t>(part.Vertices.size()));
    for (size_t from = 0; from < part.Vertices.size();) {
      // A piece is flushed only before writing vertices, so the flag and count bytes can push a
      // piece past aPieceBytes. The flush also keeps the subtraction below from wrapping.
      if (aScratch.size() >= aPieceBytes) {
        aPiece(aScratch);
        aScratch.clear();
      }
      // Room is at least one vertex, so each pass makes progress even when aPieceBytes is under
      // 24. With aPieceBytes 100 and 9 bytes already held, room is 91 / 24 = 3.
      const size_t room = std::max<size_t>(1, (aPieceBytes - aScratch.size()) / kVertexBytes);
      const size_t count = std::min(room, part.Vertices.size() - from);
      const size_t at = aScratch.size();
      aScratch.resize(at + count * kVertexBytes);
      char* out = &aScratch[at];
      for (size_t i = from; i < from + count; ++i) {
        const THostVertex& v = part.Vertices[i];
        std::memcpy(out, &v.X, sizeof(double));
        std::memcpy(out + 8, &v.Y, sizeof(double));
        std::memcpy(out + 16, &v.C, sizeof(double));
        out += kVertexBytes;
      }
      from += count;
    }
  }
  // The last piece stays in aScratch: EncodeParts' whole form.
  aPiece(aScratch);
}

THostParts DecodeParts(const void* aData, size_t aSize) {
  const auto* p = static_cast<const uint8_t*>(aData);
  size_t at = 0;
  auto need = [&](size_t n) {
    // Compares the bytes left, aSize − at; at never passes aSize because every read checks first.
    if (aSize - at < n) throw EKorvanHostError("Сохранённый контур фигуры повреждён");
  };
  auto get32 = [&]() {
    need(4);
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    at += 4;
    return v;
  };
  THostParts parts;
  uint32_t count = get32();
  // Every part needs at least 5 bytes (a flag and a count), so a damaged huge count raises here
  // before count parts are allocated. Likewise, 24 bytes per vertex are checked before resizing
  // the vertices.
  need(static_cast<size_t>(count) * 5);
  parts.resize(count);
  for (auto& part : parts) {
    need(1);
    part.Closed = p[at++] != 0;
    uint32_t n = get32();
    need(static_cast<size_t>(n) * 24);
    part.Vertices.resize(n);
    for (auto& v : part.Vertices) {
      std::memcpy(&v.X, p + at, 8);
      std::memcpy(&v.Y, p + at + 8, 8);
      std::memcpy(&v.C, p + at + 16, 8);
      at += 24;
    }
  }
  // Bytes left over after the last part also count as damage.
  if (at != aSize) throw EKorvanHostError("Сохранённый контур фигуры повреждён");
  return parts;
}
