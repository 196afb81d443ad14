/*
 * Gives the module's COM objects, class factories and server their behaviour. Each TComObject adds
 * itself to the server's static object count when built and takes itself off when destroyed. A
 * factory enters itself in the server's list when constructed and leaves it when destroyed. The
 * server finds a factory there by class identifier for GetClassObject, and CreateInstance builds,
 * initializes and queries a new object. The entry points turn exceptions into HRESULTs.
 */
#include "platform/com/ComObj.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>


// ---- object ----

TComObject::TComObject() { TComServer::CountObject(1); }

TComObject::~TComObject() { TComServer::CountObject(-1); }

HRESULT TComObject::ObjQueryInterface(REFIID anIID, void** anObject) {
  if (!anObject) return E_POINTER;
  *anObject = GetInterface(anIID);
  if (!*anObject) return E_NOINTERFACE;
  // The reference belongs to the caller; a fresh object at count 0 goes to 1 here.
  ObjAddRef();
  return S_OK;
}

uint32_t TComObject::ObjAddRef() { return ++FRefCount; }

uint32_t TComObject::ObjRelease() {
  const uint32_t count = --FRefCount;
  if (count == 0) delete this;
  return count;
}

// ---- factory ----

TComObjectFactory::TComObjectFactory(TComServer& aServer, const TGUID& aClassID, std::string aClassName,
                                     std::string aDescription, TClassInstancing anInstancing,
                                     TThreadingModel aThreadingModel)
    : FServer(aServer), FClassID(aClassID), FClassName(std::move(aClassName)), FDescription(std::move(aDescription)),
      FInstancing(anInstancing), FThreadingModel(aThreadingModel) {
  FServer.AddFactory(this);
}

TComObjectFactory::~TComObjectFactory() { FServer.RemoveFactory(this); }

HRESULT TComObjectFactory::QueryInterface(REFIID anIID, void** anObject) {
  if (!anObject) return E_POINTER;
  if (anIID == IID_IUnknown || anIID == IID_IClassFactory) {
    *anObject = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *anObject = nullptr;
  return E_NOINTERFACE;
}

uint32_t TComObjectFactory::AddRef() { return ++FRefCount; }

uint32_t TComObjectFactory::Release() {
  uint32_t count = FRefCount.load();
  // Lowers the count only while it is above 0, so extra releases leave it at 0 instead of
  // wrapping; the factory is never deleted here.
  while (count > 0 && !FRefCount.compare_exchange_weak(count, count - 1)) {
  }
  return count > 0 ? count - 1 : 0;
}

HRESULT TComObjectFactory::CreateInstance(IUnknown* anOuter, REFIID anIID, void** anObject) {
  if (!anObject) return E_POINTER;
  *anObject = nullptr;
  if (anOuter) return CLASS_E_NOAGGREGATION;
  try {
    // The unique_ptr deletes the object if Initialize throws or the query fails. The object is
    // still at count 0 then, so no Release is due.
    std::unique_ptr<TComObject> object(CreateComObject());
    if (!object) return E_FAIL;
    object->Initialize();
    const HRESULT result = object->ObjQueryInterface(anIID, anObject);
    // On success the object's one reference is the caller's, and that reference now owns it.
    if (SUCCEEDED(result)) object.release();
    return result;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TComObjectFactory::LockServer(int32_t aLock) {
  FServer.CountLock(aLock ? 1 : -1);
  return S_OK;
}

// ---- server ----

TComServer::~TComServer() {
  // Popping before the delete means the factory's destructor calls RemoveFactory for an entry no
  // longer in the list, so the vector stays consistent during the loop.
  while (!FFactories.empty()) {
    TComObjectFactory* factory = FFactories.back();
    FFactories.pop_back();
    delete factory;
  }
}

void TComServer::AddFactory(TComObjectFactory* aFactory) { FFactories.push_back(aFactory); }

void TComServer::RemoveFactory(TComObjectFactory* aFactory) {
  auto it = std::find(FFactories.begin(), FFactories.end(), aFactory);
  if (it != FFactories.end()) FFactories.erase(it);
}

TComObjectFactory* TComServer::FindFactory(const TGUID& aClassID) const {
  for (TComObjectFactory* factory : FFactories)
    if (factory->ClassID() == aClassID) return factory;
  return nullptr;
}

std::string TComServer::ServerFileName() const {
  Dl_info info{};
  // The address of ComServer lies in the file this code was linked into, so dladdr names the
  // shared module rather than the host program.
  if (::dladdr(reinterpret_cast<void*>(&ComServer), &info) == 0 || !info.dli_fname || !*info.dli_fname) {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
  std::unique_ptr<char, decltype(&std::free)> full(::realpath(info.dli_fname, nullptr), &std::free);
  return full ? std::string(full.get()) : std::string(info.dli_fname);
}

HRESULT TComServer::GetClassObject(REFCLSID aClassID, REFIID anIID, void** anObject) {
  if (!anObject) return E_POINTER;
  *anObject = nullptr;
  try {
    TComObjectFactory* factory = FindFactory(aClassID);
    if (!factory) return CLASS_E_CLASSNOTAVAILABLE;
    return factory->QueryInterface(anIID, anObject);
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TComServer::CanUnloadNow() const { return ObjectCount() == 0 && LockCount() == 0 ? S_OK : S_FALSE; }

HRESULT TComServer::UpdateRegistry(bool aRegister) {
  try {
    // Walks a copy, so a factory that adds or removes factories while updating its registration
    // does not disturb the loop.
    for (TComObjectFactory* factory : std::vector<TComObjectFactory*>(FFactories)) factory->UpdateRegistry(aRegister);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

TComServer& ComServer() {
  static TComServer server;
  return server;
}
