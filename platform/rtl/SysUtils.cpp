/*
 * Builds the system's error exceptions, turns numbers and strings into text, and parses integers.
 * Format walks its pattern once. It takes arguments in order or from an explicit index and hands
 * each conversion to a helper. Integers and hexadecimal are written directly. Floats go through
 * FixedText, ExponentText or GeneralText, which rest on DoubleChars or ToDecimal, so the decimal
 * separator is always the one passed in. Pad then applies the width. TryStrToInt reads decimal or
 * hexadecimal 32-bit integers, and StrToInt and RaiseLastOSError build their messages through
 * Format.
 */
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

void RaiseLastOSError(int aCode) {
  throw EOSError(Format("System Error.  Code: %d.\n%s", {aCode, std::strerror(aCode)}), aCode);
}

void AssertFailed(std::string_view aText, const char* aFile, int aLine) {
  // Keeps only the part after the last '/', so "src/a/b.cpp" reads "b.cpp"; a name without '/' is
  // used whole.
  const char* name = std::strrchr(aFile, '/');
  name = name ? name + 1 : aFile;
  std::string text(aText);
  // An empty aText still gives a readable message in front of the location.
  if (text.empty()) text = "Assertion failure";
  throw EAssertionFailed(text + " (" + name + ", line " + std::to_string(aLine) + ")");
}

