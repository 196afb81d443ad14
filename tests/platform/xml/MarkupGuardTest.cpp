#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/xml/XmlLibrary.h"

namespace {

using xml_detail::TMarkupGuard;

// What a guard made of a document: refused or not, with the message and the bytes before the refused tag.
struct TVerdict {
  bool Passed = true;
  std::string Message;
  size_t Safe = 0;  // in characters

  bool operator==(const TVerdict&) const = default;
};

void PrintTo(const TVerdict& aVerdict, std::ostream* anOut) {
  *anOut << (aVerdict.Passed ? "passed" : "refused: " + aVerdict.Message) << " after " << aVerdict.Safe;
}

// The guard's verdict on aXml handed over in pieces of aSizes characters. An ASCII document in UTF-8
// takes the fast scan, in UTF-16 the character-wise one; the bytes before the refused tag are counted in
// characters, those of the pieces before the one that broke the limit included.
TVerdict Scan(const std::string& aXml, const std::vector<size_t>& aSizes, bool aUtf16) {
  std::string bytes;
  for (char c : aXml) {
    bytes += c;
    if (aUtf16) bytes += '\0';
  }
  const size_t unit = aUtf16 ? 2 : 1;
  TMarkupGuard guard(bytes, aUtf16 ? "UTF-16LE" : "UTF-8");
  TVerdict verdict;
  size_t at = 0;
  for (size_t size : aSizes) {
    if (at >= bytes.size()) break;
    size = std::min(bytes.size() - at, size * unit);
    size_t safe = 0;
    if (!guard.Scan(std::string_view(bytes).substr(at, size), safe) && verdict.Passed) {
      verdict.Passed = false;
      verdict.Message = guard.Message;
    }
    verdict.Safe += safe / unit;
    at += size;
  }
  return verdict;
}

// Random markup: elements nested up to past the depth limit, start tags with up to past the limit of
// attributes, values in either quote holding markup characters, blanks around '=', text with quotes and
// '>', comments, sections and instructions holding markup.
std::string RandomDocument(std::mt19937& aRandom) {
  auto pick = [&aRandom](int aCount) { return static_cast<int>(aRandom() % static_cast<unsigned>(aCount)); };
  auto filler = [&](std::string_view anAlphabet) {
    std::string text;
    for (int i = pick(6); i > 0; --i) text += anAlphabet[static_cast<size_t>(pick(static_cast<int>(anAlphabet.size())))];
    return text;
  };
  std::string xml;
  int depth = 0;
  // Half the documents go near the depth limit, half have a few start tags near the limit of attributes.
  const int deepest = pick(2) ? 254 + pick(5) : 40;
  const int wide = pick(2) ? 200 : 0;
  for (int step = 0; step < 1500; ++step) {
    switch (pick(9)) {
    case 0:
    case 1:
    case 2: {
      xml += "<e";
      const int attributes = wide && pick(wide) == 0 ? 254 + pick(5) : pick(5);
      for (int a = 0; a < attributes; ++a) {
        const char quote = pick(2) ? '"' : '\'';
        xml += " a" + std::to_string(a) + (pick(4) ? "=" : " = ") + quote +
               filler(quote == '"' ? "<>='/ x" : "<>=\"/ x") + quote;
      }
      if (pick(3) == 0) {
        xml += "/>";
      } else if (depth < deepest) {
        xml += ">";
        ++depth;
      } else {
        xml += "/>";
      }
      break;
    }
    case 3:
      // Deep documents seldom close.
      if (depth > 0 && (deepest < 100 || pick(8) == 0)) {
        xml += "</e>";
        --depth;
      }
      break;
    case 4: xml += "<!--" + filler("<>=\"'/ x") + "-->"; break;
    case 5: xml += "<![CDATA[" + filler("<>=\"'/ x]") + "]]>"; break;
    case 6: xml += "<?pi " + filler("<>=\"'/ x") + "?>"; break;
    default: xml += filler("\"'>= x"); break;
    }
  }
  return xml;
}

TEST(MarkupGuardTest, TheFastScanAgreesWithTheCharacterWiseOne) {
  std::mt19937 random(20261213);
  int deep = 0, wide = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string xml = "<r>" + RandomDocument(random);
    std::vector<size_t> sizes;
    for (size_t total = 0; total < xml.size(); total += sizes.back())
      sizes.push_back(i % 4 == 0 ? xml.size() : 1 + random() % (i % 2 ? 7 : 300));
    const TVerdict exact = Scan(xml, sizes, true);
    ASSERT_EQ(Scan(xml, sizes, false), exact) << "document " << i << ": " << xml;
    deep += exact.Message.find("вложен глубже") != std::string::npos;
    wide += exact.Message.find("атрибутов") != std::string::npos;
  }
  // Each limit was broken, and kept, often enough to compare.
  EXPECT_GT(deep, 40);
  EXPECT_GT(wide, 40);
  EXPECT_LT(deep + wide, 360);
}

} // namespace
