#pragma once
// Test support for code that talks to the host: a builder of a fresh host with one open project, and
// wrappers around the host interfaces that count calls and inject failures.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <thread>

#include "platform/host/HostApplication.h"
#include "platform/host/model/HostDb.h"

// A fresh host: a new database file with one area, one vector map and one project that lists the map,
// open in an application whose active project view shows it.
struct TTestHost {
  TRef<THostDb> Db;
  TRef<THostApplication> App;
  std::string AreaId;
  std::string ProjectId;
  std::string MapId;
};

// aFileName must not exist yet. An empty aMapName makes the project without a map.
TTestHost BuildTestHost(const std::string& aFileName, const std::string& aMapName = "Карта");

// The rights the logged-on user has on a map (a bit mask; all by default). Raises when the map does not
// exist.
void SetMapRights(THostDb& aDb, const std::string& aMapId, int32_t aRights);

// How the connection of aDb waits, from now on, for a lock another connection holds: before each further
// try aWait is called with the number of tries made so far and answers whether to try again (in place of
// the store's timeout).
void SetLockWait(THostDb& aDb, std::function<bool(int aTries)> aWait);

// A step handed on to the store's thread that holds it once it runs, until Release (or aTime, so that a
// caller that waits for the thread gets on late instead of never). Ended tells whether the step ended
// before Release: whether someone waited for it.
class THeldStoreStep {
public:
  explicit THeldStoreStep(THostDb& aDb, std::chrono::milliseconds aTime = std::chrono::seconds(3)) {
    // The step keeps its own share of the state: it may still be waking when this object is gone.
    aDb.AddBackgroundStep(
        THostBackground::hbsWrite,
        [state = FState, aTime] {
          std::unique_lock<std::mutex> guard(state->Lock);
          state->Running = true;
          state->Changed.notify_all();
          state->Changed.wait_for(guard, aTime, [&state] { return state->Released; });
          state->Ended = !state->Released;
        },
        nullptr);
  }
  ~THeldStoreStep() { Release(); }
  THeldStoreStep(const THeldStoreStep&) = delete;
  THeldStoreStep& operator=(const THeldStoreStep&) = delete;

  void WaitUntilRunning() {
    std::unique_lock<std::mutex> guard(FState->Lock);
    FState->Changed.wait(guard, [this] { return FState->Running; });
  }
  bool Ended() {
    std::lock_guard<std::mutex> guard(FState->Lock);
    return FState->Ended;
  }
  void Release() {
    std::lock_guard<std::mutex> guard(FState->Lock);
    FState->Released = true;
    FState->Changed.notify_all();
  }

private:
  struct TState {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Running = false, Released = false, Ended = false;
  };
  std::shared_ptr<TState> FState = std::make_shared<TState>();
};

// Lets another connection act in the middle of what one connection does. Once the watched connection
// begins its anAt-th statement (1-based, counted from construction), anAct runs on a thread of its own,
// and the watched connection goes on as soon as anAct has ended or waits for a lock: whatever anAct can
// do at that point, it does before the watched connection's next statement. The other connection waits
// for locks for up to a minute.
class TInterleaving {
public:
  TInterleaving(THostDb& aWatched, int anAt, THostDb& anOther, std::function<void()> anAct);
  ~TInterleaving();
  TInterleaving(const TInterleaving&) = delete;
  TInterleaving& operator=(const TInterleaving&) = delete;

  // Stops counting, lets anAct end and returns what it raised (the message); empty when it raised
  // nothing or never ran.
  std::string Finish();
  // Whether the watched connection began the anAt-th statement, so that anAct ran.
  bool Reached() const { return FReached; }
  // Whether anAct had to wait for a lock.
  bool OtherWaited() const { return FWaited; }

private:
  static int Traced(unsigned aType, void* aSelf, void* aStatement, void* aText);
  void Begin();

  THostDb& FWatched;
  const int FAt;
  int FCount = 0;
  std::function<void()> FAct;
  std::thread FThread;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FReached = false;
  bool FWaited = false;
  bool FEnded = false;
  std::string FFailure;
};

// What the spies of one application saw, and the failures they are to inject.
class THostSpyLog : public TRefObject {
public:
  int CollectionsTaken = 0; // IKorvanDb::MapObjects
  int Transactions = 0;     // IKorvanDb::StartTransaction: begun at once, after the commits being written
  int Flushes = 0;          // IKorvanDb::Flush
  int Commits = 0;          // IKorvanMapObjects::Commit, failed ones included
  int SetValues = 0;        // IKorvanSemData::SetValue, failed ones included
  int Cancels = 0;          // IKorvanMapObjects::Cancel
  int TopoChanges = 0;      // topology relations added, deleted or given a reaction, failed ones included

  // The commit with this 1-based number fails (before the host sees it) when the function says so.
  std::function<bool(int aCommit)> FailCommit;
  // SetValue of a table and field fails (before the host sees it) when the function says so.
  std::function<bool(const std::string& aTable, const std::string& aField)> FailSetValue;
  // AddRecord of a table fails (before the host sees it) when the function says so.
  std::function<bool(const std::string& aTable)> FailAddRecord;
  // The topology relation change with this 1-based number fails (before the host sees it) when the
  // function says so.
  std::function<bool(int aChange)> FailTopoChange;
  // IKorvanApplication::ActiveDb fails when the function says so.
  std::function<bool()> FailActiveDb;
  // What an injected failure raises: RaiseKorvanStatus with the status and the message, so the abort
  // status raises the silent abort.
  int32_t FailureStatus = EKorvanHostError::KorvanStatusFail;
  std::string FailureMessage = "Injected failure";
};

// An application whose database, collections, objects and semantic data report to aLog.
TRef<IKorvanApplication> MakeSpyApplication(TRef<IKorvanApplication> anInner, TRef<THostSpyLog> aLog);
TRef<IKorvanDb> MakeSpyDb(TRef<IKorvanDb> anInner, TRef<THostSpyLog> aLog);
