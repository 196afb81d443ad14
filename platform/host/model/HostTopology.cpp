/*
 * Keeps the topology relations between layers in the korvan_topo_relations table and hands them
 * out as reference-counted objects that hold only the row id and the two layer keys. Reactions are
 * never cached: each read or write runs a cached statement against the row. Building the manager
 * runs EnsureTopologyTables, so later statements find the tables, as temporary ones of the
 * connection on a view-only store. Every relation call raises when its row has been deleted
 * through this or another handle. ForLayer returns a fixed snapshot that later additions do not
 * change.
 */
#include "platform/host/model/HostTopology.h"

#include "platform/host/model/HostDb.h"
#include "platform/host/model/HostStoreTables.h"
#include "platform/host/store/SqliteDb.h"

void EnsureTopologyTables(THostDb& aDb) {
  // Asked by every map-object collection: one taken while a commit is written need not wait for it.
  if (aDb.TopologyTablesKnown()) return;
  TSqliteDb& sql = aDb.Sql();
  // Looked for first: even a CREATE that makes nothing waits for the write lock, which another
  // connection's import may hold for a while, and every map-object collection asks.
  if (sql.QueryInt64("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                     "('korvan_topo_links', 'korvan_topo_relations')",
                     0) == 2) {
    // Marked known so that later calls return at the first check without querying sqlite_master
    // again.
    aDb.SetTopologyTablesKnown();
    return;
  }
  // One set of column definitions serves both the file tables and the temporary ones. Links are
  // keyed by (object_id, position), so each position of an object holds one link. Relation ids are
  // supplied by Add rather than assigned by SQLite.
  const std::pair<const char*, const char*> tables[] = {
      {"korvan_topo_links", "(object_id INTEGER NOT NULL, position INTEGER NOT NULL, link_id TEXT NOT NULL, "
                            "PRIMARY KEY (object_id, position))"},
      {"korvan_topo_relations",
       "(id INTEGER PRIMARY KEY, layer1_id INTEGER NOT NULL, layer2_id INTEGER NOT NULL, "
       "reaction1 INTEGER NOT NULL, reaction2 INTEGER NOT NULL)"}};
  // A writable store creates both tables in its file through EnsureStoreTable and marks them known
  // only after both succeed.
  if (!aDb.ViewOnly()) {
    for (const auto& [name, definition] : tables)
      EnsureStoreTable(sql, name, definition);
    aDb.SetTopologyTablesKnown();
    return;
  }
  // A view refuses every statement that writes, its own temporary tables too, but for this moment.
  sql.Exec("PRAGMA query_only = 0");
  try {
    for (const auto& [name, definition] : tables)
      sql.Exec(std::string("CREATE TEMP TABLE IF NOT EXISTS ") + name + " " + definition);
  } catch (...) {
    // query_only is turned back on before rethrowing, so a failed CREATE does not leave the view
    // accepting writes.
    sql.Exec("PRAGMA query_only = 1");
    throw;
  }
  sql.Exec("PRAGMA query_only = 1");
  aDb.SetTopologyTablesKnown();
}

namespace {

// Reactions are the host's four codes: prohibit, flexible, hard, none.
constexpr uint8_t NoReaction = 3;

// A text that does not parse and a key with no layer both raise the same "layer does not exist"
// error.
THostKey NeedLayer(THostDb& aDb, const std::string& anId) {
  THostKey key;
  if (!TryParseLocalId(anId, key) || !aDb.FindLayer(key))
    throw EKorvanHostError(Format("Слой \"%s\" не существует", {anId}));
  return key;
}

class THostTopoRelation : public TRefObject, public IKorvanTopoRelation {
public:
  THostTopoRelation(TRef<THostDb> aDb, int64_t aRow, THostKey aLayer1, THostKey aLayer2)
      : FDb(std::move(aDb)), FRow(aRow), FLayer1(aLayer1), FLayer2(aLayer2) {}

  std::string Layer1Id() override { return LocalIdText(FLayer1); }
  std::string Layer2Id() override { return LocalIdText(FLayer2); }

  // Column picks the side. For a relation of a layer with itself both keys match, the first test
  // wins, and reaction1 is read, which SetReaction keeps equal to reaction2. The column is one of
  // two literals, so at most two statements are cached.
  uint8_t Reaction(const std::string& aLayerId) override {
    const char* column = Column(aLayerId);
    TSqliteStatement& st =
        FDb->Sql().Cached(std::string("SELECT ") + column + " FROM korvan_topo_relations WHERE id = ?");
    TStatementReset reset(st);
    st.BindInt64(1, FRow);
    // No row means the relation was deleted after this object was made.
    if (!st.Step()) Gone();
    return static_cast<uint8_t>(st.ColumnInt64(0));
  }

