#pragma once
// A natural person among the owners of a right or of an encumbrance.

#include "formats/elements/PersonFio.h"
#include "formats/core/TalmirElements.h"

// The name parts are children of the person element itself.
class TPerson : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPerson)
  TSubObject<TPersonFio> FPersonFio;
};
