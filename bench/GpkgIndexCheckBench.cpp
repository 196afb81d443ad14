// The check of a view's spatial index at a layer's first commit after another program wrote the file, on a
// layer of QEL_BENCH_INDEX_OBJECTS objects (default 1,000,000; parcels of 12 vertices on a grid): SQLite's
// check of the tree alone (rtreecheck), and the whole check, which also compares every entry's id and box
// with the geometry of each object.
//   build/bench/GpkgIndexCheckBench --benchmark_min_time=1
// (a benchmark executable lies where CMake puts it: find build -name GpkgIndexCheckBench)

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "bench/BenchSupport.h"
#include "platform/host/gpkg/GpkgGeometry.h"
#include "platform/host/gpkg/GpkgIndexWrites.h"
#include "platform/host/gpkg/GpkgObjects.h"
#include "platform/host/store/SqliteDb.h"
#include "platform/korvan/Korvan_TLB.h"
#include "tests/support/HostTestSupport.h"

namespace {

// A store whose one layer holds the objects, its view indexed.
struct TLayerStore {
  TScratchDir Dir{"gpkg-index-check"};
  TTestHost Host;
  std::string View, FeatureTable;

  TLayerStore() {
    Host = BuildTestHost(Dir.File("store.gpkg"));
    TRef<IKorvanVectorMap> map = KorvanCast<IKorvanVectorMap>(Host.Db->GetMap(Host.MapId));
    TRef<IKorvanLayer> layer = map->Layers()->Add();
    layer->SetName("Участки");
    layer->Save();
    TRef<IKorvanStyle> style = layer->Styles()->Add();
    style->SetName("Участок");
    style->Save();
    // One object through the store makes the view, its index and the table of object geometries.
    TRef<IKorvanMapObjects> objects = Host.Db->MapObjects();
    TRef<IKorvanContourPart> part =
        objects->AddObject(layer->Id())->Shapes()->Add(-1, style->Id())->Contour()->AddPart(-1);
    part->SetClosed(KorvanTrue);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}})
      part->AddVertex(-1, x, y, 0);
    objects->Commit();
    View = "Участки - Карта";
    FeatureTable = "layer_" + layer->Id();
    Fill(EnvNumber("QEL_BENCH_INDEX_OBJECTS", 1000000));
  }

  // The objects written straight into the table of object geometries and the index, as the store writes
  // them, a transaction for each 100,000.
  void Fill(int64_t aCount) {
    TSqliteDb& sql = Host.Db->Sql();
    TSqliteStatement insert(sql.Handle(),
                            "INSERT INTO \"korvan_gpkg_" + FeatureTable + "\" (fid, geom) VALUES (?, ?)");
    std::string blob;
    for (int64_t first = 0; first < aCount; first += 100000) {
      TSqliteTransaction transaction(sql);
      TGpkgIndexWrites entries(sql, GpkgViewIndex(View));
      for (int64_t i = first; i < std::min(aCount, first + 100000); ++i) {
        const double x = 500000 + (i % 1000) * 30.0, y = 6000000 + (i / 1000) * 30.0;
        THostPart part;
        part.Closed = true;
        for (int k = 0; k < 12; ++k)
          part.Vertices.push_back(
              {x + 12 + 11 * std::cos(k * M_PI / 6), y + 12 + 10 * std::sin(k * M_PI / 6), 0});
        THostBounds bounds;
        EncodeGpkgGeometry({&part}, 32638, blob, &bounds);
        const int64_t fid = (int64_t{1} << 32) + 1000000 + i;
        insert.Reset();
        insert.BindInt64(1, fid);
        insert.BindBlob(2, blob.data(), blob.size());
        insert.Execute();
        entries.Add(fid, bounds);
      }
      entries.Write();
      transaction.Commit();
    }
  }
};

TLayerStore& Store() {
  static TLayerStore store;
  return store;
}

void BM_Rtreecheck(benchmark::State& state) {
  TLayerStore& store = Store();
  TSqliteDb& sql = store.Host.Db->Sql();
  for (auto _ : state) {
    TSqliteStatement check(sql.Handle(), "SELECT rtreecheck(?)");
    check.BindText(1, GpkgViewIndex(store.View));
    if (!check.Step() || check.ColumnText(0) != "ok") state.SkipWithError("the index fails rtreecheck");
  }
}
BENCHMARK(BM_Rtreecheck)->Unit(benchmark::kMillisecond);

void BM_IndexCheck(benchmark::State& state) {
  TLayerStore& store = Store();
  for (auto _ : state)
    if (!GpkgViewIndexHoldsObjects(*store.Host.Db, store.View, store.FeatureTable))
      state.SkipWithError("the index is found not to hold the objects");
}
BENCHMARK(BM_IndexCheck)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
