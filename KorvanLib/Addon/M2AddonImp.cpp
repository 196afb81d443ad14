/*
 * Connects the module's add-on objects to the host through COM. Each TM2CustomAddon enters a
 * module-wide list when built and creates its TM2AddonFactory; the factory makes a TM2AddonProxy
 * per host request, and the proxy forwards each interface call to the add-on through Forward,
 * which turns exceptions into host reports. Initialize takes the host interfaces and fills the
 * shared window, title and host value; Uninitialize empties them again. The factory and the add-on
 * point at each other, and whichever is destroyed first clears the other's pointer so neither is
 * deleted twice.
 */
#include "KorvanLib/Addon/M2AddonImp.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

#include "KorvanLib/Addon/M2AddonD.h"
#include "Libraries/CoordinateSystems/GisDatabaseConfigurations.h"
#include "platform/registry/Registry.h"
#include "platform/text/CodePages.h"

namespace {

// Function-local statics are built on first use, so add-ons constructed during module start-up
// find the list ready whatever order other units initialise in.
std::vector<TM2CustomAddon*>& AddonList() {
  static std::vector<TM2CustomAddon*> list;
  return list;
}

TM2CustomAddon* GCurrentAddon = nullptr;
int32_t GHostValue = 0;
intptr_t GApplicationWindow = 0;

std::string& ApplicationTitle() {
  static std::string title;
  return title;
}

std::function<std::string(intptr_t)>& WindowTextReader() {
  static std::function<std::string(intptr_t)> reader;
  return reader;
}

std::function<void(intptr_t)>& ApplicationWindowHook() {
  static std::function<void(intptr_t)> hook;
  return hook;
}

// The hook is told every change, including 0 on disconnect.
void SetApplicationWindow(intptr_t aWindow) {
  GApplicationWindow = aWindow;
  if (ApplicationWindowHook()) ApplicationWindowHook()(aWindow);
}

// The interface of the manager, raising the interface-cast error when it offers none.
template <class I> TComPtr<I> Cast(IM2AddOnManager* AManager, REFIID anIID) {
  // The query result is checked so a missing interface becomes EIntfCastError rather than an empty
  // wrapper.
  TComPtr<I> result = TComPtr<I>::Query(AManager, anIID);
  if (!result) throw EIntfCastError("Interface not supported");
  return result;
}

const char* const LocalCoordinateSystem = "<Локальная система координат>";
const char* const ConfigurationKey = "Korvan.Database\\Configuration";

} // namespace

const std::vector<TM2CustomAddon*>& M2AddonList() { return AddonList(); }
TM2CustomAddon* M2CurrentAddon() { return GCurrentAddon; }
int32_t M2HostValue() { return GHostValue; }
intptr_t M2ApplicationWindow() { return GApplicationWindow; }
const std::string& M2ApplicationTitle() { return ApplicationTitle(); }
void SetM2WindowTextReader(std::function<std::string(intptr_t)> aReader) { WindowTextReader() = std::move(aReader); }
void SetM2ApplicationWindowHook(std::function<void(intptr_t)> aHook) { ApplicationWindowHook() = std::move(aHook); }

// ---- add-on object ----

TM2CustomAddon::TM2CustomAddon(const TGUID& AClsID, std::string_view AName, std::string_view AHint, int32_t AnOptions) {
  std::memset(static_cast<void*>(&FAttrs), 0, sizeof FAttrs);
  std::memcpy(reinterpret_cast<char*>(&FAttrs) + offsetof(TM2AddOnAttrs, ClsID), &AClsID, sizeof AClsID);
  SetM2String(FAttrs.Name, AName);
  SetM2String(FAttrs.Hint, AHint);
  FAttrs.Options = AnOptions;
  FAttrs.SDKVersion = M2SDKVersion;
  // Listed and made current before the factory exists; if the factory's construction throws, both
  // steps are undone before rethrowing, so the list never holds a half-built add-on.
  AddonList().push_back(this);
  GCurrentAddon = this;
  try {
    FFactory = new TM2AddonFactory(this);
  } catch (...) {
    AddonList().pop_back();
    GCurrentAddon = nullptr;
    throw;
  }
}

TM2CustomAddon::~TM2CustomAddon() {
  // Detaches the factory first so its destructor will not delete this object a second time.
  if (FFactory) FFactory->FAddon = nullptr;
  // Exceptions from form destructors are swallowed because a destructor must not throw.
  try {
    DestroyForms();
  } catch (...) {
  }
  if (GCurrentAddon == this) GCurrentAddon = nullptr;
  auto& list = AddonList();
  // Removes every entry for this object, so no stale pointer stays in the list.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool TM2CustomAddon::GetModuleInterface(REFIID, IUnknown** aModuleInterface) {
  if (aModuleInterface) *aModuleInterface = nullptr;
  return false;
}

