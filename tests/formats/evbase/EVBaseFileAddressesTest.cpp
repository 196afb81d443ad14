/*
 * Tests the address-location readers of one record family: the base reader, plus building and
 * land-plot variants that each add one position block. The inputs are built by joining shared XML
 * pieces. The expected leaves are kAddressLeaves plus the variant's block, so each case checks the
 * complete ordered leaf list. Further tests read a variant through a base-class reference, read
 * empty and null nodes, and check how each type/name level chooses between child elements and
 * attributes.
 */
#include "formats/evbase/EVBaseFile.Addresses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/formats/ModelTestUtils.h"

namespace {

using namespace EVBaseFile;
using ::testing::ElementsAreArray;

// The address part every variant shares; every leaf is unique, decoy elements must stay unread.
const std::string kAddress = R"(
  <address_type><value>Адрес</value><code>01</code><decoy>decoy-at</decoy></address_type>
  <address>
    <address_fias>
      <level_settlement>
        <fias>fias-1</fias><okato>okato-1</okato><kladr>kladr-1</kladr><oktmo>oktmo-1</oktmo>
        <postal_code>101000</postal_code>
        <region><value>Велигорск</value><code>77</code></region>
        <district><type_district>р-н</type_district><name_district>Центральный</name_district></district>
        <city type_city="г" name_city="Велигорск"><type_city>decoy-city-type</type_city></city>
        <urban_district><type_urban_district>го</type_urban_district><name_urban_district>Окружной</name_urban_district></urban_district>
        <soviet_village><type_soviet_village>с/с</type_soviet_village><name_soviet_village>Сельский</name_soviet_village></soviet_village>
        <locality><Type_locality>пос</Type_locality><Name_locality>Заречный</Name_locality></locality>
        <decoy>decoy-settlement</decoy>
      </level_settlement>
      <detailed_level>
        <street><type_street>ул</type_street><name_street>Ольховая</name_street><name>decoy-name</name></street>
        <level1><type_level1>д</type_level1><name_level1>7</name_level1></level1>
        <level2><type_level2>корп</type_level2><name_level2>2</name_level2></level2>
        <level3><type_level3>стр</type_level3><name_level3>3</name_level3></level3>
        <apartment><type_apartment>кв</type_apartment><name_apartment>15</name_apartment></apartment>
        <other>подъезд 4</other>
      </detailed_level>
    </address_fias>
    <note>примечание</note>
    <readable_address>г. Велигорск, ул. Ольховая, д. 7</readable_address>
  </address>)";

// The region here is a value/code pair like the settlement region. It has its own values, so the
// leaves show which block filled them.
const std::string kLocation = R"(
  <location><okato>okato-loc</okato><oktmo>oktmo-loc</oktmo><region><value>Регион</value><code>50</code></region>
    <position_description>у реки</position_description></location>)";

// in_boundaries_mark is kept as its text, so it reads as 1, not as a boolean.
const std::string kRelPosition = R"(
  <rel_position><in_boundaries_mark>1</in_boundaries_mark><ref_point_name>ориентир</ref_point_name>
    <location_description>200 м на север</location_description></rel_position>)";

