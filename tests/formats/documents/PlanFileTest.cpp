/*
 * Checks that cadastral plans of the KPT and EKPT kinds load completely and fail cleanly. Each
 * shipped plan version is scanned from disk, its blocks are flattened into "[block].field=value"
 * leaves, and those leaves are compared with a stored listing. Every pointer that the import
 * engine dereferences without a nil test is also asserted to be present. The other cases feed a
 * truncated plan or in-memory XML through Scan(stream) to fix what stays loaded when reading
 * stops: an unsupported version leaves no blocks, an XML or conversion error keeps only the blocks
 * finished before it, and empty or foreign elements never merge two blocks. CreatePlan and
 * BlocksOf match each case's file type to its reader class.
 */
#include "formats/documents/KPTFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "formats/documents/EKptFile.h"
#include "formats/core/NameSpaces.h"
#include "platform/rtl/Classes.h"
#include "platform/xml/XmlSeqParser.h"
#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::ElementsAreArray;

std::string PlanPath(const std::string& aName) { return std::string(QEL_TEST_DATA_DIR) + "/formats/plans/" + aName; }

// Every loaded text of the blocks, "[block].field=value", in walk order.
TLeaves BlockLeaves(const TCadastralBlockList& aBlocks) {
  TLeaves lines;
  // The dump reports each leaf to the CollectLeaves sink, which appends it to lines, and lines is
  // what the function returns.
  TModelDump dump(CollectLeaves(lines));
  for (int32_t b = 0; b < aBlocks.Count(); ++b) {
    const TCadastralBlock& block = *aBlocks.Items(b);
    // EnterItem(b) gives every leaf written until the matching Leave the "[b]" prefix, so the
    // Enter and Leave calls below must stay paired.
    dump.EnterItem(b);
    const auto text = [&](const char* aName, const std::string& aValue) {
      if (!aValue.empty()) dump.Leaf(aName, aValue);
    };
    text("FCadastralNumber", block.FCadastralNumber);
    text("FAreaCadastralBlock.FTotal", block.FAreaCadastralBlock->FTotal);
    text("FAreaCadastralBlock.FUnitCode", block.FAreaCadastralBlock->FUnitCode);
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
  }
  return lines;
}

