#include "platform/host/model/HostDb.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/host/model/HostStoreTables.h"
#include "platform/host/store/SqlFragments.h"
#include "platform/host/store/SqliteFiles.h"
#include "platform/ole/Guid.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TextCase.h"

namespace {

// Ids are reserved in blocks, so that adding objects does not write the counter each time.
constexpr uint32_t IdBlock = 1024;
// Blocks a transaction begun by the store's thread reserves ahead: a batch of an import takes about one,
// and the import maps the batches after it while the thread still writes those before; with fewer, the
// import waits for the thread to begin each batch's transaction, and the thread then for the import.
constexpr int64_t KeyBlocksAhead = 4;

const char* const FormatKey = "format";
const char* const FormatValue = "korvan-host 1";

// The table a statement makes; empty for another statement.
std::string_view MadeTable(std::string_view aStatement) {
  constexpr std::string_view prefix = "CREATE TABLE ";
  if (aStatement.substr(0, prefix.size()) != prefix) return {};
  aStatement.remove_prefix(prefix.size());
  return aStatement.substr(0, aStatement.find_first_of(" ("));
}

// Runs a statement of the schema: a table it makes is one of the store's own.
void ExecSchemaStatement(TSqliteDb& aSql, std::string_view aStatement) {
  const std::string_view table = MadeTable(aStatement);
  if (table.empty())
    aSql.Exec(std::string(aStatement));
  else
    MakeStoreTable(aSql, std::string(table), std::string(aStatement.substr(aStatement.find('('))));
}

// The schema, one statement per text.
const char* const SchemaSql[] = {
    R"SQL(CREATE TABLE gpkg_spatial_ref_sys (
  srs_name TEXT NOT NULL, srs_id INTEGER NOT NULL PRIMARY KEY, organization TEXT NOT NULL,
  organization_coordsys_id INTEGER NOT NULL, definition TEXT NOT NULL, description TEXT))SQL",
    R"SQL(INSERT INTO gpkg_spatial_ref_sys VALUES
  ('Undefined cartesian SRS', -1, 'NONE', -1, 'undefined', 'undefined cartesian coordinate reference system'),
  ('Undefined geographic SRS', 0, 'NONE', 0, 'undefined', 'undefined geographic coordinate reference system'),
  ('WGS 84 geodetic', 4326, 'EPSG', 4326, 'GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563,AUTHORITY["EPSG","7030"]],AUTHORITY["EPSG","6326"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AXIS["Latitude",NORTH],AXIS["Longitude",EAST],AUTHORITY["EPSG","4326"]]', 'longitude/latitude coordinates in decimal degrees on the WGS 84 spheroid'))SQL",
    R"SQL(CREATE TABLE gpkg_contents (
  table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT NULL, identifier TEXT UNIQUE,
  description TEXT DEFAULT '', last_change DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  min_x DOUBLE, min_y DOUBLE, max_x DOUBLE, max_y DOUBLE, srs_id INTEGER,
  CONSTRAINT fk_gc_r_srs_id FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys(srs_id)))SQL",
    R"SQL(CREATE TABLE gpkg_geometry_columns (
  table_name TEXT NOT NULL, column_name TEXT NOT NULL, geometry_type_name TEXT NOT NULL, srs_id INTEGER NOT NULL,
  z TINYINT NOT NULL, m TINYINT NOT NULL,
  CONSTRAINT pk_geom_cols PRIMARY KEY (table_name, column_name), CONSTRAINT uk_gc_table_name UNIQUE (table_name),
  CONSTRAINT fk_gc_tn FOREIGN KEY (table_name) REFERENCES gpkg_contents(table_name),
  CONSTRAINT fk_gc_srs FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys (srs_id)))SQL",
    R"SQL(CREATE TABLE gpkg_extensions (
  table_name TEXT, column_name TEXT, extension_name TEXT NOT NULL, definition TEXT NOT NULL, scope TEXT NOT NULL,
  CONSTRAINT ge_tce UNIQUE (table_name, column_name, extension_name)))SQL",
    R"SQL(CREATE TABLE korvan_info (key TEXT PRIMARY KEY, value TEXT NOT NULL))SQL",
    R"SQL(CREATE TABLE korvan_id_spaces (space INTEGER PRIMARY KEY, guid TEXT NOT NULL UNIQUE))SQL",
    R"SQL(CREATE TABLE korvan_counters (space INTEGER PRIMARY KEY, next INTEGER NOT NULL))SQL",
    R"SQL(CREATE TABLE korvan_areas (id INTEGER PRIMARY KEY, name TEXT NOT NULL))SQL",
    R"SQL(CREATE TABLE korvan_projects (id INTEGER PRIMARY KEY, area_id INTEGER NOT NULL, name TEXT NOT NULL))SQL",
    R"SQL(CREATE TABLE korvan_project_maps (
  project_id INTEGER NOT NULL, position INTEGER NOT NULL, map_id INTEGER NOT NULL, PRIMARY KEY (project_id, position)))SQL",
    R"SQL(CREATE TABLE korvan_maps (
  id INTEGER PRIMARY KEY, area_id INTEGER NOT NULL, kind INTEGER NOT NULL, name TEXT NOT NULL,
  rights INTEGER NOT NULL DEFAULT -1, owner_map_id INTEGER NOT NULL DEFAULT 0))SQL",
    R"SQL(CREATE TABLE korvan_layers (id INTEGER PRIMARY KEY, map_id INTEGER NOT NULL, name TEXT NOT NULL, feature_table TEXT NOT NULL))SQL",
    // A style belongs to a layer (map_id 0) or to a vector map itself (layer_id 0).
    R"SQL(CREATE TABLE korvan_styles (
  id INTEGER PRIMARY KEY, layer_id INTEGER NOT NULL, name TEXT NOT NULL, flags INTEGER NOT NULL,
  option_a INTEGER NOT NULL, option_b INTEGER NOT NULL, option_c INTEGER NOT NULL, painters BLOB NOT NULL,
  map_id INTEGER NOT NULL DEFAULT 0))SQL",
    R"SQL(CREATE TABLE korvan_sem_tables (
  id INTEGER PRIMARY KEY, owner_id INTEGER NOT NULL, name TEXT NOT NULL, db_table TEXT NOT NULL, link_type INTEGER NOT NULL))SQL",
    R"SQL(CREATE TABLE korvan_sem_fields (
  table_id INTEGER NOT NULL, position INTEGER NOT NULL, name TEXT NOT NULL, caption TEXT NOT NULL,
  ref_book_id TEXT NOT NULL, ref_key_field TEXT NOT NULL, ref_name_field TEXT NOT NULL, PRIMARY KEY (table_id, position)))SQL",
    R"SQL(CREATE TABLE korvan_ref_books (id INTEGER PRIMARY KEY, name TEXT NOT NULL, db_table TEXT NOT NULL))SQL",
    R"SQL(CREATE TABLE korvan_db_tables (name TEXT PRIMARY KEY, link_type INTEGER))SQL",
    R"SQL(CREATE TABLE korvan_db_fields (
  table_name TEXT NOT NULL, position INTEGER NOT NULL, name TEXT NOT NULL, type_code INTEGER NOT NULL,
  size INTEGER NOT NULL, attributes INTEGER NOT NULL, precision INTEGER NOT NULL, is_key INTEGER NOT NULL,
  PRIMARY KEY (table_name, position)))SQL",
    R"SQL(CREATE TABLE korvan_db_indexes (
  table_name TEXT NOT NULL, position INTEGER NOT NULL, name TEXT NOT NULL, field_names TEXT NOT NULL,
  options INTEGER NOT NULL, PRIMARY KEY (table_name, position)))SQL",
    R"SQL(CREATE TABLE korvan_objects (id INTEGER PRIMARY KEY, layer_id INTEGER NOT NULL))SQL",
    R"SQL(CREATE TABLE korvan_sys_objects (id INTEGER PRIMARY KEY, guid TEXT NOT NULL, identity TEXT NOT NULL))SQL",
    R"SQL(CREATE TABLE korvan_raster_links (
  map_id INTEGER NOT NULL, col INTEGER NOT NULL, row INTEGER NOT NULL, file_name TEXT NOT NULL,
  reper_left INTEGER NOT NULL, reper_top INTEGER NOT NULL, reper_right INTEGER NOT NULL,
  reper_bottom INTEGER NOT NULL, PRIMARY KEY (map_id, col, row)))SQL",
    R"SQL(CREATE TABLE korvan_addon_data (key TEXT PRIMARY KEY, data BLOB NOT NULL))SQL",
    R"SQL(CREATE TABLE korvan_preferences (
  section INTEGER NOT NULL, scope INTEGER NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,
  PRIMARY KEY (section, scope, key)))SQL",
};

const std::vector<const char*> AccessSchema = {
    R"SQL(CREATE TABLE korvan_users (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, full_name TEXT NOT NULL, description TEXT NOT NULL, area_id INTEGER NOT NULL))SQL",
    R"SQL(CREATE TABLE korvan_user_groups (
  user_id INTEGER NOT NULL, position INTEGER NOT NULL, group_id INTEGER NOT NULL, PRIMARY KEY (user_id, position)))SQL",
    R"SQL(CREATE TABLE korvan_groups (id INTEGER PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL))SQL",
    R"SQL(CREATE TABLE korvan_acl (
  object_id INTEGER NOT NULL, sub_class TEXT NOT NULL, position INTEGER NOT NULL, user_kind INTEGER NOT NULL,
  user_id INTEGER NOT NULL, set_ops INTEGER NOT NULL, clear_ops INTEGER NOT NULL,
  PRIMARY KEY (object_id, sub_class, position)))SQL",
    // Areas below areas: a user of an area sees what lies below and above it.
    R"SQL(CREATE TABLE korvan_area_parents (id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL))SQL",
    R"SQL(INSERT INTO korvan_users (id, name, full_name, description, area_id) VALUES (3, 'SYSTEM', '', '', 0))SQL",
    R"SQL(INSERT INTO korvan_groups (id, name, description) VALUES (4, 'SYSTEM', ''))SQL",
};

