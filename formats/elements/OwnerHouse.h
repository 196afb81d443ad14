#pragma once
// Hired houses built by the owner of the land.

#include <string>

#include "formats/elements/ContractHiredHouse.h"
#include "formats/core/TalmirElements.h"

// The owner's decision and the support contract.
class TOwnerHouse : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TOwnerHouse)
  std::string FOwnerDecision;
  TSubObject<TContractHiredHouse> FContractSupport;
};
