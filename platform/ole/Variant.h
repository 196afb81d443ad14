#pragma once
// TVariant: the self-describing value of the OLE world (type code plus value), with arrays that carry
// their bounds. It is the value type of the host interfaces and of every stored semantic value.
//
// Conversion rules (As... and AsType):
// - Empty converts to 0, 0.0, False, the empty text and date 0; Null and arrays convert to nothing
//   (EVariantTypeCastError), VT_ERROR converts only to integers.
// - Booleans are numbers 0 (False) and -1 (True); numbers are True when not 0.
// - Real numbers, dates and currency go to integers rounded half to even; a value outside the target's
//   range (NaN included) raises EVariantOverflowError.
// - Texts are read locale-free: integers in decimal, reals with '.', Booleans as "True"/"False" (any
//   case) or a number, dates as "dd.mm.yyyy[ hh:mm[:ss]]", "hh:mm[:ss]" or "yyyy-mm-dd[ |T]hh:mm[:ss]";
//   leading and trailing blanks are ignored. Anything else raises EVariantTypeCastError.
// - Texts written: integers in decimal; reals in the general 15-digit form (7 for VT_R4) with '.';
//   currency with at most 4 decimals; Booleans "True"/"False"; dates "dd.mm.yyyy", "hh:mm:ss" or
//   "dd.mm.yyyy hh:mm:ss" (a zero time or a zero date part is left out).
//
// Comparison rule (VarCompareValue):
// 1. Empty equals Empty and is less than every other value but Null.
// 2. Null equals Null and is unordered (vrNotEqual) against everything else.
// 3. Two arrays are equal when their bounds agree and their elements are equal pairwise by this rule;
//    otherwise vrNotEqual. An array against a non-array raises EVariantInvalidOpError.
// 4. Two texts (of any of the string codes) compare case-sensitively by code point.
// 5. A Boolean against anything converts the other side to Boolean; False < True.
// 6. A date against a text converts the text to a date.
// 7. Numbers (integers, reals, currency, dates) compare by value, integers exactly; a text against a
//   number converts the text to a real number. A text that does not convert raises
//   EVariantTypeCastError, and so does VT_ERROR against anything but VT_ERROR.
//
// Texts are UTF-8 in every string code. A 0x0100 value may carry arbitrary bytes (binary fields that
// travel as ANSI strings); they are kept byte for byte.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/rtl/SysUtils.h"

using TVarType = uint16_t;

enum : TVarType {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9, // code only: no value of this type is built
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12, // array element type only
  VT_UNKNOWN = 13, // code only
  VT_DECIMAL = 14, // code only
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ANSISTRING = 0x0100, // single-byte string of the platform
  VT_USTRING = 0x0102,    // UTF-16 string of the platform
  VT_TYPEMASK = 0x0FFF,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000, // code only: values are never held by reference
  VT_BYTEARRAY = VT_ARRAY | VT_UI1,
};

QEL_DECLARE_EXCEPTION(EVariantError, Exception);
// "Could not convert variant of type (%s) into type (%s)"
QEL_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError);
// "Overflow while converting variant of type (%s) into type (%s)"
QEL_DECLARE_EXCEPTION(EVariantOverflowError, EVariantError);
// "Invalid variant operation": comparing an array with a non-array
QEL_DECLARE_EXCEPTION(EVariantInvalidOpError, EVariantError);
// "Invalid variant type": a type code no value can have (or no array element can have)
QEL_DECLARE_EXCEPTION(EVariantBadVarTypeError, EVariantError);
// "Variant or safe array index out of bounds"
QEL_DECLARE_EXCEPTION(EVariantBadIndexError, EVariantError);
// "Variant is not an array"
QEL_DECLARE_EXCEPTION(EVariantInvalidArgError, EVariantError);

// Bounds of one array dimension; High = Low - 1 is a dimension without elements.
struct TVarArrayBound {
  int32_t Low = 0;
  int32_t High = -1;
  int64_t Count() const { return static_cast<int64_t>(High) - Low + 1; }
  bool operator==(const TVarArrayBound&) const = default;
};

enum TVariantRelationship : uint8_t { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

class TVarArray;
struct TVarArrayDeleter {
  void operator()(TVarArray* anArray) const noexcept;
};

// A value with its OLE type code; copies are deep (arrays included).
class TVariant {
public:
  TVariant() noexcept : FType(VT_EMPTY), FInt(0) {}
  TVariant(const TVariant& anOther);
  TVariant(TVariant&& anOther) noexcept;
  TVariant& operator=(const TVariant& anOther);
  TVariant& operator=(TVariant&& anOther) noexcept;
  ~TVariant();

