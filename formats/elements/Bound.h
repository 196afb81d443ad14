#pragma once
// Bounds crossing a block (municipal, inhabited locality, subject, coastline) with their contours,
// documents and neighbour names, chosen by element name and version.

#include <string>
#include <string_view>
#include <vector>

#include "formats/elements/Documents.h"
#include "formats/elements/EntitySpatial.h"
#include "formats/elements/SubjectsBoundaries.h"
#include "formats/core/TalmirElements.h"

class TXMLSeqParser;

class TBound : public TTalmirElement {
public:
  std::string FRegistrationDate;
  std::string FDescription;
  std::string FAccountNumber;
  TEntitySpatialList FBoundaries;
  TDocumentList FDocuments;
  TSubjectsBoundaries FSubjectsBoundary;
  std::string FMunicipalBoundaryType;
  std::string FInhabitedLocalityBoundaryType;
  std::string FSubjectBoundaryType;
  std::string FCoastlineBoundaryType;
};

class TBound10 : public TBound {
  QEL_TALMIR_ELEMENT(TBound10)
};
class TBound09 : public TBound {
  QEL_TALMIR_ELEMENT(TBound09)
};
class TBound08 : public TBound {
  QEL_TALMIR_ELEMENT(TBound08)
};

// A unified-register boundary record; the kind of bound decides which type field is set.
class TBound01 : public TBound {
  QEL_TALMIR_ELEMENT(TBound01)
  std::string FWaterObjectType;
  std::string FWaterObjectName;
};

class TBoundList : public TTalmirElementList<TBound> {
public:
  // Each node with a bound class for its name and version is read and appended; others are passed over.
  void LoadFromXml(const std::vector<const TXMLNode*>& aNodes, std::string_view aVersion);
  // Every node the parser returns at its current level, up to the end of the element it stands in.
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser, std::string_view aVersion);
  void AddBound(const TXMLNode* aNode, std::string_view aVersion);
};
