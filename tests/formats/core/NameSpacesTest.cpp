/*
 * Tests how the prefixes a document's root declares for known namespaces fill the registry that
 * NameSpace() returns, and how those prefixes then build qualified names. LoadFromXml is checked
 * on single roots. ReadRootNamespaces is checked on a parser's header, across successive files and
 * across two run contexts. FPrefixes gives each test a run of its own, so the registry starts
 * empty.
 */
#include "formats/core/NameSpaces.h"

#include <gtest/gtest.h>

#include "Libraries/QelLib/foundation/RunContexts.h"
#include "formats/recognition/TalmirFileInfoData.h"
#include "tests/formats/ModelTestUtils.h"
#include "tests/formats/XmlTestNodes.h"

namespace {

const char* const kAddress = "urn://x-artefacts-talmir-ru/commons/complex-types/address-output";
const char* const kSpatial = "urn://x-artefacts-talmir-ru/commons/complex-types/entity-spatial";

class NameSpacesTest : public ::testing::Test {
protected:
  TTestPrefixes FPrefixes;

  // The registry's fields in declaration order, joined by "|".
  static std::string Fields(const TNameSpace& aSpace) {
    return aSpace.FSmevNS + "|" + aSpace.FAddressNS + "|" + aSpace.FEntitySpatialNS + "|" +
           aSpace.FCertificationDocNS + "|" + aSpace.FDocumentNS + "|" + aSpace.FParametersOksNS + "|" +
           aSpace.FNumbersNS + "|" + aSpace.FNaturalObjectsNS;
  }
};

TEST_F(NameSpacesTest, PrefixesComeFromDeclarationsOnly) {
  // Expected lists the eight fields in Fields' order, with "keep" for a field the root left alone.
  // A default declaration clears its field, the namespace text matches in any case, and of two
  // declarations of one namespace the later prefix wins. Unknown namespaces and other attributes
  // change nothing.
  struct TCase {
    std::string Attributes;
    const char* Expected;
  } cases[] = {
      {std::string("xmlns:adr=\"") + kAddress + "/4.0.1\"", "keep|adr|keep|keep|keep|keep|keep|keep"},
      {std::string("xmlns=\"") + kSpatial + "/2.0.1\"", "keep|keep||keep|keep|keep|keep|keep"},
      {"xmlns:n=\"URN://X-ARTEFACTS-TALMIR-RU/COMMONS/COMPLEX-TYPES/NUMBERS/1.0\" "
       "xmlns:p=\"urn://x-artefacts-talmir-ru/commons/complex-types/parameters-oks/2\" "
       "xmlns:d=\"urn://x-artefacts-talmir-ru/commons/complex-types/document-output/4\" "
       "xmlns:nat=\"urn://x-artefacts-talmir-ru/commons/complex-types/natural-objects/1\" "
       "xmlns:s=\"urn://x-artefacts-mezhved-ru/supplementary/commons/1.0.1\"",
       "s|keep|keep|keep|d|p|n|nat"},
      // A schema location lists namespace texts too, but it declares no prefix.
      {std::string("xmlns:spa=\"") + kSpatial + "/2\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
       "xsi:schemaLocation=\"" + kSpatial + "/2 a.xsd " + kAddress + " b.xsd\"",
       "keep|keep|spa|keep|keep|keep|keep|keep"},
      {std::string("xmlns:a=\"") + kSpatial + "/1\" xmlns:b=\"" + kSpatial + "/2\"", "keep|keep|b|keep|keep|keep|keep|keep"},
      {"xmlns:x=\"urn:other\" Version=\"10\"", "keep|keep|keep|keep|keep|keep|keep|keep"},
  };
  for (const TCase& c : cases) {
    TRef<TNameSpace> space = MakeRef<TNameSpace>();
    // Every field starts as "keep", so a field the load sets to empty can be told apart from one
    // it never touched.
    for (std::string* field : {&space->FSmevNS, &space->FAddressNS, &space->FEntitySpatialNS,
                               &space->FCertificationDocNS, &space->FDocumentNS, &space->FParametersOksNS,
                               &space->FNumbersNS, &space->FNaturalObjectsNS})
      *field = "keep";
    TXmlText xml("<KPT " + c.Attributes + "/>");
    space->LoadFromXml(xml.Node());
    EXPECT_EQ(Fields(*space), c.Expected) << c.Attributes;
  }
}

TEST_F(NameSpacesTest, RootPrefixesBuildQualifiedNames) {
  TXMLSeqParser parser;
  parser.InitFile(std::string(QEL_TEST_DATA_DIR) + "/formats/NameSpacesRoot.xml");
  ReadRootNamespaces(parser);
  // Fields the fixture's root does not declare stay empty, since the test's run started with an
  // empty registry.
  EXPECT_EQ(Fields(*NameSpace()), "smev|adrOut4|Spa2|cer||||");

  // The last step is qualified with the prefix the file itself gave the spatial namespace.
  std::string path = "/KPT/CadastralBlocks/CadastralBlock/CoordSystems/" + NameSpace()->FEntitySpatialNS + ":CoordSystem";
  ASSERT_TRUE(parser.GoToPath(path));
  EXPECT_EQ(ReadHeaderAttribute(parser, "Name"), "MSK-77");
  ASSERT_TRUE(parser.GoToPath("/KPT/CertificationDoc"));
  TXMLNodeRef doc;
  ASSERT_TRUE(parser.ReadNextChildNode(doc));
  EXPECT_EQ(ReadChildText(doc, NameSpace()->FCertificationDocNS + ":Number"), "77/16-1");
}

// A root that does not declare a namespace leaves its prefix as the files before it left it.
TEST_F(NameSpacesTest, UndeclaredPrefixesKeepWhatEarlierFilesLeft) {
  TXmlText first(std::string("<KPT xmlns:a=\"") + kAddress + "/4\" xmlns:s=\"" + kSpatial + "/2\"/>");
  ReadRootNamespaces(first.Parser());
  EXPECT_EQ(Fields(*NameSpace()), "|a|s|||||");
  TXmlText second(std::string("<KVZU xmlns:t=\"") + kSpatial + "/2\"/>");
  ReadRootNamespaces(second.Parser());
  // The second root declares only the spatial namespace, so t replaces s while a stays from the
  // first file.
  EXPECT_EQ(Fields(*NameSpace()), "|a|t|||||");

  // A parser that reads no header leaves the registry as it is.
  TXmlText empty("<!--only a comment--><KPT xmlns:z=\"" + std::string(kAddress) + "\"/>");
  TXMLNodeRef node;
  empty.Parser().ReaderSettings().BreakReading = brNone;
  // The loop reads the parser through to its end first, so the z declaration is never taken.
  while (empty.Parser().ReadNextChildNode(node)) {
  }
  ReadRootNamespaces(empty.Parser());
  EXPECT_EQ(Fields(*NameSpace()), "|a|t|||||");
}

// Each run keeps the prefixes of the files it reads: a file recognised in a run of its own while another
// run's file loads leaves the loading file's prefixes alone.
TEST_F(NameSpacesTest, PrefixesArePerRun) {
  TRef<TRunContext> loading = MakeRef<TRunContext>();
  TRef<TRunContext> recognition = MakeRef<TRunContext>();
  // The loading run stays current for the whole test; the inner scope makes the recognition run
  // current only until its block ends.
  TRunContextScope loadingScope(*loading);
  TXmlText first(std::string("<KPT xmlns:a=\"") + kAddress + "/4\" xmlns:s=\"" + kSpatial + "/2\"/>");
  ReadRootNamespaces(first.Parser());
  {
    TRunContextScope recognitionScope(*recognition);
    TXmlText second(std::string("<KVZU xmlns:t=\"") + kSpatial + "/2\"/>");
    ReadRootNamespaces(second.Parser());
    // The recognition run's registry starts empty, so only t is set there.
    EXPECT_EQ(Fields(*NameSpace()), "||t|||||");
  }
  // Once the inner scope ends, NameSpace() again returns the loading run's registry, which still
  // holds a and s.
  EXPECT_EQ(NameSpace(), NameSpace(*loading));
  EXPECT_EQ(Fields(*NameSpace()), "|a|s|||||");
  EXPECT_EQ(Fields(*NameSpace(*recognition)), "||t|||||");
}

} // namespace
