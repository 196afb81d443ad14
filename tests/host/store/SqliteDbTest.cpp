#include "tests/host/HostFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/host/store/SqliteDb.h"

#include <sqlite3.h>

namespace {

using SqliteDb = HostFixture;

bool Exists(const std::string& aFileName) {
  struct stat info;
  return ::lstat(aFileName.c_str(), &info) == 0;
}

TEST_F(SqliteDb, OneTextRunsOneStatement) {
  const std::string tables = Query("SELECT COUNT(*) FROM sqlite_master");
  for (const std::string& text : {std::string("CREATE TABLE t1 (a); CREATE TABLE t2 (a)"),
                                  std::string("CREATE TABLE t1 (a); -- comment"),
                                  std::string("CREATE TABLE t1 (a)\0; DROP TABLE korvan_areas", 46)}) {
    EXPECT_HOST_ERROR(Db->Sql().Exec(text), "ровно один запрос");
    EXPECT_HOST_ERROR(Db->Sql().Cached(text), "ровно один запрос");
  }
  EXPECT_EQ(Query("SELECT COUNT(*) FROM sqlite_master"), tables);
  Db->Sql().Exec("CREATE TABLE t1 (a)  \n");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM sqlite_master WHERE name = 't1'"), "1");
}

TEST_F(SqliteDb, FileNamesAreNeverUris) {
  // The target is an existing database; a URI naming it must neither open nor change it.
  Host = TTestHost();
  Db = nullptr;
  const std::string target = FileName();
  const std::string bytes = FileBytes(target);
  for (const std::string& name : {"file:" + target, "FILE:" + target + "?mode=rw",
                                  std::string("file::memory:"), "file:" + target + ".new"}) {
    EXPECT_HOST_ERROR(THostDb::Create(name), "является URI");
    EXPECT_HOST_ERROR(THostDb::Open(name), "является URI");
  }
  EXPECT_FALSE(Exists(target + ".new"));
  EXPECT_EQ(FileBytes(target), bytes);
  EXPECT_HOST_ERROR(THostDb::Create(""), "Недопустимое имя файла базы данных");
  EXPECT_HOST_ERROR(THostDb::Create(std::string("x\0y", 3)), "Недопустимое имя файла базы данных");
  EXPECT_EQ(SqliteFileName("rel/x.gpkg"), "./rel/x.gpkg");
  EXPECT_EQ(SqliteFileName(":memory:"), "./:memory:");
  EXPECT_EQ(SqliteFileName("/abs/file:x.gpkg"), "/abs/file:x.gpkg");
}

TEST_F(SqliteDb, ErrorsNameTheFile) {
  const std::string path = std::filesystem::absolute(FileName()).string();
  Db->Sql().Exec("PRAGMA query_only = 1");
  EXPECT_HOST_ERROR(Db->Sql().Exec("CREATE TABLE t (a)"),
                    "Ошибка базы данных: файл базы данных открыт только для чтения (attempt to write a readonly database; "
                    "файл \"" + path + "\")");

  const std::string text = FileName() + ".txt";
  std::ofstream(text) << std::string(4096, 'x');
  {
    TSqliteDb sql(text, false);
    EXPECT_HOST_ERROR(sql.Exec("SELECT * FROM sqlite_master"),
                      "Ошибка базы данных: файл повреждён или не является базой данных (file is not a database; файл \"" +
                          std::filesystem::absolute(text).string() + "\")");
  }
  std::remove(text.c_str());
}

// The problems a user meets are named in Russian by SQLite's result code; SQLite's own text follows.
TEST_F(SqliteDb, ProblemsAreNamedInRussianBeforeSqlitesText) {
  const std::string path = std::filesystem::absolute(FileName()).string();
  const auto failure = [](const std::function<void()>& aRun) -> std::string {
    try {
      aRun();
    } catch (const EKorvanHostError& e) {
      return e.Message();
    }
    return "<no failure>";
  };
  Db->Sql().Exec("CREATE TABLE t (a CHECK (a > 0), b BLOB)");
  TRef<THostDb> other = THostDb::Open(FileName());
  SetLockWait(*other, [](int) { return false; });
  Db->StartTransaction();
  EXPECT_EQ(failure([&] { other->Sql().Exec("INSERT INTO t VALUES (1, NULL)"); }),
            "Ошибка базы данных: база данных занята другой программой (database is locked; файл \"" + path + "\")");
  Db->RollbackTransaction();
  EXPECT_EQ(failure([&] { Db->Sql().Exec("INSERT INTO t VALUES (-1, NULL)"); }),
            "Ошибка базы данных: правило таблицы не допускает это значение (CHECK constraint failed: a > 0; файл \"" +
                path + "\")");

  const std::string small = FileName() + ".small";
  std::remove(small.c_str());
  {
    TSqliteDb sql(small, true);
    sql.Exec("CREATE TABLE t (b BLOB)");
    sql.Exec("PRAGMA max_page_count = " + std::to_string(sql.QueryInt64("PRAGMA page_count", 0)));
    EXPECT_EQ(failure([&] { sql.Exec("INSERT INTO t VALUES (zeroblob(100000))"); }),
              "Ошибка базы данных: на диске не осталось места (database or disk is full; файл \"" +
                  std::filesystem::absolute(small).string() + "\")");
  }
  // A page of the table's tree overwritten: the file reads as damaged.
  {
    TSqliteDb sql(small, false);
    sql.Exec("PRAGMA max_page_count = 1000");
    sql.Exec("CREATE TABLE rows (a TEXT)");
    sql.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
             "INSERT INTO rows SELECT hex(randomblob(50)) FROM n");
  }
  {
    std::fstream file(small, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096 * 3);
    file << std::string(4096, '\x7f');
  }
  {
    TSqliteDb sql(small, false);
    const std::string message = failure([&] { sql.QueryInt64("SELECT COUNT(a) FROM rows", 0); });
    EXPECT_EQ(message.rfind("Ошибка базы данных: файл базы данных повреждён (", 0), 0u) << message;
  }
  std::remove(small.c_str());

