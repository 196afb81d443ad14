#pragma once
// Helpers the benchmarks share: sizes from the environment, scratch folders, the bare libxml2 passes
// every XML figure is set against, and cases run in a child process so that their peak memory is
// their own.

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/rtl/ObjectPool.h"
#include "platform/xml/XmlLibrary.h"

// The heap in use: what malloc has handed out and the blocks of the object pools, whole.
inline size_t HeapInUse() {
  return mallinfo2().uordblks + static_cast<size_t>(TObjectPool::BlocksInUse()) * TObjectPool::kBlockSize;
}

// A positive number from the environment variable aName, else aDefault.
inline int64_t EnvNumber(const char* aName, int64_t aDefault) {
  const char* text = std::getenv(aName);
  return text ? std::max<int64_t>(std::atoll(text), 1) : aDefault;
}

inline double SecondsSince(std::chrono::steady_clock::time_point aStart) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - aStart).count();
}

// A folder of its own under the temporary folder, removed with everything in it when the object goes.
class TScratchDir {
public:
  explicit TScratchDir(const std::string& aName) {
    FPath = std::filesystem::temp_directory_path() / ("qel-" + aName + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(FPath);
  }
  ~TScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;

  std::string File(const std::string& aName) const { return (FPath / aName).string(); }

private:
  std::filesystem::path FPath;
};

// One pass of libxml2's push parser over a file fed in 64 KB blocks, with the reader's parser options
// and a handler whose only callback counts elements: the floor of any reading of the file. Returns the
// seconds taken; raises when the file is not well-formed.
inline double BareSaxPass(const std::string& aPath, int64_t* anElements = nullptr) {
  xmlSAXHandler handler;
  std::memset(&handler, 0, sizeof handler);
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = [](void* aCount, const xmlChar*, const xmlChar*, const xmlChar*, int,
                              const xmlChar**, int, int,
                              const xmlChar**) { ++*static_cast<int64_t*>(aCount); };
  std::FILE* file = std::fopen(aPath.c_str(), "rb");
  if (!file) throw std::runtime_error("Cannot read " + aPath);
  std::vector<char> block(64 * 1024);
  int64_t elements = 0;
  const auto start = std::chrono::steady_clock::now();
  // As in the reader, the first bytes tell the parser the encoding and the rest goes in block by block.
  size_t length = std::fread(block.data(), 1, 4, file);
  xmlParserCtxtPtr context =
      xmlCreatePushParserCtxt(&handler, &elements, block.data(), static_cast<int>(length), aPath.c_str());
  xmlCtxtUseOptions(context, xml_detail::kSafeParseOptions);
  while ((length = std::fread(block.data(), 1, block.size(), file)) > 0)
    if (xmlParseChunk(context, block.data(), static_cast<int>(length), 0) != 0) break;
  xmlParseChunk(context, nullptr, 0, 1);
  const double seconds = SecondsSince(start);
  const bool wellFormed = context->wellFormed != 0;
  if (context->myDoc) xmlFreeDoc(context->myDoc);
  xmlFreeParserCtxt(context);
  std::fclose(file);
  if (!wellFormed || elements == 0) throw std::runtime_error("The bare parser pass failed on " + aPath);
  if (anElements) *anElements = elements;
  return seconds;
}

// One pass of libxml2's text reader over a file, every node visited; returns the seconds taken.
inline double BareTextReaderPass(const std::string& aPath) {
  const auto start = std::chrono::steady_clock::now();
  xmlTextReaderPtr reader = xmlReaderForFile(aPath.c_str(), nullptr, xml_detail::kSafeParseOptions);
  if (!reader) throw std::runtime_error("Cannot read " + aPath);
  int64_t nodes = 0;
  int rc;
  while ((rc = xmlTextReaderRead(reader)) == 1)
    nodes += xmlTextReaderNodeType(reader) != 0;
  xmlFreeTextReader(reader);
  if (rc != 0 || nodes == 0) throw std::runtime_error("The text reader pass failed on " + aPath);
  return SecondsSince(start);
}

// The floors of one file: the best passes of each kind this program has made, the least disturbed
// figures of a shared machine.
struct TXmlFloors {
  double SaxSeconds = 0;
  double TextReaderSeconds = 0;
  int64_t Elements = 0;

