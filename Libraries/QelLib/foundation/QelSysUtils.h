#pragma once
// System utilities: the internal error, little-endian typed stream fields, locale-free number text,
// byte-order marks, a non-recursive pointer-list sort, small text helpers, command-line switches,
// the operating-system version and shell execution.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtils.h"

// Internal consistency error: "Внутренняя ошибка: " + text + " (" + procedure + ")".
class EInternal : public Exception {
public:
  EInternal(std::string_view aProcName, std::string_view aText);
};

// Typed little-endian fields on a stream. Strings are UTF-8 in memory; the "Ansi" forms are code page
// 1251 bytes on the stream. Every count or length read is checked against the bytes that remain before
// anything is allocated; a short or corrupt stream raises EReadError "Stream read error".
class TStreamEx {
public:
  TStreamEx() = delete;

  // The largest count a string list can hold (its count field is a signed 16-bit number).
  static constexpr int kMaxStringListCount = 32767;
  // The length byte that announces an Int32 length in a short AnsiString.
  static constexpr uint8_t kShortStringEscape = 254;

  static uint8_t ReadUInt8(TStream& aStream);
  static void WriteUInt8(TStream& aStream, uint8_t aValue);
  static int16_t ReadInt16(TStream& aStream);
  static void WriteInt16(TStream& aStream, int16_t aValue);
  static int32_t ReadInt32(TStream& aStream);
  static void WriteInt32(TStream& aStream, int32_t aValue);
  static uint32_t ReadUInt32(TStream& aStream);
  static void WriteUInt32(TStream& aStream, uint32_t aValue);
  static int64_t ReadInt64(TStream& aStream);
  static void WriteInt64(TStream& aStream, int64_t aValue);
  // One byte: 0 is False, any other value True; written as 0 or 1.
  static bool ReadBoolean(TStream& aStream);
  static void WriteBoolean(TStream& aStream, bool aValue);
  static uint8_t ReadByte(TStream& aStream) { return ReadUInt8(aStream); }
  static void WriteByte(TStream& aStream, uint8_t aValue) { WriteUInt8(aStream, aValue); }
  static int16_t ReadSmallInt(TStream& aStream) { return ReadInt16(aStream); }
  static void WriteSmallInt(TStream& aStream, int16_t aValue) { WriteInt16(aStream, aValue); }
  static int32_t ReadLongint(TStream& aStream) { return ReadInt32(aStream); }
  static void WriteLongint(TStream& aStream, int32_t aValue) { WriteInt32(aStream, aValue); }
  static uint32_t ReadLongWord(TStream& aStream) { return ReadUInt32(aStream); }
  static void WriteLongWord(TStream& aStream, uint32_t aValue) { WriteUInt32(aStream, aValue); }
  static float ReadSingle(TStream& aStream);
  static void WriteSingle(TStream& aStream, float aValue);
  static double ReadDouble(TStream& aStream);
  static void WriteDouble(TStream& aStream, double aValue);
  // Currency: an Int64 holding the value x 10000. Writing rounds half to even; a value (or NaN) that
  // the Int64 cannot hold raises EConvertError.
  static double ReadCurrency(TStream& aStream);
  static void WriteCurrency(TStream& aStream, double aValue);

  // Short AnsiString: a length byte below 254, or the byte 254 and an Int32 length; then the bytes.
  static std::string ReadAnsiString(TStream& aStream);
  static void WriteAnsiString(TStream& aStream, std::string_view aText);
  // AnsiString4: an Int32 length, then the bytes.
  static std::string ReadAnsiString4(TStream& aStream);
  static void WriteAnsiString4(TStream& aStream, std::string_view aText);
  // String list: an Int16 count, then that many short AnsiStrings. Reading clears the list first, then
  // adds the strings as they are read (a failed read leaves those read before it); a count of 0 or less
  // reads as an empty list. Writing more than 32767 strings raises EWriteError before anything is
  // written.
  static void ReadAnsiStrings(TStream& aStream, std::vector<std::string>& aStrings);
  static void WriteAnsiStrings(TStream& aStream, const std::vector<std::string>& aStrings);
  // The same for a string list; reading clears and fills it inside one update bracket (attached objects
  // are neither written nor read).
  static void ReadAnsiStrings(TStream& aStream, TStringList& aStrings);
  static void WriteAnsiStrings(TStream& aStream, const TStringList& aStrings);
  // Bytes: an Int32 length, then the bytes.
  static std::vector<uint8_t> ReadBytes(TStream& aStream);
  static void WriteBytes(TStream& aStream, const std::vector<uint8_t>& aBytes);

  // Size of the AnsiString4 form of aText: its byte count in code page 1251 + 4.
  static int64_t GetSaveStringSize(std::string_view aText);

