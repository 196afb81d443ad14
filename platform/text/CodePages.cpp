/*
 * Converts between UTF-8 and numbered code pages through ICU converters cached per thread, with
 * shortcuts that skip ICU: ASCII in an ASCII-compatible code page and valid UTF-8 are copied as
 * they are, and 1251 and 866 decode through a table built once per byte. DecodeChars serves
 * streaming readers; it gives code points, the offset of each one's first byte, and how many bytes
 * were used. Stored text files are written as 1251, or as UTF-8 after a mark, by checking whether
 * TryStoredTextToUtf8 would read the 1251 bytes back as the same text. TryStoredTextToUtf8 checks
 * the mark, then whether the whole is valid UTF-8, then whether lines are mixed, and otherwise
 * falls back to 1251.
 */
#include "platform/text/CodePages.h"

#include <map>
#include <memory>

#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/ustring.h>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf16.h"

namespace {

// Deleter that lets a unique_ptr close the converter, so each cached converter is closed when its
// thread's cache is destroyed.
struct TConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using TConverterPtr = std::unique_ptr<UConverter, TConverterCloser>;

// Gives ICU's converter name for a number. 866, for example, becomes "ibm-866" and 1252 becomes
// "windows-1252". A number ICU does not know gets a name that ucnv_open rejects.
std::string ConverterName(int aCodePage) {
  switch (aCodePage) {
  case CP_UTF8: return "UTF-8";
  case CP_UTF16LE: return "UTF-16LE";
  case CP_UTF16BE: return "UTF-16BE";
  case CP_UTF32LE: return "UTF-32LE";
  case CP_UTF32BE: return "UTF-32BE";
  case 20866: return "KOI8-R";
  case 28595: return "ISO-8859-5";
  }
  if (aCodePage >= 1250 && aCodePage <= 1258) return "windows-" + std::to_string(aCodePage);
  return "ibm-" + std::to_string(aCodePage);
}

// One converter per code page and thread; conversions reset it before use.
UConverter* Converter(int aCodePage) {
  // A UConverter carries conversion state, so each thread keeps its own. Entries are never erased
  // and map nodes do not move, so the returned pointer stays valid for the thread's lifetime.
  thread_local std::map<int, TConverterPtr> cache;
  auto it = cache.find(aCodePage);
  if (it != cache.end()) return it->second.get();
  UErrorCode status = U_ZERO_ERROR;
  TConverterPtr conv(ucnv_open(ConverterName(aCodePage).c_str(), &status));
  // On failure the unique_ptr closes whatever was opened and nothing is cached, so a later call
  // tries to open it again.
  if (U_FAILURE(status) || !conv) throw EConvertError("Неизвестная кодовая страница " + std::to_string(aCodePage));
  status = U_ZERO_ERROR;
  // '?' replaces a character the code page cannot hold when encoding. The status of this call is
  // not checked.
  ucnv_setSubstChars(conv.get(), &kUnmappableReplacement, 1, &status);
  UConverter* result = conv.get();
  cache.emplace(aCodePage, std::move(conv));
  return result;
}

bool IsAscii(std::string_view aText) {
  for (unsigned char c : aText)
    if (c >= 0x80) return false;
  return true;
}

// Code pages in this list keep bytes below 0x80 as ASCII, so ASCII text has the same bytes in them
// as in UTF-8.
bool IsAsciiCompatible(int aCodePage) {
  return aCodePage == CP_UTF8 || aCodePage == CP_ACP_1251 || aCodePage == CP_OEM_866 ||
         (aCodePage >= 1250 && aCodePage <= 1258);
}

std::u16string BytesToUtf16(std::string_view aBytes, int aCodePage) {
  if (aBytes.empty()) return {};
  UConverter* conv = Converter(aCodePage);
  ucnv_resetToUnicode(conv);
  // Two units per byte covers most code pages. If it does not, ucnv_toUChars still reports the
  // full length, so the buffer is regrown to n + 1 and the converter reset before the second
  // attempt.
  std::u16string result(aBytes.size() * 2 + 2, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()),
                            aBytes.data(), static_cast<int32_t>(aBytes.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    result.resize(static_cast<size_t>(n) + 1);
    status = U_ZERO_ERROR;
    ucnv_resetToUnicode(conv);
    n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()),
                      aBytes.data(), static_cast<int32_t>(aBytes.size()), &status);
  }
  if (U_FAILURE(status)) throw EConvertError("Не удалось декодировать текст из кодовой страницы " + std::to_string(aCodePage));
  result.resize(static_cast<size_t>(n));
  return result;
}

