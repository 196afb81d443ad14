#pragma once
// A document (founding a right, an encumbrance, a bound or a zone) and the list of such documents.

#include <string>
#include <string_view>

#include "formats/core/TalmirElements.h"

// Each field from the document namespace's name first, then from the plain name.
class TDocument : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TDocument)
  std::string FCode;
  std::string FName;
  std::string FSeries;
  std::string FNumber;
  std::string FDate;
  std::string FIssueOrgan;
  std::string FDescription;
};

// One document per child "Document".
class TDocumentList : public TTalmirElementList<TDocument> {
public:
  void LoadFromXml(const TXMLNode* aNode) { LoadItems(aNode, "Document"); }
};