// The statement of the store's schema or of its access schema that makes aTable.
const char* SchemaStatement(std::string_view aTable) {
  for (const char* statement : SchemaSql)
    if (MadeTable(statement) == aTable) return statement;
  for (const char* statement : HostAccessSchema())
    if (MadeTable(statement) == aTable) return statement;
  throw EKorvanHostError(Format("В схеме хранилища нет таблицы %s", {std::string(aTable)}));
}

// The model's tables that a store made before it registered its tables may hold: the schema's, those made
// on first use (the data texts of system objects, topology), each layer's feature table and each database
// table. Names read from the file count only where they pass the check of a table's name.
std::vector<std::string> ModelTables(TSqliteDb& aSql) {
  std::vector<std::string> names = {"korvan_sys_object_data", "korvan_topo_links", "korvan_topo_relations"};
  for (const char* statement : SchemaSql)
    if (const std::string_view table = MadeTable(statement); !table.empty()) names.emplace_back(table);
  for (const char* statement : HostAccessSchema())
    if (const std::string_view table = MadeTable(statement); !table.empty()) names.emplace_back(table);
  for (const char* query : {"SELECT feature_table FROM korvan_layers", "SELECT name FROM korvan_db_tables"}) {
    TSqliteStatement& st = aSql.Cached(query);
    TStatementReset reset(st);
    while (st.Step())
      if (IsCheckedTableName(st.ColumnText(0))) names.emplace_back(st.ColumnText(0));
  }
  return names;
}

// What opening adds to a file made before it: the tables its statements make, when Table is missing
// (Column nil), or one column of Table, when that is missing.
struct TUpgrade {
  const char* Table;
  const char* Column;
  std::vector<const char*> Statements;
};

const std::vector<TUpgrade>& Upgrades() {
  static const std::vector<TUpgrade> upgrades = {
      // System objects had no identities at first.
      {"korvan_sys_objects", nullptr, {SchemaStatement("korvan_sys_objects")}},
      {"korvan_raster_links", nullptr, {SchemaStatement("korvan_raster_links")}},
      // Maps held by maps came later: a map of an older file belongs to its area (owner map 0).
      {"korvan_maps", "owner_map_id",
       {"ALTER TABLE korvan_maps ADD COLUMN owner_map_id INTEGER NOT NULL DEFAULT 0"}},
      {"korvan_users", nullptr, HostAccessSchema()},
      // Areas below areas came after users.
      {"korvan_area_parents", nullptr, {SchemaStatement("korvan_area_parents")}},
      // Styles held by maps came later: a style of an older file belongs to its layer (map 0).
      {"korvan_styles", "map_id",
       {"ALTER TABLE korvan_styles ADD COLUMN map_id INTEGER NOT NULL DEFAULT 0"}},
  };
  return upgrades;
}

// The names of a database's schema objects, lower case, with their types ("table", "index", ...).
std::map<std::string, std::string> SchemaObjects(sqlite3* aDb) {
  std::map<std::string, std::string> objects;
  TSqliteStatement st(aDb, "SELECT name, type FROM sqlite_master");
  while (st.Step()) objects.emplace(LowerCase(st.ColumnText(0)), std::string(st.ColumnText(1)));
  return objects;
}

std::set<std::string> TableColumns(sqlite3* aDb, const std::string& aTable) {
  std::set<std::string> columns;
  TSqliteStatement st(aDb, "SELECT name FROM pragma_table_info(?)");
  st.BindText(1, aTable);
  while (st.Step()) columns.insert(LowerCase(st.ColumnText(0)));
  return columns;
}

// The tables the store needs with their columns, lower case: what Create makes.
const std::map<std::string, std::set<std::string>>& StoreTables() {
  static const std::map<std::string, std::set<std::string>> tables = [] {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    if (rc != SQLITE_OK)
      throw EKorvanHostError(Format("Таблицы хранилища не создаются в памяти: %s", {sqlite3_errstr(rc)}));
    for (const char* statement : SchemaSql) TSqliteStatement(raw, statement).Execute();
    for (const char* statement : HostAccessSchema()) TSqliteStatement(raw, statement).Execute();
    std::map<std::string, std::set<std::string>> result;
    for (const auto& [name, type] : SchemaObjects(raw))
      if (type == "table") result.emplace(name, TableColumns(raw, name));
    return result;
  }();
  return tables;
}

// Raises unless the file has every table and column of the store, or opening adds what it lacks; only
// reads, so that a file refused here is left as it was.
void CheckStoreTables(TSqliteDb& aDb, const std::string& aFileName) {
  const std::map<std::string, std::string> objects = SchemaObjects(aDb.Handle());
  const auto refuse = [&](const std::string& aDetail) {
    throw EKorvanHostError(Format("\"%s\" не является базой данных этой программы: %s", {aFileName, aDetail}));
  };
  for (const auto& entry : StoreTables()) {
    const std::string& table = entry.first;
    const auto& columns = entry.second;
    const auto found = objects.find(table);
    if (found == objects.end() || found->second != "table") {
      // An upgrade makes the table when the one it looks for is missing and no name it makes is taken.
      bool remade = false;
      for (const TUpgrade& upgrade : Upgrades()) {
        if (upgrade.Column) continue;
        bool makesIt = false, runs = !objects.count(upgrade.Table);
        for (const char* statement : upgrade.Statements) {
          const std::string made = LowerCase(MadeTable(statement));
          makesIt = makesIt || made == table;
          runs = runs && (made.empty() || !objects.count(made));
        }
        remade = remade || (makesIt && runs);
      }
      if (!remade) refuse("нет таблицы " + table);
      continue;
    }
    const std::set<std::string> present = TableColumns(aDb.Handle(), table);
    for (const std::string& column : columns) {
      if (present.count(column)) continue;
      const bool added = std::any_of(Upgrades().begin(), Upgrades().end(), [&](const TUpgrade& anUpgrade) {
        return anUpgrade.Column && table == anUpgrade.Table && column == anUpgrade.Column;
      });
      if (!added) refuse(Format("нет столбца %s.%s", {table, column}));
    }
  }
}

// Raises unless every style belongs to a layer or to a map, not to both: a map would take such a style
// with it, and a layer would keep one whose row the map's deletion removed.
void CheckStyleOwners(TSqliteDb& aDb, const std::string& aFileName) {
  // Files older than the styles of maps get the column, empty, when they are opened.
  if (!TableColumns(aDb.Handle(), "korvan_styles").count("map_id")) return;
  TSqliteStatement st(aDb.Handle(),
                      "SELECT id, layer_id, map_id FROM korvan_styles WHERE layer_id <> 0 AND map_id <> 0 LIMIT 1");
  if (st.Step())
    throw EKorvanHostError(Format("\"%s\" не является базой данных этой программы: у стиля %s два владельца, "
                                  "слой %s и карта %s",
                                  {aFileName, LocalIdText(static_cast<THostKey>(st.ColumnInt64(0))),
                                   LocalIdText(static_cast<THostKey>(st.ColumnInt64(1))),
                                   LocalIdText(static_cast<THostKey>(st.ColumnInt64(2)))}));
}

[[noreturn]] void RaiseNotHostDb(const std::string& aFileName) {
  throw EKorvanHostError(Format("\"%s\" не является базой данных этой программы", {aFileName}));
}

// The name of an existing file that holds a database of this host. The file is looked at before
// anything may write to it, so that a file refused here (an empty one included: making databases is
// Create's) stays as it was, byte for byte, with its journal, -wal and -shm files, and none made beside
// it. It is read as SQLite would read it after recovery: a hot journal rolled back and the log read, in
// the check's memory only, or through the index of the connections that use the log.
const std::string& CheckedHostFile(const std::string& aFileName) {
  const std::string cannot = Format("Не удалось открыть базу данных \"%s\"", {aFileName});
  if (!CheckSqliteFile(SqliteFileName(aFileName), cannot)) RaiseNotHostDb(aFileName);
  TSqliteDb db(aFileName, somPrivate);
  bool known = false;
  try {
    if (db.QueryInt64("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'korvan_info'", 0)) {
      TSqliteStatement& st = db.Cached("SELECT value FROM korvan_info WHERE key = ?");
      TStatementReset reset(st);
      st.BindText(1, FormatKey);
      known = st.Step() && st.ColumnText(0) == FormatValue;
    }
  } catch (const EKorvanHostError&) {
    // Another file format or tables of another program; a locked, damaged or unreadable file says so.
    if (db.LastErrorCode() != SQLITE_NOTADB && db.LastErrorCode() != SQLITE_ERROR) throw;
  }
  if (!known) RaiseNotHostDb(aFileName);
  CheckStoreTables(db, aFileName);
  CheckStyleOwners(db, aFileName);
  return aFileName;
}

// How the store's connection opens aFileName, checked as the opening asks.
TSqliteOpenMode HostOpenMode(const std::string& aFileName, THostDb::TOpening anOpening) {
  if (anOpening == THostDb::hdoCreate) return somReadWrite;
  CheckedHostFile(aFileName);
  const std::string path = SqliteFileName(aFileName);
  if (anOpening == THostDb::hdoView) return somPrivate;
  const std::string why = WhySqliteFileNotWritable(path);
  if (!why.empty())
    throw EHostDbReadOnly(Format("База данных \"%s\" недоступна для записи: %s", {aFileName, why}));
  return somReadWrite;
}

