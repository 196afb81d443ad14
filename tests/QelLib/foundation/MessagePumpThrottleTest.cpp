/*
 * Tests the throttle that lets the message-pump hook run at most about once per 500 ms. Time comes
 * from a hand-set clock in milliseconds, handed to the library as a fraction of a day, and pumps
 * are counted by a hook that bumps a counter. The fixture installs the clock and the hook and
 * resets the throttle before each test, then removes both and resets again afterwards. That way
 * the throttle's last-pump time, shared by every call, never leaks from one test into the next.
 */
#include <gtest/gtest.h>

#include "Libraries/QelLib/foundation/MessagePumpThrottle.h"

namespace {

// The installed clock returns NowMs divided by this, a fraction of a day in the range [0, 1).
constexpr double kMsPerDay = 86400000.0;

// A hand-moved clock (milliseconds since midnight) and a counting pump, removed again after each test.
class MessagePumpThrottle : public ::testing::Test {
protected:
  double NowMs = 36000000; // 10:00
  int Pumps = 0;

  void SetUp() override {
    SetTimeOfDayClock([this] { return NowMs / kMsPerDay; });
    SetMessagePumpHook([this] { ++Pumps; });
    // The reset comes after the clock and hook are installed, so the first unforced call in each
    // test pumps.
    ResetProcessMessagesThrottle();
  }
  void TearDown() override {
    SetMessagePumpHook(nullptr);
    SetTimeOfDayClock(nullptr);
    ResetProcessMessagesThrottle();
  }
};

// Traced from the reset at 0: the first call pumps and a repeat at 0 does not. 300 and 499 are
// refused, and 501 pumps and restarts the count. The forced calls at 600 and 601 pump without
// moving the timer, so 1000 is refused and 1002 pumps.
TEST_F(MessagePumpThrottle, PumpsAtTheFirstCallAfterAResetThenAtMostEvery500Ms) {
  struct TCall {
    double AtMs; // after the reset
    bool Force;
    bool Pumps;
  };
  // A forced pump does not move the timer: the throttled calls still count from 501.
  const TCall calls[] = {{0, false, true},    {0, false, false},    {300, false, false}, {499, false, false},
                         {501, false, true},  {600, true, true},    {601, true, true},   {1000, false, false},
                         {1002, false, true}, {1002, false, false}, {5000, false, true}};
  const double start = NowMs;
  int expectedPumps = 0;
  for (const TCall& call : calls) {
    // Each row's time is taken from the fixed start, not from the previous row.
    NowMs = start + call.AtMs;
    SCOPED_TRACE(testing::Message() << "at " << call.AtMs << (call.Force ? " forced" : ""));
    EXPECT_EQ(ThrottledProcessMessages(call.Force), call.Pumps);
    expectedPumps += call.Pumps;
    EXPECT_EQ(Pumps, expectedPumps);
  }

  // After a reset the very next unforced call pumps again, whatever the timer says.
  ResetProcessMessagesThrottle();
  EXPECT_TRUE(ThrottledProcessMessages(false));
}

// With no hook, even a forced call reports no pump, and the last-pump time stays put. So the first
// unforced call after the hook returns still pumps.
TEST_F(MessagePumpThrottle, WithoutAHookNothingIsPumpedAndTheTimerIsKept) {
  SetMessagePumpHook(nullptr);
  EXPECT_FALSE(ThrottledProcessMessages(true));
  EXPECT_FALSE(ThrottledProcessMessages(false));
  SetMessagePumpHook([this] { ++Pumps; });
  EXPECT_TRUE(ThrottledProcessMessages(false));
  EXPECT_EQ(Pumps, 1);
}

TEST_F(MessagePumpThrottle, IntervalTimerAcrossMidnight) {
  TIntervalTimer timer;
  NowMs = kMsPerDay - 100; // 23:59:59.900
  timer.Init(500);
  EXPECT_TRUE(timer.Elapsed());
  // LastTime and Interval are kept as fractions of a day; multiplying by kMsPerDay gives the
  // milliseconds back.
  EXPECT_DOUBLE_EQ(timer.LastTime * kMsPerDay, kMsPerDay - 100);
  EXPECT_DOUBLE_EQ(timer.Interval * kMsPerDay, 500);
  EXPECT_FALSE(timer.Elapsed());
  // The time of day starts again at 0: the step back counts as elapsed.
  NowMs = 300;
  // At 300 the clock is below LastTime, and the step back counts as elapsed and moves LastTime to
  // 300.
  EXPECT_TRUE(timer.Elapsed());
  NowMs = 700;
  // 700 is only 400 ms after 300, so the interval has not elapsed; 801 is 501 ms after it and has.
  EXPECT_FALSE(timer.Elapsed());
  NowMs = 801;
  EXPECT_TRUE(timer.Elapsed());
}

TEST(MessagePumpThrottleClock, DefaultClockGivesATimeOfDay) {
  const double now = CurrentTimeOfDay();
  EXPECT_GE(now, 0.0);
  EXPECT_LT(now, 1.0);
}

} // namespace
