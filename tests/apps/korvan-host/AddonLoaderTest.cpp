/*
 * Tests how registered add-ons are loaded, each test with a fresh add-on manager and a THostAddons
 * that keeps every reported message in FReports. The first test accepts a class's module only when
 * its registry value is an absolute path to an existing file. The second registers many add-ons
 * and checks that the registry file is read far fewer times than there are add-ons.
 */
#include "apps/korvan-host/AddonLoader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/registry/Registry.h"
#include "tests/platform/registry/BytesRead.h"
#include "tests/shell/module/ModuleFixture.h"

namespace {

const std::string kClassId = "{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}";

// SetUp builds the manager after the module fixture; TearDown frees them in reverse order, because
// THostAddons holds the manager only by raw pointer.
class AddonLoaderTest : public ModuleFixture {
protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    FManager = TComPtr<THostAddonManager>(new THostAddonManager(Host.App));
    // The callback drops its first argument and keeps only the message.
    FAddons = std::make_unique<THostAddons>(
        FManager.Get(), [this](const std::string&, const std::string& aMessage) { FReports.push_back(aMessage); });
  }
  void TearDown() override {
    FAddons.reset();
    FManager = TComPtr<THostAddonManager>();
    ModuleFixture::TearDown();
  }

  TComPtr<THostAddonManager> FManager;
  std::unique_ptr<THostAddons> FAddons;
  std::vector<std::string> FReports;
};

TEST_F(AddonLoaderTest, OnlyModulesRegisteredByAbsolutePathsOfFilesAreLoaded) {
  WriteConfig();
  ASSERT_TRUE(FAddons->RegisterModule(ModuleFile()));
  // entry is the full registry path of this key, as it appears in the report.
  const std::string key = "CLSID\\" + kClassId + "\\InprocServer32";
  const std::string entry = "HKEY_LOCAL_MACHINE\\Software\\Classes\\" + key;
  // The relative name reaches the registered module itself from the working folder.
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(Folder());
  // Rejected forms: two relative names, a folder, and an absolute path to a missing file.
  for (const std::string& module : {std::string("module/Parvek.so"), std::string("./module/Parvek.so"),
                                    Folder() + "/module", Folder() + "/missing/Parvek.so"}) {
    TRegistry(HKEY_CLASSES_ROOT).WriteKeyValue(key, "", module);
    FReports.clear();
    FAddons->LoadRegistered();
    EXPECT_TRUE(FAddons->Addons().empty()) << module;
    EXPECT_EQ(FReports, std::vector<std::string>{"Расширение " + kClassId + " не загружено: его модуль \"" + module +
                                                 "\" (" + entry + ") не является абсолютным путём к файлу"});
  }
  std::filesystem::current_path(saved);

  // The absolute path of the real module loads exactly one add-on without any report.
  TRegistry(HKEY_CLASSES_ROOT).WriteKeyValue(key, "", ModuleFile());
  FReports.clear();
  FAddons->LoadRegistered();
  EXPECT_EQ(FAddons->Addons().size(), 1u);
  EXPECT_EQ(FReports, std::vector<std::string>{});
}

TEST_F(AddonLoaderTest, TheRegistryIsReadOnceForAllAddons) {
  // Each entry is an active add-on with no module, so every one of them produces one report.
  constexpr int kAddons = 300;
  {
    std::ofstream out(Folder() + "/registry.txt", std::ios::binary);
    for (int i = 0; i < kAddons; ++i)
      out << "[HKEY_LOCAL_MACHINE\\Software\\Drumo\\GIS\\AddOns\\{00000000-0000-0000-0000-" << 100000000000 + i
          << "}]\n\"Active\"=\"1\"\n";
  }
  // A read per add-on would cost about 300 times the file size; the bound allows less than three.
  const int64_t size = static_cast<int64_t>(std::filesystem::file_size(Folder() + "/registry.txt"));
  const int64_t before = BytesRead();
  ASSERT_GE(before, 0);
  FAddons->LoadRegistered();
  EXPECT_LT(BytesRead() - before, 3 * size);
  // Every add-on was looked up: none has a module.
  EXPECT_EQ(FReports.size(), static_cast<size_t>(kAddons));
  EXPECT_TRUE(FAddons->Addons().empty());
}

} // namespace
