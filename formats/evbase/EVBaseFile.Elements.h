/*
 * Declares the building blocks that the extract records share: value and number wrappers,
 * ordinates and contours, right holders, restriction parties, shares, documents, and the right,
 * restriction, ownerless-right and deal records. Each class mirrors one document element. A single
 * child sits in a TSubObject, a repeated one in a TTalmirElementList subclass, and scalar values
 * stay texts. Choice elements such as a holder are kept as one TSubObject per branch, so readers
 * find the kind by which branch is filled. Only the spatial classes declare methods, which turn
 * their coordinate texts into TContourPart and TContour objects on request.
 */
#pragma once
// The elements every unified-register extract shares: the coded and numbered values, geometry, right,
// restriction, ownerless-right and deal records with their holders, parties and documents. Several class
// names also exist in the older cadastral units, so the family lives in its own namespace.

#include <string>

#include "Libraries/QelLib/geometry/Contours.h"
#include "formats/elements/Share.h"
#include "formats/core/TalmirElements.h"

namespace EVBaseFile {

// ---------------------------------------------------------------------------------------------------------
// Value bases

// A coded or plain value: "value".
class TValueBase : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TValueBase)
  std::string FValue;
};

// A value of a reference book: its text and its code.
class TDict : public TValueBase {
  QEL_TALMIR_ELEMENT(TDict)
  std::string FCode;
};

// TCost and TAreaValue add no field to TValueBase and declare no QEL_TALMIR_ELEMENT of their own.
// They are distinct types over the same single value text.
class TCost : public TValueBase {};
class TAreaValue : public TValueBase {};

class TLandArea : public TValueBase {
  QEL_TALMIR_ELEMENT(TLandArea)
  std::string FInaccuracy;
};

// A numbered value: "number".
class TNumberBase : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TNumberBase)
  std::string FNumber;
};

// Named holders with no field beyond the inherited number.
class TForestQuarter : public TNumberBase {};
class TRegNumberBorderZone : public TNumberBase {};

// The right a restriction burdens.
class TRestrictingRight : public TNumberBase {
  QEL_TALMIR_ELEMENT(TRestrictingRight)
  std::string FRightNumber;
};

// The same two texts as TRestrictingRight, under another type name.
class TRestrictRecordNumber : public TRestrictingRight {};

// ---------------------------------------------------------------------------------------------------------
// Geometry: the coordinates stay texts until a contour is asked for.

// One ordinate; "x" and "y" fall back on "_x" and "_y" when empty.
class TOrdinateBase : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TOrdinateBase)
  std::string FX;
  std::string FY;
  std::string FZ;
  std::string FOrdNmb;
  std::string FNumGeopoint;
  std::string FDeltaGeopoint;
  TTalmirPlace FPlace;  // of the ordinate's element, for a coordinate that does not read
};

class TOrdinateOKSOut : public TOrdinateBase {
  // Ordinate of a building or construction contour; adds the R text to the base fields.
  QEL_TALMIR_ELEMENT(TOrdinateOKSOut)
  std::string FR;
};

class TOrdinateZacrep : public TOrdinateBase {
  // Ordinate of a land-plot contour; adds its own geopoint text.
  QEL_TALMIR_ELEMENT(TOrdinateZacrep)
  std::string FGeopointZacrep;
};

class TOrdinatesOKSOut : public TTalmirElementList<TOrdinateOKSOut> {};
class TOrdinatesZacrep : public TTalmirElementList<TOrdinateZacrep> {};

// A spatial element of a building or construction contour.
class TSpatialElementOKSOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSpatialElementOKSOut)
  TSubObject<TDict> FLevelContour;
  // Input of CreateContourPart. For example, five ordinates whose fifth repeats the first give a
  // closed part of four vertices, and an x written as "1,5" raises EConvertError.
  TOrdinatesOKSOut FOrdinates;

  // One straight vertex per ordinate with both coordinates ('.' as the decimal separator; another
  // text raises EConvertError); a ring of three vertices or more written with its first vertex
  // repeated at the end is closed without the repetition.
  TRef<TContourPart> CreateContourPart() const;
};

class TSpatialsElementsOKSOut : public TTalmirElementList<TSpatialElementOKSOut> {};

class TEntitySpatialOKSOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TEntitySpatialOKSOut)
  std::string FSkId;
  // Input of CreateContour. For example, three spatial elements, one of them without a usable
  // ordinate, give a contour of two parts in the order of the other two.
  TSpatialsElementsOKSOut FSpatialsElements;

  // One part per spatial element in document order; an element without a usable ordinate adds none.
  TRef<TContour> CreateContour() const;
};

// A numbered contour whose geometry is reached through FEntitySpatial, the class that declares
// CreateContour.
class TContourOKSOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TContourOKSOut)
  std::string FNumberPp;
  TSubObject<TEntitySpatialOKSOut> FEntitySpatial;
};

class TContoursOKSOut : public TTalmirElementList<TContourOKSOut> {};

// A spatial element of a land-plot contour or part.
class TSpatialElementZacrep : public TTalmirElement {
  // Land-plot counterpart of TSpatialElementOKSOut, with a TOrdinatesZacrep list and no level
  // contour.
  QEL_TALMIR_ELEMENT(TSpatialElementZacrep)
  TOrdinatesZacrep FOrdinates;

  // As TSpatialElementOKSOut::CreateContourPart.
  TRef<TContourPart> CreateContourPart() const;
};

class TSpatialsElementsZacrep : public TTalmirElementList<TSpatialElementZacrep> {};

class TEntitySpatialZUZacrep : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TEntitySpatialZUZacrep)
  std::string FSkId;
  TSpatialsElementsZacrep FSpatialsElements;

  // As TEntitySpatialOKSOut::CreateContour.
  TRef<TContour> CreateContour() const;
};

class TContourZUZacrep : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TContourZUZacrep)
  std::string FNumberPp;
  TSubObject<TEntitySpatialZUZacrep> FEntitySpatial;
};

class TContoursZUZacrep : public TTalmirElementList<TContourZUZacrep> {};

// A contour of a multi-contour land plot.
class TContourAreaZU : public TTalmirElement {
  // Unlike TContourZUZacrep, this contour also carries its own cadastral number and area, and it
  // reuses TEntitySpatialZUZacrep for its geometry.
  QEL_TALMIR_ELEMENT(TContourAreaZU)
  std::string FNumberPp;
  std::string FCadNumber;
  TSubObject<TAreaValue> FArea;
  TSubObject<TEntitySpatialZUZacrep> FEntitySpatial;
};

class TContoursAreaZU : public TTalmirElementList<TContourAreaZU> {};

// ---------------------------------------------------------------------------------------------------------
// Statement details

class TGroupTopRequisites : public TTalmirElement {
  // Top group of the statement details: registering body, formation date and registration number,
  // all kept as texts.
  QEL_TALMIR_ELEMENT(TGroupTopRequisites)
  std::string FOrganRegistrRights;
  std::string FDateFormation;
  std::string FRegistrationNumber;
};

class TGroupLowerRequisites : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TGroupLowerRequisites)
  std::string FFullNamePosition;
  std::string FInitialsSurname;
};

// Groups the top and the lower requisites of a statement.
class TDetailsStatementRealty : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TDetailsStatementRealty)
  TSubObject<TGroupTopRequisites> FGroupTopRequisites;
  TSubObject<TGroupLowerRequisites> FGroupLowerRequisites;
};

class TDetailsRequest : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TDetailsRequest)
  std::string FDateReceivedRequest;
  std::string FDateReceiptRequestRegAuthorityRights;
};

// ---------------------------------------------------------------------------------------------------------
// Shared small elements

class TRegistrationDate : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRegistrationDate)
  std::string FRegistrationDate;
};

class TCadNumber : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCadNumber)
  std::string FCadNumber;
};

// Name parts, each also under its capitalised name when the lower-case one is empty.
class TFio : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TFio)
  std::string FSurname;
  std::string FName;
  std::string FPatronymic;
};

// Holds only a name; used where just a legal entity's name is needed, as in TDissentingEntity.
class TName : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TName)
  std::string FName;
};

class TDocNotarized : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TDocNotarized)
  std::string FNotarizeDate;
  std::string FNotaryName;
  std::string FNotaryActionNum;
};

// ---------------------------------------------------------------------------------------------------------
// Right holders and restriction parties

class TPublicFormationType : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPublicFormationType)
  TSubObject<TDict> FForeignPublic;
  std::string FUnionState;
  TSubObject<TDict> FRussia;
  TSubObject<TDict> FSubjectOfRf;
  std::string FMunicipality;
};

