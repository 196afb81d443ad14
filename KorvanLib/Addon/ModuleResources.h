#pragma once
// The module's own resources: named byte blocks compiled into the module, and the bitmaps loaded from
// them, known to the host only by handle.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/korvan/M2SDK.h"

// Makes a block known under a name (case-insensitive); a later block of the same name replaces it.
void RegisterModuleResource(std::string_view aName, std::vector<uint8_t> aBytes);

// The handle of the bitmap resource of that name; 0 when there is none or it is no BMP file image.
TM2Bitmap LoadBitmapResource(std::string_view aName);
// The BMP file image of a handle; nil for an unknown handle.
const std::vector<uint8_t>* BitmapImage(TM2Bitmap aBitmap);
