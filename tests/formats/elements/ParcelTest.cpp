/*
 * Checks the parcel classes that the parcel lists and factories create for KPT, KVZU, the parcel
 * schema and EKPT, by file type and version. It covers which fields each class reads and from
 * which element or attribute. It also covers which nodes each list accepts and that the message
 * pump runs after each parcel node. The fixture binds the spatial prefix to "q" and the address
 * prefix to "a", matching the xmlns declarations in the samples. LoadParcel returns the first
 * parcel loaded, or an empty reference.
 */
#include "formats/elements/Parcel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/QelLib/foundation/PumpSpy.h"
#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::UnorderedElementsAreArray;

class ParcelTest : public ::testing::Test {
protected:
  void SetUp() override {
    NameSpace()->FEntitySpatialNS = "q";
    NameSpace()->FAddressNS = "a";
  }
  TTestPrefixes FPrefixes;
};

// Returns an empty reference when the file type and version yield no parcel, so callers assert on
// it first.
TRef<TParcel> LoadParcel(TTalmirFileType aType, const char* aVersion, std::string_view aXml) {
  TXmlText xml(aXml);
  TParcelList list;
  list.LoadFromXml(xml.Node().Get(), aType, aVersion);
  return list.Count() ? TRef<TParcel>(list.Items(0)) : TRef<TParcel>();
}

// A KPT 10/09 parcel: spatial element first, then the contours; "Encumbrances" only for 09.
const char* const kKptParcel =
    "<Parcel xmlns:q='urn:q' xmlns:a='urn:a' CadastralNumber='77:01:1:5' State='06' DateCreated='2010-01-02'>"
    "<Name>01</Name><Category>003002000000</Category>"
    "<ParentCadastralNumbers><CadastralNumber>77:01:1:1</CadastralNumber></ParentCadastralNumbers>"
    "<CadastralCost Value='1000,5' Unit='383'/><Area><Area>600</Area><Unit>055</Unit></Area>"
    "<Location><Elaboration><ReferenceMark>дом</ReferenceMark></Elaboration>"
    "<Address><a:Region>77</a:Region><a:Note>ул. Луговая</a:Note></Address></Location>"
    "<Encumbrances><Encumbrance><Name>сервитут</Name><Type>022001000000</Type></Encumbrance></Encumbrances>"
    "<Utilization Utilization='141001000000' ByDoc='для &amp;amp; дачи'/>"
    "<EntitySpatial><q:SpatialElement><q:SpelementUnit><q:Ordinate X='1' Y='2'/></q:SpelementUnit>"
    "</q:SpatialElement></EntitySpatial>"
    "<Contours><Contour NumberRecord='2'><EntitySpatial><q:SpatialElement>"
    "<q:SpelementUnit TypeUnit='Окружность'><q:Ordinate X='10,5' Y='20'/><q:R>2</q:R></q:SpelementUnit>"
    "</q:SpatialElement></EntitySpatial></Contour></Contours></Parcel>";

// Expected leaves for kKptParcel, minus the encumbrances. The circle unit, with centre X=10,5
// (read as 10.5) and R=2, becomes two points at 10.5-2=8.5 and 10.5+2=12.5 on the same Y. The cost
// keeps its decimal comma as text. The double-escaped ampersand in ByDoc ends up as a single "&".
// The contour number comes from NumberRecord.
TLeaves KptLeaves() {
  return {"FCadastralNumber=77:01:1:5",
          "FEntitySpatials[0].Parts[0]=open: 1 2",
          "FEntitySpatials[1].FContourNumber=2",
          "FEntitySpatials[1].Parts[0]=closed: 8.5 20 1; 12.5 20 1",
          "FState=06",
          "FDateCreated=2010-01-02",
          "FName=01",
          "FCategory=003002000000",
          "FParentCadastralNumber.FCadastralNumber=77:01:1:1",
          "FCadastralCost.FValue=1000,5",
          "FCadastralCost.FUnitCode=383",
          "FArea.FValue=600",
          "FArea.FUnitCode=055",
          "FLocation.FElaboration.FReferenceMark=дом",
          "FLocation.FAddress.FRegion=77",
          "FLocation.FAddress.FNote=ул. Луговая",
          "FUtilization.FUtilizationCode=141001000000",
          "FUtilization.FByDoc=для & дачи"};
}

