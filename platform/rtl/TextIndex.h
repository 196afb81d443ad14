#pragma once
// Values found by texts that live elsewhere: the index keeps views of the texts, in the order they were
// added. Open addressing over slots that each hold an entry's number and the high half of its hash, so
// that a search reads one slot and then only the text of an entry whose hash matches, instead of a chain
// of nodes scattered over the heap. Entries are never removed.

#include <cstddef>
#include <cstdint>
#include <functional>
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

  // The entry of aText; nil when there is none. Valid until the next Add.
  TEntry* Find(std::string_view aText) { return Find(aText, Hash(aText)); }

  // The entry of aText, made with aValue when there is none, and whether it was made; aText must then
  // outlive the index. Valid until the next Add.
  std::pair<TEntry*, bool> Add(std::string_view aText, TValue aValue) {
    const uint64_t hash = Hash(aText);
    if (TEntry* found = Find(aText, hash)) return {found, false};
    return {&Append(aText, hash, std::move(aValue)), true};
  }
  // The entry of aText made with aValue, for a caller that found none: aText must not be in the index
  // and must outlive it. Valid until the next Add.
  TEntry& AddNew(std::string_view aText, TValue aValue) { return Append(aText, Hash(aText), std::move(aValue)); }

  // Room for anExpected entries without growing.
  void Reserve(size_t anExpected) {
    FEntries.reserve(anExpected);
    FHashes.reserve(anExpected);
    if (2 * anExpected > FSlots.size()) Rebuild(SlotsFor(anExpected));
  }

  size_t Size() const { return FEntries.size(); }
  // The entry added anIndex-th, from 0.
  const TEntry& operator[](size_t anIndex) const { return FEntries[anIndex]; }
  // The entries in the order they were added.
  auto begin() { return FEntries.begin(); }
  auto end() { return FEntries.end(); }
  auto begin() const { return FEntries.begin(); }
  auto end() const { return FEntries.end(); }

private:
  static uint64_t Hash(std::string_view aText) {
    // std::hash mixes every byte; the multiplication spreads its bits over both halves of the slot.
    return static_cast<uint64_t>(std::hash<std::string_view>{}(aText)) * 0x9E3779B97F4A7C15ULL;
  }
  static uint32_t Tag(uint64_t aHash) { return static_cast<uint32_t>(aHash >> 32); }

  TEntry& Append(std::string_view aText, uint64_t aHash, TValue aValue) {
    if (FEntries.size() >= UINT32_MAX) throw std::length_error("too many texts in an index");
    if (2 * (FEntries.size() + 1) > FSlots.size()) Grow();
    FEntries.push_back({aText, std::move(aValue)});
    FHashes.push_back(aHash);
    Place(aHash, FEntries.size());
    return FEntries.back();
  }

  TEntry* Find(std::string_view aText, uint64_t aHash) {
    if (FSlots.empty()) return nullptr;
    const size_t mask = FSlots.size() - 1;
    for (size_t i = static_cast<size_t>(aHash) & mask;; i = (i + 1) & mask) {
      const uint64_t slot = FSlots[i];
      if (slot == 0) return nullptr;
      if (static_cast<uint32_t>(slot >> 32) == Tag(aHash)) {
        TEntry& entry = FEntries[static_cast<size_t>(static_cast<uint32_t>(slot)) - 1];
        if (entry.Text == aText) return &entry;
      }
    }
  }

  // Slot of the entry numbered aNumber (from 1).
  void Place(uint64_t aHash, size_t aNumber) {
    const size_t mask = FSlots.size() - 1;
    size_t i = static_cast<size_t>(aHash) & mask;
    while (FSlots[i] != 0)
      i = (i + 1) & mask;
    FSlots[i] = static_cast<uint64_t>(Tag(aHash)) << 32 | static_cast<uint32_t>(aNumber);
  }

  static size_t SlotsFor(size_t anEntries) {
    size_t count = 16;
    while (count < 2 * anEntries)
      count *= 2;
    return count;
  }

  void Grow() { Rebuild(FSlots.empty() ? 16 : 2 * FSlots.size()); }

  void Rebuild(size_t aSlots) {
    FSlots.assign(aSlots, 0);
    for (size_t k = 0; k < FEntries.size(); ++k)
      Place(FHashes[k], k + 1);
  }

  std::vector<TEntry> FEntries;
  std::vector<uint64_t> FHashes; // of each entry, for rebuilding the slots
  std::vector<uint64_t> FSlots;  // 0: free; else the high half of the hash, then the entry's number
};
