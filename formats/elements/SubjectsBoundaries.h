#pragma once
// Names of the neighbouring subjects a bound separates.

#include <string>

#include "formats/core/TalmirElements.h"

// The own text of one "NameNeighbours" element.
class TSubjectsBoundary : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSubjectsBoundary)
  std::string FName;
};

class TSubjectsBoundaries : public TTalmirElementList<TSubjectsBoundary> {
public:
  void LoadFromXml(const TXMLNode* aNode) { LoadItems(aNode, "NameNeighbours"); }
};
