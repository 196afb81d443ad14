#pragma once
// The GeoPackage geometry blob of a shape of the stand-in host: standard header, then ISO WKB with arcs
// as circular strings.

#include <cstdint>
#include <string>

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