// Versions 10 and 09 share one sample. Only 09 adds the two encumbrance leaves, and 10 keeps an
// empty encumbrance list.
TEST_F(ParcelTest, KptParcelsReadEveryFieldAndOnly09ReadsEncumbrances) {
  TRef<TParcel> p10 = LoadParcel(tmftKpt, "10", kKptParcel);
  ASSERT_TRUE(p10);
  EXPECT_STREQ(p10->ElementClass().Name(), "TKptParcel10");
  EXPECT_THAT(ModelLeaves(*p10), UnorderedElementsAreArray(KptLeaves()));
  EXPECT_EQ(p10->FEncumbrances.Count(), 0);

  TRef<TParcel> p09 = LoadParcel(tmftKpt, "09", kKptParcel);
  TLeaves expected = KptLeaves();
  expected.push_back("FEncumbrances[0].FName=сервитут");
  expected.push_back("FEncumbrances[0].FTypeCode=022001000000");
  EXPECT_THAT(ModelLeaves(*p09), UnorderedElementsAreArray(expected));
}

// Version 08 takes Name from an attribute, Category from the Category attribute, the parent from
// Unified_Land_Unit/Preceding_Land_Unit and the utilization code from Kind. Its spatial elements
// use underscore names.
TEST_F(ParcelTest, Kpt08ParcelReadsNameAndCategoryFromAttributes) {
  TRef<TParcel> parcel = LoadParcel(
      tmftKpt, "08",
      "<Parcel CadastralNumber='77:1' State='05' DateCreated='2008' Name='02'><Category Category='003'/>"
      "<Unified_Land_Unit><Preceding_Land_Unit>77:0</Preceding_Land_Unit></Unified_Land_Unit>"
      "<Area><Area>10</Area><Unit>055</Unit></Area><Utilization Kind='1410' ByDoc='огород'/>"
      "<Entity_Spatial><Spatial_Element><Spelement_Unit><Ordinate X='1.5' Y='2'/></Spelement_Unit>"
      "</Spatial_Element></Entity_Spatial></Parcel>");
  ASSERT_TRUE(parcel);
  EXPECT_THAT(ModelLeaves(*parcel),
              UnorderedElementsAreArray(TLeaves{
                  "FCadastralNumber=77:1", "FEntitySpatials[0].Parts[0]=open: 1.5 2", "FState=05",
                  "FDateCreated=2008", "FName=02", "FCategory=003", "FParentCadastralNumber.FCadastralNumber=77:0",
                  "FArea.FValue=10", "FArea.FUnitCode=055", "FUtilization.FUtilizationCode=1410",
                  "FUtilization.FByDoc=огород"}));
}

