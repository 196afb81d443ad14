#include "platform/gdal_bridge/GdalBridgeDefinitionFiles.h"

#include <vector>

namespace KorvanGdal {

namespace {

// The parameters whose values PROJ opens as files: init files, datum and geoid grids, the grids of the
// grid shifts and deformations, triangulations, deformation models and the old grid catalogues.
constexpr std::string_view kFileKeys[] = {"init", "nadgrids", "geoidgrids", "grids", "xy_grids",
                                          "z_grids", "file",     "model",      "catalog"};

char AsciiLower(char aChar) { return aChar >= 'A' && aChar <= 'Z' ? static_cast<char>(aChar - 'A' + 'a') : aChar; }

bool SameAscii(std::string_view aLeft, std::string_view aRight) {
  if (aLeft.size() != aRight.size()) return false;
  for (size_t i = 0; i < aLeft.size(); ++i)
    if (AsciiLower(aLeft[i]) != AsciiLower(aRight[i])) return false;
  return true;
}

// PROJ reads ';' as a blank.
bool IsBlank(char aChar) {
  return aChar == ' ' || aChar == '\t' || aChar == '\n' || aChar == '\r' || aChar == '\v' || aChar == '\f' ||
         aChar == ';';
}

bool IsFileKey(std::string_view aKey) {
  for (std::string_view key : kFileKeys)
    if (SameAscii(aKey, key)) return true;
  return false;
}

// A name PROJ opens as it stands instead of looking it up in its data folders ("~/" is the home folder).
bool NamesAPath(std::string_view aName) {
  return aName.find('/') != std::string_view::npos || aName.find('\\') != std::string_view::npos ||
         (!aName.empty() && aName[0] == '~');
}

// Whether a name of a comma-separated list of files (each may be marked optional with '@') is a path.
bool ListNamesAPath(std::string_view aList) {
  size_t start = 0;
  while (start <= aList.size()) {
    size_t end = aList.find(',', start);
    if (end == std::string_view::npos) end = aList.size();
    std::string_view name = aList.substr(start, end - start);
    while (!name.empty() && (IsBlank(name.front()) || name.front() == '@')) name.remove_prefix(1);
    while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
    if (NamesAPath(name)) return true;
    start = end + 1;
  }
  return false;
}

// A quoted text from its opening quote at aPos; two quotes inside stand for one. aPos ends after the
// closing quote, or at the end of an unclosed text.
std::string QuotedText(std::string_view aText, size_t& aPos) {
  std::string value;
  ++aPos;
  while (aPos < aText.size()) {
    if (aText[aPos] == '"') {
      if (aPos + 1 < aText.size() && aText[aPos + 1] == '"') {
        value += '"';
        aPos += 2;
        continue;
      }
      ++aPos;
      break;
    }
    value += aText[aPos++];
  }
  return value;
}

bool IsWordChar(char aChar) {
  return (aChar >= 'A' && aChar <= 'Z') || (aChar >= 'a' && aChar <= 'z') || (aChar >= '0' && aChar <= '9') ||
         aChar == '_';
}

struct TWktNode {
  std::string Keyword;
  std::vector<std::string> Texts;
};

std::string PathOfWktNode(const TWktNode& aNode) {
  if (SameAscii(aNode.Keyword, "PARAMETERFILE")) {
    for (size_t i = 1; i < aNode.Texts.size(); ++i)
      if (ListNamesAPath(aNode.Texts[i])) return "PARAMETERFILE " + aNode.Texts[i];
  } else if (SameAscii(aNode.Keyword, "EXTENSION") && aNode.Texts.size() >= 2) {
    if (SameAscii(aNode.Texts[0], "PROJ4_GRIDS") && ListNamesAPath(aNode.Texts[1]))
      return "EXTENSION PROJ4_GRIDS " + aNode.Texts[1];
    if (SameAscii(aNode.Texts[0], "PROJ4")) return PathNamedInProjString(aNode.Texts[1]);
  }
  return {};
}

} // namespace

std::string PathNamedInProjString(std::string_view aText) {
  const size_t length = aText.size();
  size_t pos = 0;
  while (pos < length) {
    // A parameter begins after blanks; the '+' before it is dropped.
    while (pos < length && (IsBlank(aText[pos]) || aText[pos] == '+')) ++pos;
    const size_t keyStart = pos;
    while (pos < length && !IsBlank(aText[pos]) && aText[pos] != '=') ++pos;
    const std::string_view key = aText.substr(keyStart, pos - keyStart);
    // '=' takes the blanks on both sides of it.
    size_t next = pos;
    while (next < length && IsBlank(aText[next])) ++next;
    if (next >= length || aText[next] != '=') continue; // a flag
    pos = next + 1;
    while (pos < length && IsBlank(aText[pos])) ++pos;
    std::string value;
    if (pos < length && aText[pos] == '"') {
      value = QuotedText(aText, pos);
    } else {
      while (pos < length) {
        if (!IsBlank(aText[pos])) {
          value += aText[pos++];
          continue;
        }
        // So does ',' between the names of a list.
        next = pos;
        while (next < length && IsBlank(aText[next])) ++next;
        if ((!value.empty() && value.back() == ',') || (next < length && aText[next] == ',')) {
          pos = next;
          continue;
        }
        break;
      }
    }
    if (IsFileKey(key) && ListNamesAPath(value)) return std::string(key) + "=" + value;
  }
  return {};
}

std::string PathNamedInWkt(std::string_view aText) {
  std::vector<TWktNode> open;
  // The word read last, the keyword of a bracket that follows it; blanks may stand between them.
  std::string word;
  bool inWord = false;
  size_t pos = 0;
  while (pos < aText.size()) {
    const char c = aText[pos];
    if (c == '"') {
      std::string text = QuotedText(aText, pos);
      if (!open.empty()) open.back().Texts.push_back(std::move(text));
      word.clear();
      inWord = false;
      continue;
    }
    ++pos;
    if (IsWordChar(c)) {
      if (!inWord) word.clear();
      word += c;
      inWord = true;
      continue;
    }
    inWord = false;
    if (c == '[' || c == '(') {
      open.push_back({std::move(word), {}});
      word.clear();
    } else if (c == ']' || c == ')') {
      if (!open.empty()) {
        if (std::string path = PathOfWktNode(open.back()); !path.empty()) return path;
        open.pop_back();
      }
      word.clear();
    } else if (!IsBlank(c)) {
      word.clear();
    }
  }
  // Nodes a damaged text leaves open are looked at all the same.
  for (const TWktNode& node : open)
    if (std::string path = PathOfWktNode(node); !path.empty()) return path;
  return {};
}

std::string DefinitionFileRefusal(std::string_view aFormat, std::string_view aText) {
  std::string path;
  if (SameAscii(aFormat, "PROJ4")) path = PathNamedInProjString(aText);
  else if (SameAscii(aFormat, "WKT")) path = PathNamedInWkt(aText);
  if (path.empty()) return {};
  // PROJ opens what a definition names as it stands: a pipe there would hold the caller forever.
  return "Описание называет файл по пути, а такой файл не открывается: \"" + path +
         "\"; называть можно только файлы из папок данных PROJ";
}

} // namespace KorvanGdal
