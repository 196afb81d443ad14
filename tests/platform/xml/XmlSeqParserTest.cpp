#include "platform/xml/XmlSeqParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>

#include "platform/rtl/Classes.h"
#include "platform/text/CodePages.h"
#include "tests/QelLib/AllocationCounter.h"
#include "tests/platform/xml/MarkupLimitDocuments.h"

namespace {

// Compact text of a node tree: element name, [attributes], {children}; text as 'text'.
std::string Dump(const TXMLNode* aNode) {
  if (!aNode) return "nil";
  std::string out;
  switch (aNode->NodeType()) {
  case ntText:
    return "'" + std::string(aNode->NodeValue()) + "'";
  case ntCData:
    return "cdata'" + std::string(aNode->NodeValue()) + "'";
  case ntComment:
    return "!" + std::string(aNode->NodeValue());
  case ntProcessingInstr:
    return "?" + std::string(aNode->NodeName()) + " " + std::string(aNode->NodeValue());
  case ntXMLDeclaration:
    out = "?xml";
    break;
  case ntElement:
    out = std::string(aNode->NodeName());
    break;
  case ntRecords:
    return "#" + std::string(aNode->NodeValue());
  }
  if (!aNode->Attributes().empty()) {
    out += "[";
    bool first = true;
    for (const TXMLAttribute& attribute : aNode->Attributes()) {
      if (!first) out += ",";
      first = false;
      out += std::string(attribute.Name) + "=" + std::string(attribute.Value);
    }
    out += "]";
  }
  if (aNode->HasChildNodes()) {
    out += "{";
    bool first = true;
    for (const TXMLNode* child : aNode->ChildNodes()) {
      if (!first) out += ",";
      first = false;
      out += Dump(child);
    }
    out += "}";
  }
  return out;
}

// Runs a script of reader operations and returns their results joined by " | ":
//   "head"  ReadNextChildHeader       -> dump of the header, "+" appended when open, or "F"
//   "elem"  ReadNextChildElementHeader -> the same
//   "node"  ReadNextChildNode          -> dump of the sub-tree or "F"
//   "pass"  PassOverNextChildNode      -> "T" or "F"
//   anything else: GoToPath            -> "T" or "F"
std::string RunScript(TXMLSeqParser& aParser, const std::vector<std::string>& aScript) {
  std::string out;
  TXMLNodeRef node;
  for (const std::string& step : aScript) {
    std::string result;
    bool isOpen = false;
    if (step == "head" || step == "elem") {
      bool read = step == "head" ? aParser.ReadNextChildHeader(node, isOpen)
                                 : aParser.ReadNextChildElementHeader(node, isOpen);
      result = read ? Dump(node) + (isOpen ? "+" : "") : "F";
    } else if (step == "node") {
      result = aParser.ReadNextChildNode(node) ? Dump(node) : "F";
    } else if (step == "pass") {
      result = aParser.PassOverNextChildNode() ? "T" : "F";
    } else {
      result = aParser.GoToPath(step) ? "T" : "F";
    }
    if (!out.empty()) out += " | ";
    out += result;
  }
  return out;
}

class XmlSeqParserTest : public ::testing::Test {
protected:
  void Init(const std::string& aXml) {
    FStream = std::make_unique<TMemoryStream>(std::vector<uint8_t>(aXml.begin(), aXml.end()));
    FParser.InitStream(*FStream);
  }