// A part's encumbrance comes from "Encumbrance" when there is one, else from "Encumbrances" itself;
// never from both (the second read would blank the texts and repeat the beneficiaries).
TEST_F(ParcelTest, KvzuParcelReadsPartsMembersRightsAndTheEncumbranceOnce) {
  // The first sub-parcel has both Encumbrance and an Encumbrances decoy, and must take Encumbrance
  // only once. The second has only Encumbrances and falls back to it. Each sub-parcel's
  // NumberRecord becomes its spatial contour number.
  TRef<TParcel> parcel = LoadParcel(
      tmftKvzu, "06",
      "<Parcel xmlns:q='urn:q' CadastralNumber='50:1' State='01' DateExpiry='2030' DateCreated='2001'>"
      "<SpecialNote>примечание</SpecialNote><CadastralBlock>50:1:0</CadastralBlock>"
      "<SubParcels>"
      "<SubParcel NumberRecord='3' State='01'><Area><Area>5</Area></Area>"
      "<Encumbrance><Name>охранная</Name><OwnersRestrictionInFavorem><OwnerRestrictionInFavorem><Organization><Name>ОАО</Name>"
      "</Organization></OwnerRestrictionInFavorem></OwnersRestrictionInFavorem></Encumbrance>"
      "<Encumbrances><Name>decoy</Name></Encumbrances>"
      "<EntitySpatial><q:SpatialElement><q:SpelementUnit><q:Ordinate X='3' Y='4'/></q:SpelementUnit>"
      "</q:SpatialElement></EntitySpatial></SubParcel>"
      "<SubParcel NumberRecord='4'><Encumbrances><Name>аренда</Name></Encumbrances></SubParcel>"
      "</SubParcels>"
      "<CompositionEZ><EntryParcel CadastralNumber='50:1:7' State='01'><Area><Area>7</Area></Area>"
      "<EntitySpatial><q:SpatialElement><q:SpelementUnit><q:Ordinate X='5' Y='6'/></q:SpelementUnit>"
      "</q:SpatialElement></EntitySpatial></EntryParcel></CompositionEZ>"
      "<Rights><Right><Name>собственность</Name></Right></Rights>"
      "<Encumbrances><Encumbrance><Name>ипотека</Name></Encumbrance></Encumbrances></Parcel>");
  ASSERT_TRUE(parcel);
  ASSERT_EQ(parcel->FSubParcels.Count(), 2);
  const TSubParcel* first = parcel->FSubParcels.Items(0);
  EXPECT_EQ(first->FEncumbrance->FName, "охранная");
  EXPECT_EQ(first->FEncumbrance->FOwnersRestrictionInFavorem.Count(), 1);
  EXPECT_EQ(first->FEntitySpatial->FContourNumber, "3");
  EXPECT_EQ(first->FEntitySpatial->Count(), 1);
  EXPECT_EQ(parcel->FSubParcels.Items(1)->FEncumbrance->FName, "аренда");
  EXPECT_EQ(parcel->FSubParcels.Items(1)->FEntitySpatial->FContourNumber, "4");
  // IsSupersetOf is used because the sample also yields further leaves, such as the encumbrance
  // texts already checked above.
  EXPECT_THAT(ModelLeaves(*parcel),
              ::testing::IsSupersetOf(TLeaves{
                  "FDateExpiry=2030", "FSpecialNote=примечание", "FCadastralBlockNumber=50:1:0",
                  "FSubParcels[0].FArea.FValue=5", "FSubParcels[0].FState=01",
                  "FSubParcels[0].FEntitySpatial.Parts[0]=open: 3 4", "FEntryParcels[0].FCadastralNumber=50:1:7",
                  "FEntryParcels[0].FState=01", "FEntryParcels[0].FArea.FValue=7",
                  "FEntryParcels[0].FEntitySpatial.Parts[0]=open: 5 6", "FRights[0].FName=собственность",
                  "FEncumbrances[0].FName=ипотека"}));
}

TEST_F(ParcelTest, SchemaParcelHasNoLocationAndEKptRecordReadsByPaths) {
  // The schema parcel takes its number from Definition and reads TerritorialZone. It never creates
  // a location.
  TRef<TParcel> schema = LoadParcel(tmftSchemaParcels, "01",
                                    "<NewParcel Definition=':ЗУ1'><Note>н</Note><TerritorialZone>"
                                    "<AccountNumber>77.1</AccountNumber></TerritorialZone></NewParcel>");
  ASSERT_TRUE(schema);
  EXPECT_FALSE(schema->FLocation);
  EXPECT_EQ(schema->FCadastralNumber, ":ЗУ1");
  EXPECT_EQ(schema->FTerritorialZone->FAccountNumber, "77.1");

  // The EKPT record reads fields by nested paths. The subtype code fills both FState and FName,
  // and common_land gives the parent. The area and cost units appear in the leaves although the
  // XML has none, so the class supplies them.
  TRef<TParcel> record = LoadParcel(
      tmftEKpt, "01",
      "<land_record DateCreated='2019'><object><common_data><cad_number>38:1:5</cad_number></common_data>"
      "<subtype><code>01</code></subtype></object>"
      "<params><category><type><code>003</code></type></category><area><value>1200</value></area>"
      "<permitted_use><permitted_use_established><by_document>ИЖС</by_document></permitted_use_established>"
      "</permitted_use></params><cad_links><common_land><common_land_cad_number><cad_number>38:1:1</cad_number>"
      "</common_land_cad_number></common_land></cad_links><cost><value>99.5</value></cost>"
      "<contours_location><contours><contour><entity_spatial><spatials_elements><spatial_element><ordinates>"
      "<ordinate><x>1</x><y>2</y></ordinate></ordinates></spatial_element></spatials_elements></entity_spatial>"
      "</contour></contours></contours_location></land_record>");
  ASSERT_TRUE(record);
  EXPECT_THAT(ModelLeaves(*record),
              UnorderedElementsAreArray(TLeaves{
                  "FCadastralNumber=38:1:5", "FEntitySpatials[0].Parts[0]=open: 1 2", "FState=01",
                  "FDateCreated=2019", "FName=01", "FCategory=003", "FParentCadastralNumber.FCadastralNumber=38:1:1",
                  "FCadastralCost.FValue=99.5", "FCadastralCost.FUnitCode=383", "FArea.FValue=1200",
                  "FArea.FUnitCode=055", "FUtilization.FByDoc=ИЖС"}));
}

