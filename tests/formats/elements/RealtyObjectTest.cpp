/*
 * Tests how a realty object list picks an item class from two XML record families and fills it,
 * and how survey points read their ordinates. LoadObject parses a fragment, lets TRealtyObjectList
 * build items from it, and returns the first item or an empty reference. Each test then checks the
 * class name the list chose and the flattened field values that ModelLeaves reports. The fixture
 * sets namespace prefixes before every test, and the prefixed elements in the inputs rely on them.
 * Decoy elements sit beside the real ones and must add nothing.
 */
#include "formats/elements/RealtyObject.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "formats/elements/OMSPoint.h"
#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::ThrowsMessage;
using ::testing::UnorderedElementsAreArray;

class RealtyObjectTest : public ::testing::Test {
protected:
  // The inputs below use exactly these prefixes (sp:, ad:, par:), so changing a value here means
  // changing the element names in the fixtures too.
  void SetUp() override {
    NameSpace()->FEntitySpatialNS = "sp";
    NameSpace()->FAddressNS = "ad";
    NameSpace()->FParametersOksNS = "par";
  }
  TTestPrefixes FPrefixes;
};

// An empty list gives a null reference, which is how the tests see an unrecognised or misplaced
// element.
TRef<TRealtyObjectItem> LoadObject(std::string_view aXml) {
  TXmlText xml(aXml);
  TRealtyObjectList list;
  list.LoadFromXml(xml.Node().Get());
  return list.Count() ? TRef<TRealtyObjectItem>(list.Items(0)) : TRef<TRealtyObjectItem>();
}

// Only the first recognised child of ObjectRealty becomes the item, so the Construction after the
// Building must not lend its cadastral number.
TEST_F(RealtyObjectTest, KptObjectsTakeTheFirstKnownChild) {
  TRef<TRealtyObjectItem> building = LoadObject(
      "<ObjectRealty xmlns:ad='urn:ad' xmlns:sp='urn:sp'><Building CadastralNumber='77:1:2'>"
      "<ObjectType>002001002000</ObjectType><AssignationBuilding>204001000000</AssignationBuilding>"
      "<Area>120,5</Area><CadastralCost Value='5' Unit='383'/><Address><ad:Region>77</ad:Region></Address>"
      "<EntitySpatial><sp:SpatialElement><sp:SpelementUnit><sp:Ordinate X='1' Y='2'/></sp:SpelementUnit>"
      "</sp:SpatialElement></EntitySpatial></Building><Construction CadastralNumber='decoy'/></ObjectRealty>");
  ASSERT_TRUE(building);
  EXPECT_STREQ(building->ElementClass().Name(), "TBuilding");
  // Values keep their raw text, so the area keeps its decimal comma. The single ordinate becomes
  // one open part of the first spatial entity.
  EXPECT_THAT(ModelLeaves(*building),
              UnorderedElementsAreArray(TLeaves{
                  "FCadastralNumber=77:1:2", "FObjectType=002001002000", "FAddress.FRegion=77",
                  "FCadastralCost.FValue=5", "FCadastralCost.FUnitCode=383",
                  "FEntitySpatials[0].Parts[0]=open: 1 2", "FArea=120,5", "FAssignation=204001000000"}));

  // Only key parameters carrying the par prefix are read, and the unprefixed decoy between them is
  // skipped. Indexes 0 and 1 therefore go to types 01 and 04. A construction takes its assignation
  // from the AssignationName text.
  TRef<TRealtyObjectItem> construction = LoadObject(
      "<ObjectRealty xmlns:par='urn:par'><Construction CadastralNumber='77:1:3'><AssignationName>мост</AssignationName>"
      "<KeyParameters><par:KeyParameter Type='01' Value='15'/><KeyParameter Type='decoy'/>"
      "<par:KeyParameter Type='04' Value='3,5'/></KeyParameters></Construction></ObjectRealty>");
  ASSERT_TRUE(construction);
  EXPECT_STREQ(construction->ElementClass().Name(), "TConstruction");
  EXPECT_THAT(ModelLeaves(*construction),
              UnorderedElementsAreArray(TLeaves{"FCadastralNumber=77:1:3", "FAssignation=мост",
                                                "FKeyParameters[0].FTypeCode=01", "FKeyParameters[0].FValue=15",
                                                "FKeyParameters[1].FTypeCode=04", "FKeyParameters[1].FValue=3,5"}));

  // Uncompleted is a third accepted kind. Flat under ObjectRealty yields no item, and neither does
  // a Building given as the root instead of inside ObjectRealty.
  EXPECT_STREQ(LoadObject("<ObjectRealty><Uncompleted CadastralNumber='1'/></ObjectRealty>")->ElementClass().Name(),
               "TUncompleted");
  EXPECT_FALSE(LoadObject("<ObjectRealty><Flat CadastralNumber='1'/></ObjectRealty>"));
  EXPECT_FALSE(LoadObject("<Building CadastralNumber='1'/>"));
}

