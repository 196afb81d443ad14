// Hole detection and the label point. BM_LabelPoints computes ContourMassCenter for
// QEL_BENCH_LABEL_CONTOURS contours (default 50,000) of two or three parts: a square with a square or
// circle hole, a circle with a square hole, or two disjoint squares with a hole in one; circles are
// rings of two vertices, so a third of the contours go through the vertical-line fallback.
// BM_RingHoles detects the holes of one ring of QEL_BENCH_RING_VERTICES vertices (default 100,000)
// holding QEL_BENCH_RING_HOLES holes (default 1,000), squares and two-vertex circles alternating, through
// the entry point (matrix, then the fallback), and through each engine alone.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "Libraries/QelLib/geometry/Contours.AdjanceMatrix.h"
#include "Libraries/QelLib/geometry/Contours.Helper.h"
#include "Libraries/QelLib/geometry/Contours.h"
#include "Libraries/QelLib/geometry/HoleCalculators.QTree.h"

namespace {

int EnvCount(const char* aName, int aDefault) {
  const char* text = std::getenv(aName);
  const int count = text ? std::atoi(text) : 0;
  return count > 0 ? count : aDefault;
}

void AddSquare(TContour& aContour, double X1, double Y1, double X2, double Y2) {
  TContourPart* part = aContour.Add();
  part->AddVertex(X1, Y1, 0);
  part->AddVertex(X2, Y1, 0);
  part->AddVertex(X2, Y2, 0);
  part->AddVertex(X1, Y2, 0);
  part->SetClosed(true);
}

void AddCircle(TContour& aContour, double X, double Y, double R) {
  TContourPart* part = aContour.Add();
  part->AddVertex(X + R, Y, 1);
  part->AddVertex(X - R, Y, 1);
  part->SetClosed(true);
}

std::vector<TRef<TContour>> SmallContours(int aCount) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> offset(0, 1e5);
  std::vector<TRef<TContour>> result;
  result.reserve(static_cast<size_t>(aCount));
  for (int i = 0; i < aCount; ++i) {
    TRef<TContour> c = MakeRef<TContour>();
    const double x = offset(random);
    const double y = offset(random);
    switch (i % 3) {
    case 0:
      AddSquare(*c, x, y, x + 10, y + 10);
      if (i % 2 == 0)
        AddSquare(*c, x + 2, y + 2, x + 5, y + 5);
      else
        AddCircle(*c, x + 5, y + 5, 2);
      break;
    case 1:
      AddCircle(*c, x, y, 10);
      AddSquare(*c, x - 3, y - 3, x + 3, y + 3);
      break;
    default:
      AddSquare(*c, x, y, x + 10, y + 10);
      AddSquare(*c, x + 2, y + 2, x + 5, y + 5);
      AddSquare(*c, x + 20, y, x + 25, y + 5);
      break;
    }
    result.push_back(c);
  }
  return result;
}

void BM_LabelPoints(benchmark::State& state) {
  const std::vector<TRef<TContour>> contours = SmallContours(EnvCount("QEL_BENCH_LABEL_CONTOURS", 50000));
  for (auto _ : state) {
    double sum = 0;
    for (const TRef<TContour>& c : contours)
      sum += ContourMassCenter(c.Get(), false).X;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["contours"] = static_cast<double>(contours.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(contours.size()));
}
BENCHMARK(BM_LabelPoints)->Unit(benchmark::kMillisecond);

TRef<TContour> RingWithHoles() {
  const int vertices = EnvCount("QEL_BENCH_RING_VERTICES", 100000);
  const int holes = EnvCount("QEL_BENCH_RING_HOLES", 1000);
  TRef<TContour> c = MakeRef<TContour>();
  constexpr double R = 1000;
  TContourPart* ring = c->Add();
  ring->SetCapacity(vertices);
  for (int i = 0; i < vertices; ++i) {
    const double a = 2 * std::numbers::pi * i / vertices;
    // A little wobble keeps the ring from being a regular polygon.
    const double r = R * (1 + 0.01 * std::sin(37 * a));
    ring->AddVertex(r * std::cos(a), r * std::sin(a), 0);
  }
  ring->SetClosed(true);
  const int grid = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(holes))));
  const double side = R * std::numbers::sqrt2 * 0.9;
  const double cell = side / grid;
  for (int k = 0; k < holes; ++k) {
    const double x = -side / 2 + cell * (k % grid + 0.5);
    const double y = -side / 2 + cell * (k / grid + 0.5);
    const double h = cell * 0.3;
    if (k % 2 == 0)
      AddSquare(*c, x - h, y - h, x + h, y + h);
    else
      AddCircle(*c, x, y, h);
  }
  return c;
}

void BM_RingHoles(benchmark::State& state) {
  const TRef<TContour> contour = RingWithHoles();
  int32_t found = 0;
  for (auto _ : state) {
    TBooleanArray flags;
    switch (state.range(0)) {
    case 0:
      ContourCalcHoles(contour.Get(), flags);
      break;
    case 1: {
      THoleCalculator lines(GeometryEpsilon);
      lines.Process(contour.Get(), flags);
      break;
    }
    default: {
      std::unique_ptr<TContourAdjanceMatrix> matrix(
          TContourAdjanceMatrix::Build(contour.Get(), GeometryEpsilon));
      benchmark::DoNotOptimize(matrix->Count());
      break;
    }
    }
    found = 0;
    for (int32_t i = 0; i < flags.GetCount(); ++i)
      found += flags.GetItem(i) ? 1 : 0;
  }
  state.counters["holes_found"] = found;
  state.counters["vertices"] = contour->GetVertexCount();
}
// 0: the entry point (matrix, then the fallback), 1: vertical lines alone, 2: the matrix alone.
BENCHMARK(BM_RingHoles)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
