// The sequential reader's pass over a large plan file (every parcel read as a node tree) against a
// bare libxml2 text-reader pass over the same file. The file is generated into a temporary folder;
// QEL_BENCH_XML_MB sets its size (default 200).
#include <libxml/xmlreader.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "platform/xml/XmlSeqParser.h"

namespace {

namespace fs = std::filesystem;

// One generated file, removed when the program ends.
class TPlanFile {
public:
  // Makes a folder named after the process id, so runs at the same time keep apart, and writes the
  // whole file into it before any benchmark times it.
  TPlanFile(const std::string& aName, int64_t aTargetBytes) {
    FDir = fs::temp_directory_path() / ("qel-xml-bench-" + std::to_string(getpid()));
    fs::create_directories(FDir);
    FPath = (FDir / aName).string();
    Generate(aTargetBytes);
  }
  // Uses the error_code overload so that a folder that cannot be removed does not throw from the
  // destructor.
  ~TPlanFile() {
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }

  const std::string& Path() const { return FPath; }
  // The bytes written. A block is always finished whole, so this can pass the target by up to one
  // block of 1000 parcels.
  int64_t Bytes() const { return FBytes; }
  // Counted as the parcels are written; the parcel pass checks its own count against it.
  int64_t Parcels() const { return FParcels; }

private:
  // A plan of a territory: blocks of 1000 parcels, each parcel with address, area, use, cost and a
  // contour of eight points, then the sections a reader passes over.
  void Generate(int64_t aTargetBytes) {
    // Text is gathered in memory and written out through Flush in chunks of about a megabyte.
    std::ofstream out(FPath, std::ios::binary);
    std::string text;
    text += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<?xml-stylesheet type=\"text/xsl\" href=\"KPT_10_Common.xsl\"?>\n"
            "<KPT xmlns:ns3=\"urn://x-artefacts-talmir-ru/commons/complex-types/entity-spatial/2.0.1\""
            " xmlns:cer=\"urn://x-artefacts-talmir-ru/commons/complex-types/certification-doc/1.0\">\n"
            "  <CadastralBlocks>\n";
    int64_t block = 0;
    // FBytes counts only what was flushed, so the text still buffered is added. The target is
    // checked only between blocks. The block == 0 case makes even a tiny target give one full
    // block.
    while (static_cast<int64_t>(text.size()) + FBytes < aTargetBytes || block == 0) {
      ++block;
      text += "    <CadastralBlock CadastralNumber=\"77:01:" + std::to_string(1000000 + block) + "\">\n"
              "      <Area><Total>1234567.89</Total><Unit>055</Unit></Area>\n      <Parcels>\n";
      for (int p = 0; p < 1000; ++p) {
        ++FParcels;
        std::string number = "77:01:" + std::to_string(1000000 + block) + ":" + std::to_string(p + 1);
        text += "        <Parcel CadastralNumber=\"" + number + "\" State=\"06\" DateCreated=\"2011-04-12\">\n"
                "          <Area><Area>" + std::to_string(600 + p) + "</Area><Unit>055</Unit><Inaccuracy>9</Inaccuracy></Area>\n"
                "          <Name>01</Name>\n"
                "          <Location><inBounds>1</inBounds><Placed>0</Placed><Address>"
                "<OKATO>45286575000</OKATO><KLADR>7700000000000</KLADR><Region>77</Region>"
                "<City Name=\"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\" Type=\"\xD0\xB3\"/>"
                "<Street Name=\"\xD0\xA1\xD0\xB0\xD0\xB4\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x8F\" Type=\"\xD1\x83\xD0\xBB\"/>"
                "<Level1 Type=\"\xD0\xB4\" Value=\"" + std::to_string(p + 1) + "\"/>"
                "<Note>&quot;note&quot; &amp; more</Note></Address></Location>\n"
                "          <Category>003002000000</Category>\n"
                "          <Utilization Utilization=\"141001000000\" ByDoc=\"\xD0\x98\xD0\x96\xD0\xA1\"/>\n"
                "          <CadastralCost Value=\"1523400.15\" Unit=\"383\"/>\n"
                "          <EntitySpatial EntSys=\"ID1\">\n            <ns3:SpatialElement>\n";
        // Parcels step 10 apart in X, and blocks step 10 apart in Y. The eight vertices move 1.25
        // in X each and cycle Y by 0, 2.5 and 5. std::to_string gives six decimals, so 450000 +
        // 1.25 is written as "450001.250000".
        double x = 450000.0 + p * 10.0, y = 2200000.0 + block * 10.0;
        for (int v = 0; v < 8; ++v) {
          text += "              <ns3:SpelementUnit TypeUnit=\"\xD0\xA2\xD0\xBE\xD1\x87\xD0\xBA\xD0\xB0\" SuNmb=\"" +
                  std::to_string(v + 1) + "\"><ns3:Ordinate X=\"" + std::to_string(x + v * 1.25) + "\" Y=\"" +
                  std::to_string(y + (v % 3) * 2.5) + "\" OrdNmb=\"" + std::to_string(v + 1) +
                  "\" DeltaGeopoint=\"0.10\"/></ns3:SpelementUnit>\n";
        }
        text += "            </ns3:SpatialElement>\n          </EntitySpatial>\n        </Parcel>\n";
        // Flushing once the buffer passes 1 << 20 = 1,048,576 bytes keeps memory bounded whatever
        // the target size.
        if (text.size() > (1 << 20)) Flush(out, text);
      }
      text += "      </Parcels>\n"
              "      <SpatialData><EntitySpatial EntSys=\"ID1\"/></SpatialData>\n"
              "      <CoordSystems><ns3:CoordSystem Name=\"MSK-77\" CsId=\"ID1\"/></CoordSystems>\n"
              "    </CadastralBlock>\n";
    }
    // The certification document comes after every block, so a reader that wants it must pass the
    // whole file.
    text += "  </CadastralBlocks>\n"
            "  <CertificationDoc><cer:Number>77/001</cer:Number><cer:Date>2016-01-01</cer:Date></CertificationDoc>\n"
            "</KPT>\n";
    Flush(out, text);
  }

