#pragma once
// Helpers of the agency model tests: namespace prefixes set for one test, elements loaded from inline
// XML, and the loaded texts of a model as "path=value" lines.

#include <string>
#include <string_view>
#include <vector>

#include "formats/NameSpaces.h"
#include "formats/TalmirElements.h"
#include "tests/formats/XmlTestNodes.h"

// Sets the prefixes a test's XML declares and clears the registry when the test ends.
class TTestPrefixes {
public:
  TTestPrefixes() { NameSpace()->Clear(); }
  ~TTestPrefixes() { NameSpace()->Clear(); }
};

// A new T that has read the document element of aXml.
template <class T> TRef<T> LoadElement(std::string_view aXml) {
  TXmlText xml(aXml);
  TRef<T> element = MakeRef<T>();
  element->LoadFromXml(xml.Node());
  return element;
}

using TLeaves = std::vector<std::string>;

// The loaded texts of a new T that has read the document element of aXml.
template <class T> TLeaves LoadedLeaves(std::string_view aXml) { return ModelLeaves(*LoadElement<T>(aXml)); }
using TLoadLeaves = TLeaves (*)(std::string_view aXml);

// One element class read from one text, with exactly the texts it must load.
struct TLeavesCase {
  const char* Name;
  TLoadLeaves Load;
  const char* Xml;
  TLeaves Expected;
};
