/*
 * Converts GUID records to and from their text, byte and variant forms on top of the platform's
 * CreateGUID, GUIDToString and TryStringToGUID. The two local helpers pack and unpack the leading
 * integer fields with one shared shift rule, so ToByteArray and Create read back what the other
 * writes when both use the same byte order.
 */
#include "Libraries/QelLib/foundation/GuidUtils.h"

namespace {

// Writes the low aSize bytes of aValue from aPos, with the most significant byte first when big
// endian. Example: 0x1234 with aSize 2 gives 12 34 big endian and 34 12 little endian.
void PutOrdered(TBytes& aBytes, size_t aPos, uint32_t aValue, size_t aSize, bool aBigEndian) {
  for (size_t i = 0; i < aSize; ++i) {
    size_t shift = 8 * (aBigEndian ? aSize - 1 - i : i);
    aBytes[aPos + i] = static_cast<uint8_t>(aValue >> shift);
  }
}

// Uses the same shift per position as PutOrdered, so reading with the same aBigEndian returns the
// value that was written.
uint32_t GetOrdered(const TBytes& aBytes, size_t aPos, size_t aSize, bool aBigEndian) {
  uint32_t value = 0;
  for (size_t i = 0; i < aSize; ++i) {
    size_t shift = 8 * (aBigEndian ? aSize - 1 - i : i);
    value |= uint32_t(aBytes[aPos + i]) << shift;
  }
  return value;
}

} // namespace

TGUID TGUIDEx::GetNewGUID() {
  TGUID g;
  // A failed creation gives the zero GUID, the value IsEmptyGUID tests for.
  if (!CreateGUID(g)) return TGUID();
  return g;
}

std::string TGUIDEx::GetNewGUIDAsString() {
  TGUID g;
  return CreateGUID(g) ? GUIDToString(g) : std::string();
}

bool TGUIDEx::TryParseGUID(std::string_view aText, TGUID& aGUID) {
  aText = TrimText(aText);
  if (aText.empty()) {
    aGUID = TGUID();
    return true;
  }
  std::string text(aText);
  // Braces are added only where missing, so "{x" and "x}" each end up with one pair, as
  // TryStringToGUID expects.
  if (text.front() != '{') text.insert(text.begin(), '{');
  if (text.back() != '}') text.push_back('}');
  return TryStringToGUID(text, aGUID);
}

TGUID TGUIDEx::FromString(std::string_view anID) {
  TGUID g;
  return TryParseGUID(anID, g) ? g : TGUID();
}

TBytes TGUIDEx::ToByteArray(const TGUID& aSourceGUID, TGUIDEndian aDataEndian) {
  TBytes bytes(16);
  bool big = aDataEndian == geBigEndian;
  PutOrdered(bytes, 0, aSourceGUID.D1, 4, big);
  PutOrdered(bytes, 4, aSourceGUID.D2, 2, big);
  PutOrdered(bytes, 6, aSourceGUID.D3, 2, big);
  // D4 is a plain byte array with no byte order and is copied as it is for either endianness.
  for (size_t i = 0; i < 8; ++i) bytes[8 + i] = aSourceGUID.D4[i];
  return bytes;
}

TGUID TGUIDEx::Create(const TBytes& aData, bool aBigEndian) {
  if (aData.size() != 16) throw EArgumentException("Byte array for GUID must be exactly 16 bytes long");
  TGUID g;
  g.D1 = GetOrdered(aData, 0, 4, aBigEndian);
  g.D2 = static_cast<uint16_t>(GetOrdered(aData, 4, 2, aBigEndian));
  g.D3 = static_cast<uint16_t>(GetOrdered(aData, 6, 2, aBigEndian));
  for (size_t i = 0; i < 8; ++i) g.D4[i] = aData[8 + i];
  return g;
}

TVariant TGUIDEx::ToVariant(const TGUID& aGUID) {
  return IsEmptyGUID(aGUID) ? TVariant::Null() : TVariant(GUIDToString(aGUID));
}

bool TGUIDEx::IsGuidString(std::string_view aStr) {
  return aStr.size() == 38 && aStr.front() == '{' && aStr.back() == '}';
}

std::string TGUIDEx::ToString(const TGUID& aGUID) {
  return IsEmptyGUID(aGUID) ? std::string() : GUIDToString(aGUID);
}

std::string TGUIDEx::ToSymbolString(const TGUID& aGUID) {
  std::string text;
  // Keeps only ASCII letters and digits, which drops the braces and dashes of GUIDToString's
  // output.
  for (char c : GUIDToString(aGUID))
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) text.push_back(c);
  return text;
}
