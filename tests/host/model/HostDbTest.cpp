#include "tests/host/HostFixture.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "platform/host/model/HostDb.h"
#include "platform/host/model/HostStoreTables.h"
#include "platform/host/store/SqlitePrivateView.h"
#include "tests/support/SharedTempFolder.h"
#include "tests/support/TestFifo.h"

namespace {

class HostDb : public HostFixture {
protected:
  // A layer with a style, and another connection to the file whose caches hold the style's layer.
  struct TStyleReadElsewhere {
    TRef<IKorvanLayer> Layer;
    THostKey LayerKey = 0;
    TRef<THostDb> Other;
  };
  TStyleReadElsewhere StyleReadElsewhere() {
    TStyleReadElsewhere read;
    read.Layer = AddLayer("Участки");
    THostKey style = 0;
    EXPECT_TRUE(TryParseLocalId(read.Layer->Id(), read.LayerKey));
    EXPECT_TRUE(TryParseLocalId(AddStyle(*read.Layer, "Участок")->Id(), style));
    read.Other = THostDb::Open(FileName());
    read.Other->StartTransaction();
    EXPECT_EQ(read.Other->StyleLayer(style), read.LayerKey);
    read.Other->CommitTransaction();
    return read;
  }
};

TEST(HostIds, LocalIdTexts) {
  THostKey key = 0;
  EXPECT_TRUE(TryParseLocalId("0001000000ff", key));
  EXPECT_EQ(key, (THostKey{1} << 32) | 255);
  EXPECT_EQ(LocalIdText(key), "0001000000FF");
  EXPECT_EQ(LocalIdText(0), "000000000000");
  for (const char* bad : {"", "0001000000F", "0001000000FG", "0001000000FF0", "NOID"})
    EXPECT_FALSE(TryParseLocalId(bad, key)) << bad;
}

// Another connection registers the same GUID, and another one, at each point of a registration: each
// GUID gets one number of its own and neither registration fails.
TEST_F(HostDb, IdSpacesRegisteredMeanwhileByAnotherConnectionKeepTheirNumbers) {
  TRef<THostDb> other = THostDb::Open(FileName());
  int point = 0;
  for (bool reached = true; reached && point < 100;) {
    ++point;
    SCOPED_TRACE(point);
    char mine[64], theirs[64];
    std::snprintf(mine, sizeof mine, "{6F0B58E5-2C3A-4E0E-9F3B-%012d}", 2 * point);
    std::snprintf(theirs, sizeof theirs, "{6F0B58E5-2C3A-4E0E-9F3B-%012d}", 2 * point + 1);
    int32_t space = 0, their = 0, again = 0;
    TInterleaving meanwhile(*Db, point, *other, [&] {
      their = other->RegisterIdSpace(theirs);
      again = other->RegisterIdSpace(mine);
    });
    std::string failure;
    try {
      space = Db->RegisterIdSpace(mine);
    } catch (const EKorvanHostError& e) {
      failure = e.Message();
    }
    EXPECT_EQ(meanwhile.Finish(), "");
    EXPECT_EQ(failure, "");
    reached = meanwhile.Reached();
    EXPECT_EQ(Db->RegisterIdSpace(mine), space);
    if (reached) {
      EXPECT_EQ(again, space);
      EXPECT_EQ(Db->RegisterIdSpace(theirs), their);
      EXPECT_NE(their, space);
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(point, 3);
}

TEST_F(HostDb, IdSpacesConvertBetweenLocalAndGlobalIds) {
  TVariant spaces = Db->IdSpaces();
  ASSERT_EQ(spaces.ArrayHighBound(1), 0); // the database's own space
  TVariant own = spaces.GetElement(0);
  EXPECT_EQ(own.GetElement(0).AsInteger(), 1);
  const std::string ownGuid = own.GetElement(1).AsString();

  const std::string guid = "{6F0B58E5-2C3A-4E0E-9F3B-0A1B2C3D4E5F}";
  int32_t space = Db->RegisterIdSpace(guid);
  EXPECT_EQ(space, 2);
  // A known GUID keeps its number, whatever the letter case.
  EXPECT_EQ(Db->RegisterIdSpace("{6f0b58e5-2c3a-4e0e-9f3b-0a1b2c3d4e5f}"), 2);
  EXPECT_EQ(Db->IdSpaces().ArrayHighBound(1), 1);

  EXPECT_EQ(Db->GlobalToLocalId(TVariant(guid), TVariant(12)), "00020000000C");
  EXPECT_EQ(Db->GlobalToLocalId(TVariant("{6f0b58e5-2c3a-4e0e-9f3b-0a1b2c3d4e5f}"), TVariant("-1")), "0002FFFFFFFF");
  TVariant spaceGuid, number;
  Db->LocalToGlobalId("0002FFFFFFFF", spaceGuid, number);
  EXPECT_EQ(spaceGuid.AsString(), guid);
  EXPECT_EQ(number.AsInteger(), -1);
  Db->LocalToGlobalId(Host.MapId, spaceGuid, number);
  EXPECT_EQ(spaceGuid.AsString(), ownGuid);

  EXPECT_HOST_ERROR(Db->RegisterIdSpace("not a guid"), "не является GUID");
  EXPECT_HOST_ERROR(Db->GlobalToLocalId(TVariant("{00000000-0000-0000-0000-000000000001}"), TVariant(1)),
                    "не зарегистрировано");
  EXPECT_HOST_ERROR(Db->GlobalToLocalId(TVariant(guid), TVariant("x")), "Недопустимый глобальный идентификатор");
  EXPECT_HOST_ERROR(Db->GlobalToLocalId(TVariant(guid), TVariant(int64_t{1} << 33)), "вне допустимого диапазона");
  EXPECT_HOST_ERROR(Db->LocalToGlobalId("00090000000C", spaceGuid, number), "не зарегистрировано");
  EXPECT_HOST_ERROR(Db->LocalToGlobalId("xyz", spaceGuid, number), "не является идентификатором объекта");
}

TEST_F(HostDb, NewIdsStayUniqueAcrossReopening) {
  THostKey first = Db->NewKey();
  THostKey second = Db->NewKey();
  EXPECT_EQ(second, first + 1);
  Reopen();
  EXPECT_GT(Db->NewKey(), second);
}

// Ids reserved by a unit of work that is undone go back to the database: another connection may reserve
// them next, and this one then reserves others.
TEST_F(HostDb, IdsReservedInAnUndoneUnitAreNeverHandedOutTwice) {
  TRef<THostDb> first = THostDb::Open(FileName()), second = THostDb::Open(FileName());
  first->StartTransaction();
  first->NewKey(); // the first id of a connection reserves a block
  first->RollbackTransaction();
  std::set<THostKey> handedOut;
  for (THostDb* db : {second.Get(), first.Get(), second.Get(), first.Get()})
    EXPECT_TRUE(handedOut.insert(db->NewKey()).second);
}

// So do the blocks a transaction the store's thread begins reserves ahead: after its rollback this
// connection and another take ids past the present block, and none is taken by both.
TEST_F(HostDb, IdsReservedAheadByAnUndoneTransactionAreNeverHandedOutTwice) {
  TRef<THostDb> first = THostDb::Open(FileName()), second = THostDb::Open(FileName());
  first->NewKey();
  // The transaction begins on the thread, after the work handed on.
  first->AddBackgroundStep(
      THostBackground::hbsWrite, [] {}, nullptr);
  first->StartTransactionInBackground();
  first->RollbackTransaction();
  std::set<THostKey> handedOut;
  int twice = 0;
  for (THostDb* db : {first.Get(), second.Get()})
    for (int i = 0; i < 3000; ++i)
      twice += !handedOut.insert(db->NewKey()).second;
  EXPECT_EQ(twice, 0);
}

// What the counter of the store's own id space holds: where the next block of ids starts.
int64_t KeyCounter(THostDb& aDb) {
  return aDb.Sql().QueryInt64("SELECT next FROM korvan_counters WHERE space = "
                              "(SELECT CAST(value AS INTEGER) FROM korvan_info WHERE key = 'own_space')",
                              0);
}

// Keys go on while the store's thread works in a transaction it began: the block after the present one
// is reserved by the thread as it begins, and NewKey takes it without waiting for the thread. The
// counter ends as if each block had been reserved when its first key went out: a block nobody took goes
// back at the commit, whichever way the transaction is committed.
TEST_F(HostDb, KeysGoOnWhileTheStoresThreadWorksAndTheCounterEndsAsIfReservedOnUse) {
  const auto counter = [&] { return KeyCounter(*Db); };
  const THostKey first = Db->NewKey();
  const int64_t blockEnd = counter(); // of the block the key is from
  const int64_t left = blockEnd - static_cast<int64_t>(first & 0xFFFFFFFFu) - 1;

  Db->AddBackgroundStep(THostBackground::hbsWrite, [] {}, nullptr); // the transaction begins on the thread
  Db->StartTransactionInBackground();
  TBusyStoreThread busy(*Db);
  std::vector<THostKey> keys{first};
  for (int64_t i = 0; i < left + 500; ++i) keys.push_back(Db->NewKey());
  EXPECT_FALSE(busy.Ended()) << "NewKey waited for the store's thread";
  busy.Release();
  for (size_t i = 1; i < keys.size(); ++i) ASSERT_EQ(keys[i], keys[i - 1] + 1) << i;
  Db->CommitTransactionInBackground();
  Db->WaitForBackground();
  EXPECT_EQ(counter(), blockEnd + 1024);

  for (bool onTheThread : {true, false}) {
    SCOPED_TRACE(onTheThread);
    Db->AddBackgroundStep(THostBackground::hbsWrite, [] {}, nullptr);
    Db->StartTransactionInBackground();
    if (onTheThread)
      Db->CommitTransactionInBackground();
    else
      Db->CommitTransaction();
    Db->WaitForBackground();
    EXPECT_EQ(counter(), blockEnd + 1024);
  }
  EXPECT_EQ(Db->NewKey(), keys.back() + 1);
}

// A block the present one runs out in while the store's thread has yet to begin a transaction is the one
// that transaction reserves ahead, not one after it: its commit gives back nothing handed out.
TEST_F(HostDb, AKeyNeededBeforeTheStoresThreadBeginsItsTransactionIsTakenFromWhatItReserves) {
  const auto counter = [&] { return KeyCounter(*Db); };
  const THostKey first = Db->NewKey();
  const int64_t blockEnd = counter();
  const int64_t left = blockEnd - static_cast<int64_t>(first & 0xFFFFFFFFu) - 1;
  std::vector<THostKey> keys{first};
  {
    TBusyStoreThread busy(*Db, std::chrono::milliseconds(200));
    Db->StartTransactionInBackground(); // begun after the step
    for (int64_t i = 0; i < left + 1; ++i) keys.push_back(Db->NewKey());
  }
  Db->CommitTransactionInBackground();
  Db->WaitForBackground();
  for (size_t i = 1; i < keys.size(); ++i) ASSERT_EQ(keys[i], keys[i - 1] + 1) << i;
  EXPECT_EQ(counter(), blockEnd + 1024);
}

// A block needed before the store's thread begins its transaction waits for that begin only, not for the
// work handed on after it.
TEST_F(HostDb, AKeyNeededBeforeTheStoresThreadBeginsItsTransactionWaitsForNothingAfterTheBegin) {
  const THostKey first = Db->NewKey();
  const int64_t left = KeyCounter(*Db) - static_cast<int64_t>(first & 0xFFFFFFFFu) - 1;
  std::vector<THostKey> keys{first};
  // Nobody else wrote since: the caches hold when the transaction begins.
  Db->StartTransaction();
  Db->CommitTransaction();
  {
    TBusyStoreThread before(*Db, std::chrono::milliseconds(100));
    Db->StartTransactionInBackground(); // begun after the step
    THeldStoreStep after(*Db);
    for (int64_t i = 0; i < left + 1; ++i) keys.push_back(Db->NewKey());
    EXPECT_FALSE(after.Ended()) << "NewKey waited for the work after the transaction's begin";
  }
  Db->CommitTransactionInBackground();
  Db->WaitForBackground();
  for (size_t i = 1; i < keys.size(); ++i) ASSERT_EQ(keys[i], keys[i - 1] + 1) << i;
}

// Waiting for the work handed on before a mark settles that work only: the work after it goes on. A
// failure before the mark is raised there, and the steps after it are left out until all the work was
// waited for, even those handed on after the failure was raised. A failure after the mark is not raised
// there, though the work was settled meanwhile.
TEST_F(HostDb, WaitingForTheWorkBeforeAMarkLeavesTheWorkAfterItGoingOn) {
  std::vector<std::string> done;
  const auto step = [&](const std::string& aName, std::function<void()> aRun) {
    Db->AddBackgroundStep(THostBackground::hbsWrite, std::move(aRun),
                          [&done, aName](bool aRan, const std::exception_ptr&) { done.push_back(aName + (aRan ? "" : " left out")); });
  };
  step("first", [] {});
  const uint64_t mark = Db->BackgroundMark();
  {
    THeldStoreStep after(*Db);
    Db->WaitForBackgroundBefore(mark);
    EXPECT_EQ(done, std::vector<std::string>{"first"});
    EXPECT_TRUE(Db->BackgroundOutstanding());
    EXPECT_FALSE(after.Ended());
  }
  Db->WaitForBackground();
  EXPECT_FALSE(Db->BackgroundOutstanding());

  done.clear();
  bool ran = false;
  step("failing", [] { throw EKorvanHostError("сбой записи"); });
  const uint64_t failed = Db->BackgroundMark();
  step("second", [&] { ran = true; });
  EXPECT_HOST_ERROR(Db->WaitForBackgroundBefore(failed), "сбой записи");
  step("third", [&] { ran = true; });
  EXPECT_NO_THROW(Db->WaitForBackground());
  EXPECT_FALSE(ran);
  EXPECT_EQ(done, (std::vector<std::string>{"failing", "second left out", "third left out"}));
  step("after", [&] { ran = true; });
  Db->WaitForBackground();
  EXPECT_TRUE(ran);

  step("before", [] {});
  const uint64_t before = Db->BackgroundMark();
  step("failing after", [] { throw EKorvanHostError("сбой после"); });
  Db->Sql(); // settles all the work
  EXPECT_NO_THROW(Db->WaitForBackgroundBefore(before));
  EXPECT_HOST_ERROR(Db->WaitForBackground(), "сбой после");
}

// What another connection commits while this one waits for the write lock is seen in the transaction
// the lock begins: the caches of metadata (here the layers of the styles) are read again.
TEST_F(HostDb, ACommitMadeWhileWaitingForTheLockIsSeenInTheTransaction) {
  const auto [layer, layerKey, other] = StyleReadElsewhere();
  std::atomic<THostKey> added{0};
  THostKey found = 0;
  Db->StartTransaction();
  TInterleaving meanwhile(*Db, 1, *other, [&] {
    other->StartTransaction();
    found = other->StyleLayer(added);
    other->CommitTransaction();
  });
  THostKey key = 0;
  ASSERT_TRUE(TryParseLocalId(AddStyle(*layer, "Граница")->Id(), key));
  added = key;
  Db->CommitTransaction();
  EXPECT_EQ(meanwhile.Finish(), "");
  EXPECT_TRUE(meanwhile.OtherWaited());
  EXPECT_EQ(found, layerKey);
}

// The same when the transaction begins on the store's thread after the work handed on: the thread waits
// there for the lock while another connection adds a style and commits, and the transaction finds the
// new style's layer, though the caches were read before.
TEST_F(HostDb, ACommitMadeWhileTheStoresThreadWaitsForTheLockIsSeenInTheTransaction) {
  const auto [layer, layerKey, other] = StyleReadElsewhere();
  THostKey added = 0;
  std::mutex lock;
  std::condition_variable changed;
  bool waiting = false;
  SetLockWait(*other, [&](int) {
    {
      std::lock_guard<std::mutex> guard(lock);
      waiting = true;
    }
    changed.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  });

  Db->StartTransaction();
  other->AddBackgroundStep(
      THostBackground::hbsWrite, [] {}, nullptr);
  other->StartTransactionInBackground();
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return waiting; }));
  }
  ASSERT_TRUE(TryParseLocalId(AddStyle(*layer, "Граница")->Id(), added));
  Db->CommitTransaction();
  other->WaitForBackground(); // the transaction has begun
  EXPECT_EQ(other->StyleLayer(added), layerKey);
  other->CommitTransaction();
}

