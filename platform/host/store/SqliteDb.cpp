#include "platform/host/store/SqliteDb.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/host/store/SqlFragments.h"
#include "platform/host/store/SqliteFileLocks.h"
#include "platform/host/store/SqlitePrivateView.h"
#include "platform/korvan/Korvan_TLB.h"
#include "platform/rtl/TextCase.h"

namespace {

// A name in SQLite's text of a failure, without the schema SQLite puts before a table of the main one.
std::string NameIn(std::string_view aText) {
  if (aText.size() > 5 && aText.substr(0, 5) == "main.") aText.remove_prefix(5);
  return std::string(aText);
}

// The table or the column of the database a failure found not as the store made it (another program
// dropped, renamed or replaced it), in the words of the program's messages; empty for any other failure.
std::string SchemaProblemText(std::string_view aMessage) {
  const auto after = [&](std::string_view aHead, std::string_view& aRest) {
    if (aMessage.substr(0, aHead.size()) != aHead) return false;
    aRest = aMessage.substr(aHead.size());
    return !aRest.empty();
  };
  std::string_view rest;
  if (after("no such table: ", rest)) return Format("нет таблицы \"%s\"", {NameIn(rest)});
  if (after("no such column: ", rest)) return Format("нет столбца \"%s\"", {NameIn(rest)});
  if (after("table ", rest)) {
    constexpr std::string_view middle = " has no column named ";
    const size_t at = rest.find(middle);
    if (at != std::string_view::npos && at + middle.size() < rest.size())
      return Format("в таблице \"%s\" нет столбца \"%s\"",
                    {NameIn(rest.substr(0, at)), std::string(rest.substr(at + middle.size()))});
  }
  // SQLite's refusals of a change to the tables a virtual table keeps its data in.
  const std::pair<std::string_view, const char*> shadow[] = {
      {" may not be modified", "служебную таблицу \"%s\" изменяет только SQLite"},
      {" may not be dropped", "служебную таблицу \"%s\" удаляет только SQLite"},
      {" may not be altered", "служебную таблицу \"%s\" перестраивает только SQLite"},
  };
  if (after("table ", rest))
    for (const auto& [tail, text] : shadow)
      if (rest.size() > tail.size() && rest.substr(rest.size() - tail.size()) == tail)
        return Format(text, {NameIn(rest.substr(0, rest.size() - tail.size()))});
  if (after("object name reserved for internal use: ", rest))
    return Format("имя \"%s\" принадлежит служебной таблице SQLite", {NameIn(rest)});
  if (after("trigger \"", rest)) {
    constexpr std::string_view middle = "\" may not write to shadow table \"";
    const size_t at = rest.find(middle);
    if (at != std::string_view::npos && rest.size() > at + middle.size() + 1 && rest.back() == '"')
      return Format("триггер \"%s\" не может изменять служебную таблицу \"%s\"",
                    {std::string(rest.substr(0, at)),
                     NameIn(rest.substr(at + middle.size(), rest.size() - at - middle.size() - 1))});
  }
  if (after("cannot modify ", rest)) {
    constexpr std::string_view tail = " because it is a view";
    if (rest.size() > tail.size() && rest.substr(rest.size() - tail.size()) == tail)
      return Format("\"%s\" — представление, а не таблица",
                    {NameIn(rest.substr(0, rest.size() - tail.size()))});
  }
  return {};
}

[[noreturn]] void RaiseSqlite(sqlite3* aDb, int aResult) {
  const char* message = aDb ? sqlite3_errmsg(aDb) : sqlite3_errstr(aResult);
  if (!message) message = "неизвестная ошибка";
  const int code = aDb && (aResult == SQLITE_ERROR || aResult == SQLITE_OK) ? sqlite3_errcode(aDb) : aResult;
  std::string problem = (code & 0xFF) == SQLITE_ERROR ? SchemaProblemText(message) : std::string();
  if (problem.empty()) problem = SqliteProblemText(code);
  // SQLite's texts ("file is not a database", "attempt to write a readonly database") do not say which.
  const char* file = aDb ? sqlite3_db_filename(aDb, "main") : nullptr;
  const bool named = file && *file;
  if (problem.empty()) {
    if (!named) throw EKorvanHostError(Format("Ошибка базы данных: %s", {message}));
    throw EKorvanHostError(Format("Ошибка базы данных: %s (файл \"%s\")", {message, file}));
  }
  // SQLite's own text stays after the reader's, for a report of the fault.
  if (!named) throw EKorvanHostError(Format("Ошибка базы данных: %s (%s)", {problem, message}));
  throw EKorvanHostError(Format("Ошибка базы данных: %s (%s; файл \"%s\")", {problem, message, file}));
}

} // namespace

