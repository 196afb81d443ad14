/*
 * Checks the bound and zone lists, which pick child elements by element name and format version
 * and create the class matching that version. It also covers the unified-register boundary and
 * zone records. A spatial part prints as "open:" or "closed:" followed by its vertices. The
 * fixture sets the entity spatial prefix to "e", so the e:-prefixed spatial elements read.
 */
#include "formats/elements/Bound.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "formats/elements/Zone.h"
#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::UnorderedElementsAreArray;

class BoundTest : public ::testing::Test {
protected:
  void SetUp() override { NameSpace()->FEntitySpatialNS = "e"; }
  TTestPrefixes FPrefixes;
};

// Copies the child nodes into a vector, the form taken by the node-list LoadFromXml overloads.
std::vector<const TXMLNode*> Children(const TXMLNode* aNode) {
  std::vector<const TXMLNode*> nodes;
  for (const TXMLNode* child : aNode->ChildNodes()) nodes.push_back(child);
  return nodes;
}

// The second Boundary has an empty EntitySpatial, so it yields a contour number but no part.
const char* const kKptBound =
    "<Bound xmlns:e='urn:e'><Description>граница</Description><AccountNumber>77.1.2</AccountNumber>"
    "<SubjectsBoundary><NameNeighbours>Велигорск</NameNeighbours><NameNeighbours>Область</NameNeighbours>"
    "</SubjectsBoundary><MunicipalBoundary><Name>район</Name></MunicipalBoundary>"
    "<Documents><Document><Name>решение</Name></Document></Documents>"
    "<Boundaries><Boundary NumberRecord='1'><EntitySpatial><e:SpatialElement><e:SpelementUnit>"
    "<e:Ordinate X='1' Y='1'/></e:SpelementUnit></e:SpatialElement></EntitySpatial></Boundary>"
    "<Boundary NumberRecord='2'><EntitySpatial/></Boundary></Boundaries></Bound>";

TEST_F(BoundTest, KptBoundsByVersionAndElementName) {
  TXmlText xml(std::string("<Bounds>") + kKptBound + "<coastline_record/></Bounds>");
  TXMLNodeRef root = xml.Node();
  TBoundList bounds;
  // The same children are loaded three times with versions 10, 08 and 01, and each call appends to
  // the list.
  bounds.LoadFromXml(Children(root.Get()), "10");
  bounds.LoadFromXml(Children(root.Get()), "08");
  bounds.LoadFromXml(Children(root.Get()), "01");
  // "Bound" only for the cadastral versions, "coastline_record" only for 01.
  ASSERT_EQ(bounds.Count(), 3);
  // Items are in call order: version 10 read Bound, version 08 read Bound, and version 01 read
  // only coastline_record.
  EXPECT_STREQ(bounds.Items(0)->ElementClass().Name(), "TBound10");
  EXPECT_STREQ(bounds.Items(2)->ElementClass().Name(), "TBound01");
  EXPECT_THAT(ModelLeaves(*bounds.Items(0)),
              UnorderedElementsAreArray(TLeaves{
                  "FDescription=граница", "FAccountNumber=77.1.2", "FSubjectsBoundary[0].FName=Велигорск",
                  "FSubjectsBoundary[1].FName=Область", "FMunicipalBoundaryType=район", "FDocuments[0].FName=решение",
                  "FBoundaries[0].FContourNumber=1", "FBoundaries[0].Parts[0]=open: 1 1",
                  "FBoundaries[1].FContourNumber=2"}));
  EXPECT_STREQ(bounds.Items(1)->ElementClass().Name(), "TBound08");
  // Version 08 leaves the subject boundary list empty, even though the XML names two neighbours.
  EXPECT_EQ(bounds.Items(1)->FSubjectsBoundary.Count(), 0);
}