// A table made on first use that another connection makes between the look for it and the write lock is
// found made: the first connection makes nothing and fails nothing.
TEST_F(HostDb, AStoreTableMadeMeanwhileByAnotherConnectionIsTakenAsMade) {
  TRef<THostDb> other = THostDb::Open(FileName());
  const std::string definition = "(id INTEGER PRIMARY KEY)";
  TInterleaving meanwhile(*Db, 2, *other, [&] { EnsureStoreTable(other->Sql(), "korvan_probe", definition); });
  EXPECT_NO_THROW(EnsureStoreTable(Db->Sql(), "korvan_probe", definition));
  EXPECT_EQ(meanwhile.Finish(), "");
  EXPECT_TRUE(meanwhile.Reached());
  EXPECT_EQ(Db->Sql().QueryInt64("SELECT COUNT(*) FROM sqlite_master WHERE name = 'korvan_probe'", 0), 1);
}

// Opening a file that needs no upgrade writes nothing, so it does not wait for another connection's
// write lock (an import's batch).
TEST_F(HostDb, OpeningAStoreThatNeedsNoUpgradeDoesNotWaitForTheWriteLock) {
  Db->StartTransaction();
  Db->WritePreference(1, 0, "key", "held");
  EXPECT_NO_THROW(THostDb::Open(FileName()));
  Db->CommitTransaction();
}