  EXPECT_EQ(failure([&] { TSqliteDb("/nonexistent-folder/x.gpkg", false); }),
            "Не удалось открыть базу данных \"/nonexistent-folder/x.gpkg\": файл не удаётся открыть (unable to open "
            "database file)");
  // Extended codes name the problem of their primary code.
  EXPECT_EQ(SqliteProblemText(SQLITE_IOERR_SHORT_READ), "ошибка чтения или записи файла");
  EXPECT_EQ(SqliteProblemText(SQLITE_BUSY_SNAPSHOT), "база данных занята другой программой");
  EXPECT_EQ(SqliteProblemText(SQLITE_READONLY_DBMOVED), "файл базы данных открыт только для чтения");
  // Every code SQLite fails with is named; it reached the user as SQLite's English text alone.
  EXPECT_EQ(failure([&] { Db->Sql().Exec("SELEC 1"); }),
            "Ошибка базы данных: запрос не выполнен (near \"SELEC\": syntax error; файл \"" + path + "\")");
  for (int code = SQLITE_ERROR; code <= SQLITE_WARNING; ++code)
    EXPECT_NE(SqliteProblemText(code), "") << code;
  EXPECT_EQ(SqliteProblemText(SQLITE_PROTOCOL), "другие программы не дают согласованно заблокировать файл");
  for (const int code : {SQLITE_OK, SQLITE_ROW, SQLITE_DONE}) EXPECT_EQ(SqliteProblemText(code), "") << code;
}