void TM2CustomAddon::GetAttrs(TM2AddOnAttrs& AnAttrs) { std::memcpy(&AnAttrs, &FAttrs, sizeof FAttrs); }

void TM2CustomAddon::Initialize(IM2AddOnManager* AManager) {
  // The error reporter is set before the other interfaces, so a failed cast after it can already
  // be reported to the host by Forward.
  SetM2ErrorReporter(Cast<IM2ErrorReporter>(AManager, IID_IM2ErrorReporter).Get());
  FAddonManager.Intf = Cast<IM2AddOnManager>(AManager, IID_IM2AddOnManager);
  // The server module is optional: a plain query leaves the wrapper empty instead of raising.
  FServerModule.Intf = TComPtr<IM2ServerModule>::Query(AManager, IID_IM2ServerModule);
  FGISDatabase.Intf = Cast<IM2GISDatabase>(AManager, IID_IM2GISDatabase);
  FMapProject.Intf = Cast<IM2MapProject>(AManager, IID_IM2MapProject);
  FMapObjects.Intf = Cast<IM2MapObjects>(AManager, IID_IM2MapObjects);
  FMapView.Intf = Cast<IM2MapView>(AManager, IID_IM2MapView);
  FGeometryLib.Intf = Cast<IM2GeometryLib>(AManager, IID_IM2GeometryLib);
  FPreferences.Intf = Cast<IM2Preferences>(AManager, IID_IM2Preferences);
  SetApplicationWindow(FAddonManager.GetMainWindow());
  std::string title;
  // Without a reader installed the title stays empty; with one it is cut to 1024 characters.
  if (WindowTextReader()) title = std::string(Utf8Left(WindowTextReader()(GApplicationWindow), 1024));
  ApplicationTitle() = title;
  GHostValue = FAddonManager.Value();
  FConnected = true;
  GCurrentAddon = this;
}

void TM2CustomAddon::Uninitialize() {
  // Forms go first, while the host interfaces they may use are still held; the error reporter is
  // dropped last.
  DestroyForms();
  FConnected = false;
  GHostValue = 0;
  SetApplicationWindow(0);
  ApplicationTitle().clear();
  FAddonManager.Clear();
  FServerModule.Clear();
  FGISDatabase.Clear();
  FMapProject.Clear();
  FMapObjects.Clear();
  FMapView.Clear();
  FGeometryLib.Clear();
  FPreferences.Clear();
  SetM2ErrorReporter(nullptr);
}

TComPtr<IM2MacroAttrsList> TM2CustomAddon::GetMacroList() {
  return TComPtr<IM2MacroAttrsList>(new IM2MacroAttrsListImp());
}

void TM2CustomAddon::ExecuteMacro(int32_t, void*) {}
void TM2CustomAddon::Notify(int32_t, IM2ParamsList*) {}
bool TM2CustomAddon::GetBitmap(IStream*, TM2Bitmap) { return false; }
void TM2CustomAddon::ExecuteCommand(int32_t, const char16_t*, IKorvanModuleProcessController*, IKorvanResponseWriter*) {}

void TM2CustomAddon::AddForm(TM2AddonForm* aForm) { FForms.push_back(aForm); }

void TM2CustomAddon::RemoveForm(TM2AddonForm* aForm) {
  auto it = std::find(FForms.begin(), FForms.end(), aForm);
  if (it != FForms.end()) FForms.erase(it);
}

TM2AddonForm* TM2CustomAddon::GetForm(int32_t anIndex) const {
  if (anIndex < 0 || anIndex >= FormCount()) throw EListError(Format("List index out of bounds (%d)", {anIndex}));
  return FForms[static_cast<size_t>(anIndex)];
}

void TM2CustomAddon::DestroyForms() {
  // Each form is popped before it is deleted, so a form destructor that calls RemoveForm finds
  // nothing left to remove.
  while (!FForms.empty()) {
    TM2AddonForm* form = FForms.back();
    FForms.pop_back();
    delete form;
  }
}

TRef<IKorvanApplication> TM2CustomAddon::Korvan() {
  void* result = nullptr;
  // The reference QueryInterface adds is handed to the result through Adopt rather than adding
  // another.
  if (!FAddonManager.Assigned() || FAILED(FAddonManager.Intf->QueryInterface(IID_IKorvanApplication, &result)) || !result)
    throw EIntfCastError("Interface not supported");
  return TRef<IKorvanApplication>::Adopt(static_cast<IKorvanApplication*>(result));
}

