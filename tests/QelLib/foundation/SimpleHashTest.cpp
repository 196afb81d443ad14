/*
 * Exercises the chained hash tables and the dictionaries built on them, checking bucket counts,
 * growth, enumeration order, removal while enumerating and the case rules for keys. TIntSet wraps
 * the integer base table so its keys can be read in bucket order, and KeysOf does the same for
 * string dictionaries. Errors are compared by message text through MessageOf. Enumerators are
 * checked against the live table they walk: removal, clearing and destruction of that table must
 * each leave an enumerator in a defined state.
 */
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "Libraries/QelLib/foundation/Dictionaries.h"
#include "Libraries/QelLib/foundation/SimpleHash.h"

namespace {

// Returns the message of a thrown Exception, or "no exception" when the call returns, so a missing
// throw fails as a plain string mismatch; other exception types pass through.
template <class F> std::string MessageOf(F&& aCall) {
  try {
    aCall();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no exception";
}

const char* const kDestroyed = "Ошибка доступа к хэш таблице: таблица уничтожена.";

// Integer set over the base table, to observe bucket order directly.
class TIntSet : public TIntHashBase {
public:
  TIntSet(uint32_t aCapacity, uint32_t aGrowFactor) : TIntHashBase(0, aCapacity, aGrowFactor) {}
  void Add(int32_t aKey) { AddPair(&aKey, nullptr); }
  std::vector<int32_t> Keys() {
    std::vector<int32_t> keys;
    // Each Next moves to the following item in bucket order, so the vector shows the table's
    // internal layout.
    TRef<IHashEnum> e = NewEnum();
    while (e->Next()) keys.push_back(*static_cast<int32_t*>(e->GetKeyPtr()));
    return keys;
  }
};

std::vector<std::string> KeysOf(SimpleHash::TStringDictionary& aDict) {
  std::vector<std::string> keys;
  TRef<IStringDictionaryHashEnum> e = aDict.NewEnum();
  while (e->Next()) keys.push_back(e->GetKey());
  return keys;
}

TEST(HashTable, CapacityRoundingAndGrowth) {
  // Each pair is a requested capacity and the bucket count the table must report; 0 and 1 still
  // give two buckets, and 1000 gives 512 while 1023 gives 1024.
  const std::pair<uint32_t, uint32_t> cases[] = {{1024, 1024}, {1023, 1024}, {1000, 512}, {1, 2},
                                                 {0, 2},       {2, 2},       {3, 4},      {7, 8}};
  for (auto [requested, buckets] : cases) {
    auto t = MakeRef<TIntSet>(requested, 75);
    EXPECT_EQ(t->Capacity(), buckets) << requested;
  }
  auto t = MakeRef<TIntSet>(1024, 75);
  // With 1024 buckets and a grow factor of 75, 1024 * 75 / 100 = 768 items fit without growth.
  for (int i = 0; i < 768; ++i) t->Add(i);
  EXPECT_EQ(t->Capacity(), 1024u);
  // The 769th item passes that limit and doubles the table to 2048 buckets; every earlier key must
  // survive the rehash.
  t->Add(768);
  EXPECT_EQ(t->Capacity(), 2048u);
  EXPECT_EQ(t->Count(), 769u);
  for (int i = 0; i <= 768; ++i) ASSERT_TRUE(t->Exists(i)) << i;
}

TEST(HashTable, ZeroCapacityGivesTheSmallestTable) {
  // Zero capacity starts from the two-bucket minimum, and repeated growth must keep all hundred
  // multiples of seven findable.
  auto t = MakeRef<TIntSet>(0, 75);
  for (int i = 0; i < 100; ++i) t->Add(i * 7);
  EXPECT_EQ(t->Count(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(t->Exists(i * 7));
  EXPECT_FALSE(t->Exists(1));
}

TEST(HashTable, EnumerationFollowsBucketsChainsAndRehash) {
  // Four buckets: a key goes to key mod 3, appended to its chain; the last bucket stays unused.
  auto t = MakeRef<TIntSet>(4, 1000);
  for (int k : {5, 0, 4, 3, 1, 2}) t->Add(k);
  // Bucket 0 holds 0 then 3, bucket 1 holds 4 then 1, bucket 2 holds 5 then 2, each chain in
  // insertion order.
  EXPECT_EQ(t->Keys(), (std::vector<int32_t>{0, 3, 4, 1, 5, 2}));

  // Two buckets (all keys in bucket 0) with room for three items; the fourth insertion doubles the
  // table, and the rehash reverses the items that land in the same bucket.
  auto r = MakeRef<TIntSet>(2, 150);
  // 2 * 150 / 100 = 3, so three items fit in two buckets.
  for (int k : {1, 4, 7}) r->Add(k);
  EXPECT_EQ(r->Keys(), (std::vector<int32_t>{1, 4, 7}));
  r->Add(2);
  EXPECT_EQ(r->Capacity(), 4u);
  // After doubling, 1, 4 and 7 all land in bucket 1 and come out reversed; 2 sits alone in bucket
  // 2.
  EXPECT_EQ(r->Keys(), (std::vector<int32_t>{7, 4, 1, 2}));
}

TEST(HashTable, RemovalDuringEnumeration) {
  auto t = MakeRef<TIntSet>(4, 1000);
  for (int k : {0, 3, 6, 1, 4}) t->Add(k); // order: 0 3 6 | 1 4
  TRef<IHashEnum> e = t->NewEnum();

  ASSERT_TRUE(e->Next()); // 0
  // The enumerator now stands on a deleted item: reading its key or value throws, but Next still
  // advances to 3.
  t->Remove(0);           // the current item
  EXPECT_EQ(MessageOf([&] { e->GetKeyPtr(); }), "Ошибка получения ключа элемента енумератора: текщий элемент удален.");
  EXPECT_EQ(MessageOf([&] { e->GetValuePtr(); }), "Ошибка получения значения енумератора: текщий элемент удален.");
  ASSERT_TRUE(e->Next());
  EXPECT_EQ(*static_cast<int32_t*>(e->GetKeyPtr()), 3);

  t->Remove(6); // the next item, last of its chain: the enumerator moves to the next bucket
  ASSERT_TRUE(e->Next());
  EXPECT_EQ(*static_cast<int32_t*>(e->GetKeyPtr()), 1);
  t->Remove(4); // the next item, last of the table
  // Once the last item is gone the enumerator is exhausted, and repeated Next calls keep returning
  // false rather than throwing.
  EXPECT_FALSE(e->Next());
  EXPECT_FALSE(e->Next());
  EXPECT_EQ(t->Keys(), (std::vector<int32_t>{3, 1}));
}

TEST(HashTable, RemovingEveryItemWhileEnumeratingVisitsEachOnce) {
  // Eight buckets for 200 keys force several doublings before the walk begins.
  auto d = MakeRef<SimpleHash::TStringDictionary>(8, 75);
  for (int i = 0; i < 200; ++i) d->Add("k" + std::to_string(i), std::to_string(i));
  std::set<std::string> seen;
  TRef<IStringDictionaryHashEnum> e = d->NewEnum();
  TRef<IStringDictionaryHashEnum> other = d->NewEnum(); // a second live enumerator
  // other stands on the first item, which the loop below removes.
  ASSERT_TRUE(other->Next());
  while (e->Next()) {
    std::string key = e->GetKey();
    // A key met twice fails the insert, so removals must never make the enumerator revisit a key.
    EXPECT_TRUE(seen.insert(key).second) << key;
    d->Remove(key);
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_TRUE(d->IsEmpty());
  EXPECT_THROW(other->GetKey(), Exception);
  EXPECT_FALSE(other->Next());
}

TEST(HashTable, ClearAndDestructionDetachEnumerators) {
  auto d = MakeRef<SimpleHash::TStringDictionary>(16, 75);
  d->Add("a", "1");
  TRef<IHashEnum> e = d->THashTable::NewEnum();
  // After Clear, every call on an earlier enumerator throws kDestroyed.
  d->Clear();
  EXPECT_EQ(MessageOf([&] { e->Next(); }), kDestroyed);
  EXPECT_EQ(MessageOf([&] { e->GetKeyPtr(); }), kDestroyed);
  e.Reset(); // releasing a detached enumerator is harmless

  TRef<IStringDictionaryHashEnum> live = d->NewEnum();
  d.Reset(); // the table goes away while its enumerator lives
  EXPECT_EQ(MessageOf([&] { live->Next(); }), kDestroyed);
}

TEST(StringDictionary, KeysIgnoreCase) {
  auto d = MakeRef<SimpleHash::TStringDictionary>(1024, 75);
  d->Add("abc", "1");
  d->Add("Ёлка", "2");
  std::string value;
  // By default lookups fold case in Latin and Cyrillic keys alike.
  EXPECT_TRUE(d->TryGet("ABC", value));
  EXPECT_EQ(value, "1");
  EXPECT_TRUE(d->TryGet("ёЛКА", value));
  EXPECT_EQ(value, "2");
  // A failed TryGet clears the output string.
  EXPECT_FALSE(d->TryGet("abd", value));
  EXPECT_EQ(value, "");
  EXPECT_EQ(MessageOf([&] { d->Add("ABC", "x"); }),
            "Ошибка добавления элемента в хэш-таблицу: заданный ключ уже содержится в таблице.");
  EXPECT_FALSE(d->TryAdd("aBc", "x"));
  // AddOrReplace overwrites the value under the existing key, so Count stays 2.
  d->AddOrReplace("ABC", "3");
  EXPECT_TRUE(d->TryGet("abc", value));
  EXPECT_EQ(value, "3");
  EXPECT_EQ(d->Count(), 2u);
  // Removing one missing key throws, while the vector overload skips "nothing" and still removes
  // "ЁЛКА".
  EXPECT_EQ(MessageOf([&] { d->Remove("nothing"); }), "Ошибка удаления элемента из хэш-таблицы: указанный ключ не найден.");
  d->Remove(std::vector<std::string>{"nothing", "ЁЛКА"});
  EXPECT_FALSE(d->Exists("ёлка"));

  // Equal keys hash alike, whatever the case and alphabet.
  const std::pair<const char*, const char*> same[] = {{"abc", "ABC"}, {"Ёлка", "ёЛКА"}, {"straße", "STRASSE"}};
  // A case-folding lookup must reach the same bucket, so equal keys must hash alike even when, as
  // with "straße" and "STRASSE", their lengths differ.
  for (auto [a, b] : same) EXPECT_EQ(TDictionaryBase::StringKeyHash(a, true), TDictionaryBase::StringKeyHash(b, true)) << a;
  // Without folding, "AB" hashes to 65 * 33 + 66 = 2211.
  EXPECT_EQ(TDictionaryBase::StringKeyHash("AB", false), 65u * 33 + 66);
  EXPECT_EQ(TDictionaryBase::StringKeyHash("Я", false), 0x42Fu);

  auto sensitive = MakeRef<SimpleHash::TStringDictionary>(16, 75);
  sensitive->SetCaseSensitive(true);
  sensitive->Add("abc", "1");
  sensitive->Add("ABC", "2");
  EXPECT_EQ(sensitive->Count(), 2u);
}

TEST(StringDictionary, ValueSearchIsCaseSensitiveAndFollowsEnumeration) {
  auto d = MakeRef<SimpleHash::TStringDictionary>(16, 75);
  for (const char* k : {"k1", "k2", "k3", "k4"}) d->Add(k, "Value");
  d->AddOrReplace("k2", "value");
  std::vector<std::string> order = KeysOf(*d);
  std::string key;
  ASSERT_TRUE(d->TryGetValue("Value", key));
  // TryGetValue returns the first key in enumeration order whose value matches exactly, here the
  // first key other than k2.
  EXPECT_EQ(key, *std::find_if(order.begin(), order.end(), [](const std::string& k) { return k != "k2"; }));
  ASSERT_TRUE(d->TryGetValue("value", key));
  EXPECT_EQ(key, "k2");
  // Value search does not fold case; the failed search clears the key.
  EXPECT_FALSE(d->TryGetValue("VALUE", key));
  EXPECT_EQ(key, "");
}

// Counts its ReleaseReferences calls and its destruction.
class TSpy : public TRefObject {
public:
  TSpy(int& aReleased, int& aDestroyed) : FReleased(aReleased), FDestroyed(aDestroyed) {}
  ~TSpy() override { ++FDestroyed; }
  void ReleaseReferences() override { ++FReleased; }

private:
  int& FReleased;
  int& FDestroyed;
};

TEST(ObjectDictionary, OwningAndNonOwning) {
  // Runs one script for an owning and a non-owning dictionary; only the ReleaseReferences counts
  // differ.
  for (bool owning : {true, false}) {
    int released = 0, destroyed = 0;
    auto d = MakeRef<TObjectDictionary>(owning, 1024, 75);
    TRef<TSpy> external = MakeRef<TSpy>(released, destroyed);
    // Add returns the stored object and takes its own reference, raising the count from 1 to 2.
    EXPECT_EQ(d->Add("a", external.Get()), external.Get());
    EXPECT_EQ(external->RefCount(), 2);
    // "A" finds "a"; only an owning dictionary calls ReleaseReferences, but either kind drops its
    // reference.
    d->Remove("A");
    EXPECT_EQ(released, owning ? 1 : 0) << owning;
    EXPECT_EQ(external->RefCount(), 1);

    // Replacing by Ensure disposes of the old object like a removal; the very object stays untouched.
    d->Ensure("b", external.Get());
    // Ensuring the very object already stored under "b" replaces nothing, so nothing is released.
    d->Ensure("b", external.Get());
    EXPECT_EQ(released, owning ? 1 : 0);
    EXPECT_EQ(external->RefCount(), 2);
    d->Ensure("b", new TSpy(released, destroyed));
    EXPECT_EQ(released, owning ? 2 : 0);
    EXPECT_EQ(external->RefCount(), 1);

    EXPECT_EQ(d->Find("nothing"), nullptr);
    EXPECT_NE(d->Need("B"), nullptr);
    EXPECT_EQ(MessageOf([&] { d->Need("nothing"); }), "Ошибка получения значения: не найден ключ.");
    EXPECT_FALSE(d->TryAdd("b", external.Get()));

    int before = destroyed;
    d.Reset(); // destroying the dictionary disposes of (or releases) what it holds
    // Only the dictionary holds the second spy, so destroying the dictionary destroys exactly that
    // one.
    EXPECT_EQ(destroyed, before + 1);
    EXPECT_EQ(released, owning ? 3 : 0);
  }
}

TEST(PointerHashes, FindNeedEnsureRemove) {
  auto p = MakeRef<TPointerToPointerHash>(1024, 75);
  int a = 0, b = 0, c = 0;
  p->Add(&a, &b);
  EXPECT_EQ(p->Find(&a), &b);
  EXPECT_EQ(p->Find(&c), nullptr);
  EXPECT_EQ(MessageOf([&] { p->Need(&c); }), "Ошибка получения значения: не найден ключ.");
  p->Ensure(&a, &c);
  EXPECT_EQ(p->Need(&a), &c);
  EXPECT_THROW(p->Add(&a, &a), Exception);
  EXPECT_TRUE(p->TryRemove(&a));
  EXPECT_FALSE(p->Exists(&a));
  EXPECT_THROW(p->Remove(&a), Exception);

  // A pointer is hashed as its address value, in 32 bits: 0x200000000 lands in bucket 0 of the seven in
  // use, before the pointer 1 in bucket 1.
  auto buckets = MakeRef<TPointerToPointerHash>(7, 75);
  const auto high = reinterpret_cast<const void*>(uintptr_t{0x200000000});
  const auto one = reinterpret_cast<const void*>(uintptr_t{1});
  buckets->Add(one, &b);
  buckets->Add(high, &c);
  std::vector<const void*> order;
  for (TRef<IHashEnum> e = buckets->NewEnum(); e->Next();) order.push_back(*static_cast<const void* const*>(e->GetKeyPtr()));
  EXPECT_EQ(order, (std::vector<const void*>{high, one}));

  auto i = MakeRef<TIntToPointerHash>(4, 75);
  for (int k = -50; k < 50; ++k) i->Add(k, &a + k);
  EXPECT_EQ(i->Find(-50), &a - 50);
  EXPECT_EQ(i->Need(49), &a + 49);
  // A null value is stored like any other: Exists sees the key, while Find returns null as for an
  // absent key.
  i->Ensure(7, nullptr);
  EXPECT_TRUE(i->Exists(7));
  EXPECT_EQ(i->Find(7), nullptr);
  EXPECT_TRUE(i->TryRemove(7));
  EXPECT_FALSE(i->TryRemove(7));
}

TEST(Dictionaries, StringObjectDictionary) {
  auto d = MakeRef<Dictionaries::TStringDictionary>(true, 1024, 75);
  d->Add("one", "1");
  // Ensure with "ONE" replaces the value of "one" without adding a key.
  d->Ensure("ONE", "uno");
  d->Ensure("two", "2");
  std::string text;
  EXPECT_TRUE(d->Find("One", text));
  EXPECT_EQ(text, "uno");
  EXPECT_FALSE(d->Find("three", text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(d->Need("TWO"), "2");
  EXPECT_THROW(d->Need("three"), Exception);
  EXPECT_THROW(d->Add("two", "x"), Exception);
  EXPECT_EQ(d->Need("two"), "2");
  // The stored wrapper's count is 1: only the dictionary holds it.
  EXPECT_EQ(static_cast<Dictionaries::TStringObject*>(d->TObjectDictionary::Find("two"))->RefCount(), 1);

  std::string key;
  // FindByValue compares exactly and returns the key as first stored, in its original case.
  EXPECT_TRUE(d->FindByValue("uno", key));
  EXPECT_EQ(key, "one");
  EXPECT_FALSE(d->FindByValue("UNO", key));

  // An object of another kind added through the base class makes the string-typed Find throw.
  d->TObjectDictionary::Add("alien", MakeRef<TObjectDictionary>(false, 2, 75).Get());
  EXPECT_THROW(d->Find("alien", text), Exception);
}

} // namespace
