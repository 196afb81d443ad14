#pragma once
// Zones and territories with special conditions that a parcel lies in.

#include <string>

#include "formats/elements/DocumentWithoutAppliedFile.h"
#include "formats/core/TalmirElements.h"

// One zone: its register data and restrictions, with the document that set it.
class TZoneAndTerritory : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TZoneAndTerritory)
  std::string FViewBordersRegObj;
  std::string FDescription;
  std::string FCodeZoneDoc;
  std::string FAccountNumber;
  std::string FContentRestrictions;
  std::string FFullPartly;
  TSubObject<TDocumentWithoutAppliedFile> FDocument;
};

// Every child element is a zone, whatever its name.
class TZonesAndTerritories : public TReloadedElementList<TZoneAndTerritory> {};
