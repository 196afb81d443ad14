/*
 * Declares the element classes that EVBaseFile.Lands.cpp binds to element names: text leaves,
 * dates among them, are std::string, a single nested element is a TSubObject and a repeated one is
 * an empty subclass of a TTalmirElementList. TLandRecordAboutProperty and TLandRecordBaseParams
 * are the two roots. The base-params root reuses TRecordInfo, TParamsLandCategoryUses,
 * TAddressLocationLand and TCost, but takes narrower object, link and part classes and a flat
 * TContoursZUOut list where the other root has TContoursLocationBorders. The only methods declared
 * here are CreateContour and CreateContourPart of the ZU-out contour chain.
 */
#pragma once
// The land-plot records: the record of the about-property extract (kind, use in apartment-house
// tenancy, links, category and permitted use, cadastral works, zones, survey boundaries, parts,
// encumbrances, contours with their borders), its claims and marks of non-registrability, and the
// shorter record of the base-params extract with its own contour family. Element names misspelt by the
// schemas ("differenntiated", "permittes", "ingineer", "approoval", "disput") are read as written.

#include <string>

#include "formats/evbase/EVBaseFile.NaturalObjects.h"
#include "formats/evbase/EVBaseFile.Objects.h"

namespace EVBaseFile {

// The document-requisites shape shared across this file: the withdrawal decision, the act,
// decision and contracts of a hired house, the decision, act and protocol of survey boundaries and
// a dispute's approval act all use it, so a change to it reaches each of them.
class TDocRequisiteMain : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TDocRequisiteMain)
  TSubObject<TDict> FDocumentCode;
  std::string FDocumentNumber;
  std::string FDocumentDate;
  std::string FDocumentIssuer;
};

class TFormLandStateNotDifferenntiated : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TFormLandStateNotDifferenntiated)
  std::string FNameAuthority;
  std::string FDateRemove;
};

class TWithdrawalStateMunicNeeds : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TWithdrawalStateMunicNeeds)
  TSubObject<TDocRequisiteMain> FDecisionAttribute;
};

// Both branches sit side by side, and nothing here requires only one of them to be filled.
class TFormLandWithdrawalAndNotDifferenntiated : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TFormLandWithdrawalAndNotDifferenntiated)
  TSubObject<TFormLandStateNotDifferenntiated> FFormLandStateNotDifferenntiated;
  TSubObject<TWithdrawalStateMunicNeeds> FWithdrawalStateMunicNeeds;
};

class TObjectLand : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TObjectLand)
  TSubObject<TCommonData> FCommonData;
  TSubObject<TDict> FSubtype;
  TSubObject<TFormLandWithdrawalAndNotDifferenntiated> FDateRemovedCadAccount;
  std::string FRegDateByDoc;
};

// Use of the plot for apartment houses let out.

class TContractors : public TTalmirElementList<TName> {};

// Its parties are a TContractors list of TName entries, read from "contractors".
class TContract : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TContract)
  TSubObject<TDocRequisiteMain> FUnderlyingDoc;
  TContractors FContractors;
};

// The act and the owner's decision are read through slash paths straight to their document
// requisites, so they hold a TDocRequisiteMain directly, while the contract and the owner's
// contract keep the whole TContract with its parties.
class TBasisHiredHouse : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TBasisHiredHouse)
  TSubObject<TDocRequisiteMain> FAct;
  TSubObject<TContract> FContract;
  TSubObject<TDocRequisiteMain> FDecisionOwner;
  TSubObject<TContract> FContractOwner;
};

class TApartmentBuildingUse : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TApartmentBuildingUse)
  TSubObject<TDict> FPurposeHiredHome;
  TSubObject<TDict> FUseApartBuild;
  TSubObject<TBasisHiredHouse> FBasisHiredHouse;
};

// Links, category, use and area.

class TCommonLand : public TTalmirElement {
  // Its only member is read from "included_cad_numbers" under "common_land_parts", so no class
  // stands for the intermediate element.
  QEL_TALMIR_ELEMENT(TCommonLand)
  TIncludedCadNumbers FCommonLandParts;
};

