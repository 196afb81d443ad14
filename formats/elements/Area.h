#pragma once
// The area of a parcel, part or realty object with its unit code and inaccuracy.

#include <string>

#include "formats/core/TalmirElements.h"

// Area of the older schemas: child texts "Type", "Area", "Unit", "Inaccuracy".
class TAreaOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TAreaOut)
  TShortText FAreaType;
  std::string FValue;
  std::string FUnitCode;
  TShortText FInaccuracy;
};

// Unified-register area: value and inaccuracy; the unit is always square metres ("055").
class TAreaOut01 : public TAreaOut {
  QEL_TALMIR_ELEMENT(TAreaOut01)
};

class TXMLSeqParser;

// The total area of a cadastral block, read from the sequential parser standing at its header.
class TAreaCadastralBlock : public TRefObject {
public:
  std::string FTotal;
  std::string FUnitCode;

  // anIsOpen tells whether the parser stands inside the area element; the reader leaves it.
  virtual void LoadFromXml(TXMLSeqParser& aXmlSeqParser, const TXMLNode* aNode, bool anIsOpen) = 0;
};

// Child texts "Total" then "Unit" (the schema's order: the parser does not go back).
class TAreaCadastralBlock10 : public TAreaCadastralBlock {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser, const TXMLNode* aNode, bool anIsOpen) override;
};
class TAreaCadastralBlock09 : public TAreaCadastralBlock10 {};
// Attributes "Total" and "Unit" of the header.
class TAreaCadastralBlock08 : public TAreaCadastralBlock {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser, const TXMLNode* aNode, bool anIsOpen) override;
};
// Child texts "area" then "unit".
class TAreaCadastralBlock01 : public TAreaCadastralBlock {
public:
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser, const TXMLNode* aNode, bool anIsOpen) override;
};
