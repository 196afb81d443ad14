#include "platform/xml/XmlSkim.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace xml_detail {

namespace {

const char* Find(const char* aBegin, const char* anEnd, std::string_view aText) {
  return static_cast<const char*>(
      memmem(aBegin, static_cast<size_t>(anEnd - aBegin), aText.data(), aText.size()));
}

bool StartsWith(const char* aBegin, const char* anEnd, std::string_view aText) {
  return static_cast<size_t>(anEnd - aBegin) >= aText.size() &&
         std::memcmp(aBegin, aText.data(), aText.size()) == 0;
}

// A prefix of aText as far as the bytes go: what comes next may still complete it.
bool MayStart(const char* aBegin, const char* anEnd, std::string_view aText) {
  const size_t size = static_cast<size_t>(anEnd - aBegin);
  return size < aText.size() && std::memcmp(aBegin, aText.data(), size) == 0;
}

// What ends a start tag's scan: its end or a quoted value's start.
struct TTagStops {
  bool Stop[256] = {};
  TTagStops() { Stop[uint8_t('>')] = Stop[uint8_t('"')] = Stop[uint8_t('\'')] = true; }
};
const TTagStops kTagStops;

// The '>' that ends the start tag at aBegin ("<name"), past quoted values; nil when the bytes end first.
const char* StartTagEnd(const char* aBegin, const char* anEnd) {
  for (const char* c = aBegin + 1;;) {
    while (c < anEnd && !kTagStops.Stop[static_cast<uint8_t>(*c)])
      ++c;
    if (c == anEnd) return nullptr;
    if (*c == '>') return c;
    const char* close = static_cast<const char*>(std::memchr(c + 1, *c, static_cast<size_t>(anEnd - c - 1)));
    if (!close) return nullptr;
    c = close + 1;
  }
}

// Just past the construct that starts at aLess ('<'): a tag, comment, CDATA section, processing
// instruction or other declaration; nil when the bytes end first.
const char* ConstructEnd(const char* aLess, const char* anEnd) {
  if (anEnd - aLess < 2) return nullptr;
  const char* close = nullptr;
  switch (aLess[1]) {
  case '/':
    close = static_cast<const char*>(std::memchr(aLess + 2, '>', static_cast<size_t>(anEnd - aLess - 2)));
    return close ? close + 1 : nullptr;
  case '?':
    close = Find(aLess + 2, anEnd, "?>");
    return close ? close + 2 : nullptr;
  case '!':
    if (StartsWith(aLess, anEnd, "<!--")) {
      close = Find(aLess + 4, anEnd, "-->");
    } else if (StartsWith(aLess, anEnd, "<![CDATA[")) {
      close = Find(aLess + 9, anEnd, "]]>");
    } else {
      if (MayStart(aLess, anEnd, "<!--") || MayStart(aLess, anEnd, "<![CDATA[")) return nullptr;
      close = static_cast<const char*>(std::memchr(aLess + 2, '>', static_cast<size_t>(anEnd - aLess - 2)));
      return close ? close + 1 : nullptr;
    }
    return close ? close + 3 : nullptr;
  default:
    close = StartTagEnd(aLess, anEnd);
    return close ? close + 1 : nullptr;
  }
}

} // namespace

size_t MarkupEnd(std::string_view aHeld, std::string_view aBlock) {
  std::string bytes;
  bytes.reserve(aHeld.size() + aBlock.size());
  bytes.append(aHeld).append(aBlock);
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  for (const char* c = begin;;) {
    const char* lt = static_cast<const char*>(std::memchr(c, '<', static_cast<size_t>(end - c)));
    const char* after = lt ? ConstructEnd(lt, end) : nullptr;
    if (!after) return std::string_view::npos;
    if (static_cast<size_t>(after - begin) > aHeld.size())
      return static_cast<size_t>(after - begin) - aHeld.size();
    c = after;
  }
}

bool IsBlank(std::string_view aText) {
  for (char c : aText)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

TSkim Skim(std::string_view aBytes, int aDepth, int aSiblings) {
  const char* const begin = aBytes.data();
  const char* const end = begin + aBytes.size();
  TSkim result;
  const auto atNode = [&result] {
    result.Stop = TSkim::sNode;
    return result;
  };
  int depth = aDepth;
  int siblings = aSiblings;
  for (const char* c = begin;;) {
    const char* lt = static_cast<const char*>(std::memchr(c, '<', static_cast<size_t>(end - c)));
    const char* runEnd = lt ? lt : end;
    // Text among the nodes counted off is a node of its own unless it is white space.
    if (depth == 1 && siblings > 0 && !IsBlank(std::string_view(c, static_cast<size_t>(runEnd - c)))) {
      if (const char* after = lt ? ConstructEnd(lt, end) : nullptr)
        result.NodeEnd = static_cast<size_t>(after - begin);
      return atNode();
    }
    if (depth == aDepth) {
      if (const void* feed = memrchr(c, '\n', static_cast<size_t>(runEnd - c))) {
        result.Length = static_cast<size_t>(static_cast<const char*>(feed) + 1 - begin);
        result.Siblings = aSiblings - siblings;
      }
    }
    if (!lt) return result;
    c = lt;
    if (end - c < 2) return result;
    const bool counting = depth == 1 && siblings > 0;
    switch (c[1]) {
    case '/': {
      const char* gt = static_cast<const char*>(std::memchr(c + 2, '>', static_cast<size_t>(end - c - 2)));
      if (!gt) return result;
      if (depth == aDepth) {
        result.Stop = TSkim::sClose;
        result.CloseEnd = static_cast<size_t>(gt + 1 - begin);
        return result;
      }
      // The end of the last child node to count off.
      if (depth == 2 && siblings == 1) {
        result.NodeEnd = static_cast<size_t>(gt + 1 - begin);
        return atNode();
      }
      if (--depth == 1 && siblings > 0) --siblings;
      c = gt + 1;
      break;
    }
    case '!':
    case '?': {
      // A comment, CDATA section or processing instruction; any other declaration is the parser's.
      if (c[1] == '!' && !StartsWith(c, end, "<!--") && !StartsWith(c, end, "<![CDATA[")) {
        if (MayStart(c, end, "<!--") || MayStart(c, end, "<![CDATA[")) return result;
        return atNode();
      }
      const char* after = ConstructEnd(c, end);
      if (!after) return result;
      c = after;
      if (counting) {
        result.NodeEnd = static_cast<size_t>(c - begin);
        return atNode();
      }
      break;
    }
    default: {
      const char* gt = StartTagEnd(c, end);
      if (!gt) return result;
      const bool empty = gt[-1] == '/' && gt - 1 > c + 1;
      if (counting && siblings == 1) {
        // The last child node to count off, through its end when that is in the bytes.
        const size_t content = static_cast<size_t>(gt + 1 - begin);
        const TSkim inner = empty ? TSkim() : Skim(aBytes.substr(content), 1, 0);
        if (empty)
          result.NodeEnd = content;
        else if (inner.Stop == TSkim::sClose)
          result.NodeEnd = content + inner.CloseEnd;
        return atNode();
      }
      if (!empty)
        ++depth;
      else if (counting)
        --siblings;
      c = gt + 1;
    }
    }
  }
}

size_t CountLineFeeds(std::string_view aBytes) {
  size_t count = 0, i = 0;
  for (; i + 8 <= aBytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, aBytes.data() + i, 8);
    count += static_cast<size_t>(CountMarked(BytesEqual(word, '\n')));
  }
  for (; i < aBytes.size(); ++i)
    count += aBytes[i] == '\n';
  return count;
}

} // namespace xml_detail
