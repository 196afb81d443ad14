#pragma once
// Intrusive reference counting: the counted base TRefObject, the holder operations, the smart pointer
// TRef<T> and the lists that hold counted objects (TRefObjectList, its typed twin and TRefStringList).

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/ObjectPool.h"

// Base of every counted interface. Interfaces inherit it virtually, so that one object implementing
// several interfaces has one count.
class IInterface {
public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;

protected:
  virtual ~IInterface() = default;
};

enum TDebugInfoType : uint8_t { diNames, diValues };

// Reference-counted base object: count 0 after construction, destroyed by the release that brings the
// count from 1 to 0, never deleted directly. Created through MakeRef, an object keeps the count 1 while
// its constructor runs, so references taken and dropped there do not destroy it.
class TRefObject : public TObject, public virtual IInterface {
public:
  TRefObject();

  int32_t AddRef() override;
  // Raises the "not initialised" assertion when the count is not positive (the count is left as it is).
  int32_t Release() override;
  int32_t RefCount() const { return FRefCount.load(std::memory_order_relaxed); }

  // Drops this object's references to others (breaks cycles). May run more than once.
  virtual void ReleaseReferences() {}
  // diNames appends "RefCount"; diValues appends the current count.
  virtual void GetDebugInfo(TDebugInfoType aType, std::vector<std::string>& aList);

  // Destroys an object that nobody holds: hold, ReleaseReferences, release. Nil is ignored.
  static void FreeNonReferenced(TRefObject* anObject);
  // Direct destruction is barred: raises "Внутренняя ошибка: прямое уничтожение ссылочного объекта [%s]".
  void Free();

  // Counted objects made by MakeRef while a pool is in force live in it (TObjectPool).
  static void operator delete(void* aMemory, size_t aSize) noexcept { TObjectPool::Deallocate(aMemory, aSize); }

protected:
  ~TRefObject() override = default;

private:
  template <class T, class... Args> friend class TRefMaker;
  // Ends the construction phase: takes back the construction reference without destroying.
  void EndConstruction();

  std::atomic<int32_t> FRefCount{0};
};

// The class name of an object for messages; "Не известно" for nil.
std::string RefClassName(const TObject* anObject);
// Assertion "Объект не инициализирован, имя класса \"%s\"" when aCount is not above 0.
void RefCheckAlive(int32_t aCount, const TObject* anObject);

namespace refobjects_detail {
// The counting side of an object, or nil when it is a plain object. Statically counted types need no
// look-up; other polymorphic types are asked at run time, since a TObject* may well be a TRefObject.
template <class T> IInterface* AsCounted(T* anObject) {
  if constexpr (std::is_base_of_v<IInterface, T>) {
    return anObject;
  } else if constexpr (std::is_polymorphic_v<T>) {
    return dynamic_cast<IInterface*>(anObject);
  } else {
    return nullptr;
  }
}

// The TRefObject side of an object, or nil.
template <class T> TRefObject* AsRefObject(T* anObject) {
  if constexpr (std::is_base_of_v<TRefObject, T>) {
    return anObject;
  } else if constexpr (std::is_polymorphic_v<T>) {
    return dynamic_cast<TRefObject*>(anObject);
  } else {
    return nullptr;
  }
}

// The object being built by MakeRef on this thread: its storage and, once its TRefObject part has
// started, that part.
struct TConstruction {
  const void* FBegin;
  const void* FEnd;
  TRefObject* FObject;
  TConstruction* FOuter;
};
TConstruction*& CurrentConstruction();
} // namespace refobjects_detail

// Disposes of a counted object as its owner: alive check, ReleaseReferences under a temporary reference
// (given back also when ReleaseReferences raises; the exception then propagates and the owner's reference
// stays), then the owner's reference is released.
void RefFreeObject(TRefObject* anObject);

// Adds one reference when anObject is counted; nil is ignored.
template <class T> void RefAddRef(T* anObject) {
  if (!anObject) return;
  if (IInterface* counted = refobjects_detail::AsCounted(anObject)) counted->AddRef();
}

// Stores anObject into aRef (previous content is overwritten, not released) and takes a reference.
template <class T, class U> void RefHold(T*& aRef, U* anObject) {
  aRef = anObject;
  RefAddRef(aRef);
}

// Releases one reference of a counted object and sets the variable to nil (a plain object is only
// forgotten). The variable is nil afterwards even when the alive check fails.
template <class T> void RefRelease(T*& aRef) {
  T* obj = std::exchange(aRef, nullptr);
  if (!obj) return;
  // TRefObject::Release checks that the object is alive.
  if (IInterface* counted = refobjects_detail::AsCounted(obj)) counted->Release();
}

