#pragma once
// Throttled message pumping: long operations let waiting window messages through at most every 500 ms.
// The pump itself and the clock are injected, so that nothing here depends on a user-interface library.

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

// Installs what processes all waiting window messages (the user interface does; none by default).
// Nil removes it.
void SetMessagePumpHook(std::function<void()> aHook);
// Installs the source of the current time of day in fractions of a day; nil restores the default, a
// monotonic clock folded into one day so that wall-clock changes do not stall the throttle.
void SetTimeOfDayClock(std::function<double()> aClock);
// The current time of day in fractions of a day, from the installed clock.
double CurrentTimeOfDay();

// Pumps the waiting messages when aForce is set or the module's 500 ms timer has elapsed; returns
// whether it pumped. Without an installed hook there is nothing to pump: False, the timer untouched.
bool ThrottledProcessMessages(bool aForce);
// Resets the module's timer, so that the next throttled call pumps.
void ResetProcessMessagesThrottle();
