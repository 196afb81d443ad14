/*
 * Sanitises doubles from stored data: NaN and infinities are replaced, tiny magnitudes become
 * zero, and huge ones are capped at 1e9.
 */
#include "KorvanLib/Serial/FloatUtils.h"

#include <cmath>

double ClampScale(double x) {
  if (std::isnan(x)) return 1;
  const double magnitude = std::fabs(x);
  if (magnitude < 1e-15) return 0;
  if (magnitude > 1e9) return 1e9;
  return x;
}

double FiniteOrZero(double x) { return std::isfinite(x) ? x : 0; }

double ScaleRatio(double aDivisor, double aValue) {
  if (!std::isfinite(aDivisor) || aDivisor < 1e-15) return 1;
  return ClampScale(aValue / aDivisor);
}