TEST_F(HostDb, CreateAndOpenCheckTheFile) {
  EXPECT_HOST_ERROR(THostDb::Create(FileName()), "уже существует");
  EXPECT_HOST_ERROR(THostDb::Open(FileName() + ".missing"), "не существует");
  const std::string other = FileName() + ".txt";
  std::ofstream(other) << "not a database";
  EXPECT_HOST_ERROR(THostDb::Open(other), "не является базой данных");
  std::remove(other.c_str());
  EXPECT_EQ(Query("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(Query("PRAGMA synchronous"), "1"); // NORMAL
  EXPECT_EQ(Query("PRAGMA application_id"), "1196444487");
}

void RemoveStore(const std::string& aFile) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((aFile + suffix).c_str());
}

// The bytes of a file and of each of its side files that exists, by suffix.
std::map<std::string, std::string> StoreFiles(const std::string& aFile) {
  std::map<std::string, std::string> files;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    if (std::filesystem::exists(aFile + suffix)) files[suffix] = FileBytes(aFile + suffix);
  return files;
}

// aCopy with the files of aSource (made when missing) as they lie while a connection that ran the
// statements is still open, as a program killed then leaves them: the file and the side files of
// aSuffixes.
void CopyWhileOpen(const std::string& aSource, const std::string& aCopy, const std::vector<const char*>& aStatements,
                   const std::vector<const char*>& aSuffixes) {
  RemoveStore(aCopy);
  TSqliteDb db(aSource, true);
  for (const char* statement : aStatements) db.Exec(statement);
  for (const char* suffix : aSuffixes) std::filesystem::copy_file(aSource + suffix, aCopy + suffix);
}

// Statements that leave a hot journal: a writer in rollback-journal mode whose changes spilled into the
// file before its commit.
const std::vector<const char*> kSpilledWrite = {"PRAGMA cache_size = 1", "BEGIN", "UPDATE t SET a = randomblob(3000)"};
const char* const kSomeRows = "INSERT INTO t WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                              "i < 100) SELECT randomblob(3000) FROM n";

