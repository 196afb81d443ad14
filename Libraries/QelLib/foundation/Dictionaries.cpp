/*
 * A string-valued dictionary built on TObjectDictionary. Each value is stored as a TStringObject
 * and read back through a checked cast, so an entry holding any other object raises on lookup.
 */
#include "Libraries/QelLib/foundation/Dictionaries.h"

namespace Dictionaries {

namespace {

const TStringObject* AsStringObject(TRefObject* anObject) {
  // A null pointer also fails the cast and raises.
  auto* object = dynamic_cast<const TStringObject*>(anObject);
  if (!object) throw Exception("Invalid class typecast");
  return object;
}

} // namespace

void TStringDictionary::Add(std::string_view aKey, std::string_view aValue) {
  TRef<TStringObject> object = MakeRef<TStringObject>(std::string(aValue));
  TObjectDictionary::Add(aKey, object.Get());
}

void TStringDictionary::Ensure(std::string_view aKey, std::string_view aValue) {
  TRef<TStringObject> object = MakeRef<TStringObject>(std::string(aValue));
  TObjectDictionary::Ensure(aKey, object.Get());
}

bool TStringDictionary::Find(std::string_view aKey, std::string& aValue) {
  // Cleared first, so a miss leaves the output empty.
  aValue.clear();
  auto* slot = static_cast<TRefObject**>(FindValuePtr(aKey));
  if (!slot) return false;
  aValue = AsStringObject(*slot)->FValue;
  return true;
}

std::string TStringDictionary::Need(std::string_view aKey) { return AsStringObject(TObjectDictionary::Need(aKey))->FValue; }

bool TStringDictionary::FindByValue(std::string_view aValue, std::string& aKey) {
  aKey.clear();
  TRef<IObjectDictionaryHashEnum> e = NewEnum();
  // A linear scan in enumeration order. Entries with a null object are skipped, and the first
  // matching value wins.
  while (e->Next()) {
    TRefObject* object = e->GetValue();
    if (object && AsStringObject(object)->FValue == aValue) {
      aKey = e->GetKey();
      return true;
    }
  }
  return false;
}

} // namespace Dictionaries
