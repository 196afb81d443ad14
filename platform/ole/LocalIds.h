#pragma once
// Local id texts of host objects: 12 hexadecimal digits, 4 of the id space then 8 of the number. The one
// parser and formatter of that text; the id units above (TBinId texts, the import's local ids, the
// stand-in host) add only their own rules for the null id.

#include <cstdint>
#include <string>
#include <string_view>

// The length of a local id text.
inline constexpr size_t LocalIdLength = 12;

// Exactly 12 hexadecimal digits of either case give the key: the id space in bits 32-47, the number in
// bits 0-31. Anything else (blanks, other lengths, "NOID") gives False and leaves aKey unchanged.
bool TryParseLocalId(std::string_view aText, uint64_t& aKey);
// 12 upper-case hexadecimal digits of the low 48 bits, most significant first (twelve zeros for 0).
std::string LocalIdText(uint64_t aKey);