TEST_F(HostDb, ARefusedFileIsLeftAsItWas) {
  const std::string file = FileName() + ".foreign", source = FileName() + ".source";
  const auto sql = [](std::vector<const char*> aStatements) {
    return [aStatements](const std::string& aFile) {
      TSqliteDb db(aFile, true);
      for (const char* statement : aStatements) db.Exec(statement);
    };
  };
  // A file in log mode with a table that lies in the log only.
  const auto logged = [&source](std::vector<const char*> aSuffixes) {
    return [&source, aSuffixes](const std::string& aFile) {
      CopyWhileOpen(source, aFile,
                    {"PRAGMA journal_mode = WAL", "PRAGMA wal_autocheckpoint = 0", "CREATE TABLE t (a)",
                     "INSERT INTO t VALUES (1)"},
                    aSuffixes);
    };
  };
  struct TCase {
    const char* Name;
    std::function<void(const std::string&)> Make;
  } cases[] = {
      // Making databases is Create's: an empty file is not taken for a new one.
      {"empty file", [](const std::string& aFile) { std::ofstream{aFile}; }},
      {"text", [](const std::string& aFile) { std::ofstream(aFile) << "not a database"; }},
      {"other tables", sql({"CREATE TABLE t (a)", "INSERT INTO t VALUES (1)"})},
      {"other tables, log mode", sql({"PRAGMA journal_mode = WAL", "CREATE TABLE t (a)", "INSERT INTO t VALUES (1)"})},
      {"info table of another layout", sql({"CREATE TABLE korvan_info (a)"})},
      {"another format", sql({"PRAGMA journal_mode = WAL", "CREATE TABLE korvan_info (key TEXT, value TEXT)",
                              "INSERT INTO korvan_info VALUES ('format', 'korvan-host 0')"})},
      {"other tables, log and its index beside it", logged({"", "-wal", "-shm"})},
      {"other tables, log beside it without its index", logged({"", "-wal"})},
      {"other tables, hot journal",
       [&](const std::string& aFile) {
         sql({"CREATE TABLE t (a)", kSomeRows})(source);
         CopyWhileOpen(source, aFile, kSpilledWrite, {"", "-journal"});
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    RemoveStore(source);
    c.Make(file);
    const std::map<std::string, std::string> files = StoreFiles(file);
    EXPECT_HOST_ERROR(THostDb::Open(file), "\"" + file + "\" не является базой данных этой программы");
    EXPECT_TRUE(StoreFiles(file) == files);
    RemoveStore(file);
  }
  RemoveStore(source);
}

// A copy of a closed store in rollback-journal mode, changed by the statements, as a file made by an
// older store or damaged by hand lies on disk.
void CopyChangedStore(const std::string& aStore, const std::string& aFile,
                      const std::vector<std::string>& aStatements) {
  RemoveStore(aFile);
  std::filesystem::copy_file(aStore, aFile);
  TSqliteDb db(aFile, false);
  db.Exec("PRAGMA synchronous = OFF");
  for (const std::string& statement : aStatements) db.Exec(statement);
}

// A new store, closed and in rollback-journal mode.
void MakeStore(const std::string& aFile) {
  RemoveStore(aFile);
  THostDb::Create(aFile);
  TSqliteDb(aFile, false).Exec("PRAGMA journal_mode = DELETE");
}

// "table.column" of every column of every table of a closed file.
std::set<std::string> TablesAndColumns(const std::string& aFile) {
  TSqliteDb db(aFile, false);
  TSqliteStatement st(db.Handle(), "SELECT m.name, p.name FROM sqlite_master AS m, "
                                   "pragma_table_info(m.name) AS p WHERE m.type = 'table'");
  std::set<std::string> result;
  while (st.Step()) result.insert(std::string(st.ColumnText(0)) + "." + std::string(st.ColumnText(1)));
  return result;
}

TEST_F(HostDb, AStoreWithoutWhatItNeedsOrWithADamagedRowIsRefusedAndLeftAsItWas) {
  const std::string store = FileName() + ".new", file = FileName() + ".older";
  MakeStore(store);
  std::set<std::string> tables;
  for (const std::string& column : TablesAndColumns(store)) tables.insert(column.substr(0, column.find('.')));
  struct TCase {
    std::vector<std::string> Statements;
    std::string Refusal;
  };
  std::vector<TCase> cases;
  // Each table in turn, but those opening makes again (the GeoPackage views' own among them); without its
  // info table a file is no store at all.
  for (const std::string& table : tables)
    if (table != "korvan_sys_objects" && table != "korvan_raster_links" && table != "korvan_area_parents" &&
        table.rfind("korvan_gpkg_", 0) != 0 && table != "gpkg_ogr_contents")
      cases.push_back({{"DROP TABLE " + table}, table == "korvan_info" ? "не является базой данных этой программы"
                                                                        : "нет таблицы " + table});
  ASSERT_GT(cases.size(), 20u);
  // Users come with their groups and access lists: the users alone are not made again.
  EXPECT_TRUE(std::any_of(cases.begin(), cases.end(),
                          [](const TCase& c) { return c.Refusal == "нет таблицы korvan_users"; }));
  cases.push_back({{"ALTER TABLE korvan_maps DROP COLUMN kind"}, "нет столбца korvan_maps.kind"});
  cases.push_back(
      {{"ALTER TABLE korvan_styles DROP COLUMN painters"}, "нет столбца korvan_styles.painters"});
  // A column of this name lies in other tables; the list of layers reads it.
  cases.push_back({{"DROP VIEW \"Слои\"", "ALTER TABLE korvan_layers DROP COLUMN map_id"},
                   "нет столбца korvan_layers.map_id"});
  // A style of a layer and of a map at once.
  cases.push_back({{"INSERT INTO korvan_styles (id, layer_id, name, flags, option_a, option_b, option_c, painters, "
                    "map_id) VALUES (5, 7, 'Граница', 0, 0, 0, 0, x'', 9)"},
                   "у стиля 000000000005 два владельца, слой 000000000007 и карта 000000000009"});
  // A name that an upgrade would give a table is taken.
  cases.push_back({{"DROP TABLE korvan_raster_links", "CREATE VIEW korvan_raster_links AS SELECT 1 AS a"},
                   "нет таблицы korvan_raster_links"});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Statements.front());
    CopyChangedStore(store, file, c.Statements);
    const std::string bytes = FileBytes(file);
    // rollback journal: a switch to the log would show in the header
    ASSERT_EQ(bytes.substr(18, 2), std::string("\1\1", 2));
    const size_t digest = std::hash<std::string>{}(bytes);
    EXPECT_HOST_ERROR(THostDb::Open(file), c.Refusal);
    EXPECT_EQ(std::hash<std::string>{}(FileBytes(file)), digest);
    for (const char* suffix : {"-wal", "-shm", "-journal"})
      EXPECT_FALSE(std::filesystem::exists(file + suffix)) << suffix;
  }
  RemoveStore(store);
  RemoveStore(file);
}

