#pragma once
// A governing body among the owners.

#include "formats/elements/NameOwner.h"

class TGovernance : public TNameOwner {};