std::string SqliteProblemText(int aResultCode) {
  switch (aResultCode & 0xFF) {
  case SQLITE_ERROR: return "запрос не выполнен";
  case SQLITE_INTERNAL: return "внутренняя ошибка SQLite";
  case SQLITE_PERM: return "нет прав на доступ к файлу";
  case SQLITE_ABORT:
  case SQLITE_INTERRUPT: return "операция прервана";
  case SQLITE_BUSY:
  case SQLITE_LOCKED: return "база данных занята другой программой";
  case SQLITE_NOMEM: return "не хватает памяти";
  case SQLITE_READONLY: return "файл базы данных открыт только для чтения";
  case SQLITE_IOERR: return "ошибка чтения или записи файла";
  case SQLITE_CORRUPT: return "файл базы данных повреждён";
  case SQLITE_NOTFOUND: return "файловая система не знает этой операции";
  case SQLITE_FULL: return "на диске не осталось места";
  case SQLITE_CANTOPEN: return "файл не удаётся открыть";
  case SQLITE_PROTOCOL: return "другие программы не дают согласованно заблокировать файл";
  case SQLITE_EMPTY: return "база данных пуста";
  case SQLITE_SCHEMA: return "схема базы данных изменилась во время запроса";
  case SQLITE_TOOBIG: return "значение или запрос слишком велики";
  case SQLITE_CONSTRAINT: return "правило таблицы не допускает это значение";
  case SQLITE_MISMATCH: return "тип значения не подходит столбцу";
  case SQLITE_MISUSE: return "SQLite вызван неправильно";
  case SQLITE_NOLFS: return "файл слишком велик для этой системы";
  case SQLITE_AUTH: return "доступ запрещён";
  case SQLITE_FORMAT: return "неверный формат базы данных";
  case SQLITE_RANGE: return "номер параметра запроса вне границ";
  case SQLITE_NOTADB: return "файл повреждён или не является базой данных";
  case SQLITE_NOTICE: return "уведомление SQLite";
  case SQLITE_WARNING: return "предупреждение SQLite";
  default: return {};
  }
}

