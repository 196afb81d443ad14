#pragma once
// Copies of JSON content into BSON documents: TBSON::JSONToBSONObject and TBSON::JSONToBSONArray,
// declared with TBSON and defined here.

#include "Libraries/QelLib/serial/BSON.h"
#include "Libraries/QelLib/serial/QelLib.JSON.h"
