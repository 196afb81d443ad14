#pragma once
// The locks SQLite takes on a database and its -shm file, kept whatever else the process opens.
//
// SQLite locks with POSIX record locks, which belong to the process: a close() of any descriptor of the
// file, by any code (a file dialog choosing an icon, a reader handed the file by mistake, a copy), drops
// all of them, and another process may then write under a reader or rebuild the -shm under a writer.
// Installed, SQLite's locks become open-file-description locks taken through one descriptor per file
// that only this unit opens and closes: every connection of the process still shares them (as with
// record locks, the process never conflicts with itself), other processes still see them, and no other
// close touches them.

#include <string>

// Routes the lock calls of SQLite's unix VFS through the process's own descriptors; once, before the
// first connection. Where the kernel has no open-file-description locks, the record locks stay.
void InstallSqliteFileLocks();

// SQLite in this process holds or has held locks on the file through a descriptor still open.
bool SqliteLocksFile(const std::string& aFileName);
