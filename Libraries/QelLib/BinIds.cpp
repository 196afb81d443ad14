/*
 * Parses and formats binary identifiers. The text form is 12 hex digits, the first four for
 * IdSpace and the last eight for Number. Empty text and "NOID" both stand for the empty
 * identifier.
 */
#include "Libraries/QelLib/BinIds.h"

#include <cstdio>

namespace {

// Strips every byte up to 32, which covers control characters and the space, from both ends.
std::string_view Trim(std::string_view aText) {
  while (!aText.empty() && static_cast<unsigned char>(aText.front()) <= 32) aText.remove_prefix(1);
  while (!aText.empty() && static_cast<unsigned char>(aText.back()) <= 32) aText.remove_suffix(1);
  return aText;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

bool TryStrToBinId(std::string_view aText, TBinId& anId) {
  // The id is reset first, so every early return leaves either the empty identifier or a partly
  // assembled value behind.
  anId = TBinId();
  aText = Trim(aText);
  // Blank text or "NOID" counts as success with the empty identifier, not as an error.
  if (aText.empty() || aText == "NOID") return true;
  if (aText.size() != 12) return false;
  uint64_t value = 0;
  for (char c : aText) {
    int d = HexDigit(c);
    if (d < 0) return false;
    // The digits build one 48-bit value; "00010000002A" gives IdSpace 0x0001 and Number 42.
    value = value << 4 | static_cast<uint64_t>(d);
  }
  anId.IdSpace = static_cast<uint16_t>(value >> 32);
  anId.Number = static_cast<uint32_t>(value);
  return true;
}

TBinId StrToBinId(std::string_view aText) {
  TBinId id;
  if (!TryStrToBinId(aText, id)) throw Exception("Invalid identifier: [" + std::string(aText) + "]");
  return id;
}

std::string BinIdToStr(const TBinId& anId) {
  // The empty id formats as empty text, which TryStrToBinId reads back as the empty id.
  if (anId.IsEmpty()) return std::string();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X%08X", unsigned(anId.IdSpace), unsigned(anId.Number));
  return buf;
}

TBinId Int64ToBinId(int64_t aValue) {
  TBinId id;
  // Only the low 48 bits survive; anything above bit 47 is dropped.
  id.Number = static_cast<uint32_t>(static_cast<uint64_t>(aValue));
  id.IdSpace = static_cast<uint16_t>(static_cast<uint64_t>(aValue) >> 32);
  return id;
}

// Text that is not a valid id raises through StrToBinId instead of comparing unequal.
bool TBinId::IsEquals(std::string_view anID) const { return IsEquals(StrToBinId(anID)); }
std::string TBinId::ToString() const { return BinIdToStr(*this); }
TVariant TBinId::ToDbValue() const { return IsEmpty() ? TVariant::Null() : TVariant(ToString()); }
