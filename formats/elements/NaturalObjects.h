#pragma once
// Natural objects on a parcel: forests, protective forests, water objects and others.

#include <string>

#include "formats/elements/QuarterNumbers.h"
#include "formats/core/TalmirElements.h"

// One natural object: its kind, forestry data with the forest quarters, water data and other texts.
class TNaturalObject : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TNaturalObject)
  std::string FKind;
  std::string FForestry;
  std::string FForestUse;
  QuarterNumbers::TZonesAndTerritories FQuarterNumbers;
  std::string FProtectiveForest;
  std::string FWaterObject;
  std::string FWaterName;
  std::string FNameOther;
  std::string FCharOther;
};

// Every child element is a natural object, whatever its name.
class TNaturalObjects : public TReloadedElementList<TNaturalObject> {};