// The listener of a store that nobody listens to.
class TNoShapeWrites : public TRefObject, public IHostShapeWrites {
public:
  void Removing(THostKey) override {}
  void Written(THostKey, const std::vector<const THostPartRefs*>&) override {}
  bool Kept(THostKey) override { return true; }
  void Done() override {}
};

class TNoListener : public TRefObject, public IHostModelListener {
public:
  void Opened(THostDb&) override {}
  std::vector<std::string> LayerTableNames(const std::string&) override { return {}; }
  void LayerAdded(THostDb&, THostKey, const std::string&, const std::string&) override {}
  void LayerChanged(THostDb&, THostKey) override {}
  void MapChanged(THostDb&, THostKey) override {}
  void LayerRemoving(THostDb&, THostKey, const std::string&) override {}
  void TableChanging(THostDb&, const std::string&) override {}
  void TableChanged(THostDb&, const std::string&) override {}
  TRef<IHostShapeWrites> ShapeWrites(THostDb&, THostKey, const std::string&) override {
    return MakeRef<TNoShapeWrites>();
  }
};

} // namespace

const std::vector<const char*>& HostAccessSchema() { return AccessSchema; }

std::string NormalizedGuid(const std::string& aText) {
  TGUID guid;
  if (!TryStringToGUID(aText, guid)) throw EKorvanHostError(Format("\"%s\" не является GUID", {aText}));
  return GUIDToString(guid);
}

void CheckIndex(int32_t anIndex, int32_t aCount) {
  if (anIndex < 0 || anIndex >= aCount)
    throw EKorvanHostError(Format("Индекс %d вне границ (0..%d)", {anIndex, aCount - 1}));
}

// ---- creation ----

TRef<THostDb> THostDb::Create(const std::string& aFileName, TRef<IHostModelListener> aListener) {
  const std::string path = SqliteFileName(aFileName);
  CheckSqliteSideFiles(path, Format("Не удалось создать базу данных \"%s\"", {aFileName}));
  CreateEmptySqliteFile(path, aFileName);
  try {
    return MakeRef<THostDb>(aFileName, hdoCreate, std::move(aListener));
  } catch (...) {
    // Nothing but this call knows the file; a failed creation leaves no half-made database behind.
    RemoveSqliteFiles(path);
    throw;
  }
}

TRef<THostDb> THostDb::Open(const std::string& aFileName, TRef<IHostModelListener> aListener) {
  if (!SqliteFileExists(SqliteFileName(aFileName)))
    throw EKorvanHostError(Format("База данных \"%s\" не существует", {aFileName}));
  return MakeRef<THostDb>(aFileName, hdoOpen, std::move(aListener));
}

TRef<THostDb> THostDb::OpenForViewing(const std::string& aFileName, TRef<IHostModelListener> aListener) {
  if (!SqliteFileExists(SqliteFileName(aFileName)))
    throw EKorvanHostError(Format("База данных \"%s\" не существует", {aFileName}));
  return MakeRef<THostDb>(aFileName, hdoView, std::move(aListener));
}

THostDb::THostDb(const std::string& aFileName, TOpening anOpening, TRef<IHostModelListener> aListener)
    : FConnection(aFileName, HostOpenMode(aFileName, anOpening)), FViewOnly(anOpening == hdoView),
      FListener(aListener ? std::move(aListener) : MakeRef<TNoListener>()) {
  if (FViewOnly) {
    LoadState();
    return;
  }
  // The GeoPackage marks go into the file header before the write-ahead log takes over, so that readers
  // that look at the header bytes see them while the host keeps the file open.
  if (anOpening == hdoCreate) {
    // Small pages: a committed batch of objects rewrites in the log, and then in the file, every page it
    // touched, most of them only partly filled by the batch.
    Sql().Exec("PRAGMA page_size = 4096");
    Sql().Exec("PRAGMA application_id = 1196444487");
    Sql().Exec("PRAGMA user_version = 10300");
  }
  Sql().Exec("PRAGMA journal_mode = WAL");
  Sql().Exec("PRAGMA synchronous = NORMAL");
  // A unit nested in another (a collection's commit inside an import's batch) keeps the pages it changes
  // in memory to undo them, not in a temporary file.
  Sql().Exec("PRAGMA temp_store = MEMORY");
  if (anOpening == hdoCreate) CreateSchema();
  else CheckSchema();
  LoadState();
  if (anOpening == hdoOpen) FListener->Opened(*this);
  // SQLite's default point (1,000 pages) starts a copy in the background; a commit waits for one only
  // when the log holds eight times that.
  Sql().CheckpointInBackground(1000, 8000);
}

THostDb::~THostDb() {
  FBackground.Settle();
  while (!FTransactions.empty()) FTransactions.pop_back();
  FStructuresInTransaction.clear();
  FSemTables.clear();
  FDbTables.clear();
}

void THostDb::CreateSchema() {
  TSqliteTransaction transaction(Sql());
  for (const char* statement : SchemaSql)
    ExecSchemaStatement(Sql(), statement);
  for (const char* statement : HostAccessSchema())
    ExecSchemaStatement(Sql(), statement);
  TGUID guid;
  if (!CreateGUID(guid)) throw EKorvanHostError("Не удалось создать GUID для пространства идентификаторов базы данных");
  TSqliteStatement& space = Sql().Cached("INSERT INTO korvan_id_spaces (space, guid) VALUES (1, ?)");
  space.BindText(1, GUIDToString(guid));
  space.Execute();
  Sql().Exec("INSERT INTO korvan_counters (space, next) VALUES (1, 1)");
  TSqliteStatement& info = Sql().Cached("INSERT INTO korvan_info (key, value) VALUES (?, ?), ('own_space', '1')");
  info.BindText(1, FormatKey);
  info.BindText(2, FormatValue);
  info.Execute();
  transaction.Commit();
}

void THostDb::CheckSchema() {
  bool known = false;
  try {
    TSqliteStatement& st = Sql().Cached("SELECT value FROM korvan_info WHERE key = ?");
    TStatementReset reset(st);
    st.BindText(1, FormatKey);
    known = st.Step() && st.ColumnText(0) == FormatValue;
  } catch (const EKorvanHostError&) {
    known = false;
  }
  if (!known) throw EKorvanHostError(Format("\"%s\" не является базой данных этой программы", {Sql().FileName()}));
}

void THostDb::LoadState() {
  const auto missing = [this](const TUpgrade& anUpgrade) {
    return anUpgrade.Column ? !TableColumns(Sql().Handle(), anUpgrade.Table).count(anUpgrade.Column)
                            : !SchemaObjects(Sql().Handle()).count(anUpgrade.Table);
  };
  // Opening checked that each upgrade that applies can run. A file that needs none is not locked for
  // writing, which would wait for another connection's import.
  if (std::any_of(Upgrades().begin(), Upgrades().end(), missing)) {
    if (FViewOnly)
      throw EKorvanHostError(Format("База данных \"%s\" сделана прежней версией программы, и её нельзя открыть "
                                    "для просмотра: недостающие таблицы добавляются только при записи",
                                    {FileName()}));
    TSqliteTransaction transaction(Sql());
    // asked again for each step: an earlier step may have made what a later one looks for
    for (const TUpgrade& upgrade : Upgrades())
      if (missing(upgrade))
        for (const char* statement : upgrade.Statements)
          ExecSchemaStatement(Sql(), statement);
    transaction.Commit();
  }
  if (!FViewOnly) RegisterStoreTables(Sql(), ModelTables(Sql()));
  FOwnSpace = static_cast<uint32_t>(Sql().QueryInt64("SELECT CAST(value AS INTEGER) FROM korvan_info WHERE key = 'own_space'", 1));
}

// ---- ids ----

int64_t THostDb::StoredKeyCounter(TSqliteDb& aSql) {
  TSqliteStatement& read = aSql.Cached("SELECT next FROM korvan_counters WHERE space = ?");
  TStatementReset reset(read);
  read.BindInt64(1, FOwnSpace);
  return read.Step() ? read.ColumnInt64(0) : 0;
}

void THostDb::StoreKeyCounter(TSqliteDb& aSql, int64_t aNext) {
  TSqliteStatement& write = aSql.Cached("INSERT OR REPLACE INTO korvan_counters (space, next) VALUES (?, ?)");
  write.BindInt64(1, FOwnSpace);
  write.BindInt64(2, aNext);
  write.Execute();
}

THostDb::TKeyBlock THostDb::ReserveKeys(TSqliteDb& aSql, int64_t aStored, THostKey aFrom, int64_t aBlocks) {
  const int64_t start = std::max<int64_t>(std::max<int64_t>(aStored, 1), static_cast<int64_t>(aFrom & 0xFFFFFFFFu));
  const int64_t limit = start + aBlocks * IdBlock;
  if (limit > 0xFFFFFFFFLL) throw EKorvanHostError("В базе данных не осталось свободных идентификаторов объектов");
  StoreKeyCounter(aSql, limit);
  TKeyBlock block;
  block.Start = static_cast<THostKey>(FOwnSpace) << 32 | static_cast<THostKey>(start);
  block.Limit = static_cast<THostKey>(FOwnSpace) << 32 | static_cast<THostKey>(limit);
  block.Stored = aStored;
  return block;
}

