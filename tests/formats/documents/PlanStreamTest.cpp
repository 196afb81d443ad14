// A plan read while it is imported hands on what the whole load reads: each block's own parts once the
// block after it is read, then its parcels and realty objects in batches, in the order of the file; a
// reading failure is raised as the whole load raises it.
#include "formats/documents/PlanStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "bench/PlanGenerator.h"
#include "formats/documents/EKptFile.h"
#include "formats/documents/KPTFile.h"
#include "tests/formats/ModelTestUtils.h"
#include "tests/formats/PlanStreamReading.h"

namespace {

using ::testing::ElementsAreArray;

std::string PlanPath(const std::string& aName) { return std::string(QEL_TEST_DATA_DIR) + "/formats/plans/" + aName; }

std::string ReadText(const std::string& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every loaded text of one block with its items, "[block].field=value", in walk order.
void AddBlockLeaves(TModelDump& aDump, int32_t anIndex, const TCadastralBlock& aBlock, const TParcelList& aParcels,
                    const TRealtyObjectList& aRealtyObjects) {
  aDump.EnterItem(anIndex);
  const auto text = [&](const char* aName, const std::string& aValue) {
    if (!aValue.empty()) aDump.Leaf(aName, aValue);
  };
  text("FCadastralNumber", aBlock.FCadastralNumber);
  text("FAreaCadastralBlock.FTotal", aBlock.FAreaCadastralBlock->FTotal);
  text("FAreaCadastralBlock.FUnitCode", aBlock.FAreaCadastralBlock->FUnitCode);
  const auto list = [&](const char* aName, const auto& aList) {
    aDump.Enter(aName);
    DumpValue(aDump, aList);
    aDump.Leave();
  };
  list("FParcels", aParcels);
  list("FRealtyObjects", aRealtyObjects);
  list("FOMSPoints", aBlock.FOMSPoints);
  list("FBounds", aBlock.FBounds);
  list("FZones", aBlock.FZones);
  aDump.Enter("FSpatialData");
  aBlock.FSpatialData->DumpTo(aDump);
  aDump.Leave();
  aDump.Leave();
}

TLeaves LoadedLeaves(const std::string& aPath, TTalmirFileType aKind) {
  TRef<TTalmirFile> file = aKind == tmftEKpt ? TRef<TTalmirFile>(MakeRef<TEKptFile>(aPath))
                                             : TRef<TTalmirFile>(MakeRef<TKptFile>(aPath));
  file->Scan();
  const TCadastralBlockList& blocks = aKind == tmftEKpt ? dynamic_cast<TEKptFile&>(*file).FCadastralBlocks
                                                        : dynamic_cast<TKptFile&>(*file).FCadastralBlocks;
  TLeaves lines;
  TModelDump dump(CollectLeaves(lines));
  for (int32_t b = 0; b < blocks.Count(); ++b) {
    const TCadastralBlock& block = *blocks.Items(b);
    AddBlockLeaves(dump, b, block, block.FParcels, block.FRealtyObjects);
  }
  return lines;
}

// What the whole load of a plan raises; empty when it loads.
std::string WholeLoadError(const std::string& aPath) {
  try {
    LoadedLeaves(aPath, tmftKpt);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// What the stream hands on, the parcels of each block taken before its realty objects (as the import
// takes them); aBatches counts the batches.
TLeaves StreamedLeaves(const std::string& aPath, TTalmirFileType aKind, std::string_view aVersion,
                       int* aBatches = nullptr) {
  TPlanStream stream(aPath, aKind, aVersion, true, true);
  TLeaves lines;
  TModelDump dump(CollectLeaves(lines));
  for (int32_t b = 0; const TCadastralBlock* block = stream.Block(b); ++b) {
    EXPECT_EQ(block->FParcels.Count() + block->FRealtyObjects.Count(), 0);
    TParcelList parcels;
    TRealtyObjectList realtyObjects;
    std::vector<TPlanBatchRef> batches;
    while (TPlanBatchRef batch = stream.NextBatch(biParcels)) {
      EXPECT_LE(batch->Count(), kPlanBatchItems);
      for (int32_t i = 0; i < batch->Parcels.Count(); ++i) parcels.Add(batch->Parcels.Items(i));
      batches.push_back(std::move(batch));
    }
    while (TPlanBatchRef batch = stream.NextBatch(biRealtyObjects)) {
      for (int32_t i = 0; i < batch->RealtyObjects.Count(); ++i) realtyObjects.Add(batch->RealtyObjects.Items(i));
      batches.push_back(std::move(batch));
    }
    if (aBatches) *aBatches += static_cast<int>(batches.size());
    AddBlockLeaves(dump, b, *block, parcels, realtyObjects);
  }
  return lines;
}

class PlanStreamTest : public ::testing::Test {
protected:
  void SetUp() override {
    FFolder = std::string(QEL_TEST_BINARY_DIR) + "/PlanStreamTest." +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(FFolder);
    std::filesystem::create_directories(FFolder);
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }

  std::string Write(const std::string& aName, const std::string& aText) {
    const std::string path = FFolder + "/" + aName;
    std::ofstream(path, std::ios::binary) << aText;
    return path;
  }

  std::string FFolder;
};

TEST_F(PlanStreamTest, HandsOnWhatTheWholeLoadReads) {
  // The first block's realty objects before its parcels, as a file may have them.
  std::string moved = ReadText(PlanPath("Kpt10.xml"));
  const size_t from = moved.find("<ObjectsRealty>");
  const size_t to = moved.find("</ObjectsRealty>") + std::string_view("</ObjectsRealty>").size();
  const std::string section = moved.substr(from, to - from);
  moved.erase(from, to - from);
  moved.insert(moved.find("<Parcels>"), section);
  // More parcels than a batch holds, in several blocks, both forms.
  const std::string generated = FFolder + "/generated.xml", unified = FFolder + "/unified.xml";
  TPlanGenerator::Write(generated, {false, 3, 3 * kPlanBatchItems + 7, 4});
  TPlanGenerator::Write(unified, {true, 2, 2 * kPlanBatchItems + 1, 4});
  const struct {
    std::string Path;
    TTalmirFileType Kind;
    const char* Version;
    int Batches;
  } cases[] = {
      {PlanPath("Kpt10.xml"), tmftKpt, "10", 3},
      {PlanPath("Kpt09.xml"), tmftKpt, "09", 2},
      {PlanPath("Kpt08.xml"), tmftKpt, "08", 3},
      {PlanPath("EKpt01.xml"), tmftEKpt, "01", 5},
      {Write("moved.xml", moved), tmftKpt, "10", 3},
      {generated, tmftKpt, "10", 6},
      {unified, tmftEKpt, "01", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    int batches = 0;
    const TLeaves expected = LoadedLeaves(c.Path, c.Kind);
    ASSERT_GT(expected.size(), 10u);
    EXPECT_THAT(StreamedLeaves(c.Path, c.Kind, c.Version, &batches), ElementsAreArray(expected));
    EXPECT_EQ(batches, c.Batches);
  }
}

// Items of a kind not taken are passed over; the block's own parts are still handed on.
TEST_F(PlanStreamTest, ItemsNotTakenAreNotRead) {
  TPlanStream stream(PlanPath("Kpt10.xml"), tmftKpt, "10", false, true);
  const TCadastralBlock* block = stream.Block(0);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->FCadastralNumber, "77:01:0001001");
  EXPECT_EQ(block->FZones.Count(), 1);
  EXPECT_FALSE(stream.NextBatch(biParcels));
  TPlanBatchRef realty = stream.NextBatch(biRealtyObjects);
  ASSERT_TRUE(realty);
  EXPECT_EQ(realty->Count(), 3);
  EXPECT_FALSE(stream.NextBatch(biRealtyObjects));
  ASSERT_TRUE(stream.Block(1));
  EXPECT_FALSE(stream.Block(2));
}

// A failure is raised as the whole load raises it: the first block is not handed on when the failure lies
// in the block after it; the first of two failures in the file is the one raised.
TEST_F(PlanStreamTest, AReadingFailureIsTheOneTheWholeLoadMeetsFirst) {
  const std::string text = ReadText(PlanPath("Kpt10.xml"));
  const std::string cut = Write("cut.xml", text.substr(0, text.find("77:01:0001002:7") + 5));
  // A coordinate that does not read in the first block's parcels, and the file cut in the second block.
  std::string badParcel = text;
  badParcel.replace(badParcel.find("X=\"") + 3, 1, "x");
  badParcel.resize(badParcel.find("77:01:0001002:7") + 5);
  const std::string badAndCut = Write("bad-and-cut.xml", badParcel);
  for (const std::string& path : {cut, badAndCut}) {
    SCOPED_TRACE(path);
    const std::string expected = WholeLoadError(path);
    ASSERT_FALSE(expected.empty());
    TPlanStream stream(path, tmftKpt, "10", true, true);
    try {
      stream.Block(0);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), expected);
    }
  }
}

// The item readers take turns at the batches: a failure in a batch one of them builds and the other
// passes over is raised where the whole load meets it, after the batches before it and none after.
TEST_F(PlanStreamTest, AFailureInTheItemsIsRaisedAfterTheBatchesBeforeIt) {
  const std::string path = FFolder + "/plan.xml";
  // One block of four batches: the readers take turns at them.
  TPlanGenerator::Write(path, {false, 1, 4 * kPlanBatchItems, 4});
  const std::string text = ReadText(path);
  // The first ordinate of the parcel numbered aParcel (from 0).
  const auto ordinate = [&](int aParcel) {
    size_t at = 0;
    for (int i = 0; i <= aParcel; ++i) at = text.find("<Parcel ", at) + 1;
    return text.find("X=\"", at) + 3;
  };
  for (int batch = 0; batch < 4; ++batch) {
    const size_t at = ordinate(batch * kPlanBatchItems + kPlanBatchItems / 2);
    for (const bool cut : {false, true}) {
      std::string broken = text;
      if (cut)
        broken.resize(at);
      else
        broken.replace(at, 1, "x");
      const std::string file = Write("broken.xml", broken);
      SCOPED_TRACE(testing::Message() << "batch " << batch << (cut ? ", cut" : ", bad ordinate"));
      const std::string expected = WholeLoadError(file);
      ASSERT_FALSE(expected.empty());
      std::string raised;
      int taken = 0;
      {
        TPlanStream stream(file, tmftKpt, "10", true, true);
        try {
          for (int32_t b = 0; stream.Block(b); ++b)
            while (TPlanBatchRef next = stream.NextBatch(biParcels)) ++taken;
        } catch (const std::exception& e) {
          raised = e.what();
        }
      }
      EXPECT_EQ(raised, expected);
      // A file cut in its only block is not handed on: nothing of it would be written.
      EXPECT_EQ(taken, cut ? 0 : batch);
    }
  }
}

// A CDATA section longer than a node may hold is refused where it stands also in a part of the plan that
// every reader passes over, past what the parser reads ahead: the stream raises it as the whole load does.
TEST_F(PlanStreamTest, ACDataSectionBeyondTheTextBoundIsRefusedWhereItStands) {
  const std::string path = FFolder + "/plan.xml";
  TPlanGenerator::Write(path, {false, 1, 4 * kPlanBatchItems, 4});
  std::string text = ReadText(path);
  std::string note = "<Note>";
  for (int i = 0; i < 20000; ++i) note += "<h/>";
  note += "<y><![CDATA[" + std::string(10000100, 'x') + "]]></y></Note>";
  text.insert(text.find("<Parcels>"), note);
  const std::string file = Write("cdata.xml", text);
  const std::string expected = WholeLoadError(file);
  EXPECT_TRUE(expected.ends_with(": Текст длиннее 10000000 байт")) << expected;
  EXPECT_EQ(PlanStreamError(file, tmftKpt, "10"), expected);
}

// Two failures, a value that does not read and malformed XML or another such value after or before it,
// wherever they fall among the readers' batches, the blocks' item sections and their own parts: the
// stream raises the one the whole load meets first. Parcels and buildings are counted from 0 in their
// block; batches are counted through the file, the readers taking turns at them.
TEST_F(PlanStreamTest, OfTwoFailuresTheFirstInTheFileIsRaised) {
  constexpr int B = kPlanBatchItems;
  enum TPlace : uint8_t { pParcel, pBuilding, pSurveyPoint, pZone };
  enum TBreak : uint8_t { bMismatchedTag, bCut, bBadValue };
  struct TAt {
    TPlace Place;
    int Block;
    int Parcel = 0;
  };
  const struct {
    const char* Name;
    int Blocks, PerBlock;
    TAt Bad;   // the first ordinate's X does not read
    TAt Other; // an end tag that does not match, the file cut there, or another X that does not read
    TBreak Break;
    bool BadFirst;
    int Buildings = 0;          // per block, after its parcels
    bool OwnPartsFirst = false; // a block's survey point, contour and zone before its item sections
  } cases[] = {
      {"one batch of the second reader", 3, 5 * B / 2, {pParcel, 2, B + B / 10}, {pParcel, 2, 2 * B - B / 10}, bMismatchedTag, true},
      {"one batch of the first reader", 3, 5 * B / 2, {pParcel, 1, B + B / 10}, {pParcel, 1, 2 * B - B / 10}, bMismatchedTag, true},
      {"malformed first in one batch", 3, 5 * B / 2, {pParcel, 2, 2 * B - B / 10}, {pParcel, 2, B + B / 10}, bMismatchedTag, false},
      {"second reader's batch, then first's", 3, 5 * B / 2, {pParcel, 2, B + B / 10}, {pParcel, 2, 2 * B + B / 10}, bMismatchedTag, true},
      {"first reader's batch, then second's", 3, 5 * B / 2, {pParcel, 2, B / 10}, {pParcel, 2, B + B / 10}, bMismatchedTag, true},
      {"last of a batch, first of the next", 3, 5 * B / 2, {pParcel, 2, 2 * B - 1}, {pParcel, 2, 2 * B}, bMismatchedTag, true},
      {"malformed last of a batch", 3, 5 * B / 2, {pParcel, 2, 2 * B}, {pParcel, 2, 2 * B - 1}, bMismatchedTag, false},
      {"last of a block, first of the next", 3, 5 * B / 2, {pParcel, 1, 5 * B / 2 - 1}, {pParcel, 2, 0}, bMismatchedTag, true},
      {"a block's own parts, then its zone", 3, 5 * B / 2, {pSurveyPoint, 2}, {pZone, 2}, bMismatchedTag, true},
      {"a block's own parts, then the next block's items", 3, 5 * B / 2, {pSurveyPoint, 1}, {pParcel, 2, B + B / 10}, bMismatchedTag, true},
      {"items, then the block's zone", 3, 5 * B / 2, {pParcel, 2, B + B / 10}, {pZone, 2}, bMismatchedTag, true},
      // A cut in a later batch of the block after the one asked for, and in the same batch.
      {"cut in the next block's later batch", 2, 2 * B, {pParcel, 1, 10}, {pParcel, 1, 10 + 13 * B / 10}, bCut, true},
      {"cut in the same batch of the second reader", 2, B / 2, {pParcel, 1, 10}, {pParcel, 1, 10 + 3 * B / 10}, bCut, true},
      // The first block's second item section, then the next block's own parts, which come before its items.
      {"a block's second item section, then the next block's own parts", 2, B / 2, {pBuilding, 0, 1}, {pSurveyPoint, 1}, bBadValue, true, 3, true},
  };
  std::map<std::tuple<int, int, int, bool>, std::string> plans;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string& text = plans[{c.Blocks, c.PerBlock, c.Buildings, c.OwnPartsFirst}];
    if (text.empty()) {
      const std::string path = FFolder + "/plan.xml";
      TPlanShape shape{false, c.Blocks, int64_t{c.Blocks} * c.PerBlock, 4};
      shape.FBuildings = c.Buildings;
      shape.FOwnPartsFirst = c.OwnPartsFirst;
      TPlanGenerator::Write(path, shape);
      text = ReadText(path);
    }
    // Where the place begins: the parcel or building, or the block's survey point or zone.
    const auto find = [&](const TAt& anAt) {
      const char* marks[] = {"<Parcel ", "<Building ", "<OMSPoint>", "<Zone>"};
      const int nth = anAt.Place == pParcel     ? anAt.Block * c.PerBlock + anAt.Parcel
                      : anAt.Place == pBuilding ? anAt.Block * c.Buildings + anAt.Parcel
                                                : anAt.Block;
      size_t at = 0;
      for (int i = 0; i <= nth; ++i) at = text.find(marks[anAt.Place], at) + 1;
      return at;
    };
    std::string broken = text;
    // The later change first, so that the earlier one's offset holds.
    const size_t bad = find(c.Bad), other = find(c.Other);
    const auto spoil = [&](size_t anAt, const char* aMark) {
      const size_t x = std::min(broken.find(" X=\"", anAt), broken.find("<OrdX>", anAt));
      broken.insert(broken.find_first_of("\">", x + 3) + 1, aMark);
    };
    const auto breakOther = [&](size_t anAt) {
      if (c.Break == bCut) {
        broken.resize(anAt);
      } else if (c.Break == bBadValue) {
        spoil(anAt, "y");
      } else {
        const size_t end = broken.find("</", anAt);
        broken.insert(broken.find('>', end), "x");
      }
    };
    if (bad > other) {
      spoil(bad, "x");
      breakOther(other);
    } else {
      breakOther(other);
      spoil(bad, "x");
    }
    const std::string file = Write("broken.xml", broken);
    const std::string expected = WholeLoadError(file);
    ASSERT_FALSE(expected.empty());
    if (c.Break == bBadValue)
      EXPECT_EQ(expected.find("значение \"x") != std::string::npos, c.BadFirst) << expected;
    else
      EXPECT_EQ(expected.starts_with("Ошибка XML"), !c.BadFirst) << expected;
    EXPECT_EQ(PlanStreamError(file, tmftKpt, "10"), expected);
  }
}

// A stream let go while its readers wait (the import took nothing) or read on stops them.
TEST_F(PlanStreamTest, LettingGoStopsTheReaders) {
  const std::string path = FFolder + "/plan.xml";
  TPlanGenerator::Write(path, {false, 2, 20 * kPlanBatchItems, 4});
  for (int taken = 0; taken < 3; ++taken) {
    TPlanStream stream(path, tmftKpt, "10", true, true);
    if (taken > 0) ASSERT_TRUE(stream.Block(0));
    if (taken > 1) ASSERT_TRUE(stream.NextBatch(biParcels));
  }
}

} // namespace
