// The whole import of a plan of a territory: recognised, loaded and imported with every object kind
// into a fresh stand-in host database, against the floor of reading it, a bare libxml2 SAX pass (push
// parser fed 64 KB blocks, a callback that only counts elements) over the same file in the same run,
// with a bare text-reader pass beside it; and the peak memory against the file size. Two plans
// (bench/PlanBench.h): a large one and one of many small parcels, each sized from the environment.
//
// Three ways of importing each plan:
//   BM_ImportKpt10          every kind, objects added (the settings as constructed otherwise)
//   BM_ImportKpt10Wizard    the settings a fresh wizard gives: existing objects updated, objects
//                           without coordinates left out, no captions (TImportStore::WizardSettings)
//   BM_ReimportKpt10Wizard  as the wizard, twice into one store: the second import is reported, every
//                           object found again with its values and shapes rewritten
// and the end-to-end runner (the host program's wizard driven headless, tests/apps/korvan-host) and the
// host program's import command (korvan-host --import) as whole processes on the plan of small parcels,
// when they are built:
//   BM_EndToEndRunner       the runner's process on the plan, less its process on a plan of one parcel
//                           (its fixed start: Qt, the host, the module's copy, the reference books)
//   BM_ImportCommand        the command's process on the plan, process start and a fresh database
//                           included, and on a plan of one parcel
// and the runner's whole process on each plan as the goals of the import are set, to be run with
// --benchmark_repetitions=5 (or more) for medians:
//   BM_RunnerProcess        the runner's process on the plan into a fresh database, the wizard's
//                           settings, process start included; its peak resident memory
//   BM_RunnerReimport       the runner's process on two copies of the plan into the project's map, the
//                           second found again in update mode, against its process on one copy
//
// The floors are the best passes the run made, one of each kind made next to every case. Each import
// runs in a child process of its own, so that the peak resident memory it reports is its own whatever
// ran before it in the program. The store is made before the clock starts. Counters:
//   load_vs_sax        recognise + load ÷ bare SAX pass
//   import_vs_sax      recognise + load + import ÷ bare SAX pass (targets: large plan <= 3.5, small
//                      parcels <= 8, in add mode and as the wizard)
//   write_vs_sax       import alone (the whole less recognise + load) ÷ bare SAX pass
//   import_vs_reader   recognise + load + import ÷ bare text-reader pass
//   peak_rss_vs_file   the child's peak resident memory ÷ file size (targets: large plan <= 1.0, small
//                      parcels <= 1.5)
//   vs_add             the wizard's whole import ÷ the mean of two add-mode imports of the same plan,
//                      made by the case right before and right after it (target <= 1.15)
//   vs_first           the second whole import ÷ the first, in one child (target <= 2.0)
//   runner_vs_wizard   the runner's time on the plan less its time on one parcel ÷ the whole import
//                      of the same plan as the wizard, made by this case right after the runner
//                      (target <= 1.3)
//   command_s          the command's whole process on the plan; command_one_parcel_s on one parcel;
//   command_vs_wizard  the first less the second ÷ the whole import as the wizard made right after it
//   process_vs_sax     the runner's whole process on the plan ÷ bare SAX pass (targets: small parcels
//                      <= 5, large plan <= 3); process_peak_MiB its peak resident memory
//   reimport_vs_first  the runner's second import of the plan in update mode ÷ its first, each less the
//                      process on one parcel (target <= 1.2)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/ImportStore.h"
#include "bench/PlanBench.h"
#include "formats/documents/KPTFile.h"

