/*
 * Gathers low-level helpers: little-endian typed fields and length-prefixed ANSI strings on
 * TStream, whole-file reads and writes, float parsing and rounding that ignore the locale,
 * byte-order-mark detection, pointer-list helpers, UTF-8 text helpers, command-line switch lookup
 * and opening a file or link with a desktop program. Most stream writers have a reader that
 * expects exactly their byte layout, and the length-prefixed readers check the declared length
 * against the bytes left before they allocate. Every public float parser goes through ParseFloat,
 * which tries an exact short-decimal path before std::from_chars.
 */
#include "Libraries/QelLib/foundation/QelSysUtils.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"

extern char** environ;

// The message is a fixed prefix, then aText, then aProcName in parentheses.
EInternal::EInternal(std::string_view aProcName, std::string_view aText)
    : Exception("Внутренняя ошибка: " + std::string(aText) + " (" + std::string(aProcName) + ")") {}

// ---------------------------------------------------------------------------------------------------------
// Typed stream fields

namespace {

[[noreturn]] void RaiseReadError() {
  throw EReadError("Stream read error");
}

// Builds the value from the last byte down, so bytes[0] ends up lowest: {0x34,0x12} read as Int16
// gives 0x1234. Shifting in the unsigned type keeps sign bits out; converting back gives the
// two's-complement value.
template <class T> T ReadLE(TStream& aStream) {
  uint8_t bytes[sizeof(T)];
  aStream.ReadBuffer(bytes, sizeof(T));
  std::make_unsigned_t<T> value = 0;
  for (size_t i = sizeof(T); i-- > 0;)
    value = static_cast<std::make_unsigned_t<T>>((value << 8) | bytes[i]);
  return static_cast<T>(value);
}

// Writes the lowest byte first whatever the host byte order, mirroring ReadLE.
template <class T> void WriteLE(TStream& aStream, T aValue) {
  auto value = static_cast<std::make_unsigned_t<T>>(aValue);
  uint8_t bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) {
    bytes[i] = static_cast<uint8_t>(value & 0xFF);
    value = static_cast<std::make_unsigned_t<T>>(value >> 8);
  }
  aStream.WriteBuffer(bytes, sizeof(T));
}

// Reads aLength raw bytes after checking that they are there.
std::string ReadRaw(TStream& aStream, int64_t aLength) {
  // Checking first means a corrupt length raises EReadError instead of allocating a huge string.
  TStreamEx::CheckRemaining(aStream, aLength);
  std::string bytes(static_cast<size_t>(aLength), '\0');
  aStream.ReadBuffer(bytes.data(), aLength);
  return bytes;
}

// Lengths are stored as Int32, so larger texts and byte arrays are refused before anything is
// written.
int32_t CheckedLength(size_t aSize) {
  if (aSize > static_cast<size_t>(INT32_MAX)) throw EWriteError("Stream write error: text too long");
  return static_cast<int32_t>(aSize);
}

void WriteShortAnsi(TStream& aStream, std::string_view anAnsi) {
  const int32_t length = CheckedLength(anAnsi.size());
  // Lengths below the escape byte take one byte. Longer ones write the escape byte and then an
  // Int32 length, followed by the bytes in both cases.
  if (length < TStreamEx::kShortStringEscape) {
    TStreamEx::WriteUInt8(aStream, static_cast<uint8_t>(length));
  } else {
    TStreamEx::WriteUInt8(aStream, TStreamEx::kShortStringEscape);
    TStreamEx::WriteInt32(aStream, length);
  }
  aStream.WriteBuffer(anAnsi.data(), length);
}

std::string ReadShortAnsi(TStream& aStream) {
  // Mirrors WriteShortAnsi. A negative Int32 length fails in CheckRemaining, and the raw bytes are
  // converted from ANSI to UTF-8.
  int64_t length = TStreamEx::ReadUInt8(aStream);
  if (length == TStreamEx::kShortStringEscape) length = TStreamEx::ReadInt32(aStream);
  return AnsiToUtf8(ReadRaw(aStream, length));
}

} // namespace

void TStreamEx::CheckRemaining(TStream& aStream, int64_t aCount) {
  // Negative counts are refused, so a signed length read from corrupt data never becomes a huge
  // size.
  if (aCount < 0 || aCount > aStream.Remaining()) RaiseReadError();
}

