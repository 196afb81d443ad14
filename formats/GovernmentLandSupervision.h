#pragma once
// State land supervision over a parcel.

#include "formats/SupervisionEvent.h"
#include "formats/TalmirElements.h"

// The first supervision event.
class TGovernmentLandSupervision : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TGovernmentLandSupervision)
  TSubObject<TSupervisionEvent> FSupervisionEvent;
};
