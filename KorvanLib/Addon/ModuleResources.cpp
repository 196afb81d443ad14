/*
 * Keeps named byte blocks in one map keyed by the upper-cased name, so lookups ignore case.
 * Loading a bitmap checks the block's BMP headers and appends a copy to a list whose 1-based
 * position is the handle, leaving 0 for none; each load gives a new handle, even for one name.
 */
#include "KorvanLib/Addon/ModuleResources.h"

#include <map>
#include <string>

#include "platform/rtl/TextCase.h"

namespace {

std::map<std::string, std::vector<uint8_t>>& Resources() {
  static std::map<std::string, std::vector<uint8_t>> resources;
  return resources;
}

std::vector<std::vector<uint8_t>>& Bitmaps() {
  static std::vector<std::vector<uint8_t>> bitmaps;
  return bitmaps;
}

uint32_t ReadU32(const std::vector<uint8_t>& aBytes, size_t anOffset) {
  return uint32_t(aBytes[anOffset]) | uint32_t(aBytes[anOffset + 1]) << 8 | uint32_t(aBytes[anOffset + 2]) << 16 |
         uint32_t(aBytes[anOffset + 3]) << 24;
}

// A file header, an info header, and the size the header declares.
bool IsBmpImage(const std::vector<uint8_t>& aBytes) {
  // 54 bytes are the 14-byte file header and the 40-byte info header; offset 2 holds the file
  // size, offset 14 the info header's size.
  return aBytes.size() >= 54 && aBytes[0] == 'B' && aBytes[1] == 'M' && ReadU32(aBytes, 2) == aBytes.size() &&
         ReadU32(aBytes, 14) >= 40;
}

} // namespace

void RegisterModuleResource(std::string_view aName, std::vector<uint8_t> aBytes) {
  Resources()[UpperCase(aName)] = std::move(aBytes);
}

TM2Bitmap LoadBitmapResource(std::string_view aName) {
  auto it = Resources().find(UpperCase(aName));
  if (it == Resources().end() || !IsBmpImage(it->second)) return 0;
  Bitmaps().push_back(it->second);
  return static_cast<TM2Bitmap>(Bitmaps().size());
}

const std::vector<uint8_t>* BitmapImage(TM2Bitmap aBitmap) {
  if (aBitmap == 0 || aBitmap > Bitmaps().size()) return nullptr;
  return &Bitmaps()[aBitmap - 1];
}