namespace {
// Data calls before Initialize or after Uninitialize fail here with EIntfCastError because the
// database wrapper is empty.
TM2GISDatabase& ConnectedDatabase(TM2GISDatabase& aDatabase) {
  if (!aDatabase.Assigned()) throw EIntfCastError("Interface not supported");
  return aDatabase;
}
} // namespace

bool TM2CustomAddon::TryLoadAddonData(std::string_view aKey, TStream& aStream) {
  return ConnectedDatabase(FGISDatabase).TryLoadAddonData(aKey, aStream);
}

void TM2CustomAddon::LoadAddonData(std::string_view aKey, TStream& aStream, std::string_view anErrorMessage) {
  ConnectedDatabase(FGISDatabase).LoadAddonData(aKey, aStream, anErrorMessage);
}

void TM2CustomAddon::UpdateAddonData(std::string_view aKey, TStream& aStream) {
  ConnectedDatabase(FGISDatabase).UpdateAddonData(aKey, aStream);
}

TCoordinateReferenceDef TM2CustomAddon::GetDatabaseCoordinateReference() {
  TMemoryStream stream;
  // An absent key and a failed TryLoad both fall through to the local coordinate system.
  if (TryLoadAddonData(ConfigurationKey, stream)) {
    TGisDatabaseConfiguration configuration;
    const TFunctionResult result =
        configuration.TryLoad(std::span<const uint8_t>(stream.Memory(), static_cast<size_t>(stream.Size())), true);
    if (result.Success()) return configuration.CoordinateReferenceDef();
  }
  return CoordinateReferenceDefFromCaption(LocalCoordinateSystem);
}

// ---- factory ----

TM2AddonFactory::TM2AddonFactory(TM2CustomAddon* anAddon)
    : TComObjectFactory(::ComServer(), anAddon->Attrs().ClassID(), "", anAddon->Hint(), ciMultiInstance, tmSingle),
      FAddon(anAddon) {}

TM2AddonFactory::~TM2AddonFactory() {
  // Clears the add-on's back pointer before deleting it, so the add-on's destructor does not touch
  // this factory.
  if (TM2CustomAddon* addon = std::exchange(FAddon, nullptr)) {
    addon->FFactory = nullptr;
    delete addon;
  }
}

// Every request gets a new proxy; the proxy picks up the add-on in its Initialize.
TComObject* TM2AddonFactory::CreateComObject() { return new TM2AddonProxy(*this); }

void TM2AddonFactory::UpdateRegistry(bool aRegister) {
  TRegistry registry(HKEY_CLASSES_ROOT);
  const std::string key = "CLSID\\" + GUIDToString(ClassID());
  if (aRegister) {
    // The class key's default value holds the description; the InprocServer32 subkey's default
    // value holds the module file.
    registry.WriteKeyValue(key, "", Description());
    registry.WriteKeyValue(key + "\\InprocServer32", "", Server().ServerFileName());
  } else {
    registry.DeleteKey(key);
  }
}

// ---- proxy ----

void TM2AddonProxy::Initialize() { FAddon = FFactory.Addon(); }

