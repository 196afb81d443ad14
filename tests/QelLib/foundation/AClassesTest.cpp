/*
 * Checks TFunctionResult merging, TFileVersionInfo built from a version resource or a file, the
 * TStrScan tokenizer, and TWordsFilter matching. Table-driven cases carry their expected outcome
 * beside each input, and failures report the case index or text.
 */
#include <gtest/gtest.h>

#include "Libraries/QelLib/foundation/AClasses.h"
#include "Libraries/QelLib/foundation/QelLib.FileUtils.h"

namespace {

TEST(FunctionResult, AppendAndReplaceTable) {
  using R = TFunctionResult;
  struct TCase {
    R Own;
    R Other;
    bool UseReplace;
    TResultStatus Status;
    const char* Message;
  };
  // Append keeps the stronger status; two warnings join with the separator, dropping an empty
  // side, and an error keeps only the error's message. Replace takes the other result, except that
  // a warning does not replace an error.
  const TCase cases[] = {
      {R::OkResult("done"), R::WarningResult("w1"), false, rsWarning, "w1"},
      {R::WarningResult("w1"), R::WarningResult("w2"), false, rsWarning, "w1; w2"},
      {R::WarningResult(""), R::WarningResult("w2"), false, rsWarning, "w2"},
      {R::WarningResult("w1"), R::WarningResult(""), false, rsWarning, "w1"},
      {R::ErrorResult("e"), R::WarningResult("w"), false, rsError, "e"},
      {R::WarningResult("w"), R::ErrorResult("e"), false, rsError, "e"},
      {R::OkResult(""), R::OkResult("fine"), false, rsOK, "fine"},
      {R::ErrorResult("e"), R::WarningResult("w"), true, rsError, "e"},
      {R::WarningResult("w1"), R::WarningResult("w2"), true, rsWarning, "w2"},
      {R::WarningResult("w1"), R::WarningResult(""), true, rsWarning, ""},
      {R::OkResult("a"), R::ErrorResult("b"), true, rsError, "b"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    R r = cases[i].Own;
    if (cases[i].UseReplace) r.Replace(cases[i].Other);
    else r.Append(cases[i].Other, "; ");
    EXPECT_EQ(r.FStatus, cases[i].Status) << "case " << i;
    EXPECT_EQ(r.FMessage, cases[i].Message) << "case " << i;
  }

  R r = R::OkResult("loaded");
  // Each AppendWarning joins with the given separator, and the result still counts as success.
  r.AppendWarning("line 3", "\r\n");
  r.AppendWarning("line 7", "\r\n");
  EXPECT_TRUE(r.HasWarning());
  EXPECT_TRUE(r.Success());
  EXPECT_EQ(r.FMessage, "line 3\r\nline 7");
  R e = R::ErrorResultFmt("Ошибка в строке %d: %s", {5, "x"});
  EXPECT_TRUE(e.Fail());
  EXPECT_FALSE(e.Success());
  EXPECT_EQ(e.FMessage, "Ошибка в строке 5: x");
  e.Reset();
  EXPECT_EQ(e.FStatus, rsOK);
  EXPECT_EQ(e.FMessage, "");
}

TEST(FileVersionInfo, FixedAndStringValues) {
  TVersionResource res;
  // Each field packs two numbers as high << 16 | low: file version 1.2 and 3.4; product version
  // 5.6 and 0.7, since 7 has a zero high half.
  res.FixedInfo = TFixedFileInfo{(1u << 16) | 2, (3u << 16) | 4, (5u << 16) | 6, 7};
  res.Translations = {{0x0409, 0x04B0}};
  res.Values["\\StringFileInfo\\040904b0\\ProductName"] = "Tool";
  res.Values["\\StringFileInfo\\041904e3\\ProductName"] = "Инструмент";
  TFileVersionInfo info("tool.so", res);
  EXPECT_EQ(info.FileVersion(), "1.2.3.4");
  EXPECT_EQ(info.ToString(), "1.2.3.4");
  EXPECT_EQ(info.ProductVersion(), "5.6.0.7");
  // The charset comes from the first translation, 0409 and 04B0, as lower-case hex.
  EXPECT_EQ(info.AutoLangCharset(), "040904b0");
  EXPECT_EQ(info.ProductName(), "Tool");
  info.SetLangCharset("041904e3");
  EXPECT_EQ(info.ProductName(), "Инструмент");
  try {
    info.CompanyName();
    FAIL();
  } catch (const Exception& ex) {
    EXPECT_EQ(ex.Message(),
              "Ошибка при получении информации (\\StringFileInfo\\041904e3\\CompanyName) о версии файла \"tool.so\"");
  }

  // Without fixed info, the charset comes from the string keys and FileVersion falls back to the
  // string value, while ProductVersion has no source and throws.
  TVersionResource bare;
  bare.Values["\\StringFileInfo\\041904e3\\FileVersion"] = "9.9";
  TFileVersionInfo strings("bare.so", bare);
  EXPECT_EQ(strings.AutoLangCharset(), "041904e3");
  EXPECT_EQ(strings.FileVersion(), "9.9");
  EXPECT_EQ(strings.TryFixedInfo(), nullptr);
  EXPECT_THROW(strings.ProductVersion(), Exception);
  try {
    strings.FixedInfo();
    FAIL();
  } catch (const Exception& ex) {
    EXPECT_EQ(ex.Message(), "Ошибка при получении информации (FixedInfo) о версии файла bare.so");
  }
  // Each argument splits into high and low 16-bit halves: 0xFFFF0000 gives 65535.0 and 0x0001FFFF
  // gives 1.65535.
  EXPECT_EQ(FormatVersion(0xFFFF0000u, 0x0001FFFFu), "65535.0.1.65535");
}

TEST(FileVersionInfo, ThisModuleCarriesTheGeneratedRecord) {
  std::unique_ptr<TFileVersionInfo> info = TFileVersionInfo::TryCreate();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->FileVersion(), info->StringInfo("FileVersion"));
  EXPECT_EQ(TFileVersionInfo::ModuleFileVersionInfo(), info->FileVersion());
  EXPECT_EQ(TFileVersionInfo::ModuleNameVersionInfo(), info->ProductName() + ": " + info->ProductVersion());
  EXPECT_EQ(info->AutoLangCharset(), "041904e3");

  // A directory and a missing path both give null from TryCreate; the constructor throws instead.
  const std::string other = std::string(QEL_TEST_DATA_DIR);
  EXPECT_EQ(TFileVersionInfo::TryCreate(other), nullptr);
  EXPECT_EQ(TFileVersionInfo::TryCreate("/no/such/file"), nullptr);
  try {
    TFileVersionInfo bad("/no/such/file");
    FAIL();
  } catch (const Exception& ex) {
    EXPECT_EQ(ex.Message(), "Ошибка при получении версии файла /no/such/file");
  }
}

TEST(StrScan, NumbersWordsAndDelimiters) {
  TStrScan scan;
  scan.Init(" 12.5e-3 word");
  ASSERT_TRUE(scan.FetchFloat());
  EXPECT_EQ(scan.Token, "12.5e-3");
  EXPECT_FALSE(scan.FetchTo(U';'));
  // Positions are 1-based characters, and a failing FetchTo still skips the blank: the float ends
  // at 9, so Pos is 10.
  EXPECT_EQ(scan.Pos, 10); // after the blank
  ASSERT_TRUE(scan.FetchTo(U'r'));
  EXPECT_EQ(scan.Token, "wo");
  EXPECT_EQ(scan.Pos, 12); // at the 'r'
  scan.FetchRest();
  EXPECT_EQ(scan.Token, "rd");
  EXPECT_TRUE(scan.Eoln());

  struct TFloatCase {
    const char* Text;
    const char* Token; // nullptr: the fetch fails
  };
  // A comma also serves as the decimal point, an exponent without digits fails, and "1.2.3" stops
  // at the second dot.
  const TFloatCase floats[] = {
      {"  -3,25 x", "-3,25"}, {"+7", "+7"},  {"1e", nullptr},   {"2.5E+", nullptr}, {"abc", nullptr},
      {"-", nullptr},         {"", nullptr}, {"5.", "5."},      {".5", ".5"},      {"1.2.3", "1.2"},
  };
  for (const auto& c : floats) {
    scan.Init(c.Text);
    bool ok = scan.FetchFloat();
    EXPECT_EQ(ok, c.Token != nullptr) << c.Text;
    if (ok) EXPECT_EQ(scan.Token, c.Token) << c.Text;
  }
  double d;
  scan.Init(" 3,5");
  ASSERT_TRUE(scan.TryFetchDouble(d));
  EXPECT_EQ(d, 3.5);

  scan.Init("  \"unterminated");
  EXPECT_FALSE(scan.FetchQuoted(U'"', U'"'));
  // An unterminated quote fails with Pos at the opening quote after the two blanks.
  EXPECT_EQ(scan.Pos, 3);
  scan.Init(" «Дом» 42 99999999999");
  ASSERT_TRUE(scan.FetchQuoted(U'«', U'»'));
  EXPECT_EQ(scan.Token, "Дом");
  int32_t n;
  ASSERT_TRUE(scan.TryFetchInt(n));
  EXPECT_EQ(n, 42);
  int32_t before = scan.Pos;
  // 99999999999 does not fit int32, so the fetch fails, moving only past the blank.
  EXPECT_FALSE(scan.TryFetchInt(n));
  EXPECT_EQ(scan.Pos, before + 1);
}

TEST(StrScan, LettersLengthsAndSkips) {
  TStrScan scan;
  scan.Init("  Ёлка2 abc");
  ASSERT_TRUE(scan.FetchLetters());
  EXPECT_EQ(scan.Token, "Ёлка");
  EXPECT_FALSE(scan.FetchLetters());
  ASSERT_TRUE(scan.FetchNumbers());
  EXPECT_EQ(scan.Token, "2");
  EXPECT_FALSE(scan.FetchNumbers()); // leaves the position after the blank
  ASSERT_TRUE(scan.FetchLen(2));
  EXPECT_EQ(scan.Token, "ab");
  EXPECT_FALSE(scan.FetchLen(2));
  EXPECT_EQ(scan.Token, "ab");
  ASSERT_TRUE(scan.FetchWhile([](char32_t c) { return c == U'c'; }));
  EXPECT_TRUE(scan.Eoln());

  scan.Init("Жук");
  // Skip counts characters, not bytes, so the Cyrillic "Жук" leaves "к"; a skip past the end stops
  // at the end.
  scan.Skip(2);
  ASSERT_TRUE(scan.FetchLen(1));
  EXPECT_EQ(scan.Token, "к");
  scan.Skip(5);
  EXPECT_TRUE(scan.Eoln());
  scan.Reset();
  EXPECT_EQ(scan.Pos, 1);
  EXPECT_EQ(scan.Token, "");
}

TEST(WordsFilter, MatchesWordStarts) {
  TWordsFilter filter("  ab cd ");
  EXPECT_EQ(filter.Filter(), "ab cd");
  ASSERT_EQ(filter.WordCount(), 2);
  EXPECT_EQ(filter.FilterWords(0), "AB");
  // Filter words are trimmed and upper-cased, and an index past the last word throws EListError.
  EXPECT_THROW(filter.FilterWords(2), EListError);

  struct TCase {
    const char* Text;
    bool Match;
  };
  // Every filter word must start some word of the text, in any order and case; a hyphen separates
  // words, so "x-cd" matches, while "xab" does not.
  const TCase cases[] = {
      {"CDx and ABy", true},
      {"x-cd ab", true},
      {"Abc Cde", true},
      {"xab cd", false},
      {"ab only", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(filter.Check(c.Text), c.Match) << c.Text;

  TWordsFilter cyr;
  EXPECT_TRUE(cyr.Check("anything"));
  cyr.SetFilter("мск зона");
  EXPECT_TRUE(cyr.Check("МСК-50 Зона 1"));
  EXPECT_FALSE(cyr.Check("ПМСК зона"));

  // IsEquals needs the same set of words regardless of order and case.
  EXPECT_TRUE(filter.IsEquals("CD ab"));
  EXPECT_FALSE(filter.IsEquals("ab"));
  EXPECT_FALSE(filter.IsEquals("ab ce"));
  EXPECT_EQ(TWordsFilter::SplitWords("\tа\nbb  c "), (std::vector<std::string>{"А", "BB", "C"}));
}

} // namespace
