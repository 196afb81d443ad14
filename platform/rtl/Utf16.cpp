/*
 * Converts text between UTF-8 and UTF-16 with ICU, in two pairs of functions. The text pair turns
 * ill-formed input into U+FFFD. Each of these functions sizes its output for the worst case up
 * front, then trims it to the count ICU reports. The name pair walks one code point at a time. It
 * maps each byte of an ill-formed UTF-8 piece to a lone surrogate from U+DC80 to U+DCFF, so
 * NameToUtf16 followed by Utf16ToName gives back the original bytes.
 */
#include "platform/rtl/Utf16.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "platform/rtl/SysUtils.h"

std::u16string Utf8ToUtf16(std::string_view aText) {
  if (aText.empty()) return {};
  // A UTF-8 byte never gives more than one UTF-16 unit: four bytes make a surrogate pair, and a
  // bad byte makes at most one U+FFFD. So size + 1 holds the output plus ICU's terminator.
  std::u16string result(aText.size() + 1, u'\0');
  int32_t n = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()), &n,
                       aText.data(), static_cast<int32_t>(aText.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) throw EConvertError("Не удалось преобразовать текст UTF-8");
  // n counts the units written without the terminator, so this drops the spare capacity.
  result.resize(static_cast<size_t>(n));
  return result;
}

std::string Utf16ToUtf8(std::u16string_view aText) {
  if (aText.empty()) return {};
  // One unit gives at most three UTF-8 bytes: a BMP character gives three, a surrogate pair gives
  // four for two units, and a lone surrogate turns into U+FFFD, which is three.
  std::string result(aText.size() * 3 + 1, '\0');
  int32_t n = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(result.data(), static_cast<int32_t>(result.size()), &n,
                     reinterpret_cast<const UChar*>(aText.data()), static_cast<int32_t>(aText.size()), 0xFFFD,
                     nullptr, &status);
  if (U_FAILURE(status)) throw EConvertError("Не удалось преобразовать текст UTF-16");
  result.resize(static_cast<size_t>(n));
  return result;
}

namespace {

// The lone surrogates that stand for the bytes 0x80 to 0xFF of a name.
constexpr char16_t kByteSurrogates = 0xDC00;

} // namespace

std::u16string NameToUtf16(std::string_view aName) {
  std::u16string result;
  result.reserve(aName.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(aName.data());
  const auto length = static_cast<int32_t>(aName.size());
  for (int32_t at = 0; at < length;) {
    const int32_t start = at;
    UChar32 c;
    // U8_NEXT moves at past one character or one ill-formed piece, and sets c negative for the
    // latter. For the bytes C3 28 it takes C3 alone, which gives U+DCC3 and then '('.
    U8_NEXT(bytes, at, length, c);
    if (c < 0) {
      // Bytes below 0x80 are always UTF-8, so every byte of an ill-formed piece has a surrogate.
      for (int32_t i = start; i < at; ++i) result.push_back(static_cast<char16_t>(kByteSurrogates + bytes[i]));
    } else if (U_IS_BMP(c)) {
      result.push_back(static_cast<char16_t>(c));
    } else {
      // A code point above U+FFFF goes out as a surrogate pair.
      result.push_back(U16_LEAD(c));
      result.push_back(U16_TRAIL(c));
    }
  }
  return result;
}

std::string Utf16ToName(std::u16string_view aText) {
  std::string result;
  result.reserve(aText.size());
  const auto* units = reinterpret_cast<const UChar*>(aText.data());
  const auto length = static_cast<int32_t>(aText.size());
  for (int32_t at = 0; at < length;) {
    UChar32 c;
    U16_NEXT(units, at, length, c);
    // U16_NEXT joins a valid pair into a code point above U+FFFF, so only lone surrogates land in
    // this range. For example, U+DCC3 turns back into the byte 0xC3.
    if (c >= kByteSurrogates + 0x80 && c <= kByteSurrogates + 0xFF) {
      result.push_back(static_cast<char>(c - kByteSurrogates));
      continue;
    }
    // NameToUtf16 never makes U+DC00 to U+DC7F, because bytes below 0x80 are ASCII. Those values
    // and any other lone surrogate come back as U+FFFD.
    if (U_IS_SURROGATE(c)) c = 0xFFFD;
    char buffer[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, c);
    result.append(buffer, static_cast<size_t>(n));
  }
  return result;
}
