// Recognising and loading a plan of a territory (ScanFileInfo then Scan) against the floor of reading
// it: a bare libxml2 SAX pass (push parser fed 64 KB blocks, a callback that only counts elements) over
// the same file in the same run, with a bare text-reader pass beside it; and the memory loading takes
// against the file size. Two plans (bench/PlanBench.h): a large one and one of many small parcels, each
// sized from the environment. BM_StreamKpt10 reads a plan as the wizard's list and the import read it:
// recognition with the header, then the plan's readers (TPlanStream) with every block and batch taken
// in the import's order and let go at once, nothing written.
//
// The floors are the best passes the run made, one of each kind made next to every case. Each load
// runs in a child process of its own, so that the peak resident memory it reports is its own whatever
// ran before it in the program. Counters:
//   load_vs_sax        recognise + load ÷ bare SAX pass (target <= 2.0 for the large plan; for
//                      BM_StreamKpt10 the streamed load, target <= 1.5 on both plans)
//   load_vs_reader     recognise + load ÷ bare text-reader pass
//   peak_rss_vs_file   the child's peak resident memory ÷ file size (target <= 1.0 for the large plan)
//   model_vs_file      heap the loaded model holds ÷ file size
//
// "PlanLoadBench --write-plan PATH [--unified] [--blocks N] [--parcels N] [--vertices N]" only writes a
// plan. "PlanLoadBench --load-plan PATH" recognises and loads one plan file and prints the seconds and
// the peak resident memory (a run to profile); "PlanLoadBench --stream-plan PATH" does the same through
// the plan's readers, as BM_StreamKpt10 reads. "PlanLoadBench --dump-plan PATH" prints every loaded
// text of the plan's blocks, "[block].field=value", and every vertex of every contour with its
// coordinates in hexadecimal, to compare the models two builds load. "PlanLoadBench --dump-file PATH"
// does the same for an agency file of any kind: its kind, version and header, the error loading
// raised if any, and the loaded model as far as it was read.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/PlanBench.h"
#include "formats/documents/EKptFile.h"
#include "formats/documents/KPTFile.h"
#include "formats/documents/KVOKSFile.h"
#include "formats/documents/KpzuFile.h"
#include "formats/documents/KvzuFile.h"
#include "formats/documents/ListForRatingFile.h"
#include "formats/documents/PlanStream.h"
#include "formats/documents/SchemaParcelsFile.h"
#include "platform/xml/XmlSeqParser.h"

