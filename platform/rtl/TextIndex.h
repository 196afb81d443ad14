#pragma once
// Values found by texts that live elsewhere: the index keeps views of the texts, in the order they were
// added. Open addressing over slots that each hold an entry's number and the high half of its hash, so
// that a search reads one slot and then only the text of an entry whose hash matches, instead of a chain
// of nodes scattered over the heap. A text's first slot is taken from the top bits of that half, so that
// the slots alone place their entries again when the index grows: nothing more is kept per entry (an
// index of a file's hundreds of thousands of objects is kept as long as the file). Entries are kept in
// blocks and never moved, so that the index grows without copying them or keeping room for as many
// again; they are never removed.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

template <class TValue> class TTextIndex {
public:
  struct TEntry {
    std::string_view Text;
    TValue Value;
  };

  // The entry of aText; nil when there is none. Valid as long as the index.
  TEntry* Find(std::string_view aText) { return Find(aText, Hash(aText)); }

  // The entry of aText, made with aValue when there is none, and whether it was made; aText must then
  // outlive the index. Valid as long as the index.
  std::pair<TEntry*, bool> Add(std::string_view aText, TValue aValue) {
    const uint64_t hash = Hash(aText);
    if (TEntry* found = Find(aText, hash)) return {found, false};
    return {&Append(aText, hash, std::move(aValue)), true};
  }
  // The entry of aText made with aValue, for a caller that found none: aText must not be in the index
  // and must outlive it. Valid as long as the index.
  TEntry& AddNew(std::string_view aText, TValue aValue) { return Append(aText, Hash(aText), std::move(aValue)); }

  // Room for anExpected entries without growing.
  void Reserve(size_t anExpected) {
    FBlocks.reserve((anExpected + kBlock - 1) / kBlock);
    if (Crowded(anExpected, FSlots.size())) Rebuild(SlotsFor(anExpected));
  }

  size_t Size() const { return FCount; }
  // The entry added anIndex-th, from 0.
  TEntry& operator[](size_t anIndex) { return FBlocks[anIndex / kBlock][anIndex % kBlock]; }
  const TEntry& operator[](size_t anIndex) const { return FBlocks[anIndex / kBlock][anIndex % kBlock]; }

  // The entries in the order they were added.
  template <class TIndex, class TItem> class TIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = TItem*;
    using reference = TItem&;
    TIterator() = default;
    TIterator(TIndex* anIndex, size_t aPosition) : FIndex(anIndex), FPosition(aPosition) {}
    TItem& operator*() const { return (*FIndex)[FPosition]; }
    TItem* operator->() const { return &(*FIndex)[FPosition]; }
    TIterator& operator++() {
      ++FPosition;
      return *this;
    }
    TIterator operator++(int) { return {FIndex, FPosition++}; }
    bool operator==(const TIterator& anOther) const { return FPosition == anOther.FPosition; }

  private:
    TIndex* FIndex = nullptr;
    size_t FPosition = 0;
  };
  auto begin() { return TIterator<TTextIndex, TEntry>(this, 0); }
  auto end() { return TIterator<TTextIndex, TEntry>(this, FCount); }
  auto begin() const { return TIterator<const TTextIndex, const TEntry>(this, 0); }
  auto end() const { return TIterator<const TTextIndex, const TEntry>(this, FCount); }

private:
  static uint64_t Hash(std::string_view aText) {
    // std::hash mixes every byte; the multiplication spreads its bits over both halves of the slot.
    return static_cast<uint64_t>(std::hash<std::string_view>{}(aText)) * 0x9E3779B97F4A7C15ULL;
  }
  static uint32_t Tag(uint64_t aHash) { return static_cast<uint32_t>(aHash >> 32); }
  // The first slot of a tag: its top bits, as many as number the slots.
  size_t Home(uint32_t aTag) const {
    return static_cast<size_t>((static_cast<uint64_t>(aTag) << 32) >> FShift);
  }

  TEntry& Append(std::string_view aText, uint64_t aHash, TValue aValue) {
    if (FCount >= UINT32_MAX) throw std::length_error("too many texts in an index");
    if (Crowded(FCount + 1, FSlots.size())) Grow();
    if (FCount % kBlock == 0) FBlocks.push_back(std::make_unique<TEntry[]>(kBlock));
    TEntry& entry = (*this)[FCount++];
    entry = {aText, std::move(aValue)};
    Place(static_cast<uint64_t>(Tag(aHash)) << 32 | static_cast<uint32_t>(FCount));
    return entry;
  }

  TEntry* Find(std::string_view aText, uint64_t aHash) {
    if (FSlots.empty()) return nullptr;
    const size_t mask = FSlots.size() - 1;
    const uint32_t tag = Tag(aHash);
    for (size_t i = Home(tag);; i = (i + 1) & mask) {
      const uint64_t slot = FSlots[i];
      if (slot == 0) return nullptr;
      if (static_cast<uint32_t>(slot >> 32) == tag) {
        TEntry& entry = (*this)[static_cast<size_t>(static_cast<uint32_t>(slot)) - 1];
        if (entry.Text == aText) return &entry;
      }
    }
  }

  // A slot's content (the tag, then the entry's number from 1) put in the first free slot from its home.
  void Place(uint64_t aSlot) {
    const size_t mask = FSlots.size() - 1;
    size_t i = Home(static_cast<uint32_t>(aSlot >> 32));
    while (FSlots[i] != 0)
      i = (i + 1) & mask;
    FSlots[i] = aSlot;
  }

  // Slots are at most three quarters taken: short runs of probes, and no more slots than a large index
  // needs (eight bytes each).
  static bool Crowded(size_t anEntries, size_t aSlots) { return 4 * anEntries > 3 * aSlots; }

  static size_t SlotsFor(size_t anEntries) {
    size_t count = 16;
    while (Crowded(anEntries, count))
      count *= 2;
    return count;
  }

  void Grow() { Rebuild(FSlots.empty() ? 16 : 2 * FSlots.size()); }

  void Rebuild(size_t aSlots) {
    std::vector<uint64_t> old(aSlots, 0);
    old.swap(FSlots);
    FShift = 64 - std::countr_zero(aSlots);
    for (const uint64_t slot : old)
      if (slot != 0) Place(slot);
  }

  // Entries a block holds: little room left unused by a small index, few blocks for a large one.
  static constexpr size_t kBlock = 1024;
  std::vector<std::unique_ptr<TEntry[]>> FBlocks;
  size_t FCount = 0;
  std::vector<uint64_t> FSlots; // 0: free; else the high half of the hash, then the entry's number
  int FShift = 64;              // 64 less the bits that number the slots
};
