/*
 * Answers the ids of a layer's map objects, optionally only those with a shape of one style, as a
 * forward-only cursor. Both public functions resolve the id they get to a layer key and pass it to
 * Query. Query builds one SELECT DISTINCT over the layer's feature table, adds a style filter when
 * asked, and reads every row into memory before returning. THostMapObjectsQuery then walks that
 * list, so the cursor holds no database state.
 */
#include "platform/host/HostMapQueries.h"

#include "platform/host/SqlFragments.h"

namespace {

// The ids found, read at once so that no statement stays open between calls.
class THostMapObjectsQuery : public TRefObject, public IKorvanMapObjectsQuery {
public:
  explicit THostMapObjectsQuery(std::vector<std::string> anIds) : FIds(std::move(anIds)) {}

  bool Eof() override { return FIndex >= FIds.size(); }
  // Calling Next at the end does nothing, so a loop can call it past the last id without raising.
  void Next() override {
    if (!Eof()) ++FIndex;
  }
  std::string ObjectId() override {
    if (Eof()) throw EKorvanHostError("The query has no current object");
    return FIds[FIndex];
  }

private:
  std::vector<std::string> FIds;
  size_t FIndex = 0;
};

TRef<IKorvanMapObjectsQuery> Query(THostDb& aDb, THostKey aLayer, const std::string* aStyleId) {
  const THostLayerInfo* layer = aDb.FindLayer(aLayer);
  if (!layer) throw EKorvanHostError(Format("The layer \"%s\" does not exist", {LocalIdText(aLayer)}));
  // The feature table name comes from the layer record and is quoted, since it is placed in the
  // SQL text and cannot be bound.
  std::string sql = "SELECT DISTINCT object_id FROM " + QuoteStoreName(layer->FeatureTable);
  if (aStyleId) sql += " WHERE style_id = ?";
  // The layer and the layer-with-style forms of the SQL differ, so each gets its own cached
  // statement.
  TSqliteStatement& st = aDb.Sql().Cached(sql + " ORDER BY object_id");
  TStatementReset reset(st);
  if (aStyleId) st.BindText(1, *aStyleId);
  std::vector<std::string> ids;
  while (st.Step())
    ids.emplace_back(st.ColumnText(0));
  return MakeRef<THostMapObjectsQuery>(std::move(ids));
}

} // namespace

TRef<IKorvanMapObjectsQuery> QueryHostObjectsByLayer(THostDb& aDb, const std::string& aLayerId) {
  THostKey layer = aDb.FindRow("korvan_layers", aLayerId);
  if (!layer) throw EKorvanHostError(Format("The layer \"%s\" does not exist", {aLayerId}));
  return Query(aDb, layer, nullptr);
}

TRef<IKorvanMapObjectsQuery> QueryHostObjectsByStyle(THostDb& aDb, const std::string& aStyleId) {
  THostKey style;
  // An id that does not parse, or a style with no layer, gives 0 and raises below.
  THostKey layer = TryParseLocalId(aStyleId, style) ? aDb.StyleLayer(style) : 0;
  if (!layer) throw EKorvanHostError(Format("The style \"%s\" does not exist", {aStyleId}));
  // The filter binds the text form of the parsed key rather than aStyleId as given.
  const std::string styleText = LocalIdText(style);
  return Query(aDb, layer, &styleText);
}