TEST_F(HostDb, OlderFilesGetTheTablesAndColumnsOfANewOne) {
  const std::string store = FileName() + ".new", file = FileName() + ".older";
  MakeStore(store);
  const std::set<std::string> fresh = TablesAndColumns(store);
  const std::vector<std::string> noIdentities = {"DROP TABLE korvan_sys_objects"},
                                 noRasterLinks = {"DROP TABLE korvan_raster_links"},
                                 noMapOwners = {"ALTER TABLE korvan_maps DROP COLUMN owner_map_id"},
                                 noUsers = {"DROP TABLE korvan_users", "DROP TABLE korvan_user_groups",
                                            "DROP TABLE korvan_groups", "DROP TABLE korvan_acl",
                                            "DROP TABLE korvan_area_parents"},
                                 noAreaParents = {"DROP TABLE korvan_area_parents"},
                                 noMapStyles = {"ALTER TABLE korvan_styles DROP COLUMN map_id"};
  std::vector<std::string> all;
  for (const auto* statements : {&noIdentities, &noRasterLinks, &noMapOwners, &noUsers, &noMapStyles})
    all.insert(all.end(), statements->begin(), statements->end());
  for (const std::vector<std::string>& statements :
       {noIdentities, noRasterLinks, noMapOwners, noUsers, noAreaParents, noMapStyles, all}) {
    SCOPED_TRACE(statements.front() + " (" + std::to_string(statements.size()) + ")");
    CopyChangedStore(store, file, statements);
    ASSERT_NE(TablesAndColumns(file), fresh);
    {
      TRef<THostDb> db = THostDb::Open(file);
      EXPECT_EQ(db->LogonUserId(), "000000000003");
      EXPECT_EQ(db->Users()->Count(), 1);
    }
    EXPECT_EQ(TablesAndColumns(file), fresh);
  }
  RemoveStore(store);
  RemoveStore(file);
}

// A store whose writer died in rollback-journal mode, its changes half in the file: opening rolls them
// back.
TEST_F(HostDb, AStoreWithAHotJournalIsRolledBackWhenOpened) {
  const std::string store = FileName() + ".new", file = FileName() + ".hot";
  MakeStore(store);
  {
    TSqliteDb db(store, false);
    db.Exec("CREATE TABLE t (a)");
    db.Exec(kSomeRows);
    db.Exec("INSERT INTO korvan_preferences VALUES (1, 0, 'key', 'before')");
  }
  const std::string before = FileBytes(store);
  std::vector<const char*> statements = kSpilledWrite;
  statements.push_back("UPDATE korvan_preferences SET value = 'after'");
  CopyWhileOpen(store, file, statements, {"", "-journal"});
  ASSERT_NE(FileBytes(file), before); // the file alone is not the store
  {
    TRef<THostDb> db = THostDb::Open(file);
    std::string value;
    EXPECT_TRUE(db->ReadPreference(1, 0, "key", value));
    EXPECT_EQ(value, "before");
    EXPECT_EQ(db->Sql().QueryInt64("SELECT COUNT(*) FROM t WHERE length(a) = 3000", 0), 100);
  }
  EXPECT_FALSE(std::filesystem::exists(file + "-journal"));
  RemoveStore(store);
  RemoveStore(file);
}

// A log beside the store that is not one (its header is not a log's, or its checksum fails) holds no
// commits: the store opens at once, as SQLite's own programs open it, reading the file alone. The view
// read such a log for 10 s and failed with "locking protocol". A log a writer left is still read.
TEST_F(HostDb, AStoreWithAGarbageLogBesideItOpensAtOnce) {
  const std::string store = FileName() + ".store", file = FileName() + ".garbage";
  MakeStore(store);
  THostDb::Open(store)->WritePreference(1, 0, "key", "before");
  ASSERT_FALSE(std::filesystem::exists(store + "-wal"));
  std::mt19937 random(73);
  std::string noise(1 << 20, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());
  // A log header whose magic number, version and page size are right, its checksum not.
  std::string badChecksum = noise;
  badChecksum.replace(0, 12, std::string("\x37\x7f\x06\x82\x00\x2d\xe2\x18\x00\x00\x40\x00", 12));
  struct TCase {
    const char* Name;
    const std::string* Log; // nil: the log of a writer that died, its last commit in it
    const char* Value;
  } cases[] = {
      {"random bytes", &noise, "before"},
      {"a log header with a wrong checksum", &badChecksum, "before"},
      {"a log a writer left", nullptr, "after"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Log) {
      RemoveStore(file);
      std::filesystem::copy_file(store, file);
      std::ofstream(file + "-wal", std::ios::binary) << *c.Log;
    } else {
      CopyWhileOpen(store, file, {"PRAGMA wal_autocheckpoint = 0", "UPDATE korvan_preferences SET value = 'after'"},
                    {"", "-wal"});
    }
    const std::map<std::string, std::string> files = StoreFiles(file);
    std::string value;
    {
      TRef<THostDb> view = THostDb::OpenForViewing(file);
      EXPECT_TRUE(view->ReadPreference(1, 0, "key", value));
      EXPECT_EQ(value, c.Value);
    }
    EXPECT_TRUE(StoreFiles(file) == files);
    TRef<THostDb> db = THostDb::Open(file);
    EXPECT_TRUE(db->ReadPreference(1, 0, "key", value));
    EXPECT_EQ(value, c.Value);
    TSqliteStatement check(db->Sql().Handle(), "PRAGMA integrity_check");
    ASSERT_TRUE(check.Step());
    EXPECT_EQ(check.ColumnText(0), "ok");
  }
  RemoveStore(store);
  RemoveStore(file);
}

// A copy of a new store of aPageSize-byte pages with table t of aRows rows of 3,000 zero bytes and the
// preference "key" set to "before", as its writer left it when it died in rollback-journal mode while it
// rewrote every row and set the preference to "after", its changes spilled into the file: a hot journal
// with every page of t.
void MakeStoreWithAHotJournal(const std::string& aStore, const std::string& aFile, int aRows,
                              int aPageSize = 4096) {
  MakeStore(aStore);
  {
    TSqliteDb db(aStore, false);
    if (db.QueryInt64("PRAGMA page_size", 0) != aPageSize) {
      db.Exec("PRAGMA page_size = " + std::to_string(aPageSize));
      db.Exec("VACUUM");
    }
    db.Exec("CREATE TABLE t (a)");
    db.Exec("INSERT INTO t WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(aRows) + ") SELECT zeroblob(3000) FROM n");
    db.Exec("INSERT INTO korvan_preferences VALUES (1, 0, 'key', 'before')");
  }
  // unsynced: the journal still holds every page, without a sync for each spilled one
  std::vector<const char*> statements = {"PRAGMA synchronous = OFF"};
  statements.insert(statements.end(), kSpilledWrite.begin(), kSpilledWrite.end());
  statements.push_back("UPDATE korvan_preferences SET value = 'after'");
  CopyWhileOpen(aStore, aFile, statements, {"", "-journal"});
}

// Rows of t, enough to roll back more than a view keeps in memory.
const int kRowsBeyondTheViewsMemory = static_cast<int>(TSqlitePrivateView::kMemoryLimit / 3000 * 5 / 4);

// What the view of aDb keeps in memory of the pages it rolled back.
size_t ViewBytesInMemory(THostDb& aDb) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(aDb.Sql().Handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK) return 0;
  return TSqlitePrivateView::BytesInMemory(file);
}

