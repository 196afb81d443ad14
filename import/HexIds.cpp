/*
 * Maps local id texts to TBinId and back through the id's 64-bit integer form.
 */
#include "import/HexIds.h"

#include "platform/ole/LocalIds.h"

TBinId LocalIdToBinId(std::string_view aText) {
  uint64_t key = 0;
  return TryParseLocalId(aText, key) ? Int64ToBinId(static_cast<int64_t>(key)) : TBinId();
}

std::string BinIdToLocalIdText(const TBinId& anId) { return LocalIdText(static_cast<uint64_t>(anId.ToInt64())); }
