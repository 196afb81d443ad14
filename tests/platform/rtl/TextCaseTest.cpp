#include "platform/rtl/TextCase.h"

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

} // namespace