  TVariant(bool aValue) noexcept : FType(VT_BOOL), FInt(aValue ? -1 : 0) {}
  // Integers take the OLE code of their size and signedness (int32_t -> VT_I4, uint8_t -> VT_UI1 ...);
  // a plain char is refused, as it could mean a number or a text.
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
  TVariant(T aValue) noexcept : FType(IntegerCode<T>()) {
    if constexpr (std::is_signed_v<T>) FInt = aValue;
    else FUInt = aValue;
  }
  TVariant(float aValue) noexcept : FType(VT_R4), FDouble(aValue) {}
  TVariant(double aValue) noexcept : FType(VT_R8), FDouble(aValue) {}
  // Texts are VT_USTRING unless another string code (VT_BSTR, VT_ANSISTRING) is given.
  TVariant(const char* aText, TVarType aStringType = VT_USTRING);
  TVariant(std::string_view aText, TVarType aStringType = VT_USTRING);
  TVariant(const std::string& aText, TVarType aStringType = VT_USTRING);
  TVariant(std::string&& aText, TVarType aStringType = VT_USTRING);
  // A pointer would silently become a Boolean.
  TVariant(const void*) = delete;
  TVariant(std::nullptr_t) = delete;

  static TVariant Null() noexcept;
  static TVariant Empty() noexcept { return TVariant(); }
  // A date: days since 30.12.1899, the fraction (taken positive) being the time of day.
  static TVariant Date(double aValue) noexcept;
  // Currency from its value scaled by 10000 (12.5 is 125000).
  static TVariant CurrencyScaled(int64_t aScaled) noexcept;
  // Currency from a real value, rounded half to even to 4 decimals; raises on overflow.
  static TVariant Currency(double aValue);
  static TVariant Error(int32_t aCode) noexcept;

  // A new array with the given bounds (one entry per dimension, at least one) and element type. The
  // element type is one of VT_I1 .. VT_UINT, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_ERROR, VT_BSTR
  // or VT_VARIANT; elements start as zero, False, empty text or Empty.
  static TVariant CreateArray(std::span<const TVarArrayBound> aBounds, TVarType anElementType);
  static TVariant CreateArray(std::initializer_list<TVarArrayBound> aBounds, TVarType anElementType) {
    return CreateArray(std::span<const TVarArrayBound>(aBounds.begin(), aBounds.size()), anElementType);
  }
  // A one-dimensional VT_ARRAY | VT_VARIANT array [0, n - 1] holding copies of the values.
  static TVariant ArrayOf(std::initializer_list<TVariant> aValues);
  static TVariant ArrayOf(std::span<const TVariant> aValues);
  // A VT_ARRAY | VT_UI1 array [0, aCount - 1] holding a copy of the bytes.
  static TVariant ByteArray(const void* aData, size_t aCount);

  // The full type code (VT_ARRAY included for arrays).
  TVarType VarType() const noexcept { return FType; }
  bool IsEmpty() const noexcept { return FType == VT_EMPTY; }
  bool IsNull() const noexcept { return FType == VT_NULL; }
  bool IsEmptyOrNull() const noexcept { return FType <= VT_NULL; }
  bool IsArray() const noexcept { return (FType & VT_ARRAY) != 0; }
  // A one-dimensional array of VT_UI1.
  bool IsByteArray() const noexcept;
  bool IsString() const noexcept { return IsStringType(FType); }
  bool IsNumeric() const noexcept; // integers, reals, currency and dates
  void Clear() noexcept;
  // Makes the value the text (VT_USTRING unless another string code is given) in the room its text had,
  // so that a value set to one text after another allocates only for a longer one.
  void SetText(std::string_view aText, TVarType aStringType = VT_USTRING);

  int32_t AsInteger() const;
  int64_t AsInt64() const;
  uint64_t AsUInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  std::string AsString() const;
  double AsDate() const;
  int64_t AsCurrencyScaled() const;
  double AsCurrency() const { return static_cast<double>(AsCurrencyScaled()) / 10000.0; }
  // VT_ERROR code; other values convert as AsInteger.
  int32_t AsError() const;
  // A copy converted to the given scalar type code (the Variant type cast). Any value converts to
  // VT_EMPTY (giving Empty); only Null converts to VT_NULL; an array converts only to its own type.
  TVariant AsType(TVarType aType) const;

