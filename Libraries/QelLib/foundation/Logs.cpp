/*
 * Every TLog write goes through Log, which takes a recursive lock and wraps DoWrite in
 * BeginUpdate/EndUpdate. The update counter calls the batching hooks only when the outermost
 * bracket opens and closes, so a caller's own bracket makes many messages one batch. TLogGroup
 * passes writes, brackets and flushes on to its members and refuses members that would lead back
 * to itself. The module functions provide the shared null logger and the memory figure used by
 * measurements.
 */
#include "Libraries/QelLib/foundation/Logs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

// ---- TLog ----

std::string TLog::ExceptionMessage(const std::exception& E) {
  // The platform's Exception gives its message text; any other standard exception gives what().
  if (auto* e = dynamic_cast<const Exception*>(&E)) return e->Message();
  return E.what();
}

void TLog::Log(TLogMessageType aMessageType, std::string_view aMessage) {
  // The lock is recursive because BeginUpdate and EndUpdate take it again, and DoWrite may log on
  // the same thread.
  std::lock_guard<std::recursive_mutex> lock(FLock);
  BeginUpdate();
  try {
    DoWrite(aMessageType, aMessage);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TLog::Log(TLogMessageType aMessageType, std::string_view aMessage, TLogArgs anArgs) {
  Log(aMessageType, Format(aMessage, anArgs));
}

void TLog::BeginUpdate() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Only the step from 0 to 1 opens a batch; nested brackets just count.
  if (FUpdateCount == 0) DoBeginUpdate();
  ++FUpdateCount;
}

void TLog::EndUpdate() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  if (FUpdateCount == 0)
    throw Exception("Ошибка использования журнала. Нарушена парность вызова функций BeginUpdate/EndUpdate");
  if (--FUpdateCount == 0) DoEndUpdate();
}

void TLog::BeginMeasurement(std::string_view aMessage, TMeasurementInfo& anInfo) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  if (!aMessage.empty()) LogTrace(aMessage);
  anInfo.StartTime = TickCount();
  anInfo.AvaliMemory = AvailVirtualMemory();
}

void TLog::EndMeasurement(std::string_view aMessage, const TMeasurementInfo& anInfo) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Available memory falls as memory is taken, so start minus now is what was used, and it is
  // negative when memory was freed. Example: 10485760 bytes at the start and 8388608 now give 2048
  // kB.
  int64_t usedKB = (anInfo.AvaliMemory - AvailVirtualMemory()) / 1024;
  // Unsigned subtraction stays right across one wrap of the 32-bit tick count, and integer
  // division drops fractions, so 1999 ms give 1.
  uint32_t seconds = (TickCount() - anInfo.StartTime) / 1000;
  // The caller's text is part of the format: "%%" writes one '%'.
  LogTrace(Format(std::string(aMessage) + ": used %d kB, time (%d)s", {usedKB, seconds}));
}

uint32_t TLog::TickCount() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // Cut to 32 bits, the count wraps about every 49.7 days.
  return static_cast<uint32_t>(ms.count());
}

int64_t TLog::AvailVirtualMemory() { return GetAvailVirtualMemory(); }

// Each call without a logger makes a new null logger, while EnsureNotNull(TLog*) hands out the
// shared one.
TRef<TLog> TLog::Ensure(TLog* aLog) { return aLog ? TRef<TLog>(aLog) : TRef<TLog>(MakeRef<TNullLog>()); }

TLog* TLog::EnsureNotNull(TLog* aLog) { return aLog ? aLog : GlobalNullLog(); }

TRef<ILogger> TLog::EnsureNotNull(ILogger* aLog) {
  return aLog ? TRef<ILogger>(aLog) : TRef<ILogger>(MakeRef<TNullLog>());
}

// ---- TLogGroup ----

TLogGroup::TLogGroup(std::initializer_list<ILogger*> aLogs) {
  for (ILogger* log : aLogs) TryAdd(log);
}

TLogGroup::TLogGroup(const std::vector<ILogger*>& aLogs) {
  for (ILogger* log : aLogs) TryAdd(log);
}