TEST_F(ParcelTest, ListsTakeTheirOwnNodesAndFactoriesRefuseUnknownKinds) {
  TXmlText xml("<Parcels><Parcel CadastralNumber='1'/><OffspringParcel CadastralNumber='2'/>"
               "<Parcel CadastralNumber='3'/></Parcels>");
  TXMLNodeRef root = xml.Node();
  std::vector<const TXMLNode*> nodes;
  for (const TXMLNode* child : root->ChildNodes()) nodes.push_back(child);
  TParcelList parcels;
  // From a vector of nodes, the parcel list keeps only the Parcel nodes (2 of 3). Feeding each
  // node to the offspring list keeps only OffspringParcel.
  parcels.LoadFromXml(nodes, tmftKvzu, "07");
  TOffspringParcelList offspring;
  for (const TXMLNode* node : nodes) offspring.LoadFromXml(node, tmftKvzu, "07");
  ASSERT_EQ(parcels.Count(), 2);
  EXPECT_STREQ(parcels.Items(1)->ElementClass().Name(), "TKvzuParcel07");
  EXPECT_EQ(parcels.Items(1)->FCadastralNumber, "3");
  ASSERT_EQ(offspring.Count(), 1);
  EXPECT_EQ(offspring.Items(0)->FCadastralNumber, "2");

  // An unknown or missing file type throws. A known type with an unsupported version returns an
  // empty reference instead.
  for (TTalmirFileType type : {tmftNone, tmftUnknown}) {
    EXPECT_THROW(CreateParcel(type, "10"), Exception);
    EXPECT_THROW(CreateOffspringParcel(type, "10"), Exception);
  }
  EXPECT_FALSE(CreateParcel(tmftSchemaParcels, "02"));
  EXPECT_FALSE(CreateParcel(tmftKpt, "07"));
  EXPECT_FALSE(CreateOffspringParcel(tmftEKpt, "01"));
}

// The run's pump gets its chance after every parcel node, whatever its name, however little time has
// passed since the last one.
TEST_F(ParcelTest, MessageHookIsCalledAfterEveryParcelNode) {
  // The pump must run after each child node, including the non-parcel Other, so 3 calls for 2
  // parcels. This must hold whether or not the spy's clock advances between calls.
  for (const bool clockRuns : {true, false}) {
    SCOPED_TRACE(clockRuns ? "clock runs" : "clock stopped");
    TXmlText xml("<Parcels><Parcel CadastralNumber='1'/><Other/><Parcel CadastralNumber='3'/></Parcels>");
    TXMLNodeRef header;
    // Reads the root header first, so the parser then walks the Parcels children.
    ASSERT_TRUE(xml.Parser().ReadNextChildElementHeader(header));
    int calls = 0;
    TPumpSpy pump([&] { ++calls; }, clockRuns);
    TParcelList parcels;
    parcels.LoadFromXml(xml.Parser(), tmftKpt, "10");
    EXPECT_EQ(parcels.Count(), 2);
    EXPECT_EQ(calls, 3);
  }
}

} // namespace
