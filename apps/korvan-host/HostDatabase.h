#pragma once
// The database the stand-in host opens: a given file, or the default database in the user's data folder.
// A new database gets one area and one project, which becomes the open project.

#include <string>

#include "platform/host/model/HostDb.h"

// $XDG_DATA_HOME (else ~/.local/share) + "/korvan-host/Korvan.gpkg".
std::string DefaultDatabaseFileName();

struct THostDatabase {
  TRef<THostDb> Db;
  std::string ProjectId; // the first project; empty when the database has none
  // Why the database is open for viewing only; empty when it is open for writing.
  std::string ViewOnlyReason;
};

// What an action that would write says on a database open for viewing only, aReason saying why it is.
std::string ViewOnlyRefusal(const std::string& aReason);

// Opens the file, or creates it with one area and one project when it does not exist. Its folder is made
// (with its parents) only when aMakeFolder says so, for the default database; a file named in a folder
// that is not there is refused, as a typing slip in its path. A database that cannot be written is
// opened for viewing, with the reason.
THostDatabase OpenOrCreateHostDatabase(const std::string& aFileName, bool aMakeFolder);
