/*
 * Checks that each address reader family loads its own schema's spelling of one address into the
 * same set of field texts, while the decoy elements in other spellings stay unread. The XML
 * fixtures are built once from string pieces. The test fixture sets the address namespace prefix
 * to "adr" before each test, and the namespaced fixture only matches under that prefix.
 * LoadedLeaves turns a loaded model into "Field=value" strings, and these are compared without
 * regard to order. A separate test checks which level classes each address type creates for its
 * sub-objects.
 */
#include "formats/elements/Address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::UnorderedElementsAreArray;

// The texts every family carries in the test files below.
TLeaves CommonLeaves() {
  // Every family must yield these texts. Dotted paths such as FCity.FName name a field of a nested
  // level object. Each family's extra texts are appended with With.
  return {"FOKATO=45",
          "FKLADR=77000000",
          "FPostalCode=101000",
          "FRegion=77",
          "FOther=корп. А",
          "FNote=Велигорск, Ольховая, 1",
          "FDistrict.FName=Центральный",
          "FDistrict.FTypeCode=р-н",
          "FCity.FName=Велигорск",
          "FCity.FTypeCode=г",
          "FUrbanDistrict.FName=Береговой",
          "FUrbanDistrict.FTypeCode=мкр",
          "FSovietVillage.FName=Сельсовет",
          "FSovietVillage.FTypeCode=с/с",
          "FLocality.FName=Посёлок",
          "FLocality.FTypeCode=п",
          "FStreet.FName=Ольховая",
          "FStreet.FTypeCode=ул",
          "FLevel1.FTypeCode=д",
          "FLevel1.FValue=1",
          "FLevel2.FTypeCode=к",
          "FLevel2.FValue=2",
          "FLevel3.FTypeCode=стр",
          "FLevel3.FValue=3",
          "FApartment.FTypeCode=кв",
          "FApartment.FValue=4"};
}

// The list is taken by value, so each call appends to its own copy and the shared common list is
// left as it was. Order does not matter because the comparison is unordered.
TLeaves With(TLeaves aLeaves, std::initializer_list<const char*> anExtra) {
  aLeaves.insert(aLeaves.end(), anExtra.begin(), anExtra.end());
  return aLeaves;
}

// Name and type of the levels as attributes, with the elements named by aName (prefix included).
std::string AttributeLevels(const std::string& aPrefix, const char* const (&aNames)[10]) {
  // Row i belongs to aNames[i]. Rows 0 to 5 (district to street) hold a name and a type. Rows 6 to
  // 9 (Level1 to apartment) hold a type and a value.
  const char* values[10][2] = {{"Центральный", "р-н"}, {"Велигорск", "г"}, {"Береговой", "мкр"}, {"Сельсовет", "с/с"},
                               {"Посёлок", "п"},       {"Ольховая", "ул"}, {"д", "1"},        {"к", "2"},
                               {"стр", "3"},           {"кв", "4"}};
  std::string xml;
  for (int i = 0; i < 10; ++i) {
    // Rows below 6 use the attributes Name and Type, the rest Type and Value; for example, i = 6
    // gives Level1 Type="д" Value="1". The child element repeats the first attribute's name with
    // the text "decoy", so a reader that took the child instead of the attribute would fail the
    // comparison.
    std::string first = i < 6 ? "Name" : "Type", second = i < 6 ? "Type" : "Value";
    xml += "<" + aPrefix + aNames[i] + " " + first + "=\"" + values[i][0] + "\" " + second + "=\"" + values[i][1] +
           "\"><" + first + ">decoy</" + first + "></" + aPrefix + aNames[i] + ">";
  }
  return xml;
}

// These are the camel-case level names used by the namespaced and list fixtures.
// kUnderscoredLevels differs only in Urban_District and Soviet_Village, which the KPT 08 fixture
// uses.
const char* const kCamelLevels[10] = {"District", "City",   "UrbanDistrict", "SovietVillage", "Locality",
                                      "Street",   "Level1", "Level2",        "Level3",        "Apartment"};
