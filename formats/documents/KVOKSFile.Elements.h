#pragma once
// The elements of the extract about a capital construction: geometry as texts, the address, parcels,
// encumbrances, plans, flats and the small records the building, construction and object under
// construction share. Many names also exist in other agency units, so the family has its own namespace.

#include <cstdint>
#include <string>

#include "formats/elements/DocumentWithoutAppliedFile.h"
#include "formats/elements/NameOwner.h"
#include "formats/elements/PersonFio.h"
#include "formats/elements/Registration.h"
#include "formats/core/TalmirElements.h"
#include "formats/elements/TypedName.h"
#include "formats/elements/TypedValue.h"

namespace KVOKSFile {

// ---------------------------------------------------------------------------------------------------------
// Geometry: every value kept as the file's text; no contour is built here

// Level of a construction contour relative to the ground.
enum TUnderground : uint8_t {
  ugGroundContour,
  ugUndergroundContour,
  ugOvergroundContour,
};

// The dump shows the level as its ordinal.
void DumpValue(TModelDump& aDump, TUnderground aValue);

class TOrdinateOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TOrdinateOut)
  std::string FX;
  std::string FY;
  std::string FOrdNmb;
  std::string FNumGeopoint;
  std::string FDeltaGeopoint;
  std::string FGeopointZacrep;
  std::string FNote;
};

// A point or arc unit of a construction contour.
class TSpelementUnitOKSOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSpelementUnitOKSOut)
  ::TSubObject<TOrdinateOut> FOrdinate;
  std::string FR;
  std::string FTypeUnit;
  std::string FSuNmb;
};

class TSpelementUnitsOKSOut : public TTalmirElementList<TSpelementUnitOKSOut> {};

// One ring of a construction contour: every child element is a unit.
class TSpatialElementOKSOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSpatialElementOKSOut)
  TSpelementUnitsOKSOut FSpelementUnits;
  std::string FNumber;
  // The "Underground" attribute as an ordinal; ground when absent. A text that is not 0, 1 or 2 raises
  // EConvertError.
  TUnderground FUnderground = ugGroundContour;
};

class TSpatialElementsOKSOut : public TTalmirElementList<TSpatialElementOKSOut> {};

// Geometry of a building, construction or part: every child element is a spatial element.
class TEntitySpatialOKSOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TEntitySpatialOKSOut)
  TSpatialElementsOKSOut FSpatialElements;
  std::string FEntSys;
};

// A point unit of a land-plot contour.
class TSpelementUnitZUOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSpelementUnitZUOut)
  ::TSubObject<TOrdinateOut> FOrdinate;
  std::string FTypeUnit;
  std::string FSuNmb;
};

class TSpatialElementZUOut : public TTalmirElementList<TSpelementUnitZUOut> {};

// Geometry of a land plot or contour: every child element is a unit.
class TEntitySpatialZUOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TEntitySpatialZUOut)
  TSpatialElementZUOut FSpatialElement;
  std::string FEntSys;
};

// ---------------------------------------------------------------------------------------------------------
// Address

// Levels of an address: a name with its type code, a value with its type code (attributes).
using TTypedName = ::TTypedName;
using TTypedValue = ::TTypedValue;

// An address whose parts are named in the address namespace of the current file.
class TAddressOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TAddressOut)
  std::string FAddressOrLocation;
  std::string FOKATO;
  std::string FKLADR;
  std::string FOKTMO;
  std::string FPostalCode;
  std::string FRegion;
  ::TSubObject<TTypedName> FDistrict;
  ::TSubObject<TTypedName> FCity;
  ::TSubObject<TTypedName> FUrbanDistrict;
  ::TSubObject<TTypedName> FSovietVillage;
  ::TSubObject<TTypedName> FLocality;
  ::TSubObject<TTypedName> FStreet;
  ::TSubObject<TTypedValue> FLevel1;
  ::TSubObject<TTypedValue> FLevel2;
  ::TSubObject<TTypedValue> FLevel3;
  ::TSubObject<TTypedValue> FApartment;
  std::string FOther;
  std::string FNote;
};

// ---------------------------------------------------------------------------------------------------------
// Encumbrances and their documents

// The records these extracts share with the cadastral plans.
using TFio = ::TPersonFio;
using TNameOwner = ::TNameOwner;
using TRegistration = ::TRegistration01;
using TDocumentWithoutAppliedFile = ::TDocumentWithoutAppliedFile;

// A person, an organisation or a public body in whose favour an encumbrance is set.
class TOwner : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TOwner)
  ::TSubObject<TFio> FPerson;
  ::TSubObject<TNameOwner> FOrganization;
  ::TSubObject<TNameOwner> FGovernance;
};

class TOwnerRestrictionInFavorem : public TTalmirElementList<TOwner> {};

class TDuration : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TDuration)
  std::string FStarted;
  std::string FStopped;
  std::string FTerm;
};

// An encumbrance of the object or of its part: kind, beneficiaries, term, registration and document.
class TEncumbranceOKS : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TEncumbranceOKS)
  std::string FName;
  std::string FType;
  TOwnerRestrictionInFavorem FOwnersRestrictionInFavorem;
  ::TSubObject<TDuration> FDuration;
  ::TSubObject<TRegistration> FRegistration;
  ::TSubObject<TDocumentWithoutAppliedFile> FDocument;
};

