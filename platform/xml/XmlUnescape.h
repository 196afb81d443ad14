#pragma once
// The unescaping some agency texts need on top of the XML decoding (their entities were escaped twice).

#include <string>
#include <string_view>

// Replaces "&apos;", "&quot;", "&gt;", "&lt;" and last "&amp;" by their characters, one pass each in
// that order, so "&amp;lt;" becomes "&lt;", not "<".
std::string XmlUnescape(std::string_view aText);
