/*
 * Checks that a document reads each field from its namespaced name first and falls back to the
 * plain name when that text is empty. It also checks that the document list keeps only Document
 * children. Expected texts are compared in order.
 */
#include "formats/elements/Documents.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::ElementsAreArray;

// Each field tries the document namespace first and the plain name when that is empty.
TEST(DocumentsTest, NamespacedNamesFirstThenPlainOnes) {
  TTestPrefixes prefixes;
  NameSpace()->FDocumentNS = "doc";
  struct TCase {
    const char* Name;
    const char* Xml;
    TLeaves Expected;
  } cases[] = {
      {"namespaced",
       "<Document xmlns:doc=\"urn:doc\"><doc:CodeDocument>558</doc:CodeDocument><doc:Name/><Name>Договор</Name>"
       "<doc:Series>АБ</doc:Series><doc:Number>12</doc:Number><Number>decoy</Number><doc:Date>2010-01-02</doc:Date>"
       "<doc:IssueOrgan>Суд</doc:IssueOrgan><doc:Desc>копия</doc:Desc><doc:Code_Document>decoy</doc:Code_Document>"
       "</Document>",
       {"FCode=558", "FName=Договор", "FSeries=АБ", "FNumber=12", "FDate=2010-01-02", "FIssueOrgan=Суд",
        "FDescription=копия"}},
      {"older",
       "<Document><Code_Document>555</Code_Document><CodeDocument>decoy</CodeDocument><Name>Акт</Name>"
       "<Series>1</Series><Number>2</Number><Date>3</Date><IssueOrgan>4</IssueOrgan><Desc>5</Desc>"
       "<Description>decoy</Description></Document>",
       {"FCode=555", "FName=Акт", "FSeries=1", "FNumber=2", "FDate=3", "FIssueOrgan=4", "FDescription=5"}},
      {"last code name", "<Document><Code_Document/><CodeDocument>556</CodeDocument></Document>", {"FCode=556"}},
  };
  for (const TCase& c : cases) EXPECT_THAT(LoadedLeaves<TDocument>(c.Xml), ElementsAreArray(c.Expected)) << c.Name;
}

TEST(DocumentsTest, ListTakesDocumentChildrenOnly) {
  TDocumentList list;
  TXmlText xml("<Documents><Document><Name>a</Name></Document><Doc><Name>decoy</Name></Doc>"
               "<Document><Name>b</Name></Document></Documents>");
  // Doc is skipped. The second call, given null, adds nothing to the two documents already loaded.
  list.LoadFromXml(xml.Node());
  list.LoadFromXml(nullptr);
  EXPECT_THAT(ModelLeaves(list), ElementsAreArray({"[0].FName=a", "[1].FName=b"}));
}

} // namespace
