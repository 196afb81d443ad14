#pragma once
// An organisation among the owners.

#include "formats/elements/NameOwner.h"

class TOrganization : public TNameOwner {};
