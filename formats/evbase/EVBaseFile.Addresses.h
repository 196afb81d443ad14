#pragma once
// Address locations of the unified-register extracts: the kind of address, the structured address by
// register levels with its readable text, and where a building lies or how a land plot lies relative
// to a reference point.

#include <string>

#include "formats/evbase/EVBaseFile.Elements.h"

namespace EVBaseFile {

// A level's type and name, read from the attributes or child elements named by the two tags (each
// also under its capitalised name when the lower-case one gives nothing).
class TTypeName : public TTalmirElement {
public:
  TTypeName() = default;
  void LoadFromXml(const TXMLNode* aNode) override;
  void DumpTo(TModelDump& aDump) const override;

  std::string FType;
  std::string FName;

protected:
  TTypeName(const char* aTypeTag, const char* aNameTag) : FTypeTag(aTypeTag), FNameTag(aNameTag) {}

  std::string FTypeTag = "type";
  std::string FNameTag = "name";
};

class TDistrict : public TTypeName {
public:
  TDistrict() : TTypeName("type_district", "name_district") {}
};
class TCity : public TTypeName {
public:
  TCity() : TTypeName("type_city", "name_city") {}
};
class TUrbanDistrict : public TTypeName {
public:
  TUrbanDistrict() : TTypeName("type_urban_district", "name_urban_district") {}
};
class TSovietVillage : public TTypeName {
public:
  TSovietVillage() : TTypeName("type_soviet_village", "name_soviet_village") {}
};
class TLocality : public TTypeName {
public:
  TLocality() : TTypeName("type_locality", "name_locality") {}
};
class TStreet : public TTypeName {
public:
  TStreet() : TTypeName("type_street", "name_street") {}
};
class TLevel1 : public TTypeName {
public:
  TLevel1() : TTypeName("type_level1", "name_level1") {}
};
class TLevel2 : public TTypeName {
public:
  TLevel2() : TTypeName("type_level2", "name_level2") {}
};
class TLevel3 : public TTypeName {
public:
  TLevel3() : TTypeName("type_level3", "name_level3") {}
};
class TApartment : public TTypeName {
public:
  TApartment() : TTypeName("type_apartment", "name_apartment") {}
};
// A water object on a land plot.
class TWater : public TTypeName {
public:
  TWater() : TTypeName("water_object_type", "water_object_name") {}
};

// The settlement levels of an address.
class TAddressCity : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TAddressCity)
  std::string FFias;
  std::string FOkato;
  std::string FKladr;
  std::string FOktmo;
  std::string FPostalCode;
  TSubObject<TDict> FRegion;
  TSubObject<TDistrict> FDistrict;
  TSubObject<TCity> FCity;
  TSubObject<TUrbanDistrict> FUrbanDistrict;
  TSubObject<TSovietVillage> FSovietVillage;
  TSubObject<TLocality> FLocality;
};

// The street, house levels and apartment of an address.
class TDetailedLevel : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TDetailedLevel)
  TSubObject<TStreet> FStreet;
  TSubObject<TLevel1> FLevel1;
  TSubObject<TLevel2> FLevel2;
  TSubObject<TLevel3> FLevel3;
  TSubObject<TApartment> FApartment;
  std::string FOther;
};

class TAddress : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TAddress)
  TSubObject<TAddressCity> FLevelSettlement;
  TSubObject<TDetailedLevel> FDetailedLevel;
};

class TAddressMain : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TAddressMain)
  TSubObject<TAddress> FAddressFias;
  std::string FNote;
  std::string FReadableAddress;
};

// Where a building or construction lies.
class TLocationOks : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TLocationOks)
  std::string FOkato;
  std::string FOktmo;
  TSubObject<TDict> FRegion;
  std::string FPositionDescription;
};

// A land plot's position relative to a reference point.
class TLocationByARefPoint : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TLocationByARefPoint)
  std::string FInBoundariesMark;
  std::string FRefPointName;
  std::string FLocationDescription;
};

// The address location of an object record; the subclasses add where the object lies.
class TAddressLocation : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TAddressLocation)
  TSubObject<TDict> FAddressType;
  TSubObject<TAddressMain> FAddress;
};

class TAddressLocationBuild : public TAddressLocation {
  QEL_TALMIR_ELEMENT(TAddressLocationBuild)
  TSubObject<TLocationOks> FLocation;
};

class TAddressLocationLand : public TAddressLocation {
  QEL_TALMIR_ELEMENT(TAddressLocationLand)
  TSubObject<TLocationByARefPoint> FRelPosition;
};

} // namespace EVBaseFile
