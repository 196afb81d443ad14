#pragma once
// TGUIDEx: GUID helpers over the platform's GUID record (new, empty test, parsing, byte orders, texts).

#include <string>
#include <string_view>

#include "Libraries/QelLib/foundation/BytesUtils.h"
#include "platform/ole/Guid.h"
#include "platform/ole/Variant.h"

enum TGUIDEndian : uint8_t { geLittleEndian, geBigEndian };

// Class functions only.
class TGUIDEx {
public:
  TGUIDEx() = delete;

  // A new GUID; all zero when the system cannot create one.
  static TGUID GetNewGUID();
  // The text form of a new GUID; empty when the system cannot create one.
  static std::string GetNewGUIDAsString();
  static bool IsEmptyGUID(const TGUID& aGUID) { return aGUID == TGUID(); }
  static TGUID EmptyGUID() { return TGUID(); }
  // Trimmed text: empty gives the zero GUID and True; otherwise missing braces are added and the text
  // form is parsed (digits of either case); False when it does not parse.
  static bool TryParseGUID(std::string_view aText, TGUID& aGUID);
  // TryParseGUID, or the zero GUID when it fails.
  static TGUID FromString(std::string_view anID);
  // 16 bytes: D1, D2, D3 in the given byte order, then D4 as it is.
  static TBytes ToByteArray(const TGUID& aSourceGUID, TGUIDEndian aDataEndian);
  // From 16 bytes laid out as ToByteArray writes them; any other length raises EArgumentException.
  static TGUID Create(const TBytes& aData, bool aBigEndian);
  // Null for the zero GUID, else its text form.
  static TVariant ToVariant(const TGUID& aGUID);
  // Length 38, '{' first and '}' last.
  static bool IsGuidString(std::string_view aStr);
  // Empty for the zero GUID, else the braced upper-case text form.
  static std::string ToString(const TGUID& aGUID);
  // The text form without braces and dashes: 32 hexadecimal digits.
  static std::string ToSymbolString(const TGUID& aGUID);
};
