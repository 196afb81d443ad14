/*
 * Tests the newer extract documents and their shared parts against the fixtures and against small
 * XML snippets. The six document types are scanned through one table (ScanFile, ScanLeaves and
 * kDocuments) and compared with all the values of their fixtures. Further tests match the fields
 * the import uses, the land-plot extract's two restriction variants, reloading, stream input, the
 * choice of the document element and parse errors. Contours are tested by building entity-spatial
 * XML with SpatialXml, loading it into each of three families, calling CreateContour and
 * describing the result with Describe.
 */
#include "formats/evbase/EVBaseFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/rtl/SysUtils.h"
#include "platform/xml/XmlNodes.h"
#include "tests/formats/ExtractFixtures.h"
#include "tests/formats/ModelTestUtils.h"

namespace {

using namespace EVBaseFile;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

// Keeps the text after the first '=' of each leaf. A leaf without '=' is kept whole, because find
// gives npos and npos + 1 wraps to 0. The set drops paths and repeats, so only which values occur
// is compared.
std::set<std::string> ValuesOf(const TLeaves& aLeaves) {
  std::set<std::string> values;
  for (const std::string& leaf : aLeaves)
    values.insert(leaf.substr(leaf.find('=') + 1));
  return values;
}

// Builds the document on the named fixture's file and scans it once.
template <class T> TRef<T> ScanFile(const std::string& aName) {
  TRef<T> document = MakeRef<T>(ExtractFile(aName));
  document->Scan();
  return document;
}

// Holds the type and the leaves of a scanned document, so documents of different classes return
// one type and fit one table.
struct TScanned {
  TTalmirFileType FType;
  TLeaves FLeaves;
};

template <class T> TScanned ScanLeaves(const std::string& aName) {
  TRef<T> document = ScanFile<T>(aName);
  return {document->FFileType, ModelLeaves(*document)};
}

// Scan points at a ScanLeaves instantiation, which fixes the document class used for the fixture.
struct TDocumentCase {
  const char* File;
  TTalmirFileType Type;
  TScanned (*Scan)(const std::string& aName);
};

// Each fixture is paired with the file type its document must report after Scan.
const TDocumentCase kDocuments[] = {
    {"ExtractBaseParamsLand", tmftEvohzu, &ScanLeaves<TExtractBaseParamsLandFile>},
    {"ExtractBaseParamsBuild", tmftEvohz, &ScanLeaves<TExtractBaseParamsBuildFile>},
    {"ExtractBaseParamsConstruction", tmftEvohs, &ScanLeaves<TExtractBaseParamsConstructionFile>},
    {"ExtractAboutPropertyLand", tmftEvonzu, &ScanLeaves<TExtractAboutPropertyLandFile>},
    {"ExtractAboutPropertyBuild", tmftEvonz, &ScanLeaves<TExtractAboutPropertyBuildFile>},
    {"ExtractAboutPropertyConstruction", tmftEvons, &ScanLeaves<TExtractAboutPropertyConstructionFile>},
};

// Each document reads every value of its fixture and none of the decoys.
TEST(EVBaseFileTest, DocumentsLoadEveryLeafAndNoDecoy) {
  for (const TDocumentCase& c : kDocuments) {
    TScanned scanned = c.Scan(c.File);
    EXPECT_EQ(scanned.FType, c.Type) << c.File;
    std::set<std::string> expected;
    TFixture fixture(c.File);
    // CollectValues gathers the expected values from the fixture tree, independently of the model.
    CollectValues(fixture.FRoot, expected);
    // Requiring more than six values keeps a fixture that yields almost nothing from passing.
    EXPECT_GT(expected.size(), 6u) << c.File;
    // Set equality fails both for a fixture value the model lacks and for a model value that
    // CollectValues did not collect.
    EXPECT_EQ(ValuesOf(scanned.FLeaves), expected) << c.File;
  }
}

// The fields the import reads lie where it looks for them.
TEST(EVBaseFileTest, ImportedFieldsOfRightsAndRestrictions) {
  // The right and restriction fields are compared with the fixture texts at the same paths, and
  // the share's numerator and denominator with attributes of the share element.
  TRef<TExtractBaseParamsLandFile> document = ScanFile<TExtractBaseParamsLandFile>("ExtractBaseParamsLand");
  TFixture fixture("ExtractBaseParamsLand");
  const TXMLNode* share = fixture.FRoot->SelectNode("right_records/right_record/right_data/shares/share");
  ASSERT_NE(share, nullptr);
  // The counts are asserted before Items(0) and Items(1) are used below.
  ASSERT_EQ(document->FRightRecords.Count(), 1);
  ASSERT_EQ(document->FRestrictRecords.Count(), 1);
  const TRightRecord& right = *document->FRightRecords.Items(0);
  const TRestrictRecordType& restriction = *document->FRestrictRecords.Items(0);
  ASSERT_EQ(right.FRightHolders.Count(), 2);
  ASSERT_EQ(right.FUnderlyingDocuments.Count(), 1);
  const TUnderlyingDocumentOut& doc = *right.FUnderlyingDocuments.Items(0);
  // Each case pairs a model text with the expected fixture text; building the table reads every
  // field before any comparison is made.
  struct TCase {
    std::string Model;
    std::string Fixture;
  } cases[] = {
      {right.FRightData->FRightType->FCode,
       fixture.Text("right_records/right_record/right_data/right_type/code")},
      {right.FRightData->FShares->FShare->FNumerator, share->GetAttribute("numerator")},
      {right.FRightData->FShares->FShare->FDenominator, share->GetAttribute("denominator")},
      {right.FRightData->FShareDescription,
       fixture.Text("right_records/right_record/right_data/share_description")},
      {right.FRightData->FRightNumber, fixture.Text("right_records/right_record/right_data/right_number")},
      {right.FRecordInfo->FRegistrationDate,
       fixture.Text("right_records/right_record/record_info/registration_date")},
      {right.FRightHolders.Items(0)->FIndividual->FSurname,
       fixture.Text("right_records/right_record/right_holders/right_holder/individual/surname")},
      {right.FRightHolders.Items(0)->FIndividual->FPatronymic,
       fixture.Text("right_records/right_record/right_holders/right_holder/individual/patronymic")},
      {doc.FDocumentCode->FValue,
       fixture.Text(
           "right_records/right_record/underlying_documents/underlying_document/document_code/value")},
      {doc.FDocumentIssuer,
       fixture.Text("right_records/right_record/underlying_documents/underlying_document/document_issuer")},
      {restriction.FRestrictionsEncumbrancesData->FRestrictionEncumbranceNumber,
       fixture.Text(
           "restrict_records/restrict_record/restrictions_encumbrances_data/restriction_encumbrance_number")},
      {restriction.FRestrictionsEncumbrancesData->FRestrictionEncumbranceType->FCode,
       fixture.Text("restrict_records/restrict_record/restrictions_encumbrances_data/"
                    "restriction_encumbrance_type/code")},
      {restriction.FRecordInfo->FRegistrationDate,
       fixture.Text("restrict_records/restrict_record/record_info/registration_date")},
  };
  for (const TCase& c : cases) {
    // An empty model text fails even when the fixture text is empty too.
    EXPECT_FALSE(c.Model.empty()) << c.Fixture;
    EXPECT_EQ(c.Model, c.Fixture);
  }
  // A holder of one kind leaves the branches of the others empty.
  EXPECT_TRUE(right.FRightHolders.Items(0)->FLegalEntity->FEntity->FResident->FName.empty());
  EXPECT_TRUE(right.FRightHolders.Items(1)->FIndividual->FSurname.empty());
}

// The lines of aLeaves below aPrefix, with the prefix taken off.
std::multiset<std::string> Below(const TLeaves& aLeaves, const std::string& aPrefix) {
  std::multiset<std::string> lines;
  for (const std::string& leaf : aLeaves)
    if (leaf.rfind(aPrefix, 0) == 0) lines.insert(leaf.substr(aPrefix.size()));
  return lines;
}

// Returns the lines that do not contain aPart and counts the others in aCount, which is reset to 0
// on each call.
std::multiset<std::string> Without(const std::multiset<std::string>& aLines, const std::string& aPart,
                                   size_t& aCount) {
  std::multiset<std::string> lines;
  aCount = 0;
  for (const std::string& line : aLines)
    if (line.find(aPart) == std::string::npos)
      lines.insert(line);
    else
      ++aCount;
  return lines;
}

// The land-plot extract reads its rights and restrictions twice: into the inherited lists (general
// restriction variant) and its own (land-plot variant); the variants differ only in the expropriation
// and the term of a shared-construction deal.
TEST(EVBaseFileTest, LandExtractReadsBothRestrictionVariants) {
  TRef<TExtractAboutPropertyLandFile> document =
      ScanFile<TExtractAboutPropertyLandFile>("ExtractAboutPropertyLand");
  // Through a reference to the base class, FRightRecords and FRestrictRecords name the inherited
  // lists; through the document they name the lists declared in TExtractAboutPropertyLandFile.
  const TExtractAboutPropertyFile& base = *document;
  EXPECT_EQ(base.FRightRecords.Count(), 1);
  EXPECT_EQ(document->FRightRecords.Count(), 1);
  ASSERT_EQ(base.FRestrictRecords.Count(), 1);
  ASSERT_EQ(document->FRestrictRecords.Count(), 1);

  // The derived lists appear in the leaves with the class name as a prefix, and the inherited
  // lists without it.
  TLeaves leaves = ModelLeaves(*document);
  std::multiset<std::string> generalRights = Below(leaves, "FRightRecords[");
  // Requiring more than 50 right lines keeps the equality from being met by two nearly empty
  // lists.
  EXPECT_GT(generalRights.size(), 50u);
  EXPECT_EQ(Below(leaves, "TExtractAboutPropertyLandFile::FRightRecords["), generalRights);

  size_t expropriation = 0;
  size_t ddu = 0;
  // Lines of FStateExpropriation are dropped from the general variant and lines of FPeriodDdu from
  // the land variant. Two of each are expected, and what remains must match line for line.
  std::multiset<std::string> general =
      Without(Below(leaves, "FRestrictRecords["), "FStateExpropriation", expropriation);
  std::multiset<std::string> land =
      Without(Below(leaves, "TExtractAboutPropertyLandFile::FRestrictRecords["), "FPeriodDdu", ddu);
  EXPECT_EQ(expropriation, 2u);
  EXPECT_EQ(ddu, 2u);
  EXPECT_EQ(general, land);

  TFixture fixture("ExtractAboutPropertyLand");
  const char* kPeriod = "restrict_records/restrict_record/restrictions_encumbrances_data/period/";
  // Each variant's own branch still holds the fixture text: the period_ddu date in the land list
  // and the expropriation origin content in the inherited list.
  EXPECT_EQ(
      document->FRestrictRecords.Items(0)->FRestrictionsEncumbrancesData->FPeriod->FPeriodDdu->FFirstDduDate,
      fixture.Text(std::string(kPeriod) + "period_ddu/first_ddu_date"));
  EXPECT_EQ(
      base.FRestrictRecords.Items(0)->FStateExpropriation->FExpropriationInfo->FOriginContent,
      fixture.Text("restrict_records/restrict_record/state_expropriation/expropriation_info/origin_content"));

  // A party that is a public servitude fills that branch alone.
  EXPECT_THAT(Below(leaves, "FRestrictRecords[0].FRestrictParties.FRestrictedRightsParties[0].FSubject."),
              ElementsAreArray({"FPublicServitude.FPublic=" +
                                fixture.Text("restrict_records/restrict_record/restrict_parties/"
                                             "restricted_rights_parties/restricted_rights_party/subject/"
                                             "public_servitude/public")}));
}

// A second load starts from an empty model; a load from a stream reads the stream, not the file name.
TEST(EVBaseFileTest, LoadingAgainAndFromStreams) {
  // Scanning the same object a second time must give the leaves of the first scan.
  TRef<TExtractBaseParamsLandFile> once = ScanFile<TExtractBaseParamsLandFile>("ExtractBaseParamsLand");
  TLeaves expected = ModelLeaves(*once);
  once->Scan();
  EXPECT_EQ(ModelLeaves(*once), expected);

  // The document is created without a file name. Scan(stream) reads the fixture text from memory
  // and still sets the file type.
  TRef<TExtractBaseParamsLandFile> streamed = MakeRef<TExtractBaseParamsLandFile>();
  TMemoryStream stream = TextStream(ReadText(ExtractFile("ExtractBaseParamsLand")));
  streamed->Scan(stream);
  EXPECT_EQ(streamed->FFileType, tmftEvohzu);
  EXPECT_EQ(ModelLeaves(*streamed), expected);

  // Loading another file replaces the model instead of adding to it.
  TMemoryStream other =
      TextStream("<extract_base_params_land><status>s</status><deal_records><d/></deal_records>"
                 "</extract_base_params_land>");
  // The new XML holds a status and one empty deal record. The earlier leaves are gone, and the
  // empty record adds no leaf but still counts in FDealRecords.
  streamed->Scan(other);
  EXPECT_THAT(ModelLeaves(*streamed), ElementsAreArray({"FStatus=s"}));
  EXPECT_EQ(streamed->FDealRecords.Count(), 1);
}

// Only the document element of the exact name is read; other nodes before it are passed over.
TEST(EVBaseFileTest, DocumentElementByExactName) {
  // The first case puts a declaration, a comment and a processing instruction before the root and
  // repeats guid, of which only the first is read. A namespace prefix, a different letter case or
  // another document's root leaves the model empty.
  struct TCase {
    const char* Xml;
    TLeaves Expected;
  } cases[] = {
      {"<?xml version=\"1.0\"?><!-- c --><?pi x?><extract_base_params_build><status>1</status><guid>2</guid>"
       "<guid>3</guid></extract_base_params_build>",
       {"FStatus=1", "FGuid=2"}},
      {"<ns:extract_base_params_build xmlns:ns=\"urn:x\"><status>1</status></ns:extract_base_params_build>",
       {}},
      {"<Extract_Base_Params_Build><status>1</status></Extract_Base_Params_Build>", {}},
      {"<extract_base_params_land><status>1</status></extract_base_params_land>", {}},
  };
  for (const TCase& c : cases) {
    // A fresh document is made for each case, so no case sees the values of an earlier one.
    TRef<TExtractBaseParamsBuildFile> document = MakeRef<TExtractBaseParamsBuildFile>();
    TMemoryStream stream = TextStream(c.Xml);
    document->Scan(stream);
    EXPECT_THAT(ModelLeaves(*document), ElementsAreArray(c.Expected)) << c.Xml;
  }
}

// Both broken fixtures must throw EXmlParseError at a known line, 5 for Malformed and 30 for
// Truncated, with a positive column. A load that succeeds is reported by ADD_FAILURE, and any
// other exception passes the catch and fails the test through gtest.
TEST(EVBaseFileTest, BrokenFilesRaiseWithPosition) {
  struct TCase {
    const char* File;
    int Line;
  } cases[] = {{"Malformed", 5}, {"Truncated", 30}};
  for (const TCase& c : cases) {
    TRef<TExtractAboutPropertyBuildFile> document =
        MakeRef<TExtractAboutPropertyBuildFile>(ExtractFile(c.File));
    try {
      document->Scan();
      ADD_FAILURE() << c.File << " loaded";
    } catch (const EXmlParseError& e) {
      EXPECT_EQ(e.Line(), c.Line) << c.File;
      EXPECT_GT(e.Column(), 0) << c.File;
    }
  }
}

// Person names fall back on capitalised element names; the share is read from attributes only.
TEST(EVBaseFileTest, NamesAndShares) {
  // Surname and Patronymic are read from capitalised elements, while name is taken from the
  // lower-case element and Name is not read.
  EXPECT_THAT(LoadedLeaves<TFio>(
                  "<i><Surname>S</Surname><name>n</name><Name>decoy</Name><Patronymic>P</Patronymic></i>"),
              ElementsAreArray({"FSurname=S", "FName=n", "FPatronymic=P"}));
  // A numerator and denominator given as child elements leave the share empty.
  EXPECT_THAT(LoadedLeaves<TShares>(
                  "<shares><share><numerator>1</numerator><denominator>2</denominator></share></shares>"),
              IsEmpty());
  // One holder per child whatever its name.
  TRightHoldersOut holders;
  // The children a, b and c give three holders. b and c are empty and add no leaf, so only the
  // first holder's name is listed.
  TXmlText xml("<h><a><individual><name>1</name></individual></a><b/><c/></h>");
  holders.LoadFromXml(xml.Node());
  EXPECT_EQ(holders.Count(), 3);
  EXPECT_THAT(ModelLeaves(holders), ElementsAreArray({"[0].FIndividual.FName=1"}));
}

// ---------------------------------------------------------------------------------------------------------
// Contours

// "closed x y, x y | open x y" for the parts of aContour.
std::string Describe(const TContour& aContour) {
  std::string text;
  for (int32_t p = 0; p < aContour.Count(); ++p) {
    const TContourPart& part = *aContour.Items(p);
    if (p > 0) text += " | ";
    text += part.Closed() ? "closed" : "open";
    for (int32_t v = 0; v < part.VertexCount(); ++v) {
      TDVertex vertex = part.Vertex(v);
      text += (v ? ", " : " ") + FloatToStrGeneral(vertex.X) + " " + FloatToStrGeneral(vertex.Y);
      if (vertex.Convexity != 0) text += " arc";
    }
  }
  return text;
}

// Spatial elements separated by '|', each a list of ordinates "x,y" (an empty text leaves the element
// out; "_" before the pair uses the fallback names).
std::string SpatialXml(std::string_view aElements) {
  std::string xml = "<entity_spatial><sk_id>sk</sk_id><spatials_elements>";
  std::stringstream elements{std::string(aElements)};
  std::string element;
  // getline on an empty text yields no element, so "" gives an empty spatials_elements.
  while (std::getline(elements, element, '|')) {
    xml += "<spatial_element><ordinates>";
    std::stringstream points(element);
    std::string point;
    while (points >> point) {
      bool fallback = point[0] == '_';
      if (fallback) point.erase(0, 1);
      // Without ';' the ordinate gets no y element, and an empty x is left out too; this is how
      // the cases make ordinates that are not usable.
      size_t comma = point.find(';');
      std::string x = point.substr(0, comma);
      std::string y = comma == std::string::npos ? "" : point.substr(comma + 1);
      const char* xName = fallback ? "_x" : "x";
      const char* yName = fallback ? "_y" : "y";
      xml += "<ordinate>";
      if (!x.empty()) xml += Format("<%s>%s</%s>", {xName, x, xName});
      if (!y.empty()) xml += Format("<%s>%s</%s>", {yName, y, yName});
      xml += "<ord_nmb>n</ord_nmb></ordinate>";
    }
    xml += "</ordinates></spatial_element>";
  }
  return xml + "</spatials_elements></entity_spatial>";
}

// Loads the XML into the entity-spatial class T, builds the contour and checks that the returned
// reference is its only owner before describing it.
template <class T> std::string ContourOf(std::string_view anElements) {
  TRef<T> spatial = LoadElement<T>(SpatialXml(anElements));
  TRef<TContour> contour = spatial->CreateContour();
  EXPECT_EQ(contour->RefCount(), 1);
  return Describe(*contour);
}

// Each case runs on all three entity-spatial families and must give the same text in each. A part
// is closed when its first and last usable ordinates are equal, and the repeated last point is
// then dropped, so "0;0 10;0 10;10 0;10 0;0" gives four vertices. Ordinates without y are skipped.
// An element left with no usable ordinate, or with only one, is missing from the contour, and the
// elements keep their order.
TEST(EVBaseFileTest, ContoursOfBothFamilies) {
  struct TCase {
    const char* Name;
    const char* Elements;
    const char* Expected;
  } cases[] = {
      {"ring written closed", "0;0 10;0 10;10 0;10 0;0", "closed 0 0, 10 0, 10 10, 0 10"},
      {"last point differs", "0;0 10;0 10;10 0;0.001", "open 0 0, 10 0, 10 10, 0 0.001"},
      {"fallback names", "_1.5;2.5 _3;4", "open 1.5 2.5, 3 4"},
      {"ordinate without y", "1;1 2 3;3", "open 1 1, 3 3"},
      {"three elements in order", "0;0 1;0 1;1 0;0|5;5 6;5 6;6|7;7 8;8",
       "closed 0 0, 1 0, 1 1 | open 5 5, 6 5, 6 6 | open 7 7, 8 8"},
      {"element of one usable ordinate", "0;0 1;0 1;1|7;7 8|9;9 9;9", "open 0 0, 1 0, 1 1 | closed 9 9"},
      {"element without usable ordinate", "1;1 2;2|3|4;4 5;5", "open 1 1, 2 2 | open 4 4, 5 5"},
      {"pair of one point", "1;1 1;1", "closed 1 1"},
      {"three ordinates back to the start", "1;1 2;2 1;1", "closed 1 1, 2 2"},
      {"usable ordinates decide the closing", "1;1 2 1;1", "closed 1 1"},
      {"no elements", "", ""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ContourOf<TEntitySpatialOKSOut>(c.Elements), c.Expected) << c.Name;
    EXPECT_EQ(ContourOf<TEntitySpatialZUZacrep>(c.Elements), c.Expected) << c.Name;
    EXPECT_EQ(ContourOf<TEntitySpatialZUOut>(c.Elements), c.Expected) << c.Name;
  }
}

// One usable ordinate is the part's first and last vertex at once: the closing leaves an empty closed
// part, which the contour leaves out.
TEST(EVBaseFileTest, PartOfOneOrdinateIsEmptyAndClosed) {
  // The second ordinate has no y, so (7,8) is the only usable ordinate.
  const std::string xml = "<e><ordinates><o><x>7</x><y>8</y></o><o><x>9</x></o></ordinates></e>";
  for (TRef<TContourPart> part : {LoadElement<TSpatialElementOKSOut>(xml)->CreateContourPart(),
                                  LoadElement<TSpatialElementZacrep>(xml)->CreateContourPart(),
                                  LoadElement<TSpatialsElementZUOut>(xml)->CreateContourPart()}) {
    // The single vertex is both the first and the last, so closing removes it and leaves a closed
    // part with no vertices; ContoursOfBothFamilies shows that the contour leaves such a part out.
    EXPECT_EQ(part->VertexCount(), 0);
    EXPECT_TRUE(part->Closed());
  }
}

TEST(EVBaseFileTest, CoordinatesTakeOnlyThePoint) {
  // A comma in a coordinate is not accepted: in x of the first case, and in y of the second
  // ordinate in the other two cases. Each raises EConvertError.
  EXPECT_THROW(ContourOf<TEntitySpatialOKSOut>("1,5;2 3;4"), EConvertError);
  EXPECT_THROW(ContourOf<TEntitySpatialZUZacrep>("1;2 3;4,5"), EConvertError);
  EXPECT_THROW(ContourOf<TEntitySpatialZUOut>("1;2 3;4,5"), EConvertError);
}

// x is converted before y: when neither reads, the error names the text of x.
TEST(EVBaseFileTest, XIsConvertedBeforeY) {
  // Both coordinates are unreadable, and in all three families the message quotes "1,5", the text
  // of x.
  const std::string message = "'1,5' is not a valid floating point value";
  EXPECT_THAT([] { ContourOf<TEntitySpatialOKSOut>("1,5;2,5"); }, ThrowsMessage<EConvertError>(message));
  EXPECT_THAT([] { ContourOf<TEntitySpatialZUZacrep>("1,5;2,5"); }, ThrowsMessage<EConvertError>(message));
  EXPECT_THAT([] { ContourOf<TEntitySpatialZUOut>("1,5;2,5"); }, ThrowsMessage<EConvertError>(message));
}

// Infinities and NaN, which the number conversion takes, are refused as coordinates that do not read.
TEST(EVBaseFileTest, CoordinatesAreFinite) {
  // Each text is tried as x of the second ordinate, as y of the first ordinate and as x of the
  // first ordinate; the message quotes the text as it is written.
  for (const char* bad : {"inf", "-INF", "nan", "NaN"}) {
    const std::string text = bad;
    const std::string message = "'" + text + "' is not a valid floating point value";
    EXPECT_THAT([&] { ContourOf<TEntitySpatialOKSOut>("1;2 " + text + ";4"); }, ThrowsMessage<EConvertError>(message));
    EXPECT_THAT([&] { ContourOf<TEntitySpatialZUZacrep>("1;" + text); }, ThrowsMessage<EConvertError>(message));
    EXPECT_THAT([&] { ContourOf<TEntitySpatialZUOut>(text + ";1"); }, ThrowsMessage<EConvertError>(message));
  }
}

// The texts of both ordinate families, the fallback only where the first name is empty.
TEST(EVBaseFileTest, OrdinateTexts) {
  // An empty x falls back on _x, while a non-empty y leaves _y unread. This family reads r and
  // ignores geopoint_zacrep.
  EXPECT_THAT(
      LoadedLeaves<TOrdinateOKSOut>("<o><x/><_x>1</_x><y>2</y><_y>decoy</_y><z>3</z><ord_nmb>4</ord_nmb>"
                                    "<num_geopoint>5</num_geopoint><delta_geopoint>6</delta_geopoint><r>7</r>"
                                    "<geopoint_zacrep>decoy</geopoint_zacrep></o>"),
      ElementsAreArray({"FX=1", "FY=2", "FZ=3", "FOrdNmb=4", "FNumGeopoint=5", "FDeltaGeopoint=6", "FR=7"}));
  // The other family reads geopoint_zacrep and ignores r, and its elements and ordinates are read
  // under the generic names e and o.
  EXPECT_THAT(
      LoadedLeaves<TContourAreaZU>(
          "<c><number_pp>1</number_pp><cad_number>2</cad_number><area><value>3</value></area><entity_spatial>"
          "<sk_id>4</sk_id><spatials_elements><e><ordinates><o><x>5</x><y>6</y><r>decoy</r>"
          "<geopoint_zacrep>7</geopoint_zacrep></o></ordinates></e></spatials_elements></entity_spatial></"
          "c>"),
      ElementsAreArray({"FNumberPp=1", "FCadNumber=2", "FArea.FValue=3", "FEntitySpatial.FSkId=4",
                        "FEntitySpatial.FSpatialsElements[0].FOrdinates[0].FX=5",
                        "FEntitySpatial.FSpatialsElements[0].FOrdinates[0].FY=6",
                        "FEntitySpatial.FSpatialsElements[0].FOrdinates[0].FGeopointZacrep=7"}));
}

} // namespace
