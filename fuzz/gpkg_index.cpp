// A view's spatial index in a database file that may come from anywhere, written by the store: an index
// of some entries made by SQLite's module, its nodes then changed by the input, takes a commit's entries.
// The store reports a damaged tree as its own error; nothing else may come out. Input: a page-size byte
// (even: 4096, odd: 1024), an entry count byte (times 4), then changes of three bytes each: an offset (16
// bits, little-endian) into the nodes' bytes laid end to end in the order of their numbers, and the byte
// written there.
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/host/gpkg/GpkgIndexWrites.h"
#include "platform/host/store/SqliteDb.h"
#include "platform/korvan/Korvan_TLB.h"

namespace {

void Run(sqlite3* aDb, const std::string& aSql) {
  if (sqlite3_exec(aDb, aSql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  if (aSize < 2) return 0;
  const std::string file = fuzz::ScratchFile("index.sqlite", "");
  std::remove(file.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) __builtin_trap();
  Run(db, std::string("PRAGMA page_size = ") + (aData[0] % 2 ? "1024" : "4096"));
  Run(db, "CREATE VIRTUAL TABLE idx USING rtree(id, minx, maxx, miny, maxy)");
  Run(db, "BEGIN");
  for (int i = 1; i <= aData[1] * 4; ++i) {
    const double x = (i * 37) % 101, y = (i * 53) % 97;
    Run(db, "INSERT INTO idx VALUES (" + std::to_string(i) + ", " + std::to_string(x) + ", " +
                std::to_string(x + i % 7) + ", " + std::to_string(y) + ", " + std::to_string(y + i % 5) + ")");
  }
  Run(db, "COMMIT");
  // The nodes end to end, changed, and written back.
  std::vector<std::pair<sqlite3_int64, std::string>> nodes;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT nodeno, data FROM idx_node ORDER BY nodeno", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    nodes.emplace_back(sqlite3_column_int64(st, 0),
                       std::string(static_cast<const char*>(sqlite3_column_blob(st, 1)),
                                   static_cast<size_t>(sqlite3_column_bytes(st, 1))));
  sqlite3_finalize(st);
  size_t total = 0;
  for (const auto& node : nodes) total += node.second.size();
  for (size_t at = 2; at + 3 <= aSize && total > 0; at += 3) {
    size_t offset = (aData[at] | aData[at + 1] << 8) % total;
    for (auto& node : nodes) {
      if (offset < node.second.size()) {
        node.second[offset] = static_cast<char>(aData[at + 2]);
        break;
      }
      offset -= node.second.size();
    }
  }
  sqlite3_prepare_v2(db, "UPDATE idx_node SET data = ? WHERE nodeno = ?", -1, &st, nullptr);
  for (const auto& node : nodes) {
    sqlite3_bind_blob(st, 1, node.second.data(), static_cast<int>(node.second.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, node.first);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);

  try {
    TSqliteDb sql(file, false);
    TSqliteTransaction transaction(sql);
    TGpkgIndexWrites writes(sql, "idx");
    for (int i = 0; i < 120; ++i) {
      THostBounds box;
      box.X1 = (i * 13) % 89;
      box.X2 = box.X1 + 3;
      box.Y1 = (i * 29) % 83;
      box.Y2 = box.Y1 + 2;
      writes.Add(1000 + i, box);
    }
    // An object the index holds goes through the module.
    THostBounds held;
    held.X1 = held.Y1 = 1;
    held.X2 = held.Y2 = 2;
    writes.Add(3, held);
    writes.Write();
    transaction.Commit();
  } catch (const EKorvanHostError&) {
  }
  return 0;
}
