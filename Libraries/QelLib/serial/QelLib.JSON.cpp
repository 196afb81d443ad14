/*
 * Implements the value record, the shared content storage, the factory and the reader and writer
 * entry points of the JSON model. Scalar content lives in a 16-byte buffer that is read and
 * written by byte copies, while text, bytes, object and array sit in their own fields. A
 * TJSONValue either forwards its conversions to a wrapped value or builds a temporary
 * TJSONValueImp over its own content, so both forms answer through the same getters. The factory's
 * scalar overloads take the same route: each argument becomes a plain-content record, and a new
 * value is built over that record's content. Write and Read check their argument before handing it
 * to the subclass hook.
 */
#include "Libraries/QelLib/serial/QelLib.JSON.h"

#include <cstring>

#include "Libraries/QelLib/serial/QelLib.JSON.Classes.h"

// ---- TInternalJSONValue ----

namespace {
// Copies the first sizeof(T) bytes of the storage into a T. Using memcpy sidesteps aliasing and
// alignment rules, and the static_assert keeps the read inside the 16-byte buffer.
template <class T> T LoadStorage(const uint8_t* aStorage) {
  static_assert(sizeof(T) <= 16);
  T value;
  std::memcpy(&value, aStorage, sizeof(T));
  return value;
}

// Counterpart of LoadStorage, with the same size bound; it touches only the first sizeof(T) bytes.
template <class T> void StoreStorage(uint8_t* aStorage, const T& aValue) {
  static_assert(sizeof(T) <= 16);
  std::memcpy(aStorage, &aValue, sizeof(T));
}
} // namespace

int32_t TInternalJSONValue::AsInt() const {
  return LoadStorage<int32_t>(FStorage);
}
int64_t TInternalJSONValue::AsInt64() const {
  return LoadStorage<int64_t>(FStorage);
}
double TInternalJSONValue::AsDouble() const {
  return LoadStorage<double>(FStorage);
}
bool TInternalJSONValue::AsBool() const {
  // Any non-zero first byte reads as true, whatever type last wrote the storage.
  return FStorage[0] != 0;
}
TGUID TInternalJSONValue::AsGUID() const {
  return LoadStorage<TGUID>(FStorage);
}
void TInternalJSONValue::SetAsInt(int32_t aValue) {
  StoreStorage(FStorage, aValue);
}
void TInternalJSONValue::SetAsInt64(int64_t aValue) {
  StoreStorage(FStorage, aValue);
}
void TInternalJSONValue::SetAsDouble(double aValue) {
  StoreStorage(FStorage, aValue);
}
void TInternalJSONValue::SetAsBool(bool aValue) {
  FStorage[0] = aValue ? 1 : 0;
}
void TInternalJSONValue::SetAsGUID(const TGUID& aValue) {
  StoreStorage(FStorage, aValue);
}

// Scalars, text and bytes are copied whatever JVType is, so leftover content of other kinds
// travels with the copy; only object and array are filtered by type.
void TInternalJSONValue::Clone(TInternalJSONValue& aDest) const {
  aDest.JVType = JVType;
  aDest.AsString = AsString;
  aDest.AsBinary = AsBinary;
  std::memcpy(aDest.FStorage, FStorage, sizeof(FStorage));
  // Only the container of the current type is content; one kept from an earlier type may even hold
  // the value itself, so it is not followed.
  aDest.AsObject = JVType == jtObject && AsObject ? AsObject->Clone() : TRef<IJSONObject>();
  aDest.AsArray = JVType == jtArray && AsArray ? AsArray->Clone() : TRef<IJSONArray>();
}

// ---- TJSONValue ----

TJSONValue::TJSONValue(const TRef<IJSONValue>& aJSONValue) : FJSONValue(aJSONValue) {
  // Only the type is cached here, and a nil value gives a null record. The cache is never
  // refreshed, so if the wrapped value later changes type, GetType, IsNull, TryGetAsString and the
  // Def getters still see the old type.
  FInternalJSONValue.JVType = aJSONValue ? aJSONValue->GetType() : jtNull;
}

