/*
 * Reads unified-register address locations. TTypeName and its subclasses load one level's type and
 * name through ReadValue, using tag pairs set by each subclass constructor. Every other class
 * binds its fields to lower-case XML names, so nesting follows the elements. For example,
 * "level_settlement/city" is loaded by TCity from "type_city" and "name_city". The building and
 * land location classes first read the shared address-location fields through Inherited, then add
 * their own position element.
 */
#include "formats/evbase/EVBaseFile.Addresses.h"

#include "formats/recognition/TalmirFileInfoData.h"

namespace EVBaseFile {

// Uses the tags given at construction, "type" and "name" by default.
void TTypeName::LoadFromXml(const TXMLNode* aNode) {
  // A null node leaves both fields as they were.
  if (!aNode) return;
  // Both fields are overwritten on every load with what ReadValue returns.
  FType = ReadValue(aNode, FTypeTag);
  FName = ReadValue(aNode, FNameTag);
}

// Only non-empty fields are dumped, so a level with neither type nor name adds no leaves.
void TTypeName::DumpTo(TModelDump& aDump) const {
  if (!FType.empty()) aDump.Leaf("FType", FType);
  if (!FName.empty()) aDump.Leaf("FName", FName);
}

// Each settlement level below is a TTypeName subclass read from its own element, e.g. FDistrict
// from "district" with the tags "type_district" and "name_district"; FRegion uses the dictionary
// reader.
QEL_TALMIR_FIELDS(TAddressCity, Read(QEL_F(FFias), "fias"), Read(QEL_F(FOkato), "okato"),
                  Read(QEL_F(FKladr), "kladr"), Read(QEL_F(FOktmo), "oktmo"),
                  Read(QEL_F(FPostalCode), "postal_code"), Read(QEL_F(FRegion), "region"),
                  Read(QEL_F(FDistrict), "district"), Read(QEL_F(FCity), "city"),
                  Read(QEL_F(FUrbanDistrict), "urban_district"),
                  Read(QEL_F(FSovietVillage), "soviet_village"), Read(QEL_F(FLocality), "locality"))
QEL_TALMIR_FIELDS(TDetailedLevel, Read(QEL_F(FStreet), "street"), Read(QEL_F(FLevel1), "level1"),
                  Read(QEL_F(FLevel2), "level2"), Read(QEL_F(FLevel3), "level3"),
                  Read(QEL_F(FApartment), "apartment"), Read(QEL_F(FOther), "other"))
QEL_TALMIR_FIELDS(TAddress, Read(QEL_F(FLevelSettlement), "level_settlement"),
                  Read(QEL_F(FDetailedLevel), "detailed_level"))
QEL_TALMIR_FIELDS(TAddressMain, Read(QEL_F(FAddressFias), "address_fias"), Read(QEL_F(FNote), "note"),
                  Read(QEL_F(FReadableAddress), "readable_address"))
QEL_TALMIR_FIELDS(TLocationOks, Read(QEL_F(FOkato), "okato"), Read(QEL_F(FOktmo), "oktmo"),
                  Read(QEL_F(FRegion), "region"), Read(QEL_F(FPositionDescription), "position_description"))
QEL_TALMIR_FIELDS(TLocationByARefPoint, Read(QEL_F(FInBoundariesMark), "in_boundaries_mark"),
                  Read(QEL_F(FRefPointName), "ref_point_name"),
                  Read(QEL_F(FLocationDescription), "location_description"))
QEL_TALMIR_FIELDS(TAddressLocation, Read(QEL_F(FAddressType), "address_type"),
                  Read(QEL_F(FAddress), "address"))
QEL_TALMIR_FIELDS(TAddressLocationBuild, Inherited<TAddressLocation>(), Read(QEL_F(FLocation), "location"))
QEL_TALMIR_FIELDS(TAddressLocationLand, Inherited<TAddressLocation>(),
                  Read(QEL_F(FRelPosition), "rel_position"))

} // namespace EVBaseFile
