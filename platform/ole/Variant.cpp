/*
 * Implements TVariant, a tagged value holding integers, reals, currency scaled by 10000, dates as
 * OLE day numbers, error codes, strings or arrays. Each As accessor converts the held value on
 * demand, raising cast errors for unsupported types and overflow errors for out-of-range results.
 * AsType builds a new variant of a requested type through those accessors. Arrays live in a
 * TVarArray owned through FArray; it is deep-copied on copy and released by Clear and SetText.
 * Element writes pass through AsType, so stored bytes match the element type. VarCompareValue
 * orders two variants by a fixed sequence of type rules, and VarSameValue turns its exceptions
 * into false.
 */
#include "platform/ole/Variant.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/rtl/TextCase.h"

// Storage of an array value: bounds, element type and the elements in one of three forms.
class TVarArray {
public:
  // The element type without the VT_ARRAY flag, as CreateArray stores it.
  TVarType ElementType = VT_EMPTY;
  std::vector<TVarArrayBound> Bounds;
  // The product of all dimension lengths; zero when some dimension is empty.
  int64_t Count = 0;
  // Bytes per element in Fixed; zero for VT_BSTR and VT_VARIANT, which use Strings or Variants
  // instead.
  uint32_t ElementSize = 0;
  std::vector<uint8_t> Fixed;       // fixed-size element types
  std::vector<std::string> Strings; // VT_BSTR
  std::vector<TVariant> Variants;   // VT_VARIANT

  // Maps one index per dimension to a flat position, with the first dimension varying fastest. For
  // bounds 0..2 and 1..4, indices (2, 3) give 2 + (3 - 1) * 3 = 8. A wrong number of indices, or
  // any index outside its bounds, throws before storage is touched.
  int64_t StorageIndex(std::span<const int32_t> anIndices) const {
    if (anIndices.size() != Bounds.size()) throw EVariantBadIndexError("Variant or safe array index out of bounds");
    int64_t index = 0, stride = 1;
    for (size_t d = 0; d < Bounds.size(); ++d) {
      const TVarArrayBound& b = Bounds[d];
      if (anIndices[d] < b.Low || anIndices[d] > b.High)
        throw EVariantBadIndexError("Variant or safe array index out of bounds");
      index += (static_cast<int64_t>(anIndices[d]) - b.Low) * stride;
      stride *= b.Count();
    }
    return index;
  }
  // Guards flat indices, including those that callers pass straight to GetElementAt and
  // PutElementAt.
  void CheckStorageIndex(int64_t anIndex) const {
    if (anIndex < 0 || anIndex >= Count) throw EVariantBadIndexError("Variant or safe array index out of bounds");
  }
};

void TVarArrayDeleter::operator()(TVarArray* anArray) const noexcept { delete anArray; }

