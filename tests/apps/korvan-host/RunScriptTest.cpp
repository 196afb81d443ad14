// The host program as the README starts it, through scripts/run.sh from a folder of the user's (the build
// tree under test, not built again): paths mean what they mean where the user typed them, and the
// program's messages name the command the user started it with.

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/apps/korvan-host/HostProcess.h"
#include "tests/apps/korvan-host/ImportCommandFixture.h"

namespace {

const std::filesystem::path kRepository =
    std::filesystem::weakly_canonical(std::filesystem::path(QEL_TEST_DATA_DIR) / ".." / "..");
const std::filesystem::path kBuildTree =
    std::filesystem::weakly_canonical(std::filesystem::path(QEL_HOST_FOLDER) / "..");

// scripts/run.sh named as from aFolder, the way a user in that folder types it.
std::string ScriptAsTyped(const std::string& aFolder) {
  return std::filesystem::relative(kRepository / "scripts" / "run.sh", aFolder).string();
}

// bash SCRIPT ARGUMENTS in aFolder, without a display, on the build tree under test.
THostRun RunScript(const std::string& aFolder, const std::vector<std::string>& anArguments) {
  QProcessEnvironment environment = HostEnvironment();
  environment.insert(QStringLiteral("RUN_SKIP_BUILD"), QStringLiteral("1"));
  environment.insert(QStringLiteral("BUILD_DIR"), QString::fromStdString(kBuildTree.string()));
  QStringList arguments{QString::fromStdString(ScriptAsTyped(aFolder))};
  arguments << HostArguments(anArguments);
  return RunProgram(QStringLiteral("bash"), arguments, environment, 120000, aFolder);
}

// A file, a folder and a database named relative to the user's folder are found and made there, not in
// the repository.
TEST_F(ImportCommandTest, RelativePathsThroughTheRunScriptMeanWhatTheyMeanWhereTheyWereTyped) {
  const std::string user = Folder() + "/user";
  std::filesystem::create_directories(user + "/in/more");
  std::filesystem::copy_file(kWest, user + "/in/plan.xml");
  std::filesystem::copy_file(kEast, user + "/in/more/east.xml");
  ASSERT_FALSE(std::filesystem::exists(kRepository / "db.gpkg"));
  const THostRun run = RunScript(user, {"--import", "in/plan.xml", "--import", "in/more", "db.gpkg"});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_NE(run.Err.find("  " + user + "/in/plan.xml: импортирован" + LeftOutRemark(1) + "\n"), std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find("  " + user + "/in/more/east.xml: импортирован" + LeftOutRemark(1) + "\n"), std::string::npos)
      << run.Err;
  EXPECT_TRUE(std::filesystem::exists(user + "/db.gpkg"));
  EXPECT_FALSE(std::filesystem::exists(kRepository / "db.gpkg"));
  EXPECT_EQ(CountRows(user + "/db.gpkg", "SELECT COUNT(*) FROM korvan_maps"), 2);
}

// Without a display, and in the usage, the program suggests the command the user started it with: the
// script as typed when the script started it, else the program as named.
TEST_F(ImportCommandTest, MessagesNameTheCommandTheUserStartedTheProgramWith) {
  const std::string user = Folder() + "/user";
  std::filesystem::create_directories(user);
  const std::string script = "bash " + ScriptAsTyped(user);
  const THostRun window = RunScript(user, {"--smoke"});
  EXPECT_EQ(window.Exit, 3) << window.Err;
  EXPECT_NE(window.Err.find("QT_QPA_PLATFORM=offscreen " + script + " --smoke [БАЗА]"), std::string::npos) << window.Err;
  EXPECT_NE(window.Err.find(": " + script + " --import ПУТЬ [БАЗА]"), std::string::npos) << window.Err;

  const THostRun usage = RunScript(user, {"--help"});
  EXPECT_EQ(usage.Exit, 0) << usage.Err;
  EXPECT_NE(usage.Out.find("\n  " + script + " --import ПУТЬ [--import ПУТЬ]..."), std::string::npos) << usage.Out;
  EXPECT_NE(usage.Out.find("\n  " + script + " --help\n"), std::string::npos) << usage.Out;

  const THostRun direct = RunHost({"--help"});
  EXPECT_EQ(direct.Exit, 0) << direct.Err;
  EXPECT_NE(direct.Out.find(std::string("\n  ") + QEL_KORVAN_HOST + " --import ПУТЬ [--import ПУТЬ]..."),
            std::string::npos)
      << direct.Out;
}

// The script finds the build tree and names itself as it was typed wherever it is called from: with CDPATH
// set (cd then prints the folder it found), from another folder with the build tree named relative to
// the repository (as the default "build" is), and through a path with a blank, where the command the
// usage names runs the program when pasted as printed.
TEST_F(ImportCommandTest, TheRunScriptRunsFromAnyFolderAndNamesACommandThatCanBePasted) {
  // The repository under a name with a blank: a link to it in the test's folder.
  const std::string linked = Folder() + "/my parvek";
  std::filesystem::create_directory_symlink(kRepository, linked);
  const struct {
    std::string Folder, Script, Command;
  } cases[] = {
      {kRepository.string(), "scripts/run.sh", "bash scripts/run.sh"},
      {Folder(), "my parvek/scripts/run.sh", "bash my\\ parvek/scripts/run.sh"},
  };
  QProcessEnvironment environment = HostEnvironment();
  environment.insert(QStringLiteral("CDPATH"), QStringLiteral("."));
  environment.insert(QStringLiteral("RUN_SKIP_BUILD"), QStringLiteral("1"));
  environment.insert(QStringLiteral("BUILD_DIR"),
                     QString::fromStdString(std::filesystem::relative(kBuildTree, kRepository).string()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Script);
    const THostRun usage = RunProgram(QStringLiteral("bash"), {QString::fromStdString(c.Script), "--help"}, environment,
                                      120000, c.Folder);
    EXPECT_EQ(usage.Exit, 0) << usage.Err;
    // The usage's last command line: "  COMMAND --help".
    const size_t end = usage.Out.find(" --help\n");
    const size_t begin = usage.Out.rfind("\n  ", end);
    if (end == std::string::npos || begin == std::string::npos) {
      ADD_FAILURE() << "no usage: " << usage.Out;
      continue;
    }
    const std::string command = usage.Out.substr(begin + 3, end - begin - 3);
    EXPECT_EQ(command, c.Command);
    const THostRun pasted =
        RunProgram(QStringLiteral("bash"), {"-c", QString::fromStdString(command + " --help")}, environment, 120000, c.Folder);
    EXPECT_EQ(pasted.Exit, 0) << pasted.Err;
    EXPECT_TRUE(pasted.Out == usage.Out) << pasted.Out;
  }
}

} // namespace