std::string Utf16ToBytes(std::u16string_view aText, int aCodePage) {
  if (aText.empty()) return {};
  UConverter* conv = Converter(aCodePage);
  ucnv_resetFromUnicode(conv);
  // Four bytes per unit, plus room for the terminator; the same overflow retry applies.
  std::string result(aText.size() * 4 + 4, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(conv, result.data(), static_cast<int32_t>(result.size()),
                              reinterpret_cast<const UChar*>(aText.data()), static_cast<int32_t>(aText.size()),
                              &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    result.resize(static_cast<size_t>(n) + 1);
    status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(conv);
    n = ucnv_fromUChars(conv, result.data(), static_cast<int32_t>(result.size()),
                        reinterpret_cast<const UChar*>(aText.data()), static_cast<int32_t>(aText.size()), &status);
  }
  if (U_FAILURE(status)) throw EConvertError("Не удалось закодировать текст в кодовую страницу " + std::to_string(aCodePage));
  result.resize(static_cast<size_t>(n));
  return result;
}

} // namespace

// For example, 0 becomes 1251, 1 becomes 866, and 1200 stays 1200.
int ResolveCodePage(int aCodePage) {
  switch (aCodePage) {
  case CP_ACP: return CP_ACP_1251;
  case CP_OEMCP: return CP_OEM_866;
  }
  return aCodePage;
}

size_t DecodeChars(std::string_view aBytes, int aCodePage, bool aFinal, std::u32string& aChars,
                   std::vector<uint32_t>& anOffsets) {
  // The converter is fetched before the empty check, so an unknown code page raises an error even
  // for empty input.
  UConverter* conv = Converter(aCodePage);
  if (aBytes.empty()) return 0;
  // One conversion call over the whole buffer, so that every offset refers to aBytes. Two units per byte
  // cover every code page in use; a wider mapping grows the scratch and converts again.
  thread_local std::vector<UChar> units;
  thread_local std::vector<int32_t> offsets;
  // The scratch vectors are thread_local and only grow, so repeated calls do not allocate again.
  // Each overflow doubles the capacity and converts from the first byte again.
  size_t capacity = aBytes.size() * 2 + 16;
  int32_t count = 0;
  for (;;) {
    if (units.size() < capacity) {
      units.resize(capacity);
      offsets.resize(capacity);
    }
    // The reset and the fresh source pointer make each attempt start clean, so a failed attempt
    // leaves no half-read bytes behind.
    ucnv_resetToUnicode(conv);
    UChar* target = units.data();
    const char* source = aBytes.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(conv, &target, units.data() + capacity, &source, aBytes.data() + aBytes.size(),
                   offsets.data(), aFinal, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      capacity *= 2;
      continue;
    }
    if (U_FAILURE(status))
      throw EConvertError("Не удалось декодировать текст из кодовой страницы " + std::to_string(aCodePage));
    count = static_cast<int32_t>(target - units.data());
    break;
  }
  size_t consumed = aBytes.size();
  if (!aFinal) {
    UErrorCode status = U_ZERO_ERROR;
    // Without aFinal, ICU keeps a trailing incomplete sequence inside the converter. For example,
    // 10 bytes of UTF-8 that end with two bytes of a three-byte character have 2 pending, so 8 is
    // returned and the caller passes those 2 bytes again.
    const int32_t pending = ucnv_toUCountPending(conv, &status);
    if (U_SUCCESS(status) && pending > 0 && static_cast<size_t>(pending) <= consumed)
      consumed -= static_cast<size_t>(pending);
  }
  // Drops the held bytes, because the caller will pass them again with the next buffer.
  ucnv_resetToUnicode(conv);
  // Written by index into the grown outputs: appending one by one cost as much as the conversion.
  const size_t base = aChars.size();
  // Grown by the unit count as a maximum; surrogate pairs give fewer characters, and the outputs
  // are trimmed at the end.
  aChars.resize(base + static_cast<size_t>(count));
  anOffsets.resize(base + static_cast<size_t>(count));
  size_t out = base;
  uint32_t offset = 0;
  for (size_t i = 0, n = static_cast<size_t>(count); i < n; ++i) {
    char32_t c = units[i];
    // A negative ICU offset keeps the offset of the character before it.
    if (offsets[i] >= 0) offset = static_cast<uint32_t>(offsets[i]);
    // A lead followed by a trail becomes one code point with the lead's offset; for example, D83D
    // DE00 becomes U+1F600. A lone surrogate becomes U+FFFD.
    if (U16_IS_LEAD(c) && i + 1 < n && U16_IS_TRAIL(units[i + 1])) {
      c = static_cast<char32_t>(U16_GET_SUPPLEMENTARY(c, units[i + 1]));
      ++i;
    } else if (U16_IS_SURROGATE(c)) {
      c = 0xFFFD;
    }
    aChars[out] = c;
    anOffsets[out] = offset;
    ++out;
  }
  aChars.resize(out);
  anOffsets.resize(out);
  return consumed;
}

