/*
 * Builds test hosts and wraps the host application's interfaces in spies that count calls into a
 * shared THostSpyLog and raise the failure that log names. Each spy holds its inner object and the
 * log; the application, database, map objects, map object and topology wrappers hand back further
 * spies, so every counted call reached from a spied application lands in one log. It also sets
 * SQLite lock waits and map rights, and holds TInterleaving. TInterleaving runs an action on a
 * thread when a watched connection starts its given statement, and waits until that action ends or
 * another connection meets a lock.
 */
#include "tests/support/HostTestSupport.h"

#include <sqlite3.h>

#include <chrono>
#include <exception>
#include <map>
#include <memory>

#include "platform/host/model/HostMetadata.h"
#include "platform/host/store/SqliteDb.h"

namespace {

// Counts every SetValue, whether it then fails or not; AddRecord is not counted but can fail; all
// other calls pass straight through.
class TSpySemData : public TRefObject, public IKorvanSemData {
public:
  TSpySemData(TRef<IKorvanSemData> anInner, TRef<THostSpyLog> aLog) : FInner(std::move(anInner)), FLog(std::move(aLog)) {}

  TVariant GetValue(const std::string& aTable, const std::string& aField, int32_t aRecord) override {
    return FInner->GetValue(aTable, aField, aRecord);
  }
  void SetValue(const std::string& aTable, const std::string& aField, const TVariant& aValue,
                int32_t aRecord) override {
    ++FLog->SetValues;
    // The check runs before the inner call, so a failed write leaves the inner data untouched; the
    // predicate sees table and field, so a test can fail one field alone.
    if (FLog->FailSetValue && FLog->FailSetValue(aTable, aField))
      RaiseKorvanStatus(FLog->FailureStatus, FLog->FailureMessage);
    FInner->SetValue(aTable, aField, aValue, aRecord);
  }
  int32_t AddRecord(const std::string& aTable) override {
    if (FLog->FailAddRecord && FLog->FailAddRecord(aTable))
      RaiseKorvanStatus(FLog->FailureStatus, FLog->FailureMessage);
    return FInner->AddRecord(aTable);
  }
  int32_t AddRecordWithId(const std::string& aTable, const std::string& anId) override {
    return FInner->AddRecordWithId(aTable, anId);
  }
  int32_t RecordCount(const std::string& aTable) override { return FInner->RecordCount(aTable); }
  void DeleteRecord(const std::string& aTable, int32_t aRecord) override { FInner->DeleteRecord(aTable, aRecord); }

private:
  TRef<IKorvanSemData> FInner;
  TRef<THostSpyLog> FLog;
};

// Only SemData is spied; the object's id, shapes and links come from the inner object unchanged.
class TSpyMapObject : public TRefObject, public IKorvanMapObject {
public:
  TSpyMapObject(TRef<IKorvanMapObject> anInner, TRef<THostSpyLog> aLog)
      : FInner(std::move(anInner)), FLog(std::move(aLog)) {}

  std::string Id() override { return FInner->Id(); }
  std::string LayerId() override { return FInner->LayerId(); }
  TRef<IKorvanShapes> Shapes() override { return FInner->Shapes(); }
  // Each call makes a new wrapper over the same log, so counts add up across wrappers and across
  // objects.
  TRef<IKorvanSemData> SemData() override { return MakeRef<TSpySemData>(FInner->SemData(), FLog); }
  TRef<IKorvanTopoLinks> TopoLinks() override { return FInner->TopoLinks(); }

private:
  TRef<IKorvanMapObject> FInner;
  TRef<THostSpyLog> FLog;
};

class TSpyMapObjects : public TRefObject, public IKorvanMapObjects {
public:
  TSpyMapObjects(TRef<IKorvanMapObjects> anInner, TRef<THostSpyLog> aLog)
      : FInner(std::move(anInner)), FLog(std::move(aLog)) {}

