/*
 * Tests TList's notifications, index checks and item replacement, and TStringList's
 * case-insensitive search, object slots, change events and update nesting. TRecordingList and
 * TFailingList override Notify to log or to throw, so each test sees which items every operation
 * announces as added, extracted or deleted, and in what order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Lists.h"

namespace {

// Records every notification as "<action><item>" with items being small integers cast to pointers.
class TRecordingList : public TList {
public:
  // Each entry is an action sign followed by the item's integer value, for example "-2" when item
  // 2 is deleted.
  std::vector<std::string> FLog;

protected:
  void Notify(void* anItem, TListNotification anAction) override {
    // The array is indexed by the notification value, so its order must follow TListNotification:
    // added, extracted, deleted.
    static const char* const kActions[] = {"+", "x", "-"};
    FLog.push_back(kActions[anAction] + std::to_string(reinterpret_cast<uintptr_t>(anItem)));
  }
};

void* P(uintptr_t aValue) {
  return reinterpret_cast<void*>(aValue);
}

// Nil items are never announced: adding nullptr logs nothing, and putting nullptr logs only the
// removal. Clear and SetCount announce deletions from the last item backwards, Move and Exchange
// announce nothing, and putting an item over itself logs nothing.
TEST(List, NotificationsOfEveryOperation) {
  using Log = std::vector<std::string>;
  struct TCase {
    const char* Name;
    void (*Run)(TList&);
    Log Expected;
  };
  // Each case starts from the items 1, 2, 3 with the log emptied.
  const TCase cases[] = {
      {"add", [](TList& l) { l.Add(P(4)); }, {"+4"}},
      {"add nil", [](TList& l) { l.Add(nullptr); }, {}},
      {"insert", [](TList& l) { l.Insert(0, P(4)); }, {"+4"}},
      {"insert at the end", [](TList& l) { l.Insert(3, P(4)); }, {"+4"}},
      {"delete", [](TList& l) { l.Delete(1); }, {"-2"}},
      {"remove", [](TList& l) { EXPECT_EQ(l.Remove(P(3)), 2); }, {"-3"}},
      {"remove absent", [](TList& l) { EXPECT_EQ(l.Remove(P(9)), -1); }, {}},
      {"extract", [](TList& l) { EXPECT_EQ(l.Extract(P(2)), P(2)); }, {"x2"}},
      {"put", [](TList& l) { l.SetItems(0, P(5)); }, {"-1", "+5"}},
      {"put same", [](TList& l) { l.SetItems(0, P(1)); }, {}},
      {"put nil", [](TList& l) { l.SetItems(0, nullptr); }, {"-1"}},
      {"clear", [](TList& l) { l.Clear(); }, {"-3", "-2", "-1"}},
      {"shrink", [](TList& l) { l.SetCount(1); }, {"-3", "-2"}},
      {"move", [](TList& l) { l.Move(0, 2); }, {}},
      {"exchange", [](TList& l) { l.Exchange(0, 2); }, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordingList list;
    for (uintptr_t i = 1; i <= 3; ++i)
      list.Add(P(i));
    list.FLog.clear();
    c.Run(list);
    EXPECT_EQ(list.FLog, c.Expected);
  }
}

// Move(0,3) turns 1,2,3,4 into 2,3,4,1, and Exchange(0,1) then gives 3,2,4,1; raising the count to
// 6 pads the list with nil items.
TEST(List, MoveExchangeAndIndexErrors) {
  TList list;
  for (uintptr_t i = 1; i <= 4; ++i)
    list.Add(P(i));
  list.Move(0, 3);
  list.Exchange(0, 1);
  EXPECT_EQ(std::vector<void*>(list.begin(), list.end()), (std::vector<void*>{P(3), P(2), P(4), P(1)}));
  list.SetCount(6);
  EXPECT_EQ(list.Last(), nullptr);

  struct TBad {
    void (*Run)(TList&);
    const char* Message;
  };
  // With six items, index 6 fails for reading, deleting and exchanging, while Insert accepts 6 and
  // fails only at 7; a capacity below the count fails too, and no failure changes the count.
  const TBad bad[] = {
      {[](TList& l) { l.Items(6); }, "List index out of bounds (6)"},
      {[](TList& l) { l.Items(-1); }, "List index out of bounds (-1)"},
      {[](TList& l) { l.Insert(7, nullptr); }, "List index out of bounds (7)"},
      {[](TList& l) { l.Delete(6); }, "List index out of bounds (6)"},
      {[](TList& l) { l.Exchange(0, 6); }, "List index out of bounds (6)"},
      {[](TList& l) { l.SetCount(-1); }, "List count out of bounds (-1)"},
      {[](TList& l) { l.SetCapacity(2); }, "List capacity out of bounds (2)"},
  };
  for (const TBad& b : bad) {
    try {
      b.Run(list);
      ADD_FAILURE() << b.Message;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), b.Message);
    }
  }
  EXPECT_EQ(list.Count(), 6);
}

// A list whose removal notification fails once for one item.
class TFailingList : public TList {
public:
  void* FFailOn = nullptr;
  std::vector<void*> FAdded;

protected:
  void Notify(void* anItem, TListNotification anAction) override {
    if (anAction == lnAdded) FAdded.push_back(anItem);
    if (anAction == lnDeleted && anItem == FFailOn) {
      FFailOn = nullptr;
      throw Exception("cannot remove");
    }
  }
};

// Removing the old item throws, yet the new one is already stored and was announced as added.
TEST(List, ReplacingAnnouncesTheNewItemEvenWhenRemovingTheOldFails) {
  TFailingList list;
  list.Add(P(1));
  list.FFailOn = P(1);
  EXPECT_THROW(list.SetItems(0, P(2)), Exception);
  EXPECT_EQ(list.Items(0), P(2));
  EXPECT_EQ(list.FAdded, (std::vector<void*>{P(1), P(2)}));
}

// Without case sensitivity the Cyrillic capitals match as well, so the comparison is not limited
// to ASCII.
TEST(StringList, IndexOfIgnoresCaseUnlessCaseSensitive) {
  TStringList list;
  list.Add("Площадь");
  list.Add("Area");
  EXPECT_EQ(list.IndexOf("ПЛОЩАДЬ"), 0);
  EXPECT_EQ(list.IndexOf("area"), 1);
  EXPECT_EQ(list.IndexOf("none"), -1);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("area"), -1);
  EXPECT_EQ(list.IndexOf("Area"), 1);
}

// AddObject and Insert each raise changing and then change, four entries in all. Inside nested
// BeginUpdate calls the first change raises changing once, and change waits for the outermost
// EndUpdate.
TEST(StringList, ObjectsChangeEventsAndUpdateBrackets) {
  TStringList list;
  std::vector<std::string> log;
  list.SetOnChanging([&](TObject*) { log.push_back("changing"); });
  list.SetOnChange([&](TObject*) { log.push_back("change"); });
  TObject marker;
  EXPECT_EQ(list.AddObject("b", &marker), 0);
  list.Insert(0, "a");
  EXPECT_EQ(log.size(), 4u);
  log.clear();
  list.BeginUpdate();
  list.BeginUpdate();
  list.SetStrings(0, "z");
  list.Delete(1);
  list.EndUpdate();
  EXPECT_EQ(log, (std::vector<std::string>{"changing"}));
  list.EndUpdate();
  EXPECT_EQ(log, (std::vector<std::string>{"changing", "change"}));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Strings(0), "z");
  // Deleting item 1 removed the marker with it, so it is no longer found.
  EXPECT_EQ(list.IndexOfObject(&marker), -1);
  list.PutObject(0, &marker);
  EXPECT_EQ(list.Objects(0), &marker);
  EXPECT_EQ(list.IndexOfObject(&marker), 0);
  EXPECT_THROW(list.Strings(1), EListError);
  // With one item, position 2 is past the end; 1, the end itself, is used below.
  EXPECT_THROW(list.InsertObject(2, "x", nullptr), EListError);
  EXPECT_THROW(list.EndUpdate(), EAssertionFailed);

  // The end is a valid insertion point; clearing an empty list changes nothing and says nothing.
  log.clear();
  list.InsertObject(1, "end", &marker);
  EXPECT_EQ(list.Strings(1), "end");
  EXPECT_EQ(list.Objects(1), &marker);
  EXPECT_EQ(log, (std::vector<std::string>{"changing", "change"}));
  list.Clear();
  log.clear();
  // Clearing the list again, now that it is empty, raises no events.
  list.Clear();
  EXPECT_TRUE(log.empty());
}

TEST(Persistent, AssignWithoutSupportRaises) {
  TStringList a, b;
  try {
    a.Assign(&b);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TStringList to a TStringList");
  }
  EXPECT_THROW(a.Assign(nullptr), EConvertError);
}

} // namespace