// Checks that the view reads the preference "key" as aValue, t as aRows rows of 3,000 zero bytes, and
// the file as sound.
void ExpectViewReads(THostDb& aView, const std::string& aValue, int aRows) {
  std::string value;
  EXPECT_TRUE(aView.ReadPreference(1, 0, "key", value));
  EXPECT_EQ(value, aValue);
  EXPECT_EQ(aView.Sql().QueryInt64("SELECT COUNT(*) FROM t WHERE a = zeroblob(3000)", 0), aRows);
  TSqliteStatement check(aView.Sql().Handle(), "PRAGMA quick_check");
  ASSERT_TRUE(check.Step());
  EXPECT_EQ(check.ColumnText(0), "ok");
}

// The view rolls a hot journal back in a memory of bounded size, the pages beyond it in a temporary
// file, and reads the store as it was before the writer died: the store's pages fill the view's blocks
// or lie several to a block, as in a file of small pages another program made.
TEST_F(HostDb, AHotJournalLargerThanTheViewsMemoryIsRolledBackInTheView) {
  const std::string store = FileName() + ".new", file = FileName() + ".hot";
  for (const int pageSize : {4096, 1024}) {
    SCOPED_TRACE(pageSize);
    MakeStoreWithAHotJournal(store, file, kRowsBeyondTheViewsMemory, pageSize);
    ASSERT_GT(std::filesystem::file_size(file + "-journal"), TSqlitePrivateView::kMemoryLimit);
    const std::string bytes = FileBytes(file), journal = FileBytes(file + "-journal");
    {
      TRef<THostDb> view = THostDb::OpenForViewing(file);
      EXPECT_EQ(view->Sql().QueryInt64("PRAGMA page_size", 0), pageSize);
      ExpectViewReads(*view, "before", kRowsBeyondTheViewsMemory);
      EXPECT_EQ(ViewBytesInMemory(*view), TSqlitePrivateView::kMemoryLimit);
    }
    EXPECT_TRUE(FileBytes(file) == bytes);
    EXPECT_TRUE(FileBytes(file + "-journal") == journal);
  }
  RemoveStore(store);
  RemoveStore(file);
}

