#pragma once
// State land supervision over a parcel.

#include "formats/elements/SupervisionEvent.h"
#include "formats/core/TalmirElements.h"

// The first supervision event.
class TGovernmentLandSupervision : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TGovernmentLandSupervision)
  TSubObject<TSupervisionEvent> FSupervisionEvent;
};