  // New, fetched and id-given objects are all wrapped, so writes to their semantic data are
  // counted wherever they come from.
  TRef<IKorvanMapObject> AddObject(const std::string& aLayerId) override {
    return MakeRef<TSpyMapObject>(FInner->AddObject(aLayerId), FLog);
  }
  bool ObjectExists(const std::string& anId) override { return FInner->ObjectExists(anId); }
  TRef<IKorvanMapObject> GetObject(const std::string& anId) override {
    return MakeRef<TSpyMapObject>(FInner->GetObject(anId), FLog);
  }
  void DeleteObject(const std::string& anId) override { FInner->DeleteObject(anId); }
  void Commit() override {
    // Commit and CommitInBackground share one counter numbered from 1: a FailCommit that answers
    // true for 2 fails the second commit of either kind, and the count rises even for the commit
    // that fails.
    int number = ++FLog->Commits;
    if (FLog->FailCommit && FLog->FailCommit(number)) RaiseKorvanStatus(FLog->FailureStatus, FLog->FailureMessage);
    FInner->Commit();
  }
  void CommitInBackground() override {
    int number = ++FLog->Commits;
    if (FLog->FailCommit && FLog->FailCommit(number)) RaiseKorvanStatus(FLog->FailureStatus, FLog->FailureMessage);
    FInner->CommitInBackground();
  }
  TRef<IKorvanObjectRights> ObjectRights(const std::string& anId) override { return FInner->ObjectRights(anId); }
  TKorvanBool UndoFlag() override { return FInner->UndoFlag(); }
  void SetUndoFlag(TKorvanBool aValue) override { FInner->SetUndoFlag(aValue); }
  // Cancels are counted but never failed.
  void Cancel() override {
    ++FLog->Cancels;
    FInner->Cancel();
  }
  void CancelObject(const std::string& anId) override { FInner->CancelObject(anId); }
  TRef<IKorvanMapObject> AddObjectWithId(const std::string& aLayerId, const std::string& anId) override {
    return MakeRef<TSpyMapObject>(FInner->AddObjectWithId(aLayerId, anId), FLog);
  }
  TRef<IKorvanMapObjectsQuery> QueryByLayer(const std::string& aLayerId) override {
    return FInner->QueryByLayer(aLayerId);
  }
  TRef<IKorvanMapObjectsQuery> QueryByStyle(const std::string& aStyleId, int32_t aOptions) override {
    return FInner->QueryByStyle(aStyleId, aOptions);
  }

private:
  TRef<IKorvanMapObjects> FInner;
  TRef<THostSpyLog> FLog;
};

// Counts the changes of topology relations (SetReaction, Delete, Add) and fails the one the log names.
class TSpyTopoRelation : public TRefObject, public IKorvanTopoRelation {
public:
  TSpyTopoRelation(TRef<IKorvanTopoRelation> anInner, TRef<THostSpyLog> aLog)
      : FInner(std::move(anInner)), FLog(std::move(aLog)) {}

  std::string Layer1Id() override { return FInner->Layer1Id(); }
  std::string Layer2Id() override { return FInner->Layer2Id(); }
  uint8_t Reaction(const std::string& aLayerId) override { return FInner->Reaction(aLayerId); }
  void SetReaction(const std::string& aLayerId, uint8_t aReaction) override {
    Count(*FLog);
    FInner->SetReaction(aLayerId, aReaction);
  }
  void Delete() override {
    Count(*FLog);
    FInner->Delete();
  }

  // SetReaction, Delete and the manager's Add share one counter numbered from 1; for example Add
  // then SetReaction give 1 and 2, so FailTopoChange answering true for 2 fails the SetReaction
  // before the inner one runs.
  static void Count(THostSpyLog& aLog) {
    int number = ++aLog.TopoChanges;
    if (aLog.FailTopoChange && aLog.FailTopoChange(number)) RaiseKorvanStatus(aLog.FailureStatus, aLog.FailureMessage);
  }

private:
  TRef<IKorvanTopoRelation> FInner;
  TRef<THostSpyLog> FLog;
};

class TSpyTopoRelationList : public TRefObject, public IKorvanTopoRelationList {
public:
  TSpyTopoRelationList(TRef<IKorvanTopoRelationList> anInner, TRef<THostSpyLog> aLog)
      : FInner(std::move(anInner)), FLog(std::move(aLog)) {}

  int32_t Count() override { return FInner->Count(); }
  // Items are wrapped on each call, so changes to relations found by layer are counted like added
  // ones.
  TRef<IKorvanTopoRelation> Item(int32_t anIndex) override {
    return MakeRef<TSpyTopoRelation>(FInner->Item(anIndex), FLog);
  }

private:
  TRef<IKorvanTopoRelationList> FInner;
  TRef<THostSpyLog> FLog;
};

class TSpyTopoRelationManager : public TRefObject, public IKorvanTopoRelationManager {
public:
  TSpyTopoRelationManager(TRef<IKorvanTopoRelationManager> anInner, TRef<THostSpyLog> aLog)
      : FInner(std::move(anInner)), FLog(std::move(aLog)) {}