// Blank lines are dropped, so a trailing newline in a listing does not become an empty expected
// leaf.
TLeaves ReadGolden(const std::string& aName) {
  std::ifstream in(PlanPath(aName));
  TLeaves lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The full actual listing is printed on a mismatch so that it can be compared with the stored one
// line by line.
std::string Joined(const TLeaves& aLines) {
  std::ostringstream out;
  for (const std::string& line : aLines) out << line << '\n';
  return out.str();
}

// The import engine reads these without a nil test on plan models.
void ExpectImportContract(const TCadastralBlockList& aBlocks) {
  for (int32_t b = 0; b < aBlocks.Count(); ++b) {
    const TCadastralBlock& block = *aBlocks.Items(b);
    // An ASSERT inside a void helper returns only from this helper, and the calling test then goes
    // on with its next checks.
    ASSERT_TRUE(block.FAreaCadastralBlock);
    ASSERT_TRUE(block.FSpatialData);
    for (int32_t p = 0; p < block.FParcels.Count(); ++p) {
      const TParcel& parcel = *block.FParcels.Items(p);
      // Streaming the parcel's number into the failure message names the parcel that lacks a part.
      EXPECT_TRUE(parcel.FParentCadastralNumber && parcel.FLocation && parcel.FLocation->FAddress &&
                  parcel.FLocation->FElaboration && parcel.FUtilization && parcel.FCadastralCost && parcel.FArea)
          << parcel.FCadastralNumber;
    }
    for (int32_t r = 0; r < block.FRealtyObjects.Count(); ++r)
      EXPECT_TRUE(block.FRealtyObjects.Items(r)->FAddress && block.FRealtyObjects.Items(r)->FCadastralCost);
  }
}

class PlanFileTest : public ::testing::Test {
protected:
  TTestPrefixes FPrefixes;
};

struct TPlanCase {
  const char* File;
  TTalmirFileType Type;
  const char* Version;
  const char* Golden;
  // The exact block count is asserted before the leaves are compared, so a lost block fails here
  // rather than as a listing mismatch.
  int Blocks;
};

TRef<TTalmirFile> CreatePlan(const TPlanCase& aCase) {
  // Only tmftEKpt selects the EKpt reader; every other type is read by TKptFile.
  if (aCase.Type == tmftEKpt) return MakeRef<TEKptFile>(PlanPath(aCase.File));
  return MakeRef<TKptFile>(PlanPath(aCase.File));
}

const TCadastralBlockList& BlocksOf(const TTalmirFile& aFile) {
  if (const auto* kpt = dynamic_cast<const TKptFile*>(&aFile)) return kpt->FCadastralBlocks;
  // The cast to a reference throws std::bad_cast if the file is of neither class.
  return dynamic_cast<const TEKptFile&>(aFile).FCadastralBlocks;
}

// Each plan loads completely: every text of every block, in file order, against its reviewed listing.
TEST_F(PlanFileTest, PlansLoadEveryBlockAndSection) {
  const TPlanCase cases[] = {
      {"Kpt10.xml", tmftKpt, "10", "Kpt10.leaves", 2},
      {"Kpt09.xml", tmftKpt, "09", "Kpt09.leaves", 2},
      {"Kpt08.xml", tmftKpt, "08", "Kpt08.leaves", 2},
      {"EKpt01.xml", tmftEKpt, "01", "EKpt01.leaves", 2},
  };
  for (const TPlanCase& c : cases) {
    SCOPED_TRACE(c.File);
    TRef<TTalmirFile> file = CreatePlan(c);
    file->Scan();
    EXPECT_EQ(file->FFileType, c.Type);
    EXPECT_EQ(file->FFileVersion, c.Version);
    const TCadastralBlockList& blocks = BlocksOf(*file);
    // A failed ASSERT returns from the whole test, so the cases after it in the table are not run.
    ASSERT_EQ(blocks.Count(), c.Blocks);
    ExpectImportContract(blocks);
    const TLeaves actual = BlockLeaves(blocks);
    EXPECT_THAT(actual, ElementsAreArray(ReadGolden(c.Golden))) << Joined(actual);
  }
}

} // namespace