  // The text payload of a string value without conversion; raises EVariantTypeCastError otherwise.
  const std::string& StringRef() const;

  // Arrays. Dimensions are numbered from 1; every array call on a non-array raises
  // EVariantInvalidArgError. Elements are stored with the first index varying fastest.
  int32_t ArrayDimCount() const;
  int32_t ArrayLowBound(int32_t aDim) const;
  int32_t ArrayHighBound(int32_t aDim) const;
  const std::vector<TVarArrayBound>& ArrayBounds() const;
  TVarType ArrayElementType() const { return FType & VT_TYPEMASK; }
  int64_t ArrayElementCount() const;
  // Size of one element in storage: 1, 2, 4 or 8 for fixed-size types, 0 for VT_BSTR and VT_VARIANT.
  uint32_t ArrayElementSize() const;
  // The raw element storage of a fixed-size array (Booleans as 16-bit 0/-1); nullptr otherwise.
  const uint8_t* ArrayData() const;
  uint8_t* ArrayData();
  // Element by one index per dimension; raises EVariantBadIndexError outside the bounds.
  TVariant GetElement(std::span<const int32_t> anIndices) const;
  TVariant GetElement(std::initializer_list<int32_t> anIndices) const {
    return GetElement(std::span<const int32_t>(anIndices.begin(), anIndices.size()));
  }
  TVariant GetElement(int32_t anIndex) const { return GetElement({anIndex}); }
  // Stores aValue converted to the element type (as is into VT_VARIANT arrays).
  void PutElement(std::span<const int32_t> anIndices, const TVariant& aValue);
  void PutElement(std::initializer_list<int32_t> anIndices, const TVariant& aValue) {
    PutElement(std::span<const int32_t>(anIndices.begin(), anIndices.size()), aValue);
  }
  void PutElement(int32_t anIndex, const TVariant& aValue) { PutElement({anIndex}, aValue); }
  // Elements in storage order, 0-based, whatever the bounds.
  TVariant GetElementAt(int64_t aStorageIndex) const;
  void PutElementAt(int64_t aStorageIndex, const TVariant& aValue);

  static bool IsStringType(TVarType aType) noexcept {
    return aType == VT_BSTR || aType == VT_ANSISTRING || aType == VT_USTRING;
  }
  // The name of a type code for messages ("Integer", "Double", "UnicodeString", "Array of Byte" ...).
  static std::string TypeName(TVarType aType);

private:
  template <class T> static constexpr TVarType IntegerCode() {
    if constexpr (sizeof(T) == 1) return std::is_signed_v<T> ? VT_I1 : VT_UI1;
    else if constexpr (sizeof(T) == 2) return std::is_signed_v<T> ? VT_I2 : VT_UI2;
    else if constexpr (sizeof(T) == 4) return std::is_signed_v<T> ? VT_I4 : VT_UI4;
    else return std::is_signed_v<T> ? VT_I8 : VT_UI8;
  }
  void SetString(std::string&& aText, TVarType aStringType);
  const TVarArray& Array() const;
  TVarArray& Array();
  [[noreturn]] void CastError(TVarType aTarget) const;
  [[noreturn]] void OverflowError(TVarType aTarget) const;
  // The value as an integer in [aMin, aMax]; aTarget names the type in errors.
  int64_t IntegerValue(TVarType aTarget, int64_t aMin, int64_t aMax) const;
  double RealValue(TVarType aTarget) const;

  TVarType FType;
  union {
    int64_t FInt;    // signed integers, VT_BOOL (0 / -1), VT_ERROR, VT_CY (scaled by 10000)
    uint64_t FUInt;  // unsigned integers
    double FDouble;  // VT_R4, VT_R8, VT_DATE
  };
  std::string FString;                // string codes
  std::unique_ptr<TVarArray, TVarArrayDeleter> FArray; // arrays

  friend class TVarArray;
};

// Null -> empty text, otherwise AsString.
std::string VarToStr(const TVariant& aValue);

// The comparison rule of this unit (see the top of the file).
TVariantRelationship VarCompareValue(const TVariant& a, const TVariant& b);
// VarCompareValue says vrEqual; False instead of raising for values that cannot be compared.
bool VarSameValue(const TVariant& a, const TVariant& b);

inline bool operator==(const TVariant& a, const TVariant& b) { return VarSameValue(a, b); }
