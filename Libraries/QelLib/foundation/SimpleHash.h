#pragma once
// One chained hash table with fixed-size key and value slots whose handling is decided by virtual
// operations, the dictionaries built on it, and enumerators that survive removal of items.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/RefObjects.h"

// Enumerator over a hash table's items: call Next until it returns False, read the slots after each True.
class IHashEnum : public virtual IInterface {
public:
  virtual void* GetKeyPtr() = 0;
  virtual void* GetValuePtr() = 0;
  virtual bool Next() = 0;
};

class IStringDictionaryHashEnum : public virtual IInterface {
public:
  virtual std::string GetKey() = 0;
  virtual std::string GetValue() = 0;
  virtual bool Next() = 0;
};

class IObjectDictionaryHashEnum : public virtual IInterface {
public:
  virtual std::string GetKey() = 0;
  virtual TRefObject* GetValue() = 0;
  virtual bool Next() = 0;
};

class THashEnum;

// One item: the link to the next item of its bucket, then the key slot and the value slot.
struct THashItem {
  THashItem* Next;
};

// Chained hash table of items with a key slot of FKeySize bytes and a value slot of FValueSize bytes
// (0 makes a set). The capacity is a power of two; the bucket of a key is KeyHash mod (capacity - 1).
class THashTable : public TRefObject {
public:
  // aCapacity is rounded to the largest power of two p with p - 1 <= aCapacity, at least 2; the table
  // doubles when an insertion finds Count at capacity * aGrowFactor / 100.
  THashTable(uint32_t aKeySize, uint32_t aValueSize, uint32_t aCapacity, uint32_t aGrowFactor);
  ~THashTable() override;

  // Frees every item and detaches every live enumerator.
  void Clear();
  TRef<IHashEnum> NewEnum();
  uint32_t Capacity() const { return static_cast<uint32_t>(FTable.size()); }
  bool IsEmpty() const { return FCount == 0; }
  uint32_t Count() const { return FCount; }
  void ReleaseReferences() override;

  static uint32_t RoundCapacity(uint32_t aCapacity);

protected:
  // Slot operations; the key and value slots start zero-filled and uninitialised.
  virtual void CopyKey(void* aDest, const void* aSource);
  virtual void FinalizeKey(void* aKey);
  virtual void CopyValue(void* aDest, const void* aSource);
  virtual void FinalizeValue(void* aValue);
  virtual bool KeysEqual(const void* aKey1, const void* aKey2);
  virtual uint32_t KeyHash(const void* aKey);

  // Raises the duplicate-key error when the key exists.
  void AddPair(const void* aKey, const void* aValue);
  bool TryAddPair(const void* aKey, const void* aValue);
  // Replaces the value of an existing key, else inserts.
  void SetPair(const void* aKey, const void* aValue);
  // The stored value slot, nullptr when the key is absent.
  void* FindValue(const void* aKey);
  bool PairExists(const void* aKey);
  void RemovePair(const void* aKey);
  bool TryRemovePair(const void* aKey);
  void* NeedValue(const void* aKey);

  // The link (bucket slot or Next field) that points at the item with the key, or the nil link at the
  // end of the key's chain.
  THashItem** FindLink(const void* aKey);
  void InsertAt(THashItem** aLink, const void* aKey, const void* aValue);
  void ReplaceValue(THashItem* anItem, const void* aValue);
  void RemoveAt(THashItem** aLink);
  void FreeItem(THashItem* anItem);

  void* KeyOf(THashItem* anItem) const { return reinterpret_cast<uint8_t*>(anItem) + kKeyOffset; }
  void* ValueOf(THashItem* anItem) const { return reinterpret_cast<uint8_t*>(anItem) + FValueOffset; }

  uint32_t FKeySize;
  uint32_t FValueSize;

private:
  friend class THashEnum;
  static constexpr size_t kKeyOffset = alignof(std::max_align_t);

  uint32_t BucketOf(const void* aKey) { return KeyHash(aKey) % (Capacity() - 1); }
  void Rehash();
  void DetachEnums();

  std::vector<THashItem*> FTable;
  std::vector<THashEnum*> FEnums;
  uint32_t FCount = 0;
  uint32_t FSizeLimit = 0;
  uint32_t FGrowFactor;
  size_t FValueOffset;
};

// Enumerator of THashTable; it does not keep the table alive and is detached when the table is
// cleared or destroyed (a detached enumerator only raises).
class THashEnum : public TRefObject, public IHashEnum {
public:
  explicit THashEnum(THashTable* aHashTable);
  ~THashEnum() override;

  void Reset();
  void* GetKeyPtr() override;
  void* GetValuePtr() override;
  bool Next() override;
  void ReleaseReferences() override;

private:
  friend class THashTable;
  void FindNext();
  void CheckAttached() const;
  void Detach();

  THashTable* FTable;
  int64_t FIndex = -1;
  THashItem* FItem = nullptr;
  THashItem* FNext = nullptr;
};