// Wraps the single formation-type element, which holders and restriction subjects reach through
// FPublicFormation.
class TPublicFormations : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPublicFormations)
  TSubObject<TPublicFormationType> FPublicFormationType;
};

class TCitizenship : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCitizenship)
  TSubObject<TDict> FPersonCitizenshipCountry;
  std::string FNoCitizenshipPerson;
};

// An identity document of a person.
class TPersonDocument : public TTalmirElement {
  // Same fields as TUnderlyingDocumentOut, kept as a separate type for identity documents.
  QEL_TALMIR_ELEMENT(TPersonDocument)
  TSubObject<TDict> FDocumentCode;
  std::string FDocumentName;
  std::string FDocumentSeries;
  std::string FDocumentNumber;
  std::string FDocumentDate;
  std::string FDocumentIssuer;
  std::string FSpecialMarks;
  TSubObject<TDocNotarized> FDocNotarized;
};

// The postal address is read from the schemas' "mailing_addess".
class TContacts : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TContacts)
  std::string FEmail;
  std::string FMailingAddress;
};

class TIndividualOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TIndividualOut)
  TSubObject<TDict> FIndividualType;
  // The name parts sit directly here and not in a TFio, unlike in TDissentingEntity.
  std::string FSurname;
  std::string FName;
  std::string FPatronymic;
  std::string FBirthDate;
  std::string FBirthPlace;
  TSubObject<TCitizenship> FCitizenship;
  std::string FSnils;
  TSubObject<TPersonDocument> FIdentityDoc;
  TSubObject<TContacts> FContacts;
};

class TResidentOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TResidentOut)
  TSubObject<TDict> FIncorporationForm;
  std::string FName;
  std::string FInn;
  std::string FOgrn;
};

class TGovementEntity : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TGovementEntity)
  std::string FFullName;
  std::string FInn;
  std::string FOgrn;
};

class TNotResidentOut : public TTalmirElement {
  // A company with a coded incorporation form and country; its registration data is kept as texts.
  QEL_TALMIR_ELEMENT(TNotResidentOut)
  TSubObject<TDict> FIncorporationForm;
  std::string FName;
  TSubObject<TDict> FIncorporateCountry;
  std::string FRegistrationNumber;
  std::string FDateStateReg;
  std::string FRegistrationOrgan;
  std::string FRegAddressSubject;
  std::string FInn;
};

// Resident company, state body and non-resident at once; the filled branch tells which it is.
class TEntityOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TEntityOut)
  TSubObject<TResidentOut> FResident;
  TSubObject<TGovementEntity> FGovementEntity;
  TSubObject<TNotResidentOut> FNotResident;
};

// A legal-entity holder: a coded type, the company branches of TEntityOut, and contacts.
class TLegalEntityOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TLegalEntityOut)
  TSubObject<TDict> FType;
  TSubObject<TEntityOut> FEntity;
  TSubObject<TContacts> FContacts;
};

class TInvestmentUnitOwnerOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TInvestmentUnitOwnerOut)
  std::string FInvestmentUnitName;
};

class TCertificatesHoldersOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TCertificatesHoldersOut)
  std::string FCertificateName;
};

class TBondsHoldersOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TBondsHoldersOut)
  std::string FBondsNumber;
  std::string FIssueDate;
};

// A narrower TEntityOut without the FGovementEntity branch, used for partnership participants.
class TEntityUL : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TEntityUL)
  TSubObject<TResidentOut> FResident;
  TSubObject<TNotResidentOut> FNotResident;
};

class TLegalEntityUL : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TLegalEntityUL)
  TSubObject<TEntityUL> FEntity;
};

class TPartnershipParticipant : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPartnershipParticipant)
  TSubObject<TLegalEntityUL> FLegalEntity;
  TSubObject<TContacts> FContacts;
};

class TPartnershipParticipantList : public TTalmirElementList<TPartnershipParticipant> {};

// A partnership holder lists its participants, each a TLegalEntityUL with contacts.
class TPartnership : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPartnership)
  TPartnershipParticipantList FPartnershipParticipants;
};

class TAparthouseOwners : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TAparthouseOwners)
  std::string FAparthouseOwnersName;
};

class TOtherSubject : public TTalmirElement {
  // A subject of another kind, described only by texts and contacts.
  QEL_TALMIR_ELEMENT(TOtherSubject)
  std::string FName;
  std::string FShortName;
  std::string FComment;
  std::string FPrintText;
  std::string FRegistrationOrgan;
  TSubObject<TContacts> FContacts;
};

