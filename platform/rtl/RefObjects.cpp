/*
 * Keeps intrusive counts for TRefObject and holds counted items in lists. MakeRef registers the
 * storage it fills in a per-thread TConstruction chain. The TRefObject constructor claims that
 * storage by address and starts the count at 1, and EndConstruction takes it back to 0 without
 * deleting. Release deletes at 0, which sends the memory to TObjectPool::Deallocate. The lists
 * take a reference in Notify or InsertItem and give it back on removal.
 */
#include "platform/rtl/RefObjects.h"

#include <cstdint>

namespace refobjects_detail {
// One chain per thread: a MakeRef called inside a constructor pushes its entry on top, and FOuter
// links it back.
TConstruction*& CurrentConstruction() {
  static thread_local TConstruction* current = nullptr;
  return current;
}
} // namespace refobjects_detail

// TRefObject

TRefObject::TRefObject() {
  // The first TRefObject part that starts inside the storage MakeRef is filling is the object it builds.
  refobjects_detail::TConstruction* construction = refobjects_detail::CurrentConstruction();
  // A set FObject means the object's first TRefObject part has already claimed the storage, so any
  // later part inside it keeps count 0.
  if (!construction || construction->FObject) return;
  const auto self = reinterpret_cast<uintptr_t>(this);
  // Only a part lying inside the storage claims it. For storage 0x1000 to 0x1040, a part at 0x1000
  // does; an object made by plain new elsewhere does not.
  if (self >= reinterpret_cast<uintptr_t>(construction->FBegin) &&
      self < reinterpret_cast<uintptr_t>(construction->FEnd)) {
    FRefCount.store(1, std::memory_order_relaxed);
    construction->FObject = this;
  }
}

void TRefObject::EndConstruction() {
  // No delete here: references taken and dropped in the constructor moved the count 1→2→1, so this
  // leaves 0 and MakeRef's TRef then makes it 1.
  FRefCount.fetch_sub(1, std::memory_order_acq_rel);
}

int32_t TRefObject::AddRef() {
  return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t TRefObject::Release() {
  // The check comes before the decrement, so a count already at 0 raises instead of going to -1.
  RefCheckAlive(RefCount(), this);
  int32_t count = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

void TRefObject::GetDebugInfo(TDebugInfoType aType, std::vector<std::string>& aList) {
  if (aType == diNames)
    aList.emplace_back("RefCount");
  else
    aList.push_back(std::to_string(RefCount()));
}

void TRefObject::FreeNonReferenced(TRefObject* anObject) {
  if (!anObject) return;
  // The temporary hold keeps releases inside ReleaseReferences from reaching 0. An unheld object
  // goes 0→1→0 and is deleted by the final Release.
  anObject->AddRef();
  try {
    anObject->ReleaseReferences();
  } catch (...) {
    anObject->Release();
    throw;
  }
  anObject->Release();
}

void TRefObject::Free() {
  throw Exception(Format("Внутренняя ошибка: прямое уничтожение ссылочного объекта [%s]", {ClassName()}));
}

std::string RefClassName(const TObject* anObject) {
  if (!anObject) return "Не известно";
  return anObject->ClassName();
}

void RefCheckAlive(int32_t aCount, const TObject* anObject) {
  if (aCount > 0) return;
  AssertFailed(Format("Объект не инициализирован, имя класса \"%s\"", {RefClassName(anObject)}), __FILE__,
               __LINE__);
}

void RefFreeObject(TRefObject* anObject) {
  RefCheckAlive(anObject->RefCount(), anObject);
  // The caller's reference keeps the object alive through the temporary hold.
  TRefObject::FreeNonReferenced(anObject);
  // A caller's count of 1 goes to 2 and back to 1 in FreeNonReferenced; this release takes it to 0
  // and deletes.
  anObject->Release();
}

// TRefObjectList

TRefObjectList::TRefObjectList(bool anOwnObjects) : FOwnObjects(anOwnObjects) {}

TRefObjectList::TRefObjectList(TNotifyEvent anOnChanged, bool anOwnObjects)
    : FOwnObjects(anOwnObjects), FOnChanged(std::move(anOnChanged)) {}

TRefObjectList::~TRefObjectList() {
  // The list's own Notify must run here: TList's destructor would no longer reach it. A destructor must
  // not raise, so an item whose disposal fails is passed over and the rest are still disposed of.
  while (Count() > 0) {
    try {
      Delete(Count() - 1);
    } catch (...) {
    }
  }
}

void TRefObjectList::AddRange(const TRefObjectList* aList) {
  if (!aList || aList->Count() == 0) return;
  const int32_t count = aList->Count(); // fixed first: aList may be this list
  SetCapacity(Count() + count);
  for (int32_t i = 0; i < count; ++i)
    Add(aList->Items(i));
}

void TRefObjectList::FreeItems() {
  for (int32_t i = 0; i < Count(); ++i) {
    TObject* item = Items(i);
    if (!item) continue;
    TObject* temp = nullptr;
    // temp keeps the item alive while its slot is cleared; RefFree(temp) then runs its
    // ReleaseReferences and drops that hold, whether or not the list owns its items.
    RefHold(temp, item);
    try {
      SetItems(i, nullptr);
    } catch (...) {
      RefFree(temp);
      throw;
    }
    RefFree(temp);
  }
  Clear();
}

void TRefObjectList::Notify(void* anItem, TListNotification anAction) {
  TList::Notify(anItem, anAction);
  auto* item = static_cast<TObject*>(anItem);
  switch (anAction) {
  case lnAdded:
    ItemAdded(item);
    break;
  case lnDeleted:
    ItemRemoved(item);
    break;
  // Nothing is dropped: the list's reference passes to the caller of Extract.
  case lnExtracted:
    break;
  }
  if (FOnChanged) FOnChanged(this);
}

void TRefObjectList::ItemAdded(TObject* anItem) {
  RefAddRef(anItem);
}

void TRefObjectList::ItemRemoved(TObject* anItem) {
  if (FOwnObjects)
    RefFree(anItem);
  else
    RefRelease(anItem);
}

// TRefStringList

TRefStringList::~TRefStringList() {
  // Each slot is cleared on its own, so a failing disposal still leaves the other objects disposed
  // of.
  for (int32_t i = 0; i < Count(); ++i) {
    try {
      PutObject(i, nullptr);
    } catch (...) {
    }
  }
  TStringList::Clear();
}

void TRefStringList::InsertItem(int32_t anIndex, std::string aText, TObject* anObject) {
  TStringList::InsertItem(anIndex, std::move(aText), anObject);
  RefAddRef(anObject);
}

void TRefStringList::PutObject(int32_t anIndex, TObject* anObject) {
  TObject* old = Objects(anIndex);
  // Putting the same object back must not release it first, which could destroy an object the list
  // alone holds.
  if (old == anObject) return;
  // The old object goes before the slot changes; if disposing raises, the slot still holds it.
  DisposeObject(old);
  TStringList::PutObject(anIndex, anObject);
  RefAddRef(anObject);
}

void TRefStringList::Delete(int32_t anIndex) {
  // The object is dropped first, so TStringList::Delete removes an entry with no object attached.
  PutObject(anIndex, nullptr);
  TStringList::Delete(anIndex);
}

void TRefStringList::Clear() {
  for (int32_t i = 0; i < Count(); ++i)
    PutObject(i, nullptr);
  TStringList::Clear();
}

void TRefStringList::DisposeObject(TObject* anObject) {
  if (FOwned)
    RefFree(anObject);
  else
    RefRelease(anObject);
}
