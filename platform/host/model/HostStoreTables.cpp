#include "platform/host/model/HostStoreTables.h"

#include <set>

#include "platform/host/store/SqlFragments.h"
#include "platform/host/store/SqliteDb.h"
#include "platform/rtl/TextCase.h"

const char* const StoreTableDataType = "korvan";

namespace {

// GeoPackage's tables, and GDAL's beside them, by the prefix that GDAL never lists.
bool IsGeoPackageTable(const std::string& aName) {
  return aName.size() >= 5 && SameTextAscii(std::string_view(aName).substr(0, 5), "gpkg_");
}

} // namespace

void UnregisterTable(TSqliteDb& aSql, const std::string& aName) {
  for (const char* registry : {"gpkg_extensions", "gpkg_geometry_columns", "gpkg_contents"}) {
    TSqliteStatement& st = aSql.Cached(std::string("DELETE FROM ") + registry + " WHERE table_name = ?");
    st.BindText(1, aName);
    st.Execute();
  }
}

void RegisterStoreTable(TSqliteDb& aSql, const std::string& aName) {
  if (IsGeoPackageTable(aName)) return;
  // A row of another kind (a feature table registered as features by an earlier version) goes with what
  // it registered; no identifier, which would take a name other programs may want for theirs.
  UnregisterTable(aSql, aName);
  TSqliteStatement& st = aSql.Cached("INSERT INTO gpkg_contents (table_name, data_type, last_change) VALUES "
                                     "(?, ?, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))");
  st.BindText(1, aName);
  st.BindText(2, StoreTableDataType);
  st.Execute();
}

void MakeStoreTable(TSqliteDb& aSql, const std::string& aName, const std::string& aDefinition) {
  aSql.Exec("CREATE TABLE " + QuoteStoreName(aName) + " " + aDefinition);
  RegisterStoreTable(aSql, aName);
}

void EnsureStoreTable(TSqliteDb& aSql, const std::string& aName, const std::string& aDefinition) {
  const auto made = [&] {
    TSqliteStatement& st = aSql.Cached("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    TStatementReset reset(st);
    st.BindText(1, aName);
    return st.Step();
  };
  if (made()) return;
  TSqliteTransaction transaction(aSql);
  // Looked for again under the write lock: another connection may have made it meanwhile.
  if (made()) return;
  MakeStoreTable(aSql, aName, aDefinition);
  transaction.Commit();
}

void RenameStoreTable(TSqliteDb& aSql, const std::string& aName, const std::string& aNewName) {
  aSql.Exec("ALTER TABLE " + QuoteStoreName(aName) + " RENAME TO " + QuoteStoreName(aNewName));
  UnregisterTable(aSql, aNewName);
  TSqliteStatement& st =
      aSql.Cached("UPDATE gpkg_contents SET table_name = ?, last_change = "
                  "strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE table_name = ? AND data_type = ?");
  st.BindText(1, aNewName);
  st.BindText(2, aName);
  st.BindText(3, StoreTableDataType);
  st.Execute();
}

void DropStoreTable(TSqliteDb& aSql, const std::string& aName, bool anIfExists) {
  aSql.Exec(std::string("DROP TABLE ") + (anIfExists ? "IF EXISTS " : "") + QuoteStoreName(aName));
  UnregisterTable(aSql, aName);
}

void RegisterStoreTables(TSqliteDb& aSql, const std::vector<std::string>& aNames) {
  // By the name the file gives the table, which SQLite finds ignoring ASCII case.
  std::set<std::string> missing;
  {
    TSqliteStatement& st =
        aSql.Cached("SELECT m.name FROM sqlite_master AS m WHERE m.type = 'table' AND m.name = ? COLLATE "
                    "NOCASE AND NOT EXISTS "
                    "(SELECT 1 FROM gpkg_contents AS c WHERE c.table_name = m.name AND c.data_type = ?)");
    for (const std::string& name : aNames) {
      TStatementReset reset(st);
      st.BindText(1, name);
      st.BindText(2, StoreTableDataType);
      if (st.Step() && !IsGeoPackageTable(name)) missing.emplace(st.ColumnText(0));
    }
  }
  if (missing.empty()) return;
  TSqliteTransaction transaction(aSql);
  for (const std::string& name : missing)
    RegisterStoreTable(aSql, name);
  transaction.Commit();
}
