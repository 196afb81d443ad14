// Writing map objects through the stand-in host, against raw SQLite inserts of the same rows.
// Each run writes HOST_BENCH_OBJECTS objects (default 50,000), each with one closed shape of 40 vertices
// and ten attribute values, committing every 500 objects. BM_RawSqlite inserts the same rows with
// prepared statements and shape blobs encoded once; BM_HostStore reports its time as "ratio_to_raw".
// BM_HostStoreUpdate rewrites every object of a layer found by its key value, as update-mode imports do,
// at two sizes: the time per object stays flat when the key lookups are indexed. BM_HostStoreUpdateUnchanged
// does so with every shape as it is stored (an update import of the same plan).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host/gpkg/GpkgGeometry.h"
#include "platform/host/store/SqliteDb.h"
#include "platform/korvan/Korvan_TLB.h"
#include "tests/support/HostTestSupport.h"

namespace {

// Both write paths use the shape from Shape(), so every object gets a 40-vertex ring and the same
// geometry blob size.
constexpr int Vertices = 40;
constexpr int Fields = 10;
// Each path commits after every 500th object and once more at the end for the rest. With the
// default 50,000 objects that is 100 batch commits and a final commit with nothing left in it.
constexpr int CommitEvery = 500;
// Index f ties the arrays together. FieldTypes[f] is the column type of FieldNames[f], Value(f,
// ...) picks its text, and BM_RawSqlite binds it at parameter 3 + f, after ID and SIMID. Field 0
// is unique per object, and UpdateObjects looks objects up by it.
const char* const FieldNames[Fields] = {"CadastralNumber", "CadastralNumberBlock", "State",    "Name", "Category",
                                        "Utilization",     "AreaType",             "Area",     "DateCreated",
                                        "LocAddressNote"};
const int32_t FieldTypes[Fields] = {kftString, kftString, kftString, kftString, kftString,
                                    kftString, kftString, kftFloat,  kftDate,   kftString};

// Set at the end of BM_RawSqlite and read by BM_HostStore. If the raw case has not run in this
// process it stays 0, and no ratio_to_raw is reported.
double RawSecondsPerObject = 0;

// std::atoi returns 0 for text that is not a number, so unparsable, zero or negative values all
// fall back to 50,000.
int ObjectCount() {
  const char* text = std::getenv("HOST_BENCH_OBJECTS");
  int count = text ? std::atoi(text) : 0;
  return count > 0 ? count : 50000;
}

// The process id keeps separate runs apart. Every case in one process reuses this path, and
// MakeHost and RemoveFiles clear it between uses.
std::string BenchFile() {
  return (std::filesystem::temp_directory_path() / ("host_bench_" + std::to_string(getpid()) + ".gpkg")).string();
}

// The side files go too, because the raw case switches the store to WAL mode. A file that does not
// exist just makes std::remove fail, which is ignored.
void RemoveFiles(const std::string& aFile) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((aFile + suffix).c_str());
}

// The vertices of the one shape every object gets: a 40-gon.
THostParts Shape() {
  THostPart part;
  part.Closed = true;
  for (int i = 0; i < Vertices; ++i) {
    double a = 2 * M_PI * i / Vertices;
    part.Vertices.push_back({1000 + 50 * std::cos(a), 2000 + 50 * std::sin(a), 0});
  }
  return {part};
}

// The value of field f of object i, as the import passes it (texts, a number text, a date text).
std::string Value(int f, int i, char* aBuffer, size_t aSize) {
  // The text is written into the caller's buffer and returned as a copy. For example, f=0, i=42
  // gives "77:01:0001001:42"; f=7, i=1000 gives 100 + 1000 % 900 = 200, so "200.5"; f=8, i=13
  // gives day 14, month 2, so "14.02.2019".
  switch (f) {
  case 0: std::snprintf(aBuffer, aSize, "77:01:0001001:%d", i); break;
  case 1: std::snprintf(aBuffer, aSize, "77:01:0001001"); break;
  case 7: std::snprintf(aBuffer, aSize, "%d.5", 100 + i % 900); break;
  case 8: std::snprintf(aBuffer, aSize, "%02d.%02d.2019", 1 + i % 28, 1 + i % 12); break;
  default: std::snprintf(aBuffer, aSize, "Значение %d-%d", f, i % 100); break;
  }
  return aBuffer;
}

