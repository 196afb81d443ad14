// Loading a list for rating with Scan against a bare libxml2 text-reader pass over the same file, and
// the memory per loaded object. The list is generated into a temporary folder: QEL_BENCH_LFR_BUILDINGS
// buildings (default 50000) with all their characteristic groups and QEL_BENCH_LFR_PARCELS parcels
// (default 10000), with a flat per tenth building and an object under construction per hundredth.
// "ListForRatingLoadBench --write-list PATH [--buildings N] [--parcels N]" only writes a list.
#include <sys/resource.h>
#include <unistd.h>

#include <libxml/xmlreader.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "formats/documents/ListForRatingFile.h"
#include "platform/rtl/SysUtils.h"

namespace {

namespace fs = std::filesystem;

// Holds only the counts of buildings and parcels; the generator derives the other kinds from
// FBuildings, so 50000 buildings also give 5000 flats and 500 objects under construction.
struct TListShape {
  int64_t FBuildings = 50000;
  int64_t FParcels = 10000;
};

// An unset variable gives aDefault, but any set value is read with atoll and raised to at least 1,
// so "0", "-5" or text that is not a number all give 1.
int64_t EnvNumber(const char* aName, int64_t aDefault) {
  const char* text = std::getenv(aName);
  return text ? std::max<int64_t>(std::atoll(text), 1) : aDefault;
}

// Writes a list of the given shape, version 05.1; returns its size in bytes.
class TListGenerator {
public:
  // Builds the XML in a string and writes it out each time it reaches 1 MiB, so memory stays
  // bounded whatever the list's size; the result is the sum of what fwrite reported over all
  // flushes.
  static int64_t Write(const std::string& aPath, const TListShape& aShape) {
    std::FILE* file = std::fopen(aPath.c_str(), "wb");
    if (!file) throw Exception("Cannot write " + aPath);
    std::string text;
    int64_t bytes = 0;
    // Without aForce the buffer is kept until it holds 1 << 20 bytes; with aForce whatever is left
    // is written, which happens once, at the end.
    const auto flush = [&](bool aForce) {
      if (!aForce && text.size() < (1 << 20)) return;
      bytes += static_cast<int64_t>(std::fwrite(text.data(), 1, text.size(), file));
      text.clear();
    };
    text += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<ListForRating Version=\"05.1\" "
            "xmlns:num=\"urn://x-artefacts-talmir-ru/commons/complex-types/parameters-oks/2.0.1\">\n"
            "<ListInfo GUID=\"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\" DateForm=\"2019-05-06\"/>\n<Objects>\n<Buildings>\n";
    for (int64_t i = 0; i < aShape.FBuildings; ++i) {
      // Every 1000 buildings share a block: i = 12345 gives block 10000 + 12 and the number
      // "02:55:10012:12345".
      const std::string n = "02:55:" + std::to_string(10000 + i / 1000) + ":" + std::to_string(i);
      text += "<Building CadastralNumber=\"" + n +
              "\" DateCreated=\"2011-11-11\" ObjectType=\"002001002000\">"
              "<CadastralBlock>02:55:" + std::to_string(10000 + i / 1000) + "</CadastralBlock>"
              "<Location><OKATO>80401</OKATO><Region>02</Region><City Type=\"г\" Name=\"Зоревск\"/>"
              "<Street Type=\"ул\" Name=\"Луговая\"/><Level1 Type=\"д\" Value=\"" + std::to_string(i % 200) + "\"/>"
              "<Note>ул. Луговая, " + std::to_string(i % 200) + "</Note></Location>"
              "<CadastralCost Value=\"" + std::to_string(100000 + i) + ".5\"><DateValuation>2018-01-01</DateValuation>"
              "<ApprovalDocument><Name>Постановление</Name><Number>12</Number><Date>2018-11-01</Date></ApprovalDocument>"
              "</CadastralCost><Name>Жилой дом</Name><AssignationBuilding>204002000000</AssignationBuilding>"
              "<ElementsConstruct><Material Wall=\"01\"/></ElementsConstruct>"
              "<ExploitationChar YearBuilt=\"1975\" YearUsed=\"1976\"/><Floors Floors=\"5\" UndergroundFloors=\"1\"/>"
              "<Area>" + std::to_string(50 + i % 3000) + ".4</Area>"
              "<ObjectPermittedUses><ObjectPermittedUse>Жилое</ObjectPermittedUse></ObjectPermittedUses>"
              "</Building>\n";
      // A comment node after the last building of each block, so both the reader pass and Scan
      // meet comment nodes as well.
      if (i % 1000 == 999) text += "<!-- block end -->\n";
      flush(false);
    }
    text += "</Buildings>\n<Uncompleteds>\n";
    // Integer division: fewer than 100 buildings give no object under construction.
    for (int64_t i = 0; i < aShape.FBuildings / 100; ++i)
      text += "<Uncompleted CadastralNumber=\"02:55:9:" + std::to_string(i) +
              "\"><AssignationName>Школа</AssignationName><KeyParameters><num:KeyParameter Type=\"05\" "
              "Value=\"12.5\"/></KeyParameters><DegreeReadiness>70</DegreeReadiness></Uncompleted>\n";
    text += "</Uncompleteds>\n<Flats>\n";
    for (int64_t i = 0; i < aShape.FBuildings / 10; ++i) {
      // Flat i belongs to building i * 10, numbered as in the building loop: i = 7 gives parent
      // "02:55:10000:70" and flat "02:55:10000:70:1".
      const std::string parent = "02:55:" + std::to_string(10000 + i * 10 / 1000) + ":" + std::to_string(i * 10);
      text += "<Flat CadastralNumber=\"" + parent + ":1\"><ParentOKS><CadastralNumberOKS>" + parent +
              "</CadastralNumberOKS><AssignationBuilding>204002000000</AssignationBuilding></ParentOKS>"
              "<Name>Квартира 1</Name><Assignation><AssignationCode>206002000000</AssignationCode></Assignation>"
              "<Area>48.2</Area><PositionInObject Number=\"1\" LevelType=\"01\"/></Flat>\n";
      flush(false);
    }
    text += "</Flats>\n<Parcels>\n";
    for (int64_t i = 0; i < aShape.FParcels; ++i) {
      text += "<Parcel CadastralNumber=\"02:55:7:" + std::to_string(i) +
              "\" DateCreated=\"2015-03-04\"><CadastralBlock>02:55:7</CadastralBlock><Name>01</Name>"
              "<Area><Area>" + std::to_string(600 + i % 900) + "</Area><Unit>055</Unit></Area>"
              "<Location><Address><Region>02</Region><Note>д. Липки</Note></Address></Location>"
              "<Category>003002000000</Category><Utilization Utilization=\"141001000000\" ByDoc=\"для сада\"/>"
              "<CadastralCost Value=\"99000.5\" Unit=\"383\"/></Parcel>\n";
      flush(false);
    }
    text += "</Parcels>\n</Objects>\n</ListForRating>\n";
    // Writes the remaining tail, which is under 1 MiB; without it the closing tags would be lost.
    flush(true);
    std::fclose(file);
    return bytes;
  }
};

// One generated list, removed when the program ends.
class TList {
public:
  TList() {
    FShape.FBuildings = EnvNumber("QEL_BENCH_LFR_BUILDINGS", 50000);
    FShape.FParcels = EnvNumber("QEL_BENCH_LFR_PARCELS", 10000);
    // The folder is named after the process id, so runs at the same time do not write into each
    // other's list.
    FDir = fs::temp_directory_path() / ("qel-lfr-bench-" + std::to_string(getpid()));
    fs::create_directories(FDir);
    FPath = (FDir / "list.xml").string();
    FBytes = TListGenerator::Write(FPath, FShape);
  }
  ~TList() {
    std::error_code ec;
    // The error_code overload does not throw, which keeps the destructor quiet at program exit
    // when removal fails.
    fs::remove_all(FDir, ec);
  }

