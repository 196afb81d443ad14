/*
 * Builds JSON by appending tokens to one string, with FNeedComma telling whether the next value
 * needs a comma before it. Openers and Key clear the flag, so the first member, or the value after
 * a colon, gets no comma. Closers and values set it. Every string passes through EnsureUtf8, so
 * bytes that are not valid UTF-8 are recoded from Latin-1 before escaping.
 */
#include "platform/gdal_bridge/GdalBridgeJson.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace KorvanGdal {

namespace {

// Decodes each sequence by hand; a lone continuation byte (0x80 to 0xBF) or a lead byte of 0xF8 or
// above fails at once.
bool IsValidUtf8(std::string_view aText) {
  size_t i = 0;
  while (i < aText.size()) {
    const auto c = static_cast<uint8_t>(aText[i]);
    size_t extra;
    uint32_t code;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // The sequence's last byte is at i + extra and must lie before the end: a lone 0xC3 as the
    // final byte fails.
    if (i + extra >= aText.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto b = static_cast<uint8_t>(aText[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      code = (code << 6) | (b & 0x3F);
    }
    // overlong forms, surrogates and values beyond the Unicode range
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // kMin is indexed by extra: E0 80 80 decodes to 0, which is below 0x800, and is refused as
    // overlong.
    if (code < kMin[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

} // namespace

std::string EnsureUtf8(std::string_view aText) {
  if (IsValidUtf8(aText)) return std::string(aText);
  std::string result;
  result.reserve(aText.size() * 2);
  for (char ch : aText) {
    const auto c = static_cast<uint8_t>(ch);
    if (c < 0x80) {
      result += ch;
    } else {
      // Bytes 0x80 to 0xFF become two bytes, 0xC2 or 0xC3 followed by a continuation byte: 0xE9
      // gives C3 A9.
      result += static_cast<char>(0xC0 | (c >> 6));
      result += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return result;
}

void TJsonText::Separate() {
  if (FNeedComma) FText += ',';
  FNeedComma = true;
}

TJsonText& TJsonText::BeginObject() {
  Separate();
  FText += '{';
  FNeedComma = false;
  return *this;
}

TJsonText& TJsonText::EndObject() {
  FText += '}';
  FNeedComma = true;
  return *this;
}

TJsonText& TJsonText::BeginArray() {
  Separate();
  FText += '[';
  FNeedComma = false;
  return *this;
}

TJsonText& TJsonText::EndArray() {
  FText += ']';
  FNeedComma = true;
  return *this;
}

// The name is written as a string, with its own comma when one is due; after the colon no comma
// may come before the value.
TJsonText& TJsonText::Key(std::string_view aName) {
  String(aName);
  FText += ':';
  FNeedComma = false;
  return *this;
}

TJsonText& TJsonText::String(std::string_view aValue) {
  Separate();
  const std::string text = EnsureUtf8(aValue);
  FText += '"';
  for (char ch : text) {
    switch (ch) {
    case '"': FText += "\\\""; break;
    case '\\': FText += "\\\\"; break;
    case '\n': FText += "\\n"; break;
    case '\r': FText += "\\r"; break;
    case '\t': FText += "\\t"; break;
    case '\b': FText += "\\b"; break;
    case '\f': FText += "\\f"; break;
    default:
      if (static_cast<uint8_t>(ch) < 0x20) {
        static constexpr char kHex[] = "0123456789abcdef";
        FText += "\\u00";
        FText += kHex[(ch >> 4) & 0xF];
        FText += kHex[ch & 0xF];
      } else {
        FText += ch;
      }
    }
  }
  FText += '"';
  return *this;
}

TJsonText& TJsonText::Number(double aValue) {
  if (!std::isfinite(aValue)) return Null();
  Separate();
  char buffer[32];
  // std::to_chars writes the shortest text that reads back as the same double, with '.' whatever
  // the locale.
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), aValue);
  FText.append(buffer, result.ptr);
  return *this;
}

TJsonText& TJsonText::Integer(long long aValue) {
  Separate();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), aValue);
  FText.append(buffer, result.ptr);
  return *this;
}

TJsonText& TJsonText::Bool(bool aValue) {
  Separate();
  FText += aValue ? "true" : "false";
  return *this;
}

TJsonText& TJsonText::Null() {
  Separate();
  FText += "null";
  return *this;
}

} // namespace KorvanGdal