void* TM2AddonProxy::GetInterface(REFIID anIID) {
  if (anIID == IID_IUnknown || anIID == IID_IM2AddOn) return static_cast<IM2AddOn*>(this);
  if (anIID == IID_IM2AddOnEx) return static_cast<IM2AddOnEx*>(this);
  if (anIID == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
  return nullptr;
}

HRESULT TM2AddonProxy::InterfaceSupportsErrorInfo(REFIID anIID) {
  return GetInterface(anIID) ? S_OK : S_FALSE;
}

template <class F> HRESULT TM2AddonProxy::Forward(F&& aBody) noexcept {
  std::string message;
  try {
    // A proxy whose factory had no add-on when it was initialised fails every call with this
    // message.
    if (!FAddon) throw Exception("Объект расширения больше не существует");
    return aBody();
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "Неизвестная ошибка";
  }
  try {
    // The message is cut to 255 characters, the most a host string holds; the second try catches
    // failures while reporting, keeping the noexcept promise.
    return ReportErrorToHost(Utf8Left(message, 255), FAddon ? FAddon->Hint() : std::string());
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TM2AddonProxy::GetAttrs(TM2AddOnAttrs* AnAttrs) {
  // A null out-pointer is rejected before Forward, so it yields E_POINTER without a host report.
  if (!AnAttrs) return E_POINTER;
  return Forward([&] {
    FAddon->GetAttrs(*AnAttrs);
    return S_OK;
  });
}

HRESULT TM2AddonProxy::Initialize(IM2AddOnManager* AManager) {
  return Forward([&] {
    FAddon->Initialize(AManager);
    return S_OK;
  });
}

HRESULT TM2AddonProxy::Uninitialize() {
  return Forward([&] {
    FAddon->Uninitialize();
    return S_OK;
  });
}

HRESULT TM2AddonProxy::GetMacroList(IM2MacroAttrsList** AList) {
  if (!AList) return E_POINTER;
  *AList = nullptr;
  return Forward([&] {
    TComPtr<IM2MacroAttrsList> list = FAddon->GetMacroList();
    *AList = list.Detach();
    return S_OK;
  });
}

HRESULT TM2AddonProxy::ExecuteMacro(int32_t ACommand, void* AParams) {
  return Forward([&] {
    FAddon->ExecuteMacro(ACommand, AParams);
    return S_OK;
  });
}

HRESULT TM2AddonProxy::Notify(int32_t AnAdvise, IM2ParamsList* AParams) {
  return Forward([&] {
    FAddon->Notify(AnAdvise, AParams);
    return S_OK;
  });
}

HRESULT TM2AddonProxy::GetBitmap(IStream* aStm, TM2Bitmap aBitmap) {
  return Forward([&] { return FAddon->GetBitmap(aStm, aBitmap) ? S_OK : S_FALSE; });
}

HRESULT TM2AddonProxy::ExecuteCommand(int32_t ACommand, const char16_t* aParameters,
                                      IKorvanModuleProcessController* aController, IKorvanResponseWriter* aResponseWriter) {
  return Forward([&] {
    FAddon->ExecuteCommand(ACommand, aParameters, aController, aResponseWriter);
    return S_OK;
  });
}

HRESULT TM2AddonProxy::GetModuleInterface(REFIID anIID, IUnknown** aModuleInterface) {
  if (!aModuleInterface) return E_POINTER;
  *aModuleInterface = nullptr;
  return Forward([&] {
    // Success needs both a true result and a non-null interface; an interface set alongside a
    // false result is released so no reference leaks, and the host gets E_NOINTERFACE.
    if (FAddon->GetModuleInterface(anIID, aModuleInterface) && *aModuleInterface) return S_OK;
    if (IUnknown* stray = std::exchange(*aModuleInterface, nullptr)) stray->Release();
    return E_NOINTERFACE;
  });
}

// ---- registration ----

namespace {

bool IsKeyDelimiter(char aChar) {
  return aChar == '\\' || aChar == '/';
}

// aKey and aPart with exactly one delimiter between them: '\' is put in when neither has one there, and
// one of the two is dropped when both do.
std::string JoinKey(std::string aKey, std::string_view aPart) {
  if (aPart.empty()) return aKey;
  const bool ends = !aKey.empty() && IsKeyDelimiter(aKey.back());
  const bool begins = IsKeyDelimiter(aPart.front());
  if (!ends && !begins)
    aKey += '\\';
  else if (ends && begins)
    aKey.pop_back();
  aKey += aPart;
  return aKey;
}

// Whether a part of the key path is "..", which would lead out of the add-ons' key.
bool LeavesKey(std::string_view aPath) {
  size_t start = 0;
  // Splits on backslashes; letting start equal the size tests the last part too, e.g. x\.. yields
  // parts x and .. and returns true.
  while (start <= aPath.size()) {
    size_t end = aPath.find('\\', start);
    if (end == std::string_view::npos) end = aPath.size();
    if (aPath.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

} // namespace

HRESULT M2RegisterAddOns(const char* ID, int32_t Active) noexcept {
  try {
    std::string base = M2AddOnsKey;
    if (ID && *ID) {
      const std::string id = AnsiToUtf8(ID);
      // An ID with a .. part is refused before anything is written.
      if (LeavesKey(id)) return E_FAIL;
      base = JoinKey(M2AppliedAddOnsKey, id);
    }
    // Iterates a copy of the list, so add-ons created or destroyed during registration cannot
    // invalidate the loop.
    for (TM2CustomAddon* addon : std::vector<TM2CustomAddon*>(AddonList())) {
      TM2AddOnAttrs attrs;
      addon->GetAttrs(attrs);
      TRegistry registry(HKEY_LOCAL_MACHINE);
      // Each add-on gets a key of base joined with its class ID text, created when absent, holding
      // its hint as default value and Active as 1 or 0.
      if (!registry.OpenKey(JoinKey(base, attrs.ClsIDToString()), true))
        throw Exception("Ошибка при регистрации расширения");
      registry.WriteString("", M2StringToUtf8(attrs.Hint));
      registry.WriteString("Active", Active != 0 ? "1" : "0");
    }
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}
