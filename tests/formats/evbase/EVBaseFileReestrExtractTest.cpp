/*
 * Checks where the older extract's model classes take their values. Each table case loads an XML
 * snippet into one class and compares the resulting "path=value" leaves, with "decoy" texts placed
 * where a reader must not look. A second test checks that the floor plan and complex explication
 * lists stay empty when their element has no child elements.
 */
#include "formats/evbase/EVBaseFile.ReestrExtract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/formats/ModelTestUtils.h"

namespace {

using namespace EVBaseFile;
using ::testing::ElementsAreArray;

// Where the older extract reads attributes, child texts, capitalised names and whole texts.
const TLeavesCase kCases[] = {
    {"a sender with its data in child elements stays empty",
     &LoadedLeaves<TEDocument>,
     "<eDocument CodeType='111' Version='06'><Sender><Kod>k</Kod><Name>n</Name><E_Mail>m</E_Mail></Sender>"
     "<Recipient Kod='r'><Name>decoy</Name></Recipient></eDocument>",
     {"FCodeType=111", "FVersion=06", "FRecipient.FKod=r"}},
    {"floor plan numbers are the full texts of the children, whatever their names",
     &LoadedLeaves<TObjectDesc>,
     "<Object><FloorPlan_No><Plan>1</Plan><Plan>2<Part>a</Part>b</Plan><Other><![CDATA[3]]></Other>"
     "</FloorPlan_No><Complex/></Object>",
     {"FFloorPlanNo.FExplications[0].FValue=1", "FFloorPlanNo.FExplications[1].FValue=2ab",
      "FFloorPlanNo.FExplications[2].FValue=3"}},
    {"a bare text is a floor plan number too",
     &LoadedLeaves<TObjectDesc>,
     "<Object><FloorPlan_No>12</FloorPlan_No></Object>",
     {"FFloorPlanNo.FExplications[0].FValue=12"}},
    {"a footer region reads CodRegion and Region",
     &LoadedLeaves<TFootContent>,
     "<FootContent><ExtractRegion CodRegion='77' Region='Велигорск'><code>decoy</code><name>decoy</name>"
     "</ExtractRegion></FootContent>",
     {"FExtractRegion.FCode=77", "FExtractRegion.FName=Велигорск"}},
    {"an address region falls back on the capitalised names; an attribute wins over a child",
     &LoadedLeaves<TExtAddress>,
     "<Address><Region><Code>50</Code><Name>ЗО</Name></Region><Country code='643'><Name>Северания</Name>"
     "<code>decoy</code></Country></Address>",
     {"FRegion.FCode=50", "FRegion.FName=ЗО", "FCountry.FCode=643", "FCountry.FName=Северания"}},
    {"an organisation's e-mail has a hyphen",
     &LoadedLeaves<TOrganization>,
     "<Organization><E_Mail>decoy</E_Mail><Email>decoy</Email><E-mail>a@b.ru</E-mail></Organization>",
     {"FEmail=a@b.ru"}},
    {"an authority's address is a plain text",
     &LoadedLeaves<TGovernance>,
     "<Governance><Address><Street>ул.</Street><House>1</House></Address></Governance>",
     {"FAddress=ул.1"}},
};

// Among the cases, a floor plan child with nested elements gives its whole text in document order,
// so "2<Part>a</Part>b" reads as "2ab", and CDATA gives its content. A country's code attribute
// wins over a code child.
TEST(EVBaseFileReestrExtractTest, ReadsWhereTheOlderExtractKeepsItsValues) {
  for (const TLeavesCase& c : kCases)
    EXPECT_THAT(c.Load(c.Xml), ElementsAreArray(c.Expected)) << c.Name;
}

// An explication list takes the children of its element, so an element without children gives none.
TEST(EVBaseFileReestrExtractTest, FloorPlanWithoutChildrenHasNoItems) {
  // FloorPlan_No is empty and Complex holds only an XML comment, so neither has a child element
  // and both lists stay empty. The bare-text case in the table shows that text alone still makes
  // one item.
  TRef<TObjectDesc> object =
      LoadElement<TObjectDesc>("<Object><FloorPlan_No/><Complex><!-- c --></Complex></Object>");
  EXPECT_EQ(object->FFloorPlanNo->FExplications.Count(), 0);
  EXPECT_EQ(object->FComplex->FExplications.Count(), 0);
}

} // namespace
