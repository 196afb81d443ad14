#pragma once
// Nested progress reporting and cooperative cancellation of long operations: the progress sinks (task
// activities) and the execution object that drives them, logs their captions and pumps messages.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "Libraries/QelLib/foundation/Logs.h"
#include "platform/rtl/RefObjects.h"

// Ends a terminated operation without an error report: "Процесс остановлен".
QEL_DECLARE_EXCEPTION(EExecutionTerminated, EAbort);

enum TTaskExecutionOption : uint8_t { teoGenerateExceptionOnTerminate, teoActivityToLog, teoProcessMessages };

// Set of TTaskExecutionOption.
class TTaskExecutionOptions {
public:
  TTaskExecutionOptions() = default;
  TTaskExecutionOptions(std::initializer_list<TTaskExecutionOption> anOptions) {
    for (auto option : anOptions)
      FBits |= static_cast<uint8_t>(1u << option);
  }
  bool Contains(TTaskExecutionOption anOption) const { return (FBits >> anOption) & 1u; }
  bool operator==(const TTaskExecutionOptions&) const = default;

private:
  uint8_t FBits = 0;
};

// Progress sink of a long operation and the flag that asks it to stop.
class ITaskActivity : public virtual IInterface {
public:
  virtual int32_t GetOperationLevel() = 0;
  virtual void OperationStarted(std::string_view aCaption, int32_t anIterationCount) = 0;
  virtual void OperationIterate(std::string_view aCaption, int32_t aStepCount) = 0;
  virtual void OperationRunning() = 0;
  virtual void OperationCompleted() = 0;
  virtual bool Terminated() = 0;
  virtual void Terminate() = 0;
  // Asks the user to confirm and terminates on Yes; returns whether it was terminated before the call.
  virtual bool TryTerminate(std::string_view aMessage) = 0;
};

// Base progress sink: keeps the operation level and the termination flag; its notifications do nothing.
class TTaskActivity : public TRefObject, public ITaskActivity {
public:
  int32_t OperationLevel() const { return FOperationLevel; }
  int32_t GetOperationLevel() override { return FOperationLevel; }

  virtual void SetOperationLevel(int32_t aLevel) { FOperationLevel = aLevel; }
  // Run when a top-level operation starts and when it completes.
  virtual void ExecutionStarted() {}
  virtual void ExecutionCompleted() {}
  void OperationStarted(std::string_view, int32_t) override {}
  void OperationIterate(std::string_view, int32_t) override {}
  void OperationRunning() override {}
  void OperationCompleted() override {}
  bool Terminated() override { return FTerminated; }
  // Level 0, not terminated.
  virtual void Reset();
  void Terminate() override { FTerminated = true; }
  // Takes back a stop request once it has been honoured; the level stays.
  virtual void ClearTerminated() { FTerminated = false; }
  bool TryTerminate(std::string_view aMessage) override;

  // aTaskActivity, or a new null activity when it is nil.
  static TRef<TTaskActivity> Ensure(TTaskActivity* aTaskActivity);

private:
  // Set by a Stop control, possibly from a message handler running inside a pumped step.
  std::atomic<bool> FTerminated{false};
  int32_t FOperationLevel = 0;
};

// Passes everything on to several activities, in list order; terminated when any of them is.
class TTaskActivityGroup : public TTaskActivity {
public:
  // Holds each given activity; nil entries are skipped.
  explicit TTaskActivityGroup(const std::vector<TTaskActivity*>& aTaskActivites);

  // Exactly one entry: that activity itself; otherwise a new group of them.
  static TRef<TTaskActivity> CreateFromArray(const std::vector<TTaskActivity*>& aTaskActivities);

  int32_t Count() const { return FItems.Count(); }
  TTaskActivity* Items(int32_t anIndex) const { return FItems.Items(anIndex); }

