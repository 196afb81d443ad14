#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "platform/text/CodePages.h"
#include "platform/text/TextCase.h"

namespace {

TEST(CodePages, RoundTripsCyrillic) {
  const std::string text = "Кадастровый квартал №1 ёЁ";
  std::string ansi = Utf8ToAnsi(text);
  EXPECT_EQ(static_cast<unsigned char>(ansi[0]), 0xCA); // К in 1251
  EXPECT_EQ(AnsiToUtf8(ansi), text);
  std::string oem = Utf8ToOem("Кадастр");
  EXPECT_EQ(static_cast<unsigned char>(oem[0]), 0x8A); // К in 866
  EXPECT_EQ(OemToUtf8(oem), "Кадастр");
  std::string utf16 = FromUtf8("Я", CP_UTF16BE);
  EXPECT_EQ(utf16, std::string("\x04\x2F", 2));
  EXPECT_EQ(ToUtf8(std::string("\x2F\x04", 2), CP_UTF16LE), "Я");
}

TEST(CodePages, ReplacementsAreDefined) {
  // A character outside code page 1251 becomes '?', not dropped.
  EXPECT_EQ(Utf8ToAnsi("a€b中c"), "a\x88" "b?c");
  // The one unassigned byte of 1251 maps to U+0098 as the system does, so it round-trips.
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8("a\x98z")), "a\x98z");
  // Broken UTF-8 decodes to U+FFFD.
  EXPECT_EQ(ToUtf8("a\xC3z", CP_UTF8), "a\xEF\xBF\xBDz");
  EXPECT_THROW(ToUtf8("x\x80", 99999), EConvertError);
}

TEST(CodePages, NamesAndLengths) {
  EXPECT_EQ(CodePageFromName("windows-1251"), 1251);
  EXPECT_EQ(CodePageFromName("UTF-8"), CP_UTF8);
  EXPECT_EQ(CodePageFromName("IBM866"), 866);
  EXPECT_EQ(CodePageFromName("x-unknown"), 0);
  EXPECT_EQ(Utf8Length("Дом 5"), 5u);
  EXPECT_EQ(Utf8Left("Дом 5", 2), "До");
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80")); // surrogate
  EXPECT_TRUE(IsValidUtf8("ok Ж"));
}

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

} // namespace
