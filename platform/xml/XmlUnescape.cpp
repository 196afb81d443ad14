/*
 * Undoes a second layer of entity escaping by running one find-and-replace pass per entity over a
 * copy of the text.
 */
#include "platform/xml/XmlUnescape.h"

namespace {

void ReplaceAll(std::string& aText, std::string_view aFrom, std::string_view aTo) {
  std::string result;
  size_t start = 0;
  for (size_t found; (found = aText.find(aFrom, start)) != std::string::npos; start = found + aFrom.size())
    result.append(aText, start, found - start).append(aTo);
  // start stays 0 only when aFrom never occurred, so the text is left as it is and no copy is
  // built.
  if (start == 0) return;
  result.append(aText, start, std::string::npos);
  aText = std::move(result);
}

} // namespace

std::string XmlUnescape(std::string_view aText) {
  std::string text(aText);
  ReplaceAll(text, "&apos;", "'");
  ReplaceAll(text, "&quot;", "\"");
  ReplaceAll(text, "&gt;", ">");
  ReplaceAll(text, "&lt;", "<");
  ReplaceAll(text, "&amp;", "&");
  return text;
}
