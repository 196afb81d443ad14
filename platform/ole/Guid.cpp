/*
 * Creates random GUIDs and converts GUIDs to and from the 38-character brace-enclosed text form.
 * Formatting writes upper case, and parsing accepts either case. StringToGUID wraps the
 * non-throwing parser and throws EConvertError on bad text.
 */
#include "platform/ole/Guid.h"

#include <cstdio>
#include <sys/random.h>

#include "platform/rtl/SysUtils.h"

bool CreateGUID(TGUID& aGUID) {
  uint8_t bytes[16];
  size_t got = 0;
  // Loops because getrandom may return fewer bytes than asked for; an error or a zero return gives
  // up with false before aGUID is written.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  aGUID.D1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  aGUID.D2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  // Forces the version nibble to 4, and below, the top two bits of D4[0] to 10, the random-GUID
  // layout. For example, bytes 0xAB,0xCD give 0xABCD & 0x0FFF | 0x4000 = 0x4BCD.
  aGUID.D3 = static_cast<uint16_t>(((bytes[6] << 8 | bytes[7]) & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) aGUID.D4[i] = bytes[8 + i];
  aGUID.D4[0] = static_cast<uint8_t>((aGUID.D4[0] & 0x3F) | 0x80);
  return true;
}

std::string GUIDToString(const TGUID& aGUID) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", aGUID.D1, aGUID.D2,
                aGUID.D3, aGUID.D4[0], aGUID.D4[1], aGUID.D4[2], aGUID.D4[3], aGUID.D4[4], aGUID.D4[5],
                aGUID.D4[6], aGUID.D4[7]);
  return buf;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads aCount hexadecimal digits at aPos into aValue.
bool ReadHex(std::string_view aText, size_t& aPos, int aCount, uint64_t& aValue) {
  aValue = 0;
  // The caller must ensure aCount characters remain from aPos; on a bad digit aPos is left on that
  // digit.
  for (int i = 0; i < aCount; ++i, ++aPos) {
    int v = HexValue(aText[aPos]);
    if (v < 0) return false;
    aValue = aValue << 4 | static_cast<uint64_t>(v);
  }
  return true;
}

} // namespace

bool TryStringToGUID(std::string_view aText, TGUID& aGUID) {
  // The length and dash checks fix every offset: D1 at 1-8, D2 at 10-13, D3 at 15-18, D4 at 20-23
  // and 25-36, so ReadHex never reads past the text.
  if (aText.size() != 38 || aText.front() != '{' || aText.back() != '}') return false;
  if (aText[9] != '-' || aText[14] != '-' || aText[19] != '-' || aText[24] != '-') return false;
  TGUID g;
  uint64_t v;
  size_t pos = 1;
  if (!ReadHex(aText, pos, 8, v)) return false;
  g.D1 = static_cast<uint32_t>(v);
  ++pos;
  if (!ReadHex(aText, pos, 4, v)) return false;
  g.D2 = static_cast<uint16_t>(v);
  ++pos;
  if (!ReadHex(aText, pos, 4, v)) return false;
  g.D3 = static_cast<uint16_t>(v);
  ++pos;
  for (int i = 0; i < 8; ++i) {
    // Steps over the dash at offset 24 between D4[1] and D4[2].
    if (i == 2) ++pos;
    if (!ReadHex(aText, pos, 2, v)) return false;
    g.D4[i] = static_cast<uint8_t>(v);
  }
  // aGUID changes only after the whole text has parsed.
  aGUID = g;
  return true;
}

TGUID StringToGUID(std::string_view aText) {
  TGUID result;
  if (!TryStringToGUID(aText, result)) throw EConvertError(Format("'%s' is not a valid GUID value", {aText}));
  return result;
}
