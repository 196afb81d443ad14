/*
 * Implements a chained hash table in which each item is one heap block holding a next link, a key
 * slot and a value slot. Copying, finalising, comparing and hashing those slots all go through
 * virtual methods, so descendants decide whether keys and values are strings, held objects,
 * integers or raw pointers. Every lookup goes through FindLink, which returns the link to rewrite,
 * so insertion and removal splice a chain without searching it a second time. Enumerators register
 * themselves in the table's FEnums list. RemoveAt moves any enumerator off the item being removed,
 * and Clear or destruction detaches every enumerator. Descendants whose slots need finalising call
 * Clear in their own destructors.
 */
#include "Libraries/QelLib/foundation/SimpleHash.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/rtl/TextCase.h"
#include "platform/rtl/Utf16.h"

namespace {

const char* const kDuplicateKey =
    "Ошибка добавления элемента в хэш-таблицу: заданный ключ уже содержится в таблице.";
const char* const kKeyNotFound = "Ошибка удаления элемента из хэш-таблицы: указанный ключ не найден.";
const char* const kNoValue = "Ошибка получения значения: не найден ключ.";
const char* const kTableDestroyed = "Ошибка доступа к хэш таблице: таблица уничтожена.";
const char* const kNoCurrentKey = "Ошибка получения ключа элемента енумератора: текщий элемент удален.";
const char* const kNoCurrentValue = "Ошибка получения значения енумератора: текщий элемент удален.";

// Rounds up to a multiple of aStep, e.g. RoundUp(9, 16) = 16 and RoundUp(32, 16) = 32; aStep must
// be nonzero.
size_t RoundUp(size_t aValue, size_t aStep) { return (aValue + aStep - 1) / aStep * aStep; }

// The count at which the next insertion rehashes, e.g. capacity 16 with factor 75 gives 16 * 75 /
// 100 = 12.
uint32_t SizeLimit(size_t aCapacity, uint32_t aGrowFactor) {
  // The product is taken in 64 bits so that a large capacity times a factor above 100 cannot wrap
  // before the clamp to UINT32_MAX.
  uint64_t limit = uint64_t(aCapacity) * aGrowFactor / 100;
  return static_cast<uint32_t>(std::min<uint64_t>(limit, UINT32_MAX));
}

} // namespace

// ---- THashTable ----

uint32_t THashTable::RoundCapacity(uint32_t aCapacity) {
  // The largest power of two p with p - 1 <= aCapacity; at least 2, since the bucket of a key is taken
  // modulo capacity - 1.
  uint64_t limit = std::min<uint64_t>(uint64_t(aCapacity) + 1, uint64_t(1) << 30);
  // Worked cases: aCapacity 16 gives limit 17, p runs 2, 4, 8, 16 and stops before 32; aCapacity
  // 14 gives limit 15, so the result is 8; aCapacity 0 gives 2.
  uint32_t p = 2;
  while (uint64_t(p) * 2 <= limit) p *= 2;
  return p;
}

// Item layout: Next at offset 0, the key at kKeyOffset, the value at FValueOffset; with an
// alignment of 16, a 4-byte key sits at 16 and its value at 32.
THashTable::THashTable(uint32_t aKeySize, uint32_t aValueSize, uint32_t aCapacity, uint32_t aGrowFactor)
    : FKeySize(aKeySize), FValueSize(aValueSize), FGrowFactor(aGrowFactor),
      FValueOffset(kKeyOffset + RoundUp(aKeySize, alignof(std::max_align_t))) {
  // FSizeLimit is derived from the rounded size, so it must be computed after the bucket vector is
  // filled.
  FTable.assign(RoundCapacity(aCapacity), nullptr);
  FSizeLimit = SizeLimit(FTable.size(), FGrowFactor);
}

THashTable::~THashTable() {
  // Descendants with slots to finalise clear the table in their own destructors; what is left here
  // needs no finalisation.
  for (THashItem*& head : FTable) {
    // Blocks are freed without FinalizeKey or FinalizeValue, because by now a descendant's
    // overrides no longer dispatch.
    while (head) {
      THashItem* item = head;
      head = item->Next;
      ::operator delete(item);
    }
  }
  // Enumerators that outlive the table are left with a null table pointer, so any later call on
  // them raises instead of touching freed memory.
  DetachEnums();
}

