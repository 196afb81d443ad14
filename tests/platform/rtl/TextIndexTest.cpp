/*
 * Tests TTextIndex, which maps texts to values and keeps the first value added for a text. It is
 * checked against std::unordered_map over many similar keys, and entries are checked to keep their
 * addresses as the index grows. Add returns the entry and whether it was made, and Find returns
 * the entry or null. Iteration and operator[] follow the order of adding. The tests keep each
 * added text in a std::deque, whose elements stay in place as it grows.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/rtl/TextIndex.h"

namespace {

TEST(TextIndex, FindsWhatWasAddedAndKeepsTheFirstValueOfAText) {
  TTextIndex<int> index;
  EXPECT_EQ(index.Find("a"), nullptr);
  // The empty text and texts that differ only at the end are all distinct keys.
  const std::string texts[] = {"", "a", "ab", "ba", "26:05:060000:1", "26:05:060000:10", "Точка"};
  for (int i = 0; i < static_cast<int>(std::size(texts)); ++i) {
    const auto [entry, made] = index.Add(texts[i], i);
    EXPECT_TRUE(made) << texts[i];
    EXPECT_EQ(entry->Value, i);
  }
  for (int i = 0; i < static_cast<int>(std::size(texts)); ++i) {
    const auto* entry = index.Find(texts[i]);
    ASSERT_NE(entry, nullptr) << texts[i];
    EXPECT_EQ(entry->Value, i);
    EXPECT_EQ(entry->Text, texts[i]);
  }
  // A text equal to one added, held elsewhere, finds it; adding it again makes nothing.
  const std::string again = std::string("26:05:060000:") + "1";
  // Adding an existing text gives made false and the first value, 4; 99 is ignored.
  const auto [entry, made] = index.Add(again, 99);
  EXPECT_FALSE(made);
  EXPECT_EQ(entry->Value, 4);
  EXPECT_EQ(index.Find("26:05:060000:2"), nullptr);
  EXPECT_EQ(index.Size(), std::size(texts));
  // In the order they were added.
  int i = 0;
  for (const auto& [text, value] : index) {
    EXPECT_EQ(text, texts[i]);
    EXPECT_EQ(value, i++);
  }
}

TEST(TextIndex, AgreesWithAHashMapThroughItsGrowth) {
  // Keys alike but for their last characters, as cadastral numbers are, many of them repeated.
  std::mt19937 random(7);
  std::deque<std::string> texts;
  std::unordered_map<std::string, size_t> expected;
  TTextIndex<size_t> index;
  index.Reserve(100);
  for (int i = 0; i < 200000; ++i) {
    // 50 × 100000 possible keys drawn 200000 times, so many are repeated.
    const std::string text = "26:05:" + std::to_string(random() % 50) + ":" + std::to_string(random() % 100000);
    const std::string& kept = texts.emplace_back(text);
    // The value is the count of texts so far. The map's emplace likewise keeps the first value it
    // was given for a text.
    const auto [entry, made] = index.Add(kept, texts.size());
    const auto [it, inserted] = expected.emplace(text, texts.size());
    ASSERT_EQ(made, inserted) << text;
    ASSERT_EQ(entry->Value, it->second) << text;
    ASSERT_EQ(entry->Text, text);
  }
  EXPECT_EQ(index.Size(), expected.size());
  for (const auto& [text, value] : expected) {
    const auto* entry = index.Find(text);
    ASSERT_NE(entry, nullptr) << text;
    EXPECT_EQ(entry->Value, value);
  }
  for (int i = 0; i < 1000; ++i) {
    const std::string absent = "27:" + std::to_string(i);
    EXPECT_EQ(index.Find(absent), nullptr);
  }
}

TEST(TextIndex, EntriesStayWhereTheyWereMadeAsTheIndexGrows) {
  // An index kept as long as a file grows without copying its entries or keeping room for as many again.
  std::deque<std::string> texts;
  TTextIndex<int> index;
  std::vector<const TTextIndex<int>::TEntry*> made;
  for (int i = 0; i < 100000; ++i)
    made.push_back(index.Add(texts.emplace_back("26:05:060000:" + std::to_string(i)), i).first);
  ASSERT_EQ(index.Size(), texts.size());
  int moved = 0;
  for (int i = 0; i < 100000; ++i) {
    // operator[] by adding position gives the same entry that Find returns.
    EXPECT_EQ(&index[static_cast<size_t>(i)], index.Find(texts[static_cast<size_t>(i)]));
    // Comparing against the pointers Add returned shows that later growth moved no entry.
    if (index.Find(texts[static_cast<size_t>(i)]) != made[static_cast<size_t>(i)]) ++moved;
  }
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(std::distance(index.begin(), index.end()), 100000);
}

} // namespace
