#pragma once
// The module's own implementations of SDK interfaces: the counted root that may delegate to an outer
// object, and the macro list handed to the host.

#include <atomic>
#include <memory>
#include <vector>

#include "platform/korvan/M2SDK.h"

// Counted root of an interface implementation: with an outer object, QueryInterface and the counting
// go to it; without one the object counts itself and the release that brings the count below 1
// destroys it.
class TAggregatedInterface {
public:
  explicit TAggregatedInterface(IUnknown* anUnkOuter) : FUnkOuter(anUnkOuter) {}
  TAggregatedInterface(const TAggregatedInterface&) = delete;
  TAggregatedInterface& operator=(const TAggregatedInterface&) = delete;
  virtual ~TAggregatedInterface() = default;

  IUnknown* UnkOuter() const { return FUnkOuter; }

protected:
  HRESULT DoQueryInterface(REFIID anIID, void** anObject);
  uint32_t DoAddRef();
  uint32_t DoRelease();
  // This object's interface of anIID without a reference added, or nil.
  virtual void* GetInterface(REFIID anIID) = 0;

private:
  std::atomic<int32_t> FRefCount{0};
  IUnknown* FUnkOuter;
};

// An interface implementation without an outer object.
class TInterface : public TAggregatedInterface {
public:
  TInterface() : TAggregatedInterface(nullptr) {}
};

// The macro list of the module: private 236-byte copies of the records. A failure (an index out of
// range, a null record) is reported to the host under "Список макросов" and answers E_FAIL.
class IM2MacroAttrsListImp : public TInterface, public IM2MacroAttrsList {
public:
  HRESULT QueryInterface(REFIID anIID, void** anObject) override { return DoQueryInterface(anIID, anObject); }
  uint32_t AddRef() override { return DoAddRef(); }
  uint32_t Release() override { return DoRelease(); }

  HRESULT GetItem(int32_t anIndex, TM2MacroAttrs* anAttrs) override;
  HRESULT GetCount(int32_t* aCount) override;
  HRESULT Clear() override;
  HRESULT Add(int32_t anIndex, const TM2MacroAttrs* anAttrs) override;

protected:
  void* GetInterface(REFIID anIID) override;

private:
  std::vector<std::unique_ptr<TM2MacroAttrs>> FList;
};
