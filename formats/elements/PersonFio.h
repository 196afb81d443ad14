#pragma once
// Family name, first name and patronymic of a person.

#include <string>

#include "formats/core/TalmirElements.h"

class TPersonFio : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPersonFio)
  std::string FFamilyName;
  std::string FFirstName;
  std::string FPatronymic;
};
