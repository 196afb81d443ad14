#pragma once
// Clamps for display scales and other doubles that come from stored data.

// NaN -> 1; |x| < 1e-15 -> 0; |x| > 1e9 -> 1e9 (positive whatever the sign); otherwise x.
double ClampScale(double x);
// NaN or an infinity -> 0, otherwise x.
double FiniteOrZero(double x);
// 1 when aDivisor is NaN, infinite or below 1e-15 (negative included), else ClampScale(aValue / aDivisor).
double ScaleRatio(double aDivisor, double aValue);