TJSONValue::TJSONValue(int32_t aValue) {
  FInternalJSONValue.JVType = jtInt;
  FInternalJSONValue.SetAsInt(aValue);
}

TJSONValue::TJSONValue(int64_t aValue) {
  FInternalJSONValue.JVType = jtInt64;
  FInternalJSONValue.SetAsInt64(aValue);
}

TJSONValue::TJSONValue(double aValue) {
  FInternalJSONValue.JVType = jtDouble;
  FInternalJSONValue.SetAsDouble(aValue);
}

TJSONValue::TJSONValue(bool aValue) {
  FInternalJSONValue.JVType = jtBool;
  FInternalJSONValue.SetAsBool(aValue);
}

TJSONValue::TJSONValue(const std::string& aValue) {
  FInternalJSONValue.JVType = jtString;
  FInternalJSONValue.AsString = aValue;
}

TJSONValue::TJSONValue(const TGUID& aValue) {
  FInternalJSONValue.JVType = jtGUID;
  FInternalJSONValue.SetAsGUID(aValue);
}

TJSONValue::TJSONValue(const TBytes& aValue) {
  FInternalJSONValue.JVType = jtBinary;
  FInternalJSONValue.AsBinary = aValue;
}

TJSONValue::TJSONValue(const TRef<IJSONObject>& aValue) {
  FInternalJSONValue.JVType = jtObject;
  FInternalJSONValue.AsObject = aValue;
}

TJSONValue::TJSONValue(const TRef<IJSONArray>& aValue) {
  FInternalJSONValue.JVType = jtArray;
  FInternalJSONValue.AsArray = aValue;
}

namespace {
// The value whose getters a record answers with: the wrapped one, or a value over a copy of the plain
// content (so reading never changes the record).
TRef<IJSONValue> ReadSource(const TJSONValue& aRecord) {
  // A new value is built on each call for a plain record, so every conversion of such a record
  // creates one.
  if (aRecord.FJSONValue) return aRecord.FJSONValue;
  return MakeRef<TJSONValueImp>(aRecord.FInternalJSONValue);
}
} // namespace

TJSONValue::operator int32_t() const {
  return ReadSource(*this)->GetAsInt();
}
TJSONValue::operator int64_t() const {
  return ReadSource(*this)->GetAsInt64();
}
TJSONValue::operator double() const {
  return ReadSource(*this)->GetAsDouble();
}
TJSONValue::operator bool() const {
  return ReadSource(*this)->GetAsBool();
}
TJSONValue::operator std::string() const {
  return ReadSource(*this)->GetAsString();
}
TJSONValue::operator TGUID() const {
  return ReadSource(*this)->GetAsGUID();
}
TJSONValue::operator TBytes() const {
  return ReadSource(*this)->GetAsBinary();
}
TJSONValue::operator TRef<IJSONObject>() const {
  return ReadSource(*this)->GetAsObject();
}
TJSONValue::operator TRef<IJSONArray>() const {
  return ReadSource(*this)->GetAsArray();
}

// Only a cached type of jtString succeeds. Any other type fails and empties aValue, so callers can
// use aValue without checking the result.
bool TJSONValue::TryGetAsString(std::string& aValue) const {
  if (GetType() == jtString) {
    aValue = ReadSource(*this)->GetAsString();
    return true;
  }
  aValue.clear();
  return false;
}

// Only jtNull falls back to the default. Any other type, even one that does not fit the target,
// goes to the getter, which decides what an unfit type yields; the same holds for every Def getter
// below.
int32_t TJSONValue::DefInt(int32_t aDefaultValue) const {
  return IsNull() ? aDefaultValue : int32_t(*this);
}
int64_t TJSONValue::DefInt64(int64_t aDefaultValue) const {
  return IsNull() ? aDefaultValue : int64_t(*this);
}
double TJSONValue::DefDouble(double aDefaultValue) const {
  return IsNull() ? aDefaultValue : double(*this);
}
bool TJSONValue::DefBool(bool aDefaultValue) const {
  return IsNull() ? aDefaultValue : bool(*this);
}