namespace {

char32_t ValidCodePoint(char32_t aChar) {
  return (aChar >= 0xD800 && aChar <= 0xDFFF) || aChar > 0x10FFFF ? 0xFFFD : aChar;
}

// Must agree with the byte count PutUtf8 writes, because AppendUtf8 sizes the string with it
// before writing in place.
size_t Utf8Size(char32_t aChar) {
  return aChar < 0x80 ? 1 : aChar < 0x800 ? 2 : aChar < 0x10000 ? 3 : 4;
}

// Writes 1 to 4 bytes and returns the position past them; the input must already be checked by
// ValidCodePoint. For example, U+0416 is written as D0 96.
char* PutUtf8(char* aOut, char32_t aChar) {
  if (aChar < 0x80) {
    *aOut++ = static_cast<char>(aChar);
  } else if (aChar < 0x800) {
    *aOut++ = static_cast<char>(0xC0 | (aChar >> 6));
    *aOut++ = static_cast<char>(0x80 | (aChar & 0x3F));
  } else if (aChar < 0x10000) {
    *aOut++ = static_cast<char>(0xE0 | (aChar >> 12));
    *aOut++ = static_cast<char>(0x80 | ((aChar >> 6) & 0x3F));
    *aOut++ = static_cast<char>(0x80 | (aChar & 0x3F));
  } else {
    *aOut++ = static_cast<char>(0xF0 | (aChar >> 18));
    *aOut++ = static_cast<char>(0x80 | ((aChar >> 12) & 0x3F));
    *aOut++ = static_cast<char>(0x80 | ((aChar >> 6) & 0x3F));
    *aOut++ = static_cast<char>(0x80 | (aChar & 0x3F));
  }
  return aOut;
}

// The UTF-8 of each byte of a code page whose every byte is one character, taken once from ICU. Whole
// texts go through it in two passes (the size, then the bytes): through ICU's UTF-16 buffers, zeroed at
// two and three times the text's size, 50 MB of code page 1251 took 30 times as long as UTF-8.
class TSingleByteDecoder {
public:
  // Decodes each byte alone through ICU. The assertion requires each byte to give between one and
  // four bytes of UTF-8.
  explicit TSingleByteDecoder(int aCodePage) {
    for (int byte = 0; byte < 256; ++byte) {
      const char c = static_cast<char>(byte);
      const std::string utf8 = Utf16ToUtf8(BytesToUtf16(std::string_view(&c, 1), aCodePage));
      QEL_ASSERT(!utf8.empty() && utf8.size() <= sizeof FChars[byte], "a byte that is not one character");
      FSizes[byte] = static_cast<uint8_t>(utf8.size());
      utf8.copy(FChars[byte], utf8.size());
    }
  }