namespace {

constexpr double kOleDateToUnixDays = 25569; // 30.12.1899 .. 01.01.1970

// Storage width in bytes of a fixed-size element type. Zero marks types that cannot live in Fixed,
// and CreateArray uses that to reject every such type except VT_BSTR and VT_VARIANT.
uint32_t FixedElementSize(TVarType aType) {
  switch (aType) {
  case VT_I1:
  case VT_UI1:
    return 1;
  case VT_I2:
  case VT_UI2:
  case VT_BOOL:
    return 2;
  case VT_I4:
  case VT_UI4:
  case VT_INT:
  case VT_UINT:
  case VT_R4:
  case VT_ERROR:
    return 4;
  case VT_I8:
  case VT_UI8:
  case VT_R8:
  case VT_CY:
  case VT_DATE:
    return 8;
  default:
    return 0;
  }
}

bool IsSignedIntegerType(TVarType t) { return t == VT_I1 || t == VT_I2 || t == VT_I4 || t == VT_I8 || t == VT_INT; }
bool IsUnsignedIntegerType(TVarType t) {
  return t == VT_UI1 || t == VT_UI2 || t == VT_UI4 || t == VT_UI8 || t == VT_UINT;
}
// VT_DATE counts as real, so dates convert like doubles wherever this test is used.
bool IsRealType(TVarType t) { return t == VT_R4 || t == VT_R8 || t == VT_DATE; }

// Round half to even; the rounding mode of the process is never changed.
double RoundEven(double aValue) { return std::nearbyint(aValue); }

// Takes one optional '+', then what from_chars reads, which allows a leading '-' but no blanks;
// the whole text must be consumed. A number out of int64 range still returns true with anOverflow
// set, so the caller reports overflow instead of retrying the text as a real.
bool ParseInt64(std::string_view aText, int64_t& aValue, bool& anOverflow) {
  anOverflow = false;
  if (!aText.empty() && aText.front() == '+') aText.remove_prefix(1);
  if (aText.empty() || aText.front() == '+') return false;
  auto [ptr, ec] = std::from_chars(aText.data(), aText.data() + aText.size(), aValue);
  if (ptr != aText.data() + aText.size()) return false;
  if (ec == std::errc::result_out_of_range) anOverflow = true;
  return ec == std::errc() || anOverflow;
}

// Same sign and whole-text rules as ParseInt64; from_chars in general format also accepts
// exponents, inf and nan.
bool ParseDouble(std::string_view aText, double& aValue) {
  if (!aText.empty() && aText.front() == '+') aText.remove_prefix(1);
  if (aText.empty() || aText.front() == '+') return false;
  auto [ptr, ec] = std::from_chars(aText.data(), aText.data() + aText.size(), aValue, std::chars_format::general);
  return ec == std::errc() && ptr == aText.data() + aText.size();
}

// Days since 01.01.1970 of a civil date, and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Treats January and February as months of the previous year, so a leap day falls at the end of
  // a year; the era is floor division by 400, for negative years too.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Reverses DaysFromCivil with the same March-based year before shifting back to calendar months.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// Uses the Gregorian leap rule; m must be 1..12, which TextToDate checks before calling.
unsigned DaysInMonth(int64_t y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

// An OLE date from a day number (days since 30.12.1899) and a time of day in [0, 1).
double ComposeOleDate(int64_t aDays, double aTime) {
  // Negative day numbers carry the time with the same sign, so day -1 at 06:00 is -1.25, not
  // -0.75; DateToText splits values the same way.
  return aDays >= 0 ? static_cast<double>(aDays) + aTime : static_cast<double>(aDays) - aTime;
}

std::string DateToText(double aValue) {
  // Non-finite values and magnitudes beyond 3e6 are printed as plain numbers instead of dates.
  if (!std::isfinite(aValue) || std::fabs(aValue) > 3e6) return FloatToStrGeneral(aValue);
  double dayPart = std::trunc(aValue);
  int64_t days = static_cast<int64_t>(dayPart);
  // The time is taken from the magnitude of the fraction and rounded to whole seconds; 0.25 gives
  // 21600 seconds, printed 06:00:00.
  int64_t seconds = static_cast<int64_t>(std::llround(std::fabs(aValue - dayPart) * 86400.0));
  // Rounding can reach a full day: 0.999999 gives 86400 seconds, which rolls over to midnight of
  // day 1 and then prints as a date only.
  if (seconds >= 86400) {
    seconds -= 86400;
    ++days;
  }
  int64_t y;
  unsigned m, d;
  CivilFromDays(days - static_cast<int64_t>(kOleDateToUnixDays), y, m, d);
  char date[32], time[16];
  std::snprintf(date, sizeof date, "%02u.%02u.%04lld", d, m, static_cast<long long>(y));
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  if (seconds == 0) return date;
  // Values strictly between -1 and 1 with a nonzero time print as the time alone.
  if (days == 0 && dayPart == 0) return time;
  return std::string(date) + " " + time;
}

// Reads up to aMaxDigits decimal digits (at least one) from aText at aPos.
bool ReadNumber(std::string_view aText, size_t& aPos, unsigned aMaxDigits, unsigned& aValue) {
  // Stops after aMaxDigits without checking whether more digits follow; callers reject leftovers
  // by checking the next character.
  size_t start = aPos;
  aValue = 0;
  while (aPos < aText.size() && aPos - start < aMaxDigits && aText[aPos] >= '0' && aText[aPos] <= '9')
    aValue = aValue * 10 + static_cast<unsigned>(aText[aPos++] - '0');
  return aPos > start;
}

// Reads h:n with an optional :s, each part one or two digits; hours over 23, or minutes or seconds
// over 59, fail. The result is a fraction of a day, e.g. 6:30 gives 23400 / 86400, about 0.2708.
bool ReadTime(std::string_view aText, size_t& aPos, double& aTime) {
  unsigned h, n, s = 0;
  if (!ReadNumber(aText, aPos, 2, h) || aPos >= aText.size() || aText[aPos] != ':') return false;
  ++aPos;
  if (!ReadNumber(aText, aPos, 2, n)) return false;
  if (aPos < aText.size() && aText[aPos] == ':') {
    ++aPos;
    if (!ReadNumber(aText, aPos, 2, s)) return false;
  }
  if (h > 23 || n > 59 || s > 59) return false;
  aTime = (h * 3600.0 + n * 60.0 + s) / 86400.0;
  return true;
}

// Accepts a time alone, d.m.yyyy, or yyyy-m-d. Either date form may be followed by a blank or 'T',
// more blanks and a time. Any text left over fails, and day and month are checked against the
// calendar.
bool TextToDate(std::string_view aText, double& aValue) {
  aText = TrimText(aText);
  size_t pos = 0;
  double time = 0;
  unsigned a, b, c;
  if (!ReadNumber(aText, pos, 4, a)) return false;
  // The first number may have read up to four digits, so the time is reread from the start to hold
  // hours to two digits; "123:00" then fails.
  if (pos < aText.size() && aText[pos] == ':') { // time only
    pos = 0;
    if (!ReadTime(aText, pos, time) || pos != aText.size()) return false;
    aValue = time;
    return true;
  }
  int64_t y;
  unsigned m, d;
  size_t firstLen = pos;
  // One or two digits before '.' select the day-first form; exactly four before '-' select the
  // year-first form.
  if (pos < aText.size() && aText[pos] == '.' && firstLen <= 2) { // dd.mm.yyyy
    ++pos;
    if (!ReadNumber(aText, pos, 2, b) || pos >= aText.size() || aText[pos] != '.') return false;
    ++pos;
    size_t yearStart = pos;
    // The year must have exactly four digits, so a two-digit year is rejected.
    if (!ReadNumber(aText, pos, 4, c) || pos - yearStart != 4) return false;
    d = a, m = b, y = c;
  } else if (pos < aText.size() && aText[pos] == '-' && firstLen == 4) { // yyyy-mm-dd
    ++pos;
    if (!ReadNumber(aText, pos, 2, b) || pos >= aText.size() || aText[pos] != '-') return false;
    ++pos;
    if (!ReadNumber(aText, pos, 2, c)) return false;
    y = a, m = b, d = c;
  } else {
    return false;
  }
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  if (pos < aText.size()) {
    if (aText[pos] != ' ' && aText[pos] != 'T') return false;
    ++pos;
    while (pos < aText.size() && aText[pos] == ' ') ++pos;
    if (!ReadTime(aText, pos, time) || pos != aText.size()) return false;
  }
  // The civil day number counts from the Unix epoch, so the offset moves it to the OLE base before
  // the time is added.
  aValue = ComposeOleDate(DaysFromCivil(y, m, d) + static_cast<int64_t>(kOleDateToUnixDays), time);
  return true;
}

// Prints the value scaled by 10000 as a decimal without trailing fractional zeros: -12345 gives
// -1.2345, 15000 gives 1.5, 20000 gives 2. The magnitude is negated in unsigned arithmetic, so the
// most negative int64 also works.
std::string CurrencyToText(int64_t aScaled) {
  bool negative = aScaled < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(aScaled) : static_cast<uint64_t>(aScaled);
  std::string text = std::to_string(magnitude / 10000);
  unsigned frac = static_cast<unsigned>(magnitude % 10000);
  if (frac) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%04u", frac);
    std::string f(buf);
    while (f.back() == '0') f.pop_back();
    text += f;
  }
  return negative ? "-" + text : text;
}

int Sign(double a, double b) {
  if (a < b) return -1;
  if (a > b) return 1;
  return a == b ? 0 : 2; // 2: unordered (NaN)
}

// Any other code, in practice Sign's unordered result 2, becomes vrNotEqual.
TVariantRelationship FromSign(int aSign) {
  switch (aSign) {
  case 0:
    return vrEqual;
  case -1:
    return vrLessThan;
  case 1:
    return vrGreaterThan;
  default:
    return vrNotEqual;
  }
}

} // namespace

