#pragma once
// Which ring of a contour lies directly inside which: the owner of every part, found by one sweep over
// the vertices in X order, with the geometric errors met on the way.

#include <cstdint>
#include <string>
#include <vector>

#include "Libraries/QelLib/geometry/Geometry.h"

class TContour;

// One geometric error; indexes are -1 where they do not apply.
struct TContourPartErrorInfo {
  std::string MessageInfo;
  int32_t ContourPartIndex = -1;
  int32_t EdgeIndex = -1;
  int32_t ContourPartIndex2 = -1;
  int32_t EdgeIndex2 = -1;
  TDPoint Point{0, 0};
};

using TContourPartErrorInfoArray = std::vector<TContourPartErrorInfo>;

// Owner entry of every part: the index of the nearest closed part containing it, or one of these.
constexpr int32_t amNoOwner = -1;
constexpr int32_t amUndefined = -2;
constexpr int32_t amOpenPart = -3;

// The owner entries of a contour's parts and the errors met while finding them.
class TContourAdjanceMatrix {
public:
  static constexpr int32_t MaxErrors = 9;

  explicit TContourAdjanceMatrix(double anEpsilon) : FEpsilon(anEpsilon) {}
  // A new matrix for the contour; the caller frees it.
  static TContourAdjanceMatrix* Build(const TContour* aContour, double anEpsilon);

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  int32_t Item(int32_t anIndex) const { return FList.at(static_cast<size_t>(anIndex)); }
  const TContourPartErrorInfoArray& Errors() const { return FErrors; }
  double Epsilon() const { return FEpsilon; }
  bool HasError() const { return !FErrors.empty(); }
  bool HasUndefined() const;
  // Entries joined by ";": the owner, "*" for none, "?" undetermined, "-" open part.
  std::string ToString() const;
  bool TryGetContourPartOwner(int32_t aContourPartIndex, int32_t& anOwner) const;
  // A part is a hole when it lies inside an odd number of parts.
  bool TryGetIsHole(int32_t aContourPartIndex, bool& IsHole) const;
  int32_t TryGetContourPartRootOwner(int32_t aContourPartIndex) const;

  // Used by the builder; errors past MaxErrors are dropped.
  void AddError(const std::string& aMessage, int32_t aPart, int32_t anEdge, int32_t aPart2, int32_t anEdge2,
                const TDPoint& aPoint);
  std::vector<int32_t>& List() { return FList; }

private:
  std::vector<int32_t> FList;
  TContourPartErrorInfoArray FErrors;
  double FEpsilon;
};