// This is the order the readers emit, which ElementsAreArray enforces. The city pair comes from
// its attributes, so the type_city child is ignored. The street reads name_street, and its plain
// name child is a decoy.
const TLeaves kAddressLeaves = {
    "FAddressType.FValue=Адрес",
    "FAddressType.FCode=01",
    "FAddress.FAddressFias.FLevelSettlement.FFias=fias-1",
    "FAddress.FAddressFias.FLevelSettlement.FOkato=okato-1",
    "FAddress.FAddressFias.FLevelSettlement.FKladr=kladr-1",
    "FAddress.FAddressFias.FLevelSettlement.FOktmo=oktmo-1",
    "FAddress.FAddressFias.FLevelSettlement.FPostalCode=101000",
    "FAddress.FAddressFias.FLevelSettlement.FRegion.FValue=Велигорск",
    "FAddress.FAddressFias.FLevelSettlement.FRegion.FCode=77",
    "FAddress.FAddressFias.FLevelSettlement.FDistrict.FType=р-н",
    "FAddress.FAddressFias.FLevelSettlement.FDistrict.FName=Центральный",
    "FAddress.FAddressFias.FLevelSettlement.FCity.FType=г",
    "FAddress.FAddressFias.FLevelSettlement.FCity.FName=Велигорск",
    "FAddress.FAddressFias.FLevelSettlement.FUrbanDistrict.FType=го",
    "FAddress.FAddressFias.FLevelSettlement.FUrbanDistrict.FName=Окружной",
    "FAddress.FAddressFias.FLevelSettlement.FSovietVillage.FType=с/с",
    "FAddress.FAddressFias.FLevelSettlement.FSovietVillage.FName=Сельский",
    "FAddress.FAddressFias.FLevelSettlement.FLocality.FType=пос",
    "FAddress.FAddressFias.FLevelSettlement.FLocality.FName=Заречный",
    "FAddress.FAddressFias.FDetailedLevel.FStreet.FType=ул",
    "FAddress.FAddressFias.FDetailedLevel.FStreet.FName=Ольховая",
    "FAddress.FAddressFias.FDetailedLevel.FLevel1.FType=д",
    "FAddress.FAddressFias.FDetailedLevel.FLevel1.FName=7",
    "FAddress.FAddressFias.FDetailedLevel.FLevel2.FType=корп",
    "FAddress.FAddressFias.FDetailedLevel.FLevel2.FName=2",
    "FAddress.FAddressFias.FDetailedLevel.FLevel3.FType=стр",
    "FAddress.FAddressFias.FDetailedLevel.FLevel3.FName=3",
    "FAddress.FAddressFias.FDetailedLevel.FApartment.FType=кв",
    "FAddress.FAddressFias.FDetailedLevel.FApartment.FName=15",
    "FAddress.FAddressFias.FDetailedLevel.FOther=подъезд 4",
    "FAddress.FNote=примечание",
    "FAddress.FReadableAddress=г. Велигорск, ул. Ольховая, д. 7",
};

// Returns a copy with aMore appended, so the shared kAddressLeaves stays unchanged between cases.
// The extra block must come after the address leaves because the match is ordered.
TLeaves With(TLeaves aLeaves, const TLeaves& aMore) {
  aLeaves.insert(aLeaves.end(), aMore.begin(), aMore.end());
  return aLeaves;
}

TEST(EVBaseFileAddressesTest, EveryVariantReadsItsOwnElementsOnly) {
  // Each record carries both position elements: a building reads only "location", a land plot only
  // "rel_position", the base neither.
  const std::string xml = "<address_location>" + kAddress + kLocation + kRelPosition + "</address_location>";
  const TLeaves location = {"FLocation.FOkato=okato-loc", "FLocation.FOktmo=oktmo-loc",
                            "FLocation.FRegion.FValue=Регион", "FLocation.FRegion.FCode=50",
                            "FLocation.FPositionDescription=у реки"};
  const TLeaves relPosition = {"FRelPosition.FInBoundariesMark=1", "FRelPosition.FRefPointName=ориентир",
                               "FRelPosition.FLocationDescription=200 м на север"};
  const TLeavesCase cases[] = {
      {"base", &LoadedLeaves<TAddressLocation>, xml.c_str(), kAddressLeaves},
      {"building", &LoadedLeaves<TAddressLocationBuild>, xml.c_str(), With(kAddressLeaves, location)},
      {"land plot", &LoadedLeaves<TAddressLocationLand>, xml.c_str(), With(kAddressLeaves, relPosition)},
  };
  // Streaming c.Name labels whichever case fails.
  for (const TLeavesCase& c : cases) EXPECT_THAT(c.Load(c.Xml), ElementsAreArray(c.Expected)) << c.Name;
}

// LoadFromXml is called through a TAddressLocation reference, yet it still fills the land-plot
// relative position, so the variant's own reading runs behind the base interface.
TEST(EVBaseFileAddressesTest, VariantReadThroughTheBaseClass) {
  TXmlText xml("<address_location>" + kRelPosition + "</address_location>");
  TRef<TAddressLocation> location = MakeRef<TAddressLocationLand>();
  location->LoadFromXml(xml.Node());
  EXPECT_EQ(static_cast<TAddressLocationLand&>(*location).FRelPosition->FRefPointName, "ориентир");
}

