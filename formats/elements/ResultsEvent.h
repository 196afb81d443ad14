#pragma once
// Results of a land supervision event.

#include <string>

#include "formats/elements/EliminationType.h"
#include "formats/core/TalmirElements.h"

// Whether violations were found, and which.
class TResultsEvent : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TResultsEvent)
  std::string FAvailabilityViolations;
  TSubObject<TEliminationType> FIdentifiedViolations;
};
