/*
 * Converts between multi-part contours and flat command paths. A vertex's convexity describes the
 * edge that arrives at it. On the way out it therefore rides on the line or arc command to that
 * vertex, and for a closed part vertex 0's convexity rides on the close command. On the way back
 * each run of point commands becomes one part.
 */
#include "Libraries/QelLib/geometry/ContoursAndComplex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Libraries/QelLib/geometry/Complex.h"
#include "Libraries/QelLib/geometry/Contours.h"

void ContourPartToComplex(const TContourPart* aPart, TComplexContour* aComplex) {
  QEL_ASSERT(aComplex, "ContoursAndComplex: no command path");
  if (!aPart || aPart->VertexCount() == 0) return;
  const int32_t n = aPart->VertexCount();
  aComplex->AddMoveTo(aPart->Point(0));
  for (int32_t i = 1; i < n; ++i) {
    const TDVertex v = aPart->Vertex(i);
    // Convexities within StraightConvexityEpsilon of 0 count as straight and become line commands
    // rather than near-flat arcs.
    if (std::fabs(v.Convexity) <= StraightConvexityEpsilon)
      aComplex->AddLineTo({v.X, v.Y});
    else
      aComplex->AddArcTo({v.X, v.Y}, v.Convexity);
  }
  if (aPart->Closed() && aPart->EdgeCount() > 0) {
    const double c = aPart->Convexity(0);
    if (std::fabs(c) <= StraightConvexityEpsilon)
      aComplex->AddCloseByLine();
    else
      aComplex->AddCloseByArc(c);
  }
}

void ContourToComplex(const TContour* aContour, TComplexContour* aComplex) {
  QEL_ASSERT(aComplex, "ContoursAndComplex: no command path");
  const int32_t parts = aContour ? aContour->Count() : 0;
  int64_t commands = 0;
  // The estimate is one command per vertex plus one for a possible close, so parts of 3 and 4
  // vertices reserve 9. It is summed in 64 bits and capped before the cast.
  for (int32_t i = 0; i < parts; ++i) commands += aContour->Items(i)->VertexCount() + 1;
  aComplex->Clear();
  aComplex->BeginUpdate(static_cast<int32_t>(std::min<int64_t>(commands, INT32_MAX / 2)));
  try {
    for (int32_t i = 0; i < parts; ++i) ContourPartToComplex(aContour->Items(i), aComplex);
  } catch (...) {
    // EndUpdate runs even when a part throws, so the path is never left inside an update; the
    // exception is then passed on.
    aComplex->EndUpdate();
    throw;
  }
  aComplex->EndUpdate();
}

void ComplexToContour(const TComplexContour* aComplex, TContour* aContour) {
  QEL_ASSERT(aComplex, "ContoursAndComplex: no command path");
  QEL_ASSERT(aContour, "ContoursAndComplex: no contour");
  aContour->Clear();
  const int32_t n = aComplex->CommandCount();
  int32_t i = 0;
  // Each pass first skips close commands that have no run before them, including the one that
  // ended the previous part, and then reads one run.
  while (i < n) {
    while (i < n && aComplex->GetCommandType(i) >= ctCloseByLine) ++i;
    if (i >= n) break;
    TContourPart* part = aContour->Add();
    int32_t count = 0;
    for (int32_t j = i; j < n; ++j) {
      const TCommandType t = aComplex->GetCommandType(j);
      if (t >= ctCloseByLine || (j > i && t == ctMoveTo)) break;
      ++count;
    }
    part->SetCapacity(count);
    part->AddVertex(aComplex->GetCommandPoint(i), 0);
    for (++i; i < n; ++i) {
      const TContourCommand c = aComplex->GetCom(i);
      if (c.IsBreakCommand()) break;
      part->AddVertex(c.Point, c.CommandType == ctArcTo ? c.Convexity : 0);
    }
    // The run ended at a close rather than at a new move. i still points at that close, and the
    // skip at the top of the next pass steps over it.
    if (i < n && aComplex->GetCommandType(i) != ctMoveTo) {
      part->SetClosed(true);
      if (aComplex->GetCommandType(i) == ctCloseByArc) part->SetConvexity(0, aComplex->GetCom(i).Convexity);
    }
  }
}
