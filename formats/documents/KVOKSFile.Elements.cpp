/*
 * Binds each element of the capital-construction extract to the XML that fills it, with one
 * QEL_TALMIR_FIELDS table per class declared in the header. In a table, Attribute takes an
 * attribute of the element's own node and Read takes a named child element. Read with kThisNode
 * fills a list from the children of the element's node itself, as spatial elements and their units
 * are. Address parts are read under names built by AddressNS, so they follow the file's address
 * namespace. Only the underground level needs code of its own, a custom reader and a dump routine,
 * and the block list can give the number of its first block.
 */
#include "formats/documents/KVOKSFile.Elements.h"

#include "platform/rtl/SysUtils.h"

namespace KVOKSFile {

namespace {

// The attribute's text read by the platform's integer conversion, which raises for a text that is no
// integer. A number that names no level is kept in the level's byte as it falls.
void ReadUnderground(TUnderground& aValue, const TXMLNode* aNode) {
  // The attribute is looked up on the node the Custom binding passes, which is the spatial
  // element's own node since it is bound with kThisNode.
  const TXMLAttribute* attribute = aNode->FindAttribute("Underground");
  // An absent attribute returns before any conversion and leaves the value as it was. For
  // FUnderground that is ugGroundContour, its default.
  if (!attribute) return;
  // StrToInt raises on a text that is not an integer. An integer is cut to its low byte before the
  // cast, so "1" gives ugUndergroundContour, "257" gives the same, and "5" keeps an ordinal that
  // no enumerator names.
  aValue = static_cast<TUnderground>(static_cast<uint8_t>(StrToInt(attribute->Value)));
}

} // namespace

// The level is written as its number, so even an ordinal with no name can be dumped. For example,
// ugOvergroundContour dumps as "2" and a read value of 5 as "5".
void DumpValue(TModelDump& aDump, TUnderground aValue) {
  aDump.Leaf({}, std::to_string(int(aValue)));
}

// Geometry

QEL_TALMIR_FIELDS(TOrdinateOut, Attribute(QEL_F(FX), "X"), Attribute(QEL_F(FY), "Y"),
                  Attribute(QEL_F(FOrdNmb), "OrdNmb"), Attribute(QEL_F(FNumGeopoint), "NumGeopoint"),
                  Attribute(QEL_F(FDeltaGeopoint), "DeltaGeopoint"),
                  Attribute(QEL_F(FGeopointZacrep), "GeopointZacrep"), Attribute(QEL_F(FNote), "Note"))

QEL_TALMIR_FIELDS(TSpelementUnitOKSOut, Read(QEL_F(FOrdinate), "Ordinate"), Read(QEL_F(FR), "R"),
                  Attribute(QEL_F(FTypeUnit), "TypeUnit"), Attribute(QEL_F(FSuNmb), "SuNmb"))

QEL_TALMIR_FIELDS(TSpatialElementOKSOut, Read(QEL_F(FSpelementUnits), kThisNode),
                  Attribute(QEL_F(FNumber), "Number"),
                  Custom(QEL_F(FUnderground), kThisNode, &ReadUnderground))

QEL_TALMIR_FIELDS(TEntitySpatialOKSOut, Read(QEL_F(FSpatialElements), kThisNode),
                  Attribute(QEL_F(FEntSys), "EntSys"))

QEL_TALMIR_FIELDS(TSpelementUnitZUOut, Read(QEL_F(FOrdinate), "Ordinate"),
                  Attribute(QEL_F(FTypeUnit), "TypeUnit"), Attribute(QEL_F(FSuNmb), "SuNmb"))

QEL_TALMIR_FIELDS(TEntitySpatialZUOut, Attribute(QEL_F(FEntSys), "EntSys"),
                  Read(QEL_F(FSpatialElement), kThisNode))

// Address

QEL_TALMIR_FIELDS(TAddressOut, Attribute(QEL_F(FAddressOrLocation), "AddressOrLocation"),
                  Read(QEL_F(FOKATO), AddressNS(":OKATO")), Read(QEL_F(FKLADR), AddressNS(":KLADR")),
                  Read(QEL_F(FOKTMO), AddressNS(":OKTMO")),
                  Read(QEL_F(FPostalCode), AddressNS(":PostalCode")),
                  Read(QEL_F(FRegion), AddressNS(":Region")), Read(QEL_F(FDistrict), AddressNS(":District")),
                  Read(QEL_F(FCity), AddressNS(":City")),
                  Read(QEL_F(FUrbanDistrict), AddressNS(":UrbanDistrict")),
                  Read(QEL_F(FSovietVillage), AddressNS(":SovietVillage")),
                  Read(QEL_F(FLocality), AddressNS(":Locality")), Read(QEL_F(FStreet), AddressNS(":Street")),
                  Read(QEL_F(FLevel1), AddressNS(":Level1")), Read(QEL_F(FLevel2), AddressNS(":Level2")),
                  Read(QEL_F(FLevel3), AddressNS(":Level3")),
                  Read(QEL_F(FApartment), AddressNS(":Apartment")), Read(QEL_F(FOther), AddressNS(":Other")),
                  Read(QEL_F(FNote), AddressNS(":Note")))

// Encumbrances

QEL_TALMIR_FIELDS(TOwner, Read(QEL_F(FPerson), "Person"), Read(QEL_F(FOrganization), "Organization"),
                  Read(QEL_F(FGovernance), "Governance"))

QEL_TALMIR_FIELDS(TDuration, Read(QEL_F(FStarted), "Started"), Read(QEL_F(FStopped), "Stopped"),
                  Read(QEL_F(FTerm), "Term"))

QEL_TALMIR_FIELDS(TEncumbranceOKS, Read(QEL_F(FName), "Name"), Read(QEL_F(FType), "Type"),
                  Read(QEL_F(FOwnersRestrictionInFavorem), "OwnersRestrictionInFavorem"),
                  Read(QEL_F(FDuration), "Duration"), Read(QEL_F(FRegistration), "Registration"),
                  Read(QEL_F(FDocument), "Document"))

// Cultural heritage

QEL_TALMIR_FIELDS(TEGROKN, Read(QEL_F(FRegNum), "RegNum"), Read(QEL_F(FObjCultural), "ObjCultural"),
                  Read(QEL_F(FNameCultural), "NameCultural"))

QEL_TALMIR_FIELDS(TCulturalHeritage, Read(QEL_F(FInclusionEGROKN), "InclusionEGROKN"),
                  Read(QEL_F(FAssignmentEGROKN), "AssignmentEGROKN"), Read(QEL_F(FDocument), "Document"))

// Numbers, cost and characteristics

QEL_TALMIR_FIELDS(TKVOKSCadastralBlock, Read(QEL_F(FCadastralBlock), "CadastralBlock"))

std::string TCadastralBlocksOut::GetFirstCadastralBlockNumber() const {
  // Count is checked first, so an empty list gives an empty string instead of asking for item 0.
  // Only the first block is looked at, whatever the list holds after it.
  return Count() ? Items(0)->FCadastralBlock : std::string();
}

// The cadastral number comes from a child element's text. The cost, old numbers, wall material,
// years, floors and key parameters below take all their values from attributes of their own node.
// TPositionOut and TLevel mix the two, with attributes for numbers and types and child elements
// for plans and positions.
QEL_TALMIR_FIELDS(TCadastralNumber, Read(QEL_F(FCadastralNumber), "CadastralNumber"))

QEL_TALMIR_FIELDS(TKVOKSCadastralCost, Attribute(QEL_F(FValue), "Value"), Attribute(QEL_F(FUnit), "Unit"))

QEL_TALMIR_FIELDS(TOldNumber, Attribute(QEL_F(FType), "Type"), Attribute(QEL_F(FNumber), "Number"))

QEL_TALMIR_FIELDS(TMaterial, Attribute(QEL_F(FWall), "Wall"))

QEL_TALMIR_FIELDS(TExploitationChar, Attribute(QEL_F(FYearBuilt), "YearBuilt"),
                  Attribute(QEL_F(FYearUsed), "YearUsed"))

QEL_TALMIR_FIELDS(TFloors, Attribute(QEL_F(FFloors), "Floors"),
                  Attribute(QEL_F(FUndergroundFloors), "UndergroundFloors"))

QEL_TALMIR_FIELDS(TKVOKSKeyParameter, Attribute(QEL_F(FType), "Type"), Attribute(QEL_F(FValue), "Value"))

// Parcels

QEL_TALMIR_FIELDS(TKVOKSContour, Attribute(QEL_F(FNumberRecord), "NumberRecord"),
                  Read(QEL_F(FEntitySpatial), "EntitySpatial"))

QEL_TALMIR_FIELDS(TParentParcel, Read(QEL_F(FCadastralNumber), "CadastralNumber"),
                  Read(QEL_F(FEntitySpatial), "EntitySpatial"), Read(QEL_F(FContours), "Contours"))

// Parts

QEL_TALMIR_FIELDS(TSubBuilding, Attribute(QEL_F(FNumberRecord), "NumberRecord"),
                  Attribute(QEL_F(FState), "State"), Attribute(QEL_F(FDateExpiry), "DateExpiry"),
                  Read(QEL_F(FArea), "Area"), Read(QEL_F(FEntitySpatial), "EntitySpatial"),
                  Read(QEL_F(FEncumbrance), "Encumbrance"), Read(QEL_F(FDescription), "Description"))

QEL_TALMIR_FIELDS(TSubObject, Attribute(QEL_F(FNumberRecord), "NumberRecord"),
                  Attribute(QEL_F(FState), "State"), Attribute(QEL_F(FDateExpiry), "DateExpiry"),
                  Read(QEL_F(FKeyParameter), "KeyParameter"), Read(QEL_F(FEntitySpatial), "EntitySpatial"),
                  Read(QEL_F(FEncumbrance), "Encumbrance"), Read(QEL_F(FDescription), "Description"))

// Plans and flats

QEL_TALMIR_FIELDS(TPlan, Attribute(QEL_F(FName), "Name"), Attribute(QEL_F(FScale), "Scale"))

QEL_TALMIR_FIELDS(TPositionOut, Attribute(QEL_F(FNumberOnPlan), "NumberOnPlan"), Read(QEL_F(FPlans), "Plans"))

QEL_TALMIR_FIELDS(TLevel, Attribute(QEL_F(FNumber), "Number"), Attribute(QEL_F(FType), "Type"),
                  Read(QEL_F(FPosition), "Position"))

QEL_TALMIR_FIELDS(TPositionInObjectOut, Read(QEL_F(FPosition), "Position"), Read(QEL_F(FLevels), "Levels"))

QEL_TALMIR_FIELDS(TFlat, Attribute(QEL_F(FCadastralNumber), "CadastralNumber"), Read(QEL_F(FArea), "Area"),
                  Read(QEL_F(FPositionInObject), "PositionInObject"))

} // namespace KVOKSFile
