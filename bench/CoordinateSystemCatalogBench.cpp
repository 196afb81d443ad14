// The coordinate-system catalog over the real bridge library.
// - Per-object transformation requests, as an import that prepares a transformer for every object asks
//   for them: with the pair cache (the catalog's default) and with the base cache that builds every
//   transformation anew. QEL_BENCH_CS_REQUESTS requests per iteration (default 10000).
// - Building the catalog, whose predefined list is the bridge's EPSG registry (some thousands of
//   systems), against the provider's own loading of that list (the bare cost).
// - Opening the coordinate-system dialog on that catalog and refilling its list for a filter, against
//   filling a plain tree widget with the same captions (the bare cost).
// - Removing duplicate datums from lists of growing length: the time follows the length, not its square.
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include "Libraries/CoordinateSystems/CoordinateSystemCatalogs.h"
#include "Libraries/CoordinateSystems/Dialogs/CoordinateSystemEditors.h"
#include "Libraries/CoordinateSystems/Dialogs/DelayEvents.h"
#include "Libraries/CoordinateSystems/GDALCoordinateSystemProviders.h"

namespace {

int Requests() {
  const char* value = std::getenv("QEL_BENCH_CS_REQUESTS");
  const int requests = value ? std::atoi(value) : 0;
  return requests > 0 ? requests : 10000;
}

TCoordinateReferenceDef Def(const char* aFormat, const char* aParameters, bool aSwitchXY) {
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum(aFormat, aParameters);
  def.FSwitchXY = aSwitchXY;
  return def;
}

void RunRequests(benchmark::State& aState, bool aCached, const TCoordinateReferenceDef& aSource,
                 const TCoordinateReferenceDef& aTarget, const TCSPoint& aPoint) {
  TRef<TGDALCoordinateSystemProvider> gdal = TGDALCoordinateSystemProvider::TryCreate(QEL_GDAL_FOLDER);
  if (!gdal) {
    aState.SkipWithError("bridge library not found");
    return;
  }
  TCoordinateSystemCatalog catalog({gdal.Get()});
  catalog.SetConfigurator(MakeRef<TCoordinateSystemConfigurator>(std::string(QEL_GDAL_FOLDER) + "/no-lists").Get());
  if (!aCached) catalog.SetTransformationCache(MakeRef<TCoordinateSystemTransformationCache>().Get());
  catalog.Initialize();
  const int requests = Requests();
  for (auto _ : aState) {
    for (int i = 0; i < requests; ++i) {
      TRef<TCoordinateTransformation> transformation;
      if (catalog.TryCreateTransformation(aSource, aTarget, transformation).Fail()) {
        aState.SkipWithError("transformation refused");
        return;
      }
      TCSPoint point = aPoint;
      benchmark::DoNotOptimize(transformation->TryTransformPoint(point));
    }
  }
  // the time of one iteration is the time of this many requests
  aState.counters["requests"] = requests;
}

const char* kStrip = "+proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=500000 +y_0=0 +datum=WGS84 +units=m +no_defs";

void BM_BridgeRequests(benchmark::State& aState) {
  RunRequests(aState, aState.range(0) != 0, Def("PROJ4", kStrip, false), Def("EPSG", "4326", true),
              {500000, 4984944.378, 0});
}

void BM_ZonedRequests(benchmark::State& aState) {
  const std::string zones = std::string(R"({"Zones":[{"Caption":"Strip 39","Format":"PROJ4","Parameters":")") +
                            kStrip + R"(","BBox":"0 0 1000000 9000000"}]})";
  RunRequests(aState, aState.range(0) != 0, Def("MSK", zones.c_str(), false), Def("EPSG", "4326", false),
              {500000, 4984944.378, 0});
}

// ---- Building the catalog ----

TRef<TGDALCoordinateSystemProvider> Bridge(benchmark::State& aState) {
  TRef<TGDALCoordinateSystemProvider> gdal = TGDALCoordinateSystemProvider::TryCreate(QEL_GDAL_FOLDER);
  if (!gdal) aState.SkipWithError("bridge library not found");
  return gdal;
}

void SetNoLists(TCoordinateSystemCatalog& aCatalog) {
  aCatalog.SetConfigurator(MakeRef<TCoordinateSystemConfigurator>(std::string(QEL_GDAL_FOLDER) + "/no-lists").Get());
}

void BM_BridgeSystemList(benchmark::State& aState) {
  TRef<TGDALCoordinateSystemProvider> gdal = Bridge(aState);
  if (!gdal) return;
  gdal->Initialize();
  int32_t count = 0;
  for (auto _ : aState) {
    TCoordinateReferenceList references;
    gdal->LoadCoordinateReferences(references);
    count = references.Count();
  }
  aState.counters["systems"] = count;
}

