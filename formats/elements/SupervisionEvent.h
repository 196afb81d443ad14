#pragma once
// One event of state land supervision over a parcel.

#include <string>

#include "formats/elements/DocumentWithoutAppliedFile.h"
#include "formats/elements/EliminationType.h"
#include "formats/elements/ResultsEvent.h"
#include "formats/core/TalmirElements.h"

// Agency, event, form and end of the inspection, its results and documents.
class TSupervisionEvent : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSupervisionEvent)
  std::string FAgency;
  std::string FEventName;
  std::string FEventForm;
  std::string FInspectionEnd;
  TSubObject<TResultsEvent> FResultsEvent;
  TSubObject<TDocumentWithoutAppliedFile> FDocRequisites;
  TSubObject<TEliminationType> FElimination;
  TSubObject<TDocumentWithoutAppliedFile> FEliminationDocRequisites;
};
