#pragma once
// UTF-8 to UTF-16 and back, the form ICU's text functions work on. A sequence that does not convert
// becomes U+FFFD.

#include <string>
#include <string_view>

std::u16string Utf8ToUtf16(std::string_view aText);
std::string Utf16ToUtf8(std::u16string_view aText);