  TRef<IKorvanTopoRelationList> ForLayer(const TVariant& aLayerId) override {
    return MakeRef<TSpyTopoRelationList>(FInner->ForLayer(aLayerId), FLog);
  }
  TRef<IKorvanTopoRelation> Add(const std::string& aLayer1Id, const std::string& aLayer2Id) override {
    // Counted before the inner Add, so a failed Add creates no relation.
    TSpyTopoRelation::Count(*FLog);
    return MakeRef<TSpyTopoRelation>(FInner->Add(aLayer1Id, aLayer2Id), FLog);
  }

private:
  TRef<IKorvanTopoRelationManager> FInner;
  TRef<THostSpyLog> FLog;
};

// Counts started transactions, collections taken and flushes, and wraps map objects and topology
// relations; commits and rollbacks of transactions are forwarded uncounted.
class TSpyDb : public TRefObject, public IKorvanDb {
public:
  TSpyDb(TRef<IKorvanDb> anInner, TRef<THostSpyLog> aLog) : FInner(std::move(anInner)), FLog(std::move(aLog)) {}

  TVariant IdSpaces() override { return FInner->IdSpaces(); }
  int32_t RegisterIdSpace(const std::string& aGuid) override { return FInner->RegisterIdSpace(aGuid); }
  void LocalToGlobalId(const std::string& aLocalId, TVariant& aSpaceGuid, TVariant& aNumber) override {
    FInner->LocalToGlobalId(aLocalId, aSpaceGuid, aNumber);
  }
  std::string GlobalToLocalId(const TVariant& aSpaceGuid, const TVariant& aNumber) override {
    return FInner->GlobalToLocalId(aSpaceGuid, aNumber);
  }
  TRef<IKorvanAreas> Areas() override { return FInner->Areas(); }
  bool MapExists(const std::string& anId) override { return FInner->MapExists(anId); }
  TRef<IKorvanMap> GetMap(const std::string& anId) override { return FInner->GetMap(anId); }
  bool LayerExists(const std::string& anId) override { return FInner->LayerExists(anId); }
  TRef<IKorvanLayer> GetLayer(const std::string& anId) override { return FInner->GetLayer(anId); }
  bool StyleExists(const std::string& anId) override { return FInner->StyleExists(anId); }
  TRef<IKorvanStyle> GetStyle(const std::string& anId) override { return FInner->GetStyle(anId); }
  TRef<IKorvanRefBooks> RefBooks() override { return FInner->RefBooks(); }
  bool RefBookExists(const std::string& anId) override { return FInner->RefBookExists(anId); }
  TRef<IKorvanRefBook> GetRefBook(const std::string& anId) override { return FInner->GetRefBook(anId); }
  TRef<IKorvanDbTables> DbTables() override { return FInner->DbTables(); }
  bool AreaExists(const std::string& anId) override { return FInner->AreaExists(anId); }
  TRef<IKorvanArea> GetArea(const std::string& anId) override { return FInner->GetArea(anId); }
  bool SemTableExists(const std::string& anId) override { return FInner->SemTableExists(anId); }
  TRef<IKorvanSemTable> GetSemTable(const std::string& anId) override { return FInner->GetSemTable(anId); }
  std::string NewId() override { return FInner->NewId(); }
  TRef<IKorvanSysObjects> SystemObjects(int32_t aKind, int32_t aMode) override {
    return FInner->SystemObjects(aKind, aMode);
  }
  TRef<IKorvanSysObjectInfo> GetSysObject(const std::string& anId) override { return FInner->GetSysObject(anId); }
  bool ProjectExists(const std::string& anId) override { return FInner->ProjectExists(anId); }
  TRef<IKorvanProject> GetProject(const std::string& anId) override { return FInner->GetProject(anId); }
  TRef<IKorvanUsers> Users() override { return FInner->Users(); }
  TRef<IKorvanRoles> Groups() override { return FInner->Groups(); }
  void StartTransaction() override {
    ++FLog->Transactions;
    FInner->StartTransaction();
  }
  void CommitTransaction() override { FInner->CommitTransaction(); }
  void RollbackTransaction() override { FInner->RollbackTransaction(); }
  void StartTransactionInBackground() override { FInner->StartTransactionInBackground(); }
  void CommitTransactionInBackground() override { FInner->CommitTransactionInBackground(); }
  void WaitForBackground() override { FInner->WaitForBackground(); }
  uint64_t BackgroundMark() override { return FInner->BackgroundMark(); }
  void WaitForBackgroundBefore(uint64_t aMark) override { FInner->WaitForBackgroundBefore(aMark); }
  std::string LogonUserId() override { return FInner->LogonUserId(); }
  TRef<IKorvanAC> AccessControl() override { return FInner->AccessControl(); }
  TRef<IKorvanTopoRelationManager> TopoRelations() override {
    return MakeRef<TSpyTopoRelationManager>(FInner->TopoRelations(), FLog);
  }
  TRef<IKorvanMapObjects> MapObjects() override {
    // Counted on every call, so a caller that asks twice shows 2 even when it uses one collection.
    ++FLog->CollectionsTaken;
    return MakeRef<TSpyMapObjects>(FInner->MapObjects(), FLog);
  }
  void Flush() override {
    ++FLog->Flushes;
    FInner->Flush();
  }

private:
  TRef<IKorvanDb> FInner;
  TRef<THostSpyLog> FLog;
};

class TSpyApplication : public TRefObject, public IKorvanApplication {
public:
  TSpyApplication(TRef<IKorvanApplication> anInner, TRef<THostSpyLog> aLog)
      : FInner(std::move(anInner)), FLog(std::move(aLog)) {}

