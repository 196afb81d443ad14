#pragma once
// Shared pieces of the fuzz targets: the input as a stream or as a file, and input splitting.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"

namespace fuzz {

inline std::string_view Text(const uint8_t* aData, size_t aSize) {
  return std::string_view(reinterpret_cast<const char*>(aData), aSize);
}

inline TMemoryStream StreamOf(std::string_view aBytes) {
  return TMemoryStream(std::vector<uint8_t>(aBytes.begin(), aBytes.end()));
}

// Writes aBytes to a file of this process's scratch folder (removed at exit) and returns its path; the
// same name is reused for the same aName.
std::string ScratchFile(std::string_view aName, std::string_view aBytes);

// The part of anInput before the first aSeparator and the part after it (empty when there is none).
std::pair<std::string_view, std::string_view> SplitAt(std::string_view anInput, std::string_view aSeparator);

} // namespace fuzz
