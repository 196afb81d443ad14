#pragma once
// Capital construction objects of a plan: buildings, constructions and objects under construction of
// the cadastral (KPT) and unified-register schemas.

#include <string>

#include "formats/elements/Address.h"
#include "formats/elements/CadastralCost.h"
#include "formats/elements/EntitySpatial.h"
#include "formats/elements/KeyParameters.h"
#include "formats/core/TalmirElements.h"

// The common fields; reads the KPT form (the address always with the KPT 09 names).
class TRealtyObjectItem : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRealtyObjectItem)
  std::string FCadastralNumber;
  std::string FObjectType;
  std::string FAssignation;
  TSubObject<TAddress1> FAddress;
  TSubObject<TCadastralCost> FCadastralCost;
  TEntitySpatialList FEntitySpatials;
};

class TBuilding : public TRealtyObjectItem {
  QEL_TALMIR_ELEMENT(TBuilding)
  std::string FArea;
};

class TConstruction : public TRealtyObjectItem {
  QEL_TALMIR_ELEMENT(TConstruction)
  TKeyParameterList FKeyParameters;
};

class TUncompleted : public TRealtyObjectItem {
  QEL_TALMIR_ELEMENT(TUncompleted)
  TKeyParameterList FKeyParameters;
};

class TEKptBuilding01 : public TRealtyObjectItem {
  QEL_TALMIR_ELEMENT(TEKptBuilding01)
  std::string FArea;
};

// The assignation is the whole text of "params/purpose"; key parameters from the base parameter's
// children in a fixed order of codes.
class TEKptConstruction01 : public TRealtyObjectItem {
  QEL_TALMIR_ELEMENT(TEKptConstruction01)
  TKeyParameterList FKeyParameters;
};

class TEKptUncompleted01 : public TRealtyObjectItem {
  QEL_TALMIR_ELEMENT(TEKptUncompleted01)
  TKeyParameterList FKeyParameters;
};
