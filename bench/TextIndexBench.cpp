// The text index a file's objects are found by (the importer's index of the keys of the objects a file
// wrote, which an update keeps as long as the file): QEL_BENCH_INDEX_KEYS distinct cadastral numbers
// (default 640,000, a plan of a gigabyte) and twice as many added, each case in a child process so that
// the heap it reports is its own. Counters:
//   index_bytes_per_key   the heap the index holds after the last key, per key (its entries and slots;
//                         the keys' texts live elsewhere)
//   text_bytes_per_key    the keys' texts, as the importer keeps them
//   ns_per_add            a search that finds nothing and the add after it
#include <malloc.h>

#include <memory_resource>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "platform/rtl/TextIndex.h"

namespace {

enum TFigure : int { fgSeconds, fgIndexBytes, fgTextBytes };

// What malloc has handed out, the blocks it maps on their own included.
size_t Allocated() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_TextIndex(benchmark::State& aState) {
  const int64_t keys = EnvNumber("QEL_BENCH_INDEX_KEYS", 640000) * aState.range(0);
  TIsolatedCase run;
  for (auto _ : aState) {
    run = TIsolatedCase::Run([&](double(&aFigures)[TIsolatedCase::kFigures]) {
      std::pmr::monotonic_buffer_resource arena;
      std::vector<std::string_view> texts;
      texts.reserve(static_cast<size_t>(keys));
      const size_t start = Allocated();
      for (int64_t i = 0; i < keys; ++i) {
        const std::string key = "26:05:" + std::to_string(60000 + i / 10000) + ":" + std::to_string(i % 10000 + 1);
        char* text = static_cast<char*>(arena.allocate(key.size(), 1));
        key.copy(text, key.size());
        texts.emplace_back(text, key.size());
      }
      const size_t beforeIndex = Allocated();
      TTextIndex<uint64_t> index;
      const auto begin = std::chrono::steady_clock::now();
      for (int64_t i = 0; i < keys; ++i)
        if (!index.Find(texts[static_cast<size_t>(i)])) index.AddNew(texts[static_cast<size_t>(i)], i);
      aFigures[fgSeconds] = SecondsSince(begin);
      aFigures[fgIndexBytes] = static_cast<double>(Allocated() - beforeIndex);
      aFigures[fgTextBytes] = static_cast<double>(beforeIndex - start);
      if (index.Size() != static_cast<size_t>(keys)) throw std::runtime_error("keys were lost");
    });
    if (!run.Error.empty()) {
      aState.SkipWithError(run.Error.c_str());
      return;
    }
    aState.SetIterationTime(run.Figures[fgSeconds]);
  }
  aState.counters["keys"] = static_cast<double>(keys);
  aState.counters["index_bytes_per_key"] = run.Figures[fgIndexBytes] / static_cast<double>(keys);
  aState.counters["text_bytes_per_key"] = run.Figures[fgTextBytes] / static_cast<double>(keys);
  aState.counters["ns_per_add"] = run.Figures[fgSeconds] / static_cast<double>(keys) * 1e9;
}

} // namespace

BENCHMARK(BM_TextIndex)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) { return RunBenchmarksFailingOnError(argc, argv); }
