#include "shell/AddonModule.h"

#include <sys/stat.h>

#include <QApplication>
#include <QWidget>

#include "KorvanLib/Addon/M2AddonD.h"
#include "KorvanLib/Addon/ModuleResources.h"
#include "Libraries/QelLib/foundation/QelLib.FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "shell/ImportCommands.h"
#include "shell/wizard/ImportForms.h"

const TGUID CLSID_ParvekAddon = {0xC0EE6F5E, 0x298D, 0x4ED8, {0xAE, 0xFA, 0x32, 0x4D, 0x51, 0x68, 0xD1, 0x7E}};

namespace {

const char* const AddonName = "Импорт файлов Талмира";
constexpr int32_t AddonOptions = 50;

std::vector<TM2MacroAttrs>& Commands() {
  static std::vector<TM2MacroAttrs> commands = [] {
    TM2MacroAttrs command{};
    command.Command = 0;
    SetM2String(command.Name, "ADDONICON");
    SetM2String(command.Hint, "Импорт файлов Талмира");
    SetM2String(command.MenuPath, "&Сервис\\&Импорт\\Талмир...");
    command.MenuShortCut = 0;
    SetM2String(command.ToolbarName, "Импорт");
    SetM2String(command.ToolbarGroup, "Импорт");
    command.Bitmap = 0;
    return std::vector<TM2MacroAttrs>{command};
  }();
  return commands;
}

// Only a regular file counts: a folder, a pipe or a device at the path holds no file to read.
bool FileExists(const std::string& aFileName) {
  struct stat info;
  return ::stat(aFileName.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Widgets need the host's application object; without one nothing is shown.
bool HasWidgetApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

} // namespace

const std::vector<TM2MacroAttrs>& AddonCommands() { return Commands(); }

TAddonModule::TAddonModule() : TM2CustomAddon(CLSID_ParvekAddon, AddonName, AddonName, AddonOptions) {
  for (TM2MacroAttrs& command : Commands()) command.SetBitmap(LoadBitmapResource(M2StringToUtf8(command.Name)));
}

TAddonModule::~TAddonModule() { FreeImportForm(); }

void TAddonModule::FreeImportForm() {
  TImportForm* form = std::exchange(FImportForm, nullptr);
  // Once the host's application object is gone its widgets are gone too; nothing is left to delete. A
  // wizard in the middle of a run stops it and is freed once the run has ended.
  if (form && HasWidgetApplication()) form->Release();
}

std::string TAddonModule::GetConfigFileName() { return TImportForm::GetConfigFileName(); }

void TAddonModule::Initialize(IM2AddOnManager* AManager) {
  TM2CustomAddon::Initialize(AManager);
  FKorvan = Korvan();
  const intptr_t handle = FKorvan->MainWindow()->Handle();
  if (!HasWidgetApplication()) throw Exception("У программы нет пользовательского интерфейса для мастера импорта");
  FreeImportForm();
  // The wizard stays created whatever its binding does: a failed binding (no schema file beside the module
  // included) fails the connection, the command shows the wizard as the binding left it, and disconnecting
  // frees it.
  FImportForm = new TImportForm(TNonModalForm::WindowOfHandle(static_cast<uintptr_t>(handle)));
  FImportForm->Init(FKorvan.Get(), GetDatabaseCoordinateReference());
}

void TAddonModule::Uninitialize() {
  FreeImportForm();
  FKorvan = nullptr;
  TM2CustomAddon::Uninitialize();
}

TComPtr<IM2MacroAttrsList> TAddonModule::GetMacroList() {
  TM2MacroAttrsList list;
  list.Intf = TM2CustomAddon::GetMacroList();
  for (const TM2MacroAttrs& command : Commands()) list.Add(command);
  return list.Intf;
}

void TAddonModule::ExecuteMacro(int32_t ACommand, void*) {
  if (ACommand != 0) return;
  ReadyImportForm().ShowForm();
}

void TAddonModule::ExecuteCommand(int32_t aCommand, const char16_t* aParameters, IKorvanModuleProcessController* aController,
                                  IKorvanResponseWriter* aResponseWriter) {
  if (aCommand != 0 || !aParameters || !*aParameters) return;
  RunImportCommand(ReadyImportForm(), aParameters, aController, aResponseWriter);
}

TImportForm& TAddonModule::ReadyImportForm() {
  const std::string fileName = GetConfigFileName();
  if (!FileExists(fileName))
    throw Exception(Format("Ошибка. Не найден конфигурационный файл \"%s\"", {fileName}));
  if (!FImportForm) throw Exception("Модуль импорта не подключен к приложению");
  if (!FKorvan || !FKorvan->ActiveDb()) throw Exception("Нет открытой базы данных: импорт файлов Талмира невозможен");
  return *FImportForm;
}

void TAddonModule::Notify(int32_t, IM2ParamsList* AParams) {
  TM2ParamsList params;
  params.Intf = TComPtr<IM2ParamsList>(AParams);
}

bool TAddonModule::GetBitmap(IStream* aStm, TM2Bitmap aBitmap) {
  if (aBitmap == 0) return false;
  WriteBitmapToOleStream(aBitmap, aStm);
  return true;
}
