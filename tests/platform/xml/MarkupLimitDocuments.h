#pragma once
// Documents at and beyond the reader's limits on nesting and attributes.

#include <string>

// aDepth nested elements around the text "x".
inline std::string Nested(int aDepth) {
  std::string xml;
  for (int i = 0; i < aDepth; ++i) xml += "<e>";
  xml += "x";
  for (int i = 0; i < aDepth; ++i) xml += "</e>";
  return xml;
}

// aCount attributes a0="aValue" a1="aValue" ...
inline std::string Attributes(int aCount, const std::string& aValue = "v") {
  std::string xml;
  for (int i = 0; i < aCount; ++i) xml += " a" + std::to_string(i) + "=\"" + aValue + "\"";
  return xml;
}