// Assigning a default-constructed TBenchHost drops these references. That happens before a raw
// connection opens the file and at the end of each timed iteration.
struct TBenchHost {
  TTestHost Host;
  TRef<IKorvanLayer> Layer;
  TRef<IKorvanStyle> Style;
};

// Old files are removed first, so each iteration starts from an empty store. It holds one layer,
// one style and a table "Parcels" whose ten fields are added both to the table and to its database
// table before ApplyStructure.
TBenchHost MakeHost(const std::string& aFile) {
  RemoveFiles(aFile);
  TBenchHost result;
  result.Host = BuildTestHost(aFile);
  TRef<IKorvanVectorMap> map = KorvanCast<IKorvanVectorMap>(result.Host.Db->GetMap(result.Host.MapId));
  result.Layer = map->Layers()->Add();
  result.Layer->SetName("Земельные участки");
  result.Layer->Save();
  result.Style = result.Layer->Styles()->Add();
  result.Style->SetName("Земельный участок");
  result.Style->Save();
  TRef<IKorvanSemTable> table = result.Layer->SemTables()->Add();
  table->SetName("Данные земельного участка");
  table->SetDbTableName("Parcels");
  table->SetLinkType(0);
  TRef<IKorvanSemDbTable> dbTable = table->DbTable();
  for (int f = 0; f < Fields; ++f) {
    table->Fields()->Add(FieldNames[f], FieldNames[f], "", "", "");
    dbTable->Fields()->AddField(FieldNames[f], FieldTypes[f], 100, 0, 0);
  }
  dbTable->ApplyStructure();
  table->Save();
  return result;
}

// Writes aCount objects through the host (what one import run does).
void WriteObjects(IKorvanDb& aDb, const std::string& aLayerId, const std::string& aStyleId, int aCount) {
  // Every value, the number and date fields included, is passed as text, as Value formats it.
  const THostParts shape = Shape();
  char buffer[64];
  TRef<IKorvanMapObjects> objects = aDb.MapObjects();
  for (int i = 0; i < aCount; ++i) {
    TRef<IKorvanMapObject> object = objects->AddObject(aLayerId);
    TRef<IKorvanContourPart> part = object->Shapes()->Add(-1, aStyleId)->Contour()->AddPart(-1);
    part->SetClosed(KorvanTrue);
    for (const auto& v : shape[0].Vertices) part->AddVertex(-1, v.X, v.Y, v.C);
    TRef<IKorvanSemData> data = object->SemData();
    for (int f = 0; f < Fields; ++f)
      data->SetValue("Данные земельного участка", FieldNames[f], TVariant(Value(f, i, buffer, sizeof buffer)), 0);
    if ((i + 1) % CommitEvery == 0) objects->Commit();
  }
  objects->Commit();
}

