// Loading a plan of a territory with Scan against a bare libxml2 text-reader pass over the same file,
// and the memory the loaded model takes against the file size. The plans are generated into a
// temporary folder: QEL_BENCH_PLAN_PARCELS parcels (default 40000, about 280 MB for version 10) of
// QEL_BENCH_PLAN_VERTICES vertices (default 40) in QEL_BENCH_PLAN_BLOCKS blocks (default 8).
// "PlanLoadBench --write-plan PATH [--unified] [--blocks N] [--parcels N] [--vertices N]" only writes a
// plan.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <libxml/xmlreader.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/PlanGenerator.h"
#include "formats/documents/EKptFile.h"
#include "formats/documents/KPTFile.h"

namespace {

namespace fs = std::filesystem;

int64_t EnvNumber(const char* aName, int64_t aDefault) {
  const char* text = std::getenv(aName);
  return text ? std::max<int64_t>(std::atoll(text), 1) : aDefault;
}

TPlanShape ShapeFromEnvironment(bool aUnified) {
  TPlanShape shape;
  shape.FUnified = aUnified;
  shape.FParcels = EnvNumber("QEL_BENCH_PLAN_PARCELS", 40000);
  shape.FVertices = static_cast<int>(EnvNumber("QEL_BENCH_PLAN_VERTICES", 40));
  shape.FBlocks = static_cast<int>(EnvNumber("QEL_BENCH_PLAN_BLOCKS", 8));
  return shape;
}

// One generated plan, removed when the program ends.
class TPlan {
public:
  explicit TPlan(bool aUnified) : FShape(ShapeFromEnvironment(aUnified)) {
    FDir = fs::temp_directory_path() / ("qel-plan-bench-" + std::to_string(getpid()) + (aUnified ? "-u" : "-k"));
    fs::create_directories(FDir);
    FPath = (FDir / "plan.xml").string();
    FBytes = TPlanGenerator::Write(FPath, FShape);
  }
  ~TPlan() {
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }
  const std::string& Path() const { return FPath; }
  int64_t Bytes() const { return FBytes; }
  const TPlanShape& Shape() const { return FShape; }

  // The best time of a bare text-reader pass, measured on first use.
  double BareSeconds() {
    if (FBareSeconds == 0)
      for (int i = 0; i < 2; ++i) {
        const double seconds = BarePass();
        FBareSeconds = FBareSeconds > 0 ? std::min(FBareSeconds, seconds) : seconds;
      }
    return FBareSeconds;
  }

  double BarePass() const {
    const auto start = std::chrono::steady_clock::now();
    xmlTextReaderPtr reader = xmlReaderForFile(FPath.c_str(), nullptr, XML_PARSE_NONET);
    int64_t nodes = 0;
    while (xmlTextReaderRead(reader) == 1) nodes += xmlTextReaderNodeType(reader) != 0;
    xmlFreeTextReader(reader);
    benchmark::DoNotOptimize(nodes);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

private:
  TPlanShape FShape;
  fs::path FDir;
  std::string FPath;
  int64_t FBytes = 0;
  double FBareSeconds = 0;
};

TPlan& Plan(bool aUnified) {
  static TPlan kpt(false);
  if (!aUnified) return kpt;
  static TPlan unified(true);
  return unified;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

int64_t PeakRssBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<int64_t>(usage.ru_maxrss) * 1024;
}

void BM_BareTextReaderPass(benchmark::State& aState) {
  TPlan& plan = Plan(false);
  for (auto _ : aState) benchmark::DoNotOptimize(plan.BarePass());
  aState.SetBytesProcessed(aState.iterations() * plan.Bytes());
  aState.counters["file_MB"] = static_cast<double>(plan.Bytes()) / (1024 * 1024);
}

// aRecognised: the file object has been through ScanFileInfo (untimed), as a caller that keeps the
// object of its file list would do; Scan then loads without the header pass of recognition.
template <class TFile> void ScanPlan(benchmark::State& aState, bool aUnified, bool aRecognised) {
  TPlan& plan = Plan(aUnified);
  const double bare = plan.BareSeconds();
  double best = 0;
  size_t modelBytes = 0;
  int64_t parcels = 0;
  for (auto _ : aState) {
    TRef<TFile> file = MakeRef<TFile>(plan.Path());
    if (aRecognised) file->ScanFileInfo();
    const size_t heapBefore = HeapInUse();
    const auto start = std::chrono::steady_clock::now();
    file->Scan();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = best > 0 ? std::min(best, seconds) : seconds;
    modelBytes = HeapInUse() - heapBefore;
    parcels = 0;
    for (int32_t b = 0; b < file->FCadastralBlocks.Count(); ++b)
      parcels += file->FCadastralBlocks.Items(b)->FParcels.Count();
    if (parcels != plan.Shape().FParcels) aState.SkipWithError("parcels missing");
  }
  aState.SetBytesProcessed(aState.iterations() * plan.Bytes());
  aState.counters["file_MB"] = static_cast<double>(plan.Bytes()) / (1024 * 1024);
  aState.counters["parcels"] = static_cast<double>(parcels);
  aState.counters["time_vs_bare"] = best / bare;                                   // target <= 1.5
  aState.counters["model_vs_file"] = static_cast<double>(modelBytes) / plan.Bytes(); // target <= 1.0
  aState.counters["peak_rss_vs_file"] = static_cast<double>(PeakRssBytes()) / plan.Bytes();
}

void BM_ScanKpt10(benchmark::State& aState) { ScanPlan<TKptFile>(aState, false, false); }
void BM_ScanRecognisedKpt10(benchmark::State& aState) { ScanPlan<TKptFile>(aState, false, true); }
void BM_ScanEKpt01(benchmark::State& aState) { ScanPlan<TEKptFile>(aState, true, false); }

BENCHMARK(BM_BareTextReaderPass)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ScanKpt10)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ScanRecognisedKpt10)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ScanEKpt01)->Unit(benchmark::kMillisecond)->Iterations(1);

int WritePlan(int argc, char** argv) {
  TPlanShape shape;
  std::string path = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--unified")
      shape.FUnified = true;
    else if (i + 1 < argc && option == "--blocks")
      shape.FBlocks = std::max(std::atoi(argv[++i]), 1);
    else if (i + 1 < argc && option == "--parcels")
      shape.FParcels = std::max<int64_t>(std::atoll(argv[++i]), 1);
    else if (i + 1 < argc && option == "--vertices")
      shape.FVertices = std::max(std::atoi(argv[++i]), 3);
    else {
      std::cerr << "unknown option " << option << "\n";
      return 2;
    }
  }
  std::cout << TPlanGenerator::Write(path, shape) << " bytes written to " << path << "\n";
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--write-plan") == 0) return WritePlan(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
