#pragma once
// Cadastral numbers listed by an object (previous, inner, parent numbers ...).

#include <string>

#include "formats/core/TalmirElements.h"

// One number: the whole text of its element.
class TCadastralNumber : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCadastralNumber)
  std::string FCadastralNumber;
};

// Every child element is a number, whatever its name.
class TCadastralNumbers : public TReloadedElementList<TCadastralNumber> {};