// What a view rolled back of a hot journal is its own only as long as nobody else rolls the journal
// back: once a writer has, and has written, the view reads the writer's store, whether the journal is
// gone then (the store's own writer takes up the log) or still there (SQLite truncating it).
TEST_F(HostDb, AViewOfAStoreWithAHotJournalFollowsTheWriterThatRollsItBack) {
  const std::string store = FileName() + ".new", file = FileName() + ".hot";
  struct TCase {
    const char* Name;
    std::function<void()> Write;
    bool JournalKept;
  } cases[] = {
      {"the store's writer",
       [&] {
         TRef<THostDb> writer = THostDb::Open(file);
         writer->WritePreference(1, 0, "key", "later");
         writer->Sql().Exec("DELETE FROM t WHERE rowid > 50");
       },
       false},
      {"SQLite that keeps the journal",
       [&] {
         TSqliteDb writer(file, false);
         writer.Exec("PRAGMA journal_mode = TRUNCATE");
         writer.Exec("UPDATE korvan_preferences SET value = 'later' WHERE key = 'key'");
         writer.Exec("DELETE FROM t WHERE rowid > 50");
       },
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeStoreWithAHotJournal(store, file, 100);
    TRef<THostDb> view = THostDb::OpenForViewing(file);
    ExpectViewReads(*view, "before", 100);
    c.Write();
    EXPECT_EQ(std::filesystem::exists(file + "-journal"), c.JournalKept);
    ExpectViewReads(*view, "later", 50);
  }
  RemoveStore(store);
  RemoveStore(file);
}

// Runs the statements on a connection of a child process that is then killed before it commits, as a
// writer that dies leaves the file. False when a statement failed.
bool DieWhileWriting(const std::string& aFile, const std::vector<const char*>& aStatements) {
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      TSqliteDb db(aFile, false);
      for (const char* statement : aStatements) db.Exec(statement);
      ::kill(::getpid(), SIGKILL);
    } catch (const EKorvanHostError&) {
    }
    std::_Exit(1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
         WTERMSIG(status) == SIGKILL;
}

// A view that stays open while a writer rolls back one large hot journal and another writer then dies
// leaving a second one rolls the second back afresh: nothing of the first stays in its memory or in its
// temporary file.
TEST_F(HostDb, AViewRollsBackOneLargeHotJournalAfterAnother) {
  const std::string store = FileName() + ".new", file = FileName() + ".hot";
  MakeStoreWithAHotJournal(store, file, kRowsBeyondTheViewsMemory);
  TRef<THostDb> view = THostDb::OpenForViewing(file);
  ExpectViewReads(*view, "before", kRowsBeyondTheViewsMemory);
  ASSERT_EQ(ViewBytesInMemory(*view), TSqlitePrivateView::kMemoryLimit);
  {
    TSqliteDb writer(file, false);
    writer.Exec("UPDATE korvan_preferences SET value = 'later' WHERE key = 'key'");
  }
  ExpectViewReads(*view, "later", kRowsBeyondTheViewsMemory);
  std::vector<const char*> statements = {"PRAGMA synchronous = OFF"};
  statements.insert(statements.end(), kSpilledWrite.begin(), kSpilledWrite.end());
  ASSERT_TRUE(DieWhileWriting(file, statements));
  ASSERT_GT(std::filesystem::file_size(file + "-journal"), TSqlitePrivateView::kMemoryLimit);
  ExpectViewReads(*view, "later", kRowsBeyondTheViewsMemory);
  EXPECT_EQ(ViewBytesInMemory(*view), TSqlitePrivateView::kMemoryLimit);
  view = nullptr;
  RemoveStore(store);
  RemoveStore(file);
}

// A store this process may not write is refused at opening in so many words, before anything is made
// beside it, and can still be viewed: a file it may not write, or a file it may write in a folder where
// it can make no file (the log and its index go beside the file). The folder lies where every user
// reaches it; run as root, the child gives up root first: root writes any file.
TEST_F(HostDb, AStoreThatCannotBeWrittenIsSaidSoAndCanBeViewed) {
  namespace fs = std::filesystem;
  struct TCase {
    const char* Name;
    fs::perms File, Folder;
    const char* Why;
  } cases[] = {
      {"a file only read", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, fs::perms::all,
       "нет прав на запись"},
      {"a folder only read and entered",
       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
           fs::perms::others_read | fs::perms::others_write,
       fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
           fs::perms::others_read | fs::perms::others_exec,
       "в папке базы данных нельзя создавать файлы: нет прав на запись"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSharedTempFolder shared;
    ASSERT_FALSE(shared.Path().empty());
    const std::string folder = shared.Path() + "/store", file = folder + "/store.gpkg";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::all);
    std::string mapId;
    {
      TTestHost host = BuildTestHost(file, "Карта для просмотра");
      mapId = host.MapId;
    }
    fs::permissions(file, c.File);
    fs::permissions(folder, c.Folder);
    const std::map<std::string, std::string> files = StoreFiles(file);
    EXPECT_EXIT(
        {
          if (!GiveUpRoot()) std::_Exit(2);
          try {
            THostDb::Open(file);
            std::_Exit(3);
          } catch (const EHostDbReadOnly& e) {
            std::fputs(e.Message().c_str(), stderr);
          }
          if (StoreFiles(file) != files) std::_Exit(4);
          {
            TRef<THostDb> view = THostDb::OpenForViewing(file);
            if (view->GetMap(mapId)->Name() != "Карта для просмотра") std::_Exit(5);
            try {
              view->WritePreference(1, 0, "key", "value");
              std::_Exit(6);
            } catch (const EKorvanHostError&) {
            }
          }
          std::_Exit(StoreFiles(file) == files ? 0 : 7);
        },
        ::testing::ExitedWithCode(0),
        std::string("База данных \".*store.gpkg\" недоступна для записи: ") + c.Why);
  }
}

// A connection that writes the store, in this process or in a child process, step by step: 'o' opens
// it, 'p' adds 2,500 rows to table p in one unit and copies the log into the file, 'u' rewrites every
// row of table t in one unit with the letter after its own ('a's as 'b's, ...), 'c' copies the log into
// the file.
class TStoreWriter {
public:
  TStoreWriter(std::string aFile, bool aChild) : FFile(std::move(aFile)) {
    if (!aChild) return;
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
    FChild = ::fork();
    if (FChild == 0) {
      ::close(toChild[1]);
      ::close(fromChild[0]);
      TRef<THostDb> db;
      char step = 0;
      while (::read(toChild[0], &step, 1) == 1) {
        char done = Run(db, step) ? '.' : '!';
        if (::write(fromChild[1], &done, 1) != 1) break;
      }
      std::_Exit(0);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    FTo = toChild[1];
    FFrom = fromChild[0];
  }
  ~TStoreWriter() {
    if (FChild <= 0) return;
    ::close(FTo);
    ::close(FFrom);
    int status = 0;
    ::waitpid(FChild, &status, 0);
  }
  TStoreWriter(const TStoreWriter&) = delete;
  TStoreWriter& operator=(const TStoreWriter&) = delete;

  // False when the step failed.
  bool Do(char aStep) {
    if (FChild < 0) return Run(FDb, aStep);
    char done = 0;
    return FChild > 0 && ::write(FTo, &aStep, 1) == 1 && ::read(FFrom, &done, 1) == 1 && done == '.';
  }

private:
  bool Run(TRef<THostDb>& aDb, char aStep) {
    try {
      if (aStep == 'o') {
        aDb = THostDb::Open(FFile);
        return true;
      }
      if (aStep == 'c') {
        aDb->Sql().Exec("PRAGMA wal_checkpoint(PASSIVE)");
        return true;
      }
      TSqliteTransaction transaction(aDb->Sql());
      if (aStep == 'p')
        aDb->Sql().Exec("INSERT INTO p WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                        "i < 2500) SELECT i FROM n");
      else
        aDb->Sql().Exec("UPDATE t SET a = replace(a, substr(a, 1, 1), char(unicode(a) + 1))");
      transaction.Commit();
      if (aStep == 'p') aDb->Sql().Exec("PRAGMA wal_checkpoint(PASSIVE)");
      return true;
    } catch (const EKorvanHostError& e) {
      std::fputs(e.Message().c_str(), stderr);
      return false;
    }
  }

  std::string FFile;
  TRef<THostDb> FDb;
  pid_t FChild = -1;
  int FTo = -1, FFrom = -1;
};

// The fixture's store, closed, with table p empty and table t of 300 rows of 3,000 'a's, which fill
// about 60 pages.
void MakeWrittenStore(const std::string& aFile, TTestHost& aHost, TRef<THostDb>& aDb) {
  aDb->Sql().Exec("CREATE TABLE p (i)");
  aDb->Sql().Exec("CREATE TABLE t (a)");
  aDb->Sql().Exec("INSERT INTO t WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                  "SELECT replace(hex(zeroblob(1500)), '0', 'a') FROM n");
  aHost = TTestHost();
  aDb = nullptr;
  ASSERT_FALSE(std::filesystem::exists(aFile + "-wal"));
}

struct TWriterCase {
  const char* Name;
  bool Child;       // the writer runs in another process
  bool ViewFirst;   // the view is opened before the writer, while nobody uses the store
};
const TWriterCase kWriterCases[] = {
    {"this process, view first", false, true},
    {"this process, writer first", false, false},
    {"another process, view first", true, true},
    {"another process, writer first", true, false},
};

// A view sees each commit of another connection once it is made, whether that connection opened the
// store before the view or after it, and the log copied into the file and begun afresh by it never
// leaves the view with a damaged file.
TEST_F(HostDb, AViewSeesTheCommitsOfAnotherConnection) {
  MakeWrittenStore(FileName(), Host, Db);
  for (const TWriterCase& c : kWriterCases) {
    SCOPED_TRACE(c.Name);
    TStoreWriter writer(FileName(), c.Child);
    if (!c.ViewFirst) ASSERT_TRUE(writer.Do('o'));
    TRef<THostDb> view = THostDb::OpenForViewing(FileName());
    if (c.ViewFirst) ASSERT_TRUE(writer.Do('o'));
    const int64_t before = view->Sql().QueryInt64("SELECT COUNT(*) FROM p", -1);
    for (int round = 1; round <= 2; ++round) {
      ASSERT_TRUE(writer.Do('p'));
      EXPECT_EQ(view->Sql().QueryInt64("SELECT COUNT(*) FROM p", -1), before + round * 2500) << round;
      TSqliteStatement check(view->Sql().Handle(), "PRAGMA quick_check");
      ASSERT_TRUE(check.Step());
      EXPECT_EQ(check.ColumnText(0), "ok");
    }
  }
}

// A read of a view that began before another connection wrote goes on reading what was committed when
// it began, though that connection copied its log into the file and then writes the log afresh over
// the frames the read began with.
TEST_F(HostDb, AReadOfAViewIsNotOverwrittenByAnotherConnection) {
  MakeWrittenStore(FileName(), Host, Db);
  char letter = 'a';
  for (const TWriterCase& c : kWriterCases) {
    SCOPED_TRACE(c.Name);
    TStoreWriter writer(FileName(), c.Child);
    if (!c.ViewFirst) ASSERT_TRUE(writer.Do('o'));
    TRef<THostDb> view = THostDb::OpenForViewing(FileName());
    if (c.ViewFirst) ASSERT_TRUE(writer.Do('o'));
    // The log holds two versions of each page of t, all of them copied into the file: the next write
    // begins the log afresh, and the two after it write over every frame the log holds now.
    for (const char step : {'u', 'u', 'c'}) ASSERT_TRUE(writer.Do(step));
    letter += 2;
    TSqliteStatement read(view->Sql().Handle(), "SELECT a FROM t ORDER BY rowid");
    ASSERT_TRUE(read.Step());
    ASSERT_TRUE(writer.Do('u'));
    ASSERT_TRUE(writer.Do('u'));
    int rows = 1;
    try {
      while (read.Step()) {
        ++rows;
        ASSERT_TRUE(read.ColumnText(0) == std::string(3000, letter))
            << "row " << rows << " begins with " << read.ColumnText(0).substr(0, 1);
      }
    } catch (const EKorvanHostError& e) {
      ADD_FAILURE() << e.Message();
    }
    EXPECT_EQ(rows, 300);
    read.Reset();
    letter += 2;
    EXPECT_EQ(view->Sql().QueryInt64(std::string("SELECT COUNT(*) FROM t WHERE a GLOB '") + letter + "*'", -1), 300);
  }
}

TEST_F(HostDb, APipeIsRefusedWithoutWaiting) {
  TTestFifo fifo(FileName() + ".pipe");
  ASSERT_TRUE(fifo.Made());
  // SQLite would wait on its own reading end forever; a child process that the alarm ends fails instead.
  EXPECT_EXIT(
      {
        ::alarm(10);
        try {
          THostDb::Open(fifo.FileName());
        } catch (const EKorvanHostError& e) {
          std::fputs(e.Message().c_str(), stderr);
          std::_Exit(0);
        }
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), "является именованным каналом");
}

// A file SQLite keeps beside the store that is not a regular file is refused at once, by name, before
// anything opens it, and nothing is changed: a named pipe kept the opening waiting for ever, a folder
// or a device failed with SQLite's own words.
TEST_F(HostDb, ASideFileThatIsNotARegularFileIsRefusedAtOnce) {
  Host = TTestHost();
  Db = nullptr;
  const std::string file = FileName(), fresh = FileName() + ".new";
  RemoveStore(fresh);
  struct TKind {
    const char* Name;
    int (*Make)(const std::string&); // 0 when made; a pipe is made by TTestFifo
    const char* Words;
  } kinds[] = {
      {"a named pipe", nullptr, "является именованным каналом"},
      {"a folder", [](const std::string& aName) { return ::mkdir(aName.c_str(), 0700); }, "является каталогом"},
      {"a device", [](const std::string& aName) { return ::symlink("/dev/null", aName.c_str()); },
       "является символьным устройством"},
  };
  struct TOpening {
    const char* Name;
    bool Creates;
    TRef<THostDb> (*Run)(const std::string&);
  } openings[] = {
      {"Open", false, THostDb::Open}, {"OpenForViewing", false, THostDb::OpenForViewing}, {"Create", true, THostDb::Create}};
  const std::string bytes = FileBytes(file);
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    for (const TKind& kind : kinds)
      for (const TOpening& opening : openings) {
        SCOPED_TRACE(std::string(opening.Name) + ", " + suffix + " is " + kind.Name);
        const std::string target = opening.Creates ? fresh : file, side = target + suffix;
        std::optional<TTestFifo> fifo;
        if (kind.Make) ASSERT_EQ(kind.Make(side), 0);
        else ASSERT_TRUE(fifo.emplace(side).Made());
        std::string message;
        const auto run = [&] {
          try {
            opening.Run(target);
          } catch (const EKorvanHostError& e) {
            message = e.Message();
          }
        };
        if (fifo) EXPECT_TRUE(fifo->ReturnsAlone(run)) << "the opening waited on the pipe";
        else run();
        EXPECT_NE(message.find("Файл \"" + side + "\" " + kind.Words), std::string::npos) << message;
        EXPECT_EQ(FileBytes(file), bytes);
        EXPECT_FALSE(std::filesystem::exists(fresh));
        for (const char* other : {"-journal", "-wal", "-shm"})
          if (std::string(other) != suffix) EXPECT_FALSE(std::filesystem::exists(target + other)) << other;
        if (!fifo) std::filesystem::remove(side);
      }
}

// A store file with a second name (a hard link) is refused under either name, for writing and for
// viewing, and left as it was: programs that open it by two names keep two logs and two lock files
// and do not exclude each other.
TEST_F(HostDb, AStoreFileWithASecondNameIsRefused) {
  Host = TTestHost();
  Db = nullptr;
  const std::string second = FileName() + ".second";
  RemoveStore(second);
  ASSERT_EQ(::link(FileName().c_str(), second.c_str()), 0);
  const std::string bytes = FileBytes(FileName());
  for (const std::string& name : {FileName(), second}) {
    SCOPED_TRACE(name);
    EXPECT_HOST_ERROR(THostDb::Open(name), "у файла несколько имён (жёстких ссылок: 2)");
    EXPECT_HOST_ERROR(THostDb::OpenForViewing(name), "у файла несколько имён (жёстких ссылок: 2)");
    for (const char* suffix : {"-journal", "-wal", "-shm"})
      EXPECT_FALSE(std::filesystem::exists(name + suffix)) << suffix;
  }
  EXPECT_EQ(FileBytes(FileName()), bytes);
  std::remove(second.c_str());
  EXPECT_NO_THROW(THostDb::Open(FileName()));
}

TEST_F(HostDb, OpensItsFilesWhateverTheirNames) {
  // The check before opening reads the file through a file system of its own, by the name as given.
  const std::string odd = FileName() + " ?mode=rw&immutable=0#%41";
  for (const std::string& name : {odd, std::filesystem::relative(odd).string()}) {
    SCOPED_TRACE(name);
    {
      TRef<THostDb> db = THostDb::Create(name);
      db->WriteAddonData("key", {7});
    }
    std::vector<uint8_t> data;
    EXPECT_TRUE(THostDb::Open(name)->ReadAddonData("key", data));
    EXPECT_EQ(data, std::vector<uint8_t>{7});
    for (const char* suffix : {"", "-wal", "-shm"})
      std::remove((odd + suffix).c_str());
  }
}

TEST_F(HostDb, AddonDataTellsAbsentFromEmpty) {
  std::vector<uint8_t> data = {9};
  EXPECT_FALSE(Db->ReadAddonData("Korvan.Database\\Configuration", data));
  EXPECT_EQ(data, std::vector<uint8_t>{9}); // untouched
  Db->WriteAddonData("Korvan.Database\\Configuration", {});
  EXPECT_TRUE(Db->ReadAddonData("Korvan.Database\\Configuration", data));
  EXPECT_TRUE(data.empty());
  Db->WriteAddonData("Korvan.Database\\Configuration", {1, 0, 2});
  EXPECT_TRUE(Db->ReadAddonData("Korvan.Database\\Configuration", data));
  EXPECT_EQ(data, (std::vector<uint8_t>{1, 0, 2}));
  EXPECT_HOST_ERROR(Db->WriteAddonData("", {}), "нужен ключ");
}

} // namespace