class TEncumbrances : public TTalmirElementList<TEncumbranceOKS> {};

// ---------------------------------------------------------------------------------------------------------
// Cultural heritage

// An entry of the register of cultural heritage objects.
class TEGROKN : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TEGROKN)
  std::string FRegNum;
  std::string FObjCultural;
  std::string FNameCultural;
};

class TInclusionEGROKN : public TEGROKN {};
class TAssignmentEGROKN : public TEGROKN {};

class TCulturalHeritage : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCulturalHeritage)
  ::TSubObject<TInclusionEGROKN> FInclusionEGROKN;
  ::TSubObject<TAssignmentEGROKN> FAssignmentEGROKN;
  ::TSubObject<TDocumentWithoutAppliedFile> FDocument;
};

// ---------------------------------------------------------------------------------------------------------
// Numbers, cost and characteristics

class TKVOKSCadastralBlock : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TKVOKSCadastralBlock)
  std::string FCadastralBlock;
};

class TCadastralBlocksOut : public TTalmirElementList<TKVOKSCadastralBlock> {
public:
  // The number of the first block; empty when there is none.
  std::string GetFirstCadastralBlockNumber() const;
};

class TCadastralNumber : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCadastralNumber)
  std::string FCadastralNumber;
};

class TCadastralNumbersOut : public TTalmirElementList<TCadastralNumber> {};

class TKVOKSCadastralCost : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TKVOKSCadastralCost)
  std::string FValue;
  std::string FUnit;
};

// A number the object had in an earlier register.
class TOldNumber : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TOldNumber)
  std::string FType;
  std::string FNumber;
};

class TOldNumbers : public TTalmirElementList<TOldNumber> {};

// One wall material.
class TMaterial : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TMaterial)
  std::string FWall;
};

class TElementsConstruct : public TTalmirElementList<TMaterial> {};

class TExploitationChar : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TExploitationChar)
  std::string FYearBuilt;
  std::string FYearUsed;
};

class TFloors : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TFloors)
  std::string FFloors;
  std::string FUndergroundFloors;
};

// A main characteristic of a construction (length, depth, volume ...) by type code.
class TKVOKSKeyParameter : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TKVOKSKeyParameter)
  std::string FType;
  std::string FValue;
};

class TKVOKSKeyParameters : public TTalmirElementList<TKVOKSKeyParameter> {};

// ---------------------------------------------------------------------------------------------------------
// Parcels the object stands on

class TKVOKSContour : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TKVOKSContour)
  std::string FNumberRecord;
  ::TSubObject<TEntitySpatialZUOut> FEntitySpatial;
};

class TKVOKSContours : public TTalmirElementList<TKVOKSContour> {};

// A land plot under the object, with its geometry or its contours.
class TParentParcel : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TParentParcel)
  std::string FCadastralNumber;
  ::TSubObject<TEntitySpatialZUOut> FEntitySpatial;
  TKVOKSContours FContours;
};

class TParentParcels : public TTalmirElementList<TParentParcel> {};

// ---------------------------------------------------------------------------------------------------------
// Parts of the object

// A part of a building.
class TSubBuilding : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSubBuilding)
  std::string FNumberRecord;
  std::string FState;
  std::string FDateExpiry;
  std::string FArea;
  ::TSubObject<TEntitySpatialOKSOut> FEntitySpatial;
  ::TSubObject<TEncumbranceOKS> FEncumbrance;
  std::string FDescription;
};

class TSubBuildings : public TTalmirElementList<TSubBuilding> {};

// A part of a construction.
class TSubObject : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSubObject)
  std::string FNumberRecord;
  std::string FState;
  std::string FDateExpiry;
  ::TSubObject<TKVOKSKeyParameter> FKeyParameter;
  ::TSubObject<TEntitySpatialOKSOut> FEntitySpatial;
  ::TSubObject<TEncumbranceOKS> FEncumbrance;
  std::string FDescription;
};

class TSubConstructions : public TTalmirElementList<TSubObject> {};

// ---------------------------------------------------------------------------------------------------------
// Plans and flats

// A floor plan or other plan of the object: its name and scale.
class TPlan : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPlan)
  std::string FName;
  std::string FScale;
};

class TPlans : public TTalmirElementList<TPlan> {};

// The number of a room on the plans and the plans it is drawn on.
class TPositionOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPositionOut)
  std::string FNumberOnPlan;
  TPlans FPlans;
};

// A floor (or other level) a flat occupies.
class TLevel : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TLevel)
  std::string FNumber;
  std::string FType;
  ::TSubObject<TPositionOut> FPosition;
};

class TLevelsOut : public TTalmirElementList<TLevel> {};

class TPositionInObjectOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPositionInObjectOut)
  ::TSubObject<TPositionOut> FPosition;
  TLevelsOut FLevels;
};

class TFlat : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TFlat)
  std::string FCadastralNumber;
  std::string FArea;
  ::TSubObject<TPositionInObjectOut> FPositionInObject;
};

class TFlats : public TTalmirElementList<TFlat> {};

} // namespace KVOKSFile
