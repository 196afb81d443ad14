#pragma once
// Work on a store's connection done by a thread of the store's own, one step after another in the order
// it was handed on, while the thread that owns the store goes on with what needs no connection.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class THostBackground {
public:
  // How a step is treated after a step before it failed.
  enum TStepKind : uint8_t {
    hbsWrite, // left out
    hbsEnd,   // done all the same: the commit of a transaction keeps what came before the failure
  };
  // What became of a step, told to its owner's part on the owner's thread: it ran (aFailure: what it
  // raised, nil when nothing), or it was left out after aFailure, the first failure.
  using TDone = std::function<void(bool aRan, const std::exception_ptr& aFailure)>;

  THostBackground() = default;
  // Waits for the steps; their owner's parts are not run.
  ~THostBackground();
  THostBackground(const THostBackground&) = delete;
  THostBackground& operator=(const THostBackground&) = delete;

  // Hands on a step: aRun runs on the thread, aDone on the owner's thread when the steps are settled.
  void Add(TStepKind aKind, std::function<void()> aRun, TDone aDone);
  // Steps were handed on and not settled yet; asked on the owner's thread only.
  bool Outstanding() const { return !FDone.empty(); }
  // Counts the steps handed on so far, for Settle(aMark); asked on the owner's thread only.
  uint64_t Mark() const { return FSettled + FDone.size(); }
  // Whether the calling thread is the one running the steps, inside a step.
  bool InStep() const;
  // Waits until the thread has done every step handed on, then runs their owner's parts in order. The
  // first failure is kept for TakeFailure.
  void Settle() { Settle(Mark()); }
  // Settle for the steps handed on before aMark (Mark() then) only: the thread goes on with those after.
  // Steps handed on after a failure are left out until every step is settled.
  void Settle(uint64_t aMark);
  // The first failure of the steps settled, not taken yet (nil when none); it is taken. With aMark, only
  // a failure of a step handed on before it (Mark() then) is taken.
  std::exception_ptr TakeFailure(uint64_t aMark = UINT64_MAX);

private:
  struct TStep {
    TStepKind Kind;
    std::function<void()> Run;
    bool Ran = false;
    std::exception_ptr Failure;
  };
  void Work();

  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TStep> FQueue;         // steps handed on, guarded by FLock
  std::deque<TStep> FFinished;      // done by the thread, guarded by FLock
  std::exception_ptr FFirstFailure; // of the steps done so far (thread), guarded by FLock
  bool FStop = false;
  std::thread FThread;
  // Owner's thread only: the owner's part of each step handed on and not settled, and the failure kept.
  std::deque<TDone> FDone;
  uint64_t FSettled = 0; // steps settled so far
  std::exception_ptr FKeptFailure;
  uint64_t FKeptFailureStep = 0; // the number of the step that raised it
};