uint8_t TStreamEx::ReadUInt8(TStream& aStream) {
  return ReadLE<uint8_t>(aStream);
}
void TStreamEx::WriteUInt8(TStream& aStream, uint8_t aValue) {
  WriteLE(aStream, aValue);
}
int16_t TStreamEx::ReadInt16(TStream& aStream) {
  return ReadLE<int16_t>(aStream);
}
void TStreamEx::WriteInt16(TStream& aStream, int16_t aValue) {
  WriteLE(aStream, aValue);
}
int32_t TStreamEx::ReadInt32(TStream& aStream) {
  return ReadLE<int32_t>(aStream);
}
void TStreamEx::WriteInt32(TStream& aStream, int32_t aValue) {
  WriteLE(aStream, aValue);
}
uint32_t TStreamEx::ReadUInt32(TStream& aStream) {
  return ReadLE<uint32_t>(aStream);
}
void TStreamEx::WriteUInt32(TStream& aStream, uint32_t aValue) {
  WriteLE(aStream, aValue);
}
int64_t TStreamEx::ReadInt64(TStream& aStream) {
  return ReadLE<int64_t>(aStream);
}
void TStreamEx::WriteInt64(TStream& aStream, int64_t aValue) {
  WriteLE(aStream, aValue);
}
bool TStreamEx::ReadBoolean(TStream& aStream) {
  return ReadUInt8(aStream) != 0;
}
void TStreamEx::WriteBoolean(TStream& aStream, bool aValue) {
  WriteUInt8(aStream, aValue ? 1 : 0);
}

float TStreamEx::ReadSingle(TStream& aStream) {
  // The float travels as its 32-bit pattern, little-endian; ReadDouble does the same with 64 bits.
  return std::bit_cast<float>(ReadLE<uint32_t>(aStream));
}
void TStreamEx::WriteSingle(TStream& aStream, float aValue) {
  WriteLE(aStream, std::bit_cast<uint32_t>(aValue));
}
double TStreamEx::ReadDouble(TStream& aStream) {
  return std::bit_cast<double>(ReadLE<uint64_t>(aStream));
}
void TStreamEx::WriteDouble(TStream& aStream, double aValue) {
  WriteLE(aStream, std::bit_cast<uint64_t>(aValue));
}

// Fixed point with four decimals in an Int64: a stored 12345 reads back as 1.2345.
double TStreamEx::ReadCurrency(TStream& aStream) {
  return static_cast<double>(ReadInt64(aStream)) / 10000.0;
}

void TStreamEx::WriteCurrency(TStream& aStream, double aValue) {
  // Rounds to the nearest step of 0.0001, so 1.23456 is stored as 12346. NaN fails both
  // comparisons and raises as out of range.
  const double scaled = std::nearbyint(aValue * 10000.0);
  // 2^63 is exact as a double; the Int64 range is [-2^63, 2^63)
  if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0))
    throw EConvertError(Format("Value %s out of currency range", {FloatToStrGeneral(aValue)}));
  WriteInt64(aStream, static_cast<int64_t>(scaled));
}

std::string TStreamEx::ReadAnsiString(TStream& aStream) {
  return ReadShortAnsi(aStream);
}

void TStreamEx::WriteAnsiString(TStream& aStream, std::string_view aText) {
  // The text is converted to ANSI first, so the length prefix counts ANSI bytes, not UTF-8 bytes.
  WriteShortAnsi(aStream, Utf8ToAnsi(aText));
}

std::string TStreamEx::ReadAnsiString4(TStream& aStream) {
  // Always a four-byte length, with no one-byte short form.
  const int32_t length = ReadInt32(aStream);
  return AnsiToUtf8(ReadRaw(aStream, length));
}

void TStreamEx::WriteAnsiString4(TStream& aStream, std::string_view aText) {
  const std::string ansi = Utf8ToAnsi(aText);
  const int32_t length = CheckedLength(ansi.size());
  WriteInt32(aStream, length);
  aStream.WriteBuffer(ansi.data(), length);
}

void TStreamEx::ReadAnsiStrings(TStream& aStream, std::vector<std::string>& aStrings) {
  aStrings.clear();
  // each string is checked against the bytes left as it is read; the count is at most 32767
  const int16_t count = ReadInt16(aStream);
  // A negative count reads nothing. On a failed read the vector keeps the strings read before it.
  for (int i = 0; i < count; ++i)
    aStrings.push_back(ReadShortAnsi(aStream));
}

void TStreamEx::WriteAnsiStrings(TStream& aStream, const std::vector<std::string>& aStrings) {
  // The count must fit the Int16 prefix that ReadAnsiStrings reads back.
  if (aStrings.size() > static_cast<size_t>(kMaxStringListCount))
    throw EWriteError(Format("Stream write error: a string list holds at most %d strings, not %d",
                             {kMaxStringListCount, aStrings.size()}));
  WriteInt16(aStream, static_cast<int16_t>(aStrings.size()));
  for (const std::string& s : aStrings)
    WriteAnsiString(aStream, s);
}

