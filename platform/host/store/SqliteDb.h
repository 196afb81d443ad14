#pragma once
// RAII wrappers of an SQLite connection and its prepared statements, with a cache of prepared
// statements and a savepoint guard. Every SQLite failure raises EKorvanHostError naming the problem (see
// SqliteProblemText; a table or a column that is missing or is a view, by its name), with SQLite's message
// and the database file's name.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ole/Variant.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_blob;

// The name SQLite is given for a database file: a plain file name, never a URI. An empty name, a NUL or
// a name beginning with "file:" raises EKorvanHostError.
std::string SqliteFileName(const std::string& aFileName);

// What an SQLite result code (primary or extended) says, in the words of the program's messages (a lock
// another program holds, a damaged file, a read or write error, a full disk, ...), for every code SQLite
// reports a failure with; empty for the codes of success (SQLITE_OK, SQLITE_ROW, SQLITE_DONE).
std::string SqliteProblemText(int aResultCode);

// One prepared statement.
class TSqliteStatement {
public:
  // aSql must be exactly one statement; trailing text other than blanks raises.
  TSqliteStatement(sqlite3* aDb, std::string_view aSql);
  ~TSqliteStatement();
  TSqliteStatement(const TSqliteStatement&) = delete;
  TSqliteStatement& operator=(const TSqliteStatement&) = delete;

  // Resets the statement and clears its bindings.
  void Reset();
  // Parameters are numbered from 1.
  void BindNull(int anIndex);
  void BindInt64(int anIndex, int64_t aValue);
  void BindDouble(int anIndex, double aValue);
  void BindText(int anIndex, std::string_view aValue);
  // As BindText, the text not copied: it must stay as it is until the statement is reset or bound again.
  void BindTextStatic(int anIndex, std::string_view aValue);
  void BindBlob(int anIndex, const void* aData, size_t aSize);
  // As BindBlob, the bytes not copied: they must stay as they are until the statement is reset or bound
  // again.
  void BindBlobStatic(int anIndex, const void* aData, size_t aSize);
  // A blob of aSize zero bytes, which SQLite writes without holding them (as the last column of a row);
  // TSqliteBlob then writes its bytes.
  void BindZeroBlob(int anIndex, size_t aSize);
  // Binds a value by its own type: Empty and Null as NULL, Booleans as 1 and 0, integers, reals,
  // dates and currency as numbers, texts as texts, byte arrays as blobs; other values raise.
  void BindVariant(int anIndex, const TVariant& aValue);
  int ParameterCount() const;

  // True when a row is available, False when the statement is done.
  bool Step();
  // Steps to the end, ignoring rows.
  void Execute();

  int ColumnCount() const;
  std::string ColumnName(int anIndex) const;
  bool ColumnIsNull(int anIndex) const;
  int64_t ColumnInt64(int anIndex) const;
  double ColumnDouble(int anIndex) const;
  std::string_view ColumnText(int anIndex) const;
  std::string_view ColumnBlob(int anIndex) const;
  // The column by its storage class: NULL, integer (VT_I4 when it fits, else VT_I8), real, text (VT_BSTR)
  // or blob (a byte array).
  TVariant ColumnVariant(int anIndex) const;

  sqlite3_stmt* Handle() const { return FStmt; }

private:
  void Check(int aResult) const;

  sqlite3* FDb;
  sqlite3_stmt* FStmt = nullptr;
};

// How a connection opens its file.
enum TSqliteOpenMode : uint8_t {
  somReadWrite, // an existing file, read and written
  somCreate,    // as somReadWrite, made when missing
  somPrivate,   // an existing file only read, seen as it would be after recovery, through a
                // TSqlitePrivateView: a hot journal rolled back in memory, the write-ahead log read as
                // the connections that use it see it; no file on disk is written, made or removed
};

class TSqliteCheckpointer;
class TSqlitePrivateView;

// A connection to one database file with a cache of prepared statements.
class TSqliteDb {
public:
  // Opens the file as aMode says; raises EKorvanHostError when that fails. The connection runs in
  // SQLite's defensive mode, does not trust the file's schema and fires no triggers.
  TSqliteDb(const std::string& aFileName, TSqliteOpenMode aMode);
  TSqliteDb(const std::string& aFileName, bool aCreate)
      : TSqliteDb(aFileName, aCreate ? somCreate : somReadWrite) {}
  ~TSqliteDb();
  TSqliteDb(const TSqliteDb&) = delete;
  TSqliteDb& operator=(const TSqliteDb&) = delete;

  // Runs one statement without parameters.
  void Exec(const std::string& aSql);
  // The cached statement of that text, reset and without bindings. The statement stays valid until
  // ClearCache; a caller must not run the same text again while it still walks the rows. The cache grows
  // with the distinct texts run, which the store keeps few, and is emptied at safe points (Flush).
  TSqliteStatement& Cached(const std::string& aSql);
  // Forgets every cached statement.
  void ClearCache();
  // Changes whenever ClearCache forgets the cached statements: a statement Cached returned may be kept
  // while this stays the same.
  uint64_t CacheGeneration() const { return FCacheGeneration; }
  // A query of one integer (the first column of the first row), aDefault when there is no row.
  int64_t QueryInt64(const std::string& aSql, int64_t aDefault);
  int64_t Changes() const;
  // The rowid of the row the connection's last INSERT made.
  int64_t LastInsertRowId() const;
  const std::string& FileName() const { return FFileName; }
  sqlite3* Handle() const { return FDb; }