// The list is swapped out before the loop, and each enumerator's table pointer is cleared, so a
// later Detach on it does nothing and never edits this vector.
void THashTable::DetachEnums() {
  std::vector<THashEnum*> enums;
  enums.swap(FEnums);
  for (THashEnum* e : enums) e->FTable = nullptr;
}

// Unlike the destructor, this finalises every slot through the virtual operations. The bucket
// count is kept, so capacity never shrinks.
void THashTable::Clear() {
  for (THashItem*& head : FTable) {
    while (head) {
      THashItem* item = head;
      head = item->Next;
      FreeItem(item);
    }
  }
  // Enumerators are detached rather than reset: after a Clear they raise the destroyed-table
  // error.
  DetachEnums();
  FCount = 0;
}

void THashTable::ReleaseReferences() {
  // Clearing first releases the held keys and values before the base class drops its own
  // references.
  Clear();
  TRefObject::ReleaseReferences();
}

// The enumerator keeps a raw pointer to this table and registers itself with it; it does not keep
// the table alive.
TRef<IHashEnum> THashTable::NewEnum() { return MakeRef<THashEnum>(this); }

void THashTable::CopyKey(void* aDest, const void* aSource) { std::memcpy(aDest, aSource, FKeySize); }
void THashTable::FinalizeKey(void*) {}
void THashTable::CopyValue(void* aDest, const void* aSource) {
  // A value size of 0 turns the table into a set, and no bytes are copied.
  if (FValueSize > 0) std::memcpy(aDest, aSource, FValueSize);
}
void THashTable::FinalizeValue(void*) {}
bool THashTable::KeysEqual(const void* aKey1, const void* aKey2) {
  return std::memcmp(aKey1, aKey2, FKeySize) == 0;
}
// h = h * 33 + byte over the key's bytes, wrapping mod 2^32, e.g. bytes {1, 2} give (0 * 33 + 1) *
// 33 + 2 = 35.
uint32_t THashTable::KeyHash(const void* aKey) {
  const auto* p = static_cast<const uint8_t*>(aKey);
  uint32_t h = 0;
  for (uint32_t i = 0; i < FKeySize; ++i) h = h * 33 + p[i];
  return h;
}

// When *link is null the key is absent, and the link is exactly where a new item must be stored to
// append it to the chain.
THashItem** THashTable::FindLink(const void* aKey) {
  THashItem** link = &FTable[BucketOf(aKey)];
  while (*link && !KeysEqual(KeyOf(*link), aKey)) link = &(*link)->Next;
  return link;
}

void THashTable::InsertAt(THashItem** aLink, const void* aKey, const void* aValue) {
  // The check is made before allocating. Rehash swaps in a new bucket vector, which leaves aLink
  // pointing into freed storage, so the link is searched for again.
  if (FCount == FSizeLimit) {
    Rehash();
    aLink = FindLink(aKey);
  }
  size_t blockSize = FValueOffset + FValueSize;
  auto* item = static_cast<THashItem*>(::operator new(blockSize));
  // The slots start zero-filled, as the slot operations expect.
  std::memset(item, 0, blockSize);
  // If CopyKey throws, only the block is freed. If CopyValue throws, the key that was already
  // built is finalised first, so nothing leaks.
  try {
    CopyKey(KeyOf(item), aKey);
  } catch (...) {
    ::operator delete(item);
    throw;
  }
  try {
    CopyValue(ValueOf(item), aValue);
  } catch (...) {
    FinalizeKey(KeyOf(item));
    ::operator delete(item);
    throw;
  }
  // The item is linked only after both copies succeed, so a throw leaves the chains and FCount
  // unchanged.
  item->Next = *aLink;
  *aLink = item;
  ++FCount;
}

void THashTable::Rehash() {
  const size_t oldCapacity = FTable.size();
  // Growth stops at 2^30 buckets. Past that, insertions keep lengthening the chains.
  if (oldCapacity >= (size_t(1) << 30)) return;
  const size_t newCapacity = oldCapacity * 2;
  std::vector<THashItem*> table(newCapacity, nullptr);
  for (THashItem* head : FTable) {
    while (head) {
      THashItem* item = head;
      head = item->Next;
      // Items are relinked, not copied, so value pointers handed out earlier stay valid. The
      // modulus uses the new capacity minus 1, e.g. hash 40 with 32 buckets goes to 40 % 31 = 9.
      uint32_t index = KeyHash(KeyOf(item)) % static_cast<uint32_t>(newCapacity - 1);
      item->Next = table[index];
      table[index] = item;
    }
  }
  FTable.swap(table);
  FSizeLimit = SizeLimit(newCapacity, FGrowFactor);
}