  // FailActiveDb is asked first, before the inner application; a null database comes back null
  // rather than wrapped.
  TRef<IKorvanDb> ActiveDb() override {
    if (FLog->FailActiveDb && FLog->FailActiveDb()) RaiseKorvanStatus(FLog->FailureStatus, FLog->FailureMessage);
    TRef<IKorvanDb> db = FInner->ActiveDb();
    return db ? MakeSpyDb(db, FLog) : nullptr;
  }
  TRef<IKorvanProjectView> ActiveProjectView() override { return FInner->ActiveProjectView(); }
  std::string Version() override { return FInner->Version(); }
  std::string HostFolder() override { return FInner->HostFolder(); }
  TRef<IKorvanMainWindow> MainWindow() override { return FInner->MainWindow(); }
  TRef<IKorvanPreferences> Preferences() override { return FInner->Preferences(); }
  TRef<IKorvanSelection> Selection() override { return FInner->Selection(); }
  TRef<IInterface> CreateObject(int32_t aKind, const TVariant& aParameter) override {
    return FInner->CreateObject(aKind, aParameter);
  }

private:
  TRef<IKorvanApplication> FInner;
  TRef<THostSpyLog> FLog;
};

} // namespace

// Makes one area with one project; a map is added to the area and to the project's map list only
// when aMapName is not empty, and the project is saved after that so the list is stored. The ids
// are kept so tests can find the same rows later.
TTestHost BuildTestHost(const std::string& aFileName, const std::string& aMapName) {
  TTestHost host;
  host.Db = THostDb::Create(aFileName);
  TRef<IKorvanArea> area = host.Db->Areas()->Add();
  area->SetName("Территория");
  area->Save();
  host.AreaId = area->Id();
  TRef<IKorvanProject> project = AddHostProject(host.Db, host.AreaId);
  project->SetName("Проект");
  if (!aMapName.empty()) {
    TRef<IKorvanMap> map = area->Maps()->Add();
    map->SetName(aMapName);
    map->Save();
    host.MapId = map->Id();
    project->MapList()->AddMap(host.MapId);
  }
  project->Save();
  host.ProjectId = project->Id();
  host.App = MakeRef<THostApplication>(host.Db, host.ProjectId);
  return host;
}

TRef<IKorvanApplication> MakeSpyApplication(TRef<IKorvanApplication> anInner, TRef<THostSpyLog> aLog) {
  return MakeRef<TSpyApplication>(std::move(anInner), std::move(aLog));
}

TRef<IKorvanDb> MakeSpyDb(TRef<IKorvanDb> anInner, TRef<THostSpyLog> aLog) {
  return MakeRef<TSpyDb>(std::move(anInner), std::move(aLog));
}

