/*
 * Implements the list family. TList stores raw pointers and reports each non-nil item that enters
 * or leaves to the virtual Notify, after the vector has changed. TStringList stores string and
 * object pairs and wraps each change in Changing and Changed, which TChangeNotifier's update count
 * holds back. Bad indexes, counts and capacities all end in ListError. By default, assignment
 * fails through a chain from Assign to AssignTo to AssignError.
 */
#include "platform/rtl/Lists.h"

#include <algorithm>
#include <utility>

#include "platform/rtl/TextCase.h"

namespace {
constexpr const char* kListIndexError = "List index out of bounds (%d)";
constexpr const char* kListCountError = "List count out of bounds (%d)";
constexpr const char* kListCapacityError = "List capacity out of bounds (%d)";
} // namespace

// aMessage carries one %d, filled with aData as a long long.
void ListError(const char* aMessage, int64_t aData) {
  throw EListError(Format(aMessage, {static_cast<long long>(aData)}));
}

// TPersistent

void TPersistent::Assign(const TPersistent* aSource) {
  // Hands the copy to the source's AssignTo, so either class can override. A nil source raises
  // with "nil" as the source's name.
  if (aSource) {
    aSource->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* aDest) const {
  // With a destination, this raises through its AssignError, naming both classes. Only a nil
  // destination reaches the next line, where "nil" takes the destination's place.
  if (aDest) aDest->AssignError(this);
  throw EConvertError(Format("Cannot assign a %s to a %s", {ClassName(), "nil"}));
}

void TPersistent::AssignError(const TPersistent* aSource) const {
  throw EConvertError(
      Format("Cannot assign a %s to a %s", {aSource ? aSource->ClassName() : "nil", ClassName()}));
}

// TChangeNotifier

void TChangeNotifier::BeginUpdate() {
  // Changing fires on entering the outermost bracket, before the count rises, so its own check
  // passes. Begin, two edits, then End gives OnChanging once and OnChange once.
  if (FUpdateCount == 0) Changing();
  ++FUpdateCount;
}

void TChangeNotifier::EndUpdate() {
  QEL_ASSERT(FUpdateCount > 0, "EndUpdate without BeginUpdate");
  --FUpdateCount;
  // Changed fires only after the count has dropped back to zero, so the edits made inside the
  // bracket stay silent.
  if (FUpdateCount == 0) Changed();
}

void TChangeNotifier::Changing() {
  if (FUpdateCount == 0 && FOnChanging) FOnChanging(this);
}

void TChangeNotifier::Changed() {
  if (FUpdateCount == 0 && FOnChange) FOnChange(this);
}

// TList

void TList::CheckIndex(int32_t anIndex) const {
  if (anIndex < 0 || anIndex >= Count()) ListError(kListIndexError, anIndex);
}

void TList::Notify(void*, TListNotification) {}

void TList::SetCount(int32_t aCount) {
  if (aCount < 0) ListError(kListCountError, aCount);
  if (aCount > Count()) {
    // Growing pads with nil and notifies nothing.
    FList.resize(static_cast<size_t>(aCount), nullptr);
    return;
  }
  // A notification may itself shrink the list, so the bound is re-read on every step.
  while (Count() > aCount)
    Delete(Count() - 1);
}

void TList::SetCapacity(int32_t aCapacity) {
  // A capacity below the item count raises. Shrinking swaps with a copy to give back spare
  // storage.
  if (aCapacity < Count()) ListError(kListCapacityError, aCapacity);
  if (aCapacity > Capacity())
    FList.reserve(static_cast<size_t>(aCapacity));
  else if (aCapacity < Capacity())
    std::vector<void*>(FList).swap(FList);
}

void* TList::Items(int32_t anIndex) const {
  CheckIndex(anIndex);
  return FList[static_cast<size_t>(anIndex)];
}

void TList::SetItems(int32_t anIndex, void* anItem) {
  CheckIndex(anIndex);
  void* old = FList[static_cast<size_t>(anIndex)];
  // Putting the same pointer back reports nothing.
  if (old == anItem) return;
  FList[static_cast<size_t>(anIndex)] = anItem;
  // The new item is in the slot either way, so it is announced even when dropping the old one fails:
  // otherwise its later removal would give back a reference the list never took.
  try {
    if (old) Notify(old, lnDeleted);
  } catch (...) {
    if (anItem) Notify(anItem, lnAdded);
    throw;
  }
  if (anItem) Notify(anItem, lnAdded);
}

int32_t TList::Add(void* anItem) {
  // The index is taken before the push, so it is the new item's position.
  const int32_t index = Count();
  FList.push_back(anItem);
  if (anItem) Notify(anItem, lnAdded);
  return index;
}

void TList::Insert(int32_t anIndex, void* anItem) {
  if (anIndex < 0 || anIndex > Count()) ListError(kListIndexError, anIndex);
  FList.insert(FList.begin() + anIndex, anItem);
  if (anItem) Notify(anItem, lnAdded);
}

void TList::Delete(int32_t anIndex) {
  CheckIndex(anIndex);
  void* item = FList[static_cast<size_t>(anIndex)];
  // The item is erased before Notify, so a handler sees the list without it.
  FList.erase(FList.begin() + anIndex);
  if (item) Notify(item, lnDeleted);
}

int32_t TList::Remove(void* anItem) {
  const int32_t index = IndexOf(anItem);
  if (index >= 0) Delete(index);
  return index;
}

void* TList::Extract(void* anItem) {
  const int32_t index = IndexOf(anItem);
  if (index < 0) return nullptr;
  void* item = FList[static_cast<size_t>(index)];
  FList.erase(FList.begin() + index);
  // Reports lnExtracted rather than lnDeleted, so a descendant can tell extraction from deletion.
  if (item) Notify(item, lnExtracted);
  return item;
}

int32_t TList::IndexOf(const void* anItem) const {
  auto it = std::find(FList.begin(), FList.end(), anItem);
  return it == FList.end() ? -1 : static_cast<int32_t>(it - FList.begin());
}

void TList::Move(int32_t aCurIndex, int32_t aNewIndex) {
  if (aCurIndex == aNewIndex) return;
  CheckIndex(aCurIndex);
  CheckIndex(aNewIndex);
  void* item = FList[static_cast<size_t>(aCurIndex)];
  // Erases, then inserts: for [A, B, C], Move(0, 2) gives [B, C, A]. Both indexes must lie within
  // the list, and nothing is notified.
  FList.erase(FList.begin() + aCurIndex);
  FList.insert(FList.begin() + aNewIndex, item);
}

void TList::Exchange(int32_t anIndex1, int32_t anIndex2) {
  CheckIndex(anIndex1);
  CheckIndex(anIndex2);
  std::swap(FList[static_cast<size_t>(anIndex1)], FList[static_cast<size_t>(anIndex2)]);
}

void TList::Clear() {
  SetCount(0);
  // SetCount(0) first deletes with notifications, so the capacity can then drop to zero without
  // raising.
  SetCapacity(0);
}

// TStringList

void TStringList::CheckIndex(int32_t anIndex) const {
  if (anIndex < 0 || anIndex >= Count()) ListError(kListIndexError, anIndex);
}

void TStringList::SetCapacity(int32_t aCapacity) {
  if (aCapacity < Count()) ListError(kListCapacityError, aCapacity);
  // Only grows the capacity; a smaller one that still fits the items is ignored.
  if (aCapacity > Capacity()) FItems.reserve(static_cast<size_t>(aCapacity));
}

const std::string& TStringList::Strings(int32_t anIndex) const {
  CheckIndex(anIndex);
  return FItems[static_cast<size_t>(anIndex)].FString;
}

void TStringList::SetStrings(int32_t anIndex, std::string aText) {
  CheckIndex(anIndex);
  // Changing and Changed fire even when the new text equals the old.
  Changing();
  FItems[static_cast<size_t>(anIndex)].FString = std::move(aText);
  Changed();
}

TObject* TStringList::Objects(int32_t anIndex) const {
  CheckIndex(anIndex);
  return FItems[static_cast<size_t>(anIndex)].FObject;
}

void TStringList::PutObject(int32_t anIndex, TObject* anObject) {
  CheckIndex(anIndex);
  Changing();
  FItems[static_cast<size_t>(anIndex)].FObject = anObject;
  Changed();
}

int32_t TStringList::AddObject(std::string aText, TObject* anObject) {
  const int32_t index = Count();
  InsertItem(index, std::move(aText), anObject);
  return index;
}

void TStringList::InsertObject(int32_t anIndex, std::string aText, TObject* anObject) {
  if (anIndex < 0 || anIndex > Count()) ListError(kListIndexError, anIndex);
  InsertItem(anIndex, std::move(aText), anObject);
}

void TStringList::InsertItem(int32_t anIndex, std::string aText, TObject* anObject) {
  Changing();
  FItems.insert(FItems.begin() + anIndex, TItem{std::move(aText), anObject});
  Changed();
}

void TStringList::Delete(int32_t anIndex) {
  CheckIndex(anIndex);
  Changing();
  FItems.erase(FItems.begin() + anIndex);
  Changed();
}

void TStringList::Clear() {
  // An empty list returns before Changing, so clearing it fires no events.
  if (FItems.empty()) return;
  Changing();
  FItems.clear();
  FItems.shrink_to_fit();
  Changed();
}

int32_t TStringList::IndexOf(std::string_view aText) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    const std::string& s = FItems[i].FString;
    // The first match wins; without CaseSensitive the comparison goes through SameText.
    if (FCaseSensitive ? s == aText : SameText(s, aText)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t TStringList::IndexOfObject(const TObject* anObject) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].FObject == anObject) return static_cast<int32_t>(i);
  return -1;
}
