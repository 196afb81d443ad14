// Enumerating the map objects of a layer with the map-object helper and writing each back whole with the
// writer, against raw SQLite reads and writes of the same rows. The layer holds N objects (20,000 and
// 50,000; a fortieth of that with QEL_BENCH_QUICK), each with one closed shape of 40 vertices and ten
// attribute values. Both sides commit every 129 objects, the enumerator's batch. BM_HelperEnumerateWrite
// reports its time as "ratio_to_raw" against BM_RawReadWrite of the same size, and the time per object,
// which stays flat between the two sizes when the pass is linear in the count.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "KorvanLib/Helpers/KorvanAPIHelpers.MapObjects.h"
#include "platform/host/gpkg/GpkgGeometry.h"
#include "platform/host/store/SqliteDb.h"
#include "tests/support/HostTestSupport.h"

namespace {

constexpr int Vertices = 40;
constexpr int Fields = 10;
constexpr int Batch = 129;
const char* const FieldNames[Fields] = {"CadastralNumber", "CadastralNumberBlock", "State", "Name", "Category",
                                        "Utilization", "AreaType", "Area", "DateCreated", "LocAddressNote"};
const int32_t FieldTypes[Fields] = {kftString, kftString, kftString, kftString, kftString,
                                    kftString, kftString, kftFloat,  kftDate,   kftString};
const char* const TableName = "Parcels";

// QEL_BENCH_QUICK only has to be set; its value is never read. When it is set, 20000 becomes 500
// and 50000 becomes 1250, and the integer division drops any remainder.
int Scaled(int64_t aCount) { return static_cast<int>(std::getenv("QEL_BENCH_QUICK") ? aCount / 40 : aCount); }

// One database file per size, filled once; both passes leave it as they found it but for the values.
struct TBenchFile {
  std::string File;
  std::string LayerId;
  std::string StyleId;
};
std::map<int, TBenchFile> Files;
// Holds seconds per object, averaged over iterations. BM_HelperEnumerateWrite reads it to compute
// ratio_to_raw. It is filled only when BM_RawReadWrite ran earlier in the same process at the same
// size.
std::map<int, double> RawSeconds; // per object, by size

// Also deletes the -wal and -shm side files that SQLite can leave next to the database.
void RemoveFiles(const std::string& aFile) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((aFile + suffix).c_str());
}

// Cleanup is defined after Files in this file, so its destructor runs first at exit while Files is
// still alive, and it deletes every file that was built.
struct TCleanup {
  ~TCleanup() {
    for (const auto& [count, file] : Files) RemoveFiles(file.File);
  }
} Cleanup;

// The first call for a size fills a new file, which is slow. The benchmarks call it before their
// timed loops, so this cost stays out of the measurements.
const TBenchFile& BenchFile(int aCount) {
  auto found = Files.find(aCount);
  if (found != Files.end()) return found->second;
  TBenchFile result;
  // The process id and the count in the name keep two concurrent runs, or two sizes, from sharing
  // one file.
  result.File = (std::filesystem::temp_directory_path() /
                 ("mapobjects_bench_" + std::to_string(getpid()) + "_" + std::to_string(aCount) + ".gpkg"))
                    .string();
  // Clears anything a crashed earlier run with the same pid and count left behind, so the host
  // starts from an empty file.
  RemoveFiles(result.File);
  TTestHost host = BuildTestHost(result.File);
  TRef<IKorvanVectorMap> map = KorvanCast<IKorvanVectorMap>(host.Db->GetMap(host.MapId));
  TRef<IKorvanLayer> layer = map->Layers()->Add();
  layer->SetName("Земельные участки");
  layer->Save();
  TRef<IKorvanStyle> style = layer->Styles()->Add();
  style->SetName("Земельный участок");
  style->Save();
  TRef<IKorvanSemTable> table = layer->SemTables()->Add();
  table->SetName("Данные земельного участка");
  table->SetDbTableName(TableName);
  table->SetLinkType(0);
  for (int f = 0; f < Fields; ++f) {
    table->Fields()->Add(FieldNames[f], FieldNames[f], "", "", "");
    table->DbTable()->Fields()->AddField(FieldNames[f], FieldTypes[f], 100, 0, 0);
  }
  table->DbTable()->ApplyStructure();
  table->Save();
  result.LayerId = layer->Id();
  result.StyleId = style->Id();
  TRef<IKorvanMapObjects> objects = host.Db->MapObjects();
  char buffer[64];
  // Each object gets one contour shape of the layer's single style and ten semantic values. This
  // matches what both timed passes read and rewrite.
  for (int i = 0; i < aCount; ++i) {
    TRef<IKorvanMapObject> object = objects->AddObject(result.LayerId);
    TRef<IKorvanContourPart> part = object->Shapes()->Add(-1, result.StyleId)->Contour()->AddPart(-1);
    part->SetClosed(KorvanTrue);
    for (int v = 0; v < Vertices; ++v) {
      // The ring is a circle of radius 50 centred at (1000 + i, 2000). Object 3 starts at vertex
      // (1053, 2000).
      double a = 2 * M_PI * v / Vertices;
      part->AddVertex(-1, 1000 + 50 * std::cos(a) + i, 2000 + 50 * std::sin(a), 0);
    }
    TRef<IKorvanSemData> data = object->SemData();
    for (int f = 0; f < Fields; ++f) {
      // Field 7 is the float field and gets "N.5", where N is 100 + i % 900; i = 1234 gives 434.5.
      // Field 8 is the date field; its day runs 1–28 and its month 1–12, so every value is a real
      // calendar day.
      if (f == 7) std::snprintf(buffer, sizeof buffer, "%d.5", 100 + i % 900);
      else if (f == 8) std::snprintf(buffer, sizeof buffer, "%02d.%02d.2019", 1 + i % 28, 1 + i % 12);
      else std::snprintf(buffer, sizeof buffer, "Значение %d-%d", f, i);
      data->SetValue(TableName, FieldNames[f], TVariant(buffer), 0);
    }
    if ((i + 1) % 1000 == 0) objects->Commit();
  }
  objects->Commit();
  return Files.emplace(aCount, result).first->second;
}