// The full link set of the about-property record; the base-params record keeps only the included
// objects and old numbers, in TCadLinksLandIncludedOld. FFacilityCadNumber is the one
// single-valued link here.
class TCadLinksLandAll : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCadLinksLandAll)
  TAscendantCadNumbers FAscendantCadNumbers;
  TDescendantCadNumbers FDescendantCadNumbers;
  TIncludedObjects FIncludedObjects;
  TSubObject<TCadNumber> FFacilityCadNumber;
  TOldNumbers FOldNumbers;
  TSubObject<TCommonLand> FCommonLand;
};

class TPermittedUseEstablished : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPermittedUseEstablished)
  std::string FByDocument;
  TSubObject<TDict> FLandUse;
  TSubObject<TDict> FLandUseMer;
};

// Adds one level: TParamsLandCategoryUses reads it from "permitted_use", and it reads its one
// member from "permitted_use_established" beneath that.
class TAllowedUse : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TAllowedUse)
  TSubObject<TPermittedUseEstablished> FPermittedUseEstablished;
};

class TPermittesUsesGradReg : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPermittesUsesGradReg)
  std::string FRegNumbBorder;
  TSubObject<TDict> FLandUse;
  std::string FPermittedUseText;
};

// The category is the "type" under "category": the first one in the document, under whichever
// "category" it stands.
class TParamsLandCategoryUses : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TParamsLandCategoryUses)
  TSubObject<TDict> FCategory;
  TSubObject<TAllowedUse> FPermittedUse;
  TSubObject<TPermittesUsesGradReg> FPermittesUsesGradReg;
  TSubObject<TLandArea> FArea;
};

// Cadastral works, zones and survey boundaries.

class TCadWork : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCadWork)
  std::string FWorkType;
  TSubObject<TFio> FFioCadIngineer;
  std::string FCadastralEngineerRegistryNumber;
  std::string FCadastralEngineerAgreement;
  std::string FCadastralEngineerDate;
};

class TCadWorks : public TTalmirElementList<TCadWork> {};

class TRegNumbBorder : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRegNumbBorder)
  std::string FRegNumbBorder;
};

// The three subclasses below add no members, so each zone kind is the same list of TRegNumbBorder
// entries and differs only in its C++ type and the element name TZonesAndBoundaries reads it from.
class TRegNumbBorders : public TTalmirElementList<TRegNumbBorder> {};
class TSpecialEconomicBoundary : public TRegNumbBorders {};
class TSpecialUseBoundaries : public TRegNumbBorders {};
class TGuardedNaturalBoundaries : public TRegNumbBorders {};

class TZonesAndBoundaries : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TZonesAndBoundaries)
  TSpecialEconomicBoundary FSpecialEconomicBoundary;
  TSpecialUseBoundaries FSpecialUseBoundaries;
  TGuardedNaturalBoundaries FGuardedNaturalBoundaries;
};

// A person who approved the survey boundaries: a citizen ("individual") or an organisation
// ("legal_entity").
class TApprovePerson : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TApprovePerson)
  TSubObject<TFio> FIndividual;
  TSubObject<TName> FLegalEntity;
};

class TApprovePersons : public TTalmirElementList<TApprovePerson> {};

class TSurveyBoundaries : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSurveyBoundaries)
  std::string FRegistrationDate;
  std::string FSurveyProjectNum;
  std::string FNominalNumber;
  TSubObject<TDocRequisiteMain> FDecisionRequisites;
  TSubObject<TDocRequisiteMain> FActRequisites;
  TSubObject<TDocRequisiteMain> FProtocolRequisites;
  TApprovePersons FApprovePersons;
};

// Parts, encumbrances and contours with their borders.

class TLandPartProperty : public TTalmirElement {
  // A part of the plot with its own contours and area; the base-params record takes its parts
  // through a different class, TObjectPartsNumberRestrictions.
  QEL_TALMIR_ELEMENT(TLandPartProperty)
  std::string FPartNumber;
  TContoursZUZacrep FContours;
  TSubObject<TLandArea> FArea;
  TSubObject<TContentRestrictions> FContentRestrictions;
  std::string FFootnote;
};