void TStreamEx::ReadAnsiStrings(TStream& aStream, TStringList& aStrings) {
  // EndUpdate runs on every path, including an exception, which is rethrown; the list then keeps
  // the strings read so far.
  aStrings.BeginUpdate();
  try {
    aStrings.Clear();
    const int16_t count = ReadInt16(aStream);
    for (int i = 0; i < count; ++i)
      aStrings.Add(ReadShortAnsi(aStream));
  } catch (...) {
    aStrings.EndUpdate();
    throw;
  }
  aStrings.EndUpdate();
}

void TStreamEx::WriteAnsiStrings(TStream& aStream, const TStringList& aStrings) {
  std::vector<std::string> strings;
  // Copying to a vector lets one writer, count limit included, serve both list kinds.
  strings.reserve(static_cast<size_t>(aStrings.Count()));
  for (int32_t i = 0; i < aStrings.Count(); ++i)
    strings.push_back(aStrings.Strings(i));
  WriteAnsiStrings(aStream, strings);
}

std::vector<uint8_t> TStreamEx::ReadBytes(TStream& aStream) {
  // The length is checked against the bytes left before the vector is sized.
  const int32_t length = ReadInt32(aStream);
  CheckRemaining(aStream, length);
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  aStream.ReadBuffer(bytes.data(), length);
  return bytes;
}

void TStreamEx::WriteBytes(TStream& aStream, const std::vector<uint8_t>& aBytes) {
  const int32_t length = CheckedLength(aBytes.size());
  WriteInt32(aStream, length);
  aStream.WriteBuffer(aBytes.data(), length);
}

// Matches the layout of WriteAnsiString4: a four-byte length plus the ANSI bytes.
int64_t TStreamEx::GetSaveStringSize(std::string_view aText) {
  return static_cast<int64_t>(Utf8ToAnsi(aText).size()) + 4;
}

std::string TStreamEx::AsAnsiString(TStream& aStream) {
  // Reads Size() raw bytes from the current position, with no ANSI conversion, so it takes the
  // whole stream only when called at its start.
  return ReadRaw(aStream, aStream.Size());
}

std::string TStreamEx::ReadAnsiTextFromFile(const std::string& aFileName) {
  TFileStream file(aFileName, fmOpenRead | fmShareDenyWrite);
  return AsAnsiString(file);
}

void TStreamEx::WriteAnsiTextToFile(const std::string& aFileName, std::string_view aBytes) {
  TFileStream file(aFileName, fmCreate);
  file.WriteBuffer(aBytes.data(), static_cast<int64_t>(aBytes.size()));
}

std::vector<uint8_t> TStreamEx::AsBytes(TStream& aStream) {
  // Unlike AsAnsiString, this rewinds first, so the whole stream is read whatever the position
  // was.
  aStream.SetPosition(0);
  const int64_t size = aStream.Size();
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  aStream.ReadBuffer(bytes.data(), size);
  return bytes;
}

std::vector<uint8_t> TStreamEx::ReadAllBytesFromFile(const std::string& aFileName) {
  TFileStream file(aFileName, fmOpenRead | fmShareDenyWrite);
  return AsBytes(file);
}

void TStreamEx::WriteAllBytesToFile(const std::string& aFileName, const std::vector<uint8_t>& aBytes) {
  TFileStream file(aFileName, fmCreate);
  file.WriteBuffer(aBytes.data(), static_cast<int64_t>(aBytes.size()));
}

void TStreamEx::WriteAllStreamToFile(const std::string& aFileName, TStream& aStream) {
  // Copies from position 0 in pieces of at most 1 MiB, so memory use stays bounded for large
  // streams. An empty stream gives an empty file.
  TFileStream file(aFileName, fmCreate);
  aStream.SetPosition(0);
  int64_t remaining = aStream.Size();
  constexpr int64_t kChunk = 1048576;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(remaining, kChunk)));
  while (remaining > 0) {
    const int64_t n = std::min(remaining, kChunk);
    aStream.ReadBuffer(buffer.data(), n);
    file.WriteBuffer(buffer.data(), n);
    remaining -= n;
  }
}