// Reads every object's shape rows, semantic row and links, then deletes and inserts its shape rows again
// and updates its ten values, with prepared statements.
void BM_RawReadWrite(benchmark::State& state) {
  const int count = Scaled(state.range(0));
  const TBenchFile& bench = BenchFile(count);
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // The connection and every prepared statement are created inside the timed span, so setup
    // counts toward the raw time just as opening the helper does on the other side.
    TSqliteDb sql(bench.File, false);
    const std::string features = "\"layer_" + bench.LayerId + "\"";
    std::string assignments;
    for (const char* name : FieldNames) assignments += std::string(assignments.empty() ? "" : ", ") + "\"" + name + "\" = ?";
    TSqliteStatement ids(sql.Handle(), "SELECT id FROM korvan_objects WHERE layer_id = ? ORDER BY id");
    TSqliteStatement shapes(sql.Handle(), "SELECT style_id, contour FROM " + features + " WHERE object_id = ? ORDER BY shape_index");
    TSqliteStatement record(sql.Handle(), "SELECT * FROM \"Parcels\" WHERE \"ID\" = ?");
    TSqliteStatement links(sql.Handle(), "SELECT link_id FROM korvan_topo_links WHERE object_id = ? ORDER BY position");
    TSqliteStatement drop(sql.Handle(), "DELETE FROM " + features + " WHERE object_id = ?");
    TSqliteStatement insert(sql.Handle(), "INSERT INTO " + features +
                                              " (object_id, shape_index, style_id, contour) VALUES (?, ?, ?, ?)");
    TSqliteStatement geom(sql.Handle(), "INSERT OR REPLACE INTO \"korvan_gpkg_layer_" + bench.LayerId +
                                            "\" (fid, geom) VALUES (?, ?)");
    TSqliteStatement update(sql.Handle(), "UPDATE \"Parcels\" SET " + assignments + " WHERE \"ID\" = ?");
    std::vector<int64_t> keys;
    // The layer id text is parsed as base 16 into the integer bound to layer_id. The object keys
    // come back in id order.
    ids.BindInt64(1, std::stoll(bench.LayerId, nullptr, 16));
    while (ids.Step()) keys.push_back(ids.ColumnInt64(0));
    std::string geometry, contour, style;
    std::vector<TVariant> values(Fields);
    sql.Exec("BEGIN");
    int64_t linkCount = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      // Shape, record, drop and update rows are keyed by the text form of the key. Links and the
      // geometry table use the integer key itself.
      const std::string id = LocalIdText(static_cast<uint64_t>(keys[i]));
      shapes.Reset();
      shapes.BindText(1, id);
      THostParts parts;
      // Only the last row's style and parts survive the loop. Each object was filled with one
      // shape, so these are that shape's.
      while (shapes.Step()) {
        style = shapes.ColumnText(0);
        std::string_view blob = shapes.ColumnBlob(1);
        parts = DecodeParts(blob.data(), blob.size());
      }
      record.Reset();
      record.BindText(1, id);
      if (record.Step())
        for (int f = 0; f < Fields; ++f) values[static_cast<size_t>(f)] = TVariant(std::string(record.ColumnText(2 + f)));
      links.Reset();
      links.BindInt64(1, keys[i]);
      while (links.Step()) ++linkCount;

      // The shape rows are deleted and one row is reinserted with shape_index 0. The geometry row
      // uses INSERT OR REPLACE on fid. Repeated iterations therefore leave the same row counts.
      drop.Reset();
      drop.BindText(1, id);
      drop.Execute();
      insert.Reset();
      EncodeGpkgGeometry(parts, THostDb::FeatureSrsId, geometry);
      EncodeParts(parts, contour);
      insert.BindText(1, id);
      insert.BindInt64(2, 0);
      insert.BindText(3, style);
      insert.BindBlob(4, contour.data(), contour.size());
      insert.Execute();
      geom.Reset();
      geom.BindInt64(1, keys[i]);
      geom.BindBlob(2, geometry.data(), geometry.size());
      geom.Execute();
      update.Reset();
      for (int f = 0; f < Fields; ++f) update.BindVariant(1 + f, values[static_cast<size_t>(f)]);
      update.BindText(Fields + 1, id);
      update.Execute();
      if ((i + 1) % Batch == 0) {
        sql.Exec("COMMIT");
        sql.Exec("BEGIN");
      }
    }
    sql.Exec("COMMIT");
    // Keeps the link-counting loop from being dropped, even though the count is never reported.
    benchmark::DoNotOptimize(linkCount);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // The per-object average from this pass is also published as a counter, for the flat-per-object
  // check across the two sizes.
  RawSeconds[count] = seconds / static_cast<double>(state.iterations()) / count;
  state.counters["us_per_object"] = RawSeconds[count] * 1e6;
}

