#pragma once
// A view of a database file for one connection that changes nothing on disk: the file, its journal and
// its write-ahead log are opened only for reading, what SQLite writes (a hot journal rolled back) stays
// with the connection, and no file is made or removed beside it. The connection reads what a connection
// that recovered the file would read.
//
// The file and its journal are read under SQLite's shared lock, so that no other process rolls back or
// writes them meanwhile; what the view rolled back itself is dropped once another connection has. The
// log is read as SQLite reads a log whose index it may not write: while nobody else uses the log, from
// an index SQLite builds in its own memory and checks against the log at each read; once another
// connection, in this process or another, uses it, through that connection's index, under read locks
// it sees. The connection must open the file read-write (the view takes writes into memory) with
// writes refused by the caller (PRAGMA query_only).

#include <cstddef>
#include <memory>
#include <string>

struct sqlite3_file;
struct sqlite3_vfs;

class TSqlitePrivateView {
public:
  // What a file of the view keeps in memory of what SQLite wrote to it; the rest goes to an unnamed
  // temporary file, so that a huge journal rolled back costs disk, not memory.
  static constexpr size_t kMemoryLimit = size_t{16} << 20;

  // Registers a VFS of its own, under a name no other view has.
  TSqlitePrivateView();
  // Unregisters it; the connection that used it must be closed.
  ~TSqlitePrivateView();
  TSqlitePrivateView(const TSqlitePrivateView&) = delete;
  TSqlitePrivateView& operator=(const TSqlitePrivateView&) = delete;

  // The name to open the connection with.
  const char* VfsName() const;

  // What a file of a view keeps in memory, in bytes (for the tests); 0 for a file of another VFS.
  static size_t BytesInMemory(sqlite3_file* aFile);

  struct TState;

private:
  std::shared_ptr<TState> FState;
};