namespace {

// Digits and decimal exponent of |aValue| rounded to aPrecision significant digits (0: the fewest that
// read back the same double), trailing zeros cut: aValue = 0.d1d2d3... * 10^exponent.
struct TDecimal {
  std::string Digits;
  int Exponent = 0;
};

TDecimal ToDecimal(double aValue, int aPrecision) {
  TDecimal result;
  // Zero gives digits "0" and exponent 1, which GeneralText prints as plain "0" with no sign, even
  // for -0.0.
  if (aValue == 0) {
    result.Digits = "0";
    result.Exponent = 1;
    return result;
  }
  char buf[64];
  // With a precision, printf rounds to aPrecision significant digits, one before the point and
  // aPrecision-1 after; 123.45 at 15 gives 1.23450000000000e+02.
  if (aPrecision > 0) {
    std::snprintf(buf, sizeof buf, "%.*e", aPrecision - 1, std::fabs(aValue));
  } else {
    // Without a precision, to_chars writes the fewest digits that read back the same double.
    const auto [end, error] =
        std::to_chars(buf, buf + sizeof buf - 1, std::fabs(aValue), std::chars_format::scientific);
    *end = '\0';
  }
  // buf: d.ddddde[+-]xx
  const char* p = buf;
  std::string digits;
  // Only digits are kept, so the point is dropped whatever character the locale makes it; the scan
  // stops at 'e'.
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  int exp10 = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  result.Digits = digits;
  // d.ddd times 10^X equals 0.dddd times 10^(X+1); for 123.45 the digits are "12345", X is 2 and
  // Exponent is 3.
  result.Exponent = exp10 + 1;
  return result;
}

// Being noreturn, it lets the conversions below leave a variable unset on the branch that rejects
// the argument.
[[noreturn]] void FormatError(std::string_view aFormat) {
  throw EConvertError("Format '" + std::string(aFormat) + "' invalid or incompatible with argument");
}

// Fills with blanks up to aWidth, after the text when aLeft and before it otherwise; a width of
// zero or less, or a text already as wide, leaves it unchanged, so nothing is ever cut.
std::string Pad(std::string aText, int aWidth, bool aLeft) {
  if (aWidth > 0 && static_cast<int>(aText.size()) < aWidth) {
    std::string fill(aWidth - aText.size(), ' ');
    aText = aLeft ? aText + fill : fill + aText;
  }
  return aText;
}

std::string FixedText(double aValue, int aPrecision, bool aThousands, char aDecimalSeparator) {
  if (std::isnan(aValue)) return "NAN";
  if (std::isinf(aValue)) return aValue < 0 ? "-INF" : "INF";
  // 309 integral digits at most, a sign and a point
  std::string text = DoubleChars(aValue, std::chars_format::fixed, aPrecision);
  // Rounding can turn a tiny negative value into "-0.00" (-0.001 at two decimals); a value that
  // prints as zero loses its sign.
  if (text.rfind('-', 0) == 0 && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  size_t point = text.find('.');
  if (point != std::string::npos) text[point] = aDecimalSeparator;
  if (aThousands) {
    // a comma would read as the decimal point of a comma locale
    const std::string_view group = aDecimalSeparator == ',' ? "\u00A0" : ",";
    const size_t start = text[0] == '-' ? 1 : 0;
    if (point == std::string::npos) point = text.size();
    // Separators go in from the point leftwards, so each insertion leaves the positions still to
    // visit unchanged, and the loop stops before the sign or first digit: 1234567.89 gets one at
    // 4, then at 1, giving 1,234,567.89.
    for (ptrdiff_t i = static_cast<ptrdiff_t>(point) - 3; i > static_cast<ptrdiff_t>(start); i -= 3)
      text.insert(static_cast<size_t>(i), group);
  }
  return text;
}

std::string ExponentText(double aValue, int aPrecision, char aDecimalSeparator) {
  if (std::isnan(aValue)) return "NAN";
  if (std::isinf(aValue)) return aValue < 0 ? "-INF" : "INF";
  // Significant digits are kept to 1..18; to_chars counts digits after the point, hence aPrecision
  // - 1.
  if (aPrecision < 1) aPrecision = 1;
  if (aPrecision > 18) aPrecision = 18;
  const std::string text = DoubleChars(aValue, std::chars_format::scientific, aPrecision - 1);
  const size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  if (const size_t point = mantissa.find('.'); point != std::string::npos)
    mantissa[point] = aDecimalSeparator;
  // to_chars writes the exponent as a sign and at least two digits, padded here to three: at
  // precision 3, 150 gives 1.50e+02 and then 1.50E+002.
  const char sign = text[e + 1];
  std::string digits = text.substr(e + 2);
  while (digits.size() < 3) digits.insert(0, 1, '0');
  return mantissa + "E" + sign + digits;
}

// The general notation of aValue: its digits rounded to aPrecision significant digits (0: the fewest
// that read back the same double), fixed unless the decimal exponent is anExponentFrom or more or below -4.
std::string GeneralText(double aValue, int aPrecision, int anExponentFrom, char aDecimalSeparator) {
  if (std::isnan(aValue)) return "NAN";
  if (std::isinf(aValue)) return aValue < 0 ? "-INF" : "INF";
  const TDecimal d = ToDecimal(aValue, aPrecision);
  std::string text;
  if (aValue < 0 && d.Digits != "0") text.push_back('-');
  const int n = static_cast<int>(d.Digits.size());
  // Scientific when the decimal exponent, Exponent - 1, is anExponentFrom or more or below -4:
  // with 15, 1E15 prints as "1E15" and 0.00001 as "1E-5", while 0.0001 stays "0.0001".
  if (d.Exponent > anExponentFrom || d.Exponent < -3) {
    text.push_back(d.Digits[0]);
    if (n > 1) {
      text.push_back(aDecimalSeparator);
      text.append(d.Digits, 1, std::string::npos);
    }
    text.push_back('E');
    text.append(std::to_string(d.Exponent - 1));
  } else if (d.Exponent <= 0) {
    text.push_back('0');
    text.push_back(aDecimalSeparator);
    text.append(static_cast<size_t>(-d.Exponent), '0');
    text.append(d.Digits);
  } else if (d.Exponent >= n) {
    text.append(d.Digits);
    text.append(static_cast<size_t>(d.Exponent - n), '0');
  } else {
    text.append(d.Digits, 0, static_cast<size_t>(d.Exponent));
    text.push_back(aDecimalSeparator);
    text.append(d.Digits, static_cast<size_t>(d.Exponent), std::string::npos);
  }
  return text;
}

} // namespace

std::string DoubleChars(double aValue, std::chars_format aFormat, int aPrecision) {
  // 309 integral digits at most, a sign, a point and the decimals
  std::string text(330 + static_cast<size_t>(std::max(aPrecision, 0)), '\0');
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), aValue, aFormat, aPrecision);
  // On any to_chars error the result is empty.
  text.resize(error == std::errc() ? static_cast<size_t>(end - text.data()) : 0);
  return text;
}

std::string FloatToStrGeneral(double aValue, int aPrecision, char aDecimalSeparator) {
  if (aPrecision < 1) aPrecision = 1;
  if (aPrecision > 18) aPrecision = 18;
  return GeneralText(aValue, aPrecision, aPrecision, aDecimalSeparator);
}

std::string FloatToStrShortest(double aValue, char aDecimalSeparator) {
  // Precision 0 makes ToDecimal take the shortest digits; an exponent limit of 15 keeps the switch
  // to E notation where FloatToStrGeneral puts it by default.
  return GeneralText(aValue, 0, 15, aDecimalSeparator);
}

