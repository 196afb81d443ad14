#pragma once
// Intrusive reference counting: the counted base TRefObject, the holder operations and the smart
// pointer TRef<T>.

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"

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
// count from 1 to 0, never deleted directly.
class TRefObject : public TObject, public virtual IInterface {
public:
  TRefObject() = default;

  int32_t AddRef() override;
  // Nil-safe through the free function RefRelease; raises the "not initialised" assertion when the
  // count is not positive.
  int32_t Release() override;
  int32_t RefCount() const { return FRefCount.load(std::memory_order_relaxed); }

  // Drops this object's references to others (breaks cycles). May run more than once.
  virtual void ReleaseReferences() {}
  // diNames appends "RefCount"; diValues appends the current count.
  virtual void GetDebugInfo(TDebugInfoType aType, std::vector<std::string>& aList);

  // Destroys an object that nobody holds: hold, ReleaseReferences, release.
  static void FreeNonReferenced(TRefObject* anObject);
  // Direct destruction is barred: raises "Внутренняя ошибка: прямое уничтожение ссылочного объекта [%s]".
  void Free();

protected:
  ~TRefObject() override = default;

private:
  std::atomic<int32_t> FRefCount{0};
};

// The class name of an object for messages; "Не известно" for nil.
std::string RefClassName(const TObject* anObject);
// Assertion "Объект не инициализирован, имя класса \"%s\"" when aCount is not above 0.
void RefCheckAlive(int32_t aCount, const TObject* anObject);

namespace refobjects_detail {
template <class T>
constexpr bool IsCounted = std::is_base_of_v<IInterface, T>;

inline void Release(IInterface* anObject, const TObject* aForName) {
  if (auto* ref = dynamic_cast<TRefObject*>(anObject)) {
    RefCheckAlive(ref->RefCount(), ref);
    ref->Release();
  } else {
    (void)aForName;
    anObject->Release();
  }
}
} // namespace refobjects_detail

// Adds one reference when anObject is counted; nil is ignored.
template <class T> void RefAddRef(T* anObject) {
  if constexpr (refobjects_detail::IsCounted<T>) {
    if (anObject) anObject->AddRef();
  }
}

// Stores anObject into aRef (previous content is overwritten, not released) and takes a reference.
template <class T, class U> void RefHold(T*& aRef, U* anObject) {
  aRef = anObject;
  RefAddRef(aRef);
}

// Releases one reference of a counted object and sets the variable to nil (a plain object is only
// forgotten).
template <class T> void RefRelease(T*& aRef) {
  if (!aRef) return;
  if constexpr (refobjects_detail::IsCounted<T>) {
    T* obj = aRef;
    if (auto* ref = dynamic_cast<TRefObject*>(obj)) RefCheckAlive(ref->RefCount(), ref);
    obj->Release();
  }
  aRef = nullptr;
}

// Replaces the held object: the new reference is taken before the old one is dropped.
template <class T, class U> void RefAssign(T*& aRef, U* anObject) {
  if (aRef == anObject) return;
  RefAddRef(anObject);
  T* old = aRef;
  if (old) {
    if constexpr (refobjects_detail::IsCounted<T>) {
      if (auto* ref = dynamic_cast<TRefObject*>(old)) RefCheckAlive(ref->RefCount(), ref);
      old->Release();
    }
  }
  aRef = anObject;
}

// The one way an owner disposes of an object: ReleaseReferences under a temporary reference, then the
// owner's reference is released. A plain object is deleted. The variable becomes nil.
template <class T> void RefFree(T*& aRef);

void RefFreeObject(TRefObject* anObject); // ReleaseReferences under a temporary hold, then release

template <class T> void RefFree(T*& aRef) {
  T* obj = aRef;
  if (!obj) return;
  if constexpr (refobjects_detail::IsCounted<T>) {
    if (auto* ref = dynamic_cast<TRefObject*>(obj)) {
      RefFreeObject(ref);
    } else {
      obj->Release();
    }
  } else {
    delete obj;
  }
  aRef = nullptr;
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
  ~TRef() { RefRelease(FPtr); }

  TRef& operator=(const TRef& anOther) {
    RefAssign(FPtr, anOther.FPtr);
    return *this;
  }
  TRef& operator=(TRef&& anOther) noexcept {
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

// Creates a counted object and holds it.
template <class T, class... Args> TRef<T> MakeRef(Args&&... anArgs) {
  return TRef<T>(new T(std::forward<Args>(anArgs)...));
}
