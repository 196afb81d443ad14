#pragma once
// Private profile (INI) files as the desktop's profile functions read and write them: sections and keys
// found ignoring case, values as the line holds them, and a write that changes only the line of its key.

#include <string>
#include <string_view>

// The value of aKey in aSection: the text after the first "=" of its line, trimmed, without one pair of
// enclosing quotes (" or '), cut to aMaxLength characters; empty when the file, the section or the key is
// missing.
std::string GetPrivateProfileText(const std::string& aFileName, std::string_view aSection, std::string_view aKey,
                                  size_t aMaxLength);
// Writes "aKey=aValue" in place of the key's line, as the last line of its section when the section has
// none, or in a new section at the end of the file; every other line stays as it was. Raises the file
// error when the profile cannot be written.
void WritePrivateProfileText(const std::string& aFileName, std::string_view aSection, std::string_view aKey,
                             std::string_view aValue);
