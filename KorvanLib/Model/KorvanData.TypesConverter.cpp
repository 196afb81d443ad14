/*
 * Maps values, type names and data-type words to field kinds. A Variant's tag picks the kind
 * directly, a type name is looked up in a fixed table, and a data-type word goes through
 * TTypeConverter's mapping table.
 */
#include "KorvanLib/Model/KorvanData.TypesConverter.h"

#include <array>
#include <utility>

#include "KorvanLib/Model/SemDataTypes.Converters.h"
#include "platform/rtl/TextCase.h"

bool TDataTypeConverter::TryGetTypeFromValue(const TVariant& aValue, TFieldValueType& aFieldType) {
  aFieldType = fvNull;
  const TVarType type = aValue.VarType();
  switch (type) {
  case VT_CY:
    aFieldType = fvCurrency;
    return true;
  case VT_DATE:
    aFieldType = fvDateTime;
    return true;
  case VT_BOOL:
    aFieldType = fvBoolean;
    return true;
  case VT_I8:
    aFieldType = fvInt64;
    return true;
  // Empty and Null succeed with fvNull, whereas an unknown tag returns False with the same kind.
  case VT_EMPTY:
  case VT_NULL:
    return true;
  case VT_R4:
  case VT_R8:
    aFieldType = fvDouble;
    return true;
  case VT_I1:
  case VT_UI1:
  case VT_I2:
  case VT_UI2:
  case VT_I4:
  case VT_UI4:
  case VT_UI8:
  case VT_INT:
  case VT_UINT:
    aFieldType = fvInteger;
    return true;
  default:
    break;
  }
  // String and array tags are tested after the switch because they are recognised by helper
  // predicates rather than by single case labels.
  if (TVariant::IsStringType(type)) {
    aFieldType = fvString;
    return true;
  }
  if (aValue.IsArray()) {
    aFieldType = fvBinary;
    return true;
  }
  return false;
}

int32_t TDataTypeConverter::TypeNameToKorvanFieldDataType(std::string_view aTypeName) {
  static constexpr std::array<std::pair<const char*, int32_t>, 19> kNames = {{
      {"Boolean", 50},  {"Integer", 22},    {"Int64", 23},  {"Float", 30},       {"Currency", 31},
      {"DateTime", 42}, {"Date", 40},       {"Time", 41},   {"String", 10},      {"Guid", 52},
      {"Memo", 12},     {"RtfMemo", 12},    {"FileName", 10}, {"FolderName", 10}, {"Url", 10},
      {"Picture", 60},  {"OleDocument", 60}, {"FileContent", 60}, {"Binary", 60},
  }};
  // The search is linear and the first match wins. Several names share a code: "rtfmemo" gives 12
  // like "Memo", and "Url" gives 10 like "String", so a code does not name a single type.
  for (const auto& [name, code] : kNames)
    if (SameText(aTypeName, name)) return code;
  return 0;
}

TFieldValueType TDataTypeConverter::QelDbTypeToFieldType(TQelDbDataType aType) {
  const TDbDataTypeMapping* mapping = TTypeConverter::FindMapping(aType);
  return mapping ? mapping->FieldType : fvNull;
}