  // Two passes: the first adds up the sizes so the string is allocated once, and the second copies
  // each byte's UTF-8.
  std::string Decode(std::string_view aBytes) const {
    size_t size = 0;
    for (unsigned char c : aBytes) size += FSizes[c];
    std::string text(size, '\0');
    char* out = text.data();
    for (unsigned char c : aBytes)
      for (uint8_t i = 0; i < FSizes[c]; ++i) *out++ = FChars[c][i];
    return text;
  }

private:
  // The UTF-8 of each byte's character, with no terminator; FSizes holds how many of the four
  // bytes are used.
  char FChars[256][4];
  uint8_t FSizes[256];
};

} // namespace

void AppendUtf8(std::string& aText, char32_t aChar) {
  char buffer[4];
  aText.append(buffer, static_cast<size_t>(PutUtf8(buffer, ValidCodePoint(aChar)) - buffer));
}

// Sizes first, then resizes once and writes in place; invalid code points count and write as
// U+FFFD in both passes.
void AppendUtf8(std::string& aText, std::u32string_view aChars) {
  size_t size = 0;
  for (char32_t c : aChars) size += Utf8Size(ValidCodePoint(c));
  const size_t base = aText.size();
  aText.resize(base + size);
  char* out = aText.data() + base;
  for (char32_t c : aChars) out = PutUtf8(out, ValidCodePoint(c));
}

std::string ToUtf8(std::string_view aBytes, int aCodePage) {
  if (IsAsciiCompatible(aCodePage) && IsAscii(aBytes)) return std::string(aBytes);
  switch (aCodePage) {
  case CP_UTF8:
    // Valid UTF-8 is copied as it is; otherwise the trip through UTF-16 replaces each ill-formed
    // piece with U+FFFD.
    if (IsValidUtf8(aBytes)) return std::string(aBytes);
    return Utf16ToUtf8(Utf8ToUtf16(aBytes));
  case CP_ACP_1251: {
    // Built the first time its code page is used, and kept for the life of the process.
    static const TSingleByteDecoder decoder(CP_ACP_1251);
    return decoder.Decode(aBytes);
  }
  case CP_OEM_866: {
    static const TSingleByteDecoder decoder(CP_OEM_866);
    return decoder.Decode(aBytes);
  }
  }
  return Utf16ToUtf8(BytesToUtf16(aBytes, aCodePage));
}

std::string FromUtf8(std::string_view aText, int aCodePage) {
  if (IsAsciiCompatible(aCodePage) && IsAscii(aText)) return std::string(aText);
  if (aCodePage == CP_UTF8) {
    if (IsValidUtf8(aText)) return std::string(aText);
    return Utf16ToUtf8(Utf8ToUtf16(aText));
  }
  // Ill-formed UTF-8 first becomes U+FFFD, which the code page may then write as '?'.
  return Utf16ToBytes(Utf8ToUtf16(aText), aCodePage);
}

// Drops '-', '_' and spaces and lowercases ASCII before looking the name up. For example,
// "Windows-1251" becomes "windows1251" and gives 1251, and "UTF_16" becomes "utf16" and gives
// little-endian 1200.
int CodePageFromName(std::string_view anEncodingName) {
  std::string name;
  for (char c : anEncodingName) {
    if (c == '-' || c == '_' || c == ' ') continue;
    name.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
  }
  static const std::map<std::string, int> kNames = {
      {"utf8", CP_UTF8},          {"utf16", CP_UTF16LE},      {"utf16le", CP_UTF16LE},
      {"utf16be", CP_UTF16BE},    {"utf32", CP_UTF32LE},      {"utf32le", CP_UTF32LE},
      {"utf32be", CP_UTF32BE},    {"windows1251", 1251},      {"cp1251", 1251},
      {"win1251", 1251},          {"ibm866", 866},            {"cp866", 866},
      {"866", 866},               {"windows1252", 1252},      {"cp1252", 1252},
      {"iso88591", 1252},         {"usascii", 1252},          {"ascii", 1252},
      {"koi8r", 20866},           {"iso88595", 28595},        {"windows1250", 1250},
  };
  auto it = kNames.find(name);
  return it == kNames.end() ? 0 : it->second;
}