namespace {

void BM_BareSaxPass(benchmark::State& aState, TPlanSize aSize) {
  TGeneratedPlan& plan = TGeneratedPlan::Get(aSize);
  int64_t elements = 0;
  for (auto _ : aState) {
    const double seconds = BareSaxPass(plan.Path(), &elements);
    plan.Floors().TakeSax(seconds);
    aState.SetIterationTime(seconds);
  }
  aState.SetBytesProcessed(aState.iterations() * plan.Bytes());
  aState.counters["file_MiB"] = static_cast<double>(plan.Bytes()) / (1024 * 1024);
  aState.counters["elements"] = static_cast<double>(elements);
}

void BM_BareTextReaderPass(benchmark::State& aState, TPlanSize aSize) {
  TGeneratedPlan& plan = TGeneratedPlan::Get(aSize);
  for (auto _ : aState) {
    const double seconds = BareTextReaderPass(plan.Path());
    plan.Floors().TakeTextReader(seconds);
    aState.SetIterationTime(seconds);
  }
  aState.SetBytesProcessed(aState.iterations() * plan.Bytes());
  plan.Report(aState);
  aState.counters["reader_vs_sax"] = plan.Floors().TextReaderSeconds / plan.Floors().SaxSeconds;
}

enum TFigure : int { fgSeconds, fgModelBytes, fgParcels };

// aRecognised: the file object has been through ScanFileInfo (untimed), as a caller that keeps the
// object of its file list would do; Scan then loads without the header pass of recognition. Otherwise
// ScanFileInfo and Scan are both timed.
template <class TFile>
void LoadPlan(benchmark::State& aState, TPlanSize aSize, bool aUnified, bool aRecognised) {
  TGeneratedPlan& plan = TGeneratedPlan::Get(aSize, aUnified);
  const TXmlFloors& floors = plan.FloorsNow();
  const TTalmirFileType kind = aUnified ? tmftEKpt : tmftKpt;
  const TIsolatedCase run = RunIsolatedIterations(aState, [&](double(&aFigures)[TIsolatedCase::kFigures]) {
    TRef<TFile> file = MakeRef<TFile>(plan.Path());
    if (aRecognised) file->ScanFileInfo();
    const size_t heapBefore = HeapInUse();
    const auto start = std::chrono::steady_clock::now();
    if (!aRecognised) file->ScanFileInfo();
    file->Scan();
    aFigures[fgSeconds] = SecondsSince(start);
    aFigures[fgModelBytes] = static_cast<double>(HeapInUse() - std::min(HeapInUse(), heapBefore));
    if (file->FFileType != kind) throw std::runtime_error("the generated plan was not recognised as a plan");
    int64_t parcels = 0;
    for (int32_t b = 0; b < file->FCadastralBlocks.Count(); ++b)
      parcels += file->FCadastralBlocks.Items(b)->FParcels.Count();
    aFigures[fgParcels] = static_cast<double>(parcels);
    if (parcels != plan.Shape().FParcels)
      throw std::runtime_error("loaded " + std::to_string(parcels) + " parcels of " +
                               std::to_string(plan.Shape().FParcels));
  });
  if (!run.Error.empty()) return;
  aState.SetBytesProcessed(aState.iterations() * plan.Bytes());
  plan.Report(aState);
  aState.counters["parcels"] = run.Figures[fgParcels];
  aState.counters["load_vs_sax"] = run.Figures[fgSeconds] / floors.SaxSeconds;
  aState.counters["load_vs_reader"] = run.Figures[fgSeconds] / floors.TextReaderSeconds;
  aState.counters["model_vs_file"] = run.Figures[fgModelBytes] / static_cast<double>(plan.Bytes());
  aState.counters["peak_rss_MiB"] = static_cast<double>(run.PeakRssBytes) / (1024 * 1024);
  aState.counters["peak_rss_vs_file"] =
      static_cast<double>(run.PeakRssBytes) / static_cast<double>(plan.Bytes());
}

// Recognises aPath with its header, as the wizard's list does, then reads it through the plan's readers
// as the import takes it: every block, its parcels' batches, then its realty objects' batches, each let
// go at once. Answers the parcels read; the file must be a plan the readers read.
int64_t StreamPlan(const std::string& aPath) {
  TRef<TTalmirFile> file = MakeRef<TTalmirFile>(aPath);
  file->ScanFileInfo();
  if (!TPlanStream::CanRead(file->FFileType, file->FFileVersion))
    throw std::runtime_error(aPath + " is no plan the plan's readers read");
  TPlanStream stream(aPath, file->FFileType, file->FFileVersion, true, true);
  int64_t parcels = 0;
  for (int32_t b = 0; stream.Block(b); ++b) {
    while (TPlanBatchRef batch = stream.NextBatch(biParcels)) parcels += batch->Parcels.Count();
    while (TPlanBatchRef batch = stream.NextBatch(biRealtyObjects)) {
    }
  }
  return parcels;
}

void BM_StreamKpt10(benchmark::State& aState, TPlanSize aSize) {
  TGeneratedPlan& plan = TGeneratedPlan::Get(aSize);
  const TXmlFloors& floors = plan.FloorsNow();
  const TIsolatedCase run = RunIsolatedIterations(aState, [&](double(&aFigures)[TIsolatedCase::kFigures]) {
    const auto start = std::chrono::steady_clock::now();
    const int64_t parcels = StreamPlan(plan.Path());
    aFigures[fgSeconds] = SecondsSince(start);
    if (parcels != plan.Shape().FParcels)
      throw std::runtime_error("read " + std::to_string(parcels) + " parcels of " +
                               std::to_string(plan.Shape().FParcels));
  });
  if (!run.Error.empty()) return;
  aState.SetBytesProcessed(aState.iterations() * plan.Bytes());
  plan.Report(aState);
  aState.counters["load_vs_sax"] = run.Figures[fgSeconds] / floors.SaxSeconds;
  aState.counters["peak_rss_MiB"] = static_cast<double>(run.PeakRssBytes) / (1024 * 1024);
}

void BM_LoadKpt10(benchmark::State& aState, TPlanSize aSize) {
  LoadPlan<TKptFile>(aState, aSize, false, false);
}
void BM_LoadRecognisedKpt10(benchmark::State& aState, TPlanSize aSize) {
  LoadPlan<TKptFile>(aState, aSize, false, true);
}
void BM_LoadEKpt01(benchmark::State& aState, TPlanSize aSize) {
  LoadPlan<TEKptFile>(aState, aSize, true, false);
}

QEL_PLAN_CASE(BM_BareSaxPass, psLarge, 2);
QEL_PLAN_CASE(BM_BareTextReaderPass, psLarge, 2);
QEL_PLAN_CASE(BM_LoadKpt10, psLarge, 2);
QEL_PLAN_CASE(BM_LoadRecognisedKpt10, psLarge, 1);
QEL_PLAN_CASE(BM_LoadEKpt01, psLarge, 1);
QEL_PLAN_CASE(BM_StreamKpt10, psLarge, 3);
QEL_PLAN_CASE(BM_BareSaxPass, psSmallParcels, 2);
QEL_PLAN_CASE(BM_BareTextReaderPass, psSmallParcels, 2);
QEL_PLAN_CASE(BM_LoadKpt10, psSmallParcels, 2);
QEL_PLAN_CASE(BM_StreamKpt10, psSmallParcels, 3);

int WritePlan(int argc, char** argv) {
  TPlanShape shape;
  std::string path = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--unified")
      shape.FUnified = true;
    else if (i + 1 < argc && option == "--blocks")
      shape.FBlocks = std::max(std::atoi(argv[++i]), 1);
    else if (i + 1 < argc && option == "--parcels")
      shape.FParcels = std::max<int64_t>(std::atoll(argv[++i]), 1);
    else if (i + 1 < argc && option == "--vertices")
      shape.FVertices = std::max(std::atoi(argv[++i]), 3);
    else {
      std::cerr << "unknown option " << option << "\n";
      return 2;
    }
  }
  std::cout << TPlanGenerator::Write(path, shape) << " bytes written to " << path << "\n";
  return 0;
}

