/*
 * Reads and rewrites INI files whole. ProfileLines loads and decodes every line on each call, and
 * the read and the write share the same section and key matching. A read searches every section of
 * the name and takes the first key line in file order. A write looks only in the first such
 * section, replaces the first key line there, and saves the whole file again through
 * SaveFileAtomically. No file stays open between calls.
 */
#include "Libraries/Controls/PrivateProfiles.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "Libraries/QelLib/foundation/CsvTexts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"

namespace {

// The lines of the profile, without their line breaks; none when it cannot be read.
std::vector<std::string> ProfileLines(const std::string& aFileName) {
  std::vector<std::string> lines;
  std::ifstream file(aFileName, std::ios::binary);
  // A missing or unreadable file yields no lines: a read sees a missing key and a write starts an
  // empty file.
  if (!file) return lines;
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string text;
  if (TryStoredTextToUtf8(bytes, text) != stfNone) text = AnsiToUtf8(bytes);
  size_t start = 0;
  // Splitting on '\n' and dropping one trailing '\r' reads both LF and CRLF files. A final line
  // break adds no empty line, because the loop ends once start passes the size.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The name of a section line ("[name]"), or false for another line.
bool SectionName(std::string_view aLine, std::string_view& aName) {
  const std::string_view line = TrimText(aLine);
  // A '[' line without ']' still counts as a section, named up to the line end. Text after ']' is
  // ignored.
  if (line.empty() || line.front() != '[') return false;
  const size_t close = line.find(']');
  aName = TrimText(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  return true;
}

// Whether the line is an entry of aKey; its value then goes to aValue.
bool IsKeyLine(std::string_view aLine, std::string_view aKey, std::string_view& aValue) {
  // Only the first '=' splits, so "a=b=c" has key "a" and value "b=c". A line without '=' never
  // matches.
  const size_t equal = aLine.find('=');
  if (equal == std::string_view::npos || !SameText(TrimText(aLine.substr(0, equal)), TrimText(aKey))) return false;
  aValue = TrimText(aLine.substr(equal + 1));
  return true;
}

} // namespace

std::string GetPrivateProfileText(const std::string& aFileName, std::string_view aSection, std::string_view aKey,
                                  size_t aMaxLength) {
  bool inSection = false;
  for (const std::string& line : ProfileLines(aFileName)) {
    std::string_view name;
    if (SectionName(line, name)) {
      inSection = SameText(name, TrimText(aSection));
      continue;
    }
    std::string_view value;
    if (!inSection || !IsKeyLine(line, aKey, value)) continue;
    // Only a matching pair is removed: "'x'" gives x, while "'x" stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return std::string(Utf8Left(value, aMaxLength));
  }
  return {};
}

void WritePrivateProfileText(const std::string& aFileName, std::string_view aSection, std::string_view aKey,
                             std::string_view aValue) {
  std::vector<std::string> lines = ProfileLines(aFileName);
  const std::string entry = std::string(TrimText(aKey)) + "=" + std::string(aValue);
  bool inSection = false;
  size_t sectionEnd = std::string::npos; // after the last non-blank line of the section
  bool written = false;
  for (size_t i = 0; i < lines.size() && !written; ++i) {
    std::string_view name;
    if (SectionName(lines[i], name)) {
      // The next section after the matching one ends the search, so a later section with the same
      // name is never looked at.
      if (inSection) break;
      inSection = SameText(name, TrimText(aSection));
      // sectionEnd starts right below the header, so a section holding no entries gets the new key
      // directly under it.
      if (inSection) sectionEnd = i + 1;
      continue;
    }
    if (!inSection) continue;
    std::string_view value;
    if (IsKeyLine(lines[i], aKey, value)) {
      lines[i] = entry;
      written = true;
    } else if (!TrimText(lines[i]).empty()) {
      sectionEnd = i + 1;
    }
  }
  if (!written) {
    if (sectionEnd != std::string::npos) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
    } else {
      // A missing section is appended at the end with no blank line before it.
      lines.push_back("[" + std::string(TrimText(aSection)) + "]");
      lines.push_back(entry);
    }
  }
  std::string text;
  // Every line, including the last, is written with CRLF, whatever line ends the file had before.
  for (const std::string& line : lines) text += line + "\r\n";
  SaveFileAtomically(aFileName, Utf8ToAnsiOrMarkedUtf8(text));
}
