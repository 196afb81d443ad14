#pragma once
// Implementation of the JSON model: values, objects with their pair lists, arrays, and the text parser
// behind TJSON::FromJSONString.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Libraries/QelLib/serial/QelLib.JSON.h"

// One named value of an object.
class TJSONPair : public TRefObject {
public:
  TJSONPair(std::string aName, TRef<IJSONValue> aValue)
      : FName(std::move(aName)), FValue(std::move(aValue)) {}

  const std::string& Name() const { return FName; }
  const TRef<IJSONValue>& Value() const { return FValue; }
  TJSONType JType() const { return FValue ? FValue->GetType() : jtNull; }

private:
  std::string FName;
  TRef<IJSONValue> FValue;
};

// The pairs of an object, owned; names compare exactly and the first match wins.
class TJSONPairList : public Generics::TRefObjectList<TJSONPair> {
public:
  using TBase = Generics::TRefObjectList<TJSONPair>;
  using TBase::IndexOf;
  using TBase::Remove;

  TJSONPairList() : TBase(true) {}

  bool HasPair(const std::string& aName) const { return IndexOf(aName) >= 0; }
  // The value of the first pair named aName, or nil.
  TRef<IJSONValue> GetByName(const std::string& aName) const;
  // -1 when absent.
  int32_t IndexOf(const std::string& aName) const;
  // Removes the first pair named aName; True when one was removed.
  bool Remove(const std::string& aName);
  TJSONPair* GetItem(int32_t anIndex) const { return Items(anIndex); }

protected:
  void Notify(TJSONPair* anItem, TCollectionNotification anAction) override;

private:
  void BuildIndex() const;

  // Name to first position, used from this many pairs on, so that filling and searching a large object
  // does not scan all its pairs for every name.
  static constexpr int32_t kIndexFrom = 16;
  // Appending keeps it; any removal drops it. Moving pairs about does not notify, so a hit is checked.
  mutable std::unordered_map<std::string_view, int32_t> FIndex;
  mutable bool FIndexValid = false;
};

// A value; a new one is null.
class TJSONValueImp : public TRefObject, public IJSONValue {
public:
  TJSONValueImp() = default;
  explicit TJSONValueImp(TInternalJSONValue aValue) : FValue(std::move(aValue)) {}

  void Clear() override;
  std::string ToString() override;
  std::string ToString(const TJSONStrParams& aParams) override;

  TRef<IJSONValue> Clone() override;
  bool IsEqual(const TRef<IJSONValue>& aJSONValue) override;
  bool IsNull() override { return FValue.JVType == jtNull; }
  bool IsArray() override { return FValue.JVType == jtArray; }
  bool IsObject() override { return FValue.JVType == jtObject; }
  TJSONType GetType() override { return FValue.JVType; }

  int32_t GetAsInt() override;
  int64_t GetAsInt64() override;
  double GetAsDouble() override;
  bool GetAsBool() override;
  std::string GetAsString() override;
  TGUID GetAsGUID() override;
  TBytes GetAsBinary() override;
  TRef<IJSONObject> GetAsObject() override;
  TRef<IJSONArray> GetAsArray() override;

  void SetAsInt(int32_t aValue) override;
  void SetAsInt64(int64_t aValue) override;
  void SetAsDouble(double aValue) override;
  void SetAsBool(bool aValue) override;
  void SetAsString(const std::string& aValue) override;
  void SetAsGUID(const TGUID& aValue) override;
  void SetAsBinary(const TBytes& aValue) override;
  void SetAsObject(const TRef<IJSONObject>& aValue) override;
  void SetAsArray(const TRef<IJSONArray>& aValue) override;

  const TInternalJSONValue& Content() const { return FValue; }

private:
  TInternalJSONValue FValue;
};

// An object: pairs in insertion order.
class TJSONObjectImp : public TRefObject, public IJSONObject {
public:
  using IJSONObject::Add;

  void Clear() override;
  std::string ToString() override;
  std::string ToString(const TJSONStrParams& aParams) override;

