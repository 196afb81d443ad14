// The area form of a shape with many rings (EncodeGpkgGeometry: rings checked for crossings and nested
// into polygons with holes), each case in a child process of its own so that its peak memory is its own:
//   BM_SquareHoles/N     an outer square holding N square holes in a grid (target: 100,000 within 1 s)
//   BM_NestedSquares/N   N squares one inside the next
//   BM_Comb/N            one comb-shaped ring of N teeth, taller than wide, so that the long edges of the
//                        teeth lie side by side along the whole height
//   BM_SingleRing/N      one ring of N vertices, the floor of the other cases per vertex
//   BM_SlantedComb/N     a comb of N teeth leaning so that every two long edges lie near each other: up
//                        to 1,000 teeth an area, from 3,000 on too many pairs, written as a line
//   BM_ImportParcelHoles one parcel of QEL_BENCH_PARCEL_HOLES holes (default 100,000) through the whole
//                        import as the wizard makes it (recognised, loaded, written to a fresh store)
// Counters: rings, area (1 when the shape was written as an area; a case fails on the other form), cpu_s
// (the case's processor time, less disturbed than its time on a busy machine) and peak_rss_MiB (the
// child's peak resident memory less what it had before the shape was encoded or the import began).
// QEL_BENCH_QUICK divides every size but the slanted comb's (which sits around the bound) by 100.

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/ImportStore.h"
#include "bench/PlanBench.h"
#include "formats/documents/KPTFile.h"
#include "platform/host/gpkg/GpkgGeometry.h"
#include "platform/host/gpkg/GpkgWkb.h"

