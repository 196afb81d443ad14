#pragma once
// Cultural heritage data of a rated object.

#include <string>

#include "formats/elements/AssignmentEGROKN.h"
#include "formats/elements/DocumentWithoutAppliedFile.h"
#include "formats/elements/InclusionEGROKN.h"
#include "formats/core/TalmirElements.h"

namespace Lfr {

// Register inclusion or assignment, requirements and the document.
class TCulturalHeritage : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCulturalHeritage)
  TSubObject<TInclusionEGROKN> FInclusionEGROKN;
  TSubObject<TAssignmentEGROKN> FAssignmentEGROKN;
  std::string FRequirementsEnsure;
  TSubObject<TDocumentWithoutAppliedFile> FDocument;
};

} // namespace Lfr
