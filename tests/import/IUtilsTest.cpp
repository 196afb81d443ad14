/*
 * Exercises the text helpers and TStringFile: trimming, splitting, keyword matching, quote
 * stripping and quoted-value extraction, plus reading lines from a stream or file with a code page
 * and a line counter. Failures surface as EMifMidError, and MessageOf turns each one into its
 * exact message text for comparison.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "import/IUtils.h"

namespace {

// Returns the message of the EMifMidError aCall throws, or "<no error>" when it returns normally;
// any other exception leaves the test.
std::string MessageOf(const std::function<void()>& aCall) {
  try {
    aCall();
  } catch (const EMifMidError& e) {
    return e.Message();
  }
  return "<no error>";
}

TEST(IUtils, TrimExceptDelimiterKeepsOnlyAOneCharacterDelimiter) {
  struct Case {
    const char* Text;
    const char* Delimiter;
    const char* Expected;
  } cases[] = {
      {" \ta b\t", "\t", "\ta b\t"}, {" a b\t", ",", "a b"},   {",a,", ",", ",a,"},
      {" ;;a\r\n", ";;", ";;a"},     {"\x01 x \x20", "", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // A one-character delimiter such as a tab survives at either end while the blanks around it
    // go. A two-character or empty delimiter is not kept, so plain trimming applies, and that
    // trimming also drops the control byte \x01.
    EXPECT_EQ(TrimExceptDelimiter(c.Text, c.Delimiter), c.Expected);
  }
}

TEST(IUtils, SplitStringAndSplitPair) {
  std::vector<std::string> parts;
  // Each call replaces parts rather than appending to it. Parts are trimmed and empty ones kept: a
  // trailing delimiter adds a final empty part, and empty text gives one empty part.
  SplitString("a,,b", ",", parts);
  EXPECT_EQ(parts, (std::vector<std::string>{"a", "", "b"}));
  SplitString(" 1 , 2 ,", ",", parts);
  EXPECT_EQ(parts, (std::vector<std::string>{"1", "2", ""}));
  SplitString("", ",", parts);
  EXPECT_EQ(parts, (std::vector<std::string>{""}));
  SplitString("x\t\ty", "\t", parts);
  EXPECT_EQ(parts, (std::vector<std::string>{"x", "", "y"}));

  std::string first, rest;
  // Cuts at the first delimiter only and trims both halves. With no delimiter, the whole trimmed
  // text goes to first and rest is empty.
  SplitPair(" a , b , c ", ",", first, rest);
  EXPECT_EQ(first, "a");
  EXPECT_EQ(rest, "b , c");
  SplitPair(" abc ", ",", first, rest);
  EXPECT_EQ(first, "abc");
  EXPECT_EQ(rest, "");
}

TEST(IUtils, StartsWithKeywordIgnoresCaseAndGivesTheTrimmedRest) {
  struct Case {
    const char* Text;
    const char* Keyword;
    bool Matches;
    const char* Rest;
  } cases[] = {
      {"  Version 300 ", "VERSION", true, "300"},
      {"pline multiple 2", "PLINE", true, "multiple 2"},
      {"Region", "REGION", true, ""},
      {"Point 1 2", "PLINE", false, ""},
      {"Rect", "ROUNDRECT", false, ""},
      {"Data", "DATA", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // rest starts stale, so each case also proves it is overwritten, and emptied on a miss. "Rect"
    // fails against "ROUNDRECT" because the text is shorter than the keyword.
    std::string rest = "stale";
    EXPECT_EQ(StartsWithKeyword(c.Text, c.Keyword, rest), c.Matches);
    EXPECT_EQ(rest, c.Rest);
  }
}

TEST(IUtils, StripQuotesAndDeflateString) {
  EXPECT_EQ(StripQuotes("  \"WindowsCyrillic\" ", U'"', U'"'), "WindowsCyrillic");
  EXPECT_EQ(StripQuotes("(1,2,3)", U'(', U')'), "1,2,3");
  EXPECT_EQ(StripQuotes("\"\"", U'"', U'"'), "");
  EXPECT_EQ(StripQuotes("«Дом»", U'«', U'»'), "Дом");
  // Non-ASCII code points such as guillemets work as quote characters. A lone quote or blank text
  // counts as not quoted; an opening quote without its closing one gets the other message.
  EXPECT_EQ(MessageOf([] { StripQuotes("\"", U'"', U'"'); }), "Строка не заключена в кавычки");
  EXPECT_EQ(MessageOf([] { StripQuotes("  ", U'"', U'"'); }), "Строка не заключена в кавычки");
  EXPECT_EQ(MessageOf([] { StripQuotes("\"abc", U'"', U'"'); }), "Строка не имеет соответсвующей кавычки");
  EXPECT_EQ(MessageOf([] { StripQuotes("(1,2", U'(', U')'); }), "Строка не имеет соответсвующей кавычки");

  // Trims, then drops the first and last character whatever they are, counting characters rather
  // than bytes, as "ЖдЖ" giving "д" shows. Two characters give empty; one raises.
  EXPECT_EQ(DeflateString(" [abc] "), "abc");
  EXPECT_EQ(DeflateString("ЖдЖ"), "д");
  EXPECT_EQ(DeflateString("ab"), "");
  EXPECT_EQ(MessageOf([] { DeflateString(" a "); }), "Internal error in IUtils.DeflateString");
}

TEST(IUtils, ExtractQuotedValue) {
  struct Case {
    const char* Text;
    const char* Delimiter;
    const char* Value;
    const char* Rest;
  } cases[] = {
      {"\"ab\"\"cd\",x", ",", "\"ab\"\"cd\"", "x"},
      {"  \"a,b\" , x,y", ",", "\"a,b\"", "x,y"},
      {"\"last\"", ",", "\"last\"", ""},
      {"\"a\",,x", ",", "\"a\"", ",x"},
      {"\"a\"\t\tb", "\t", "\"a\"", "\tb"},
      // A quote before the delimiter with an even count so far belongs to the value.
      {"\"x\"\",y\",z", ",", "\"x\"\",y\"", "z"},
      {"\"a\"b\"", ",", "\"a\"b\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string value, rest;
    // The value keeps its quotes, doubled quotes included. Only blanks may follow it before the
    // delimiter; that delimiter and the blanks after it are consumed, and rest starts after them.
    ExtractQuotedValue(c.Text, c.Delimiter, value, rest);
    EXPECT_EQ(value, c.Value);
    EXPECT_EQ(rest, c.Rest);
  }
  std::string value, rest;
  EXPECT_EQ(MessageOf([&] { ExtractQuotedValue("\"a\";x", ",", value, rest); }),
            "Не найден разделитель значений.");
  EXPECT_EQ(MessageOf([&] { ExtractQuotedValue("\"a\" b,c", ",", value, rest); }),
            "Не найден разделитель значений.");
  EXPECT_EQ(MessageOf([&] { ExtractQuotedValue(" a,\"b\"", ",", value, rest); }),
            "Неправильный формат строки. Не найдены открывающие кавычки.");
}

TEST(IUtils, CountOccurrences) {
  // Matches do not overlap: "aa" in "aaaa" counts 2, not 3, and an empty pattern counts 0.
  EXPECT_EQ(CountOccurrences("\"\"\"", "a,\"\"\"b\"\"\""), 2);
  EXPECT_EQ(CountOccurrences("aa", "aaaa"), 2);
  EXPECT_EQ(CountOccurrences("x", "abc"), 0);
  EXPECT_EQ(CountOccurrences("", "abc"), 0);
}

TEST(IUtils, StringFileReadsLinesOfAnyBreakAndCountsThem) {
  TMemoryStream stream;
  const std::string text = "one\r\ntwo\nthree\rfour\n\rfive";
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  stream.SetPosition(0);
  TStringFile file(&stream, 65001, 4);
  EXPECT_EQ(file.LineNo(), 1);
  // LineNo is the number of the next line to read. \r\n, \n, \r and \n\r each count as one break,
  // so five lines end at 6.
  file.SkipString();
  std::vector<std::string> lines;
  while (!file.Eof())
    lines.push_back(file.ReadString());
  EXPECT_EQ(lines, (std::vector<std::string>{"two", "three", "four", "five"}));
  EXPECT_EQ(file.LineNo(), 6);
}

// A line is held to the bound in bytes of its text: one at the bound reads, one byte more fails naming
// the line and the file.
TEST(IUtils, StringFileRefusesALineLongerThanTheBound) {
  const std::string atBound(kMifMidMaxLineSize, 'x');
  // The third line has as many characters as the bound, but "Д" takes two bytes in UTF-8, so it is
  // one byte over.
  const std::string text = "a\n" + atBound + "\n" + "Д" + atBound.substr(1) + "\nb";
  TMemoryStream stream(std::vector<uint8_t>(text.begin(), text.end()));
  TStringFile file(&stream, 65001, 102400);
  file.SetFileKind("MID");
  EXPECT_EQ(file.ReadString(), "a");
  EXPECT_EQ(file.ReadString(), atBound);
  EXPECT_THAT([&] { file.ReadString(); },
              ::testing::ThrowsMessage<EMifMidError>("Строка 3 файла MID длиннее 262144 байт"));
  // The refused line is not counted as read.
  EXPECT_EQ(file.LineNo(), 3);
}

TEST(IUtils, StringFileDecodesItsCodePageAndSwitchesToOem) {
  const std::filesystem::path path = std::filesystem::path(QEL_TEST_BINARY_DIR) / "string_file_cp.txt";
  {
    std::ofstream out(path, std::ios::binary);
    // "Дом" in 1251, then "Дом" in 866.
    out << "\xC4\xEE\xEC\n\x84\xAE\xAC\n";
  }
  TStringFile file(path.string(), 0, 102400);
  EXPECT_FALSE(file.ConvertOemToChar());
  EXPECT_EQ(file.ReadString(), "Дом");
  file.SetConvertOemToChar(true);
  EXPECT_TRUE(file.ConvertOemToChar());
  // Once OEM conversion is on, CodePage reports 1 and the second line decodes from code page 866.
  EXPECT_EQ(file.CodePage(), 1);
  EXPECT_EQ(file.ReadString(), "Дом");
  EXPECT_TRUE(file.Eof());
  // After the last line, Eof holds and LineNo is one past it.
  EXPECT_EQ(file.LineNo(), 3);
}

} // namespace
