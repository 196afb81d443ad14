#pragma once
// The files of a store, looked at before SQLite opens them: the database file, and the journal, -wal and
// -shm files SQLite keeps beside it. Nothing here opens a connection or writes.

#include <string>

// The file exists (whatever its kind).
bool SqliteFileExists(const std::string& aPath);

// Raises EKorvanHostError, with aWhat before the reason, when a file SQLite would open beside aPath is
// not a regular file: a named pipe would keep its open waiting for ever, a folder or a device would fail
// with SQLite's own words. Nothing is opened to tell.
void CheckSqliteSideFiles(const std::string& aPath, const std::string& aWhat);

// Checks the file at aPath and its side files before a connection opens it; raises EKorvanHostError with
// aWhat ("Не удалось открыть базу данных \"%s\"") before the reason when it is not a regular file or has
// more than one name. True when it begins with SQLite's header.
bool CheckSqliteFile(const std::string& aPath, const std::string& aWhat);

// Why the process may not write the store at aPath (a first write, or the files made beside it, would
// fail), in the program's words; empty when it may.
std::string WhySqliteFileNotWritable(const std::string& aPath);

// Makes the empty file aPath atomically, so that a file or link that appears under the name in between is
// never opened and written instead; raises EKorvanHostError naming aFileName when it exists or cannot be
// made.
void CreateEmptySqliteFile(const std::string& aPath, const std::string& aFileName);

// Removes aPath and the files SQLite keeps beside it (after a failed creation).
void RemoveSqliteFiles(const std::string& aPath);
