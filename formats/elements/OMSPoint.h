#pragma once
// Points of the survey network of a block: number, name, class and position.

#include <string>
#include <string_view>

#include "Libraries/QelLib/geometry/Geometry.h"
#include "formats/core/TalmirElements.h"

class TXMLSeqParser;

// "X Y" in the general number form, for the model dump.
void DumpValue(TModelDump& aDump, const TDPoint& aPoint);

class TOMSPoint : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TOMSPoint)
  std::string FNumber;
  std::string FName;
  std::string FKlass;
  TDPoint FPoint{0, 0}; // the file's X and Y; a missing or bad ordinate raises
};

class TOMSPointList : public TTalmirElementList<TOMSPoint> {
public:
  // Every node the parser returns at its current level; each "OMSPoint" is read and added.
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser, std::string_view aVersion);
};
