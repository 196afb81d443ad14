#pragma once
// The rights registered on a parcel.

#include "formats/Right.h"
#include "formats/TalmirElements.h"

// One right per child "Right".
class TRights : public TTalmirElementList<TRight> {
public:
  void LoadFromXml(const TXMLNode* aNode) { LoadItems(aNode, "Right"); }
};
