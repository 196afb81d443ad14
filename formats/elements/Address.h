#pragma once
// The structured address of a parcel or building: classifier codes, postal code, region, six typed
// settlement levels, four typed street-level values and free text, with one reader per schema family.

#include <string>

#include "formats/core/TalmirElements.h"
#include "formats/elements/TypedName.h"
#include "formats/elements/TypedValue.h"

// The common address fields; each schema family reads them from its own names.
class TAddress1 : public TTalmirElement {
public:
  TShortText FAddressOrLocation;
  std::string FFIAS;
  std::string FOKATO;
  std::string FKLADR;
  std::string FOKTMO;
  std::string FPostalCode;
  std::string FRegion;
  TSubObject<TTypedName> FDistrict;
  TSubObject<TTypedName> FCity;
  TSubObject<TTypedName> FUrbanDistrict;
  TSubObject<TTypedName> FSovietVillage;
  TSubObject<TTypedName> FLocality;
  TSubObject<TTypedName> FStreet;
  TSubObject<TTypedValue> FLevel1;
  TSubObject<TTypedValue> FLevel2;
  TSubObject<TTypedValue> FLevel3;
  TSubObject<TTypedValue> FApartment;
  std::string FOther;
  std::string FNote;
};

// KPT 10: namespaced names, with the address-or-location attribute.
class TKptAddress10 : public TAddress1 {
  QEL_TALMIR_ELEMENT(TKptAddress10)
};

// KPT 09 and the land-plot extracts: the KPT 10 names without the attribute.
class TKptAddress09 : public TAddress1 {
  QEL_TALMIR_ELEMENT(TKptAddress09)
};
class TKvzuAddress06 : public TAddress1 {
  QEL_TALMIR_ELEMENT(TKvzuAddress06)
};
class TKpzuAddress06 : public TAddress1 {
  QEL_TALMIR_ELEMENT(TKpzuAddress06)
};

// KPT 08: underscored names, no OKTMO.
class TKptAddress08 : public TAddress1 {
  QEL_TALMIR_ELEMENT(TKptAddress08)
};

// List for rating: plain names, with the federal address register code.
class TAddressLfr05 : public TAddress1 {
  QEL_TALMIR_ELEMENT(TAddressLfr05)
};

// Unified-register schemas: nested under the classifier address, levels read from child texts.
class TEKptAddress01 : public TAddress1 {
  QEL_TALMIR_ELEMENT(TEKptAddress01)
};
