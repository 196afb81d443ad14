// The wizard's log window: what its rich edit costs for the lines of one list (a plan's numbers of
// objects without coordinates), added one by one as a run adds them, and painted once, offscreen.
// Reported per list size: the seconds, the heap the window holds afterwards ("heap_MB", the kept list's
// own lines included, some 40 bytes a line) and the growth of the resident memory ("rss_MB").
// QEL_BENCH_QUICK divides the sizes by 100.
//
//   QT_QPA_PLATFORM=offscreen build/bench/WizardLogBench --benchmark_filter=BM_LogWindow

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QTextBrowser>
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "shell/wizard/ImportForms.h"

namespace {

// The resident memory of this process now.
int64_t CurrentRssBytes() {
  long pages = 0, resident = 0;
  if (std::FILE* file = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(file);
  }
  return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

int64_t Scaled(int64_t aLines) { return std::getenv("QEL_BENCH_QUICK") ? aLines / 100 : aLines; }

void BM_LogWindow(benchmark::State& aState) {
  const int64_t lines = Scaled(aState.range(0));
  double heap = 0, rss = 0;
  for (auto _ : aState) {
    aState.PauseTiming();
    TImportForm form;
    form.show();
    QApplication::processEvents();
    const size_t heapBefore = HeapInUse();
    const int64_t rssBefore = CurrentRssBytes();
    aState.ResumeTiming();
    for (int64_t i = 0; i < lines; ++i) form.AddLogLine("77:01:1000000:" + std::to_string(i + 1), llkWarning, "\t");
    QApplication::processEvents();
    aState.PauseTiming();
    if (form.Warnings().size() != static_cast<size_t>(lines) || form.LogRichEdit->document()->blockCount() < lines)
      aState.SkipWithError("the window does not hold every line");
    heap = static_cast<double>(HeapInUse() - heapBefore) / (1 << 20);
    rss = static_cast<double>(CurrentRssBytes() - rssBefore) / (1 << 20);
    aState.ResumeTiming();
  }
  aState.counters["lines"] = static_cast<double>(lines);
  aState.counters["heap_MB"] = heap;
  aState.counters["rss_MB"] = rss;
}

} // namespace

BENCHMARK(BM_LogWindow)->ArgName("lines")->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  return RunBenchmarksFailingOnError(argc, argv);
}
