#pragma once
// A contract on a hired house.

#include <string>

#include "formats/core/TalmirElements.h"

// The contract's name.
class TContractHiredHouse : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TContractHiredHouse)
  std::string FContractName;
};
