#pragma once
// The rights registered on a parcel.

#include "formats/elements/Right.h"
#include "formats/core/TalmirElements.h"

// One right per child "Right".
class TRights : public TTalmirElementList<TRight> {
public:
  void LoadFromXml(const TXMLNode* aNode) { LoadItems(aNode, "Right"); }
};
