#pragma once
// Unicode-aware case mapping and case-insensitive comparison of UTF-8 text (Cyrillic included).

#include <string>
#include <string_view>

std::string UpperCase(std::string_view aText);
std::string LowerCase(std::string_view aText);

// Compares ignoring case (by the upper-case forms); negative, 0 or positive like strcmp.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

// Compares case-sensitively by code point order; negative, 0 or positive.
int CompareStr(std::string_view a, std::string_view b);

// True for a Unicode letter or digit (Cyrillic included).
bool IsLetterOrDigit(char32_t aChar);

// aText with every occurrence of aPattern replaced by aValue, left to right, matched ignoring case: the
// characters are compared by their simple upper-case mapping, one character for one, so that a text
// whose full upper case is longer or shorter is matched all the same. An empty pattern replaces nothing.
std::string ReplaceTextIgnoringCase(std::string_view aText, std::string_view aPattern,
                                    std::string_view aValue);

// Compares ignoring the case of the ASCII letters only; for names of switches, verbs and variables.
bool SameTextAscii(std::string_view a, std::string_view b);

// True for a Unicode letter (Cyrillic included).
bool IsLetter(char32_t aChar);
