#pragma once
// The ordered text dump of a store that ImportDump writes: every table of the file by name with its SQL,
// then its rows by rowid (the rowid first), then the indexes. A spatial index is dumped by its entries (the
// virtual table's rows); the tables that hold its tree are left out, as two builds may shape the tree of
// one index differently. Values that differ between runs of one build are replaced and named:
//   gpkg_contents.last_change  the time of the last commit      -> <time>
//   korvan_id_spaces.guid      the store's own id space, random  -> <own space>

#include <sqlite3.h>

#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench/ImportStore.h"

// A value as SQL text: reals with every digit, texts quoted, blobs in hex.
inline std::string ValueText(sqlite3_stmt* aRows, int aColumn) {
  switch (sqlite3_column_type(aRows, aColumn)) {
  case SQLITE_NULL: return "NULL";
  case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(aRows, aColumn));
  case SQLITE_FLOAT: {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", sqlite3_column_double(aRows, aColumn));
    return text;
  }
  case SQLITE_TEXT: {
    std::string quoted = "'";
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(aRows, aColumn));
    for (int i = 0, n = sqlite3_column_bytes(aRows, aColumn); i < n; ++i)
      quoted += text[i] == '\'' ? std::string("''") : std::string(1, text[i]);
    return quoted + "'";
  }
  default: {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex = "X'";
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(aRows, aColumn));
    for (int i = 0, n = sqlite3_column_bytes(aRows, aColumn); i < n; ++i) {
      hex += digits[blob[i] >> 4];
      hex += digits[blob[i] & 15];
    }
    return hex + "'";
  }
  }
}

inline void DumpStore(const std::string& aStorePath, std::ostream& anOut) {
  TPlainSqlite db(aStorePath, SQLITE_OPEN_READONLY);
  const std::string ownSpace =
      std::to_string(db.Count("SELECT value FROM korvan_info WHERE key = 'own_space'"));
  std::vector<std::pair<std::string, std::string>> tables, indexes;
  sqlite3_stmt* list = db.Prepare("SELECT type, name, coalesce(sql, '') FROM sqlite_master ORDER BY name");
  while (sqlite3_step(list) == SQLITE_ROW) {
    const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(list, 0));
    std::pair<std::string, std::string> entry(reinterpret_cast<const char*>(sqlite3_column_text(list, 1)),
                                              reinterpret_cast<const char*>(sqlite3_column_text(list, 2)));
    if (type == "table") tables.push_back(entry);
    if (type == "index") indexes.push_back(entry);
  }
  sqlite3_finalize(list);
  std::set<std::string> trees;
  for (const auto& [name, sql] : tables)
    if (sql.find("USING rtree(") != std::string::npos)
      for (const char* part : {"_node", "_rowid", "_parent"}) trees.insert(name + part);
  for (const auto& [name, sql] : tables) {
    if (trees.count(name)) continue;
    anOut << "TABLE " << name << "\n" << sql << "\n";
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db.Handle(), ("SELECT rowid, * FROM " + SqlName(name) + " ORDER BY rowid").c_str(), -1,
                           &rows, nullptr) != SQLITE_OK)
      rows = db.Prepare("SELECT * FROM " + SqlName(name) + " ORDER BY 1");
    std::vector<std::string> columns;
    for (int c = 0; c < sqlite3_column_count(rows); ++c) columns.push_back(sqlite3_column_name(rows, c));
    while (sqlite3_step(rows) == SQLITE_ROW) {
      std::string line;
      for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        std::string value = ValueText(rows, c);
        if (name == "gpkg_contents" && columns[static_cast<size_t>(c)] == "last_change") value = "<time>";
        if (name == "korvan_id_spaces" && columns[static_cast<size_t>(c)] == "guid" &&
            std::to_string(sqlite3_column_int64(rows, 1)) == ownSpace)
          value = "<own space>";
        line += (c ? "|" : "") + value;
      }
      anOut << line << "\n";
    }
    sqlite3_finalize(rows);
  }
  for (const auto& [name, sql] : indexes) anOut << "INDEX " << name << "\n" << sql << "\n";
}