// The plan file object of the kind recognised in aPath, loaded.
TRef<TTalmirFile> LoadedPlan(const std::string& aPath) {
  TRef<TTalmirFile> probe = MakeRef<TTalmirFile>(aPath);
  probe->ScanFileInfo();
  TRef<TTalmirFile> file;
  if (probe->FFileType == tmftKpt)
    file = MakeRef<TKptFile>(aPath);
  else if (probe->FFileType == tmftEKpt)
    file = MakeRef<TEKptFile>(aPath);
  else
    throw std::runtime_error(aPath + " is no plan of a territory");
  file->ScanFileInfo();
  file->Scan();
  return file;
}

const TCadastralBlockList& Blocks(TTalmirFile& aFile) {
  if (auto* kpt = dynamic_cast<TKptFile*>(&aFile)) return kpt->FCadastralBlocks;
  return dynamic_cast<TEKptFile&>(aFile).FCadastralBlocks;
}

int LoadOnePlan(const std::string& aPath) {
  const auto start = std::chrono::steady_clock::now();
  TRef<TTalmirFile> file = LoadedPlan(aPath);
  const double seconds = SecondsSince(start);
  int64_t parcels = 0;
  const TCadastralBlockList& blocks = Blocks(*file);
  for (int32_t b = 0; b < blocks.Count(); ++b) parcels += blocks.Items(b)->FParcels.Count();
  std::printf("%.3f s, %" PRId64 " parcels, peak %.1f MiB, heap %.1f MiB\n", seconds, parcels,
              static_cast<double>(PeakRssBytes()) / (1024 * 1024), static_cast<double>(HeapInUse()) / (1024 * 1024));
  return 0;
}

// Every vertex of every contour of aList as "path[i].Parts[p]=x y convexity closed" in hexadecimal.
void PrintVertices(const std::string& aPath, const TEntitySpatial& aSpatial) {
  for (int32_t p = 0; p < aSpatial.Count(); ++p) {
    const TContourPart& part = *aSpatial.Items(p);
    std::printf("%s.Parts[%d] %s %d\n", aPath.c_str(), p, part.Closed() ? "closed" : "open", part.VertexCount());
    for (int32_t v = 0; v < part.VertexCount(); ++v) {
      const TDVertex vertex = part.Vertex(v);
      std::printf("  %a %a %a\n", vertex.X, vertex.Y, vertex.Convexity);
    }
  }
}

void PrintVertices(const std::string& aPath, const TEntitySpatialList& aList) {
  for (int32_t i = 0; i < aList.Count(); ++i) PrintVertices(aPath + "[" + std::to_string(i) + "]", *aList.Items(i));
}

