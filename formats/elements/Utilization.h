#pragma once
// Permitted use of a parcel: the utilization code, the use by document, the land use and its text, one
// reader per schema family.

#include <string>

#include "formats/core/TalmirElements.h"

class TUtilization : public TTalmirElement {
public:
  std::string FUtilizationCode;
  std::string FByDoc;
  TShortText FLandUse;
  TShortText FPermittedUseText;
};

// The code from the attribute "Utilization" when present; "ByDoc" unescaped.
class TKptUtilization10 : public TUtilization {
  QEL_TALMIR_ELEMENT(TKptUtilization10)
};
class TKptUtilization09 : public TUtilization {
  QEL_TALMIR_ELEMENT(TKptUtilization09)
};
class TKvzuUtilization07 : public TUtilization {
  QEL_TALMIR_ELEMENT(TKvzuUtilization07)
};
class TKvzuUtilization06 : public TUtilization {
  QEL_TALMIR_ELEMENT(TKvzuUtilization06)
};
class TKpzuUtilization06 : public TUtilization {
  QEL_TALMIR_ELEMENT(TKpzuUtilization06)
};
// The code from the attribute "Kind" when present; "ByDoc" unescaped.
class TKptUtilization08 : public TUtilization {
  QEL_TALMIR_ELEMENT(TKptUtilization08)
};
// "ByDoc" unescaped only.
class TSchemaParcelsUtilization01 : public TUtilization {
  QEL_TALMIR_ELEMENT(TSchemaParcelsUtilization01)
};
// "by_document" unescaped; the code of "land_use" when it has one.
class TEKptUtilization01 : public TUtilization {
  QEL_TALMIR_ELEMENT(TEKptUtilization01)
};
// Four attributes, the code taken whether present or not.
class TUtilizationLfr05 : public TUtilization {
  QEL_TALMIR_ELEMENT(TUtilizationLfr05)
};
