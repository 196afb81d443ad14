#include "Libraries/QelLib/geometry/Contours.h"

#include <cmath>

#include "platform/xml/XmlDocument.h"

// The XML form of contours, kept apart so that the geometry core does not depend on the XML layer.

// Convexities this small are straight edges and are not written.
constexpr double kWrittenConvexity = 1e-10;

void TContourPart::LoadFromXML(const TXmlElement& aNode) {
  std::vector<TXmlElement> vertexes = aNode.SelectNodes("Vertex");
  Clear(static_cast<int32_t>(vertexes.size()));
  for (const TXmlElement& vertex : vertexes)
    AddVertex(vertex.NeedFloatAttr("X"), vertex.NeedFloatAttr("Y"), vertex.GetFloatAttr("Convexity", 0));
  FClosed = aNode.GetBoolAttr("Closed", false);
  Changed();
}

void TContourPart::SaveToXML(TXmlElement aNode) const {
  if (FVertexes.FCount == 0) return;
  aNode.SetBoolAttr("Closed", FClosed);
  for (int32_t i = 0; i < FVertexes.FCount; ++i) {
    const TDVertex& v = FVertexes.FItems[i];
    TXmlElement vertex = aNode.AppendElement("Vertex");
    vertex.SetFloatAttr("X", v.X);
    vertex.SetFloatAttr("Y", v.Y);
    if (std::fabs(v.Convexity) > kWrittenConvexity) vertex.SetFloatAttr("Convexity", v.Convexity);
  }
}

void TContour::LoadFromXML(const TXmlElement& aNode) {
  Clear();
  // A part that fails stays in the contour with the vertices read before the failure.
  for (const TXmlElement& element : aNode.SelectNodes("ContourPart"))
    Add()->LoadFromXML(element);
}

void TContour::SaveToXML(TXmlElement aNode) const {
  for (int32_t i = 0; i < Count(); ++i) GetItem(i)->SaveToXML(aNode.AppendElement("ContourPart"));
}
