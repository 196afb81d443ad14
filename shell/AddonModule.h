#pragma once
// The module's add-on object: one command that opens the import wizard, which it creates when the host
// connects and frees when the host disconnects.

#include <vector>

#include "KorvanLib/Addon/M2AddonImp.h"

class TImportForm;

class TAddonModule : public TM2CustomAddon {
public:
  TAddonModule();
  ~TAddonModule() override;

  void Initialize(IM2AddOnManager* AManager) override;
  void Uninitialize() override;
  TComPtr<IM2MacroAttrsList> GetMacroList() override;
  // Command 0 shows the wizard when "Parvek.cfg" lies beside the module; other commands do nothing.
  void ExecuteMacro(int32_t ACommand, void* AParams) override;
  void Notify(int32_t AnAdvise, IM2ParamsList* AParams) override;
  // Command 0 with parameters runs the import they name without a window, after the checks of
  // ExecuteMacro (see RunImportCommand); without parameters, or any other command, does nothing.
  void ExecuteCommand(int32_t aCommand, const char16_t* aParameters, IKorvanModuleProcessController* aController,
                      IKorvanResponseWriter* aResponseWriter) override;
  bool GetBitmap(IStream* aStm, TM2Bitmap aBitmap) override;

  TImportForm* ImportForm() const { return FImportForm; }
  // The configuration file beside the module.
  static std::string GetConfigFileName();

private:
  void FreeImportForm();
  // The wizard, once the schema file lies beside the module and a database is open.
  TImportForm& ReadyImportForm();

  TRef<IKorvanApplication> FKorvan;
  TImportForm* FImportForm = nullptr;
};

// The add-on's class identifier.
extern const TGUID CLSID_ParvekAddon;
// The module's command table.
const std::vector<TM2MacroAttrs>& AddonCommands();
