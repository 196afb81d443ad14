#pragma once
// The cadastral number of the parent (or preceding) land unit of a parcel.

#include <string>

#include "formats/core/TalmirElements.h"

class TLandUnit : public TTalmirElement {
public:
  std::string FCadastralNumber;
};

// The first child "CadastralNumber".
class TKptLandUnit10 : public TLandUnit {
  QEL_TALMIR_ELEMENT(TKptLandUnit10)
};
class TKptLandUnit09 : public TLandUnit {
  QEL_TALMIR_ELEMENT(TKptLandUnit09)
};
class TKvzuLandUnit07 : public TLandUnit {
  QEL_TALMIR_ELEMENT(TKvzuLandUnit07)
};
class TKvzuLandUnit06 : public TLandUnit {
  QEL_TALMIR_ELEMENT(TKvzuLandUnit06)
};
class TKpzuLandUnit06 : public TLandUnit {
  QEL_TALMIR_ELEMENT(TKpzuLandUnit06)
};
class TSchemaParcelsLandUnit01 : public TLandUnit {
  QEL_TALMIR_ELEMENT(TSchemaParcelsLandUnit01)
};
// The child "Preceding_Land_Unit".
class TKptLandUnit08 : public TLandUnit {
  QEL_TALMIR_ELEMENT(TKptLandUnit08)
};
// The child "cad_number".
class TEKptLandUnit01 : public TLandUnit {
  QEL_TALMIR_ELEMENT(TEKptLandUnit01)
};
