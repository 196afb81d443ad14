/*
 * Implements the services an add-on reaches through its manager: interface lookup, the main
 * window's handle, add-on data moved between the host database and OLE streams, and error
 * reporting that keeps the last error. Any exception from the host is caught. Fail stores it as
 * the last error and answers E_FAIL, so the add-on can fetch the text through GetLastError. The
 * SDK's length-prefixed ANSI short strings are converted to UTF-8 on the way in and back on the
 * way out.
 */
#include "apps/korvan-host/HostAddonServices.h"

#include <algorithm>
#include <cstring>

#include "platform/com/OleStreams.h"
#include "platform/text/CodePages.h"

namespace {

// An interface the host offers for add-ons to hold; its methods are not used.
template <class I> class THeldInterface : public TComObject, public I {
public:
  // FIID is the one interface, besides IUnknown, that the object answers to.
  explicit THeldInterface(const TGUID& anIID) : FIID(anIID) {}
  HRESULT QueryInterface(REFIID anIID, void** anObject) override { return ObjQueryInterface(anIID, anObject); }
  uint32_t AddRef() override { return ObjAddRef(); }
  uint32_t Release() override { return ObjRelease(); }

protected:
  void* GetInterface(REFIID anIID) override {
    return anIID == IID_IUnknown || anIID == FIID ? static_cast<I*>(this) : nullptr;
  }

private:
  TGUID FIID;
};

// Each request builds a fresh object. The query made on it is what hands the pointer to the
// caller.
template <class I> HRESULT HandOut(const TGUID& anIID, void** anObject) {
  auto* object = new THeldInterface<I>(anIID);
  return object->ObjQueryInterface(anIID, anObject);
}

// The value is converted to ANSI and cut to aCapacity bytes, for example a 300-byte message
// becomes 255 bytes with aLength 255 at capacity 255. The buffer is zero-filled first, so every
// byte past the text is zero.
void SetShort(uint8_t& aLength, char* aText, int aCapacity, const std::string& aValue) {
  const std::string ansi = Utf8ToAnsi(aValue);
  const size_t n = std::min<size_t>(ansi.size(), static_cast<size_t>(aCapacity));
  std::memset(aText, 0, static_cast<size_t>(aCapacity));
  std::memcpy(aText, ansi.data(), n);
  aLength = static_cast<uint8_t>(n);
}

} // namespace

// The length byte is clamped to the capacity, so a Length of 200 on a 100-byte buffer reads 100
// bytes and never runs past Text.
std::string HostShortString(uint8_t aLength, const char* aText, int aCapacity) {
  return AnsiToUtf8(std::string_view(aText, std::min<size_t>(aLength, static_cast<size_t>(aCapacity))));
}

// Only the manager's own three interfaces are served here. The application and the held interfaces
// are answered earlier, in QueryInterface.
void* THostAddonManager::GetInterface(REFIID anIID) {
  if (anIID == IID_IUnknown || anIID == IID_IM2AddOnManager) return static_cast<IM2AddOnManager*>(this);
  if (anIID == IID_IM2GISDatabase) return static_cast<IM2GISDatabase*>(this);
  if (anIID == IID_IM2ErrorReporter) return static_cast<IM2ErrorReporter*>(this);
  return nullptr;
}