class TLandPartsProperty : public TTalmirElementList<TLandPartProperty> {};

class TCadLinkRestrictions : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCadLinkRestrictions)
  TSubObject<TRegNumberBorderZone> FRegNumberBorder;
  TSubObject<TCadNumber> FEasementCadNumbers;
};

// FPartNumber is only text; no member here points at an entry of
// TLandRecordAboutProperty::FObjectParts.
class TRestrictionEncumbrance : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRestrictionEncumbrance)
  std::string FPartNumber;
  TSubObject<TDict> FEncumbranceType;
  std::string FValidity;
  TUnderlyingDocumentsOutAll FUnderlyingDocs;
  TSubObject<TRestrictParties> FPersons;
  TSubObject<TCadLinkRestrictions> FCadLink;
  std::string FContentRestrictEncumbrances;
};

class TRestrictionsEncumbrances : public TTalmirElementList<TRestrictionEncumbrance> {};

// Contour number, spatial element and both points are kept as the text of their elements, so no
// number is parsed or range-checked at this layer.
class TBorder : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TBorder)
  std::string FNmbContour;
  std::string FSpatialElement;
  std::string FPoint1;
  std::string FPoint2;
  std::string FDefinition;
};

class THoldersRelatedLands : public TTalmirElementList<TContacts> {};

class TLandDisput : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TLandDisput)
  TSubObject<TDocRequisiteMain> FApproovalActRequisites;
  std::string FDisputeCancelDate;
  std::string FNumberContour;
};

// One entry of the "borders" list: the segment in FByDefinition, FGeopointZacrep with its
// direction angle and horizontal distance as text, the adjacent parcels with their holders, and
// the dispute in FLandDisput.
class TBorderlandDisput : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TBorderlandDisput)
  TSubObject<TBorder> FByDefinition;
  std::string FGeopointZacrep;
  std::string FDirectionAngle;
  std::string FHorizontalDistance;
  TCadastralNumbsAdjacentParcels FCadastralNumbsAdjacentParcels;
  THoldersRelatedLands FHoldersRelatedLands;
  TSubObject<TLandDisput> FLandDisput;
};

class TBorders : public TTalmirElementList<TBorderlandDisput> {};

// The whole "contours_location" element as the about-property record reads it: contours in
// TContoursAreaZU together with the TBorders list.
class TContoursLocationBorders : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TContoursLocationBorders)
  TContoursAreaZU FContours;
  TBorders FBorders;
};

// Each of its sixteen members has a Read entry in EVBaseFile.Lands.cpp under the snake_case form
// of its name, e.g. FCadWorks from "cad_works" and FZonesAndBoundaries from
// "zones_and_boundaries".
class TLandRecordAboutProperty : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TLandRecordAboutProperty)
  TSubObject<TRecordInfo> FRecordInfo;
  // TObjectLand, whose removal element carries both branches; the base-params record uses
  // TObjectLandAndWithdrawal instead.
  TSubObject<TObjectLand> FObject;
  TSubObject<TApartmentBuildingUse> FApartmentBuilding;
  TSubObject<TCadLinksLandAll> FCadLinks;
  TSubObject<TParamsLandCategoryUses> FParams;
  TSubObject<TAddressLocationLand> FAddressLocation;
  TCadWorks FCadWorks;
  TSubObject<TZonesAndBoundaries> FZonesAndBoundaries;
  TSubObject<TSurveyBoundaries> FSurveyBoundaries;
  TSubObject<TNaturalObjects> FNaturalObjects;
  TSubObject<TGovernmentLandSupervision> FGovernmentLandSupervision;
  TSubObject<TCost> FCost;
  TLandPartsProperty FObjectParts;
  TRestrictionsEncumbrances FRestrictionsEncumbrances;
  TSubObject<TContoursLocationBorders> FContoursLocation;
  std::string FSpecialNotes;
};

// Claims and marks of non-registrability of the about-property land extract.

class TClaimDataOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TClaimDataOut)
  std::string FUrdType;
  TSubObject<TMarkContent> FMarkContent;
};

class TClaimRecordOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TClaimRecordOut)
  TSubObject<TClaimDataOut> FClaimData;
};

class TClaimRecordsOut : public TTalmirElementList<TClaimRecordOut> {};

class TNonRegistrability : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TNonRegistrability)
  TSubObject<TOriginContent> FNonRegistrabilityInfo;
};

// Holds a single TNonRegistrability rather than a list, which in turn holds a single
// TOriginContent read from "non_registrability_info".
class TNonRegistrabilitys : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TNonRegistrabilitys)
  TSubObject<TNonRegistrability> FNonRegistrability;
};

// ---------------------------------------------------------------------------------------------------------
// The land record of the base-params extract and its contours

class TDateRemovedCadAccount : public TTalmirElement {
  // Read from the same "date_removed_cad_account" name as TObjectLand::FDateRemovedCadAccount, but
  // gives the base-params record only the withdrawal branch.
  QEL_TALMIR_ELEMENT(TDateRemovedCadAccount)
  TSubObject<TWithdrawalStateMunicNeeds> FWithdrawalStateMunicNeeds;
};

class TObjectLandAndWithdrawal : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TObjectLandAndWithdrawal)
  TSubObject<TCommonData> FCommonData;
  TSubObject<TDict> FSubtype;
  TSubObject<TDateRemovedCadAccount> FDateRemovedCadAccount;
  std::string FRegDateByDoc;
};

class TCadLinksLandIncludedOld : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCadLinksLandIncludedOld)
  TIncludedObjects FIncludedObjects;
  TOldNumbers FOldNumbers;
};

// Adds nothing to TOrdinateBase; the separate type only gives this contour chain a list class of
// its own.
class TOrdinateZUOut : public TOrdinateBase {};
class TOrdinatesZUOut : public TTalmirElementList<TOrdinateZUOut> {};

class TSpatialsElementZUOut : public TTalmirElement {
  // Its one list is read from "ordinates", directly under the spatial element.
  QEL_TALMIR_ELEMENT(TSpatialsElementZUOut)
  TOrdinatesZUOut FOrdinatesZUOut;

  // As TSpatialElementOKSOut::CreateContourPart.
  TRef<TContourPart> CreateContourPart() const;
};

class TSpatialsElementsZUOut : public TTalmirElementList<TSpatialsElementZUOut> {};

// The coordinate system's id is FSkIid here, FSkId in the other entity-spatial classes.
class TEntitySpatialZUOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TEntitySpatialZUOut)
  std::string FSkIid;
  TSpatialsElementsZUOut FSpatialsElements;

  // As TEntitySpatialOKSOut::CreateContour.
  TRef<TContour> CreateContour() const;
};

// Number and cadastral number are text; the geometry sits one level down in FEntitySpatial, whose
// CreateContour returns a TRef<TContour>.
class TContourZUOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TContourZUOut)
  std::string FNumberPp;
  std::string FCadNumber;
  TSubObject<TEntitySpatialZUOut> FEntitySpatial;
};

class TContoursZUOut : public TTalmirElementList<TContourZUOut> {};

// Its contours are the "contours" of its (first) "contours_location" only.
class TLandRecordBaseParams : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TLandRecordBaseParams)
  TSubObject<TRecordInfo> FRecordInfo;
  TSubObject<TObjectLandAndWithdrawal> FObject;
  TSubObject<TCadLinksLandIncludedOld> FCadLinks;
  // The same class as TLandRecordAboutProperty::FParams, so a change to TParamsLandCategoryUses or
  // its Read entries affects both extracts.
  TSubObject<TParamsLandCategoryUses> FParams;
  TSubObject<TAddressLocationLand> FAddressLocation;
  TSubObject<TCost> FCost;
  TObjectPartsNumberRestrictions FObjectParts;
  TContoursZUOut FContours;
  std::string FSpecialNotes;
};

} // namespace EVBaseFile
