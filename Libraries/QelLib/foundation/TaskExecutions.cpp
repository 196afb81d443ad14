/*
 * Implements the progress sinks and the execution that drives them. TTaskExecution keeps its own
 * operation level and copies each change into the activity; the first start at level 0 resets the
 * activity and the message throttle and calls ExecutionStarted, and the completion that returns to
 * level 0 calls ExecutionCompleted and flushes the log. Start, iterate and running steps check the
 * activity's flag first, so a Stop set inside a pumped message handler ends the run at the next
 * step when teoGenerateExceptionOnTerminate is set. A group forwards each call to its members in
 * list order, and stop confirmation goes through one process-wide hook.
 */
#include "Libraries/QelLib/foundation/TaskExecutions.h"

#include "Libraries/QelLib/foundation/MessagePumpThrottle.h"

namespace {

// A function-local static, so the hook is constructed on first use whatever the static
// initialisation order; it stays empty until SetConfirmTerminateHook is called.
std::function<bool(std::string_view)>& ConfirmTerminateHook() {
  static std::function<bool(std::string_view)> hook;
  return hook;
}

bool ConfirmTerminate(std::string_view aMessage) {
  // A copy: the box pumps messages, and a handler may install another hook meanwhile.
  const std::function<bool(std::string_view)> hook = ConfirmTerminateHook();
  // An empty hook counts as No, so without a hook TryTerminate never terminates.
  return hook && hook(aMessage);
}

} // namespace

void SetConfirmTerminateHook(std::function<bool(std::string_view aMessage)> aHook) {
  ConfirmTerminateHook() = std::move(aHook);
}

// ---- TTaskActivity ----

void TTaskActivity::Reset() {
  FOperationLevel = 0;
  FTerminated = false;
}

bool TTaskActivity::TryTerminate(std::string_view aMessage) {
  // The result is the flag as it was before the call: an already terminated activity returns true
  // without asking the user again.
  const bool wasTerminated = Terminated();
  if (!wasTerminated && ConfirmTerminate(aMessage)) Terminate();
  return wasTerminated;
}

TRef<TTaskActivity> TTaskActivity::Ensure(TTaskActivity* aTaskActivity) {
  return aTaskActivity ? TRef<TTaskActivity>(aTaskActivity)
                       : TRef<TTaskActivity>(MakeRef<TNullTaskActivity>());
}

// ---- TTaskActivityGroup ----

TTaskActivityGroup::TTaskActivityGroup(const std::vector<TTaskActivity*>& aTaskActivites) {
  // Skipping nil entries means ForEach and Terminated can call every member without checks.
  for (TTaskActivity* activity : aTaskActivites)
    if (activity) FItems.Add(activity);
}

TRef<TTaskActivity> TTaskActivityGroup::CreateFromArray(const std::vector<TTaskActivity*>& aTaskActivities) {
  // A single entry is passed back as is, nil included; an empty list gives a group with no
  // members, whose Terminated is always false.
  if (aTaskActivities.size() == 1) return TRef<TTaskActivity>(aTaskActivities[0]);
  return TRef<TTaskActivity>(MakeRef<TTaskActivityGroup>(aTaskActivities));
}

template <class... TArgs, class... TValues>
void TTaskActivityGroup::ForEach(void (TTaskActivity::*anOperation)(TArgs...), TValues&&... aValues) {
  // The values are passed as lvalues rather than forwarded, so every member receives the same
  // arguments.
  for (TTaskActivity* item : FItems)
    (item->*anOperation)(aValues...);
}

void TTaskActivityGroup::SetOperationLevel(int32_t aLevel) {
  // The group's own level is set too, so OperationLevel on the group matches its members.
  TTaskActivity::SetOperationLevel(aLevel);
  ForEach(&TTaskActivity::SetOperationLevel, aLevel);
}

void TTaskActivityGroup::ExecutionStarted() {
  TTaskActivity::ExecutionStarted();
  ForEach(&TTaskActivity::ExecutionStarted);
}

void TTaskActivityGroup::ExecutionCompleted() {
  TTaskActivity::ExecutionCompleted();
  ForEach(&TTaskActivity::ExecutionCompleted);
}

void TTaskActivityGroup::OperationStarted(std::string_view aCaption, int32_t anIterationCount) {
  ForEach(&TTaskActivity::OperationStarted, aCaption, anIterationCount);
}

void TTaskActivityGroup::OperationIterate(std::string_view aCaption, int32_t aStepCount) {
  ForEach(&TTaskActivity::OperationIterate, aCaption, aStepCount);
}

void TTaskActivityGroup::OperationRunning() {
  ForEach(&TTaskActivity::OperationRunning);
}

void TTaskActivityGroup::OperationCompleted() {
  ForEach(&TTaskActivity::OperationCompleted);
}

bool TTaskActivityGroup::Terminated() {
  for (TTaskActivity* item : FItems)
    if (item->Terminated()) return true;
  return false;
}

void TTaskActivityGroup::Reset() {
  TTaskActivity::Reset();
  ForEach(&TTaskActivity::Reset);
}

void TTaskActivityGroup::Terminate() {
  TTaskActivity::Terminate();
  ForEach(&TTaskActivity::Terminate);
}

