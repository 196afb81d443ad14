// Stored lists read from their bytes: the coordinate-system reference list, the transformation list and
// the per-district table, and the bare turning of the same bytes into UTF-8 (StoredTextToUtf8). Bytes per
// second that stay level from a quarter of the size to the whole show the reading is linear. The largest
// list is QEL_BENCH_LIST_MB megabytes (16 by default, the largest list read; with 50 the lists beyond it
// show how soon they are refused). Each case runs once per repetition; the machine is shared, so run with
// --benchmark_repetitions=3 and read the medians.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "Libraries/CoordinateSystems/CoordinateSystems.TransformationDefs.h"
#include "Libraries/CoordinateSystems/CoordinateSystems.h"
#include "import/CsDataList.h"
#include "platform/rtl/Classes.h"
#include "platform/text/CodePages.h"

namespace {

enum TListKind : int {
  lkRowsUtf8,        // reference rows with Cyrillic captions, UTF-8
  lkRows1251,        // the same in code page 1251
  lkBadRows,         // rows that do not read: fields parted by ';', as a spreadsheet saves them
  lkTransformations, // rows of the transformation list
  lkDistricts,       // rows of the per-district table, code page 1251
};

const char* const kKindNames[] = {"rows UTF-8", "rows 1251", "bad rows", "transformations", "districts 1251"};

std::string MakeList(TListKind aKind, size_t aSize) {
  std::string text;
  text.reserve(aSize + 256);
  for (int i = 0; text.size() < aSize; ++i) {
    const std::string n = std::to_string(i);
    switch (aKind) {
    case lkRowsUtf8:
    case lkRows1251:
      text += "\"МСК-" + n + " зона Ёлкино\",\"PROJ4\",\"+proj=tmerc +lat_0=0 +lon_0=" + n +
              ".5 +k=1 +x_0=1300000 +y_0=-4511057.63 +ellps=krass +units=m +no_defs\",0\r\n";
      break;
    case lkBadRows:
      text += "\"МСК-" + n + " зона\";\"PROJ4\";\"+proj=tmerc +lon_0=" + n + "\";0\r\n";
      break;
    case lkTransformations:
      text += "\"Зона " + n + "\",\"МСК-" + n +
              "\",\"AffineTransform\",\"{\"\"DirectMatrix\"\":{\"\"A11\"\":1,\"\"A12\"\":0,\"\"A21\"\":0,\"\"A22\"\":1,"
              "\"\"DX\"\":100,\"\"DY\"\":-50}}\"\r\n";
      break;
    case lkDistricts:
      text += "\"77:" + n + "\",\"МСК-" + n + " зона\",\"PROJ4\",\"+proj=tmerc +lon_0=" + n + " +units=m\",0\r\n";
      break;
    }
  }
  // Whole lines within the size: a list of the largest size read is read.
  text.resize(text.rfind('\n', aSize - 1) + 1);
  return aKind == lkRows1251 || aKind == lkDistricts ? Utf8ToAnsi(text) : text;
}

size_t Size(const benchmark::State& aState) {
  return static_cast<size_t>(EnvNumber("QEL_BENCH_LIST_MB", 16) << 20) * static_cast<size_t>(aState.range(1)) / 4;
}

TListKind Kind(benchmark::State& aState) {
  const auto kind = static_cast<TListKind>(aState.range(0));
  aState.SetLabel(kKindNames[kind]);
  return kind;
}

void BM_StoredTextToUtf8(benchmark::State& aState) {
  const std::string bytes = MakeList(Kind(aState), Size(aState));
  for (auto _ : aState)
    benchmark::DoNotOptimize(StoredTextToUtf8(bytes));
  aState.SetBytesProcessed(aState.iterations() * static_cast<int64_t>(bytes.size()));
}

// A reference list or a transformation list, from a stream of the bytes.
template <class TList> void BM_List(benchmark::State& aState) {
  const std::string bytes = MakeList(Kind(aState), Size(aState));
  TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  for (auto _ : aState) {
    TList list;
    benchmark::DoNotOptimize(list.TryLoadFromStream(stream));
    aState.counters["items"] = list.Count();
  }
  aState.SetBytesProcessed(aState.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_DistrictTable(benchmark::State& aState) {
  const std::string bytes = MakeList(Kind(aState), Size(aState));
  TScratchDir scratch("districts");
  const std::string fileName = scratch.File("districts.csv");
  TFileStream(fileName, fmCreate).WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  for (auto _ : aState) {
    TCsDataList table;
    try {
      table.LoadFromCsvFile(fileName);
    } catch (const Exception&) {
      // A bad line ends the loading; the rows before it count.
    }
    aState.counters["rows"] = table.Count();
  }
  aState.SetBytesProcessed(aState.iterations() * static_cast<int64_t>(bytes.size()));
}

// Each kind at a quarter, a half and the whole of the largest size.
void Sizes(benchmark::internal::Benchmark* aBenchmark, std::initializer_list<TListKind> aKinds) {
  for (TListKind kind : aKinds)
    for (int64_t quarters : {1, 2, 4})
      aBenchmark->Args({kind, quarters});
  aBenchmark->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace

BENCHMARK(BM_StoredTextToUtf8)->Apply([](auto* b) { Sizes(b, {lkRowsUtf8, lkRows1251}); });
BENCHMARK_TEMPLATE(BM_List, TCoordinateReferenceList)->Apply([](auto* b) {
  Sizes(b, {lkRowsUtf8, lkRows1251, lkBadRows});
});
BENCHMARK_TEMPLATE(BM_List, TCoordinateTransformationDefList)->Apply([](auto* b) {
  Sizes(b, {lkTransformations, lkRows1251, lkBadRows});
});
BENCHMARK(BM_DistrictTable)->Apply([](auto* b) { Sizes(b, {lkDistricts, lkBadRows}); });

BENCHMARK_MAIN();