// A table or a column another program dropped, renamed or replaced by a view is named in Russian, and so
// is a table SQLite keeps to itself that a statement would change or put a view or a trigger in place of.
TEST_F(SqliteDb, ATableOrColumnNotAsTheStoreMadeItIsNamed) {
  const std::string path = std::filesystem::absolute(FileName()).string();
  Db->Sql().Exec("CREATE TABLE t (a)");
  Db->Sql().Exec("CREATE VIEW v AS SELECT a FROM t");
  Db->Sql().Exec("CREATE VIRTUAL TABLE r USING rtree(id, x1, x2)");
  const std::pair<const char*, std::string> cases[] = {
      {"SELECT * FROM missing", "нет таблицы \"missing\" (no such table: missing"},
      {"SELECT * FROM main.missing", "нет таблицы \"missing\" (no such table: main.missing"},
      {"UPDATE t SET b = 1", "нет столбца \"b\" (no such column: b"},
      {"SELECT t.b FROM t", "нет столбца \"t.b\" (no such column: t.b"},
      {"INSERT INTO t (b) VALUES (1)", "в таблице \"t\" нет столбца \"b\" (table t has no column named b"},
      {"INSERT INTO v VALUES (1)",
       "\"v\" — представление, а не таблица (cannot modify v because it is a view"},
      // The tables of a virtual table: a change, a view or a trigger in their place.
      {"DELETE FROM r_node",
       "служебную таблицу \"r_node\" изменяет только SQLite (table r_node may not be modified"},
      {"DROP TABLE r_parent",
       "служебную таблицу \"r_parent\" удаляет только SQLite (table r_parent may not be dropped"},
      {"ALTER TABLE r_rowid RENAME TO s",
       "служебную таблицу \"r_rowid\" перестраивает только SQLite (table r_rowid may not be altered"},
      {"CREATE VIEW r_node AS SELECT 1",
       "имя \"r_node\" принадлежит служебной таблице SQLite (object name reserved for internal use: r_node"},
      {"CREATE TRIGGER w AFTER INSERT ON t BEGIN DELETE FROM r_node; END",
       "триггер \"w\" не может изменять служебную таблицу \"r_node\" (trigger \"w\" may not write to shadow "
       "table "
       "\"r_node\""},
  };
  for (const auto& [statement, problem] : cases) {
    try {
      Db->Sql().Exec(statement);
      ADD_FAILURE() << "no error from " << statement;
    } catch (const EKorvanHostError& e) {
      EXPECT_EQ(e.Message(), "Ошибка базы данных: " + problem + "; файл \"" + path + "\")");
    }
  }
}

TEST_F(SqliteDb, CreationIsExclusive) {
  // A dangling link under the name: the old check-then-open made the link's target.
  const std::string link = FileName() + ".link";
  const std::string linkTarget = FileName() + ".target";
  std::remove(link.c_str());
  ASSERT_EQ(::symlink(linkTarget.c_str(), link.c_str()), 0);
  EXPECT_HOST_ERROR(THostDb::Create(link), "уже существует");
  EXPECT_FALSE(Exists(linkTarget));
  std::remove(link.c_str());

  const std::string fresh = FileName() + ".fresh";
  EXPECT_HOST_ERROR(THostDb::Create(fresh + "/in/missing/folder"), "Не удалось создать базу данных");
  TRef<THostDb> db = THostDb::Create(fresh);
  EXPECT_EQ(db->Sql().QueryInt64("SELECT COUNT(*) FROM korvan_info WHERE key = 'format'", 0), 1);
  db = nullptr;
  for (const char* suffix : {"", "-wal", "-shm"})
    std::remove((fresh + suffix).c_str());
}

int64_t FileSize(const std::string& aFile) {
  struct stat info;
  return ::stat(aFile.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : int64_t(-1);
}

// A file in write-ahead-log mode with one table of blobs, checkpointed in the background at aPages and
// aLimit; each Commit puts at least two pages of 4 KiB into the log.
struct TLoggedFile {
  TLoggedFile(const std::string& aName, int aPages, int aLimit) : Name(aName) {
    Remove();
    Sql = std::make_unique<TSqliteDb>(Name, true);
    Sql->Exec("PRAGMA page_size = 4096");
    Sql->Exec("PRAGMA journal_mode = WAL");
    Sql->Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, data BLOB)");
    Sql->CheckpointInBackground(aPages, aLimit);
  }
  ~TLoggedFile() {
    Sql.reset();
    Remove();
  }
  void Commit() {
    const std::string data(6000, 'x');
    TSqliteTransaction transaction(*Sql);
    TSqliteStatement& insert = Sql->Cached("INSERT INTO t (data) VALUES (?)");
    insert.BindBlob(1, data.data(), data.size());
    insert.Execute();
    transaction.Commit();
  }
  void Remove() {
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((Name + suffix).c_str());
  }

  std::string Name;
  std::unique_ptr<TSqliteDb> Sql;
};

TEST_F(SqliteDb, TheLogIsCopiedBesideTheWriterAndStaysBounded) {
  constexpr int kRows = 300;
  TLoggedFile file(FileName() + ".log", 4, 32);
  const int64_t before = FileSize(file.Name);
  for (int i = 0; i < kRows; ++i) file.Commit();
  // Copied into the file while the writer's connection is open, the log restarted on the way: without
  // copies the log would hold every page of the 300 commits.
  EXPECT_GT(FileSize(file.Name), before + 300 * 4096);
  EXPECT_LT(FileSize(file.Name + "-wal"), 48 * (4096 + 24));
  {
    TSqliteDb reader(file.Name, false);
    EXPECT_EQ(reader.QueryInt64("SELECT COUNT(*) FROM t WHERE length(data) = 6000", 0), kRows);
  }
  // The writer's connection is the file's last: its close copies the rest and removes the log.
  file.Sql.reset();
  EXPECT_FALSE(Exists(file.Name + "-wal"));
  TSqliteDb reopened(file.Name, false);
  EXPECT_EQ(reopened.QueryInt64("SELECT COUNT(*) FROM t", 0), kRows);
}

