#include "formats/documents/KpzuFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "platform/rtl/Classes.h"
#include "platform/rtl/TextCase.h"
#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

std::string LandPlotPath(const std::string& aName) {
  return std::string(QEL_TEST_DATA_DIR) + "/formats/landplots/" + aName;
}

// Every value below aNode (attribute values and texts of elements without child elements) with the
// normalised name it stands under; values beginning with "decoy" are left out.
void CollectNamedValues(const TXMLNode* aNode, std::map<std::string, std::string>& aValues) {
  const auto add = [&](std::string_view aName, const std::string& aValue) {
    if (aValue.empty() || aValue.rfind("decoy", 0) == 0) return;
    std::string name;
    for (char c : aName)
      if (c != '_' && c != '-') name += c;
    EXPECT_TRUE(aValues.emplace(aValue, LowerCase(name)).second) << "not unique: " << aValue;
  };
  for (const TXMLAttribute& attribute : aNode->Attributes())
    add(attribute.Name, std::string(attribute.Value));
  bool hasElements = false;
  for (const TXMLNode* child : aNode->ChildNodes())
    if (child->NodeType() == ntElement) {
      hasElements = true;
      CollectNamedValues(child, aValues);
    }
  if (!hasElements) add(aNode->NodeName(), aNode->Text());
}

// A loaded value stands under the member named after its element or attribute ("E_Mail" is FEMail);
// a footer region and list texts are the exceptions.
bool NamesMatch(const std::string& aLeaf, const std::string& aXmlName) {
  const std::string path = aLeaf.substr(0, aLeaf.find('='));
  const std::string member =
      LowerCase(path.substr(path.rfind('.') == std::string::npos ? 0 : path.rfind('.') + 1).substr(1));
  if (member == aXmlName || member == "value") return true;
  return (aXmlName == "codregion" && member == "code") || (aXmlName == "region" && member == "name");
}

// The model parts of the older extract read every value of their elements under the right member, and
// none of the decoys.
TEST(KpzuFileTest, LoadsEveryValueOfObjectEnvelopeAndRegisterExtract) {
  TTestPrefixes prefixes;
  TRef<TKpzuFile> file = MakeRef<TKpzuFile>(LandPlotPath("Kpzu06.xml"));
  file->Scan();
  EXPECT_EQ(file->FFileType, tmftKpzu);
  EXPECT_EQ(file->FFileVersion, "06");

  std::ifstream input(LandPlotPath("Kpzu06.xml"), std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  TXmlText xml(text);
  TXMLNodeRef root;
  while ((root = xml.Node()) && root->NodeType() != ntElement) {
  }
  ASSERT_TRUE(root);
  const struct {
    const char* Element;
    TLeaves Leaves;
  } parts[] = {{"Object", ModelLeaves(*file->FObjectDesc)},
               {"eDocument", ModelLeaves(*file->FEDocument)},
               {"ReestrExtract", ModelLeaves(*file->FReestrExtract)}};
  for (const auto& part : parts) {
    SCOPED_TRACE(part.Element);
    std::map<std::string, std::string> expected;
    CollectNamedValues(root->SelectNode(part.Element), expected);
    EXPECT_GT(expected.size(), 10u);
    std::set<std::string> loaded;
    for (const std::string& leaf : part.Leaves) {
      const std::string value = leaf.substr(leaf.find('=') + 1);
      loaded.insert(value);
      const auto found = expected.find(value);
      if (found != expected.end()) {
        EXPECT_TRUE(NamesMatch(leaf, found->second)) << leaf << " from " << found->second;
      }
    }
    std::set<std::string> values;
    for (const auto& [value, name] : expected)
      values.insert(value);
    EXPECT_EQ(loaded, values);
    EXPECT_EQ(loaded.size(), part.Leaves.size()) << "a value loaded twice";
  }

  // The plot is a passport parcel whose contour needs the prefix the root declares.
  EXPECT_STREQ(file->FParcel->ElementClass().Name(), "TKpzuParcel06");
  EXPECT_THAT(ModelLeaves(*file->FParcel),
              UnorderedElementsAreArray(
                  TLeaves{"FCadastralNumber=16:50:110503:41",
                          "FEntitySpatials[0].Parts[0]=closed: 100 200; 100 230; 120 230",
                          "FCadastralBlockNumber=16:50:110503", "FState=06", "FDateCreated=2004-02-16",
                          "FArea.FValue=845", "FArea.FUnitCode=055"}));
}

// Without a "ReestrExtract" or a "Parcel" those objects exist and stay empty; a file with another document
// element loads nothing.
TEST(KpzuFileTest, MissingPartsLeaveTheirObjectsEmpty) {
  const struct {
    const char* Xml;
    TLeaves Object;
  } cases[] = {
      {"<KPZU><Object><Name>только объект</Name></Object></KPZU>", {"FName=только объект"}},
      {"<Other><Object><Name>decoy</Name></Object></Other>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Xml);
    const std::string xml =
        std::string(
            "<?xml-stylesheet type=\"text/xsl\" href=\"EGRP_Reestr_Extract_Gkn_ZU_07_Common.xsl\"?>") +
        c.Xml;
    TMemoryStream stream(std::vector<uint8_t>(xml.begin(), xml.end()));
    TRef<TKpzuFile> file = MakeRef<TKpzuFile>();
    file->Scan(stream);
    EXPECT_EQ(file->FFileType, tmftKpzu);
    EXPECT_THAT(ModelLeaves(*file->FObjectDesc), ElementsAreArray(c.Object));
    ASSERT_TRUE(file->FParcel && file->FReestrExtract && file->FEDocument);
    EXPECT_TRUE(ModelLeaves(*file->FParcel).empty());
    EXPECT_TRUE(ModelLeaves(*file->FReestrExtract).empty());
    EXPECT_TRUE(ModelLeaves(*file->FEDocument).empty());
  }
}

} // namespace