void BM_RawSqlite(benchmark::State& state) {
  const int count = ObjectCount();
  const std::string file = BenchFile();
  THostParts shape = Shape();
  // The geometry and contour blobs are encoded once, outside the loop, so the raw timing leaves
  // out the encoding that the host path does for each object.
  std::string geometry, contour;
  EncodeGpkgGeometry(shape, THostDb::FeatureSrsId, geometry);
  EncodeParts(shape, contour);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TBenchHost bench = MakeHost(file);
    const std::string layerId = bench.Layer->Id(), styleId = bench.Style->Id();
    // The layer id is hexadecimal text; read in base 16, it gives the integer stored in
    // korvan_objects.layer_id.
    const int64_t layerKey = std::stoll(layerId, nullptr, 16);
    // The host's hold on the store is dropped before this separate connection opens the same file.
    bench = TBenchHost();
    TSqliteDb sql(file, false);
    sql.Exec("PRAGMA journal_mode = WAL");
    sql.Exec("PRAGMA synchronous = NORMAL");
    // The columns are ID, SIMID, then the ten field names in FieldNames order, matching 12
    // placeholders.
    std::string columns = "\"ID\", \"SIMID\"", marks = "?, ?";
    for (const char* name : FieldNames) {
      columns += std::string(", \"") + name + "\"";
      marks += ", ?";
    }
    TSqliteStatement object(sql.Handle(), "INSERT INTO korvan_objects (id, layer_id) VALUES (?, ?)");
    TSqliteStatement feature(sql.Handle(), "INSERT INTO \"layer_" + layerId +
                                               "\" (object_id, shape_index, style_id, contour) VALUES (?, ?, ?, ?)");
    TSqliteStatement geom(sql.Handle(), "INSERT INTO \"korvan_gpkg_layer_" + layerId + "\" (fid, geom) VALUES (?, ?)");
    TSqliteStatement record(sql.Handle(), "INSERT INTO \"Parcels\" (" + columns + ") VALUES (" + marks + ")");
    char buffer[64];
    // The start is taken while timing is paused, so the seconds cover only the inserts and the
    // final commit, not building the store.
    auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    sql.Exec("BEGIN");
    for (int i = 0; i < count; ++i) {
      // For i=0 the key is 2^32 + 1,000,000, printed as "0001000F4240", and SIMID is the key + 1.
      // Keys step by 2, so one object's SIMID never equals the next object's ID.
      const int64_t key = (int64_t{1} << 32) | (1000000 + 2 * i);
      char id[13], simId[13];
      // The 13 bytes hold 12 hex digits and the terminator.
      std::snprintf(id, sizeof id, "%012llX", static_cast<long long>(key));
      std::snprintf(simId, sizeof simId, "%012llX", static_cast<long long>(key + 1));
      object.Reset();
      object.BindInt64(1, key);
      object.BindInt64(2, layerKey);
      object.Execute();
      feature.Reset();
      feature.BindText(1, id);
      feature.BindInt64(2, 0);
      feature.BindText(3, styleId);
      feature.BindBlob(4, contour.data(), contour.size());
      feature.Execute();
      geom.Reset();
      geom.BindInt64(1, key);
      geom.BindBlob(2, geometry.data(), geometry.size());
      geom.Execute();
      record.Reset();
      record.BindText(1, id);
      record.BindText(2, simId);
      for (int f = 0; f < Fields; ++f) {
        Value(f, i, buffer, sizeof buffer);
        // Field 7 is bound as the number parsed from its text. Field 8 is bound as the number
        // 43500 + i % 365, not its date text. All other fields are bound as text.
        if (f == 7) record.BindDouble(3 + f, std::atof(buffer));
        else if (f == 8) record.BindDouble(3 + f, 43500.0 + i % 365);
        else record.BindText(3 + f, buffer);
      }
      record.Execute();
      if ((i + 1) % CommitEvery == 0) {
        sql.Exec("COMMIT");
        sql.Exec("BEGIN");
      }
    }
    sql.Exec("COMMIT");
    state.PauseTiming();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  RemoveFiles(file);
  // This is the mean over iterations and objects; objects_per_second is its inverse.
  RawSecondsPerObject = seconds / static_cast<double>(state.iterations()) / count;
  state.counters["objects_per_second"] = benchmark::Counter(1.0 / RawSecondsPerObject);
}

void BM_HostStore(benchmark::State& state) {
  const int count = ObjectCount();
  const std::string file = BenchFile();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TBenchHost bench = MakeHost(file);
    TRef<IKorvanDb> db = bench.Host.App->ActiveDb();
    auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    WriteObjects(*db, bench.Layer->Id(), bench.Style->Id(), count);
    state.PauseTiming();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    db = nullptr;
    bench = TBenchHost();
    state.ResumeTiming();
  }
  RemoveFiles(file);
  // A ratio_to_raw above 1 means the host path takes longer per object than the raw inserts.
  double perObject = seconds / static_cast<double>(state.iterations()) / count;
  state.counters["objects_per_second"] = benchmark::Counter(1.0 / perObject);
  if (RawSecondsPerObject > 0) state.counters["ratio_to_raw"] = perObject / RawSecondsPerObject;
}

