// The import of a plan through the transformation of the files' system into the database's, as the
// wizard's method "По параметрам СК" and the import command's --source-system make it: UTM zone 37N with
// X and Y exchanged (the agency's X is the northing) into UTM zone 38N, over the real bridge library.
// Against it, the same import through the identity. Each import runs as the wizard's settings give it
// into a fresh store, in a child process of its own; the cases alternate, so that both meet the machine
// alike.
//
//   BM_TransformedImport   QEL_BENCH_TRANSFORM_PARCELS parcels (default 100000) of 4 vertices in 10 blocks,
//                          QEL_BENCH_TRANSFORM_RUNS imports each way (default 3). Counters: transformed_s
//                          and identity_s (the fastest import each way: recognised, read while imported and
//                          written), transformed_vs_identity (the first ÷ the second), transform_share (what
//                          the transformation adds ÷ the transformed import), vertices
//
//   build/bench/TransformedImportBench
//   QEL_BENCH_TRANSFORM_PARCELS=200000 QEL_BENCH_TRANSFORM_RUNS=5 build/bench/TransformedImportBench
#include <algorithm>
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include "Libraries/CoordinateSystems/CoordinateSystemCatalogs.h"
#include "Libraries/CoordinateSystems/GDALCoordinateSystemProviders.h"
#include "bench/BenchSupport.h"
#include "bench/ImportStore.h"
#include "bench/PlanGenerator.h"

namespace {

TCoordinateReferenceDef Def(const char* aCode, bool aSwitchXY) {
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum("EPSG", aCode);
  def.FSwitchXY = aSwitchXY;
  return def;
}

// Imports the plan into a fresh store in a child process, through the transformation or the identity;
// the seconds of the import, or a failure.
double ImportSeconds(const std::string& aFolder, const std::string& aPlan, bool aTransformed) {
  const TIsolatedCase run = TIsolatedCase::Run([&](double(&aFigures)[TIsolatedCase::kFigures]) {
    const std::string storePath = aFolder + "/store.gpkg";
    std::filesystem::remove(storePath);
    TImportStore store(storePath);
    TRef<TGDALCoordinateSystemProvider> gdal = TGDALCoordinateSystemProvider::TryCreate(QEL_GDAL_FOLDER);
    if (!gdal) throw std::runtime_error("the bridge library is not found in " QEL_GDAL_FOLDER);
    TCoordinateSystemCatalog catalog({gdal.Get()});
    catalog.SetConfigurator(
        MakeRef<TCoordinateSystemConfigurator>(std::string(QEL_GDAL_FOLDER) + "/no-lists").Get());
    catalog.Initialize();
    TCsTransformation transformation;
    transformation.Initialize(catalog, Def("32637", true), Def("32638", false));
    TAffineTransformation identity;
    TTalmirImporter importer(store.Host.App, store.Schema.Get());
    TImportStore::WizardSettings(importer.ImportSettings(), identity);
    if (aTransformed) importer.ImportSettings().FTransformer = &transformation;
    const auto start = std::chrono::steady_clock::now();
    TRef<TTalmirFile> file = RecognisedFile(aPlan);
    importer.Clear();
    importer.ReadAndImportFile(*file, std::string(kNewMapForEachFile));
    aFigures[0] = SecondsSince(start);
    if (!importer.Errors().empty())
      throw std::runtime_error("the import listed errors, the first: " + importer.Errors().front());
    if (aTransformed && importer.TransformedShapes() == 0)
      throw std::runtime_error("the import transformed no shape");
    std::filesystem::remove(storePath);
  });
  if (!run.Error.empty()) throw std::runtime_error(run.Error);
  return run.Figures[0];
}

void BM_TransformedImport(benchmark::State& aState) {
  const int64_t parcels = EnvNumber("QEL_BENCH_TRANSFORM_PARCELS", 100000);
  const int64_t runs = EnvNumber("QEL_BENCH_TRANSFORM_RUNS", 3);
  TPlanShape shape;
  shape.FBlocks = 10;
  shape.FParcels = parcels;
  shape.FVertices = 4;
  double transformed = 0, identity = 0;
  try {
    const TScratchDir dir("transformed-import");
    const std::string plan = dir.File("plan.xml");
    TPlanGenerator::Write(plan, shape);
    for (auto _ : aState) {
      transformed = identity = 1e300;
      for (int64_t i = 0; i < runs; ++i) {
        identity = std::min(identity, ImportSeconds(dir.File(""), plan, false));
        transformed = std::min(transformed, ImportSeconds(dir.File(""), plan, true));
      }
      aState.SetIterationTime(transformed);
    }
  } catch (const std::exception& e) {
    aState.SkipWithError(e.what());
    return;
  }
  aState.counters["transformed_s"] = transformed;
  aState.counters["identity_s"] = identity;
  aState.counters["transformed_vs_identity"] = transformed / identity;
  aState.counters["transform_share"] = (transformed - identity) / transformed;
  // Each parcel's ring and its closing repeat.
  aState.counters["vertices"] = static_cast<double>(parcels * (shape.FVertices + 1));
}

} // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("BM_TransformedImport", BM_TransformedImport)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1);
  return RunBenchmarksFailingOnError(argc, argv);
}
