#pragma once
// The kind of a semantic value and the converter between values, type names and data-type words.

#include <cstdint>
#include <string_view>

#include "KorvanLib/Model/QelDbs.h"
#include "platform/ole/Variant.h"

enum TFieldValueType : uint8_t {
  fvNull,
  fvString,
  fvInteger,
  fvBoolean,
  fvDouble,
  fvCurrency,
  fvDateTime,
  fvInt64,
  fvBinary,
};

// Class functions only.
class TDataTypeConverter {
public:
  TDataTypeConverter() = delete;

  // The kind of aValue; False (with fvNull) for a value of no semantic kind (an error code).
  static bool TryGetTypeFromValue(const TVariant& aValue, TFieldValueType& aFieldType);
  // Host field type code of a type name of table definitions (ignoring case); 0 when unknown.
  static int32_t TypeNameToKorvanFieldDataType(std::string_view aTypeName);
  // Kind of a data-type word; memo counts as binary here; fvNull for an unknown word.
  static TFieldValueType QelDbTypeToFieldType(TQelDbDataType aType);
};
