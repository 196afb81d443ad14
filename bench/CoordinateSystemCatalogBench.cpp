// Per-object transformation requests through the catalog over the real bridge library, as an import that
// prepares a transformer for every object asks for them: with the pair cache (the catalog's default) and
// with the base cache that builds every transformation anew. QEL_BENCH_CS_REQUESTS requests per
// iteration (default 10000).
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "Libraries/CoordinateSystems/CoordinateSystemCatalogs.h"
#include "Libraries/CoordinateSystems/GDALCoordinateSystemProviders.h"

namespace {

int Requests() {
  const char* value = std::getenv("QEL_BENCH_CS_REQUESTS");
  const int requests = value ? std::atoi(value) : 0;
  return requests > 0 ? requests : 10000;
}

TCoordinateReferenceDef Def(const char* aFormat, const char* aParameters, bool aSwitchXY) {
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum(aFormat, aParameters);
  def.FSwitchXY = aSwitchXY;
  return def;
}

void RunRequests(benchmark::State& aState, bool aCached, const TCoordinateReferenceDef& aSource,
                 const TCoordinateReferenceDef& aTarget, const TCSPoint& aPoint) {
  TRef<TGDALCoordinateSystemProvider> gdal = TGDALCoordinateSystemProvider::TryCreate(QEL_GDAL_FOLDER);
  if (!gdal) {
    aState.SkipWithError("bridge library not found");
    return;
  }
  TCoordinateSystemCatalog catalog({gdal.Get()});
  catalog.SetConfigurator(MakeRef<TCoordinateSystemConfigurator>(std::string(QEL_GDAL_FOLDER) + "/no-lists").Get());
  if (!aCached) catalog.SetTransformationCache(MakeRef<TCoordinateSystemTransformationCache>().Get());
  catalog.Initialize();
  const int requests = Requests();
  for (auto _ : aState) {
    for (int i = 0; i < requests; ++i) {
      TRef<TCoordinateTransformation> transformation;
      if (catalog.TryCreateTransformation(aSource, aTarget, transformation).Fail()) {
        aState.SkipWithError("transformation refused");
        return;
      }
      TCSPoint point = aPoint;
      benchmark::DoNotOptimize(transformation->TryTransformPoint(point));
    }
  }
  // the time of one iteration is the time of this many requests
  aState.counters["requests"] = requests;
}

const char* kStrip = "+proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=500000 +y_0=0 +datum=WGS84 +units=m +no_defs";

void BM_BridgeRequests(benchmark::State& aState) {
  RunRequests(aState, aState.range(0) != 0, Def("PROJ4", kStrip, false), Def("EPSG", "4326", true),
              {500000, 4984944.378, 0});
}

void BM_ZonedRequests(benchmark::State& aState) {
  const std::string zones = std::string(R"({"Zones":[{"Caption":"Strip 39","Format":"PROJ4","Parameters":")") +
                            kStrip + R"(","BBox":"0 0 1000000 9000000"}]})";
  RunRequests(aState, aState.range(0) != 0, Def("MSK", zones.c_str(), false), Def("EPSG", "4326", false),
              {500000, 4984944.378, 0});
}

} // namespace

BENCHMARK(BM_BridgeRequests)->ArgName("cached")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZonedRequests)->ArgName("cached")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