  void TakeSax(double aSeconds) { SaxSeconds = SaxSeconds > 0 ? std::min(SaxSeconds, aSeconds) : aSeconds; }
  void TakeTextReader(double aSeconds) {
    TextReaderSeconds = TextReaderSeconds > 0 ? std::min(TextReaderSeconds, aSeconds) : aSeconds;
  }
  // aPasses more passes of each kind over aPath. Before the first, the file is flushed to disk, so that
  // writing back a file just generated does not slow the passes down.
  void Measure(const std::string& aPath, int aPasses) {
    if (SaxSeconds == 0)
      if (std::FILE* file = std::fopen(aPath.c_str(), "rb")) {
        fsync(fileno(file));
        std::fclose(file);
      }
    for (int i = 0; i < aPasses; ++i) {
      TakeSax(BareSaxPass(aPath, &Elements));
      TakeTextReader(BareTextReaderPass(aPath));
    }
  }
};

// This process's peak resident memory so far.
inline int64_t PeakRssBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<int64_t>(usage.ru_maxrss) * 1024;
}

// What a case run in a child process gave: up to kFigures numbers of its own choosing, the child's peak
// resident memory, and the failure that ended it (empty when it ran to its end). A process's peak only
// grows, so a case run in a child has a peak of its own whatever the program measured before; it
// includes what the child shares of this process at the fork (a few MB), as a program of its own would
// have its start-up.
struct TIsolatedCase {
  static constexpr int kFigures = 8;
  double Figures[kFigures] = {};
  int64_t PeakRssBytes = 0;
  std::string Error;

  using TBody = std::function<void(double (&aFigures)[kFigures])>;

  static TIsolatedCase Run(const TBody& aBody) {
    struct TReport {
      double Figures[kFigures];
      char Error[512];
    };
    TIsolatedCase result;
    int channel[2];
    if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
      close(channel[0]);
      TReport report{};
      try {
        aBody(report.Figures);
      } catch (const std::exception& e) {
        std::snprintf(report.Error, sizeof report.Error, "%s", e.what());
      } catch (...) {
        std::snprintf(report.Error, sizeof report.Error, "unknown exception");
      }
      const char* bytes = reinterpret_cast<const char*>(&report);
      for (size_t done = 0; done < sizeof report;) {
        const ssize_t n = write(channel[1], bytes + done, sizeof report - done);
        if (n <= 0) _exit(3);
        done += static_cast<size_t>(n);
      }
      _exit(0);
    }
    close(channel[1]);
    TReport report{};
    size_t received = 0;
    char* bytes = reinterpret_cast<char*>(&report);
    while (received < sizeof report) {
      const ssize_t n = read(channel[0], bytes + received, sizeof report - received);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      received += static_cast<size_t>(n);
    }
    close(channel[0]);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.PeakRssBytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;
    if (received != sizeof report || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      result.Error = WIFSIGNALED(status)
                         ? "the case's process died of signal " + std::to_string(WTERMSIG(status))
                         : "the case's process ended without its report";
    else
      result.Error = report.Error;
    std::copy(std::begin(report.Figures), std::end(report.Figures), std::begin(result.Figures));
    return result;
  }
};

// Runs the benchmarks the command line selects and answers the program's exit code: 1 when one of them
// reported an error (a check of what it measured failed), so that a brief run under CTest fails on it.
inline int RunBenchmarksFailingOnError(int argc, char** argv) {
  class TReporter : public benchmark::ConsoleReporter {
  public:
    TReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}
    bool Failed = false;
    void ReportRuns(const std::vector<Run>& aRuns) override {
      for (const Run& run : aRuns)
        Failed = Failed || run.error_occurred;
      ConsoleReporter::ReportRuns(aRuns);
    }
  };
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.Failed ? 1 : 0;
}