// Six branches for a holder of another kind. The restriction counterpart, TAnotherTypeRestricted,
// adds the two equity-participant branches.
class TAnotherTypeRight : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TAnotherTypeRight)
  TSubObject<TInvestmentUnitOwnerOut> FInvestmentUnitOwner;
  TSubObject<TCertificatesHoldersOut> FCertificatesHolders;
  TSubObject<TBondsHoldersOut> FBondsHolders;
  TSubObject<TPartnership> FPartnership;
  TSubObject<TAparthouseOwners> FAparthouseOwners;
  TSubObject<TOtherSubject> FOther;
};

class TAnotherRight : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TAnotherRight)
  TSubObject<TAnotherTypeRight> FAnotherType;
};

// All four kinds of subject at once; the filled branch tells which the holder is.
class TRightHolderOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRightHolderOut)
  TSubObject<TPublicFormations> FPublicFormation;
  TSubObject<TIndividualOut> FIndividual;
  TSubObject<TLegalEntityOut> FLegalEntity;
  TSubObject<TAnotherRight> FAnother;
};

class TRightHoldersOut : public TTalmirElementList<TRightHolderOut> {};

// ---------------------------------------------------------------------------------------------------------
// Right records

class TReinstatementDate : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TReinstatementDate)
  std::string FPrevRegistrationDate;
};

class TShareBalHectare : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TShareBalHectare)
  std::string FBalHectare;
};

class TShareHectare : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TShareHectare)
  std::string FHectare;
};

class TShareUnknown : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TShareUnknown)
  std::string FShareDescription;
  std::string FProportionCadNumber;
};

class TRoomOwnersShare : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRoomOwnersShare)
  std::string FRoomOwnersShareInfo;
};

class TBuilderShare : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TBuilderShare)
  std::string FBuilderShareInfo;
};

// The cadastral numbers of the objects that TBuilderShareWithObject lists.
class TInfoObjectList : public TTalmirElementList<TCadNumber> {};

class TBuilderShareWithObject : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TBuilderShareWithObject)
  std::string FBuilderShareWithObjectInfo;
  TInfoObjectList FInfoObjects;
};

// Every kind of share at once; readers test the texts.
class TShares : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TShares)
  TSubObject<::TExternalShareV1> FShare;
  TSubObject<TShareBalHectare> FShareBalHectare;
  TSubObject<TShareHectare> FShareHectare;
  TSubObject<TShareUnknown> FShareUnknown;
  TSubObject<TRoomOwnersShare> FRoomOwnersShare;
  TSubObject<TBuilderShare> FBuilderShare;
  TSubObject<TBuilderShareWithObject> FBuilderShareWithObject;
};

class TRightDataReinstatement : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRightDataReinstatement)
  TSubObject<TDict> FRightType;
  std::string FRightNumber;
  TSubObject<TShares> FShares;
  // Separate from the FShareDescription inside TShareUnknown, so a share text may come from either
  // place.
  std::string FShareDescription;
  TSubObject<TReinstatementDate> FReinstatement;
};

// Underlying document of a right. Restriction records use TUnderlyingDocumentOutAll instead, which
// drops FSpecialMarks and adds FFullnamePostsPerson.
class TUnderlyingDocumentOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TUnderlyingDocumentOut)
  TSubObject<TDict> FDocumentCode;
  std::string FDocumentName;
  std::string FDocumentSeries;
  std::string FDocumentNumber;
  std::string FDocumentDate;
  std::string FDocumentIssuer;
  std::string FSpecialMarks;
  TSubObject<TDocNotarized> FDocNotarized;
};

class TUnderlyingDocumentsOut : public TTalmirElementList<TUnderlyingDocumentOut> {};

// Legal basis of a consent: section, paragraph, article, date, number and name, all texts.
class TLaw : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TLaw)
  std::string FSection;
  std::string FParagraph;
  std::string FArticle;
  std::string FLawDate;
  std::string FNumber;
  std::string FName;
};

// A dissenting party uses the short TFio or TName and not the full holder types.
class TDissentingEntity : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TDissentingEntity)
  TSubObject<TFio> FIndividual;
  TSubObject<TName> FLegalEntity;
};

class TDissentingEntities : public TTalmirElementList<TDissentingEntity> {};

