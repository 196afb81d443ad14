/*
 * Exercises TRegistry against a store kept in one text file. Each test gets its own folder, named
 * after the test, and points the registry environment variable at a file in a subfolder that does
 * not exist yet, so the first write has to create it. Tests write through one TRegistry and read
 * back through another. They then inspect the file's bytes, mode and neighbours directly, or edit
 * it by hand to provoke errors. TRegistryUpdate holds a thread's writes back until it ends, and a
 * counter kept in the lock file beside the registry file shows how many file writes happened.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/registry/Registry.h"
#include "tests/platform/registry/BytesRead.h"
#include "tests/support/TestFifo.h"

namespace {

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Naming the folder after the test keeps tests from seeing each other's files, and removing it
    // first drops anything an earlier run left behind.
    FFolder = std::string(QEL_TEST_BINARY_DIR) + "/registry-" + info->name();
    std::filesystem::remove_all(FFolder);
    FFileName = FFolder + "/sub/registry.txt";
    ::setenv("KORVAN_REGISTRY", FFileName.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("KORVAN_REGISTRY");
    // Removes the registry file, its lock file and any folders the test made.
    std::filesystem::remove_all(FFolder);
  }
  // Returns the file's exact bytes for comparison; a missing file yields an empty string because
  // the unopened stream inserts nothing.
  std::string FileText() {
    std::ifstream in(FFileName, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::string FFolder;
  std::string FFileName;
};

// The reader opens the key with different letter case and no leading backslash, so key and value
// lookups ignore case; the tricky value carries quotes, a backslash and a newline that must be
// escaped in the file and restored on reading.
TEST_F(RegistryTest, ValuesRoundTripThroughTheFile) {
  TRegistry writer(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(writer.OpenKey("\\Software\\Drumo\\GIS\\AddOns\\{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}", true));
  const std::string tricky = "Импорт \"файлов\" C:\\Talmir\nвторая строка";
  writer.WriteString("", "Импорт файлов Талмира");
  writer.WriteString("Active", "1");
  writer.WriteString("Tricky", tricky);

  TRegistry reader(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reader.OpenKey("software\\DRUMO\\gis\\addons\\{c0ee6f5e-298d-4ed8-aefa-324d5168d17e}", false));
  EXPECT_EQ(reader.ReadString(""), "Импорт файлов Талмира");
  EXPECT_EQ(reader.ReadString("ACTIVE"), "1");
  EXPECT_EQ(reader.ReadString("Tricky"), tricky);
  // A missing value reads as empty, so only ValueExists tells it apart from a value that is really
  // empty.
  EXPECT_EQ(reader.ReadString("Missing"), "");
  EXPECT_FALSE(reader.ValueExists("Missing"));
  // The unnamed default value is listed as the empty name, and names keep the case they were
  // written with, not the case used to read them.
  EXPECT_EQ(reader.GetValueNames(), (std::vector<std::string>{"", "Active", "Tricky"}));

  ASSERT_TRUE(reader.OpenKey("\\Software\\Drumo\\GIS\\AddOns", false));
  EXPECT_EQ(reader.GetKeyNames(), std::vector<std::string>{"{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}"});
  // The same path below another root is another key.
  EXPECT_FALSE(TRegistry(HKEY_CURRENT_USER).KeyExists("\\Software\\Drumo"));
  // The class root is the classes key of the machine.
  TRegistry(HKEY_CLASSES_ROOT).WriteKeyValue("CLSID\\{X}", "", "x");
  EXPECT_TRUE(TRegistry(HKEY_LOCAL_MACHINE).KeyExists("\\Software\\Classes\\CLSID\\{X}"));

  // The file is created readable and writable by its owner alone.
  struct stat info;
  ASSERT_EQ(::stat(FFileName.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Only the file and its lock are left: every write renamed its temporary file into place.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(FFolder + "/sub")) {
    ++entries;
    EXPECT_TRUE(entry.path().filename() == "registry.txt" || entry.path().filename() == "registry.txt.lock")
        << entry.path();
  }
  EXPECT_EQ(entries, 2);
}

// Writing "one" after "One" replaces the stored value instead of adding a third name, and
// DeleteValue with "two" removes "Two", so every value-name match ignores case.
TEST_F(RegistryTest, RewritingAValueKeepsTheOthers) {
  TRegistry registry(HKEY_LOCAL_MACHINE);
  registry.WriteKeyValue("A\\B", "One", "1");
  registry.WriteKeyValue("A\\B", "Two", "2");
  registry.WriteKeyValue("A\\B", "one", "3");
  ASSERT_TRUE(registry.OpenKey("A\\B", false));
  EXPECT_EQ(registry.ReadString("One"), "3");
  EXPECT_EQ(registry.ReadString("Two"), "2");
  EXPECT_TRUE(registry.DeleteValue("two"));
  EXPECT_FALSE(registry.ValueExists("Two"));
}

// A\BB starts with the same characters as A\B but is not below it, so deleting the subtree must
// match whole path parts; a second delete of the same key reports false.
TEST_F(RegistryTest, DeleteKeyRemovesTheSubtreeOnly) {
  TRegistry registry(HKEY_LOCAL_MACHINE);
  registry.WriteKeyValue("A\\B\\C", "", "c");
  registry.WriteKeyValue("A\\BB", "", "bb");
  EXPECT_TRUE(registry.DeleteKey("A\\B"));
  EXPECT_FALSE(registry.KeyExists("A\\B\\C"));
  EXPECT_FALSE(registry.KeyExists("A\\B"));
  EXPECT_TRUE(registry.KeyExists("A\\BB"));
  EXPECT_FALSE(registry.DeleteKey("A\\B"));
}

// Paths with parent or current-directory parts, or with control characters, are refused even when
// create is asked for, and the refusal comes before any file is made. IsValidKeyName checks a
// single part, so either slash, a tab, an empty name and the dot names all fail.
TEST_F(RegistryTest, PathsWithDotPartsOrControlCharactersAreRefused) {
  TRegistry registry(HKEY_LOCAL_MACHINE);
  for (const char* key : {"A\\..\\B", "..", "A\\.", "A\\B\nC"}) {
    EXPECT_FALSE(registry.OpenKey(key, true)) << key;
    EXPECT_FALSE(registry.KeyExists(key)) << key;
  }
  EXPECT_FALSE(std::filesystem::exists(FFileName));
  for (const char* name : {"", ".", "..", "a\\b", "a/b", "a\tb"}) EXPECT_FALSE(IsValidKeyName(name)) << name;
  EXPECT_TRUE(IsValidKeyName("X"));
  EXPECT_TRUE(IsValidKeyName("{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}"));
}

// An unterminated quoted value makes both reads and writes throw, with and without an enclosing
// update; committing that update still writes nothing, so the damaged bytes stay as they were.
TEST_F(RegistryTest, ADamagedFileIsReportedAndLeftAsItIs) {
  std::filesystem::create_directories(FFolder + "/sub");
  const std::string damaged = "[HKEY_LOCAL_MACHINE\\A]\n\"x\"=\"unterminated\n";
  std::ofstream(FFileName, std::ios::binary) << damaged;
  for (const bool updating : {false, true}) {
    std::optional<TRegistryUpdate> update;
    if (updating) update.emplace();
    TRegistry registry(HKEY_LOCAL_MACHINE);
    EXPECT_THROW(registry.OpenKey("A", false), ERegistryException);
    EXPECT_THROW(registry.WriteKeyValue("A", "y", "1"), ERegistryException);
    if (update) update->Commit();
    EXPECT_EQ(FileText(), damaged);
  }
}

// Opening a named pipe for reading would block until a writer appears, so both the file and its
// lock must be checked for being regular files and refused with an ERegistryException that names
// the path.
TEST_F(RegistryTest, APipeInPlaceOfTheFileOrItsLockIsRefusedWithoutWaiting) {
  std::filesystem::create_directories(FFolder + "/sub");
  const struct {
    std::string Name;
    std::string Said;
  } cases[] = {
      {FFileName, "Не удалось прочитать файл реестра \"" + FFileName + "\": Файл \"" + FFileName +
                      "\" является именованным каналом, а не обычным файлом"},
      {FFileName + ".lock", "Не удалось заблокировать файл реестра \"" + FFileName + "\": \"" + FFileName +
                                ".lock\" не является обычным файлом"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestFifo fifo(c.Name);
    ASSERT_TRUE(fifo.Made());
    std::string message;
    EXPECT_TRUE(fifo.ReturnsAlone([&] {
      try {
        TRegistry(HKEY_LOCAL_MACHINE).OpenKey("A", false);
      } catch (const ERegistryException& e) {
        message = e.Message();
      }
    }));
    EXPECT_EQ(message, c.Said);
  }
}

// "A\A\..." with aParts parts.
std::string DeepPath(int aParts) {
  std::string path = "A";
  // For example DeepPath(3) is A\A\A.
  for (int i = 1; i < aParts; ++i) path += "\\A";
  return path;
}

TEST_F(RegistryTest, KeysDeeperThanTheLimitAreRefused) {
  // A full path of 64 parts: the root key's one and 63 below it.
  TRegistry registry(HKEY_LOCAL_MACHINE);
  registry.WriteKeyValue(DeepPath(63), "v", "deep");
  ASSERT_TRUE(registry.OpenKey(DeepPath(63), false));
  EXPECT_EQ(registry.ReadString("v"), "deep");
  // With the leading backslash the path starts at the root key, so 64 parts below it are one too
  // many: OpenKey returns false, WriteKeyValue throws, and the file never gets the key.
  EXPECT_FALSE(registry.OpenKey("\\" + DeepPath(64), true));
  EXPECT_THROW(registry.WriteKeyValue("\\" + DeepPath(64), "v", "deeper"), ERegistryException);
  EXPECT_EQ(FileText().find(DeepPath(64)), std::string::npos);

  // A file with a deeper key line cannot be read, however deep the line goes; the file stays as it is.
  const std::string written = FileText();
  // The key line is the last line of text, and because text ends with a newline, its line number
  // equals the count of newline characters; 100000 parts check that a line far past the limit
  // fails the same way.
  for (int parts : {64, 100000}) {
    const std::string text = written + "\n; hand-made\n[HKEY_LOCAL_MACHINE\\" + DeepPath(parts) + "]\n";
    std::ofstream(FFileName, std::ios::binary | std::ios::trunc) << text;
    const int line = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    try {
      // Any call that reads the file raises the error.
      TRegistry(HKEY_LOCAL_MACHINE).KeyExists("A");
      FAIL() << parts << " parts read";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.Message(), "В файле реестра \"" + FFileName + "\" ключ глубже 64 уровней в строке " +
                                 std::to_string(line));
    }
    EXPECT_EQ(FileText(), text);
  }
}

// The 500-key file is written by hand, then one reader walks every key. Bytes read by the whole
// process must stay under three times the file size, so the file cannot be parsed again on each
// OpenKey or ReadString.
TEST_F(RegistryTest, TheFileIsReadOnceAndAgainOnlyWhenItChanged) {
  constexpr int kKeys = 500;
  {
    std::filesystem::create_directories(FFolder + "/sub");
    std::ofstream out(FFileName, std::ios::binary);
    for (int i = 0; i < kKeys; ++i)
      out << "[HKEY_LOCAL_MACHINE\\Software\\Drumo\\GIS\\AddOns\\Key" << i << "]\n\"Active\"=\"1\"\n";
  }
  const int64_t size = static_cast<int64_t>(std::filesystem::file_size(FFileName));
  TRegistry reader(HKEY_LOCAL_MACHINE);
  const int64_t before = BytesRead();
  ASSERT_GE(before, 0);
  ASSERT_TRUE(reader.OpenKey("\\Software\\Drumo\\GIS\\AddOns", false));
  const std::vector<std::string> names = reader.GetKeyNames();
  ASSERT_EQ(names.size(), static_cast<size_t>(kKeys));
  for (const std::string& name : names) {
    ASSERT_TRUE(reader.OpenKey("\\Software\\Drumo\\GIS\\AddOns\\" + name, false));
    EXPECT_EQ(reader.ReadString("Active"), "1");
  }
  EXPECT_LT(BytesRead() - before, 3 * size);

  // Changes on disk are seen: another writer's, a hand edit in place, a removed file.
  TRegistry(HKEY_LOCAL_MACHINE).WriteKeyValue("\\Software\\Drumo\\GIS\\AddOns\\Key0", "Active", "0");
  ASSERT_TRUE(reader.OpenKey("\\Software\\Drumo\\GIS\\AddOns\\Key0", false));
  EXPECT_EQ(reader.ReadString("Active"), "0");
  // The in-place edit changes the size, so the same reader must see it without opening the key
  // again.
  std::string text = FileText();
  text.replace(text.find("\"0\""), 3, "\"77\"");
  std::ofstream(FFileName, std::ios::binary | std::ios::trunc) << text;
  EXPECT_EQ(reader.ReadString("Active"), "77");
  // An edit in place that keeps the size shows in the file's times alone; the time is set here rather
  // than waited for, so that it differs from the one read.
  text.replace(text.find("\"77\""), 4, "\"78\"");
  std::ofstream(FFileName, std::ios::binary | std::ios::trunc) << text;
  // UTIME_OMIT leaves the access time alone; the modification time becomes one billion seconds
  // after the epoch, which differs from the time just written.
  const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, FFileName.c_str(), times, 0), 0);
  EXPECT_EQ(reader.ReadString("Active"), "78");
  // Once the file is gone, the reader reports neither the value nor any key instead of answering
  // from what it read before.
  std::filesystem::remove(FFileName);
  EXPECT_FALSE(reader.ValueExists("Active"));
  EXPECT_FALSE(reader.KeyExists("\\Software\\Drumo"));
}

// Under an update the thread's registries see their changes at once, and the file is written once, when
// the update ends: the lock file counts every write.
TEST_F(RegistryTest, AnUpdateWritesItsChangesOnce) {
  // Reads the decimal counter kept in the lock file, or -1 when that file is missing or empty.
  const auto writes = [this] {
    std::ifstream in(FFileName + ".lock", std::ios::binary);
    std::string digits;
    in >> digits;
    return digits.empty() ? -1LL : std::stoll(digits);
  };
  // One plain write outside any update creates the lock file and sets the baseline count.
  TRegistry(HKEY_LOCAL_MACHINE).WriteKeyValue("\\Software\\Drumo\\Old", "Kept", "1");
  const long long before = writes();
  ASSERT_GT(before, 0);
  // The first pass commits its update; the second lets the update end without Commit.
  for (const bool committed : {true, false}) {
    const std::string id = committed ? "{1}" : "{2}";
    {
      TRegistryUpdate update;
      TRegistry classes(HKEY_CLASSES_ROOT), machine(HKEY_LOCAL_MACHINE);
      classes.WriteKeyValue("CLSID\\" + id, "", "Модуль");
      classes.WriteKeyValue("CLSID\\" + id + "\\InprocServer32", "", "/opt/orlen/" + id + ".so");
      ASSERT_TRUE(machine.OpenKey("\\Software\\Drumo\\AddOns\\" + id, true));
      machine.WriteString("Active", "1");
      // Inside the update, a TRegistry on another root already sees the classes key, while the
      // file on disk holds nothing with the id yet.
      EXPECT_TRUE(machine.KeyExists("\\Software\\Classes\\CLSID\\" + id + "\\InprocServer32"));
      EXPECT_EQ(FileText().find(id), std::string::npos);
      if (committed) update.Commit();
    }
    // Each pass adds exactly one write, so an update that ends without Commit still writes its
    // changes, as reading its id back shows.
    EXPECT_EQ(writes(), before + (committed ? 1 : 2)) << id;
    TRegistry reader(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reader.OpenKey("CLSID\\" + id + "\\InprocServer32", false)) << id;
    EXPECT_EQ(reader.ReadString(""), "/opt/orlen/" + id + ".so");
  }
  // The key written before both updates is still there.
  TRegistry reader(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reader.OpenKey("\\Software\\Drumo\\Old", false));
  EXPECT_EQ(reader.ReadString("Kept"), "1");
}

// With the registry variable unset, the file lies in a fixed subfolder of the configuration
// folder. The earlier value of that folder's variable is restored afterwards, so later tests in
// the process see the environment as it was.
TEST_F(RegistryTest, TheDefaultFileLiesInTheConfigurationFolder) {
  ::unsetenv("KORVAN_REGISTRY");
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string savedValue = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", (FFolder + "/config").c_str(), 1);
  EXPECT_EQ(RegistryFileName(), FFolder + "/config/korvan/registry.txt");
  TRegistry(HKEY_CURRENT_USER).WriteKeyValue("K", "V", "1");
  EXPECT_TRUE(std::filesystem::exists(FFolder + "/config/korvan/registry.txt"));
  if (saved) ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
