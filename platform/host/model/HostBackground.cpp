#include "platform/host/model/HostBackground.h"

namespace {

thread_local const THostBackground* tStepOf = nullptr;

} // namespace

THostBackground::~THostBackground() {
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
    FQueue.push_back(TStep{aKind, std::move(aRun)});
  }
  if (!FThread.joinable()) FThread = std::thread([this] { Work(); });
  FChanged.notify_all();
}

bool THostBackground::InStep() const { return tStepOf == this; }

void THostBackground::Work() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FChanged.wait(lock, [this] { return FStop || !FQueue.empty(); });
    if (FQueue.empty()) return;
    TStep step = std::move(FQueue.front());
    FQueue.pop_front();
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
    if (step.Ran && step.Failure && !FFirstFailure) FFirstFailure = step.Failure;
    // The step, with what its run holds, is let go on the owner's thread.
    FFinished.push_back(std::move(step));
    FChanged.notify_all();
  }
}

void THostBackground::Settle() {
  if (FDone.empty()) return;
  std::vector<TStep> finished;
  {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this] { return FFinished.size() == FDone.size(); });
    finished.swap(FFinished);
    FFirstFailure = nullptr;
  }
  // Cleared first: an owner's part that uses the store finds nothing outstanding.
  std::deque<TDone> done;
  done.swap(FDone);
  for (size_t i = 0; i < finished.size(); ++i) {
    const TStep& step = finished[i];
    if (step.Ran && step.Failure && !FKeptFailure) FKeptFailure = step.Failure;
    if (done[i]) done[i](step.Ran, step.Failure);
  }
}

std::exception_ptr THostBackground::TakeFailure() {
  std::exception_ptr failure;
  failure.swap(FKeptFailure);
  return failure;
}