// ---- construction, copying ----

TVariant::TVariant(const TVariant& anOther) : FType(anOther.FType), FInt(anOther.FInt), FString(anOther.FString) {
  // The array is deep-copied, so the two variants never share elements.
  if (anOther.FArray) FArray.reset(new TVarArray(*anOther.FArray));
}

TVariant::TVariant(TVariant&& anOther) noexcept
    : FType(anOther.FType), FInt(anOther.FInt), FString(std::move(anOther.FString)), FArray(std::move(anOther.FArray)) {
  // The moved-from variant is left Empty with a zero payload.
  anOther.FType = VT_EMPTY;
  anOther.FInt = 0;
}

TVariant& TVariant::operator=(const TVariant& anOther) {
  if (this != &anOther) {
    // Copying first and then moving in means a copy that throws leaves this variant unchanged.
    TVariant copy(anOther);
    *this = std::move(copy);
  }
  return *this;
}

TVariant& TVariant::operator=(TVariant&& anOther) noexcept {
  if (this != &anOther) {
    FType = anOther.FType;
    FInt = anOther.FInt;
    FString = std::move(anOther.FString);
    FArray = std::move(anOther.FArray);
    anOther.FType = VT_EMPTY;
    anOther.FInt = 0;
    anOther.FString.clear();
  }
  return *this;
}

TVariant::~TVariant() = default;

// A null pointer is taken as empty text.
TVariant::TVariant(const char* aText, TVarType aStringType) : FInt(0) {
  SetString(std::string(aText ? aText : ""), aStringType);
}
TVariant::TVariant(std::string_view aText, TVarType aStringType) : FInt(0) {
  SetString(std::string(aText), aStringType);
}
TVariant::TVariant(const std::string& aText, TVarType aStringType) : FInt(0) {
  SetString(std::string(aText), aStringType);
}
TVariant::TVariant(std::string&& aText, TVarType aStringType) : FInt(0) { SetString(std::move(aText), aStringType); }

void TVariant::SetString(std::string&& aText, TVarType aStringType) {
  // Non-string type tags are rejected before anything is changed.
  if (!IsStringType(aStringType)) throw EVariantBadVarTypeError("Invalid variant type");
  FType = aStringType;
  FString = std::move(aText);
}

TVariant TVariant::Null() noexcept {
  TVariant v;
  v.FType = VT_NULL;
  return v;
}

TVariant TVariant::Date(double aValue) noexcept {
  TVariant v;
  v.FType = VT_DATE;
  v.FDouble = aValue;
  return v;
}

TVariant TVariant::CurrencyScaled(int64_t aScaled) noexcept {
  TVariant v;
  v.FType = VT_CY;
  v.FInt = aScaled;
  return v;
}

// Goes through AsType, so the double is scaled by 10000, rounded half to even, and overflow
// throws.
TVariant TVariant::Currency(double aValue) { return TVariant(aValue).AsType(VT_CY); }