namespace {

std::vector<uint8_t> FileBytes(const std::string& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Recognised versions without a block class say so instead of loading an empty plan; the header read
// by recognition stays available.
TEST_F(PlanFileTest, VersionsWithoutBlockClassRaise) {
  for (const char* name : {"Kpt05.xml", "Kpt06.xml", "Kpt07.xml"}) {
    SCOPED_TRACE(name);
    TRef<TKptFile> file = MakeRef<TKptFile>(std::string(QEL_TEST_DATA_DIR) + "/formats/" + name);
    try {
      file->Scan();
      ADD_FAILURE() << "no error";
    } catch (const ENotSupportedException& e) {
      // The message is built from FFileVersion, so the version must already have been read when
      // the error is raised.
      EXPECT_EQ(e.Message(), "Загрузка файла КПТ версии " + file->FFileVersion + " не поддерживается");
    }
    EXPECT_EQ(file->FFileType, tmftKpt);
    EXPECT_EQ(file->FCadastralBlocks.Count(), 0);
  }
  // A KPT plan handed to the EKpt reader is refused with the same exception type.
  TRef<TEKptFile> wrongKind = MakeRef<TEKptFile>(PlanPath("Kpt10.xml"));
  EXPECT_THROW(wrongKind->Scan(), ENotSupportedException);
}

// A file cut inside the second block raises with the position; the blocks read before it stay loaded,
// the one whose reading raised is not in the list.
TEST_F(PlanFileTest, TruncatedPlanRaisesWithLineAndColumn) {
  std::vector<uint8_t> bytes = FileBytes(PlanPath("Kpt10.xml"));
  const std::string text(bytes.begin(), bytes.end());
  // Keeping 5 bytes past the start of "77:01:0001002:7" leaves the text "77:01", so the file ends
  // inside that number in the second block.
  bytes.resize(text.find("77:01:0001002:7") + 5);
  TMemoryStream stream(bytes);
  TRef<TKptFile> file = MakeRef<TKptFile>();
  try {
    file->Scan(stream);
    ADD_FAILURE() << "no error";
  } catch (const EXmlParseError& e) {
    // The position is checked only loosely: any line past 150 and any positive column.
    EXPECT_GT(e.Line(), 150);
    EXPECT_GT(e.Column(), 0);
  }
  // This is an ASSERT so that Items(0) is never read from an empty list.
  ASSERT_EQ(file->FCadastralBlocks.Count(), 1);
  EXPECT_EQ(file->FCadastralBlocks.Items(0)->FCadastralNumber, "77:01:0001001");
  EXPECT_EQ(file->FCadastralBlocks.Items(0)->FParcels.Count(), 2);
  EXPECT_EQ(file->FCadastralBlocks.Items(0)->FZones.Count(), 1);
}

// A coordinate that does not read ends the loading inside the second block: the first block stays, the
// second is not appended.
TEST_F(PlanFileTest, BlockWhoseReadingRaisesIsNotAppended) {
  const std::string xml =
      "<?xml-stylesheet type=\"text/xsl\" href=\"https://portal.talmir.ru/xsl/GKN/KPT/10/common.xsl\"?>"
      "<KPT xmlns:es=\"urn://x-artefacts-talmir-ru/commons/complex-types/entity-spatial/2.0.1\"><CadastralBlocks>"
      "<CadastralBlock CadastralNumber='1'/>"
      "<CadastralBlock CadastralNumber='2'><SpatialData><EntitySpatial><es:SpatialElement><es:SpelementUnit>"
      "<es:Ordinate X='1' Y='bad'/></es:SpelementUnit></es:SpatialElement></EntitySpatial></SpatialData>"
      "</CadastralBlock></CadastralBlocks></KPT>";
  TMemoryStream stream(std::vector<uint8_t>(xml.begin(), xml.end()));
  TRef<TKptFile> file = MakeRef<TKptFile>();
  // The Y value that does not read raises EConvertError and not an XML parse error, yet the first
  // block is still kept.
  EXPECT_THROW(file->Scan(stream), EConvertError);
  EXPECT_THAT(BlockLeaves(file->FCadastralBlocks), ElementsAreArray(TLeaves{"[0].FCadastralNumber=1"}));
}

// A self-closed block, a foreign element, an area without its total and a self-closed section do not end
// the reading: no block's content is taken for another's.
TEST_F(PlanFileTest, EmptyBlocksAndForeignElementsKeepBlocksApart) {
  const std::string xml =
      "<?xml-stylesheet type=\"text/xsl\" href=\"https://portal.talmir.ru/xsl/GKN/KPT/10/common.xsl\"?>"
      "<KPT><CadastralBlocks><CadastralBlock CadastralNumber='1'/><Note><CadastralBlock CadastralNumber='x'/></Note>"
      "<CadastralBlock CadastralNumber='2'><Area><Unit>055</Unit></Area><Parcels/><SpatialData/><Zones><Zone><AccountNumber>z2</AccountNumber>"
      "</Zone></Zones></CadastralBlock><CadastralBlock CadastralNumber='3'><Zones/></CadastralBlock>"
      "</CadastralBlocks></KPT>";
  TMemoryStream stream(std::vector<uint8_t>(xml.begin(), xml.end()));
  TRef<TKptFile> file = MakeRef<TKptFile>();
  file->Scan(stream);
  // Scan must not throw here: the block inside Note is not among the expected leaves, and block 2
  // gives no area leaf because its Area has no Total.
  EXPECT_THAT(BlockLeaves(file->FCadastralBlocks),
              ElementsAreArray(TLeaves{"[0].FCadastralNumber=1", "[1].FCadastralNumber=2",
                                       "[1].FZones[0].FAccountNumber=z2", "[2].FCadastralNumber=3"}));
}

} // namespace
