/*
 * TConstruction adds a construction's own data to the fields of TLfrObject, all filled by the
 * field table in Constructions.cpp. Number lists, sub-objects and nested lists sit side by side.
 * TConstructionList gathers constructions, giving TLfrObjectList the name "Construction".
 */
#pragma once
// Constructions of a list for rating.

#include <string>

#include "formats/elements/CulturalHeritage.h"
#include "formats/elements/ExploitationChar.h"
#include "formats/elements/Floors.h"
#include "formats/elements/LfrObjects.h"
#include "formats/elements/ObjectPermittedUses.h"
#include "formats/elements/SubConstructions.h"

namespace Lfr {

// A rated construction: name, purpose and its characteristics.
class TConstruction : public TLfrObject {
  QEL_TALMIR_ELEMENT(TConstruction)
  TCadastralNumbers FParentCadastralNumbers;
  std::string FName;
  std::string FAssignationName;
  // Read from the single "ExploitationChar" child.
  TSubObject<TExploitationChar> FExploitationChar;
  TSubObject<TFloors> FFloors;
  TObjectPermittedUses FObjectPermittedUses;
  // A nested list of the construction's sub-constructions.
  TSubConstructions FSubConstructions;
  TCadastralNumbers FFlatsCadastralNumbers;
  TCadastralNumbers FCarParkingSpacesCadastralNumbers;
  // A list like the others, so it may hold more than one number despite its singular name.
  TCadastralNumbers FUnitedCadastralNumber;
  TSubObject<TCulturalHeritage> FCulturalHeritage;
};

class TConstructionList : public TLfrObjectList<TConstruction> {
public:
  // "Construction" is the element name handed to the base list.
  TConstructionList() : TLfrObjectList("Construction") {}
};

} // namespace Lfr
