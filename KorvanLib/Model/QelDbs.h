#pragma once
// The database data-type word (high byte the type class, low byte a subtype) and the coercion of a
// value to it.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "platform/ole/Variant.h"

using TQelDbDataType = uint16_t;
using TQelDbDataTypeDynArray = std::vector<TQelDbDataType>;

enum : TQelDbDataType {
  QelDbDataType_Boolean = 0x0100,
  QelDbDataType_Integer = 0x0200,
  QelDbDataType_Integer2 = 0x0201,
  QelDbDataType_Float = 0x0300,
  QelDbDataType_Currency = 0x0400,
  QelDbDataType_DateTime = 0x0500,
  QelDbDataType_Date = 0x0501,
  QelDbDataType_Time = 0x0502,
  QelDbDataType_String = 0x0600,
  QelDbDataType_Memo = 0x0700,
  QelDbDataType_Blob = 0x0800,
  QelDbDataType_Blob1 = 0x0801,
  QelDbDataType_Blob2 = 0x0802,
  QelDbDataType_Int64 = 0x0900,
  QelDbDataType_Int64_2 = 0x0901,
  QelDbDataType_Guid = 0x0A00,
};

// Exact equality with any of aTypes; False for none.
bool IsDbDataTypeIn(TQelDbDataType aType, std::span<const TQelDbDataType> aTypes);
inline bool IsDbDataTypeIn(TQelDbDataType aType, std::initializer_list<TQelDbDataType> aTypes) {
  return IsDbDataTypeIn(aType, std::span<const TQelDbDataType>(aTypes.begin(), aTypes.size()));
}
inline TQelDbDataType DbDataTypeClass(TQelDbDataType aType) { return aType & 0xFF00; }

// Null and Empty give Null; otherwise the value cast to the type class of aType: Boolean, 32-bit
// integer, Double, Currency, date, text (string and memo) or 64-bit integer. A BLOB must already be a
// byte array ("Значение не может быть преобразовано к типу BLOB."); a GUID must be a braced GUID text
// ("Некорректный GUID."). Values for other classes pass unchanged; failed casts raise the Variant errors.
TVariant CoerceVariantToDbType(const TVariant& aValue, TQelDbDataType aType);
