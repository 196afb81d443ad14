#pragma once
// An organisation among the owners.

#include "formats/NameOwner.h"

class TOrganization : public TNameOwner {};
