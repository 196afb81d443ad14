#include "tests/host/HostFixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>

#include <functional>

#include "platform/host/model/HostDb.h"

namespace {

using SqliteFileLocks = HostFixture;

// The byte ranges SQLite locks (its lock bytes near 1 GiB in the database file; the write lock and the
// in-use byte of the -shm file).
constexpr off_t kSharedFirst = 0x40000000 + 2, kSharedSize = 510;
constexpr off_t kLogWriteLock = 120, kLogInUse = 128;

// The type of the lock another process meets in aFile over [aStart, aStart + aLength): F_UNLCK when it
// could take a write lock there. Asked from a child process, which sees the locks of this one.
int LockSeenByAnotherProcess(const std::string& aFile, off_t aStart, off_t aLength) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(aFile.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = aStart;
    lock.l_len = aLength;
    if (fd < 0 || ::fcntl(fd, F_GETLK, &lock) != 0) std::_Exit(100);
    std::_Exit(lock.l_type);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// What a file dialog does with the files of the folder it lists: its icon provider reads each file to
// tell its type.
void ListInAFileDialog(const std::string& aFolder, const std::vector<std::string>& aFiles) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "host-tests";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> application;
  if (!QApplication::instance()) application = std::make_unique<QApplication>(argc, argv);
  QFileDialog dialog(nullptr, QString(), QString::fromStdString(aFolder));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.show();
  auto* model = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  // The type column is filled once the dialog's gatherer has looked at the file.
  const auto typed = [&] {
    for (const std::string& file : aFiles)
      if (model->type(model->index(QString::fromStdString(file))).isEmpty()) return false;
    return true;
  };
  QElapsedTimer timer;
  timer.start();
  while (!typed() && timer.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(typed()) << "the dialog did not look at the files in time";
  dialog.close();
}

// The store keeps its locks whatever else the process does with its files: a reader handed one of them,
// a second store opened on the file and closed again, a file dialog listing the folder. Each of them
// opens and closes the files, and a record lock of SQLite would go with the first close.
TEST_F(SqliteFileLocks, TheStoreKeepsItsLocksWhateverElseTheProcessOpens) {
  const std::string file = std::filesystem::absolute(FileName()).string();
  const std::vector<std::string> files = {file, file + "-wal", file + "-shm"};
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"a reader of each file",
       [&] {
         for (const std::string& each : files) EXPECT_FALSE(FileBytes(each).empty()) << each;
       }},
      {"a second store", [&] { EXPECT_EQ(THostDb::Open(file)->Areas()->Count(), 1); }},
      {"a file dialog", [&] { ListInAFileDialog(std::filesystem::path(file).parent_path().string(), files); }},
  };
  for (const auto& [name, open] : cases) {
    SCOPED_TRACE(name);
    Db->StartTransaction();
    Db->WritePreference(1, 0, "key", name);
    open();
    EXPECT_EQ(LockSeenByAnotherProcess(file + "-shm", kLogWriteLock, 1), F_WRLCK);
    EXPECT_EQ(LockSeenByAnotherProcess(file + "-shm", kLogInUse, 1), F_RDLCK);
    EXPECT_EQ(LockSeenByAnotherProcess(file, kSharedFirst, kSharedSize), F_RDLCK);
    Db->CommitTransaction();
    EXPECT_EQ(LockSeenByAnotherProcess(file + "-shm", kLogWriteLock, 1), F_UNLCK);
    EXPECT_EQ(LockSeenByAnotherProcess(file + "-shm", kLogInUse, 1), F_RDLCK);
  }
  std::string value;
  ASSERT_TRUE(Db->ReadPreference(1, 0, "key", value));
  EXPECT_EQ(value, "a file dialog");
}

// Connections of one process share their locks on a file, as they share the process's record locks:
// the shared lock one of them took stays while another still reads, and goes with the last reader.
TEST_F(SqliteFileLocks, ConnectionsOfTheProcessShareTheirLocks) {
  const std::string file = FileName() + ".journal";
  for (const char* suffix : {"", "-journal"}) std::remove((file + suffix).c_str());
  TSqliteDb first(file, true), second(file, false);
  first.Exec("CREATE TABLE t (a)");
  first.Exec("INSERT INTO t VALUES (1)");
  const auto read = [](TSqliteDb& aDb) {
    aDb.Exec("BEGIN");
    EXPECT_EQ(aDb.QueryInt64("SELECT a FROM t", 0), 1);
  };
  read(first);
  read(second);
  first.Exec("COMMIT");
  EXPECT_EQ(LockSeenByAnotherProcess(file, kSharedFirst, kSharedSize), F_RDLCK);
  second.Exec("COMMIT");
  EXPECT_EQ(LockSeenByAnotherProcess(file, 0, 0), F_UNLCK);
  first.Exec("DELETE FROM t");
  EXPECT_EQ(second.QueryInt64("SELECT COUNT(*) FROM t", -1), 0);
  EXPECT_EQ(LockSeenByAnotherProcess(file, 0, 0), F_UNLCK);
  std::remove(file.c_str());
}

} // namespace