uint8_t ReadByteFromStream(TStream& aStream) {
  return TStreamEx::ReadUInt8(aStream);
}
void WriteByteToStream(TStream& aStream, uint8_t aValue) {
  TStreamEx::WriteUInt8(aStream, aValue);
}
int32_t ReadIntegerFromStream(TStream& aStream) {
  return TStreamEx::ReadInt32(aStream);
}
void WriteIntegerToStream(TStream& aStream, int32_t aValue) {
  TStreamEx::WriteInt32(aStream, aValue);
}
double ReadDoubleFromStream(TStream& aStream) {
  return TStreamEx::ReadDouble(aStream);
}
void WriteDoubleToStream(TStream& aStream, double aValue) {
  TStreamEx::WriteDouble(aStream, aValue);
}
std::string ReadShortAnsiStringFromStream(TStream& aStream) {
  return TStreamEx::ReadAnsiString(aStream);
}
void WriteShortAnsiStringToStream(TStream& aStream, std::string_view aText) {
  TStreamEx::WriteAnsiString(aStream, aText);
}
bool ReadBooleanFromStream(TStream& aStream) {
  return TStreamEx::ReadBoolean(aStream);
}
void WriteBooleanToStream(TStream& aStream, bool aValue) {
  TStreamEx::WriteBoolean(aStream, aValue);
}

// ---------------------------------------------------------------------------------------------------------
// Number text

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// For a number text that std::from_chars found out of range: true when it is too small (it becomes
// 0), false when it is too large. Compares the decimal exponent of the first significant digit.
bool IsUnderflow(std::string_view aNumber) {
  // magnitude counts integer digits from the first significant one, or minus the zeros that lead
  // the fraction. "1e400" gives 1+400 > 0, an overflow; "0.001e-400" gives -2-400 ≤ 0, an
  // underflow. All-zero digits always count as too small.
  long magnitude = 0;
  bool significant = false;
  bool fraction = false;
  size_t i = 0;
  for (; i < aNumber.size() && aNumber[i] != 'e' && aNumber[i] != 'E'; ++i) {
    const char c = aNumber[i];
    if (!IsDigit(c)) {
      fraction = fraction || c == '.';
      continue;
    }
    if (c != '0') significant = true;
    if (!fraction && significant)
      ++magnitude;
    else if (fraction && !significant)
      --magnitude;
  }
  long exponent = 0;
  bool negative = false;
  // Starts after the 'e'. '+' is ignored, and digits stop adding once the exponent reaches 100000,
  // so the long never overflows.
  for (++i; i < aNumber.size(); ++i) {
    if (aNumber[i] == '-')
      negative = true;
    else if (IsDigit(aNumber[i]) && exponent < 100000)
      exponent = exponent * 10 + (aNumber[i] - '0');
  }
  return !significant || magnitude + (negative ? -exponent : exponent) <= 0;
}

// "[-]digits[.digits]" of at most 15 digits in all, the form of nearly every coordinate: the digits as a
// whole number (below 2^53) divided by a power of ten (at most 10^15), both exact in a double, so the
// one rounded division gives the nearest double as std::from_chars does. False for any other text.
bool ConvertShortDecimal(const char* aBegin, const char* anEnd, double& aValue) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  // Example: "-12.50" gives digits 1250 with fraction 2, so 1250/100 = 12.5, negated. A leading
  // '.', a trailing '.' ("12.") and more than 15 digits are left to std::from_chars.
  const bool negative = aBegin < anEnd && *aBegin == '-';
  const char* p = negative ? aBegin + 1 : aBegin;
  // 16 characters is the most that 15 digits and one point can take.
  if (anEnd - p > 16) return false;
  uint64_t digits = 0;
  int count = 0;
  int fraction = -1;  // digits after the point; -1 without one
  for (; p < anEnd; ++p) {
    const char c = *p;
    if (IsDigit(c)) {
      digits = digits * 10 + static_cast<uint64_t>(c - '0');
      ++count;
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0 && count > 0) {
      fraction = 0;
    } else {
      return false;
    }
  }
  if (count == 0 || count > 15 || fraction == 0) return false;
  const double value = static_cast<double>(digits) / kPowers[fraction < 0 ? 0 : fraction];
  aValue = negative ? -value : value;
  return true;
}

// Converts a whole number text with std::from_chars; true on success.
bool ConvertNumber(const char* aBegin, const char* anEnd, double& aValue) {
  // Text the fast path refuses goes to std::from_chars, which must consume the whole range.
  if (ConvertShortDecimal(aBegin, anEnd, aValue)) return true;
  double value;
  const auto [end, ec] = std::from_chars(aBegin, anEnd, value);
  if (end != anEnd) return false;
  // Too small becomes a zero carrying the text's sign; too large fails.
  if (ec == std::errc::result_out_of_range) {
    if (!IsUnderflow(std::string_view(aBegin, static_cast<size_t>(anEnd - aBegin)))) return false;
    value = *aBegin == '-' ? -0.0 : 0.0;
  } else if (ec != std::errc()) {
    return false;
  }
  aValue = value;
  return true;
}

