#pragma once
// The extract about a capital construction: one building, one construction and one object under
// construction, each with its parcels, parts, encumbrances, plans and geometry.

#include <string>

#include "formats/documents/KVOKSFile.Elements.h"
#include "formats/recognition/TalmirFile.h"

namespace KVOKSFile {

// What the three kinds of object share: number, state and dates, read from the object's attributes.
// The blocks, type, cost and address are read by each kind at its own place.
class TRealty : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRealty)
  std::string FCadastralNumber;
  std::string FState;
  std::string FDateExpiry;
  std::string FDateCreated;
  std::string FDateRemoved;
  TCadastralBlocksOut FCadastralBlocks;
  std::string FObjectType;
  ::TSubObject<TKVOKSCadastralCost> FCadastralCost;
  ::TSubObject<TAddressOut> FAddress;
};

class TBuilding : public TRealty {
  QEL_TALMIR_ELEMENT(TBuilding)
  TCadastralNumbersOut FParentCadastralNumbers;
  TParentParcels FParentParcels;
  TCadastralNumbersOut FPrevCadastralNumbers;
  TOldNumbers FOldNumbers;
  std::string FName;
  std::string FAssignationBuilding;
  TElementsConstruct FElementsConstruct;
  ::TSubObject<TExploitationChar> FExploitationChar;
  ::TSubObject<TFloors> FFloors;
  std::string FArea;
  TEncumbrances FEncumbrances;
  TSubBuildings FSubBuildings;
  ::TSubObject<TEntitySpatialOKSOut> FEntitySpatial;
  TPlans FPlans;
  std::string FNotes;
  TFlats FFlats;
  ::TSubObject<TCulturalHeritage> FCulturalHeritage;
  TCadastralNumbersOut FAllNewObjects;
  TCadastralNumbersOut FOffspringObjects;
  TCadastralNumbersOut FRemoveObjects;
};

class TConstruction : public TRealty {
  QEL_TALMIR_ELEMENT(TConstruction)
  TCadastralNumbersOut FParentCadastralNumbers;
  TParentParcels FParentParcels;
  TCadastralNumbersOut FPrevCadastralNumbers;
  TOldNumbers FOldNumbers;
  std::string FName;
  std::string FAssignationName;
  ::TSubObject<TExploitationChar> FExploitationChar;
  ::TSubObject<TFloors> FFloors;
  TKVOKSKeyParameters FKeyParameters;
  TEncumbrances FEncumbrances;
  TSubConstructions FSubConstructions;
  ::TSubObject<TEntitySpatialOKSOut> FEntitySpatial;
  TPlans FPlans;
  std::string FNotes;
  TFlats FFlats;
  TCadastralNumbersOut FAllNewObjects;
  TCadastralNumbersOut FOffspringObjects;
  TCadastralNumbersOut FRemoveObjects;
};

// An object under construction: its purpose, parameters and degree of readiness.
class TUncompleted : public TRealty {
  QEL_TALMIR_ELEMENT(TUncompleted)
  TCadastralNumbersOut FParentCadastralNumbers;
  TParentParcels FParentParcels;
  TCadastralNumbersOut FPrevCadastralNumbers;
  TOldNumbers FOldNumbers;
  std::string FAssignationName;
  TKVOKSKeyParameters FKeyParameters;
  TEncumbrances FEncumbrances;
  ::TSubObject<TEntitySpatialOKSOut> FEntitySpatial;
  TPlans FPlans;
  std::string FDegreeReadiness;
  std::string FNotes;
  TCadastralNumbersOut FAllNewObjects;
  TCadastralNumbersOut FOffspringObjects;
  TCadastralNumbersOut FRemoveObjects;
};

// The document of the extract. Loading takes the root's namespace prefixes only; the three objects
// stay empty until a document loader fills them through their LoadFromXml.
class TKVOKSFile : public TTalmirFile {
public:
  ::TSubObject<TBuilding> FBuilding;
  ::TSubObject<TConstruction> FConstruction;
  ::TSubObject<TUncompleted> FUncompleted;

  TKVOKSFile() = default;
  explicit TKVOKSFile(std::string aFilename) : TTalmirFile(std::move(aFilename)) {}

protected:
  void LoadData() override;
};

} // namespace KVOKSFile
