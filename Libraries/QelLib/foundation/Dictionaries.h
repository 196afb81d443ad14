#pragma once
// A string-to-string dictionary built on the object dictionary, each text wrapped in a TStringObject.

#include <string>
#include <string_view>

#include "Libraries/QelLib/foundation/SimpleHash.h"

namespace Dictionaries {

// One text as a reference-counted object.
class TStringObject : public TRefObject {
public:
  explicit TStringObject(std::string aValue) : FValue(std::move(aValue)) {}
  std::string FValue;
};

class TStringDictionary : public TObjectDictionary {
public:
  TStringDictionary(bool anOwnObjects, uint32_t aCapacity, uint32_t aGrowFactor)
      : TObjectDictionary(anOwnObjects, aCapacity, aGrowFactor) {}

  // Raises on a duplicate key.
  void Add(std::string_view aKey, std::string_view aValue);
  void Ensure(std::string_view aKey, std::string_view aValue);
  // Empties aValue, then True with the stored text; a stored object of another class raises.
  bool Find(std::string_view aKey, std::string& aValue);
  std::string Need(std::string_view aKey);
  // The first key, in enumeration order, whose stored object is present and holds exactly aValue.
  bool FindByValue(std::string_view aValue, std::string& aKey);
};

} // namespace Dictionaries