  // Writes the buffer, adds its length to FBytes and empties it. The loop conditions depend on
  // this order.
  void Flush(std::ofstream& anOut, std::string& aText) {
    anOut.write(aText.data(), static_cast<std::streamsize>(aText.size()));
    FBytes += static_cast<int64_t>(aText.size());
    aText.clear();
  }

  fs::path FDir;
  std::string FPath;
  int64_t FBytes = 0;
  int64_t FParcels = 0;
};

// A function-local static builds the file once, on first use, for both benchmarks, and removes it
// at program exit. atoll gives 0 for text that is not a number, and the clamp then makes that 1
// MiB. QEL_BENCH_XML_MB=50 gives 52,428,800 bytes.
const TPlanFile& Plan() {
  static const TPlanFile plan("plan.xml", [] {
    const char* size = std::getenv("QEL_BENCH_XML_MB");
    int64_t megabytes = size ? std::atoll(size) : 200;
    return std::max<int64_t>(megabytes, 1) * 1024 * 1024;
  }());
  return plan;
}

// The fastest bare pass, read by BM_ParcelPass for its ratio. It stays 0 if only the parcel pass
// is run, and the ratio is then left out.
double gBareSeconds = 0;

void BM_BareTextReaderPass(benchmark::State& aState) {
  const TPlanFile& plan = Plan();
  for (auto _ : aState) {
    auto start = std::chrono::steady_clock::now();
    // XML_PARSE_NONET keeps the reader from fetching anything over the network.
    xmlTextReaderPtr reader = xmlReaderForFile(plan.Path().c_str(), nullptr, XML_PARSE_NONET);
    int64_t nodes = 0;
    while (xmlTextReaderRead(reader) == 1) nodes += xmlTextReaderNodeType(reader) != 0;
    xmlFreeTextReader(reader);
    benchmark::DoNotOptimize(nodes);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The first pass seeds the minimum, and later passes keep the fastest.
    gBareSeconds = gBareSeconds > 0 ? std::min(gBareSeconds, seconds) : seconds;
  }
  aState.SetBytesProcessed(aState.iterations() * plan.Bytes());
  aState.counters["file_MB"] = static_cast<double>(plan.Bytes()) / (1024 * 1024);
}

// The shape of a plan reader: position on the blocks, read each block header, hand every parcel of
// its parcel section over as a node tree, pass over every other section.
void BM_ParcelPass(benchmark::State& aState) {
  const TPlanFile& plan = Plan();
  // One parser serves every iteration. InitFile restarts it on the file at each pass.
  TXMLSeqParser parser;
  int64_t parcels = 0;
  size_t heapGrowth = 0;
  double best = 0;
  for (auto _ : aState) {
    auto start = std::chrono::steady_clock::now();
    parcels = 0;
    // Heap growth is measured from the start of this pass, so earlier passes do not count.
    size_t heapStart = HeapInUse();
    heapGrowth = 0;
    parser.InitFile(plan.Path());
    parser.ReaderSettings().BreakReading = brNone;
    TXMLNodeRef header, node;
    bool isOpen = false;
    // Positions on the blocks' element and reads its opening header; a closed or missing element
    // cannot hold blocks.
    if (!parser.GoToPath("/KPT/CadastralBlocks") || !parser.ReadNextChildElementHeader(header, isOpen) || !isOpen)
      aState.SkipWithError("no blocks");
    // Each child here is a block. An element that is not open has no children, so it is skipped.
    while (parser.ReadNextChildElementHeader(header, isOpen)) {
      if (!isOpen) continue;
      while (parser.ReadNextChildElementHeader(header, isOpen)) {
        if (!isOpen) continue;
        // The block's other sections (Area, SpatialData, CoordSystems) are left through
        // GoToPath(".."), so only the parcel section is read as trees.
        if (header->NodeName() != "Parcels") {
          parser.GoToPath("..");
          continue;
        }
        while (parser.ReadNextChildNode(node)) {
          // Reads the number and the area as a plan reader would, so the node tree is really used.
          const TXMLNode* area = node->SelectNode("Area/Area");
          benchmark::DoNotOptimize(node->GetAttribute("CadastralNumber"));
          benchmark::DoNotOptimize(area ? area->Text() : std::string());
          // The heap is sampled every 4096 parcels, and the peak is kept. The std::min makes a
          // heap below the start give 0 instead of wrapping the unsigned subtraction.
          if (++parcels % 4096 == 0) heapGrowth = std::max(heapGrowth, HeapInUse() - std::min(HeapInUse(), heapStart));
        }
      }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = best > 0 ? std::min(best, seconds) : seconds;
  }
  // parcels is reset at each pass, so this checks the last pass against the generator's count.
  if (parcels != plan.Parcels()) aState.SkipWithError("not every parcel was visited");
  aState.SetBytesProcessed(aState.iterations() * plan.Bytes());
  aState.counters["parcels"] = static_cast<double>(parcels);
  aState.counters["heap_growth_KB"] = static_cast<double>(heapGrowth) / 1024;
  // Best pass against the best bare pass: the least disturbed figures of a shared machine.
  if (gBareSeconds > 0) aState.counters["ratio_to_bare"] = best / gBareSeconds;
}

BENCHMARK(BM_BareTextReaderPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParcelPass)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
