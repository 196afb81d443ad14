#pragma once
// A positional tree of values: each slot of a list is empty, holds one Variant or holds a nested list;
// it turns into a compact self-describing byte form and back.

#include <cstdint>
#include <vector>

#include "platform/rtl/RefObjects.h"
#include "platform/ole/Variant.h"

// One Variant held in a slot.
class TVariantValue : public TRefObject {
public:
  explicit TVariantValue(const TVariant& aValue) : Value(aValue) {}
  TVariant Value;
};

// How a slot's content is cleaned, tested for emptiness and copied; one shared instance per kind.
class TValueType {
public:
  virtual ~TValueType() = default;
  virtual void Cleanup(TObject* anItem);
  virtual bool IsEmpty(TObject* anItem);
  // A new item with the same content; nil for an empty slot.
  virtual TRef<TRefObject> Copy(TObject* anItem);

  // The instance for a slot's content: none, a TVariantValue or a nested list.
  static TValueType& FromValue(TObject* anItem);
};

class TVariantValueType : public TValueType {
public:
  bool IsEmpty(TObject* anItem) override;
  TRef<TRefObject> Copy(TObject* anItem) override;
};

class TListValueType : public TValueType {
public:
  void Cleanup(TObject* anItem) override;
  bool IsEmpty(TObject* anItem) override;
  TRef<TRefObject> Copy(TObject* anItem) override;
};

// Positional bag of values; it owns its slots' items.
class TValueList : public TRefObject {
public:
  TValueList() : FItems(true) {}

  int32_t Count() const { return FItems.Count(); }
  void Clear();
  // Deep copy of the other list's slots; nil leaves the list empty.
  void Assign(const TValueList* anOther);
  // Drops trailing empty slots and empties inner ones, nested lists first.
  void Cleanup();

  bool HasValue(int32_t anIndex) const;
  // Unassigned beyond the end or at an empty slot; raises at a nested list.
  TVariant GetVariant(int32_t anIndex) const;
  TVariant GetVariant(int32_t anIndex, const TVariant& aDefault) const;
  bool GetBoolean(int32_t anIndex) const;
  int32_t GetInteger(int32_t anIndex) const;
  int64_t GetInt64(int32_t anIndex) const;
  std::string GetString(int32_t anIndex) const;
  // A copy of the bytes of an array-of-bytes Variant; raises for another kind of value.
  std::vector<uint8_t> GetBytes(int32_t anIndex) const;
  // The nested list itself (nil beyond the end or at an empty slot); raises at a Variant.
  TValueList* GetList(int32_t anIndex) const;
  TValueList* TryGetList(int32_t anIndex) const;
  // The nested list at anIndex, made (over a Variant too) when there is none.
  TValueList* EnsureList(int32_t anIndex);

  // An unassigned value empties the slot; otherwise the list grows to reach anIndex.
  void SetVariant(int32_t anIndex, const TVariant& aValue);
  void SetBoolean(int32_t anIndex, bool aValue, bool aDefault);
  void SetBytes(int32_t anIndex, const std::vector<uint8_t>& aBytes);
  // Empties an existing slot; the number of slots stays.
  void SetEmpty(int32_t anIndex);

  void SaveToStream(TStream& aStream) const;
  // Clears first; a damaged or short stream raises, and the slots read before stay. The declared count
  // only reserves room: a sparse entry may jump beyond it, but not beyond the slots and bytes there are.
  void LoadFromStream(TStream& aStream);
  // LoadFromStream; on any failure the list is left empty and the answer is False.
  bool TryLoadFromStream(TStream& aStream);
  // No bytes at all for a list without slots.
  std::vector<uint8_t> SaveToBytes() const;
  void LoadFromBytes(const std::vector<uint8_t>& aBytes);

  // Deepest nesting a stream may have; deeper input is refused rather than exhausting the stack.
  static constexpr int kMaxLoadDepth = 1000;

private:
  TObject* Item(int32_t anIndex) const { return FItems.Items(anIndex); }
  void Grow(int32_t anIndex);
  void LoadFromStream(TStream& aStream, int aDepth);

  TRefObjectList FItems;
};
