// The import of a passport extract about one large shared land plot into a fresh stand-in host
// database, against a plain SQLite insert of as many rows of the same shape in the same run. Every part
// and entry plot of the plot is an object that carries the whole plot's rights, holders and documents,
// so the import's cost is that of the multi-record tables.
//
// The passport (bench/PassportGenerator.h) has QEL_BENCH_PASSPORT_RIGHTS rights (default 3000) of one to
// three holders and a document each, QEL_BENCH_PASSPORT_ENTRIES entry plots (default 350) and
// QEL_BENCH_PASSPORT_PARTS parts (default 7). After the import the rows of the store's multi-record
// tables are counted; the plain insert then writes that many rows (a text key, an indexed object id and
// six values copied from the rows the import wrote for one object) with one prepared statement into a
// table of a fresh file with the store's page size and journal settings, one transaction per object. Counters:
//   import_vs_raw      import ÷ plain insert of its rows (target <= 1.5)
//   load_s, import_s, raw_s, rows, objects, peak_rss_MiB (the program's, which the import sets)
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "bench/ImportStore.h"
#include "bench/PassportGenerator.h"
#include "formats/documents/KpzuFile.h"
#include "import/TalmirImporter.Structure.h"

namespace {

// What the import wrote into the multi-record tables, and the rows of one object to copy.
struct TWrittenRows {
  int64_t Rows = 0;
  int64_t ObjectsWithRights = 0;
  int64_t RightRows = 0;
  int64_t HolderRows = 0;
  std::vector<std::vector<sqlite3_value*>> Sample; // six values a row

  TWrittenRows() = default;
  TWrittenRows(const TWrittenRows&) = delete;
  TWrittenRows& operator=(const TWrittenRows&) = delete;
  ~TWrittenRows() {
    for (auto& row : Sample)
      for (sqlite3_value* value : row)
        sqlite3_value_free(value);
  }

  void Read(const std::string& aStorePath) {
    TPlainSqlite store(aStorePath, SQLITE_OPEN_READONLY);
    std::vector<std::pair<std::string, std::string>> tables; // caption, database table
    sqlite3_stmt* list =
        store.Prepare("SELECT name, db_table FROM korvan_sem_tables WHERE link_type = 1 GROUP BY db_table");
    while (sqlite3_step(list) == SQLITE_ROW)
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)),
                          reinterpret_cast<const char*>(sqlite3_column_text(list, 1)));
    sqlite3_finalize(list);
    std::string sampleObject;
    for (const auto& [caption, table] : tables) {
      const int64_t rows = store.Count("SELECT COUNT(*) FROM " + SqlName(table));
      Rows += rows;
      if (caption == kTableRights) {
        RightRows = rows;
        ObjectsWithRights = store.Count("SELECT COUNT(DISTINCT \"ID\") FROM " + SqlName(table));
        sqlite3_stmt* first = store.Prepare("SELECT \"ID\" FROM " + SqlName(table) + " LIMIT 1");
        if (sqlite3_step(first) == SQLITE_ROW)
          sampleObject = reinterpret_cast<const char*>(sqlite3_column_text(first, 0));
        sqlite3_finalize(first);
      }
      if (caption == kTableRightOwners) HolderRows = rows;
    }
    for (const auto& table : tables) {
      sqlite3_stmt* rows = store.Prepare("SELECT * FROM " + SqlName(table.second) + " WHERE \"ID\" = ?");
      sqlite3_bind_text(rows, 1, sampleObject.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(rows) == SQLITE_ROW) {
        std::vector<sqlite3_value*> values;
        for (int c = 0; c < sqlite3_column_count(rows) && values.size() < 6; ++c) {
          const std::string name = sqlite3_column_name(rows, c);
          if (name != "ID" && name != "SIMID")
            values.push_back(sqlite3_value_dup(sqlite3_column_value(rows, c)));
        }
        values.resize(6, nullptr);
        Sample.push_back(std::move(values));
      }
      sqlite3_finalize(rows);
    }
  }
};

