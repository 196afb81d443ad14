// Number text parsing against the bare cost of std::from_chars on the same characters.
#include <charconv>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Libraries/QelLib/foundation/QelSysUtils.h"

namespace {

// Coordinate-like texts as the agency files hold them: six-to-seven digit metres with two decimals,
// degrees with many decimals, small signed values, exponents now and then.
std::vector<std::string> MakeTexts(char aSeparator) {
  // A fixed seed keeps the texts the same on every run, so results compare across runs.
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> metres(100000.0, 9999999.0);
  std::uniform_real_distribution<double> degrees(-180.0, 180.0);
  std::vector<std::string> texts;
  texts.reserve(4096);
  char buffer[64];
  for (int i = 0; i < 4096; ++i) {
    double value;
    const char* format;
    // i % 4 cycles the four shapes, giving 1024 texts of each. Case 2 divides degrees by 1000, so
    // its values lie within ±0.18.
    switch (i % 4) {
    case 0:
      value = metres(random);
      format = "%.2f";
      break;
    case 1:
      value = degrees(random);
      format = "%.9f";
      break;
    case 2:
      value = degrees(random) / 1000;
      format = "%.4f";
      break;
    default:
      value = metres(random);
      format = "%.6e";
      break;
    }
    std::snprintf(buffer, sizeof buffer, format, value);
    std::string text(buffer);
    // Swaps only the decimal point. The "%.6e" texts keep their exponent part, and no other
    // character is a point.
    for (char& c : text)
      if (c == '.') c = aSeparator;
    texts.push_back(std::move(text));
  }
  return texts;
}

void BM_FromChars(benchmark::State& aState) {
  const std::vector<std::string> texts = MakeTexts('.');
  for (auto _ : aState) {
    for (const std::string& t : texts) {
      double v;
      // The baseline parses only point-separated text and discards the error result; only the
      // timing of v matters.
      std::from_chars(t.data(), t.data() + t.size(), v);
      benchmark::DoNotOptimize(v);
    }
  }
  aState.SetItemsProcessed(aState.iterations() * static_cast<int64_t>(texts.size()));
}

void BM_StrToFloatInv(benchmark::State& aState) {
  const std::vector<std::string> texts = MakeTexts(aState.range(0) ? ',' : '.');
  for (auto _ : aState) {
    for (const std::string& t : texts)
      benchmark::DoNotOptimize(StrToFloatInv(t));
  }
  aState.SetItemsProcessed(aState.iterations() * static_cast<int64_t>(texts.size()));
  aState.SetLabel(aState.range(0) ? "comma" : "point");
}

void BM_StrToFloatInvariantDef(benchmark::State& aState) {
  const std::vector<std::string> texts = MakeTexts('.');
  for (auto _ : aState) {
    for (const std::string& t : texts)
      benchmark::DoNotOptimize(StrToFloatInvariantDef(t, 0));
  }
  aState.SetItemsProcessed(aState.iterations() * static_cast<int64_t>(texts.size()));
}

void BM_FloatToStrInv(benchmark::State& aState) {
  const std::vector<std::string> texts = MakeTexts('.');
  std::vector<double> values;
  // Parses the texts once before the loop, so only formatting is timed.
  for (const std::string& t : texts)
    values.push_back(StrToFloatInv(t));
  for (auto _ : aState) {
    for (double v : values)
      benchmark::DoNotOptimize(FloatToStrInv(v));
  }
  aState.SetItemsProcessed(aState.iterations() * static_cast<int64_t>(values.size()));
}

} // namespace

BENCHMARK(BM_FromChars);
BENCHMARK(BM_StrToFloatInv)->Arg(0)->Arg(1);
BENCHMARK(BM_StrToFloatInvariantDef);
BENCHMARK(BM_FloatToStrInv);

BENCHMARK_MAIN();
