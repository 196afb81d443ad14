#include "platform/xml/XmlSkim.h"

#include <cstdint>
#include <cstring>

namespace xml_detail {

namespace {

bool IsBlank(const char* aBegin, const char* anEnd) {
  for (const char* c = aBegin; c < anEnd; ++c)
    if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
  return true;
}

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

// Follows markup byte by byte across the pieces it is given.
class TMarkupCursor {
public:
  // The index just past the first '>' in aBytes that ends markup; npos when none.
  size_t Next(std::string_view aBytes) {
    for (size_t i = 0; i < aBytes.size(); ++i) {
      const char c = aBytes[i];
      switch (FState) {
      case sContent:
        if (c == '<') FState = sOpen;
        break;
      case sOpen:
        FState = c == '!' ? sBang : c == '?' ? sInstruction : sTag;
        FRun = 0;
        if (FState == sTag && c == '>') return Ended(i);
        break;
      case sTag:
        if (c == '"' || c == '\'') {
          FQuote = c;
          FState = sQuoted;
        } else if (c == '>') {
          return Ended(i);
        }
        break;
      case sQuoted:
        if (c == FQuote) FState = sTag;
        break;
      case sBang: {
        // "<!--" and "<![CDATA[" open what ends only at "-->" and "]]>"; anything else ends at '>'.
        FPrefix[FRun++] = c;
        const std::string_view prefix(FPrefix, static_cast<size_t>(FRun));
        if (prefix == "--") {
          FState = sComment;
          FRun = 0;
        } else if (prefix == "[CDATA[") {
          FState = sCData;
          FRun = 0;
        } else if (!std::string_view("--").starts_with(prefix) &&
                   !std::string_view("[CDATA[").starts_with(prefix)) {
          FState = sOther;
          if (c == '>') return Ended(i);
        }
        break;
      }
      case sOther:
        if (c == '>') return Ended(i);
        break;
      case sComment:
      case sCData: {
        const char closing = FState == sComment ? '-' : ']';
        if (c == '>' && FRun >= 2) return Ended(i);
        FRun = c == closing ? FRun + 1 : 0;
        break;
      }
      case sInstruction:
        if (c == '>' && FRun > 0) return Ended(i);
        FRun = c == '?' ? 1 : 0;
        break;
      }
    }
    return std::string_view::npos;
  }

private:
  enum TState : uint8_t { sContent, sOpen, sTag, sQuoted, sBang, sOther, sComment, sCData, sInstruction };

  size_t Ended(size_t anIndex) {
    FState = sContent;
    return anIndex + 1;
  }

  TState FState = sContent;
  char FQuote = 0;
  int FRun = 0;
  char FPrefix[7] = {};
};

} // namespace

size_t MarkupEnd(std::string_view aHeld, std::string_view aBlock) {
  TMarkupCursor cursor;
  for (size_t start = 0, end; start < aHeld.size(); start += end)
    if ((end = cursor.Next(aHeld.substr(start))) == std::string_view::npos) break;
  return cursor.Next(aBlock);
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
    if (depth == 1 && siblings > 0 && !IsBlank(c, runEnd)) {
      if (lt) {
        const size_t markup = MarkupEnd({}, std::string_view(lt, static_cast<size_t>(end - lt)));
        if (markup != std::string_view::npos) result.NodeEnd = static_cast<size_t>(lt - begin) + markup;
      }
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
      // A comment, CDATA section or processing instruction: its end.
      const char* close;
      size_t closing = 3;
      if (c[1] == '?') {
        close = Find(c + 2, end, "?>");
        closing = 2;
      } else if (StartsWith(c, end, "<!--")) {
        close = Find(c + 4, end, "-->");
      } else if (StartsWith(c, end, "<![CDATA[")) {
        close = Find(c + 9, end, "]]>");
      } else {
        if (MayStart(c, end, "<!--") || MayStart(c, end, "<![CDATA[")) return result;
        return atNode();
      }
      if (!close) return result;
      c = close + closing;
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
  // Eight bytes at a time: each byte equal to '\n' leaves its high bit alone in the word.
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL, kFeeds = 0x0A0A0A0A0A0A0A0AULL;
  size_t count = 0, i = 0;
  for (; i + 8 <= aBytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, aBytes.data() + i, 8);
    word ^= kFeeds;
    count += static_cast<size_t>(__builtin_popcountll(~(((word & kLow7) + kLow7) | word | kLow7)));
  }
  for (; i < aBytes.size(); ++i)
    count += aBytes[i] == '\n';
  return count;
}

} // namespace xml_detail
