#pragma once
// Key parameters of constructions (length, depth, volume, height, area ...): a kind code and a value.

#include "formats/core/TalmirElements.h"
#include "formats/elements/TypedValue.h"

// FTypeCode is the parameter's kind, FValue its value; read from the attributes "Type" and "Value".
class TKeyParameter : public TTypedValue {};

class TKeyParameterList : public TTalmirElementList<TKeyParameter> {
public:
  // One parameter per child "KeyParameter" of the parameters namespace.
  void LoadFromXml(const TXMLNode* aNode);
};
