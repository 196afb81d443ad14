#pragma once
// What the records of buildings, constructions and land plots share: record dates, the common object
// data, cadastral links and number lists, former numbers, parts of an object with their restrictions;
// and the building record of the base-params extract with the places of its rooms and car-parking
// spaces on the floors.

#include <string>

#include "formats/evbase/EVBaseFile.Addresses.h"
#include "formats/evbase/EVBaseFile.Elements.h"

namespace EVBaseFile {

class TRecordInfo : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRecordInfo)
  std::string FRegistrationDate;
  std::string FCancelDate;
};

class TCommonData : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCommonData)
  std::string FCadNumber;
  std::string FQuarterCadNumber;
  TSubObject<TDict> FType;
};

class TObjectCommonData : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TObjectCommonData)
  TSubObject<TCommonData> FCommonData;
};

// A list of cadastral numbers: one item per child, each reading its "cad_number".
class TCadNumbers : public TTalmirElementList<TCadNumber> {};

class TLandCadNumbers : public TCadNumbers {};
class TRoomCadNumbers : public TCadNumbers {};
class TCarParkingPlaceCadNumbers : public TCadNumbers {};
class TAscendantCadNumbers : public TCadNumbers {};
class TDescendantCadNumbers : public TCadNumbers {};
class TIncludedObjects : public TCadNumbers {};
class TIncludedCadNumbers : public TCadNumbers {};
class TCadastralNumbsAdjacentParcels : public TCadNumbers {};
class TIntersectionCadNumbers : public TCadNumbers {};

class TOldNumber : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TOldNumber)
  TSubObject<TDict> FNumberType;
  std::string FNumber;
  std::string FAssignmentDate;
  std::string FAssigner;
};

class TOldNumbers : public TTalmirElementList<TOldNumber> {};

class TCadLinks : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCadLinks)
  TLandCadNumbers FLandCadNumbers;
  TRoomCadNumbers FRoomCadNumbers;
  TCarParkingPlaceCadNumbers FCarParkingSpaceCadNumbers;
  TOldNumbers FOldNumbers;
};

class TPermittedUse : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPermittedUse)
  std::string FName;
};

class TPermittedUses : public TTalmirElementList<TPermittedUse> {};

// "year_commisioning" is read as the schemas write it.
class TParamsBuildWithoutMaterials : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TParamsBuildWithoutMaterials)
  std::string FArea;
  std::string FFloors;
  std::string FUndergroundFloors;
  TSubObject<TDict> FPurpose;
  std::string FName;
  std::string FYearBuilt;
  std::string FYearCommisioning;
  TPermittedUses FPermittedUses;
};

class TRegistration : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRegistration)
  TSubObject<TRestrictRecordNumber> FRestrictionEncumbranceNumber;
  std::string FRegistrationDate;
};

class TRegNumberBorder : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRegNumberBorder)
  std::string FRegNumber;
};

class TContentRestrictions : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TContentRestrictions)
  TSubObject<TRegistration> FDataRegistration;
  TSubObject<TRegNumberBorder> FRegNumbBorder;
};

class TObjectPartNumberRestrictions : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TObjectPartNumberRestrictions)
  std::string FPartNumber;
  TSubObject<TContentRestrictions> FContentRestrictions;
};

class TObjectPartsNumberRestrictions : public TTalmirElementList<TObjectPartNumberRestrictions> {};

class TBuildRecordBaseParams : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TBuildRecordBaseParams)
  TSubObject<TRecordInfo> FRecordInfo;
  TSubObject<TObjectCommonData> FObject;
  TSubObject<TCadLinks> FCadLinks;
  TSubObject<TParamsBuildWithoutMaterials> FParams;
  TSubObject<TAddressLocationBuild> FAddressLocation;
  TSubObject<TCost> FCost;
  TObjectPartsNumberRestrictions FObjectParts;
  TContoursOKSOut FContours;
  std::string FSpecialNotes;
};

// Rooms and car-parking spaces placed on the floors of a building.

class TObjectCadNumber : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TObjectCadNumber)
  TSubObject<TCadNumber> FCommonData;
};

class TPlan : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPlan)
  std::string FFileLink;
};

class TPlans : public TTalmirElementList<TPlan> {};

class TLevelAll : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TLevelAll)
  std::string FFloor;
  TSubObject<TDict> FFloorType;
  std::string FPlanNumber;
  std::string FDescription;
  TPlans FPlans;
};

// The levels a room lies on, one per child.
class TLocationInBuild : public TTalmirElementList<TLevelAll> {};

class TRoomLocationInBuildPlans : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRoomLocationInBuildPlans)
  TSubObject<TObjectCadNumber> FObject;
  TLocationInBuild FLocationInBuild;
};

class TRoomLocationInBuild : public TTalmirElementList<TRoomLocationInBuildPlans> {};

// A car-parking space lies on one level, read from "location_in_build" itself.
class TCarParkingSpaceLocationInBuildPlans : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCarParkingSpaceLocationInBuildPlans)
  TSubObject<TObjectCadNumber> FObject;
  TSubObject<TLevelAll> FLocationInBuild;
};

class TCarParkingSpaceLocationInBuild : public TTalmirElementList<TCarParkingSpaceLocationInBuildPlans> {};

} // namespace EVBaseFile
