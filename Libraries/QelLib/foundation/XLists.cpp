/*
 * Implements a growable byte block of fixed-size records, a list of 16-bit values with sorting,
 * change brackets and a little-endian stream form, and dotted version comparison. TRecArray keeps
 * capacity, count and growth step together, and every capacity change recomputes the step through
 * CalcDelta. TWordList builds on TListBase: Add asks Find for the insertion point of a sorted
 * list, and edits run between Changing and Changed or BeginUpdate and EndUpdate, with EndUpdate
 * also run before an exception leaves. Version strings become integer parts that are compared one
 * position at a time.
 */
#include "Libraries/QelLib/foundation/XLists.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Libraries/QelLib/foundation/ArrayUtils.h"
#include "platform/rtl/Classes.h"

// TRecArray

void TRecArray::Init(int32_t anItemSize) {
  QEL_ASSERT(anItemSize > 0, "TRecArray.Init: item size must be positive");
  FData.clear();
  // With FCapacity 0, CalcDelta gives 4, so the first AddRec allocates room for 4 records.
  FData.shrink_to_fit();
  FItemSize = anItemSize;
  FCapacity = 0;
  FCount = 0;
  FDelta = CalcDelta();
}

int32_t TRecArray::CalcDelta() const {
  // Growth from empty gives capacities 4, 8, 24, 72, 216, 648, 1296, 1944: 8 adds 16, 648 adds
  // 648, 1296 adds 648.
  if (FCapacity > 1024) return FCapacity / 2;
  if (FCapacity > 256) return FCapacity;
  if (FCapacity >= 8) return FCapacity * 2;
  return 4;
}

void TRecArray::SetCapacity(int32_t aCapacity) {
  // The capacity never drops below Count, so records in use survive; an unchanged capacity returns
  // without reallocating.
  const int32_t capacity = std::max(aCapacity, FCount);
  if (capacity == FCapacity) return;
  // The new block is zero-filled, so every slot past Count reads as zero bytes.
  std::vector<uint8_t> block(static_cast<size_t>(capacity) * static_cast<size_t>(FItemSize), 0);
  if (FCount > 0) std::memcpy(block.data(), FData.data(), static_cast<size_t>(FCount) * FItemSize);
  FData.swap(block);
  FCapacity = capacity;
  FDelta = CalcDelta();
}

void TRecArray::Clear() {
  FData.clear();
  FData.shrink_to_fit();
  FCapacity = 0;
  FCount = 0;
  FDelta = CalcDelta();
}

void TRecArray::Assign(const TRecArray& aSource) {
  if (&aSource == this) return;
  if (aSource.FItemSize != FItemSize) throw ERecArray("Не совпадает размер элемента (TRecArray.Assign)");
  // The capacity only grows here; after a shorter source, the bytes past the new Count keep their
  // old contents.
  if (FCapacity < aSource.FCount) SetCapacity(aSource.FCount);
  if (aSource.FCount > 0)
    std::memcpy(FData.data(), aSource.FData.data(), static_cast<size_t>(aSource.FCount) * FItemSize);
  FCount = aSource.FCount;
}

namespace {
// A record that lies inside the block would move when the block grows: such a record is copied first.
class TRecordCopy {
public:
  TRecordCopy(const std::vector<uint8_t>& aBlock, const void* aRec, int32_t anItemSize) : FRec(aRec) {
    auto* rec = static_cast<const uint8_t*>(aRec);
    if (!aBlock.empty() && rec >= aBlock.data() && rec < aBlock.data() + aBlock.size()) {
      FCopy.assign(rec, rec + anItemSize);
      FRec = FCopy.data();
    }
  }
  const void* Get() const { return FRec; }

private:
  std::vector<uint8_t> FCopy;
  const void* FRec;
};
} // namespace

void TRecArray::AddRec(const void* aRec) {
  // The copy is taken before growing, because SetCapacity swaps in a new block and a record inside
  // the old one would then be freed.
  TRecordCopy rec(FData, aRec, FItemSize);
  if (FCount == FCapacity) SetCapacity(FCapacity + FDelta);
  std::memcpy(FData.data() + static_cast<size_t>(FCount) * FItemSize, rec.Get(),
              static_cast<size_t>(FItemSize));
  ++FCount;
}

