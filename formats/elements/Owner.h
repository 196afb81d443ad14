#pragma once
// One owner of a right, or one person in whose favour an encumbrance exists: a person, an
// organisation or a governing body, whichever the file gives.

#include "formats/elements/Governance.h"
#include "formats/elements/Organization.h"
#include "formats/elements/Person.h"
#include "formats/core/TalmirElements.h"

class TOwner : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TOwner)
  TSubObject<TPerson> FPerson;
  TSubObject<TOrganization> FOrganization;
  TSubObject<TGovernance> FGovernance;
};