namespace {

enum TFigure : int { fgSeconds, fgLoadSeconds, fgObjects, fgFirstSeconds };

enum TImportCase : int { icAdd, icWizard, icReimport };

// Recognises, loads and imports the plan into the store; returns the whole import's seconds and puts the
// recognition and load's into aLoadSeconds.
double ImportPlan(TImportStore& aStore, const std::string& aPath, bool aWizard, double& aLoadSeconds) {
  const auto start = std::chrono::steady_clock::now();
  TRef<TKptFile> file = MakeRef<TKptFile>(aPath);
  file->ScanFileInfo();
  file->Scan();
  aLoadSeconds = SecondsSince(start);
  const std::vector<std::string> errors =
      aWizard ? aStore.ImportAsWizard(*file) : aStore.ImportEveryKind(*file);
  const double seconds = SecondsSince(start);
  if (!errors.empty()) throw std::runtime_error("the import listed errors, the first: " + errors.front());
  return seconds;
}

// The seconds of an add-mode import of the plan into a fresh store, in a child process; 0 when it failed.
double AddModeSeconds(const std::string& aPath) {
  const TIsolatedCase add = TIsolatedCase::Run([&](double(&aFigures)[TIsolatedCase::kFigures]) {
    const TScratchDir dir("plan-import-store");
    TImportStore store(dir.File("store.gpkg"));
    double load = 0;
    aFigures[fgSeconds] = ImportPlan(store, aPath, false, load);
  });
  return add.Error.empty() ? add.Figures[fgSeconds] : 0;
}

void RunImportCase(benchmark::State& aState, TPlanSize aSize, TImportCase aCase) {
  TGeneratedPlan& plan = TGeneratedPlan::Get(aSize);
  const TXmlFloors& floors = plan.FloorsNow();
  // Update mode is set against add-mode imports of the same plan right before and right after it: the
  // machine's speed drifts over a case, and the first of several imports is often the slowest.
  const double addBefore = aCase == icWizard ? AddModeSeconds(plan.Path()) : 0;
  const TIsolatedCase run = RunIsolatedIterations(aState, [&](double(&aFigures)[TIsolatedCase::kFigures]) {
    const TScratchDir dir("plan-import-store");
    const std::string storePath = dir.File("store.gpkg");
    TImportStore store(storePath);
    const auto count = [&] {
      return TPlainSqlite(storePath, SQLITE_OPEN_READONLY).Count("SELECT COUNT(*) FROM korvan_objects");
    };
    double load = 0;
    int64_t first = 0;
    if (aCase == icReimport) {
      aFigures[fgFirstSeconds] = ImportPlan(store, plan.Path(), true, load);
      first = count();
    }
    aFigures[fgSeconds] = ImportPlan(store, plan.Path(), aCase != icAdd, load);
    aFigures[fgLoadSeconds] = load;
    // Every parcel and block is an object of its own; the second import finds every one again.
    const int64_t objects = count();
    aFigures[fgObjects] = static_cast<double>(objects);
    if (objects < plan.Shape().FParcels + plan.Shape().FBlocks)
      throw std::runtime_error("the import wrote " + std::to_string(objects) + " objects for " +
                               std::to_string(plan.Shape().FParcels) + " parcels");
    if (aCase == icReimport && objects != first)
      throw std::runtime_error("the second import left " + std::to_string(objects) + " objects, the first " +
                               std::to_string(first));
  });
  if (!run.Error.empty()) return;
  plan.Report(aState);
  const double seconds = run.Figures[fgSeconds];
  aState.counters["objects"] = run.Figures[fgObjects];
  aState.counters["load_vs_sax"] = run.Figures[fgLoadSeconds] / floors.SaxSeconds;
  aState.counters["import_vs_sax"] = seconds / floors.SaxSeconds;
  aState.counters["write_vs_sax"] = (seconds - run.Figures[fgLoadSeconds]) / floors.SaxSeconds;
  aState.counters["import_vs_reader"] = seconds / floors.TextReaderSeconds;
  aState.counters["peak_rss_MiB"] = static_cast<double>(run.PeakRssBytes) / (1024 * 1024);
  aState.counters["peak_rss_vs_file"] =
      static_cast<double>(run.PeakRssBytes) / static_cast<double>(plan.Bytes());
  if (aCase == icWizard) {
    const double addAfter = AddModeSeconds(plan.Path());
    if (addBefore > 0 && addAfter > 0) aState.counters["vs_add"] = seconds / ((addBefore + addAfter) / 2);
  }
  if (aCase == icReimport) aState.counters["vs_first"] = seconds / run.Figures[fgFirstSeconds];
}

void BM_ImportKpt10(benchmark::State& aState, TPlanSize aSize) {
  RunImportCase(aState, aSize, icAdd);
}
void BM_ImportKpt10Wizard(benchmark::State& aState, TPlanSize aSize) {
  RunImportCase(aState, aSize, icWizard);
}
void BM_ReimportKpt10Wizard(benchmark::State& aState, TPlanSize aSize) {
  RunImportCase(aState, aSize, icReimport);
}

// The end-to-end runner: PARVEK_E2E_RUNNER, else the one of this build tree.
std::string RunnerPath() {
  if (const char* path = std::getenv("PARVEK_E2E_RUNNER")) return path;
  return QEL_E2E_RUNNER;
}

// The seconds of a child process that runs anExec (which replaces it by a program with its standard output
// into anOutput); raises naming aWhat when it fails or its output does not show a run that ended.
double ProcessSeconds(const std::string& anOutput, const std::string& aWhat, const std::function<void()>& anExec,
                      int64_t* aPeakRssBytes = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (!freopen(anOutput.c_str(), "w", stdout) || !freopen((anOutput + ".err").c_str(), "w", stderr)) _exit(126);
    anExec();
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const double seconds = SecondsSince(start);
  if (aPeakRssBytes) *aPeakRssBytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;
  std::ifstream in(anOutput);
  std::stringstream text;
  text << in.rdbuf();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      text.str().find("Процесс импорта завершен\n") == std::string::npos)
    throw std::runtime_error(aWhat + ", see " + anOutput);
  return seconds;
}

