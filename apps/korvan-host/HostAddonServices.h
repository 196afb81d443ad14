#pragma once
// The add-on SDK services of the stand-in host: the add-on manager that an add-on receives on
// Initialize. It is the manager, the database with add-on data and the error reporter itself, yields the
// host application on request, and hands out small objects for the interfaces add-ons only hold.

#include <functional>
#include <string>

#include "platform/com/ComObj.h"
#include "platform/host/HostApplication.h"
#include "platform/korvan/M2SDK.h"

class THostAddonManager : public TComObject, public IM2AddOnManager, public IM2GISDatabase, public IM2ErrorReporter {
public:
  // Called for every error an add-on reports: caption and message as UTF-8.
  using TErrorEvent = std::function<void(const std::string& aCaption, const std::string& aMessage)>;

  explicit THostAddonManager(TRef<THostApplication> anApplication) : FApplication(std::move(anApplication)) {}

  HRESULT QueryInterface(REFIID anIID, void** anObject) override;
  uint32_t AddRef() override { return ObjAddRef(); }
  uint32_t Release() override { return ObjRelease(); }

  // IM2AddOnManager
  HRESULT GetValue(int32_t* aValue) override;
  HRESULT GetMainWindow(intptr_t* aWindow) override;
  // IM2GISDatabase
  HRESULT ReadAddonData(const TM2String* aKey, IStream* aStream) override;
  HRESULT WriteAddonData(const TM2String* aKey, IStream* aStream) override;
  // IM2ErrorReporter
  HRESULT ReportError(const TM2String* aCaption, const TM2String* aMessage) override;
  HRESULT GetLastError(TM2String* aCaption, TM2String* aMessage) override;

  void SetOnError(TErrorEvent anEvent) { FOnError = std::move(anEvent); }
  THostApplication& Application() { return *FApplication; }

protected:
  void* GetInterface(REFIID anIID) override;

private:
  // Keeps the failure as the last error and answers E_FAIL.
  HRESULT Fail(const std::string& aMessage);

  TRef<THostApplication> FApplication;
  TErrorEvent FOnError;
  std::string FLastCaption;
  std::string FLastMessage;
};

// The UTF-8 text of a short string of the SDK.
template <int N> std::string HostShortString(const TM2ShortString<N>& aValue);
std::string HostShortString(uint8_t aLength, const char* aText, int aCapacity);
template <int N> std::string HostShortString(const TM2ShortString<N>& aValue) {
  return HostShortString(aValue.Length, aValue.Text, N);
}
