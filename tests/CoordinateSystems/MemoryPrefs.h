/*
 * Keeps preference strings in a std::map so tests can write, read and drop them with no real
 * store; reading a key that was never put returns the given default.
 */
#pragma once
// A preference store over a map, for tests.

#include <map>
#include <string>

#include "Libraries/CoordinateSystems/UserPrefs.h"

class TMemoryPrefs : public TUserPrefs {
public:
  std::string GetStr(const std::string& aKey, const std::string& aDefault) override {
    auto it = FValues.find(aKey);
    return it == FValues.end() ? aDefault : it->second;
  }
  std::string PutStr(const std::string& aKey, const std::string& aValue) override {
    FValues[aKey] = aValue;
    // Returns the value just stored, so a caller can write and use it in one expression.
    return aValue;
  }
  void Remove(const std::string& aKey) override { FValues.erase(aKey); }

  std::map<std::string, std::string> FValues;
};
