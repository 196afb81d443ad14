/*
 * Tests the element-handle XML document. It saves in windows-1251 by default or in a named
 * encoding, and it loads from strings, bytes, streams and files, taking the encoding from a
 * byte-order mark, the declaration or a forced name. A failed load raises an error carrying a line
 * and a character column, prints nothing and keeps the document that was loaded before. The tests
 * also cover the limits on nesting and attribute count, typed attribute access and its round trip,
 * attribute order, child-element helpers, and handles that keep a document alive.
 */
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <filesystem>
#include <limits>

#include "platform/rtl/Classes.h"
#include "platform/text/CodePages.h"
#include "tests/platform/xml/MarkupLimitDocuments.h"

namespace {

const std::string kCyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"; // "Привет"
// The bytes that kCyrillic is expected to become in a windows-1251 file; tests look for them in
// saved output and load them back as kCyrillic.
const std::string kCyrillic1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";

// Converts between byte vectors and strings byte for byte, with no decoding.
std::string Text(const std::vector<uint8_t>& aBytes) { return std::string(aBytes.begin(), aBytes.end()); }
std::vector<uint8_t> Bytes(const std::string& aText) { return std::vector<uint8_t>(aText.begin(), aText.end()); }

// Runs the action and returns the message of the Exception it raises, or "no error"; exceptions of
// other types pass through.
std::string ErrorOf(const std::function<void()>& anAction) {
  try {
    anAction();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no error";
}

TEST(XmlDocumentTest, SavesWindows1251UnlessAnotherEncodingIsGiven) {
  TXmlDocument doc;
  TXmlElement root = doc.CreateDocumentElement("Configuration");
  root.SetAttr("caption", kCyrillic + " \xE6\x97\xA5 & <\">");  // 日 has no windows-1251 form
  root.AppendElement("Definition").SetText(kCyrillic);

  std::string saved = Text(doc.SaveToBytes());
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>", 0), 0u) << saved;
  // 日 has no windows-1251 form, so it is written as the numeric reference &#26085;, and &, <, "
  // and > in the attribute get entity escapes.
  EXPECT_NE(saved.find("caption=\"" + kCyrillic1251 + " &#26085; &amp; &lt;&quot;&gt;\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("<Definition>" + kCyrillic1251 + "</Definition>"), std::string::npos) << saved;

  TXmlDocument back;
  back.LoadFromBytes(Bytes(saved));
  EXPECT_EQ(back.DocumentElement().GetAttr("caption"), kCyrillic + " \xE6\x97\xA5 & <\">");
  EXPECT_EQ(back.DocumentElement().GetChildText("Definition"), kCyrillic);

  std::string utf8 = Text(doc.SaveToBytes("UTF-8"));
  EXPECT_EQ(utf8.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << utf8;
  EXPECT_NE(utf8.find(kCyrillic), std::string::npos);
  // XML() is the exact UTF-8 save, declaration included.
  EXPECT_EQ(doc.XML(), utf8);
  EXPECT_EQ(ErrorOf([&] { doc.SaveToBytes("no-such-encoding"); }),
            "Неизвестная кодировка \"no-such-encoding\"");

  // A name the encoding cannot hold is refused rather than written as a malformed document.
  root.AppendElement("\xE6\x97\xA5");
  EXPECT_THROW(doc.SaveToBytes(), EXmlError);
  // The refused default save leaves the element in the tree, because the UTF-8 save still writes
  // it.
  EXPECT_NE(Text(doc.SaveToBytes("UTF-8")).find("<\xE6\x97\xA5/>"), std::string::npos);
}

TEST(XmlDocumentTest, LoadsTextBytesAndForcedEncodings) {
  TXmlDocument doc;
  // A string is UTF-8 whatever its declaration says.
  doc.LoadXML("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>" + kCyrillic + "</a>");
  EXPECT_EQ(doc.DocumentElement().Text(), kCyrillic);
  // A UTF-8 byte-order mark at the start of a string is accepted and is not part of any text.
  doc.LoadXML("\xEF\xBB\xBF<a>" + kCyrillic + "</a>");
  EXPECT_EQ(doc.DocumentElement().Text(), kCyrillic);
  // Bytes follow their declaration unless an encoding is forced.
  doc.LoadFromBytes(Bytes("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>" + kCyrillic1251 + "</a>"));
  EXPECT_EQ(doc.DocumentElement().Text(), kCyrillic);
  // The forced windows-1251 wins over the UTF-8 declaration, so the single-byte text decodes
  // correctly.
  doc.LoadFromBytes(Bytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + kCyrillic1251 + "</a>"), "windows-1251");
  EXPECT_EQ(doc.DocumentElement().Text(), kCyrillic);
  // A byte-order mark tells the encoding over a declaration that names another one.
  doc.LoadFromBytes(Bytes("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>" + kCyrillic + "</a>"));
  EXPECT_EQ(doc.DocumentElement().Text(), kCyrillic);
  // UTF-16LE bytes behind the FF FE mark decode by the mark, although the declaration names
  // windows-1251.
  doc.LoadFromBytes(Bytes("\xFF\xFE" + FromUtf8("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>" + kCyrillic +
                                                 "</a>", CP_UTF16LE)));
  EXPECT_EQ(doc.DocumentElement().Text(), kCyrillic);
  TMemoryStream stream(Bytes("<b x=\"1\"/>"));
  stream.SetPosition(3);
  // The load reads the whole stream, whatever its position. From offset 3 the bytes would begin
  // with x="1"/> and hold no element b.
  doc.LoadFromStream(stream);
  EXPECT_EQ(doc.DocumentElement().NodeName(), "b");
}

TEST(XmlDocumentTest, FailedLoadRaisesWithPositionAndKeepsContent) {
  TXmlDocument doc;
  doc.LoadXML("<kept/>");
  // Captured so that the check at the end proves that no failing load writes to stderr.
  testing::internal::CaptureStderr();
  try {
    doc.LoadXML("<a>\n<b></c>\n</a>");
    FAIL() << "no error";
  } catch (const EXmlParseError& e) {
    EXPECT_EQ(e.Line(), 2);
    EXPECT_NE(e.Message().find("строка 2"), std::string::npos) << e.Message();
  }
  // Empty input, an unclosed element and an external entity declaration are each refused as parse
  // errors.
  EXPECT_THROW(doc.LoadXML(""), EXmlParseError);
  EXPECT_THROW(doc.LoadXML("<a><b>"), EXmlParseError);
  EXPECT_THROW(doc.LoadXML("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><a>&e;</a>"), EXmlParseError);
  // An unknown forced encoding raises the broader EXmlError.
  EXPECT_THROW(doc.LoadFromBytes(Bytes("<a/>"), "no-such-encoding"), EXmlError);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // None of the failed loads replaced the document loaded first.
  EXPECT_EQ(doc.DocumentElement().NodeName(), "kept");
  EXPECT_THROW(doc.LoadFromFile("/nonexistent/config.xml"), EFOpenError);
}

TEST(XmlDocumentTest, UndecodableBytesRaiseWithPositionAndBytesAndPrintNothing) {
  // 0x98 is no character in windows-1251 and no valid UTF-8; it stands at line 3, column 8.
  struct TCase {
    std::string Xml;
    const char* ForcedEncoding;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<r>\n<p n=\"\xCF\x98\"/>\n</r>", ""},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n<p n=\"\xD0\x9F\x98\"/>\n</r>", ""},
      {"<?xml version=\"1.0\"?>\n<r>\n<p n=\"\xCF\x98\"/>\n</r>", "windows-1251"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Xml);
    TXmlDocument doc;
    // Loaded first so that each failure can be shown to leave it in place.
    doc.LoadXML("<kept/>");
    testing::internal::CaptureStderr();
    try {
      doc.LoadFromBytes(Bytes(c.Xml), c.ForcedEncoding);
      FAIL() << "no error";
    } catch (const EXmlParseError& e) {
      EXPECT_EQ(e.Line(), 3);
      EXPECT_EQ(e.Column(), 8);
      EXPECT_NE(e.Message().find("строка 3, столбец 8"), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("0x98"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(doc.DocumentElement().NodeName(), "kept");
  }
  // Characters that windows-1251 cannot hold are written as references, silently.
  TXmlDocument doc;
  doc.LoadXML("<r>\xE4\xB8\xAD\xF0\x9F\x98\x80</r>");
  testing::internal::CaptureStderr();
  // At least one reference must appear, and the empty stderr shows that the save printed no
  // warning.
  EXPECT_NE(Text(doc.SaveToBytes()).find("&#"), std::string::npos);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(XmlDocumentTest, DeepOrWideElementsAreRefusedWithTheirPosition) {
  struct TCase {
    std::string Xml;
    const char* Encoding;
    // Nested(255) inside <r> makes 256 levels, which are accepted. In the 257-level case the
    // refused <e> starts at column 4 + 3 × 255 = 769. In the windows-1251 case, "<r>" fills
    // columns 1–3 and the six single-byte characters fill 4–9, so <a starts at column 10.
    const char* Expected;  // the document element's text, or the error
  } cases[] = {
      {"<r>" + Nested(255) + "</r>", "", "x"},
      {"<r>" + Nested(256) + "</r>", "",
       "Ошибка XML, строка 1, столбец 769: Элемент вложен глубже 256 уровней"},
      {"<r" + Attributes(256) + ">x</r>", "", "x"},
      {"<r>\n <a" + Attributes(20000) + "/></r>", "",
       "Ошибка XML, строка 2, столбец 2: У элемента больше 256 атрибутов"},
      {"<r>" + kCyrillic1251 + "<a" + Attributes(257) + "/></r>", "windows-1251",
       "Ошибка XML, строка 1, столбец 10: У элемента больше 256 атрибутов"},
  };
  for (const TCase& c : cases) {
    TXmlDocument doc;
    std::string result = ErrorOf([&] { doc.LoadFromBytes(Bytes(c.Xml), c.Encoding); });
    // On success the document element's text replaces the "no error" marker, so one string
    // compares either outcome.
    if (result == "no error") result = doc.DocumentElement().Text();
    EXPECT_EQ(result, c.Expected) << c.Xml.substr(0, 40);
  }
}

TEST(XmlDocumentTest, TypedAttributes) {
  TXmlDocument doc;
  doc.LoadXML("<a i=\" 42 \" neg=\"-7\" f=\"2.5\" e=\"1e-3\" t=\"True\" one=\"1\" minus=\"-1\" no=\"false\" z=\"0\""
              " bad=\"x1\" comma=\"2,5\" empty=\"\" kind=\"fittobounds\"/>");
  TXmlElement a = doc.DocumentElement();
  // Blanks around an integer value are accepted.
  EXPECT_EQ(a.GetIntAttr("i", 0), 42);
  EXPECT_EQ(a.NeedIntAttr("neg"), -7);
  EXPECT_EQ(a.GetIntAttr("absent", 9), 9);
  EXPECT_DOUBLE_EQ(a.GetFloatAttr("f", 0), 2.5);
  EXPECT_DOUBLE_EQ(a.NeedFloatAttr("e"), 1e-3);
  EXPECT_DOUBLE_EQ(a.GetFloatAttr("absent", -1.5), -1.5);
  // "True", "1" and "-1" read as true; "false" and "0" read as false, overriding the given
  // default.
  for (const char* name : {"t", "one", "minus"}) EXPECT_TRUE(a.NeedBoolAttr(name)) << name;
  for (const char* name : {"no", "z"}) EXPECT_FALSE(a.GetBoolAttr(name, true)) << name;
  EXPECT_TRUE(a.GetBoolAttr("absent", true));
  EXPECT_EQ(a.GetAttr("absent", "dflt"), "dflt");
  // A present but empty attribute returns its empty value, not the default.
  EXPECT_EQ(a.GetAttr("empty", "dflt"), "");

  constexpr std::string_view kinds[] = {"None", "FitToBounds", "Proportional"};
  // The value "fittobounds" matches "FitToBounds" at index 1 despite the letter case.
  EXPECT_EQ(a.NeedEnumAttr("kind", kinds), 1);
  EXPECT_EQ(a.GetEnumAttr("absent", kinds, 2), 2);

  EXPECT_EQ(ErrorOf([&] { a.NeedAttr("ID"); }), "Не задан атрибут \"ID\"");
  EXPECT_EQ(ErrorOf([&] { a.NeedFloatAttr("X"); }), "Не задан атрибут \"X\"");
  EXPECT_EQ(ErrorOf([&] { a.NeedEnumAttr("PaintMethod", kinds); }), "Не найден атрибут \"PaintMethod\"");
  // A default applies only to an absent attribute; a present but malformed value still raises.
  EXPECT_EQ(ErrorOf([&] { a.GetIntAttr("bad", 0); }), "Недопустимое значение атрибута \"bad\": \"x1\"");
  // A comma is not taken as a decimal point, and an empty value is no valid float or bool.
  for (const char* name : {"bad", "comma", "empty"}) {
    EXPECT_THROW(a.GetFloatAttr(name, 0), EXmlError) << name;
    EXPECT_THROW(a.GetBoolAttr(name, false), EXmlError) << name;
  }
  EXPECT_THROW(a.GetIntAttr("f", 0), EXmlError);
  EXPECT_THROW(a.GetEnumAttr("t", kinds, 0), EXmlError);
}

TEST(XmlDocumentTest, TypedAttributesRoundTrip) {
  // Exact equality after the save and load means every value, 1/3 and the largest double among
  // them, is written with enough digits to read back the same double.
  const double values[] = {0.1, 1.0 / 3, -123456.789, 1e-300, 6378137.0, 0.0, std::numeric_limits<double>::max()};
  TXmlDocument doc;
  TXmlElement root = doc.CreateDocumentElement("v");
  for (size_t i = 0; i < std::size(values); ++i) root.AppendElement("d").SetFloatAttr("x", values[i]);
  // Written as -2147483647 - 1 because the literal 2147483648 does not fit in int.
  root.SetIntAttr("n", -2147483647 - 1);
  root.SetBoolAttr("yes", true);
  root.SetBoolAttr("no", false);
  TXmlDocument back;
  back.LoadFromBytes(doc.SaveToBytes());
  std::vector<TXmlElement> items = back.DocumentElement().SelectNodes("d");
  ASSERT_EQ(items.size(), std::size(values));
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].NeedFloatAttr("x"), values[i]) << i;
  EXPECT_EQ(back.DocumentElement().NeedIntAttr("n"), -2147483647 - 1);
  // Bools are written as "1" and "0".
  EXPECT_EQ(back.DocumentElement().GetAttr("yes"), "1");
  EXPECT_EQ(back.DocumentElement().GetAttr("no"), "0");
  // 0.1 is written in its shortest form, not as a 17-digit expansion.
  EXPECT_EQ(doc.DocumentElement().SelectNode("d").GetAttr("x"), "0.1");
}

// Numbers are written in the general float form, with the fewest digits that read back the same value.
TEST(XmlDocumentTest, FloatAttributesInTheGeneralForm) {
  // The exponent uses 'E' and has no '+' sign: 7e-5 takes an exponent while 0.0001 does not, and
  // 100000 stays plain while 1e15 becomes "1E15". -0.0 is written as "0", and infinities and NaN
  // as upper-case words.
  const struct {
    double Value;
    const char* Text;
  } cases[] = {
      {0.0002, "0.0002"},
      {100000, "100000"},
      {7e-5, "7E-5"},
      {0.0001, "0.0001"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789012345.67, "123456789012345.67"},
      {1e15, "1E15"},
      {1.5e300, "1.5E300"},
      {-0.0, "0"},
      {std::nan(""), "NAN"},
      {-HUGE_VAL, "-INF"},
  };
  TXmlElement e = TXmlElement::CreateElement("e");
  for (const auto& c : cases) {
    e.SetFloatAttr("x", c.Value);
    EXPECT_EQ(e.GetAttr("x"), c.Text) << c.Text;
    const double back = e.NeedFloatAttr("x");
    // NaN never equals itself, so it is checked with isnan; -0.0 read back as 0 passes, because
    // -0.0 == 0.0.
    EXPECT_TRUE(back == c.Value || (std::isnan(back) && std::isnan(c.Value))) << c.Text;
  }
}

TEST(XmlDocumentTest, AttributesKeepOrderOnReplace) {
  TXmlDocument doc;
  TXmlElement e = doc.CreateDocumentElement("e");
  e.SetAttr("a", "1");
  e.SetAttr("b", "2");
  e.SetAttr("c", "3");
  // Replacing "a" keeps its first position instead of moving it to the end.
  e.SetAttr("a", "x&y");
  e.RemoveAttr("b");
  // Removing an absent name raises nothing.
  e.RemoveAttr("missing");
  using TPairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(e.Attributes(), (TPairs{{"a", "x&y"}, {"c", "3"}}));
  e.RemoveAllAttrs();
  EXPECT_TRUE(e.Attributes().empty());
  EXPECT_FALSE(e.HasAttr("a"));
}

TEST(XmlDocumentTest, ChildElementsAndTexts) {
  TXmlDocument doc;
  doc.LoadXML("<r><Caption>old</Caption><Keep>k</Keep><T/><T>2</T><x><y>1</y><y>2</y></x>text</r>");
  TXmlElement r = doc.DocumentElement();
  r.SetChildText("Caption", "new");
  // A child element that does not exist is appended after the others, as the names checked below
  // show.
  r.SetChildText("Format", "MSK");
  EXPECT_EQ(r.GetChildText("Caption"), "new");
  EXPECT_EQ(r.GetChildText("Keep"), "k");
  EXPECT_EQ(r.GetChildText("Format"), "MSK");
  EXPECT_EQ(r.GetChildText("Missing", "d"), "d");
  EXPECT_EQ(r.SelectNodes("x/y").size(), 2u);
  EXPECT_EQ(r.SelectNode("x/y").Text(), "1");
  EXPECT_FALSE(r.SelectNode("x/z"));
  EXPECT_EQ(r.SelectNode("x").ParentElement(), r);
  EXPECT_FALSE(r.ParentElement());

  // Every child named T goes, the empty <T/> included.
  r.RemoveChildren("T");
  std::vector<std::string> names;
  for (const TXmlElement& child : r.ChildElements()) names.push_back(child.NodeName());
  EXPECT_EQ(names, (std::vector<std::string>{"Caption", "Keep", "x", "Format"}));
  r.SetText("replaced");
  EXPECT_EQ(r.ChildElements().size(), 4u);
  // The element's own text is replaced and its four children stay. Text() then gives the new text
  // ahead of every child's text, even though the old "text" came last.
  EXPECT_EQ(r.Text(), "replacednewk12MSK");
}

TEST(XmlDocumentTest, FreeElementsMoveIntoDocuments) {
  TXmlElement params = TXmlElement::CreateElement("GeneralizationParameters");
  params.SetAttr("method", "m");
  params.AppendElement("Child").SetText(kCyrillic);
  EXPECT_FALSE(params.ParentElement());

  TXmlElement orphan = TXmlElement::CreateElement("NeverAppended");
  orphan.AppendElement("x");

  TXmlElement kept;
  {
    TXmlDocument doc;
    TXmlElement root = doc.CreateDocumentElement("Configuration");
    // Appending moves the free element under root, keeping its attributes and children.
    root.AppendChild(params);
    EXPECT_EQ(params.ParentElement(), root);
    EXPECT_EQ(params.GetChildText("Child"), kCyrillic);
    std::string xml = doc.XML();
    EXPECT_NE(xml.find("<GeneralizationParameters method=\"m\">"), std::string::npos) << xml;
    kept = root;
    // Appending the root into its own descendant raises an assertion failure.
    EXPECT_THROW(params.AppendChild(kept), EAssertionFailed);
  }
  // The handle keeps the document alive after the document object is gone.
  EXPECT_EQ(kept.SelectNode("GeneralizationParameters").GetAttr("method"), "m");
  // A default-constructed handle refers to no element, so any access asserts.
  EXPECT_THROW(TXmlElement().GetAttr("a"), EAssertionFailed);
}

TEST(XmlDocumentTest, FileRoundTrip) {
  // QEL_TEST_BINARY_DIR is supplied by the build as a writable directory for test output.
  std::filesystem::path dir = std::filesystem::path(QEL_TEST_BINARY_DIR) / "xml";
  std::filesystem::create_directories(dir);
  std::string name = (dir / "config.xml").string();
  TXmlDocument doc;
  doc.CreateDocumentElement("Configuration").SetAttr("caption", kCyrillic);
  doc.SaveToFile(name);
  TMemoryStream raw;
  raw.LoadFromFile(name);
  // The file holds the windows-1251 bytes, which shows that SaveToFile uses the default encoding.
  EXPECT_NE(Text(raw.Bytes()).find(kCyrillic1251), std::string::npos);
  TXmlDocument back;
  back.LoadFromFile(name);
  EXPECT_EQ(back.DocumentElement().GetAttr("caption"), kCyrillic);
  back.Clear();
  // After Clear the document has no document element.
  EXPECT_FALSE(back.DocumentElement());
}

} // namespace