// Each object found by its key and written again with its shape moved by aShift in X and its values
// changed, committing every 500 objects.
void UpdateObjects(benchmark::State& state, double aShift) {
  // The object count comes from the benchmark argument, not from HOST_BENCH_OBJECTS.
  const int count = static_cast<int>(state.range(0));
  const std::string file = BenchFile();
  const THostParts shape = Shape();
  const std::string table = "Данные земельного участка";
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TBenchHost bench = MakeHost(file);
    const std::string layerId = bench.Layer->Id(), styleId = bench.Style->Id();
    TRef<IKorvanDb> db = bench.Host.App->ActiveDb();
    // The objects are written while timing is paused, so only the lookups and rewrites below are
    // measured.
    WriteObjects(*db, layerId, styleId, count);
    // Item(0) is the one table MakeHost added.
    TRef<IKorvanSemDbTable> keys = bench.Layer->SemTables()->Item(0)->DbTable();
    char buffer[64];
    auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    TRef<IKorvanMapObjects> objects = db->MapObjects();
    for (int i = 0; i < count; ++i) {
      // Value(0, i) gives the same cadastral number WriteObjects stored for object i, so each
      // lookup finds that object's ID.
      TRef<IKorvanSemDbDataSet> rows = keys->Select("[ID]", "[CadastralNumber]=?",
                                                     TVariant::ArrayOf({TVariant(Value(0, i, buffer, sizeof buffer))}));
      TRef<IKorvanMapObject> object = objects->GetObject(rows->Fields("ID").AsString());
      object->Shapes()->Clear();
      TRef<IKorvanContourPart> part = object->Shapes()->Add(-1, styleId)->Contour()->AddPart(-1);
      part->SetClosed(KorvanTrue);
      // With aShift 0 the vertices are written back unchanged.
      for (const auto& v : shape[0].Vertices) part->AddVertex(-1, v.X + aShift, v.Y, v.C);
      TRef<IKorvanSemData> data = object->SemData();
      // The loop starts at 1, so the key field keeps its value and later lookups still match.
      // Using i + 1 changes the other values: field 7 of object 0 goes from "100.5" to "101.5",
      // while field 1 stays the same.
      for (int f = 1; f < Fields; ++f) data->SetValue(table, FieldNames[f], TVariant(Value(f, i + 1, buffer, sizeof buffer)), 0);
      if ((i + 1) % CommitEvery == 0) objects->Commit();
    }
    objects->Commit();
    state.PauseTiming();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    objects = nullptr;
    keys = nullptr;
    db = nullptr;
    bench = TBenchHost();
    state.ResumeTiming();
  }
  RemoveFiles(file);
  // The rate counts only the timed update loops, not writing the objects first.
  state.counters["objects_per_second"] =
      benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()) / seconds);
}

void BM_HostStoreUpdate(benchmark::State& state) { UpdateObjects(state, 1); }

// As BM_HostStoreUpdate with every shape as it is stored: the store finds it unchanged, and checks that
// what other programs read of it still reads back.
void BM_HostStoreUpdateUnchanged(benchmark::State& state) { UpdateObjects(state, 0); }

// BM_RawSqlite is registered before BM_HostStore, so when both run in registration order the raw
// figure exists by the time BM_HostStore computes its ratio.
BENCHMARK(BM_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostStore)->Unit(benchmark::kMillisecond)->UseRealTime();
// Two sizes are run, so the time per object can be compared as the layer grows.
BENCHMARK(BM_HostStoreUpdate)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostStoreUpdateUnchanged)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
