#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "import/FileObjectSets.h"

namespace {

std::string Key(int64_t aNumber) {
  return "77:01:" + std::to_string(1000000 + aNumber % 97) + ":" + std::to_string(aNumber);
}

// Numbers of one block, of neighbouring blocks and far apart (a local id has 48 bits) are told apart;
// Clear empties the set.
TEST(ObjectNumberSet, HoldsTheNumbersAddedAndNoOther) {
  TObjectNumberSet set;
  const std::vector<uint64_t> added = {0, 1, 63, 64, 32767, 32768, 0x0001000000FFULL, 0xFFFFFFFFFFFFULL};
  for (uint64_t number : added)
    set.Add(number);
  for (uint64_t number : added)
    EXPECT_TRUE(set.Contains(number)) << number;
  for (uint64_t number :
       {uint64_t(2), uint64_t(62), uint64_t(65), uint64_t(32766), uint64_t(32769),
        uint64_t(0x0001000000FEULL), uint64_t(0xFFFFFFFFFFFEULL), uint64_t(0x0002000000FFULL)})
    EXPECT_FALSE(set.Contains(number)) << number;
  // The numbers a file adds lie close together: a million of them take a bit each.
  for (uint64_t number = 0x000100000000ULL; number < 0x000100000000ULL + 1000000; ++number)
    set.Add(number);
  EXPECT_LE(set.BlockBytes(), 1000000 / 8 + 6 * 4096);
  set.Clear();
  for (uint64_t number : added)
    EXPECT_FALSE(set.Contains(number)) << number;
  EXPECT_EQ(set.BlockBytes(), 0u);
  // A new block starts empty whatever the heap gives it: the memory of the blocks let go, which held
  // every number of a million, is what the next blocks most likely get.
  for (int i = 0; i < 64; ++i) {
    const uint64_t number = 0x000100000000ULL + uint64_t(i) * 32768;
    set.Add(number);
    EXPECT_FALSE(set.Contains(number + 1)) << number + 1;
    EXPECT_FALSE(set.Contains(number + 32767)) << number + 32767;
  }
}

// Every key added is found, in whichever table it went; a key added again is found there and not added;
// keys not added are almost never found. Over the keys of the largest plan the slots take less than eight
// bytes a key (five bytes a slot, at most three quarters of each table taken).
TEST(KeyFilter, FindsEveryKeyAddedAndAlmostNoOther) {
  TKeyFilter filter;
  EXPECT_FALSE(filter.MayContain(Key(0)));
  EXPECT_EQ(filter.SlotBytes(), 0u);
  constexpr int64_t kAdded = 1280000;
  for (int64_t i = 0; i < kAdded; ++i) {
    ASSERT_FALSE(filter.Add(Key(i))) << Key(i);
    if (i % 1000 == 0) ASSERT_TRUE(filter.Add(Key(i / 2))) << Key(i / 2);
  }
  EXPECT_EQ(filter.Count(), static_cast<size_t>(kAdded));
  EXPECT_GT(filter.Tables(), 5u);
  for (int64_t i = 0; i < kAdded; ++i)
    ASSERT_TRUE(filter.MayContain(Key(i))) << Key(i);
  int found = 0;
  for (int64_t i = kAdded; i < kAdded + 1000000; ++i)
    found += filter.MayContain(Key(i));
  // About 1,280,000 * 1,000,000 / 2^52 = 0.0003 expected.
  EXPECT_LE(found, 1);
  EXPECT_LE(filter.SlotBytes(), 8 * static_cast<size_t>(kAdded));
}

// Keys that share their home slot in the first table lie further from it than a slot can tell: they go
// on into the next table, and every one is found.
TEST(KeyFilter, KeysCrowdingOneSlotGoOnIntoTheNextTable) {
  // The keys of the home slot most of 2,000,000 keys share in the first table.
  constexpr int kHomeBits = TKeyFilter::kFirstSlotBits;
  std::vector<std::vector<std::string>> homes(size_t(1) << kHomeBits);
  for (int64_t i = 0; i < 2000000; ++i) {
    const std::string key = Key(i);
    homes[TKeyFilter::Hash(key) >> (64 - kHomeBits)].push_back(key);
  }
  const auto crowded = std::max_element(homes.begin(), homes.end(),
                                        [](const auto& a, const auto& b) { return a.size() < b.size(); });
  ASSERT_GT(crowded->size(), 100u);
  TKeyFilter filter;
  for (const std::string& key : *crowded)
    EXPECT_FALSE(filter.Add(key)) << key;
  EXPECT_EQ(filter.Count(), crowded->size());
  EXPECT_GT(filter.Tables(), 1u);
  for (const std::string& key : *crowded)
    EXPECT_TRUE(filter.MayContain(key)) << key;
}

} // namespace
