/*
 * Checks GUID handling: the braced text form parses into fields and prints back in upper case,
 * malformed text is refused, and generated GUIDs carry the version 4 and variant bits and do not
 * repeat.
 */
#include <set>

#include <gtest/gtest.h>

#include "platform/ole/Guid.h"

namespace {

TEST(Guid, TextFormRoundTripsAndIsStrict) {
  TGUID g;
  ASSERT_TRUE(TryStringToGUID("{c0ee6f5e-298D-4ED8-AEFA-324D5168D17E}", g));
  EXPECT_EQ(g.D1, 0xC0EE6F5Eu);
  EXPECT_EQ(g.D2, 0x298D);
  EXPECT_EQ(g.D3, 0x4ED8);
  EXPECT_EQ(g.D4[0], 0xAE);
  EXPECT_EQ(g.D4[7], 0x7E);
  EXPECT_EQ(GUIDToString(g), "{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}");

  // Refused in turn: missing braces, a last group one digit short, a wrong separator, a non-hex
  // digit, and empty text.
  const char* bad[] = {"C0EE6F5E-298D-4ED8-AEFA-324D5168D17E", "{C0EE6F5E-298D-4ED8-AEFA-324D5168D17}",
                       "{C0EE6F5E-298D-4ED8-AEFAX324D5168D17E}", "{C0EE6F5E-298D-4ED8-AEFA-324D5168D17G}", ""};
  for (const char* text : bad) EXPECT_FALSE(TryStringToGUID(text, g)) << text;
}

TEST(Guid, NewGuidsAreVersion4AndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    TGUID g;
    ASSERT_TRUE(CreateGUID(g));
    // The top four bits of D3 hold the version; the top two bits of D4[0] must be binary 10.
    EXPECT_EQ(g.D3 >> 12, 4);
    EXPECT_EQ(g.D4[0] & 0xC0, 0x80);
    seen.insert(GUIDToString(g));
  }
  EXPECT_EQ(seen.size(), 50u);
}

} // namespace
