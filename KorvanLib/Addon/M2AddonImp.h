#pragma once
// The add-on framework towards the host: the base add-on object TM2CustomAddon with its attributes,
// host interfaces, owned forms and add-on data; its COM class factory; the COM object TM2AddonProxy that
// forwards every host call to it, turning an exception into a report to the host and E_FAIL; the
// module's add-on list and the registration M2DllRegisterAddOn writes.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "KorvanLib/Addon/M2Addon.h"
#include "Libraries/CoordinateSystems/CoordinateSystems.h"
#include "platform/com/ComObj.h"
#include "platform/korvan/Korvan_TLB.h"

class TM2AddonFactory;

// A window owned by an add-on; DestroyForms deletes it.
class TM2AddonForm {
public:
  virtual ~TM2AddonForm() = default;
};

// Base of an add-on object. Not counted: made once at module start-up, destroyed by its factory at
// module unload (or directly, which detaches the factory).
class TM2CustomAddon : public TObject {
public:
  TM2CustomAddon(const TGUID& AClsID, std::string_view AName, std::string_view AHint, int32_t AnOptions);
  ~TM2CustomAddon() override;

  // Sets the interface to nil; False.
  virtual bool GetModuleInterface(REFIID anIID, IUnknown** aModuleInterface);
  virtual void GetAttrs(TM2AddOnAttrs& AnAttrs);
  // Takes the host interfaces from the manager, the error reporter first.
  virtual void Initialize(IM2AddOnManager* AManager);
  virtual void Uninitialize();
  // A new, empty macro list.
  virtual TComPtr<IM2MacroAttrsList> GetMacroList();
  virtual void ExecuteMacro(int32_t aCommand, void* AParams);
  virtual void Notify(int32_t AnAdvise, IM2ParamsList* AParams);
  // False: nothing written.
  virtual bool GetBitmap(IStream* aStm, TM2Bitmap aBitmap);
  virtual void ExecuteCommand(int32_t aCommand, const char16_t* aParameters, IKorvanModuleProcessController* aController,
                              IKorvanResponseWriter* aResponseWriter);

  void AddForm(TM2AddonForm* aForm);
  void RemoveForm(TM2AddonForm* aForm);
  TM2AddonForm* GetForm(int32_t anIndex) const;
  int32_t FormCount() const { return static_cast<int32_t>(FForms.size()); }
  // Deletes every form, the last first, and empties the list.
  void DestroyForms();

  bool TryLoadAddonData(std::string_view aKey, TStream& aStream);
  void LoadAddonData(std::string_view aKey, TStream& aStream, std::string_view anErrorMessage);
  void UpdateAddonData(std::string_view aKey, TStream& aStream);

  bool Connected() const { return FConnected; }
  const TM2AddOnAttrs& Attrs() const { return FAttrs; }
  // The hint as UTF-8 text.
  std::string Hint() const { return M2StringToUtf8(FAttrs.Hint); }
  TM2AddonFactory* Factory() const { return FFactory; }
  // The add-on manager as the host application; raises EIntfCastError when it offers none.
  TRef<IKorvanApplication> Korvan();
  TM2AddOnManager& AddonManager() { return FAddonManager; }
  TM2ServerModule& ServerModule() { return FServerModule; }
  TM2GISDatabase& GISDatabase() { return FGISDatabase; }
  TM2MapProject& MapProject() { return FMapProject; }
  TM2MapObjects& MapObjects() { return FMapObjects; }
  TM2MapView& MapView() { return FMapView; }
  TM2GeometryLib& GeometryLib() { return FGeometryLib; }
  TM2Preferences& Preferences() { return FPreferences; }
  // The coordinate reference of the open database's configuration, read anew on every call;
  // "<Локальная система координат>" without stored configuration or with one that does not parse.
  TCoordinateReferenceDef GetDatabaseCoordinateReference();
  TCoordinateReferenceDef DatabaseCoordinateReference() { return GetDatabaseCoordinateReference(); }

private:
  friend class TM2AddonFactory;

  TM2AddOnAttrs FAttrs;
  TM2AddonFactory* FFactory = nullptr;
  bool FConnected = false;
  std::vector<TM2AddonForm*> FForms;
  TM2AddOnManager FAddonManager;
  TM2ServerModule FServerModule;
  TM2GISDatabase FGISDatabase;
  TM2MapProject FMapProject;
  TM2MapObjects FMapObjects;
  TM2MapView FMapView;
  TM2GeometryLib FGeometryLib;
  TM2Preferences FPreferences;
};

