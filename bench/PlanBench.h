#pragma once
// The two plans the plan benchmarks measure, generated on first use into a scratch folder that goes
// when the program ends, and the floors of reading each.
//
// The large plan: QEL_BENCH_PLAN_PARCELS parcels (default 40000) of QEL_BENCH_PLAN_VERTICES vertices
// (default 40) in QEL_BENCH_PLAN_BLOCKS blocks (default 20), about 284 MB in version 10. The plan of
// small parcels: QEL_BENCH_PLAN_SMALL_PARCELS (default 100000) of QEL_BENCH_PLAN_SMALL_VERTICES (default
// 4) in QEL_BENCH_PLAN_SMALL_BLOCKS (default 10), about 164 MB.

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "bench/PlanGenerator.h"

enum TPlanSize : int { psLarge, psSmallParcels, psCount };

class TGeneratedPlan {
public:
  // The plan of that size, version 10 or the unified-register form.
  static TGeneratedPlan& Get(TPlanSize aSize, bool aUnified = false) {
    static std::unique_ptr<TGeneratedPlan> plans[psCount][2];
    std::unique_ptr<TGeneratedPlan>& plan = plans[aSize][aUnified];
    if (!plan) plan.reset(new TGeneratedPlan(aSize, aUnified));
    return *plan;
  }

  const std::string& Path() const { return FPath; }
  int64_t Bytes() const { return FBytes; }
  const TPlanShape& Shape() const { return FShape; }
  // The floors of reading the plan: three passes of each kind on first use, and one more of each
  // whenever a case asks, so that a case's ratio also has a floor measured next to it.
  TXmlFloors& Floors() {
    if (FFloors.SaxSeconds == 0) FFloors.Measure(FPath, 3);
    return FFloors;
  }
  const TXmlFloors& FloorsNow() {
    Floors().Measure(FPath, 1);
    return FFloors;
  }

  // The plan's size and floors as counters of aState.
  void Report(benchmark::State& aState) {
    aState.counters["file_MiB"] = static_cast<double>(FBytes) / (1024 * 1024);
    aState.counters["sax_s"] = Floors().SaxSeconds;
    aState.counters["text_reader_s"] = Floors().TextReaderSeconds;
  }

private:
  TGeneratedPlan(TPlanSize aSize, bool aUnified)
      : FDir(std::string("plan-bench-") + (aSize == psLarge ? "large" : "small") + (aUnified ? "-u" : "-k")) {
    FShape.FUnified = aUnified;
    if (aSize == psLarge) {
      FShape.FParcels = EnvNumber("QEL_BENCH_PLAN_PARCELS", 40000);
      FShape.FVertices = static_cast<int>(EnvNumber("QEL_BENCH_PLAN_VERTICES", 40));
      FShape.FBlocks = static_cast<int>(EnvNumber("QEL_BENCH_PLAN_BLOCKS", 20));
    } else {
      FShape.FParcels = EnvNumber("QEL_BENCH_PLAN_SMALL_PARCELS", 100000);
      FShape.FVertices = static_cast<int>(EnvNumber("QEL_BENCH_PLAN_SMALL_VERTICES", 4));
      FShape.FBlocks = static_cast<int>(EnvNumber("QEL_BENCH_PLAN_SMALL_BLOCKS", 10));
    }
    FPath = FDir.File("plan.xml");
    FBytes = TPlanGenerator::Write(FPath, FShape);
  }

  TScratchDir FDir;
  TPlanShape FShape;
  std::string FPath;
  int64_t FBytes = 0;
  TXmlFloors FFloors;
};

// Runs aBody in a child process (TIsolatedCase) once per iteration; the iteration's time is the
// seconds the body put in its first figure. Returns the last run, with its error set on aState.
inline TIsolatedCase RunIsolatedIterations(benchmark::State& aState, const TIsolatedCase::TBody& aBody) {
  TIsolatedCase run;
  for (auto _ : aState) {
    run = TIsolatedCase::Run(aBody);
    if (!run.Error.empty()) {
      aState.SkipWithError(run.Error.c_str());
      break;
    }
    aState.SetIterationTime(run.Figures[0]);
  }
  return run;
}

// One case of a plan benchmark: aFunction (State, TPlanSize) on the plan of aSize, timed by the seconds
// each iteration reports, aIterations times.
#define QEL_PLAN_CASE(aFunction, aSize, aIterations)                                                         \
  BENCHMARK_CAPTURE(aFunction, aSize, aSize)                                                                 \
      ->Unit(benchmark::kMillisecond)                                                                        \
      ->UseManualTime()                                                                                      \
      ->Iterations(aIterations)
