/*
 * Stores lines by appending each one's text to the last block and recording its end offset. A new
 * block starts only when a line would exceed the block's reserved capacity, so a block's buffer is
 * never reallocated. Lookup finds a line's block by binary search over the blocks' first-line
 * indices and cuts the line out between two end offsets.
 */
#include "Libraries/QelLib/foundation/TextLines.h"

#include <algorithm>
#include <limits>

#include "platform/rtl/SysUtils.h"

void TTextLines::push_back(std::string_view aLine) {
  QEL_ASSERT(aLine.size() <= std::numeric_limits<uint32_t>::max(), "a text line beyond 4 GiB");
  // Example: with a capacity of 65,536, a block holding 65,530 bytes cannot take a 10-byte line,
  // so a new block starts.
  if (FBlocks.empty() || FBlocks.back().size() + aLine.size() > FBlocks.back().capacity()) {
    FBlocks.emplace_back().reserve(std::max(kBlock, aLine.size()));
    FFirstLines.push_back(FEnds.size());
  }
  std::string& block = FBlocks.back();
  block.append(aLine);
  FEnds.push_back(static_cast<uint32_t>(block.size()));
}

std::string_view TTextLines::operator[](size_t anIndex) const {
  QEL_ASSERT(anIndex < FEnds.size(), "text line index out of range");
  // upper_bound finds the first block that starts after anIndex, and the block before it holds the
  // line. With first lines {0, 900}, index 900 gives block 1.
  const size_t block = static_cast<size_t>(std::upper_bound(FFirstLines.begin(), FFirstLines.end(), anIndex) -
                                           FFirstLines.begin()) - 1;
  // A block's first line starts at offset 0; any other line starts where the previous line, in the
  // same block, ends.
  const size_t begin = anIndex == FFirstLines[block] ? 0 : FEnds[anIndex - 1];
  return std::string_view(FBlocks[block]).substr(begin, FEnds[anIndex] - begin);
}

void TTextLines::clear() {
  FBlocks.clear();
  FFirstLines.clear();
  FEnds.clear();
}

void TTextLines::resize(size_t aCount) {
  if (aCount >= FEnds.size()) return;
  // With aCount 0 every block is dropped, since every first-line index is at least 0.
  while (!FFirstLines.empty() && FFirstLines.back() >= aCount) {
    FBlocks.pop_back();
    FFirstLines.pop_back();
  }
  FEnds.resize(aCount);
  // Trims the last kept block to the end of its last line; the capacity stays, so later lines
  // still fit without reallocation.
  if (!FBlocks.empty()) FBlocks.back().resize(FEnds.back());
}

std::vector<std::string> TTextLines::ToVector() const { return std::vector<std::string>(begin(), end()); }

bool operator==(const TTextLines& aLines, const std::vector<std::string>& aVector) {
  if (aLines.size() != aVector.size()) return false;
  for (size_t i = 0; i < aVector.size(); ++i)
    if (aLines[i] != aVector[i]) return false;
  return true;
}
