/*
 * Resets the hole calculator with a tolerance of at least GeometryEpsilon.
 */
#include "Libraries/QelLib/HoleCalculators.h"

#include <algorithm>

#include "Libraries/QelLib/Geometry.h"

void TAbstractHoleCalculator::Clear(double anEpsilon) {
  Clear();
  FEpsilon = std::max(anEpsilon, GeometryEpsilon);
}
