/*
 * Tests data-type words against a list and coerces Variants to the type class of a word.
 */
#include "KorvanLib/Model/QelDbs.h"

#include <algorithm>

#include "platform/ole/Guid.h"

bool IsDbDataTypeIn(TQelDbDataType aType, std::span<const TQelDbDataType> aTypes) {
  // The match is exact: QelDbDataType_Integer2 is not found in {QelDbDataType_Integer}.
  return std::find(aTypes.begin(), aTypes.end(), aType) != aTypes.end();
}

TVariant CoerceVariantToDbType(const TVariant& aValue, TQelDbDataType aType) {
  if (aValue.IsEmptyOrNull()) return TVariant::Null();
  // Switching on the class makes subtypes share a cast; for example, QelDbDataType_Date (0x0501)
  // and QelDbDataType_Time both cast to VT_DATE.
  switch (DbDataTypeClass(aType)) {
  case QelDbDataType_Boolean:
    return aValue.AsType(VT_BOOL);
  case QelDbDataType_Integer:
    return aValue.AsType(VT_I4);
  case QelDbDataType_Float:
    return aValue.AsType(VT_R8);
  case QelDbDataType_Currency:
    return aValue.AsType(VT_CY);
  case QelDbDataType_DateTime:
    return aValue.AsType(VT_DATE);
  case QelDbDataType_String:
  case QelDbDataType_Memo:
    return aValue.AsType(VT_USTRING);
  case QelDbDataType_Int64:
    return aValue.AsType(VT_I8);
  case QelDbDataType_Blob:
    if (!aValue.IsByteArray()) throw Exception("Значение не может быть преобразовано к типу BLOB.");
    return aValue;
  case QelDbDataType_Guid: {
    std::string text;
    TGUID guid;
    try {
      // A failure to read the value as text raises the same GUID error as an unparsable text. The
      // checked text, not a parsed GUID, is returned.
      text = aValue.AsString();
    } catch (const Exception&) {
      throw Exception("Некорректный GUID.");
    }
    if (!TryStringToGUID(text, guid)) throw Exception("Некорректный GUID.");
    return TVariant(std::move(text));
  }
  default:
    return aValue;
  }
}
