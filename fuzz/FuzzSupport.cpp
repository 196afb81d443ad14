/*
 * Creates one scratch folder per process, under TMPDIR or /tmp, which an exit handler removes.
 * ScratchFile writes inputs into it, and SplitAt cuts an input at a separator.
 */
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fuzz {

namespace {

// Never destroyed: the exit handler that removes the folder runs after static destructors would.
const std::string& ScratchFolder() {
  // If the lambda throws, the static is not set and the next call tries again.
  static const std::string* const folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/parvek-fuzz-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern becomes the folder's path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create the scratch folder");
    auto* path = new std::string(pattern);
    std::atexit([] {
      std::error_code error;
      // The error_code overload keeps a failed removal from throwing inside the exit handler.
      std::filesystem::remove_all(ScratchFolder(), error);
    });
    return path;
  }();
  return *folder;
}

} // namespace

std::string ScratchFile(std::string_view aName, std::string_view aBytes) {
  std::string path = ScratchFolder() + "/" + std::string(aName);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(aBytes.data(), static_cast<std::streamsize>(aBytes.size()));
  out.close();
  // Checked after close, which flushes, so late write failures are caught too.
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::pair<std::string_view, std::string_view> SplitAt(std::string_view anInput, std::string_view aSeparator) {
  size_t at = anInput.find(aSeparator);
  if (at == std::string_view::npos) return {anInput, std::string_view()};
  // "a|b|c" split at "|" gives "a" and "b|c".
  return {anInput.substr(0, at), anInput.substr(at + aSeparator.size())};
}

} // namespace fuzz
