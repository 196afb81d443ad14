#pragma once
// Local id texts of the import as TBinId values: the text of platform/ole/LocalIds.h, where a text that
// is not an id is the null id and the null id is written out as twelve zeros.

#include <string>
#include <string_view>

#include "Libraries/QelLib/foundation/BinIds.h"

// Exactly 12 hexadecimal digits of either case give the id; any other text gives the null id.
TBinId LocalIdToBinId(std::string_view aText);
// 12 upper-case digits, twelve zeros for the null id.
std::string BinIdToLocalIdText(const TBinId& anId);