// Rejects a continuation byte or a byte from F8 up in lead position, truncated sequences, overlong
// forms, surrogates and values above U+10FFFF. For example, C0 80 decodes to 0 with one
// continuation byte and is rejected as overlong, and ED A0 80 decodes to U+D800 and is rejected.
bool IsValidUtf8(std::string_view aText) {
  const auto* p = reinterpret_cast<const unsigned char*>(aText.data());
  const auto* end = p + aText.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The sequence needs n continuation bytes after p. For example, E2 82 at the end leaves end -
    // p = 2, which is not more than n = 2, so it is rejected.
    if (end - p <= n) return false;
    for (int i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    p += n + 1;
  }
  return true;
}

// Counts every byte that is not a continuation byte, which equals the code point count only for
// well-formed UTF-8.
size_t Utf8Length(std::string_view aText) {
  size_t count = 0;
  for (unsigned char c : aText)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// Each step passes one lead byte and its continuation bytes. For example, for D0 B6 61 and a count
// of 1, this returns the first two bytes; a count of 0 returns an empty view.
std::string_view Utf8Left(std::string_view aText, size_t aCount) {
  size_t pos = 0;
  size_t chars = 0;
  while (pos < aText.size() && chars < aCount) {
    ++pos;
    while (pos < aText.size() && (static_cast<unsigned char>(aText[pos]) & 0xC0) == 0x80) ++pos;
    ++chars;
  }
  return aText.substr(0, pos);
}

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool StartsWith(std::string_view aBytes, std::string_view aPrefix) {
  return aBytes.substr(0, aPrefix.size()) == aPrefix;
}

// The first line (from 1; lines end at CR LF, LF or CR) that is UTF-8 with a character beyond ASCII, and
// the first that is not UTF-8; 0 for none. No UTF-8 sequence holds a CR or LF byte.
std::pair<size_t, size_t> FirstLinesByEncoding(std::string_view aBytes) {
  size_t utf8 = 0, other = 0, line = 1, pos = 0;
  // The condition pos <= size also checks the empty last line after a final break, which is ASCII
  // and changes nothing. The scan stops once both lines are found.
  while (pos <= aBytes.size() && (utf8 == 0 || other == 0)) {
    size_t end = aBytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = aBytes.size();
    const std::string_view text = aBytes.substr(pos, end - pos);
    if (!IsValidUtf8(text)) {
      if (other == 0) other = line;
    } else if (utf8 == 0 && !IsAscii(text)) {
      utf8 = line;
    }
    // CR LF counts as one break; at the end of the bytes, pos goes past size and the loop ends.
    pos = end + (aBytes.substr(end, 2) == "\r\n" ? 2 : 1);
    ++line;
  }
  return {utf8, other};
}

// A UTF-16 or UTF-32 byte-order mark (UTF-32 little endian starts with the UTF-16 little-endian one).
bool StartsWithWideMark(std::string_view aBytes) {
  // Only the big-endian UTF-32 mark needs its own check.
  return StartsWith(aBytes, "\xFF\xFE") || StartsWith(aBytes, "\xFE\xFF") ||
         StartsWith(aBytes, std::string_view("\0\0\xFE\xFF", 4));
}

} // namespace

// Writes the text as 1251 and reads the result back the way a reader of the file would, keeping
// the 1251 bytes only when they read back as exactly aText.
std::string Utf8ToAnsiOrMarkedUtf8(std::string_view aText) {
  std::string bytes = Utf8ToAnsi(aText);
  // A character the code page cannot hold comes back as another one, 1251 bytes that happen to be
  // well-formed UTF-8 read as UTF-8, and "яю" or "юя" at the start reads as a UTF-16 mark.
  std::string back;
  if (TryStoredTextToUtf8(bytes, back) == stfNone && back == aText) return bytes;
  return std::string(kUtf8Mark) + FromUtf8(aText, CP_UTF8);
}

