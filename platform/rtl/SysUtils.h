#pragma once
// Run-time basics every library uses: the exception family, the always-on assertion and
// Format-style message building.

#include <charconv>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

// Base of every exception of the system; the message is UTF-8.
class Exception : public std::exception {
public:
  explicit Exception(std::string aMessage) : FMessage(std::move(aMessage)) {}
  const std::string& Message() const noexcept { return FMessage; }
  void SetMessage(std::string aMessage) { FMessage = std::move(aMessage); }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

#define QEL_DECLARE_EXCEPTION(Name, Base)                                                                    \
  class Name : public Base {                                                                                 \
  public:                                                                                                    \
    using Base::Base;                                                                                        \
  }

QEL_DECLARE_EXCEPTION(EAssertionFailed, Exception);
QEL_DECLARE_EXCEPTION(EConvertError, Exception);
QEL_DECLARE_EXCEPTION(EArgumentException, Exception);
QEL_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);
QEL_DECLARE_EXCEPTION(EListError, Exception);
QEL_DECLARE_EXCEPTION(EInvalidCast, Exception);
QEL_DECLARE_EXCEPTION(ENotSupportedException, Exception);
QEL_DECLARE_EXCEPTION(EStreamError, Exception);
QEL_DECLARE_EXCEPTION(EReadError, EStreamError);
QEL_DECLARE_EXCEPTION(EWriteError, EStreamError);
QEL_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
QEL_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
QEL_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
// Silent abort: callers that report errors pass it over.
QEL_DECLARE_EXCEPTION(EAbort, Exception);

// An operating-system call failed; carries the system's error code (errno here).
class EOSError : public Exception {
public:
  EOSError(std::string aMessage, int anErrorCode) : Exception(std::move(aMessage)), FErrorCode(anErrorCode) {}
  int ErrorCode() const noexcept { return FErrorCode; }

private:
  int FErrorCode;
};

// Raises EOSError for errno value aCode: "System Error.  Code: %d.\n%s".
[[noreturn]] void RaiseLastOSError(int aCode);

// Raises EAssertionFailed with "aText (file, line N)"; used by QEL_ASSERT.
[[noreturn]] void AssertFailed(std::string_view aText, const char* aFile, int aLine);

// Consistency check that stays active in every build and names the source file and line.
#define QEL_ASSERT(aCondition, aText)                                                                        \
  do {                                                                                                       \
    if (!(aCondition)) ::AssertFailed((aText), __FILE__, __LINE__);                                          \
  } while (0)

// One argument of Format: an integer, a floating-point number, a text or a pointer.
class TFormatArg {
public:
  enum TKind : uint8_t { fkInt, fkUInt, fkFloat, fkString, fkPointer };

  TFormatArg(int aValue) : FKind(fkInt), FInt(aValue) {}
  TFormatArg(long aValue) : FKind(fkInt), FInt(aValue) {}
  TFormatArg(long long aValue) : FKind(fkInt), FInt(aValue) {}
  TFormatArg(unsigned aValue) : FKind(fkUInt), FUInt(aValue) {}
  TFormatArg(unsigned long aValue) : FKind(fkUInt), FUInt(aValue) {}
  TFormatArg(unsigned long long aValue) : FKind(fkUInt), FUInt(aValue) {}
  TFormatArg(double aValue) : FKind(fkFloat), FFloat(aValue) {}
  TFormatArg(const char* aValue) : FKind(fkString), FString(aValue ? aValue : "") {}
  TFormatArg(const std::string& aValue) : FKind(fkString), FString(aValue) {}
  TFormatArg(std::string_view aValue) : FKind(fkString), FString(aValue) {}
  TFormatArg(const void* aValue) : FKind(fkPointer), FPointer(aValue) {}

  TKind Kind() const { return FKind; }
  int64_t AsInt() const { return FInt; }
  uint64_t AsUInt() const { return FUInt; }
  double AsFloat() const { return FFloat; }
  std::string_view AsString() const { return FString; }
  const void* AsPointer() const { return FPointer; }

private:
  TKind FKind;
  union {
    int64_t FInt;
    uint64_t FUInt;
    double FFloat;
    const void* FPointer;
  };
  std::string_view FString;
};

// Formats like the classic run-time Format: "%" [index ":"] ["-"] [width] ["." precision] type, with the
// types d u x e f g n m p s (upper or lower case) and "%%"; width and precision may be "*". Numbers use
// '.' as decimal separator. A bad pattern or an argument of the wrong kind raises EConvertError
// "Format '%s' invalid or incompatible with argument".
std::string Format(std::string_view aFormat, std::initializer_list<TFormatArg> anArgs);
// Format with aDecimalSeparator in the floating-point conversions (e f g n m) instead of '.'; with ','
// as decimal separator "%n" and "%m" group thousands with a no-break space.
std::string Format(std::string_view aFormat, std::initializer_list<TFormatArg> anArgs,
                   char aDecimalSeparator);

// What std::to_chars writes of aValue in aFormat with aPrecision digits ("nan", "inf" as printf writes
// them). Unlike printf it never follows a locale the process has set: a Qt program sets the C library's
// from the user's environment, and a Russian one would give ','.
std::string DoubleChars(double aValue, std::chars_format aFormat, int aPrecision);

// General float text: the shortest form of at most aPrecision significant digits, fixed notation unless
// the decimal exponent is aPrecision or more or below -4, then "d.dddE-5" style (no '+', no padding).
// NaN and infinities are "NAN", "INF", "-INF".
std::string FloatToStrGeneral(double aValue, int aPrecision = 15, char aDecimalSeparator = '.');
// The same notation as FloatToStrGeneral (aPrecision 15) with the fewest significant digits that read
// back the same double, up to 17: 0.0002, 100000, 7E-5, 0.30000000000000004.
std::string FloatToStrShortest(double aValue, char aDecimalSeparator = '.');

// aText without the characters of code 32 or less at both ends (blanks, tabs, line breaks).
std::string_view TrimText(std::string_view aText);

// Integer text as the classic run time reads it: blanks before it skipped, an optional sign, then decimal
// digits or "$" / "0x" and hexadecimal digits (up to 32 bits, taken as signed). Anything else, or a
// decimal value outside 32 bits, gives False.
bool TryStrToInt(std::string_view aText, int32_t& aValue);
// TryStrToInt, raising EConvertError "'%s' is not a valid integer value" on failure.
int32_t StrToInt(std::string_view aText);