// Inserts aRows rows into a fresh file in aObjects transactions with one prepared statement: a text
// key, an object id (indexed) and the six values of the sample rows in turn. Returns the seconds taken.
double PlainInsert(const std::string& aPath, int64_t aRows, int64_t aObjects, const TWrittenRows& aWritten) {
  TPlainSqlite db(aPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // The store's settings for a new file.
  db.Exec("PRAGMA page_size = 4096");
  db.Exec("PRAGMA journal_mode = WAL");
  db.Exec("PRAGMA synchronous = NORMAL");
  db.Exec("CREATE TABLE records (\"ID\" TEXT NOT NULL, \"SIMID\" TEXT NOT NULL PRIMARY KEY, "
          "v1, v2, v3, v4, v5, v6)");
  db.Exec("CREATE INDEX records_object ON records (\"ID\")");
  sqlite3_stmt* insert = db.Prepare("INSERT INTO records VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  const auto start = std::chrono::steady_clock::now();
  char objectId[16], key[16];
  int64_t row = 0;
  for (int64_t object = 0; object < aObjects; ++object) {
    db.Exec("BEGIN");
    std::snprintf(objectId, sizeof objectId, "%012llX", static_cast<unsigned long long>(object + 1));
    for (const int64_t end = aRows * (object + 1) / aObjects; row < end; ++row) {
      std::snprintf(key, sizeof key, "%012llX", static_cast<unsigned long long>(aObjects + row + 1));
      sqlite3_bind_text(insert, 1, objectId, 12, SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, key, 12, SQLITE_STATIC);
      const std::vector<sqlite3_value*>& values =
          aWritten.Sample[static_cast<size_t>(row) % aWritten.Sample.size()];
      for (int v = 0; v < 6; ++v) {
        if (values[v])
          sqlite3_bind_value(insert, 3 + v, values[v]);
        else
          sqlite3_bind_null(insert, 3 + v);
      }
      if (sqlite3_step(insert) != SQLITE_DONE) db.Fail("insert");
      sqlite3_reset(insert);
    }
    db.Exec("COMMIT");
  }
  const double seconds = SecondsSince(start);
  sqlite3_finalize(insert);
  if (db.Count("SELECT COUNT(*) FROM records") != aRows)
    throw std::runtime_error("the plain insert lost rows");
  return seconds;
}

struct TPassportFigures {
  double LoadSeconds = 0;
  double ImportSeconds = 0;
  double RawSeconds = 0;
  int64_t Objects = 0;
  int64_t Rows = 0;
};

// Loads and imports the passport at aPath into a fresh store in aDir, checks what the import wrote, and
// inserts as many rows into a fresh plain file; raises when a check fails.
TPassportFigures MeasurePassport(const TPassportShape& aShape, const TScratchDir& aDir,
                                 const std::string& aPath) {
  TRef<TTalmirFile> probe = MakeRef<TTalmirFile>(aPath);
  probe->ScanFileInfo();
  if (probe->FFileType != tmftKpzu || probe->FFileVersion != "06")
    throw std::runtime_error("the generated passport was not recognised as a passport extract of version 06");
  TPassportFigures figures;
  const std::string storePath = aDir.File("store.gpkg");
  const std::string rawPath = aDir.File("plain.sqlite");
  for (const std::string& file : {storePath, rawPath})
    for (const char* suffix : {"", "-wal", "-shm"})
      std::remove((file + suffix).c_str());
  {
    TImportStore store(storePath);
    auto start = std::chrono::steady_clock::now();
    TRef<TTalmirFile> file = CreateTalmirDocument(probe->FFileType, probe->FFileVersion, aPath);
    file->ScanFileInfo();
    file->Scan();
    figures.LoadSeconds = SecondsSince(start);
    const auto* passport = dynamic_cast<const TKpzuFile*>(file.Get());
    if (!passport || passport->FParcel->FRights.Count() != aShape.FRights ||
        passport->FParcel->FEntryParcels.Count() != aShape.FEntryParcels ||
        passport->FParcel->FSubParcels.Count() != aShape.FParts)
      throw std::runtime_error(
          "the passport's plot was not loaded with all its rights, entry plots and parts");
    start = std::chrono::steady_clock::now();
    const std::vector<std::string> errors = store.ImportEveryKind(*file);
    figures.ImportSeconds = SecondsSince(start);
    if (!errors.empty()) throw std::runtime_error("the import listed errors, the first: " + errors.front());
  }
  TWrittenRows written;
  written.Read(storePath);
  figures.Objects = aShape.Objects();
  figures.Rows = written.Rows;
  if (written.ObjectsWithRights != figures.Objects || written.RightRows != figures.Objects * aShape.FRights ||
      written.HolderRows < figures.Objects * aShape.Holders())
    throw std::runtime_error(
        "the import wrote rights of " + std::to_string(written.ObjectsWithRights) + " objects (" +
        std::to_string(written.RightRows) + " rights, " + std::to_string(written.HolderRows) +
        " holders) where " + std::to_string(figures.Objects) + " objects carry " +
        std::to_string(aShape.FRights) + " rights and " + std::to_string(aShape.Holders()) + " holders each");
  figures.RawSeconds = PlainInsert(rawPath, written.Rows, figures.Objects, written);
  return figures;
}

void BM_ImportKpzu06(benchmark::State& aState) {
  TPassportShape shape;
  shape.FRights = static_cast<int>(EnvNumber("QEL_BENCH_PASSPORT_RIGHTS", shape.FRights));
  shape.FEntryParcels = static_cast<int>(EnvNumber("QEL_BENCH_PASSPORT_ENTRIES", shape.FEntryParcels));
  shape.FParts = static_cast<int>(EnvNumber("QEL_BENCH_PASSPORT_PARTS", shape.FParts));
  const TScratchDir dir("passport-bench");
  const std::string path = dir.File("passport.xml");
  const int64_t bytes = TPassportGenerator::Write(path, shape);
  TPassportFigures figures;
  for (auto _ : aState) {
    try {
      figures = MeasurePassport(shape, dir, path);
    } catch (const std::exception& e) {
      aState.SkipWithError(e.what());
      break;
    }
    aState.SetIterationTime(figures.ImportSeconds);
  }
  if (aState.error_occurred()) return;
  aState.counters["file_KiB"] = static_cast<double>(bytes) / 1024;
  aState.counters["objects"] = static_cast<double>(figures.Objects);
  aState.counters["rows"] = static_cast<double>(figures.Rows);
  aState.counters["load_s"] = figures.LoadSeconds;
  aState.counters["import_s"] = figures.ImportSeconds;
  aState.counters["raw_s"] = figures.RawSeconds;
  aState.counters["import_vs_raw"] = figures.ImportSeconds / figures.RawSeconds;
  aState.counters["peak_rss_MiB"] = static_cast<double>(PeakRssBytes()) / (1024 * 1024);
}

} // namespace

BENCHMARK(BM_ImportKpzu06)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
  return RunBenchmarksFailingOnError(argc, argv);
}
