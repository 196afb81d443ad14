#include "Libraries/QelLib/foundation/MessagePumpThrottle.h"

#include <chrono>
#include <cmath>

#include "Libraries/QelLib/foundation/RunContexts.h"
#include "platform/rtl/ObjectPool.h"

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

double SteadyTimeOfDay() {
  const auto ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch());
  return std::fmod(ms.count(), kMillisecondsPerDay) / kMillisecondsPerDay;
}

std::function<double()>& Clock() {
  static std::function<double()> clock;
  return clock;
}

} // namespace

void TIntervalTimer::Init(int32_t aMilliseconds) {
  Interval = aMilliseconds / kMillisecondsPerDay;
  Reset();
}

void TIntervalTimer::Reset() {
  LastTime = CurrentTimeOfDay() - 2 * Interval;
}

bool TIntervalTimer::Elapsed() {
  const double now = CurrentTimeOfDay();
  // The time of day restarts at midnight: a step over it gives a negative difference, which abs counts
  // as elapsed; Frac drops whole days.
  const double passed = now - LastTime;
  if (std::abs(passed - std::trunc(passed)) <= Interval) return false;
  LastTime = now;
  return true;
}

TMessagePump::TMessagePump() {
  FTimer.Init(500);
}

bool TMessagePump::Process(bool aForce) {
  if (!FHook) return false;
  if (!aForce && !FTimer.Elapsed()) return false;
  // A copy: a message handler may install another hook while this one runs.
  const std::function<void()> hook = FHook;
  // What the messages make is theirs, not the model's of a load in progress.
  TObjectPool::TSuspend outsidePools;
  hook();
  return true;
}

void SetMessagePumpHook(std::function<void()> aHook) {
  CurrentRunContext().Pump().SetHook(std::move(aHook));
}

void SetTimeOfDayClock(std::function<double()> aClock) {
  Clock() = std::move(aClock);
}

double CurrentTimeOfDay() {
  const std::function<double()>& clock = Clock();
  return clock ? clock() : SteadyTimeOfDay();
}

bool ThrottledProcessMessages(bool aForce) {
  return CurrentRunContext().Pump().Process(aForce);
}

void ResetProcessMessagesThrottle() {
  CurrentRunContext().Pump().ResetThrottle();
}
