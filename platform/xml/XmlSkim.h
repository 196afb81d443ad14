#pragma once
// Following XML markup without parsing it: where constructs end and how elements nest, for a reader that
// passes over parts of a document another reader parses. Nothing is checked: on malformed input the
// answers are merely some positions within the bytes given.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace xml_detail {

// The index just past the first '>' in aBlock that ends a tag, comment, processing instruction or CDATA
// section, when reading begins in content at the start of aHeld and goes on into aBlock; npos when none.
size_t MarkupEnd(std::string_view aHeld, std::string_view aBlock);

// White space as XML defines it: text of only these characters forms no node.
bool IsBlank(std::string_view aText);

struct TSkim {
  enum TStop : uint8_t {
    sEnd,   // the bytes ended
    sNode,  // at a node the parser reads: the last child node to count off, or one other than an element
    sClose, // at the end tag of the innermost element passed over
  };
  size_t Length = 0; // bytes skimmed: up to the start of a line, where aDepth elements are open again
  int Siblings = 0;  // child nodes counted off in them
  TStop Stop = sEnd;
  size_t CloseEnd = 0; // sClose: the index just past that end tag
  // sNode: the index just past that node (and past the markup after a text), so that the parser, given
  // that much, has counted off or queued it; 0 when the bytes end first.
  size_t NodeEnd = 0;
};

// Skims aBytes, which begin in content with aDepth (>= 1) elements open that are being passed over,
// as the reader's parser passes over them: when aDepth is 1 and aSiblings is above 0, that many child
// nodes are still to count off, of which the last, and any node other than an element, is left to the
// parser. The stretch skimmed ends right after a line feed in content at aDepth, so that the parser,
// taking up the input there with its line count moved on by the line feeds skimmed, stands at the first
// column of the right line.
TSkim Skim(std::string_view aBytes, int aDepth, int aSiblings);

// The line feeds in aBytes.
size_t CountLineFeeds(std::string_view aBytes);

// The high bit of every byte of aWord that equals aByte, eight bytes at a time.
inline uint64_t BytesEqual(uint64_t aWord, uint8_t aByte) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const uint64_t x = aWord ^ (0x0101010101010101ULL * aByte);
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The bytes marked in aMarks, a word with nothing but high bits of bytes set (as BytesEqual gives):
// summed by a multiplication, as the processors built for need not have a population count.
inline int CountMarked(uint64_t aMarks) {
  return static_cast<int>(((aMarks >> 7) * 0x0101010101010101ULL) >> 56);
}

} // namespace xml_detail
