/*
 * Every part starts as not a hole. With two or more parts, the adjacency matrix is built; if it
 * leaves any relation undefined, the vertical-line calculator decides the whole contour instead.
 * Otherwise, a part is a hole only when the matrix both answers and says yes.
 */
#include "Libraries/QelLib/geometry/HoleCalculators.AdjMatrix.h"

#include <memory>

#include "Libraries/QelLib/geometry/Contours.AdjanceMatrix.h"
#include "Libraries/QelLib/geometry/Contours.h"
#include "Libraries/QelLib/geometry/HoleCalculators.QTree.h"

void TAdjMatrixHoleCalculator::Process(const TContour* aContour, TBooleanArray& aResult) {
  const int32_t count = aContour ? aContour->Count() : 0;
  FHoles.assign(static_cast<size_t>(count), false);
  if (count > 1) {
    std::unique_ptr<TContourAdjanceMatrix> matrix(TContourAdjanceMatrix::Build(aContour, FEpsilon));
    if (matrix->HasUndefined()) {
      THoleCalculator fallback(FEpsilon);
      TBooleanArray answers;
      fallback.Process(aContour, answers);
      for (int32_t i = 0; i < count; ++i)
        FHoles[static_cast<size_t>(i)] = answers.GetItem(i);
    } else {
      for (int32_t i = 0; i < count; ++i) {
        bool isHole = false;
        FHoles[static_cast<size_t>(i)] = matrix->TryGetIsHole(i, isHole) && isHole;
      }
    }
  }
  ReturnHoles(aResult);
}
