#pragma once
// The in-process COM server machinery of a module: the counted object base, the class factory that
// makes objects of one class and writes its class registration, and the module's server that holds the
// factories, counts live objects and locks, and answers the standard entry points.

#include <atomic>
#include <string>
#include <vector>

#include "platform/com/ComBase.h"

// Base of a COM object of the module. Counts from 0; the release that brings the count to 0 deletes it.
// While it lives it counts as a live object of the module's server.
class TComObject {
public:
  TComObject();
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;
  virtual ~TComObject();

  // Runs once after the factory made the object, before the first interface is handed out.
  virtual void Initialize() {}

  HRESULT ObjQueryInterface(REFIID anIID, void** anObject);
  uint32_t ObjAddRef();
  uint32_t ObjRelease();
  uint32_t RefCount() const { return FRefCount.load(); }

protected:
  // The interface pointer of anIID without a reference added, or nil; IUnknown included.
  virtual void* GetInterface(REFIID anIID) = 0;

private:
  std::atomic<uint32_t> FRefCount{0};
};

// The three IUnknown methods of a class derived from TComObject and one or more interfaces.
#define QEL_COM_IUNKNOWN                                                                                     \
  HRESULT QueryInterface(REFIID anIID, void** anObject) override { return ObjQueryInterface(anIID, anObject); } \
  uint32_t AddRef() override { return ObjAddRef(); }                                                         \
  uint32_t Release() override { return ObjRelease(); }

enum TClassInstancing : uint8_t { ciInternal, ciSingleInstance, ciMultiInstance };
enum TThreadingModel : uint8_t { tmSingle, tmApartment, tmFree, tmBoth };

class TComServer;

// Class factory of one COM class. Made and owned by the module's code, registered with the server while
// it lives; counting references on it never destroys it.
class TComObjectFactory : public IClassFactory {
public:
  TComObjectFactory(TComServer& aServer, const TGUID& aClassID, std::string aClassName, std::string aDescription,
                    TClassInstancing anInstancing, TThreadingModel aThreadingModel);
  TComObjectFactory(const TComObjectFactory&) = delete;
  TComObjectFactory& operator=(const TComObjectFactory&) = delete;
  virtual ~TComObjectFactory();

  HRESULT QueryInterface(REFIID anIID, void** anObject) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT CreateInstance(IUnknown* anOuter, REFIID anIID, void** anObject) override;
  HRESULT LockServer(int32_t aLock) override;

  const TGUID& ClassID() const { return FClassID; }
  const std::string& ClassName() const { return FClassName; }
  const std::string& Description() const { return FDescription; }
  TComServer& Server() const { return FServer; }

  TClassInstancing Instancing() const { return FInstancing; }
  TThreadingModel ThreadingModel() const { return FThreadingModel; }

  // Writes (True) or removes (False) the class's registration; a factory that knows where the
  // registration lives overrides it. Raises on failure.
  virtual void UpdateRegistry(bool) {}

protected:
  // A new object of the class (count 0).
  virtual TComObject* CreateComObject() = 0;

private:
  TComServer& FServer;
  TGUID FClassID;
  std::string FClassName;
  std::string FDescription;
  TClassInstancing FInstancing;
  TThreadingModel FThreadingModel;
  std::atomic<uint32_t> FRefCount{0};
};

// The module's in-process server: its factories, its live objects and its locks.
class TComServer {
public:
  TComServer() = default;
  TComServer(const TComServer&) = delete;
  TComServer& operator=(const TComServer&) = delete;
  // Destroys the factories still registered, the last first.
  ~TComServer();

  void AddFactory(TComObjectFactory* aFactory);
  void RemoveFactory(TComObjectFactory* aFactory);
  const std::vector<TComObjectFactory*>& Factories() const { return FFactories; }
  TComObjectFactory* FindFactory(const TGUID& aClassID) const;

  // The counts outlive the server object, so that objects released during process exit find them.
  static void CountObject(int aDelta) { FObjectCount += aDelta; }
  static void CountLock(int aDelta) { FLockCount += aDelta; }
  static int ObjectCount() { return FObjectCount.load(); }
  static int LockCount() { return FLockCount.load(); }
  // The file that holds this code (the shared module, or the executable).
  std::string ServerFileName() const;

  // The standard entry points; none of them lets an exception through.
  HRESULT GetClassObject(REFCLSID aClassID, REFIID anIID, void** anObject);
  HRESULT CanUnloadNow() const;
  HRESULT UpdateRegistry(bool aRegister);

private:
  std::vector<TComObjectFactory*> FFactories;
  static inline std::atomic<int> FObjectCount{0};
  static inline std::atomic<int> FLockCount{0};
};

// The server of the binary this code is linked into.
TComServer& ComServer();