  void SetOperationLevel(int32_t aLevel) override;
  void ExecutionStarted() override;
  void ExecutionCompleted() override;
  void OperationStarted(std::string_view aCaption, int32_t anIterationCount) override;
  void OperationIterate(std::string_view aCaption, int32_t aStepCount) override;
  void OperationRunning() override;
  void OperationCompleted() override;
  bool Terminated() override;
  void Reset() override;
  // Terminates every member too: the group's own flag alone would not show in Terminated.
  void Terminate() override;
  void ClearTerminated() override;
  void ReleaseReferences() override;

private:
  // Runs the (virtual) operation on every member, in list order.
  template <class... TArgs, class... TValues>
  void ForEach(void (TTaskActivity::*anOperation)(TArgs...), TValues&&... aValues);

  Generics::TRefObjectList<TTaskActivity> FItems{false};
};

// Activity that reports nothing and is never terminated.
class TNullTaskActivity : public TTaskActivity {
public:
  bool Terminated() override { return false; }
};

// Installs what asks the user to confirm stopping: aMessage in a modal box centred on the screen with
// the buttons Yes and No, No the default; True for Yes. Nil removes it; without one the default answer,
// No, is taken.
void SetConfirmTerminateHook(std::function<bool(std::string_view aMessage)> aHook);

// Drives one long operation: passes every step to the activity, optionally logs the step captions and
// pumps messages, and stops a terminated operation by raising EExecutionTerminated.
class TTaskExecution {
public:
  // Nil activity or logger: a new null one. The activity is reset.
  TTaskExecution(TTaskActivity* anActivity, TLog* aLog, TTaskExecutionOptions anOptions);
  // The activities and loggers as one (a single entry is used itself); nil results become null objects.
  TTaskExecution(const std::vector<TTaskActivity*>& anActivities, const std::vector<TLog*>& aLogs,
                 TTaskExecutionOptions anOptions);
  TTaskExecution(const TTaskExecution&) = delete;
  TTaskExecution& operator=(const TTaskExecution&) = delete;

  TTaskActivity* Activity() const { return FActivity.Get(); }
  TLog* Log() const { return FLog.Get(); }
  TTaskExecutionOptions Options() const { return FOptions; }
  int32_t OperationLevel() const { return FOperationLevel; }

  // A top-level start resets the activity and the message throttle first.
  void OperationStarted(std::string_view aCaption, int32_t anIterationCount);
  void OperationStarted(std::string_view aCaptionFormat, TLogArgs anArgs, int32_t anIterationCount);
  void OperationIterate(std::string_view aCaption, int32_t aStepCount);
  // One step with the formatted caption.
  void OperationIterate(std::string_view aCaptionFormat, TLogArgs anArgs);
  void OperationIterate(int32_t aStepCount);
  void OperationRunning();
  // Not checked for termination; completing the top level completes the execution and flushes the log.
  // Without a started operation it does nothing.
  void OperationCompleted();

  bool Terminated() const { return FActivity->Terminated(); }
  bool IsRunning() const { return FOperationLevel > 0; }

  void LogInformation(std::string_view aMessage) { FLog->LogInfo(aMessage); }
  void LogInformation(std::string_view aMessage, TLogArgs anArgs) { FLog->LogInfo(aMessage, anArgs); }
  void LogWarning(std::string_view aMessage) { FLog->LogWarning(aMessage); }
  void LogWarning(std::string_view aMessage, TLogArgs anArgs) { FLog->LogWarning(aMessage, anArgs); }
  void LogWarning(const std::exception& E) { FLog->LogWarning(TLog::ExceptionMessage(E)); }
  void LogError(std::string_view aMessage) { FLog->LogError(aMessage); }
  void LogError(std::string_view aMessage, TLogArgs anArgs) { FLog->LogError(aMessage, anArgs); }
  void LogError(const std::exception& E) { FLog->LogError(E); }

private:
  void CheckTerminated();
  void PumpIfAsked();
  void LogCaption(std::string_view aCaption);
  void SetLevel(int32_t aLevel);

  TRef<TTaskActivity> FActivity;
  TRef<TLog> FLog;
  TTaskExecutionOptions FOptions;
  int32_t FOperationLevel = 0;
};

// The module's null activity, and the execution over it and the global null logger that only raises
// on termination.
TNullTaskActivity* GlobalNullTaskActivity();
TTaskExecution* GlobalTaskExecution();