THostKey THostDb::NewKey() {
  if (FNextKey >= FKeyLimit && !TakeKeysAhead()) {
    // A transaction the store's thread is to begin reserves the next blocks: that is waited for, not the
    // work handed on after it.
    if (!FBackground.InStep()) {
      FBackground.Settle(FKeysMark);
      if (TakeKeysAhead()) return FNextKey++;
    }
    // The store's thread is waited for first: a transaction it began meanwhile reserved the next blocks,
    // which its commit would give back over a block reserved here.
    TSqliteDb& sql = Sql();
    if (TakeKeysAhead()) return FNextKey++;
    TSqliteTransaction transaction(sql);
    const TKeyBlock block = ReserveKeys(sql, StoredKeyCounter(sql), FNextKey, 1);
    transaction.Commit();
    FNextKey = block.Start;
    FKeyLimit = block.Limit;
  }
  return FNextKey++;
}

void THostDb::ReserveKeysAhead() {
  std::lock_guard<std::mutex> guard(FKeysLock);
  if (FKeysAhead.Limit != 0) return;
  // The blocks NewKey would reserve once the present one is used up, as it would find the counter.
  const int64_t stored = StoredKeyCounter(FConnection);
  if (stored == 0) return;
  try {
    FKeysAhead = ReserveKeys(FConnection, stored, FKeyLimit, KeyBlocksAhead);
  } catch (const EKorvanHostError&) {
    // None is left: NewKey says so when it needs one.
  }
}

bool THostDb::TakeKeysAhead() {
  std::lock_guard<std::mutex> guard(FKeysLock);
  if (FKeysAhead.Limit == 0) return false;
  FNextKey = FKeysAhead.Start;
  FKeyLimit = FKeysAhead.Start + IdBlock;
  FKeysAhead.Start = FKeyLimit;
  FKeysAhead.Taken = true;
  if (FKeysAhead.Start >= FKeysAhead.Limit) FKeysAhead = TKeyBlock{};
  return true;
}

void THostDb::ReturnKeysAhead() {
  std::lock_guard<std::mutex> guard(FKeysLock);
  if (FKeysAhead.Limit == 0) return;
  // The counter ends after the last block taken, or where it was.
  StoreKeyCounter(FConnection, FKeysAhead.Taken ? static_cast<int64_t>(FKeysAhead.Start & 0xFFFFFFFFu) : FKeysAhead.Stored);
  FKeysAhead = TKeyBlock{};
}

uint32_t THostDb::FindIdSpace(const std::string& aGuid) {
  TGUID guid;
  if (!TryStringToGUID(aGuid, guid)) return 0;
  TSqliteStatement& st = Sql().Cached("SELECT space FROM korvan_id_spaces WHERE guid = ?");
  TStatementReset reset(st);
  st.BindText(1, GUIDToString(guid));
  return st.Step() ? static_cast<uint32_t>(st.ColumnInt64(0)) : 0;
}

bool THostDb::IdSpaceExists(uint32_t aSpace) {
  TSqliteStatement& st = Sql().Cached("SELECT 1 FROM korvan_id_spaces WHERE space = ?");
  TStatementReset reset(st);
  st.BindInt64(1, aSpace);
  return st.Step();
}

void THostDb::CheckIdFree(THostKey aKey) {
  static const char* const Tables[] = {"korvan_areas",      "korvan_projects",  "korvan_maps",
                                       "korvan_layers",     "korvan_styles",    "korvan_sem_tables",
                                       "korvan_ref_books",  "korvan_objects",   "korvan_users",
                                       "korvan_groups"};
  for (const char* table : Tables) {
    TSqliteStatement& st = Sql().Cached(std::string("SELECT 1 FROM ") + table + " WHERE id = ?");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(aKey));
    if (st.Step()) throw EKorvanHostError(Format("Объект с идентификатором %s уже существует", {LocalIdText(aKey)}));
  }
}

THostKey THostDb::KeyOfIdText(const std::string& aText) {
  THostKey key = 0;
  if (TryParseLocalId(aText, key)) return key;
  const size_t digits = aText.find_last_not_of("0123456789") + 1;
  if (digits == 0 || digits == aText.size()) return 0;
  const uint32_t space = FindIdSpace(aText.substr(0, digits));
  uint64_t number = 0;
  for (size_t i = digits; i < aText.size() && number <= 0xFFFFFFFFu; ++i) number = number * 10 + (aText[i] - '0');
  if (!space || number > 0xFFFFFFFFu) return 0;
  return static_cast<THostKey>(space) << 32 | number;
}

THostKey THostDb::FindRow(const char* aTable, const std::string& anId) {
  THostKey key;
  if (!TryParseLocalId(anId, key) || key == 0) return 0;
  TSqliteStatement& st = Sql().Cached(std::string("SELECT 1 FROM ") + aTable + " WHERE id = ?");
  TStatementReset reset(st);
  st.BindInt64(1, static_cast<int64_t>(key));
  return st.Step() ? key : 0;
}

TVariant THostDb::IdSpaces() {
  std::vector<TVariant> spaces;
  TSqliteStatement& st = Sql().Cached("SELECT space, guid FROM korvan_id_spaces ORDER BY space");
  TStatementReset reset(st);
  while (st.Step())
    spaces.push_back(TVariant::ArrayOf(
        {TVariant(static_cast<int32_t>(st.ColumnInt64(0))), TVariant(st.ColumnText(1), VT_BSTR)}));
  return TVariant::ArrayOf(spaces);
}

int32_t THostDb::RegisterIdSpace(const std::string& aGuid) {
  std::string guid = NormalizedGuid(aGuid);
  if (uint32_t known = FindIdSpace(guid)) return static_cast<int32_t>(known);
  // Looked for again and numbered under the write lock: another connection that registered the GUID,
  // or took the next number, in between is seen.
  TSqliteTransaction transaction(Sql());
  if (uint32_t known = FindIdSpace(guid)) return static_cast<int32_t>(known);
  int64_t space = Sql().QueryInt64("SELECT MAX(space) FROM korvan_id_spaces", 0) + 1;
  if (space > 0xFFFF) throw EKorvanHostError("В базе данных не осталось свободных пространств идентификаторов");
  TSqliteStatement& st = Sql().Cached("INSERT INTO korvan_id_spaces (space, guid) VALUES (?, ?)");
  st.BindInt64(1, space);
  st.BindText(2, guid);
  st.Execute();
  transaction.Commit();
  return static_cast<int32_t>(space);
}

void THostDb::LocalToGlobalId(const std::string& aLocalId, TVariant& aSpaceGuid, TVariant& aNumber) {
  THostKey key;
  if (!TryParseLocalId(aLocalId, key)) throw EKorvanHostError(Format("\"%s\" не является идентификатором объекта", {aLocalId}));
  TSqliteStatement& st = Sql().Cached("SELECT guid FROM korvan_id_spaces WHERE space = ?");
  TStatementReset reset(st);
  st.BindInt64(1, static_cast<int64_t>(key >> 32));
  if (!st.Step())
    throw EKorvanHostError(Format("Пространство идентификаторов %d для \"%s\" не зарегистрировано", {static_cast<int>(key >> 32), aLocalId}));
  aSpaceGuid = TVariant(st.ColumnText(0), VT_BSTR);
  aNumber = TVariant(static_cast<int32_t>(static_cast<uint32_t>(key & 0xFFFFFFFFu)));
}

std::string THostDb::GlobalToLocalId(const TVariant& aSpaceGuid, const TVariant& aNumber) {
  std::string guid;
  int64_t number;
  try {
    guid = aSpaceGuid.AsString();
    number = aNumber.AsInt64();
  } catch (const EVariantError& e) {
    throw EKorvanHostError(Format("Недопустимый глобальный идентификатор: %s", {e.Message()}));
  }
  uint32_t space = FindIdSpace(guid);
  if (space == 0) throw EKorvanHostError(Format("Пространство идентификаторов %s не зарегистрировано", {guid}));
  if (number < std::numeric_limits<int32_t>::min() || number > 0xFFFFFFFFLL)
    throw EKorvanHostError(Format("Номер %d глобального идентификатора вне допустимого диапазона", {static_cast<long long>(number)}));
  return LocalIdText(static_cast<THostKey>(space) << 32 | static_cast<uint32_t>(number));
}

// ---- metadata entry points ----

bool THostDb::MapExists(const std::string& anId) { return FindRow("korvan_maps", anId) != 0; }

bool THostDb::LayerExists(const std::string& anId) { return FindRow("korvan_layers", anId) != 0; }

bool THostDb::StyleExists(const std::string& anId) { return FindRow("korvan_styles", anId) != 0; }

bool THostDb::RefBookExists(const std::string& anId) { return FindRow("korvan_ref_books", anId) != 0; }

bool THostDb::AreaExists(const std::string& anId) { return FindRow("korvan_areas", anId) != 0; }

bool THostDb::SemTableExists(const std::string& anId) { return FindRow("korvan_sem_tables", anId) != 0; }

std::string THostDb::NewId() { return LocalIdText(NewKey()); }

bool THostDb::ProjectExists(const std::string& anId) { return FindRow("korvan_projects", anId) != 0; }

void THostDb::StartTransaction() {
  FTransactions.push_back(std::make_unique<TSqliteTransaction>(Sql()));
  if (FTransactions.size() > 1) return;
  // What another connection committed meanwhile (a style, a layer, a semantic table of a run at the same
  // time) is read again: the caches of metadata go.
  const int64_t version = Sql().QueryInt64("PRAGMA data_version", 0);
  if (version != FDataVersion) MetadataChanged();
  FDataVersion = version;
}

void THostDb::CommitTransaction() {
  SettleBackground();
  if (FTransactions.empty()) throw EKorvanHostError("Нет открытой транзакции");
  if (FTransactions.size() == 1) ReturnKeysAhead();
  FTransactions.back()->Commit();
  FTransactions.pop_back();
  if (FTransactions.empty()) FStructuresInTransaction.clear();
}

