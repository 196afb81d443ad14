/*
 * Reads a layer's stored shapes straight from its feature table, decoding each contour blob and
 * passing it with its style id to a callback, and finds the lowest project id.
 */
#include "platform/host/model/HostMapScan.h"

#include "platform/host/store/SqlFragments.h"

void ScanLayerShapes(THostDb& aDb, const std::string& aLayerId,
                     const std::function<void(const std::string& aStyleId, THostParts&& aParts)>& aVisit) {
  THostKey key;
  if (!TryParseLocalId(aLayerId, key)) return;
  const THostLayerInfo* layer = aDb.FindLayer(key);
  if (!layer) return;
  // The table name comes from the layer's registered info and is quoted. Rows come grouped by
  // object and, within one object, by shape index.
  TSqliteStatement& st = aDb.Sql().Cached("SELECT style_id, contour FROM " + QuoteStoreName(layer->FeatureTable) +
                                          " ORDER BY object_id, shape_index");
  TStatementReset reset(st);
  while (st.Step()) {
    const std::string style(st.ColumnText(0));
    const std::string_view blob = st.ColumnBlob(1);
    aVisit(style, DecodeParts(blob.data(), blob.size()));
  }
}

std::string FirstHostProject(THostDb& aDb) {
  const int64_t id = aDb.Sql().QueryInt64("SELECT id FROM korvan_projects ORDER BY id LIMIT 1", 0);
  // A query result of 0 stands for "no project", because 0 is the default the query returns when
  // it finds no row.
  return id ? LocalIdText(static_cast<THostKey>(id)) : std::string();
}