// Parses the whole of aText. std::from_chars runs on the characters themselves; a text with ',' as
// the separator is converted from a copy with '.' (on the stack unless the text is very long). This
// is the hot path of every coordinate read: it does not allocate.
bool ParseFloat(std::string_view aText, bool anAcceptComma, double& aValue) {
  // Only spaces are trimmed, not tabs. One leading '+' is accepted, but "+-1" fails.
  const char* begin = aText.data();
  const char* end = begin + aText.size();
  while (begin < end && *begin == ' ')
    ++begin;
  while (end > begin && end[-1] == ' ')
    --end;
  if (begin == end) return false;
  // std::from_chars takes '-' but not '+'
  if (*begin == '+') {
    ++begin;
    if (begin == end || *begin == '-') return false;
  }
  const char* first = *begin == '-' ? begin + 1 : begin;
  if (first == end) return false;
  // Text that does not start with a digit, point or accepted comma is a number only as INF or NAN
  // in any ASCII case, with an optional sign.
  if (!IsDigit(*first) && *first != '.' && !(anAcceptComma && *first == ',')) {
    // from_chars would take "infinity" and "nan(...)" as well: only the plain words are numbers here
    std::string_view word(first, static_cast<size_t>(end - first));
    if (SameTextAscii(word, "INF")) {
      aValue = *begin == '-' ? -HUGE_VAL : HUGE_VAL;
      return true;
    }
    if (SameTextAscii(word, "NAN")) {
      aValue = std::nan("");
      return true;
    }
    return false;
  }
  // The comma path runs only after the text failed as it stands. Only the first comma becomes a
  // point: "1,5" gives 1.5, while "1,000,5" still fails.
  if (ConvertNumber(begin, end, aValue)) return true;
  if (!anAcceptComma) return false;
  const size_t length = static_cast<size_t>(end - begin);
  const void* comma = std::memchr(begin, ',', length);
  if (!comma) return false;
  char local[128];
  std::string heap;
  char* copy = local;
  // Texts up to 128 bytes are copied on the stack; only longer ones allocate.
  if (length > sizeof local) {
    heap.assign(begin, length);
    copy = heap.data();
  } else {
    std::memcpy(local, begin, length);
  }
  copy[static_cast<const char*>(comma) - begin] = '.';
  return ConvertNumber(copy, copy + length, aValue);
}

[[noreturn]] void RaiseNotAFloat(std::string_view aText) {
  throw EConvertError(Format("'%s' is not a valid floating point value", {aText}));
}

} // namespace

std::string CommaToPoint(std::string_view aText) {
  std::string result(aText);
  std::replace(result.begin(), result.end(), ',', '.');
  return result;
}

// The "Inv" names accept ',' as the separator; the "Invariant" names accept only '.'.
bool TryStrToFloatInv(std::string_view aText, double& aValue) {
  return ParseFloat(aText, true, aValue);
}

double StrToFloatInv(std::string_view aText) {
  double value;
  if (!ParseFloat(aText, true, value)) RaiseNotAFloat(aText);
  return value;
}

bool IsFloatInv(std::string_view aText) {
  double value;
  return ParseFloat(aText, true, value);
}

std::string FloatToStrInv(double aValue) {
  return FloatToStrGeneral(aValue, 15, '.');
}

double StrToFloatInvariant(std::string_view aText) {
  double value;
  if (!ParseFloat(aText, false, value)) RaiseNotAFloat(aText);
  return value;
}

// Any text that does not parse, the empty one included, gives aDefault.
double StrToFloatInvariantDef(std::string_view aText, double aDefault) {
  double value;
  return ParseFloat(aText, false, value) ? value : aDefault;
}

// Non-finite values pass through, and aDigits is clamped to 0..20. Example: -1.25 with 1 digit
// scales -0.25 to -2.5, which rounds to even as -2, giving -1.2.
double RoundToDecimals(int aDigits, double aValue) {
  if (!std::isfinite(aValue)) return aValue;
  aDigits = std::clamp(aDigits, 0, 20);
  // rounding the fraction alone would send every x.5 towards zero; with no decimals the parity that
  // decides a tie is the integral part's
  if (aDigits == 0) return std::nearbyint(aValue);
  // Only the fraction is scaled, so the product stays below 10^aDigits in magnitude however large
  // aValue is.
  const double integral = std::trunc(aValue);
  const double factor = std::pow(10.0, aDigits);
  // nearbyint rounds ties to even under the default rounding mode
  return integral + std::nearbyint((aValue - integral) * factor) / factor;
}

// ---------------------------------------------------------------------------------------------------------
// Byte-order marks

