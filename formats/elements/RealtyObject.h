#pragma once
// The realty objects of a block, each created by the class its element names.

#include <vector>

#include "formats/elements/RealtyObjectItem.h"
#include "formats/core/TalmirElements.h"

class TXMLSeqParser;

class TRealtyObjectList : public TTalmirElementList<TRealtyObjectItem> {
public:
  // One candidate node: a unified-register record, or an "ObjectRealty" with a "Building",
  // "Construction" or "Uncompleted" child (that child is read); other nodes are passed over.
  void LoadFromXml(const TXMLNode* aNode);
  void LoadFromXml(const std::vector<const TXMLNode*>& aNodes);
  // Every node the parser returns at its current level, up to the end of the element it stands in.
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser);

private:
  // AddLoaded, a value error of the item naming the item (LoadNamingObject).
  template <class U> void AddNamed(const TXMLNode* aNode);
};