const char* const kUnderscoredLevels[10] = {"District", "City",   "Urban_District", "Soviet_Village", "Locality",
                                            "Street",   "Level1", "Level2",         "Level3",         "Apartment"};

// The real values sit in "adr:" elements and in the adr:AddressOrLocation attribute. Plain-named
// copies (OKATO, the unprefixed attribute, District, Note) carry decoys. adr:FIAS is also a decoy,
// so no family fed this fixture may produce FFIAS.
const std::string kNamespaced =
    "<Address xmlns:adr=\"urn:adr\" adr:AddressOrLocation=\"1\" AddressOrLocation=\"decoy\">"
    "<OKATO>decoy</OKATO><adr:OKATO>45</adr:OKATO><adr:KLADR>77000000</adr:KLADR><adr:OKTMO>45300</adr:OKTMO>"
    "<adr:PostalCode>101000</adr:PostalCode><adr:Region>77</adr:Region><adr:FIAS>decoy</adr:FIAS>" +
    AttributeLevels("adr:", kCamelLevels) +
    "<District Name=\"decoy\"/><adr:Other>корп. А</adr:Other><adr:Note>Велигорск, Ольховая, 1</adr:Note>"
    "<Note>decoy</Note></Address>";

// Code_OKATO, Code_KLADR and Postal_Code hold the real values, while OKATO, PostalCode, OKTMO and
// Code_OKTMO carry decoys. The family fed this fixture therefore yields no OKTMO text at all, and
// the unprefixed UrbanDistrict must lose to Urban_District.
const std::string kUnderscored =
    "<Address><OKATO>decoy</OKATO><Code_OKATO>45</Code_OKATO><Code_KLADR>77000000</Code_KLADR>"
    "<OKTMO>decoy</OKTMO><Code_OKTMO>decoy</Code_OKTMO><Postal_Code>101000</Postal_Code><PostalCode>decoy</PostalCode>"
    "<Region>77</Region>" +
    AttributeLevels("", kUnderscoredLevels) +
    "<UrbanDistrict Name=\"decoy\"/><Other>корп. А</Other><Note>Велигорск, Ольховая, 1</Note></Address>";

// The plain names are the real ones here, including FIAS. Code_OKATO and Urban_District are
// decoys.
const std::string kList =
    "<Address><FIAS>f-1</FIAS><OKATO>45</OKATO><Code_OKATO>decoy</Code_OKATO><KLADR>77000000</KLADR>"
    "<OKTMO>45300</OKTMO><PostalCode>101000</PostalCode><Region>77</Region>" +
    AttributeLevels("", kCamelLevels) +
    "<Urban_District Name=\"decoy\"/><Other>корп. А</Other><Note>Велигорск, Ольховая, 1</Note></Address>";

// Builds one unified-register level as
// <n><type_n>type</type_n><tag_n>value</tag_n><name>decoy</name></n>. For example, ("city", "г",
// "Велигорск", "name") yields city with type_city "г" and name_city "Велигорск", plus a bare name
// child that must stay unread.
std::string UnifiedLevel(const char* aName, const char* aType, const char* aValue, const char* aValueTag) {
  return std::string("<") + aName + "><type_" + aName + ">" + aType + "</type_" + aName + "><" + aValueTag + "_" +
         aName + ">" + aValue + "</" + aValueTag + "_" + aName + "><name>decoy</name></" + aName + ">";
}

// District to locality sit under level_settlement, and street to apartment plus other sit under
// detailed_level, all inside address_fias. The region code comes from region/code and the note
// from readable_address. The inner fias, the region name and the outer okato and note are all
// decoys.
const std::string kUnified =
    "<address><address_fias><level_settlement><fias>decoy</fias><okato>45</okato><kladr>77000000</kladr>"
    "<oktmo>45300</oktmo><postal_code>101000</postal_code><region><code>77</code><name>decoy</name></region>" +
    UnifiedLevel("district", "р-н", "Центральный", "name") + UnifiedLevel("city", "г", "Велигорск", "name") +
    UnifiedLevel("urban_district", "мкр", "Береговой", "name") +
    UnifiedLevel("soviet_village", "с/с", "Сельсовет", "name") + UnifiedLevel("locality", "п", "Посёлок", "name") +
    "</level_settlement><detailed_level>" + UnifiedLevel("street", "ул", "Ольховая", "name") +
    UnifiedLevel("level1", "д", "1", "name") + UnifiedLevel("level2", "к", "2", "name") +
    UnifiedLevel("level3", "стр", "3", "name") + UnifiedLevel("apartment", "кв", "4", "name") +
    "<other>корп. А</other></detailed_level></address_fias><okato>decoy</okato><note>decoy</note>"
    "<readable_address>Велигорск, Ольховая, 1</readable_address></address>";

