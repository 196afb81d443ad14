// The import of a plan through the transformation of the files' system into the database's, as the
// wizard's method "По параметрам СК" and the import command's --source-system make it: UTM zone 37N into
// UTM zone 38N, over the real bridge library. Against it, the same import through the identity. Each
// import runs as the wizard's settings give it into a fresh store, in a child process of its own; the
// cases alternate, so that both meet the machine alike. The generated plan's parcels lie at X 400 to 460
// km, Y 1200 km and on: read with X the easting (/inside) they lie in zone 37's area of use, whose points
// the bridge takes as they transform; read with X the northing, as the agency's X is (/outside), they lie
// 6° east of the zone's meridian, out of its area, where the bridge checks every point by transforming it
// back (as it does for a system without an area of use).
//
//   BM_TransformedImport/inside, /outside
//                          QEL_BENCH_TRANSFORM_PARCELS parcels (default 100000) of 4 vertices in 10 blocks,
//                          QEL_BENCH_TRANSFORM_RUNS imports each way (default 3). Counters: transformed_s
//                          and identity_s (the fastest import each way: recognised, read while imported and
//                          written), transformed_vs_identity (the first ÷ the second), transform_share (what
//                          the transformation adds ÷ the transformed import), the same of the processor
//                          time of the import's process, all its threads (..._cpu_s, cpu_...: steadier than
//                          the clock on a busy machine), vertices; points_s: the fastest pass of the same
//                          transformation over as many points as the plan has vertices, one by one as the
//                          import takes them (in the process of a transformed import, after it), and
//                          points_share: that ÷ transformed_s, the transformation's own share of the import
//
// QEL_BENCH_GDAL_FOLDER names another folder of the bridge library (one of another build, to set two
// against each other); by default it is the one of this build tree.
//
//   build/bench/TransformedImportBench
//   QEL_BENCH_TRANSFORM_PARCELS=200000 QEL_BENCH_TRANSFORM_RUNS=5 build/bench/TransformedImportBench
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "Libraries/CoordinateSystems/CoordinateSystemCatalogs.h"
#include "Libraries/CoordinateSystems/GDALCoordinateSystemProviders.h"
#include "bench/BenchSupport.h"
#include "bench/ImportStore.h"
#include "bench/PlanGenerator.h"

