#pragma once
// Converter between Variant type codes, data-type words, host field type codes and value kinds.

#include <cstdint>

#include "KorvanLib/Model/GisTypes.h"
#include "KorvanLib/Model/KorvanData.TypesConverter.h"
#include "KorvanLib/Model/QelDbs.h"

// What a known data-type word maps to.
struct TDbDataTypeMapping {
  TQelDbDataType DbType;
  TFieldValueType FieldType;  // of TDataTypeConverter: memo is binary
  TFieldValueType ValueType;  // of TTypeConverter: memo is text
  int32_t KorvanFieldType;
  TAlignment Alignment;
};

// Class functions only.
class TTypeConverter {
public:
  TTypeConverter() = delete;

  // The mapping of a data-type word; nil for a word no field type has.
  static const TDbDataTypeMapping* FindMapping(TQelDbDataType aType);

  // 0 for a Variant type of no column type.
  static TQelDbDataType VarType_To_QelDbDataType(TVarType aVarType);
  // Raises "Неподдерживаемый тип поля %d" for a code without a column type (the GUID code 52 too).
  static TQelDbDataType KorvanFieldDataType_To_QelDbDataType(int32_t aFieldType);
  // 0 for an unknown word.
  static int32_t QelDbDataType_To_KorvanFieldDataType(TQelDbDataType aType);
  // Raises for an unknown word.
  static TFieldValueType QelDbDataType_To_FieldValueType(TQelDbDataType aType);
  // 0 for fvNull.
  static TQelDbDataType FieldValueType_To_QelDbDataType(TFieldValueType aType);
  // Column alignment of a data type: numbers right, Booleans centred, the rest (unknown words too) left.
  static TAlignment DataTypeToAlignment(TQelDbDataType aType);
};