TRef<TLog> TLogGroup::CreateFromArray(const std::vector<TLog*>& aLogs) {
  // An empty array gets an empty group, which takes writes and discards them, whereas CreateFrom
  // returns a null logger.
  if (aLogs.size() == 1) return TRef<TLog>(aLogs[0]);
  std::vector<ILogger*> logs(aLogs.begin(), aLogs.end());
  return TRef<TLog>(MakeRef<TLogGroup>(logs));
}

TRef<ILogger> TLogGroup::CreateFrom(const std::vector<ILogger*>& aLogs) {
  if (aLogs.empty()) return TRef<ILogger>(MakeRef<TNullLog>());
  if (aLogs.size() == 1) return TRef<ILogger>(aLogs[0]);
  return TRef<ILogger>(MakeRef<TLogGroup>(aLogs));
}

bool TLogGroup::Contains(const ILogger* aLog) const {
  // Members are compared by identity, and the recursion into member groups finds loggers nested at
  // any depth.
  if (aLog == static_cast<const ILogger*>(this)) return true;
  for (const TRef<ILogger>& item : FItems) {
    if (item.Get() == aLog) return true;
    if (auto* group = dynamic_cast<const TLogGroup*>(item.Get()); group && group->Contains(aLog)) return true;
  }
  return false;
}

bool TLogGroup::TryAdd(ILogger* aLog) {
  if (!aLog) return false;
  // A group candidate is refused when it already reaches this group, which also covers the group
  // itself; any other logger is refused only when it is this group. Duplicates are accepted, and a
  // logger added twice gets each message twice.
  if (auto* group = dynamic_cast<const TLogGroup*>(aLog); group ? group->Contains(this) : aLog == this)
    return false;
  FItems.emplace_back(aLog);
  return true;
}

bool TLogGroup::TryRemove(ILogger* aLog) {
  // Removes only the first matching entry, and only among the direct members; a logger inside a
  // member group stays.
  auto it = std::find_if(FItems.begin(), FItems.end(), [aLog](const TRef<ILogger>& item) { return item.Get() == aLog; });
  if (it == FItems.end()) return false;
  FItems.erase(it);
  return true;
}

void TLogGroup::Clear() {
  for (const TRef<ILogger>& item : FItems) item->Clear();
}

void TLogGroup::Flush() {
  for (const TRef<ILogger>& item : FItems)
    if (auto* ex = dynamic_cast<ILoggerEx*>(item.Get())) ex->Flush();
}

void TLogGroup::DoBeginUpdate() {
  for (const TRef<ILogger>& item : FItems)
    if (auto* ex = dynamic_cast<ILoggerEx*>(item.Get())) ex->BeginUpdate();
}

void TLogGroup::DoEndUpdate() {
  for (const TRef<ILogger>& item : FItems)
    if (auto* ex = dynamic_cast<ILoggerEx*>(item.Get())) ex->EndUpdate();
}

void TLogGroup::DoWrite(TLogMessageType aMessageType, std::string_view aMessage) {
  // Members are written in insertion order, each through its own Log with its own lock and
  // bracket.
  for (const TRef<ILogger>& item : FItems) item->Log(aMessageType, aMessage);
}

void TLogGroup::ReleaseReferences() {
  // The group's references to its members are dropped before the base class releases its own.
  FItems.clear();
  TLog::ReleaseReferences();
}

// ---- module-wide ----

TNullLog* GlobalNullLog() {
  // Created on the first call and held by the static reference for the life of the process, so the
  // raw pointer handed out stays valid.
  static TRef<TNullLog> log = MakeRef<TNullLog>();
  return log.Get();
}

int64_t GetAvailVirtualMemory() {
  // Without a limit the user address space of a 64-bit process (47 bits) is what there is.
  int64_t total = int64_t(1) << 47;
  rlimit limit{};
  // A soft address-space limit, when one is set, narrows the total.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    total = std::min<int64_t>(total, static_cast<int64_t>(limit.rlim_cur));
  int64_t used = 0;
  // The first field of /proc/self/statm is the mapped size in pages. Example: 25000 pages of 4096
  // bytes are 102400000 bytes. When the file cannot be read, used stays 0 and the whole limit is
  // returned.
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    long long pages = 0;
    if (std::fscanf(f, "%lld", &pages) == 1) used = pages * sysconf(_SC_PAGESIZE);
    std::fclose(f);
  }
  // Kept at zero when more is mapped than the limit allows.
  return std::max<int64_t>(total - used, 0);
}
