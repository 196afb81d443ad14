#pragma once
// Number of the register record limiting the circulation of a parcel.

#include <string>

#include "formats/core/TalmirElements.h"

// The record number.
class TRightNumber : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRightNumber)
  std::string FRightNumber;
};
