/*
 * Runs handed-on steps one at a time on a worker thread, in the order they were added, while the
 * owner's thread keeps a matching queue of completion callbacks. Add puts the callback in FDone
 * and the step in FQueue, and starts the thread on first use. Work runs each step and moves it to
 * FFinished. Settle waits until FFinished holds enough steps, then runs the callbacks in order.
 * The i-th callback belongs to the i-th finished step because both queues keep hand-on order.
 */
#include "platform/host/model/HostBackground.h"

#include <algorithm>
#include <iterator>

namespace {

// Set only while a step's Run executes, so InStep is true on the worker thread and nowhere else.
thread_local const THostBackground* tStepOf = nullptr;

// The first aCount items of aQueue, taken out of it.
template <class T>
std::deque<T> TakeFront(std::deque<T>& aQueue, size_t aCount) {
  std::deque<T> front;
  if (aCount == aQueue.size()) {
    front.swap(aQueue);
    return front;
  }
  const auto end = aQueue.begin() + static_cast<std::ptrdiff_t>(aCount);
  front.insert(front.end(), std::make_move_iterator(aQueue.begin()), std::make_move_iterator(end));
  aQueue.erase(aQueue.begin(), end);
  return front;
}

} // namespace

THostBackground::~THostBackground() {
  // No thread was ever started, so no step was added and there is nothing to stop or join.
  if (!FThread.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(FLock);
    FStop = true;
  }
  FChanged.notify_all();
  FThread.join();
}

void THostBackground::Add(TStepKind aKind, std::function<void()> aRun, TDone aDone) {
  FDone.push_back(std::move(aDone));
  {
    std::lock_guard<std::mutex> guard(FLock);
    FQueue.push_back(TStep{aKind, std::move(aRun), false, nullptr});
  }
  if (!FThread.joinable()) FThread = std::thread([this] { Work(); });
  FChanged.notify_all();
}

bool THostBackground::InStep() const { return tStepOf == this; }

void THostBackground::Work() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FChanged.wait(lock, [this] { return FStop || !FQueue.empty(); });
    // Reached with an empty queue only when FStop is set, so the steps already queued are all done
    // before the thread exits.
    if (FQueue.empty()) return;
    TStep step = std::move(FQueue.front());
    FQueue.pop_front();
    // Read under the lock; once any step has failed, later hbsWrite steps are skipped but hbsEnd
    // steps still run.
    const std::exception_ptr before = FFirstFailure;
    lock.unlock();
    if (before && step.Kind == hbsWrite) {
      step.Failure = before;
    } else {
      step.Ran = true;
      tStepOf = this;
      try {
        step.Run();
      } catch (...) {
        step.Failure = std::current_exception();
      }
      tStepOf = nullptr;
    }
    lock.lock();
    // A skipped step carries the earlier failure, so only a step that actually ran can set the
    // first failure.
    if (step.Ran && step.Failure && !FFirstFailure) FFirstFailure = step.Failure;
    // The step, with what its run holds, is let go on the owner's thread.
    FFinished.push_back(std::move(step));
    FChanged.notify_all();
  }
}

void THostBackground::Settle(uint64_t aMark) {
  if (aMark <= FSettled || FDone.empty()) return;
  // For example, with FSettled 5, three callbacks pending and aMark 7, count is 2 and all is
  // false.
  const size_t count = static_cast<size_t>(std::min<uint64_t>(aMark - FSettled, FDone.size()));
  const bool all = count == FDone.size();
  std::deque<TStep> finished;
  {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [&] { return FFinished.size() >= count; });
    finished = TakeFront(FFinished, count);
    // The thread leaves out the steps after a failure until every step handed on is settled.
    if (all) FFirstFailure = nullptr;
  }
  // Taken first: an owner's part that uses the store finds only the steps after them outstanding.
  const std::deque<TDone> done = TakeFront(FDone, count);
  const uint64_t first = FSettled;
  FSettled += count;
  for (size_t i = 0; i < finished.size(); ++i) {
    const TStep& step = finished[i];
    if (step.Ran && step.Failure && !FKeptFailure) {
      FKeptFailure = step.Failure;
      FKeptFailureStep = first + i;
    }
    if (done[i]) done[i](step.Ran, step.Failure);
  }
}

std::exception_ptr THostBackground::TakeFailure(uint64_t aMark) {
  std::exception_ptr failure;
  // For example, if step 6 failed, TakeFailure(6) leaves the failure kept, while TakeFailure(7)
  // takes it.
  if (FKeptFailureStep < aMark) failure.swap(FKeptFailure);
  return failure;
}
