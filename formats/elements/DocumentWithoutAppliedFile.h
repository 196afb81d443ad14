#pragma once
// Document requisites without an attached file, and the united facility a parcel belongs to.

#include <string>

#include "formats/core/TalmirElements.h"

// Code, name, series, number, date, issuer and description of a document.
class TDocumentWithoutAppliedFile : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TDocumentWithoutAppliedFile)
  std::string FCodeDocument;
  std::string FName;
  std::string FSeries;
  std::string FNumber;
  std::string FDate;
  std::string FIssueOrgan;
  std::string FDesc;

  // True when none of the seven texts is set.
  bool IsEmpty() const;
};

// The united facility: its cadastral number, purpose and name.
class TFacilityUnited : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TFacilityUnited)
  std::string FCadastralNumber;
  std::string FPurpose;
  std::string FName;
};
