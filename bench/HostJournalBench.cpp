// Opening a store whose hot journal is mostly holes, as a hostile or damaged file brings it: the journal
// is HOST_BENCH_JOURNAL_MB megabytes long (default 1,300) and holds one record per 64 KiB page, each of
// zeros but its page number, so that it takes a few kilobytes per megabyte on disk. Opening rolls every
// page back before it can tell whether the store is one of this host's. Each opening (for viewing, and
// for writing, which checks the file the same way first) runs in a child process; "peak_rss_MB" is the
// child's peak resident memory, "journal_MB" the journal's length and "journal_disk_MB" what it takes
// on disk.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "bench/BenchSupport.h"
#include "platform/host/model/HostDb.h"
#include "platform/host/store/SqliteDb.h"

namespace {

constexpr uint32_t kPageSize = 65536, kSectorSize = 512;

void PutBigEndian(unsigned char* anOut, uint32_t aValue) {
  for (int i = 0; i < 4; ++i) anOut[i] = static_cast<unsigned char>(aValue >> (24 - 8 * i));
}

// A closed store in rollback-journal mode with a hot journal of aBytes bytes: a header and records of
// pages 2, 3, ... whose bytes and checksums are zero (the journal's checksum seed is zero).
void MakeStore(const std::string& aFile, int64_t aBytes) {
  THostDb::Create(aFile);
  TSqliteDb(aFile, false).Exec("PRAGMA journal_mode = DELETE");
  const int64_t recordSize = kPageSize + 8;
  const auto records = static_cast<uint32_t>((aBytes - kSectorSize) / recordSize);
  const std::string journal = aFile + "-journal";
  const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot make " + journal);
  unsigned char header[28] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
  PutBigEndian(header + 8, records);        // records
  PutBigEndian(header + 12, 0);             // checksum seed
  PutBigEndian(header + 16, records + 1);   // pages of the store before the transaction
  PutBigEndian(header + 20, kSectorSize);
  PutBigEndian(header + 24, kPageSize);
  bool written = ::pwrite(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  for (uint32_t i = 0; written && i < records; ++i) {
    unsigned char page[4];
    PutBigEndian(page, i + 2);
    written = ::pwrite(fd, page, 4, kSectorSize + i * recordSize) == 4;
  }
  written = written && ::ftruncate(fd, kSectorSize + records * recordSize) == 0;
  ::close(fd);
  if (!written) throw std::runtime_error("cannot write " + journal);
}

void BM_OpenStoreWithHollowHotJournal(benchmark::State& state) {
  const bool view = state.range(0) != 0;
  const int64_t bytes = EnvNumber("HOST_BENCH_JOURNAL_MB", 1300) << 20;
  TScratchDir dir("host-journal");
  const std::string file = dir.File("store.gpkg");
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::remove((file + suffix).c_str());
    MakeStore(file, bytes);
    state.ResumeTiming();
    const TIsolatedCase result = TIsolatedCase::Run([&](double (&)[TIsolatedCase::kFigures]) {
      try {
        TRef<THostDb> db = view ? THostDb::OpenForViewing(file) : THostDb::Open(file);
      } catch (const EKorvanHostError&) {
        // the pages rolled back are no store: what counts is what the rolling back took
      }
    });
    if (!result.Error.empty()) state.SkipWithError(result.Error.c_str());
    state.counters["peak_rss_MB"] = static_cast<double>(result.PeakRssBytes) / (1 << 20);
  }
  struct stat info{};
  ::stat((file + "-journal").c_str(), &info);
  state.counters["journal_MB"] = static_cast<double>(info.st_size) / (1 << 20);
  state.counters["journal_disk_MB"] = static_cast<double>(info.st_blocks) * 512 / (1 << 20);
}

BENCHMARK(BM_OpenStoreWithHollowHotJournal)->ArgName("view")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return RunBenchmarksFailingOnError(argc, argv); }
