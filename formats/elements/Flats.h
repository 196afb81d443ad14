#pragma once
// Flats of a list for rating.

#include <string>

#include "formats/elements/AssignationFlatFull.h"
#include "formats/elements/CulturalHeritage.h"
#include "formats/elements/Level.h"
#include "formats/elements/LfrObjects.h"
#include "formats/elements/ObjectPermittedUses.h"
#include "formats/elements/ParentOKS.h"
#include "formats/elements/SubFlats.h"

namespace Lfr {

// A rated flat with the building it lies in; the flat takes that building's geometry.
class TFlat : public TLfrObject {
  QEL_TALMIR_ELEMENT(TFlat)
  std::string FCadastralNumberOKS;
  TSubObject<TParentOKS> FParentOKS;
  std::string FName;
  TSubObject<TAssignationFlatFull> FAssignation;
  std::string FArea;
  TSubObject<TLevel> FPositionInObject;
  TObjectPermittedUses FObjectPermittedUses;
  TSubFlats FSubFlats;
  TCadastralNumbers FUnitedCadastralNumber;
  TSubObject<TCulturalHeritage> FCulturalHeritage;
};

class TFlatList : public TLfrObjectList<TFlat> {
public:
  TFlatList() : TLfrObjectList("Flat") {}
};

} // namespace Lfr