void TRecArray::InsertRecs(int32_t anIndex, const void* aRec) {
  TRecordCopy rec(FData, aRec, FItemSize);
  // Growth comes before the index check, so a rejected index still leaves the larger capacity.
  if (FCount == FCapacity) SetCapacity(FCapacity + FDelta);
  if (anIndex < 0 || anIndex > FCount)
    throw ERecArray("Индекс массива выходит за пределы (TRecArray.InsertRecs)");
  uint8_t* at = FData.data() + static_cast<size_t>(anIndex) * FItemSize;
  // Moves records anIndex..Count-1 up one slot. For example, with Count 3 and anIndex 1, records 1
  // and 2 go to slots 2 and 3.
  std::memmove(at + FItemSize, at, static_cast<size_t>(FCount - anIndex) * FItemSize);
  std::memcpy(at, rec.Get(), static_cast<size_t>(FItemSize));
  ++FCount;
}

void TRecArray::DeleteRecs(int32_t anIndex) {
  if (anIndex < 0 || anIndex >= FCount)
    throw ERecArray("Индекс массива выходит за пределы (TRecArray.DeleteRecs)");
  uint8_t* at = FData.data() + static_cast<size_t>(anIndex) * FItemSize;
  std::memmove(at, at + FItemSize, static_cast<size_t>(FCount - anIndex - 1) * FItemSize);
  --FCount;
  // The freed last slot is zeroed, which keeps the unused tail zero-filled the way SetCapacity
  // leaves it.
  std::memset(FData.data() + static_cast<size_t>(FCount) * FItemSize, 0, static_cast<size_t>(FItemSize));
}

void* TRecArray::Items(int32_t anIndex) {
  return FData.data() + static_cast<size_t>(CheckArrayIndex(anIndex, FCount)) * FItemSize;
}

const void* TRecArray::Items(int32_t anIndex) const {
  return FData.data() + static_cast<size_t>(CheckArrayIndex(anIndex, FCount)) * FItemSize;
}

// TListBase