TModelDump PrintingDump() {
  return TModelDump([](std::string_view aLeaf, std::string_view aValue) {
    std::printf("%.*s=%.*s\n", static_cast<int>(aLeaf.size()), aLeaf.data(), static_cast<int>(aValue.size()),
                aValue.data());
  });
}

void DumpBlocks(const TCadastralBlockList& blocks) {
  TModelDump dump = PrintingDump();
  for (int32_t b = 0; b < blocks.Count(); ++b) {
    const TCadastralBlock& block = *blocks.Items(b);
    const std::string at = "[" + std::to_string(b) + "]";
    dump.EnterItem(b);
    dump.Leaf("FCadastralNumber", block.FCadastralNumber);
    dump.Leaf("FAreaCadastralBlock.FTotal", block.FAreaCadastralBlock->FTotal);
    dump.Leaf("FAreaCadastralBlock.FUnitCode", block.FAreaCadastralBlock->FUnitCode);
    const auto list = [&](const char* aName, const auto& aList) {
      dump.Enter(aName);
      DumpValue(dump, aList);
      dump.Leave();
    };
    list("FParcels", block.FParcels);
    list("FRealtyObjects", block.FRealtyObjects);
    list("FOMSPoints", block.FOMSPoints);
    list("FBounds", block.FBounds);
    list("FZones", block.FZones);
    dump.Enter("FSpatialData");
    block.FSpatialData->DumpTo(dump);
    dump.Leave();
    dump.Leave();
    for (int32_t i = 0; i < block.FParcels.Count(); ++i)
      PrintVertices(at + ".FParcels[" + std::to_string(i) + "]", block.FParcels.Items(i)->FEntitySpatials);
    for (int32_t i = 0; i < block.FRealtyObjects.Count(); ++i)
      PrintVertices(at + ".FRealtyObjects[" + std::to_string(i) + "]", block.FRealtyObjects.Items(i)->FEntitySpatials);
    for (int32_t i = 0; i < block.FOMSPoints.Count(); ++i) {
      const TDPoint point = block.FOMSPoints.Items(i)->FPoint;
      std::printf("%s.FOMSPoints[%d] %a %a\n", at.c_str(), i, point.X, point.Y);
    }
    for (int32_t i = 0; i < block.FBounds.Count(); ++i)
      PrintVertices(at + ".FBounds[" + std::to_string(i) + "]", block.FBounds.Items(i)->FBoundaries);
    for (int32_t i = 0; i < block.FZones.Count(); ++i)
      PrintVertices(at + ".FZones[" + std::to_string(i) + "]", block.FZones.Items(i)->FEntitySpatials);
    PrintVertices(at + ".FSpatialData", *block.FSpatialData);
  }
}

int StreamOnePlan(const std::string& aPath) {
  const auto start = std::chrono::steady_clock::now();
  const int64_t parcels = StreamPlan(aPath);
  std::printf("%.3f s, %" PRId64 " parcels, peak %.1f MiB\n", SecondsSince(start), parcels,
              static_cast<double>(PeakRssBytes()) / (1024 * 1024));
  return 0;
}

int DumpPlan(const std::string& aPath) {
  TRef<TTalmirFile> file = LoadedPlan(aPath);
  DumpBlocks(Blocks(*file));
  return 0;
}

// The texts of a list under aName, then the vertices of its parcels.
template <class L> void DumpParcels(TModelDump& aDump, const char* aName, const L& aList) {
  aDump.Enter(aName);
  DumpValue(aDump, aList);
  aDump.Leave();
  for (int32_t i = 0; i < aList.Count(); ++i)
    PrintVertices(std::string(aName) + "[" + std::to_string(i) + "]", aList.Items(i)->FEntitySpatials);
}

template <class T> void DumpMember(TModelDump& aDump, const char* aName, const T& aValue) {
  aDump.Enter(aName);
  DumpValue(aDump, aValue);
  aDump.Leave();
}

