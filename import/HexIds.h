#pragma once
// Local id texts: 12 hexadecimal digits, 4 of the id space then 8 of the number.

#include <string>
#include <string_view>

#include "Libraries/QelLib/foundation/BinIds.h"

// Exactly 12 hexadecimal digits of either case give the id; any other text gives the null id.
TBinId LocalIdToBinId(std::string_view aText);
// 12 upper-case digits, twelve zeros for the null id.
std::string BinIdToLocalIdText(const TBinId& anId);
