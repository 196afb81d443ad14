// The whole import of a plan of a territory: recognised, loaded and imported with every object kind
// into a fresh stand-in host database, against the floor of reading it, a bare libxml2 SAX pass (push
// parser fed 64 KB blocks, a callback that only counts elements) over the same file in the same run,
// with a bare text-reader pass beside it; and the peak memory against the file size. Two plans
// (bench/PlanBench.h): a large one and one of many small parcels, each sized from the environment.
//
// The floors are the best passes the run made, one of each kind made next to every case. Each import
// runs in a child process of its own, so that the peak resident memory it reports is its own whatever
// ran before it in the program. The store is made before the clock starts. Counters:
//   load_vs_sax        recognise + load ÷ bare SAX pass
//   import_vs_sax      recognise + load + import ÷ bare SAX pass (targets: large plan <= 3.5, small
//                      parcels <= 8)
//   write_vs_sax       import alone (the whole less recognise + load) ÷ bare SAX pass
//   import_vs_reader   recognise + load + import ÷ bare text-reader pass
//   peak_rss_vs_file   the child's peak resident memory ÷ file size (targets: large plan <= 1.0, small
//                      parcels <= 1.5)
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/ImportStore.h"
#include "bench/PlanBench.h"
#include "formats/documents/KPTFile.h"

namespace {

enum TFigure : int { fgSeconds, fgLoadSeconds, fgObjects };

void BM_ImportKpt10(benchmark::State& aState, TPlanSize aSize) {
  TGeneratedPlan& plan = TGeneratedPlan::Get(aSize);
  const TXmlFloors& floors = plan.FloorsNow();
  const TIsolatedCase run = RunIsolatedIterations(aState, [&](double(&aFigures)[TIsolatedCase::kFigures]) {
    const TScratchDir dir("plan-import-store");
    const std::string storePath = dir.File("store.gpkg");
    TImportStore store(storePath);
    const auto start = std::chrono::steady_clock::now();
    TRef<TKptFile> file = MakeRef<TKptFile>(plan.Path());
    file->ScanFileInfo();
    file->Scan();
    aFigures[fgLoadSeconds] = SecondsSince(start);
    const std::vector<std::string> errors = store.ImportEveryKind(*file);
    aFigures[fgSeconds] = SecondsSince(start);
    if (!errors.empty()) throw std::runtime_error("the import listed errors, the first: " + errors.front());
    // Every parcel and block is an object of its own.
    TPlainSqlite written(storePath, SQLITE_OPEN_READONLY);
    const int64_t objects = written.Count("SELECT COUNT(*) FROM korvan_objects");
    aFigures[fgObjects] = static_cast<double>(objects);
    if (objects < plan.Shape().FParcels + plan.Shape().FBlocks)
      throw std::runtime_error("the import wrote " + std::to_string(objects) + " objects for " +
                               std::to_string(plan.Shape().FParcels) + " parcels");
  });
  if (!run.Error.empty()) return;
  plan.Report(aState);
  aState.counters["objects"] = run.Figures[fgObjects];
  aState.counters["load_vs_sax"] = run.Figures[fgLoadSeconds] / floors.SaxSeconds;
  aState.counters["import_vs_sax"] = run.Figures[fgSeconds] / floors.SaxSeconds;
  aState.counters["write_vs_sax"] = (run.Figures[fgSeconds] - run.Figures[fgLoadSeconds]) / floors.SaxSeconds;
  aState.counters["import_vs_reader"] = run.Figures[fgSeconds] / floors.TextReaderSeconds;
  aState.counters["peak_rss_MiB"] = static_cast<double>(run.PeakRssBytes) / (1024 * 1024);
  aState.counters["peak_rss_vs_file"] =
      static_cast<double>(run.PeakRssBytes) / static_cast<double>(plan.Bytes());
}

} // namespace

QEL_PLAN_CASE(BM_ImportKpt10, psLarge, 1);
QEL_PLAN_CASE(BM_ImportKpt10, psSmallParcels, 1);

int main(int argc, char** argv) {
  return RunBenchmarksFailingOnError(argc, argv);
}