namespace {

std::string GdalFolder() {
  const char* folder = std::getenv("QEL_BENCH_GDAL_FOLDER");
  return folder && *folder ? folder : QEL_GDAL_FOLDER;
}

TCoordinateReferenceDef Def(const char* aCode, bool aSwitchXY) {
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum("EPSG", aCode);
  def.FSwitchXY = aSwitchXY;
  return def;
}

double ProcessCpuSeconds() {
  timespec time{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

struct TSeconds {
  double Clock = 0;
  double Cpu = 0;
  double Points = 0;
};

// The seconds of transforming aCount points where the plan's parcels lie, one by one.
double PointsSeconds(TParvekTransformation& aTransformation, int64_t aCount) {
  const auto start = std::chrono::steady_clock::now();
  double sum = 0;
  for (int64_t i = 0; i < aCount; ++i) {
    const TDPoint point = aTransformation.Transform(TDPoint{400000.0 + static_cast<double>(i % 1000) * 60.0,
                                                            1200000.0 + static_cast<double>(i / 1000 % 1000) * 60.0});
    sum += point.X;
  }
  benchmark::DoNotOptimize(sum);
  if (aTransformation.HasErrors()) throw std::runtime_error("a point did not transform: " + aTransformation.LastError());
  return SecondsSince(start);
}

// Imports the plan into a fresh store in a child process, through the transformation or the identity;
// the seconds of the import by the clock and of the process's processor time, or a failure.
TSeconds ImportSeconds(const std::string& aFolder, const std::string& aPlan, bool aTransformed, bool anInside,
                       int64_t aVertices) {
  const TIsolatedCase run = TIsolatedCase::Run([&](double(&aFigures)[TIsolatedCase::kFigures]) {
    const std::string storePath = aFolder + "/store.gpkg";
    std::filesystem::remove(storePath);
    TImportStore store(storePath);
    TRef<TGDALCoordinateSystemProvider> gdal = TGDALCoordinateSystemProvider::TryCreate(GdalFolder());
    if (!gdal) throw std::runtime_error("the bridge library is not found in " + GdalFolder());
    TCoordinateSystemCatalog catalog({gdal.Get()});
    catalog.SetConfigurator(MakeRef<TCoordinateSystemConfigurator>(GdalFolder() + "/no-lists").Get());
    catalog.Initialize();
    TCsTransformation transformation;
    transformation.Initialize(catalog, Def("32637", !anInside), Def("32638", false));
    TAffineTransformation identity;
    TTalmirImporter importer(store.Host.App, store.Schema.Get());
    TImportStore::WizardSettings(importer.ImportSettings(), identity);
    if (aTransformed) importer.ImportSettings().FTransformer = &transformation;
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ProcessCpuSeconds();
    TRef<TTalmirFile> file = RecognisedFile(aPlan);
    importer.Clear();
    importer.ReadAndImportFile(*file, std::string(kNewMapForEachFile));
    aFigures[0] = SecondsSince(start);
    aFigures[1] = ProcessCpuSeconds() - cpu;
    if (!importer.Errors().empty())
      throw std::runtime_error("the import listed errors, the first: " + importer.Errors().front());
    if (aTransformed && importer.TransformedShapes() == 0)
      throw std::runtime_error("the import transformed no shape");
    if (aTransformed) {
      aFigures[2] = 1e300;
      for (int pass = 0; pass < 3; ++pass) aFigures[2] = std::min(aFigures[2], PointsSeconds(transformation, aVertices));
    }
    std::filesystem::remove(storePath);
  });
  if (!run.Error.empty()) throw std::runtime_error(run.Error);
  return {run.Figures[0], run.Figures[1], run.Figures[2]};
}

void BM_TransformedImport(benchmark::State& aState, bool anInside) {
  const bool inside = anInside;
  const int64_t parcels = EnvNumber("QEL_BENCH_TRANSFORM_PARCELS", 100000);
  const int64_t runs = EnvNumber("QEL_BENCH_TRANSFORM_RUNS", 3);
  TPlanShape shape;
  shape.FBlocks = 10;
  shape.FParcels = parcels;
  shape.FVertices = 4;
  TSeconds transformed, identity;
  const auto fastest = [](TSeconds& aBest, const TSeconds& aRun) {
    aBest.Clock = std::min(aBest.Clock, aRun.Clock);
    aBest.Cpu = std::min(aBest.Cpu, aRun.Cpu);
    aBest.Points = std::min(aBest.Points, aRun.Points);
  };
  // Each parcel's ring and its closing repeat.
  const int64_t vertices = parcels * (shape.FVertices + 1);
  try {
    const TScratchDir dir("transformed-import");
    const std::string plan = dir.File("plan.xml");
    TPlanGenerator::Write(plan, shape);
    for (auto _ : aState) {
      transformed = identity = TSeconds{1e300, 1e300, 1e300};
      for (int64_t i = 0; i < runs; ++i) {
        fastest(identity, ImportSeconds(dir.File(""), plan, false, inside, vertices));
        fastest(transformed, ImportSeconds(dir.File(""), plan, true, inside, vertices));
      }
      aState.SetIterationTime(transformed.Clock);
    }
  } catch (const std::exception& e) {
    aState.SkipWithError(e.what());
    return;
  }
  aState.counters["transformed_s"] = transformed.Clock;
  aState.counters["identity_s"] = identity.Clock;
  aState.counters["transformed_vs_identity"] = transformed.Clock / identity.Clock;
  aState.counters["transform_share"] = (transformed.Clock - identity.Clock) / transformed.Clock;
  aState.counters["transformed_cpu_s"] = transformed.Cpu;
  aState.counters["identity_cpu_s"] = identity.Cpu;
  aState.counters["cpu_transformed_vs_identity"] = transformed.Cpu / identity.Cpu;
  aState.counters["cpu_transform_share"] = (transformed.Cpu - identity.Cpu) / transformed.Cpu;
  aState.counters["points_s"] = transformed.Points;
  aState.counters["points_share"] = transformed.Points / transformed.Clock;
  aState.counters["vertices"] = static_cast<double>(vertices);
}

} // namespace

int main(int argc, char** argv) {
  for (const bool inside : {true, false})
    benchmark::RegisterBenchmark(inside ? "BM_TransformedImport/inside" : "BM_TransformedImport/outside",
                                 [inside](benchmark::State& aState) { BM_TransformedImport(aState, inside); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
  return RunBenchmarksFailingOnError(argc, argv);
}
