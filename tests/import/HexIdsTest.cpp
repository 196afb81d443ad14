/*
 * Checks conversion between twelve-digit hex local id texts and TBinId. The first four digits give
 * IdSpace and the last eight give Number. Any text that is not exactly twelve hex digits yields
 * IdSpace 0 and Number 0.
 */
#include <gtest/gtest.h>

#include "import/HexIds.h"

namespace {

TEST(HexIds, LocalIdTexts) {
  struct Case {
    const char* Text;
    uint16_t IdSpace;
    uint32_t Number;
  } cases[] = {
      {"0001000000FF", 1, 255},          {"0001000000ff", 1, 255},     {"FFFFFFFFFFFF", 0xFFFF, 0xFFFFFFFF},
      {"0001000000F", 0, 0},             {"0001000000FG", 0, 0},       {"0001000000FF0", 0, 0},
      {"", 0, 0},                        {" 001000000FF", 0, 0},       {"00010000 0FF", 0, 0},
      // Twelve characters with one not ASCII; twelve bytes with one two-byte character.
      {"0001000000FФ", 0, 0},            {"0001000000Ф", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // For example, "0001000000FF" splits into 0001, giving IdSpace 1, and 000000FF, giving Number
    // 255. Case does not matter.
    const TBinId id = LocalIdToBinId(c.Text);
    EXPECT_EQ(id.IdSpace, c.IdSpace);
    EXPECT_EQ(id.Number, c.Number);
  }
}

TEST(HexIds, TextOfAnIdHasTwelveUpperCaseDigits) {
  EXPECT_EQ(BinIdToLocalIdText(TBinId{10, 4096}), "000A00001000");
  EXPECT_EQ(BinIdToLocalIdText(TBinId{0xABCD, 0xEF012345}), "ABCDEF012345");
  EXPECT_EQ(BinIdToLocalIdText(TBinId{}), "000000000000");
}

} // namespace