namespace {

enum TFigure : int { fgSeconds, fgRssBefore, fgRings, fgArea, fgCpuSeconds };

int Size(int aFull) {
  return std::getenv("QEL_BENCH_QUICK") ? std::max(aFull / 100, 4) : aFull;
}

// The processor time this process has taken: on a busy machine, nearer to the work than the clock.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The resident memory of this process now.
double RssNow() {
  long pages = 0, resident = 0;
  if (std::FILE* file = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(file);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

THostPart Rectangle(double X1, double Y1, double X2, double Y2, bool aClockwise) {
  THostPart part;
  part.Closed = true;
  part.Vertices = {{X1, Y1, 0}, {X2, Y1, 0}, {X2, Y2, 0}, {X1, Y2, 0}};
  if (aClockwise) std::swap(part.Vertices[1], part.Vertices[3]);
  return part;
}

THostParts SquareHoles(int aHoles) {
  int grid = 1;
  while (grid * grid < aHoles)
    ++grid;
  THostParts parts;
  parts.reserve(static_cast<size_t>(aHoles) + 1);
  parts.push_back(Rectangle(0, 0, grid * 10.0 + 10, grid * 10.0 + 10, false));
  for (int k = 0; k < aHoles; ++k) {
    const double x = 10.0 + (k % grid) * 10.0, y = 10.0 + (k / grid) * 10.0;
    parts.push_back(Rectangle(x, y, x + 4, y + 4, true));
  }
  return parts;
}

THostParts NestedSquares(int aRings) {
  THostParts parts;
  parts.reserve(static_cast<size_t>(aRings));
  for (int k = 1; k <= aRings; ++k)
    parts.push_back(Rectangle(-k, -k, k, k, false));
  return parts;
}

// Teeth 1 wide, 1 apart and 40,000 long on a base 1 high.
THostParts Comb(int aTeeth) {
  THostPart ring;
  ring.Closed = true;
  auto& v = ring.Vertices;
  v.reserve(static_cast<size_t>(aTeeth) * 4 + 2);
  v.push_back({0, 0, 0});
  v.push_back({2.0 * aTeeth, 0, 0});
  for (int k = aTeeth - 1; k >= 0; --k) {
    const double x = 2.0 * k;
    v.push_back({x + 2, 1, 0});
    v.push_back({x + 2, 40001, 0});
    v.push_back({x + 1, 40001, 0});
    v.push_back({x + 1, 1, 0});
  }
  return {ring};
}

// Teeth 1 wide and 1 apart leaning so far (aTeeth * 4 across their 40,000 height) that the bounds of
// every two of their long edges overlap: the pairs to compare grow with the square of the teeth.
THostParts SlantedComb(int aTeeth) {
  THostPart ring;
  ring.Closed = true;
  auto& v = ring.Vertices;
  const double lean = aTeeth * 4.0;
  v.push_back({0, 0, 0});
  v.push_back({2.0 * aTeeth, 0, 0});
  for (int k = aTeeth - 1; k >= 0; --k) {
    const double x = 2.0 * k;
    v.push_back({x + 2, 1, 0});
    v.push_back({x + 2 + lean, 40001, 0});
    v.push_back({x + 1 + lean, 40001, 0});
    v.push_back({x + 1, 1, 0});
  }
  return {ring};
}

THostParts SingleRing(int aVertices) {
  THostPart ring;
  ring.Closed = true;
  ring.Vertices.reserve(static_cast<size_t>(aVertices));
  for (int i = 0; i < aVertices; ++i) {
    const double a = 2 * std::numbers::pi * i / aVertices;
    const double r = 1000 * (1 + 0.01 * std::sin(37 * a));
    ring.Vertices.push_back({r * std::cos(a), r * std::sin(a), 0});
  }
  return {ring};
}

bool WrittenAsArea(const std::string& aBlob) {
  uint32_t type = 0;
  std::memcpy(&type, aBlob.data() + 41, sizeof type);
  return type == wtPolygon || type == wtMultiPolygon || type == wtCurvePolygon || type == wtMultiSurface;
}

// The counters of a case run in a child; the case fails when the shape was not written in the form
// expected.
void Report(benchmark::State& aState, const TIsolatedCase& aRun, bool anArea) {
  if (!aRun.Error.empty()) return;
  aState.counters["rings"] = aRun.Figures[fgRings];
  aState.counters["area"] = aRun.Figures[fgArea];
  aState.counters["cpu_s"] = aRun.Figures[fgCpuSeconds];
  aState.counters["peak_rss_MiB"] =
      (static_cast<double>(aRun.PeakRssBytes) - aRun.Figures[fgRssBefore]) / (1024 * 1024);
  if (aRun.Figures[fgArea] != anArea) aState.SkipWithError("the shape was not written in the form expected");
}

template <class TMake> void RunShape(benchmark::State& aState, TMake aMake, bool anArea = true) {
  const TIsolatedCase run = RunIsolatedIterations(aState, [&](double(&aFigures)[TIsolatedCase::kFigures]) {
    const THostParts parts = aMake(static_cast<int>(aState.range(0)));
    aFigures[fgRssBefore] = RssNow();
    std::string blob;
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    EncodeGpkgGeometry(parts, 1, blob);
    aFigures[fgCpuSeconds] = CpuSeconds() - cpu;
    aFigures[fgSeconds] = SecondsSince(start);
    aFigures[fgRings] = static_cast<double>(parts.size());
    aFigures[fgArea] = WrittenAsArea(blob);
  });
  Report(aState, run, anArea);
}

void BM_SquareHoles(benchmark::State& aState) {
  RunShape(aState, SquareHoles);
}
void BM_NestedSquares(benchmark::State& aState) {
  RunShape(aState, NestedSquares);
}
void BM_Comb(benchmark::State& aState) {
  RunShape(aState, Comb);
}
void BM_SingleRing(benchmark::State& aState) {
  RunShape(aState, SingleRing);
}
// Up to 1,000 teeth the pairs are compared and the comb is an area; from 2,000 on they are too many.
void BM_SlantedComb(benchmark::State& aState) {
  RunShape(aState, SlantedComb, aState.range(0) <= 1000);
}

#define QEL_SHAPE_CASE(aFunction)                                                                            \
  BENCHMARK(aFunction)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)
QEL_SHAPE_CASE(BM_SquareHoles)
    ->Arg(Size(1000))
    ->Arg(Size(4000))
    ->Arg(Size(16000))
    ->Arg(Size(64000))
    ->Arg(Size(100000));
QEL_SHAPE_CASE(BM_NestedSquares)->Arg(Size(4000))->Arg(Size(16000));
QEL_SHAPE_CASE(BM_Comb)->Arg(Size(16000));
QEL_SHAPE_CASE(BM_SingleRing)->Arg(Size(1000000));
QEL_SHAPE_CASE(BM_SlantedComb)->Arg(1000)->Arg(3000)->Arg(8000);

// A plan of one block holding one parcel: an outer ring of 4 vertices around aHoles square holes.
void WriteParcelPlan(const std::string& aPath, int aHoles) {
  int grid = 1;
  while (grid * grid < aHoles)
    ++grid;
  std::string text;
  text.reserve(static_cast<size_t>(aHoles) * 900 + 4096);
  char number[64];
  const auto point = [&](double X, double Y) {
    std::snprintf(number, sizeof number, "%.2f\" Y=\"%.2f", X, Y);
    text += "<ns3:SpelementUnit TypeUnit=\"Точка\"><ns3:Ordinate X=\"";
    text += number;
    text += "\"/></ns3:SpelementUnit>\n";
  };
  const auto ring = [&](double X1, double Y1, double X2, double Y2) {
    text += "<ns3:SpatialElement>";
    point(X1, Y1);
    point(X2, Y1);
    point(X2, Y2);
    point(X1, Y2);
    point(X1, Y1);
    text += "</ns3:SpatialElement>\n";
  };
  text += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
          "<?xml-stylesheet type=\"text/xsl\" href=\"https://portal.talmir.ru/xsl/GKN/KPT/10/common.xsl\"?>\n"
          "<KPT xmlns=\"urn://x-artefacts-talmir-ru/outputs/kpt/10.0.1\" "
          "xmlns:ns3=\"urn://x-artefacts-talmir-ru/commons/complex-types/entity-spatial/2.0.1\">\n"
          "<CadastralBlocks>\n<CadastralBlock CadastralNumber=\"77:01:1000000\">\n<Parcels>\n"
          "<Parcel CadastralNumber=\"77:01:1000000:1\" State=\"06\"><Name>01</Name>"
          "<Category>003002000000</Category><Area><Area>1200</Area><Unit>055</Unit></Area>\n"
          "<EntitySpatial EntSys=\"ID0\">\n";
  const double x0 = 400000, y0 = 1200000;
  ring(x0, y0, x0 + grid * 10.0 + 10, y0 + grid * 10.0 + 10);
  for (int k = 0; k < aHoles; ++k) {
    const double x = x0 + 10.0 + (k % grid) * 10.0, y = y0 + 10.0 + (k / grid) * 10.0;
    ring(x, y, x + 4, y + 4);
  }
  text += "</EntitySpatial></Parcel>\n</Parcels>\n"
          "<CoordSystems><ns3:CoordSystem Name=\"МСК-77\" CsId=\"ID0\"/></CoordSystems>\n"
          "</CadastralBlock>\n</CadastralBlocks>\n</KPT>\n";
  std::FILE* file = std::fopen(aPath.c_str(), "wb");
  if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size())
    throw std::runtime_error("Cannot write " + aPath);
  std::fclose(file);
}

void BM_ImportParcelHoles(benchmark::State& aState) {
  const int holes = static_cast<int>(EnvNumber("QEL_BENCH_PARCEL_HOLES", Size(100000)));
  const TScratchDir dir("gpkg-areas-bench");
  const std::string plan = dir.File("plan.xml");
  WriteParcelPlan(plan, holes);
  const TIsolatedCase run = RunIsolatedIterations(aState, [&](double(&aFigures)[TIsolatedCase::kFigures]) {
    const std::string storePath = dir.File("store.gpkg");
    std::filesystem::remove(storePath);
    TImportStore store(storePath);
    aFigures[fgRssBefore] = RssNow();
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    TRef<TKptFile> file = MakeRef<TKptFile>(plan);
    file->ScanFileInfo();
    file->Scan();
    const std::vector<std::string> errors = store.ImportAsWizard(*file);
    aFigures[fgCpuSeconds] = CpuSeconds() - cpu;
    aFigures[fgSeconds] = SecondsSince(start);
    if (!errors.empty()) throw std::runtime_error("the import listed errors, the first: " + errors.front());
    // The parcel's shape, the largest of every layer, is in the GeoPackage column as a polygon with holes.
    TPlainSqlite db(storePath, SQLITE_OPEN_READONLY);
    std::vector<std::string> tables;
    sqlite3_stmt* statement = db.Prepare("SELECT table_name FROM gpkg_geometry_columns");
    while (sqlite3_step(statement) == SQLITE_ROW)
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    std::string blob;
    for (const std::string& table : tables) {
      statement = db.Prepare("SELECT geom FROM " + SqlName(table) + " ORDER BY length(geom) DESC LIMIT 1");
      if (sqlite3_step(statement) == SQLITE_ROW &&
          static_cast<size_t>(sqlite3_column_bytes(statement, 0)) > blob.size())
        blob.assign(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                    static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
      sqlite3_finalize(statement);
    }
    aFigures[fgArea] = blob.size() > 45 && WrittenAsArea(blob);
    aFigures[fgRings] = holes + 1;
  });
  Report(aState, run, true);
}
BENCHMARK(BM_ImportParcelHoles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
  return RunBenchmarksFailingOnError(argc, argv);
}
