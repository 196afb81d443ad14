/*
 * Tests GUID parsing, formatting and byte conversion in TGUIDEx against one known value, kText.
 * Parsing accepts optional braces and surrounding blanks and treats empty text as the zero GUID.
 * FromString returns the zero GUID where TryParseGUID fails. Formatting prints the zero GUID as an
 * empty string or a null variant, except in the 32-digit symbol form.
 */
#include <gtest/gtest.h>

#include "Libraries/QelLib/foundation/GuidUtils.h"

namespace {

const char* const kText = "{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}";

TEST(GuidUtils, ParsingTable) {
  TGUID expected;
  // The reference value is parsed first, and every valid nonzero case must equal it.
  ASSERT_TRUE(TryStringToGUID(kText, expected));
  struct TCase {
    const char* Text;
    bool Valid;
    bool Zero;
  };
  // Braces may be missing on either side and digits may be lowercase; the dashes are required and
  // doubled braces are refused.
  const TCase cases[] = {
      {"{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}", true, false},
      {"c0ee6f5e-298d-4ed8-aefa-324d5168d17e", true, false},
      {"{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E", true, false},
      {"C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}", true, false},
      {"  {C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}\t", true, false},
      {"", true, true},
      {"   ", true, true},
      {"{00000000-0000-0000-0000-000000000000}", true, true},
      {"{C0EE6F5E298D4ED8AEFA324D5168D17E}", false, true},
      {"{C0EE6F5E-298D-4ED8-AEFA-324D5168D17}", false, true},
      {"{{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}}", false, true},
      {"not a guid", false, true},
  };
  for (const auto& c : cases) {
    TGUID g;
    EXPECT_EQ(TGUIDEx::TryParseGUID(c.Text, g), c.Valid) << c.Text;
    // FromString is called on invalid text too, and is expected to give the zero GUID rather than
    // raise.
    TGUID parsed = TGUIDEx::FromString(c.Text);
    EXPECT_EQ(TGUIDEx::IsEmptyGUID(parsed), c.Zero) << c.Text;
    if (!c.Zero) EXPECT_EQ(parsed, expected) << c.Text;
  }
}

TEST(GuidUtils, TextForms) {
  TGUID g = TGUIDEx::FromString(kText);
  EXPECT_EQ(TGUIDEx::ToString(g), kText);
  EXPECT_EQ(TGUIDEx::ToString(TGUIDEx::EmptyGUID()), "");
  EXPECT_EQ(TGUIDEx::ToSymbolString(g), "C0EE6F5E298D4ED8AEFA324D5168D17E");
  EXPECT_EQ(TGUIDEx::ToSymbolString(TGUID()), std::string(32, '0'));
  EXPECT_EQ(TGUIDEx::ToVariant(g).AsString(), kText);
  EXPECT_TRUE(TGUIDEx::ToVariant(TGUID()).IsNull());
  EXPECT_TRUE(TGUIDEx::IsGuidString(kText));
  // IsGuidString requires both braces and rejects empty text.
  EXPECT_FALSE(TGUIDEx::IsGuidString("C0EE6F5E-298D-4ED8-AEFA-324D5168D17E"));
  EXPECT_FALSE(TGUIDEx::IsGuidString(""));

  std::string fresh = TGUIDEx::GetNewGUIDAsString();
  EXPECT_TRUE(TGUIDEx::IsGuidString(fresh));
  EXPECT_FALSE(TGUIDEx::IsEmptyGUID(TGUIDEx::FromString(fresh)));
  // Two fresh GUIDs must differ.
  EXPECT_NE(TGUIDEx::GetNewGUID(), TGUIDEx::GetNewGUID());
}

TEST(GuidUtils, ByteOrders) {
  TGUID g = TGUIDEx::FromString(kText);
  const TBytes little = {0x5E, 0x6F, 0xEE, 0xC0, 0x8D, 0x29, 0xD8, 0x4E,
                         0xAE, 0xFA, 0x32, 0x4D, 0x51, 0x68, 0xD1, 0x7E};
  const TBytes big = {0xC0, 0xEE, 0x6F, 0x5E, 0x29, 0x8D, 0x4E, 0xD8,
                      0xAE, 0xFA, 0x32, 0x4D, 0x51, 0x68, 0xD1, 0x7E};
  EXPECT_EQ(TGUIDEx::ToByteArray(g, geLittleEndian), little);
  EXPECT_EQ(TGUIDEx::ToByteArray(g, geBigEndian), big);
  EXPECT_EQ(TGUIDEx::Create(little, false), g);
  // The flag tells Create which byte order its input uses; reading the big-endian bytes as
  // little-endian gives a different GUID.
  EXPECT_EQ(TGUIDEx::Create(big, true), g);
  EXPECT_NE(TGUIDEx::Create(big, false), g);
  // Exactly 16 bytes are needed.
  EXPECT_THROW(TGUIDEx::Create(TBytes(15), false), EArgumentException);
}

} // namespace