void THostDb::RollbackTransaction() {
  SettleBackground();
  if (FTransactions.empty()) throw EKorvanHostError("Нет открытой транзакции");
  FTransactions.pop_back();
  RolledBack(FStructuresInTransaction);
  if (FTransactions.empty()) FStructuresInTransaction.clear();
}

void THostDb::RolledBack(const std::vector<TRef<TDbTableState>>& aStructures) {
  // What was cached of the undone changes is read again from the file. Ids handed out inside were
  // reserved by a write that is undone too: they are reserved again before the next one goes out.
  FKeyLimit = FNextKey;
  {
    std::lock_guard<std::mutex> guard(FKeysLock);
    FKeysAhead = TKeyBlock{};
  }
  FLookupIndexes.clear();
  for (const TRef<TDbTableState>& state : aStructures) state->CancelStructure();
  MetadataChanged();
}

void THostDb::StartTransactionInBackground() {
  if (!BackgroundOutstanding() || !FTransactions.empty()) {
    StartTransaction();
    // As the thread would: the ids of the work that follows need not wait for the next transaction it
    // begins.
    if (FTransactions.size() == 1) ReserveKeysAhead();
    return;
  }
  // Begun by the thread after the work handed on, which holds the write lock until then: every read the
  // caller makes of the store waits for the work, so it reads inside this transaction.
  FTransactions.push_back(std::make_unique<TSqliteTransaction>(FConnection, TSqliteTransaction::TLater{}));
  TSqliteTransaction* transaction = FTransactions.back().get();
  auto version = std::make_shared<int64_t>(0);
  AddBackgroundStep(
      THostBackground::hbsWrite,
      [this, transaction, version] {
        try {
          transaction->Begin();
        } catch (const std::exception& e) {
          throw EKorvanTransactionNotStarted(e.what());
        }
        *version = FConnection.QueryInt64("PRAGMA data_version", 0);
        ReserveKeysAhead();
      },
      [this, version](bool aRan, const std::exception_ptr& aFailure) {
        if (!aRan || aFailure) return;
        // As StartTransaction: the caches go when another connection committed meanwhile.
        if (*version != FDataVersion) MetadataChanged();
        FDataVersion = *version;
      });
  FKeysMark = FBackground.Mark();
}

void THostDb::CommitTransactionInBackground() {
  if (FTransactions.size() != 1) {
    CommitTransaction();
    return;
  }
  auto transaction = std::make_shared<std::unique_ptr<TSqliteTransaction>>(std::move(FTransactions.back()));
  FTransactions.pop_back();
  auto structures = std::make_shared<std::vector<TRef<TDbTableState>>>(std::move(FStructuresInTransaction));
  FStructuresInTransaction.clear();
  AddBackgroundStep(
      THostBackground::hbsEnd,
      [this, transaction] {
        ReturnKeysAhead();
        (*transaction)->Commit();
      },
      [this, transaction, structures](bool, const std::exception_ptr& aFailure) {
        if (!aFailure) return;
        // As a failed commit's rollback (the steps after it were left out).
        transaction->reset();
        RolledBack(*structures);
      });
}

void THostDb::WaitForBackground() { WaitForBackgroundBefore(FBackground.Mark()); }

void THostDb::WaitForBackgroundBefore(uint64_t aMark) {
  FBackground.Settle(aMark);
  if (std::exception_ptr failure = FBackground.TakeFailure(aMark)) std::rethrow_exception(failure);
}

void THostDb::StructureApplied(TDbTableState& aState) {
  if (FTransactions.empty()) return;
  for (const TRef<TDbTableState>& state : FStructuresInTransaction)
    if (state.Get() == &aState) return;
  FStructuresInTransaction.emplace_back(&aState);
}

void THostDb::Flush() {
  if (BackgroundOutstanding()) {
    AddBackgroundStep(
        THostBackground::hbsWrite,
        [this] {
          FConnection.ClearCache();
          FConnection.Checkpoint();
        },
        nullptr);
    return;
  }
  Sql().ClearCache();
  Sql().Checkpoint();
}

// ---- add-on data and preferences ----

bool THostDb::ReadAddonData(const std::string& aKey, std::vector<uint8_t>& aData) {
  TSqliteStatement& st = Sql().Cached("SELECT data FROM korvan_addon_data WHERE key = ?");
  TStatementReset reset(st);
  st.BindText(1, aKey);
  if (!st.Step()) return false;
  std::string_view blob = st.ColumnBlob(0);
  aData.assign(blob.begin(), blob.end());
  return true;
}

void THostDb::WriteAddonData(const std::string& aKey, const std::vector<uint8_t>& aData) {
  if (aKey.empty()) throw EKorvanHostError("Для блока данных расширения нужен ключ");
  TSqliteStatement& st = Sql().Cached("INSERT OR REPLACE INTO korvan_addon_data (key, data) VALUES (?, ?)");
  st.BindText(1, aKey);
  st.BindBlob(2, aData.data(), aData.size());
  st.Execute();
}

bool THostDb::ReadPreference(int32_t aSection, int32_t aScope, const std::string& aKey, std::string& aValue) {
  TSqliteStatement& st =
      Sql().Cached("SELECT value FROM korvan_preferences WHERE section = ? AND scope = ? AND key = ?");
  TStatementReset reset(st);
  st.BindInt64(1, aSection);
  st.BindInt64(2, aScope);
  st.BindText(3, aKey);
  if (!st.Step()) return false;
  aValue = st.ColumnText(0);
  return true;
}

void THostDb::WritePreference(int32_t aSection, int32_t aScope, const std::string& aKey, const std::string& aValue) {
  TSqliteStatement& st = Sql().Cached(
      "INSERT OR REPLACE INTO korvan_preferences (section, scope, key, value) VALUES (?, ?, ?, ?)");
  st.BindInt64(1, aSection);
  st.BindInt64(2, aScope);
  st.BindText(3, aKey);
  st.BindText(4, aValue);
  st.Execute();
}

void THostDb::AddWarning(const std::string& aText) {
  std::lock_guard<std::mutex> guard(FWarningsLock);
  if (FWarned.insert(aText).second) FWarnings.emplace_back(aText, false);
}

void THostDb::AddObjectWarning(const std::string& aGroup, THostKey anObject, const TObjectsWarningText& aText) {
  std::lock_guard<std::mutex> guard(FWarningsLock);
  auto [group, added] = FObjectWarnings.try_emplace(aGroup);
  if (added) group->second.Text = aText;
  if (!group->second.Warned.insert(anObject).second) return;
  if (group->second.Pending.empty()) FWarnings.emplace_back(aGroup, true);
  group->second.Pending.push_back(anObject);
}

std::vector<std::string> THostDb::TakeWarnings() {
  std::lock_guard<std::mutex> guard(FWarningsLock);
  std::vector<std::string> texts;
  for (auto& [text, isGroup] : std::exchange(FWarnings, {})) {
    if (!isGroup) {
      texts.push_back(std::move(text));
      continue;
    }
    TObjectWarnings& group = FObjectWarnings.at(text);
    std::vector<THostKey> pending = std::exchange(group.Pending, {});
    const size_t named = std::min(pending.size(), kWarnedObjectsNamed);
    std::partial_sort(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(named), pending.end());
    const size_t count = pending.size();
    pending.resize(named);
    texts.push_back(group.Text(count, pending));
  }
  return texts;
}

// ---- caches ----

void THostDb::MetadataChanged() {
  // The store's thread may be reading them.
  if (BackgroundOutstanding()) SettleBackground();
  ++FGeneration;
  FLayers.clear();
  FLayersLoaded = false;
  FStyleLayers.clear();
  FStylesLoaded = false;
  FTopologyTablesKnown = false;
  FSemTables.clear();
}

const THostLayerInfo* THostDb::FindLayer(THostKey aLayer) {
  if (!FLayersLoaded) {
    TSqliteStatement& st =
        Sql().Cached("SELECT id, map_id, feature_table FROM korvan_layers");
    TStatementReset reset(st);
    while (st.Step()) {
      THostLayerInfo info;
      info.Key = static_cast<THostKey>(st.ColumnInt64(0));
      info.MapKey = static_cast<THostKey>(st.ColumnInt64(1));
      info.FeatureTable = st.ColumnText(2);
      // The name comes from the file: it reaches SQL only after the check names from callers get.
      try {
        CheckTableName(info.FeatureTable);
      } catch (const EKorvanHostError& e) {
        info.Refusal = e.Message();
      }
      FLayers[info.Key] = std::move(info);
    }
    FLayersLoaded = true;
  }
  auto it = FLayers.find(aLayer);
  if (it == FLayers.end()) return nullptr;
  if (!it->second.Refusal.empty())
    throw EKorvanHostError(Format("Слой \"%s\" отклонён: его таблица объектов имеет недопустимое имя. %s",
                                  {LocalIdText(aLayer), it->second.Refusal}));
  return &it->second;
}

THostKey THostDb::StyleLayer(THostKey aStyle) {
  if (!FStylesLoaded) {
    TSqliteStatement& st =
        Sql().Cached("SELECT id, CASE layer_id WHEN 0 THEN map_id ELSE layer_id END FROM korvan_styles");
    TStatementReset reset(st);
    while (st.Step()) FStyleLayers[static_cast<THostKey>(st.ColumnInt64(0))] = static_cast<THostKey>(st.ColumnInt64(1));
    FStylesLoaded = true;
  }
  auto it = FStyleLayers.find(aStyle);
  return it == FStyleLayers.end() ? 0 : it->second;
}