// The old value is finalised before the new one is copied into the same slot.
void THashTable::ReplaceValue(THashItem* anItem, const void* aValue) {
  FinalizeValue(ValueOf(anItem));
  CopyValue(ValueOf(anItem), aValue);
}

void THashTable::RemoveAt(THashItem** aLink) {
  THashItem* item = *aLink;
  // This runs while the item is still linked and allocated, because FindNext reads its Next field
  // to move an enumerator past it. A cleared FItem makes later key or value reads raise.
  for (THashEnum* e : FEnums) {
    if (e->FItem == item) e->FItem = nullptr;
    if (e->FNext == item) e->FindNext();
  }
  *aLink = item->Next;
  --FCount;
  FreeItem(item);
}

// Key first, then value, then the block itself.
void THashTable::FreeItem(THashItem* anItem) {
  FinalizeKey(KeyOf(anItem));
  FinalizeValue(ValueOf(anItem));
  ::operator delete(anItem);
}

void THashTable::AddPair(const void* aKey, const void* aValue) {
  if (!TryAddPair(aKey, aValue)) throw Exception(kDuplicateKey);
}

bool THashTable::TryAddPair(const void* aKey, const void* aValue) {
  THashItem** link = FindLink(aKey);
  if (*link) return false;
  InsertAt(link, aKey, aValue);
  return true;
}

void THashTable::SetPair(const void* aKey, const void* aValue) {
  THashItem** link = FindLink(aKey);
  if (*link) ReplaceValue(*link, aValue);
  else InsertAt(link, aKey, aValue);
}

// The pointer is into the item's block. It survives rehashing and stays valid until that key is
// removed or the table is cleared.
void* THashTable::FindValue(const void* aKey) {
  THashItem* item = *FindLink(aKey);
  return item ? ValueOf(item) : nullptr;
}

bool THashTable::PairExists(const void* aKey) { return *FindLink(aKey) != nullptr; }

void THashTable::RemovePair(const void* aKey) {
  if (!TryRemovePair(aKey)) throw Exception(kKeyNotFound);
}

bool THashTable::TryRemovePair(const void* aKey) {
  THashItem** link = FindLink(aKey);
  if (!*link) return false;
  RemoveAt(link);
  return true;
}

void* THashTable::NeedValue(const void* aKey) {
  void* value = FindValue(aKey);
  if (!value) throw Exception(kNoValue);
  return value;
}

// ---- THashEnum ----

THashEnum::THashEnum(THashTable* aHashTable) : FTable(aHashTable) {
  // Priming FNext makes the first call to Next yield the first item.
  FindNext();
  FTable->FEnums.push_back(this);
}

THashEnum::~THashEnum() { Detach(); }

// This is only called while still attached, which removes the enumerator from the table's list so
// the table never touches it again.
void THashEnum::Detach() {
  if (FTable) {
    auto& enums = FTable->FEnums;
    enums.erase(std::remove(enums.begin(), enums.end(), this), enums.end());
    FTable = nullptr;
  }
}

void THashEnum::ReleaseReferences() {
  Detach();
  FIndex = -1;
  FItem = nullptr;
  FNext = nullptr;
  TRefObject::ReleaseReferences();
}

void THashEnum::CheckAttached() const {
  if (!FTable) throw Exception(kTableDestroyed);
}

// Continues along the current chain, else scans forward to the next non-empty bucket. Once FIndex
// reaches capacity the enumerator stays exhausted and FNext stays null.
void THashEnum::FindNext() {
  if (FNext) {
    FNext = FNext->Next;
    if (FNext) return;
  }
  const int64_t capacity = FTable->Capacity();
  if (FIndex >= capacity) return;
  ++FIndex;
  while (FIndex < capacity && !FTable->FTable[static_cast<size_t>(FIndex)]) ++FIndex;
  if (FIndex < capacity) FNext = FTable->FTable[static_cast<size_t>(FIndex)];
}

