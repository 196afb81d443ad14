#pragma once
// Where a parcel lies relative to a landmark.

#include <string>

#include "formats/core/TalmirElements.h"

// Landmark, distance, direction and description, from the child texts of the same names.
class TElaboration : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TElaboration)
  std::string FReferenceMark;
  std::string FDistance;
  std::string FDirection;
  std::string FLocationDescription;
};
