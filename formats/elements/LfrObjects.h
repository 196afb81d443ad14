#pragma once
// The common part of the objects of a list for rating (buildings, constructions, objects under
// construction, flats) and the lists that load them one object element at a time.

#include <string>

#include "formats/elements/Address.h"
#include "formats/elements/CadastralCostExt.h"
#include "formats/elements/CadastralNumbers.h"
#include "formats/elements/DocumentWithoutAppliedFile.h"
#include "formats/elements/EntitySpatial.h"
#include "formats/core/TalmirElements.h"
#include "platform/xml/XmlSeqParser.h"

namespace Lfr {

// Number, dates, block, type, address and cost of a rated object. Its geometry is not in the list:
// FEntitySpatials stays empty until the import fills it from MIF/MID files.
class TLfrObject : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TLfrObject)
  std::string FCadastralNumber;
  std::string FDateCreated;
  std::string FFoundationDate;
  std::string FCadastralBlock;
  TCadastralNumbers FPrevCadastralNumbers;
  std::string FPreviouslyPosted;
  std::string FObjectType;
  TSubObject<TAddressLfr05> FLocation;
  TSubObject<TCadastralCostExt> FCadastralCost;
  TSubObject<TFacilityUnited> FFacilityCadastralNumber;
  TEntitySpatialList FEntitySpatials;
};

// The objects of one kind. From a node every child element is an object, whatever its name; from the
// sequential parser only the elements named like the kind's item are, each read as its own small tree.
template <class T> class TLfrObjectList : public TTalmirElementList<T> {
public:
  explicit TLfrObjectList(const char* anItemName) : FItemName(anItemName) {}

  using TTalmirElementList<T>::LoadFromXml;
  // The parser stands inside the collection element; it is left after its end tag.
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser) {
    TXMLNodeRef node;
    while (aXmlSeqParser.ReadNextChildNode(node))
      if (node->NodeType() == ntElement && node->NodeName() == FItemName) this->AddLoaded(node.Get());
  }

private:
  const char* FItemName;
};

} // namespace Lfr
