#pragma once
// Land parcels of every schema version with their factories and lists, offspring parcels, and the call
// through which the parcel lists let the user interface breathe while large files load.

#include <string>
#include <string_view>
#include <vector>

#include "formats/elements/Area.h"
#include "formats/elements/CadastralCost.h"
#include "formats/elements/CadastralNumbers.h"
#include "formats/elements/DocumentWithoutAppliedFile.h"
#include "formats/elements/Encumbrances.h"
#include "formats/elements/EntitySpatial.h"
#include "formats/elements/EntryParcels.h"
#include "formats/elements/GovernmentLandSupervision.h"
#include "formats/elements/HiredHouse.h"
#include "formats/elements/LandUnit.h"
#include "formats/elements/Location.h"
#include "formats/elements/NaturalObjects.h"
#include "formats/elements/PermittedUsesGradReg.h"
#include "formats/elements/RightNumber.h"
#include "formats/elements/Rights.h"
#include "formats/elements/SubParcels.h"
#include "formats/elements/SurveyingProject.h"
#include "formats/core/TalmirElements.h"
#include "formats/recognition/TalmirFile.h"
#include "formats/elements/TerritorialZone.h"
#include "formats/elements/Utilization.h"
#include "formats/elements/ZonesAndTerritories.h"

class TXMLSeqParser;

// Lets pending window messages through the current run's pump at once, however soon after the last
// time; the parcel lists call it after every parcel node.
void ProcessMessages();

// A parcel formed from another one: its number and contours.
class TOffspringParcel : public TTalmirElement {
public:
  std::string FCadastralNumber;
  TEntitySpatialList FEntitySpatials;
};

// A land parcel; the versioned classes create the schema's land unit, location and utilization.
class TParcel : public TOffspringParcel {
public:
  TSubObject<TLandUnit> FParentCadastralNumber; // nil where the schema has none
  std::string FCadastralBlockNumber;
  std::string FState;
  TShortText FDateExpiry;
  std::string FDateCreated;
  std::string FName;
  std::string FCategory;
  std::string FSpecialNote;
  TSubObject<TCadastralCost> FCadastralCost;
  TSubObject<TAreaOut> FArea;
  TSubObject<TLocation> FLocation; // nil where the schema has none
  TOptionalList<TEncumbranceList> FEncumbrances;
  TOptionalList<TRights> FRights;
  TSubObject<TUtilization> FUtilization;
  TOptionalList<TSubParcelList> FSubParcels;
  TOptionalList<TEntryParcelList> FEntryParcels;
  TSubObject<TTerritorialZone> FTerritorialZone;
};

class TKptParcel10 : public TParcel {
  QEL_TALMIR_ELEMENT(TKptParcel10)
};
class TKptParcel09 : public TParcel {
  QEL_TALMIR_ELEMENT(TKptParcel09)
};
class TKptParcel08 : public TParcel {
  QEL_TALMIR_ELEMENT(TKptParcel08)
};
class TKvzuParcel07 : public TParcel {
  QEL_TALMIR_ELEMENT(TKvzuParcel07)
};
class TKvzuParcel06 : public TParcel {
  QEL_TALMIR_ELEMENT(TKvzuParcel06)
};
class TKpzuParcel06 : public TParcel {
  QEL_TALMIR_ELEMENT(TKpzuParcel06)
};
// Parcels being formed: no location.
class TSchemaParcelsParcel01 : public TParcel {
  QEL_TALMIR_ELEMENT(TSchemaParcelsParcel01)
};
// The land record of a unified-register plan.
class TEKptParcel01 : public TParcel {
  QEL_TALMIR_ELEMENT(TEKptParcel01)
};

// A land plot of a list for rating (versions 05, 05.1, 05.2): many characteristics, no parent land unit
// and no contours (the geometry comes from MIF/MID files beside the list).
class TParcelLfr05 : public TParcel {
  QEL_TALMIR_ELEMENT(TParcelLfr05)
  std::string FObjectType;
  std::string FFoundationDate;
  TCadastralNumbers FPrevCadastralNumbers;
  TCadastralNumbers FInnerCadastralNumbers;
  std::string FPreviouslyPosted;
  TSubObject<TPermittedUsesGradReg> FPermittedUsesGradReg;
  TNaturalObjects FNaturalObjects;
  TSubObject<TFacilityUnited> FFacilityCadastralNumber;
  TZonesAndTerritories FZonesAndTerritories;
  TSubObject<TGovernmentLandSupervision> FGovernmentLandSupervision;
  TSubObject<TSurveyingProject> FSurveyingProject;
  TSubObject<THiredHouse> FHiredHouse;
  TSubObject<TRightNumber> FLimitedCirculation;
};

class TKvzuOffspringParcel06 : public TOffspringParcel {
  QEL_TALMIR_ELEMENT(TKvzuOffspringParcel06)
};

// The parcel class of a kind and version, nil when there is none; raises
// "Неизвестный тип файла" for tmftNone and tmftUnknown.
TRef<TParcel> CreateParcel(TTalmirFileType aFileType, std::string_view aFileVersion);
TRef<TOffspringParcel> CreateOffspringParcel(TTalmirFileType aFileType, std::string_view aFileVersion);

// Parcels of a block or file.
class TParcelList : public TTalmirElementList<TParcel> {
public:
  // One candidate node: a "Parcel", "NewParcel" or "land_record" of a kind and version with a parcel
  // class is read and added; other nodes are passed over.
  void LoadFromXml(const TXMLNode* aParcelNode, TTalmirFileType aFileType, std::string_view aFileVersion);
  // Every node the parser returns at its current level, up to the end of the element it stands in.
  void LoadFromXml(TXMLSeqParser& aXmlSeqParser, TTalmirFileType aFileType, std::string_view aFileVersion);
  void LoadFromXml(const std::vector<const TXMLNode*>& aNodes, TTalmirFileType aFileType,
                   std::string_view aFileVersion);
};

// Offspring parcels of a land-plot extract.
class TOffspringParcelList : public TTalmirElementList<TOffspringParcel> {
public:
  // One candidate node: an "OffspringParcel" is read and added; other nodes are passed over.
  void LoadFromXml(const TXMLNode* aParcelNode, TTalmirFileType aFileType, std::string_view aFileVersion);
};
