/*
 * Checks loading of the list-for-rating parcel through the parcel list with the list file type.
 * Versions 05, 05.1 and 05.2 must build the same class from one full sample and yield exactly the
 * expected leaves. Version 05.3, -1 and an unknown element name give no parcel. The
 * cadastral-number lists take every child and replace their items on each load. A parcel with no
 * groups keeps its group objects allocated but empty, so they add no leaves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "formats/elements/Parcel.h"
#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::UnorderedElementsAreArray;

// Every characteristic group of a list-for-rating parcel, each with a decoy that must not be read
// (a second supervision event, a contour).
const char* const kLfrParcel =
    "<Parcel CadastralNumber='50:01:1:7' DateCreated='2015-03-04' FoundationDate='2001-02-03' State='01'>"
    "<CadastralBlock>50:01:1</CadastralBlock><Name>01</Name><ObjectType>002001001000</ObjectType>"
    "<PreviouslyPosted>1</PreviouslyPosted>"
    "<PrevCadastralNumbers><CadastralNumber>50:01:1:1</CadastralNumber><Other>50:01:1:2</Other>"
    "</PrevCadastralNumbers>"
    "<InnerCadastralNumbers><CadastralNumber>50:01:1:9</CadastralNumber></InnerCadastralNumbers>"
    "<Area><Area>1200</Area><Unit>055</Unit></Area>"
    "<Location><inBounds>1</inBounds><Address><Region>50</Region><Note>д. Липки</Note></Address></Location>"
    "<Category>003002000000</Category>"
    "<Utilization Utilization='141001000000' ByDoc='для сада'/>"
    "<PermittedUsesGradReg><LandUse>2.1</LandUse><AccountNumber>50.1</AccountNumber></PermittedUsesGradReg>"
    "<NaturalObjects><NaturalObject><Kind>01</Kind><Forestry>Велигорское</Forestry>"
    "<QuarterNumbers><QuarterNumber><QuarterNumber>12</QuarterNumber></QuarterNumber>"
    "<Quarter><QuarterNumber>13</QuarterNumber></Quarter></QuarterNumbers>"
    "<WaterName>Ока</WaterName></NaturalObject></NaturalObjects>"
    "<CadastralCost Value='99000.5' Unit='383'/>"
    "<FacilityCadastralNumber><CadastralNumber>50:01:0:1</CadastralNumber><Name>ЕЗП</Name>"
    "</FacilityCadastralNumber>"
    "<ZonesAndTerritories><ZoneAndTerritory><AccountNumber>50.01.2.3</AccountNumber><FullPartly>1</FullPartly>"
    "<Document><CodeDocument>558101</CodeDocument><Number>7</Number></Document></ZoneAndTerritory>"
    "</ZonesAndTerritories>"
    "<GovernmentLandSupervision><SupervisionEvent><Agency>Надзор</Agency>"
    "<ResultsEvent><AvailabilityViolations>1</AvailabilityViolations>"
    "<IdentifiedViolations><EliminationMark>0</EliminationMark></IdentifiedViolations></ResultsEvent>"
    "<DocRequisites><Name>Акт</Name></DocRequisites>"
    "<Elimination><EliminationAgency>Суд</EliminationAgency></Elimination></SupervisionEvent>"
    "<SupervisionEvent><Agency>второе</Agency></SupervisionEvent></GovernmentLandSupervision>"
    "<SurveyingProject><SurveyProjectNum>П-1</SurveyProjectNum><DecisionRequisites><Date>2014-01-01</Date>"
    "</DecisionRequisites></SurveyingProject>"
    "<HiredHouse><UseHiredHouse>1</UseHiredHouse><MunicipalHouse><ActBuilding>А1</ActBuilding>"
    "<ContractDevelopment><ContractName>Д1</ContractName></ContractDevelopment></MunicipalHouse>"
    "<OwnerHouse><ContractSupport><ContractName>С1</ContractName></ContractSupport></OwnerHouse>"
    "<DocHiredHouse><Series>AB</Series></DocHiredHouse></HiredHouse>"
    "<LimitedCirculation><RightNumber>50-50/001</RightNumber></LimitedCirculation>"
    "<EntitySpatial><SpatialElement><SpelementUnit><Ordinate X='1' Y='2'/></SpelementUnit></SpatialElement>"
    "</EntitySpatial></Parcel>";

// Expected leaves for kLfrParcel. Left out on purpose: State, the EntitySpatial contour and the
// second SupervisionEvent. The supervision event has no index, so only one event is kept. Both
// quarter numbers appear even though the second sits under a Quarter element, because the list
// takes children whatever their name. The same goes for the Other child among the previous
// numbers.
const TLeaves kLfrParcelLeaves = {
    "FCadastralNumber=50:01:1:7",
    "FDateCreated=2015-03-04",
    "FFoundationDate=2001-02-03",
    "FCadastralBlockNumber=50:01:1",
    "FName=01",
    "FObjectType=002001001000",
    "FPreviouslyPosted=1",
    "FPrevCadastralNumbers[0].FCadastralNumber=50:01:1:1",
    "FPrevCadastralNumbers[1].FCadastralNumber=50:01:1:2",
    "FInnerCadastralNumbers[0].FCadastralNumber=50:01:1:9",
    "FArea.FValue=1200",
    "FArea.FUnitCode=055",
    "FLocation.FInBounds=1",
    "FLocation.FAddress.FRegion=50",
    "FLocation.FAddress.FNote=д. Липки",
    "FCategory=003002000000",
    "FUtilization.FUtilizationCode=141001000000",
    "FUtilization.FByDoc=для сада",
    "FPermittedUsesGradReg.FLandUse=2.1",
    "FPermittedUsesGradReg.FAccountNumber=50.1",
    "FNaturalObjects[0].FKind=01",
    "FNaturalObjects[0].FForestry=Велигорское",
    "FNaturalObjects[0].FQuarterNumbers[0].FQuarterNumber=12",
    "FNaturalObjects[0].FQuarterNumbers[1].FQuarterNumber=13",
    "FNaturalObjects[0].FWaterName=Ока",
    "FCadastralCost.FValue=99000.5",
    "FCadastralCost.FUnitCode=383",
    "FFacilityCadastralNumber.FCadastralNumber=50:01:0:1",
    "FFacilityCadastralNumber.FName=ЕЗП",
    "FZonesAndTerritories[0].FAccountNumber=50.01.2.3",
    "FZonesAndTerritories[0].FFullPartly=1",
    "FZonesAndTerritories[0].FDocument.FCodeDocument=558101",
    "FZonesAndTerritories[0].FDocument.FNumber=7",
    "FGovernmentLandSupervision.FSupervisionEvent.FAgency=Надзор",
    "FGovernmentLandSupervision.FSupervisionEvent.FResultsEvent.FAvailabilityViolations=1",
    "FGovernmentLandSupervision.FSupervisionEvent.FResultsEvent.FIdentifiedViolations.FEliminationMark=0",
    "FGovernmentLandSupervision.FSupervisionEvent.FDocRequisites.FName=Акт",
    "FGovernmentLandSupervision.FSupervisionEvent.FElimination.FEliminationAgency=Суд",
    "FSurveyingProject.FSurveyProjectNum=П-1",
    "FSurveyingProject.FDecisionRequisites.FDate=2014-01-01",
    "FHiredHouse.FUseHiredHouse=1",
    "FHiredHouse.FMunicipalHouse.FActBuilding=А1",
    "FHiredHouse.FMunicipalHouse.FContractDevelopment.FContractName=Д1",
    "FHiredHouse.FOwnerHouse.FContractSupport.FContractName=С1",
    "FHiredHouse.FDocHiredHouse.FSeries=AB",
    "FLimitedCirculation.FRightNumber=50-50/001",
};

// Parses the text and loads it as a list-for-rating list of the given version. It returns the
// first parcel, or an empty reference when the version or element name produced none.
TRef<TParcel> LoadLfrParcel(const char* aVersion, std::string_view aXml) {
  TXmlText xml(aXml);
  TParcelList list;
  list.LoadFromXml(xml.Node().Get(), tmftLfr, aVersion);
  return list.Count() ? TRef<TParcel>(list.Items(0)) : TRef<TParcel>();
}

TEST(ParcelLfr05Test, ReadsEveryCharacteristicButNoContourNorParentUnit) {
  TTestPrefixes prefixes;
  // All three versions must map to the same class and read the same fields.
  for (const char* version : {"05", "05.1", "05.2"}) {
    SCOPED_TRACE(version);
    TRef<TParcel> parcel = LoadLfrParcel(version, kLfrParcel);
    ASSERT_TRUE(parcel);
    EXPECT_STREQ(parcel->ElementClass().Name(), "TParcelLfr05");
    EXPECT_THAT(ModelLeaves(*parcel), UnorderedElementsAreArray(kLfrParcelLeaves));
    // The sample does contain EntitySpatial, but this class must not turn it into a contour.
    EXPECT_EQ(parcel->FEntitySpatials.Count(), 0);
    // The list for rating has no parent cadastral number, so the field stays unset rather than
    // being created empty.
    EXPECT_FALSE(parcel->FParentCadastralNumber);
    // State is not a characteristic of the list.
    EXPECT_EQ(parcel->FState, "");
  }
}

TEST(ParcelLfr05Test, OtherVersionsAndNamesMakeNoParcel) {
  TTestPrefixes prefixes;
  // Version strings outside the 05 family give an empty list, not an exception.
  EXPECT_FALSE(LoadLfrParcel("05.3", kLfrParcel));
  EXPECT_FALSE(LoadLfrParcel("-1", kLfrParcel));
  // A Building node is not a parcel name, so nothing is created even for a valid version.
  EXPECT_FALSE(LoadLfrParcel("05", "<Building CadastralNumber='1'/>"));
  // These three element names are each accepted as a parcel. The CadastralNumber attribute is read
  // from any of them.
  for (const char* name : {"Parcel", "NewParcel", "land_record"}) {
    TRef<TParcel> parcel = LoadLfrParcel("05", std::string("<") + name + " CadastralNumber='5'/>");
    ASSERT_TRUE(parcel) << name;
    EXPECT_EQ(parcel->FCadastralNumber, "5");
  }
}

// Checks the cadastral-number list on its own.
TEST(ParcelLfr05Test, NumberListsTakeEveryChildAndAReadingReplacesTheLast) {
  TCadastralNumbers numbers;
  // The comment node is skipped, so only A, B and C count. B's text and its CDATA join into "2b".
  // The empty C still adds an item, holding an empty number.
  TXmlText first("<Prev><A>1</A><!-- c --><B>2<![CDATA[b]]></B><C/></Prev>");
  numbers.LoadFromXml(first.Node().Get());
  ASSERT_EQ(numbers.Count(), 3);
  EXPECT_EQ(numbers.Items(1)->FCadastralNumber, "2b");
  EXPECT_EQ(numbers.Items(2)->FCadastralNumber, "");

  TXmlText second("<Prev><X>9</X></Prev>");
  // A second load replaces the list: the count is 1, not 3 plus 1.
  numbers.LoadFromXml(second.Node().Get());
  ASSERT_EQ(numbers.Count(), 1);
  EXPECT_EQ(numbers.Items(0)->FCadastralNumber, "9");
  // Loading from a null node leaves the earlier items in place.
  numbers.LoadFromXml(nullptr);
  EXPECT_EQ(numbers.Count(), 1);
}

// A parcel with no child elements still holds its nested group objects, down to FDocRequisites and
// FContractBuilding. Empty groups add no leaves, so only the cadastral number is listed.
TEST(ParcelLfr05Test, MissingGroupsStayCreatedAndEmpty) {
  TTestPrefixes prefixes;
  TRef<TParcel> parcel = LoadLfrParcel("05.1", "<Parcel CadastralNumber='1'/>");
  auto* lfr = dynamic_cast<TParcelLfr05*>(parcel.Get());
  ASSERT_TRUE(lfr);
  ASSERT_TRUE(lfr->FGovernmentLandSupervision->FSupervisionEvent);
  EXPECT_TRUE(lfr->FGovernmentLandSupervision->FSupervisionEvent->FDocRequisites->IsEmpty());
  ASSERT_TRUE(lfr->FHiredHouse->FMunicipalHouse->FContractBuilding);
  EXPECT_EQ(ModelLeaves(*parcel), TLeaves{"FCadastralNumber=1"});

  // A document holding only a description already counts as non-empty.
  TRef<TDocumentWithoutAppliedFile> document =
      LoadElement<TDocumentWithoutAppliedFile>("<Doc><Desc>описание</Desc></Doc>");
  EXPECT_FALSE(document->IsEmpty());
}

} // namespace