TVariant TVariant::Error(int32_t aCode) noexcept {
  TVariant v;
  v.FType = VT_ERROR;
  v.FInt = aCode;
  return v;
}

// Builds a zero-filled array, or one of empty strings or default-constructed variants. A bound
// count must be zero or more, so Low..Low-1 makes an empty dimension. The running element count is
// checked against 2^31 after every dimension.
TVariant TVariant::CreateArray(std::span<const TVarArrayBound> aBounds, TVarType anElementType) {
  uint32_t size = FixedElementSize(anElementType);
  if (size == 0 && anElementType != VT_BSTR && anElementType != VT_VARIANT)
    throw EVariantBadVarTypeError("Invalid variant type");
  if (aBounds.empty()) throw EVariantInvalidArgError("Invalid argument");
  std::unique_ptr<TVarArray, TVarArrayDeleter> array(new TVarArray);
  array->ElementType = anElementType;
  array->ElementSize = size;
  array->Count = 1;
  for (const TVarArrayBound& b : aBounds) {
    if (b.Count() < 0) throw EVariantInvalidArgError("Invalid argument");
    array->Bounds.push_back(b);
    array->Count *= b.Count();
    if (array->Count > (int64_t(1) << 31)) throw EVariantError("Out of memory while creating a variant array");
  }
  size_t count = static_cast<size_t>(array->Count);
  if (anElementType == VT_BSTR) array->Strings.resize(count);
  else if (anElementType == VT_VARIANT) array->Variants.resize(count);
  else array->Fixed.assign(count * size, 0);
  TVariant v;
  v.FType = static_cast<TVarType>(VT_ARRAY | anElementType);
  v.FArray = std::move(array);
  return v;
}

TVariant TVariant::ArrayOf(std::initializer_list<TVariant> aValues) {
  return ArrayOf(std::span<const TVariant>(aValues.begin(), aValues.size()));
}

TVariant TVariant::ArrayOf(std::span<const TVariant> aValues) {
  // An empty list gives the bounds 0..-1, a one-dimensional array with no elements.
  TVariant v = CreateArray({{0, static_cast<int32_t>(aValues.size()) - 1}}, VT_VARIANT);
  std::copy(aValues.begin(), aValues.end(), v.FArray->Variants.begin());
  return v;
}

