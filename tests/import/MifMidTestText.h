#pragma once
// Large MIF and MID texts of the reader's tests, made where they are needed.

#include <cstddef>
#include <string>

// aText aCount times over.
inline std::string Repeated(const std::string& aText, size_t aCount) {
  std::string result;
  result.reserve(aText.size() * aCount);
  for (size_t i = 0; i < aCount; ++i)
    result += aText;
  return result;
}
