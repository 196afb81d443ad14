/*
 * Registers, loads and calls extension modules through a COM-style interface opened with dlopen.
 * LoadRegistered reads the active class ids from the registry and finds each module path under
 * CLSID. It then loads the module, creates the add-on through its class factory, optionally
 * initialises it with the manager, and caches its attributes and command list. Only add-ons that
 * get that far are kept. Execute needs an initialised add-on, and UninitializeAll, which the
 * destructor also runs, releases them in reverse order. Failures are sent to the report callback.
 */
#include "apps/korvan-host/AddonLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <exception>

#include "platform/com/OleStreams.h"
#include "platform/registry/Registry.h"

namespace {

const char* const HostCaption = "Korvan";

// The module of a file, loaded once and kept for the life of the process.
void* LoadModule(const std::string& aFileName, std::string& anError) {
  // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here rather than at
  // the first call. RTLD_NODELETE keeps the module mapped even after dlclose, and no handle is
  // closed in this file.
  void* handle = ::dlopen(aFileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* error = ::dlerror();
    anError = error ? error : "модуль не удалось загрузить";
  }
  return handle;
}

// The registration writes the module's absolute path: anything else would be looked for from the
// working folder or the library path, wherever the host happens to be started.
bool IsModulePath(const std::string& aFileName) {
  // Requires a leading '/' and an existing regular file; stat follows symbolic links.
  struct stat info {};
  return !aFileName.empty() && aFileName[0] == '/' && ::stat(aFileName.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Null when the module does not export the name.
template <class T> T Entry(void* aModule, const char* aName) {
  return reinterpret_cast<T>(::dlsym(aModule, aName));
}

// Eight hexadecimal digits; 255 becomes 0x000000ff.
std::string HResultText(HRESULT aResult) { return Format("0x%.8x", {static_cast<unsigned>(aResult)}); }

} // namespace

THostAddons::THostAddons(THostAddonManager* aManager, TReport aReport)
    : FManager(aManager), FReport(std::move(aReport)) {}

// Uninitialises the connected add-ons; their modules stay loaded.
THostAddons::~THostAddons() { UninitializeAll(); }

void THostAddons::Report(const std::string& aMessage) {
  if (FReport) FReport(HostCaption, aMessage);
}

// The module stays loaded even when registration fails. Both exports must exist before either is
// called. The add-on registration runs only after the server registration succeeds, with null and
// -1 as its arguments.
bool THostAddons::RegisterModule(const std::string& aFileName) {
  std::string error;
  void* module = LoadModule(aFileName, error);
  if (!module) {
    Report(Format("Модуль \"%s\" не удалось зарегистрировать: %s", {aFileName, error}));
    return false;
  }
  auto registerServer = Entry<TDllRegisterServer>(module, "DllRegisterServer");
  auto registerAddOn = Entry<TM2DllRegisterAddOn>(module, "M2DllRegisterAddOn");
  if (!registerServer || !registerAddOn) {
    Report(Format("Модуль \"%s\" не является модулем расширения", {aFileName}));
    return false;
  }
  HRESULT result = registerServer();
  if (SUCCEEDED(result)) result = registerAddOn(nullptr, -1);
  if (FAILED(result)) {
    Report(Format("Модуль \"%s\" не зарегистрировался (%s)", {aFileName, HResultText(result)}));
    return false;
  }
  return true;
}

// Collects class ids under the add-ons key first, then switches the same registry object to the
// classes root to resolve them. Keys whose "Active" value reads "0" are skipped. Ids already in
// FAddons are skipped too, so a second call loads only new add-ons, and aConnect applies only to
// those.
void THostAddons::LoadRegistered(bool aConnect) {
  // One registry for every look-up, so the file is read once.
  TRegistry registry(HKEY_LOCAL_MACHINE);
  std::vector<std::string> classIds;
  try {
    if (!registry.OpenKey(M2AddOnsKey, false)) return;
    for (const std::string& name : registry.GetKeyNames()) {
      if (registry.OpenKey(std::string(M2AddOnsKey) + "\\" + name, false) && registry.ReadString("Active") != "0")
        classIds.push_back(name);
    }
  } catch (const std::exception& e) {
    Report(Format("Не удалось прочитать расширения из реестра: %s", {e.what()}));
    return;
  }
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  for (const std::string& classId : classIds) {
    bool loaded = false;
    for (const auto& addon : FAddons) loaded = loaded || addon->ClassId == classId;
    if (!loaded) LoadAddon(registry, classId, aConnect);
  }
}

// The add-on lives in a local owner and is moved into FAddons only at the end, so every early
// return drops it. The steps run in order: parse the id, read the module path, check it, load it,
// get the factory, create the add-on, read its attributes, optionally initialise it, then read its
// commands.
void THostAddons::LoadAddon(TRegistry& aClasses, const std::string& aClassId, bool aConnect) {
  auto addon = std::make_unique<THostAddon>();
  addon->ClassId = aClassId;
  try {
    TGUID classId;
    if (!TryStringToGUID(aClassId, classId)) {
      Report(Format("Ключ расширения \"%s\" не является идентификатором класса", {aClassId}));
      return;
    }
    // The key name is rebuilt from the parsed GUID rather than taken from the registry text.
    if (aClasses.OpenKey("\\CLSID\\" + GUIDToString(classId) + "\\InprocServer32", false))
      addon->FileName = aClasses.ReadString("");
    if (addon->FileName.empty()) {
      Report(Format("У расширения %s нет зарегистрированного модуля", {aClassId}));
      return;
    }
    if (!IsModulePath(addon->FileName)) {
      Report(Format("Расширение %s не загружено: его модуль \"%s\" (%s) не является абсолютным путём к файлу",
                    {aClassId, addon->FileName, aClasses.CurrentPath()}));
      return;
    }
    std::string error;
    void* module = LoadModule(addon->FileName, error);
    if (!module) {
      Report(Format("Модуль расширения \"%s\" не удалось загрузить: %s", {addon->FileName, error}));
      return;
    }
    auto getClassObject = Entry<TDllGetClassObject>(module, "DllGetClassObject");
    if (!getClassObject) {
      Report(Format("В модуле \"%s\" нет DllGetClassObject", {addon->FileName}));
      return;
    }
    TComPtr<IClassFactory> factory;
    // Both the factory call and CreateInstance must succeed. result carries the failing call's
    // code into the report.
    HRESULT result = getClassObject(&classId, &IID_IClassFactory, reinterpret_cast<void**>(factory.Put()));
    if (SUCCEEDED(result) && factory)
      result = factory->CreateInstance(nullptr, IID_IM2AddOn, reinterpret_cast<void**>(addon->AddOn.Put()));
    if (FAILED(result) || !addon->AddOn) {
      Report(Format("Расширение %s из \"%s\" не удалось создать (%s)", {aClassId, addon->FileName, HResultText(result)}));
      return;
    }
    if (FAILED(result = addon->AddOn->GetAttrs(&addon->Attrs))) {
      Report(Format("Расширение %s не выдало своих атрибутов (%s)", {aClassId, HResultText(result)}));
      return;
    }
    // When Initialize fails, Uninitialize is still called and the add-on is dropped. Initialized
    // is set only on success, and both Execute and UninitializeAll check it.
    if (aConnect) {
      if (FAILED(result = addon->AddOn->Initialize(FManager.Get()))) {
        Report(Format("Расширение \"%s\" не удалось подключить (%s)", {HostShortString(addon->Attrs.Name), HResultText(result)}));
        addon->AddOn->Uninitialize();
        return;
      }
      addon->Initialized = true;
    }
    // A failure while reading commands is only reported. The add-on is kept with the commands read
    // so far, and the loop stops at the first GetItem that fails.
    TComPtr<IM2MacroAttrsList> list;
    int32_t count = 0;
    result = addon->AddOn->GetMacroList(list.Put());
    if (SUCCEEDED(result) && list) result = list->GetCount(&count);
    for (int32_t i = 0; SUCCEEDED(result) && i < count; ++i) {
      TM2MacroAttrs macro{};
      result = list->GetItem(i, &macro);
      if (SUCCEEDED(result)) addon->Macros.push_back(macro);
    }
    if (FAILED(result))
      Report(Format("Команды расширения \"%s\" не удалось прочитать (%s)", {HostShortString(addon->Attrs.Name), HResultText(result)}));
  } catch (const std::exception& e) {
    Report(Format("Расширение %s не удалось загрузить: %s", {aClassId, e.what()}));
    return;
  }
  FAddons.push_back(std::move(addon));
}

// E_UNEXPECTED when the add-on was created but never connected.
HRESULT THostAddons::Execute(THostAddon& anAddon, int32_t aCommand) {
  if (!anAddon.AddOn || !anAddon.Initialized) return E_UNEXPECTED;
  return anAddon.AddOn->ExecuteMacro(aCommand, nullptr);
}

// The add-on writes a 4-byte little-endian length followed by the image into a memory stream. The
// image is returned only when that length equals the remaining size exactly; bytes 03 00 00 00
// must be followed by three bytes. Only S_OK from GetBitmap counts as success. anImage is cleared
// first, so it is empty after any failure.
bool THostAddons::Bitmap(THostAddon& anAddon, TM2Bitmap aBitmap, std::vector<uint8_t>& anImage) {
  anImage.clear();
  if (!anAddon.AddOn) return false;
  TComPtr<IStream> stream;
  if (FAILED(CreateOleMemoryStream(stream.Put()))) return false;
  if (anAddon.AddOn->GetBitmap(stream.Get(), aBitmap) != S_OK) return false;
  std::vector<uint8_t> bytes;
  if (!ReadWholeOleStream(stream.Get(), bytes) || bytes.size() < 4) return false;
  const uint32_t size = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  if (size != bytes.size() - 4) return false;
  anImage.assign(bytes.begin() + 4, bytes.end());
  return true;
}

// Takes add-ons from the back, so they are uninitialised in reverse load order. FAddons ends
// empty, and the modules stay loaded.
void THostAddons::UninitializeAll() {
  while (!FAddons.empty()) {
    std::unique_ptr<THostAddon> addon = std::move(FAddons.back());
    FAddons.pop_back();
    if (addon->Initialized && addon->AddOn) addon->AddOn->Uninitialize();
  }
}