int DetectBOM(TStream& aStream) {
  // Reads up to four bytes from the start. A test needs n bytes, so a short stream never matches a
  // longer mark. The four-byte FF FE 00 00 test comes before its two-byte prefix FF FE, which
  // would otherwise win. The stream is left just past the mark found, or at 0 with code 0.
  uint8_t b[4] = {};
  aStream.SetPosition(0);
  const int64_t n = aStream.Read(b, 4);
  int code = 0;
  int64_t length = 0;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    code = 1;
    length = 3;
  } else if (n >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) {
    code = 4;
    length = 4;
  } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    code = 2;
    length = 2;
  } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    code = 3;
    length = 2;
  } else if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) {
    code = 5;
    length = 4;
  }
  aStream.SetPosition(length);
  return code;
}

// ---------------------------------------------------------------------------------------------------------
// Pointer lists

void QuickSortList(TList* aList, TListSortCompareEx aCompare, void* aContext) {
  // The comparer's result below zero becomes a less-than predicate, and aContext is passed through
  // to every call.
  QEL_ASSERT(aList != nullptr, "QuickSortList: list is nil");
  qelsysutils_detail::QuickSortItems(
      aList->Count(), [&](int anIndex) { return aList->Items(anIndex); },
      [&](int i, int j) { aList->Exchange(i, j); },
      [&](void* a, void* b) { return aCompare(a, b, aContext) < 0; });
}

void FreeListObjects(TList* aList) {
  if (!aList) return;
  // Each item is removed before it is deleted, so the list never holds a deleted pointer while a
  // destructor runs. A null list is ignored.
  while (aList->Count() > 0) {
    auto* object = static_cast<TObject*>(aList->Last());
    aList->Delete(aList->Count() - 1);
    delete object;
  }
}

void FreeListWithObjects(TList* aList) {
  FreeListObjects(aList);
  delete aList;
}

void ExtendRectByPoint(TRect& aRect, const TPoint& aPoint) {
  // Each edge only moves outward, so a point already inside leaves aRect unchanged.
  aRect.Left = std::min(aRect.Left, aPoint.X);
  aRect.Top = std::min(aRect.Top, aPoint.Y);
  aRect.Right = std::max(aRect.Right, aPoint.X);
  aRect.Bottom = std::max(aRect.Bottom, aPoint.Y);
}

// ---------------------------------------------------------------------------------------------------------
// Text helpers

namespace {

std::string EncodeUtf8(char32_t aChar) {
  std::string s;
  AppendUtf8(s, aChar);
  return s;
}

// The code point that ends right before byte aPos of aText (aPos > 0).
char32_t CodePointBefore(std::string_view aText, size_t aPos) {
  // Walks back over at most three continuation bytes. For "é" (C3 A9) with aPos 2, start becomes 0
  // and n is 2, giving (0x03<<6)|0x29 = 0xE9. A malformed sequence gives U+FFFD.
  size_t start = aPos - 1;
  while (start > 0 && (static_cast<unsigned char>(aText[start]) & 0xC0) == 0x80 && aPos - start < 4)
    --start;
  const auto lead = static_cast<unsigned char>(aText[start]);
  const size_t n = aPos - start;
  uint32_t cp;
  if (n == 1) return lead < 0x80 ? lead : 0xFFFD;
  if (n == 2 && (lead & 0xE0) == 0xC0)
    cp = lead & 0x1F;
  else if (n == 3 && (lead & 0xF0) == 0xE0)
    cp = lead & 0x0F;
  else if (n == 4 && (lead & 0xF8) == 0xF0)
    cp = lead & 0x07;
  else
    return 0xFFFD;
  for (size_t i = start + 1; i < aPos; ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(aText[i]) & 0x3F);
  return cp;
}

// Byte length of the first aCount characters of aText (all of it when shorter).
size_t CharsToBytes(std::string_view aText, size_t aCount) {
  return Utf8Left(aText, aCount).size();
}

} // namespace

std::string StrIfEmpty(std::string_view aText, std::string_view aDefault) {
  return std::string(aText.empty() ? aDefault : aText);
}

bool ContainsWordStart(std::string_view aWord, std::string_view aText) {
  if (aWord.empty()) return false;
  // Byte search, case-sensitive. "cat" in "concat cat" is skipped at 3 after 'n' and accepted at 7
  // after the blank.
  size_t pos = aText.find(aWord);
  while (pos != std::string_view::npos) {
    if (pos == 0 || !IsLetterOrDigit(CodePointBefore(aText, pos))) return true;
    pos = aText.find(aWord, pos + 1);
  }
  return false;
}

