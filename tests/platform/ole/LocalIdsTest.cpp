/*
 * Checks that local ids are read from exactly twelve hex digits in either case and printed as
 * twelve upper-case digits. Each parse is checked both for its result and for what it leaves in
 * the output key, and every accepted key is printed again to confirm the round trip.
 */
#include <gtest/gtest.h>

#include "platform/ole/LocalIds.h"

namespace {

TEST(LocalIds, ParseTable) {
  struct TCase {
    const char* Text;
    bool Valid;
    uint64_t Key;
    const char* Printed;
  };
  // Valid rows cover mixed case, all zeros and all ones; invalid rows cover wrong length, signs,
  // spaces, non-hex and non-ASCII input.
  const TCase cases[] = {
      {"0001000000FF", true, 0x0001000000FF, "0001000000FF"},
      {"0001000000ff", true, 0x0001000000FF, "0001000000FF"},
      {"aBcDeF012345", true, 0xABCDEF012345, "ABCDEF012345"},
      {"FFFFFFFFFFFF", true, 0xFFFFFFFFFFFF, "FFFFFFFFFFFF"},
      {"000000000000", true, 0, "000000000000"},
      {"", false, 0, nullptr},
      {"NOID", false, 0, nullptr},
      {"0001000000F", false, 0, nullptr},
      {"0001000000FF0", false, 0, nullptr},
      {" 001000000FF", false, 0, nullptr},
      {"0001000000FG", false, 0, nullptr},
      {"+001000000FF", false, 0, nullptr},
      // Twelve bytes holding a two-byte character; twelve characters with one not ASCII.
      {"0001000000Ф", false, 0, nullptr},
      {"0001000000FФ", false, 0, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // Seeded with 77 so the check below proves that a refused text leaves the key untouched.
    uint64_t key = 77;
    ASSERT_EQ(TryParseLocalId(c.Text, key), c.Valid);
    EXPECT_EQ(key, c.Valid ? c.Key : 77u);
    if (c.Valid) EXPECT_EQ(LocalIdText(key), c.Printed);
  }
}

TEST(LocalIds, TextHasTwelveUpperCaseDigits) {
  EXPECT_EQ(LocalIdText(0x000A00001000), "000A00001000");
  EXPECT_EQ(LocalIdText(0xABCDEF012345), "ABCDEF012345");
  EXPECT_EQ(LocalIdText(0), "000000000000");
  // Only the 48 bits of id space and number are written.
  EXPECT_EQ(LocalIdText(0x123400000000002A), "00000000002A");
}

} // namespace