std::string TJSONValue::DefString(const std::string& aDefaultValue) const {
  return IsNull() ? aDefaultValue : std::string(*this);
}

TGUID TJSONValue::DefGUID(const TGUID& aDefaultValue) const {
  return IsNull() ? aDefaultValue : TGUID(*this);
}

TBytes TJSONValue::DefBinary(const TBytes& aDefaultValue) const {
  return IsNull() ? aDefaultValue : TBytes(*this);
}

// ---- TJSON ----

TRef<IJSONObject> TJSON::JSONObject() {
  return MakeRef<TJSONObjectImp>();
}
TRef<IJSONArray> TJSON::JSONArray() {
  return MakeRef<TJSONArrayImp>();
}
TRef<IJSONValue> TJSON::JSONValue() {
  return MakeRef<TJSONValueImp>();
}

namespace {
// Every scalar overload of TJSON::JSONValue reaches this through TJSONValue's implicit
// constructors. For example, JSONValue(5) builds a jtInt record, and the new value is built over
// its content.
TRef<IJSONValue> NewValue(const TJSONValue& aContent) {
  return MakeRef<TJSONValueImp>(aContent.FInternalJSONValue);
}
} // namespace

TRef<IJSONValue> TJSON::JSONValue(int32_t aValue) {
  return NewValue(aValue);
}
TRef<IJSONValue> TJSON::JSONValue(double aValue) {
  return NewValue(aValue);
}
TRef<IJSONValue> TJSON::JSONValue(bool aValue) {
  return NewValue(aValue);
}
TRef<IJSONValue> TJSON::JSONValue(const std::string& aValue) {
  return NewValue(aValue);
}
TRef<IJSONValue> TJSON::JSONValue(const TGUID& aValue) {
  return NewValue(aValue);
}
TRef<IJSONValue> TJSON::JSONValue(const TBytes& aValue) {
  return NewValue(aValue);
}
TRef<IJSONValue> TJSON::JSONInt64Value(int64_t aValue) {
  return NewValue(aValue);
}

TRef<IJSONArray> TJSON::ToJSONArray(const std::vector<std::string>& aValue) {
  TRef<IJSONArray> result = JSONArray();
  // Entries are added as text and never parsed, so "1" stays the string "1" rather than becoming a
  // number.
  for (const auto& text : aValue)
    result->Add(text);
  return result;
}

std::vector<std::string> TJSON::FromJSONArray(const TRef<IJSONValue>& aValue) {
  std::vector<std::string> result;
  // A nil value, a non-array type or a nil array gives an empty vector rather than an error.
  if (!aValue || aValue->GetType() != jtArray) return result;
  TRef<IJSONArray> items = aValue->GetAsArray();
  if (!items) return result;
  const int32_t count = items->Count();
  result.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    result.push_back(items->Items(i).DefString(""));
  return result;
}

TRef<IJSONValue> TJSON::FromJSONString(std::string_view aJSONString) {
  return TJSONStringConverter::FromJSONString(aJSONString);
}

// ---- TJSONWriter, TJSONReader ----

void TJSONWriter::Write(const TRef<IJSONValue>& aValue) {
  // Because the assertion comes first, DoWriteValue implementations may assume a non-nil value.
  QEL_ASSERT(aValue, "JSON-значение для записи не задано");
  DoWriteValue(aValue);
}

TRef<IJSONValue> TJSONReader::Read(const TRef<IJSONValue>& aValue) {
  QEL_ASSERT(aValue, "JSON-значение для чтения не задано");
  // aValue is filled in place; returning that same reference is what lets CreateAndRead hand back
  // the fresh value.
  DoReadValue(aValue);
  return aValue;
}

TRef<IJSONValue> TJSONReader::CreateAndRead() {
  return Read(TJSON::JSONValue());
}
