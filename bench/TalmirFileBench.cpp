// Recognition of agency files: a plan with a stylesheet instruction and an extract recognised by its
// document element cost the same whatever follows the start of the file. The files are generated into
// a temporary folder; QEL_BENCH_RECOG_MB sets the size of the large ones (default 16).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "formats/recognition/TalmirFile.h"

namespace {

namespace fs = std::filesystem;

enum TSample : int { smSmallPlan, smLargePlan, smSmallExtract, smLargeExtract, smCount };

// The generated files, removed when the program ends.
class TSamples {
public:
  TSamples() {
    FDir = fs::temp_directory_path() / ("qel-recog-bench-" + std::to_string(getpid()));
    fs::create_directories(FDir);
    const char* size = std::getenv("QEL_BENCH_RECOG_MB");
    int64_t large = std::max<int64_t>(size ? std::atoll(size) : 16, 1) * 1024 * 1024;
    WritePlan(smSmallPlan, 1024);
    WritePlan(smLargePlan, large);
    WriteExtract(smSmallExtract, 1024);
    WriteExtract(smLargeExtract, large);
  }
  ~TSamples() {
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }

  const std::string& Path(TSample aSample) const { return FPaths[aSample]; }
  int64_t Bytes(TSample aSample) const { return FBytes[aSample]; }

private:
  // A plan of a territory: one block of parcels after another, the certification document last.
  void WritePlan(TSample aSample, int64_t aTargetBytes) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<?xml-stylesheet type=\"text/xsl\" href=\"https://portal.talmir.ru/xsl/GKN/KPT/10/common.xsl\"?>\n"
        "<KPT xmlns:ns3=\"urn://x-artefacts-talmir-ru/commons/complex-types/entity-spatial/2.0.1\"\n"
        "     xmlns:cer=\"urn://x-artefacts-talmir-ru/commons/complex-types/certification-doc/1.0\">\n"
        "<CadastralBlocks>\n";
    const std::string tail = "</CadastralBlocks>\n<CertificationDoc><cer:Number>77/001</cer:Number>"
                             "<cer:Date>2016-01-01</cer:Date></CertificationDoc>\n</KPT>\n";
    std::ofstream out = Open(aSample);
    int block = 0;
    do {
      ++block;
      text += "<CadastralBlock CadastralNumber=\"77:01:" + std::to_string(1000000 + block) + "\"><Parcels>\n";
      for (int p = 1; p <= 1000 && FBytes[aSample] + int64_t(text.size() + tail.size()) < aTargetBytes; ++p)
        text += "<Parcel CadastralNumber=\"77:01:" + std::to_string(1000000 + block) + ":" +
                std::to_string(p) +
                "\"><Area><Area>600</Area><Unit>055</Unit></Area><Name>01</Name></Parcel>\n";
      text += "</Parcels><CoordSystems><ns3:CoordSystem Name=\"MSK-77\" CsId=\"ID1\"/></CoordSystems>"
              "</CadastralBlock>\n";
      Flush(out, aSample, text);
    } while (FBytes[aSample] + int64_t(tail.size()) < aTargetBytes);
    text += tail;
    Flush(out, aSample, text);
  }

  // An extract of the last root the probes test, with a long list of records.
  void WriteExtract(TSample aSample, int64_t aTargetBytes) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<extract_base_params_land>\n";
    std::ofstream out = Open(aSample);
    for (int64_t n = 1; FBytes[aSample] + int64_t(text.size()) < aTargetBytes; ++n) {
      text += "<land_record><object><common_data><cad_number>74:36:0419001:" + std::to_string(n) +
              "</cad_number></common_data></object></land_record>\n";
      if (text.size() > (1 << 20)) Flush(out, aSample, text);
    }
    text += "</extract_base_params_land>\n";
    Flush(out, aSample, text);
  }

  std::ofstream Open(TSample aSample) {
    FPaths[aSample] = (FDir / ("sample" + std::to_string(aSample) + ".xml")).string();
    return std::ofstream(FPaths[aSample], std::ios::binary);
  }

  void Flush(std::ofstream& anOut, TSample aSample, std::string& aText) {
    anOut.write(aText.data(), static_cast<std::streamsize>(aText.size()));
    FBytes[aSample] += static_cast<int64_t>(aText.size());
    aText.clear();
  }

  fs::path FDir;
  std::string FPaths[smCount];
  int64_t FBytes[smCount] = {};
};

const TSamples& Samples() {
  static const TSamples samples;
  return samples;
}

double gSmallSeconds[smCount] = {};

// Kind and version only: the stylesheet test, or the probes up to the document element.
void BM_DetectFileType(benchmark::State& aState) {
  const TSample sample = static_cast<TSample>(aState.range(0));
  TRef<TTalmirFile> file = MakeRef<TTalmirFile>(Samples().Path(sample));
  double best = 0;
  for (auto _ : aState) {
    auto start = std::chrono::steady_clock::now();
    file->DetectFileType();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = best > 0 ? std::min(best, seconds) : seconds;
  }
  bool extract = sample == smSmallExtract || sample == smLargeExtract;
  if (file->FFileType != (extract ? tmftEvohzu : tmftKpt)) aState.SkipWithError("not recognised");
  aState.counters["file_KB"] = static_cast<double>(Samples().Bytes(sample)) / 1024;
  // Best run against the best run on the 1 KB file of the same shape: the least disturbed figures of a
  // shared machine.
  bool small = sample == smSmallPlan || sample == smSmallExtract;
  if (small)
    gSmallSeconds[sample] = best;
  else if (double smallSeconds = gSmallSeconds[sample - 1]; smallSeconds > 0)
    aState.counters["ratio_to_1KB"] = best / smallSeconds;
}

// Recognition and header: a plan's header ends with its certification document, which the agency
// places after every block, so this pass reads the whole plan.
void BM_ScanFileInfo(benchmark::State& aState) {
  const TSample sample = static_cast<TSample>(aState.range(0));
  TRef<TTalmirFile> file = MakeRef<TTalmirFile>(Samples().Path(sample));
  for (auto _ : aState)
    file->ScanFileInfo();
  if (!file->FInfoData || file->FInfoData->FCertificationDocNumber != "77/001")
    aState.SkipWithError("no header");
  aState.SetBytesProcessed(aState.iterations() * Samples().Bytes(sample));
  aState.counters["file_KB"] = static_cast<double>(Samples().Bytes(sample)) / 1024;
}

BENCHMARK(BM_DetectFileType)
    ->ArgName("sample")
    ->Arg(smSmallPlan)
    ->Arg(smLargePlan)
    ->Arg(smSmallExtract)
    ->Arg(smLargeExtract)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_ScanFileInfo)
    ->ArgName("sample")
    ->Arg(smSmallPlan)
    ->Arg(smLargePlan)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
