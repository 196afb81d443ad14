#pragma once
// The land surveying project a parcel was formed by.

#include <string>

#include "formats/DocumentWithoutAppliedFile.h"
#include "formats/TalmirElements.h"

// Project number and the requisites of the decision approving it.
class TSurveyingProject : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSurveyingProject)
  std::string FSurveyProjectNum;
  TSubObject<TDocumentWithoutAppliedFile> FDecisionRequisites;
};