// FNext is advanced in advance, so removing the current item in the caller's loop cannot break the
// walk.
bool THashEnum::Next() {
  CheckAttached();
  if (!FNext) return false;
  FItem = FNext;
  FindNext();
  return true;
}

void THashEnum::Reset() {
  CheckAttached();
  FIndex = -1;
  FItem = nullptr;
  FNext = nullptr;
  FindNext();
}

// FItem is null before the first Next, after Reset, and after the current item has been removed.
void* THashEnum::GetKeyPtr() {
  CheckAttached();
  if (!FItem) throw Exception(kNoCurrentKey);
  return FTable->KeyOf(FItem);
}

void* THashEnum::GetValuePtr() {
  CheckAttached();
  if (!FItem) throw Exception(kNoCurrentValue);
  return FTable->ValueOf(FItem);
}

// ---- TDictionaryBase ----

TDictionaryBase::TDictionaryBase(uint32_t aValueSize, uint32_t aCapacity, uint32_t aGrowFactor)
    : THashTable(sizeof(std::string), aValueSize, aCapacity, aGrowFactor) {}

// Clear runs here, while the string slot operations still dispatch, so every key string is
// destroyed.
TDictionaryBase::~TDictionaryBase() { Clear(); }

void TDictionaryBase::CopyKey(void* aDest, const void* aSource) {
  // The key slot holds a real std::string, built with placement new into the zero-filled slot.
  new (aDest) std::string(*static_cast<const std::string*>(aSource));
}

void TDictionaryBase::FinalizeKey(void* aKey) {
  using std::string;
  static_cast<string*>(aKey)->~string();
}

bool TDictionaryBase::KeysEqual(const void* aKey1, const void* aKey2) {
  const auto& a = *static_cast<const std::string*>(aKey1);
  const auto& b = *static_cast<const std::string*>(aKey2);
  // SameText comparison must agree with KeyHash's upper-casing, or equal keys would land in
  // different buckets.
  return FCaseSensitive ? a == b : SameText(a, b);
}

uint32_t TDictionaryBase::KeyHash(const void* aKey) {
  return StringKeyHash(*static_cast<const std::string*>(aKey), !FCaseSensitive);
}

