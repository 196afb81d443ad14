#include "formats/elements/RealtyObject.h"

#include "platform/xml/XmlSeqParser.h"

void TRealtyObjectList::LoadFromXml(const TXMLNode* aNode) {
  if (!aNode) return;
  const std::string_view name = aNode->NodeName();
  if (name == "build_record") {
    AddLoaded<TEKptBuilding01>(aNode);
  } else if (name == "construction_record") {
    AddLoaded<TEKptConstruction01>(aNode);
  } else if (name == "object_under_construction_record") {
    AddLoaded<TEKptUncompleted01>(aNode);
  } else if (name == "ObjectRealty") {
    if (const TXMLNode* child = aNode->SelectNode("Building"))
      AddLoaded<TBuilding>(child);
    else if (const TXMLNode* child = aNode->SelectNode("Construction"))
      AddLoaded<TConstruction>(child);
    else if (const TXMLNode* child = aNode->SelectNode("Uncompleted"))
      AddLoaded<TUncompleted>(child);
  }
}

void TRealtyObjectList::LoadFromXml(const std::vector<const TXMLNode*>& aNodes) {
  for (const TXMLNode* node : aNodes) LoadFromXml(node);
}

void TRealtyObjectList::LoadFromXml(TXMLSeqParser& aXmlSeqParser) {
  TXMLNodeRef node;
  while (aXmlSeqParser.ReadNextChildNode(node)) LoadFromXml(node.Get());
}
