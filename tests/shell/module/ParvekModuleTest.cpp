/*
 * Loads the built add-on module through the host's add-on loader and registry, then checks what
 * the module exports, the attribute and command records it gives, how each method answers and
 * fails, and when it may be unloaded. SetUp builds a host add-on manager whose error callback
 * collects the add-on's messages in Reports, and a THostAddons over it whose callback collects the
 * loader's own messages in HostReports. Tests register the module, load it, and then call its
 * COM-style methods. Most tests call WriteConfig first, because the command looks for that file
 * beside the module. ImportForm finds the wizard window among Qt's top-level widgets so tests can
 * check whether it exists and is visible.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "apps/korvan-host/AddonLoader.h"
#include "Libraries/CoordinateSystems/GisDatabaseConfigurations.h"
#include "platform/com/OleStreams.h"
#include "platform/registry/Registry.h"
#include "platform/text/CodePages.h"
#include "tests/shell/module/ModuleFixture.h"

namespace {

// The names of the symbols a shared object defines and exports (its dynamic symbol table).
std::set<std::string> ExportedSymbols(const std::string& aFileName) {
  // Reads the whole file into memory. A missing or unreadable file gives an empty image, which the
  // size check below turns into an empty set.
  std::ifstream in(aFileName, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  // An image too short for the ELF header yields no names.
  if (image.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  // Only 64-bit ELF images are read; anything else, including 32-bit ELF, yields an empty set.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return names;
  // Copies the header of section anIndex out of the section table at e_shoff, stepping by
  // e_shentsize per entry.
  auto section = [&](size_t anIndex) {
    Elf64_Shdr result;
    std::memcpy(&result, image.data() + header.e_shoff + anIndex * header.e_shentsize, sizeof result);
    return result;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr symbols = section(i);
    if (symbols.sh_type != SHT_DYNSYM) continue;
    // The sh_link of a dynamic symbol table names its string table, and each st_name is an offset
    // into that table.
    const Elf64_Shdr strings = section(symbols.sh_link);
    // Steps over whole entries only. Entry 0, the null symbol, has SHN_UNDEF and so is skipped
    // below.
    for (size_t offset = 0; offset + sizeof(Elf64_Sym) <= symbols.sh_size; offset += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, image.data() + symbols.sh_offset + offset, sizeof symbol);
      const int binding = ELF64_ST_BIND(symbol.st_info);
      // Undefined symbols are imports and local ones are not visible to other objects; only
      // defined global, weak and GNU-unique symbols count as exported.
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE))
        continue;
      // Names in the string table end with a NUL, so the std::string is built up to that byte.
      names.insert(image.data() + strings.sh_offset + symbol.st_name);
    }
  }
  return names;
}

// Attribute and command strings are compared in the host's ANSI code page, so UTF-8 literals are
// converted first.
std::string Ansi(const char* aText) { return Utf8ToAnsi(aText); }

// A short string of capacity aCapacity as its bytes: length, text, zeros.
std::string ShortBytes(const std::string& anAnsi, size_t aCapacity) {
  // The first byte holds the length. Example: "ab" with capacity 4 gives \x02 a b \0 \0, five
  // bytes in all.
  std::string result(1, static_cast<char>(anAnsi.size()));
  result += anAnsi;
  result.resize(aCapacity + 1, '\0');
  return result;
}

// Least significant byte first. Example: 260 = 0x104 gives the bytes 04 01 00 00.
std::string Le32(uint32_t aValue) {
  return std::string{char(aValue), char(aValue >> 8), char(aValue >> 16), char(aValue >> 24)};
}

// Returns null once the wizard has been freed, which is how tests see that Uninitialize destroyed
// it.
QWidget* ImportForm() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "ImportForm") return widget;
  return nullptr;
}

class ParvekModuleTest : public ModuleFixture {
protected:
  void SetUp() override {
    // The fixture's Host, whose App the manager is built on, must exist before the manager is
    // made.
    ModuleFixture::SetUp();
    Manager = TComPtr<THostAddonManager>(new THostAddonManager(Host.App));
    Manager->SetOnError([this](const std::string& aCaption, const std::string& aMessage) {
      Reports.push_back(aCaption + " | " + aMessage);
    });
    // THostAddons receives the manager's raw pointer, so it must not outlive Manager.
    Addons = std::make_unique<THostAddons>(Manager.Get(), [this](const std::string& aCaption, const std::string& aMessage) {
      HostReports.push_back(aCaption + " | " + aMessage);
    });
  }
  void TearDown() override {
    // Released in reverse order of creation: the add-ons first, because they hold the manager's
    // raw pointer, then the manager, then the fixture's host.
    Addons.reset();
    Manager.Reset();
    ModuleFixture::TearDown();
  }

  // Registers the module and loads the add-ons of the registry.
  THostAddon& Load() {
    // EXPECT rather than ASSERT, since this function returns a reference. If nothing loaded, at(0)
    // throws, and the throw ends the test instead of letting it read past the list.
    EXPECT_TRUE(Addons->RegisterModule(ModuleFile()));
    Addons->LoadRegistered();
    EXPECT_EQ(Addons->Addons().size(), 1u);
    return *Addons->Addons().at(0);
  }

  TComPtr<THostAddonManager> Manager;
  std::unique_ptr<THostAddons> Addons;
  // Messages from the manager's error callback, each as "caption | message".
  std::vector<std::string> Reports;
  // Messages from the loader's own callback, such as the modules it could not load.
  std::vector<std::string> HostReports;
};

TEST_F(ParvekModuleTest, ExportsExactlyTheEntryPoints) {
  EXPECT_EQ(ExportedSymbols(ModuleFile()), (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject",
                                                                   "DllRegisterServer", "DllUnregisterServer",
                                                                   "M2DllRegisterAddOn"}));
}

TEST_F(ParvekModuleTest, LoadsThroughTheRegistryWithItsAttributesAndCommand) {
  WriteConfig();
  THostAddon& addon = Load();
  // The streamed front() is evaluated only when the check fails, and then the vector is not empty.
  EXPECT_TRUE(HostReports.empty()) << HostReports.front();
  TRegistry registry(HKEY_CLASSES_ROOT);
  // Registration writes the module's canonical path as the default value of its class's
  // InprocServer32 key.
  ASSERT_TRUE(registry.OpenKey("CLSID\\{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}\\InprocServer32", false));
  EXPECT_EQ(registry.ReadString(""), std::filesystem::canonical(ModuleFile()).string());

  const std::string name = Ansi("Импорт файлов Талмира");
  // The expected record is 16 bytes, then the name in short strings of capacity 31 and 63, then
  // two 32-bit values: 16 + 32 + 64 + 4 + 4 = 120 bytes.
  const std::string attrs = std::string("\x5E\x6F\xEE\xC0\x8D\x29\xD8\x4E\xAE\xFA\x32\x4D\x51\x68\xD1\x7E", 16) +
                            ShortBytes(name, 31) + ShortBytes(name, 63) + Le32(50) + Le32(260);
  ASSERT_EQ(attrs.size(), sizeof(TM2AddOnAttrs));
  // The comparison is of raw bytes, so the zero fill of every short string must match too.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&addon.Attrs), sizeof addon.Attrs), attrs);

  ASSERT_EQ(addon.Macros.size(), 1u);
  const TM2MacroAttrs& macro = addon.Macros[0];
  // The bitmap id is not fixed; it is read here and written back into the last four bytes of the
  // expected command.
  ASSERT_NE(macro.Bitmap, 0u);
  // 4 + 32 + 64 + 64 + 4 + 32 + 32 + 4 = 236 bytes, checked against the record's size below.
  const std::string command = Le32(0) + ShortBytes("ADDONICON", 31) + ShortBytes(name, 63) +
                              ShortBytes(Ansi("&Сервис\\&Импорт\\Талмир..."), 63) + Le32(0) +
                              ShortBytes(Ansi("Импорт"), 31) + ShortBytes(Ansi("Импорт"), 31) + Le32(macro.Bitmap);
  ASSERT_EQ(command.size(), sizeof(TM2MacroAttrs));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&macro), sizeof macro), command);

  std::vector<uint8_t> image;
  ASSERT_TRUE(Addons->Bitmap(addon, macro.Bitmap, image));
  // A 54-byte BMP header plus 16 × 16 pixels × 3 bytes = 822. Rows are 48 bytes, already a
  // multiple of 4, so there is no row padding.
  ASSERT_EQ(image.size(), 822u);
  EXPECT_EQ(image[0], 'B');
  EXPECT_EQ(image[18], 16); // width
  EXPECT_EQ(image[22], 16); // height
  EXPECT_EQ(image[28], 24); // bits per pixel
  TComPtr<IStream> untouched;
  ASSERT_EQ(CreateOleMemoryStream(untouched.Put()), S_OK);
  // With id 0 the add-on answers S_FALSE and writes nothing, which the stream's size of 0
  // confirms.
  EXPECT_EQ(addon.AddOn->GetBitmap(untouched.Get(), 0), S_FALSE);
  STATSTG stat;
  untouched->Stat(&stat, 0);
  EXPECT_EQ(stat.cbSize, 0u);

  // Each call of GetMacroList gives a list of its own with the one command.
  for (int i = 0; i < 2; ++i) {
    TComPtr<IM2MacroAttrsList> list;
    ASSERT_EQ(addon.AddOn->GetMacroList(list.Put()), S_OK);
    int32_t count = 0;
    EXPECT_EQ(list->GetCount(&count), S_OK);
    EXPECT_EQ(count, 1);
  }
}

TEST_F(ParvekModuleTest, RunsEveryMethodAndReportsItsFailuresToTheHost) {
  WriteConfig();
  THostAddon& addon = Load();
  ASSERT_TRUE(addon.Initialized);
  ASSERT_NE(ImportForm(), nullptr);
  EXPECT_FALSE(ImportForm()->isVisible());

  // Only macro 0 runs the command. Notify and macro 3 answer S_OK and report nothing.
  EXPECT_EQ(addon.AddOn->Notify(1, nullptr), S_OK);
  EXPECT_EQ(addon.AddOn->ExecuteMacro(3, nullptr), S_OK);
  EXPECT_TRUE(Reports.empty());

  // Without "Parvek.cfg" beside the module the command fails: the host hears it under the add-on's hint.
  std::filesystem::remove(ConfigFile());
  EXPECT_EQ(addon.AddOn->ExecuteMacro(0, nullptr), E_FAIL);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0], "Импорт файлов Талмира | Ошибка. Не найден конфигурационный файл \"" + ConfigFile() + "\"");
  EXPECT_FALSE(ImportForm()->isVisible());

  // A folder or a device at that path is no file either: the same message.
  const std::pair<const char*, void (*)(const std::string&)> notFiles[] = {
      {"folder", [](const std::string& aPath) { std::filesystem::create_directory(aPath); }},
      {"device", [](const std::string& aPath) { std::filesystem::create_symlink("/dev/zero", aPath); }},
  };
  // A folder and a symlink to a device both exist at the path but are no regular file. Each is
  // removed afterwards, so the next kind starts from an empty path.
  for (const auto& [kind, make] : notFiles) {
    SCOPED_TRACE(kind);
    make(ConfigFile());
    Reports.clear();
    EXPECT_EQ(addon.AddOn->ExecuteMacro(0, nullptr), E_FAIL);
    EXPECT_EQ(Reports,
              std::vector<std::string>{"Импорт файлов Талмира | Ошибка. Не найден конфигурационный файл \"" +
                                       ConfigFile() + "\""});
    EXPECT_FALSE(ImportForm()->isVisible());
    std::filesystem::remove(ConfigFile());
  }
  Reports.clear();

  WriteConfig();
  EXPECT_EQ(addon.AddOn->ExecuteMacro(0, nullptr), S_OK);
  EXPECT_TRUE(ImportForm()->isVisible());
  // A second run while the wizard is already shown also succeeds and reports nothing.
  EXPECT_EQ(addon.AddOn->ExecuteMacro(0, nullptr), S_OK);
  EXPECT_TRUE(Reports.empty());

  // Query gives a null pointer when the add-on lacks the extended interface, which the assertion
  // catches.
  TComPtr<IM2AddOnEx> extended = TComPtr<IM2AddOnEx>::Query(addon.AddOn.Get(), IID_IM2AddOnEx);
  ASSERT_TRUE(extended);
  EXPECT_EQ(extended->ExecuteCommand(0, u"", nullptr, nullptr), S_OK);
  // Preset to a non-null value, so the next checks prove that the method writes null when it
  // answers E_NOINTERFACE.
  IUnknown* moduleInterface = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(extended->GetModuleInterface(IID_IUnknown, &moduleInterface), E_NOINTERFACE);
  EXPECT_EQ(moduleInterface, nullptr);
  EXPECT_EQ(extended->GetModuleInterface(IID_IUnknown, nullptr), E_POINTER);
  extended.Reset();

  // While the host holds the add-on the module stays; after Uninitialize and the release it may go.
  auto canUnloadNow = reinterpret_cast<TDllCanUnloadNow>(::dlsym(::dlopen(ModuleFile().c_str(), RTLD_NOW | RTLD_NOLOAD), "DllCanUnloadNow"));
  ASSERT_NE(canUnloadNow, nullptr);
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  // Frees the wizard and releases the add-ons, after which nothing holds the module.
  Addons->UninitializeAll();
  EXPECT_EQ(ImportForm(), nullptr);
  EXPECT_EQ(canUnloadNow(), S_OK);
}

// A wizard whose binding to the host failed at the schema file, missing or broken, stays created: the
// failure reaches the host and fails the connection, the command shows the wizard as it is once the file
// is there (a run then reports the reference-book manager it lacks, see the wizard's tests), and
// disconnecting frees it.
TEST_F(ParvekModuleTest, AWizardWhoseBindingFailedStaysCreated) {
  ASSERT_TRUE(Addons->RegisterModule(ModuleFile()));
  // Loaded with false; the loop below calls Initialize itself for each state of the schema file.
  Addons->LoadRegistered(false);
  ASSERT_EQ(Addons->Addons().size(), 1u);
  THostAddon& addon = *Addons->Addons().at(0);
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "no schema file" : "a broken schema file");
    Reports.clear();
    if (missing)
      std::filesystem::remove(ConfigFile());
    else
      std::ofstream(ConfigFile()) << "not a schema";
    EXPECT_EQ(addon.AddOn->Initialize(Manager.Get()), E_FAIL);
    ASSERT_EQ(Reports.size(), 1u);
    // rfind at position 0 is a prefix test, since the message may go on with the reason the file
    // failed.
    EXPECT_EQ(Reports[0].rfind(
                  "Импорт файлов Талмира | Ошибка. Невозможно загрузить файл \"" + ConfigFile() + "\".", 0),
              0u)
        << Reports[0];
    ASSERT_NE(ImportForm(), nullptr);
    EXPECT_FALSE(ImportForm()->isVisible());

    // In the "missing" pass the file is written only now, so the command finds a file and shows
    // the wizard.
    if (missing) std::ofstream(ConfigFile()) << "not a schema";
    EXPECT_EQ(addon.AddOn->ExecuteMacro(0, nullptr), S_OK);
    // The count stays at 1: showing the wizard adds no report.
    EXPECT_EQ(Reports.size(), 1u) << Reports.back();
    EXPECT_TRUE(ImportForm()->isVisible());

    // Uninitialize frees the wizard; the next pass calls Initialize again and gets a new one.
    EXPECT_EQ(addon.AddOn->Uninitialize(), S_OK);
    EXPECT_EQ(ImportForm(), nullptr);
  }
}

TEST_F(ParvekModuleTest, TheWizardReceivesTheCoordinateSystemOfTheDatabase) {
  TGisDatabaseConfiguration configuration;
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum("PROJ", "+proj=utm +zone=37 +datum=WGS84");
  def.FCaption = "Зона 37";
  configuration.UpdateCoordinateReference(def);
  // Stored before loading, so the wizard reads the coordinate system when it is initialised.
  Host.Db->WriteAddonData("Korvan.Database\\Configuration", configuration.ToBytes());
  WriteConfig();
  Load();
  ASSERT_NE(ImportForm(), nullptr);
  const QLineEdit* source = ImportForm()->findChild<QLineEdit*>(QStringLiteral("CsEdit"));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->text(), QString::fromUtf8("Зона 37"));
}

TEST_F(ParvekModuleTest, AMissingOrBrokenModuleIsReportedAndPassedOver) {
  {
    // Kept in a block so the registry object is closed before loading. The inactive entry gives no
    // report, so three reports are expected from the four entries.
    TRegistry registry(HKEY_LOCAL_MACHINE);
    const std::string addOns = "\\Software\\Drumo\\GIS\\AddOns\\";
    registry.WriteKeyValue(addOns + "{11111111-1111-1111-1111-111111111111}", "Active", "1");
    registry.WriteKeyValue("\\Software\\Classes\\CLSID\\{11111111-1111-1111-1111-111111111111}\\InprocServer32", "",
                           Folder() + "/missing/Nothing.so");
    std::ofstream(Folder() + "/Broken.so") << "not a module";
    registry.WriteKeyValue(addOns + "{22222222-2222-2222-2222-222222222222}", "Active", "1");
    registry.WriteKeyValue("\\Software\\Classes\\CLSID\\{22222222-2222-2222-2222-222222222222}\\InprocServer32", "",
                           Folder() + "/Broken.so");
    registry.WriteKeyValue(addOns + "{33333333-3333-3333-3333-333333333333}", "Active", "0");
    registry.WriteKeyValue(addOns + "not-a-class-id", "Active", "1");
  }
  WriteConfig();
  THostAddon& addon = Load();
  ASSERT_EQ(HostReports.size(), 3u);
  EXPECT_NE(HostReports[0].find("Nothing.so"), std::string::npos) << HostReports[0];
  EXPECT_NE(HostReports[1].find("Broken.so"), std::string::npos) << HostReports[1];
  EXPECT_NE(HostReports[2].find("not-a-class-id"), std::string::npos) << HostReports[2];
  // The real module still loads after the bad entries.
  EXPECT_EQ(HostShortString(addon.Attrs.Hint), "Импорт файлов Талмира");
}

} // namespace

namespace {

TEST_F(ParvekModuleTest, WithoutAnOpenDatabaseTheCommandSaysSoAndShowsNothing) {
  WriteConfig();
  // Set before loading, so the add-on initialises without an open database.
  Host.App->SetActiveDb(nullptr);
  THostAddon& addon = Load();
  ASSERT_TRUE(addon.Initialized);
  EXPECT_EQ(addon.AddOn->ExecuteMacro(0, nullptr), E_FAIL);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_NE(Reports[0].find("Нет открытой базы данных"), std::string::npos) << Reports[0];
  ASSERT_NE(ImportForm(), nullptr);
  EXPECT_FALSE(ImportForm()->isVisible());
}

} // namespace

namespace {

// The module finds its schema file in a folder whose name is no UTF-8 ("Модуль" in code page 1251).
TEST_F(ParvekModuleTest, FindsItsSchemaFileInAFolderWhoseNameIsNoUtf8) {
  // Written before the rename, so the config file moves along with the module's folder.
  WriteConfig();
  const std::string folder = Folder() + "/\xcc\xee\xe4\xf3\xeb\xfc";
  std::filesystem::rename(Folder() + "/module", folder);
  ASSERT_TRUE(Addons->RegisterModule(folder + "/Parvek.so"));
  Addons->LoadRegistered();
  ASSERT_EQ(Addons->Addons().size(), 1u);
  ASSERT_TRUE(Addons->Addons().at(0)->Initialized);
  EXPECT_EQ(Addons->Addons().at(0)->AddOn->ExecuteMacro(0, nullptr), S_OK);
  EXPECT_TRUE(Reports.empty()) << Reports.front();
  EXPECT_TRUE(ImportForm()->isVisible());
}

} // namespace