const std::vector<TRef<TSemTableInfo>>& THostDb::LayerSemTables(THostKey aLayer) {
  auto it = FSemTables.find(aLayer);
  if (it != FSemTables.end()) return it->second;
  std::vector<TRef<TSemTableInfo>> tables;
  struct TRow {
    THostKey Key;
    std::string Name, DbTable;
    int32_t LinkType;
  };
  std::vector<TRow> rows;
  {
    TSqliteStatement& st =
        Sql().Cached("SELECT id, name, db_table, link_type FROM korvan_sem_tables WHERE owner_id = ? ORDER BY id");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(aLayer));
    while (st.Step())
      rows.push_back({static_cast<THostKey>(st.ColumnInt64(0)), std::string(st.ColumnText(1)),
                      std::string(st.ColumnText(2)), static_cast<int32_t>(st.ColumnInt64(3))});
  }
  for (auto& row : rows) {
    auto info = MakeRef<TSemTableInfo>();
    info->Key = row.Key;
    info->Name = row.Name;
    info->DbTableName = row.DbTable;
    info->LinkType = row.LinkType;
    if (!row.DbTable.empty()) {
      TRef<TDbTableState> state = DbTableState(row.DbTable, row.LinkType);
      info->Exists = state->Exists();
      info->DbTableName = state->Name();
      if (state->LinkType() >= 0) info->LinkType = state->LinkType();
      for (auto& field : state->Fields()) {
        if (!field->IsApplied() || field->IsKey()) continue;
        info->FieldIndex.emplace(field->AppliedName(), static_cast<int>(info->Fields.size()));
        info->Fields.push_back({field->AppliedName(), field->AppliedTypeCode()});
      }
      if (info->Exists) {
        TSqliteStatement& defaults =
            Sql().Cached("SELECT 1 FROM pragma_table_info(?) WHERE dflt_value IS NOT NULL LIMIT 1");
        TStatementReset reset(defaults);
        defaults.BindText(1, info->DbTableName);
        info->ColumnDefaults = defaults.Step();
      }
    }
    tables.push_back(info);
  }
  return FSemTables.emplace(aLayer, std::move(tables)).first->second;
}

const std::string& THostDb::UpperName(const std::string& aName) {
  auto it = FUpperNames.find(aName);
  if (it != FUpperNames.end()) return it->second;
  std::string upper = UpperCase(aName);
  if (FUpperNames.size() >= 1024) FUpperNames.clear();
  return FUpperNames.emplace(aName, std::move(upper)).first->second;
}

TRef<TDbTableState> THostDb::DbTableState(const std::string& aName, int32_t aLinkType) {
  CheckTableName(aName);
  std::string key = LowerCase(aName);
  auto it = FDbTables.find(key);
  if (it != FDbTables.end()) return it->second;
  auto state = MakeRef<TDbTableState>(*this, aName, aLinkType);
  FDbTables.emplace(LowerCase(state->Name()), state);
  return state;
}

bool THostDb::TableNameTaken(const std::string& aName) {
  auto it = FDbTables.find(LowerCase(aName));
  if (it != FDbTables.end() && it->second->Exists()) return true;
  TSqliteStatement& st = Sql().Cached("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')");
  TStatementReset reset(st);
  while (st.Step())
    if (SameText(st.ColumnText(0), aName)) return true;
  return false;
}

int32_t THostDb::SemTableLinkTypeOf(const std::string& aDbTableName) {
  TSqliteStatement& st = Sql().Cached("SELECT db_table, link_type FROM korvan_sem_tables ORDER BY id");
  TStatementReset reset(st);
  while (st.Step())
    if (SameText(st.ColumnText(0), aDbTableName)) return static_cast<int32_t>(st.ColumnInt64(1));
  return -1;
}

void THostDb::EnsureLookupIndex(const std::string& aTable, const std::string& aColumn) {
  std::string key = LowerCase(aTable) + "\n" + LowerCase(aColumn);
  if (FLookupIndexes.count(key)) return;
  TRef<TDbTableState> state = DbTableState(aTable, -1);
  bool covered = (state->LinkType() >= 0 && SameText(aColumn, "ID")) ||
                 (state->LinkType() == 1 && SameText(aColumn, "SIMID"));
  for (auto& index : state->Indexes()) {
    std::vector<std::string> fields = index->FieldList();
    if (index->IsApplied() && !fields.empty() && SameText(fields.front(), aColumn)) covered = true;
  }
  if (!covered) {
    const std::string name = StoreIndexName("korvan_lookup_", state->Name(), aColumn);
    // Lookup indexes of files made before the names carried the table name's length still serve.
    if (!TableHasIndex(Sql(), state->Name(), name) &&
        !TableHasIndex(Sql(), state->Name(), "korvan_auto_" + state->Name() + "_" + aColumn))
      Sql().Exec("CREATE INDEX " + QuoteStoreName(name) + " ON " + QuoteSqlName(state->Name()) + " (" +
                QuoteSqlName(aColumn) + ")");
  }
  FLookupIndexes.insert(key);
}

void THostDb::ForgetLookupIndexes(const std::string& aTable) {
  std::string prefix = LowerCase(aTable) + "\n";
  for (auto it = FLookupIndexes.lower_bound(prefix); it != FLookupIndexes.end() && it->compare(0, prefix.size(), prefix) == 0;)
    it = FLookupIndexes.erase(it);
}

// ---- database tables: their structures, which every interface object of a table name shares ----

namespace {

bool SameField(const std::string& a, const std::string& b) { return a == b || SameText(a, b); }

// A name read back from the file reaches SQL only after the check a caller's name gets; a table whose
// stored structure fails it is refused as a whole.
void CheckStoredName(const std::string& aTable, const std::string& aName, bool aTableName) {
  try {
    if (aTableName) CheckTableName(aName);
    else CheckSqlName(aName);
  } catch (const EKorvanHostError& e) {
    throw EKorvanHostError(
        Format("Таблица \"%s\" отклонена: её сохранённая структура содержит недопустимое имя. %s", {aTable, e.Message()}));
  }
}

// After a change of aTable's structure failed: raises, in the program's words, when SQLite refused it
// for a view over the table ("error in view NAME: ..."): a table whose fields are dropped or retyped is
// made anew, which SQLite refuses while any view names it. The store's own views are made again around
// the change, so the view is another program's. Returns for any other failure.
void RaiseIfAViewBreaks(TSqliteDb& aSql, const std::string& aTable) {
  constexpr std::string_view prefix = "error in view ";
  const std::string message = aSql.LastErrorMessage();
  if (aSql.LastErrorCode() != SQLITE_ERROR || message.rfind(prefix, 0) != 0) return;
  // The name as the schema has it: SQLite's text puts it unquoted before ": " or " after ...".
  std::string view;
  TSqliteStatement& st = aSql.Cached("SELECT name FROM sqlite_master WHERE type = 'view'");
  {
    TStatementReset reset(st);
    while (st.Step()) {
      const std::string_view name = st.ColumnText(0);
      const size_t end = prefix.size() + name.size();
      if (name.size() > view.size() && end < message.size() && (message[end] == ':' || message[end] == ' ') &&
          message.compare(prefix.size(), name.size(), name) == 0)
        view = name;
    }
  }
  if (view.empty()) return;
  throw EKorvanHostError(Format("Структура таблицы \"%s\" не изменена: на таблицу опирается представление \"%s\" "
                                "другой программы, а пока оно есть, поля таблицы нельзя удалять и менять их тип; "
                                "удалите это представление и повторите (%s)",
                                {aTable, view, message}));
}

} // namespace

bool IsSupportedFieldType(int32_t aTypeCode) {
  switch (aTypeCode) {
  case kftString:
  case kftFixedString:
  case kftMemo:
  case kftFormattedMemo:
  case kftSmallint:
  case kftWord:
  case kftInteger:
  case kftInt64:
  case kftFloat:
  case kftCurrency:
  case kftBCD:
  case kftDate:
  case kftTime:
  case kftDateTime:
  case kftBoolean:
  case kftGuid:
  case kftBlob:
  case kftGraphic: return true;
  default: return false;
  }
}

const char* SqlTypeOf(int32_t aTypeCode) {
  switch (aTypeCode) {
  case kftSmallint:
  case kftWord:
  case kftInteger:
  case kftInt64:
  case kftBoolean: return "INTEGER";
  case kftFloat:
  case kftCurrency:
  case kftBCD:
  case kftDate:
  case kftTime:
  case kftDateTime: return "REAL";
  case kftBlob:
  case kftGraphic: return "BLOB";
  default: return "TEXT";
  }
}

std::string StoreIndexName(std::string_view aPrefix, const std::string& aTable, const std::string& aName) {
  std::string name(aPrefix);
  name += std::to_string(aTable.size());
  name += '_';
  name += aTable;
  name += '_';
  name += aName;
  return name;
}

bool TableHasIndex(TSqliteDb& aSql, const std::string& aTable, const std::string& anIndex) {
  // SQLite compares index and table names ignoring ASCII case only.
  TSqliteStatement& st =
      aSql.Cached("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE");
  TStatementReset reset(st);
  st.BindText(1, anIndex);
  return st.Step() && SameTextAscii(st.ColumnText(0), aTable);
}

void DropTableIndex(TSqliteDb& aSql, const std::string& aTable, const std::string& anIndex) {
  if (TableHasIndex(aSql, aTable, anIndex)) aSql.Exec("DROP INDEX " + QuoteStoreName(anIndex));
}

// ---- fields and indexes ----

THostDbField::THostDbField(std::string aName, int32_t aTypeCode, int32_t aSize, int32_t anAttributes,
                           int32_t aPrecision, bool aKey)
    : FName(std::move(aName)), FTypeCode(aTypeCode), FSize(aSize), FAttributes(anAttributes),
      FPrecision(aPrecision), FKey(aKey) {}

void THostDbField::CheckNotKey() {
  if (FKey) throw EKorvanHostError(Format("Ключевое поле \"%s\" нельзя изменить", {FName}));
}

