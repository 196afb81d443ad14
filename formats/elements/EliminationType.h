#pragma once
// Elimination of violations found by land supervision: mark and agency.

#include <string>

#include "formats/core/TalmirElements.h"

// Whether and by whom the violations were eliminated.
class TEliminationType : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TEliminationType)
  std::string FEliminationMark;
  std::string FEliminationAgency;
};
