#pragma once
// Copies of JSON content into BSON documents: TBSON::JSONToBSONObject and TBSON::JSONToBSONArray,
// declared with TBSON and defined here.

#include "Libraries/QelLib/BSON.h"
#include "Libraries/QelLib/QelLib.JSON.h"