class TOriginContent : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TOriginContent)
  std::string FOriginContent;
};

// The origin text sits two levels down, reached through FOriginMark and then its FOriginContent.
class TMarkContent : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TMarkContent)
  TSubObject<TOriginContent> FOriginMark;
};

class TThirdPartyConsent : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TThirdPartyConsent)
  TSubObject<TLaw> FLaw;
  TDissentingEntities FDissentingEntities;
  TSubObject<TMarkContent> FMarkContent;
};

class TThirdPartyConsents : public TTalmirElementList<TThirdPartyConsent> {};

// One registered right: registration date, right data, holders, underlying documents and any
// third-party consents.
class TRightRecord : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRightRecord)
  TSubObject<TRegistrationDate> FRecordInfo;
  TSubObject<TRightDataReinstatement> FRightData;
  TRightHoldersOut FRightHolders;
  TUnderlyingDocumentsOut FUnderlyingDocuments;
  TThirdPartyConsents FThirdPartyConsents;
};

class TRightRecords : public TTalmirElementList<TRightRecord> {};
// Adds no fields to TRightRecords; it is a separate type over the same list.
class TRightRecordsAboutProperty : public TRightRecords {};

// ---------------------------------------------------------------------------------------------------------
// Restriction records: the general variant and the land-plot one

class TPeriodInfoType : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPeriodInfoType)
  std::string FStartDate;
  std::string FEndDate;
  std::string FDealValidityTime;
};

class TPeriodDDU : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPeriodDDU)
  std::string FFirstDduDate;
  std::string FTransferDeadline;
};

class TPeriodType : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPeriodType)
  TSubObject<TPeriodInfoType> FPeriodInfo;
};

// Land variant of TPeriodType: the same period info plus FPeriodDdu.
class TPeriodTypeLand : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPeriodTypeLand)
  TSubObject<TPeriodInfoType> FPeriodInfo;
  TSubObject<TPeriodDDU> FPeriodDdu;
};

class TServitudeType : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TServitudeType)
  TSubObject<TDict> FServitudeKind;
  std::string FServitudeCondition;
};

class TAdditionalEncumbranceInfoType : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TAdditionalEncumbranceInfoType)
  TSubObject<TServitudeType> FServitude;
};

class TRestrictingRightsAllNumber : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRestrictingRightsAllNumber)
  TSubObject<TRestrictingRight> FRestrictingRight;
};

// Core data of a restriction. It differs from TRestrictionsEncumbrancesDataLand only in the type
// of its period.
class TRestrictionsEncumbrancesData : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRestrictionsEncumbrancesData)
  std::string FRestrictionEncumbranceNumber;
  TSubObject<TDict> FRestrictionEncumbranceType;
  TSubObject<TPeriodType> FPeriod;
  TSubObject<TAdditionalEncumbranceInfoType> FAdditionalEncumbranceInfo;
  TSubObject<TRestrictingRightsAllNumber> FRestrictingRights;
};

class TRestrictionsEncumbrancesDataLand : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRestrictionsEncumbrancesDataLand)
  std::string FRestrictionEncumbranceNumber;
  TSubObject<TDict> FRestrictionEncumbranceType;
  TSubObject<TPeriodTypeLand> FPeriod;
  TSubObject<TAdditionalEncumbranceInfoType> FAdditionalEncumbranceInfo;
  TSubObject<TRestrictingRightsAllNumber> FRestrictingRights;
};

class TEquityParticipantsInfo : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TEquityParticipantsInfo)
  std::string FEquityParticipants;
};

class TNotEquityParticipantsInfo : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TNotEquityParticipantsInfo)
  std::string FNotEquityParticipants;
};

// A public servitude party is given only by this text.
class TPublicServitude : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPublicServitude)
  std::string FPublic;
};

class TUndefined : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TUndefined)
  std::string FUndefined;
};

class TAnotherTypeRestricted : public TTalmirElement {
  // Eight branches: those of TAnotherTypeRight plus the equity and not-equity participant texts.
  QEL_TALMIR_ELEMENT(TAnotherTypeRestricted)
  TSubObject<TInvestmentUnitOwnerOut> FInvestmentUnitOwner;
  TSubObject<TCertificatesHoldersOut> FCertificatesHolders;
  TSubObject<TBondsHoldersOut> FBondsHlders;
  TSubObject<TPartnership> FPartnership;
  TSubObject<TAparthouseOwners> FAparthouseOwners;
  TSubObject<TEquityParticipantsInfo> FEquityParticipantsInfo;
  TSubObject<TNotEquityParticipantsInfo> FNotEquityParticipantsInfo;
  TSubObject<TOtherSubject> FOther;
};

