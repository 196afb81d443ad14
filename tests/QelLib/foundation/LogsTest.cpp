/*
 * Tests the TLog bracket discipline, its formatting helpers, measurements, the null loggers and
 * TLogGroup, using loggers that record what reaches DoWrite. Every message runs inside a
 * BeginUpdate/EndUpdate bracket, its own when none is open and otherwise the caller's.
 * DoBeginUpdate and DoEndUpdate fire only for the outermost bracket. TLogGroup forwards each call
 * to its members in order and refuses members that would make it contain itself.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "Libraries/QelLib/foundation/Logs.h"

namespace {

struct TEntry {
  TLogMessageType Type;
  std::string Text;
  bool operator==(const TEntry&) const = default;
};

// Records what reaches it and counts its update hooks; the clock and memory are set by the test.
class TRecordingLog : public TLog {
public:
  std::vector<TEntry> Entries;
  int Begins = 0, Ends = 0, Flushes = 0, Clears = 0;
  // Makes DoWrite throw, to check that a failing write still closes its bracket.
  bool FailWrite = false;
  // Values returned by TickCount and AvailVirtualMemory, so measurements come out the same on
  // every run.
  uint32_t Tick = 0;
  int64_t Memory = 0;

  void Flush() override { ++Flushes; }
  void Clear() override { ++Clears; }

protected:
  void DoBeginUpdate() override { ++Begins; }
  void DoEndUpdate() override { ++Ends; }
  void DoWrite(TLogMessageType aType, std::string_view aMessage) override {
    if (FailWrite) throw Exception("disk full");
    Entries.push_back({aType, std::string(aMessage)});
  }
  uint32_t TickCount() override { return Tick; }
  int64_t AvailVirtualMemory() override { return Memory; }
};

const char* const kPairing = "Ошибка использования журнала. Нарушена парность вызова функций BeginUpdate/EndUpdate";

TEST(Log, EveryMessageIsOneBracket) {
  auto log = MakeRef<TRecordingLog>();
  log->LogInfo("one");
  // With no bracket open, a single message opens and closes its own.
  EXPECT_EQ(log->Begins, 1);
  EXPECT_EQ(log->Ends, 1);

  log->BeginUpdate();
  log->LogWarning("a %s %d", {"b", 7});
  log->LogTrace("c");
  log->LogError("d");
  // Inside the explicit bracket the three messages add no further DoBeginUpdate or DoEndUpdate
  // calls.
  EXPECT_EQ(log->Begins, 2);
  EXPECT_EQ(log->Ends, 1);
  log->EndUpdate();
  EXPECT_EQ(log->Ends, 2);
  EXPECT_EQ(log->Entries, (std::vector<TEntry>{{lmtInformation, "one"}, {lmtWarrning, "a b 7"}, {lmtTrace, "c"},
                                                {lmtError, "d"}}));

  try {
    // One EndUpdate too many raises with the pairing message, and the log stays usable afterwards.
    log->EndUpdate();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), kPairing);
  }
  log->Log(lmtDebug, "after");
  EXPECT_EQ(log->Begins, 3);
  EXPECT_EQ(log->Ends, 3);
}

TEST(Log, FailingWriteClosesItsBracket) {
  auto log = MakeRef<TRecordingLog>();
  log->FailWrite = true;
  EXPECT_THROW(log->LogInfo("x"), Exception);
  // DoEndUpdate still runs when DoWrite throws, and the nesting returns to zero, so a further
  // EndUpdate is unpaired.
  EXPECT_EQ(log->Ends, 1);
  EXPECT_THROW(log->EndUpdate(), Exception); // nothing left open
  log->FailWrite = false;
  log->LogInfo("y");
  EXPECT_EQ(log->Entries.size(), 1u);
}

TEST(Log, ExceptionForms) {
  auto log = MakeRef<TRecordingLog>();
  Exception e("broken");
  log->Write(e);
  log->LogError(e);
  // WriteError puts the exception's message in place of %s; a std::exception contributes its
  // what() text.
  log->WriteError("Import failed: %s", e);
  log->WriteError("%s", std::runtime_error("std"));
  ASSERT_EQ(log->Entries.size(), 4u);
  EXPECT_EQ(log->Entries[3], (TEntry{lmtError, "std"}));
  EXPECT_EQ(log->Entries[0], (TEntry{lmtError, "broken"}));
  EXPECT_EQ(log->Entries[1], (TEntry{lmtError, "broken"}));
  EXPECT_EQ(log->Entries[2], (TEntry{lmtError, "Import failed: broken"}));
}

TEST(Log, Measurements) {
  auto log = MakeRef<TRecordingLog>();
  TMeasurementInfo info;
  log->Memory = 100 * 1048576;
  log->Tick = 1000;
  // Empty text writes nothing; the call only stores the current tick in StartTime.
  log->BeginMeasurement("", info);
  EXPECT_TRUE(log->Entries.empty());
  EXPECT_EQ(info.StartTime, 1000u);
  log->Memory -= 2097152;
  log->Tick += 3500;
  // Memory fell by 2097152 bytes, reported as 2048 kB; 3500 ticks appear as 3 seconds, so the
  // division truncates.
  log->EndMeasurement("Load", info);

  log->Tick = 0xFFFFFF00u;
  // The start text is written as it is, "%" included, while the end text goes through formatting,
  // so "50%%" prints "50%".
  log->BeginMeasurement("Start 100%", info);
  // Elapsed ticks are taken modulo 2^32: 0xD00 - 0xFFFFFF00 = 0xE00 = 3584, shown as 3 seconds.
  // Memory is unchanged, hence 0 kB.
  log->Tick = 0x00000D00u; // the tick count wrapped
  log->EndMeasurement("Done 50%%", info);
  // The text is a format: a directive of its own takes the first number and leaves the last one none.
  EXPECT_THROW(log->EndMeasurement("Done %d files", info), EConvertError);
  EXPECT_EQ(log->Entries, (std::vector<TEntry>{{lmtTrace, "Load: used 2048 kB, time (3)s"},
                                                {lmtTrace, "Start 100%"},
                                                {lmtTrace, "Done 50%: used 0 kB, time (3)s"}}));
  EXPECT_GT(GetAvailVirtualMemory(), 0);
}

TEST(Log, EnsureAndNullLoggers) {
  // A null TLog pointer maps to one shared global null log, the same on every call.
  EXPECT_EQ(TLog::EnsureNotNull(static_cast<TLog*>(nullptr)), GlobalNullLog());
  EXPECT_EQ(TLog::EnsureNotNull(static_cast<TLog*>(nullptr)), TLog::EnsureNotNull(static_cast<TLog*>(nullptr)));
  // Ensure, by contrast, makes a new TNullLog on each call.
  TRef<TLog> a = TLog::Ensure(nullptr), b = TLog::Ensure(nullptr);
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_NE(dynamic_cast<TNullLog*>(a.Get()), nullptr);
  TRef<ILogger> n = TLog::EnsureNotNull(static_cast<ILogger*>(nullptr));
  EXPECT_NE(n.Get(), nullptr);
  // The substitute for a null ILogger accepts calls and discards them.
  n->LogError("ignored %d", {1});

  auto log = MakeRef<TRecordingLog>();
  EXPECT_EQ(TLog::Ensure(log.Get()).Get(), log.Get());
  EXPECT_EQ(TLog::EnsureNotNull(static_cast<ILogger*>(log.Get())).Get(), static_cast<ILogger*>(log.Get()));
}

TEST(LogGroup, ForwardsInOrderAndBracketsMembersOnce) {
  auto a = MakeRef<TRecordingLog>(), b = MakeRef<TRecordingLog>();
  // The null entry is skipped, so the group holds two members.
  auto group = MakeRef<TLogGroup>(std::initializer_list<ILogger*>{a.Get(), nullptr, b.Get()});
  EXPECT_EQ(group->Count(), 2);
  // The group's bracket brackets each member once, however many messages pass through.
  group->BeginUpdate();
  for (const char* m : {"1", "2", "3"}) group->LogInfo(m);
  group->EndUpdate();
  for (TRecordingLog* log : {a.Get(), b.Get()}) {
    EXPECT_EQ(log->Entries.size(), 3u);
    EXPECT_EQ(log->Begins, 1);
    EXPECT_EQ(log->Ends, 1);
  }
  group->Flush();
  group->Clear();
  EXPECT_EQ(a->Flushes, 1);
  EXPECT_EQ(b->Clears, 1);

  EXPECT_TRUE(group->TryRemove(a.Get()));
  EXPECT_FALSE(group->TryRemove(a.Get()));
  EXPECT_FALSE(group->TryAdd(nullptr));
  group->LogInfo("4");
  EXPECT_EQ(a->Entries.size(), 3u);
  EXPECT_EQ(b->Entries.size(), 4u);
}

TEST(LogGroup, RefusesToContainItself) {
  auto a = MakeRef<TLogGroup>(), b = MakeRef<TLogGroup>();
  auto sink = MakeRef<TRecordingLog>();
  EXPECT_FALSE(a->TryAdd(a.Get()));
  EXPECT_TRUE(a->TryAdd(b.Get()));
  // Adding a to b would close the cycle a, b, a, so it is refused.
  EXPECT_FALSE(b->TryAdd(a.Get())); // a cycle through another group
  EXPECT_TRUE(b->TryAdd(sink.Get()));
  EXPECT_TRUE(a->TryAdd(sink.Get())); // the same logger twice is no cycle
  a->LogInfo("once");
  // The sink is reached directly from a and again through b, so it receives the message twice.
  EXPECT_EQ(sink->Entries.size(), 2u);
  EXPECT_TRUE(a->Contains(sink.Get()));
  EXPECT_FALSE(b->Contains(a.Get()));
}

TEST(LogGroup, Factories) {
  auto a = MakeRef<TRecordingLog>(), b = MakeRef<TRecordingLog>();
  // A single logger is returned itself rather than wrapped, and an empty list gives an empty
  // group.
  EXPECT_EQ(TLogGroup::CreateFromArray({a.Get()}).Get(), a.Get());
  TRef<TLog> none = TLogGroup::CreateFromArray({});
  ASSERT_NE(dynamic_cast<TLogGroup*>(none.Get()), nullptr);
  EXPECT_EQ(dynamic_cast<TLogGroup*>(none.Get())->Count(), 0);
  TRef<TLog> two = TLogGroup::CreateFromArray({a.Get(), b.Get()});
  EXPECT_EQ(dynamic_cast<TLogGroup*>(two.Get())->Count(), 2);

  // CreateFrom differs for an empty list: it gives a TNullLog.
  EXPECT_NE(dynamic_cast<TNullLog*>(TLogGroup::CreateFrom({}).Get()), nullptr);
  EXPECT_EQ(TLogGroup::CreateFrom({b.Get()}).Get(), static_cast<ILogger*>(b.Get()));
  TRef<ILogger> group = TLogGroup::CreateFrom({a.Get(), b.Get()});
  group->LogWarning("w");
  EXPECT_EQ(a->Entries.size(), 1u);
  EXPECT_EQ(b->Entries.size(), 1u);
}

// A logger that logs into itself from DoWrite, and counts writers running at the same time.
class TReentrantLog : public TLog {
public:
  std::vector<std::string> Lines;
  std::atomic<int> Inside{0};
  int MaxInside = 0;

protected:
  void DoWrite(TLogMessageType aType, std::string_view aMessage) override {
    int now = ++Inside;
    MaxInside = std::max(MaxInside, now);
    Lines.emplace_back(aMessage);
    // An information message logs a debug echo from inside DoWrite, which needs the log's lock to
    // be reentrant on the same thread.
    if (aType == lmtInformation) Log(lmtDebug, std::string(aMessage) + " (echo)");
    --Inside;
  }
};

TEST(Log, LockIsReentrantAndSerialisesThreads) {
  auto log = MakeRef<TReentrantLog>();
  log->LogInfo("x");
  EXPECT_EQ(log->Lines, (std::vector<std::string>{"x", "x (echo)"}));

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&log] {
      for (int i = 0; i < 200; ++i) log->Log(lmtDebug, "m");
    });
  for (auto& t : threads) t.join();
  // 4 threads of 200 debug messages, plus "x" and its echo, give 802 lines; Inside reaching only 2
  // shows that only the echo nests and no two threads write at once.
  EXPECT_EQ(log->Lines.size(), 802u);
  EXPECT_EQ(log->MaxInside, 2); // only the echo nests, no two threads overlap
}

} // namespace