TEST_F(BoundTest, EKptBoundaryRecordSetsOnlyTheTypeOfItsKind) {
  TXmlText xml(
      "<municipal_boundaries><municipal_boundary_record><record_info><registration_date>2019-05-06"
      "</registration_date></record_info><b_object_municipal_boundary><b_object><reg_numb_border>38.1</reg_numb_border>"
      "<type_boundary><value>Граница муниципального района</value></type_boundary></b_object>"
      "</b_object_municipal_boundary><b_contours_location><contours><contour><entity_spatial><spatials_elements>"
      "<spatial_element><ordinates><ordinate><x>1,5</x><y>2</y></ordinate></ordinates></spatial_element>"
      "</spatials_elements></entity_spatial></contour></contours></b_contours_location></municipal_boundary_record>"
      "<Bound/><coastline_record><b_object_coastline><b_object><reg_numb_border>38.9</reg_numb_border>"
      "<type_boundary><value>берег</value></type_boundary></b_object></b_object_coastline></coastline_record>"
      "</municipal_boundaries>");
  TXMLNodeRef header;
  // The parser is first moved past the document element's header, so the stream overload of
  // LoadFromXml reads the records that follow it.
  ASSERT_TRUE(xml.Parser().ReadNextChildElementHeader(header));
  TBoundList bounds;
  // With version 01 the stream reader skips Bound. The municipal record sets only
  // FMunicipalBoundaryType and the coastline record only FCoastlineBoundaryType. The coordinate
  // "1,5" reads as 1.5.
  bounds.LoadFromXml(xml.Parser(), "01");
  ASSERT_EQ(bounds.Count(), 2);
  EXPECT_THAT(ModelLeaves(*bounds.Items(0)),
              UnorderedElementsAreArray(TLeaves{"FRegistrationDate=2019-05-06", "FAccountNumber=38.1",
                                                "FMunicipalBoundaryType=Граница муниципального района",
                                                "FBoundaries[0].Parts[0]=open: 1.5 2"}));
  EXPECT_THAT(ModelLeaves(*bounds.Items(1)),
              UnorderedElementsAreArray(TLeaves{"FAccountNumber=38.9", "FCoastlineBoundaryType=берег"}));
}

TEST_F(BoundTest, ZonesByVersionWithAndWithoutContours) {
  TXmlText xml("<Zones xmlns:e='urn:e'><Zone><Description>охранная</Description><AccountNumber>77.2</AccountNumber>"
               "<Documents><Document><Number>5</Number></Document></Documents>"
               "<SpecialZone><ContentRestrictions>запрет</ContentRestrictions></SpecialZone>"
               "<TerritorialZone><NameZone>Ж1</NameZone></TerritorialZone></Zone>"
               "<Zone><AccountNumber>77.3</AccountNumber><EntitySpatial><e:SpatialElement><e:SpelementUnit>"
               "<e:Ordinate X='4' Y='5'/></e:SpelementUnit></e:SpatialElement></EntitySpatial></Zone>"
               "<zones_and_territories_record/></Zones>");
  TXMLNodeRef root = xml.Node();
  TZoneList zones;
  // Version 09 reads both Zone elements and ignores zones_and_territories_record. The first zone
  // has no EntitySpatial, so its spatial list stays empty.
  zones.LoadFromXml(Children(root.Get()), "09");
  ASSERT_EQ(zones.Count(), 2);
  EXPECT_THAT(ModelLeaves(*zones.Items(0)),
              UnorderedElementsAreArray(TLeaves{"FDescription=охранная", "FAccountNumber=77.2",
                                                "FDocuments[0].FNumber=5", "FTerritorialZone.FNameZone=Ж1",
                                                "FSpecialZone.FContentRestrictions=запрет"}));
  EXPECT_EQ(zones.Items(0)->FEntitySpatials.Count(), 0);
  EXPECT_THAT(ModelLeaves(zones.Items(1)->FEntitySpatials), UnorderedElementsAreArray(TLeaves{"[0].Parts[0]=open: 4 5"}));

  // TZone01 maps the type_boundary value to FDescription and the type_zone value to the special
  // zone's content restrictions.
  TRef<TZone01> zone = LoadElement<TZone01>(
      "<zones_and_territories_record><b_object_zones_and_territories><b_object><reg_numb_border>38.4</reg_numb_border>"
      "<type_boundary><value>Зона</value></type_boundary></b_object><type_zone><value>охранная зона</value>"
      "</type_zone></b_object_zones_and_territories></zones_and_territories_record>");
  EXPECT_THAT(ModelLeaves(*zone),
              UnorderedElementsAreArray(TLeaves{"FDescription=Зона", "FAccountNumber=38.4",
                                                "FSpecialZone.FContentRestrictions=охранная зона"}));
}

} // namespace