  // The best of two bare text-reader passes, measured on first use.
  double BareSeconds() {
    // Zero means not measured yet; the faster of two passes is cached, so every ratio in
    // BM_ScanListForRating divides by the same baseline.
    if (FBareSeconds == 0) FBareSeconds = std::min(BarePass(), BarePass());
    return FBareSeconds;
  }
  double BarePass() const {
    const auto start = std::chrono::steady_clock::now();
    xmlTextReaderPtr reader = xmlReaderForFile(FPath.c_str(), nullptr, XML_PARSE_NONET);
    int64_t nodes = 0;
    while (xmlTextReaderRead(reader) == 1) ++nodes;
    xmlFreeTextReader(reader);
    // Keeps the count live so the loop cannot be optimised away.
    benchmark::DoNotOptimize(nodes);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  TListShape FShape;
  fs::path FDir;
  std::string FPath;
  int64_t FBytes = 0;
  double FBareSeconds = 0;
};

TList& List() {
  // Function-local static: the list is generated once, on the first call from either benchmark,
  // and its destructor removes it when the program ends.
  static TList list;
  return list;
}

// The sum over five collections; the generator writes no constructions, so FConstructions adds
// nothing to the expected count.
int64_t ObjectCount(const TListForRatingFile& aFile) {
  return aFile.FBuildings.Count() + aFile.FConstructions.Count() + aFile.FUncompleteds.Count() +
         aFile.FFlats.Count() + aFile.FParcels.Count();
}

void BM_BareTextReaderPass(benchmark::State& aState) {
  TList& list = List();
  for (auto _ : aState) benchmark::DoNotOptimize(list.BarePass());
  // Iterations times file size, so the report shows throughput.
  aState.SetBytesProcessed(aState.iterations() * list.FBytes);
  aState.counters["file_MB"] = static_cast<double>(list.FBytes) / (1024 * 1024);
}

void BM_ScanListForRating(benchmark::State& aState) {
  TList& list = List();
  const double bare = list.BareSeconds();
  // With the defaults: 50000 buildings + 500 under construction + 5000 flats + 10000 parcels =
  // 65500.
  const int64_t expected = list.FShape.FBuildings + list.FShape.FBuildings / 100 + list.FShape.FBuildings / 10 +
                           list.FShape.FParcels;
  double best = 0;
  size_t modelBytes = 0;
  int64_t objects = 0;
  for (auto _ : aState) {
    // Measured before the file object is built, and again while it is still alive, so the
    // difference is the loaded model's heap; only the last iteration's figure is kept.
    const size_t heapBefore = HeapInUse();
    TRef<TListForRatingFile> file = MakeRef<TListForRatingFile>(list.FPath);
    const auto start = std::chrono::steady_clock::now();
    file->Scan();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Zero means no scan has been timed yet; after that the fastest one is kept.
    best = best > 0 ? std::min(best, seconds) : seconds;
    modelBytes = HeapInUse() - heapBefore;
    objects = ObjectCount(*file);
    // A count that differs from the expected one marks the benchmark as failed.
    if (objects != expected) aState.SkipWithError("objects missing");
  }
  rusage usage{};
  // ru_maxrss is the peak of the whole process so far, including list generation, the bare passes
  // and every iteration; it is given in KiB, hence the factor 1024.
  getrusage(RUSAGE_SELF, &usage);
  aState.SetBytesProcessed(aState.iterations() * list.FBytes);
  aState.counters["file_MB"] = static_cast<double>(list.FBytes) / (1024 * 1024);
  aState.counters["objects"] = static_cast<double>(objects);
  // The best scan over the best bare pass: 0.9 s against 0.3 s gives 3.
  aState.counters["time_vs_bare"] = best / bare;
  // std::max with 1 keeps the division defined when nothing was loaded.
  aState.counters["model_bytes_per_object"] = static_cast<double>(modelBytes) / std::max<int64_t>(objects, 1);
  aState.counters["peak_rss_bytes_per_object"] =
      static_cast<double>(usage.ru_maxrss) * 1024 / std::max<int64_t>(objects, 1);
}

// Two fixed iterations each.
BENCHMARK(BM_BareTextReaderPass)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ScanListForRating)->Unit(benchmark::kMillisecond)->Iterations(2);

int WriteList(int argc, char** argv) {
  TListShape shape;
  // Options are read in pairs from argv[3]; a trailing option without a value is ignored.
  // "--write-list out.xml --buildings 100" writes 100 buildings, 10 flats, 1 object under
  // construction and the default 10000 parcels.
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--buildings")
      shape.FBuildings = std::max<int64_t>(std::atoll(argv[i + 1]), 1);
    else if (option == "--parcels")
      shape.FParcels = std::max<int64_t>(std::atoll(argv[i + 1]), 1);
    else {
      // Any other option stops before anything is written, with exit status 2.
      std::cerr << "unknown option " << option << "\n";
      return 2;
    }
  }
  std::cout << TListGenerator::Write(argv[2], shape) << " bytes written to " << argv[2] << "\n";
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  // Checked before benchmark::Initialize, so the library never sees the writer's options.
  if (argc >= 3 && std::strcmp(argv[1], "--write-list") == 0) return WriteList(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
