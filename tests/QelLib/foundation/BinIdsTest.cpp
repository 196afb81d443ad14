/*
 * Tests TBinId, a 16-bit IdSpace plus a 32-bit Number, through its 12-hex-digit text form, its
 * 64-bit integer form and its database value. Valid texts are round-tripped through BinIdToStr and
 * StrToBinId, and invalid ones must raise with a message quoting the text.
 */
#include <gtest/gtest.h>

#include "Libraries/QelLib/foundation/BinIds.h"

namespace {

TEST(BinIds, TextFormTable) {
  struct TCase {
    const char* Text;
    bool Valid;
    uint16_t IdSpace;
    uint32_t Number;
    const char* Printed;
  };
  // Text is trimmed and read without regard to case as 4 digits of IdSpace, then 8 of Number.
  // Empty, blank, all-zero and "NOID" give the empty id, printed as "", while lowercase "noid" is
  // refused.
  const TCase cases[] = {
      {" 00010000002a ", true, 1, 42, "00010000002A"},
      {"FFFFFFFFFFFF", true, 0xFFFF, 0xFFFFFFFF, "FFFFFFFFFFFF"},
      {"abcd12345678", true, 0xABCD, 0x12345678, "ABCD12345678"},
      {"000000000000", true, 0, 0, ""},
      {"NOID", true, 0, 0, ""},
      {"", true, 0, 0, ""},
      {"  ", true, 0, 0, ""},
      {"noid", false, 0, 0, nullptr},
      {"0001000000", false, 0, 0, nullptr},
      {"00010000002A0", false, 0, 0, nullptr},
      {"00010000002G", false, 0, 0, nullptr},
      {"0001 0000002", false, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    TBinId id;
    ASSERT_EQ(TryStrToBinId(c.Text, id), c.Valid) << c.Text;
    if (c.Valid) {
      EXPECT_EQ(id.IdSpace, c.IdSpace) << c.Text;
      EXPECT_EQ(id.Number, c.Number) << c.Text;
      EXPECT_EQ(BinIdToStr(id), c.Printed) << c.Text;
      EXPECT_EQ(StrToBinId(c.Printed), id) << c.Text;
    } else {
      try {
        StrToBinId(c.Text);
        ADD_FAILURE() << c.Text;
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), std::string("Invalid identifier: [") + c.Text + "]");
      }
    }
  }
}

TEST(BinIds, ValuesAndComparison) {
  TBinId id{1, 2};
  EXPECT_EQ(id.ToInt64(), (int64_t(1) << 32) + 2);
  EXPECT_EQ(Int64ToBinId(id.ToInt64()), id);
  // Only the low 48 bits are kept, so 0x7FFF in the top 16 bits is dropped.
  EXPECT_EQ(Int64ToBinId(int64_t(0x7FFF000500000009)), (TBinId{5, 9}));
  EXPECT_EQ((TBinId{0xFFFF, 0xFFFFFFFF}).ToInt64(), 0xFFFFFFFFFFFFll);
  EXPECT_TRUE(TBinId().IsEmpty());
  EXPECT_FALSE((TBinId{0, 1}).IsEmpty());
  EXPECT_TRUE(id.IsEquals("000100000002"));
  EXPECT_FALSE(id.IsEquals("NOID"));
  // IsEquals parses its argument and raises on text that is not an identifier.
  EXPECT_THROW(id.IsEquals("zz"), Exception);
  EXPECT_FALSE((TBinId{1, 2}) == (TBinId{2, 1}));

  EXPECT_TRUE(TBinId().ToDbValue().IsNull());
  TVariant v = id.ToDbValue();
  EXPECT_TRUE(v.IsString());
  EXPECT_EQ(v.AsString(), "000100000002");
}

} // namespace
