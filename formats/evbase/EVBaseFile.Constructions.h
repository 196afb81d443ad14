/*
 * Declares the element classes that hold a construction or building record read from an extract.
 * Each class has one field per part of the matching document element. A single nested element sits
 * in a TSubObject, and a repeated one sits in a TTalmirElementList subclass. Every scalar value
 * stays the text that was read and is never converted to a number or date. The three top records
 * at the end gather parameters, addresses, parts, cadastral links and contours, many of them
 * declared in the included headers. The two about-property records share TCadLinksAll,
 * TCulturalHeritage and TAdditionalContourLocationOut, so a change to any of these affects both.
 */
#pragma once
// The construction and building records of the extracts: the records of the about-property extracts
// of a construction and of a building, the shorter construction record of the base-params extract, and
// the rooms and car-parking spaces of the about-property extracts with their parameters.

#include <string>

#include "formats/evbase/EVBaseFile.Lands.h"

namespace EVBaseFile {

// Cadastral links of an about-property record. The ascending, descending, land, room, car-parking
// and old numbers are lists, while the facility and united numbers are single sub-objects.
// TConstructionRecordBaseParams uses the shorter TCadLinks instead.
class TCadLinksAll : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCadLinksAll)
  TAscendantCadNumbers FAscendantCadNumbers;
  TDescendantCadNumbers FDescendantCadNumbers;
  TLandCadNumbers FLandCadNumbers;
  TRoomCadNumbers FRoomCadNumbers;
  // The field name says Space and its type name says Place; both names refer to this one slot, so
  // search for both when renaming.
  TCarParkingPlaceCadNumbers FCarParkingSpaceCadNumbers;
  TSubObject<TCadNumber> FFacilityCadNumber;
  TSubObject<TCadNumber> FUnitedCadNumber;
  TOldNumbers FOldNumbers;
};

// "occurence_depth" is read as the schemas write it.
class TBaseParameter : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TBaseParameter)
  std::string FArea;
  std::string FBuiltUpArea;
  std::string FExtension;
  std::string FDepth;
  std::string FOccurenceDepth;
  std::string FVolume;
  std::string FHeight;
};

// The same list type also fills each construction part in TConstructionPartProperty, so one change
// reaches both.
class TBaseParameters : public TTalmirElementList<TBaseParameter> {};

// The purpose of a construction is a plain text.
class TParamsConstructionAll : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TParamsConstructionAll)
  TBaseParameters FBaseParameters;
  std::string FFloors;
  std::string FUndergroundFloors;
  std::string FPurpose;
  std::string FName;
  std::string FYearBuilt;
  std::string FYearCommisioning;
  TPermittedUses FPermittedUses;
};

class TMaterials : public TTalmirElementList<TDict> {};

// Building parameters differ from the construction ones in three ways. They have one area text
// instead of a TBaseParameters list, they add a TMaterials list of coded values, and their purpose
// is a coded TDict rather than plain text.
class TParamsBuildAboutType : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TParamsBuildAboutType)
  std::string FArea;
  TMaterials FMaterials;
  std::string FFloors;
  std::string FUndergroundFloors;
  TSubObject<TDict> FPurpose;
  std::string FName;
  std::string FYearBuilt;
  std::string FYearCommisioning;
  TPermittedUses FPermittedUses;
};

class TLocationCity : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TLocationCity)
  TSubObject<TAddressCity> FLevelSettlement;
  std::string FPositionDescription;
};

class TLocationsCity : public TTalmirElementList<TLocationCity> {};

// Adds the city-level locations to TAddressLocation; the building record uses
// TAddressLocationBuild instead.
class TAddressLocationConstruction : public TAddressLocation {
  QEL_TALMIR_ELEMENT(TAddressLocationConstruction)
  TLocationsCity FLocations;
};

// Decisions read into TCulturalHeritage, each kept as a TDocRequisite.
class THeritageDecisions : public TTalmirElementList<TDocRequisite> {};

class TCulturalHeritage : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCulturalHeritage)
  THeritageDecisions FHeritageDecisions;
  std::string FIncluded;
  std::string FRegNumber;
  TSubObject<TDict> FKindObject;
  std::string FNameObject;
};

// Parts of a construction and of a building.

class TLocationLevelsContours : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TLocationLevelsContours)
  TLocationInBuild FLevels;
  TContoursOKSOut FContours;
};

class TConstructionPartProperty : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TConstructionPartProperty)
  std::string FPartNumber;
  TBaseParameters FBaseParameters;
  TSubObject<TLocationLevelsContours> FLocationBuilding;
  TSubObject<TContentRestrictions> FContentRestrictions;
  std::string FFootnote;
};

class TConstructionPartsProperty : public TTalmirElementList<TConstructionPartProperty> {};

class TLocationInBuildContours : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TLocationInBuildContours)
  TLocationInBuild FInBuild;
  TContoursOKSOut FContours;
};

class TBuildPartProperty : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TBuildPartProperty)
  std::string FPartNumber;
  // A building part carries one area text, where a construction part carries a TBaseParameters
  // list.
  std::string FArea;
  TSubObject<TLocationInBuildContours> FLocationBuilding;
  TSubObject<TContentRestrictions> FContentRestrictions;
  std::string FFootnote;
};

class TBuildPartsProperty : public TTalmirElementList<TBuildPartProperty> {};