TSqliteStatement::TSqliteStatement(sqlite3* aDb, std::string_view aSql) : FDb(aDb) {
  if (aSql.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    throw EKorvanHostError("Ошибка базы данных: запрос слишком длинный");
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(FDb, aSql.data(), static_cast<int>(aSql.size()), SQLITE_PREPARE_PERSISTENT, &FStmt,
                              &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    RaiseSqlite(FDb, rc);
  }
  if (!FStmt) throw EKorvanHostError("Ошибка базы данных: пустой запрос");
  // One text is one statement: whatever follows the first one (a NUL included) is refused, not run.
  for (const char* end = aSql.data() + aSql.size(); tail && tail < end; ++tail) {
    if (*tail == ' ' || *tail == '\t' || *tail == '\r' || *tail == '\n') continue;
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    throw EKorvanHostError("Ошибка базы данных: текст запроса должен содержать ровно один запрос");
  }
}

TSqliteStatement::~TSqliteStatement() { sqlite3_finalize(FStmt); }

void TSqliteStatement::Check(int aResult) const {
  if (aResult != SQLITE_OK) RaiseSqlite(FDb, aResult);
}

void TSqliteStatement::Reset() {
  sqlite3_reset(FStmt);
  sqlite3_clear_bindings(FStmt);
}

void TSqliteStatement::BindNull(int anIndex) { Check(sqlite3_bind_null(FStmt, anIndex)); }

void TSqliteStatement::BindInt64(int anIndex, int64_t aValue) { Check(sqlite3_bind_int64(FStmt, anIndex, aValue)); }

void TSqliteStatement::BindDouble(int anIndex, double aValue) { Check(sqlite3_bind_double(FStmt, anIndex, aValue)); }

void TSqliteStatement::BindText(int anIndex, std::string_view aValue) {
  Check(sqlite3_bind_text64(FStmt, anIndex, aValue.data(), aValue.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void TSqliteStatement::BindTextStatic(int anIndex, std::string_view aValue) {
  Check(sqlite3_bind_text64(FStmt, anIndex, aValue.data(), aValue.size(), SQLITE_STATIC, SQLITE_UTF8));
}

void TSqliteStatement::BindBlob(int anIndex, const void* aData, size_t aSize) {
  Check(sqlite3_bind_blob64(FStmt, anIndex, aSize ? aData : "", aSize, SQLITE_TRANSIENT));
}

void TSqliteStatement::BindBlobStatic(int anIndex, const void* aData, size_t aSize) {
  Check(sqlite3_bind_blob64(FStmt, anIndex, aSize ? aData : "", aSize, SQLITE_STATIC));
}

void TSqliteStatement::BindZeroBlob(int anIndex, size_t aSize) {
  Check(sqlite3_bind_zeroblob64(FStmt, anIndex, aSize));
}

void TSqliteStatement::BindVariant(int anIndex, const TVariant& aValue) {
  TVarType type = aValue.VarType();
  switch (type) {
  case VT_EMPTY:
  case VT_NULL: BindNull(anIndex); return;
  case VT_BOOL: BindInt64(anIndex, aValue.AsBoolean() ? 1 : 0); return;
  case VT_I1:
  case VT_I2:
  case VT_I4:
  case VT_I8:
  case VT_INT:
  case VT_UI1:
  case VT_UI2:
  case VT_UI4:
  case VT_UI8:
  case VT_UINT: BindInt64(anIndex, aValue.AsInt64()); return;
  case VT_R4:
  case VT_R8:
  case VT_DATE: BindDouble(anIndex, aValue.AsDouble()); return;
  case VT_CY: BindDouble(anIndex, aValue.AsCurrency()); return;
  default: break;
  }
  if (aValue.IsString()) {
    BindText(anIndex, aValue.StringRef());
  } else if (aValue.IsByteArray()) {
    BindBlob(anIndex, aValue.ArrayData(), static_cast<size_t>(aValue.ArrayElementCount()));
  } else {
    throw EKorvanHostError(Format("Значение типа %s нельзя сохранить", {TVariant::TypeName(type)}));
  }
}

int TSqliteStatement::ParameterCount() const { return sqlite3_bind_parameter_count(FStmt); }

bool TSqliteStatement::Step() {
  int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3_reset(FStmt);
  RaiseSqlite(FDb, rc);
}

void TSqliteStatement::Execute() {
  while (Step()) {
  }
}

int TSqliteStatement::ColumnCount() const { return sqlite3_column_count(FStmt); }

std::string TSqliteStatement::ColumnName(int anIndex) const {
  const char* name = sqlite3_column_name(FStmt, anIndex);
  return name ? name : "";
}

bool TSqliteStatement::ColumnIsNull(int anIndex) const { return sqlite3_column_type(FStmt, anIndex) == SQLITE_NULL; }

int64_t TSqliteStatement::ColumnInt64(int anIndex) const { return sqlite3_column_int64(FStmt, anIndex); }

double TSqliteStatement::ColumnDouble(int anIndex) const { return sqlite3_column_double(FStmt, anIndex); }

std::string_view TSqliteStatement::ColumnText(int anIndex) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, anIndex));
  return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(FStmt, anIndex))) : std::string_view();
}

std::string_view TSqliteStatement::ColumnBlob(int anIndex) const {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(FStmt, anIndex));
  return data ? std::string_view(data, static_cast<size_t>(sqlite3_column_bytes(FStmt, anIndex))) : std::string_view();
}

TVariant TSqliteStatement::ColumnVariant(int anIndex) const {
  switch (sqlite3_column_type(FStmt, anIndex)) {
  case SQLITE_INTEGER: {
    int64_t v = ColumnInt64(anIndex);
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
      return TVariant(static_cast<int32_t>(v));
    return TVariant(v);
  }
  case SQLITE_FLOAT: return TVariant(ColumnDouble(anIndex));
  case SQLITE_TEXT: return TVariant(ColumnText(anIndex), VT_BSTR);
  case SQLITE_BLOB: {
    std::string_view blob = ColumnBlob(anIndex);
    return TVariant::ByteArray(blob.data(), blob.size());
  }
  default: return TVariant::Null();
  }
}

std::string SqliteFileName(const std::string& aFileName) {
  if (aFileName.empty() || aFileName.find('\0') != std::string::npos)
    throw EKorvanHostError(Format("Недопустимое имя файла базы данных \"%s\"", {aFileName}));
  // SQLite reads a name that begins with "file:" as a URI (query parameters, other files, memory
  // databases) whatever the open flags say, when the library was built with URI names on.
  if (aFileName.size() >= 5 && SameTextAscii(std::string_view(aFileName).substr(0, 5), "file:"))
    throw EKorvanHostError(
        Format("Имя файла базы данных \"%s\" является URI; допускаются только обычные имена файлов", {aFileName}));
  // "./" keeps a relative name a file name (":memory:" and the like are names of SQLite's own).
  return aFileName[0] == '/' ? aFileName : "./" + aFileName;
}

