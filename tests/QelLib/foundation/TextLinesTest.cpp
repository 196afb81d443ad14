/*
 * Checks that TTextLines stores each pushed string exactly and reads it back in the same order
 * through indexing, iteration, ToVector and comparison with a vector. It also checks that resize
 * only cuts the list back. The second test repeats this with enough lines, and one very long line,
 * to span several blocks of text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Libraries/QelLib/foundation/TextLines.h"
#include "platform/rtl/SysUtils.h"

namespace {

TEST(TextLines, KeepsEveryLineAsGivenAndCutsBack) {
  TTextLines lines;
  EXPECT_TRUE(lines.empty());
  // The last line is built with an explicit length so that its zero byte is kept, which shows that
  // lines are stored by length and not cut at a zero.
  const std::vector<std::string> given{"50:01:0000001:1", "", "строка\tс табуляцией", std::string("a\0b", 3)};
  for (const std::string& line : given) lines.push_back(line);
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines == given);
  EXPECT_EQ(lines.ToVector(), given);
  EXPECT_EQ(lines.back(), std::string("a\0b", 3));
  EXPECT_EQ(lines[1], "");
  std::vector<std::string> walked(lines.begin(), lines.end());
  EXPECT_EQ(walked, given);

  lines.resize(2);
  EXPECT_TRUE(lines == (std::vector<std::string>{"50:01:0000001:1", ""}));
  lines.resize(5); // more than it holds: unchanged
  EXPECT_EQ(lines.size(), 2u);
  lines.push_back("next");
  EXPECT_EQ(lines[2], "next");
  // The count matches here but the last line differs, so the comparison checks the content of each
  // line as well as the size.
  EXPECT_FALSE(lines == (std::vector<std::string>{"50:01:0000001:1", "", "nex"}));
  lines.resize(0);
  EXPECT_TRUE(lines.empty());
  lines.push_back("x");
  EXPECT_TRUE(lines == std::vector<std::string>{"x"});
  lines.clear();
  EXPECT_TRUE(lines == std::vector<std::string>{});
  // Indexing past the end raises EAssertionFailed and returns nothing, even on an empty list.
  EXPECT_THROW(lines[0], EAssertionFailed);
}

// Lines beyond one block of text, a line longer than a block among them, read back and cut back across
// blocks.
TEST(TextLines, ManyLinesAndALongOneReadBackAcrossBlocks) {
  std::vector<std::string> given;
  for (int i = 0; i < 20000; ++i) given.push_back("50:01:0000001:" + std::to_string(i));
  given[7000] = std::string(200000, 'x');
  TTextLines lines;
  for (const std::string& line : given) lines.push_back(line);
  EXPECT_TRUE(lines == given);
  // The counts step down past index 7000, where the long line sits: 7001 keeps it as the last
  // line, while 7000 and 6999 drop it. given is cut the same way, so each step compares against
  // the expected prefix.
  for (const size_t count : {size_t(7001), size_t(7000), size_t(6999), size_t(1)}) {
    lines.resize(count);
    given.resize(count);
    EXPECT_TRUE(lines == given) << count;
  }
  // Pushing after the cuts shows that new lines go after the lines that were kept.
  lines.push_back("next");
  given.push_back("next");
  EXPECT_TRUE(lines == given);
}

} // namespace
