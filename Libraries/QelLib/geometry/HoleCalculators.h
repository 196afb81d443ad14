#pragma once
// Hole detection: which closed parts of a contour lie inside an odd number of other parts.

#include <cstdint>
#include <vector>

#include "Libraries/QelLib/foundation/ArrayUtils.h"

class TContour;

// Base of the hole engines: the tolerance (at least 1e-8) and the flags of the last contour.
class TAbstractHoleCalculator {
public:
  explicit TAbstractHoleCalculator(double anEpsilon) { Clear(anEpsilon); }
  virtual ~TAbstractHoleCalculator() = default;
  virtual void Clear() { FHoles.clear(); }
  void Clear(double anEpsilon);
  // One flag per part of the contour.
  virtual void Process(const TContour* aContour, TBooleanArray& aResult) = 0;
  bool GetHoles(int32_t anIndex) const { return FHoles.at(static_cast<size_t>(anIndex)); }
  double Epsilon() const { return FEpsilon; }

protected:
  // Copies the flags into the result.
  void ReturnHoles(TBooleanArray& aResult) const { aResult.AssignArray(FHoles); }

  double FEpsilon = 0;
  std::vector<bool> FHoles;
};
