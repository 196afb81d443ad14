/*
 * Defines, for each schema family, the field table that maps its address elements onto the common
 * address fields. Levels and NamespacedAddress build the parts that several families share, and
 * QEL_TALMIR_FIELDS registers one list per class. The unified-register table differs from the
 * others. It gives each level both a CreateAs entry of its typed class and a Read of a path under
 * address_fias. It reads its codes from texts nested in the settlement group.
 */
#include "formats/elements/Address.h"

namespace {

// The ten levels under the names aNames gives, in the order of the fields.
template <class Self> std::vector<TElementField> Levels(const TXmlPath (&aNames)[10]) {
  using namespace TalmirFields;
  // Position i of aNames fills the field in position i of this list. For example, aNames[5] feeds
  // FStreet, so a caller must keep the order District through Apartment or the values land in the
  // wrong fields.
  return {Read(QEL_F(FDistrict), aNames[0]), Read(QEL_F(FCity), aNames[1]),
          Read(QEL_F(FUrbanDistrict), aNames[2]), Read(QEL_F(FSovietVillage), aNames[3]),
          Read(QEL_F(FLocality), aNames[4]), Read(QEL_F(FStreet), aNames[5]),
          Read(QEL_F(FLevel1), aNames[6]), Read(QEL_F(FLevel2), aNames[7]),
          Read(QEL_F(FLevel3), aNames[8]), Read(QEL_F(FApartment), aNames[9])};
}

// These names are shared by every namespaced family through NamespacedAddress. Swapping two
// entries would swap the fields they fill.
constexpr TXmlPath kNamespacedLevels[10] = {
    AddressNS(":District"), AddressNS(":City"),   AddressNS(":UrbanDistrict"), AddressNS(":SovietVillage"),
    AddressNS(":Locality"), AddressNS(":Street"), AddressNS(":Level1"),        AddressNS(":Level2"),
    AddressNS(":Level3"),   AddressNS(":Apartment")};

// The namespaced address of the newer cadastral schemas, without the address-or-location attribute.
template <class Self> std::vector<TElementField> NamespacedAddress() {
  using namespace TalmirFields;
  // The seven code and text fields come before the ten levels, and no FIAS code is read. KPT 09,
  // both extract families and KPT 10 therefore get the same list, apart from the attribute that
  // KPT 10 adds.
  return TElementFields{Read(QEL_F(FOKATO), AddressNS(":OKATO")), Read(QEL_F(FKLADR), AddressNS(":KLADR")),
                        Read(QEL_F(FOKTMO), AddressNS(":OKTMO")), Read(QEL_F(FPostalCode), AddressNS(":PostalCode")),
                        Read(QEL_F(FRegion), AddressNS(":Region")), Read(QEL_F(FOther), AddressNS(":Other")),
                        Read(QEL_F(FNote), AddressNS(":Note")), Levels<Self>(kNamespacedLevels)};
}

// These are the settlement and detailed groups under address_fias. The codes and postal code are
// read in kSettlement with In; Other is read in kDetailed.
constexpr const char* kSettlement = "address_fias/level_settlement";
constexpr const char* kDetailed = "address_fias/detailed_level";

} // namespace

// Only KPT 10 puts the address-or-location attribute ahead of the shared fields. KPT 08 spells
// underscored names and reads no OKTMO. The rating list alone reads FIAS and places Other and Note
// after the levels. The unified-register region is the code text of the region element.
QEL_TALMIR_FIELDS(TKptAddress10, Attribute(QEL_F(FAddressOrLocation), AddressNS(":AddressOrLocation")),
                  NamespacedAddress<Self>())
QEL_TALMIR_FIELDS(TKptAddress09, NamespacedAddress<Self>())
QEL_TALMIR_FIELDS(TKvzuAddress06, NamespacedAddress<Self>())
QEL_TALMIR_FIELDS(TKpzuAddress06, NamespacedAddress<Self>())

QEL_TALMIR_FIELDS(TKptAddress08, Read(QEL_F(FOKATO), "Code_OKATO"), Read(QEL_F(FKLADR), "Code_KLADR"),
                  Read(QEL_F(FPostalCode), "Postal_Code"), Read(QEL_F(FRegion), "Region"),
                  Read(QEL_F(FOther), "Other"), Read(QEL_F(FNote), "Note"),
                  Levels<Self>({"District", "City", "Urban_District", "Soviet_Village", "Locality", "Street",
                                "Level1", "Level2", "Level3", "Apartment"}))

QEL_TALMIR_FIELDS(TAddressLfr05, Read(QEL_F(FFIAS), "FIAS"), Read(QEL_F(FOKATO), "OKATO"),
                  Read(QEL_F(FKLADR), "KLADR"), Read(QEL_F(FOKTMO), "OKTMO"),
                  Read(QEL_F(FPostalCode), "PostalCode"), Read(QEL_F(FRegion), "Region"),
                  Levels<Self>({"District", "City", "UrbanDistrict", "SovietVillage", "Locality", "Street",
                                "Level1", "Level2", "Level3", "Apartment"}),
                  Read(QEL_F(FOther), "Other"), Read(QEL_F(FNote), "Note"))

QEL_TALMIR_FIELDS(
    TEKptAddress01, CreateAs<TEKptDistrict01>(QEL_F(FDistrict)), CreateAs<TEKptCity01>(QEL_F(FCity)),
    CreateAs<TEKptUrbanDistrict01>(QEL_F(FUrbanDistrict)), CreateAs<TEKptSovietVillage01>(QEL_F(FSovietVillage)),
    CreateAs<TEKptLocality01>(QEL_F(FLocality)), CreateAs<TEKptStreet01>(QEL_F(FStreet)),
    CreateAs<TEKptLevel101>(QEL_F(FLevel1)), CreateAs<TEKptLevel201>(QEL_F(FLevel2)),
    CreateAs<TEKptLevel301>(QEL_F(FLevel3)), CreateAs<TEKptApartment01>(QEL_F(FApartment)),
    Read(QEL_F(FOKATO), "okato").In(kSettlement), Read(QEL_F(FKLADR), "kladr").In(kSettlement),
    Read(QEL_F(FOKTMO), "oktmo").In(kSettlement), Read(QEL_F(FPostalCode), "postal_code").In(kSettlement),
    Read(QEL_F(FRegion), "code").In("address_fias/level_settlement/region"),
    Read(QEL_F(FNote), "readable_address"),
    Read(QEL_F(FDistrict), "address_fias/level_settlement/district"),
    Read(QEL_F(FCity), "address_fias/level_settlement/city"),
    Read(QEL_F(FUrbanDistrict), "address_fias/level_settlement/urban_district"),
    Read(QEL_F(FSovietVillage), "address_fias/level_settlement/soviet_village"),
    Read(QEL_F(FLocality), "address_fias/level_settlement/locality"), Read(QEL_F(FOther), "other").In(kDetailed),
    Read(QEL_F(FStreet), "address_fias/detailed_level/street"),
    Read(QEL_F(FLevel1), "address_fias/detailed_level/level1"),
    Read(QEL_F(FLevel2), "address_fias/detailed_level/level2"),
    Read(QEL_F(FLevel3), "address_fias/detailed_level/level3"),
    Read(QEL_F(FApartment), "address_fias/detailed_level/apartment"))