void THostDbField::SetName(const std::string& aName) {
  if (aName == FName) return;
  CheckNotKey();
  CheckSqlName(aName);
  FName = aName;
}

void THostDbField::SetType(int32_t aTypeCode) {
  if (aTypeCode == FTypeCode) return;
  CheckNotKey();
  if (!IsSupportedFieldType(aTypeCode)) throw EKorvanHostError(Format("Неподдерживаемый тип поля %d", {aTypeCode}));
  FTypeCode = aTypeCode;
}

void THostDbField::Delete() {
  if (FKey) throw EKorvanHostError(Format("Системный столбец \"%s\" нельзя удалить", {FName}));
  if (!FOwner) throw EKorvanHostError(Format("Поле \"%s\" не принадлежит ни одной таблице", {FName}));
  FOwner->RemoveField(this);
}

THostDbIndex::THostDbIndex(std::string aName, std::string aFieldNames, int32_t anOptions)
    : FName(std::move(aName)), FFieldNames(std::move(aFieldNames)), FOptions(anOptions) {}

std::vector<std::string> THostDbIndex::FieldList() const {
  std::vector<std::string> names;
  std::string current;
  auto flush = [&]() {
    size_t b = current.find_first_not_of(' ');
    size_t e = current.find_last_not_of(' ');
    if (b != std::string::npos) names.push_back(current.substr(b, e - b + 1));
    current.clear();
  };
  for (char c : FFieldNames) {
    if (c == ';' || c == ',') flush();
    else current += c;
  }
  flush();
  return names;
}

void THostDbIndex::Delete() {
  if (!FOwner) throw EKorvanHostError(Format("Индекс \"%s\" не принадлежит ни одной таблице", {FName}));
  FOwner->RemoveIndex(this);
}

// ---- table structure ----

TDbTableState::TDbTableState(THostDb& aDb, std::string aName, int32_t aLinkType)
    : FDb(aDb), FName(std::move(aName)), FLinkType(aLinkType) {
  Load();
}

TDbTableState::~TDbTableState() { Detach(); }

void TDbTableState::Detach() {
  for (auto& field : FFields) field->SetOwner(nullptr);
  for (auto& index : FIndexes) index->SetOwner(nullptr);
  FFields.clear();
  FIndexes.clear();
  FFieldsDropped = false;
  FDroppedIndexes.clear();
}

void TDbTableState::Load() {
  Detach();
  FExists = false;
  TSqliteDb& sql = FDb.Sql();
  {
    TSqliteStatement& st = sql.Cached("SELECT name, link_type FROM korvan_db_tables");
    TStatementReset reset(st);
    while (st.Step()) {
      std::string name(st.ColumnText(0));
      if (SameField(name, FName)) {
        CheckStoredName(name, name, true);
        FName = name;
        FLinkType = st.ColumnIsNull(1) ? -1 : static_cast<int32_t>(st.ColumnInt64(1));
        FExists = true;
        break;
      }
    }
  }
  if (!FExists) {
    if (FLinkType >= 0) {
      FFields.push_back(MakeRef<THostDbField>("ID", kftString, 12, 0, 0, true));
      FFields.push_back(MakeRef<THostDbField>("SIMID", kftString, 12, 0, 0, true));
    }
    for (auto& field : FFields) field->SetOwner(this);
    return;
  }
  {
    TSqliteStatement& st = sql.Cached("SELECT name, type_code, size, attributes, precision, is_key FROM "
                                      "korvan_db_fields WHERE table_name = ? ORDER BY position");
    TStatementReset reset(st);
    st.BindText(1, FName);
    while (st.Step()) {
      CheckStoredName(FName, std::string(st.ColumnText(0)), false);
      auto field = MakeRef<THostDbField>(std::string(st.ColumnText(0)), static_cast<int32_t>(st.ColumnInt64(1)),
                                         static_cast<int32_t>(st.ColumnInt64(2)),
                                         static_cast<int32_t>(st.ColumnInt64(3)),
                                         static_cast<int32_t>(st.ColumnInt64(4)), st.ColumnInt64(5) != 0);
      field->MarkApplied();
      field->SetOwner(this);
      FFields.push_back(field);
    }
  }
  TSqliteStatement& st = sql.Cached(
      "SELECT name, field_names, options FROM korvan_db_indexes WHERE table_name = ? ORDER BY position");
  TStatementReset reset(st);
  st.BindText(1, FName);
  while (st.Step()) {
    auto index = MakeRef<THostDbIndex>(std::string(st.ColumnText(0)), std::string(st.ColumnText(1)),
                                       static_cast<int32_t>(st.ColumnInt64(2)));
    CheckStoredName(FName, index->Name(), false);
    for (const auto& field : index->FieldList()) CheckStoredName(FName, field, false);
    index->MarkApplied();
    index->SetOwner(this);
    FIndexes.push_back(index);
  }
}

THostDbField* TDbTableState::FindField(const std::string& aName) {
  for (auto& field : FFields)
    if (SameField(field->Name(), aName)) return field.Get();
  return nullptr;
}

THostDbField* TDbTableState::FindAppliedField(const std::string& aName) {
  for (auto& field : FFields)
    if (field->IsApplied() && SameField(field->AppliedName(), aName)) return field.Get();
  return nullptr;
}

TRef<THostDbField> TDbTableState::AddField(const std::string& aName, int32_t aTypeCode, int32_t aSize,
                                           int32_t anAttributes, int32_t aPrecision) {
  CheckSqlName(aName);
  if (!IsSupportedFieldType(aTypeCode)) throw EKorvanHostError(Format("Неподдерживаемый тип поля %d", {aTypeCode}));
  if (FindField(aName))
    throw EKorvanHostError(Format("В таблице \"%s\" уже есть поле \"%s\"", {FName, aName}));
  auto field = MakeRef<THostDbField>(aName, aTypeCode, aSize, anAttributes, aPrecision, false);
  field->SetOwner(this);
  FFields.push_back(field);
  return field;
}

TRef<THostDbIndex> TDbTableState::AddIndex(const std::string& aName, const std::string& aFieldNames,
                                           int32_t anOptions) {
  auto taken = [&](const std::string& aCandidate) {
    for (auto& index : FIndexes)
      if (SameField(index->Name(), aCandidate)) return true;
    return false;
  };
  std::string name = aName;
  if (name.empty()) {
    int n = static_cast<int>(FIndexes.size()) + 1;
    do name = "IX" + std::to_string(n++);
    while (taken(name));
  }
  CheckSqlName(name);
  if (taken(name)) throw EKorvanHostError(Format("В таблице \"%s\" уже есть индекс \"%s\"", {FName, name}));
  auto index = MakeRef<THostDbIndex>(name, aFieldNames, anOptions);
  index->SetOwner(this);
  FIndexes.push_back(index);
  return index;
}

void TDbTableState::RemoveField(THostDbField* aField) {
  for (auto it = FFields.begin(); it != FFields.end(); ++it)
    if (it->Get() == aField) {
      if (aField->IsApplied()) FFieldsDropped = true;
      aField->SetOwner(nullptr);
      FFields.erase(it);
      return;
    }
}

void TDbTableState::RemoveIndex(THostDbIndex* anIndex) {
  for (auto it = FIndexes.begin(); it != FIndexes.end(); ++it)
    if (it->Get() == anIndex) {
      if (anIndex->IsApplied()) FDroppedIndexes.push_back(PhysicalIndexName(*anIndex));
      anIndex->SetOwner(nullptr);
      FIndexes.erase(it);
      return;
    }
}

void TDbTableState::CancelStructure() { Load(); }

void TDbTableState::Drop() {
  CheckExists();
  TSqliteDb& sql = FDb.Sql();
  TSqliteTransaction transaction(sql);
  FDb.Listener().TableChanging(FDb, FName);
  DropStoreTable(sql, FName);
  for (const char* statement : {"DELETE FROM korvan_db_tables WHERE name = ?",
                                "DELETE FROM korvan_db_fields WHERE table_name = ?",
                                "DELETE FROM korvan_db_indexes WHERE table_name = ?"}) {
    TSqliteStatement& st = sql.Cached(statement);
    st.BindText(1, FName);
    st.Execute();
  }
  FDb.Listener().TableChanged(FDb, FName);
  transaction.Commit();
  Load();
  FDb.ForgetLookupIndexes(FName);
  FDb.MetadataChanged();
}

void TDbTableState::CheckExists() {
  if (!FExists) throw EKorvanHostError(Format("Таблица \"%s\" не существует", {FName}));
}

std::string TDbTableState::PhysicalIndexName(THostDbIndex& anIndex) const {
  return StoreIndexName("korvan_idx_", FName, anIndex.Name());
}

std::string TDbTableState::ColumnDefinitions() const {
  std::string sql;
  for (const auto& field : FFields) {
    if (!sql.empty()) sql += ", ";
    sql += QuoteStoreName(field->Name());
    sql += ' ';
    sql += SqlTypeOf(field->TypeCode());
    if (field->IsKey()) {
      bool primary = (FLinkType == 0) == (field->Name() == "ID");
      sql += primary ? " NOT NULL PRIMARY KEY" : (field->Name() == "ID" ? " NOT NULL" : "");
    }
  }
  return sql;
}

