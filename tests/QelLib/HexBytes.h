#pragma once
// Byte arrays written as hexadecimal pairs separated by blanks ("0C 00 10"), for golden-byte tests.

#include <cstdio>
#include <string>

#include "Libraries/QelLib/foundation/BytesUtils.h"

inline TBytes HexBytes(const std::string& aText) {
  TBytes bytes;
  for (size_t i = 0; i + 1 < aText.size();) {
    if (aText[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<uint8_t>(std::stoi(aText.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

// The first aCount bytes (all of them by default) as upper-case pairs.
inline std::string BytesHex(const TBytes& aBytes, size_t aCount = std::string::npos) {
  std::string text;
  char buffer[4];
  for (size_t i = 0; i < aCount && i < aBytes.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "%s%02X", text.empty() ? "" : " ", aBytes[i]);
    text += buffer;
  }
  return text;
}
