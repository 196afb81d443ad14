#pragma once
// Hired houses built or developed on municipal land.

#include <string>

#include "formats/elements/ContractHiredHouse.h"
#include "formats/core/TalmirElements.h"

// Acts and contracts of building and of development.
class TMunicipalHouse : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TMunicipalHouse)
  std::string FActBuilding;
  std::string FActDevelopment;
  TSubObject<TContractHiredHouse> FContractBuilding;
  TSubObject<TContractHiredHouse> FContractDevelopment;
};
