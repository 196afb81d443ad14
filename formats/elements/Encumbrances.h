#pragma once
// Encumbrances of a parcel or of a part of it: name, type, account and restricted numbers, the persons
// in whose favour, duration, registration and founding document.

#include <string>

#include "formats/elements/Documents.h"
#include "formats/elements/Owners.h"
#include "formats/elements/Registration.h"
#include "formats/core/TalmirElements.h"

// Child texts "Started", "Stopped", "Term".
class TDuration : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TDuration)
  std::string FStarted;
  std::string FStopped;
  std::string FTerm;
};

class TEncumbrance : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TEncumbrance)
  std::string FName;
  std::string FTypeCode;
  std::string FAccountNumber;
  std::string FCadastralNumberRestriction;
  TOwners FOwnersRestrictionInFavorem;
  TSubObject<TDuration> FDuration;
  TSubObject<TRegistration01> FRegistration;
  TSubObject<TDocument> FDocument;
};

// One encumbrance per child "Encumbrance".
class TEncumbranceList : public TTalmirElementList<TEncumbrance> {
public:
  void LoadFromXml(const TXMLNode* aNode) { LoadItems(aNode, "Encumbrance"); }
};
