#pragma once
// What this process has read from files so far, to tell how often a file was read.

#include <cstdint>
#include <fstream>
#include <string>

// The bytes read so far; -1 when the system does not tell.
inline int64_t BytesRead() {
  std::ifstream in("/proc/self/io");
  std::string name;
  int64_t value = 0;
  while (in >> name >> value)
    if (name == "rchar:") return value;
  return -1;
}
