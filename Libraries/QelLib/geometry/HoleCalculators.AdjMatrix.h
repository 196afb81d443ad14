#pragma once
// Hole detection by the adjacency matrix, falling back to the vertical-line calculator for contours the
// matrix cannot decide.

#include "Libraries/QelLib/geometry/HoleCalculators.h"

// Holes from the owner chains of the adjacency matrix.
class TAdjMatrixHoleCalculator : public TAbstractHoleCalculator {
public:
  using TAbstractHoleCalculator::TAbstractHoleCalculator;
  void Process(const TContour* aContour, TBooleanArray& aResult) override;
};