  // How long a statement waits for a lock another connection holds before it fails with "database is
  // locked".
  static constexpr int kLockTimeoutMs = 5000;

  // Raises EKorvanHostError with SQLite's message for the connection.
  [[noreturn]] void RaiseError() const;
  // SQLite's primary result code of the connection's last failed call (SQLITE_NOTADB, ...).
  int LastErrorCode() const;
  // SQLite's own text of that failure.
  std::string LastErrorMessage() const;

  // For a file in write-ahead-log mode: the log's pages are copied into the file by a thread of its own
  // on a connection of its own once a commit leaves aPages pages in the log, while this connection goes
  // on writing. Only at aLimit pages does a commit wait and copy them itself, so that the log stays
  // bounded. SQLite's own checkpoints after commits no longer run.
  void CheckpointInBackground(int aPages, int aLimit);
  // Copies the log into the file as far as no reader needs it (a passive checkpoint): in the thread of
  // CheckpointInBackground when that is on, which may still copy when this returns, else here.
  void Checkpoint();

private:
  static int WaitForLock(void* aDb, int aTries);

  std::unique_ptr<TSqlitePrivateView> FView;
  sqlite3* FDb = nullptr;
  std::chrono::steady_clock::time_point FWaitingSince;
  std::unique_ptr<TSqliteCheckpointer> FCheckpointer;
  std::string FFileName;
  std::unordered_map<std::string, std::unique_ptr<TSqliteStatement>> FCache;
  uint64_t FCacheGeneration = 1;
};

// The blob of one column of one row of a table of the main database, opened for writing in place: a
// value of many megabytes is written piece by piece, never held whole by the caller nor by SQLite.
class TSqliteBlob {
public:
  TSqliteBlob(TSqliteDb& aDb, const std::string& aTable, const char* aColumn, int64_t aRowId);
  ~TSqliteBlob();
  TSqliteBlob(const TSqliteBlob&) = delete;
  TSqliteBlob& operator=(const TSqliteBlob&) = delete;

  // Writes aBytes after those written before; the blob keeps its size.
  void Append(std::string_view aBytes);

private:
  TSqliteDb& FDb;
  sqlite3_blob* FBlob = nullptr;
  size_t FWritten = 0;
};

// A unit of work: rolled back on destruction unless Commit was called. Units nest as savepoints; the
// outermost one is a transaction that holds the database's write lock from its start, waiting for it
// as long as the busy timeout allows.
class TSqliteTransaction {
public:
  explicit TSqliteTransaction(TSqliteDb& aDb);
  // A unit that begins later, with Begin; until then Commit and the destructor do nothing.
  struct TLater {};
  TSqliteTransaction(TSqliteDb& aDb, TLater);
  ~TSqliteTransaction();
  TSqliteTransaction(const TSqliteTransaction&) = delete;
  TSqliteTransaction& operator=(const TSqliteTransaction&) = delete;

  void Begin();
  void Commit();

private:
  TSqliteDb& FDb;
  bool FOuter = false;
  bool FDone = true;
};

// While it lives, the connection may write the tables a virtual table keeps its data in (SQLite's shadow
// tables), which its defensive mode otherwise keeps read-only. Only the store's own statements, prepared
// within the scope, may run meanwhile: a statement prepared in it must not be stepped after it.
class TSqliteShadowWrites {
public:
  explicit TSqliteShadowWrites(TSqliteDb& aDb);
  ~TSqliteShadowWrites();
  TSqliteShadowWrites(const TSqliteShadowWrites&) = delete;
  TSqliteShadowWrites& operator=(const TSqliteShadowWrites&) = delete;

private:
  TSqliteDb& FDb;
};

// Drops a virtual table that its module cannot open, whatever its data is (SQLite drops a virtual table
// through its module, which opens it first and refuses data another program damaged), with the tables
// the module keeps its data in (aShadowTables, each a table of the file): those are dropped as tables,
// then the virtual table's row of the schema (it has no pages of its own) is taken out, and the connection
// reads the schema again. In one unit of work; False, and nothing done, when aName is no virtual table.
bool DropUnopenedVirtualTable(TSqliteDb& aDb, const std::string& aName, const std::vector<std::string>& aShadowTables);

// Resets a statement when it leaves scope, so that no read stays open.
class TStatementReset {
public:
  explicit TStatementReset(TSqliteStatement& aStatement) : FStatement(aStatement) {}
  ~TStatementReset() { FStatement.Reset(); }
  TStatementReset(const TStatementReset&) = delete;
  TStatementReset& operator=(const TStatementReset&) = delete;

private:
  TSqliteStatement& FStatement;
};
