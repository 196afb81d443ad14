/*
 * Converts host object ids between text, 64-bit and database forms. TryStrToBinId parses text, and
 * StrToBinId and TBinId::IsEquals build on it; BinIdToStr makes the text, which ToString and
 * ToDbValue use; Int64ToBinId splits the 64-bit form.
 */
#include "Libraries/QelLib/foundation/BinIds.h"

#include "platform/ole/LocalIds.h"

bool TryStrToBinId(std::string_view aText, TBinId& anId) {
  // Reset first, so a false result leaves the null id.
  anId = TBinId();
  aText = TrimText(aText);
  if (aText.empty() || aText == "NOID") return true;
  uint64_t key = 0;
  if (!TryParseLocalId(aText, key)) return false;
  anId = Int64ToBinId(static_cast<int64_t>(key));
  return true;
}

TBinId StrToBinId(std::string_view aText) {
  TBinId id;
  if (!TryStrToBinId(aText, id)) throw Exception("Invalid identifier: [" + std::string(aText) + "]");
  return id;
}

std::string BinIdToStr(const TBinId& anId) {
  return anId.IsEmpty() ? std::string() : LocalIdText(static_cast<uint64_t>(anId.ToInt64()));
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