// The additional contour location with its point of intersection.

class TLimitDimensions : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TLimitDimensions)
  std::string FMaxDepth;
  std::string FMaxHeight;
};

class TIntersectionOrdinate : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TIntersectionOrdinate)
  std::string FX;
  std::string FY;
  std::string FNumGeopoint;
  std::string FDeltaGeopoint;
  std::string FDepth;
  std::string FHeight;
};

class TIntersectionPoint : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TIntersectionPoint)
  TSubObject<TIntersectionOrdinate> FIntersectionOrdinate;
  // All cadastral numbers meeting at this point, as a list.
  TIntersectionCadNumbers FIntersectionCadNumbers;
};

// One point although the element's name is plural: the first "level_contour" and the first
// "intersection_point".
class TIntersectionPoints : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TIntersectionPoints)
  TSubObject<TDict> FLevelContour;
  TSubObject<TIntersectionPoint> FIntersectionPoint;
};

// Used by both about-property records; the base-params construction record has no such slot.
class TAdditionalContourLocationOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TAdditionalContourLocationOut)
  TSubObject<TLimitDimensions> FLimitDimensions;
  std::string FSkId;
  TSubObject<TIntersectionPoints> FIntersectionPoints;
};

// Main records. The construction record of the about-property extract reads the cultural heritage
// before the parts of the object, the building record after them.

class TConstructionRecordAboutProperty : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TConstructionRecordAboutProperty)
  TSubObject<TRecordInfo> FRecordInfo;
  // The field is named FObjectCommonData here but FObject in the other two records, over the same
  // TObjectCommonData type.
  TSubObject<TObjectCommonData> FObjectCommonData;
  TSubObject<TCadLinksAll> FCadLinks;
  TSubObject<TParamsConstructionAll> FParams;
  TSubObject<TAddressLocationConstruction> FAddressLocation;
  TCadWorks FCadWorks;
  TSubObject<TCost> FCost;
  TSubObject<TCulturalHeritage> FCulturalHeritage;
  TConstructionPartsProperty FObjectParts;
  TRestrictionsEncumbrances FRestrictionsEncumbrances;
  TContoursOKSOut FContours;
  TSubObject<TAdditionalContourLocationOut> FAdditionalContourLocation;
  std::string FSpecialNotes;
};

class TBuildRecordAboutProperty : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TBuildRecordAboutProperty)
  TSubObject<TRecordInfo> FRecordInfo;
  TSubObject<TObjectCommonData> FObject;
  TSubObject<TCadLinksAll> FCadLinks;
  TSubObject<TParamsBuildAboutType> FParams;
  TSubObject<TAddressLocationBuild> FAddressLocation;
  TCadWorks FCadWorks;
  TSubObject<TCost> FCost;
  TBuildPartsProperty FObjectParts;
  TSubObject<TCulturalHeritage> FCulturalHeritage;
  TRestrictionsEncumbrances FRestrictionsEncumbrances;
  TContoursOKSOut FContours;
  TSubObject<TAdditionalContourLocationOut> FAdditionalContourLocation;
  std::string FSpecialNotes;
};

// Shorter construction record. It has plain TCadLinks, keeps its parts as
// TObjectPartsNumberRestrictions, and has no cadastral works, cultural heritage, restrictions or
// additional contour.
class TConstructionRecordBaseParams : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TConstructionRecordBaseParams)
  TSubObject<TRecordInfo> FRecordInfo;
  TSubObject<TObjectCommonData> FObject;
  TSubObject<TCadLinks> FCadLinks;
  // Shares its parameter and address types with TConstructionRecordAboutProperty, so a change to
  // either type affects both records.
  TSubObject<TParamsConstructionAll> FParams;
  TSubObject<TAddressLocationConstruction> FAddressLocation;
  TSubObject<TCost> FCost;
  TObjectPartsNumberRestrictions FObjectParts;
  TContoursOKSOut FContours;
  std::string FSpecialNotes;
};

// Rooms and car-parking spaces of the about-property extracts.

class TArea : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TArea)
  std::string FArea;
};

// Purpose and type are coded TDict values, while common property and service stay texts and are
// not turned into flags.
class TParamsRoomWithoutSpecialType : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TParamsRoomWithoutSpecialType)
  std::string FArea;
  TPermittedUses FPermittedUses;
  TSubObject<TDict> FPurpose;
  TSubObject<TDict> FType;
  std::string FCommonProperty;
  std::string FService;
};

class TRoomRecord : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRoomRecord)
  TSubObject<TObjectCadNumber> FObject;
  TSubObject<TParamsRoomWithoutSpecialType> FParams;
  // Held directly as a TLocationInBuild, while the car-parking record keeps its level in a
  // TSubObject<TLevelAll>.
  TLocationInBuild FLocationInBuild;
};

class TParamsRoomObject : public TTalmirElementList<TRoomRecord> {};

// A car-parking space lies on one level, a room on a list of levels.
class TCarParkingSpaceRecord : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCarParkingSpaceRecord)
  TSubObject<TObjectCadNumber> FObject;
  TSubObject<TArea> FParams;
  TSubObject<TLevelAll> FLocationInBuild;
};

class TParamsCarParkingSpaceObject : public TTalmirElementList<TCarParkingSpaceRecord> {};

} // namespace EVBaseFile
