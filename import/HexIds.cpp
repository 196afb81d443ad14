#include "import/HexIds.h"

#include <array>
#include <cstdint>

namespace {

constexpr uint8_t kNotDigit = 255;

constexpr std::array<uint8_t, 256> MakeHexDigits() {
  std::array<uint8_t, 256> table{};
  for (auto& v : table) v = kNotDigit;
  for (int c = '0'; c <= '9'; ++c) table[c] = uint8_t(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[c] = uint8_t(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[c] = uint8_t(c - 'a' + 10);
  return table;
}

// Bytes of multi-byte characters are never digits, so a byte-wise check equals a character-wise one.
constexpr std::array<uint8_t, 256> kHexDigits = MakeHexDigits();

} // namespace

TBinId LocalIdToBinId(std::string_view aText) {
  if (aText.size() != 12) return {};
  uint64_t value = 0;
  for (char c : aText) {
    const uint8_t digit = kHexDigits[static_cast<unsigned char>(c)];
    if (digit == kNotDigit) return {};
    value = value << 4 | digit;
  }
  TBinId id;
  id.IdSpace = static_cast<uint16_t>(value >> 32);
  id.Number = static_cast<uint32_t>(value);
  return id;
}

std::string BinIdToLocalIdText(const TBinId& anId) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const uint64_t value = uint64_t(anId.IdSpace) << 32 | anId.Number;
  std::string text(12, '0');
  for (int i = 11; i >= 0; --i) text[size_t(i)] = kDigits[(value >> (4 * (11 - i))) & 0xF];
  return text;
}
