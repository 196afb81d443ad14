// A stop of the import without a window by Ctrl-C as the saved logs and the terminal tell it: the file cut
// short in one wording, the files not started and the stop in the main saved log, the share read as far as
// it went; a second Ctrl-C of the same signal ends the program at once saying what was kept.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QThread>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "bench/PlanGenerator.h"
#include "tests/apps/korvan-host/HostProcess.h"
#include "tests/apps/korvan-host/ImportCommandFixture.h"

namespace {

int64_t StoredObjects(const std::string& aDatabase) {
  return CountRows(aDatabase, "SELECT COUNT(*) FROM korvan_objects");
}

// Whether process aPid holds aPath open.
bool HoldsOpen(pid_t aPid, const std::string& aPath) {
  std::error_code error;
  const std::filesystem::path file = std::filesystem::canonical(aPath, error);
  if (error) return false;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(aPid) + "/fd", error), end; !error && it != end;
       it.increment(error))
    if (std::filesystem::read_symlink(it->path(), error) == file) return true;
  return false;
}

// Ctrl-C on a terminal while a plan is written: the progress line gives way to the text of the stop, the
// plan's last drawing shows how far it was read, the plan ends with the stop in one wording wherever the
// importer met it (between objects, or in the commit of a batch), and the main saved log names the plan
// not started, and neither the plan cut short nor the one imported before it, and says that the run was
// stopped.
TEST_F(ImportCommandTest, ACtrlCIsRecordedInTheSavedLogsInOneWording) {
  const std::string folder = Folder() + "/agency";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(kEast, folder + "/0.xml");
  TPlanGenerator::Write(folder + "/a.xml", {.FBlocks = 4, .FParcels = 40000, .FVertices = 4});
  std::filesystem::copy_file(kWest, folder + "/b.xml");
  // Stopped at several places: the importer meets a stop between objects or in a batch's commit.
  for (const int64_t at : {3000, 9000, 15000}) {
    SCOPED_TRACE(at);
    const std::string database = Folder() + "/stopped" + std::to_string(at) + ".gpkg";
    const std::string config = Folder() + "/config" + std::to_string(at);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    bool sent = false;
    const THostRun run = RunHostOnTerminal(Command({"--import", folder, "--map", "new", database}), 100,
                                           [&](pid_t aChild, const std::string&) {
                                             if (!sent && StoredObjects(database) > at)
                                               sent = ::kill(aChild, SIGINT) == 0;
                                           });
    ASSERT_TRUE(sent);
    EXPECT_EQ(run.Exit, 130) << run.Out;
    const std::string& out = run.Out;
    // The line drawn in place is cleared before the text.
    EXPECT_NE(out.find("\r\x1b[KИмпорт останавливается: "), std::string::npos) << out;
    const std::regex drawn("\rФайл 2 из 3 · прочитано (\\d+)% ");
    int last = -1;
    for (std::sregex_iterator it(out.begin(), out.end(), drawn), end; it != end; ++it) last = std::stoi((*it)[1]);
    EXPECT_GE(last, 0) << out;
    EXPECT_LT(last, 100) << out;
    EXPECT_NE(out.find("  " + folder + "/a.xml: ошибка: Процесс принудительно остановлен\r\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("  " + folder + "/b.xml: не начат\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Критическая ошибка"), std::string::npos) << out;

    // The saved logs: the main one, the one of warnings (the first plan's parcel without coordinates), then
    // the one of errors.
    std::smatch saved;
    ASSERT_TRUE(std::regex_search(out, saved,
                                  std::regex("\r\n  (\\S+/ParvekLogs_\\S+)\r\n  \\S+/ParvekWarnings_\\S+\r\n  "
                                             "(\\S+/ParvekErrors_\\S+)\r\n")))
        << out;
    const std::string log = StoredTextToUtf8(ReadText(saved[1]));
    const size_t notStarted = log.find(folder + "/b.xml  импорт файла не начат\r\n");
    EXPECT_NE(notStarted, std::string::npos) << log;
    for (const char* started : {"/0.xml", "/a.xml"})
      EXPECT_EQ(log.find(folder + started + "  импорт файла не начат"), std::string::npos) << log;
    EXPECT_NE(log.find(folder + "/0.xml  файл импортирован"), std::string::npos) << log;
    EXPECT_NE(log.find("  Процесс импорта остановлен\r\n", notStarted), std::string::npos) << log;
    EXPECT_EQ(log.find("Процесс импорта завершен"), std::string::npos) << log;
    const std::string errors = StoredTextToUtf8(ReadText(saved[2]));
    EXPECT_NE(errors.find(folder + "/a.xml  Процесс принудительно остановлен\r\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Критическая ошибка"), std::string::npos) << errors;
  }
}

// A second Ctrl-C, the same signal as the first, while the first stop is under way ends the program at once
// with exit code 130, saying what the database keeps and what became of the saved logs: sent at once, and
// sent once the logs are saved, when it names them.
TEST_F(ImportCommandTest, ASecondCtrlCOfTheSameSignalEndsAtOnceSayingWhatWasKept) {
  const std::string folder = Folder() + "/agency";
  std::filesystem::create_directories(folder);
  TPlanGenerator::Write(folder + "/plan.xml", {.FBlocks = 4, .FParcels = 40000, .FVertices = 4});
  for (const bool afterTheLogs : {false, true}) {
    SCOPED_TRACE(afterTheLogs);
    // The second signal must come before the program has ended on its own: tried again when it came late.
    for (int attempt = 0; attempt < 5; ++attempt) {
      const std::string name = std::to_string(afterTheLogs) + "-" + std::to_string(attempt);
      const std::string database = Folder() + "/twice" + name + ".gpkg";
      // The logs of each attempt in a folder of its own.
      const std::string config = Folder() + "/config" + name;
      const std::string logs = config + "/Parvek";
      QProcessEnvironment environment = HostEnvironment();
      environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(config));
      QProcess process;
      process.setProcessEnvironment(environment);
      process.setReadChannel(QProcess::StandardError);
      process.start(QStringLiteral(QEL_KORVAN_HOST), HostArguments(Command({"--import", folder, database})));
      ASSERT_TRUE(process.waitForStarted());
      while (StoredObjects(database) <= 1000 && process.state() == QProcess::Running) QThread::msleep(5);
      const pid_t pid = static_cast<pid_t>(process.processId());
      ASSERT_EQ(::kill(pid, SIGINT), 0);
      std::string err;
      while (err.find("Импорт останавливается: ") == std::string::npos && process.waitForReadyRead(60000))
        err += process.readAllStandardError().toStdString();
      ASSERT_NE(err.find("Импорт останавливается: "), std::string::npos) << err;
      // The log of errors, the plan cut short in it, is saved last.
      const auto errorsSaved = [&logs] {
        std::error_code error;
        for (std::filesystem::directory_iterator it(logs, error), end; !error && it != end; it.increment(error))
          if (it->path().filename().string().rfind("ParvekErrors_", 0) == 0) return true;
        return false;
      };
      if (afterTheLogs)
        while (!errorsSaved() && !process.waitForFinished(1)) {
        }
      // Not to a process that has ended, whose number may have gone to another.
      if (process.state() == QProcess::Running) ::kill(pid, SIGINT);
      ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(120000));
      err += process.readAllStandardError().toStdString();
      const bool late = process.exitStatus() == QProcess::NormalExit && err.find("повторным Ctrl-C") == std::string::npos;
      if (late && attempt + 1 < 5) continue;
      EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err;
      EXPECT_EQ(process.exitCode(), 130) << err;
      std::smatch kept;
      ASSERT_TRUE(std::regex_search(err, kept,
                                    std::regex(R"(\nkorvan-host: импорт прерван повторным Ctrl-C\. В базе данных осталось )"
                                               R"(записанное до этого: [^\n]*\. (Журналы импорта не сохранены|Журналы )"
                                               R"(импорта сохранены: ([^\n]*))\.\n$)")))
          << err;
      // The logs the text names are there; where it says none were saved, none are.
      if (kept[2].matched) {
        std::stringstream paths(kept[2].str());
        for (std::string path; std::getline(paths, path, ',');) {
          if (path.front() == ' ') path.erase(0, 1);
          EXPECT_TRUE(std::filesystem::exists(path)) << path;
        }
      } else {
        EXPECT_TRUE(!std::filesystem::exists(logs) || std::filesystem::is_empty(logs)) << err;
      }
      if (afterTheLogs) {
        EXPECT_TRUE(kept[2].matched) << err;
        EXPECT_NE(kept[2].str().find(logs + "/ParvekLogs_"), std::string::npos) << err;
        EXPECT_NE(kept[2].str().find(logs + "/ParvekErrors_"), std::string::npos) << err;
      }
      break;
    }
  }
}

