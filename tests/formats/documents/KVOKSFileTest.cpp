#include "formats/documents/KVOKSFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>

#include "platform/rtl/SysUtils.h"
#include "tests/formats/ExtractFixtures.h"
#include "tests/formats/ModelTestUtils.h"

namespace {

using namespace KVOKSFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string KvoksFile(const std::string& aName) {
  return std::string(QEL_TEST_DATA_DIR) + "/formats/kvoks/" + aName + ".xml";
}

// The document element of a fixture, with the parser that keeps its tree alive.
struct TKvoksFixture {
  explicit TKvoksFixture(const std::string& aName) : FXml(ReadText(KvoksFile(aName))) {
    while ((FRoot = FXml.Node()) && FRoot->NodeType() != ntElement) {
    }
  }
  TXmlText FXml;
  TXMLNodeRef FRoot;
};

std::vector<std::string> Split(const std::string& aText, char aDelimiter) {
  std::vector<std::string> parts;
  std::stringstream stream(aText);
  for (std::string part; std::getline(stream, part, aDelimiter);)
    parts.push_back(part);
  return parts;
}

// The fixture values are "Source.Names:n": the element and attribute names they come from, nearest
// last. A leaf is in the right member when those names appear in order among its member names
// ("FFlats[0].FArea" gives Flats, Area) and the last ones agree; the type-code members read "Type".
bool LandsInItsMember(const std::string& aLeaf) {
  const size_t equals = aLeaf.find('=');
  const std::string value = aLeaf.substr(equals + 1);
  const size_t colon = value.find(':');
  if (colon == std::string::npos) return true; // contour levels are ordinals
  std::vector<std::string> members;
  for (std::string member : Split(aLeaf.substr(0, equals), '.')) {
    member = member.substr(1, member.find('[') - 1);
    members.push_back(member == "TypeCode" ? "Type" : member);
  }
  const std::vector<std::string> sources = Split(value.substr(0, colon), '.');
  if (sources.back() != members.back()) return false;
  size_t next = 0;
  for (const std::string& member : members)
    if (next < sources.size() && member == sources[next]) ++next;
  return next == sources.size();
}

struct TObjectCase {
  const char* File;
  const char* AddressPrefix;
  const char* Path;
  TRealty* (*Object)(TKVOKSFile& aFile);
  size_t MinValues;
};

const TObjectCase kObjects[] = {
    {"Building", "adrK", "Realty/Building",
     [](TKVOKSFile& aFile) -> TRealty* { return aFile.FBuilding.Get(); }, 120},
    {"Construction", "adrC", "Realty/Construction",
     [](TKVOKSFile& aFile) -> TRealty* { return aFile.FConstruction.Get(); }, 50},
    {"Uncompleted", "adrU", "Realty/Uncompleted",
     [](TKVOKSFile& aFile) -> TRealty* { return aFile.FUncompleted.Get(); }, 33},
};

// Scanning takes the root's prefixes and nothing else; each object then reads every value of its
// element into the member named after the value's source, and none of the decoys.
TEST(KVOKSFileTest, ObjectsLoadEveryLeafAndNoDecoy) {
  TTestPrefixes prefixes;
  for (const TObjectCase& c : kObjects) {
    TRef<TKVOKSFile> file = MakeRef<TKVOKSFile>(KvoksFile(c.File));
    file->Scan();
    EXPECT_EQ(NameSpace()->FAddressNS, c.AddressPrefix) << c.File;
    EXPECT_THAT(ModelLeaves(*file->FBuilding), IsEmpty()) << c.File;
    EXPECT_THAT(ModelLeaves(*file->FConstruction), IsEmpty()) << c.File;
    EXPECT_THAT(ModelLeaves(*file->FUncompleted), IsEmpty()) << c.File;

    TKvoksFixture fixture(c.File);
    const TXMLNode* node = fixture.FRoot->SelectNode(c.Path);
    ASSERT_NE(node, nullptr) << c.File;
    TRealty& object = *c.Object(*file);
    object.LoadFromXml(node);

    std::set<std::string> expected;
    CollectValues(node, expected);
    EXPECT_GE(expected.size(), c.MinValues) << c.File;
    std::set<std::string> loaded;
    for (const std::string& leaf : ModelLeaves(object)) {
      loaded.insert(leaf.substr(leaf.find('=') + 1));
      EXPECT_TRUE(LandsInItsMember(leaf)) << c.File << ": " << leaf;
    }
    EXPECT_EQ(loaded, expected) << c.File;
  }
}

// Read counts and order that a set of values cannot show.
TEST(KVOKSFileTest, BuildingListsKeepEveryItemInOrder) {
  TTestPrefixes prefixes;
  TKvoksFixture fixture("Building");
  TRef<TBuilding> building = MakeRef<TBuilding>();
  building->LoadFromXml(fixture.FRoot->SelectNode("Realty/Building"));
  EXPECT_EQ(building->FCadastralBlocks.GetFirstCadastralBlockNumber(), "CadastralBlock:6");
  ASSERT_EQ(building->FElementsConstruct.Count(), 2);
  EXPECT_EQ(building->FElementsConstruct.Items(1)->FWall, "ElementsConstruct.Wall:33");
  ASSERT_EQ(building->FEntitySpatial->FSpatialElements.Count(), 2);
  const TSpatialElementOKSOut& first = *building->FEntitySpatial->FSpatialElements.Items(0);
  EXPECT_EQ(first.FUnderground, ugUndergroundContour);
  ASSERT_EQ(first.FSpelementUnits.Count(), 2);
  EXPECT_EQ(first.FSpelementUnits.Items(1)->FOrdinate->FX, "EntitySpatial.Ordinate.X:108");
  EXPECT_EQ(building->FEncumbrances.Items(0)->FOwnersRestrictionInFavorem.Count(), 2);

  EXPECT_EQ(TCadastralBlocksOut().GetFirstCadastralBlockNumber(), "");
}

// A file that declares no address namespace keeps the prefix the file read before it declared, and reads
// its address parts under that prefix, never without one.
TEST(KVOKSFileTest, AddressOfAFileWithoutItsNamespaceTakesTheEarlierPrefix) {
  TTestPrefixes prefixes;
  MakeRef<TKVOKSFile>(KvoksFile("Building"))->Scan();
  ASSERT_EQ(NameSpace()->FAddressNS, "adrK");
  MakeRef<TKVOKSFile>(std::string(QEL_TEST_DATA_DIR) + "/formats/Kvoks03.xml")->Scan();
  EXPECT_EQ(NameSpace()->FAddressNS, "adrK");
  EXPECT_EQ(NameSpace()->FEntitySpatialNS, "Spa2");

  TRef<TAddressOut> address =
      LoadElement<TAddressOut>("<Address AddressOrLocation='1' xmlns:adrK='urn:k'><Region>decoy</Region>"
                               "<adrK:Region>77</adrK:Region><adrK:City Name='Велград'/></Address>");
  EXPECT_THAT(ModelLeaves(*address), ElementsAre("FAddressOrLocation=1", "FRegion=77", "FCity.FName=Велград"));
}

// The level of a contour is the attribute's ordinal as the platform's integer conversion reads it, a
// number that names no level kept in the level's byte as it falls; a text that is no integer raises.
TEST(KVOKSFileTest, UndergroundIsAnOrdinal) {
  struct TCase {
    const char* Attribute;
    std::optional<TUnderground> Expected;
  } cases[] = {
      {"", ugGroundContour},
      {"Underground='0'", ugGroundContour},
      {"Underground='1'", ugUndergroundContour},
      {"Underground=' 2'", ugOvergroundContour},
      {"Underground='+2'", ugOvergroundContour},
      {"Underground='$2'", ugOvergroundContour},
      {"Underground='0x1'", ugUndergroundContour},
      {"Underground='2 '", std::nullopt},
      {"Underground=''", std::nullopt},
      {"Underground='x'", std::nullopt},
      {"Underground='1.0'", std::nullopt},
      {"Underground='3'", TUnderground(3)},
      {"Underground='255'", TUnderground(255)},
      {"Underground='-1'", TUnderground(255)},
      {"Underground='258'", TUnderground(2)},
      {"Underground='99999999999'", std::nullopt},
  };
  for (const TCase& c : cases) {
    const std::string xml = std::string("<SpatialElement ") + c.Attribute + "/>";
    // As numbers, so that a failure shows them.
    std::optional<int> read;
    try {
      read = LoadElement<TSpatialElementOKSOut>(xml)->FUnderground;
    } catch (const EConvertError&) {
    }
    EXPECT_EQ(read, c.Expected ? std::optional<int>(*c.Expected) : std::nullopt) << xml;
  }
}

} // namespace
