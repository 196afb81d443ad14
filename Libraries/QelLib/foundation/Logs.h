#pragma once
// Logging: the logger interfaces, the abstract logger TLog that serialises writes and reduces them to
// DoWrite, the group logger and the null logger.

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/RefObjects.h"

enum TLogMessageType : uint8_t { lmtFatal, lmtError, lmtWarrning, lmtInformation, lmtDebug, lmtTrace };

using TLogArgs = std::initializer_list<TFormatArg>;

struct TMeasurementInfo {
  uint32_t StartTime = 0;   // tick count in milliseconds at the start
  int64_t AvaliMemory = 0;  // available virtual address space in bytes at the start
};

// Update brackets and flushing of a logger that batches its output.
class ILoggerEx : public virtual IInterface {
public:
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void Flush() = 0;
};

// Writing messages by level; the forms with arguments format the message first (Format rules).
class ILogger : public virtual IInterface {
public:
  virtual void Clear() = 0;
  virtual void Log(TLogMessageType aMessageType, std::string_view aMessage) = 0;
  virtual void Log(TLogMessageType aMessageType, std::string_view aMessage, TLogArgs anArgs) = 0;
  virtual void LogInfo(std::string_view aMessage) = 0;
  virtual void LogInfo(std::string_view aMessage, TLogArgs anArgs) = 0;
  virtual void LogTrace(std::string_view aMessage) = 0;
  virtual void LogTrace(std::string_view aMessage, TLogArgs anArgs) = 0;
  virtual void LogWarning(std::string_view aMessage) = 0;
  virtual void LogWarning(std::string_view aMessage, TLogArgs anArgs) = 0;
  virtual void LogError(std::string_view aMessage, TLogArgs anArgs) = 0;
  virtual void LogError(std::string_view aMessage) = 0;
  virtual void BeginMeasurement(std::string_view aMessage, TMeasurementInfo& anInfo) = 0;
  virtual void EndMeasurement(std::string_view aMessage, const TMeasurementInfo& anInfo) = 0;
};

// Abstract logger: every write is one update bracket around DoWrite, under a lock that is re-entrant
// for the thread holding it. Descendants implement DoWrite and, for batching, the update hooks and Flush.
class TLog : public TRefObject, public ILoggerEx, public ILogger {
public:
  TLog() = default;

  void Log(TLogMessageType aMessageType, std::string_view aMessage) override;
  void Log(TLogMessageType aMessageType, std::string_view aMessage, TLogArgs anArgs) override;
  void LogInfo(std::string_view aMessage) override { Log(lmtInformation, aMessage); }
  void LogInfo(std::string_view aMessage, TLogArgs anArgs) override { Log(lmtInformation, aMessage, anArgs); }
  void LogTrace(std::string_view aMessage) override { Log(lmtTrace, aMessage); }
  void LogTrace(std::string_view aMessage, TLogArgs anArgs) override { Log(lmtTrace, aMessage, anArgs); }
  void LogWarning(std::string_view aMessage) override { Log(lmtWarrning, aMessage); }
  void LogWarning(std::string_view aMessage, TLogArgs anArgs) override { Log(lmtWarrning, aMessage, anArgs); }
  void LogError(std::string_view aMessage, TLogArgs anArgs) override { Log(lmtError, aMessage, anArgs); }
  void LogError(std::string_view aMessage) override { Log(lmtError, aMessage); }
  void LogError(const std::exception& E) { LogError(ExceptionMessage(E)); }

