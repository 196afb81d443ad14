/*
 * Resets the flags and sets the tolerance, raised to at least GeometryEpsilon.
 */
#include "Libraries/QelLib/geometry/HoleCalculators.h"

#include <algorithm>

#include "Libraries/QelLib/geometry/Geometry.h"

void TAbstractHoleCalculator::Clear(double anEpsilon) {
  Clear();
  FEpsilon = std::max(anEpsilon, GeometryEpsilon);
}