void TTaskActivityGroup::ClearTerminated() {
  TTaskActivity::ClearTerminated();
  ForEach(&TTaskActivity::ClearTerminated);
}

void TTaskActivityGroup::ReleaseReferences() {
  FItems.Clear();
  TTaskActivity::ReleaseReferences();
}

// ---- TTaskExecution ----

TTaskExecution::TTaskExecution(TTaskActivity* anActivity, TLog* aLog, TTaskExecutionOptions anOptions)
    : FActivity(TTaskActivity::Ensure(anActivity)), FLog(TLog::Ensure(aLog)), FOptions(anOptions) {
  // A reused activity may still carry a level or a stop from an earlier run, which would otherwise
  // end the first step.
  FActivity->Reset();
}

TTaskExecution::TTaskExecution(const std::vector<TTaskActivity*>& anActivities,
                               const std::vector<TLog*>& aLogs, TTaskExecutionOptions anOptions)
    : FActivity(TTaskActivity::Ensure(TTaskActivityGroup::CreateFromArray(anActivities).Get())),
      FLog(TLog::Ensure(TLogGroup::CreateFromArray(aLogs).Get())), FOptions(anOptions) {
  FActivity->Reset();
}

void TTaskExecution::CheckTerminated() {
  // Without the option a stop is not raised, and callers have to poll Terminated themselves.
  if (FOptions.Contains(teoGenerateExceptionOnTerminate) && FActivity->Terminated())
    throw EExecutionTerminated("Процесс остановлен");
}

void TTaskExecution::PumpIfAsked() {
  if (FOptions.Contains(teoProcessMessages)) ThrottledProcessMessages(false);
}

void TTaskExecution::LogCaption(std::string_view aCaption) {
  // Empty captions, such as those from OperationIterate(aStepCount), are never logged.
  if (FOptions.Contains(teoActivityToLog) && !aCaption.empty()) FLog->LogInfo(aCaption);
}

void TTaskExecution::SetLevel(int32_t aLevel) {
  FOperationLevel = aLevel;
  FActivity->SetOperationLevel(aLevel);
}

void TTaskExecution::OperationStarted(std::string_view aCaption, int32_t anIterationCount) {
  // Only the outermost start begins a new execution; a nested start at level 2 skips this and
  // moves to level 3.
  if (FOperationLevel == 0) {
    ResetProcessMessagesThrottle();
    FActivity->Reset();
    FActivity->ExecutionStarted();
  }
  // Checked before the level rises, so a raise here leaves the level unchanged and needs no
  // matching completion.
  CheckTerminated();
  SetLevel(FOperationLevel + 1);
  try {
    FActivity->OperationStarted(aCaption, anIterationCount);
    LogCaption(aCaption);
    PumpIfAsked();
  } catch (...) {
    // Callers complete only the operations whose start returned, so a failed start gives its level back.
    SetLevel(FOperationLevel - 1);
    throw;
  }
}

void TTaskExecution::OperationStarted(std::string_view aCaptionFormat, TLogArgs anArgs,
                                      int32_t anIterationCount) {
  OperationStarted(Format(aCaptionFormat, anArgs), anIterationCount);
}

void TTaskExecution::OperationIterate(std::string_view aCaption, int32_t aStepCount) {
  CheckTerminated();
  FActivity->OperationIterate(aCaption, aStepCount);
  LogCaption(aCaption);
  PumpIfAsked();
}

void TTaskExecution::OperationIterate(std::string_view aCaptionFormat, TLogArgs anArgs) {
  // A formatted caption always counts as one step.
  OperationIterate(Format(aCaptionFormat, anArgs), 1);
}

void TTaskExecution::OperationIterate(int32_t aStepCount) {
  OperationIterate(std::string_view(), aStepCount);
}

void TTaskExecution::OperationRunning() {
  CheckTerminated();
  FActivity->OperationRunning();
  PumpIfAsked();
}

void TTaskExecution::OperationCompleted() {
  // An unmatched completion would take the level below 0, and the next run would then neither reset
  // the activity nor count as running.
  if (FOperationLevel == 0) return;
  // The activity is told before the level drops. Example: at level 1 it gets OperationCompleted,
  // the level becomes 0, then ExecutionCompleted runs and the log is flushed.
  FActivity->OperationCompleted();
  SetLevel(FOperationLevel - 1);
  if (FOperationLevel == 0) {
    FActivity->ExecutionCompleted();
    FLog->Flush();
  }
  PumpIfAsked();
}

// ---- Globals ----

TNullTaskActivity* GlobalNullTaskActivity() {
  // The static reference keeps the one null activity alive for the whole process; callers get a
  // raw pointer and take no ownership.
  static TRef<TNullTaskActivity> activity = MakeRef<TNullTaskActivity>();
  return activity.Get();
}

TTaskExecution* GlobalTaskExecution() {
  // Built on first call without logging or pumping; its null activity's Terminated always returns
  // false, so its steps only track the level.
  static TTaskExecution execution(GlobalNullTaskActivity(), GlobalNullLog(),
                                  {teoGenerateExceptionOnTerminate});
  return &execution;
}
