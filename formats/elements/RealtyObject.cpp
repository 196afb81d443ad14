/*
 * Collects realty objects from single nodes, node vectors or a sequential parser, choosing the
 * item class by element name. Unified-register records map straight to their own classes, whereas
 * an "ObjectRealty" wrapper is replaced by its first matching Building, Construction or
 * Uncompleted child. Every item is created, loaded and added through AddNamed, so a value error
 * names the item's cadastral number.
 */
#include "formats/elements/RealtyObject.h"

#include "platform/xml/XmlSeqParser.h"

template <class U> void TRealtyObjectList::AddNamed(const TXMLNode* aNode) {
  TRef<U> item = MakeRef<U>();
  // The item's own FCadastralNumber is passed alongside the load so that a value error raised
  // while loading names this item.
  LoadNamingObject(item->FCadastralNumber, [&] { item->LoadFromXml(aNode); });
  Add(item.Get());
}

void TRealtyObjectList::LoadFromXml(const TXMLNode* aNode) {
  if (!aNode) return;
  const std::string_view name = aNode->NodeName();
  if (name == "build_record") {
    AddNamed<TEKptBuilding01>(aNode);
  } else if (name == "construction_record") {
    AddNamed<TEKptConstruction01>(aNode);
  } else if (name == "object_under_construction_record") {
    AddNamed<TEKptUncompleted01>(aNode);
  } else if (name == "ObjectRealty") {
    // Children are tried in this order, so a wrapper holding both Building and Construction yields
    // only a building; a wrapper with none of the three adds nothing.
    if (const TXMLNode* child = aNode->SelectNode("Building"))
      AddNamed<TBuilding>(child);
    else if (const TXMLNode* child = aNode->SelectNode("Construction"))
      AddNamed<TConstruction>(child);
    else if (const TXMLNode* child = aNode->SelectNode("Uncompleted"))
      AddNamed<TUncompleted>(child);
  }
}

void TRealtyObjectList::LoadFromXml(const std::vector<const TXMLNode*>& aNodes) {
  // A null entry is passed on and returns at once in the single-node overload.
  for (const TXMLNode* node : aNodes) LoadFromXml(node);
}

void TRealtyObjectList::LoadFromXml(TXMLSeqParser& aXmlSeqParser) {
  TXMLNodeRef node;
  while (aXmlSeqParser.ReadNextChildNode(node)) LoadFromXml(node.Get());
}