  void SetReaction(const std::string& aLayerId, uint8_t aReaction) override {
    // Codes 0 to 3 are accepted; for example, 5 > NoReaction (3) raises before any SQL runs.
    if (aReaction > NoReaction) throw EKorvanHostError(Format("Неизвестная топологическая реакция %d", {int32_t(aReaction)}));
    // Column runs even for a self relation, so that an id outside the relation still raises.
    const std::string column = Column(aLayerId);
    // A relation of a layer with itself has one reaction for both sides.
    TSqliteStatement& st = FDb->Sql().Cached(
        FLayer1 == FLayer2 ? std::string("UPDATE korvan_topo_relations SET reaction1 = ?1, reaction2 = ?1 WHERE id = ?2")
                           : "UPDATE korvan_topo_relations SET " + column + " = ?1 WHERE id = ?2");
    st.BindInt64(1, aReaction);
    st.BindInt64(2, FRow);
    st.Execute();
    // Zero changed rows can only mean the id no longer exists, since the UPDATE matches on the
    // primary key alone.
    if (FDb->Sql().Changes() == 0) Gone();
  }

  void Delete() override {
    TSqliteStatement& st = FDb->Sql().Cached("DELETE FROM korvan_topo_relations WHERE id = ?");
    st.BindInt64(1, FRow);
    st.Execute();
    if (FDb->Sql().Changes() == 0) Gone();
  }

private:
  // Maps a layer id to its reaction column. A parse failure and a layer outside the relation raise
  // the same error.
  const char* Column(const std::string& aLayerId) {
    THostKey layer;
    if (TryParseLocalId(aLayerId, layer)) {
      if (layer == FLayer1) return "reaction1";
      if (layer == FLayer2) return "reaction2";
    }
    throw EKorvanHostError(Format("Слой \"%s\" не входит в топологическое отношение", {aLayerId}));
  }
  [[noreturn]] void Gone() { throw EKorvanHostError("Топологическое отношение удалено"); }

  TRef<THostDb> FDb;
  int64_t FRow;
  THostKey FLayer1;
  THostKey FLayer2;
};

class THostTopoRelationList : public TRefObject, public IKorvanTopoRelationList {
public:
  explicit THostTopoRelationList(std::vector<TRef<IKorvanTopoRelation>> anItems) : FItems(std::move(anItems)) {}

  // Item checks the index against Count before indexing the vector.
  int32_t Count() override { return static_cast<int32_t>(FItems.size()); }
  TRef<IKorvanTopoRelation> Item(int32_t anIndex) override {
    CheckIndex(anIndex, Count());
    return FItems[static_cast<size_t>(anIndex)];
  }

private:
  std::vector<TRef<IKorvanTopoRelation>> FItems;
};

class THostTopoRelationManager : public TRefObject, public IKorvanTopoRelationManager {
public:
  explicit THostTopoRelationManager(TRef<THostDb> aDb) : FDb(std::move(aDb)) { EnsureTopologyTables(*FDb); }

  // The layer must exist. One query matches it on either side, so a relation of the layer with
  // itself is listed once. Rows come in id order.
  TRef<IKorvanTopoRelationList> ForLayer(const TVariant& aLayerId) override {
    THostKey layer = NeedLayer(*FDb, aLayerId.AsString());
    std::vector<TRef<IKorvanTopoRelation>> items;
    TSqliteStatement& st = FDb->Sql().Cached(
        "SELECT id, layer1_id, layer2_id FROM korvan_topo_relations WHERE layer1_id = ?1 OR layer2_id = ?1 ORDER BY id");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(layer));
    while (st.Step())
      items.push_back(MakeRef<THostTopoRelation>(FDb, st.ColumnInt64(0), static_cast<THostKey>(st.ColumnInt64(1)),
                                                 static_cast<THostKey>(st.ColumnInt64(2))));
    return MakeRef<THostTopoRelationList>(std::move(items));
  }

  TRef<IKorvanTopoRelation> Add(const std::string& aLayer1Id, const std::string& aLayer2Id) override {
    THostKey layer1 = NeedLayer(*FDb, aLayer1Id);
    THostKey layer2 = NeedLayer(*FDb, aLayer2Id);
    // The key comes from the store's NewKey and is written as the row id.
    const auto row = static_cast<int64_t>(FDb->NewKey());
    TSqliteStatement& st = FDb->Sql().Cached("INSERT INTO korvan_topo_relations (id, layer1_id, layer2_id, reaction1, "
                                             "reaction2) VALUES (?, ?, ?, ?, ?)");
    st.BindInt64(1, row);
    st.BindInt64(2, static_cast<int64_t>(layer1));
    st.BindInt64(3, static_cast<int64_t>(layer2));
    // A new relation starts with no reaction on both sides. Adding the same pair twice makes a
    // second row, since nothing looks for an existing one.
    st.BindInt64(4, NoReaction);
    st.BindInt64(5, NoReaction);
    st.Execute();
    return MakeRef<THostTopoRelation>(FDb, row, layer1, layer2);
  }

private:
  TRef<THostDb> FDb;
};

} // namespace

TRef<IKorvanTopoRelationManager> THostDb::TopoRelations() {
  // Each call builds a new manager. After the first call, its EnsureTopologyTables returns at the
  // known flag.
  return MakeRef<THostTopoRelationManager>(TRef<THostDb>(this));
}
