#pragma once
// The owners of a right or the persons in whose favour an encumbrance exists, in the order of the file.

#include <string_view>

#include "formats/elements/Owner.h"
#include "formats/core/TalmirElements.h"

// One owner per child named anItemTagName.
class TOwners : public TTalmirElementList<TOwner> {
public:
  void LoadFromXml(const TXMLNode* aNode, std::string_view anItemTagName) { LoadItems(aNode, anItemTagName); }
};
