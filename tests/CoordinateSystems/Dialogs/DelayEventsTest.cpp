/*
 * Checks the delayed event. Fire schedules only while no run is pending. Execute runs
 * BeforeExecute, the handler and AfterExecute, and clears the pending mark even when the handler
 * throws. The timer-based variant arms its timer on Fire; when TimerFired runs, it shows the
 * handler's exception in a message box and stops the timer.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include "Libraries/CoordinateSystems/Dialogs/DelayEvents.h"
#include "tests/CoordinateSystems/Dialogs/DialogTestSupport.h"

namespace {

// Records the order of its steps.
class TRecordingEvent : public TDelayedEvent {
public:
  using TDelayedEvent::Execute;
  using TDelayedEvent::TDelayedEvent;
  // Records S for Schedule, B and A around the run, and H from the handler in the test.
  std::string FSteps;

protected:
  void Schedule() override { FSteps += "S"; }
  void BeforeExecute() override { FSteps += "B"; }
  void AfterExecute() override { FSteps += "A"; }
};

TEST(DelayedEventTest, BurstSchedulesOnceAndTheRunClearsThePendingMark) {
  TObject* sender = nullptr;
  TRecordingEvent event([&](TObject* aSender) {
    sender = aSender;
    event.FSteps += "H";
  });
  // Three fires in a burst schedule only once.
  for (int i = 0; i < 3; ++i) event.Fire();
  EXPECT_EQ(event.FSteps, "S");
  EXPECT_TRUE(event.Fired());
  event.Execute();
  EXPECT_EQ(event.FSteps, "SBHA");
  // The handler receives the event itself as its sender.
  EXPECT_EQ(sender, &event);
  EXPECT_FALSE(event.Fired());
  event.Fire();
  // Once the run cleared the mark, the next fire schedules again.
  EXPECT_EQ(event.FSteps, "SBHAS");
}

TEST(DelayedEventTest, FailingHandlerStillEndsTheRun) {
  TRecordingEvent event([](TObject*) { throw Exception("handler failed"); });
  event.Fire();
  EXPECT_THROW(event.Execute(), Exception);
  // AfterExecute still ran, and the mark is cleared, although the handler threw.
  EXPECT_EQ(event.FSteps, "SBA");
  EXPECT_FALSE(event.Fired());

  TTimerBasedDelayedEvent timed(200, [](TObject*) { throw Exception("handler failed"); });
  timed.Fire();
  EXPECT_TRUE(timed.Timer().isActive());
  TMessageBoxSpy messages;
  // The handler's exception does not escape TimerFired; its text goes to a message box instead.
  timed.TimerFired();
  EXPECT_EQ(messages.FTexts, std::vector<std::string>{"handler failed"});
  EXPECT_FALSE(timed.Timer().isActive());
  EXPECT_FALSE(timed.Fired());
}

} // namespace
