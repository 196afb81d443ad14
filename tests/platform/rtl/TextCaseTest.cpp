#include "platform/rtl/TextCase.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

TEST(TextCase, UnicodeAware) {
  EXPECT_EQ(UpperCase("кадастр abc ё"), "КАДАСТР ABC Ё");
  EXPECT_EQ(LowerCase("ЗЕМЛЯ XY"), "земля xy");
  EXPECT_TRUE(SameText("Участок", "УЧАСТОК"));
  EXPECT_FALSE(SameText("Участок", "Участки"));
  EXPECT_TRUE(SameText("Parcel", "pARCEL"));
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("б", "А"), 0);
  EXPECT_EQ(CompareStr("a", "a"), 0);
}

// Whatever part of two texts is ASCII, CompareText orders them as their upper-case forms.
TEST(TextCase, CompareTextOrdersAsTheUpperCaseForms) {
  const std::pair<const char*, const char*> cases[] = {
      {"01=Пашня", "02=Луг"}, {"01=пашня", "01=ПАШНЯ"}, {"01=Пашня", "01=Пашни"}, {"ab=Я", "AB=я"},
      {"a", "a=б"},           {"a=б", "a"},             {"s", "ß"},               {"SS", "ß"},
      {"aSS", "aß"},          {"xß", "xSSa"},           {"", "ё"},                {"", ""},
      {"Zeta", "alpha"},      {"abc", "ABC"},           {"абв", "abc"},           {"a\x7f", "A\x7f"},
  };
  const auto sign = [](int aValue) { return aValue < 0 ? -1 : (aValue > 0 ? 1 : 0); };
  for (const auto& [a, b] : cases) {
    SCOPED_TRACE(std::string(a) + " | " + b);
    EXPECT_EQ(sign(CompareText(a, b)), sign(CompareStr(UpperCase(a), UpperCase(b))));
    EXPECT_EQ(sign(CompareText(b, a)), -sign(CompareText(a, b)));
  }
}

// Every occurrence, matched character for character by the simple upper-case mapping: letters whose full
// upper case is longer or shorter keep the occurrences after them where they are.
TEST(TextCase, ReplaceTextIgnoringCase) {
  struct TCase {
    const char* Text;
    const char* Pattern;
    const char* Expected;
  } cases[] = {
      {"v{VERSION} / {version}", "{Version}", "v# / #"},
      {"ﬁ {version} ı {VERSION}", "{version}", "ﬁ # ı #"},
      {"Участок %textvalue%", "%TEXTVALUE%", "Участок #"},
      {"ЁЛКА ёлка", "ёлка", "# #"},
      {"Straße", "STRASSE", "Straße"},
      {"aaa", "aa", "#a"},
      {"\xFF{version}\xFF", "{VERSION}", "\xFF#\xFF"},
      {"text", "", "text"},
      {"", "x", ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ReplaceTextIgnoringCase(c.Text, c.Pattern, "#"), c.Expected) << c.Text;
}

} // namespace
