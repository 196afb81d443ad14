#pragma once
// Small value arrays: growable arrays of strings, integers, doubles and Booleans, a byte-based bit set,
// a 32-bit bit mask, string-array helpers and the index check every typed array uses.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TStream;

// Raises the assertion "Index \"%d\" out of bounds [%d, %d)" for anIndex and 0..aCount.
[[noreturn]] void ArrayIndexError(int64_t anIndex, int64_t aCount);

// anIndex when 0 <= anIndex < aCount, else the index assertion.
inline int32_t CheckArrayIndex(int32_t anIndex, int32_t aCount) {
  if (anIndex < 0 || anIndex >= aCount) ArrayIndexError(anIndex, aCount);
  return anIndex;
}

// The same check for unsigned indexes: an index that would be negative as a signed number fails too.
inline uint32_t CheckArrayIndexHigh(uint32_t anIndex, int32_t aCount) {
  if (aCount <= 0 || anIndex >= static_cast<uint32_t>(aCount))
    ArrayIndexError(static_cast<int32_t>(anIndex), aCount);
  return anIndex;
}

// Same length and every pair equal ignoring case.
bool SameStrArrays(const std::vector<std::string>& a1, const std::vector<std::string>& a2);
// Up to aCount items from aStart (a negative aCount: all to the end) joined by aSeparator; empty when
// aStart is at or past the end. aStart must not be negative.
std::string JoinStrArray(const std::vector<std::string>& anArray, std::string_view aSeparator,
                         int32_t aStart = 0, int32_t aCount = -1);
// The parts between occurrences of aSeparator, empty parts kept; an empty text gives no parts, an empty
// separator the whole text.
std::vector<std::string> SplitStr(std::string_view aText, std::string_view aSeparator);
std::vector<std::string> StrArrayOf(std::initializer_list<std::string_view> anItems);
void AppendToStrArray(std::vector<std::string>& anArray, std::string aText);

// Growable array with a count below its capacity; a full array doubles its capacity (2 when it was 0).
// Items are read through the index check.
template <class T> class TTypedArray {
public:
  using TItemRef = std::conditional_t<std::is_arithmetic_v<T>, T, const T&>;

  // Count 0, capacity aCapacity (none when negative).
  void Init(int32_t aCapacity) {
    FItems.assign(static_cast<size_t>(aCapacity > 0 ? aCapacity : 0), T());
    FCount = 0;
  }
  // Appends; returns the new item's index.
  int32_t Add(T aValue) {
    if (FCount == Capacity()) Grow();
    FItems[static_cast<size_t>(FCount)] = std::move(aValue);
    return FCount++;
  }
  int32_t GetCount() const { return FCount; }
  int32_t Capacity() const { return static_cast<int32_t>(FItems.size()); }
  TItemRef GetItem(int32_t anIndex) const {
    return FItems[static_cast<size_t>(CheckArrayIndex(anIndex, FCount))];
  }

protected:
  void Grow() {
    const int32_t capacity = Capacity();
    QEL_ASSERT(capacity <= INT32_MAX / 2, "Array capacity overflow");
    FItems.resize(static_cast<size_t>(capacity == 0 ? 2 : capacity * 2));
  }

  std::vector<T> FItems; // its length is the capacity
  int32_t FCount = 0;
};

// Growable array of strings.
class TStrArray : public TTypedArray<std::string> {
public:
  // Init(0), then the parts of SplitStr added in order.
  void Split(std::string_view aText, std::string_view aSeparator);
  // The first count items.
  std::vector<std::string> ToArray() const;
};

// Growable array of 32-bit integers.
class TIntArray : public TTypedArray<int32_t> {
public:
  void Assign(const TIntArray& anOther);
  // Capacity and count become aCount; new items are 0.
  void SetCount(int32_t aCount);
};

// Growable array of doubles.
class TDoubleArray : public TTypedArray<double> {};

// Growable array of Booleans.
class TBooleanArray : public TTypedArray<bool> {
public:
  void AssignArray(std::initializer_list<bool> aValues);
  void AssignArray(const std::vector<bool>& aValues);
};

// Bit set over bytes: bit i is bit i mod 8 of byte i div 8, lowest bit first. Bits beyond the stored
// bytes read as 0.
class TBitArray {
public:
  // One zero byte.
  void Init() { FBytes.assign(1, 0); }
  bool GetBit(int32_t anIndex) const;
  // Setting a bit beyond the stored bytes grows the array to anIndex div 8 + 1 bytes; clearing one does
  // nothing.
  void SetBit(int32_t anIndex, bool aValue);
  int32_t ByteCount() const { return static_cast<int32_t>(FBytes.size()); }

private:
  std::vector<uint8_t> FBytes;
};

// 32-bit mask; bit i (0..31) has the value 2 to the power i.
struct TBitMask32 {
  uint32_t FMask = 0;

  void Clear() { FMask = 0; }
  void Assign(uint32_t aBitMask) { FMask = aBitMask; }
  // An index outside 0..31 is the assertion "TBitMask32.GetItem. Index error".
  bool GetItem(int32_t anIndex) const;
  // An index outside 0..31 is the assertion "TBitMask32.SetItem. Index error".
  void SetItem(int32_t anIndex, bool aValue);
  void SetItemMask(uint32_t aMask) { FMask |= aMask; }
  void ClearItemMask(uint32_t aMask) { FMask &= ~aMask; }
  void InvertItemMask(uint32_t aMask) { FMask ^= aMask; }
  void Or(uint32_t aValue) { FMask |= aValue; }
  void AndNot(uint32_t aValue) { FMask &= ~aValue; }
  // The mask has a bit outside aValue.
  bool IsAndNot(uint32_t aValue) const { return (FMask & ~aValue) != 0; }
  // The 4 bytes of the mask, little-endian.
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;
  // aResult receives the index of every set bit, lowest first.
  void GetBitIndexes(TIntArray& aResult) const { GetBitIndexesInRange(0, 31, aResult); }
  // The same, only indexes within [aLow, aHigh].
  void GetBitIndexesInRange(int32_t aLow, int32_t aHigh, TIntArray& aResult) const;
};
