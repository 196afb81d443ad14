#pragma once
// Cadastral cost of a rated object with the dates of its valuation and the approving document.

#include <string>

#include "formats/elements/DocumentWithoutAppliedFile.h"
#include "formats/core/TalmirElements.h"

namespace Lfr {

// The value (an attribute, read first), the valuation dates and the approval document.
class TCadastralCostExt : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCadastralCostExt)
  std::string FDateValuation;
  std::string FDateEntering;
  std::string FDateApproval;
  std::string FApplicationDate;
  std::string FRevisalStatementDate;
  std::string FApplicationLastDate;
  TSubObject<TDocumentWithoutAppliedFile> FApprovalDocument;
  std::string FValue;
};

} // namespace Lfr