// The same pass through the group enumerator and the writer: every shape and record marked for update.
void BM_HelperEnumerateWrite(benchmark::State& state) {
  const int count = Scaled(state.range(0));
  const TBenchFile& bench = BenchFile(count);
  double seconds = 0;
  int64_t written = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // Opening the database and building the helper happen inside the timed span, like the raw
    // side's connection.
    TRef<TKorvanDbHelper> helper = MakeRef<TKorvanDbHelper>(THostDb::Open(bench.File), nullptr);
    std::unique_ptr<TMapObjectsWriter> writer = helper->MapObjects().CreateWriter();
    helper->MapObjects().CreateMapObjectsGroupEnumerator(bench.LayerId)->ProcessObjects(
        [&](const TSectorInfo&, TMapObjectDataList& aList) {
          for (TMapObjectData* object : aList) {
            // Every shape and semantic record is marked eoUpdate, so the writer rewrites all of
            // them rather than skipping unchanged data.
            for (TShapeData* shape : object->FShapes) shape->FOperation = eoUpdate;
            for (TSemDataTable* table : object->FSemDataTablesList.FList)
              table->FSemDataRecords.SetOperation(eoUpdate);
            writer->AddOrUpdateMapObject(*object);
            ++written;
          }
          // Commits once per group the enumerator hands over, which lines up with the raw side's
          // commit every Batch objects.
          writer->CommitChanges();
          return true;
        });
    // The writer is destroyed before the helper it came from. Both releases stay inside the
    // timing, so teardown work is counted.
    writer.reset();
    helper = nullptr;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Each iteration must pass every object to the writer exactly once; otherwise the run is marked
  // failed and its times are not trustworthy.
  if (written != count * static_cast<int64_t>(state.iterations())) state.SkipWithError("objects missed");
  const double perObject = seconds / static_cast<double>(state.iterations()) / count;
  state.counters["us_per_object"] = perObject * 1e6;
  // Without a raw measurement for this size, for example when filtered out, only us_per_object is
  // reported.
  if (RawSeconds.count(count)) state.counters["ratio_to_raw"] = perObject / RawSeconds[count];
}

// Registered before the helper benchmark, so by default it runs first and fills RawSeconds. Real
// time is used because the work is disk and SQLite bound.
BENCHMARK(BM_RawReadWrite)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HelperEnumerateWrite)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
