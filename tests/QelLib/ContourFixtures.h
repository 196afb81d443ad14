#pragma once
// Small contours for the hole, containment and label point tests.

#include <cmath>
#include <numbers>
#include <vector>

#include "Libraries/QelLib/geometry/Contours.h"

namespace fixtures {

using TRing = std::vector<TDVertex>;

inline TRing SquareRing(double X1, double Y1, double X2, double Y2, bool aCounterClockwise = true) {
  TRing ring{{X1, Y1, 0}, {X2, Y1, 0}, {X2, Y2, 0}, {X1, Y2, 0}};
  if (!aCounterClockwise) std::swap(ring[1], ring[3]);
  return ring;
}

// A circle as aCount arcs of equal sweep starting at angle aStart; two vertices are the usual form.
inline TRing CircleRing(double aX, double aY, double aRadius, int aCount = 2, bool aCounterClockwise = true,
                        double aStart = 0) {
  TRing ring;
  const double sweep = 2 * std::numbers::pi / aCount;
  const double c = std::tan(sweep / 4) * (aCounterClockwise ? 1 : -1);
  for (int k = 0; k < aCount; ++k) {
    const double a = aStart + (aCounterClockwise ? sweep * k : -sweep * k);
    ring.push_back({aX + aRadius * std::cos(a), aY + aRadius * std::sin(a), c});
  }
  return ring;
}

inline TRef<TContour> MakeContour(const std::vector<TRing>& aRings, bool aClosed = true) {
  TRef<TContour> contour = MakeRef<TContour>();
  for (const TRing& ring : aRings) {
    TContourPart* part = contour->Add();
    for (const TDVertex& v : ring)
      part->AddContourVertex(v);
    part->SetClosed(aClosed);
  }
  return contour;
}

} // namespace fixtures
