#pragma once
// An owner known by its name only (organisation, governing body).

#include <string>

#include "formats/core/TalmirElements.h"

// The child text "Name".
class TNameOwner : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TNameOwner)
  std::string FName;
};
