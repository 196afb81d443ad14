// The shared module the host loads: creates the add-on object at load and exports the entry points of
// an in-process server and of the add-on registration. Nothing else is visible outside.

#include <QCoreApplication>
#include <QWidget>

#include "KorvanLib/Addon/M2AddonImp.h"
#include "KorvanLib/Addon/ModuleResources.h"
#include "platform/registry/Registry.h"
#include "shell/AddonModule.h"
#include "Libraries/Controls/FormUtils.h"

// Generated from the files of resources/.
void RegisterParvekResources();

#define PARVEK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct TModuleStart {
  TModuleStart() {
    try {
      RegisterParvekResources();
      SetM2WindowTextReader([](intptr_t aWindow) {
        if (!QCoreApplication::instance() || !aWindow) return std::string();
        QWidget* window = QWidget::find(static_cast<WId>(aWindow));
        return window ? window->windowTitle().toStdString() : std::string();
      });
      SetM2ApplicationWindowHook([](intptr_t aWindow) {
        SetApplicationWindow(QCoreApplication::instance() ? TNonModalForm::WindowOfHandle(static_cast<uintptr_t>(aWindow))
                                                          : nullptr);
      });
      new TAddonModule();
    } catch (...) {
      // A module without its add-on offers no class; the host reports that it cannot load it.
    }
  }
} ModuleStart;

// The registry file is written once for all the keys and values of one call.
template <class TBody> HRESULT InRegistryUpdate(TBody&& aBody) noexcept {
  try {
    TRegistryUpdate update;
    const HRESULT result = aBody();
    update.Commit();
    return result;
  } catch (...) {
    return E_FAIL;
  }
}

} // namespace

PARVEK_EXPORT HRESULT DllGetClassObject(const TGUID* aClassID, const TGUID* anIID, void** anObject) {
  if (!aClassID || !anIID || !anObject) return E_POINTER;
  return ComServer().GetClassObject(*aClassID, *anIID, anObject);
}

PARVEK_EXPORT HRESULT DllCanUnloadNow() { return ComServer().CanUnloadNow(); }

PARVEK_EXPORT HRESULT DllRegisterServer() {
  return InRegistryUpdate([] { return ComServer().UpdateRegistry(true); });
}

PARVEK_EXPORT HRESULT DllUnregisterServer() {
  return InRegistryUpdate([] { return ComServer().UpdateRegistry(false); });
}

PARVEK_EXPORT HRESULT M2DllRegisterAddOn(const char* ID, int32_t Active) {
  return InRegistryUpdate([&] { return M2RegisterAddOns(ID, Active); });
}
