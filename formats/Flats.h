#pragma once
// Flats of a list for rating.

#include <string>

#include "formats/AssignationFlatFull.h"
#include "formats/CulturalHeritage.h"
#include "formats/Level.h"
#include "formats/LfrObjects.h"
#include "formats/ObjectPermittedUses.h"
#include "formats/ParentOKS.h"
#include "formats/SubFlats.h"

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