// Replaces the held object: the new reference is taken before the old one is dropped. Nothing when the
// variable already holds anObject.
template <class T, class U> void RefAssign(T*& aRef, U* anObject) {
  if (aRef == anObject) return;
  RefAddRef(anObject);
  // The old object's release checks that it is alive; a failed check leaves the variable unchanged.
  if (IInterface* old = aRef ? refobjects_detail::AsCounted(aRef) : nullptr) old->Release();
  aRef = anObject;
}

// The one way an owner disposes of an object: a TRefObject through RefFreeObject, any other counted
// object by one release, a plain object by deletion. The variable is nil afterwards in every case.
template <class T> void RefFree(T*& aRef) {
  T* obj = std::exchange(aRef, nullptr);
  if (!obj) return;
  if (TRefObject* ref = refobjects_detail::AsRefObject(obj)) {
    RefFreeObject(ref);
  } else if (IInterface* counted = refobjects_detail::AsCounted(obj)) {
    counted->Release();
  } else if constexpr (!std::is_base_of_v<IInterface, T>) {
    // Only a plain object reaches here; counted types have no public destructor.
    delete obj;
  }
}

// Smart holder of one reference to a counted object (a TRefObject or an interface).
template <class T> class TRef {
public:
  TRef() noexcept = default;
  TRef(std::nullptr_t) noexcept {}
  TRef(T* anObject) : FPtr(anObject) { RefAddRef(FPtr); }
  TRef(const TRef& anOther) : FPtr(anOther.FPtr) { RefAddRef(FPtr); }
  TRef(TRef&& anOther) noexcept : FPtr(std::exchange(anOther.FPtr, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TRef(const TRef<U>& anOther) : FPtr(anOther.Get()) {
    RefAddRef(FPtr);
  }
  // A destructor must not raise: a failed alive check (an over-released object) is dropped here.
  ~TRef() {
    try {
      RefRelease(FPtr);
    } catch (...) {
    }
  }

  TRef& operator=(const TRef& anOther) {
    RefAssign(FPtr, anOther.FPtr);
    return *this;
  }
  TRef& operator=(TRef&& anOther) {
    if (this != &anOther) {
      T* old = std::exchange(FPtr, std::exchange(anOther.FPtr, nullptr));
      RefRelease(old);
    }
    return *this;
  }
  TRef& operator=(T* anObject) {
    RefAssign(FPtr, anObject);
    return *this;
  }

  T* Get() const noexcept { return FPtr; }
  T* operator->() const noexcept { return FPtr; }
  T& operator*() const noexcept { return *FPtr; }
  explicit operator bool() const noexcept { return FPtr != nullptr; }
  bool operator==(const TRef& anOther) const noexcept { return FPtr == anOther.FPtr; }
  bool operator==(const T* anObject) const noexcept { return FPtr == anObject; }

  // Releases the reference (RefRelease).
  void Reset() { RefRelease(FPtr); }
  // Disposes of the object as its owner (RefFree).
  void Free() { RefFree(FPtr); }
  // Gives up the reference without releasing it; the caller now owns one reference.
  T* Detach() noexcept { return std::exchange(FPtr, nullptr); }
  // Takes over a reference the caller already owns, without adding one.
  static TRef Adopt(T* anObject) {
    TRef r;
    r.FPtr = anObject;
    return r;
  }

private:
  T* FPtr = nullptr;
};

// Builds a TRefObject so that its count is 1 while the constructor runs and 0 when it returns.
template <class T, class... Args> class TRefMaker {
public:
  static T* Make(Args&&... anArgs) {
    using namespace refobjects_detail;
    // From the pool in force, if any; TRefObject's operator delete gives it back either way.
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "counted objects have operator new's alignment");
    void* memory = TObjectPool::Allocate(sizeof(T));
    TConstruction construction{memory, static_cast<const char*>(memory) + sizeof(T), nullptr,
                               CurrentConstruction()};
    CurrentConstruction() = &construction;
    T* object;
    try {
      object = ::new (memory) T(std::forward<Args>(anArgs)...);
    } catch (...) {
      CurrentConstruction() = construction.FOuter;
      TObjectPool::Deallocate(memory, sizeof(T));
      throw;
    }
    CurrentConstruction() = construction.FOuter;
    if (construction.FObject) construction.FObject->EndConstruction();
    return object;
  }
};

// Creates a counted object and holds it.
template <class T, class... Args> TRef<T> MakeRef(Args&&... anArgs) {
  // A holder never deletes a plain object, so one made here would leak.
  static_assert(std::is_base_of_v<IInterface, T>, "MakeRef makes counted objects only");
  if constexpr (std::is_base_of_v<TRefObject, T> && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
    return TRef<T>(TRefMaker<T, Args...>::Make(std::forward<Args>(anArgs)...));
  } else {
    return TRef<T>(new T(std::forward<Args>(anArgs)...));
  }
}

// List of objects, usually counted: adding takes a reference, removing gives it back (or disposes of
// the item through RefFree when the list owns its items), extracting hands the list's reference to the
// caller. The change event follows every item notification.
class TRefObjectList : public TList {
public:
  explicit TRefObjectList(bool anOwnObjects);
  TRefObjectList(TNotifyEvent anOnChanged, bool anOwnObjects);
  // Deletes every item from the last to the first; an item that fails to dispose is passed over.
  ~TRefObjectList() override;

  bool OwnObjects() const { return FOwnObjects; }
  void SetOwnObjects(bool aValue) { FOwnObjects = aValue; }
  const TNotifyEvent& OnChanged() const { return FOnChanged; }
  void SetOnChanged(TNotifyEvent anEvent) { FOnChanged = std::move(anEvent); }

  TObject* Items(int32_t anIndex) const { return static_cast<TObject*>(TList::Items(anIndex)); }
  void SetItems(int32_t anIndex, TObject* anItem) { TList::SetItems(anIndex, anItem); }
  int32_t Add(TObject* anItem) { return TList::Add(anItem); }
  void Insert(int32_t anIndex, TObject* anItem) { TList::Insert(anIndex, anItem); }
  int32_t Remove(TObject* anItem) { return TList::Remove(anItem); }
  // Takes the item out without releasing it: the caller receives the list's reference.
  TObject* Extract(TObject* anItem) { return static_cast<TObject*>(TList::Extract(anItem)); }
  int32_t IndexOf(const TObject* anItem) const { return TList::IndexOf(anItem); }
  TObject* First() const { return Items(0); }
  TObject* Last() const { return Items(Count() - 1); }

  // Adds the items of aList in order (nothing for nil or an empty list).
  void AddRange(const TRefObjectList* aList);
  bool Exists(const TObject* anItem) const { return IndexOf(anItem) >= 0; }
  bool IsEmpty() const { return Count() == 0; }
  // Runs ReleaseReferences of every item and drops the list's references, owning or not; then clears.
  void FreeItems();

protected:
  void Notify(void* anItem, TListNotification anAction) override;
  virtual void ItemAdded(TObject* anItem);
  virtual void ItemRemoved(TObject* anItem);

private:
  bool FOwnObjects;
  TNotifyEvent FOnChanged;
};

enum TCollectionNotification : uint8_t { cnAdded, cnRemoved, cnExtracted };

namespace Generics {

// Typed list of counted objects with the owning rules of ::TRefObjectList (no change event); an optional
// comparer (negative, 0, positive) orders Sort and BinarySearch.
template <class T> class TRefObjectList : public TObject {
public:
  using TComparer = std::function<int(T* aLeft, T* aRight)>;

  explicit TRefObjectList(bool anOwnObjects) : FOwnObjects(anOwnObjects) {}
  TRefObjectList(TComparer aComparer, bool anOwnObjects)
      : FComparer(std::move(aComparer)), FOwnObjects(anOwnObjects) {}
  ~TRefObjectList() override {
    while (!FItems.empty()) {
      try {
        Delete(Count() - 1);
      } catch (...) {
      }
    }
  }

  bool OwnObjects() const { return FOwnObjects; }
  void SetOwnObjects(bool aValue) { FOwnObjects = aValue; }

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  void SetCapacity(int32_t aCapacity) { FItems.reserve(static_cast<size_t>(std::max(aCapacity, 0))); }

  T* Items(int32_t anIndex) const {
    CheckIndex(anIndex);
    return FItems[static_cast<size_t>(anIndex)];
  }
  // Replaces the item (nothing when the slot holds it already): the old one is removed, the new added.
  void SetItems(int32_t anIndex, T* anItem) {
    CheckIndex(anIndex);
    T* old = FItems[static_cast<size_t>(anIndex)];
    if (old == anItem) return;
    FItems[static_cast<size_t>(anIndex)] = anItem;
    try {
      Notify(old, cnRemoved);
    } catch (...) {
      Notify(anItem, cnAdded);
      throw;
    }
    Notify(anItem, cnAdded);
  }

  int32_t Add(T* anItem) {
    FItems.push_back(anItem);
    Notify(anItem, cnAdded);
    return Count() - 1;
  }
  void Insert(int32_t anIndex, T* anItem) {
    if (anIndex < 0 || anIndex > Count()) ListError("List index out of bounds (%d)", anIndex);
    FItems.insert(FItems.begin() + anIndex, anItem);
    Notify(anItem, cnAdded);
  }
  void Delete(int32_t anIndex) {
    CheckIndex(anIndex);
    T* item = FItems[static_cast<size_t>(anIndex)];
    FItems.erase(FItems.begin() + anIndex);
    Notify(item, cnRemoved);
  }
  int32_t Remove(T* anItem) {
    const int32_t index = IndexOf(anItem);
    if (index >= 0) Delete(index);
    return index;
  }
  // Takes the item out without releasing it: the caller receives the list's reference.
  T* Extract(T* anItem) {
    const int32_t index = IndexOf(anItem);
    if (index < 0) return nullptr;
    FItems.erase(FItems.begin() + index);
    Notify(anItem, cnExtracted);
    return anItem;
  }
  int32_t IndexOf(const T* anItem) const {
    auto it = std::find(FItems.begin(), FItems.end(), anItem);
    return it == FItems.end() ? -1 : static_cast<int32_t>(it - FItems.begin());
  }
  bool Contains(const T* anItem) const { return IndexOf(anItem) >= 0; }
  T* First() const { return Items(0); }
  T* Last() const { return Items(Count() - 1); }
  void Exchange(int32_t anIndex1, int32_t anIndex2) {
    CheckIndex(anIndex1);
    CheckIndex(anIndex2);
    std::swap(FItems[static_cast<size_t>(anIndex1)], FItems[static_cast<size_t>(anIndex2)]);
  }
  void Move(int32_t aCurIndex, int32_t aNewIndex) {
    CheckIndex(aCurIndex);
    CheckIndex(aNewIndex);
    T* item = FItems[static_cast<size_t>(aCurIndex)];
    FItems.erase(FItems.begin() + aCurIndex);
    FItems.insert(FItems.begin() + aNewIndex, item);
  }
  // Removes every item from the last to the first.
  void Clear() {
    while (!FItems.empty())
      Delete(Count() - 1);
    FItems.shrink_to_fit();
  }

  // Sorts by the comparer (by address when there is none); items change place without notifications.
  void Sort() {
    if (FComparer)
      std::stable_sort(FItems.begin(), FItems.end(), [this](T* a, T* b) { return FComparer(a, b) < 0; });
    else
      std::stable_sort(FItems.begin(), FItems.end(), std::less<T*>());
  }
  // Binary search of a list sorted by the comparer: whether an equal item is there and, in anIndex, the
  // first such item's position or the position where anItem would be inserted.
  bool BinarySearch(T* anItem, int32_t& anIndex) const {
    auto less = [this](T* a, T* b) { return FComparer ? FComparer(a, b) < 0 : std::less<T*>()(a, b); };
    auto it = std::lower_bound(FItems.begin(), FItems.end(), anItem, less);
    anIndex = static_cast<int32_t>(it - FItems.begin());
    return it != FItems.end() && !less(anItem, *it);
  }

  typename std::vector<T*>::const_iterator begin() const { return FItems.begin(); }
  typename std::vector<T*>::const_iterator end() const { return FItems.end(); }

protected:
  virtual void Notify(T* anItem, TCollectionNotification anAction) {
    if (!anItem) return;
    switch (anAction) {
    case cnAdded:
      RefAddRef(anItem);
      break;
    case cnRemoved:
      if (FOwnObjects)
        RefFree(anItem);
      else
        RefRelease(anItem);
      break;
    case cnExtracted:
      break;
    }
  }

private:
  void CheckIndex(int32_t anIndex) const {
    if (anIndex < 0 || anIndex >= Count()) ListError("List index out of bounds (%d)", anIndex);
  }

  std::vector<T*> FItems;
  TComparer FComparer;
  bool FOwnObjects;
};

} // namespace Generics

// String list whose attached objects are held: adding takes a reference, replacing or removing an object
// disposes of it (FOwned) or releases it.
class TRefStringList : public TStringList {
public:
  explicit TRefStringList(bool anOwned) : FOwned(anOwned) {}
  // Clears; an object that fails to dispose is passed over.
  ~TRefStringList() override;

  bool Owned() const { return FOwned; }
  void SetOwned(bool aValue) { FOwned = aValue; }

  void PutObject(int32_t anIndex, TObject* anObject) override;
  void Delete(int32_t anIndex) override;
  void Clear() override;

protected:
  void InsertItem(int32_t anIndex, std::string aText, TObject* anObject) override;

private:
  void DisposeObject(TObject* anObject);

  bool FOwned;
};
