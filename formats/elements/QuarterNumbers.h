#pragma once
// Numbers of forest quarters of a natural object.

#include <string>

#include "formats/core/TalmirElements.h"

// One quarter number.
class TQuarterNumber : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TQuarterNumber)
  std::string FQuarterNumber;
};

namespace QuarterNumbers {

// The quarter numbers of one natural object: every child element is one, whatever its name. Named like
// the zones list of a parcel, hence its own namespace.
class TZonesAndTerritories : public TReloadedElementList<TQuarterNumber> {};

} // namespace QuarterNumbers
