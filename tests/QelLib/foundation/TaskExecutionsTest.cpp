/*
 * Drives task executions, which count nested operation levels and forward each step to a task
 * activity and a log. TRecordingActivity and TRecordingLog write every call into lists, so each
 * test can compare the exact order of notifications. The pump, clock and confirmation hooks are
 * process-wide, so the fixture's TearDown clears them after each test. The tests cover nesting,
 * termination with and without exceptions, throttled message pumping, activity groups, unbalanced
 * or failing steps and null collaborators.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "Libraries/QelLib/foundation/MessagePumpThrottle.h"
#include "Libraries/QelLib/foundation/TaskExecutions.h"

namespace {

using TCalls = std::vector<std::string>;

// Writes every notification it receives into a shared journal, prefixed with its name.
class TRecordingActivity : public TTaskActivity {
public:
  TRecordingActivity(TCalls& aJournal, std::string aName = "")
      : FJournal(aJournal), FName(std::move(aName)) {}

  // When set, OperationStarted throws before recording, to check that a refused start gives its
  // level back.
  bool FailStart = false;

  void SetOperationLevel(int32_t aLevel) override {
    // The base runs first so OperationLevel already holds the new level when it is recorded.
    TTaskActivity::SetOperationLevel(aLevel);
    Note("Level " + std::to_string(aLevel));
  }
  void ExecutionStarted() override { Note("ExecutionStarted"); }
  void ExecutionCompleted() override { Note("ExecutionCompleted"); }
  void OperationStarted(std::string_view aCaption, int32_t aCount) override {
    if (FailStart) throw Exception("sink failed");
    Note("Started " + std::string(aCaption) + " " + std::to_string(aCount));
  }
  void OperationIterate(std::string_view aCaption, int32_t aSteps) override {
    Note("Iterate " + std::string(aCaption) + " " + std::to_string(aSteps));
  }
  void OperationRunning() override { Note("Running"); }
  void OperationCompleted() override { Note("Completed"); }
  void Reset() override {
    TTaskActivity::Reset();
    Note("Reset");
  }

private:
  // The name prefix lets several activities share one journal and still be told apart.
  void Note(const std::string& aText) { FJournal.push_back(FName + aText); }

  TCalls& FJournal;
  std::string FName;
};

class TRecordingLog : public TLog {
public:
  TCalls Lines;
  int Flushes = 0;
  void Flush() override { ++Flushes; }

protected:
  void DoWrite(TLogMessageType aType, std::string_view aMessage) override {
    // The type is recorded as its number: information shows as 3, warning as 2 and error as 1.
    Lines.push_back(std::to_string(aType) + ":" + std::string(aMessage));
  }
};

class TaskExecution : public ::testing::Test {
protected:
  TCalls Journal;
  TRef<TRecordingActivity> Activity = MakeRef<TRecordingActivity>(Journal);
  TRef<TRecordingLog> Log = MakeRef<TRecordingLog>();

  void TearDown() override {
    SetMessagePumpHook(nullptr);
    SetTimeOfDayClock(nullptr);
    SetConfirmTerminateHook(nullptr);
  }
};

const char* const kStopped = "Процесс остановлен";

TEST_F(TaskExecution, NestedStepsReachTheActivityAndTheLog) {
  TTaskExecution execution(Activity.Get(), Log.Get(), {teoActivityToLog});
  // Construction resets the activity once; clearing the journal leaves only the steps.
  EXPECT_EQ(Journal, TCalls{"Reset"});
  Journal.clear();

  // Captions are formatted with their arguments, and an iterate without a step count records 1.
  execution.OperationStarted("Файл %s", {"a.xml"}, 3);
  execution.OperationIterate("Участок %d", {7});
  execution.OperationStarted("", 0);
  EXPECT_EQ(execution.OperationLevel(), 2);
  execution.OperationIterate(5);
  execution.OperationRunning();
  execution.OperationCompleted();
  EXPECT_TRUE(execution.IsRunning());
  // Inner completions do not flush; only the completion ending the top-level run flushes, once.
  EXPECT_EQ(Log->Flushes, 0);
  execution.OperationIterate("100%", 2);
  execution.OperationCompleted();
  // IsRunning holds while any level is open and turns false at level 0.
  EXPECT_FALSE(execution.IsRunning());

  EXPECT_EQ(Journal,
            (TCalls{"Reset", "ExecutionStarted", "Level 1", "Started Файл a.xml 3", "Iterate Участок 7 1",
                    "Level 2", "Started  0", "Iterate  5", "Running", "Completed", "Level 1",
                    "Iterate 100% 2", "Completed", "Level 0", "ExecutionCompleted"}));
  // Empty captions are not logged; a caption is no format.
  EXPECT_EQ(Log->Lines, (TCalls{"3:Файл a.xml", "3:Участок 7", "3:100%"}));
  EXPECT_EQ(Log->Flushes, 1);
}

TEST_F(TaskExecution, TerminationStopsTheNextCheckedStep) {
  TTaskExecution execution(Activity.Get(), Log.Get(), {teoGenerateExceptionOnTerminate});
  execution.OperationStarted("run", 2);
  execution.OperationIterate(1);
  Activity->Terminate();
  // Each of these steps checks for termination; the failing inner start does not keep its level,
  // which stays 1.
  const std::function<void()> checkedSteps[] = {[&] { execution.OperationIterate(1); },
                                                [&] { execution.OperationRunning(); },
                                                [&] { execution.OperationStarted("inner", 0); }};
  for (const auto& step : checkedSteps) {
    try {
      step();
      ADD_FAILURE() << "no exception";
    } catch (const EAbort& e) {
      // The error is caught through its base EAbort and must still be an EExecutionTerminated
      // carrying kStopped.
      EXPECT_NE(dynamic_cast<const EExecutionTerminated*>(&e), nullptr);
      EXPECT_EQ(e.Message(), kStopped);
    }
  }
  EXPECT_EQ(execution.OperationLevel(), 1);
  execution.OperationCompleted(); // not checked
  EXPECT_FALSE(execution.IsRunning());
  EXPECT_TRUE(execution.Terminated());

  // A new run starts unterminated.
  execution.OperationStarted("again", 1);
  // A top-level start clears the earlier stop.
  EXPECT_FALSE(execution.Terminated());
  execution.OperationIterate(1);
  execution.OperationCompleted();
}

TEST_F(TaskExecution, WithoutTheRaisingOptionTerminationIsOnlyReported) {
  // Without teoGenerateExceptionOnTerminate, steps after Terminate return normally and the stop
  // shows only through Terminated.
  TTaskExecution execution(Activity.Get(), Log.Get(), {teoActivityToLog, teoProcessMessages});
  execution.OperationStarted("run", 1);
  Activity->Terminate();
  execution.OperationIterate(1);
  execution.OperationRunning();
  EXPECT_TRUE(execution.Terminated());
  execution.OperationCompleted();
}

TEST_F(TaskExecution, StepsPumpMessagesThrottledWhenAsked) {
  double nowMs = 1000;
  int pumps = 0;
  // The clock gives the time of day as a fraction of a day, so nowMs milliseconds become nowMs /
  // 86400000.
  SetTimeOfDayClock([&] { return nowMs / 86400000.0; });
  SetMessagePumpHook([&] { ++pumps; });

  // Without teoProcessMessages no step pumps at all.
  TTaskExecution quiet(Activity.Get(), Log.Get(), {});
  quiet.OperationStarted("", 0);
  quiet.OperationCompleted();
  EXPECT_EQ(pumps, 0);

  TTaskExecution execution(Activity.Get(), Log.Get(), {teoProcessMessages});
  execution.OperationStarted("", 0); // a top-level start resets the throttle: pumps
  for (int i = 0; i < 100; ++i)
    execution.OperationIterate(1);
  // The clock never moved, so the throttle held back all hundred iterates after the first pump.
  EXPECT_EQ(pumps, 1);
  nowMs += 501;
  execution.OperationRunning();
  // After 501 ms the first Running pumps; the second, at the same time, is throttled.
  execution.OperationRunning();
  EXPECT_EQ(pumps, 2);
  nowMs += 501;
  // Completion pumps too once enough time has passed.
  execution.OperationCompleted();
  EXPECT_EQ(pumps, 3);

  // A message handler may stop the run from inside the pump.
  TTaskExecution stoppable(Activity.Get(), Log.Get(), {teoProcessMessages, teoGenerateExceptionOnTerminate});
  SetMessagePumpHook([&] { stoppable.Activity()->Terminate(); });
  stoppable.OperationStarted("", 0);
  // The pump runs inside the iterate, which then sees the fresh stop and throws.
  EXPECT_THROW(stoppable.OperationIterate(1), EExecutionTerminated);
  stoppable.OperationCompleted();
}

TEST_F(TaskExecution, TryTerminateAsksOnceAndReportsTheStateBeforeTheCall) {
  struct TCase {
    bool Installed;
    bool Answer;
    bool Terminates;
  };
  // Without a confirmation box the default button, No, is the answer.
  for (const TCase& c : {TCase{true, true, true}, TCase{true, false, false}, TCase{false, true, false}}) {
    auto activity = MakeRef<TTaskActivity>();
    TCalls asked;
    if (c.Installed)
      SetConfirmTerminateHook([&](std::string_view aMessage) {
        asked.emplace_back(aMessage);
        return c.Answer;
      });
    else
      SetConfirmTerminateHook(nullptr);
    // TryTerminate returns the state from before the call, false here whatever the answer.
    EXPECT_FALSE(activity->TryTerminate("Остановить?"));
    EXPECT_EQ(activity->Terminated(), c.Terminates);
    EXPECT_EQ(asked, c.Installed ? TCalls{"Остановить?"} : TCalls{});
    if (c.Terminates) {
      // Once terminated, TryTerminate returns true at once without asking again.
      EXPECT_TRUE(activity->TryTerminate("again"));
      EXPECT_EQ(asked.size(), 1u);
    }
  }
}

TEST_F(TaskExecution, GroupPassesEverythingToItsMembersInOrder) {
  auto second = MakeRef<TRecordingActivity>(Journal, "b:");
  auto first = MakeRef<TRecordingActivity>(Journal, "a:");
  // A group of one activity is that activity itself, with no wrapper.
  EXPECT_EQ(TTaskActivityGroup::CreateFromArray({first.Get()}).Get(), first.Get());

  // Nulls in the array are dropped, so the group has two members; the log array is empty.
  TTaskExecution execution({first.Get(), nullptr, second.Get()}, {}, {teoGenerateExceptionOnTerminate});
  auto* group = dynamic_cast<TTaskActivityGroup*>(execution.Activity());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Count(), 2);
  Journal.clear();

  execution.OperationStarted("x", 2);
  execution.OperationIterate(1);
  execution.OperationRunning();
  execution.OperationCompleted();
  // Every call reaches the members in array order, a before b, the construction-time Reset
  // included.
  EXPECT_EQ(Journal, (TCalls{"a:Reset", "b:Reset", "a:ExecutionStarted", "b:ExecutionStarted", "a:Level 1",
                             "b:Level 1", "a:Started x 2", "b:Started x 2", "a:Iterate  1", "b:Iterate  1",
                             "a:Running", "b:Running", "a:Completed", "b:Completed", "a:Level 0", "b:Level 0",
                             "a:ExecutionCompleted", "b:ExecutionCompleted"}));

  // Any member stops the group; terminating the group stops its members.
  execution.OperationStarted("", 0);
  // Terminating one member makes the group count as terminated.
  second->Terminate();
  EXPECT_TRUE(execution.Terminated());
  EXPECT_THROW(execution.OperationRunning(), EExecutionTerminated);
  execution.OperationCompleted();
  // Resetting the group resets its members, clearing second's stop.
  group->Reset();
  EXPECT_FALSE(second->Terminated());
  group->Terminate();
  EXPECT_TRUE(first->Terminated());
  EXPECT_TRUE(second->Terminated());
  EXPECT_TRUE(group->Terminated());

  // A stop taken back is taken back from every member; the levels stay.
  group->SetOperationLevel(2);
  Journal.clear();
  group->ClearTerminated();
  EXPECT_FALSE(group->Terminated());
  EXPECT_FALSE(first->Terminated());
  EXPECT_FALSE(second->Terminated());
  EXPECT_EQ(first->OperationLevel(), 2);
  // ClearTerminated sends no notification, so the journal stays empty.
  EXPECT_TRUE(Journal.empty());
}

TEST_F(TaskExecution, UnbalancedOrFailedStepsKeepTheLevelRight) {
  TTaskExecution execution(Activity.Get(), Log.Get(), {teoGenerateExceptionOnTerminate});
  // A completion without a start does nothing, so the next run still starts at the top.
  execution.OperationCompleted();
  EXPECT_EQ(execution.OperationLevel(), 0);
  // The unmatched completion does not flush the log either.
  EXPECT_EQ(Log->Flushes, 0);
  // A terminated activity does not block a top-level start, which opens level 1.
  Activity->Terminate();
  execution.OperationStarted("", 0);
  EXPECT_EQ(execution.OperationLevel(), 1);
  execution.OperationCompleted();

  // A start that the activity refuses takes its level back.
  Activity->FailStart = true;
  EXPECT_THROW(execution.OperationStarted("", 0), Exception);
  // The refused start leaves both the execution's and the activity's level at 0.
  EXPECT_EQ(execution.OperationLevel(), 0);
  EXPECT_EQ(Activity->OperationLevel(), 0);
}

TEST_F(TaskExecution, NilCollaboratorsBecomeNullObjects) {
  // Null activities and logs, given singly or in arrays, are replaced by null objects.
  TTaskExecution single(nullptr, nullptr, {teoActivityToLog});
  TTaskExecution arrays(std::vector<TTaskActivity*>{nullptr}, std::vector<TLog*>{nullptr},
                        {teoActivityToLog});
  for (TTaskExecution* execution : {&single, &arrays}) {
    ASSERT_NE(dynamic_cast<TNullTaskActivity*>(execution->Activity()), nullptr);
    ASSERT_NE(dynamic_cast<TNullLog*>(execution->Log()), nullptr);
    // Terminate on the null activity has no effect, so Terminated stays false after the start.
    execution->Activity()->Terminate();
    execution->OperationStarted("x", 1);
    EXPECT_FALSE(execution->Terminated());
    execution->OperationCompleted();
  }

  // The global execution is one object, built on the global null activity and log with the raising
  // option.
  TTaskExecution* global = GlobalTaskExecution();
  EXPECT_EQ(global, GlobalTaskExecution());
  EXPECT_EQ(global->Activity(), GlobalNullTaskActivity());
  EXPECT_EQ(global->Log(), GlobalNullLog());
  EXPECT_EQ(global->Options(), (TTaskExecutionOptions{teoGenerateExceptionOnTerminate}));
  // Ensure(nullptr) makes a fresh null activity on each call, while a real activity comes back as
  // given.
  const TRef<TTaskActivity> made = TTaskActivity::Ensure(nullptr);
  EXPECT_NE(dynamic_cast<TNullTaskActivity*>(made.Get()), nullptr);
  EXPECT_NE(TTaskActivity::Ensure(nullptr).Get(), made.Get());
  EXPECT_EQ(TTaskActivity::Ensure(Activity.Get()).Get(), Activity.Get());
}

TEST_F(TaskExecution, LogFormsReachTheLogger) {
  TTaskExecution execution(Activity.Get(), Log.Get(), {});
  execution.LogInformation("i %d", {1});
  // An Exception and a std::runtime_error both give their messages, logged as warning 2 and error
  // 1.
  execution.LogWarning(Exception("w"));
  execution.LogError(std::runtime_error("e"));
  execution.LogError("e %s", {"2"});
  EXPECT_EQ(Log->Lines, (TCalls{"3:i 1", "2:w", "1:e", "1:e 2"}));
}

} // namespace
