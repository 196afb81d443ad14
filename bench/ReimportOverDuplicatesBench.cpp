// A plan imported again into the map that holds it, in update mode and read while it is imported, as the
// host program's import command does with --map project, over a store where none, half or every one of
// the plan's parcel keys has a duplicate row: the look-up of such a key finds two objects, keeps the first
// and deletes the other. The plan is the one of small parcels (bench/PlanBench.h: 100,000 parcels in 10
// blocks by default). Before the clock starts the plan is imported into a fresh store with the wizard's
// settings, then the first half or all of its parcels are added once more (add mode, parcels alone). Each
// of the three runs in a child process of its own. Counters:
//   keys                the plan's parcels; duplicate_keys_half the parcels of the half
//   none_s, half_s, all_s  the second import's seconds over no, half and all keys with a duplicate row
//   none_cpu_s, half_cpu_s, all_cpu_s  the processor time the import took meanwhile, all its threads
//                       (on a busy machine steadier than the seconds)
//   added_ratio, added_cpu_ratio  (all - none) / (half - none) of each: what twice the duplicates add
//                       against what the half adds, 2 when the import grows linearly with them
//
//   build/bench/ReimportOverDuplicatesBench --benchmark_filter=BM_ReimportOverDuplicateKeys
#include <sys/resource.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ImportStore.h"
#include "bench/PlanBench.h"
#include "formats/recognition/TalmirFile.h"

namespace {

enum TFigure : int { fgSeconds, fgCpuSeconds };

// The processor time this process took so far, every thread of it.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& aTime) {
    return static_cast<double>(aTime.tv_sec) + aTime.tv_usec / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct TReimport {
  double Seconds = 0, CpuSeconds = 0;
};

// Imports the plan at aPath, read while it is imported, into the store's map: with the wizard's settings
// (existing objects updated), or its parcels alone added.
void Import(TImportStore& aStore, const std::string& aPath, bool anUpdate) {
  TRef<TTalmirFile> file = RecognisedFile(aPath);
  TTalmirImporter importer(aStore.Host.App, aStore.Schema.Get());
  TAffineTransformation identity;
  TImportSettings& s = importer.ImportSettings();
  TImportStore::WizardSettings(s, identity);
  if (!anUpdate) {
    s.FImportCadastralBlocks = s.FImportRealtyObjects = s.FImportOMSPoints = s.FImportBounds =
        s.FImportZones = false;
    s.FUpdateExistsObjects = false;
  }
  importer.Clear();
  importer.ReadAndImportFile(*file, IDManager().ToGlobalId(aStore.Host.MapId));
  if (!importer.Errors().empty())
    throw std::runtime_error("the import listed errors, the first: " + importer.Errors().front());
}

// The second import of the plan over a store where its first aDuplicates parcels have a duplicate row;
// raises when the store does not end as the first import left it.
TReimport Reimport(TGeneratedPlan& aPlan, int64_t aDuplicates) {
  const TIsolatedCase run = TIsolatedCase::Run([&](double(&aFigures)[TIsolatedCase::kFigures]) {
    const TScratchDir dir("reimport-over-duplicates");
    const std::string storePath = dir.File("store.gpkg");
    TImportStore store(storePath);
    const auto count = [&] {
      return TPlainSqlite(storePath, SQLITE_OPEN_READONLY).Count("SELECT COUNT(*) FROM korvan_objects");
    };
    Import(store, aPlan.Path(), true);
    const int64_t first = count();
    if (aDuplicates > 0) {
      TPlanShape shape = aPlan.Shape();
      shape.FWrittenParcels = aDuplicates;
      const std::string part = dir.File("duplicates.xml");
      TPlanGenerator::Write(part, shape);
      Import(store, part, false);
    }
    const int64_t withDuplicates = count();
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    Import(store, aPlan.Path(), true);
    aFigures[fgSeconds] = SecondsSince(start);
    aFigures[fgCpuSeconds] = CpuSeconds() - cpu;
    const int64_t after = count();
    if (withDuplicates != first + aDuplicates || after != first)
      throw std::runtime_error("the first import left " + std::to_string(first) +
                               " objects, the duplicates made " + std::to_string(withDuplicates) +
                               ", the second import left " + std::to_string(after));
  });
  if (!run.Error.empty()) throw std::runtime_error(run.Error);
  return {run.Figures[fgSeconds], run.Figures[fgCpuSeconds]};
}

void BM_ReimportOverDuplicateKeys(benchmark::State& aState, TPlanSize aSize) {
  TGeneratedPlan& plan = TGeneratedPlan::Get(aSize);
  const int64_t keys = plan.Shape().FParcels;
  TReimport none, half, all;
  try {
    for (auto _ : aState) {
      none = Reimport(plan, 0);
      half = Reimport(plan, keys / 2);
      all = Reimport(plan, keys);
      aState.SetIterationTime(all.Seconds);
    }
  } catch (const std::exception& e) {
    aState.SkipWithError(e.what());
    return;
  }
  aState.counters["keys"] = static_cast<double>(keys);
  aState.counters["duplicate_keys_half"] = static_cast<double>(keys / 2);
  aState.counters["none_s"] = none.Seconds;
  aState.counters["half_s"] = half.Seconds;
  aState.counters["all_s"] = all.Seconds;
  aState.counters["added_ratio"] = (all.Seconds - none.Seconds) / (half.Seconds - none.Seconds);
  aState.counters["none_cpu_s"] = none.CpuSeconds;
  aState.counters["half_cpu_s"] = half.CpuSeconds;
  aState.counters["all_cpu_s"] = all.CpuSeconds;
  aState.counters["added_cpu_ratio"] =
      (all.CpuSeconds - none.CpuSeconds) / (half.CpuSeconds - none.CpuSeconds);
}

} // namespace

QEL_PLAN_CASE(BM_ReimportOverDuplicateKeys, psSmallParcels, 1);

int main(int argc, char** argv) {
  return RunBenchmarksFailingOnError(argc, argv);
}
