#pragma once
// The natural objects on a land plot of the about-property extract (forests with their quarters, water
// objects, other objects) and the events of state land supervision. Distinct from the classes of the
// same names that read the older cadastral formats.

#include <string>

#include "formats/evbase/EVBaseFile.Addresses.h"
#include "formats/evbase/EVBaseFile.Elements.h"

namespace EVBaseFile {

class TForestQuarters : public TTalmirElementList<TForestQuarter> {};

class TForest : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TForest)
  TForestQuarters FForestQuarters;
  TSubObject<TDict> FForestPurpose;
  TSubObject<TDict> FForestCategory;
};

class TForests : public TTalmirElementList<TForest> {};
class TWaters : public TTalmirElementList<TWater> {};

class TOtherNaturalObject : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TOtherNaturalObject)
  std::string FOtherObjectName;
  std::string FOtherObjectPurpose;
};

class TOtherNaturalObjects : public TTalmirElementList<TOtherNaturalObject> {};

class TNaturalObjects : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TNaturalObjects)
  TForests FForests;
  TWaters FWaters;
  TOtherNaturalObjects FOtherNaturalObjects;
};

class TIdentifiedViolations : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TIdentifiedViolations)
  std::string FTypeViolations;
  std::string FSignViolations;
  std::string FArea;
};

class TResultsEvent : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TResultsEvent)
  std::string FAvailabilityViolations;
  TSubObject<TIdentifiedViolations> FIdentifiedViolations;
};

class TDocRequisite : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TDocRequisite)
  std::string FDocumentNumber;
  std::string FDocumentDate;
};

class TDocRequisites : public TTalmirElementList<TDocRequisite> {};

class TEliminationType : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TEliminationType)
  std::string FEliminationMark;
  std::string FEliminationAgency;
};

// One inspection with its result and the elimination of the violations found.
class TSupervisionEvent : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSupervisionEvent)
  std::string FAgency;
  TSubObject<TDict> FEventName;
  TSubObject<TDict> FEventForm;
  std::string FInspectionEnd;
  TSubObject<TResultsEvent> FResultsEvent;
  TDocRequisites FDocRequisites;
  TSubObject<TEliminationType> FElimination;
  TSubObject<TDocRequisite> FEliminationDocRequisites;
};

class TSupervisionEvents : public TTalmirElementList<TSupervisionEvent> {};

class TGovernmentLandSupervision : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TGovernmentLandSupervision)
  TSupervisionEvents FSupervisionEvents;
};

} // namespace EVBaseFile