// Class factory of one add-on object: multi-instance, no programmatic identifier, single-threaded; it
// destroys its add-on when it goes.
class TM2AddonFactory : public TComObjectFactory {
public:
  explicit TM2AddonFactory(TM2CustomAddon* anAddon);
  ~TM2AddonFactory() override;

  TM2CustomAddon* Addon() const { return FAddon; }
  // Writes or removes the class registration below HKEY_CLASSES_ROOT: the class key with the
  // description and the in-process server file (no programmatic identifier, no threading model).
  void UpdateRegistry(bool aRegister) override;

protected:
  TComObject* CreateComObject() override;

private:
  friend class TM2CustomAddon;
  TM2CustomAddon* FAddon;
};

// The COM object the host creates; every call goes to the factory's add-on object.
class TM2AddonProxy : public TComObject, public IM2AddOn, public IM2AddOnEx, public ISupportErrorInfo {
public:
  explicit TM2AddonProxy(TM2AddonFactory& aFactory) : FFactory(aFactory) {}

  HRESULT QueryInterface(REFIID anIID, void** anObject) override { return ObjQueryInterface(anIID, anObject); }
  uint32_t AddRef() override { return ObjAddRef(); }
  uint32_t Release() override { return ObjRelease(); }

  void Initialize() override;

  HRESULT GetAttrs(TM2AddOnAttrs* AnAttrs) override;
  HRESULT Initialize(IM2AddOnManager* AManager) override;
  HRESULT Uninitialize() override;
  HRESULT GetMacroList(IM2MacroAttrsList** AList) override;
  HRESULT ExecuteMacro(int32_t ACommand, void* AParams) override;
  HRESULT Notify(int32_t AnAdvise, IM2ParamsList* AParams) override;
  HRESULT GetBitmap(IStream* aStm, TM2Bitmap aBitmap) override;
  HRESULT ExecuteCommand(int32_t ACommand, const char16_t* aParameters, IKorvanModuleProcessController* aController,
                         IKorvanResponseWriter* aResponseWriter) override;
  HRESULT GetModuleInterface(REFIID anIID, IUnknown** aModuleInterface) override;
  // S_OK for an interface the proxy answers, S_FALSE for any other.
  HRESULT InterfaceSupportsErrorInfo(REFIID anIID) override;

  TM2CustomAddon* Addon() const { return FAddon; }

protected:
  void* GetInterface(REFIID anIID) override;

private:
  // Runs aBody; an exception is reported to the host under the add-on's hint and answers E_FAIL.
  template <class F> HRESULT Forward(F&& aBody) noexcept;

  TM2AddonFactory& FFactory;
  TM2CustomAddon* FAddon = nullptr;
};

// The add-on objects of the module in creation order.
const std::vector<TM2CustomAddon*>& M2AddonList();
// The add-on object made or connected last; nil when none.
TM2CustomAddon* M2CurrentAddon();
// The manager's 32-bit value while an add-on is connected, else 0.
int32_t M2HostValue();
// The host's main window while an add-on is connected (0 otherwise) and its title.
intptr_t M2ApplicationWindow();
const std::string& M2ApplicationTitle();
// How the title of a window is read (the user-interface layer installs it); without one the title stays
// empty.
void SetM2WindowTextReader(std::function<std::string(intptr_t aWindow)> aReader);
// Told the host's main window when an add-on connects and 0 when it disconnects, so that the user-interface
// layer makes it the owner of the module's windows.
void SetM2ApplicationWindowHook(std::function<void(intptr_t aWindow)> aHook);

// Writes the host's registration of every add-on of the module below HKEY_LOCAL_MACHINE: under
// "\Software\Drumo\GIS\AddOns" for a null or empty ID, else under "\Software\Drumo\GIS\AppliedAddOns"
// joined with the ID (ANSI text; a nested path is kept as it stands, one with a ".." part is refused).
// S_OK, or E_FAIL on any failure; keys written before it stay.
HRESULT M2RegisterAddOns(const char* ID, int32_t Active) noexcept;
