#pragma once
// A copy of the add-on module in a folder of the test's own, a registry file of the test's own and a
// fresh host database, so that each test decides whether "Parvek.cfg" lies beside the module.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tests/support/HostTestSupport.h"

// The work folder of a test: aBase, emptied; while PARVEK_E2E_DIR names the user's files, a new folder
// beside it whose name begins with aBase, so that two runs from one build tree never share (and wipe)
// one database.
inline std::string ModuleTestFolder(const std::string& aBase) {
  const char* userFiles = std::getenv("PARVEK_E2E_DIR");
  if (!userFiles || !*userFiles) {
    std::filesystem::remove_all(aBase);
    return aBase;
  }
  std::string pattern = aBase + ".XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a work folder beside " + aBase);
  return pattern;
}

class ModuleFixture : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    FFolder = ModuleTestFolder(std::string(QEL_TEST_BINARY_DIR) + "/" + info->test_suite_name() + "." +
                               info->name());
    std::filesystem::create_directories(FFolder + "/module");
    std::filesystem::copy_file(QEL_PARVEK_MODULE, ModuleFile());
    ::setenv("KORVAN_REGISTRY", (FFolder + "/registry.txt").c_str(), 1);
    Host = BuildTestHost(FFolder + "/host.gpkg");
  }
  void TearDown() override {
    Host = TTestHost();
    ::unsetenv("KORVAN_REGISTRY");
    std::filesystem::remove_all(FFolder);
  }

  std::string ModuleFile() const { return FFolder + "/module/Parvek.so"; }
  std::string ConfigFile() const { return std::filesystem::canonical(FFolder + "/module").string() + "/Parvek.cfg"; }
  // The project's schema file beside the module.
  void WriteConfig() {
    std::filesystem::copy_file(std::string(QEL_TEST_DATA_DIR) + "/../../data/Parvek.cfg", ConfigFile(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  const std::string& Folder() const { return FFolder; }

  TTestHost Host;

private:
  std::string FFolder;
};