// SQLite calls the busy handler while a lock is held elsewhere; a true answer retries, a false one
// makes the waiting statement fail with a busy error. aTries counts earlier calls for the same
// wait, starting at 0.
void SetLockWait(THostDb& aDb, std::function<bool(int aTries)> aWait) {
  // SQLite keeps only a pointer: the waits live as long as the program, one per connection handle.
  using TWait = std::function<bool(int)>;
  static std::map<sqlite3*, std::unique_ptr<TWait>> waits;
  // Keyed by connection handle, so a second call for the same connection replaces the wait it held
  // before.
  std::unique_ptr<TWait>& held = waits[aDb.Sql().Handle()];
  held = std::make_unique<TWait>(std::move(aWait));
  sqlite3_busy_handler(
      aDb.Sql().Handle(),
      [](void* aHeld, int aTries) { return (*static_cast<TWait*>(aHeld))(aTries) ? 1 : 0; }, held.get());
}

// Throws when the map has no row; the update addresses the row by its key, not by the map id.
void SetMapRights(THostDb& aDb, const std::string& aMapId, int32_t aRights) {
  const THostKey key = aDb.FindRow("korvan_maps", aMapId);
  if (!key) throw EKorvanHostError(Format("Карта \"%s\" не существует", {aMapId}));
  TSqliteStatement& st = aDb.Sql().Cached("UPDATE korvan_maps SET rights = ? WHERE id = ?");
  st.BindInt64(1, aRights);
  st.BindInt64(2, static_cast<int64_t>(key));
  st.Execute();
}

// The other connection's wait marks that it met a lock and wakes Begin, sleeps a millisecond and
// retries until one minute has passed since the first try of that wait.
TInterleaving::TInterleaving(THostDb& aWatched, int anAt, THostDb& anOther, std::function<void()> anAct)
    : FWatched(aWatched), FAt(anAt), FAct(std::move(anAct)) {
  SetLockWait(anOther, [this, since = std::chrono::steady_clock::time_point()](int aTries) mutable {
    const auto now = std::chrono::steady_clock::now();
    // aTries is 0 only on a wait's first call, so each new lock wait measures its minute afresh.
    if (aTries == 0) since = now;
    {
      std::lock_guard<std::mutex> guard(FLock);
      FWaited = true;
    }
    FChanged.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return now - since < std::chrono::minutes(1);
  });
  // The trace fires as each statement of the watched connection starts, on that connection's
  // thread, which Traced uses to stop it at the chosen statement.
  sqlite3_trace_v2(FWatched.Sql().Handle(), SQLITE_TRACE_STMT, &TInterleaving::Traced, this);
}

TInterleaving::~TInterleaving() { Finish(); }

// Counts started statements; with FAt of 3 the third one calls Begin, which blocks that statement
// until the action ends or waits on a lock. The return value 0 is what SQLite expects from a trace
// callback.
int TInterleaving::Traced(unsigned, void* aSelf, void*, void*) {
  auto& self = *static_cast<TInterleaving*>(aSelf);
  if (++self.FCount == self.FAt) self.Begin();
  return 0;
}

// Runs the action on its own thread while the watched statement is held. Only a std::exception is
// caught and kept as text, and the flags are set under the lock so the waiter sees them together.
void TInterleaving::Begin() {
  FReached = true;
  FThread = std::thread([this] {
    std::string failure;
    try {
      FAct();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    std::lock_guard<std::mutex> guard(FLock);
    FFailure = failure;
    FEnded = true;
    FChanged.notify_all();
  });
  std::unique_lock<std::mutex> guard(FLock);
  // If the action blocks on the watched connection's lock, FWaited lets the watched statement go
  // on so that lock can later be released; without it both threads would wait until the minute
  // runs out.
  FChanged.wait(guard, [this] { return FEnded || FWaited; });
}

// Removes the trace first so no later statement starts a thread, then joins. Returns the action's
// failure text, empty when it raised none or never started. The destructor calls it too; a second
// call finds no thread to join.
std::string TInterleaving::Finish() {
  sqlite3_trace_v2(FWatched.Sql().Handle(), 0, nullptr, nullptr);
  if (FThread.joinable()) FThread.join();
  return FFailure;
}
