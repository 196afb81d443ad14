#pragma once
// Throttled message pumping: long operations let waiting window messages through at most every 500 ms.
// The pump itself and the clock are injected, so that nothing here depends on a user-interface library.
// Each run has one pump (its run context's); the free functions work on the current run's.

#include <cstdint>
#include <functional>

// Interval test on the time of day, both values in fractions of a day.
struct TIntervalTimer {
  double LastTime = 0;
  double Interval = 0;

  // Interval := aMilliseconds, then Reset.
  void Init(int32_t aMilliseconds);
  // Sets the last time two intervals back, so that the next Elapsed fires.
  void Reset();
  // True, and the last time moved to now, when more than Interval has passed since the last time.
  bool Elapsed();
};

// The message pump of one run: the hook that processes all waiting window messages (installed by the
// user interface; none by default) and the timer that lets it run at most every 500 ms.
class TMessagePump {
public:
  TMessagePump();
  TMessagePump(const TMessagePump&) = delete;
  TMessagePump& operator=(const TMessagePump&) = delete;

  // Nil removes the hook.
  void SetHook(std::function<void()> aHook) { FHook = std::move(aHook); }
  bool HasHook() const { return static_cast<bool>(FHook); }
  // Runs the hook when aForce is set or the timer has elapsed; returns whether it did. Without a hook
  // there is nothing to pump: False, the timer untouched.
  bool Process(bool aForce);
  // The next throttled call pumps.
  void ResetThrottle() { FTimer.Reset(); }

private:
  std::function<void()> FHook;
  TIntervalTimer FTimer;
};

// Installs the hook of the current run's pump. Nil removes it.
void SetMessagePumpHook(std::function<void()> aHook);
// Installs the source of the current time of day in fractions of a day; nil restores the default, a
// monotonic clock folded into one day so that wall-clock changes do not stall the throttle.
void SetTimeOfDayClock(std::function<double()> aClock);
// The current time of day in fractions of a day, from the installed clock.
double CurrentTimeOfDay();

// Process of the current run's pump.
bool ThrottledProcessMessages(bool aForce);
// Resets the current run's timer, so that the next throttled call pumps.
void ResetProcessMessagesThrottle();
