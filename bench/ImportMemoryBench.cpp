// The host program's import command (korvan-host --import, the wizard's settings into a fresh database,
// a whole process, as a user runs it) over plans of growing size: the peak resident memory of an import
// does not grow with the file. And parcels without coordinates against parcels with them, through the
// command and through the importer alone (the wizard's settings into a fresh store, in a child process),
// so that the importer's share and the run's log can be told apart.
//
// Each plan is written into a scratch folder just before its import and removed after it, so that a run
// holds one plan on disk at a time. The plans are written by the project's generator
// (bench/PlanGenerator.h), or, when QEL_BENCH_MEMORY_GENERATOR names the yardstick's script
// (gen_kpt10.py: OUT BLOCKS PARCELS_PER_BLOCK VERTICES), by that script through python3.
//
//   BM_CommandPeakOverSizes      plans of QEL_BENCH_MEMORY_BLOCKS blocks (a list, default "32,64,128") of
//                                QEL_BENCH_MEMORY_PARCELS parcels each (default 10000) of four vertices:
//                                0.5, 1 and 2 GB. Counters per plan: peak_MiB_<blocks> (target for the
//                                largest <= 150), seconds_<blocks>; spread (the largest peak ÷ the
//                                smallest, target <= 1.1) and
//                                bytes_per_parcel (what the peak grows by per parcel from the smallest
//                                plan to the largest)
//   BM_ParcelsWithoutCoordinates one block of QEL_BENCH_BARE_PARCELS parcels (default 600000) without
//                                coordinates against one of as many with four vertices. Counters:
//                                command_peak_MiB and command_s of each (bare_..., with_...), and the same
//                                of the importer alone (importer_...); bare_vs_with_* the bare plan's
//                                figure ÷ the other's (target <= 1)
//
//   build/bench/ImportMemoryBench --benchmark_filter=BM_CommandPeakOverSizes
//   QEL_BENCH_MEMORY_GENERATOR=PATH/gen_kpt10.py build/bench/ImportMemoryBench
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "bench/ImportStore.h"
#include "bench/PlanGenerator.h"

