#include "platform/text/EscapedTexts.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHex(std::string& aText, const char* aPrefix, uint32_t aValue, int aDigits) {
  aText += aPrefix;
  for (int shift = (aDigits - 1) * 4; shift >= 0; shift -= 4) aText += kHex[(aValue >> shift) & 0xF];
}

// aLineBreak nil: every line break escaped.
std::string Escaped(std::string_view aText, const std::string_view* aLineBreak) {
  std::string result;
  result.reserve(aText.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(aText.data());
  const auto length = static_cast<int32_t>(aText.size());
  for (int32_t at = 0; at < length;) {
    const int32_t start = at;
    // Only a complete CR LF pair becomes aLineBreak; a CR or LF on its own is still escaped below.
    if (aLineBreak && aText.compare(static_cast<size_t>(at), 2, "\r\n") == 0) {
      result += *aLineBreak;
      at += 2;
      continue;
    }
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) {
      // Escapes each byte of the ill-formed piece on its own; for example, a lone FF becomes
      // "\xFF".
      for (int32_t i = start; i < at; ++i) AppendHex(result, "\\x", bytes[i], 2);
    } else if (c == '\n') {
      result += "\\n";
    } else if (c == '\r') {
      result += "\\r";
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      AppendHex(result, "\\x", static_cast<uint32_t>(c), 2);
    } else if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
      // C1 controls, the next-line character among them, and the line and paragraph separators.
      AppendHex(result, "\\u", static_cast<uint32_t>(c), 4);
    } else {
      result.append(aText.substr(static_cast<size_t>(start), static_cast<size_t>(at - start)));
    }
  }
  return result;
}

} // namespace

std::string EscapeControlCharacters(std::string_view aText) { return Escaped(aText, nullptr); }

std::string EscapeControlCharacters(std::string_view aText, std::string_view aLineBreak) {
  return Escaped(aText, &aLineBreak);
}
