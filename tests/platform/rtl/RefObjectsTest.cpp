/*
 * Tests the reference counting of TRefObject and the holders and lists built on it, using probes
 * that count their destruction and their ReleaseReferences calls in integers owned by the test.
 * RefHold, RefRelease, RefFree and RefAssign act on raw pointer variables, and TRef and MakeRef
 * share the same count. TRefObjectList, its generic form and TRefStringList take one reference per
 * stored item. The checks fix the count after each step, when ReleaseReferences runs relative to
 * destruction, what is left when it raises, and the order in which lists destroy their items.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/RefObjects.h"

namespace {

// Counted object that bumps *FDestroyed in its destructor and *FReleased in each
// ReleaseReferences. With FFailRelease set, ReleaseReferences counts the call, clears the flag and
// raises, so only the one call fails.
class TProbe : public TRefObject {
public:
  // aReleased may be null, so ReleaseReferences counts nothing. aDestroyed must point to a live
  // counter, because the destructor dereferences it without a check.
  explicit TProbe(int* aDestroyed, int* aReleased = nullptr) : FDestroyed(aDestroyed), FReleased(aReleased) {}
  ~TProbe() override { ++*FDestroyed; }
  void ReleaseReferences() override {
    if (FReleased) ++*FReleased;
    if (FFailRelease) {
      FFailRelease = false;
      throw Exception("release failed");
    }
  }
  bool FFailRelease = false; // the next ReleaseReferences raises

private:
  int* FDestroyed;
  int* FReleased;
};

// Counts destruction and ReleaseReferences of a set of probes and names them for ordering checks.
struct TProbes {
  int Destroyed = 0;
  int Released = 0;
  // Every probe made here shares the two counters, so a test reads the totals for all its probes
  // at once.
  TProbe* New() { return new TProbe(&Destroyed, &Released); }
};

TEST(RefObjects, HoldReleaseDestroys) {
  int destroyed = 0;
  auto* p = new TProbe(&destroyed);
  // A newly built object has a count of 0 until something holds it.
  EXPECT_EQ(p->RefCount(), 0);
  TProbe* ref = nullptr;
  RefHold(ref, p);
  EXPECT_EQ(p->RefCount(), 1);
  // The count drops from 1 to 0, which destroys the object and sets the variable to null.
  RefRelease(ref);
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(destroyed, 1);
}

TEST(RefObjects, ReleaseWithoutHoldIsAnAssertion) {
  int destroyed = 0;
  auto* p = new TProbe(&destroyed);
  try {
    // Release at count 0 raises an assertion that names the class, and leaves the object alive.
    p->Release();
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(e.Message().find("Объект не инициализирован, имя класса \"TProbe\""), std::string::npos);
  }
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(p->RefCount(), 0);
  // An object that was never held is disposed through FreeNonReferenced, not Release.
  TRefObject::FreeNonReferenced(p);
  EXPECT_EQ(destroyed, 1);
}

TEST(RefObjects, RefFreeRunsReleaseReferencesFirst) {
  int destroyed = 0, released = 0;
  TProbe* ref = nullptr;
  RefHold(ref, new TProbe(&destroyed, &released));
  // ReleaseReferences runs once, then the reference is dropped; the count goes from 1 to 0, so
  // released and destroyed both reach 1.
  RefFree(ref);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(ref, nullptr);
}

TEST(RefObjects, RefFreeKeepsTheOwnersReferenceWhenReleaseReferencesRaises) {
  int destroyed = 0, released = 0;
  TProbe* ref = nullptr;
  RefHold(ref, new TProbe(&destroyed, &released));
  TProbe* keep = ref;
  keep->FFailRelease = true;
  // ReleaseReferences raises here, and RefFree lets the exception through after clearing the
  // variable.
  EXPECT_THROW(RefFree(ref), Exception);
  EXPECT_EQ(ref, nullptr);        // the variable is cleared in every case
  EXPECT_EQ(keep->RefCount(), 1); // temporary reference given back, the owner's one kept
  EXPECT_EQ(destroyed, 0);
  // The owner's remaining reference is dropped by hand, which takes the count from 1 to 0.
  keep->Release();
  EXPECT_EQ(destroyed, 1);
}

TEST(RefObjects, OperationsOnTObjectPointersFindTheCounting) {
  TProbes probes;
  TObject* counted = nullptr;
  // RefHold through a TObject* variable still finds and increments the TRefObject count.
  RefHold(counted, probes.New());
  EXPECT_EQ(static_cast<TProbe*>(counted)->RefCount(), 1);
  RefFree(counted); // a TRefObject behind a TObject*: ReleaseReferences, then the release
  EXPECT_EQ(probes.Released, 1);
  EXPECT_EQ(probes.Destroyed, 1);

  // TPlain derives from TObject alone and has no count. RefRelease on it only clears the variable,
  // and RefFree deletes it.
  struct TPlain : TObject {
    explicit TPlain(bool* aDeleted) : FDeleted(aDeleted) {}
    ~TPlain() override { *FDeleted = true; }
    bool* FDeleted;
  };
  bool deleted = false;
  TObject* plain = new TPlain(&deleted);
  TObject* forgotten = plain;
  RefRelease(forgotten); // only forgotten
  EXPECT_EQ(forgotten, nullptr);
  EXPECT_FALSE(deleted);
  RefFree(plain); // a plain object is deleted
  EXPECT_TRUE(deleted);
}

TEST(RefObjects, AssignKeepsCountsRightAndChecksTheOldObject) {
  TProbes probes;
  TProbe* a = probes.New();
  TProbe* b = probes.New();
  TProbe* ref = nullptr;
  RefAssign(ref, a);
  RefAssign(ref, a); // same object: no change
  EXPECT_EQ(a->RefCount(), 1);
  // Moving from a to b takes b from 0 to 1 and drops a from 1 to 0, destroying a, so Destroyed is
  // 1.
  RefAssign(ref, b);
  EXPECT_EQ(probes.Destroyed, 1);
  EXPECT_EQ(b->RefCount(), 1);

  // Over an object that is no longer alive: the new reference is taken before the old object is
  // checked, so the assertion leaves it on the new object and the variable unchanged.
  TProbe* dead = probes.New();
  TProbe* stale = dead;
  TProbe* fresh = probes.New();
  EXPECT_THROW(RefAssign(stale, fresh), EAssertionFailed);
  EXPECT_EQ(stale, dead);
  EXPECT_EQ(dead->RefCount(), 0);
  EXPECT_EQ(fresh->RefCount(), 1);
  // dead was never held, so FreeNonReferenced disposes it.
  TRefObject::FreeNonReferenced(dead);
  RefRelease(fresh);
  RefRelease(ref);
  // The four destroyed are a earlier, then dead, fresh and b, which ref still held.
  EXPECT_EQ(probes.Destroyed, 4);
}

TEST(RefObjects, SmartHolderSharesAndAssigns) {
  int destroyed = 0;
  TRef<TProbe> a = MakeRef<TProbe>(&destroyed);
  // Copying a TRef adds a reference, giving a count of 2.
  TRef<TProbe> b = a;
  EXPECT_EQ(a->RefCount(), 2);
  b = a; // same object: no change
  EXPECT_EQ(a->RefCount(), 2);
  // Reset drops a's reference from 2 to 1, and b keeps the object alive.
  a.Reset();
  EXPECT_EQ(destroyed, 0);
  b = nullptr;
  EXPECT_EQ(destroyed, 1);
}

TEST(RefObjects, DirectFreeIsRefused) {
  int destroyed = 0;
  TRef<TProbe> a = MakeRef<TProbe>(&destroyed);
  // Free on an object that a holder keeps at count 1 raises instead of deleting it, and the holder
  // still owns the object.
  EXPECT_THROW(a->Free(), Exception);
  EXPECT_EQ(destroyed, 0);
}

// Takes and drops a reference to itself while it is being built.
class TSelfReferencing : public TProbe {
public:
  // The TRef taken here reads a count of 2, one more than the count of 1 after MakeRef returns.
  // Dropping it at the end of the constructor therefore never reaches zero.
  explicit TSelfReferencing(int* aDestroyed) : TProbe(aDestroyed) {
    TRef<TSelfReferencing> self(this);
    FCountInside = self->RefCount();
  }
  int FCountInside = 0;
};

TEST(RefObjects, ConstructorReferencesDoNotDestroyTheObject) {
  int destroyed = 0;
  TRef<TSelfReferencing> obj = MakeRef<TSelfReferencing>(&destroyed);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(obj->FCountInside, 2);
  EXPECT_EQ(obj->RefCount(), 1);
  // Objects made inside the constructor of another are counted on their own.
  struct TOuter : TProbe {
    // The inner object is made by MakeRef while TOuter is being built, yet each ends with a count
    // of 1, held by its own TRef.
    explicit TOuter(int* aDestroyed) : TProbe(aDestroyed), FInner(MakeRef<TSelfReferencing>(aDestroyed)) {}
    TRef<TSelfReferencing> FInner;
  };
  TRef<TOuter> outer = MakeRef<TOuter>(&destroyed);
  EXPECT_EQ(outer->RefCount(), 1);
  EXPECT_EQ(outer->FInner->RefCount(), 1);
  // Dropping outer destroys it, and its FInner member goes with it; both share the counter, so
  // destroyed reaches 2.
  outer = nullptr;
  EXPECT_EQ(destroyed, 2);
}

TEST(RefObjects, AFailingConstructorLeavesNothingBehind) {
  struct TFailing : TRefObject {
    TFailing() { throw Exception("no"); }
  };
  // The constructor throws inside MakeRef. The next MakeRef must still give a count of 1, which
  // shows the in-construction state was undone.
  EXPECT_THROW(MakeRef<TFailing>(), Exception);
  int destroyed = 0;
  EXPECT_EQ(MakeRef<TProbe>(&destroyed)->RefCount(), 1); // construction tracking is back to normal
}

TEST(RefObjects, DebugInfo) {
  int destroyed = 0;
  TRef<TProbe> a = MakeRef<TProbe>(&destroyed);
  TRef<TProbe> b = a;
  std::vector<std::string> lines;
  // diNames and then diValues append to the same vector, giving the field name followed by its
  // value.
  a->GetDebugInfo(diNames, lines);
  a->GetDebugInfo(diValues, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"RefCount", "2"}));
}

// An interface implemented by a counted object: interface holders and lists share one count.
class IProbeInterface : public virtual IInterface {
public:
  virtual int Value() = 0;
};

// Derives from TProbe and from the interface, so a TRef<IProbeInterface> and a TRefObjectList both
// add to the one TRefObject count.
class TInterfaced : public TProbe, public IProbeInterface {
public:
  using TProbe::TProbe;
  int Value() override { return 7; }
};

TEST(RefObjects, ObjectHeldByListAndInterfaceOutlivesTheList) {
  int destroyed = 0;
  auto* obj = new TInterfaced(&destroyed);
  TRef<IProbeInterface> intf(obj);
  {
    TRefObjectList list(true);
    list.Add(obj);
    EXPECT_EQ(obj->RefCount(), 2);
    // Delete on the owning list drops its reference from 2 to 1, and intf keeps the object alive
    // and callable.
    list.Delete(0);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(intf->Value(), 7);
  }
  intf = nullptr;
  EXPECT_EQ(destroyed, 1);
}

// TRefObjectList

TEST(RefObjectList, OwningListDisposesNonOwningOnlyReleases) {
  // Lists of both kinds take and drop one reference per item. Only the owning list calls
  // ReleaseReferences on the items it removes, as Released shows.
  for (bool owning : {true, false}) {
    SCOPED_TRACE(owning);
    TProbes probes;
    TProbe* kept = probes.New();
    TRef<TProbe> holder(kept);
    TRefObjectList list(owning);
    list.Add(kept);
    list.Add(probes.New());
    EXPECT_EQ(kept->RefCount(), 2);
    list.Delete(0);
    EXPECT_EQ(kept->RefCount(), 1);
    EXPECT_EQ(probes.Released, owning ? 1 : 0);
    // The list held the only reference to the second probe, so Remove destroys it; kept survives
    // through holder.
    list.Remove(list.Items(0));
    EXPECT_EQ(probes.Destroyed, 1);
    EXPECT_EQ(probes.Released, owning ? 2 : 0);
    EXPECT_TRUE(list.IsEmpty());
  }
}

TEST(RefObjectList, ExtractHandsTheReferenceToTheCaller) {
  TProbes probes;
  int changes = 0;
  TRefObjectList list([&](TObject*) { ++changes; }, true);
  TProbe* item = probes.New();
  list.Add(item);
  // Extract takes the item out without dropping its reference: the caller gets count 1 and
  // ReleaseReferences is not called. The change event fired once for Add and once for Extract.
  TObject* taken = list.Extract(item);
  EXPECT_EQ(taken, item);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(item->RefCount(), 1);
  EXPECT_EQ(probes.Released, 0);
  // Extracting an item that is no longer in the list returns null.
  EXPECT_EQ(list.Extract(item), nullptr);
  RefRelease(taken);
  EXPECT_EQ(probes.Destroyed, 1);
}

TEST(RefObjectList, ChangeEventFollowsEveryNotificationAndClearRunsBackwards) {
  TProbes probes;
  std::vector<std::string> log;
  TRefObjectList* listPtr = nullptr;
  // The handler reads Count from the sender, so the log holds the size after each change: 1, 2, 3
  // for the adds, then 2, 1, 0 as Clear removes the items one at a time.
  TRefObjectList list(
      [&](TObject* aSender) {
        EXPECT_EQ(aSender, listPtr);
        log.push_back("changed " + std::to_string(listPtr->Count()));
      },
      false);
  listPtr = &list;
  TProbe* items[3] = {probes.New(), probes.New(), probes.New()};
  for (TProbe* p : items)
    list.Add(p);
  list.Clear();
  EXPECT_EQ(log, (std::vector<std::string>{"changed 1", "changed 2", "changed 3", "changed 2", "changed 1",
                                           "changed 0"}));
  // Even the non-owning list held the only references, so Clear destroys all three.
  EXPECT_EQ(probes.Destroyed, 3);
}

TEST(RefObjectList, DeletionOrderOfClearAndDestruction) {
  std::vector<int> order;
  struct TTagged : TRefObject {
    TTagged(std::vector<int>* anOrder, int aTag) : FOrder(anOrder), FTag(aTag) {}
    ~TTagged() override { FOrder->push_back(FTag); }
    std::vector<int>* FOrder;
    int FTag;
  };
  {
    TRefObjectList list(true);
    for (int i = 0; i < 3; ++i)
      list.Add(new TTagged(&order, i));
  }
  // Destroying the list destroys its items from last to first, giving tags 2, 1, 0.
  EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

TEST(RefObjectList, SetItemsReplacesAndIgnoresTheSameItem) {
  TProbes probes;
  int changes = 0;
  TRefObjectList list([&](TObject*) { ++changes; }, true);
  TProbe* a = probes.New();
  TProbe* b = probes.New();
  list.Add(a);
  // Putting the object already in the slot back there neither fires the event nor changes the
  // count.
  list.SetItems(0, a);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(a->RefCount(), 1);
  // Replacing a with b fires the event twice, taking changes from 1 to 3, and destroys a because
  // its only reference is gone.
  list.SetItems(0, b);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(probes.Destroyed, 1);
  EXPECT_EQ(b->RefCount(), 1);
  // Null can be stored: b is destroyed and the slot remains, so Count is still 1.
  list.SetItems(0, nullptr);
  EXPECT_EQ(probes.Destroyed, 2);
  EXPECT_EQ(list.Count(), 1);
}

TEST(RefObjectList, FreeItemsRunsReleaseReferencesEvenWhenNotOwning) {
  for (bool owning : {true, false}) {
    SCOPED_TRACE(owning);
    TProbes probes;
    TRefObjectList list(owning);
    for (int i = 0; i < 3; ++i)
      list.Add(probes.New());
    // A null slot is accepted, and FreeItems still empties the list.
    list.Add(nullptr);
    list.FreeItems();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(probes.Destroyed, 3);
    // At least one ReleaseReferences per probe, whichever kind the list is.
    EXPECT_GE(probes.Released, 3);
  }
}

TEST(RefObjectList, FreeItemsGivesTheTemporaryReferenceBackWhenDisposalRaises) {
  TProbes probes;
  TRefObjectList list(true);
  TProbe* failing = probes.New();
  list.Add(failing);
  failing->FFailRelease = true;
  // ReleaseReferences raises during FreeItems. Afterwards the slot holds null, and the object
  // keeps one reference.
  EXPECT_THROW(list.FreeItems(), Exception);
  // The owning list's disposal failed, so its reference stays with the object; the temporary one is gone.
  EXPECT_EQ(failing->RefCount(), 1);
  EXPECT_EQ(list.Items(0), nullptr);
  EXPECT_EQ(probes.Released, 2);
  // The remaining reference is dropped by hand, destroying the probe.
  failing->Release();
  EXPECT_EQ(probes.Destroyed, 1);
}

TEST(RefObjectList, AddRangeExistsAndIndexErrors) {
  TProbes probes;
  TRefObjectList source(false);
  source.Add(probes.New());
  source.Add(probes.New());
  TRefObjectList target(true);
  // AddRange of null, or of the target itself while it is empty, adds nothing.
  target.AddRange(nullptr);
  target.AddRange(&target);
  EXPECT_TRUE(target.IsEmpty());
  target.AddRange(&source);
  // Appending the target to itself once it holds the two source items doubles it to 4. Source item
  // 0 is then held three times: by source and by target slots 0 and 2.
  target.AddRange(&target);
  EXPECT_EQ(target.Count(), 4);
  EXPECT_EQ(target.Items(2), source.Items(0));
  EXPECT_TRUE(target.Exists(source.Items(1)));
  EXPECT_EQ(static_cast<TProbe*>(source.Items(0))->RefCount(), 3);
  try {
    // Index 4 equals Count, so it is out of range and raises EListError with the index in the
    // message.
    target.Items(4);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (4)");
  }
}

// Generics::TRefObjectList

TEST(GenericRefObjectList, OwningRulesAndExtraction) {
  for (bool owning : {true, false}) {
    SCOPED_TRACE(owning);
    TProbes probes;
    {
      Generics::TRefObjectList<TProbe> list(owning);
      TProbe* a = probes.New();
      list.Add(a);
      list.Add(probes.New());
      // Putting a back in its own slot leaves its count at 1.
      list.SetItems(0, a);
      EXPECT_EQ(a->RefCount(), 1);
      // Delete(1) destroys the second probe; ReleaseReferences runs only when the list owns it.
      list.Delete(1);
      EXPECT_EQ(probes.Released, owning ? 1 : 0);
      EXPECT_EQ(probes.Destroyed, 1);
      // Extract hands the list's reference to the caller, so the count stays 1.
      TProbe* taken = list.Extract(a);
      EXPECT_EQ(a->RefCount(), 1);
      // Insert takes a reference of its own, making 2. The caller's reference is then dropped,
      // leaving the list as the only holder.
      list.Insert(0, taken);
      RefRelease(taken);
      list.Add(probes.New());
    }
    // Leaving the scope destroys the list, which drops a and the third probe: 3 destroyed in all.
    EXPECT_EQ(probes.Destroyed, 3);
  }
}

TEST(GenericRefObjectList, ComparerOrdersSortAndSearch) {
  struct TValue : TRefObject {
    explicit TValue(int aValue) : FValue(aValue) {}
    int FValue;
  };
  // The comparer returns the difference of the values: negative, zero or positive.
  Generics::TRefObjectList<TValue> list([](TValue* a, TValue* b) { return a->FValue - b->FValue; }, true);
  for (int v : {5, 1, 3})
    list.Add(new TValue(v));
  list.Sort();
  std::vector<int> values;
  for (TValue* v : list)
    values.push_back(v->FValue);
  EXPECT_EQ(values, (std::vector<int>{1, 3, 5}));
  TRef<TValue> probe = MakeRef<TValue>(4);
  int32_t index = -1;
  // 4 is absent from 1, 3, 5, and index receives its insertion position, 2.
  EXPECT_FALSE(list.BinarySearch(probe.Get(), index));
  EXPECT_EQ(index, 2);
  probe->FValue = 3;
  // 3 is found at index 1.
  EXPECT_TRUE(list.BinarySearch(probe.Get(), index));
  EXPECT_EQ(index, 1);
  // Index 3 equals Count, so it is out of range and raises.
  EXPECT_THROW(list.Items(3), EListError);
}

// TRefStringList

TEST(RefStringList, ObjectsAreHeldAndDisposedAccordingToOwnership) {
  for (bool owned : {true, false}) {
    SCOPED_TRACE(owned);
    TProbes probes;
    TProbe* kept = probes.New();
    TRef<TProbe> holder(kept);
    {
      TRefStringList list(owned);
      list.AddObject("a", kept);
      list.InsertObject(0, "b", probes.New());
      list.Add("c");
      EXPECT_EQ(kept->RefCount(), 2);
      list.PutObject(1, kept); // same object: nothing changes
      EXPECT_EQ(kept->RefCount(), 2);
      // Delete(0) removes "b", whose probe had no other reference, so it is destroyed. An owned
      // list also calls its ReleaseReferences.
      list.Delete(0);
      EXPECT_EQ(probes.Destroyed, 1);
      EXPECT_EQ(probes.Released, owned ? 1 : 0);
      // Index 1 is now "c", which had no object. Clear then destroys that new probe, making
      // Destroyed 2, and kept goes back to the holder's single reference.
      list.PutObject(1, probes.New());
      list.Clear();
      EXPECT_EQ(probes.Destroyed, 2);
      EXPECT_EQ(kept->RefCount(), 1);
      list.AddObject("d", probes.New());
    }
    EXPECT_EQ(probes.Destroyed, 3);
    // An owned list counts one ReleaseReferences per removal, kept's included even though it
    // survives: "b", then kept and the new probe in Clear, then "d" when the list is destroyed.
    EXPECT_EQ(probes.Released, owned ? 4 : 0);
  }
}

} // namespace

namespace {

// RefFree through a TRefObject* variable works as through the derived type: ReleaseReferences
// first, then destruction.
TEST(RefObjects, RefFreeOnTheBaseTypeDisposes) {
  int destroyed = 0, released = 0;
  TRefObject* ref = nullptr;
  RefHold(ref, new TProbe(&destroyed, &released));
  RefFree(ref);
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(destroyed, 1);
}

} // namespace