// The ASCII fast path gives the same value as the UTF-16 path, since ASCII bytes equal their code
// units. For example, "ab" with aUpper gives 65 * 33 + 66 = 2211.
uint32_t TDictionaryBase::StringKeyHash(std::string_view aKey, bool aUpper) {
  uint32_t h = 0;
  bool ascii = std::all_of(aKey.begin(), aKey.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    for (char c : aKey) {
      if (aUpper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      h = h * 33 + static_cast<unsigned char>(c);
    }
    return h;
  }
  // The same upper-case form that SameText compares, so that keys equal but for case share a bucket.
  for (char16_t unit : Utf8ToUtf16(aUpper ? UpperCase(aKey) : std::string(aKey))) h = h * 33 + unit;
  return h;
}

void TDictionaryBase::Add(std::string_view aKey, const void* aValue) {
  // The slot operations take a pointer to a std::string, so the view is copied into one first.
  std::string key(aKey);
  AddPair(&key, aValue);
}

bool TDictionaryBase::Exists(std::string_view aKey) {
  std::string key(aKey);
  return PairExists(&key);
}

void* TDictionaryBase::FindValuePtr(std::string_view aKey) {
  std::string key(aKey);
  return FindValue(&key);
}

void TDictionaryBase::Remove(std::string_view aKey) {
  std::string key(aKey);
  RemovePair(&key);
}

void TDictionaryBase::Remove(const std::vector<std::string>& aKeys) {
  // Keys that are absent are skipped silently.
  for (const std::string& key : aKeys) TryRemovePair(&key);
}

bool TDictionaryBase::TryRemove(std::string_view aKey) {
  std::string key(aKey);
  return TryRemovePair(&key);
}

// ---- SimpleHash::TStringDictionary ----

namespace {

// Typed view of a string dictionary's enumerator.
class TStringDictionaryHashEnum : public TRefObject, public IStringDictionaryHashEnum {
public:
  explicit TStringDictionaryHashEnum(TRef<IHashEnum> anEnum) : FHashEnum(std::move(anEnum)) {}
  // Reads the slot as a std::string, which matches the value slot of TStringDictionary.
  std::string GetKey() override { return *static_cast<const std::string*>(FHashEnum->GetKeyPtr()); }
  std::string GetValue() override { return *static_cast<const std::string*>(FHashEnum->GetValuePtr()); }
  bool Next() override { return FHashEnum->Next(); }

private:
  TRef<IHashEnum> FHashEnum;
};

class TObjectDictionaryHashEnum : public TRefObject, public IObjectDictionaryHashEnum {
public:
  explicit TObjectDictionaryHashEnum(TRef<IHashEnum> anEnum) : FHashEnum(std::move(anEnum)) {}
  std::string GetKey() override { return *static_cast<const std::string*>(FHashEnum->GetKeyPtr()); }
  // Returns the stored pointer as is; the caller gets no reference of its own.
  TRefObject* GetValue() override { return *static_cast<TRefObject**>(FHashEnum->GetValuePtr()); }
  bool Next() override { return FHashEnum->Next(); }

private:
  TRef<IHashEnum> FHashEnum;
};

} // namespace

namespace SimpleHash {

TStringDictionary::TStringDictionary(uint32_t aCapacity, uint32_t aGrowFactor)
    : TDictionaryBase(sizeof(std::string), aCapacity, aGrowFactor) {}

// Clear runs while the string value overrides still dispatch, so every value string is destroyed.
TStringDictionary::~TStringDictionary() { Clear(); }

void TStringDictionary::CopyValue(void* aDest, const void* aSource) {
  new (aDest) std::string(*static_cast<const std::string*>(aSource));
}

void TStringDictionary::FinalizeValue(void* aValue) {
  using std::string;
  static_cast<string*>(aValue)->~string();
}

void TStringDictionary::Add(std::string_view aKey, std::string_view aValue) {
  std::string value(aValue);
  TDictionaryBase::Add(aKey, &value);
}

bool TStringDictionary::TryAdd(std::string_view aKey, std::string_view aValue) {
  std::string key(aKey), value(aValue);
  return TryAddPair(&key, &value);
}

void TStringDictionary::AddOrReplace(std::string_view aKey, std::string_view aValue) {
  std::string key(aKey), value(aValue);
  SetPair(&key, &value);
}

bool TStringDictionary::TryGet(std::string_view aKey, std::string& aValue) {
  // aValue is emptied first, so it is empty whenever false is returned.
  aValue.clear();
  auto* value = static_cast<std::string*>(FindValuePtr(aKey));
  if (!value) return false;
  aValue = *value;
  return true;
}

// A linear scan over every item, in enumeration order, using a base enumerator that is released on
// return.
bool TStringDictionary::TryGetValue(std::string_view aValue, std::string& aKey) {
  aKey.clear();
  TRef<IHashEnum> e = THashTable::NewEnum();
  while (e->Next()) {
    if (*static_cast<const std::string*>(e->GetValuePtr()) == aValue) {
      aKey = *static_cast<const std::string*>(e->GetKeyPtr());
      return true;
    }
  }
  return false;
}

TRef<IStringDictionaryHashEnum> TStringDictionary::NewEnum() {
  return MakeRef<TStringDictionaryHashEnum>(THashTable::NewEnum());
}

} // namespace SimpleHash

// ---- TObjectDictionary ----

TObjectDictionary::TObjectDictionary(bool anOwnObjects, uint32_t aCapacity, uint32_t aGrowFactor)
    : TDictionaryBase(sizeof(TRefObject*), aCapacity, aGrowFactor), FOwnObjects(anOwnObjects) {}

TObjectDictionary::~TObjectDictionary() { Clear(); }

// The slot holds a TRefObject pointer and is filled through RefHold.
void TObjectDictionary::CopyValue(void* aDest, const void* aSource) {
  RefHold(*static_cast<TRefObject**>(aDest), *static_cast<TRefObject* const*>(aSource));
}

void TObjectDictionary::FinalizeValue(void* aValue) {
  // An owned object is disposed of and the slot is set to null. Otherwise the slot's reference is
  // released.
  auto& object = *static_cast<TRefObject**>(aValue);
  if (FOwnObjects) {
    RefFreeObject(std::exchange(object, nullptr)); // RefFree's plain-object branch cannot compile here
  } else {
    RefRelease(object);
  }
}

// The value slot holds the pointer itself, so the address of the parameter is passed.
TRefObject* TObjectDictionary::Add(std::string_view aKey, TRefObject* aValue) {
  TDictionaryBase::Add(aKey, &aValue);
  return aValue;
}

bool TObjectDictionary::TryAdd(std::string_view aKey, TRefObject* aValue) {
  std::string key(aKey);
  return TryAddPair(&key, &aValue);
}

void TObjectDictionary::Ensure(std::string_view aKey, TRefObject* aValue) {
  std::string key(aKey);
  THashItem** link = FindLink(&key);
  if (!*link) {
    InsertAt(link, &key, &aValue);
    return;
  }
  auto* stored = static_cast<TRefObject**>(ValueOf(*link));
  // Replacing an object with itself would finalise it first, which could free it while it is being
  // stored again.
  if (*stored == aValue) return; // the very object: left in place untouched
  // Take the new object's reference first: disposing of the old one must not free the new one.
  TRef<TRefObject> keep(aValue);
  ReplaceValue(*link, &aValue);
}

TRefObject* TObjectDictionary::Find(std::string_view aKey) {
  auto* value = static_cast<TRefObject**>(FindValuePtr(aKey));
  // Returns null both for an absent key and for a key stored with a null object.
  return value ? *value : nullptr;
}

TRefObject* TObjectDictionary::Need(std::string_view aKey) {
  std::string key(aKey);
  return *static_cast<TRefObject**>(NeedValue(&key));
}

TRef<IObjectDictionaryHashEnum> TObjectDictionary::NewEnum() {
  return MakeRef<TObjectDictionaryHashEnum>(THashTable::NewEnum());
}

// ---- integer and pointer keys ----

TIntHashBase::TIntHashBase(uint32_t aValueSize, uint32_t aCapacity, uint32_t aGrowFactor)
    : THashTable(sizeof(int32_t), aValueSize, aCapacity, aGrowFactor) {}

bool TIntHashBase::KeysEqual(const void* aKey1, const void* aKey2) {
  return *static_cast<const int32_t*>(aKey1) == *static_cast<const int32_t*>(aKey2);
}

// The integer's bits are the hash, e.g. -1 hashes to 4294967295 before the bucket modulus.
uint32_t TIntHashBase::KeyHash(const void* aKey) { return static_cast<uint32_t>(*static_cast<const int32_t*>(aKey)); }

TIntToPointerHash::TIntToPointerHash(uint32_t aCapacity, uint32_t aGrowFactor)
    : TIntHashBase(sizeof(void*), aCapacity, aGrowFactor) {}

// Lets the pointer map widen the key slot while keeping the pointer-sized value slot.
TIntToPointerHash::TIntToPointerHash(uint32_t aKeySize, uint32_t aCapacity, uint32_t aGrowFactor)
    : TIntHashBase(aKeySize, sizeof(void*), aCapacity, aGrowFactor) {}

void* TIntToPointerHash::Find(int32_t aKey) {
  auto* value = static_cast<void**>(FindValue(&aKey));
  return value ? *value : nullptr;
}

void* TIntToPointerHash::Need(int32_t aKey) { return *static_cast<void**>(NeedValue(&aKey)); }

// The key slot is sizeof(void*) wide, so the inherited int32_t comparison and hash are replaced
// below.
TPointerToPointerHash::TPointerToPointerHash(uint32_t aCapacity, uint32_t aGrowFactor)
    : TIntToPointerHash(sizeof(void*), aCapacity, aGrowFactor) {}

bool TPointerToPointerHash::KeysEqual(const void* aKey1, const void* aKey2) {
  return *static_cast<const void* const*>(aKey1) == *static_cast<const void* const*>(aKey2);
}

uint32_t TPointerToPointerHash::KeyHash(const void* aKey) {
  // Keeps only the low 32 bits of the address.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(*static_cast<const void* const*>(aKey)));
}

void* TPointerToPointerHash::Find(const void* aKey) {
  // The key slot holds the pointer value, so the address of the parameter is passed.
  auto* value = static_cast<void**>(FindValue(&aKey));
  return value ? *value : nullptr;
}

void* TPointerToPointerHash::Need(const void* aKey) { return *static_cast<void**>(NeedValue(&aKey)); }
