/*
 * Tests the array helpers and typed arrays from ArrayUtils. It covers index checks that raise
 * EAssertionFailed with a fixed message, string splitting and joining, case-insensitive
 * comparison, capacity growth of the typed arrays, and the bit containers. Each case table is run
 * through every entry point that should agree, such as SplitStr and TStrArray::Split, or the
 * signed and unsigned index checks. TBitMask32 is also checked for its four-byte little-endian
 * stream form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Libraries/QelLib/foundation/ArrayUtils.h"
#include "platform/rtl/Classes.h"

namespace {

using Strings = std::vector<std::string>;

// Copies the items through the checked GetItem so array contents can be compared with gtest's
// vector equality; an empty array gives an empty vector.
std::vector<int32_t> ToVector(const TIntArray& anArray) {
  std::vector<int32_t> result;
  for (int32_t i = 0; i < anArray.GetCount(); ++i)
    result.push_back(anArray.GetItem(i));
  return result;
}

TEST(ArrayUtils, IndexChecks) {
  EXPECT_EQ(CheckArrayIndex(2, 3), 2);
  EXPECT_EQ(CheckArrayIndexHigh(0u, 1), 0u);
  struct TCase {
    int64_t Index; // checked as signed when it fits, else through the unsigned form
    int32_t Count;
    const char* Text;
  };
  const TCase cases[] = {
      {3, 3, "Index \"3\" out of bounds [0, 3)"},
      {-1, 3, "Index \"-1\" out of bounds [0, 3)"},
      {0, 0, "Index \"0\" out of bounds [0, 0)"},
  };
  for (const TCase& c : cases) {
    // Each bad index goes through both checks, and both must give the same message prefix, so -1
    // cast to uint32_t (4294967295) is still expected to read "-1".
    for (bool unsignedForm : {false, true}) {
      SCOPED_TRACE(c.Text);
      try {
        if (unsignedForm)
          CheckArrayIndexHigh(static_cast<uint32_t>(c.Index), c.Count);
        else
          CheckArrayIndex(static_cast<int32_t>(c.Index), c.Count);
        // Reached only if the check did not throw, which fails the case.
        ADD_FAILURE();
      } catch (const EAssertionFailed& e) {
        // rfind with position 0 tests that the message starts with the expected text; the second
        // check wants the unit name somewhere in it.
        EXPECT_EQ(e.Message().rfind(c.Text, 0), 0u) << e.Message();
        EXPECT_NE(e.Message().find("ArrayUtils"), std::string::npos);
      }
    }
  }
}

TEST(ArrayUtils, SplitStr) {
  struct TCase {
    const char* Text;
    const char* Separator;
    Strings Parts;
  };
  const TCase cases[] = {
      {"", ";", {}},          {"a;b;", ";", {"a", "b", ""}}, {";", ";", {"", ""}},
      {";a", ";", {"", "a"}}, {"a::b", "::", {"a", "b"}},    {"a;;b", ";", {"a", "", "b"}},
      {"a;b", "", {"a;b"}},   {"abc", ";", {"abc"}},
  };
  // Both splitters must agree: empty text gives no parts, each separator yields a part even when
  // it is empty, and an empty separator leaves the text whole.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(SplitStr(c.Text, c.Separator), c.Parts);
    TStrArray array;
    array.Split(c.Text, c.Separator);
    EXPECT_EQ(array.ToArray(), c.Parts);
  }
}

TEST(ArrayUtils, JoinStrArray) {
  const Strings items = StrArrayOf({"a", "b", "c", "d"});
  struct TCase {
    int32_t Start;
    int32_t Count;
    const char* Text;
  };
  // A Count of -1, or one reaching past the end, runs to the last item, so {1, 10} gives "b,c,d";
  // a Start equal to the item count, or a Count of 0, gives an empty string.
  const TCase cases[] = {{0, -1, "a,b,c,d"}, {1, 10, "b,c,d"}, {1, 2, "b,c"},
                         {4, -1, ""},        {2, 0, ""},       {3, 1, "d"}};
  for (const TCase& c : cases)
    EXPECT_EQ(JoinStrArray(items, ",", c.Start, c.Count), c.Text);
  EXPECT_EQ(JoinStrArray({}, ","), "");
  // A negative start raises rather than being clipped.
  EXPECT_THROW(JoinStrArray(items, ",", -1), EAssertionFailed);
}

TEST(ArrayUtils, SameStrArraysAndAppend) {
  Strings a = StrArrayOf({"Улица", "Дом"});
  // Comparison ignores case, Cyrillic included, but needs equal lengths and equal texts item by
  // item.
  EXPECT_TRUE(SameStrArrays(a, {"УЛИЦА", "дом"}));
  EXPECT_FALSE(SameStrArrays(a, {"Улица"}));
  EXPECT_FALSE(SameStrArrays(a, {"Улица", "Дома"}));
  AppendToStrArray(a, "Корпус");
  EXPECT_EQ(a.back(), "Корпус");
  EXPECT_EQ(a.size(), 3u);
}

TEST(TypedArrays, GrowthAndCheckedAccess) {
  TIntArray ints;
  ints.Init(0);
  std::vector<int32_t> capacities;
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(ints.Add(i * 10), i);
    capacities.push_back(ints.Capacity());
  }
  // Starting from Init(0), the first Add allocates 2 slots and the capacity doubles when full, so
  // counts 1 to 5 give capacities 2, 2, 4, 4, 8.
  EXPECT_EQ(capacities, (std::vector<int32_t>{2, 2, 4, 4, 8}));
  EXPECT_EQ(ints.GetItem(4), 40);
  EXPECT_THROW(ints.GetItem(5), EAssertionFailed); // within the capacity but past the count

  TIntArray copy;
  copy.Assign(ints);
  EXPECT_EQ(ToVector(copy), ToVector(ints));
  // Growing the count fills the new slots with 0.
  copy.SetCount(7);
  EXPECT_EQ(ToVector(copy), (std::vector<int32_t>{0, 10, 20, 30, 40, 0, 0}));
  // Shrinking the count to 2 is expected to bring the capacity down to 2 as well.
  copy.SetCount(2);
  EXPECT_EQ(copy.Capacity(), 2);
  // A negative initial size is expected to leave no capacity.
  ints.Init(-3);
  EXPECT_EQ(ints.Capacity(), 0);

  TDoubleArray doubles;
  doubles.Init(1);
  doubles.Add(0.5);
  doubles.Add(1.5);
  EXPECT_EQ(doubles.Capacity(), 2);
  EXPECT_EQ(doubles.GetItem(1), 1.5);

  TBooleanArray flags;
  // AssignArray sets the count from the list, so index 3 is past the end.
  flags.AssignArray({true, false, true});
  EXPECT_EQ(flags.GetCount(), 3);
  EXPECT_FALSE(flags.GetItem(1));
  EXPECT_THROW(flags.GetItem(3), EAssertionFailed);

  TStrArray texts;
  texts.Init(0);
  texts.Add("x");
  EXPECT_EQ(texts.GetItem(0), "x");
  EXPECT_THROW(texts.GetItem(1), EAssertionFailed);
}

TEST(BitArray, GrowsOnlyWhenSetting) {
  TBitArray bits;
  bits.Init();
  // Init allocates one byte; setting a bit to false beyond it does not grow the array, and reading
  // past the end reads false.
  EXPECT_EQ(bits.ByteCount(), 1);
  bits.SetBit(100, false);
  EXPECT_EQ(bits.ByteCount(), 1);
  bits.SetBit(20, true);
  // Bit 20 lies in byte 20 / 8 = 2, so the array grows to 3 bytes.
  EXPECT_EQ(bits.ByteCount(), 3);
  EXPECT_TRUE(bits.GetBit(20));
  EXPECT_FALSE(bits.GetBit(19));
  EXPECT_FALSE(bits.GetBit(21));
  EXPECT_FALSE(bits.GetBit(100));
  bits.SetBit(0, true);
  bits.SetBit(20, false);
  EXPECT_TRUE(bits.GetBit(0));
  EXPECT_FALSE(bits.GetBit(20));
}

TEST(BitMask32, ItemsMasksAndIndexes) {
  TBitMask32 mask;
  for (int32_t bit : {1, 3, 5, 7})
    mask.SetItem(bit, true);
  // Bits 1, 3, 5 and 7 give 2 + 8 + 32 + 128 = 170 = 0xAA.
  EXPECT_EQ(mask.FMask, 0xAAu);
  TIntArray indexes;
  // The range is inclusive at both ends: of the set bits, only 3 and 5 fall in [3, 5].
  mask.GetBitIndexesInRange(3, 5, indexes);
  EXPECT_EQ(ToVector(indexes), (std::vector<int32_t>{3, 5}));
  mask.SetItem(31, true);
  mask.GetBitIndexes(indexes);
  EXPECT_EQ(ToVector(indexes), (std::vector<int32_t>{1, 3, 5, 7, 31}));
  mask.SetItem(31, false);

  // Inverting by the same mask twice restores the value.
  mask.InvertItemMask(0x0F0F);
  mask.InvertItemMask(0x0F0F);
  EXPECT_EQ(mask.FMask, 0xAAu);
  // Clearing 0x0A from 0xAA still leaves 0xA0 set, while clearing 0xAA leaves nothing; the two
  // expectations follow that difference.
  EXPECT_TRUE(mask.IsAndNot(0x0A));
  EXPECT_FALSE(mask.IsAndNot(0xAA));
  // 0xAA without 0x0A is 0xA0. Or 0x01 then gives 0xA1, clearing 0x80 gives 0x21, and setting
  // 0x100 gives 0x121, which is bits 0, 5 and 8.
  mask.AndNot(0x0A);
  EXPECT_EQ(mask.FMask, 0xA0u);
  mask.Or(0x01);
  mask.ClearItemMask(0x80);
  mask.SetItemMask(0x100);
  EXPECT_EQ(mask.FMask, 0x121u);
  EXPECT_TRUE(mask.GetItem(8));
  EXPECT_FALSE(mask.GetItem(7));

  // Only 0 to 31 are valid item indexes, and each accessor names itself in the message.
  for (int32_t bad : {-1, 32}) {
    try {
      mask.GetItem(bad);
      ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
      EXPECT_EQ(e.Message().rfind("TBitMask32.GetItem. Index error", 0), 0u);
    }
    try {
      mask.SetItem(bad, true);
      ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
      EXPECT_EQ(e.Message().rfind("TBitMask32.SetItem. Index error", 0), 0u);
    }
  }
}

TEST(BitMask32, StreamFormIsFourLittleEndianBytes) {
  TBitMask32 mask;
  mask.Assign(0x80402010u);
  TMemoryStream stream;
  mask.SaveToStream(stream);
  // 0x80402010 is written low byte first.
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{0x10, 0x20, 0x40, 0x80}));
  stream.SetPosition(0);
  TBitMask32 loaded;
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.FMask, 0x80402010u);
  // From position 1 only three of the four bytes remain, so loading raises EReadError.
  stream.SetPosition(1);
  EXPECT_THROW(loaded.LoadFromStream(stream), EReadError);
}

} // namespace
