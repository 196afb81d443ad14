// A generated plan of a territory recognised, loaded and imported with every object kind into a fresh
// stand-in host database, against a bare libxml2 text-reader pass over the same file; peak memory
// against the file size. Size as in PlanLoadBench: QEL_BENCH_PLAN_PARCELS parcels (default 40000, about
// 280 MB), QEL_BENCH_PLAN_VERTICES, QEL_BENCH_PLAN_BLOCKS. The module's data files are found through
// QEL_BENCH_DATA_DIR, else beside the source tree.
#include <sys/resource.h>
#include <unistd.h>

#include <libxml/xmlreader.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/PlanGenerator.h"
#include "formats/documents/KPTFile.h"
#include "import/IdManagers.h"
#include "import/RefBooksManager.h"
#include "import/TParvekSettings.h"
#include "import/TableStructure.h"
#include "import/TalmirImporter.h"
#include "tests/support/HostTestSupport.h"

namespace {

namespace fs = std::filesystem;

int64_t EnvNumber(const char* aName, int64_t aDefault) {
  const char* text = std::getenv(aName);
  return text ? std::max<int64_t>(std::atoll(text), 1) : aDefault;
}

std::string DataDir() {
  if (const char* dir = std::getenv("QEL_BENCH_DATA_DIR")) return std::string(dir) + "/";
  return std::string(QEL_DATA_DIR) + "/";
}

double Seconds(std::chrono::steady_clock::time_point aStart) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - aStart).count();
}

double BarePass(const std::string& aPath) {
  const auto start = std::chrono::steady_clock::now();
  xmlTextReaderPtr reader = xmlReaderForFile(aPath.c_str(), nullptr, XML_PARSE_NONET);
  int64_t nodes = 0;
  while (xmlTextReaderRead(reader) == 1)
    nodes += xmlTextReaderNodeType(reader) != 0;
  xmlFreeTextReader(reader);
  benchmark::DoNotOptimize(nodes);
  return Seconds(start);
}

int64_t PeakRssBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<int64_t>(usage.ru_maxrss) * 1024;
}

void BM_ImportKpt10(benchmark::State& aState) {
  TPlanShape shape;
  shape.FParcels = EnvNumber("QEL_BENCH_PLAN_PARCELS", 40000);
  shape.FVertices = static_cast<int>(EnvNumber("QEL_BENCH_PLAN_VERTICES", 40));
  shape.FBlocks = static_cast<int>(EnvNumber("QEL_BENCH_PLAN_BLOCKS", 8));
  const fs::path dir = fs::temp_directory_path() / ("qel-import-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string plan = (dir / "plan.xml").string();
  const int64_t bytes = TPlanGenerator::Write(plan, shape);
  const double bare = std::min(BarePass(plan), BarePass(plan));
  double load = 0, total = 0;
  for (auto _ : aState) {
    aState.PauseTiming();
    const std::string store = (dir / "store.gpkg").string();
    for (const char* suffix : {"", "-wal", "-shm"})
      fs::remove(store + suffix);
    TTestHost host = BuildTestHost(store);
    TRef<TTableStructure> schema = MakeRef<TTableStructure>(host.App.Get());
    schema->Load(DataDir() + "Parvek.cfg");
    TRef<TRefBooksManager> books = MakeRef<TRefBooksManager>(host.App.Get(), schema.Get());
    books->SetThisModulePath(DataDir());
    books->EnsureRefBooks();
    aState.ResumeTiming();

    const auto start = std::chrono::steady_clock::now();
    TRef<TKptFile> file = MakeRef<TKptFile>(plan);
    file->ScanFileInfo();
    file->Scan();
    load = Seconds(start);
    TTalmirImporter importer(host.App, schema.Get());
    TImportSettings& s = importer.ImportSettings();
    s.FImportCadastralBlocks = s.FImportRealtyObjects = s.FImportOMSPoints = s.FImportBounds =
        s.FImportZones = true;
    s.FImportParсels = s.FImportParсelsParts = true;
    importer.Clear();
    importer.ImportFile(*file, IDManager().ToGlobalId(host.MapId));
    total = Seconds(start);
  }
  aState.counters["file_MB"] = static_cast<double>(bytes) / (1024 * 1024);
  aState.counters["bare_s"] = bare;
  aState.counters["load_vs_bare"] = load / bare;                                     // target <= 1.5
  aState.counters["import_vs_bare"] = total / bare;                                  // target <= 3
  aState.counters["peak_rss_vs_file"] = static_cast<double>(PeakRssBytes()) / bytes; // target <= 1.0
  std::error_code ec;
  fs::remove_all(dir, ec);
}

} // namespace

BENCHMARK(BM_ImportKpt10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