class AddressTest : public ::testing::Test {
protected:
  void SetUp() override { NameSpace()->FAddressNS = "adr"; }
  TTestPrefixes FPrefixes;
};

// Only KPT 10 adds FAddressOrLocation, only the list family adds FFIAS, and KPT 08 is the only
// family without FOKTMO.
TEST_F(AddressTest, EachFamilyMapsItsNames) {
  struct TCase {
    const char* Name;
    TLoadLeaves Load;
    const std::string& Xml;
    TLeaves Expected;
  } cases[] = {
      {"KPT 10", &LoadedLeaves<TKptAddress10>, kNamespaced,
       With(CommonLeaves(), {"FAddressOrLocation=1", "FOKTMO=45300"})},
      {"KPT 09", &LoadedLeaves<TKptAddress09>, kNamespaced, With(CommonLeaves(), {"FOKTMO=45300"})},
      {"KVZU 06", &LoadedLeaves<TKvzuAddress06>, kNamespaced, With(CommonLeaves(), {"FOKTMO=45300"})},
      {"KPZU 06", &LoadedLeaves<TKpzuAddress06>, kNamespaced, With(CommonLeaves(), {"FOKTMO=45300"})},
      {"KPT 08", &LoadedLeaves<TKptAddress08>, kUnderscored, CommonLeaves()},
      {"list for rating", &LoadedLeaves<TAddressLfr05>, kList, With(CommonLeaves(), {"FFIAS=f-1", "FOKTMO=45300"})},
      {"EKPT 01", &LoadedLeaves<TEKptAddress01>, kUnified, With(CommonLeaves(), {"FOKTMO=45300"})},
  };
  // The case name is streamed after each failure so a mismatch points to its family.
  for (const TCase& c : cases) EXPECT_THAT(c.Load(c.Xml), UnorderedElementsAreArray(c.Expected)) << c.Name;
}

TEST_F(AddressTest, UndeclaredPrefixFindsNoNamespacedPart) {
  // With the prefix "other", the "adr:" elements match nothing, and the plain-named decoys are not
  // used as a fallback, so the loaded list is empty.
  NameSpace()->FAddressNS = "other";
  EXPECT_THAT(LoadedLeaves<TKptAddress09>(kNamespaced), UnorderedElementsAreArray(TLeaves{}));
}

// The unified address creates its own level subclasses when constructed. A KPT 10 address instead
// uses TTypedName for its name-and-type levels and TTypedValue for its type-and-value levels.
TEST_F(AddressTest, UnifiedAddressCreatesItsLevelClasses) {
  TRef<TEKptAddress01> address = MakeRef<TEKptAddress01>();
  EXPECT_TRUE(dynamic_cast<TEKptDistrict01*>(address->FDistrict.Get()));
  EXPECT_TRUE(dynamic_cast<TEKptStreet01*>(address->FStreet.Get()));
  EXPECT_TRUE(dynamic_cast<TEKptApartment01*>(address->FApartment.Get()));
  // A reference count of 1 shows that the address's field holds the only reference to the level
  // object.
  EXPECT_EQ(address->FLevel2->RefCount(), 1);
  TRef<TKptAddress10> plain = MakeRef<TKptAddress10>();
  EXPECT_EQ(plain->FDistrict->ClassName(), "TTypedName");
  EXPECT_EQ(plain->FApartment->ClassName(), "TTypedValue");
}

} // namespace
