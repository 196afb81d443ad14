#pragma once
// TBinId: the host's 6-byte object identifier and its 12-digit text form (the local id text of
// platform/ole/LocalIds.h, with an empty text for the null id).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ole/Variant.h"

// Host object id: id space, then number; the null id has both fields 0. Not packed: no stored form
// copies its memory, and packed fields cannot be bound to references.
struct TBinId {
  uint16_t IdSpace = 0;
  uint32_t Number = 0;

  bool IsEmpty() const { return IdSpace == 0 && Number == 0; }
  bool IsEquals(const TBinId& anID) const { return IdSpace == anID.IdSpace && Number == anID.Number; }
  // Compares with StrToBinId of the text (an invalid text raises).
  bool IsEquals(std::string_view anID) const;
  // Empty text for the null id, else 12 upper-case hexadecimal digits, IdSpace first.
  std::string ToString() const;
  // Null for the null id, else the 12-digit text.
  TVariant ToDbValue() const;
  int64_t ToInt64() const { return static_cast<int64_t>(uint64_t(IdSpace) << 32 | Number); }

  bool operator==(const TBinId& anID) const { return IsEquals(anID); }
};

// Trimmed text: empty or "NOID" give the null id; exactly 12 hexadecimal digits of either case give the
// id (digits 1-4 IdSpace, 5-12 Number); anything else gives False.
bool TryStrToBinId(std::string_view aText, TBinId& anId);
// TryStrToBinId, raising Exception "Invalid identifier: [" + aText + "]" on failure.
TBinId StrToBinId(std::string_view aText);
std::string BinIdToStr(const TBinId& anId);
// Number from the low 32 bits, IdSpace from bits 32-47.
TBinId Int64ToBinId(int64_t aValue);
