/*
 * Tests loading a rating list with Scan, from a fixture path or from an in-memory stream, and
 * compares what the five object collections hold against expected "path=value" leaves. FileLeaves
 * flattens the collections into such leaves, and ScanText builds a file from XML text. The cases
 * cover each version, empty and self-closed documents, a truncated file that raises after keeping
 * what it read, where the message pump runs, and list classes loaded straight from a node. A
 * fixture keeps a TTestPrefixes alive for the whole body of every test.
 */
#include "formats/documents/ListForRatingFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "formats/core/NameSpaces.h"
#include "platform/rtl/Classes.h"
#include "platform/xml/XmlSeqParser.h"
#include "tests/QelLib/foundation/PumpSpy.h"
#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::UnorderedElementsAreArray;

std::string LfrPath(const std::string& aName) { return std::string(QEL_TEST_DATA_DIR) + "/formats/lfr/" + aName; }

// Reads the file as raw bytes, so the truncation test can cut the stream at an exact byte offset.
std::vector<uint8_t> FileBytes(const std::string& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every loaded text of the five collections, "FBuildings[0].FName=...".
TLeaves FileLeaves(const TListForRatingFile& aFile) {
  TLeaves lines;
  // Each leaf the dump reaches is appended to lines as one "path=value" string.
  TModelDump dump(CollectLeaves(lines));
  // Enter and Leave must pair, so that each collection's leaves start with its own name (for
  // example "FBuildings[0].FName=Жилой дом") and do not nest under the collection dumped before
  // it.
  const auto list = [&](const char* aName, const auto& aList) {
    dump.Enter(aName);
    DumpValue(dump, aList);
    dump.Leave();
  };
  list("FBuildings", aFile.FBuildings);
  list("FConstructions", aFile.FConstructions);
  list("FUncompleteds", aFile.FUncompleteds);
  list("FFlats", aFile.FFlats);
  list("FParcels", aFile.FParcels);
  return lines;
}

// The file is default-constructed with no path, so the stream is its only input and recognition
// and loading both run over these bytes.
TRef<TListForRatingFile> ScanText(const std::string& aXml) {
  TMemoryStream stream(std::vector<uint8_t>(aXml.begin(), aXml.end()));
  TRef<TListForRatingFile> file = MakeRef<TListForRatingFile>();
  file->Scan(stream);
  return file;
}

// Every test derives from this fixture, so the prefixes object lives across the whole Scan and
// every check that follows it.
class ListForRatingFileTest : public ::testing::Test {
protected:
  TTestPrefixes FPrefixes;
};

// Comments and foreign elements between objects, two building collections, a self-closed collection
// before another and a foreign element with collections inside: every object is loaded once, no decoy.
TEST_F(ListForRatingFileTest, LoadsEveryCollectionOfTheFixture) {
  TRef<TListForRatingFile> file = MakeRef<TListForRatingFile>(LfrPath("Lfr051.xml"));
  file->Scan();
  EXPECT_EQ(file->FFileType, tmftLfr);
  // The version is the one the fixture declares, kept as text with its dot.
  EXPECT_EQ(file->FFileVersion, "05.1");
  EXPECT_THAT(
      FileLeaves(*file),
      UnorderedElementsAreArray(TLeaves{
          "FBuildings[0].FCadastralNumber=02:55:010101:100",
          "FBuildings[0].FDateCreated=2011-11-11",
          "FBuildings[0].FFoundationDate=2010-01-01",
          "FBuildings[0].FCadastralBlock=02:55:010101",
          "FBuildings[0].FPrevCadastralNumbers[0].FCadastralNumber=02:55:010101:1",
          "FBuildings[0].FPreviouslyPosted=0",
          "FBuildings[0].FObjectType=002001002000",
          "FBuildings[0].FLocation.FOKATO=80401",
          "FBuildings[0].FLocation.FRegion=02",
          "FBuildings[0].FLocation.FCity.FName=Зоревск",
          "FBuildings[0].FLocation.FCity.FTypeCode=г",
          "FBuildings[0].FLocation.FNote=ул. Луговая, 1",
          "FBuildings[0].FCadastralCost.FValue=1500000.5",
          "FBuildings[0].FCadastralCost.FDateValuation=2018-01-01",
          "FBuildings[0].FCadastralCost.FApprovalDocument.FName=Постановление",
          "FBuildings[0].FCadastralCost.FApprovalDocument.FNumber=12",
          "FBuildings[0].FName=Жилой дом",
          "FBuildings[0].FAssignationBuilding=204002000000",
          "FBuildings[0].FElementsConstruct.FMaterial.FWall=01",
          "FBuildings[0].FExploitationChar.FYearBuilt=1975",
          "FBuildings[0].FExploitationChar.FYearUsed=1976",
          "FBuildings[0].FFloors.FFloors=5",
          "FBuildings[0].FFloors.FUndergroundFloors=1",
          "FBuildings[0].FArea=3200.4",
          "FBuildings[0].FObjectPermittedUses[0].FObjectPermittedUse=Жилое",
          "FBuildings[0].FSubBuildings[0].FArea=10",
          "FBuildings[0].FSubBuildings[0].FEncumbrances[0].FEncumbranceOKS=Аренда",
          "FBuildings[0].FSubBuildings[0].FNumberRecord=1",
          "FBuildings[0].FSubBuildings[0].FDateCreated=2012-02-02",
          "FBuildings[0].FCulturalHeritage.FInclusionEGROKN.FRegNum=021",
          "FBuildings[0].FCulturalHeritage.FRequirementsEnsure=Сохранять",
          "FBuildings[1].FCadastralNumber=02:55:010101:101",
          "FBuildings[1].FName=Гараж",
          "FBuildings[2].FCadastralNumber=02:55:010102:200",
          "FBuildings[2].FArea=55",
          "FUncompleteds[0].FCadastralNumber=02:55:010101:300",
          "FUncompleteds[0].FObjectType=002001005000",
          "FUncompleteds[0].FAssignationName=Школа",
          "FUncompleteds[0].FKeyParameters[0].FTypeCode=05",
          "FUncompleteds[0].FKeyParameters[0].FValue=12.5",
          "FUncompleteds[0].FKeyParameters[1].FTypeCode=01",
          "FUncompleteds[0].FKeyParameters[1].FValue=40",
          "FUncompleteds[0].FDegreeReadiness=70",
          "FFlats[0].FCadastralNumber=02:55:010101:100:5",
          "FFlats[0].FCadastralNumberOKS=02:55:010101:100",
          "FFlats[0].FParentOKS.FCadastralNumberOKS=02:55:010101:100",
          "FFlats[0].FParentOKS.FAssignationBuilding=204002000000",
          "FFlats[0].FParentOKS.FFloors.FFloors=5",
          "FFlats[0].FName=Квартира 5",
          "FFlats[0].FAssignation.FAssignationCode=206002000000",
          "FFlats[0].FAssignation.FAssignationType=205001000000",
          "FFlats[0].FArea=48.2",
          "FFlats[0].FPositionInObject.FPosition.FNumberOnPlan=5",
          "FFlats[0].FPositionInObject.FPosition.FDescription=кв",
          "FFlats[0].FPositionInObject.FNumber=2",
          "FFlats[0].FPositionInObject.FLevelType=01",
          "FParcels[0].FCadastralNumber=02:55:010101:10",
          "FParcels[0].FFoundationDate=2005-05-05",
          "FParcels[0].FCadastralBlockNumber=02:55:010101",
          "FParcels[0].FCategory=003002000000",
          "FParcels[0].FArea.FValue=900",
          "FParcels[0].FArea.FUnitCode=055",
          "FParcels[1].FCadastralNumber=02:55:010101:11",
          "FParcels[1].FName=01",
      }));
  // The import engine's fields, by name.
  const Lfr::TFlat& flat = *file->FFlats.Items(0);
  // These fields are read by member name rather than through the leaf dump, which fixes the names
  // that importing code reaches.
  EXPECT_EQ(flat.FParentOKS->FCadastralNumberOKS, "02:55:010101:100");
  EXPECT_EQ(flat.FAssignation->FAssignationCode, "206002000000");
  EXPECT_EQ(file->FBuildings.Items(0)->FCadastralCost->FApprovalDocument->FNumber, "12");
  // The fixture building has no contours, so the spatial list stays empty rather than holding an
  // empty item.
  EXPECT_EQ(file->FBuildings.Items(0)->FEntitySpatials.Count(), 0);
  // The cast assumes a 05.1 list makes its parcels as TParcelLfr05, the class that carries
  // FFoundationDate.
  EXPECT_EQ(static_cast<TParcelLfr05*>(file->FParcels.Items(0))->FFoundationDate, "2005-05-05");
  // The fixture has no Constructions collection, so a count of zero shows that no other element
  // landed in it.
  EXPECT_EQ(file->FConstructions.Count(), 0);
}

// Every version of the list loads its objects; parcels only for the versions that have a parcel class.
TEST_F(ListForRatingFileTest, VersionsLoadTheirCollections) {
  struct TCase {
    const char* Version;
    int32_t Parcels;
  };
  // 05.3 has no parcel class, so its parcel is skipped while the construction before it still
  // loads; the other three versions load one parcel each.
  for (const TCase& c : {TCase{"05", 1}, TCase{"05.1", 1}, TCase{"05.2", 1}, TCase{"05.3", 0}}) {
    SCOPED_TRACE(c.Version);
    TRef<TListForRatingFile> file = ScanText(
        std::string("<ListForRating Version='") + c.Version +
        "'><Objects><Constructions><Construction CadastralNumber='c'><Name>Мост</Name>"
        "<AssignationName>мост</AssignationName></Construction></Constructions>"
        "<Parcels><Parcel CadastralNumber='p'/></Parcels></Objects></ListForRating>");
    EXPECT_EQ(file->FFileVersion, c.Version);
    ASSERT_EQ(file->FConstructions.Count(), 1);
    EXPECT_EQ(file->FConstructions.Items(0)->FAssignationName, "мост");
    EXPECT_EQ(file->FParcels.Count(), c.Parcels);
  }
}

TEST_F(ListForRatingFileTest, EmptyAndSelfClosedDocumentsLoadNothing) {
  // These cover a self-closed root, an empty Objects, self-closed collections, and collections
  // placed inside a foreign ListInfo element; none of them yields a leaf.
  for (const char* xml : {"<ListForRating Version='05'/>", "<ListForRating Version='05'><Objects/></ListForRating>",
                          "<ListForRating Version='05'><Objects><Flats/><Buildings/></Objects></ListForRating>",
                          "<ListForRating Version='05'><ListInfo><Objects><Flats><Flat/></Flats></Objects>"
                          "</ListInfo></ListForRating>"}) {
    SCOPED_TRACE(xml);
    EXPECT_EQ(FileLeaves(*ScanText(xml)), TLeaves{});
  }
}

// A list cut inside the flats raises with the position and keeps the objects read before the cut.
TEST_F(ListForRatingFileTest, TruncatedListRaisesWithLineAndColumnAndKeepsWhatItRead) {
  // The text is built from the same bytes, so the offset find returns is a byte offset and the cut
  // lands just before the flat's name.
  std::vector<uint8_t> bytes = FileBytes(LfrPath("Lfr051.xml"));
  const std::string text(bytes.begin(), bytes.end());
  bytes.resize(text.find("Квартира 5"));
  TMemoryStream stream(bytes);
  TRef<TListForRatingFile> file = MakeRef<TListForRatingFile>();
  try {
    file->Scan(stream);
    ADD_FAILURE() << "no error";
  } catch (const EXmlParseError& e) {
    // The cut falls deep in the fixture, so the parse error reports a line past 50 and a positive
    // column.
    EXPECT_GT(e.Line(), 50);
    EXPECT_GT(e.Column(), 0);
  }
  // The three buildings and the uncompleted object read before the cut stay loaded; the flat cut
  // mid-element is never added, so the flat count is zero.
  EXPECT_EQ(file->FBuildings.Count(), 3);
  EXPECT_EQ(file->FUncompleteds.Count(), 1);
  EXPECT_EQ(file->FFlats.Count(), 0);
}

// The message pump gets its chance after every node of a parcel collection, however little time has
// passed since it last ran, and nowhere else.
TEST_F(ListForRatingFileTest, MessagesArePumpedAfterEveryParcelNodeOnly) {
  const std::string xml =
      "<ListForRating Version='05.2'><Objects><Buildings><Building/><Building/></Buildings>"
      "<Constructions><Construction/></Constructions><Uncompleteds><Uncompleted/></Uncompleteds>"
      "<Flats><Flat/></Flats><Parcels><Parcel/><Comment/><Parcel/></Parcels></Objects>"
      "</ListForRating>";
  // The same calls are expected whether or not the clock advances, so the pump does not wait for
  // time to pass.
  for (const bool clockRuns : {true, false}) {
    SCOPED_TRACE(clockRuns ? "clock runs" : "clock stopped");
    std::vector<std::string> seen;
    TListForRatingFile* current = nullptr;
    TPumpSpy pump(
        [&] {
          // Each record is five digits giving the counts of buildings, constructions,
          // uncompleteds, flats and parcels at the moment the pump ran.
          seen.push_back(std::to_string(current->FBuildings.Count()) +
                         std::to_string(current->FConstructions.Count()) +
                         std::to_string(current->FUncompleteds.Count()) +
                         std::to_string(current->FFlats.Count()) + std::to_string(current->FParcels.Count()));
        },
        clockRuns);
    TMemoryStream stream(std::vector<uint8_t>(xml.begin(), xml.end()));
    TRef<TListForRatingFile> file = MakeRef<TListForRatingFile>();
    current = file.Get();
    file->Scan(stream);
    // Traced: after the first Parcel the counts are 2,1,1,1,1 ("21111"); the foreign Comment still
    // pumps with the same counts; the second Parcel brings parcels to 2 ("21112"). No record comes
    // from the earlier collections.
    EXPECT_EQ(seen, (std::vector<std::string>{"21111", "21111", "21112"}));
  }
}

// Object lists read from a node take every child element; element lists are replaced by a new reading.
TEST_F(ListForRatingFileTest, ListsFromNodes) {
  Lfr::TBuildingList buildings;
  // The comment node is skipped, but the foreign Other element is still read as a building, so
  // index 1 holds the value "2".
  TXmlText xml("<Buildings><Building CadastralNumber='1'/><!-- c --><Other CadastralNumber='2'/></Buildings>");
  buildings.LoadFromXml(xml.Node().Get());
  ASSERT_EQ(buildings.Count(), 2);
  EXPECT_EQ(buildings.Items(1)->FCadastralNumber, "2");

  TRef<Lfr::TSubBuildingFlat> part = LoadElement<Lfr::TSubBuildingFlat>(
      "<SubFlat><Encumbrances><E>a</E><E>b</E></Encumbrances></SubFlat>");
  TXmlText again("<Encumbrances><E>c</E></Encumbrances>");
  // Loading the same list again with one item leaves exactly that item, so the earlier "a" and "b"
  // are dropped rather than added to.
  part->FEncumbrances.LoadFromXml(again.Node().Get());
  ASSERT_EQ(part->FEncumbrances.Count(), 1);
  EXPECT_EQ(part->FEncumbrances.Items(0)->FEncumbranceOKS, "c");
}

} // namespace
