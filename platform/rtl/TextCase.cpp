/*
 * Maps UTF-8 text to upper or lower case, compares it and replaces within it ignoring case, with
 * ICU handling anything outside ASCII. Pure ASCII text takes byte-by-byte shortcuts. Other text
 * goes through UTF-16 for ICU's full case mapping in MapCase, or is decoded into code points under
 * ICU's simple upper-case mapping in UpperCharacters. The byte offsets UpperCharacters records let
 * ReplaceTextIgnoringCase copy the original bytes between matches.
 */
#include "platform/rtl/TextCase.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf16.h"

namespace {

bool IsAscii(std::string_view aText) {
  for (unsigned char c : aText)
    if (c >= 0x80) return false;
  return true;
}

std::string MapCase(std::string_view aText, bool anUpper) {
  if (IsAscii(aText)) {
    std::string result(aText);
    for (char& c : result) {
      if (anUpper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      else if (!anUpper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return result;
  }
  std::u16string source = Utf8ToUtf16(aText);
  // The buffer starts a little larger than the source because mapping can lengthen text; on
  // overflow ICU reports the needed length and the second attempt uses it.
  std::u16string target(source.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    auto fn = anUpper ? u_strToUpper : u_strToLower;
    int32_t n = fn(reinterpret_cast<UChar*>(target.data()), static_cast<int32_t>(target.size()),
                   reinterpret_cast<const UChar*>(source.data()), static_cast<int32_t>(source.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      target.assign(static_cast<size_t>(n) + 1, u'\0');
      continue;
    }
    if (U_FAILURE(status)) throw EConvertError("Не удалось изменить регистр текста");
    target.resize(static_cast<size_t>(n));
    break;
  }
  return Utf16ToUtf8(target);
}

// The characters of a UTF-8 text by their simple upper-case mapping, with where each begins; a byte that
// starts no character stands for itself.
void UpperCharacters(std::string_view aText, std::vector<UChar32>& aChars, std::vector<size_t>* aStarts) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(aText.data());
  const auto length = static_cast<int32_t>(aText.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // A well-formed character is stored by u_toupper, one code point each. An ill-formed sequence
    // is stored as -1 minus its first byte, a negative value no code point takes, so it matches
    // only the same byte.
    aChars.push_back(c < 0 ? -1 - bytes[start] : u_toupper(c));
    if (aStarts) aStarts->push_back(static_cast<size_t>(start));
  }
  // A last start at the end of the text lets a match that ends on the final character still give
  // the place where copying resumes.
  if (aStarts) aStarts->push_back(aText.size());
}

} // namespace

std::string ReplaceTextIgnoringCase(std::string_view aText, std::string_view aPattern,
                                    std::string_view aValue) {
  std::vector<UChar32> pattern;
  UpperCharacters(aPattern, pattern, nullptr);
  if (pattern.empty()) return std::string(aText);
  std::vector<UChar32> text;
  std::vector<size_t> starts;
  UpperCharacters(aText, text, &starts);
  std::string result;
  size_t copied = 0;
  // Matches never overlap: the search resumes after each one, so in "aaa" the pattern "AA" is
  // replaced once.
  for (size_t i = 0; i + pattern.size() <= text.size();) {
    if (!std::equal(pattern.begin(), pattern.end(), text.begin() + static_cast<ptrdiff_t>(i))) {
      ++i;
      continue;
    }
    // Offsets from starts copy the original bytes, so the unmatched text keeps its case.
    result.append(aText, copied, starts[i] - copied).append(aValue);
    i += pattern.size();
    copied = starts[i];
  }
  return result.append(aText, copied, std::string_view::npos);
}

std::string UpperCase(std::string_view aText) { return MapCase(aText, true); }
std::string LowerCase(std::string_view aText) { return MapCase(aText, false); }

int CompareText(std::string_view a, std::string_view b) {
  // Upper case maps ASCII letters alone, byte for byte: after a common ASCII start, two ASCII bytes that
  // differ decide as they do in the upper-case forms.
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  for (; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 0x80 || y >= 0x80) break;
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x < y ? -1 : 1;
  }
  // Both rests being ASCII means the loop reached the shorter length with no difference, so the
  // shorter text comes first.
  if (IsAscii(a.substr(i)) && IsAscii(b.substr(i))) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  // Otherwise the full upper-case forms are compared byte by byte.
  return CompareStr(UpperCase(a), UpperCase(b));
}

bool SameText(std::string_view a, std::string_view b) {
  // Upper-casing ASCII keeps the length, so two ASCII texts of different lengths can never be
  // equal.
  if (IsAscii(a) && IsAscii(b) && a.size() != b.size()) return false;
  return CompareText(a, b) == 0;
}

int CompareStr(std::string_view a, std::string_view b) {
  // Byte order of UTF-8 equals code point order.
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool IsLetterOrDigit(char32_t aChar) { return u_isalnum(static_cast<UChar32>(aChar)) != 0; }

bool SameTextAscii(std::string_view a, std::string_view b) {
  // Bytes other than ASCII letters, including UTF-8 bytes, must match exactly.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool IsLetter(char32_t aChar) { return u_isalpha(static_cast<UChar32>(aChar)) != 0; }