int DumpFile(const std::string& aPath) {
  TRef<TTalmirFile> probe = MakeRef<TTalmirFile>(aPath);
  probe->ScanFileInfo();
  std::printf("kind %d version %s\n", static_cast<int>(probe->FFileType), probe->FFileVersion.c_str());
  if (probe->ParseError().Occurred)
    std::printf("recognition error %s at %d:%d\n", probe->ParseError().Message.c_str(), probe->ParseError().Line,
                probe->ParseError().Column);
  if (const TTalmirFileInfoData* info = probe->FInfoData.Get())
    std::printf("header [%s] [%s] [%s] [%s] [%s]\n", info->FCadastralNumber.c_str(),
                info->FCertificationDocNumber.c_str(), info->FCertificationDocDate.c_str(), info->FCoordSystem.c_str(),
                info->FDataCreated.c_str());
  TRef<TTalmirFile> file = CreateTalmirDocument(probe->FFileType, probe->FFileVersion, aPath);
  TModelDump dump = PrintingDump();
  if (!file) {
    // The extract about a capital construction is a kind no recognition yields: its objects are read
    // as the document loader reads them, from the children of "Realty".
    TXMLSeqParser parser;
    parser.ReaderSettings().RaiseParseErrors = false;
    parser.InitFile(aPath);
    if (!parser.GoToPath("/KVOKS/Realty")) {
      std::printf("no document class\n");
      return 0;
    }
    TRef<KVOKSFile::TKVOKSFile> kvoks = MakeRef<KVOKSFile::TKVOKSFile>(aPath);
    kvoks->Scan();
    TXMLNodeRef realty;
    bool open;
    parser.ReadNextChildElementHeader(realty, open);
    for (TXMLNodeRef node; parser.ReadNextChildNode(node);) {
      if (node->NodeName() == "Building") kvoks->FBuilding->LoadFromXml(node.Get());
      if (node->NodeName() == "Construction") kvoks->FConstruction->LoadFromXml(node.Get());
      if (node->NodeName() == "Uncompleted") kvoks->FUncompleted->LoadFromXml(node.Get());
    }
    DumpMember(dump, "FBuilding", kvoks->FBuilding);
    DumpMember(dump, "FConstruction", kvoks->FConstruction);
    DumpMember(dump, "FUncompleted", kvoks->FUncompleted);
    return 0;
  }
  try {
    file->ScanFileInfo();
    file->Scan();
  } catch (const std::exception& e) {
    std::printf("error %s\n", e.what());
  }
  if (auto* kpt = dynamic_cast<TKptFile*>(file.Get()))
    DumpBlocks(kpt->FCadastralBlocks);
  else if (auto* ekpt = dynamic_cast<TEKptFile*>(file.Get()))
    DumpBlocks(ekpt->FCadastralBlocks);
  else if (auto* kvzu = dynamic_cast<TKvzuFile*>(file.Get())) {
    DumpParcels(dump, "FParcels", kvzu->FParcels);
    DumpParcels(dump, "FOffspringParcels", kvzu->FOffspringParcels);
  } else if (auto* schema = dynamic_cast<TSchemaParcelsFile*>(file.Get()))
    DumpParcels(dump, "FParcels", schema->FParcels);
  else if (auto* kpzu = dynamic_cast<TKpzuFile*>(file.Get())) {
    DumpMember(dump, "FParcel", kpzu->FParcel);
    PrintVertices("FParcel", kpzu->FParcel->FEntitySpatials);
    DumpMember(dump, "FObjectDesc", kpzu->FObjectDesc);
    DumpMember(dump, "FEDocument", kpzu->FEDocument);
    DumpMember(dump, "FReestrExtract", kpzu->FReestrExtract);
  } else if (auto* lfr = dynamic_cast<TListForRatingFile*>(file.Get())) {
    DumpMember(dump, "FBuildings", lfr->FBuildings);
    DumpMember(dump, "FConstructions", lfr->FConstructions);
    DumpMember(dump, "FUncompleteds", lfr->FUncompleteds);
    DumpMember(dump, "FFlats", lfr->FFlats);
    DumpParcels(dump, "FParcels", lfr->FParcels);
  } else if (auto* kvoks = dynamic_cast<KVOKSFile::TKVOKSFile*>(file.Get())) {
    DumpMember(dump, "FBuilding", kvoks->FBuilding);
    DumpMember(dump, "FConstruction", kvoks->FConstruction);
    DumpMember(dump, "FUncompleted", kvoks->FUncompleted);
  } else if (auto* readable = dynamic_cast<TTalmirReadable*>(file.Get()))
    readable->DumpTo(dump);
  else
    std::printf("no dump for this document class\n");
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--write-plan") == 0) return WritePlan(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--load-plan") == 0) return LoadOnePlan(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--stream-plan") == 0) return StreamOnePlan(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--dump-plan") == 0) return DumpPlan(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--dump-file") == 0) return DumpFile(argv[2]);
  return RunBenchmarksFailingOnError(argc, argv);
}