  void Write(TLogMessageType aMessageType, std::string_view aMessage) { Log(aMessageType, aMessage); }
  void Write(TLogMessageType aMessageType, std::string_view aMessage, TLogArgs anArgs) {
    Log(aMessageType, aMessage, anArgs);
  }
  void Write(const std::exception& E) { Log(lmtError, ExceptionMessage(E)); }
  void WriteInfo(std::string_view aMessage) { LogInfo(aMessage); }
  void WriteInfo(std::string_view aMessage, TLogArgs anArgs) { LogInfo(aMessage, anArgs); }
  void WriteTrace(std::string_view aMessage) { LogTrace(aMessage); }
  void WriteTrace(std::string_view aMessage, TLogArgs anArgs) { LogTrace(aMessage, anArgs); }
  void WriteWarning(std::string_view aMessage) { LogWarning(aMessage); }
  void WriteWarning(std::string_view aMessage, TLogArgs anArgs) { LogWarning(aMessage, anArgs); }
  void WriteError(std::string_view aMessage) { LogError(aMessage); }
  void WriteError(std::string_view aMessage, TLogArgs anArgs) { LogError(aMessage, anArgs); }
  // aMessage is a format with one string placeholder for the exception's message.
  void WriteError(std::string_view aMessage, const std::exception& E) { LogError(aMessage, {ExceptionMessage(E)}); }

  void BeginUpdate() override;
  // Raises "Ошибка использования журнала. Нарушена парность вызова функций BeginUpdate/EndUpdate" when
  // no bracket is open.
  void EndUpdate() override;
  void Clear() override {}
  void Flush() override {}

  // Logs aMessage (when not empty) at trace level and notes the tick count and the available memory.
  void BeginMeasurement(std::string_view aMessage, TMeasurementInfo& anInfo) override;
  // Logs aMessage followed by ": used <kB> kB, time (<s>)s" at trace level.
  void EndMeasurement(std::string_view aMessage, const TMeasurementInfo& anInfo) override;

  // aLog, or a new null logger.
  static TRef<TLog> Ensure(TLog* aLog);
  // aLog, or the global null logger.
  static TLog* EnsureNotNull(TLog* aLog);
  // aLog, or a new null logger.
  static TRef<ILogger> EnsureNotNull(ILogger* aLog);

  static std::string ExceptionMessage(const std::exception& E);

protected:
  // Run when the outermost bracket opens and closes.
  virtual void DoBeginUpdate() {}
  virtual void DoEndUpdate() {}
  // Writes one message.
  virtual void DoWrite(TLogMessageType aMessageType, std::string_view aMessage) = 0;
  // Clock and memory of the measurements.
  virtual uint32_t TickCount();
  virtual int64_t AvailVirtualMemory();

private:
  std::recursive_mutex FLock;
  int32_t FUpdateCount = 0;
};

// Forwards to several loggers, in list order.
class TLogGroup : public TLog {
public:
  TLogGroup() = default;
  // A group of the given loggers; nil entries are skipped.
  explicit TLogGroup(std::initializer_list<ILogger*> aLogs);
  explicit TLogGroup(const std::vector<ILogger*>& aLogs);

  // Exactly one entry: that logger itself; otherwise a new group of them.
  static TRef<TLog> CreateFromArray(const std::vector<TLog*>& aLogs);
  // No entry: a new null logger; one entry: that logger itself; otherwise a new group.
  static TRef<ILogger> CreateFrom(const std::vector<ILogger*>& aLogs);

  // False for nil and for a logger that is this group or contains it (directly or through other
  // groups): such a member would write to itself for ever.
  bool TryAdd(ILogger* aLog);
  bool TryRemove(ILogger* aLog);
  // Whether aLog is this group or a member, directly or through member groups.
  bool Contains(const ILogger* aLog) const;
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }

  void Clear() override;
  void Flush() override;
  void ReleaseReferences() override;

protected:
  void DoBeginUpdate() override;
  void DoEndUpdate() override;
  void DoWrite(TLogMessageType aMessageType, std::string_view aMessage) override;

private:
  std::vector<TRef<ILogger>> FItems;
};

// Discards everything.
class TNullLog : public TLog {
public:
  void Clear() override {}

protected:
  void DoBeginUpdate() override {}
  void DoEndUpdate() override {}
  void DoWrite(TLogMessageType, std::string_view) override {}
};

// The module-wide null logger.
TNullLog* GlobalNullLog();

// The process's available virtual address space in bytes (the address-space limit less what is mapped).
int64_t GetAvailVirtualMemory();