  std::unique_ptr<TMemoryStream> FStream;
  TXMLSeqParser FParser;
};

struct TScriptCase {
  const char* Name;
  const char* Xml;
  std::vector<std::string> Script;
  const char* Expected;
};

// CTest's listing names a case by its name.
void PrintTo(const TScriptCase& aCase, std::ostream* anOut) { *anOut << aCase.Name; }

class XmlSeqParserScriptTest : public XmlSeqParserTest, public ::testing::WithParamInterface<TScriptCase> {};

TEST_P(XmlSeqParserScriptTest, Runs) {
  const TScriptCase& c = GetParam();
  Init(c.Xml);
  FParser.ReaderSettings().BreakReading = brNone;
  EXPECT_EQ(RunScript(FParser, c.Script), c.Expected) << c.Xml;
}

const TScriptCase kScriptCases[] = {
    {"HeadersOfEveryKind",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<?xml-stylesheet type=\"text/xsl\" href=\"a.xsl\"?>\n<!--c-->\n"
     "<a x=\"1\"><![CDATA[cd]]>t &amp; u<b/></a>",
     {"head", "head", "head", "head", "head", "head", "head", "head", "head"},
     "?xml[version=1.0,encoding=UTF-8] | ?xml-stylesheet type=\"text/xsl\" href=\"a.xsl\" | !c | a[x=1]+ | "
     "cdata'cd' | 't & u' | b | F | F"},
    {"EmptyPairCountsAsOpen", "<a><b></b><c/></a>", {"elem", "elem", "elem", "elem", "elem", "elem"},
     "a+ | b+ | F | c | F | F"},
    {"ElementHeadersPassOverOtherNodes", "<?pi d?><a>text<!--c--><b>in</b>tail</a>",
     {"elem", "elem", "elem", "elem", "elem"}, "a+ | b+ | F | F | F"},
    {"HeaderNeverExpandsSubTree", "<a><b k=\"v\"><c>x</c></b></a>", {"/a/b", "elem", "node", "node"},
     "T | b[k=v]+ | c{'x'} | F"},
    {"NodeReadsWholeSubTree", "<r><p n=\"1\"><q>x</q><q>y</q></p><p n=\"2\"/></r>", {"/r", "elem", "node", "node", "node"},
     "T | r+ | p[n=1]{q{'x'},q{'y'}} | p[n=2] | F"},
    {"WhitespaceFormsNoNode", "<r>\n  <a>\n    <b> x </b>\n  </a>\n  \n</r>", {"node"}, "r{a{b{' x '}}}"},
    {"AbsolutePathAcrossBranches", "<r><a><x>1</x></a><b><y>2</y></b></r>", {"/r/b/y", "node", "/r/a/x"},
     "T | y{'2'} | F"},
    {"AlreadyInsideDoesNotMove", "<r><a><x>1</x></a></r>", {"/r/a", "elem", "/r/a", "/r", "node"},
     "T | a+ | T | T | x{'1'}"},
    {"RelativePathFindsChild", "<r><area><total>5</total><unit>m</unit></area></r>",
     {"/r/area", "elem", "total", "node", "unit", "node", "..", "elem"}, "T | area+ | T | total{'5'} | T | unit{'m'} | T | F"},
    {"RelativeMissStopsAtEndOfElement", "<r><area><total>5</total></area><unit>X</unit></r>",
     {"/r/area", "elem", "unit", "unit", "..", "elem"}, "T | area+ | F | F | T | unit+"},
    {"RelativeTwoSteps", "<r><a><b><c>1</c></b></a></r>", {"/r", "elem", "a/b/c", "node"}, "T | r+ | T | c{'1'}"},
    {"ParentLeavesRestOfElement", "<r><a><x/><y><z/></y></a><b/></r>", {"/r/a", "elem", "..", "elem", "elem"},
     "T | a+ | T | b | F"},
    {"ParentThenChild", "<r><a><x/></a><b>2</b></r>", {"/r/a", "elem", "../b", "node"}, "T | a+ | T | b{'2'}"},
    {"QualifiedNamesAsWritten", "<r xmlns:p=\"urn:p\"><p:x>1</p:x></r>", {"/r/x", "/r/p:x", "node"}, "F | F | F"},
    {"QualifiedNameFound", "<r xmlns:p=\"urn:p\"><p:x a=\"1\" p:b=\"2\">1</p:x></r>", {"/r/p:x", "node"},
     "T | p:x[a=1,p:b=2]{'1'}"},
    {"XmlnsDeclarationsAreAttributes", "<r a=\"1\" xmlns=\"urn:d\" xmlns:q=\"urn:q\"/>", {"elem"},
     "r[xmlns=urn:d,xmlns:q=urn:q,a=1]"},
    {"ElementBeforeReaderNotFoundAgain", "<r><a/><b/></r>", {"/r/b", "/r/a"}, "T | F"},
    {"OtherRootAnswersFalse", "<other><x/></other>", {"/r", "head"}, "F | F"},
    {"InstructionDataVerbatim", "<?xml-stylesheet  type='text/xsl'   href=\"x\" ?><r/>", {"head"},
     "?xml-stylesheet type='text/xsl'   href=\"x\" "},
    {"PassOverTakesWhatNodeReads",
     "<d><r><p n=\"1\"><q>x</q><q/></p>text<!--c--><![CDATA[d]]><?pi x?>\n  <p/><p n=\"3\">y</p></r><z/></d>",
     {"/d/r", "elem", "pass", "pass", "pass", "pass", "pass", "pass", "node", "pass", "elem", "elem"},
     "T | r+ | T | T | T | T | T | T | p[n=3]{'y'} | F | z | F"},
    {"EndOfLevelAtClosingTag", "<r><a/></r>", {"/r", "elem", "node", "node", "node"}, "T | r+ | a | F | F"},
    {"TrailingNodesWithoutBreak", "<r/><!--after-->", {"node", "head", "head"}, "r | !after | F"},
    {"AttributeReferencesReplaced", "<r a=\"x &amp; y &lt;&#1046;&#x41;&quot;\" b='&#38;amp;'/>", {"elem"},
     "r[a=x & y <\xD0\x96" "A\",b=&amp;]"},
};

INSTANTIATE_TEST_SUITE_P(Script, XmlSeqParserScriptTest, ::testing::ValuesIn(kScriptCases),
                         [](const auto& anInfo) { return std::string(anInfo.param.Name); });

TEST_F(XmlSeqParserTest, TextAcrossInputBlocksIsOneNode) {
  // Longer than the reader's input blocks, with references on a block boundary.
  std::string text(70000, 'x');
  text.replace(65534, 5, "&amp;");
  Init("<r><t>" + text + "</t><u a=\"" + std::string(70000, 'y') + "\"/></r>");
  TXMLNodeRef node;
  ASSERT_TRUE(FParser.GoToPath("/r/t"));
  ASSERT_TRUE(FParser.ReadNextChildNode(node));
  std::string expected(70000, 'x');
  expected.replace(65534, 5, "&");
  EXPECT_EQ(node->Text(), expected);
  ASSERT_TRUE(FParser.ReadNextChildNode(node));
  EXPECT_EQ(node->GetAttribute("a").size(), 70000u);
}

TEST_F(XmlSeqParserTest, BreakAfterDocumentElementIsTheDefault) {
  Init("<r/><!--after-->");
  EXPECT_EQ(FParser.ReaderSettings().BreakReading, brAfterDocumentElement);
  EXPECT_EQ(RunScript(FParser, {"node", "head"}), "r | F");
}

TEST_F(XmlSeqParserTest, NodeTextAttributesAndSelection) {
  Init("<r><Area a=\"1\">A<x>B<![CDATA[C]]></x>D</Area>"
       "<address><level><region>77</region></level><level><region>50</region></level></address><e/></r>");
  TXMLNodeRef root;
  ASSERT_TRUE(FParser.ReadNextChildNode(root));
  const TXMLNode* area = root->SelectNode("Area");
  ASSERT_TRUE(area);
  EXPECT_EQ(area->Text(), "ABCD");
  EXPECT_EQ(area->GetAttribute("a"), "1");
  EXPECT_EQ(area->GetAttribute("b"), "");
  EXPECT_TRUE(area->HasAttribute("a"));
  EXPECT_FALSE(area->HasAttribute("A"));
  EXPECT_EQ(root->SelectNode(" address / level / region ")->Text(), "77");
  std::vector<const TXMLNode*> nodes;
  ASSERT_TRUE(root->SelectNodes("address/level/region", nodes));
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[1]->Text(), "50");
  EXPECT_FALSE(root->SelectNodes("address/region", nodes));
  EXPECT_TRUE(nodes.empty());
  EXPECT_EQ(root->SelectNode("area"), nullptr);
  EXPECT_EQ(root->SelectNode(""), nullptr);
  EXPECT_EQ(root->SelectNode("e")->Text(), "");
  EXPECT_EQ(root->Text(), "ABCD7750");
  EXPECT_EQ(area->ParentNode(), root.Get());
}

TEST_F(XmlSeqParserTest, ManyDistinctNamesKeepTheirTexts) {
  // Enough names, prefixed and declared ones among them, for the document's name table to grow
  // several times while start tags are reported.
  std::string xml = "<r>";
  for (int i = 0; i < 700; ++i) {
    const std::string n = std::to_string(i);
    xml += "<e" + n + " xmlns:p" + n + "=\"urn:" + n + "\" p" + n + ":a" + n + "=\"" + n + "\"/>";
  }
  Init(xml + "</r>");
  TXMLNodeRef root;
  ASSERT_TRUE(FParser.ReadNextChildNode(root));
  int checked = 0;
  for (const TXMLNode* child : root->ChildNodes()) {
    const std::string n = std::to_string(checked++);
    ASSERT_EQ(child->NodeName(), "e" + n);
    EXPECT_EQ(child->GetAttribute("p" + n + ":a" + n), n);
    EXPECT_EQ(child->GetAttribute("xmlns:p" + n), "urn:" + n);
  }
  EXPECT_EQ(checked, 700);
}