namespace {

// A list of positive numbers from the environment variable aName ("32,64,128"), else aDefault.
std::vector<int64_t> EnvNumbers(const char* aName, std::vector<int64_t> aDefault) {
  const char* text = std::getenv(aName);
  if (!text) return aDefault;
  std::vector<int64_t> numbers;
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');)
    if (const int64_t number = std::atoll(item.c_str()); number > 0) numbers.push_back(number);
  return numbers.empty() ? aDefault : numbers;
}

// Writes a plan of version 10 of aBlocks blocks of aParcels parcels each of aVertices vertices (0: no
// coordinates) to aPath.
void WritePlan(const std::string& aPath, int aBlocks, int64_t aParcels, int aVertices) {
  const char* script = std::getenv("QEL_BENCH_MEMORY_GENERATOR");
  if (script && aVertices > 0) {
    const std::string command = "python3 '" + std::string(script) + "' '" + aPath + "' " +
                                std::to_string(aBlocks) + " " + std::to_string(aParcels) + " " +
                                std::to_string(aVertices);
    if (std::system(command.c_str()) != 0) throw std::runtime_error("the generator failed: " + command);
    return;
  }
  TPlanShape shape;
  shape.FBlocks = aBlocks;
  shape.FParcels = aParcels * aBlocks;
  shape.FVertices = aVertices;
  TPlanGenerator::Write(aPath, shape);
}

struct TProcessRun {
  double Seconds = 0;
  int64_t PeakRssBytes = 0;
};

// The host program (PARVEK_KORVAN_HOST, else the one of this build tree) with the module of this build tree
// (PARVEK_MODULE) importing aPlan into a fresh database beside it, in a process of its own whose peak
// resident memory is its own; raises when the command does not say that the file was imported.
TProcessRun RunCommand(const std::string& aFolder, const std::string& aPlan) {
  const char* host = std::getenv("PARVEK_KORVAN_HOST");
  const char* module = std::getenv("PARVEK_MODULE");
  const std::string hostPath = host ? host : QEL_KORVAN_HOST,
                    modulePath = module ? module : QEL_PARVEK_MODULE;
  const std::string database = aFolder + "/import.gpkg", output = aFolder + "/command.txt";
  std::filesystem::remove(database);
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (!freopen((output + ".out").c_str(), "w", stdout) || !freopen(output.c_str(), "w", stderr)) _exit(126);
    setenv("KORVAN_REGISTRY", (aFolder + "/registry.txt").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (aFolder + "/config").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    execl(hostPath.c_str(), hostPath.c_str(), "--register", modulePath.c_str(), "--import", aPlan.c_str(),
          database.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  TProcessRun run{SecondsSince(start), static_cast<int64_t>(usage.ru_maxrss) * 1024};
  std::ifstream in(output);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(database);
  // The file's end line: imported, with the remark on objects left out for want of coordinates if any.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      !std::regex_search(text.str(), std::regex(": импортирован(; [^\n]*)? \\(объектов: ")))
    throw std::runtime_error("the command did not import " + aPlan + ", see " + output);
  return run;
}

// The importer alone importing aPlan as the wizard's settings and the command read it (while it is
// imported) into a fresh store, in a child process.
TProcessRun RunImporter(const std::string& aFolder, const std::string& aPlan) {
  const TIsolatedCase run = TIsolatedCase::Run([&](double(&aFigures)[TIsolatedCase::kFigures]) {
    const std::string storePath = aFolder + "/store.gpkg";
    std::filesystem::remove(storePath);
    TImportStore store(storePath);
    const auto start = std::chrono::steady_clock::now();
    TRef<TTalmirFile> file = RecognisedFile(aPlan);
    TTalmirImporter importer(store.Host.App, store.Schema.Get());
    TAffineTransformation identity;
    TImportStore::WizardSettings(importer.ImportSettings(), identity);
    importer.Clear();
    importer.ReadAndImportFile(*file, std::string(kNewMapForEachFile));
    aFigures[0] = SecondsSince(start);
    if (!importer.Errors().empty())
      throw std::runtime_error("the import listed errors: " + importer.Errors().front());
    std::filesystem::remove(storePath);
  });
  if (!run.Error.empty()) throw std::runtime_error(run.Error);
  return {run.Figures[0], run.PeakRssBytes};
}

double MiB(int64_t aBytes) {
  return static_cast<double>(aBytes) / (1024 * 1024);
}

void BM_CommandPeakOverSizes(benchmark::State& aState) {
  const std::vector<int64_t> sizes = EnvNumbers("QEL_BENCH_MEMORY_BLOCKS", {32, 64, 128});
  const int64_t parcels = EnvNumber("QEL_BENCH_MEMORY_PARCELS", 10000);
  std::vector<TProcessRun> runs(sizes.size());
  try {
    for (auto _ : aState) {
      const TScratchDir dir("import-memory");
      for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string plan = dir.File("plan.xml");
        WritePlan(plan, static_cast<int>(sizes[i]), parcels, 4);
        runs[i] = RunCommand(dir.File(""), plan);
        std::filesystem::remove(plan);
      }
      aState.SetIterationTime(runs.back().Seconds);
    }
  } catch (const std::exception& e) {
    aState.SkipWithError(e.what());
    return;
  }
  int64_t lowest = runs.front().PeakRssBytes, highest = lowest;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const std::string blocks = std::to_string(sizes[i]);
    aState.counters["peak_MiB_" + blocks] = MiB(runs[i].PeakRssBytes);
    aState.counters["seconds_" + blocks] = runs[i].Seconds;
    lowest = std::min(lowest, runs[i].PeakRssBytes);
    highest = std::max(highest, runs[i].PeakRssBytes);
  }
  aState.counters["spread"] = static_cast<double>(highest) / static_cast<double>(lowest);
  if (sizes.size() > 1)
    aState.counters["bytes_per_parcel"] =
        static_cast<double>(runs.back().PeakRssBytes - runs.front().PeakRssBytes) /
        static_cast<double>((sizes.back() - sizes.front()) * parcels);
}

void BM_ParcelsWithoutCoordinates(benchmark::State& aState) {
  const int64_t parcels = EnvNumber("QEL_BENCH_BARE_PARCELS", 600000);
  // bare and with: the command's and the importer's runs on each plan.
  TProcessRun command[2], importer[2];
  try {
    for (auto _ : aState) {
      const TScratchDir dir("parcels-without-coordinates");
      for (int bare = 0; bare < 2; ++bare) {
        const std::string plan = dir.File("plan.xml");
        WritePlan(plan, 1, parcels, bare ? 0 : 4);
        command[bare] = RunCommand(dir.File(""), plan);
        importer[bare] = RunImporter(dir.File(""), plan);
        std::filesystem::remove(plan);
      }
      aState.SetIterationTime(command[1].Seconds);
    }
  } catch (const std::exception& e) {
    aState.SkipWithError(e.what());
    return;
  }
  aState.counters["parcels"] = static_cast<double>(parcels);
  for (int bare = 0; bare < 2; ++bare) {
    const std::string kind = bare ? "bare_" : "with_";
    aState.counters[kind + "command_peak_MiB"] = MiB(command[bare].PeakRssBytes);
    aState.counters[kind + "command_s"] = command[bare].Seconds;
    aState.counters[kind + "importer_peak_MiB"] = MiB(importer[bare].PeakRssBytes);
    aState.counters[kind + "importer_s"] = importer[bare].Seconds;
  }
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  aState.counters["bare_vs_with_command_peak"] =
      ratio(static_cast<double>(command[1].PeakRssBytes), static_cast<double>(command[0].PeakRssBytes));
  aState.counters["bare_vs_with_command_s"] = ratio(command[1].Seconds, command[0].Seconds);
  aState.counters["bare_vs_with_importer_peak"] =
      ratio(static_cast<double>(importer[1].PeakRssBytes), static_cast<double>(importer[0].PeakRssBytes));
  aState.counters["bare_vs_with_importer_s"] = ratio(importer[1].Seconds, importer[0].Seconds);
}

} // namespace

int main(int argc, char** argv) {
  // Both need the host program and the module of this build tree.
  if (access(QEL_KORVAN_HOST, X_OK) == 0) {
    benchmark::RegisterBenchmark("BM_CommandPeakOverSizes", BM_CommandPeakOverSizes)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_ParcelsWithoutCoordinates", BM_ParcelsWithoutCoordinates)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
  }
  return RunBenchmarksFailingOnError(argc, argv);
}
