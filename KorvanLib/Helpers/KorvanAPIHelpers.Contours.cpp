/*
 * Copies geometry in both directions between the geometry library's contours and the host's
 * contours. Each direction first clears the target, then rebuilds it part by part and vertex by
 * vertex, so the target ends up holding only the source's geometry.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.Contours.h"

#include "Libraries/QelLib/geometry/Contours.h"
#include "platform/korvan/Korvan_TLB.h"

void ContourToShape(const TContour& aContour, IKorvanContour& aShapeContour) {
  aShapeContour.Clear();
  for (int32_t i = 0; i < aContour.Count(); ++i) {
    const TContourPart& part = *aContour.GetItem(i);
    TRef<IKorvanContourPart> shapePart = aShapeContour.AddPart(-1);
    shapePart->Clear();
    shapePart->SetClosed(part.Closed() ? KorvanTrue : KorvanFalse);
    for (int32_t j = 0; j < part.VertexCount(); ++j) {
      const TDVertex vertex = part.Vertex(j);
      shapePart->AddVertex(-1, vertex.X, vertex.Y, vertex.Convexity);
    }
  }
}

void ShapeToContour(IKorvanContour& aShapeContour, TContour& aContour) {
  aContour.Clear();
  const int32_t partCount = aShapeContour.PartCount();
  for (int32_t i = 0; i < partCount; ++i) {
    TRef<IKorvanContourPart> shapePart = aShapeContour.Part(i);
    const int32_t vertexCount = shapePart->VertexCount();
    TContourPart* part = aContour.Add();
    // The vertex count is read once from the host part and passed to Clear on the new part before
    // the part is filled.
    part->Clear(vertexCount);
    // Any non-zero host flag reads as closed, while ContourToShape writes only KorvanTrue or
    // KorvanFalse.
    part->SetClosed(shapePart->Closed() != 0);
    for (int32_t j = 0; j < vertexCount; ++j) {
      double x = 0, y = 0, convexity = 0;
      // The host returns the three values of the vertex through out-parameters.
      shapePart->Vertex(j, x, y, convexity);
      part->AddVertex(TDPoint{x, y}, convexity);
    }
  }
}
