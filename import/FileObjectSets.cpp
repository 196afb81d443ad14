#include "import/FileObjectSets.h"

#include <algorithm>
#include <functional>

void TObjectNumberSet::Add(uint64_t aNumber) {
  std::unique_ptr<uint64_t[]>& block = FBlocks[aNumber >> kBlockBits];
  if (!block) block = std::make_unique<uint64_t[]>(kBlockWords);
  const uint64_t bit = aNumber & ((uint64_t(1) << kBlockBits) - 1);
  block[bit >> 6] |= uint64_t(1) << (bit & 63);
}

bool TObjectNumberSet::Contains(uint64_t aNumber) const {
  const auto found = FBlocks.find(aNumber >> kBlockBits);
  if (found == FBlocks.end()) return false;
  const uint64_t bit = aNumber & ((uint64_t(1) << kBlockBits) - 1);
  return (found->second[bit >> 6] >> (bit & 63)) & 1;
}

void TObjectNumberSet::Clear() {
  FBlocks.clear();
}

uint64_t TKeyFilter::Hash(std::string_view aKey) {
  // std::hash mixes every byte of the text into every bit of its hash.
  return static_cast<uint64_t>(std::hash<std::string_view>{}(aKey));
}

bool TKeyFilter::Find(uint64_t aHash) const {
  for (auto table = FTables.rbegin(); table != FTables.rend(); ++table)
    if (table->Find(aHash)) return true;
  return false;
}

bool TKeyFilter::Add(std::string_view aKey) {
  const uint64_t hash = Hash(aKey);
  if (Find(hash)) return true;
  if (FTables.empty() || !FTables.back().Place(hash)) {
    const int bits = FTables.empty() ? kFirstSlotBits : std::min(FTables.back().SlotBits + 1, kLastSlotBits);
    FTables.emplace_back(bits).Place(hash);
  }
  ++FCount;
  return false;
}

size_t TKeyFilter::SlotBytes() const {
  size_t bytes = 0;
  for (const TTable& table : FTables)
    bytes += table.Low.size() * (sizeof(uint32_t) + sizeof(uint8_t));
  return bytes;
}

TKeyFilter::TTable::TTable(int aSlotBits)
    : Low(size_t(1) << aSlotBits, 0), High(size_t(1) << aSlotBits, 0), SlotBits(aSlotBits) {}

namespace {

constexpr uint64_t kDistanceMask = (uint64_t(1) << TKeyFilter::kDistanceBits) - 1;
// The furthest a slot can lie from its home: its distance plus one fills the distance bits.
constexpr uint64_t kMaxDistance = kDistanceMask - 1;

} // namespace

// Slots lie in the order of their homes, one further from its home before one nearer it (Robin Hood): a
// search stops at the first slot nearer its home than the searched one would be.
bool TKeyFilter::TTable::Find(uint64_t aHash) const {
  const size_t mask = Low.size() - 1;
  const size_t home = static_cast<size_t>(aHash >> (64 - SlotBits));
  const uint64_t remainder =
      (aHash >> (64 - SlotBits - kRemainderBits)) & ((uint64_t(1) << kRemainderBits) - 1);
  for (uint64_t distance = 0;; ++distance) {
    const uint64_t slot = Slot((home + distance) & mask);
    if (slot == 0 || (slot & kDistanceMask) - 1 < distance) return false;
    if ((slot & kDistanceMask) - 1 == distance && slot >> kDistanceBits == remainder) return true;
  }
}

bool TKeyFilter::TTable::Place(uint64_t aHash) {
  if (4 * (Count + 1) > 3 * Low.size()) return false;
  const size_t mask = Low.size() - 1;
  const size_t home = static_cast<size_t>(aHash >> (64 - SlotBits));
  const uint64_t remainder =
      (aHash >> (64 - SlotBits - kRemainderBits)) & ((uint64_t(1) << kRemainderBits) - 1);
  // The slot it takes: the first free one, or the first one nearer its home than it would be there.
  uint64_t distance = 0;
  while (Slot((home + distance) & mask) != 0 &&
         (Slot((home + distance) & mask) & kDistanceMask) - 1 >= distance)
    ++distance;
  if (distance > kMaxDistance) return false;
  // The slots from there to the next free one move on by one, each one further from its home.
  const size_t at = (home + distance) & mask;
  size_t free = at;
  while (Slot(free) != 0) {
    if ((Slot(free) & kDistanceMask) - 1 == kMaxDistance) return false;
    free = (free + 1) & mask;
  }
  for (size_t i = free; i != at; i = (i - 1) & mask)
    SetSlot(i, Slot((i - 1) & mask) + 1);
  SetSlot(at, remainder << kDistanceBits | (distance + 1));
  ++Count;
  return true;
}