  // The stream's size in bytes, read from the current position, as a raw byte string.
  static std::string AsAnsiString(TStream& aStream);
  // The raw bytes of a file; WriteAnsiTextToFile creates (or truncates) the file and writes them.
  static std::string ReadAnsiTextFromFile(const std::string& aFileName);
  static void WriteAnsiTextToFile(const std::string& aFileName, std::string_view aBytes);
  // Moves to position 0 and returns the whole stream.
  static std::vector<uint8_t> AsBytes(TStream& aStream);
  static std::vector<uint8_t> ReadAllBytesFromFile(const std::string& aFileName);
  static void WriteAllBytesToFile(const std::string& aFileName, const std::vector<uint8_t>& aBytes);
  // Creates the file and copies the whole of aStream (from position 0) in chunks of 1 MiB.
  static void WriteAllStreamToFile(const std::string& aFileName, TStream& aStream);

  // Raises EReadError unless aCount bytes remain in the stream; guards every length read.
  static void CheckRemaining(TStream& aStream, int64_t aCount);
};

// Stream helpers with the TStreamEx layouts.
uint8_t ReadByteFromStream(TStream& aStream);
void WriteByteToStream(TStream& aStream, uint8_t aValue);
int32_t ReadIntegerFromStream(TStream& aStream);
void WriteIntegerToStream(TStream& aStream, int32_t aValue);
double ReadDoubleFromStream(TStream& aStream);
void WriteDoubleToStream(TStream& aStream, double aValue);
std::string ReadShortAnsiStringFromStream(TStream& aStream);
void WriteShortAnsiStringToStream(TStream& aStream, std::string_view aText);
bool ReadBooleanFromStream(TStream& aStream);
void WriteBooleanToStream(TStream& aStream, bool aValue);

// Number text, locale-free. Accepted: optional blanks, an optional sign, digits with at most one
// decimal separator (at least one digit), an optional exponent "e"/"E" with an optional sign and
// digits, optional blanks; also "INF", "NAN" in any case with an optional sign. A value too large for a
// double is not accepted; one too small becomes 0.

// aText with every ',' replaced by '.'.
std::string CommaToPoint(std::string_view aText);
// Accepts '.' or ',' as the decimal separator; raises EConvertError "'%s' is not a valid floating
// point value". Allocation-free unless it raises.
double StrToFloatInv(std::string_view aText);
bool TryStrToFloatInv(std::string_view aText, double& aValue);
bool IsFloatInv(std::string_view aText);
// General text of at most 15 significant digits with '.' as decimal separator ("1.5", "1E15").
std::string FloatToStrInv(double aValue);
// Accepts only '.' as the decimal separator; raises EConvertError like StrToFloatInv.
double StrToFloatInvariant(std::string_view aText);
double StrToFloatInvariantDef(std::string_view aText, double aDefault);
// The integral part of aValue plus its fraction rounded to aDigits decimals, ties to even; aDigits is
// taken within 0..20.
double RoundToDecimals(int aDigits, double aValue);

// Byte-order mark at position 0 of aStream: 0 none, 1 UTF-8, 2 UTF-16LE, 3 UTF-16BE, 4 UTF-32LE,
// 5 UTF-32BE. Leaves the stream right after the mark, or at 0 when there is none.
int DetectBOM(TStream& aStream);

namespace qelsysutils_detail {
// Non-recursive quicksort of aCount items reached through aGet (index) and anExchange (i, j): the larger
// part of every split waits on a stack, the smaller one goes on, so the stack stays logarithmic.
template <class TGet, class TExchange, class TLess>
void QuickSortItems(int aCount, TGet&& aGet, TExchange&& anExchange, TLess&& aLess) {
  if (aCount < 2) return;
  std::vector<std::pair<int, int>> pending;
  pending.emplace_back(0, aCount - 1);
  while (!pending.empty()) {
    auto [low, high] = pending.back();
    pending.pop_back();
    while (low < high) {
      auto pivot = aGet(low + (high - low) / 2);
      int i = low;
      int j = high;
      do {
        // the bounds only matter for a comparer that is not a strict order
        while (i < high && aLess(aGet(i), pivot))
          ++i;
        while (j > low && aLess(pivot, aGet(j)))
          --j;
        if (i <= j) {
          anExchange(i, j);
          ++i;
          --j;
        }
      } while (i <= j);
      if (j - low >= high - i) {
        if (j - low >= 1) pending.emplace_back(low, j);
        low = i;
      } else {
        if (high - i >= 1) pending.emplace_back(i, high);
        high = j;
      }
    }
  }
}
} // namespace qelsysutils_detail

// Compares two items of a pointer list; negative when anItem1 sorts first.
using TListSortCompareEx = int (*)(void* anItem1, void* anItem2, void* aContext);

// Sorts a pointer list in place without recursion (not stable); items move by Exchange, so the list
// reports nothing. A nil list is an assertion failure.
void QuickSortList(TList* aList, TListSortCompareEx aCompare, void* aContext);

