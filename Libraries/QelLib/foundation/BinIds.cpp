#include "Libraries/QelLib/foundation/BinIds.h"

#include <charconv>
#include <cstdio>

bool TryStrToBinId(std::string_view aText, TBinId& anId) {
  anId = TBinId();
  aText = TrimText(aText);
  if (aText.empty() || aText == "NOID") return true;
  if (aText.size() != 12) return false;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(aText.data(), aText.data() + aText.size(), value, 16);
  if (ec != std::errc() || end != aText.data() + aText.size()) return false;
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
  if (anId.IsEmpty()) return std::string();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X%08X", unsigned(anId.IdSpace), unsigned(anId.Number));
  return buf;
}

TBinId Int64ToBinId(int64_t aValue) {
  TBinId id;
  id.Number = static_cast<uint32_t>(static_cast<uint64_t>(aValue));
  id.IdSpace = static_cast<uint16_t>(static_cast<uint64_t>(aValue) >> 32);
  return id;
}

bool TBinId::IsEquals(std::string_view anID) const { return IsEquals(StrToBinId(anID)); }
std::string TBinId::ToString() const { return BinIdToStr(*this); }
TVariant TBinId::ToDbValue() const { return IsEmpty() ? TVariant::Null() : TVariant(ToString()); }