std::string ReplaceChar(std::string_view aText, char32_t aChar, char32_t aNewChar) {
  const std::string from = EncodeUtf8(aChar);
  const std::string to = EncodeUtf8(aNewChar);
  std::string result;
  result.reserve(aText.size());
  size_t start = 0;
  // Replaces the UTF-8 byte sequence of aChar wherever it occurs, scanning left to right without
  // overlap.
  for (size_t pos = aText.find(from); pos != std::string_view::npos; pos = aText.find(from, start)) {
    result.append(aText, start, pos - start);
    result.append(to);
    start = pos + from.size();
  }
  result.append(aText, start);
  return result;
}

std::string UndoubleChar(std::string_view aText, char32_t aChar) {
  const std::string c = EncodeUtf8(aChar);
  std::string result;
  result.reserve(aText.size());
  size_t i = 0;
  // Example with a quote: "a''b'''c" becomes "a'b''c"; in the run of three, the pair keeps one
  // quote and the odd one stays.
  while (i < aText.size()) {
    if (aText.compare(i, c.size(), c) == 0) {
      // a pair keeps one; an odd one out is kept as is
      result.append(c);
      i += c.size();
      if (aText.compare(i, c.size(), c) == 0) i += c.size();
    } else {
      result.push_back(aText[i++]);
    }
  }
  return result;
}

std::string CopyFirst(std::string_view aText, int aCount) {
  // A negative count drops that many characters from the end: "abcd" with -1 gives "abc". Negating
  // through int64_t keeps INT_MIN from overflowing.
  if (aCount >= 0) return std::string(Utf8Left(aText, static_cast<size_t>(aCount)));
  const size_t length = Utf8Length(aText);
  const size_t drop = static_cast<size_t>(-static_cast<int64_t>(aCount));
  if (drop >= length) return {};
  return std::string(aText.substr(0, CharsToBytes(aText, length - drop)));
}

std::string CopyLast(std::string_view aText, int aCount) {
  const size_t length = Utf8Length(aText);
  size_t skip;
  // A positive count keeps the last characters: "abcd" with 1 gives "d". A negative one skips from
  // the front: "abcd" with -1 gives "bcd".
  if (aCount >= 0) {
    if (static_cast<size_t>(aCount) >= length) return std::string(aText);
    skip = length - static_cast<size_t>(aCount);
  } else {
    skip = static_cast<size_t>(-static_cast<int64_t>(aCount));
    if (skip >= length) return {};
  }
  return std::string(aText.substr(CharsToBytes(aText, skip)));
}

void TStrBuilder::Clear() {
  FBuffer.clear();
  FLength = 0;
}

void TStrBuilder::Insert(int aPos, std::string_view aText) {
  if (aText.empty()) return;
  QEL_ASSERT(aText.size() <= static_cast<size_t>(INT32_MAX - FLength), "TStrBuilder: text too long");
  const int add = static_cast<int>(aText.size());
  const int need = FLength + add;
  // Growth: need 5 gives 9, need 20 gives 36, need 100 gives 125, capped at INT32_MAX.
  if (need > Capacity()) {
    int64_t capacity;
    if (need > 64)
      capacity = need + need / 4;
    else if (need < 9)
      capacity = need + 4;
    else
      capacity = need + 16;
    FBuffer.resize(static_cast<size_t>(std::min<int64_t>(capacity, INT32_MAX)));
  }
  // aPos is 1-based and clamped to [1, FLength+1]. memmove is needed because the shifted ranges
  // overlap: "abc" with "X" at 2 gives "aXbc".
  aPos = std::clamp(aPos, 1, FLength + 1);
  char* data = FBuffer.data();
  std::memmove(data + aPos - 1 + add, data + aPos - 1, static_cast<size_t>(FLength - (aPos - 1)));
  std::memcpy(data + aPos - 1, aText.data(), aText.size());
  FLength = need;
}

// ---------------------------------------------------------------------------------------------------------
// Process and system

namespace {

std::vector<std::string> CommandLineParams() {
  std::vector<std::string> params;
  // The file holds NUL-separated arguments with the program name first. If it cannot be read, the
  // list is empty.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string param;
  while (std::getline(in, param, '\0'))
    params.push_back(param);
  return params;
}

} // namespace

bool FindSwitchValue(const std::vector<std::string>& aParams, std::string_view aName, std::string& aValue) {
  // Skips element 0. A switch is "-Name:value" or "/Name:value" with the name matched ignoring
  // ASCII case, and the first match wins: "-out:a.txt" gives "a.txt". The size test guarantees the
  // ':' index exists, and "-out:" gives an empty value.
  for (size_t i = 1; i < aParams.size(); ++i) {
    std::string_view p = aParams[i];
    if (p.size() < aName.size() + 2 || (p[0] != '-' && p[0] != '/')) continue;
    if (!SameTextAscii(p.substr(1, aName.size()), aName) || p[aName.size() + 1] != ':') continue;
    aValue = std::string(p.substr(aName.size() + 2));
    return true;
  }
  aValue.clear();
  return false;
}

