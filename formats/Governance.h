#pragma once
// A governing body among the owners.

#include "formats/NameOwner.h"

class TGovernance : public TNameOwner {};
