#include "tests/support/StoreWriteRefusal.h"

#include <sqlite3.h>

#include <cstring>

#include "platform/host/model/HostDb.h"

namespace {

// The actions that change the file, each with its name.
const char* WriteName(int anAction) {
  switch (anAction) {
  case SQLITE_INSERT: return "INSERT";
  case SQLITE_UPDATE: return "UPDATE";
  case SQLITE_DELETE: return "DELETE";
  case SQLITE_CREATE_TABLE: return "CREATE TABLE";
  case SQLITE_CREATE_INDEX: return "CREATE INDEX";
  case SQLITE_CREATE_VIEW: return "CREATE VIEW";
  case SQLITE_CREATE_TRIGGER: return "CREATE TRIGGER";
  case SQLITE_CREATE_VTABLE: return "CREATE VIRTUAL TABLE";
  case SQLITE_DROP_TABLE: return "DROP TABLE";
  case SQLITE_DROP_INDEX: return "DROP INDEX";
  case SQLITE_DROP_VIEW: return "DROP VIEW";
  case SQLITE_DROP_TRIGGER: return "DROP TRIGGER";
  case SQLITE_DROP_VTABLE: return "DROP VIRTUAL TABLE";
  case SQLITE_ALTER_TABLE: return "ALTER TABLE";
  case SQLITE_REINDEX: return "REINDEX";
  case SQLITE_ANALYZE: return "ANALYZE";
  default: return nullptr;
  }
}

} // namespace

TStoreWriteRefusal::TStoreWriteRefusal(THostDb& aDb) : FDb(aDb) {
  // Statements made before are prepared again, and so asked too.
  sqlite3_set_authorizer(FDb.Sql().Handle(), &Authorize, this);
}

TStoreWriteRefusal::~TStoreWriteRefusal() { sqlite3_set_authorizer(FDb.Sql().Handle(), nullptr, nullptr); }

int TStoreWriteRefusal::Authorize(void* aGuard, int anAction, const char* anArgument1, const char* anArgument2,
                                  const char* aDatabase, const char*) {
  const char* name = WriteName(anAction);
  if (!name || (aDatabase && std::strcmp(aDatabase, "temp") == 0)) return SQLITE_OK;
  // ALTER TABLE names the table second.
  const char* table = anAction == SQLITE_ALTER_TABLE ? anArgument2 : anArgument1;
  static_cast<TStoreWriteRefusal*>(aGuard)->FTried.push_back(std::string(name) + " " + (table ? table : ""));
  return SQLITE_DENY;
}