bool FindSwitchValue(std::string_view aName, std::string& aValue) {
  return FindSwitchValue(CommandLineParams(), aName, aValue);
}

void GetOSVersion(TWinVersionInfo& anInfo) {
  // Every field is left at its default value.
  anInfo = TWinVersionInfo{};
}

namespace {

// An http, https or mailto link with something after the scheme and no blank or control character.
bool IsAllowedLink(std::string_view aTarget) {
  for (std::string_view scheme : {"http://", "https://", "mailto:"}) {
    if (aTarget.size() <= scheme.size() || !SameTextAscii(aTarget.substr(0, scheme.size()), scheme)) continue;
    return std::none_of(aTarget.begin(), aTarget.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
  }
  return false;
}

// The parameters as arguments: blanks and tabs separate them, double quotes group blanks into one
// (a doubled quote inside quotes is a quote).
std::vector<std::string> SplitParameters(std::string_view aParameters) {
  // Example: a "b c" "d""e" gives {a, b c, d"e}. A bare "" gives an empty argument, and an
  // unclosed quote runs to the end.
  std::vector<std::string> result;
  size_t i = 0;
  while (i < aParameters.size()) {
    while (i < aParameters.size() && (aParameters[i] == ' ' || aParameters[i] == '\t'))
      ++i;
    if (i == aParameters.size()) break;
    std::string argument;
    bool quoted = false;
    for (; i < aParameters.size(); ++i) {
      const char c = aParameters[i];
      if (c == '"') {
        if (quoted && i + 1 < aParameters.size() && aParameters[i + 1] == '"')
          argument.push_back(aParameters[++i]);
        else
          quoted = !quoted;
      } else if (!quoted && (c == ' ' || c == '\t')) {
        break;
      } else {
        argument.push_back(c);
      }
    }
    result.push_back(std::move(argument));
  }
  return result;
}

} // namespace

void ShellExecuteFile(const std::string& aFileName, std::string_view aOperation,
                      std::string_view aParameters) {
  QEL_ASSERT(!aFileName.empty(), "ShellExecuteFile: empty file name");
  // Empty, "open", "edit" and "explore" all go to xdg-open; "print" goes to lp and, below, accepts
  // only local files.
  const bool print = SameTextAscii(aOperation, "print");
  if (!print && !aOperation.empty() && !SameTextAscii(aOperation, "open") && !SameTextAscii(aOperation, "edit") &&
      !SameTextAscii(aOperation, "explore"))
    throw EOSError(Format("Cannot open \"%s\": no program is associated with the operation \"%s\"",
                          {aFileName, aOperation}),
                   EINVAL);

  // The launcher reads any "scheme:" text as a URI and a relative name against the working folder:
  // only absolute local names and the link schemes a document may offer are handed on.
  const bool localFile = aFileName[0] == '/' && aFileName.find('\0') == std::string::npos;
  if (!localFile && (print || !IsAllowedLink(aFileName)))
    throw EOSError(Format("Cannot open \"%s\": only absolute file names and http, https or mailto links "
                          "are accepted",
                          {aFileName}),
                   EINVAL);
  // the desktop's program for the operation gets the target, then the parameters
  std::vector<std::string> args{print ? "lp" : "xdg-open", aFileName};
  for (std::string& parameter : SplitParameters(aParameters))
    args.push_back(std::move(parameter));
  const std::string program = args.front();
  // argv points into the strings of args, which are not changed again before the spawn.
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid;
  // posix_spawnp searches PATH for the program and returns the error number itself rather than
  // setting errno.
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0)
    throw EOSError(Format("Cannot open \"%s\": cannot start %s: %s", {aFileName, program, std::strerror(rc)}),
                   rc);
  int status = 0;
  pid_t waited;
  // Blocks until the program exits, retrying when a signal interrupts the wait.
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) return; // the host reaps children itself (SIGCHLD ignored): the launch went ahead
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  // Exit status 2 is reported as ENOENT; any other failure, including death by a signal (exit code
  // -1 in the text), as EIO.
  const int code = WIFEXITED(status) && WEXITSTATUS(status) == 2 ? ENOENT : EIO;
  const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  throw EOSError(Format("Cannot open \"%s\": %s failed with exit status %d", {aFileName, program, exitCode}),
                 code);
}
