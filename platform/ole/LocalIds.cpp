/*
 * Converts between 48-bit keys and their 12-digit hexadecimal text. Parsing uses a 256-entry table
 * built at compile time, in which every byte that is not a hexadecimal digit maps to a marker
 * value.
 */
#include "platform/ole/LocalIds.h"

#include <array>

namespace {

constexpr uint8_t NotADigit = 255;

constexpr std::array<uint8_t, 256> MakeHexDigits() {
  std::array<uint8_t, 256> table{};
  for (auto& v : table) v = NotADigit;
  for (int c = '0'; c <= '9'; ++c) table[c] = uint8_t(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[c] = uint8_t(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[c] = uint8_t(c - 'a' + 10);
  return table;
}

// Bytes of multi-byte UTF-8 characters are never digits, so a byte-wise check equals a character-wise one.
constexpr std::array<uint8_t, 256> HexDigits = MakeHexDigits();

} // namespace

bool TryParseLocalId(std::string_view aText, uint64_t& aKey) {
  if (aText.size() != LocalIdLength) return false;
  uint64_t key = 0;
  for (char c : aText) {
    const uint8_t digit = HexDigits[static_cast<unsigned char>(c)];
    if (digit == NotADigit) return false;
    // Each digit shifts four bits in, so twelve digits fill exactly the low 48 bits;
    // "00010000002A" gives 0x10000002A.
    key = key << 4 | digit;
  }
  aKey = key;
  return true;
}

std::string LocalIdText(uint64_t aKey) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text(LocalIdLength, '0');
  // Fills from the last digit backwards, so key bits above the 48th are dropped.
  for (size_t i = LocalIdLength; i-- > 0; aKey >>= 4)
    text[i] = Digits[aKey & 0xF];
  return text;
}
