// One parcel of very many vertices imported as the wizard imports a plan (read while it is imported) into a
// fresh stand-in host database, each import in a child process of its own so that its peak resident memory
// is its own. BM_HugeParcel/1 imports a parcel of QEL_BENCH_HUGE_VERTICES vertices (default 2,500,000),
// BM_HugeParcel/2 one of twice as many. Each is set against the same import of a parcel of 1,000 vertices
// made right before it, which carries the fixed cost (the host, the module's tables, the reading threads):
//   cpu_s               the child's processor time, all its threads
//   peak_MiB            the child's peak resident memory
//   bytes_per_vertex    (peak - the small parcel's peak) / (vertices - 1,000)
//   cpu_us_per_vertex   (cpu - the small parcel's cpu) / (vertices - 1,000): a cost linear in the
//                       vertices gives the same figure at both sizes
#include <sys/resource.h>

#include <string>

#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "bench/ImportStore.h"
#include "bench/PlanGenerator.h"
#include "formats/recognition/TalmirFile.h"
#include "platform/host/HostMemory.h"

namespace {

constexpr int kSmallVertices = 1000;

enum TFigure : int { fgSeconds, fgCpuSeconds };

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Writes a plan of one block and one parcel of aVertices vertices, then imports it in a child process.
TIsolatedCase ImportOneParcel(const TScratchDir& aDir, int aVertices) {
  const std::string path = aDir.File("plan-" + std::to_string(aVertices) + ".xml");
  TPlanGenerator::Write(path, {false, 1, 1, aVertices});
  TIsolatedCase run = TIsolatedCase::Run([&](double(&aFigures)[TIsolatedCase::kFigures]) {
    // As the host program starts.
    KeepLargeBlocksMapped();
    const std::string storePath = aDir.File("store-" + std::to_string(aVertices) + ".gpkg");
    TImportStore store(storePath);
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    TRef<TTalmirFile> file = RecognisedFile(path);
    TTalmirImporter importer(store.Host.App, store.Schema.Get());
    TAffineTransformation identity;
    TImportStore::WizardSettings(importer.ImportSettings(), identity);
    importer.ReadAndImportFile(*file, IDManager().ToGlobalId(store.Host.MapId));
    const std::vector<std::string>& errors = importer.Errors();
    aFigures[fgSeconds] = SecondsSince(start);
    aFigures[fgCpuSeconds] = CpuSeconds() - cpu;
    if (!errors.empty()) throw std::runtime_error("the import listed errors, the first: " + errors.front());
    const int64_t objects =
        TPlainSqlite(storePath, SQLITE_OPEN_READONLY).Count("SELECT COUNT(*) FROM korvan_objects");
    if (objects < 2) throw std::runtime_error("the import wrote " + std::to_string(objects) + " objects");
  });
  std::remove(path.c_str());
  return run;
}

void BM_HugeParcel(benchmark::State& aState) {
  const int vertices = static_cast<int>(EnvNumber("QEL_BENCH_HUGE_VERTICES", 2500000) * aState.range(0));
  const TScratchDir dir("huge-parcel");
  TIsolatedCase small, huge;
  for (auto _ : aState) {
    small = ImportOneParcel(dir, kSmallVertices);
    huge = ImportOneParcel(dir, vertices);
    if (!small.Error.empty() || !huge.Error.empty()) {
      aState.SkipWithError((small.Error + huge.Error).c_str());
      return;
    }
    aState.SetIterationTime(huge.Figures[fgSeconds]);
  }
  const double extra = vertices - kSmallVertices;
  aState.counters["vertices"] = vertices;
  aState.counters["cpu_s"] = huge.Figures[fgCpuSeconds];
  aState.counters["peak_MiB"] = static_cast<double>(huge.PeakRssBytes) / (1024 * 1024);
  aState.counters["bytes_per_vertex"] = static_cast<double>(huge.PeakRssBytes - small.PeakRssBytes) / extra;
  aState.counters["cpu_us_per_vertex"] = (huge.Figures[fgCpuSeconds] - small.Figures[fgCpuSeconds]) / extra * 1e6;
}

} // namespace

BENCHMARK(BM_HugeParcel)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) { return RunBenchmarksFailingOnError(argc, argv); }