// An empty element reports no leaves, but the nested objects still exist all the way down to the
// street, as the non-null check shows. Reloading from a null node adds nothing and does not throw.
TEST(EVBaseFileAddressesTest, MissingElementsLeaveSubObjectsEmpty) {
  TRef<TAddressLocationBuild> location = LoadElement<TAddressLocationBuild>("<address_location/>");
  EXPECT_THAT(ModelLeaves(*location), ::testing::IsEmpty());
  ASSERT_NE(location->FAddress->FAddressFias->FDetailedLevel->FStreet.Get(), nullptr);
  EXPECT_EQ(location->FAddress->FReadableAddress, "");
  location->LoadFromXml(nullptr);
  EXPECT_THAT(ModelLeaves(*location), ::testing::IsEmpty());
}

// From the cases, an attribute takes precedence over a child of the same name, even when it is
// empty. Lower-case names are tried before the capitalised ones, and the generic type and name
// tags count only for the base level. Every case lists all expected leaves, so reading a
// neighbouring level's tags would fail.
TEST(EVBaseFileAddressesTest, TypeNameLevelsReadTheirOwnTags) {
  // Each level reads its pair from children or attributes; the base pair and the other levels' are decoys.
  const TLeavesCase cases[] = {
      {"base", &LoadedLeaves<TTypeName>, "<x><type>t</type><name>n</name><type_city>decoy</type_city></x>",
       {"FType=t", "FName=n"}},
      {"district", &LoadedLeaves<TDistrict>,
       "<x type=\"decoy\"><type_district>t</type_district><name_district>n</name_district><name>decoy</name></x>",
       {"FType=t", "FName=n"}},
      {"city attributes", &LoadedLeaves<TCity>, "<x type_city=\"t\" name_city=\"n\"/>", {"FType=t", "FName=n"}},
      {"urban district", &LoadedLeaves<TUrbanDistrict>,
       "<x type_urban_district=\"t\"><name_urban_district>n</name_urban_district></x>", {"FType=t", "FName=n"}},
      {"soviet village", &LoadedLeaves<TSovietVillage>,
       "<x><type_soviet_village>t</type_soviet_village><name_soviet_village>n</name_soviet_village></x>",
       {"FType=t", "FName=n"}},
      {"locality capitalised", &LoadedLeaves<TLocality>,
       "<x Type_locality=\"t\"><Name_locality>n</Name_locality></x>", {"FType=t", "FName=n"}},
      {"street", &LoadedLeaves<TStreet>, "<x><type_street>t</type_street><name_street>n</name_street></x>",
       {"FType=t", "FName=n"}},
      {"level1", &LoadedLeaves<TLevel1>, "<x><type_level1>t</type_level1><name_level1>n</name_level1></x>",
       {"FType=t", "FName=n"}},
      {"level2", &LoadedLeaves<TLevel2>, "<x><type_level2>t</type_level2><name_level2>n</name_level2></x>",
       {"FType=t", "FName=n"}},
      {"level3", &LoadedLeaves<TLevel3>, "<x><type_level3>t</type_level3><name_level3>n</name_level3></x>",
       {"FType=t", "FName=n"}},
      {"apartment", &LoadedLeaves<TApartment>,
       "<x><type_apartment>t</type_apartment><name_apartment>n</name_apartment></x>", {"FType=t", "FName=n"}},
      {"water", &LoadedLeaves<TWater>,
       "<x water_object_name=\"n\"><water_object_type>t</water_object_type><name>decoy</name></x>",
       {"FType=t", "FName=n"}},
      // An empty attribute wins over the child of its name; the capitalised retry then runs.
      {"empty attribute", &LoadedLeaves<TCity>,
       "<x name_city=\"\" Name_city=\"N\"><name_city>decoy</name_city><type_city>t</type_city></x>",
       {"FType=t", "FName=N"}},
      {"empty attribute, no capitalised", &LoadedLeaves<TCity>,
       "<x name_city=\"\"><name_city>decoy</name_city></x>", {}},
      {"lower case wins", &LoadedLeaves<TStreet>, "<x><name_street>n</name_street><Name_street>decoy</Name_street></x>",
       {"FName=n"}},
  };
  // Each case uses its own loader against its own fragment, and the message names the failing one.
  for (const TLeavesCase& c : cases) EXPECT_THAT(c.Load(c.Xml), ElementsAreArray(c.Expected)) << c.Name;
}

} // namespace
