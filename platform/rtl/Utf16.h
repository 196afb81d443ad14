#pragma once
// UTF-8 to UTF-16 and back, the form ICU's text functions work on. A sequence that does not convert
// becomes U+FFFD.

#include <string>
#include <string_view>

std::u16string Utf8ToUtf16(std::string_view aText);
std::string Utf16ToUtf8(std::u16string_view aText);

// The same for names, which are bytes: bytes that are not UTF-8 become the lone surrogates U+DC80 to
// U+DCFF, which no UTF-16 text holds, and come back as the bytes they were, so that a file name passes
// through a UTF-16 interface unchanged. Other lone surrogates come back as U+FFFD.
std::u16string NameToUtf16(std::string_view aName);
std::string Utf16ToName(std::u16string_view aText);
