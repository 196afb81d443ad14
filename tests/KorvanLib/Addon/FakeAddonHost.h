/*
 * Stands in for the add-on host in tests: one COM object plays the add-on manager, GIS database
 * and error reporter, while queries for the map, geometry, preferences and server-module
 * interfaces return small separate held objects. Public fields steer it before a call (interfaces
 * withheld, server module offered, data calls failing) and collect what the add-on did (saved
 * data, reported errors) for the test to inspect afterwards.
 */
#pragma once
// A host side for add-on tests: an add-on manager that records reported errors, keeps add-on data in
// memory, can leave out interfaces and fail calls with a last error of its own.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "KorvanLib/Addon/M2Addon.h"
#include "platform/com/ComObj.h"
#include "platform/com/OleStreams.h"

// A bare COM object that answers only IUnknown and the one IID given at construction.
template <class I> class TFakeHeld : public TComObject, public I {
public:
  explicit TFakeHeld(const TGUID& anIID) : FIID(anIID) {}
  QEL_COM_IUNKNOWN

protected:
  void* GetInterface(REFIID anIID) override { return anIID == IID_IUnknown || anIID == FIID ? static_cast<I*>(this) : nullptr; }

private:
  TGUID FIID;
};

class TFakeManager : public TComObject, public IM2AddOnManager, public IM2GISDatabase, public IM2ErrorReporter {
public:
  struct TReport {
    std::string Caption;
    std::string Message;
  };

  // The Missing check comes first, so any interface, even the manager's own, can be withheld; each
  // matching query builds a new held object, and other IIDs fall through to GetInterface.
  HRESULT QueryInterface(REFIID anIID, void** anObject) override {
    if (!anObject) return E_POINTER;
    *anObject = nullptr;
    if (Missing.count(GUIDToString(anIID))) return E_NOINTERFACE;
    auto held = [&](auto* anObjectOfKind) { return anObjectOfKind->ObjQueryInterface(anIID, anObject); };
    if (anIID == IID_IM2MapProject) return held(new TFakeHeld<IM2MapProject>(anIID));
    if (anIID == IID_IM2MapObjects) return held(new TFakeHeld<IM2MapObjects>(anIID));
    if (anIID == IID_IM2MapView) return held(new TFakeHeld<IM2MapView>(anIID));
    if (anIID == IID_IM2GeometryLib) return held(new TFakeHeld<IM2GeometryLib>(anIID));
    if (anIID == IID_IM2Preferences) return held(new TFakeHeld<IM2Preferences>(anIID));
    if (anIID == IID_IM2ServerModule && OfferServerModule) return held(new TFakeHeld<IM2ServerModule>(anIID));
    return ObjQueryInterface(anIID, anObject);
  }
  uint32_t AddRef() override { return ObjAddRef(); }
  uint32_t Release() override { return ObjRelease(); }

  // Fixed answers that tests can compare against.
  HRESULT GetValue(int32_t* aValue) override {
    *aValue = 77;
    return S_OK;
  }
  HRESULT GetMainWindow(intptr_t* aWindow) override {
    *aWindow = 0x1234;
    return S_OK;
  }
  // A missing key gives S_FALSE with nothing written; a found entry is written to the stream
  // whole.
  HRESULT ReadAddonData(const TM2String* aKey, IStream* aStream) override {
    if (FailData) return E_FAIL;
    auto it = Data.find(M2StringToUtf8(*aKey));
    if (it == Data.end()) return S_FALSE;
    aStream->Write(it->second.data(), static_cast<uint32_t>(it->second.size()), nullptr);
    return S_OK;
  }
  // Reads the whole stream and replaces any entry under the key; a failed read leaves Data
  // unchanged.
  HRESULT WriteAddonData(const TM2String* aKey, IStream* aStream) override {
    if (FailData) return E_FAIL;
    std::vector<uint8_t> bytes;
    if (!ReadWholeOleStream(aStream, bytes)) return E_FAIL;
    Data[M2StringToUtf8(*aKey)] = bytes;
    return S_OK;
  }
  HRESULT ReportError(const TM2String* aCaption, const TM2String* aMessage) override {
    Reports.push_back({M2StringToUtf8(*aCaption), M2StringToUtf8(*aMessage)});
    return S_OK;
  }
  // Always the same caption and message, whatever happened before.
  HRESULT GetLastError(TM2String* aCaption, TM2String* aMessage) override {
    SetM2String(*aCaption, "Хост");
    SetM2String(*aMessage, "Нет доступа");
    return S_OK;
  }

  std::set<std::string> Missing; // GUID texts of interfaces not offered
  bool OfferServerModule = false;
  // Makes both data reads and data writes return E_FAIL.
  bool FailData = false;
  // Add-on data by UTF-8 key text.
  std::map<std::string, std::vector<uint8_t>> Data;
  // Every ReportError call in order, duplicates kept.
  std::vector<TReport> Reports;

protected:
  // IUnknown resolves through the IM2AddOnManager base.
  void* GetInterface(REFIID anIID) override {
    if (anIID == IID_IUnknown || anIID == IID_IM2AddOnManager) return static_cast<IM2AddOnManager*>(this);
    if (anIID == IID_IM2GISDatabase) return static_cast<IM2GISDatabase*>(this);
    if (anIID == IID_IM2ErrorReporter) return static_cast<IM2ErrorReporter*>(this);
    return nullptr;
  }
};
