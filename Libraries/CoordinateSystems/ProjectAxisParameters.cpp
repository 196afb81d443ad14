/*
 * Stores the map's X-axis angle and Y mirroring, resets them to the class defaults, copies them,
 * and reads or writes them as two attributes of an XML element.
 */
#include "Libraries/CoordinateSystems/ProjectAxisParameters.h"

namespace {
constexpr std::string_view AttrXAngle = "XAngle";
constexpr std::string_view AttrYMirror = "YMirror";
} // namespace

void TProjectMapAxisParameters::Reset() {
  FXAngle = DefaultXAngle;
  FYMirror = DefaultYMirror;
}

void TProjectMapAxisParameters::Assign(const TProjectMapAxisParameters& aParameters) {
  FXAngle = aParameters.FXAngle;
  FYMirror = aParameters.FYMirror;
}

void TProjectMapAxisParameters::LoadFromXML(const TXmlElement& aNode, bool aResetPrevParameters) {
  // With a node present, both fields are overwritten below anyway, so aResetPrevParameters has no
  // visible effect on the result.
  if (aResetPrevParameters || !aNode) Reset();
  if (!aNode) return;
  FXAngle = aNode.GetFloatAttr(AttrXAngle, DefaultXAngle);
  FYMirror = aNode.GetBoolAttr(AttrYMirror, DefaultYMirror);
}

void TProjectMapAxisParameters::SaveToXML(TXmlElement& aNode) const {
  aNode.SetFloatAttr(AttrXAngle, FXAngle);
  aNode.SetBoolAttr(AttrYMirror, FYMirror);
}

// Lets callers append the element wherever they need it, as the database configuration writer
// does.
TXmlElement TProjectMapAxisParameters::ToXML(std::string_view aNodeName) const {
  TXmlElement node = TXmlElement::CreateElement(aNodeName);
  SaveToXML(node);
  return node;
}