// Ctrl-C before the database is open (here it waits for the lock another program holds on it) is answered
// at once, as later; once the database opens, the run stops before its first file: the files are named
// not started in the summary and in the main saved log, which ends with the stop, and nothing is written.
TEST_F(ImportCommandTest, ACtrlCBeforeTheDatabaseOpensStopsTheRunBeforeItsFirstFile) {
  const std::string folder = AgencyFolder({{kWest, "a.xml"}, {kEast, "b.xml"}});
  OpenOrCreateHostDatabase(Database(), false);
  sqlite3* lock = nullptr;
  ASSERT_EQ(sqlite3_open(Database().c_str(), &lock), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(lock, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; SELECT COUNT(*) FROM sqlite_master",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  QProcess process;
  process.setProcessEnvironment(HostEnvironment());
  process.setReadChannel(QProcess::StandardError);
  process.start(QStringLiteral(QEL_KORVAN_HOST), HostArguments(Command({"--import", folder, Database()})));
  ASSERT_TRUE(process.waitForStarted());
  const pid_t pid = static_cast<pid_t>(process.processId());
  while (!HoldsOpen(pid, Database()) && process.state() == QProcess::Running) QThread::msleep(1);
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  std::string err;
  while (err.find("Импорт останавливается: ") == std::string::npos && process.waitForReadyRead(60000))
    err += process.readAllStandardError().toStdString();
  const bool answered = err.find("Импорт останавливается: ") != std::string::npos;
  sqlite3_exec(lock, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(lock);
  ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(120000));
  err += process.readAllStandardError().toStdString();
  EXPECT_TRUE(answered) << err;
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err;
  EXPECT_EQ(process.exitCode(), 130) << err;
  for (const char* name : {"a.xml", "b.xml"})
    EXPECT_NE(err.find("\n  " + folder + "/" + name + ": не начат\n"), std::string::npos) << err;
  std::smatch saved;
  ASSERT_TRUE(std::regex_search(err, saved, std::regex("\n  (\\S+/ParvekLogs_\\S+)\n"))) << err;
  const std::string log = StoredTextToUtf8(ReadText(saved[1]));
  for (const char* name : {"a.xml", "b.xml"})
    EXPECT_NE(log.find(folder + "/" + name + "  импорт файла не начат\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  Процесс импорта остановлен\r\n"), std::string::npos) << log;
  EXPECT_EQ(StoredObjects(Database()), 0);
}

} // namespace