// Key parameters follow the order of their codes, not of the file; a building's assignation is a code,
// a construction's the whole purpose text.
TEST_F(RealtyObjectTest, EKptRecordsReadByPaths) {
  // These are the parts shared by both records: cadastral number, type code, cost and an address
  // note. Each record type below wraps them with its own params block.
  const char* const common =
      "<object><common_data><cad_number>38:1:9</cad_number><type><code>002001004000</code></type></common_data>"
      "</object><cost><value>10</value></cost><address_location><address><note>адрес</note></address>"
      "</address_location>";
  // Extension fills code 01 and height fills code 04. The second base_parameter holds only depth,
  // which is not read. The cost gets unit code 383 even though the record gives no unit.
  TRef<TRealtyObjectItem> construction = LoadObject(
      std::string("<construction_record>") + common +
      "<params><purpose>линия связи</purpose><base_parameters><base_parameter><height>7</height>"
      "<extension>120</extension></base_parameter><base_parameter><depth>decoy</depth></base_parameter>"
      "</base_parameters></params></construction_record>");
  ASSERT_TRUE(construction);
  EXPECT_STREQ(construction->ElementClass().Name(), "TEKptConstruction01");
  EXPECT_THAT(ModelLeaves(*construction),
              ::testing::IsSupersetOf(TLeaves{
                  "FCadastralNumber=38:1:9", "FObjectType=002001004000", "FCadastralCost.FValue=10",
                  "FCadastralCost.FUnitCode=383", "FAssignation=линия связи", "FKeyParameters[0].FTypeCode=01",
                  "FKeyParameters[0].FValue=120", "FKeyParameters[1].FTypeCode=04", "FKeyParameters[1].FValue=7"}));
  // The count proves the depth-only base_parameter did not add an empty third entry, which the
  // superset match above could not show.
  EXPECT_EQ(static_cast<TEKptConstruction01&>(*construction).FKeyParameters.Count(), 2);

  // A building takes the purpose code as its assignation, not the value text "жилое", and reads
  // its area into FArea.
  TRef<TRealtyObjectItem> building = LoadObject(std::string("<build_record>") + common +
                                                "<params><area>55</area><purpose><code>204002</code>"
                                                "<value>жилое</value></purpose></params></build_record>");
  ASSERT_TRUE(building);
  EXPECT_EQ(static_cast<TEKptBuilding01&>(*building).FArea, "55");
  EXPECT_EQ(building->FAssignation, "204002");
  // Even an empty under-construction record yields an item of its own class.
  EXPECT_STREQ(LoadObject("<object_under_construction_record/>")->ElementClass().Name(), "TEKptUncompleted01");
}

// Survey points are read with the streaming parser. The OMSPoints header is consumed first, and
// the list then reads its OMSPoint children and skips Decoy, so exactly one point results.
TEST_F(RealtyObjectTest, SurveyPointsConvertTheirOrdinates) {
  TXmlText xml("<OMSPoints><OMSPoint><PNmb>12</PNmb><PName>Пункт</PName><PKlass>ОМС</PKlass>"
               "<OrdX>356212,57</OrdX><OrdY>1295467.1</OrdY></OMSPoint><Decoy/></OMSPoints>");
  TXMLNodeRef header;
  ASSERT_TRUE(xml.Parser().ReadNextChildElementHeader(header));
  TOMSPointList points;
  points.LoadFromXml(xml.Parser(), "10");
  ASSERT_EQ(points.Count(), 1);
  // Ordinates accept either a comma or a dot as the decimal mark and come out dot-separated in one
  // point value, so 356212,57 becomes 356212.57.
  EXPECT_THAT(ModelLeaves(points), UnorderedElementsAreArray(TLeaves{
                                       "[0].FNumber=12", "[0].FName=Пункт", "[0].FKlass=ОМС",
                                       "[0].FPoint=356212.57 1295467.1"}));

  // A missing OrdX and a non-numeric OrdX both throw EConvertError instead of producing a point.
  for (const char* bad : {"<OMSPoint><OrdY>1</OrdY></OMSPoint>", "<OMSPoint><OrdX>x</OrdX><OrdY>1</OrdY></OMSPoint>"})
    EXPECT_THROW(LoadElement<TOMSPoint>(bad), EConvertError) << bad;
  // Infinities and NaN are refused as ordinates that do not read.
  EXPECT_THAT([] { LoadElement<TOMSPoint>("<OMSPoint><OrdX>inf</OrdX><OrdY>1</OrdY></OMSPoint>"); },
              ThrowsMessage<EConvertError>("'inf' is not a valid floating point value"));
  // A signed NaN is refused too, and the message quotes the text exactly as it was written.
  EXPECT_THAT([] { LoadElement<TOMSPoint>("<OMSPoint><OrdX>1</OrdX><OrdY>-NaN</OrdY></OMSPoint>"); },
              ThrowsMessage<EConvertError>("'-NaN' is not a valid floating point value"));
}

} // namespace
