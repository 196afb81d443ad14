/*
 * Provides the reference counting shared by the module's own COM objects and the macro list handed
 * to the host. A TAggregatedInterface either forwards QueryInterface, AddRef and Release to its
 * outer object or counts itself, with GetInterface deciding which interfaces it answers. Each list
 * method runs its body through Guarded, so an exception becomes a host report and E_FAIL instead
 * of crossing the COM boundary.
 */
#include "KorvanLib/Addon/M2AddonD.h"

#include <cstring>
#include <exception>
#include <string>

#include "KorvanLib/Addon/M2Addon.h"

HRESULT TAggregatedInterface::DoQueryInterface(REFIID anIID, void** anObject) {
  if (FUnkOuter) return FUnkOuter->QueryInterface(anIID, anObject);
  if (!anObject) return E_POINTER;
  *anObject = GetInterface(anIID);
  if (!*anObject) return E_NOINTERFACE;
  // GetInterface adds no reference, so the one the caller receives is added here, only on success.
  DoAddRef();
  return S_OK;
}

uint32_t TAggregatedInterface::DoAddRef() {
  if (FUnkOuter) return FUnkOuter->AddRef();
  return static_cast<uint32_t>(++FRefCount);
}

uint32_t TAggregatedInterface::DoRelease() {
  if (FUnkOuter) return FUnkOuter->Release();
  const int32_t count = --FRefCount;
  if (count < 1) delete this;
  return static_cast<uint32_t>(count < 0 ? 0 : count);
}

namespace {

const char* const ListCaption = "Список макросов";

template <class F> HRESULT Guarded(F&& aBody) noexcept {
  try {
    aBody();
    return S_OK;
  } catch (const std::exception& e) {
    return ReportErrorToHost(e.what(), ListCaption);
  } catch (...) {
    return ReportErrorToHost("Неизвестная ошибка", ListCaption);
  }
}

// Valid indexes run from 0 to aCount - 1, e.g. with 3 records index 3 is out of range.
void CheckIndex(int32_t anIndex, size_t aCount) {
  if (anIndex < 0 || static_cast<size_t>(anIndex) >= aCount)
    throw EListError(Format("List index out of bounds (%d)", {anIndex}));
}

} // namespace

void* IM2MacroAttrsListImp::GetInterface(REFIID anIID) {
  if (anIID == IID_IUnknown || anIID == IID_IM2MacroAttrsList) return static_cast<IM2MacroAttrsList*>(this);
  return nullptr;
}

HRESULT IM2MacroAttrsListImp::GetItem(int32_t anIndex, TM2MacroAttrs* anAttrs) {
  return Guarded([&] {
    CheckIndex(anIndex, FList.size());
    if (!anAttrs) throw EArgumentException("Не передана запись для заполнения");
    // Copies the whole record into the caller's buffer; the list keeps its own copy.
    std::memcpy(anAttrs, FList[static_cast<size_t>(anIndex)].get(), sizeof(TM2MacroAttrs));
  });
}

HRESULT IM2MacroAttrsListImp::GetCount(int32_t* aCount) {
  return Guarded([&] {
    if (!aCount) throw EArgumentException("Не передана переменная для числа записей");
    *aCount = static_cast<int32_t>(FList.size());
  });
}

HRESULT IM2MacroAttrsListImp::Clear() {
  return Guarded([&] {
    while (!FList.empty()) FList.pop_back();
  });
}

HRESULT IM2MacroAttrsListImp::Add(int32_t anIndex, const TM2MacroAttrs* anAttrs) {
  return Guarded([&] {
    if (!anAttrs) throw EArgumentException("Не передана добавляемая запись");
    auto copy = std::make_unique<TM2MacroAttrs>();
    std::memcpy(copy.get(), anAttrs, sizeof(TM2MacroAttrs));
    // A negative index appends, and an index equal to the count also lands at the end: with 2
    // records index 2 appends and 3 fails, the unique_ptr then freeing the copy.
    if (anIndex < 0) {
      FList.push_back(std::move(copy));
    } else {
      if (static_cast<size_t>(anIndex) > FList.size()) throw EListError(Format("List index out of bounds (%d)", {anIndex}));
      FList.insert(FList.begin() + anIndex, std::move(copy));
    }
  });
}