std::string Format(std::string_view aFormat, std::initializer_list<TFormatArg> anArgs) {
  return Format(aFormat, anArgs, '.');
}

std::string Format(std::string_view aFormat, std::initializer_list<TFormatArg> anArgs,
                   char aDecimalSeparator) {
  std::string out;
  out.reserve(aFormat.size() + 16 * anArgs.size());
  const TFormatArg* args = anArgs.begin();
  const size_t count = anArgs.size();
  size_t next = 0;
  size_t i = 0;
  const size_t len = aFormat.size();

  // Hands out arguments from next, which an explicit index resets; asking past the last one
  // raises.
  auto takeArg = [&]() -> const TFormatArg& {
    if (next >= count) FormatError(aFormat);
    return args[next++];
  };
  // '*' takes the value from the next argument, which must be an integer; otherwise decimal digits
  // are read. It returns false when neither is there, leaving aValue untouched.
  auto readNumber = [&](int& aValue) -> bool {
    if (i < len && aFormat[i] == '*') {
      const TFormatArg& a = takeArg();
      if (a.Kind() != TFormatArg::fkInt && a.Kind() != TFormatArg::fkUInt) FormatError(aFormat);
      aValue = static_cast<int>(a.AsInt());
      ++i;
      return true;
    }
    if (i >= len || aFormat[i] < '0' || aFormat[i] > '9') return false;
    aValue = 0;
    while (i < len && aFormat[i] >= '0' && aFormat[i] <= '9') aValue = aValue * 10 + (aFormat[i++] - '0');
    return true;
  };

  while (i < len) {
    char c = aFormat[i];
    if (c != '%') {
      out.push_back(c);
      ++i;
      continue;
    }
    ++i;
    if (i >= len) FormatError(aFormat);
    if (aFormat[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    // [index ":"]
    {
      // An index counts only when its digits are followed by ':'; otherwise i stays put and the
      // digits are read again as a width. So "%10d" has width 10, while "%1:d" takes the second
      // argument and later conversions continue after it.
      size_t j = i;
      int index = 0;
      while (j < len && aFormat[j] >= '0' && aFormat[j] <= '9') index = index * 10 + (aFormat[j++] - '0');
      if (j > i && j < len && aFormat[j] == ':') {
        if (static_cast<size_t>(index) >= count) FormatError(aFormat);
        next = static_cast<size_t>(index);
        i = j + 1;
      }
    }
    bool left = false;
    if (i < len && aFormat[i] == '-') {
      left = true;
      ++i;
    }
    int width = -1;
    readNumber(width);
    int precision = -1;
    if (i < len && aFormat[i] == '.') {
      ++i;
      // A point with no number after it means precision 0.
      if (!readNumber(precision)) precision = 0;
    }
    if (i >= len) FormatError(aFormat);
    // OR-ing 0x20 folds upper-case letters to lower case, so "%D" acts as "%d"; any other
    // character falls to the default and raises.
    char type = static_cast<char>(aFormat[i] | 0x20);
    ++i;
    const TFormatArg& a = takeArg();
    std::string text;
    switch (type) {
    case 'd':
    case 'u': {
      bool negative = false;
      uint64_t magnitude;
      if (a.Kind() == TFormatArg::fkInt) {
        int64_t v = a.AsInt();
        // For 'u' a negative int is read as its 32-bit unsigned form, so -1 prints 4294967295.
        if (type == 'u' && v < 0) v = static_cast<int64_t>(static_cast<uint32_t>(v));
        negative = v < 0;
        // The negation is done in unsigned arithmetic, so INT64_MIN does not overflow.
        magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      } else if (a.Kind() == TFormatArg::fkUInt) {
        magnitude = a.AsUInt();
      } else {
        FormatError(aFormat);
      }
      std::string digits = std::to_string(magnitude);
      // Precision is a minimum digit count, zeros going after the sign: "%.4d" of -7 gives
      // "-0007".
      if (precision > static_cast<int>(digits.size())) digits.insert(0, precision - digits.size(), '0');
      text = negative ? "-" + digits : digits;
      break;
    }
    case 'x': {
      uint64_t v;
      if (a.Kind() == TFormatArg::fkInt) {
        int64_t s = a.AsInt();
        // A negative value that fits 32 bits prints as 32 bits, so -1 gives FFFFFFFF; a smaller
        // one prints all 64 bits.
        v = (s < 0 && s >= INT32_MIN) ? static_cast<uint32_t>(s) : static_cast<uint64_t>(s);
      } else if (a.Kind() == TFormatArg::fkUInt) {
        v = a.AsUInt();
      } else {
        FormatError(aFormat);
      }
      char buf[32];
      std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
      text = buf;
      if (precision > static_cast<int>(text.size())) text.insert(0, precision - text.size(), '0');
      break;
    }
    case 'e':
    case 'f':
    case 'g':
    case 'n':
    case 'm': {
      double v;
      if (a.Kind() == TFormatArg::fkFloat) v = a.AsFloat();
      else FormatError(aFormat);
      // Defaults: 'e' takes 15 significant digits, 'f', 'n' and 'm' take 2 decimals, and 'g' takes
      // 15, reading 0 as 1 and capping larger values at 15.
      if (type == 'e')
        text = ExponentText(v, precision < 0 ? 15 : precision, aDecimalSeparator);
      else if (type == 'f')
        text = FixedText(v, precision < 0 ? 2 : precision, false, aDecimalSeparator);
      else if (type == 'n' || type == 'm')
        text = FixedText(v, precision < 0 ? 2 : precision, true, aDecimalSeparator);
      else
        text = FloatToStrGeneral(v, precision < 0 || precision > 15 ? 15 : (precision == 0 ? 1 : precision),
                                 aDecimalSeparator);
      break;
    }
    case 'p': {
      if (a.Kind() != TFormatArg::fkPointer) FormatError(aFormat);
      char buf[32];
      // Pointers print as 16 zero-padded upper-case hexadecimal digits.
      std::snprintf(buf, sizeof buf, "%016llX",
                    static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(a.AsPointer())));
      text = buf;
      break;
    }
    case 's': {
      if (a.Kind() != TFormatArg::fkString) FormatError(aFormat);
      std::string_view s = a.AsString();
      // Each step passes a lead byte and its continuation bytes (10xxxxxx), so "%.2s" of a
      // Cyrillic word keeps four bytes.
      if (precision >= 0 && static_cast<size_t>(precision) < s.size()) {
        // cut at a character boundary: precision counts UTF-8 characters
        size_t pos = 0;
        int chars = 0;
        while (pos < s.size() && chars < precision) {
          ++pos;
          while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
          ++chars;
        }
        s = s.substr(0, pos);
      }
      text = std::string(s);
      break;
    }
    default:
      FormatError(aFormat);
    }
    // The width is applied after conversion and counts bytes, not characters.
    out += Pad(std::move(text), width, left);
  }
  return out;
}

std::string_view TrimText(std::string_view aText) {
  while (!aText.empty() && static_cast<unsigned char>(aText.front()) <= 32) aText.remove_prefix(1);
  while (!aText.empty() && static_cast<unsigned char>(aText.back()) <= 32) aText.remove_suffix(1);
  return aText;
}

bool TryStrToInt(std::string_view aText, int32_t& aValue) {
  size_t i = 0;
  while (i < aText.size() && aText[i] == ' ') ++i;
  bool negative = false;
  if (i < aText.size() && (aText[i] == '+' || aText[i] == '-')) negative = aText[i++] == '-';
  unsigned base = 10;
  if (i < aText.size() && aText[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < aText.size() && aText[i] == '0' && (aText[i + 1] == 'x' || aText[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // An empty text, or one that ends after the sign or prefix, fails.
  if (i == aText.size()) return false;
  uint64_t value = 0;
  for (; i < aText.size(); ++i) {
    const char c = aText[i];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = unsigned(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
    else return false;
    value = value * base + digit;
    // Checking after each digit keeps the value within 32 bits before the next multiplication, so
    // the 64-bit value cannot overflow.
    if (value > 0xFFFFFFFFull) return false;
  }
  int64_t result;
  if (base == 16) {
    // Hexadecimal takes all 32 bits as signed: "$FFFFFFFF" gives -1.
    result = static_cast<int32_t>(static_cast<uint32_t>(value));
  } else {
    // Decimal allows one more for a negative value, so -2147483648 is accepted but 2147483648 is
    // not.
    if (value > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
    result = static_cast<int64_t>(value);
  }
  aValue = static_cast<int32_t>(negative ? -result : result);
  return true;
}

int32_t StrToInt(std::string_view aText) {
  int32_t value;
  if (!TryStrToInt(aText, value)) throw EConvertError(Format("'%s' is not a valid integer value", {aText}));
  return value;
}
