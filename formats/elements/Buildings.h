/*
 * Declares TBuilding, a rated TLfrObject that adds name, purpose and area text, construction,
 * exploitation and floor data, permitted uses, sub-buildings, heritage and four lists of cadastral
 * numbers. TBuildingList collects buildings under the element name "Building".
 */
#pragma once
// Buildings of a list for rating.

#include <string>

#include "formats/elements/CulturalHeritage.h"
#include "formats/elements/ElementsConstruct.h"
#include "formats/elements/ExploitationChar.h"
#include "formats/elements/Floors.h"
#include "formats/elements/LfrObjects.h"
#include "formats/elements/ObjectPermittedUses.h"
#include "formats/elements/SubBuildings.h"

namespace Lfr {

// A rated building: name, purpose, area and its characteristics.
class TBuilding : public TLfrObject {
  QEL_TALMIR_ELEMENT(TBuilding)
  TCadastralNumbers FParentCadastralNumbers;
  std::string FName;
  std::string FAssignationBuilding;
  TSubObject<TElementsConstruct> FElementsConstruct;
  TSubObject<TExploitationChar> FExploitationChar;
  TSubObject<TFloors> FFloors;
  // The area is kept as the text read; no number or unit is parsed here.
  std::string FArea;
  TObjectPermittedUses FObjectPermittedUses;
  TSubBuildings FSubBuildings;
  // The flat, parking-space, united and parent numbers are held in separate lists, so a number
  // read into one is not in the others.
  TCadastralNumbers FFlatsCadastralNumbers;
  TCadastralNumbers FCarParkingSpacesCadastralNumbers;
  TCadastralNumbers FUnitedCadastralNumber;
  TSubObject<TCulturalHeritage> FCulturalHeritage;
};

class TBuildingList : public TLfrObjectList<TBuilding> {
public:
  TBuildingList() : TLfrObjectList("Building") {}
};

} // namespace Lfr
