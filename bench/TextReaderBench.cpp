// The text reader over MIF-like text against the bare cost of decoding the same bytes at once. Bytes per
// second that stay level as the text grows show that decoding is linear in the text's size.
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Libraries/QelLib/foundation/Parsers.h"
#include "platform/text/CodePages.h"

namespace {

// Coordinate lines with now and then a Cyrillic attribute line, as MIF and MID files hold them, encoded
// in aCodePage.
std::string MakeText(size_t aSize, int aCodePage) {
  std::mt19937 random(107);
  std::uniform_int_distribution<int> digits(1000000, 9999999);
  std::string text;
  char line[96];
  for (int i = 0; text.size() < aSize; ++i) {
    if (i % 16 == 0) text += "1,\"Земельный участок №" + std::to_string(i) + "\",\"Ёлочная ул.\"\r\n";
    std::snprintf(line, sizeof line, "%d.%02d %d.%02d\r\n", digits(random), i % 100, digits(random),
                  (i * 7) % 100);
    text += line;
  }
  return FromUtf8(text, aCodePage);
}

void BM_DecodeWhole(benchmark::State& aState) {
  const int codePage = static_cast<int>(aState.range(1));
  const std::string bytes = MakeText(static_cast<size_t>(aState.range(0)), codePage);
  for (auto _ : aState)
    benchmark::DoNotOptimize(ToUtf8(bytes, codePage));
  aState.SetBytesProcessed(aState.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_ReadLines(benchmark::State& aState) {
  const int codePage = static_cast<int>(aState.range(1));
  const std::string bytes = MakeText(static_cast<size_t>(aState.range(0)), codePage);
  TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  std::vector<std::string> lines;
  for (auto _ : aState) {
    stream.SetPosition(0);
    TTextReader::ReadLines(stream, lines, codePage);
    benchmark::DoNotOptimize(lines.data());
  }
  aState.SetBytesProcessed(aState.iterations() * static_cast<int64_t>(bytes.size()));
}

void Sizes(benchmark::internal::Benchmark* aBenchmark) {
  for (int codePage : {int(CP_UTF8), int(CP_ACP_1251)})
    for (int64_t size : {1 << 20, 4 << 20, 16 << 20})
      aBenchmark->Args({size, codePage});
}

} // namespace

BENCHMARK(BM_DecodeWhole)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLines)->Apply(Sizes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