void BM_CatalogInitialize(benchmark::State& aState) {
  TRef<TGDALCoordinateSystemProvider> gdal = Bridge(aState);
  if (!gdal) return;
  int32_t count = 0;
  for (auto _ : aState) {
    TCoordinateSystemCatalog catalog({gdal.Get()});
    SetNoLists(catalog);
    catalog.Initialize();
    count = catalog.PredefinedCoordinateReferences().Count();
  }
  aState.counters["systems"] = count;
}

// ---- The dialog on the bridge's catalog ----

// One catalog for the dialog benchmarks, built on first use.
TCoordinateSystemCatalog* DialogCatalog(benchmark::State& aState) {
  static TRef<TGDALCoordinateSystemProvider> gdal = TGDALCoordinateSystemProvider::TryCreate(QEL_GDAL_FOLDER);
  static std::unique_ptr<TCoordinateSystemCatalog> catalog;
  if (!gdal) {
    aState.SkipWithError("bridge library not found");
    return nullptr;
  }
  if (!catalog) {
    catalog = std::make_unique<TCoordinateSystemCatalog>(std::initializer_list<TCoordinateSystemProvider*>{gdal.Get()});
    SetNoLists(*catalog);
    catalog->Initialize();
  }
  return catalog.get();
}

void BM_BareTreeFill(benchmark::State& aState) {
  TCoordinateSystemCatalog* catalog = DialogCatalog(aState);
  if (!catalog) return;
  for (auto _ : aState) {
    QTreeWidget tree;
    for (const TCoordinateReference* reference : catalog->PredefinedCoordinateReferences())
      new QTreeWidgetItem(&tree, {QString::fromStdString(reference->Caption())});
    tree.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(tree.topLevelItemCount());
  }
  aState.counters["systems"] = catalog->PredefinedCoordinateReferences().Count();
}

void BM_EditorOpen(benchmark::State& aState) {
  TCoordinateSystemCatalog* catalog = DialogCatalog(aState);
  if (!catalog) return;
  for (auto _ : aState) {
    TCoordinateSystemEditorForm form;
    form.Init(catalog, {}, CoordinateReferenceDefFromDatum("EPSG", "32637"));
    // shown and painted once, as the user sees it
    form.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(form.ListView->topLevelItemCount());
  }
  aState.counters["systems"] = catalog->PredefinedCoordinateReferences().Count();
}

const char* const kFilters[] = {"gauss 8", "utm 37", ""};

// The refill that a typed filter starts (the dialog waits 200 ms after the first key before it).
void BM_EditorFilter(benchmark::State& aState) {
  TCoordinateSystemCatalog* catalog = DialogCatalog(aState);
  if (!catalog) return;
  const char* filter = kFilters[aState.range(0)];
  TCoordinateSystemEditorForm form;
  form.Init(catalog, {}, {});
  for (auto _ : aState) {
    aState.PauseTiming();
    form.FilterEdit->setText(QStringLiteral("-"));
    form.FilterChangedEvent().TimerFired();
    aState.ResumeTiming();
    form.FilterEdit->setText(QString::fromUtf8(filter));
    form.FilterChangedEvent().TimerFired();
  }
  aState.SetLabel(*filter ? filter : "(empty)");
  aState.counters["shown"] = form.ListView->topLevelItemCount();
}

// ---- Removing duplicate datums ----

void BM_RemoveDuplicates(benchmark::State& aState) {
  const int64_t count = aState.range(0);
  for (auto _ : aState) {
    aState.PauseTiming();
    TCoordinateReferenceList list;
    list.SetCapacity(static_cast<int32_t>(count));
    // every tenth system repeats an earlier datum
    for (int64_t i = 0; i < count; ++i) {
      TCoordinateReferenceDef def =
          CoordinateReferenceDefFromDatum("EPSG", std::to_string(i % 10 == 9 ? i / 2 : 2000 + i));
      def.FCaption = "System " + std::to_string(i);
      list.Add(MakeRef<TCoordinateReference>(def).Get());
    }
    aState.ResumeTiming();
    list.RemoveDuplicates();
    aState.PauseTiming();
    list.Clear();
    aState.ResumeTiming();
  }
  aState.SetComplexityN(count);
}

} // namespace

BENCHMARK(BM_BridgeRequests)->ArgName("cached")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZonedRequests)->ArgName("cached")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BridgeSystemList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogInitialize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTreeFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFilter)->ArgName("filter")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveDuplicates)->RangeMultiplier(4)->Range(6000, 96000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