TEST_F(XmlSeqParserTest, HeldNodeSurvivesFurtherReads) {
  Init("<r><a>1</a><b>2</b><c>3</c></r>");
  TXMLNodeRef first, next;
  ASSERT_TRUE(FParser.GoToPath("/r/a"));
  ASSERT_TRUE(FParser.ReadNextChildNode(first));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(FParser.ReadNextChildNode(next));
  EXPECT_EQ(Dump(first), "a{'1'}");
  EXPECT_EQ(Dump(next), "c{'3'}");
}

TEST_F(XmlSeqParserTest, EncodingsDecodeToUtf8) {
  const std::string text = "\xD0\x9F\xD1\x80\xD0\xB8"; // "При" in UTF-8
  struct TCase {
    std::string Xml;
  } cases[] = {
      {"<r a=\"" + text + "\">" + text + "</r>"},
      {"\xEF\xBB\xBF<r a=\"" + text + "\">" + text + "</r>"},
      {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><r a=\"\xCF\xF0\xE8\">\xCF\xF0\xE8</r>"},
  };
  for (const TCase& c : cases) {
    Init(c.Xml);
    TXMLNodeRef node;
    ASSERT_TRUE(FParser.ReadNextChildNode(node)) << c.Xml;
    if (node->NodeType() == ntXMLDeclaration) {
      EXPECT_EQ(node->GetAttribute("encoding"), "windows-1251");
      ASSERT_TRUE(FParser.ReadNextChildNode(node));
    }
    EXPECT_EQ(node->Text(), text) << c.Xml;
    EXPECT_EQ(node->GetAttribute("a"), text) << c.Xml;
  }
}

TEST_F(XmlSeqParserTest, DeclarationAfterByteOrderMark) {
  Init("\xEF\xBB\xBF<?xml version=\"1.0\"?><r/>");
  EXPECT_EQ(RunScript(FParser, {"head", "head"}), "?xml[version=1.0] | r");
}

// A byte-order mark tells the encoding the bytes are in; a declaration that names another one (as an
// editor leaves it when it saves a file with a mark) does not change how they are read. A declared
// encoding the reader does not know is refused with a mark as without one. The documents span several
// input blocks, so that a decoder switched after the first block would misread the rest.
TEST_F(XmlSeqParserTest, AByteOrderMarkDecidesTheEncodingOverTheDeclaration) {
  const std::string zone = "\xD0\xB7\xD0\xBE\xD0\xBD\xD0\xB0"; // "зона" in UTF-8
  constexpr int kItems = 6000;
  const struct {
    const char* Mark;      // the encoding of the mark and the bytes; "": no mark, the declared encoding
    const char* Declared;  // "": no declaration of an encoding
    const char* ReadIn;    // SourceEncoding once read; nil: the document is refused
  } cases[] = {
      {"", "", ""},
      {"", "UTF-8", "UTF-8"},
      {"", "windows-1251", "windows-1251"},
      {"", "X-UNKNOWN", nullptr},
      {"UTF-8", "", "UTF-8"},
      {"UTF-8", "utf-8", "UTF-8"},
      {"UTF-8", "windows-1251", "UTF-8"},
      {"UTF-8", "KOI8-R", "UTF-8"},
      {"UTF-8", "UTF-16", "UTF-8"},
      {"UTF-8", "X-UNKNOWN", nullptr},
      {"UTF-16LE", "UTF-16", "UTF-16LE"},
      {"UTF-16LE", "windows-1251", "UTF-16LE"},
      {"UTF-16LE", "UTF-8", "UTF-16LE"},
      {"UTF-16LE", "X-UNKNOWN", nullptr},
      {"UTF-16BE", "UTF-16", "UTF-16BE"},
      {"UTF-16BE", "windows-1251", "UTF-16BE"},
      {"UTF-16BE", "X-UNKNOWN", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("mark ") + c.Mark + ", declared " + c.Declared);
    const std::string declared = c.Declared;
    std::string xml = "<?xml version=\"1.0\"" + (declared.empty() ? "" : " encoding=\"" + declared + "\"") + "?>\n<r>\n";
    for (int i = 0; i < kItems; ++i) xml += "<z a=\"" + zone + "\">" + zone + "</z>\n";
    xml += "</r>\n";
    const std::string mark = c.Mark;
    const std::string written = mark.empty() ? declared : mark;
    const int codePage = written.empty() || written == "X-UNKNOWN" ? CP_UTF8 : CodePageFromName(written);
    const std::string marks = mark == "UTF-8"      ? "\xEF\xBB\xBF"
                              : mark == "UTF-16LE" ? "\xFF\xFE"
                              : mark == "UTF-16BE" ? "\xFE\xFF"
                                                   : "";
    Init(marks + FromUtf8(xml, codePage));
    int read = 0;
    try {
      TXMLNodeRef node;
      ASSERT_TRUE(FParser.GoToPath("/r"));
      ASSERT_TRUE(FParser.ReadNextChildElementHeader(node));
      while (FParser.ReadNextChildNode(node)) {
        EXPECT_EQ(node->Text(), zone);
        EXPECT_EQ(node->GetAttribute("a"), zone);
        if (node->Text() != zone) break;
        ++read;
      }
      ASSERT_TRUE(c.ReadIn) << "read";
      EXPECT_EQ(read, kItems);
      EXPECT_EQ(FParser.SourceEncoding(), c.ReadIn);
    } catch (const EXmlParseError& e) {
      EXPECT_FALSE(c.ReadIn) << e.Message();
      EXPECT_NE(e.Message().find("кодировка документа " + declared + " не поддерживается"), std::string::npos)
          << e.Message();
    }
  }
}