// The same over a random-access container of pointers (std::vector<T*>); aCompare (anItem1, anItem2,
// aContext) is negative when anItem1 sorts first.
template <class TItems, class TCompare>
requires(!std::is_base_of_v<TList, TItems>) void QuickSortList(TItems* aList, TCompare&& aCompare,
                                                               void* aContext) {
  QEL_ASSERT(aList != nullptr, "QuickSortList: list is nil");
  TItems& items = *aList;
  qelsysutils_detail::QuickSortItems(
      static_cast<int>(items.size()), [&](int anIndex) { return items[anIndex]; },
      [&](int i, int j) { std::swap(items[i], items[j]); },
      [&](const auto& a, const auto& b) { return aCompare(a, b, aContext) < 0; });
}

// Frees every object of a pointer list, deleting the items from the last to the first; nil is ignored.
void FreeListObjects(TList* aList);
// FreeListObjects, then frees the list.
void FreeListWithObjects(TList* aList);

// Lowers Left and Top and raises Right and Bottom as far as needed for aRect to reach aPoint.
void ExtendRectByPoint(TRect& aRect, const TPoint& aPoint);

// The address aBytes bytes further.
inline void* PtrOffset(void* aPointer, ptrdiff_t aBytes) {
  return static_cast<char*>(aPointer) + aBytes;
}
inline const void* PtrOffset(const void* aPointer, ptrdiff_t aBytes) {
  return static_cast<const char*>(aPointer) + aBytes;
}

// aTrue when aCondition holds, else aFalse.
template <class T> T ChooseInt(bool aCondition, T aTrue, T aFalse) {
  return aCondition ? aTrue : aFalse;
}
inline std::string ChooseInt(bool aCondition, std::string_view aTrue, std::string_view aFalse) {
  return std::string(aCondition ? aTrue : aFalse);
}
inline std::string ChooseInt(bool aCondition, const char* aTrue, const char* aFalse) {
  return std::string(aCondition ? aTrue : aFalse);
}

// aText unless it is empty, else aDefault.
std::string StrIfEmpty(std::string_view aText, std::string_view aDefault);
// True when aWord occurs in aText at its start or right after a character that is not a letter or a
// digit (Unicode-aware).
bool ContainsWordStart(std::string_view aWord, std::string_view aText);
// Every aChar replaced by aNewChar.
std::string ReplaceChar(std::string_view aText, char32_t aChar, char32_t aNewChar);
// Left to right, every adjacent pair of aChar becomes one (four become two, three become two).
std::string UndoubleChar(std::string_view aText, char32_t aChar);
// The first aCount characters; a negative aCount drops the last |aCount| characters.
std::string CopyFirst(std::string_view aText, int aCount);
// The last aCount characters; a negative aCount drops the first |aCount| characters.
std::string CopyLast(std::string_view aText, int aCount);

// Text buffer with a used length that grows in steps; positions are 1-based byte positions of the
// UTF-8 text.
class TStrBuilder {
public:
  void Clear();
  // Inserts aText at aPos (clamped to 1..Length + 1); grows the buffer to n + n div 4 for a need n
  // above 64, n + 4 below 9, else n + 16.
  void Insert(int aPos, std::string_view aText);
  void Append(std::string_view aText) { Insert(FLength + 1, aText); }
  std::string ToString() const { return FBuffer.substr(0, static_cast<size_t>(FLength)); }
  int Length() const { return FLength; }
  int Capacity() const { return static_cast<int>(FBuffer.size()); }

private:
  std::string FBuffer;
  int FLength = 0;
};

// Looks through the process's command-line parameters 1..count for "-" or "/", then aName (ASCII case
// ignored), then ':'; aValue is the rest. False with an empty value when none matches.
bool FindSwitchValue(std::string_view aName, std::string& aValue);
// The same over the given parameters (parameter 0 is the program and is skipped).
bool FindSwitchValue(const std::vector<std::string>& aParams, std::string_view aName, std::string& aValue);

// Operating-system version; only Windows fills it, elsewhere only Kind is set, to 0.
struct TWinVersionInfo {
  uint8_t Kind = 0;
  uint8_t PlatformKind = 0;
  bool IsServer = false;
  uint32_t Major = 0;
  uint32_t Minor = 0;
  uint32_t Build = 0;
};
void GetOSVersion(TWinVersionInfo& anInfo);

// Opens aFileName (a file or a link) with the desktop's program for the verb aOperation ("xdg-open" for
// "", "open", "edit" and "explore"; "lp" for "print"), handing it the target and then the parameters
// (split at blanks and tabs; double quotes group, a doubled quote inside them is a quote) as separate
// arguments, never through a shell, and waits for the launcher. Targets: an absolute local file name,
// or an http, https or mailto link (not for "print"); anything else (relative names, other schemes,
// "x:y") raises EOSError (EINVAL) before a program starts, as does a verb no program is associated
// with. An empty file name is an assertion failure; a launcher that cannot start or that fails raises
// EOSError.
void ShellExecuteFile(const std::string& aFileName, std::string_view aOperation = "",
                      std::string_view aParameters = "");