void TDbTableState::CreateIndexes(bool anAll) {
  TSqliteDb& sql = FDb.Sql();
  if (anAll && FLinkType == 1)
    sql.Exec("CREATE INDEX " + QuoteStoreName(KeyIndexName()) + " ON " + QuoteStoreName(FName) + " (\"ID\")");
  for (auto& index : FIndexes) {
    if (!anAll && index->IsApplied() && index->AppliedFieldNames() == index->FieldNames()) continue;
    std::string columns;
    for (const auto& name : index->FieldList()) columns += (columns.empty() ? "" : ", ") + QuoteSqlName(name);
    const std::string name = PhysicalIndexName(*index);
    DropTableIndex(sql, FName, name);
    // the name the index had in files made before names carried the table name's length
    DropTableIndex(sql, FName, "korvan_ix_" + FName + "_" + index->Name());
    sql.Exec("CREATE INDEX " + QuoteStoreName(name) + " ON " + QuoteStoreName(FName) + " (" + columns + ")");
  }
}

void TDbTableState::Create() {
  MakeStoreTable(FDb.Sql(), FName, "(" + ColumnDefinitions() + ")");
  CreateIndexes(true);
}

void TDbTableState::Rebuild() {
  TSqliteDb& sql = FDb.Sql();
  const std::string rebuilt = "korvan_rebuild", temp = QuoteStoreName(rebuilt);
  DropStoreTable(sql, rebuilt, true);
  MakeStoreTable(sql, rebuilt, "(" + ColumnDefinitions() + ")");
  std::string target, source;
  for (const auto& field : FFields) {
    if (!field->IsApplied()) continue;
    target += (target.empty() ? "" : ", ") + QuoteStoreName(field->Name());
    source += (source.empty() ? "" : ", ") + QuoteStoreName(field->AppliedName());
  }
  if (!target.empty())
    sql.Exec("INSERT INTO " + temp + " (" + target + ") SELECT " + source + " FROM " + QuoteStoreName(FName));
  FDb.Listener().TableChanging(FDb, FName);
  DropStoreTable(sql, FName);
  RenameStoreTable(sql, rebuilt, FName);
  CreateIndexes(true);
}

void TDbTableState::Alter() {
  bool rebuild = FFieldsDropped;
  for (const auto& field : FFields)
    if (field->IsApplied() && std::string(SqlTypeOf(field->AppliedTypeCode())) != SqlTypeOf(field->TypeCode()))
      rebuild = true;
  if (rebuild) {
    Rebuild();
    return;
  }
  TSqliteDb& sql = FDb.Sql();
  for (const auto& name : FDroppedIndexes) DropTableIndex(sql, FName, name);
  size_t added = 0;
  bool renamed = false;
  for (const auto& field : FFields) {
    added += !field->IsApplied();
    renamed = renamed || (field->IsApplied() && field->AppliedName() != field->Name());
  }
  // Each added column makes SQLite read the whole schema again. A table that holds no rows and no index
  // but those the structure makes is made again at once instead, as a new table just made gets its fields:
  // its text comes out as the added columns would leave it.
  if (added > 1 && !renamed && HoldsNothingOfItsOwn()) {
    FDb.Listener().TableChanging(FDb, FName);
    DropStoreTable(sql, FName);
    Create();
    return;
  }
  for (const auto& field : FFields)
    if (field->IsApplied() && field->AppliedName() != field->Name())
      sql.Exec("ALTER TABLE " + QuoteStoreName(FName) + " RENAME COLUMN " + QuoteStoreName(field->AppliedName()) + " TO " +
               QuoteStoreName(field->Name()));
  for (const auto& field : FFields)
    if (!field->IsApplied())
      sql.Exec("ALTER TABLE " + QuoteStoreName(FName) + " ADD COLUMN " + QuoteStoreName(field->Name()) + " " +
               SqlTypeOf(field->TypeCode()));
  CreateIndexes(false);
}

// True when the physical table has no rows and no index but the key index and those of the structure,
// each of them applied as it stands.
bool TDbTableState::HoldsNothingOfItsOwn() {
  TSqliteDb& sql = FDb.Sql();
  if (sql.QueryInt64("SELECT EXISTS (SELECT 1 FROM " + QuoteStoreName(FName) + ")", 1) != 0) return false;
  TSqliteStatement& st = sql.Cached("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND "
                                    "tbl_name = ? COLLATE NOCASE");
  TStatementReset reset(st);
  st.BindText(1, FName);
  while (st.Step()) {
    const std::string_view name = st.ColumnText(0);
    bool own = FLinkType == 1 && SameTextAscii(name, KeyIndexName());
    for (const auto& index : FIndexes)
      own = own || (index->IsApplied() && index->AppliedFieldNames() == index->FieldNames() &&
                    SameTextAscii(name, PhysicalIndexName(*index)));
    if (!own) return false;
  }
  return true;
}

void TDbTableState::SaveMetadata() {
  TSqliteDb& sql = FDb.Sql();
  TSqliteStatement& table = sql.Cached("INSERT OR REPLACE INTO korvan_db_tables (name, link_type) VALUES (?, ?)");
  table.BindText(1, FName);
  if (FLinkType >= 0) table.BindInt64(2, FLinkType);
  table.Execute();
  TSqliteStatement& clearFields = sql.Cached("DELETE FROM korvan_db_fields WHERE table_name = ?");
  clearFields.BindText(1, FName);
  clearFields.Execute();
  int position = 0;
  for (const auto& field : FFields) {
    TSqliteStatement& st = sql.Cached("INSERT INTO korvan_db_fields (table_name, position, name, type_code, size, "
                                      "attributes, precision, is_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    st.BindText(1, FName);
    st.BindInt64(2, position++);
    st.BindText(3, field->Name());
    st.BindInt64(4, field->TypeCode());
    st.BindInt64(5, field->Size());
    st.BindInt64(6, field->Attributes());
    st.BindInt64(7, field->Precision());
    st.BindInt64(8, field->IsKey() ? 1 : 0);
    st.Execute();
  }
  TSqliteStatement& clearIndexes = sql.Cached("DELETE FROM korvan_db_indexes WHERE table_name = ?");
  clearIndexes.BindText(1, FName);
  clearIndexes.Execute();
  position = 0;
  for (const auto& index : FIndexes) {
    TSqliteStatement& st = sql.Cached(
        "INSERT INTO korvan_db_indexes (table_name, position, name, field_names, options) VALUES (?, ?, ?, ?, ?)");
    st.BindText(1, FName);
    st.BindInt64(2, position++);
    st.BindText(3, index->Name());
    st.BindText(4, index->FieldNames());
    st.BindInt64(5, index->Options());
    st.Execute();
  }
}

bool TDbTableState::HasPendingChanges() const {
  if (!FExists || FFieldsDropped || !FDroppedIndexes.empty()) return true;
  for (const auto& field : FFields)
    if (!field->IsAppliedAsIs()) return true;
  for (const auto& index : FIndexes)
    if (!index->IsAppliedAsIs()) return true;
  return false;
}

void TDbTableState::ApplyStructure() {
  CheckTableName(FName);
  // a table needs a column: one without fields is made once it has some
  if (!FExists && FFields.empty()) return;
  for (size_t i = 0; i < FFields.size(); ++i)
    for (size_t j = i + 1; j < FFields.size(); ++j)
      if (SameField(FFields[i]->Name(), FFields[j]->Name()))
        throw EKorvanHostError(Format("В таблице \"%s\" два поля \"%s\"", {FName, FFields[j]->Name()}));
  for (const auto& index : FIndexes) {
    std::vector<std::string> names = index->FieldList();
    if (names.empty()) throw EKorvanHostError(Format("В индексе \"%s\" не указано ни одного поля", {index->Name()}));
    for (const auto& name : names)
      if (!FindField(name))
        throw EKorvanHostError(Format("В индексе \"%s\" указано неизвестное поле \"%s\"", {index->Name(), name}));
  }
  if (!FExists && FDb.TableNameTaken(FName))
    throw EKorvanHostError(Format("Таблица \"%s\" уже существует", {FName}));

  TSqliteTransaction transaction(FDb.Sql());
  // A structure the store holds as it stands changes no table, no view and no cache. Its rows are written
  // again all the same: the store numbers rows as they are written, and keeps the numbers a save gives.
  if (!HasPendingChanges()) {
    SaveMetadata();
    transaction.Commit();
    return;
  }
  if (FExists) {
    try {
      Alter();
    } catch (const EKorvanHostError&) {
      RaiseIfAViewBreaks(FDb.Sql(), FName);
      throw;
    }
  } else {
    Create();
  }
  SaveMetadata();
  FDb.Listener().TableChanged(FDb, FName);
  transaction.Commit();

  for (auto& field : FFields) field->MarkApplied();
  for (auto& index : FIndexes) index->MarkApplied();
  FFieldsDropped = false;
  FDroppedIndexes.clear();
  FExists = true;
  FDb.ForgetLookupIndexes(FName);
  FDb.StructureApplied(*this);
  FDb.MetadataChanged();
}

// ---- semantic table info ----

const std::string& TSemTableInfo::UpperDbTableName() const {
  if (!FUpperMade) {
    FUpperDbTableName = UpperCase(DbTableName);
    FUpperMade = true;
  }
  return FUpperDbTableName;
}

int TSemTableInfo::FindField(const std::string& aName) const {
  auto it = FieldIndex.find(aName);
  if (it != FieldIndex.end()) return it->second;
  for (size_t i = 0; i < Fields.size(); ++i)
    if (SameText(Fields[i].Name, aName)) return static_cast<int>(i);
  return -1;
}

int TSemTableInfo::FindFieldKept(const std::string& aName) const {
  TNameSlot& slot = FNameSlots[(reinterpret_cast<uintptr_t>(aName.data()) >> 3) % FNameSlots.size()];
  if (slot.Text == aName.data() && Fields[static_cast<size_t>(slot.Index)].Name == aName) return slot.Index;
  const int index = FindField(aName);
  if (index >= 0 && Fields[static_cast<size_t>(index)].Name == aName) slot = TNameSlot{aName.data(), index};
  return index;
}
