#pragma once
// Map-axis parameters of a map database: the direction of the map's X axis and the mirroring of Y.

#include <string_view>

#include "platform/rtl/RefObjects.h"
#include "platform/xml/XmlDocument.h"

// X axis direction (radians) and Y mirroring, with their XML form (attributes "XAngle", "YMirror").
class TProjectMapAxisParameters : public TRefObject {
public:
  static constexpr double DefaultXAngle = 1.5707963267948966;
  static constexpr bool DefaultYMirror = true;

  TProjectMapAxisParameters() { Reset(); }

  void Reset();
  void Assign(const TProjectMapAxisParameters& aParameters);
  // A nil node resets the record; absent attributes take the defaults, not the current values.
  void LoadFromXML(const TXmlElement& aNode, bool aResetPrevParameters);
  void SaveToXML(TXmlElement& aNode) const;
  // A new element of that name, in no document, filled by SaveToXML.
  TXmlElement ToXML(std::string_view aNodeName) const;

  double XAngle() const { return FXAngle; }
  void SetXAngle(double aValue) { FXAngle = aValue; }
  bool YMirror() const { return FYMirror; }
  void SetYMirror(bool aValue) { FYMirror = aValue; }

private:
  double FXAngle;
  bool FYMirror;
};
