/*
 * Gathers array helpers. They cover string-vector join, split and case-insensitive comparison,
 * count-based typed arrays filled through Init and Add, a growable TBitArray, and TBitMask32 with
 * stream I/O and bit-index listing. Index errors go through QEL_ASSERT or AssertFailed.
 */
#include "Libraries/QelLib/foundation/ArrayUtils.h"

#include <algorithm>
#include <bit>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCase.h"

void ArrayIndexError(int64_t anIndex, int64_t aCount) {
  // The message shows the valid range as half-open, [0, aCount).
  AssertFailed(Format("Index \"%d\" out of bounds [%d, %d)",
                      {static_cast<long long>(anIndex), 0, static_cast<long long>(aCount)}),
               __FILE__, __LINE__);
}

// String arrays

bool SameStrArrays(const std::vector<std::string>& a1, const std::vector<std::string>& a2) {
  if (a1.size() != a2.size()) return false;
  // Compares element by element with SameText, so order matters and case does not.
  for (size_t i = 0; i < a1.size(); ++i)
    if (!SameText(a1[i], a2[i])) return false;
  return true;
}

std::string JoinStrArray(const std::vector<std::string>& anArray, std::string_view aSeparator, int32_t aStart,
                         int32_t aCount) {
  QEL_ASSERT(aStart >= 0, "JoinStrArray: negative start index");
  const auto size = static_cast<int64_t>(anArray.size());
  // A start at or past the end, or a zero count, gives empty text; a negative aCount runs to the
  // end.
  if (aStart >= size || aCount == 0) return {};
  // With 5 items, aStart 3 and aCount 4, last = min(5, 7) = 5, so items 3 and 4 are joined.
  const int64_t last = aCount < 0 ? size : std::min<int64_t>(size, int64_t{aStart} + aCount);
  std::string result = anArray[static_cast<size_t>(aStart)];
  for (int64_t i = aStart + 1; i < last; ++i) {
    result += aSeparator;
    result += anArray[static_cast<size_t>(i)];
  }
  return result;
}

std::vector<std::string> SplitStr(std::string_view aText, std::string_view aSeparator) {
  std::vector<std::string> result;
  // Empty text gives no parts, while an empty separator gives the whole text as one part.
  if (aText.empty()) return result;
  if (aSeparator.empty()) {
    result.emplace_back(aText);
    return result;
  }
  for (;;) {
    // Separators at the ends or side by side produce empty parts: "a,,b," split by "," gives "a",
    // "", "b", "".
    const size_t at = aText.find(aSeparator);
    if (at == std::string_view::npos) {
      result.emplace_back(aText);
      return result;
    }
    result.emplace_back(aText.substr(0, at));
    aText.remove_prefix(at + aSeparator.size());
  }
}

std::vector<std::string> StrArrayOf(std::initializer_list<std::string_view> anItems) {
  return std::vector<std::string>(anItems.begin(), anItems.end());
}

void AppendToStrArray(std::vector<std::string>& anArray, std::string aText) {
  anArray.push_back(std::move(aText));
}

// Typed arrays

void TStrArray::Split(std::string_view aText, std::string_view aSeparator) {
  // The array is cleared first, so old items never mix with the new parts.
  Init(0);
  for (std::string& part : SplitStr(aText, aSeparator))
    Add(std::move(part));
}

std::vector<std::string> TStrArray::ToArray() const {
  // Only the first FCount slots are live; FItems may hold more.
  return std::vector<std::string>(FItems.begin(), FItems.begin() + FCount);
}

void TIntArray::Assign(const TIntArray& anOther) {
  // Self-assignment returns early, before Init runs on the very array that would be read.
  if (&anOther == this) return;
  Init(anOther.GetCount());
  for (int32_t i = 0; i < anOther.GetCount(); ++i)
    Add(anOther.GetItem(i));
}

void TIntArray::SetCount(int32_t aCount) {
  QEL_ASSERT(aCount >= 0, "TIntArray.SetCount: negative count");
  // Growing fills the new slots with 0; shrinking drops the tail.
  FItems.resize(static_cast<size_t>(aCount), 0);
  FCount = aCount;
}

void TBooleanArray::AssignArray(std::initializer_list<bool> aValues) {
  Init(static_cast<int32_t>(aValues.size()));
  for (bool v : aValues)
    Add(v);
}

void TBooleanArray::AssignArray(const std::vector<bool>& aValues) {
  Init(static_cast<int32_t>(aValues.size()));
  for (bool v : aValues)
    Add(v);
}

// TBitArray

bool TBitArray::GetBit(int32_t anIndex) const {
  QEL_ASSERT(anIndex >= 0, "TBitArray: negative bit index");
  // Bit i lives in byte i/8 at position i%8, lowest first: bit 10 is byte 1, mask 0x04. Bits past
  // the stored bytes read as false.
  const auto byte = static_cast<size_t>(anIndex / 8);
  return byte < FBytes.size() && (FBytes[byte] >> (anIndex % 8) & 1) != 0;
}

void TBitArray::SetBit(int32_t anIndex, bool aValue) {
  QEL_ASSERT(anIndex >= 0, "TBitArray: negative bit index");
  const auto byte = static_cast<size_t>(anIndex / 8);
  const auto bit = static_cast<uint8_t>(1u << (anIndex % 8));
  if (byte >= FBytes.size()) {
    // Clearing a bit beyond storage needs no growth, since missing bytes already read as false.
    if (!aValue) return;
    FBytes.resize(byte + 1, 0);
  }
  if (aValue)
    FBytes[byte] |= bit;
  else
    FBytes[byte] &= static_cast<uint8_t>(~bit);
}

// TBitMask32

bool TBitMask32::GetItem(int32_t anIndex) const {
  QEL_ASSERT(anIndex >= 0 && anIndex <= 31, "TBitMask32.GetItem. Index error");
  return (FMask >> anIndex & 1u) != 0;
}

void TBitMask32::SetItem(int32_t anIndex, bool aValue) {
  QEL_ASSERT(anIndex >= 0 && anIndex <= 31, "TBitMask32.SetItem. Index error");
  if (aValue)
    FMask |= 1u << anIndex;
  else
    FMask &= ~(1u << anIndex);
}

// Written byte by byte: the typed stream helpers build on this unit.
void TBitMask32::LoadFromStream(TStream& aStream) {
  uint8_t bytes[4];
  aStream.ReadBuffer(bytes, sizeof bytes);
  // Little-endian whatever the host: bytes 01 02 03 04 give 0x04030201.
  FMask = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

void TBitMask32::SaveToStream(TStream& aStream) const {
  const uint8_t bytes[4] = {static_cast<uint8_t>(FMask), static_cast<uint8_t>(FMask >> 8),
                            static_cast<uint8_t>(FMask >> 16), static_cast<uint8_t>(FMask >> 24)};
  aStream.WriteBuffer(bytes, sizeof bytes);
}

void TBitMask32::GetBitIndexesInRange(int32_t aLow, int32_t aHigh, TIntArray& aResult) const {
  aResult.Init(0);
  // mask &= mask - 1 clears the lowest set bit each round, so only set bits are visited, in
  // ascending order.
  for (uint32_t mask = FMask; mask != 0; mask &= mask - 1) {
    const int32_t index = std::countr_zero(mask);
    // Both bounds are inclusive.
    if (index >= aLow && index <= aHigh) aResult.Add(index);
  }
}
