/*
 * Converts between data-type words, Variant tags, host field type codes and field kinds. Most
 * lookups scan one table of sixteen rows keyed by the exact word; its columns give two field
 * kinds, the host code and the column alignment. The code-to-word and kind-to-word directions use
 * their own switch or array, so a round trip need not return its starting value.
 */
#include "KorvanLib/Model/SemDataTypes.Converters.h"

#include <array>

namespace {

// The two kind columns differ only for memo, which is binary in the first and string in the
// second.
constexpr std::array<TDbDataTypeMapping, 16> kMappings = {{
    {QelDbDataType_Boolean, fvBoolean, fvBoolean, 50, taCenter},
    {QelDbDataType_Integer, fvInteger, fvInteger, 22, taRightJustify},
    {QelDbDataType_Integer2, fvInteger, fvInteger, 22, taRightJustify},
    {QelDbDataType_Float, fvDouble, fvDouble, 30, taRightJustify},
    {QelDbDataType_Currency, fvCurrency, fvCurrency, 31, taRightJustify},
    {QelDbDataType_DateTime, fvDateTime, fvDateTime, 42, taLeftJustify},
    {QelDbDataType_Date, fvDateTime, fvDateTime, 40, taLeftJustify},
    {QelDbDataType_Time, fvDateTime, fvDateTime, 41, taLeftJustify},
    {QelDbDataType_String, fvString, fvString, 10, taLeftJustify},
    {QelDbDataType_Memo, fvBinary, fvString, 12, taLeftJustify},
    {QelDbDataType_Blob, fvBinary, fvBinary, 60, taLeftJustify},
    {QelDbDataType_Blob1, fvBinary, fvBinary, 61, taLeftJustify},
    {QelDbDataType_Blob2, fvBinary, fvBinary, 60, taLeftJustify},
    {QelDbDataType_Int64, fvInt64, fvInt64, 23, taRightJustify},
    {QelDbDataType_Int64_2, fvInt64, fvInt64, 23, taRightJustify},
    {QelDbDataType_Guid, fvString, fvString, 52, taLeftJustify},
}};

} // namespace

const TDbDataTypeMapping* TTypeConverter::FindMapping(TQelDbDataType aType) {
  // Scans linearly and returns the first row with an equal word; a subtype not in the table, such
  // as 0x0503, gives nullptr.
  for (const TDbDataTypeMapping& mapping : kMappings)
    if (mapping.DbType == aType) return &mapping;
  return nullptr;
}

// Unlisted tags, including VT_UI8, VT_INT and VT_UINT, give 0, and no table row matches 0.
TQelDbDataType TTypeConverter::VarType_To_QelDbDataType(TVarType aVarType) {
  switch (aVarType) {
  case VT_I2:
  case VT_I4:
  case VT_I1:
  case VT_UI1:
  case VT_UI2:
  case VT_UI4:
    return QelDbDataType_Integer;
  case VT_R4:
  case VT_R8:
    return QelDbDataType_Float;
  case VT_CY:
    return QelDbDataType_Currency;
  case VT_DATE:
    return QelDbDataType_DateTime;
  case VT_BSTR:
  case 0x004A:
  case VT_ANSISTRING:
  case VT_USTRING:
    return QelDbDataType_String;
  case VT_BOOL:
    return QelDbDataType_Boolean;
  case VT_I8:
    return QelDbDataType_Int64;
  case VT_BYTEARRAY:
    return QelDbDataType_Blob;
  default:
    return 0;
  }
}

// Codes collapse to base words. For example, 31 gives Float even though QelDbDataType_Currency
// maps to 31, 61 gives Blob rather than Blob1, and 52, the Guid code, raises.
TQelDbDataType TTypeConverter::KorvanFieldDataType_To_QelDbDataType(int32_t aFieldType) {
  switch (aFieldType) {
  case 10:
  case 11:
    return QelDbDataType_String;
  case 12:
  case 13:
    return QelDbDataType_Memo;
  case 20:
  case 21:
  case 22:
    return QelDbDataType_Integer;
  case 23:
    return QelDbDataType_Int64;
  case 30:
  case 31:
  case 32:
    return QelDbDataType_Float;
  case 40:
  case 41:
  case 42:
    return QelDbDataType_DateTime;
  case 50:
    return QelDbDataType_Boolean;
  case 60:
  case 61:
    return QelDbDataType_Blob;
  default:
    throw Exception(Format("Неподдерживаемый тип поля %d", {aFieldType}));
  }
}

int32_t TTypeConverter::QelDbDataType_To_KorvanFieldDataType(TQelDbDataType aType) {
  const TDbDataTypeMapping* mapping = FindMapping(aType);
  return mapping ? mapping->KorvanFieldType : 0;
}

TFieldValueType TTypeConverter::QelDbDataType_To_FieldValueType(TQelDbDataType aType) {
  const TDbDataTypeMapping* mapping = FindMapping(aType);
  // Unlike the code and alignment lookups, an unknown word raises here instead of returning a
  // default.
  if (!mapping)
    throw Exception(Format("TFieldValueTypeConverter.FromQelDbFieldType. Field type [%u] not supported",
                           {static_cast<unsigned>(aType)}));
  return mapping->ValueType;
}

TQelDbDataType TTypeConverter::FieldValueType_To_QelDbDataType(TFieldValueType aType) {
  static constexpr std::array<TQelDbDataType, 9> kWords = {
      0,
      QelDbDataType_String,
      QelDbDataType_Integer,
      QelDbDataType_Boolean,
      QelDbDataType_Float,
      QelDbDataType_Currency,
      QelDbDataType_DateTime,
      QelDbDataType_Int64,
      QelDbDataType_Blob,
  };
  // Indexed by the enum's ordinal: fvInt64 (7) gives 0x0900, fvNull gives 0, and any value past
  // fvBinary also gives 0.
  return aType < kWords.size() ? kWords[aType] : 0;
}

TAlignment TTypeConverter::DataTypeToAlignment(TQelDbDataType aType) {
  const TDbDataTypeMapping* mapping = FindMapping(aType);
  // Unknown words align left.
  return mapping ? mapping->Alignment : taLeftJustify;
}