void TListBase::Sort() {
  if (FSorted || FCount < 2) return;
  BeginUpdate();
  try {
    // EndUpdate runs on both paths, so a throwing comparison cannot leave the update bracket open.
    QuickSort(0, FCount - 1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TListBase::SetSorted(bool aValue) {
  if (aValue == FSorted) return;
  // Sort runs while FSorted is still false; otherwise Sort would return at once.
  if (aValue) Sort();
  FSorted = aValue;
}

// TWordList

void TWordList::CheckIndex(int32_t anIndex, int32_t aHigh) const {
  if (anIndex < 0 || anIndex > aHigh)
    throw EArray(Format("Индекс массива %d выходит за пределы [0, %d]", {anIndex, aHigh}));
}

void TWordList::SetCapacity(int32_t aCapacity) {
  // Any value above Count resizes the block, larger or smaller. A value at or below Count is
  // ignored, so values in use are never cut.
  if (aCapacity > FCount) FItems.resize(static_cast<size_t>(aCapacity));
}

uint16_t TWordList::GetItem(int32_t anIndex) const {
  CheckIndex(anIndex, FCount - 1);
  return FItems[static_cast<size_t>(anIndex)];
}

void TWordList::SetItem(int32_t anIndex, uint16_t aValue) {
  CheckIndex(anIndex, FCount - 1);
  FItems[static_cast<size_t>(anIndex)] = aValue;
}

int32_t TWordList::Add(uint16_t aValue) {
  int32_t index = FCount;
  // index starts at FCount, so an unsorted list appends. In a sorted list, Find replaces it with
  // the found or insertion position, and with dupAccept a found duplicate is inserted there too.
  if (FSorted && Find(aValue, index)) {
    if (FDuplicates == dupIgnore) return index;
    if (FDuplicates == dupError) throw EArray("Значение уже имеется в списке");
  }
  Insert(index, aValue);
  return index;
}

void TWordList::Insert(int32_t anIndex, uint16_t aValue) {
  CheckIndex(anIndex, FCount);
  Changing();
  // The block grows by FDelta, but by at least 1, so a zero or negative delta still makes room.
  if (FCount == Capacity()) FItems.resize(FItems.size() + static_cast<size_t>(std::max(FDelta, 1)));
  std::copy_backward(FItems.begin() + anIndex, FItems.begin() + FCount, FItems.begin() + FCount + 1);
  FItems[static_cast<size_t>(anIndex)] = aValue;
  ++FCount;
  Changed();
}

void TWordList::Delete(int32_t anIndex) {
  Changing();
  CheckIndex(anIndex, FCount - 1);
  std::copy(FItems.begin() + anIndex + 1, FItems.begin() + FCount, FItems.begin() + anIndex);
  --FCount;
  Changed();
}

void TWordList::Clear() {
  Changing();
  // Only the count is reset; FItems keeps its length, so the capacity stays.
  FCount = 0;
  Changed();
}

void TWordList::Exchange(int32_t anIndex1, int32_t anIndex2) {
  CheckIndex(anIndex1, FCount - 1);
  CheckIndex(anIndex2, FCount - 1);
  Changing();
  std::swap(FItems[static_cast<size_t>(anIndex1)], FItems[static_cast<size_t>(anIndex2)]);
  Changed();
}

bool TWordList::Find(uint16_t aValue, int32_t& anIndex) const {
  bool found = false;
  int32_t low = 0;
  int32_t high = FCount - 1;
  while (low <= high) {
    const int32_t i = (low + high) / 2;
    const uint16_t item = FItems[static_cast<size_t>(i)];
    if (item < aValue) {
      low = i + 1;
    } else {
      high = i - 1;
      if (item == aValue) {
        found = true;
        // Without dupAccept, setting low to i ends the loop at once on this equal item. With
        // dupAccept the search keeps going left. For example, finding 5 in [2,5,5,5,9] gives 1
        // with dupAccept and 2 otherwise, and finding 6 gives insertion point 4.
        if (FDuplicates != dupAccept) low = i;
      }
    }
  }
  anIndex = low;
  return found;
}

int32_t TWordList::IndexOf(uint16_t aValue) const {
  if (FSorted) {
    int32_t index;
    return Find(aValue, index) ? index : -1;
  }
  auto end = FItems.begin() + FCount;
  auto it = std::find(FItems.begin(), end, aValue);
  return it == end ? -1 : static_cast<int32_t>(it - FItems.begin());
}

void TWordList::LoadFromStream(TStream& aStream) {
  BeginUpdate();
  try {
    uint8_t head[2];
    aStream.ReadBuffer(head, sizeof head);
    // The count is little-endian, so it is at most 65535.
    const int32_t count = head[0] | head[1] << 8;
    // A count the stream cannot hold is corrupt data: refused before anything is allocated or changed.
    if (int64_t{count} * 2 > aStream.Remaining()) throw EReadError("Stream read error");
    std::vector<uint8_t> raw(static_cast<size_t>(count) * 2);
    aStream.ReadBuffer(raw.data(), static_cast<int64_t>(raw.size()));
    // The block only grows here; a shorter stream keeps the larger capacity.
    if (Capacity() < count) FItems.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
      FItems[static_cast<size_t>(i)] = static_cast<uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
    // The count is set after every read has succeeded, so a failed read leaves the old count in
    // place.
    FCount = count;
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TWordList::SaveToStream(TStream& aStream) const {
  // The count field is 16 bits wide.
  if (FCount > 0xFFFF)
    throw EArray(
        Format("Список из %d значений не может быть записан: в потоке помещается не более 65535", {FCount}));
  std::vector<uint8_t> raw;
  raw.reserve(2 + static_cast<size_t>(FCount) * 2);
  auto put = [&raw](uint16_t aValue) {
    raw.push_back(static_cast<uint8_t>(aValue));
    raw.push_back(static_cast<uint8_t>(aValue >> 8));
  };
  // For example, values 1, 0x1234 and 7 are written as bytes 03 00 01 00 34 12 07 00.
  put(static_cast<uint16_t>(FCount));
  for (int32_t i = 0; i < FCount; ++i)
    put(FItems[static_cast<size_t>(i)]);
  aStream.WriteBuffer(raw.data(), static_cast<int64_t>(raw.size()));
}

void TWordList::DefineProperties(TFiler& aFiler) {
  TListBase::DefineProperties(aFiler);
  aFiler.DefineBinaryProperty(
      "Items", [this](TStream& aStream) { LoadFromStream(aStream); },
      [this](TStream& aStream) { SaveToStream(aStream); }, FCount > 0);
}

void TWordList::AssignTo(TPersistent* aDest) const {
  auto* dest = dynamic_cast<TWordList*>(aDest);
  if (!dest) {
    TPersistent::AssignTo(aDest);
    return;
  }
  // Assigning to itself would run Clear on the source and copy nothing back, so it returns first.
  if (dest == this) return;
  dest->BeginUpdate();
  dest->Clear();
  // Only the Count values in use are copied, and Sorted and Duplicates are not changed. The
  // destination's capacity becomes this Count.
  dest->FItems.assign(FItems.begin(), FItems.begin() + FCount);
  dest->FCount = FCount;
  dest->EndUpdate();
}

void TWordList::QuickSort(int32_t aLow, int32_t aHigh) {
  // Hoare partition around the middle value; the smaller side recurses and the larger one loops, so the
  // depth stays logarithmic whatever the data.
  while (aLow < aHigh) {
    int32_t i = aLow;
    int32_t j = aHigh;
    const uint16_t pivot = FItems[static_cast<size_t>(aLow + (aHigh - aLow) / 2)];
    while (i <= j) {
      // Both scans stop at an element equal to the pivot, and the pivot lies in the range, so
      // neither scan runs past aLow..aHigh on the first pass.
      while (FItems[static_cast<size_t>(i)] < pivot)
        ++i;
      while (FItems[static_cast<size_t>(j)] > pivot)
        --j;
      if (i <= j) std::swap(FItems[static_cast<size_t>(i++)], FItems[static_cast<size_t>(j--)]);
    }
    // Compares the left part aLow..j with the right part i..aHigh to decide which one recurses.
    if (j - aLow < aHigh - i) {
      if (aLow < j) QuickSort(aLow, j);
      aLow = i;
    } else {
      if (i < aHigh) QuickSort(i, aHigh);
      aHigh = j;
    }
  }
}

// Version numbers

namespace {
// The part as the run time reads an integer, else 0.
int32_t VersionPart(std::string_view aText) {
  int32_t value = 0;
  return TryStrToInt(aText, value) ? value : 0;
}
} // namespace

std::vector<int32_t> SplitVersionNumbers(std::string_view aText) {
  std::vector<int32_t> result;
  // For example, " 1.2.x " gives {1, 2, 0}.
  for (const std::string& part : SplitStr(TrimText(aText), "."))
    result.push_back(VersionPart(part));
  return result;
}

bool VersionNumbersLessOrEqual(const std::vector<int32_t>& aFirst, const std::vector<int32_t>& aSecond) {
  // Only aFirst's length is walked, so extra parts of aSecond never count. For example, 1.2
  // against 1.2.5 gives true, and 1.2.5 against 1.2 compares 5 with 0 and gives false.
  for (size_t i = 0; i < aFirst.size(); ++i) {
    const int32_t second = i < aSecond.size() ? aSecond[i] : 0;
    if (aFirst[i] != second) return aFirst[i] < second;
  }
  return true;
}

bool VersionLessOrEqual(std::string_view aMinVersion, std::string_view aVersion) {
  return VersionNumbersLessOrEqual(SplitVersionNumbers(aMinVersion), SplitVersionNumbers(aVersion));
}

bool CheckMinVersion(std::string_view aMinVersion, std::string_view aVersion) {
  // Equivalent to VersionLessOrEqual with the same argument order.
  return VersionLessOrEqual(aMinVersion, aVersion);
}
