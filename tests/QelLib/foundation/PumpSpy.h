#pragma once
// A test's hook in the message pump of the current run context, over a hand-driven clock: while the clock
// runs, every call of the pump lets the hook run; stopped, only the first call after a reset does.

#include <functional>
#include <utility>

#include "Libraries/QelLib/foundation/MessagePumpThrottle.h"
#include "Libraries/QelLib/foundation/RunContexts.h"

class TPumpSpy {
public:
  explicit TPumpSpy(std::function<void()> aHook, bool aClockRuns = true) : FClockRuns(aClockRuns) {
    SetTimeOfDayClock([this] {
      // A second per reading: far more than the pump's interval.
      if (FClockRuns) FNowMs += 1000;
      return FNowMs / 86400000.0;
    });
    FPump.SetHook(std::move(aHook));
    FPump.ResetThrottle();
  }
  ~TPumpSpy() {
    FPump.SetHook(nullptr);
    SetTimeOfDayClock(nullptr);
    FPump.ResetThrottle();
  }
  TPumpSpy(const TPumpSpy&) = delete;
  TPumpSpy& operator=(const TPumpSpy&) = delete;

  void SetClockRuns(bool aClockRuns) { FClockRuns = aClockRuns; }

private:
  TMessagePump& FPump = CurrentRunContext().Pump();
  bool FClockRuns;
  double FNowMs = 36000000; // 10:00
};
