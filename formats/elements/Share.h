#pragma once
// The share of a right: numerator and denominator.

#include <string>

#include "formats/core/TalmirElements.h"

// Attributes "Numerator" and "Denominator".
class TShare : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TShare)
  std::string FNumerator;
  std::string FDenominator;
};

// Unified-register schemas: attributes "numerator" and "denominator".
class TExternalShareV1 : public TShare {
  QEL_TALMIR_ELEMENT(TExternalShareV1)
};