namespace {

// SQLite counts the memory it holds under a lock every allocation takes, shared by every connection of
// the process; nothing here reads the count. Set before SQLite starts, and left as it is when something
// started it before.
void LeaveSqliteMemoryUncounted() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

} // namespace

TSqliteDb::TSqliteDb(const std::string& aFileName, TSqliteOpenMode aMode) : FFileName(aFileName) {
  LeaveSqliteMemoryUncounted();
  InstallSqliteFileLocks();
  const std::string path = SqliteFileName(aFileName);
  int flags = SQLITE_OPEN_NOMUTEX;
  switch (aMode) {
  case somReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
  case somCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
  case somPrivate:
    // Read-write to SQLite, so that it recovers the file; the view keeps what it writes.
    FView = std::make_unique<TSqlitePrivateView>();
    flags |= SQLITE_OPEN_READWRITE;
    break;
  }
  int rc = sqlite3_open_v2(path.c_str(), &FDb, flags, FView ? FView->VfsName() : nullptr);
  if (rc != SQLITE_OK) {
    std::string message = FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc);
    sqlite3_close_v2(FDb);
    FDb = nullptr;
    if (const std::string problem = SqliteProblemText(rc); !problem.empty()) message = problem + " (" + message + ")";
    throw EKorvanHostError(Format("Не удалось открыть базу данных \"%s\": %s", {aFileName, message}));
  }
  sqlite3_extended_result_codes(FDb, 1);
  // The file may come from anyone: its schema must not be able to corrupt it, call functions with side
  // effects or run triggers of its own when the store writes (the store makes no triggers).
  const std::pair<int, int> settings[] = {
      {SQLITE_DBCONFIG_DEFENSIVE, 1},      {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
      {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0}, {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
      // A double-quoted name that matches no column must be an error, never a text literal.
      {SQLITE_DBCONFIG_DQS_DML, 0},        {SQLITE_DBCONFIG_DQS_DDL, 0},
      // A view's last close would copy the whole log into memory, for nothing.
      {SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, aMode == somPrivate ? 1 : 0},
  };
  for (const auto& [option, value] : settings) {
    int applied = -1;
    if (sqlite3_db_config(FDb, option, value, &applied) != SQLITE_OK || applied != value) {
      sqlite3_close_v2(FDb);
      FDb = nullptr;
      throw EKorvanHostError(Format("Не удалось открыть базу данных \"%s\": SQLite отклонил настройку безопасности", {aFileName}));
    }
  }
  sqlite3_busy_handler(FDb, &TSqliteDb::WaitForLock, this);
  // What the view's statements would write would be lost with it.
  if (FView) Exec("PRAGMA query_only = 1");
}

TSqliteShadowWrites::TSqliteShadowWrites(TSqliteDb& aDb) : FDb(aDb) {
  if (sqlite3_db_config(FDb.Handle(), SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr) != SQLITE_OK) FDb.RaiseError();
}

TSqliteShadowWrites::~TSqliteShadowWrites() {
  // Setting a known option of an open connection does not fail.
  sqlite3_db_config(FDb.Handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
}

bool DropUnopenedVirtualTable(TSqliteDb& aDb, const std::string& aName, const std::vector<std::string>& aShadowTables) {
  {
    TSqliteStatement row(aDb.Handle(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? AND "
                                       "rootpage = 0 AND sql LIKE 'CREATE VIRTUAL TABLE %'");
    row.BindText(1, aName);
    if (!row.Step()) return false;
  }
  TSqliteTransaction unit(aDb);
  {
    TSqliteShadowWrites shadow(aDb);
    for (const std::string& table : aShadowTables)
      aDb.Exec("DROP TABLE " + QuoteStoreName(table));
    // The schema's table is written directly only here, and read again at once, whatever happens.
    aDb.Exec("PRAGMA writable_schema = ON");
    try {
      TSqliteStatement row(aDb.Handle(), "DELETE FROM sqlite_master WHERE type = 'table' AND name = ? AND rootpage = 0");
      row.BindText(1, aName);
      row.Execute();
    } catch (...) {
      aDb.Exec("PRAGMA writable_schema = RESET");
      throw;
    }
    aDb.Exec("PRAGMA writable_schema = RESET");
  }
  unit.Commit();
  return true;
}

int TSqliteDb::WaitForLock(void* aDb, int aTries) {
  // Up to 5 s, tried every millisecond: a writer that lets the lock go only for a moment between its
  // batches (an import) lets a waiting one in, which SQLite's own timeout, sleeping up to 100 ms at a
  // time, would mostly miss.
  auto& db = *static_cast<TSqliteDb*>(aDb);
  const auto now = std::chrono::steady_clock::now();
  if (aTries == 0) db.FWaitingSince = now;
  if (now - db.FWaitingSince >= std::chrono::milliseconds(kLockTimeoutMs)) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1;
}

// Copies a connection's write-ahead log into its file in a thread of its own, on a second connection to
// the file, when a commit asks for it. Copying and syncing the file then overlap the writer's next
// batches; the writer copies only when the log reaches its limit, after the thread is done.
class TSqliteCheckpointer {
public:
  // The second connection is opened here, while the writer's connection holds the file open under its
  // name, and is used by the thread alone from then on.
  TSqliteCheckpointer(sqlite3* aDb, const std::string& aFileName, int aPages, int aLimit)
      : FDb(aDb), FCopier(OpenLog(aFileName)), FPages(aPages), FLimit(aLimit), FFailed(!FCopier) {
    FThread = std::thread(&TSqliteCheckpointer::Run, this);
    sqlite3_wal_hook(FDb, &TSqliteCheckpointer::Committed, this);
  }

  ~TSqliteCheckpointer() {
    sqlite3_wal_hook(FDb, nullptr, nullptr);
    {
      std::lock_guard<std::mutex> lock(FLock);
      FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
  }

  // Asks the thread for a copy of what is committed now; False when there is no thread to ask.
  bool Request() {
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (FFailed) return false;
      ++FAsked;
    }
    FChanged.notify_all();
    return true;
  }

private:
  // After each commit to the log, in the writer's thread.
  static int Committed(void* aSelf, sqlite3* aDb, const char* aName, int aPages) {
    auto& self = *static_cast<TSqliteCheckpointer*>(aSelf);
    if (aPages < self.FPages) return SQLITE_OK;
    std::unique_lock<std::mutex> lock(self.FLock);
    if (aPages >= self.FLimit || self.FFailed) {
      // The thread is waited for, then nothing else copies: the whole log is copied and the next write
      // starts it afresh. Failures are left to the next checkpoint, as SQLite's own ones are.
      self.FChanged.wait(lock, [&self] { return self.FCopied == self.FAsked; });
      lock.unlock();
      sqlite3_wal_checkpoint_v2(aDb, aName, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      return SQLITE_OK;
    }
    // One request waits at most: a copy that starts later takes every commit before it.
    if (self.FAsked == self.FCopied) {
      ++self.FAsked;
      lock.unlock();
      self.FChanged.notify_all();
    }
    return SQLITE_OK;
  }

  void Run() {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
      FChanged.wait(lock, [this] { return FStop || FCopied != FAsked; });
      if (FStop) break;
      // Requests made while this copy runs ask for another one after it.
      const uint64_t asked = FAsked;
      lock.unlock();
      sqlite3_wal_checkpoint_v2(FCopier, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
      FCopied = asked;
      FChanged.notify_all();
    }
    lock.unlock();
    // Not the file's last connection: closing copies nothing and leaves the log to the writer's close.
    sqlite3_close_v2(FCopier);
  }

  // A second connection to the file, with its log opened (a fresh connection only opens it with its first
  // read); nil when that fails.
  static sqlite3* OpenLog(const std::string& aFileName) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(aFileName.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK)
      return db;
    sqlite3_close_v2(db);
    return nullptr;
  }

  sqlite3* FDb;
  sqlite3* FCopier;
  const int FPages;
  const int FLimit;
  std::thread FThread;
  std::mutex FLock;
  std::condition_variable FChanged;
  uint64_t FAsked = 0;   // requests made
  uint64_t FCopied = 0;  // requests a finished copy answered
  bool FStop = false;
  const bool FFailed;  // no second connection: the writer copies at aPages, as SQLite would
};

TSqliteDb::~TSqliteDb() {
  FCheckpointer.reset();
  FCache.clear();
  sqlite3_close_v2(FDb);
}

void TSqliteDb::Checkpoint() {
  if (!FCheckpointer || !FCheckpointer->Request()) Exec("PRAGMA wal_checkpoint(PASSIVE)");
}

void TSqliteDb::CheckpointInBackground(int aPages, int aLimit) {
  if (!FCheckpointer) FCheckpointer = std::make_unique<TSqliteCheckpointer>(FDb, SqliteFileName(FFileName), aPages, aLimit);
}

void TSqliteDb::RaiseError() const { RaiseSqlite(FDb, SQLITE_ERROR); }

int TSqliteDb::LastErrorCode() const { return sqlite3_errcode(FDb) & 0xFF; }

std::string TSqliteDb::LastErrorMessage() const { return sqlite3_errmsg(FDb); }

void TSqliteDb::Exec(const std::string& aSql) { TSqliteStatement(FDb, aSql).Execute(); }

TSqliteStatement& TSqliteDb::Cached(const std::string& aSql) {
  auto it = FCache.find(aSql);
  if (it != FCache.end()) {
    it->second->Reset();
    return *it->second;
  }
  auto statement = std::make_unique<TSqliteStatement>(FDb, aSql);
  TSqliteStatement& result = *statement;
  FCache.emplace(aSql, std::move(statement));
  return result;
}

void TSqliteDb::ClearCache() {
  FCache.clear();
  ++FCacheGeneration;
}

int64_t TSqliteDb::QueryInt64(const std::string& aSql, int64_t aDefault) {
  TSqliteStatement& st = Cached(aSql);
  TStatementReset reset(st);
  return st.Step() && !st.ColumnIsNull(0) ? st.ColumnInt64(0) : aDefault;
}

int64_t TSqliteDb::Changes() const { return sqlite3_changes64(FDb); }

int64_t TSqliteDb::LastInsertRowId() const { return sqlite3_last_insert_rowid(FDb); }

TSqliteBlob::TSqliteBlob(TSqliteDb& aDb, const std::string& aTable, const char* aColumn, int64_t aRowId)
    : FDb(aDb) {
  const int rc = sqlite3_blob_open(aDb.Handle(), "main", aTable.c_str(), aColumn, aRowId, 1, &FBlob);
  if (rc != SQLITE_OK) {
    sqlite3_blob_close(FBlob);
    RaiseSqlite(aDb.Handle(), rc);
  }
}

TSqliteBlob::~TSqliteBlob() {
  sqlite3_blob_close(FBlob);
}

void TSqliteBlob::Append(std::string_view aBytes) {
  const int size = sqlite3_blob_bytes(FBlob);
  if (aBytes.size() > static_cast<size_t>(size) - FWritten)
    throw EKorvanHostError("Ошибка базы данных: запись за концом значения");
  const int rc =
      sqlite3_blob_write(FBlob, aBytes.data(), static_cast<int>(aBytes.size()), static_cast<int>(FWritten));
  if (rc != SQLITE_OK) RaiseSqlite(FDb.Handle(), rc);
  FWritten += aBytes.size();
}

TSqliteTransaction::TSqliteTransaction(TSqliteDb& aDb) : FDb(aDb) { Begin(); }

TSqliteTransaction::TSqliteTransaction(TSqliteDb& aDb, TLater) : FDb(aDb) {}

void TSqliteTransaction::Begin() {
  FOuter = sqlite3_get_autocommit(FDb.Handle()) != 0;
  // The outermost unit takes the write lock before it reads: one that read first could not wait for the
  // lock once another connection had written (the write-ahead log refuses at once), and what it read
  // could be stale by then. Here the busy timeout applies, and nothing writes between its reads and its
  // writes.
  FDb.Cached(FOuter ? "BEGIN IMMEDIATE" : "SAVEPOINT korvan").Execute();
  FDone = false;
}

TSqliteTransaction::~TSqliteTransaction() {
  if (FDone) return;
  // Rollback cannot be allowed to throw out of a destructor; a failed rollback leaves SQLite to undo the
  // transaction when the connection closes.
  const auto run = [this](const char* aSql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(FDb.Handle(), aSql, -1, &statement, nullptr) == SQLITE_OK) sqlite3_step(statement);
    sqlite3_finalize(statement);
  };
  if (FOuter) {
    run("ROLLBACK");
  } else {
    run("ROLLBACK TO korvan");
    run("RELEASE korvan");
  }
}

void TSqliteTransaction::Commit() {
  if (FDone) return;
  FDb.Cached(FOuter ? "COMMIT" : "RELEASE korvan").Execute();
  FDone = true;
}