// String keys, compared and hashed ignoring case unless CaseSensitive.
class TDictionaryBase : public THashTable {
public:
  TDictionaryBase(uint32_t aValueSize, uint32_t aCapacity, uint32_t aGrowFactor);
  ~TDictionaryBase() override;

  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool aValue) { FCaseSensitive = aValue; }

  void Add(std::string_view aKey, const void* aValue);
  bool Exists(std::string_view aKey);
  void* FindValuePtr(std::string_view aKey);
  void Remove(std::string_view aKey);
  // TryRemove of every key, in list order.
  void Remove(const std::vector<std::string>& aKeys);
  bool TryRemove(std::string_view aKey);

  // h := h * 33 + c over the UTF-16 code units of the key (of its upper-case form when aUpper).
  static uint32_t StringKeyHash(std::string_view aKey, bool aUpper);

protected:
  void CopyKey(void* aDest, const void* aSource) override;
  void FinalizeKey(void* aKey) override;
  bool KeysEqual(const void* aKey1, const void* aKey2) override;
  uint32_t KeyHash(const void* aKey) override;

  bool FCaseSensitive = false;
};

namespace SimpleHash {

// String-to-string dictionary.
class TStringDictionary : public TDictionaryBase {
public:
  TStringDictionary(uint32_t aCapacity, uint32_t aGrowFactor);
  ~TStringDictionary() override;

  void Add(std::string_view aKey, std::string_view aValue);
  bool TryAdd(std::string_view aKey, std::string_view aValue);
  void AddOrReplace(std::string_view aKey, std::string_view aValue);
  using TDictionaryBase::Exists;
  bool TryGet(std::string_view aKey, std::string& aValue);
  // The first key, in enumeration order, whose value equals aValue exactly.
  bool TryGetValue(std::string_view aValue, std::string& aKey);
  TRef<IStringDictionaryHashEnum> NewEnum();

protected:
  void CopyValue(void* aDest, const void* aSource) override;
  void FinalizeValue(void* aValue) override;
};

} // namespace SimpleHash

// String-to-object dictionary; values are held by reference and disposed of with RefFree when the
// dictionary owns them.
class TObjectDictionary : public TDictionaryBase {
public:
  TObjectDictionary(bool anOwnObjects, uint32_t aCapacity, uint32_t aGrowFactor);
  ~TObjectDictionary() override;

  bool OwnObjects() const { return FOwnObjects; }
  // Raises on a duplicate key; returns aValue.
  TRefObject* Add(std::string_view aKey, TRefObject* aValue);
  bool TryAdd(std::string_view aKey, TRefObject* aValue);
  // Adds or replaces; a replaced object is released or disposed of as on removal (unless it is aValue).
  void Ensure(std::string_view aKey, TRefObject* aValue);
  TRefObject* Find(std::string_view aKey);
  TRefObject* Need(std::string_view aKey);
  TRef<IObjectDictionaryHashEnum> NewEnum();

protected:
  void CopyValue(void* aDest, const void* aSource) override;
  void FinalizeValue(void* aValue) override;

  bool FOwnObjects;
};

// 32-bit integer keys hashed by their own value.
class TIntHashBase : public THashTable {
public:
  TIntHashBase(uint32_t aValueSize, uint32_t aCapacity, uint32_t aGrowFactor);
  bool Exists(int32_t aKey) { return PairExists(&aKey); }
  void Remove(int32_t aKey) { RemovePair(&aKey); }

protected:
  // For descendants with a wider key slot (pointers).
  TIntHashBase(uint32_t aKeySize, uint32_t aValueSize, uint32_t aCapacity, uint32_t aGrowFactor)
      : THashTable(aKeySize, aValueSize, aCapacity, aGrowFactor) {}
  bool KeysEqual(const void* aKey1, const void* aKey2) override;
  uint32_t KeyHash(const void* aKey) override;
};

// Integer to pointer map; the pointers are not counted.
class TIntToPointerHash : public TIntHashBase {
public:
  TIntToPointerHash(uint32_t aCapacity, uint32_t aGrowFactor);
  void Add(int32_t aKey, void* aValue) { AddPair(&aKey, &aValue); }
  void Ensure(int32_t aKey, void* aValue) { SetPair(&aKey, &aValue); }
  void* Find(int32_t aKey);
  void* Need(int32_t aKey);
  bool TryRemove(int32_t aKey) { return TryRemovePair(&aKey); }

protected:
  TIntToPointerHash(uint32_t aKeySize, uint32_t aCapacity, uint32_t aGrowFactor);
};

// Pointer to pointer map: keys are compared and hashed as their address value.
class TPointerToPointerHash : public TIntToPointerHash {
public:
  TPointerToPointerHash(uint32_t aCapacity, uint32_t aGrowFactor);
  void Add(const void* aKey, void* aValue) { AddPair(&aKey, &aValue); }
  void Ensure(const void* aKey, void* aValue) { SetPair(&aKey, &aValue); }
  bool Exists(const void* aKey) { return PairExists(&aKey); }
  void* Find(const void* aKey);
  void* Need(const void* aKey);
  void Remove(const void* aKey) { RemovePair(&aKey); }
  bool TryRemove(const void* aKey) { return TryRemovePair(&aKey); }

protected:
  bool KeysEqual(const void* aKey1, const void* aKey2) override;
  uint32_t KeyHash(const void* aKey) override;
};
