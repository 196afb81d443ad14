#pragma once
// The area form of a shape in its GeoPackage blob: closed parts nested by containment into polygons with
// holes, arcs kept as arcs.

#include <cstddef>
#include <string>

#include "platform/host/model/HostShapes.h"

// Appends the ISO WKB of the parts as an area when every part that has vertices is closed and the parts
// are rings of a valid area: each of an area above nothing, and none crossing or touching itself or
// another. A ring inside an even number of others is an outer ring, one inside an odd number a hole of
// the innermost ring around it (an island in a hole is an outer ring again); outer rings run
// counter-clockwise, holes clockwise. One outer ring is a polygon, several a multi-polygon; where a ring
// has arcs, a curve polygon and a multi-surface. aBounds are the parts' bounds. Returns False and leaves
// aBlob as it was when the parts are no such area, or when so many pairs of edges lie near each other
// that telling would take too long. A shape of at most aFewEdges edges, and no more than
// kGpkgAreaFewEdges, has its pairs of edges found directly rather than by a sweep; either way the same
// pairs are compared.
inline constexpr size_t kGpkgAreaFewEdges = 64;
bool PutGpkgArea(const THostPartRefs& aParts, const THostBounds& aBounds, std::string& aBlob,
                 size_t aFewEdges = kGpkgAreaFewEdges);