  TRef<IJSONObject> Clone() override;
  bool IsEqual(const TRef<IJSONObject>& aJSONObject) override;
  bool IsEmpty() override { return FPairs.IsEmpty(); }
  TRef<IJSONValue> Add(const std::string& aName) override;
  TRef<IJSONValue> Add(const std::string& aName, int32_t aValue) override;
  TRef<IJSONValue> Add(const std::string& aName, double aValue) override;
  TRef<IJSONValue> Add(const std::string& aName, bool aValue) override;
  TRef<IJSONValue> Add(const std::string& aName, const std::string& aValue) override;
  TRef<IJSONValue> Add(const std::string& aName, const TGUID& aValue) override;
  TRef<IJSONValue> Add(const std::string& aName, const TBytes& aValue) override;
  TRef<IJSONValue> AddInt64(const std::string& aName, int64_t aValue) override;
  TRef<IJSONObject> AddObject(const std::string& aName, const TRef<IJSONObject>& anObject) override;
  TRef<IJSONArray> AddArray(const std::string& aName, const TRef<IJSONArray>& anArray) override;
  TRef<IJSONValue> AddValue(const std::string& aName, const TRef<IJSONValue>& aValue) override;
  bool Remove(const std::string& aName) override { return FPairs.Remove(aName); }
  bool HasProperty(const std::string& aName) override { return FPairs.HasPair(aName); }
  int32_t IndexOf(const std::string& aName) override { return FPairs.IndexOf(aName); }
  TJSONValue GetValue(const std::string& aName) override;
  TJSONValue TryGetValue(const std::string& aName) override;
  bool TryGetValue(const std::string& aName, TJSONValue& aJSONValue) override;
  TJSONValue Values(const std::string& aName) override;
  void SetValues(const std::string& aName, const TJSONValue& aValue) override;
  TJSONPair* Pairs(int32_t anIndex) override;
  int32_t Count() override { return FPairs.Count(); }
  TRef<IJSONValue> AsJSONValue() override;

  const TJSONPairList& PairList() const { return FPairs; }
  bool AlreadyLinked() const { return FAlreadyLinked; }

private:
  void CheckNewName(const std::string& aName);
  TRef<IJSONValue> AppendPair(const std::string& aName, TRef<IJSONValue> aValue);
  TRef<IJSONValue> ValueOrNewNull(const std::string& aName);

  TJSONPairList FPairs;
  bool FAlreadyLinked = false;

  friend class TJSONLinks;
};

// An array: items by position.
class TJSONArrayImp : public TRefObject, public IJSONArray {
public:
  using IJSONArray::Add;

  void Clear() override { FItems.clear(); }
  std::string ToString() override;
  std::string ToString(const TJSONStrParams& aParams) override;

  TRef<IJSONArray> Clone() override;
  bool IsEqual(const TRef<IJSONArray>& aJSONArray) override;
  bool IsEmpty() override { return FItems.empty(); }
  TRef<IJSONValue> Add() override;
  TRef<IJSONValue> Add(int32_t aValue) override;
  TRef<IJSONValue> Add(double aValue) override;
  TRef<IJSONValue> Add(bool aValue) override;
  TRef<IJSONValue> Add(const std::string& aValue) override;
  TRef<IJSONValue> Add(const TGUID& aValue) override;
  TRef<IJSONValue> Add(const TBytes& aValue) override;
  TRef<IJSONValue> AddInt64(int64_t aValue) override;
  TRef<IJSONObject> AddObject(const TRef<IJSONObject>& anObject) override;
  TRef<IJSONArray> AddArray(const TRef<IJSONArray>& anArray) override;
  TRef<IJSONValue> AddValue(const TRef<IJSONValue>& aValue) override;
  void Delete(int32_t anIndex) override;
  TJSONValue Items(int32_t anIndex) override;
  int32_t Count() override { return static_cast<int32_t>(FItems.size()); }
  TRef<IJSONValue> AsJSONValue() override;

  const std::vector<TRef<IJSONValue>>& ItemList() const { return FItems; }
  bool AlreadyLinked() const { return FAlreadyLinked; }

private:
  void CheckIndex(int32_t anIndex) const;
  TRef<IJSONValue> AppendItem(TRef<IJSONValue> aValue);

  std::vector<TRef<IJSONValue>> FItems;
  bool FAlreadyLinked = false;

  friend class TJSONLinks;
};

// Calls aTarget's setter for the type of aSource with aSource's content (a container itself, not a
// copy); a null record changes nothing.
void AssignJSONValue(IJSONValue& aTarget, const TJSONValue& aSource);

// How a number literal becomes a value.
enum TJSONNumberTyping : uint8_t {
  // '.' or an exponent makes a Double; other literals are integers, jtInt only when their magnitude is
  // below 2147483647 (so 2147483647, -2147483647 and -2147483648 are jtInt64).
  jntByLiteral,
  // A number without a fractional part is a jtInt (3.0 reads as 3); one beyond 32 bits raises the
  // integer conversion error. Any other number is a Double.
  jntWholeAsInteger,
};

// Text to model.
class TJSONStringConverter {
public:
  TJSONStringConverter() = delete;

  // A new value parsed from the text; invalid text raises EQelSysJSONParseException.
  static TRef<IJSONValue> FromJSONString(std::string_view aJSONString);
  // Parses aText into a new value. Invalid text (a number beyond the range of a Double included) gives
  // False and the parser's message in anError; errors of the model (a repeated name) are raised.
  static bool TryParseText(std::string_view aText, TJSONNumberTyping aTyping, TRef<IJSONValue>& aValue,
                           std::string& anError);
};
