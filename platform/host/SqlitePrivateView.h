#pragma once
// A view of a database file for one connection that changes nothing on disk: the file, its journal and
// its write-ahead log are opened only for reading, what SQLite writes (a hot journal rolled back, the
// index of the log) stays in the connection's memory, and no file is made or removed beside it. The
// connection reads what a connection that recovered the file would read.
//
// The file and its journal are read under SQLite's shared lock, so that no other process rolls back or
// writes them meanwhile; the log is read without the other processes' index. A file that another
// process has open in write-ahead-log mode is read through that index instead (TSqliteDb's somReadOnly).

#include <memory>
#include <string>

struct sqlite3_vfs;

class TSqlitePrivateView {
public:
  // Registers a VFS of its own, under a name no other view has.
  TSqlitePrivateView();
  // Unregisters it; the connection that used it must be closed.
  ~TSqlitePrivateView();
  TSqlitePrivateView(const TSqlitePrivateView&) = delete;
  TSqlitePrivateView& operator=(const TSqlitePrivateView&) = delete;

  // The name to open the connection with (read-write: the view takes writes into memory).
  const char* VfsName() const;

  struct TState;

private:
  std::shared_ptr<TState> FState;
};

// Another process (or another connection of this one) keeps the file's write-ahead log open: its -shm
// file is locked.
bool SqliteLogInUse(const std::string& aFileName);