TEST_F(SqliteDb, TheLogIsCopiedByAThreadOfItsOwn) {
  // No commit reaches the limit: only the thread can copy the log into the file, asked by the commits
  // past the point, or by Checkpoint.
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "Checkpoint" : "commits");
    TLoggedFile file(FileName() + ".thread", asked ? 1 << 30 : 4, 1 << 30);
    const int64_t before = FileSize(file.Name);
    for (int i = 0; i < 20; ++i) file.Commit();
    if (asked) file.Sql->Checkpoint();
    for (int wait = 0; wait < 1000 && FileSize(file.Name) <= before; ++wait) ::usleep(10000);
    EXPECT_GT(FileSize(file.Name), before);
  }
}

// A unit of work holds the write lock from its start, so no other connection writes between its reads and
// its writes (a unit that only took the lock at its first write would have to give up there once another
// connection had written). The other connection gives up when its wait says so, or waits and gets the
// lock when the unit ends.
TEST_F(SqliteDb, AUnitOfWorkHoldsTheWriteLockFromItsStart) {
  Db->Sql().Exec("CREATE TABLE t (a)");
  TRef<THostDb> other = THostDb::Open(FileName());
  SetLockWait(*other, [](int) { return false; });
  Db->StartTransaction();
  EXPECT_EQ(Db->Sql().QueryInt64("SELECT COUNT(*) FROM t", -1), 0);
  EXPECT_HOST_ERROR(other->Sql().Exec("INSERT INTO t VALUES (1)"), "database is locked");
  Db->Sql().Exec("INSERT INTO t VALUES (2)");

  std::mutex lock;
  std::condition_variable changed;
  bool waiting = false, ended = false, written = false;
  std::string failure;
  SetLockWait(*other, [&](int) {
    std::unique_lock<std::mutex> guard(lock);
    waiting = true;
    changed.notify_all();
    changed.wait(guard, [&] { return ended; });
    return true;
  });
  std::thread writer([&] {
    try {
      other->Sql().Exec("INSERT INTO t VALUES (3)");
    } catch (const std::exception& e) {
      failure = e.what();
    }
    std::lock_guard<std::mutex> guard(lock);
    written = true;
    changed.notify_all();
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return waiting || written; });
    EXPECT_TRUE(waiting) << "the other connection wrote while the unit was open";
  }
  Db->CommitTransaction();
  {
    std::lock_guard<std::mutex> guard(lock);
    ended = true;
  }
  changed.notify_all();
  writer.join();
  EXPECT_EQ(failure, "");
  EXPECT_EQ(Query("SELECT group_concat(a) FROM (SELECT a FROM t ORDER BY rowid)"), "2,3");
}

// The store's own wait for a lock, as an import meets it: another connection holds the write lock for
// 2 s at a time, batch after batch, and each write of this one waits the hold out, however long ago its
// last wait began.
TEST_F(SqliteDb, AWriterWaitsOutEachHoldOfTheLock) {
  using namespace std::chrono;
  Db->Sql().Exec("CREATE TABLE t (a)");
  TRef<THostDb> other = THostDb::Open(FileName());
  for (int batch = 0; batch < 3; ++batch) {
    SCOPED_TRACE(batch);
    std::promise<void> held;
    std::thread holder([&] {
      TSqliteTransaction transaction(other->Sql());
      held.set_value();
      std::this_thread::sleep_for(seconds(2));
      other->Sql().Exec("INSERT INTO t VALUES (0)");
      transaction.Commit();
    });
    held.get_future().wait();
    const auto start = steady_clock::now();
    EXPECT_NO_THROW({
      TSqliteTransaction transaction(Db->Sql());
      Db->Sql().Exec("INSERT INTO t VALUES (1)");
      transaction.Commit();
    });
    EXPECT_GE(steady_clock::now() - start, milliseconds(1500)); // it did meet the hold
    holder.join();
  }
  EXPECT_EQ(Query("SELECT group_concat(a, '') FROM (SELECT a FROM t ORDER BY rowid)"), "010101");
}

} // namespace

