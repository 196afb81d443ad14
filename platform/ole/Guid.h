#pragma once
// The GUID record and the platform's GUID services: generation and the registry text form.

#include <cstdint>
#include <string>
#include <string_view>

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};

  bool operator==(const TGUID&) const = default;
};

// A new random (version 4) GUID; False when the system cannot supply random bytes.
bool CreateGUID(TGUID& aGUID);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case hexadecimal digits.
std::string GUIDToString(const TGUID& aGUID);

// Parses exactly the 38-character text form (hexadecimal digits of either case); False otherwise.
bool TryStringToGUID(std::string_view aText, TGUID& aGUID);
// TryStringToGUID, raising EConvertError "'%s' is not a valid GUID value" on failure.
TGUID StringToGUID(std::string_view aText);
