#pragma once
// Growable array of fixed-size records, a list of 16-bit values with change notifications, sorting and a
// streamed form, and dotted version-number comparison.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/rtl/Filer.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtils.h"

class TStream;

QEL_DECLARE_EXCEPTION(EArray, Exception);
QEL_DECLARE_EXCEPTION(ERecArray, Exception);

// Growable array of records of ItemSize bytes in one zero-filled block; the growth step depends on the
// capacity (see CalcDelta). Copies are deep.
class TRecArray {
public:
  TRecArray() = default;
  explicit TRecArray(int32_t anItemSize) { Init(anItemSize); }

  // No storage, capacity and count 0.
  void Init(int32_t anItemSize);
  // Growth step for the current capacity: above 1024 half of it, above 256 all of it, from 8 twice it,
  // else 4.
  int32_t CalcDelta() const;
  // Capacity max(aCapacity, Count): a new zero-filled block holding the records in use.
  void SetCapacity(int32_t aCapacity);
  void Clear();
  // Copies the records of aSource; item sizes must agree.
  void Assign(const TRecArray& aSource);
  void AddRec(const void* aRec);
  // Grows a full array as AddRec does, then inserts at anIndex in 0..Count.
  void InsertRecs(int32_t anIndex, const void* aRec);
  // Removes the record at anIndex; the capacity stays.
  void DeleteRecs(int32_t anIndex);

  int32_t ItemSize() const { return FItemSize; }
  int32_t Capacity() const { return FCapacity; }
  int32_t Count() const { return FCount; }
  int32_t Delta() const { return FDelta; }
  uint8_t* Data() { return FData.data(); }
  const uint8_t* Data() const { return FData.data(); }
  // The record at anIndex (checked against Count).
  void* Items(int32_t anIndex);
  const void* Items(int32_t anIndex) const;

private:
  std::vector<uint8_t> FData; // Capacity * ItemSize bytes
  int32_t FItemSize = 0;
  int32_t FCapacity = 0;
  int32_t FCount = 0;
  int32_t FDelta = 4;
};

// Base of the value lists: change events with update brackets, sorting and the duplicates rule.
class TListBase : public TChangeNotifier {
public:
  // Sorts unless already sorted or shorter than 2, inside an update bracket.
  void Sort();

  int32_t Count() const { return FCount; }
  bool Sorted() const { return FSorted; }
  // Becoming sorted sorts first.
  void SetSorted(bool aValue);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates aValue) { FDuplicates = aValue; }

  // Names the properties a component stream reads and writes besides the published ones; none unless
  // overridden.
  virtual void DefineProperties(TFiler&) {}

protected:
  virtual void QuickSort(int32_t aLow, int32_t aHigh) = 0;

  bool FSorted = false;
  TDuplicates FDuplicates = dupIgnore;
  int32_t FCount = 0;
};

// List of unsigned 16-bit values, optionally kept sorted. Index errors raise EArray
// "Индекс массива %d выходит за пределы [0, %d]". Streamed form: a 16-bit count, then the values, all
// little-endian.
class TWordList : public TListBase {
public:
  TWordList() = default;

  int32_t Delta() const { return FDelta; }
  void SetDelta(int32_t aDelta) { FDelta = aDelta; }
  int32_t Capacity() const { return static_cast<int32_t>(FItems.size()); }
  // Resizes the block, only to a capacity above the count.
  void SetCapacity(int32_t aCapacity);

  uint16_t GetItem(int32_t anIndex) const;
  // Stores the value in place: no change notification, no re-sorting.
  void SetItem(int32_t anIndex, uint16_t aValue);
  // Appends, or in a sorted list inserts in order by the duplicates rule; returns the index.
  int32_t Add(uint16_t aValue);
  void Insert(int32_t anIndex, uint16_t aValue);
  void Delete(int32_t anIndex);
  void Clear();
  void Exchange(int32_t anIndex1, int32_t anIndex2);
  // Binary search of the sorted values: whether aValue is there, and its position (the first of equal
  // values with dupAccept) or the position where it would be inserted.
  bool Find(uint16_t aValue, int32_t& anIndex) const;
  // Position of aValue or -1.
  int32_t IndexOf(uint16_t aValue) const;

  // Replaces the values by those in the stream, inside an update bracket; a count the stream cannot
  // hold raises EReadError and leaves the values as they were.
  void LoadFromStream(TStream& aStream);
  // Raises EArray for more than 65535 values, which the count field cannot hold.
  void SaveToStream(TStream& aStream) const;

  // The binary property "Items" in the streamed form, stored only when the list is not empty.
  void DefineProperties(TFiler& aFiler) override;

protected:
  void AssignTo(TPersistent* aDest) const override;
  void QuickSort(int32_t aLow, int32_t aHigh) override;

private:
  void CheckIndex(int32_t anIndex, int32_t aHigh) const;

  int32_t FDelta = 16;
  std::vector<uint16_t> FItems; // its length is the capacity
};

// The trimmed text split at "." with every part read as a decimal integer (0 when it is not one).
std::vector<int32_t> SplitVersionNumbers(std::string_view aText);
// Compares over aFirst's length (missing parts of aSecond count as 0); the first difference decides
// (aFirst < aSecond); all equal gives True.
bool VersionNumbersLessOrEqual(const std::vector<int32_t>& aFirst, const std::vector<int32_t>& aSecond);
// True when aMinVersion <= aVersion as dotted version numbers.
bool VersionLessOrEqual(std::string_view aMinVersion, std::string_view aVersion);
bool CheckMinVersion(std::string_view aMinVersion, std::string_view aVersion);
