/*
 * Tests path and folder helpers on POSIX. They cover joining and resolving paths written with
 * either slash, expanding %NAME% environment references and ".." parts, the module and temp
 * folders, real-path lookup and file listing by mask. TEnvOverride changes a variable only for a
 * test's scope and restores it in its destructor. The folder and listing tests build real files
 * under the test binary directory, named with the process id, and remove them afterwards.
 */
#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Libraries/QelLib/foundation/QelLib.FileUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Sets an environment variable for the scope of a test and puts the old value back.
class TEnvOverride {
public:
  // FOld is filled only when the variable existed, so the destructor can choose between restoring
  // and unsetting. A null value unsets the variable for the test.
  TEnvOverride(const char* aName, const char* aValue) : FName(aName) {
    if (const char* old = std::getenv(aName)) FOld = old;
    if (aValue)
      ::setenv(aName, aValue, 1);
    else
      ::unsetenv(aName);
  }
  ~TEnvOverride() {
    if (FOld)
      ::setenv(FName.c_str(), FOld->c_str(), 1);
    else
      ::unsetenv(FName.c_str());
  }

private:
  std::string FName;
  std::optional<std::string> FOld;
};

TEST(JoinPath, OneDelimiterBetweenParts) {
  struct TCase {
    std::vector<std::string> Parts;
    const char* Expected;
  };
  // Delimiters meeting at a joint collapse to one, backslashes become "/", empty parts are skipped
  // and a trailing delimiter on the last part survives. No parts give "".
  const TCase cases[] = {
      {{"C:\\a\\", "\\b", "c"}, "C:/a/b/c"},
      {{"/a/", "/b", "c"}, "/a/b/c"},
      {{"", "a", "", "b"}, "a/b"},
      {{"a/", "b/"}, "a/b/"},
      {{"a", "/"}, "a/"},
      {{}, ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(JoinPath(c.Parts), c.Expected) << c.Expected;
  EXPECT_EQ(JoinPath({"/tmp", "Parvek", "log.txt"}), "/tmp/Parvek/log.txt");
}

TEST(ResolveRelativePath, WalksTheFolderParts) {
  struct TCase {
    const char* Base;
    const char* RelPath;
    const char* Expected;
  };
  // Each ".." drops one part of the base. "/a/b/" + "../../c/d.txt" goes to "/a/c/d.txt": the
  // first ".." takes the trailing "/" and the second takes "b". ".." never climbs above "/" or a
  // drive. With a relative base it is kept once nothing is left to drop, so "a" + "../../x.txt"
  // gives "../x.txt".
  const TCase cases[] = {
      {"C:\\a\\b", "..\\c\\d.txt", "C:/a/c/d.txt"},
      // a base ending with a delimiter: the first ".." drops only that delimiter
      {"C:\\a\\b\\", "..\\c\\d.txt", "C:/a/b/c/d.txt"},
      {"/a/b", "../c/d.txt", "/a/c/d.txt"},
      {"/a/b/", "../c/d.txt", "/a/b/c/d.txt"},
      {"/a/b/", "../../c/d.txt", "/a/c/d.txt"},
      {"/a/b//", "../c/d.txt", "/a/b/c/d.txt"},
      {"/a/b/", "c/../../d.txt", "/a/d.txt"},
      {"/a/b", "./c//d.txt", "/a/b/c/d.txt"},
      {"/a/b", "c/", "/a/b/c/"},
      {"/a", "../../x.txt", "/x.txt"}, // never above the root
      {"C:\\", "..\\x.txt", "C:/x.txt"},
      {"C:\\a", "..\\..\\x.txt", "C:/x.txt"},
      {"", "d.txt", "d.txt"},
      {"", "/x/y.txt", "/x/y.txt"},
      {"", "../x.txt", "../x.txt"}, // nothing to go up from: the ".." stays
      {"a", "../../x.txt", "../x.txt"},
      {"a/b", "c\\..\\d.txt", "a/b/d.txt"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ResolveRelativePath(c.Base, c.RelPath), c.Expected) << c.Base << " + " << c.RelPath;
}

TEST(ExpandRelativePath, AbsoluteRelativeAndEmpty) {
  // An empty path stays empty instead of becoming the base.
  EXPECT_EQ(ExpandRelativePath("C:\\a", ""), "");
  // A path rooted by a backslash takes the drive of the base.
  EXPECT_EQ(ExpandRelativePath("C:\\a", "\\x\\y.txt"), "C:/x/y.txt");
  EXPECT_EQ(ExpandRelativePath("/home/u", "/x/y.txt"), "/x/y.txt");
  EXPECT_EQ(ExpandRelativePath("/home/u", "docs/f.txt"), "/home/u/docs/f.txt");
  EXPECT_EQ(ExpandRelativePath("/home/u/", "..\\f.txt"), "/home/u/f.txt");
}

TEST(ExpandEnvStrings, ReferencesFromTheEnvironment) {
  TEnvOverride x("QEL_TEST_X", "value");
  TEnvOverride cfg("XDG_CONFIG_HOME", "/cfg");
  struct TCase {
    const char* Path;
    const char* Expected;
  };
  // A name that is not found is left with its percent signs, and its closing percent can open the
  // next reference. So "%QEL_NO_SUCH_VAR%QEL_TEST_X%" keeps "%QEL_NO_SUCH_VAR" and expands the
  // rest. AppData comes from XDG_CONFIG_HOME, and backslashes in the text are kept.
  const TCase cases[] = {
      {"%QEL_TEST_X%/a", "value/a"},
      {"%qel_test_x%", "value"}, // names ignore case where the exact one is missing
      {"%QEL_NO_SUCH_VAR%/a", "%QEL_NO_SUCH_VAR%/a"},
      {"%QEL_NO_SUCH_VAR%QEL_TEST_X%", "%QEL_NO_SUCH_VARvalue"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"%AppData%/Parvek", "/cfg/Parvek"},
      {"%APPDATA%\\Parvek", "/cfg\\Parvek"},
      {"plain", "plain"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ExpandEnvStrings(c.Path), c.Expected) << c.Path;

  // A 5000-character value is not substituted: the reference stays as written.
  const std::string tooLong(5000, 'x');
  TEnvOverride big("QEL_TEST_BIG", tooLong.c_str());
  EXPECT_EQ(ExpandEnvStrings("%QEL_TEST_BIG%"), "%QEL_TEST_BIG%");
}

TEST(ExpandEnvStrings, AppDataFallsBackToHomeConfig) {
  // With XDG_CONFIG_HOME unset, AppData is HOME plus "/.config".
  TEnvOverride cfg("XDG_CONFIG_HOME", nullptr);
  TEnvOverride home("HOME", "/home/tester");
  EXPECT_EQ(ExpandEnvStrings("%AppData%/Parvek"), "/home/tester/.config/Parvek");
  // A relative XDG_CONFIG_HOME is skipped, and the HOME fallback is used again.
  TEnvOverride relative("XDG_CONFIG_HOME", "relative/cfg"); // not absolute: ignored
  EXPECT_EQ(ExpandEnvStrings("%AppData%"), "/home/tester/.config");
}

TEST(ExpandFilePath, EnvironmentThenRelative) {
  TEnvOverride data("QEL_TEST_DATA", "/data");
  // Environment references are expanded first, and an absolute result is not joined to the base.
  EXPECT_EQ(ExpandFilePath("/base", "%QEL_TEST_DATA%/f.txt"), "/data/f.txt");
  EXPECT_EQ(ExpandFilePath("/opt/app/", "GDAL/"), "/opt/app/GDAL/");
  // the module's folder ends with a delimiter: a stored "..\\GDAL" stays below it
  EXPECT_EQ(ExpandFilePath("/opt/app/", "..\\GDAL\\x.dll"), "/opt/app/GDAL/x.dll");
  // A path starting with a drive letter is returned unchanged, backslash and all.
  EXPECT_EQ(ExpandFilePath("/base", "D:\\x"), "D:\\x"); // a drive: left as it is
}

TEST(Folders, TempExeAndModule) {
  {
    TEnvOverride tmp("TMPDIR", "/x/y");
    // The temp folder always gets a trailing "/", and with TMPDIR unset it is "/tmp/".
    EXPECT_EQ(GetTempDir(), "/x/y/");
  }
  {
    TEnvOverride tmp("TMPDIR", nullptr);
    EXPECT_EQ(GetTempDir(), "/tmp/");
  }
  const std::string exe = GetExeName();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe[0], '/');
  EXPECT_NE(exe.find("QelLib_tests"), std::string::npos) << exe;
  // linked into the executable, the module is the executable
  EXPECT_EQ(GetThisModuleFileName(), exe);
  // GetAppFolder is the executable's folder with its trailing slash.
  EXPECT_EQ(GetAppFolder(), exe.substr(0, exe.rfind('/') + 1));
}

TEST(Folders, ModuleFileNameFromInsideALibrary) {
  // The library is built for the test and loaded at run time. Its exported probe fills the buffer
  // and returns a nonzero length, and the text must equal the library's real path.
  void* module = ::dlopen(QEL_MODULE_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  using TProbe = size_t (*)(char*, size_t);
  auto probe = reinterpret_cast<TProbe>(::dlsym(module, "QelProbeModuleFileName"));
  ASSERT_NE(probe, nullptr);
  char buffer[4096] = {};
  ASSERT_GT(probe(buffer, sizeof buffer), 0u);
  char* expected = ::realpath(QEL_MODULE_PROBE_PATH, nullptr);
  EXPECT_STREQ(buffer, expected);
  std::free(expected);
  ::dlclose(module);
}

TEST(Folders, LongFileNameIsThePathTheSystemResolves) {
  const std::string folder = std::string(QEL_TEST_BINARY_DIR) + "/longname-" + std::to_string(::getpid());
  ::mkdir(folder.c_str(), 0755);
  const std::string file = folder + "/plan.xml";
  std::ofstream(file) << "x";
  const std::string link = folder + "/link.xml";
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  char* resolved = ::realpath(file.c_str(), nullptr);
  ASSERT_NE(resolved, nullptr);
  const std::string expected = resolved;
  std::free(resolved);
  const std::string dotted = folder + "/./../" + folder.substr(folder.rfind('/') + 1) + "/plan.xml";
  // Through a symbolic link, "." and ".." parts or a backslash delimiter, every form must give the
  // same real path.
  for (const std::string& name : {file, link, dotted, folder + "\\plan.xml"})
    EXPECT_EQ(GetLongFileName(name), expected) << name;
  // A missing file or an empty name gives "".
  for (const std::string& name : {folder + "/missing.xml", std::string()})
    EXPECT_EQ(GetLongFileName(name), "") << name;
  std::remove(link.c_str());
  std::remove(file.c_str());
  ::rmdir(folder.c_str());
}

class ListFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    FRoot = std::string(QEL_TEST_BINARY_DIR) + "/listfiles-" + std::to_string(::getpid());
    // "/f.xml" is made as a folder: it matches "*.xml" yet must not be listed, only walked when
    // recursive.
    for (const char* dir : {"", "/sub", "/sub/deeper", "/f.xml"})
      ::mkdir((FRoot + dir).c_str(), 0755);
    for (const char* file : {"/a.xml", "/b.XML", "/c.txt", "/noext", "/x[1].dat", "/sub/d.xml",
                             "/sub/deeper/e.xml", "/f.xml/g.xml"})
      std::ofstream(FRoot + file) << "x";
    ::symlink((FRoot + "/sub").c_str(), (FRoot + "/link.xml").c_str());
  }
  // The whole tree goes, the link included.
  void TearDown() override { std::system(("rm -rf '" + FRoot + "'").c_str()); }

  std::vector<std::string> List(const std::string& aMask, bool aRecursive) {
    std::vector<std::string> list;
    ListFiles(list, FRoot, aMask, aRecursive);
    return list;
  }
  std::vector<std::string> Sorted(std::vector<std::string> aList) {
    std::sort(aList.begin(), aList.end());
    return aList;
  }

  std::string FRoot;
};

TEST_F(ListFilesTest, FilesOfTheFolderMatchingTheMask) {
  // Masks ignore case, so "*.xml" also finds b.XML, and "*.*" also matches "noext". Folders and
  // the link to a folder are left out, which is why "*" finds just 5 names.
  EXPECT_EQ(Sorted(List("*.xml", false)), (std::vector<std::string>{FRoot + "/a.xml", FRoot + "/b.XML"}));
  EXPECT_EQ(Sorted(List("*.*", false)),
            (std::vector<std::string>{FRoot + "/a.xml", FRoot + "/b.XML", FRoot + "/c.txt", FRoot + "/noext",
                                      FRoot + "/x[1].dat"}));
  EXPECT_EQ(List("?.txt", false), (std::vector<std::string>{FRoot + "/c.txt"}));
  // "[" and "]" are literal characters in a mask, not a character class.
  EXPECT_EQ(List("X[1]*", false), (std::vector<std::string>{FRoot + "/x[1].dat"})) << "brackets are no class";
  EXPECT_EQ(Sorted(List("*x*t", false)),
            (std::vector<std::string>{FRoot + "/c.txt", FRoot + "/noext", FRoot + "/x[1].dat"}));
  EXPECT_EQ(Sorted(List("*", false)).size(), 5u);
  std::vector<std::string> list{"kept"};
  // A missing folder is no error, and ListFiles only appends, so "kept" stays.
  ListFiles(list, FRoot + "/no-such-folder", "*.*", true);
  EXPECT_EQ(list, (std::vector<std::string>{"kept"}));
  // a trailing delimiter on the folder gives the same names
  list.clear();
  ListFiles(list, FRoot + "/", "*.txt", false);
  EXPECT_EQ(list, (std::vector<std::string>{FRoot + "/c.txt"}));
}

TEST_F(ListFilesTest, RecursiveListsSubFoldersAfterTheFolder) {
  // Recursive listing descends into "sub", "sub/deeper" and the folder "f.xml", but not through
  // the link.
  const std::vector<std::string> list = List("*.xml", true);
  EXPECT_EQ(Sorted(list),
            (std::vector<std::string>{FRoot + "/a.xml", FRoot + "/b.XML", FRoot + "/f.xml/g.xml",
                                      FRoot + "/sub/d.xml", FRoot + "/sub/deeper/e.xml"}));
  ASSERT_EQ(list.size(), 5u);
  // the folder's own files come first; the symbolic link to "sub" is neither listed nor walked
  EXPECT_EQ(Sorted({list[0], list[1]}), (std::vector<std::string>{FRoot + "/a.xml", FRoot + "/b.XML"}));
}

} // namespace