// The seconds the runner's process takes over a folder of plans, into the entry aMap of the wizard's map
// list (0: a new map for each file, 2: the project's map); its peak resident memory into aPeakRssBytes.
double RunnerSeconds(const std::string& aFolder, int aMap, int64_t* aPeakRssBytes) {
  return ProcessSeconds(
      aFolder + "/runner.txt", "the runner did not import " + aFolder,
      [&] {
        setenv("PARVEK_E2E_DIR", aFolder.c_str(), 1);
        setenv("PARVEK_E2E_MAP", std::to_string(aMap).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        unsetenv("PARVEK_E2E_KEEP");
        const std::string runner = RunnerPath();
        execl(runner.c_str(), runner.c_str(), "--gtest_filter=*Environment*", static_cast<char*>(nullptr));
      },
      aPeakRssBytes);
}

double RunnerSeconds(const std::string& aFolder) { return RunnerSeconds(aFolder, 0, nullptr); }

// The seconds of the host program (PARVEK_KORVAN_HOST, else the one of this build tree) with the module of
// this build tree (PARVEK_MODULE) importing the folder into a fresh database in it, process start included.
double CommandSeconds(const std::string& aFolder) {
  const char* host = std::getenv("PARVEK_KORVAN_HOST");
  const char* module = std::getenv("PARVEK_MODULE");
  const std::string hostPath = host ? host : QEL_KORVAN_HOST, modulePath = module ? module : QEL_PARVEK_MODULE;
  const std::string database = aFolder + "/import.gpkg";
  std::filesystem::remove(database);
  return ProcessSeconds(aFolder + "/command.txt", "the command did not import " + aFolder, [&] {
    setenv("KORVAN_REGISTRY", (aFolder + "/registry.txt").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (aFolder + "/config").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    execl(hostPath.c_str(), hostPath.c_str(), "--register", modulePath.c_str(), "--import", aFolder.c_str(), database.c_str(),
          static_cast<char*>(nullptr));
  });
}

// A folder named "one" in aDir holding a plan of one parcel of aPlan's vertices, for a program's fixed start.
std::string OneParcelFolder(const TScratchDir& aDir, const TGeneratedPlan& aPlan) {
  const std::string one = aDir.File("one");
  std::filesystem::create_directories(one);
  TPlanShape single;
  single.FBlocks = 1;
  single.FParcels = 1;
  single.FVertices = aPlan.Shape().FVertices;
  TPlanGenerator::Write(one + "/plan-of-one-parcel.xml", single);
  return one;
}

// A program's whole process over the plan and over a plan of one parcel (aSeconds of a folder holding
// the plan), beside the bench's own import of the plan as the wizard, made right after it so that both meet
// the machine alike. Counters aName_s, aName_one_parcel_s, wizard_s and aName_vs_wizard.
void RunProcessCase(benchmark::State& aState, TPlanSize aSize, const std::string& aName,
                    double (*aSeconds)(const std::string& aFolder)) {
  TGeneratedPlan& plan = TGeneratedPlan::Get(aSize);
  const TScratchDir dir("plan-" + aName);
  const std::string one = OneParcelFolder(dir, plan), whole = dir.File("whole");
  std::filesystem::create_directories(whole);
  std::filesystem::create_symlink(plan.Path(), whole + "/plan-of-small-parcels.xml");
  double fixed = 0, seconds = 0, wizard = 0;
  try {
    for (auto _ : aState) {
      fixed = aSeconds(one);
      seconds = aSeconds(whole);
      const TIsolatedCase run = TIsolatedCase::Run([&](double(&aFigures)[TIsolatedCase::kFigures]) {
        const TScratchDir store("plan-" + aName + "-store");
        TImportStore importStore(store.File("store.gpkg"));
        double load = 0;
        aFigures[fgSeconds] = ImportPlan(importStore, plan.Path(), true, load);
      });
      if (!run.Error.empty()) throw std::runtime_error(run.Error);
      wizard = run.Figures[fgSeconds];
      aState.SetIterationTime(seconds);
    }
  } catch (const std::exception& e) {
    aState.SkipWithError(e.what());
    return;
  }
  plan.Report(aState);
  aState.counters[aName + "_s"] = seconds;
  aState.counters[aName + "_one_parcel_s"] = fixed;
  aState.counters["wizard_s"] = wizard;
  aState.counters[aName + "_vs_wizard"] = (seconds - fixed) / wizard;
}

void BM_EndToEndRunner(benchmark::State& aState, TPlanSize aSize) { RunProcessCase(aState, aSize, "runner", &RunnerSeconds); }

void BM_ImportCommand(benchmark::State& aState, TPlanSize aSize) { RunProcessCase(aState, aSize, "command", &CommandSeconds); }

// A folder holding aCopies links to the plan.
std::string PlanFolder(const TScratchDir& aDir, const TGeneratedPlan& aPlan, const std::string& aName, int aCopies) {
  const std::string folder = aDir.File(aName);
  std::filesystem::create_directories(folder);
  for (int i = 1; i <= aCopies; ++i)
    std::filesystem::create_symlink(aPlan.Path(), folder + "/plan-" + std::to_string(i) + ".xml");
  return folder;
}

void BM_RunnerProcess(benchmark::State& aState, TPlanSize aSize) {
  TGeneratedPlan& plan = TGeneratedPlan::Get(aSize);
  const TScratchDir dir("plan-runner-process");
  const std::string folder = PlanFolder(dir, plan, "plan", 1);
  double seconds = 0, sax = 0;
  int64_t peak = 0;
  try {
    for (auto _ : aState) {
      // The floor is measured next to each run, so that both meet the machine alike.
      sax = plan.FloorsNow().SaxSeconds;
      seconds = RunnerSeconds(folder, 0, &peak);
      aState.SetIterationTime(seconds);
    }
  } catch (const std::exception& e) {
    aState.SkipWithError(e.what());
    return;
  }
  plan.Report(aState);
  aState.counters["process_vs_sax"] = seconds / sax;
  aState.counters["process_peak_MiB"] = static_cast<double>(peak) / (1024 * 1024);
  aState.counters["process_peak_vs_file"] = static_cast<double>(peak) / static_cast<double>(plan.Bytes());
}

void BM_RunnerReimport(benchmark::State& aState, TPlanSize aSize) {
  TGeneratedPlan& plan = TGeneratedPlan::Get(aSize);
  const TScratchDir dir("plan-runner-reimport");
  const std::string once = PlanFolder(dir, plan, "once", 1), twice = PlanFolder(dir, plan, "twice", 2);
  const std::string one = OneParcelFolder(dir, plan);
  constexpr int kProjectMap = 2;
  double fixed = 0, first = 0, both = 0;
  try {
    for (auto _ : aState) {
      fixed = RunnerSeconds(one, kProjectMap, nullptr);
      first = RunnerSeconds(once, kProjectMap, nullptr);
      both = RunnerSeconds(twice, kProjectMap, nullptr);
      aState.SetIterationTime(both - first);
    }
  } catch (const std::exception& e) {
    aState.SkipWithError(e.what());
    return;
  }
  plan.Report(aState);
  aState.counters["first_s"] = first - fixed;
  aState.counters["reimport_s"] = both - first;
  aState.counters["reimport_vs_first"] = (both - first) / (first - fixed);
}

} // namespace

QEL_PLAN_CASE(BM_ImportKpt10, psLarge, 1);
QEL_PLAN_CASE(BM_ImportKpt10, psSmallParcels, 1);
QEL_PLAN_CASE(BM_ImportKpt10Wizard, psLarge, 1);
QEL_PLAN_CASE(BM_ImportKpt10Wizard, psSmallParcels, 1);
QEL_PLAN_CASE(BM_ReimportKpt10Wizard, psLarge, 1);
QEL_PLAN_CASE(BM_ReimportKpt10Wizard, psSmallParcels, 1);

int main(int argc, char** argv) {
  // The runner is a test program: measured where the build made it.
  if (access(RunnerPath().c_str(), X_OK) == 0)
    benchmark::RegisterBenchmark("BM_EndToEndRunner/psSmallParcels", BM_EndToEndRunner, psSmallParcels)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
  if (access(RunnerPath().c_str(), X_OK) == 0)
    for (TPlanSize size : {psSmallParcels, psLarge}) {
      const std::string name = size == psLarge ? "/psLarge" : "/psSmallParcels";
      benchmark::RegisterBenchmark(("BM_RunnerProcess" + name).c_str(), BM_RunnerProcess, size)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(1);
      benchmark::RegisterBenchmark(("BM_RunnerReimport" + name).c_str(), BM_RunnerReimport, size)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(1);
    }
  if (access(QEL_KORVAN_HOST, X_OK) == 0)
    benchmark::RegisterBenchmark("BM_ImportCommand/psSmallParcels", BM_ImportCommand, psSmallParcels)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
  return RunBenchmarksFailingOnError(argc, argv);
}