TEST_F(XmlSeqParserTest, MalformedRaisesWithPosition) {
  Init("<r>\n  <a>\n  </b>\n</r>");
  testing::internal::CaptureStderr();
  TXMLNodeRef node;
  try {
    FParser.ReadNextChildNode(node);
    FAIL() << "no error";
  } catch (const EXmlParseError& e) {
    EXPECT_EQ(e.Line(), 3);
    EXPECT_GT(e.Column(), 0);
    EXPECT_NE(e.Message().find("строка 3"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(FParser.ReadNextChildNode(node));
}

// The parser's common failures are told in Russian, with the names and the line its own text gives; one
// of no common kind keeps the parser's text after a Russian sentence.
TEST_F(XmlSeqParserTest, ParserFailuresAreToldInRussian) {
  const struct {
    const char* Xml;
    const char* Said;
  } cases[] = {
      {"<r>\n<a/>", "строка 2, столбец 5: документ оборван или после корневого элемента есть лишнее"},
      {"<r>\n<a>\n</b></r>", "строка 3, столбец 5: закрывающий тег </b> не соответствует открывающему <a> из строки 2"},
      {"<r><a x=\"1\" x=\"2\"/></r>", "строка 1, столбец 18: атрибут x указан дважды"},
      {"<r xmlns:p=\"urn:p\"><a p:x=\"1\" p:x=\"2\"/></r>", "строка 1, столбец 38: атрибут p:x указан дважды"},
      {"<r><a x/></r>", "строка 1, столбец 8: у атрибута x нет значения"},
      {"<r><a x=1/></r>", "строка 1, столбец 9: значение атрибута не заключено в кавычки"},
      {"<?xml version=\"1.0\" encoding=\"x-unknown\"?><r/>",
       "строка 1, столбец 41: кодировка документа x-unknown не поддерживается"},
      {"<?xml version=\"1.0\" standalone=\"maybe\"?><r/>",
       "строка 1, столбец 33: документ XML составлен неправильно (standalone accepts only 'yes' or 'no')"},
  };
  for (const auto& c : cases) {
    Init(c.Xml);
    TXMLNodeRef node;
    try {
      while (FParser.ReadNextChildNode(node)) {
      }
      ADD_FAILURE() << "no error: " << c.Xml;
    } catch (const EXmlParseError& e) {
      EXPECT_EQ(e.Message(), std::string("Ошибка XML, ") + c.Said) << c.Xml;
    }
  }
}

TEST_F(XmlSeqParserTest, ProbeModeAnswersFalseAndKeepsError) {
  // libxml2 parses a little ahead of the reader: the padding keeps the error beyond that.
  std::string padding;
  for (int i = 0; i < 5000; ++i) padding += "<p/>";
  struct TCase {
    std::string Xml;
    std::vector<std::string> Script;
    const char* Expected;
  } cases[] = {
      {"<r><a>1</a><b>", {"/r/a", "node", "node"}, "T | a{'1'} | F"},
      {"<r><a>1</a></x>", {"/r/b"}, "F"},
      {"<r><a>1</a>" + padding + "</x>", {"/r/a", "node", "/r/b"}, "T | a{'1'} | F"},
  };
  for (const TCase& c : cases) {
    Init(c.Xml);
    FParser.ReaderSettings().RaiseParseErrors = false;
    testing::internal::CaptureStderr();
    std::string result = RunScript(FParser, c.Script);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(result, c.Expected) << c.Xml;
    // Every read after the error answers False.
    EXPECT_EQ(RunScript(FParser, {"head", "node", "/r"}), "F | F | F");
    EXPECT_TRUE(FParser.LastError().Occurred) << c.Xml;
    EXPECT_GT(FParser.LastError().Line, 0) << c.Xml;
  }
}

TEST_F(XmlSeqParserTest, TruncatedSubTreeRaises) {
  Init("<r><p><q>1</q>");
  TXMLNodeRef node;
  ASSERT_TRUE(FParser.GoToPath("/r/p"));
  EXPECT_THROW(FParser.ReadNextChildNode(node), EXmlParseError);
}

TEST_F(XmlSeqParserTest, EntityDeclarationsAreRefused) {
  const char* cases[] = {
      "<!DOCTYPE r [<!ENTITY e \"value\">]><r>&e;</r>",
      "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><r>&e;</r>",
      "<!DOCTYPE r [<!ENTITY % p \"x\">]><r/>",
  };
  for (const char* xml : cases) {
    Init(xml);
    TXMLNodeRef node;
    EXPECT_THROW(FParser.ReadNextChildNode(node), EXmlParseError) << xml;
  }
  Init("<!DOCTYPE r SYSTEM \"r.dtd\"><r>&undeclared;</r>");
  TXMLNodeRef node;
  EXPECT_THROW(FParser.ReadNextChildNode(node), EXmlParseError);
  Init("<!DOCTYPE r><r>x</r>");
  ASSERT_TRUE(FParser.ReadNextChildNode(node));
  EXPECT_EQ(Dump(node), "r{'x'}");
}

TEST_F(XmlSeqParserTest, InitRestartsAtTheBeginning) {
  Init("<r><a>1</a></r>");
  FStream->SetPosition(5);
  FParser.InitStream(*FStream);
  EXPECT_EQ(RunScript(FParser, {"/r/a", "node"}), "T | a{'1'}");
  FParser.InitStream(*FStream);
  EXPECT_EQ(RunScript(FParser, {"/r/a", "node"}), "T | a{'1'}");
}

TEST_F(XmlSeqParserTest, InitFileReadsAndNamesMissingFiles) {
  std::filesystem::path dir = std::filesystem::path(QEL_TEST_BINARY_DIR) / "xml";
  std::filesystem::create_directories(dir);
  std::string name = (dir / "plan.xml").string();
  {
    std::ofstream file(name, std::ios::binary);
    file << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<KPT><Name>\xCA\xCF\xD2</Name></KPT>";
  }
  FParser.InitFile(name);
  EXPECT_EQ(RunScript(FParser, {"/KPT/Name", "node"}), "T | Name{'\xD0\x9A\xD0\x9F\xD0\xA2'}");
  FParser.InitFile(name);
  EXPECT_EQ(RunScript(FParser, {"head", "elem"}), "?xml[version=1.0,encoding=windows-1251] | KPT+");

  std::string missing = (dir / "missing.xml").string();
  try {
    FParser.InitFile(missing);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
  }

  std::ofstream(name, std::ios::binary) << "<KPT>\n<a></b></KPT>";
  FParser.InitFile(name);
  TXMLNodeRef node;
  try {
    FParser.ReadNextChildNode(node);
    FAIL() << "no error";
  } catch (const EXmlParseError& e) {
    EXPECT_NE(e.Message().find(name), std::string::npos) << e.Message();
    EXPECT_EQ(e.Line(), 2);
  }
}

// A stream whose reads fail after some bytes.
class TFailingStream : public TMemoryStream {
public:
  using TMemoryStream::TMemoryStream;
  int64_t Read(void* aBuffer, int64_t aCount) override {
    if (Position() > 0) throw EReadError("Stream read error");
    return TMemoryStream::Read(aBuffer, std::min<int64_t>(aCount, 10));
  }
};

// A document in anEncoding whose last element's attribute holds 0x98 (no character in windows-1251, no
// valid UTF-8) at column 11 of line aPaddingLines + 3; aWord is a word in that encoding.
std::string BadByteDocument(const std::string& anEncoding, const std::string& aWord, int aPaddingLines) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"" + anEncoding + "\"?>\n<r>\n";
  for (int i = 0; i < aPaddingLines; ++i) xml += "  <p n=\"" + aWord + "\"/>\n";
  return xml + "  <p n=\"ab\x98" "cd\"/>\n</r>\n";
}

TEST_F(XmlSeqParserTest, UndecodableBytesRaiseWithPositionAndBytesAndPrintNothing) {
  struct TCase {
    const char* Encoding;
    std::string Word;
    int Padding;  // 0: inside the first block libxml2 converts; 2000: far beyond it
  } cases[] = {
      {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", 0},
      {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", 2000},
      {"UTF-8", "\xD0\x9F\xD1\x80\xD0\xB8", 0},
      {"UTF-8", "\xD0\x9F\xD1\x80\xD0\xB8", 2000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Encoding) + " " + std::to_string(c.Padding));
    for (bool raise : {true, false}) {
      Init(BadByteDocument(c.Encoding, c.Word, c.Padding));
      FParser.ReaderSettings().RaiseParseErrors = raise;
      testing::internal::CaptureStderr();
      std::string message = "no error";
      TXMLNodeRef node;
      try {
        while (FParser.GoToPath("/r/p") && FParser.ReadNextChildElementHeader(node)) {
        }
      } catch (const EXmlParseError& e) {
        message = e.Message();
        EXPECT_EQ(e.Line(), c.Padding + 3);
        EXPECT_EQ(e.Column(), 11);
      }
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      ASSERT_TRUE(FParser.LastError().Occurred);
      EXPECT_EQ(FParser.LastError().Line, c.Padding + 3);
      EXPECT_EQ(FParser.LastError().Column, 11);
      EXPECT_NE(FParser.LastError().Message.find("0x98"), std::string::npos) << FParser.LastError().Message;
      if (raise) {
        EXPECT_NE(message.find("строка " + std::to_string(c.Padding + 3) + ", столбец 11"), std::string::npos)
            << message;
        EXPECT_NE(message.find("0x98"), std::string::npos) << message;
      }
    }
  }
}

TEST_F(XmlSeqParserTest, StreamErrorsPassThrough) {
  std::string xml = "<r>" + std::string(100, 'x') + "</r>";
  TFailingStream stream(std::vector<uint8_t>(xml.begin(), xml.end()));
  FParser.ReaderSettings().RaiseParseErrors = false;
  FParser.InitStream(stream);
  TXMLNodeRef node;
  EXPECT_THROW(FParser.ReadNextChildNode(node), EReadError);
}

} // namespace

namespace {

// ASCII text as UTF-16LE with a byte-order mark.
std::string Utf16(const std::string& anAscii) {
  std::string bytes = "\xFF\xFE";
  for (char c : anAscii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

} // namespace

TEST_F(XmlSeqParserTest, DeepOrWideElementsFailWithTheirPosition) {
  std::string markup = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!-- a='1' <x y='2'> --><!ELEMENT r ANY>]>\n<r>";
  for (int i = 0; i < 300; ++i) markup += "<!-- <a b=1> --><![CDATA[<a b=1>]]><?pi <a b=1>?><a/>";
  std::string sections;
  for (int i = 0; i < 300; ++i) sections += "<a b=1>";
  struct TCase {
    const char* Name;
    std::string Xml;
    std::string Expected;  // the document element's text, or line:column and message of the error
  } cases[] = {
      {"256 levels", "<r>" + Nested(255) + "</r>", "x"},
      {"257 levels", "<r>\n" + Nested(256) + "</r>", "2:766 Элемент вложен глубже 256 уровней"},
      {"columns count characters", "<r>\n<t>Талмир</t>" + Nested(256) + "</r>",
       "2:779 Элемент вложен глубже 256 уровней"},
      {"256 attributes", "<r" + Attributes(256) + ">x</r>", "x"},
      {"257 attributes", "<r>\n  <a" + Attributes(257) + "/></r>", "2:3 У элемента больше 256 атрибутов"},
      {"markup in values, comments, sections and instructions",
       markup + "Талмир<v" + Attributes(256, "=> a='1'") + "/>" + Nested(255) + "</r>", sections + "Талмирx"},
      {"UTF-16", Utf16("<r>\n<a" + Attributes(257) + "/></r>"), "2:1 У элемента больше 256 атрибутов"},
  };
  for (const TCase& c : cases) {
    Init(c.Xml);
    std::string result;
    TXMLNodeRef node;
    try {
      while (FParser.ReadNextChildNode(node) && node->NodeType() != ntElement) {
      }
      result = node ? node->Text() : "F";
    } catch (const EXmlParseError& e) {
      result = std::to_string(e.Line()) + ":" + std::to_string(e.Column()) + " " +
               e.Message().substr(e.Message().find(": ") + 2);
    }
    EXPECT_EQ(result, c.Expected) << c.Name;
  }
}

// Elements passed over unread are held to the limits too, and a refusal names its tag's position.
TEST_F(XmlSeqParserTest, ElementsPassedOverAreHeldToTheLimits) {
  struct TCase {
    const char* Name;
    std::string Xml;
    std::string Expected;  // the text of "b", or line:column and message of the error
  } cases[] = {
      {"within the limits", "<r><s>\n" + Nested(254) + "<a" + Attributes(256) + "/></s><b>x</b></r>", "x"},
      {"too deep", "<r><s>\n" + Nested(255) + "</s><b>x</b></r>", "2:763 Элемент вложен глубже 256 уровней"},
      {"too many attributes", "<r><s>\n <a" + Attributes(257) + "/></s><b>x</b></r>",
       "2:2 У элемента больше 256 атрибутов"},
  };
  for (const TCase& c : cases) {
    Init(c.Xml);
    std::string result;
    try {
      TXMLNodeRef node;
      result = FParser.GoToPath("/r/b") && FParser.ReadNextChildNode(node) ? node->Text() : "F";
    } catch (const EXmlParseError& e) {
      result = std::to_string(e.Line()) + ":" + std::to_string(e.Column()) + " " +
               e.Message().substr(e.Message().find(": ") + 2);
    }
    EXPECT_EQ(result, c.Expected) << c.Name;
  }
}

TEST_F(XmlSeqParserTest, ElementBeyondALimitEndsTheDocumentWhereItStands) {
  // The refused start tag spans input blocks; what precedes it is read.
  const std::string xml = "<r><a>1</a><b" + Attributes(20000) + "/><c/></r>";
  Init(xml);
  EXPECT_EQ(RunScript(FParser, {"/r/a", "node"}), "T | a{'1'}");
  TXMLNodeRef node;
  EXPECT_THROW(FParser.ReadNextChildNode(node), EXmlParseError);

  Init(xml);
  FParser.ReaderSettings().RaiseParseErrors = false;
  EXPECT_EQ(RunScript(FParser, {"/r/a", "node", "node", "/r/c"}), "T | a{'1'} | F | F");
  EXPECT_EQ(FParser.LastError().Line, 1);
  EXPECT_EQ(FParser.LastError().Column, 12);
  EXPECT_EQ(FParser.LastError().Message, "У элемента больше 256 атрибутов");

  // A tag that begins in one input block and breaks the limit in the next, after CR LF line ends and
  // Cyrillic text.
  std::string lines = "<r>\r\n";
  for (int i = 0; i < 3120; ++i) lines += "<p>Талмир</p>\r\n";
  ASSERT_LT(lines.size(), 64u * 1024);
  FParser.ReaderSettings().RaiseParseErrors = true;
  Init(lines + "  <b" + Attributes(20000) + "/></r>");
  try {
    FParser.ReadNextChildNode(node);
    FAIL() << "no error";
  } catch (const EXmlParseError& e) {
    EXPECT_EQ(e.Line(), 3122);
    EXPECT_EQ(e.Column(), 3);
  }
}

namespace {

// Packs <p v="D"/> inside an <r> as the one byte D when D is a digit; counts the sub-trees begun.
class TDigitPacker : public TXMLPacker {
public:
  TDigitPacker() : TXMLPacker(1) {}
  void Prepare() override { ++Prepared; }
  bool Offered(std::string_view aParent, std::string_view aName) const override {
    return aParent == "r" && aName == "p";
  }
  bool Pack(const TXMLNode& anElement, void* aRecord) noexcept override {
    const TXMLAttribute* value = anElement.FindAttribute("v");
    if (!value || value->Value.size() != 1 || value->Value[0] < '0' || value->Value[0] > '9') return false;
    *static_cast<char*>(aRecord) = value->Value[0];
    return true;
  }
  int Prepared = 0;
};

} // namespace

// Elements the packer takes become runs of records in their place; the rest of the tree, elements it
// refuses or is not offered included, is built as without it.
TEST_F(XmlSeqParserTest, PackerTurnsElementsIntoRecords) {
  const struct {
    const char* Name;
    const char* Xml;
    std::vector<std::string> Script;
    const char* Expected;
  } cases[] = {
      {"runs around other nodes",
       "<d><r><p v='1'/><p v='2'/>t<q k='kept'>x</q><p v='3'>in<s/></p></r></d>",
       {"/d", "elem", "node"},
       "T | d+ | r{#12,'t',q[k=kept]{'x'},#3}"},
      {"refused elements stay",
       "<d><r><p v='1'/><p v='x'/><p/><p v='2'/></r></d>",
       {"/d", "elem", "node"},
       "T | d+ | r{#1,p[v=x],p,#2}"},
      {"other parents and names",
       "<d><a><p v='1'/></a><r><b v='1'/></r></d>",
       {"node"},
       "d{a{p[v=1]},r{b[v=1]}}"},
      {"nested runs",
       "<d><r><r><p v='1'/></r><p v='2'/></r></d>",
       {"/d", "elem", "node"},
       "T | d+ | r{r{#1},#2}"},
      // Not offered while one offered is open: the outer one is packed with all it holds.
      {"offered inside offered",
       "<d><r><p v='1'><r><p v='2'/></r></p><p v='3'/></r></d>",
       {"/d", "elem", "node"},
       "T | d+ | r{#13}"},
      {"the sub-tree's own element",
       "<r><p v='1'/><p v='2'/></r>",
       {"/r", "elem", "node", "node", "node"},
       "T | r+ | p[v=1] | p[v=2] | F"},
  };
  for (const auto& c : cases) {
    Init(c.Xml);
    auto packer = std::make_shared<TDigitPacker>();
    FParser.ReaderSettings().Packer = packer;
    EXPECT_EQ(RunScript(FParser, c.Script), c.Expected) << c.Name;
  }
  // Prepared as each sub-tree with content begins.
  Init("<d><r><p v='1'/></r><r/><r><p v='2'/></r></d>");
  auto packer = std::make_shared<TDigitPacker>();
  FParser.ReaderSettings().Packer = packer;
  EXPECT_EQ(RunScript(FParser, {"/d", "elem", "node", "node", "node"}), "T | d+ | r{#1} | r | r{#2}");
  EXPECT_EQ(packer->Prepared, 2);
}

// A packed element's nodes, attributes and texts are given back as it is packed: a run of twice the
// elements costs no more allocations than the growth of its records, and a held tree keeps its runs.
TEST_F(XmlSeqParserTest, PackedElementsLeaveNoStorage) {
  const auto document = [](int aCount) {
    std::string xml = "<r>";
    for (int i = 0; i < aCount; ++i)
      xml += "<p v=\"" + std::to_string(i % 10) + "\" w=\"" + std::string(40, 'w') + "\"><q>text</q></p>";
    return xml + "</r>";
  };
  const auto allocations = [&](int aCount, TXMLNodeRef& aNode) {
    Init(document(aCount));
    FParser.ReaderSettings().Packer = std::make_shared<TDigitPacker>();
    const long before = AllocationCount();
    EXPECT_TRUE(FParser.ReadNextChildNode(aNode));
    return AllocationCount() - before;
  };
  TXMLNodeRef small, large;
  const long smallCount = allocations(20000, small);
  const long largeCount = allocations(40000, large);
  EXPECT_LE(largeCount - smallCount, 3);
  ASSERT_EQ(large->FirstChild()->NextSibling(), nullptr);
  const std::string_view records = large->FirstChild()->NodeValue();
  ASSERT_EQ(records.size(), 40000u);
  EXPECT_EQ(records.substr(0, 12), "012345678901");
  EXPECT_EQ(small->FirstChild()->NodeValue().size(), 20000u);
}

namespace {

// "<r><a>" whose first child ends past the reader's first input block, then aCount children of
// distinct names; aMore follows them inside "a". Queueing those children would make their names.
std::string ChildrenPastTheFirstBlock(int aCount, const std::string& aMore = std::string()) {
  std::string xml = "<r><s>t</s><a><f>";
  for (int i = 0; i < 18000; ++i) xml += "<h/>";
  xml += "</f>";
  for (int i = 0; i < aCount; ++i) xml += "<x" + std::to_string(i) + "/>";
  return xml + aMore + "</a><b>after</b></r>";
}

} // namespace

// What is left of an element is passed over unqueued, also when the queue ends inside one of its
// children.
TEST_F(XmlSeqParserTest, LeavingAnElementQueuesNothingOfIt) {
  Init(ChildrenPastTheFirstBlock(3000));
  ASSERT_EQ(RunScript(FParser, {"/r/a", "elem"}), "T | a+");
  const long before = AllocationCount();
  EXPECT_TRUE(FParser.GoToPath(".."));
  EXPECT_EQ(AllocationCount() - before, 0);
  EXPECT_EQ(RunScript(FParser, {"node", "node"}), "b{'after'} | F");
}

// Passing over many child nodes at once takes what as many single passes take, whatever kinds of node
// they are and wherever the input blocks end; elements in a row are counted off unqueued.
TEST_F(XmlSeqParserTest, PassingOverChildNodesCountsAsSinglePasses) {
  const std::string mixed = "\n <y>1</y>text<!--c--><![CDATA[d]]><?pi x?><z><w/></z>\n <v/><u>2</u>";
  const std::string xml = ChildrenPastTheFirstBlock(3000, mixed);
  const auto script = [](int aPassed) {
    return std::string("T | a+ | ") + std::to_string(aPassed);
  };
  for (int count : {0, 1, 2, 1500, 3000, 3001, 3002, 3003, 3004, 3006, 3007, 3008, 3009, 3020}) {
    // Single passes, then the next node.
    Init(xml);
    ASSERT_EQ(RunScript(FParser, {"/r/a", "elem"}), "T | a+");
    int single = 0;
    while (single < count && FParser.PassOverNextChildNode()) ++single;
    const std::string expected = script(single) + " | " + RunScript(FParser, {"node", "node", "node"});

    Init(xml);
    ASSERT_EQ(RunScript(FParser, {"/r/a", "elem"}), "T | a+");
    const int passed = FParser.PassOverChildNodes(count);
    EXPECT_EQ(script(passed) + " | " + RunScript(FParser, {"node", "node", "node"}), expected) << count;
  }

  Init(xml);
  ASSERT_EQ(RunScript(FParser, {"/r/a", "elem"}), "T | a+");
  const long before = AllocationCount();
  EXPECT_EQ(FParser.PassOverChildNodes(3001), 3001);
  EXPECT_EQ(AllocationCount() - before, 0);
  EXPECT_EQ(RunScript(FParser, {"node"}), "y{'1'}");
}

// A text or CDATA section longer than a node may hold is refused where it stands, whether the reader
// builds its node or passes over it.
TEST_F(XmlSeqParserTest, HugeTextIsRefusedAlsoWhenPassedOver) {
  for (const bool cdata : {false, true}) {
    SCOPED_TRACE(cdata ? "CDATA" : "text");
    std::string xml = "<r><a><f>";
    for (int i = 0; i < 18000; ++i) xml += "<h/>";
    const std::string text = std::string(10000100, 'x');
    xml += "</f>\n<y>" + (cdata ? "<![CDATA[" + text + "]]>" : text) + "</y></a><b/></r>";
    const auto error = [&](const std::function<void()>& aRead) {
      Init(xml);
      EXPECT_EQ(RunScript(FParser, {"/r/a", "elem"}), "T | a+");
      try {
        aRead();
      } catch (const EXmlParseError& e) {
        return std::to_string(e.Line()) + ":" + std::to_string(e.Column()) + " " +
               e.Message().substr(e.Message().find(": ") + 2);
      }
      return std::string("no error");
    };
    TXMLNodeRef node;
    const std::string built = error([&] { FParser.PassOverNextChildNode() && FParser.ReadNextChildNode(node); });
    EXPECT_EQ(built.substr(built.find(' ') + 1), "Текст длиннее 10000000 байт");
    EXPECT_EQ(error([&] { FParser.GoToPath(".."); }), built);
    EXPECT_EQ(error([&] { FParser.PassOverChildNodes(2); }), built);
  }
}

namespace {

// A section of anItems items of every kind of content, spread over many input blocks, in UTF-8 or
// windows-1251, with line feeds or CR LF; a few items are followed by a text or comment among them.
// aBroken: the item of that number holds a mismatched end tag.
std::string ItemsToSkim(int anItems, bool aCrLf, bool aCp1251, int aBroken = -1) {
  const std::string nl = aCrLf ? "\r\n" : "\n";
  const std::string name = aCp1251 ? "\xC8\xEC\xFF" : "\xD0\x98\xD0\xBC\xD1\x8F";
  std::string xml = std::string("<?xml version=\"1.0\" encoding=\"") + (aCp1251 ? "windows-1251" : "UTF-8") +
                    "\"?>" + nl + "<r>" + nl + "<a>" + nl;
  for (int i = 0; i < anItems; ++i) {
    const std::string n = std::to_string(i);
    xml += "<item n=\"" + n + "\" note=\"a > b &amp; 'q' " + name + "\">" + nl + "  <name>" + name + " " + n +
           "</name>" + nl + "  <geo kind='x\"y>'>";
    for (int p = 0; p < i % 5; ++p)
      xml += nl + "    <pt x=\"" + std::to_string(p) + "\" y=\"" + n + "\"/>";
    xml += nl + "  </geo>" + nl;
    if (i % 7 == 0) xml += "  <!-- <not/> an element > -->" + nl;
    if (i % 11 == 0) xml += "  <data><![CDATA[<raw> & ]]]]></data>" + nl;
    if (i % 13 == 0) xml += "  <?proc a > b?>" + nl;
    if (i == aBroken) xml += "  <bad>x</bda>" + nl;
    xml += "  <one>" + n + "</one><two/>" + nl + "</item>" + nl;
    // Some lines hold two items.
    if (i % 3 == 0) xml += "<extra n=\"" + n + "\"/><extra n=\"" + n + ".2\"/>" + nl;
    if (i % 997 == 500) xml += "text among the items" + nl;
    if (i % 1009 == 40) xml += "<!-- among the items -->" + nl;
    if (i % 83 == 30) xml += nl + nl + "  " + nl;
  }
  return xml + "</a>" + nl + "<b>after</b>" + nl + "</r>" + nl;
}

// A section of two items a line, so that a pass may end between the two.
std::string PairsToSkim(int aLines) {
  std::string xml = "<r>\n<a>\n";
  for (int i = 0; i < aLines; ++i) {
    const std::string n = std::to_string(i);
    xml += "<item n=\"" + n + "\" note=\"\xD0\x98\xD0\xBC\xD1\x8F" + std::string(400, '.') +
           "\"/><item n=\"" + n + ".2\"><x>" + n + "</x></item>\n";
  }
  return xml + "</a>\n<b>after</b>\n</r>\n";
}

// Dump of a sub-tree with where each element's start tag was read.
std::string DumpPlaced(const TXMLNode* aNode) {
  std::string out = Dump(aNode);
  for (const TXMLNode* node = aNode; node; node = node->FirstChild())
    out += " @" + std::to_string(node->Line()) + ":" + std::to_string(node->Column());
  return out;
}

// Reads aXml as an item reader of a plan reads its section: passes over some items and reads others,
// in a pattern that stops the passes at every kind of place, and goes into items and leaves them from
// inside their children; then leaves the section and reads what follows. What it read, or the error
// with its place.
std::string ReadAsALane(TXMLSeqParser& aParser, TStream& aStream, bool aSkim, int64_t& aSkimmed) {
  aParser.ReaderSettings().SkimPassedOver = aSkim;
  aParser.InitStream(aStream);
  std::string out;
  TXMLNodeRef node;
  try {
    out = RunScript(aParser, {"/r/a", "elem"});
    static const int kPasses[] = {700, 1, 31, 2, 250, 3, 999, 60};
    for (int step = 0;; ++step) {
      const int count = kPasses[step % std::size(kPasses)];
      const int passed = aParser.PassOverChildNodes(count);
      out += " | " + std::to_string(passed);
      if (passed < count) break;
      if (step % 3 == 2) {
        // Into an item and one of its children, then out of both.
        bool open = false;
        while (!open && aParser.ReadNextChildElementHeader(node, open))
          out += " | " + Dump(node.Get());
        out += " | " + RunScript(aParser, {"elem", "..", ".."});
        continue;
      }
      for (int i = 0; i < 1 + step % 4; ++i) {
        if (!aParser.ReadNextChildNode(node)) break;
        out += " | " + DumpPlaced(node.Get());
      }
    }
    out += " | " + RunScript(aParser, {"elem", "node", "node"});
  } catch (const EXmlParseError& e) {
    out += " | " + std::to_string(e.Line()) + ":" + std::to_string(e.Column()) + " " + e.Message();
  }
  aSkimmed = aParser.SkimmedBytes();
  return out;
}

} // namespace

// A reader that skims what it passes over reads the same nodes at the same places as one that parses
// everything, and raises an error after a skimmed stretch at the same place; input in windows-1251 is
// parsed whole.
TEST_F(XmlSeqParserTest, SkimmingWhatIsPassedOverReadsWhatParsingReads) {
  const auto compare = [](const std::string& aXml, bool aSkimmable) {
    TMemoryStream stream(std::vector<uint8_t>(aXml.begin(), aXml.end()));
    int64_t parsedSkimmed = 0, skimmed = 0;
    TXMLSeqParser parsing, skimming;
    const std::string expected = ReadAsALane(parsing, stream, false, parsedSkimmed);
    const std::string read = ReadAsALane(skimming, stream, true, skimmed);
    if (read != expected) {
      const size_t at =
          std::mismatch(read.begin(), read.end(), expected.begin(), expected.end()).first - read.begin();
      ADD_FAILURE() << "from " << at << ":\n"
                    << read.substr(at > 200 ? at - 200 : 0, 500) << "\ninstead of\n"
                    << expected.substr(at > 200 ? at - 200 : 0, 500);
    }
    EXPECT_EQ(parsedSkimmed, 0);
    if (aSkimmable)
      EXPECT_GT(skimmed, static_cast<int64_t>(aXml.size() / 20));
    else
      EXPECT_EQ(skimmed, 0);
    return expected;
  };
  for (const bool crLf : {false, true}) {
    SCOPED_TRACE(crLf ? "CR LF" : "line feeds");
    const std::string read = compare(ItemsToSkim(4000, crLf, false), true);
    EXPECT_NE(read.find("b+ | 'after' | F"), std::string::npos) << read.substr(read.size() - 300);
    // A fault in the last item read whole.
    size_t last = read.size();
    do
      last = read.rfind("item[n=", last - 1);
    while (last != std::string::npos && read.compare(read.find(']', last), 2, "]{") != 0);
    ASSERT_NE(last, std::string::npos);
    const int item = std::stoi(read.substr(last + 7));
    ASSERT_GT(item, 2000);
    const std::string failed = compare(ItemsToSkim(4000, crLf, false, item), true);
    EXPECT_NE(failed.find("закрывающий тег </bda> не соответствует открывающему <bad> из строки"), std::string::npos)
        << failed.substr(failed.size() - 300);
  }
  compare(PairsToSkim(8000), true);
  compare(ItemsToSkim(4000, false, true), false);
}

// What is skimmed is not checked: a fault there is left to the reader that parses it.
TEST_F(XmlSeqParserTest, AFaultInWhatIsSkimmedIsLeftToTheReaderThatParsesIt) {
  const std::string xml = ItemsToSkim(4000, false, false, 2500);
  TMemoryStream stream(std::vector<uint8_t>(xml.begin(), xml.end()));
  const auto leave = [&](bool aSkim) {
    FParser.ReaderSettings().SkimPassedOver = aSkim;
    FParser.InitStream(stream);
    try {
      return RunScript(FParser, {"/r/a", "elem", "..", "node"});
    } catch (const EXmlParseError& e) {
      return std::to_string(e.Line()) + ":" + std::to_string(e.Column());
    }
  };
  EXPECT_EQ(leave(false), "21717:15");
  EXPECT_EQ(leave(true), "T | a+ | T | b{'after'}");
}
