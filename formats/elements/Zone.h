#pragma once
// Zones of a block (special conditions of use, territorial zones) with their contours and documents,
// chosen by element name and version.

#include <string>
#include <string_view>
#include <vector>

#include "formats/elements/Documents.h"
#include "formats/elements/EntitySpatial.h"
#include "formats/elements/SpecialZone.h"
#include "formats/core/TalmirElements.h"
#include "formats/elements/TerritorialZone.h"

class TXMLSeqParser;

class TZone : public TTalmirElement {
public:
  std::string FDescription;
  std::string FAccountNumber;
  TEntitySpatialList FEntitySpatials;
  TDocumentList FDocuments;
  TSubObject<TTerritorialZone> FTerritorialZone;
  TSubObject<TSpecialZone> FSpecialZone;
};

class TZone10 : public TZone {
  QEL_TALMIR_ELEMENT(TZone10)
};
class TZone09 : public TZone {
  QEL_TALMIR_ELEMENT(TZone09)
};
class TZone08 : public TZone {
  QEL_TALMIR_ELEMENT(TZone08)
};
class TZone01 : public TZone {
  QEL_TALMIR_ELEMENT(TZone01)
};

class TZoneList : public TTalmirElementList<TZone> {
public:
  void LoadFromXml(const std::vector<const TXMLNode*>& aNodes, std::string_view aVersion);
  // Every node the parser returns at its current level, up to the end of the element it stands in.
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser, std::string_view aVersion);
  void AddZone(const TXMLNode* aNode, std::string_view aVersion);
};