class TAnotherRestricted : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TAnotherRestricted)
  TSubObject<TAnotherTypeRestricted> FAnotherType;
};

// All six kinds of party at once; the filled branch tells which it is.
class TSubjectRestricted : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSubjectRestricted)
  TSubObject<TPublicFormations> FPublicFormation;
  TSubObject<TIndividualOut> FIndividual;
  TSubObject<TLegalEntityOut> FLegalEntity;
  TSubObject<TAnotherRestricted> FAnother;
  TSubObject<TPublicServitude> FPublicServitude;
  TSubObject<TUndefined> FUndefined;
};

// A restricted-rights party: its coded party type and its subject.
class TRestrictedRightsPartyOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRestrictedRightsPartyOut)
  TSubObject<TDict> FType;
  TSubObject<TSubjectRestricted> FSubject;
};

class TRestrictedRightsPartiesOut : public TTalmirElementList<TRestrictedRightsPartyOut> {};

class TRestrictParties : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRestrictParties)
  TRestrictedRightsPartiesOut FRestrictedRightsParties;
};

class TUnderlyingDocumentOutAll : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TUnderlyingDocumentOutAll)
  TSubObject<TDict> FDocumentCode;
  std::string FDocumentName;
  std::string FDocumentSeries;
  std::string FDocumentNumber;
  std::string FDocumentDate;
  std::string FDocumentIssuer;
  TSubObject<TDocNotarized> FDocNotarized;
  std::string FFullnamePostsPerson;
};

class TUnderlyingDocumentsOutAll : public TTalmirElementList<TUnderlyingDocumentOutAll> {};

class TExpropriationInfo : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TExpropriationInfo)
  std::string FExpropriationInfoType;
  std::string FOriginContent;
};

class TStateExpropriation : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TStateExpropriation)
  TSubObject<TExpropriationInfo> FExpropriationInfo;
};

// General variant: reads the expropriation, its period has no term of a shared-construction deal.
class TRestrictRecordType : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRestrictRecordType)
  TSubObject<TRegistrationDate> FRecordInfo;
  TSubObject<TRestrictionsEncumbrancesData> FRestrictionsEncumbrancesData;
  TSubObject<TRestrictParties> FRestrictParties;
  TUnderlyingDocumentsOutAll FUnderlyingDocuments;
  TThirdPartyConsents FThirdPartyConsents;
  TSubObject<TStateExpropriation> FStateExpropriation;
};

class TRestrictRecordsBaseParams : public TTalmirElementList<TRestrictRecordType> {};

// Land-plot variant: no expropriation, a period with the term of a shared-construction deal.
class TRestrictRecordLandType : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRestrictRecordLandType)
  TSubObject<TRegistrationDate> FRecordInfo;
  TSubObject<TRestrictionsEncumbrancesDataLand> FRestrictionsEncumbrancesData;
  TSubObject<TRestrictParties> FRestrictParties;
  TUnderlyingDocumentsOutAll FUnderlyingDocuments;
  TThirdPartyConsents FThirdPartyConsents;
};

class TRestrictRecordsBaseParamsLand : public TTalmirElementList<TRestrictRecordLandType> {};

// ---------------------------------------------------------------------------------------------------------
// Ownerless-right and deal records

class TOwnerlessRight : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TOwnerlessRight)
  std::string FOwnerlessRightNumber;
  std::string FAuthorityName;
};

// A single ownerless-right record rather than a list: its registration date and ownerless-right
// data.
class TOwnerlessRightRecordOut : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TOwnerlessRightRecordOut)
  TSubObject<TRegistrationDate> FRecordInfo;
  TSubObject<TOwnerlessRight> FOwnerlessRightData;
};

class TDealDataType : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TDealDataType)
  TSubObject<TDict> FDealType;
};

// A deal: its coded deal type and any third-party consents.
class TDealRecordType : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TDealRecordType)
  TSubObject<TDealDataType> FDealData;
  TThirdPartyConsents FThirdPartyConsents;
};

class TDealRecordsType : public TTalmirElementList<TDealRecordType> {};

} // namespace EVBaseFile
