#pragma once
// The COM face of the platform: HRESULT codes, the IUnknown-style interfaces whose virtual slots stand in
// the documented order (IUnknown, IClassFactory, ISequentialStream, IStream, ISupportErrorInfo), their
// identifiers and a holder for interface references. Interfaces are plain abstract classes without a virtual
// destructor, so that their virtual tables hold exactly the methods in declaration order.

#include <cstdint>
#include <utility>

#include "platform/ole/Guid.h"

using HRESULT = int32_t;
using REFIID = const TGUID&;
using REFCLSID = const TGUID&;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);

constexpr bool SUCCEEDED(HRESULT aResult) { return aResult >= 0; }
constexpr bool FAILED(HRESULT aResult) { return aResult < 0; }

extern const TGUID IID_IUnknown;
extern const TGUID IID_IClassFactory;
extern const TGUID IID_ISequentialStream;
extern const TGUID IID_IStream;
extern const TGUID IID_ISupportErrorInfo;

class IUnknown {
public:
  virtual HRESULT QueryInterface(REFIID anIID, void** anObject) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
};

class IClassFactory : public IUnknown {
public:
  virtual HRESULT CreateInstance(IUnknown* anOuter, REFIID anIID, void** anObject) = 0;
  virtual HRESULT LockServer(int32_t aLock) = 0;
};

class ISequentialStream : public IUnknown {
public:
  virtual HRESULT Read(void* aBuffer, uint32_t aCount, uint32_t* aRead) = 0;
  virtual HRESULT Write(const void* aBuffer, uint32_t aCount, uint32_t* aWritten) = 0;
};

enum : uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

// What IStream::Stat tells of a stream; only the size is filled by the streams of this platform.
struct STATSTG {
  char16_t* pwcsName = nullptr;
  uint32_t type = 2;
  uint64_t cbSize = 0;
  int64_t mtime = 0;
  int64_t ctime = 0;
  int64_t atime = 0;
  uint32_t grfMode = 0;
  uint32_t grfLocksSupported = 0;
  TGUID clsid;
  uint32_t grfStateBits = 0;
  uint32_t reserved = 0;
};

class IStream : public ISequentialStream {
public:
  virtual HRESULT Seek(int64_t aMove, uint32_t anOrigin, uint64_t* aNewPosition) = 0;
  virtual HRESULT SetSize(uint64_t aNewSize) = 0;
  virtual HRESULT CopyTo(IStream* aTarget, uint64_t aCount, uint64_t* aRead, uint64_t* aWritten) = 0;
  virtual HRESULT Commit(uint32_t aFlags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(uint64_t anOffset, uint64_t aCount, uint32_t aLockType) = 0;
  virtual HRESULT UnlockRegion(uint64_t anOffset, uint64_t aCount, uint32_t aLockType) = 0;
  virtual HRESULT Stat(STATSTG* aStat, uint32_t aFlags) = 0;
  virtual HRESULT Clone(IStream** aClone) = 0;
};

// Whether an interface of the object reports its errors through the error-info mechanism.
class ISupportErrorInfo : public IUnknown {
public:
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID anIID) = 0;
};

// Holds one reference of a COM interface.
template <class T> class TComPtr {
public:
  TComPtr() noexcept = default;
  TComPtr(std::nullptr_t) noexcept {}
  // Takes a reference of its own.
  explicit TComPtr(T* anInterface) : FPtr(anInterface) {
    if (FPtr) FPtr->AddRef();
  }
  TComPtr(const TComPtr& anOther) : TComPtr(anOther.FPtr) {}
  TComPtr(TComPtr&& anOther) noexcept : FPtr(std::exchange(anOther.FPtr, nullptr)) {}
  ~TComPtr() { Reset(); }

  TComPtr& operator=(const TComPtr& anOther) {
    TComPtr(anOther).Swap(*this);
    return *this;
  }
  TComPtr& operator=(TComPtr&& anOther) noexcept {
    TComPtr(std::move(anOther)).Swap(*this);
    return *this;
  }
  TComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  // Takes over a reference the caller owns.
  static TComPtr Adopt(T* anInterface) noexcept {
    TComPtr result;
    result.FPtr = anInterface;
    return result;
  }
  // The interface asked of anObject by its identifier; nil when it does not offer it.
  template <class U> static TComPtr Query(U* anObject, REFIID anIID) {
    void* result = nullptr;
    if (anObject && SUCCEEDED(anObject->QueryInterface(anIID, &result)) && result)
      return Adopt(static_cast<T*>(result));
    return TComPtr();
  }

  T* Get() const noexcept { return FPtr; }
  T* operator->() const noexcept { return FPtr; }
  explicit operator bool() const noexcept { return FPtr != nullptr; }
  // Releases what is held and gives the address to fill with a new reference.
  T** Put() {
    Reset();
    return &FPtr;
  }
  // Hands the reference to the caller.
  T* Detach() noexcept { return std::exchange(FPtr, nullptr); }
  void Reset() {
    if (T* p = std::exchange(FPtr, nullptr)) p->Release();
  }
  void Swap(TComPtr& anOther) noexcept { std::swap(FPtr, anOther.FPtr); }

private:
  T* FPtr = nullptr;
};
