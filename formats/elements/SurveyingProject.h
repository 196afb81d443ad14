#pragma once
// The land surveying project a parcel was formed by.

#include <string>

#include "formats/elements/DocumentWithoutAppliedFile.h"
#include "formats/core/TalmirElements.h"

// Project number and the requisites of the decision approving it.
class TSurveyingProject : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSurveyingProject)
  std::string FSurveyProjectNum;
  TSubObject<TDocumentWithoutAppliedFile> FDecisionRequisites;
};
