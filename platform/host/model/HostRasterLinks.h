#pragma once
// Raster links of the stand-in host: the raster file and its reference marks linked into one cell of a
// raster map, one stored row per cell.

#include "platform/host/model/HostDb.h"

// The stored link of a cell; nil when the cell has none.
TRef<IKorvanRasterLink> FindHostRasterLink(TRef<THostDb> aDb, const std::string& aMapId, int32_t aColumn,
                                           int32_t aRow);
// A new, not yet saved link of a cell; raises unless the map is a raster map and the cell has no link.
TRef<IKorvanRasterLink> AddHostRasterLink(TRef<THostDb> aDb, const std::string& aMapId, int32_t aColumn,
                                          int32_t aRow);
