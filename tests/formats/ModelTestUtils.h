#pragma once
// Helpers of the agency model tests: namespace prefixes set for one test, elements loaded from inline
// XML, and the loaded texts of a model as "path=value" lines.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Libraries/QelLib/foundation/RunContexts.h"
#include "formats/core/NameSpaces.h"
#include "formats/core/TalmirElements.h"
#include "tests/formats/XmlTestNodes.h"

// A run of the test's own while it lives: the prefixes the test sets start empty and go with it, since
// a run never clears its registry.
class TTestPrefixes {
public:
  TTestPrefixes() : FContext(MakeRef<TRunContext>()), FScope(*FContext) {}

private:
  TRef<TRunContext> FContext;
  TRunContextScope FScope;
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
template <class T> TLeaves LoadedLeaves(std::string_view aXml) {
  return ModelLeaves(*LoadElement<T>(aXml));
}
using TLoadLeaves = TLeaves (*)(std::string_view aXml);

// One element class read from one text, with exactly the texts it must load.
struct TLeavesCase {
  const char* Name;
  TLoadLeaves Load;
  const char* Xml;
  TLeaves Expected;
};

// Every value of a fixture below aNode: attribute values and the texts of elements without child
// elements; decoys (values beginning with "decoy") left out.
inline void CollectValues(const TXMLNode* aNode, std::set<std::string>& aValues) {
  auto add = [&](const std::string& aValue) {
    if (!aValue.empty() && aValue.rfind("decoy", 0) != 0) aValues.insert(aValue);
  };
  for (const TXMLAttribute& attribute : aNode->Attributes())
    add(std::string(attribute.Value));
  bool hasElements = false;
  for (const TXMLNode* child : aNode->ChildNodes())
    if (child->NodeType() == ntElement) {
      hasElements = true;
      CollectValues(child, aValues);
    }
  if (!hasElements) add(aNode->Text());
}
