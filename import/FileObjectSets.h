#pragma once
// What update mode keeps of a file for as long as the file is imported, in a few bytes per object
// however many objects the file has: the objects it found or added (by local id number) and, for a map
// made for the file, the keys it met (as fingerprints).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

// A set of local id numbers, one bit each in blocks of neighbouring numbers: the objects one file adds
// have neighbouring ids, and those it finds again mostly do too.
class TObjectNumberSet {
public:
  void Add(uint64_t aNumber);
  bool Contains(uint64_t aNumber) const;
  void Clear();
  // The bytes the blocks take.
  size_t BlockBytes() const { return FBlocks.size() * kBlockWords * sizeof(uint64_t); }

private:
  static constexpr int kBlockBits = 15; // numbers per block: 2^15, 4 KB
  static constexpr size_t kBlockWords = (size_t(1) << kBlockBits) / 64;
  std::unordered_map<uint64_t, std::unique_ptr<uint64_t[]>> FBlocks; // by number >> kBlockBits
};

// The keys met, as fingerprints of their texts in five bytes a slot, in tables filled one after another
// (quotient filters: a slot holds the part of the fingerprint its position in its table does not give,
// and how far it lies from that position). A table is never grown, so the filter never holds two copies
// of its slots; the first tables are small, the later ones take 2^kLastSlotBits slots each. A key added
// is always found; a key not added is found only when its fingerprint is that of one added, over a file
// of n keys about n * n / 2^53 times (once in 5,000 files of 1,280,000 keys), so the caller checks a key
// found against the store.
class TKeyFilter {
public:
  // Whether aKey was added, or shares its fingerprint with a key added.
  bool MayContain(std::string_view aKey) const { return Find(Hash(aKey)); }
  // Adds aKey; returns whether it was there already (MayContain before the call).
  bool Add(std::string_view aKey);
  size_t Count() const { return FCount; }
  size_t Tables() const { return FTables.size(); }
  size_t SlotBytes() const;

  // Slots of the first table, and of each table from the fifth on.
  static constexpr int kFirstSlotBits = 14;
  static constexpr int kLastSlotBits = 18;
  // A slot of 40 bits, its low 32 in Low and its high 8 in High: the remainder of the fingerprint above,
  // its distance from its home slot plus one below (0: a free slot).
  static constexpr int kDistanceBits = 6;
  static constexpr int kRemainderBits = 40 - kDistanceBits;
  // The hash a key's fingerprint is taken from: in a table of 2^b slots its top b bits name its home
  // slot, the kRemainderBits below them are what the slot holds.
  static uint64_t Hash(std::string_view aKey);

private:
  struct TTable {
    std::vector<uint32_t> Low;
    std::vector<uint8_t> High;
    int SlotBits = 0;
    size_t Count = 0;

    explicit TTable(int aSlotBits);
    uint64_t Slot(size_t anIndex) const { return uint64_t(High[anIndex]) << 32 | Low[anIndex]; }
    void SetSlot(size_t anIndex, uint64_t aSlot) {
      Low[anIndex] = static_cast<uint32_t>(aSlot);
      High[anIndex] = static_cast<uint8_t>(aSlot >> 32);
    }
    bool Find(uint64_t aHash) const;
    // Places a hash not in the table; false, leaving the table as it was, when the table is three
    // quarters full or a slot would lie further from its home than a slot can tell.
    bool Place(uint64_t aHash);
  };

  bool Find(uint64_t aHash) const;

  std::vector<TTable> FTables;
  size_t FCount = 0;
};