void LinesToAnsiOrMarkedUtf8(size_t aCount, const std::function<std::string_view(size_t)>& aLine,
                             const std::function<void(std::string_view)>& aWrite) {
  // The 1251 bytes read back as the text when every line's bytes read back as the line, none of them is
  // UTF-8 with a character beyond ASCII (the whole would read as UTF-8, or as lines of two encodings), and
  // the first does not begin with a byte-order mark (a line ends in CR LF, which no mark holds).
  bool ansi = true;
  // Stops at the first line that rules out 1251. ASCII lines are skipped because their 1251 bytes
  // are the same bytes.
  for (size_t i = 0; i < aCount && ansi; ++i) {
    const std::string_view line = aLine(i);
    if (IsAscii(line)) continue;
    const std::string bytes = Utf8ToAnsi(line);
    // Only the first line's bytes begin the file, so only that line can look like a mark.
    if (i == 0 && (StartsWith(bytes, kUtf8Mark) || StartsWithWideMark(bytes)))
      ansi = false;
    else if (IsValidUtf8(bytes) && !IsAscii(bytes))
      ansi = false;
    else
      ansi = AnsiToUtf8(bytes) == line;
  }
  // A piece is written once it reaches 1 MiB, so a piece can go past that by up to one line.
  constexpr size_t kPiece = 1 << 20;
  std::string piece;
  if (!ansi) piece = kUtf8Mark;
  for (size_t i = 0; i < aCount; ++i) {
    const std::string_view line = aLine(i);
    piece.append(ansi ? Utf8ToAnsi(line) : FromUtf8(line, CP_UTF8)).append("\r\n");
    if (piece.size() < kPiece) continue;
    aWrite(piece);
    piece.clear();
  }
  if (!piece.empty()) aWrite(piece);
}

// The order matters. A UTF-8 mark wins, wide marks are refused next, then the whole is checked as
// UTF-8, and only bytes that are not valid UTF-8 are checked for mixed lines before falling back
// to 1251.
TStoredTextFault TryStoredTextToUtf8(std::string_view aBytes, std::string& aText) {
  if (StartsWith(aBytes, kUtf8Mark)) {
    const std::string_view text = aBytes.substr(kUtf8Mark.size());
    if (!IsValidUtf8(text)) return stfBrokenUtf8;
    aText = text;
    return stfNone;
  }
  if (StartsWithWideMark(aBytes)) return stfUnicodeMark;
  if (IsValidUtf8(aBytes)) {
    aText = aBytes;
    return stfNone;
  }
  // Joining valid UTF-8 lines with CR and LF bytes gives valid UTF-8. Since the whole failed that
  // check, a line with UTF-8 letters means some other line is not UTF-8.
  if (FirstLinesByEncoding(aBytes).first != 0) return stfMixedEncodings;
  aText = AnsiToUtf8(aBytes);
  return stfNone;
}

std::string StoredTextFaultMessage(TStoredTextFault aFault, std::string_view aBytes) {
  switch (aFault) {
  case stfUnicodeMark:
    return "Файл записан в кодировке UTF-16 или UTF-32; читаются файлы в кодировке Windows-1251 или UTF-8";
  case stfBrokenUtf8:
    return "Файл начинается с метки кодировки UTF-8, но содержит байты, недопустимые в UTF-8";
  case stfMixedEncodings: {
    // Recomputes both line numbers from aBytes, so the caller passes the same bytes that gave the
    // fault.
    const auto [utf8, other] = FirstLinesByEncoding(aBytes);
    return Format("Файл содержит строки в двух кодировках (строка %d в UTF-8, строка %d в Windows-1251): "
                  "прочитанные в одной из них, строки другой исказились бы; сохраните файл целиком в одной "
                  "кодировке",
                  {utf8, other});
  }
  case stfNone:
    break;
  }
  return {};
}

std::string StoredTextToUtf8(std::string_view aBytes) {
  std::string text;
  const TStoredTextFault fault = TryStoredTextToUtf8(aBytes, text);
  if (fault != stfNone) throw EConvertError(StoredTextFaultMessage(fault, aBytes));
  return text;
}