// The out pointer is cleared first, so any failure leaves it null. The checks run in order: the
// application, then the five held interfaces, each as a new object, and last the manager's own
// interfaces. An exception, such as a failed allocation, is answered as E_OUTOFMEMORY.
HRESULT THostAddonManager::QueryInterface(REFIID anIID, void** anObject) {
  if (!anObject) return E_POINTER;
  *anObject = nullptr;
  try {
    if (anIID == IID_IKorvanApplication) {
      IKorvanApplication* application = FApplication.Get();
      // The caller receives its own reference, so the application is AddRef'd before it is handed
      // out.
      application->AddRef();
      *anObject = application;
      return S_OK;
    }
    if (anIID == IID_IM2MapProject) return HandOut<IM2MapProject>(anIID, anObject);
    if (anIID == IID_IM2MapObjects) return HandOut<IM2MapObjects>(anIID, anObject);
    if (anIID == IID_IM2MapView) return HandOut<IM2MapView>(anIID, anObject);
    if (anIID == IID_IM2GeometryLib) return HandOut<IM2GeometryLib>(anIID, anObject);
    if (anIID == IID_IM2Preferences) return HandOut<IM2Preferences>(anIID, anObject);
    return ObjQueryInterface(anIID, anObject);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// The caption is always the host's fixed one; the message is the host's exception text or its own.
HRESULT THostAddonManager::Fail(const std::string& aMessage) {
  FLastCaption = "Korvan";
  FLastMessage = aMessage;
  return E_FAIL;
}

// Always answers zero with S_OK.
HRESULT THostAddonManager::GetValue(int32_t* aValue) {
  if (!aValue) return E_POINTER;
  *aValue = 0;
  return S_OK;
}

// If the window cannot be reached, the add-on gets zero as the handle and the exception text
// becomes the last error.
HRESULT THostAddonManager::GetMainWindow(intptr_t* aWindow) {
  if (!aWindow) return E_POINTER;
  try {
    *aWindow = FApplication->MainWindow()->Handle();
    return S_OK;
  } catch (const std::exception& e) {
    *aWindow = 0;
    return Fail(e.what());
  }
}

HRESULT THostAddonManager::ReadAddonData(const TM2String* aKey, IStream* aStream) {
  if (!aKey || !aStream) return E_POINTER;
  try {
    // Without an open database there is no add-on data.
    THostDb* db = FApplication->HostDb();
    // S_FALSE, rather than a failure, tells the add-on there is simply nothing stored, both here
    // and when the key has no data.
    if (!db) return S_FALSE;
    std::vector<uint8_t> data;
    if (!db->ReadAddonData(HostShortString(*aKey), data)) return S_FALSE;
    uint32_t written = 0;
    // A short write counts as a failure too: the written count must equal the data's size.
    if (FAILED(aStream->Write(data.data(), static_cast<uint32_t>(data.size()), &written)) || written != data.size())
      return Fail("Данные расширения не удалось записать в поток");
    return S_OK;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

// Unlike reading, a missing database is a failure here, because the data would have nowhere to go.
HRESULT THostAddonManager::WriteAddonData(const TM2String* aKey, IStream* aStream) {
  if (!aKey || !aStream) return E_POINTER;
  try {
    THostDb* db = FApplication->HostDb();
    if (!db) return Fail("Нет открытой базы данных");
    std::vector<uint8_t> data;
    // The whole stream is read before the database is touched, so a failed read writes nothing.
    if (!ReadWholeOleStream(aStream, data)) return Fail("Данные расширения не удалось прочитать из потока");
    db->WriteAddonData(HostShortString(*aKey), data);
    return S_OK;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

// A null caption or message becomes empty text. Both are stored before the handler runs, so a
// handler that calls GetLastError sees them.
HRESULT THostAddonManager::ReportError(const TM2String* aCaption, const TM2String* aMessage) {
  try {
    FLastCaption = aCaption ? HostShortString(*aCaption) : std::string();
    FLastMessage = aMessage ? HostShortString(*aMessage) : std::string();
    if (FOnError) FOnError(FLastCaption, FLastMessage);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

// Each field has a capacity of 255 bytes, so a longer caption or message reaches the add-on cut to
// its first 255 ANSI bytes.
HRESULT THostAddonManager::GetLastError(TM2String* aCaption, TM2String* aMessage) {
  if (!aCaption || !aMessage) return E_POINTER;
  try {
    SetShort(aCaption->Length, aCaption->Text, 255, FLastCaption);
    SetShort(aMessage->Length, aMessage->Text, 255, FLastMessage);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}