TVariant TVariant::ByteArray(const void* aData, size_t aCount) {
  // The limit keeps the high bound aCount - 1 within int32.
  if (aCount > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw EVariantError("Out of memory while creating a variant array");
  TVariant v = CreateArray({{0, static_cast<int32_t>(aCount) - 1}}, VT_UI1);
  // With a count of 0, aData is never read.
  if (aCount) std::memcpy(v.FArray->Fixed.data(), aData, aCount);
  return v;
}

// Drops any array and numeric payload before taking the text, so the variant holds only the new
// string.
void TVariant::SetText(std::string_view aText, TVarType aStringType) {
  if (!IsStringType(aStringType)) throw EVariantBadVarTypeError("Invalid variant type");
  FArray.reset();
  FInt = 0;
  FType = aStringType;
  FString.assign(aText.data(), aText.size());
}

void TVariant::Clear() noexcept {
  FType = VT_EMPTY;
  FInt = 0;
  FString.clear();
  FArray.reset();
}

// Needs the byte-array type tag and exactly one dimension.
bool TVariant::IsByteArray() const noexcept { return FType == VT_BYTEARRAY && FArray && FArray->Bounds.size() == 1; }

bool TVariant::IsNumeric() const noexcept {
  return IsSignedIntegerType(FType) || IsUnsignedIntegerType(FType) || IsRealType(FType) || FType == VT_CY;
}

// ---- names and errors ----

std::string TVariant::TypeName(TVarType aType) {
  // Array types are named after their element type; VT_ARRAY | VT_I4 gives "Array of Integer".
  if (aType & VT_ARRAY) return "Array of " + TypeName(aType & VT_TYPEMASK);
  switch (aType) {
  case VT_EMPTY: return "Empty";
  case VT_NULL: return "Null";
  case VT_I2: return "Smallint";
  case VT_I4: return "Integer";
  case VT_R4: return "Single";
  case VT_R8: return "Double";
  case VT_CY: return "Currency";
  case VT_DATE: return "Date";
  case VT_BSTR: return "OleStr";
  case VT_DISPATCH: return "Dispatch";
  case VT_ERROR: return "Error";
  case VT_BOOL: return "Boolean";
  case VT_VARIANT: return "Variant";
  case VT_UNKNOWN: return "Unknown";
  case VT_DECIMAL: return "Decimal";
  case VT_I1: return "ShortInt";
  case VT_UI1: return "Byte";
  case VT_UI2: return "Word";
  case VT_UI4: return "LongWord";
  case VT_I8: return "Int64";
  case VT_UI8: return "UInt64";
  case VT_INT: return "Int";
  case VT_UINT: return "UInt";
  case VT_ANSISTRING: return "String";
  case VT_USTRING: return "UnicodeString";
  // Unnamed types print as '$' followed by four upper-case hexadecimal digits.
  default: return Format("$%.4X", {unsigned(aType)});
  }
}

void TVariant::CastError(TVarType aTarget) const {
  // Always throws, naming the current and target types; RealValue, AsString and AsType end on such
  // calls with no return after them.
  throw EVariantTypeCastError(
      Format("Could not convert variant of type (%s) into type (%s)", {TypeName(FType), TypeName(aTarget)}));
}

void TVariant::OverflowError(TVarType aTarget) const {
  throw EVariantOverflowError(
      Format("Overflow while converting variant of type (%s) into type (%s)", {TypeName(FType), TypeName(aTarget)}));
}

// ---- conversions ----

int64_t TVariant::IntegerValue(TVarType aTarget, int64_t aMin, int64_t aMax) const {
  // The shared core of the integer accessors: converts to int64 and raises overflow outside
  // aMin..aMax. Empty is 0, and signed, Boolean and error values use the stored integer. Reals and
  // numeric strings round half to even, and currency rounds its scaled value. Every other type is
  // a cast error.
  int64_t value = 0;
  auto fromReal = [&](double aReal) {
    double r = RoundEven(aReal);
    // 2^63 itself is excluded because it does not fit in int64; NaN fails both tests and counts as
    // overflow.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) OverflowError(aTarget);
    return static_cast<int64_t>(r);
  };
  if (FType == VT_EMPTY) {
    value = 0;
  } else if (IsSignedIntegerType(FType) || FType == VT_BOOL || FType == VT_ERROR) {
    value = FInt;
  } else if (IsUnsignedIntegerType(FType)) {
    // Checked before the cast, so an unsigned value above the int64 range cannot wrap to a
    // negative number that passes the final range test.
    if (FUInt > static_cast<uint64_t>(aMax)) OverflowError(aTarget);
    value = static_cast<int64_t>(FUInt);
  } else if (IsRealType(FType)) {
    value = fromReal(FDouble);
  } else if (FType == VT_CY) {
    // Currency rounds half to even from its scaled form: 25000 (2.5) stays 2, 35000 (3.5) becomes
    // 4, and -35000 becomes -4.
    int64_t q = FInt / 10000, r = FInt % 10000;
    int64_t twice = 2 * (r < 0 ? -r : r);
    if (twice > 10000 || (twice == 10000 && (q % 2) != 0)) q += r < 0 ? -1 : 1;
    value = q;
  } else if (IsString()) {
    std::string_view text = TrimText(FString);
    bool overflow;
    double real;
    // Integer syntax is tried first so that large integers keep full precision.
    if (ParseInt64(text, value, overflow)) {
      if (overflow) OverflowError(aTarget);
    } else if (ParseDouble(text, real)) {
      value = fromReal(real);
    } else {
      CastError(aTarget);
    }
  } else {
    CastError(aTarget);
  }
  if (value < aMin || value > aMax) OverflowError(aTarget);
  return value;
}

int32_t TVariant::AsInteger() const {
  return static_cast<int32_t>(
      IntegerValue(VT_I4, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t TVariant::AsInt64() const {
  return IntegerValue(VT_I8, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

uint64_t TVariant::AsUInt64() const {
  // Unsigned values pass through whole, and reals must round into 0..2^64. Decimal strings are
  // parsed as uint64, so values above the int64 range are kept. Everything else, including
  // negative or fractional strings, falls back to IntegerValue with a floor of 0; "-5" overflows
  // and "1.5" gives 2.
  if (IsUnsignedIntegerType(FType)) return FUInt;
  if (IsRealType(FType)) {
    double r = RoundEven(FDouble);
    if (!(r >= 0 && r < 18446744073709551616.0)) OverflowError(VT_UI8);
    return static_cast<uint64_t>(r);
  }
  if (IsString()) {
    std::string_view text = TrimText(FString);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    uint64_t value;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!text.empty() && ptr == text.data() + text.size()) {
      if (ec == std::errc::result_out_of_range) OverflowError(VT_UI8);
      if (ec == std::errc()) return value;
    }
  }
  return static_cast<uint64_t>(IntegerValue(VT_UI8, 0, std::numeric_limits<int64_t>::max()));
}

double TVariant::RealValue(TVarType aTarget) const {
  // Currency divides its scaled value, so 15000 gives 1.5; error values and unparsable strings
  // reach the cast error.
  if (FType == VT_EMPTY) return 0;
  if (IsSignedIntegerType(FType) || FType == VT_BOOL) return static_cast<double>(FInt);
  if (IsUnsignedIntegerType(FType)) return static_cast<double>(FUInt);
  if (IsRealType(FType)) return FDouble;
  if (FType == VT_CY) return static_cast<double>(FInt) / 10000.0;
  if (IsString()) {
    double value;
    if (ParseDouble(TrimText(FString), value)) return value;
  }
  CastError(aTarget);
}

double TVariant::AsDouble() const { return RealValue(VT_R8); }

bool TVariant::AsBoolean() const {
  // Strings accept true and false through SameText, or any number, with nonzero meaning true.
  // Error values are refused. Other types go through RealValue, so a NaN real counts as true.
  if (FType == VT_BOOL) return FInt != 0;
  if (IsString()) {
    std::string_view text = TrimText(FString);
    if (SameText(text, "true")) return true;
    if (SameText(text, "false")) return false;
    double value;
    if (ParseDouble(text, value)) return value != 0;
    CastError(VT_BOOL);
  }
  if (FType == VT_ERROR) CastError(VT_BOOL);
  return RealValue(VT_BOOL) != 0;
}

std::string TVariant::AsString() const {
  // Null, error and array values reach the cast error; VarToStr maps Null to empty text.
  if (IsString()) return FString;
  if (FType == VT_EMPTY) return std::string();
  if (FType == VT_BOOL) return FInt ? "True" : "False";
  if (IsSignedIntegerType(FType)) return std::to_string(FInt);
  if (IsUnsignedIntegerType(FType)) return std::to_string(FUInt);
  if (FType == VT_R4) return FloatToStrGeneral(FDouble, 7);
  if (FType == VT_R8) return FloatToStrGeneral(FDouble, 15);
  if (FType == VT_CY) return CurrencyToText(FInt);
  if (FType == VT_DATE) return DateToText(FDouble);
  CastError(VT_USTRING);
}

double TVariant::AsDate() const {
  // Strings are tried as date text first and then as a plain day number. Other numeric types
  // become day numbers through RealValue, so integer 2 gives day 2.0.
  if (FType == VT_DATE) return FDouble;
  if (IsString()) {
    double value;
    if (TextToDate(FString, value) || ParseDouble(TrimText(FString), value)) return value;
    CastError(VT_DATE);
  }
  if (FType == VT_ERROR) CastError(VT_DATE);
  return RealValue(VT_DATE);
}

int64_t TVariant::AsCurrencyScaled() const {
  // Integers are multiplied by 10000 after a range check. Reals and strings are scaled and then
  // rounded half to even, e.g. 1.23456 gives 12345.6 and then 12346.
  if (FType == VT_CY) return FInt;
  if (FType == VT_ERROR) CastError(VT_CY);
  if (IsSignedIntegerType(FType) || FType == VT_BOOL) {
    if (FInt > std::numeric_limits<int64_t>::max() / 10000 || FInt < std::numeric_limits<int64_t>::min() / 10000)
      OverflowError(VT_CY);
    return FInt * 10000;
  }
  if (IsUnsignedIntegerType(FType)) {
    if (FUInt > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 10000)) OverflowError(VT_CY);
    return static_cast<int64_t>(FUInt) * 10000;
  }
  double r = RoundEven(RealValue(VT_CY) * 10000.0);
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) OverflowError(VT_CY);
  return static_cast<int64_t>(r);
}

int32_t TVariant::AsError() const {
  // Non-error values go through AsInteger, so they must fit int32.
  if (FType == VT_ERROR) return static_cast<int32_t>(FInt);
  return AsInteger();
}

TVariant TVariant::AsType(TVarType aType) const {
  // Building through the matching accessor means AsType inherits its rounding and errors. An
  // unchanged type copies, and an Empty target always succeeds. Otherwise a Null source or target,
  // or an array on either side, is a cast error.
  if (aType == FType) return *this;
  if (aType == VT_EMPTY) return TVariant();
  if (FType == VT_NULL || IsArray() || (aType & VT_ARRAY) || aType == VT_NULL) CastError(aType);
  TVariant v;
  switch (aType) {
  case VT_I1: v = static_cast<int8_t>(IntegerValue(aType, INT8_MIN, INT8_MAX)); break;
  case VT_I2: v = static_cast<int16_t>(IntegerValue(aType, INT16_MIN, INT16_MAX)); break;
  case VT_I4: v = AsInteger(); break;
  // VT_INT and VT_UINT convert like their 32-bit counterparts and are then retagged.
  case VT_INT:
    v = AsInteger();
    v.FType = VT_INT;
    break;
  case VT_I8: v = AsInt64(); break;
  case VT_UI1: v = static_cast<uint8_t>(IntegerValue(aType, 0, UINT8_MAX)); break;
  case VT_UI2: v = static_cast<uint16_t>(IntegerValue(aType, 0, UINT16_MAX)); break;
  case VT_UI4: v = static_cast<uint32_t>(IntegerValue(aType, 0, UINT32_MAX)); break;
  case VT_UINT:
    v = static_cast<uint32_t>(IntegerValue(aType, 0, UINT32_MAX));
    v.FType = VT_UINT;
    break;
  case VT_UI8: v = AsUInt64(); break;
  case VT_R4: {
    double d = RealValue(aType);
    // Finite doubles beyond float range overflow; infinities and NaN are passed on unchanged.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) OverflowError(aType);
    v = static_cast<float>(d);
    break;
  }
  case VT_R8: v = AsDouble(); break;
  case VT_CY: v = CurrencyScaled(AsCurrencyScaled()); break;
  case VT_DATE: v = Date(AsDate()); break;
  case VT_BOOL: v = AsBoolean(); break;
  case VT_ERROR: v = Error(AsError()); break;
  case VT_BSTR:
  case VT_ANSISTRING:
  case VT_USTRING: v = TVariant(AsString(), aType); break;
  default: CastError(aType);
  }
  return v;
}

const std::string& TVariant::StringRef() const {
  // The returned reference points into this variant and stays valid only while the variant is
  // unchanged.
  if (!IsString()) CastError(VT_USTRING);
  return FString;
}

std::string VarToStr(const TVariant& aValue) { return aValue.IsNull() ? std::string() : aValue.AsString(); }

// ---- arrays ----

const TVarArray& TVariant::Array() const {
  if (!FArray) throw EVariantInvalidArgError("Variant is not an array");
  return *FArray;
}

TVarArray& TVariant::Array() {
  if (!FArray) throw EVariantInvalidArgError("Variant is not an array");
  return *FArray;
}

int32_t TVariant::ArrayDimCount() const { return static_cast<int32_t>(Array().Bounds.size()); }

int32_t TVariant::ArrayLowBound(int32_t aDim) const {
  const TVarArray& a = Array();
  // Dimensions are numbered from 1.
  if (aDim < 1 || aDim > static_cast<int32_t>(a.Bounds.size()))
    throw EVariantBadIndexError("Variant or safe array index out of bounds");
  return a.Bounds[static_cast<size_t>(aDim - 1)].Low;
}

int32_t TVariant::ArrayHighBound(int32_t aDim) const {
  const TVarArray& a = Array();
  if (aDim < 1 || aDim > static_cast<int32_t>(a.Bounds.size()))
    throw EVariantBadIndexError("Variant or safe array index out of bounds");
  return a.Bounds[static_cast<size_t>(aDim - 1)].High;
}

const std::vector<TVarArrayBound>& TVariant::ArrayBounds() const { return Array().Bounds; }
int64_t TVariant::ArrayElementCount() const { return Array().Count; }
uint32_t TVariant::ArrayElementSize() const { return Array().ElementSize; }

const uint8_t* TVariant::ArrayData() const {
  const TVarArray& a = Array();
  // Null for VT_BSTR and VT_VARIANT arrays, whose elements are not stored as raw bytes.
  return a.ElementSize ? a.Fixed.data() : nullptr;
}

uint8_t* TVariant::ArrayData() {
  TVarArray& a = Array();
  return a.ElementSize ? a.Fixed.data() : nullptr;
}

TVariant TVariant::GetElement(std::span<const int32_t> anIndices) const {
  // Multi-dimensional access reduces to the flat storage index, so GetElement and GetElementAt
  // reach the same elements.
  return GetElementAt(Array().StorageIndex(anIndices));
}

void TVariant::PutElement(std::span<const int32_t> anIndices, const TVariant& aValue) {
  PutElementAt(Array().StorageIndex(anIndices), aValue);
}

TVariant TVariant::GetElementAt(int64_t aStorageIndex) const {
  const TVarArray& a = Array();
  a.CheckStorageIndex(aStorageIndex);
  size_t i = static_cast<size_t>(aStorageIndex);
  if (a.ElementType == VT_VARIANT) return a.Variants[i];
  if (a.ElementType == VT_BSTR) return TVariant(a.Strings[i], VT_BSTR);
  const uint8_t* p = a.Fixed.data() + i * a.ElementSize;
  // Fixed elements are copied out with memcpy into a value of the element's width, so the byte
  // buffer needs no alignment.
  auto load = [p](auto aValue) {
    std::memcpy(&aValue, p, sizeof aValue);
    return aValue;
  };
  TVariant v;
  switch (a.ElementType) {
  case VT_I1: v = load(int8_t()); break;
  case VT_UI1: v = load(uint8_t()); break;
  case VT_I2: v = load(int16_t()); break;
  case VT_UI2: v = load(uint16_t()); break;
  // Any nonzero 16-bit word reads as true.
  case VT_BOOL: v = load(int16_t()) != 0; break;
  case VT_I4: v = load(int32_t()); break;
  case VT_INT:
    v = load(int32_t());
    v.FType = VT_INT;
    break;
  case VT_UI4: v = load(uint32_t()); break;
  case VT_UINT:
    v = load(uint32_t());
    v.FType = VT_UINT;
    break;
  case VT_ERROR: v = Error(load(int32_t())); break;
  case VT_R4: v = load(float()); break;
  case VT_R8: v = load(double()); break;
  case VT_DATE: v = Date(load(double())); break;
  case VT_CY: v = CurrencyScaled(load(int64_t())); break;
  case VT_I8: v = load(int64_t()); break;
  case VT_UI8: v = load(uint64_t()); break;
  default: throw EVariantBadVarTypeError("Invalid variant type");
  }
  return v;
}

void TVariant::PutElementAt(int64_t aStorageIndex, const TVariant& aValue) {
  TVarArray& a = Array();
  a.CheckStorageIndex(aStorageIndex);
  size_t i = static_cast<size_t>(aStorageIndex);
  if (a.ElementType == VT_VARIANT) {
    a.Variants[i] = aValue;
    return;
  }
  if (a.ElementType == VT_BSTR) {
    a.Strings[i] = aValue.AsType(VT_BSTR).FString;
    return;
  }
  // The value is converted before any byte is written, so a cast or overflow error leaves the
  // element unchanged.
  TVariant converted = aValue.AsType(a.ElementType);
  uint8_t* p = a.Fixed.data() + i * a.ElementSize;
  auto store = [p](auto aValue) { std::memcpy(p, &aValue, sizeof aValue); };
  switch (a.ElementType) {
  case VT_I1: store(static_cast<int8_t>(converted.FInt)); break;
  case VT_UI1: store(static_cast<uint8_t>(converted.FUInt)); break;
  case VT_I2: store(static_cast<int16_t>(converted.FInt)); break;
  case VT_UI2: store(static_cast<uint16_t>(converted.FUInt)); break;
  // Booleans are stored as -1 for true and 0 for false.
  case VT_BOOL: store(static_cast<int16_t>(converted.FInt ? -1 : 0)); break;
  case VT_I4:
  case VT_INT:
  case VT_ERROR: store(static_cast<int32_t>(converted.FInt)); break;
  case VT_UI4:
  case VT_UINT: store(static_cast<uint32_t>(converted.FUInt)); break;
  case VT_R4: store(static_cast<float>(converted.FDouble)); break;
  case VT_R8:
  case VT_DATE: store(converted.FDouble); break;
  case VT_CY:
  case VT_I8: store(converted.FInt); break;
  case VT_UI8: store(converted.FUInt); break;
  default: throw EVariantBadVarTypeError("Invalid variant type");
  }
}

// ---- comparison ----

namespace {

bool IsExactInteger(TVarType t) { return IsSignedIntegerType(t) || IsUnsignedIntegerType(t); }

TVariantRelationship CompareArrays(const TVariant& a, const TVariant& b) {
  // Arrays can only be equal or not equal. Bounds must match; then elements are compared in
  // storage order, by value and regardless of element type, and the first unequal pair decides.
  if (a.ArrayBounds() != b.ArrayBounds()) return vrNotEqual;
  for (int64_t i = 0, n = a.ArrayElementCount(); i < n; ++i)
    if (VarCompareValue(a.GetElementAt(i), b.GetElementAt(i)) != vrEqual) return vrNotEqual;
  return vrEqual;
}

} // namespace

TVariantRelationship VarCompareValue(const TVariant& a, const TVariant& b) {
  // Rules apply in order. Empty equals Empty and is less than any other non-Null value, and Null
  // equals only Null. Arrays compare only with arrays, and two strings use CompareStr. A Boolean
  // on either side compares as Booleans, and errors compare only with errors. A date on either
  // side compares as dates, exact integers compare without loss and two currencies compare scaled.
  // Everything else compares as doubles, with NaN giving vrNotEqual.
  TVarType ta = a.VarType(), tb = b.VarType();
  if (ta == VT_EMPTY && tb == VT_EMPTY) return vrEqual;
  if (ta == VT_NULL || tb == VT_NULL) return ta == tb ? vrEqual : vrNotEqual;
  if (ta == VT_EMPTY) return vrLessThan;
  if (tb == VT_EMPTY) return vrGreaterThan;
  if (a.IsArray() || b.IsArray()) {
    if (a.IsArray() && b.IsArray()) return CompareArrays(a, b);
    throw EVariantInvalidOpError("Invalid variant operation");
  }
  if (a.IsString() && b.IsString()) {
    int c = CompareStr(a.StringRef(), b.StringRef());
    return FromSign(c < 0 ? -1 : c > 0 ? 1 : 0);
  }
  // A string against a Boolean also lands here and must parse as true, false or a number.
  if (ta == VT_BOOL || tb == VT_BOOL) return FromSign(Sign(a.AsBoolean(), b.AsBoolean()));
  if (ta == VT_ERROR || tb == VT_ERROR) {
    // Mixing an error with any other type is a cast error naming both types.
    if (ta != tb) throw EVariantTypeCastError(Format("Could not convert variant of type (%s) into type (%s)",
                                                     {TVariant::TypeName(ta), TVariant::TypeName(tb)}));
    return FromSign(Sign(a.AsError(), b.AsError()));
  }
  if (ta == VT_DATE || tb == VT_DATE) return FromSign(Sign(a.AsDate(), b.AsDate()));
  if (IsExactInteger(ta) && IsExactInteger(tb)) {
    // std::cmp_less and std::cmp_greater compare mixed signed and unsigned values by mathematical
    // value, so the largest UInt64 is greater than -1.
    auto order = [](auto x, auto y) { return FromSign(std::cmp_less(x, y) ? -1 : std::cmp_greater(x, y) ? 1 : 0); };
    bool ua = IsUnsignedIntegerType(ta), ub = IsUnsignedIntegerType(tb);
    if (ua && ub) return order(a.AsUInt64(), b.AsUInt64());
    if (ua) return order(a.AsUInt64(), b.AsInt64());
    if (ub) return order(a.AsInt64(), b.AsUInt64());
    return order(a.AsInt64(), b.AsInt64());
  }
  if (ta == VT_CY && tb == VT_CY) {
    int64_t x = a.AsCurrencyScaled(), y = b.AsCurrencyScaled();
    return FromSign(x < y ? -1 : x > y ? 1 : 0);
  }
  return FromSign(Sign(a.AsDouble(), b.AsDouble()));
}

bool VarSameValue(const TVariant& a, const TVariant& b) {
  // Any Exception from the comparison, such as an array against a scalar, counts as not equal.
  try {
    return VarCompareValue(a, b) == vrEqual;
  } catch (const Exception&) {
    return false;
  }
}
