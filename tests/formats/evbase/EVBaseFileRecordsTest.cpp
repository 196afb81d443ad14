// The object records of the six extracts: what the import reads of them, their contours, and the
// reading rules that the fixtures alone do not show.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "formats/evbase/EVBaseFile.h"
#include "platform/rtl/SysUtils.h"
#include "tests/formats/ExtractFixtures.h"
#include "tests/formats/ModelTestUtils.h"

namespace {

using namespace EVBaseFile;
using ::testing::ElementsAreArray;

// Builds the document on the named fixture's file and runs one Scan, so every test that uses it
// starts from a fully loaded model; ExtractFile turns the fixture name into the file.
template <class T> TRef<T> ScanFile(const std::string& aName) {
  TRef<T> document = MakeRef<T>(ExtractFile(aName));
  document->Scan();
  return document;
}

// A model text and the fixture element it must come from.
struct TField {
  std::string Model;
  // Slash-separated path from the fixture root, in the form TFixture::Text takes, for example
  // "build_record/cost/value".
  std::string Path;
};

// Opens the fixture once and checks each field against the text at its path; every failure message
// names the file and the path, so one wrong field in a long list can be found.
void ExpectFields(const std::string& aFile, const std::vector<TField>& aFields) {
  TFixture fixture(aFile);
  for (const TField& field : aFields) {
    // An empty model text fails here even when the fixture text is empty too, so a field the
    // reader skipped cannot pass by comparing two empty strings.
    EXPECT_FALSE(field.Model.empty()) << aFile << ": " << field.Path;
    EXPECT_EQ(field.Model, fixture.Text(field.Path)) << aFile << ": " << field.Path;
  }
}

// The address texts the import writes, from any of the three address locations.
std::vector<TField> AddressFields(const TAddressLocation& anAddress, const std::string& aRecord) {
  // The address, its FAddressFias, the settlement and the detailed level are dereferenced without
  // checks, so the record passed in must have all four loaded. The construction record's
  // TAddressLocationConstruction is passed here as well and binds to this reference.
  const TAddressMain& main = *anAddress.FAddress;
  const TAddressCity& city = *main.FAddressFias->FLevelSettlement;
  const TDetailedLevel& detailed = *main.FAddressFias->FDetailedLevel;
  // Each prefix ends in a slash so that a leaf name can be appended; with aRecord "land_record"
  // the note path becomes "land_record/address_location/address/note".
  std::string address = aRecord + "/address_location/address/";
  std::string settlement = address + "address_fias/level_settlement/";
  std::string level = address + "address_fias/detailed_level/";
  // Eight plain texts: the readable address, the note, four settlement codes, the region code and
  // the detailed level's other text.
  std::vector<TField> fields = {
      {main.FReadableAddress, address + "readable_address"},
      {main.FNote, address + "note"},
      {city.FOkato, settlement + "okato"},
      {city.FKladr, settlement + "kladr"},
      {city.FOktmo, settlement + "oktmo"},
      {city.FPostalCode, settlement + "postal_code"},
      {city.FRegion->FCode, settlement + "region/code"},
      {detailed.FOther, level + "other"},
  };
  // Every typed level but the city, which the fixtures write as attributes.
  const std::pair<const TTypeName*, std::string> levels[] = {
      {city.FDistrict.Get(), settlement + "district/%s_district"},
      {city.FUrbanDistrict.Get(), settlement + "urban_district/%s_urban_district"},
      {city.FSovietVillage.Get(), settlement + "soviet_village/%s_soviet_village"},
      {city.FLocality.Get(), settlement + "locality/%s_locality"},
      {detailed.FStreet.Get(), level + "street/%s_street"},
      {detailed.FLevel1.Get(), level + "level1/%s_level1"},
      {detailed.FLevel2.Get(), level + "level2/%s_level2"},
      {detailed.FLevel3.Get(), level + "level3/%s_level3"},
      {detailed.FApartment.Get(), level + "apartment/%s_apartment"},
  };
  // Each level gives two fields from one pattern, because Format puts "type" or "name" in place of
  // %s: ".../district/%s_district" becomes ".../district/type_district" and
  // ".../district/name_district". Nine levels add 18 fields to the eight above, 26 in all. Every
  // typed level is dereferenced, so each must exist in the model.
  for (const auto& [typed, path] : levels) {
    fields.push_back({typed->FType, Format(path, {"type"})});
    fields.push_back({typed->FName, Format(path, {"name"})});
  }
  return fields;
}

// The city of an address is written as attributes in the fixtures; the typed-name readers take both.
TEST(EVBaseFileRecordsTest, AddressAttributesAreRead) {
  // The document is scanned and the same fixture is opened separately, so the expected texts come
  // from the raw XML and not from the model.
  TRef<TExtractBaseParamsBuildFile> document =
      ScanFile<TExtractBaseParamsBuildFile>("ExtractBaseParamsBuild");
  TFixture fixture("ExtractBaseParamsBuild");
  const TXMLNode* city = fixture.FRoot->SelectNode("build_record/address_location/address/address_fias/"
                                                   "level_settlement/city");
  // The assertion stops the test before GetAttribute is called on a null node if the fixture lacks
  // the element.
  ASSERT_NE(city, nullptr);
  const TCity& read =
      *document->FBuildRecord->FAddressLocation->FAddress->FAddressFias->FLevelSettlement->FCity;
  // Type and name are compared with the type_city and name_city attributes; AddressFields leaves
  // the city out because its paths point at child elements.
  EXPECT_EQ(read.FType, city->GetAttribute("type_city"));
  EXPECT_EQ(read.FName, city->GetAttribute("name_city"));
}

// The fields the import reads of either building record.
template <class TDocument> void ExpectBuildingFields(const std::string& aFile) {
  // Both building document types expose FBuildRecord with the same member names, so one template
  // covers them; each field is compared with the fixture of the same name as the document.
  TRef<TDocument> document = ScanFile<TDocument>(aFile);
  const auto& r = *document->FBuildRecord;
  std::vector<TField> fields = {
      {r.FObject->FCommonData->FCadNumber, "build_record/object/common_data/cad_number"},
      {r.FObject->FCommonData->FQuarterCadNumber, "build_record/object/common_data/quarter_cad_number"},
      {r.FObject->FCommonData->FType->FCode, "build_record/object/common_data/type/code"},
      {r.FParams->FPurpose->FCode, "build_record/params/purpose/code"},
      {r.FParams->FArea, "build_record/params/area"},
      {r.FCost->FValue, "build_record/cost/value"},
  };
  // The address texts are appended after the record's own fields, all under "build_record".
  std::vector<TField> address = AddressFields(*r.FAddressLocation, "build_record");
  fields.insert(fields.end(), address.begin(), address.end());
  ExpectFields(aFile, fields);
  // The land cad numbers differ by fixture: two in ExtractBaseParamsBuild and one in
  // ExtractAboutPropertyBuild. Both fixtures hold two contours.
  EXPECT_EQ(r.FCadLinks->FLandCadNumbers.Count(), aFile == "ExtractBaseParamsBuild" ? 2 : 1) << aFile;
  EXPECT_EQ(r.FContours.Count(), 2) << aFile;
}

// Building records go through the template. The two construction records have different types and
// member names (FObjectCommonData and FObject), so their members are gathered as pointers into one
// case structure and checked in one loop.
TEST(EVBaseFileRecordsTest, ImportedFieldsOfBuildingsAndConstructions) {
  ExpectBuildingFields<TExtractBaseParamsBuildFile>("ExtractBaseParamsBuild");
  ExpectBuildingFields<TExtractAboutPropertyBuildFile>("ExtractAboutPropertyBuild");
  struct TConstructionCase {
    const char* File;
    const TObjectCommonData* Object;
    const TParamsConstructionAll* Params;
    const TCost* Cost;
    const TAddressLocationConstruction* Address;
    int32_t Contours;
  };
  TRef<TExtractAboutPropertyConstructionFile> about =
      ScanFile<TExtractAboutPropertyConstructionFile>("ExtractAboutPropertyConstruction");
  TRef<TExtractBaseParamsConstructionFile> base =
      ScanFile<TExtractBaseParamsConstructionFile>("ExtractBaseParamsConstruction");
  // The pointers in the cases below point into these records, so both scanned documents stay alive
  // for the whole loop.
  const TConstructionRecordAboutProperty& a = *about->FConstructionRecord;
  const TConstructionRecordBaseParams& b = *base->FConstructionRecord;
  for (const TConstructionCase& c :
       {TConstructionCase{"ExtractAboutPropertyConstruction", a.FObjectCommonData.Get(), a.FParams.Get(),
                          a.FCost.Get(), a.FAddressLocation.Get(), 2},
        TConstructionCase{"ExtractBaseParamsConstruction", b.FObject.Get(), b.FParams.Get(), b.FCost.Get(),
                          b.FAddressLocation.Get(), 1}}) {
    // Every child of "base_parameters" is a parameter, whatever its name.
    ASSERT_EQ(c.Params->FBaseParameters.Count(), 2) << c.File;
    // The first parameter is checked on all seven measurements. Of the second only the extension
    // is checked, against the "other_name" element, which shows that a child of another name is
    // read as a parameter.
    const TBaseParameter& first = *c.Params->FBaseParameters.Items(0);
    std::vector<TField> fields = {
        {c.Object->FCommonData->FCadNumber, "construction_record/object/common_data/cad_number"},
        {c.Object->FCommonData->FQuarterCadNumber,
         "construction_record/object/common_data/quarter_cad_number"},
        {c.Object->FCommonData->FType->FCode, "construction_record/object/common_data/type/code"},
        {c.Params->FPurpose, "construction_record/params/purpose"},
        {c.Cost->FValue, "construction_record/cost/value"},
        {first.FArea, "construction_record/params/base_parameters/base_parameter/area"},
        {first.FBuiltUpArea, "construction_record/params/base_parameters/base_parameter/built_up_area"},
        {first.FExtension, "construction_record/params/base_parameters/base_parameter/extension"},
        {first.FDepth, "construction_record/params/base_parameters/base_parameter/depth"},
        {first.FOccurenceDepth, "construction_record/params/base_parameters/base_parameter/occurence_depth"},
        {first.FVolume, "construction_record/params/base_parameters/base_parameter/volume"},
        {first.FHeight, "construction_record/params/base_parameters/base_parameter/height"},
        {c.Params->FBaseParameters.Items(1)->FExtension,
         "construction_record/params/base_parameters/other_name/extension"},
        {c.Address->FLocations.Items(0)->FPositionDescription,
         "construction_record/address_location/locations/location/position_description"},
    };
    std::vector<TField> address = AddressFields(*c.Address, "construction_record");
    fields.insert(fields.end(), address.begin(), address.end());
    ExpectFields(c.File, fields);
    // Both construction fixtures hold two locations; only the first one's position description is
    // compared as text.
    EXPECT_EQ(c.Address->FLocations.Count(), 2) << c.File;
  }
  // The contour counts differ between the fixtures: two in the about-property record and one in
  // the base-params record.
  EXPECT_EQ(a.FContours.Count(), 2);
  EXPECT_EQ(b.FContours.Count(), 1);
}

// Both land documents are checked on the same record paths. They differ only in the cad link list:
// common-land parts in one document and included objects in the other.
TEST(EVBaseFileRecordsTest, ImportedFieldsOfLandPlots) {
  TRef<TExtractAboutPropertyLandFile> about =
      ScanFile<TExtractAboutPropertyLandFile>("ExtractAboutPropertyLand");
  const TLandRecordAboutProperty& a = *about->FLandRecord;
  // The count is asserted before Items(0) is taken, so a missing list stops the test instead of
  // indexing past its end.
  ASSERT_EQ(a.FCadLinks->FCommonLand->FCommonLandParts.Count(), 2);
  // The model's FCategory code comes from "category/type/code", one level below the category
  // element; the category cases in ReadingRules show how that type is chosen.
  std::vector<TField> fields = {
      {a.FRecordInfo->FRegistrationDate, "land_record/record_info/registration_date"},
      {a.FObject->FCommonData->FCadNumber, "land_record/object/common_data/cad_number"},
      {a.FObject->FCommonData->FQuarterCadNumber, "land_record/object/common_data/quarter_cad_number"},
      {a.FObject->FSubtype->FCode, "land_record/object/subtype/code"},
      {a.FParams->FCategory->FCode, "land_record/params/category/type/code"},
      {a.FParams->FArea->FValue, "land_record/params/area/value"},
      {a.FCost->FValue, "land_record/cost/value"},
      {a.FCadLinks->FCommonLand->FCommonLandParts.Items(0)->FCadNumber,
       "land_record/cad_links/common_land/common_land_parts/included_cad_numbers/included_cad_number/"
       "cad_number"},
  };
  std::vector<TField> address = AddressFields(*a.FAddressLocation, "land_record");
  fields.insert(fields.end(), address.begin(), address.end());
  ExpectFields("ExtractAboutPropertyLand", fields);

  TRef<TExtractBaseParamsLandFile> base = ScanFile<TExtractBaseParamsLandFile>("ExtractBaseParamsLand");
  const TLandRecordBaseParams& b = *base->FLandRecord;
  ASSERT_EQ(b.FCadLinks->FIncludedObjects.Count(), 2);
  // The vector is reassigned, not appended to, so the first document's fields are not checked
  // against the second fixture.
  fields = {
      {b.FRecordInfo->FRegistrationDate, "land_record/record_info/registration_date"},
      {b.FObject->FCommonData->FCadNumber, "land_record/object/common_data/cad_number"},
      {b.FObject->FCommonData->FQuarterCadNumber, "land_record/object/common_data/quarter_cad_number"},
      {b.FObject->FSubtype->FCode, "land_record/object/subtype/code"},
      {b.FParams->FCategory->FCode, "land_record/params/category/type/code"},
      {b.FParams->FArea->FValue, "land_record/params/area/value"},
      {b.FCost->FValue, "land_record/cost/value"},
      {b.FCadLinks->FIncludedObjects.Items(0)->FCadNumber,
       "land_record/cad_links/included_objects/included_object/cad_number"},
  };
  address = AddressFields(*b.FAddressLocation, "land_record");
  fields.insert(fields.end(), address.begin(), address.end());
  ExpectFields("ExtractBaseParamsLand", fields);
}

// The two stored encodings give the same texts as UTF-8.
TEST(EVBaseFileRecordsTest, FixturesInOtherEncodingsReadAsUtf8) {
  // The build fixture's text starts with a fixed three-byte prefix, and the land fixture's
  // declaration names windows-1251, so the two stored files differ in encoding.
  EXPECT_EQ(ReadText(ExtractFile("ExtractBaseParamsBuild")).substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(ReadText(ExtractFile("ExtractAboutPropertyLand")).find("encoding=\"windows-1251\""),
            std::string::npos);
  TRef<TExtractAboutPropertyLandFile> land =
      ScanFile<TExtractAboutPropertyLandFile>("ExtractAboutPropertyLand");
  // rfind with position 0 can only match at the start, so this is a starts-with test. The expected
  // prefix is a literal in this source, so each note must come out in that same encoding whichever
  // way its file was stored.
  EXPECT_EQ(land->FLandRecord->FSpecialNotes.rfind("Значение apl-r", 0), 0u)
      << land->FLandRecord->FSpecialNotes;
  TRef<TExtractBaseParamsBuildFile> build = ScanFile<TExtractBaseParamsBuildFile>("ExtractBaseParamsBuild");
  EXPECT_EQ(build->FBuildRecord->FSpecialNotes.rfind("Значение bpb-r", 0), 0u)
      << build->FBuildRecord->FSpecialNotes;
}

// "x y, x y | x y" for the parts of a contour.
std::string Points(const TContour& aContour) {
  // Parts are joined by " | " and vertices by ", ", and each vertex is "x y" through
  // FloatToStrGeneral. A part of (1,2) and (3,4) followed by a part of (5,6) gives "1 2, 3 4 | 5
  // 6". A contour with no part, or with one part that has no vertices, gives an empty text.
  std::string text;
  for (int32_t p = 0; p < aContour.Count(); ++p) {
    const TContourPart& part = *aContour.Items(p);
    if (p > 0) text += " | ";
    for (int32_t v = 0; v < part.VertexCount(); ++v)
      text +=
          (v ? ", " : "") + FloatToStrGeneral(part.Vertex(v).X) + " " + FloatToStrGeneral(part.Vertex(v).Y);
  }
  return text;
}

// The contours the import asks for, one per item, with the fixture's coordinates.
TEST(EVBaseFileRecordsTest, ContoursOfTheRecords) {
  TRef<TExtractBaseParamsLandFile> base = ScanFile<TExtractBaseParamsLandFile>("ExtractBaseParamsLand");
  ASSERT_EQ(base->FLandRecord->FContours.Count(), 2);
  // The contour is built directly from the first item's entity spatial; the second item is only
  // counted.
  TRef<TContour> first = base->FLandRecord->FContours.Items(0)->FEntitySpatial->CreateContour();
  // The third ordinate has only "_x" and "_y".
  EXPECT_EQ(Points(*first), "5007.01 5014.02, 5021.03 5028.04, 5035.05 5042.06 | 5049.07 5056.08, 5063.09 "
                            "5070.1, 5077.11 5084.12");

  TRef<TExtractAboutPropertyLandFile> about =
      ScanFile<TExtractAboutPropertyLandFile>("ExtractAboutPropertyLand");
  const TLandRecordAboutProperty& land = *about->FLandRecord;
  ASSERT_EQ(land.FContoursLocation->FContours.Count(), 3);
  ASSERT_EQ(land.FObjectParts.Count(), 1);
  ASSERT_EQ(land.FObjectParts.Items(0)->FContours.Count(), 2);
  // Object-part contours are collected first and location contours after them. The expected list
  // is therefore the two object-part texts followed by the three location texts. The third
  // location contour yields no vertex, hence the empty last entry.
  std::vector<std::string> contours;
  for (int32_t i = 0; i < land.FObjectParts.Items(0)->FContours.Count(); ++i)
    contours.push_back(
        Points(*land.FObjectParts.Items(0)->FContours.Items(i)->FEntitySpatial->CreateContour()));
  for (int32_t i = 0; i < land.FContoursLocation->FContours.Count(); ++i)
    contours.push_back(Points(*land.FContoursLocation->FContours.Items(i)->FEntitySpatial->CreateContour()));
  EXPECT_THAT(contours, ElementsAreArray({"5007.01 5014.02, 5021.03 5028.04, 5035.05 5042.06",
                                          "5049.07 5056.08, 5063.09 5070.1, 5077.11 5084.12",
                                          "5091.13 5098.14, 5105.15 5112.16, 5119.17 5126.18",
                                          "5133.19 5140.2, 5147.21 5154.22, 5161.23 5168.24", ""}));

  TRef<TExtractAboutPropertyConstructionFile> construction =
      ScanFile<TExtractAboutPropertyConstructionFile>("ExtractAboutPropertyConstruction");
  // Only the second construction contour is compared; its coordinates repeat the third sequence of
  // the land expectations above.
  const TContoursOKSOut& oks = construction->FConstructionRecord->FContours;
  ASSERT_EQ(oks.Count(), 2);
  EXPECT_EQ(Points(*oks.Items(1)->FEntitySpatial->CreateContour()),
            "5091.13 5098.14, 5105.15 5112.16, 5119.17 5126.18");
}

// Reading rules of the records that a fixture with one value per element cannot show.
TEST(EVBaseFileRecordsTest, ReadingRules) {
  // Each case loads its XML into one model class through LoadedLeaves and lists the expected
  // leaves as "path=value"; every "decoy" text lies where the reader must not look. The children
  // named a, b and c show that children are taken whatever their name. In the last case the first
  // contours_location has no contours, yet the second is still ignored, so nothing is read.
  std::vector<TLeavesCase> cases = {
      {"the category is the first type under a category",
       &LoadedLeaves<TParamsLandCategoryUses>,
       "<params><category>text<code>decoy</code></category><category><type><code>1</code></type></category></"
       "params>",
       {"FCategory.FCode=1"}},
      {"a category without a type stays empty",
       &LoadedLeaves<TParamsLandCategoryUses>,
       "<params><category>text<value>decoy</value></category></params>",
       {}},
      {"documents one step down",
       &LoadedLeaves<TBasisHiredHouse>,
       "<b><act><document_number>decoy</document_number><underlying_doc><document_number>1</document_number>"
       "</underlying_doc></act><decision_owner><underlying_docs><document_date>2</document_date></"
       "underlying_docs>"
       "</decision_owner></b>",
       {"FAct.FDocumentNumber=1", "FDecisionOwner.FDocumentDate=2"}},
      {"an approving person of either kind",
       &LoadedLeaves<TApprovePerson>,
       "<p><individual><surname>1</surname></individual><legal_entity><name>2</name></legal_entity></p>",
       {"FIndividual.FSurname=1", "FLegalEntity.FName=2"}},
      {"a room lies on every level, a parking space on its one",
       &LoadedLeaves<TRoomRecord>,
       "<r><location_in_build><a><floor>1</floor></a><b><floor>2</floor></b></location_in_build></r>",
       {"FLocationInBuild[0].FFloor=1", "FLocationInBuild[1].FFloor=2"}},
      {"a parking space reads its level from the element itself",
       &LoadedLeaves<TCarParkingSpaceRecord>,
       "<r><location_in_build><floor>1</floor><level><floor>decoy</floor></level></location_in_build></r>",
       {"FLocationInBuild.FFloor=1"}},
      {"one point of intersection",
       &LoadedLeaves<TIntersectionPoints>,
       "<p><intersection_point><intersection_ordinate><x>1</x></intersection_ordinate></intersection_point>"
       "<intersection_point><intersection_ordinate><x>decoy</x></intersection_ordinate></"
       "intersection_point></p>",
       {"FIntersectionPoint.FIntersectionOrdinate.FX=1"}},
      {"base-params land contours only inside their location",
       &LoadedLeaves<TLandRecordBaseParams>,
       "<l><contours><c><number_pp>decoy</number_pp></c></contours><contours_location><contours><c>"
       "<number_pp>1</number_pp></c><c><cad_number>2</cad_number></c></contours></contours_location></l>",
       {"FContours[0].FNumberPp=1", "FContours[1].FCadNumber=2"}},
      {"base-params land contours of the first location only, like any element given twice",
       &LoadedLeaves<TLandRecordBaseParams>,
       "<l><contours_location><borders/></contours_location><contours_location><contours><c>"
       "<number_pp>decoy</number_pp></c></contours></contours_location></l>",
       {}},
  };
  // ElementsAreArray needs the same leaves in the same order, so an extra leaf, such as a decoy
  // that was read, fails the case named in the message.
  for (const TLeavesCase& c : cases)
    EXPECT_THAT(c.Load(c.Xml), ElementsAreArray(c.Expected)) << c.Name;
}

// Every document starts again from an empty model when it is loaded a second time.
TEST(EVBaseFileRecordsTest, SecondLoadGivesTheSameModel) {
  // The lambda takes each document as a TRef by value, scans it, records its leaves, scans the
  // same object again and compares the two listings. Values kept from the first scan would show up
  // as extra or repeated leaves in the second listing.
  auto twice = [](auto aDocument) {
    aDocument->Scan();
    TLeaves once = ModelLeaves(*aDocument);
    aDocument->Scan();
    // More than 50 leaves are required so that the comparison is not made between two nearly empty
    // models.
    EXPECT_GT(once.size(), 50u) << aDocument->FFilename;
    EXPECT_EQ(ModelLeaves(*aDocument), once) << aDocument->FFilename;
  };
  // All six document types go through the same check.
  twice(MakeRef<TExtractBaseParamsLandFile>(ExtractFile("ExtractBaseParamsLand")));
  twice(MakeRef<TExtractBaseParamsBuildFile>(ExtractFile("ExtractBaseParamsBuild")));
  twice(MakeRef<TExtractBaseParamsConstructionFile>(ExtractFile("ExtractBaseParamsConstruction")));
  twice(MakeRef<TExtractAboutPropertyLandFile>(ExtractFile("ExtractAboutPropertyLand")));
  twice(MakeRef<TExtractAboutPropertyBuildFile>(ExtractFile("ExtractAboutPropertyBuild")));
  twice(MakeRef<TExtractAboutPropertyConstructionFile>(ExtractFile("ExtractAboutPropertyConstruction")));
}

} // namespace
