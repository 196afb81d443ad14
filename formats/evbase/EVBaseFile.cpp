/*
 * Reads the XML extracts of the real-estate register into element models and builds contours from
 * their geometry. Field tables bind each member to a tag, an attribute or the node itself. Small
 * template helpers supply groups of tags that several classes share; QEL_F is expanded with each
 * class as Self. Geometry elements turn their ordinates into contour parts through
 * BuildContourPart and collect the parts into contours through BuildContour. A file object's
 * LoadData first calls ClearModel to reset its records and then reads only the first top-level
 * node whose name equals the root name given at construction. Each derived file class extends its
 * base's field table through Inherited and extends the base ClearModel with its own records.
 */
#include "formats/evbase/EVBaseFile.h"

#include <cmath>

#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "formats/elements/EntitySpatial.h"

namespace EVBaseFile {

namespace {

using namespace TalmirFields;

// A last vertex equal to the first (same point and convexity) is the ring's repeated start: it goes and
// the part is closed. Two equal vertices leave a closed part of one; a single vertex, its own first and
// last, leaves an empty closed part.
void CloseRepeatedRing(TContourPart& aPart) {
  // An empty part returns before FirstVertex or LastVertex is asked, so both are only called on a
  // part that has at least one vertex.
  const int32_t count = aPart.VertexCount();
  // Example: ordinates (0,0), (10,0), (10,10), (0,0) give four vertices. The last one equals the
  // first, so it is removed and the part becomes a closed ring of three. If the file ends the ring
  // at (0,1) instead, the part keeps all four vertices and stays open.
  if (count == 0 || !SameVertex(aPart.FirstVertex(), aPart.LastVertex())) return;
  // Only the last vertex is removed. A start point written twice at the end therefore leaves one
  // copy, and that copy equals the first vertex.
  aPart.DeleteVertex(count - 1);
  aPart.SetClosed(true);
}

// The place is taken from the ordinate element itself (kThisNode). An unreadable coordinate later
// reported by OrdinateCoordinate then points at this ordinate in the file.
void ReadPlace(TTalmirPlace& aPlace, const TXMLNode* aNode) { aPlace = PlaceOf(aNode); }

// A coordinate of an ordinate: '.' the only decimal separator, a finite number (RaiseNotANumber).
double OrdinateCoordinate(const std::string& aText, TTalmirPlace aPlace) {
  // Text that does not parse falls back to the NaN default, so one finiteness check rejects
  // unparsable text as well as any non-finite result. For example, "abc" gives NaN and is
  // reported.
  const double value = StrToFloatInvariantDef(aText, std::nan(""));
  // The report carries the raw text and the place of the ordinate; only a finite value reaches the
  // return.
  if (!std::isfinite(value)) RaiseNotANumber(aText, aPlace);
  return value;
}

// One straight vertex per ordinate with both texts; a repeated first vertex closes a ring.
template <class TOrdinates> TRef<TContourPart> BuildContourPart(const TOrdinates& anOrdinates) {
  // Each call makes a new part, so no two spatial elements share vertices.
  TRef<TContourPart> part = MakeRef<TContourPart>();
  // The capacity is the number of ordinates, which is an upper bound on the vertices. Skipped
  // ordinates leave part of it unused.
  part->SetCapacity(anOrdinates.Count());
  for (int32_t i = 0; i < anOrdinates.Count(); ++i) {
    const TOrdinateBase& ordinate = *anOrdinates.Items(i);
    // An ordinate that lacks either text is skipped without error, so a half-filled ordinate never
    // becomes a vertex. A text that is present but cannot be read raises through
    // OrdinateCoordinate. The texts may come from "x"/"y" or from "_x"/"_y" through the Or
    // fallback in the ordinate's field table.
    if (ordinate.FX.empty() || ordinate.FY.empty()) continue;
    // x first: when neither reads, the error names x
    const double x = OrdinateCoordinate(ordinate.FX, ordinate.FPlace);
    const double y = OrdinateCoordinate(ordinate.FY, ordinate.FPlace);
    // Every vertex gets height 0. The "z" text read into FZ is not used here.
    part->AddVertex(x, y, 0);
  }
  // Closing runs after the loop, so it compares the first and last vertices that were kept, not
  // the first and last ordinates in the file.
  CloseRepeatedRing(*part);
  return part;
}

// One part per spatial element that keeps a vertex at least.
template <class TElements> TRef<TContour> BuildContour(const TElements& anElements) {
  // A new contour is made on each call; the parts are created fresh through each element's
  // CreateContourPart.
  TRef<TContour> contour = MakeRef<TContour>();
  for (int32_t i = 0; i < anElements.Count(); ++i) {
    // The element's own CreateContourPart picks its ordinate list: FOrdinates for the OKSOut and
    // Zacrep elements, FOrdinatesZUOut for TSpatialsElementZUOut.
    TRef<TContourPart> part = anElements.Items(i)->CreateContourPart();
    // Parts left without vertices are dropped. For example, an element with one ordinate yields
    // one vertex; it is its own first and last, so CloseRepeatedRing removes it and the empty part
    // is not added. A contour whose elements are all dropped has no parts.
    if (part->VertexCount() > 0) contour->Add(part.Get());
  }
  return contour;
}

// The lines several classes share.

template <class Self> std::vector<TElementField> DocumentHeadFields() {
  // Self is the class that expands the list, so each QEL_F names that class's member. Every user
  // must therefore have all six members; TPersonDocument, TUnderlyingDocumentOut and
  // TUnderlyingDocumentOutAll each add their own extra tags after these.
  return {Read(QEL_F(FDocumentCode), "document_code"),     Read(QEL_F(FDocumentName), "document_name"),
          Read(QEL_F(FDocumentSeries), "document_series"), Read(QEL_F(FDocumentNumber), "document_number"),
          Read(QEL_F(FDocumentDate), "document_date"),     Read(QEL_F(FDocumentIssuer), "document_issuer")};
}

// TRightHolderOut uses these four tags alone. TSubjectRestricted adds "public_servitude" and
// "undefined" after them.
template <class Self> std::vector<TElementField> SubjectFields() {
  return {Read(QEL_F(FPublicFormation), "public_formation"), Read(QEL_F(FIndividual), "individual"),
          Read(QEL_F(FLegalEntity), "legal_entity"), Read(QEL_F(FAnother), "another")};
}

// The same five tags serve TRestrictionsEncumbrancesData and TRestrictionsEncumbrancesDataLand,
// which are separate classes with members of the same names.
template <class Self> std::vector<TElementField> RestrictionDataFields() {
  return {Read(QEL_F(FRestrictionEncumbranceNumber), "restriction_encumbrance_number"),
          Read(QEL_F(FRestrictionEncumbranceType), "restriction_encumbrance_type"),
          Read(QEL_F(FPeriod), "period"),
          Read(QEL_F(FAdditionalEncumbranceInfo), "additional_encumbrance_info"),
          Read(QEL_F(FRestrictingRights), "restricting_rights")};
}

// TRestrictRecordLandType reads only these five tags. TRestrictRecordType adds
// "state_expropriation" after them.
template <class Self> std::vector<TElementField> RestrictRecordFields() {
  return {Read(QEL_F(FRecordInfo), "record_info"),
          Read(QEL_F(FRestrictionsEncumbrancesData), "restrictions_encumbrances_data"),
          Read(QEL_F(FRestrictParties), "restrict_parties"),
          Read(QEL_F(FUnderlyingDocuments), "underlying_documents"),
          Read(QEL_F(FThirdPartyConsents), "third_party_consents")};
}

// Shared by TContourOKSOut, TContourZUZacrep and TContourAreaZU; each of them then adds its own
// tags.
template <class Self> std::vector<TElementField> NumberedContourFields() {
  return {Read(QEL_F(FNumberPp), "number_pp")};
}

// Shared by TEntitySpatialOKSOut and TEntitySpatialZUZacrep. The spatial elements read under
// "spatials_elements" are the ones BuildContour walks.
template <class Self> std::vector<TElementField> EntitySpatialFields() {
  return {Read(QEL_F(FSkId), "sk_id"), Read(QEL_F(FSpatialsElements), "spatials_elements")};
}

} // namespace

// Value bases

QEL_TALMIR_FIELDS(TValueBase, Read(QEL_F(FValue), "value"))
QEL_TALMIR_FIELDS(TDict, Inherited<TValueBase>(), Read(QEL_F(FCode), "code"))
QEL_TALMIR_FIELDS(TLandArea, Inherited<TValueBase>(), Read(QEL_F(FInaccuracy), "inaccuracy"))
QEL_TALMIR_FIELDS(TNumberBase, Read(QEL_F(FNumber), "number"))
QEL_TALMIR_FIELDS(TRestrictingRight, Inherited<TNumberBase>(), Read(QEL_F(FRightNumber), "right_number"))

// Geometry

QEL_TALMIR_FIELDS(TOrdinateBase, Read(QEL_F(FX), "x").Or("_x"), Read(QEL_F(FY), "y").Or("_y"),
                  Read(QEL_F(FZ), "z"), Read(QEL_F(FOrdNmb), "ord_nmb"),
                  Read(QEL_F(FNumGeopoint), "num_geopoint"), Read(QEL_F(FDeltaGeopoint), "delta_geopoint"),
                  Custom(QEL_F(FPlace), kThisNode, &ReadPlace))
QEL_TALMIR_FIELDS(TOrdinateOKSOut, Inherited<TOrdinateBase>(), Read(QEL_F(FR), "r"))
QEL_TALMIR_FIELDS(TOrdinateZacrep, Inherited<TOrdinateBase>(),
                  Read(QEL_F(FGeopointZacrep), "geopoint_zacrep"))

QEL_TALMIR_FIELDS(TSpatialElementOKSOut, Read(QEL_F(FLevelContour), "level_contour"),
                  Read(QEL_F(FOrdinates), "ordinates"))
QEL_TALMIR_FIELDS(TEntitySpatialOKSOut, EntitySpatialFields<Self>())
QEL_TALMIR_FIELDS(TContourOKSOut, NumberedContourFields<Self>(),
                  Read(QEL_F(FEntitySpatial), "entity_spatial"))
QEL_TALMIR_FIELDS(TSpatialElementZacrep, Read(QEL_F(FOrdinates), "ordinates"))
QEL_TALMIR_FIELDS(TEntitySpatialZUZacrep, EntitySpatialFields<Self>())
QEL_TALMIR_FIELDS(TContourZUZacrep, NumberedContourFields<Self>(),
                  Read(QEL_F(FEntitySpatial), "entity_spatial"))
QEL_TALMIR_FIELDS(TContourAreaZU, NumberedContourFields<Self>(), Read(QEL_F(FCadNumber), "cad_number"),
                  Read(QEL_F(FArea), "area"), Read(QEL_F(FEntitySpatial), "entity_spatial"))

TRef<TContourPart> TSpatialElementOKSOut::CreateContourPart() const {
  // Every geometry kind goes through the same two templates, so the rules for skipping ordinates
  // and closing rings are identical for all of them.
  return BuildContourPart(FOrdinates);
}
TRef<TContourPart> TSpatialElementZacrep::CreateContourPart() const {
  return BuildContourPart(FOrdinates);
}
TRef<TContour> TEntitySpatialOKSOut::CreateContour() const {
  return BuildContour(FSpatialsElements);
}
TRef<TContour> TEntitySpatialZUZacrep::CreateContour() const {
  return BuildContour(FSpatialsElements);
}
// Only the member differs here. BuildContourPart dereferences each item as a TOrdinateBase, so the
// items of FOrdinatesZUOut must be ordinates of that base.
TRef<TContourPart> TSpatialsElementZUOut::CreateContourPart() const {
  return BuildContourPart(FOrdinatesZUOut);
}
TRef<TContour> TEntitySpatialZUOut::CreateContour() const {
  return BuildContour(FSpatialsElements);
}

// Statement details

QEL_TALMIR_FIELDS(TGroupTopRequisites, Read(QEL_F(FOrganRegistrRights), "organ_registr_rights"),
                  Read(QEL_F(FDateFormation), "date_formation"),
                  Read(QEL_F(FRegistrationNumber), "registration_number"))
QEL_TALMIR_FIELDS(TGroupLowerRequisites, Read(QEL_F(FFullNamePosition), "full_name_position"),
                  Read(QEL_F(FInitialsSurname), "initials_surname"))
QEL_TALMIR_FIELDS(TDetailsStatementRealty, Read(QEL_F(FGroupTopRequisites), "group_top_requisites"),
                  Read(QEL_F(FGroupLowerRequisites), "group_lower_requisites"))
QEL_TALMIR_FIELDS(TDetailsRequest, Read(QEL_F(FDateReceivedRequest), "date_received_request"),
                  Read(QEL_F(FDateReceiptRequestRegAuthorityRights),
                       "date_receipt_request_reg_authority_rights"))

// Shared small elements

QEL_TALMIR_FIELDS(TRegistrationDate, Read(QEL_F(FRegistrationDate), "registration_date"))
QEL_TALMIR_FIELDS(TCadNumber, Read(QEL_F(FCadNumber), "cad_number"))
QEL_TALMIR_FIELDS(TFio, Read(QEL_F(FSurname), "surname").Or("Surname"), Read(QEL_F(FName), "name").Or("Name"),
                  Read(QEL_F(FPatronymic), "patronymic").Or("Patronymic"))
QEL_TALMIR_FIELDS(TName, Read(QEL_F(FName), "name"))
QEL_TALMIR_FIELDS(TDocNotarized, Read(QEL_F(FNotarizeDate), "notarize_date"),
                  Read(QEL_F(FNotaryName), "notary_name"), Read(QEL_F(FNotaryActionNum), "notary_action_num"))

// Right holders and restriction parties

QEL_TALMIR_FIELDS(TPublicFormationType, Read(QEL_F(FForeignPublic), "foreign_public"),
                  Read(QEL_F(FUnionState), "union_state"), Read(QEL_F(FRussia), "russia"),
                  Read(QEL_F(FSubjectOfRf), "subject_of_rf"), Read(QEL_F(FMunicipality), "municipality"))
QEL_TALMIR_FIELDS(TPublicFormations, Read(QEL_F(FPublicFormationType), "public_formation_type"))
QEL_TALMIR_FIELDS(TCitizenship, Read(QEL_F(FPersonCitizenshipCountry), "person_citizenship_country"),
                  Read(QEL_F(FNoCitizenshipPerson), "no_citizenship_person"))
QEL_TALMIR_FIELDS(TPersonDocument, DocumentHeadFields<Self>(), Read(QEL_F(FSpecialMarks), "special_marks"),
                  Read(QEL_F(FDocNotarized), "doc_notarized"))
QEL_TALMIR_FIELDS(TContacts, Read(QEL_F(FEmail), "email"), Read(QEL_F(FMailingAddress), "mailing_addess"))
QEL_TALMIR_FIELDS(TIndividualOut, Read(QEL_F(FIndividualType), "individual_type"),
                  Read(QEL_F(FSurname), "surname"), Read(QEL_F(FName), "name"),
                  Read(QEL_F(FPatronymic), "patronymic"), Read(QEL_F(FBirthDate), "birth_date"),
                  Read(QEL_F(FBirthPlace), "birth_place"), Read(QEL_F(FCitizenship), "citizenship"),
                  Read(QEL_F(FSnils), "snils"), Read(QEL_F(FIdentityDoc), "identity_doc"),
                  Read(QEL_F(FContacts), "contacts"))
QEL_TALMIR_FIELDS(TResidentOut, Read(QEL_F(FIncorporationForm), "incorporation_form"),
                  Read(QEL_F(FName), "name"), Read(QEL_F(FInn), "inn"), Read(QEL_F(FOgrn), "ogrn"))
QEL_TALMIR_FIELDS(TGovementEntity, Read(QEL_F(FFullName), "full_name"), Read(QEL_F(FInn), "inn"),
                  Read(QEL_F(FOgrn), "ogrn"))
QEL_TALMIR_FIELDS(TNotResidentOut, Read(QEL_F(FIncorporationForm), "incorporation_form"),
                  Read(QEL_F(FName), "name"), Read(QEL_F(FIncorporateCountry), "incorporate_country"),
                  Read(QEL_F(FRegistrationNumber), "registration_number"),
                  Read(QEL_F(FDateStateReg), "date_state_reg"),
                  Read(QEL_F(FRegistrationOrgan), "registration_organ"),
                  Read(QEL_F(FRegAddressSubject), "reg_address_subject"), Read(QEL_F(FInn), "inn"))
QEL_TALMIR_FIELDS(TEntityOut, Read(QEL_F(FResident), "resident"),
                  Read(QEL_F(FGovementEntity), "govement_entity"), Read(QEL_F(FNotResident), "not_resident"))
QEL_TALMIR_FIELDS(TLegalEntityOut, Read(QEL_F(FType), "type"), Read(QEL_F(FEntity), "entity"),
                  Read(QEL_F(FContacts), "contacts"))
QEL_TALMIR_FIELDS(TInvestmentUnitOwnerOut, Read(QEL_F(FInvestmentUnitName), "investment_unit_name"))
QEL_TALMIR_FIELDS(TCertificatesHoldersOut, Read(QEL_F(FCertificateName), "certificate_name"))
QEL_TALMIR_FIELDS(TBondsHoldersOut, Read(QEL_F(FBondsNumber), "bonds_number"),
                  Read(QEL_F(FIssueDate), "issue_date"))
QEL_TALMIR_FIELDS(TEntityUL, Read(QEL_F(FResident), "resident"), Read(QEL_F(FNotResident), "not_resident"))
QEL_TALMIR_FIELDS(TLegalEntityUL, Read(QEL_F(FEntity), "entity"))
QEL_TALMIR_FIELDS(TPartnershipParticipant, Read(QEL_F(FLegalEntity), "legal_entity"),
                  Read(QEL_F(FContacts), "contacts"))
QEL_TALMIR_FIELDS(TPartnership, Read(QEL_F(FPartnershipParticipants), "partnership_participants"))
QEL_TALMIR_FIELDS(TAparthouseOwners, Read(QEL_F(FAparthouseOwnersName), "aparthouse_owners_name"))
QEL_TALMIR_FIELDS(TOtherSubject, Read(QEL_F(FName), "name"), Read(QEL_F(FShortName), "short_name"),
                  Read(QEL_F(FComment), "comment"), Read(QEL_F(FPrintText), "print_text"),
                  Read(QEL_F(FRegistrationOrgan), "registration_organ"), Read(QEL_F(FContacts), "contacts"))
QEL_TALMIR_FIELDS(TAnotherTypeRight, Read(QEL_F(FInvestmentUnitOwner), "investment_unit_owner"),
                  Read(QEL_F(FCertificatesHolders), "certificates_holders"),
                  Read(QEL_F(FBondsHolders), "bonds_holders"), Read(QEL_F(FPartnership), "partnership"),
                  Read(QEL_F(FAparthouseOwners), "aparthouse_owners"), Read(QEL_F(FOther), "other"))
QEL_TALMIR_FIELDS(TAnotherRight, Read(QEL_F(FAnotherType), "another_type"))
QEL_TALMIR_FIELDS(TRightHolderOut, SubjectFields<Self>())

// Right records

QEL_TALMIR_FIELDS(TReinstatementDate, Read(QEL_F(FPrevRegistrationDate), "prev_registration_date"))
QEL_TALMIR_FIELDS(TShareBalHectare, Read(QEL_F(FBalHectare), "bal_hectare"))
QEL_TALMIR_FIELDS(TShareHectare, Read(QEL_F(FHectare), "hectare"))
QEL_TALMIR_FIELDS(TShareUnknown, Read(QEL_F(FShareDescription), "share_description"),
                  Read(QEL_F(FProportionCadNumber), "proportion_cad_number"))
QEL_TALMIR_FIELDS(TRoomOwnersShare, Read(QEL_F(FRoomOwnersShareInfo), "room_owners_share_info"))
QEL_TALMIR_FIELDS(TBuilderShare, Read(QEL_F(FBuilderShareInfo), "builder_share_info"))
QEL_TALMIR_FIELDS(TBuilderShareWithObject,
                  Read(QEL_F(FBuilderShareWithObjectInfo), "builder_share_with_object_info"),
                  Read(QEL_F(FInfoObjects), "info_objects"))
QEL_TALMIR_FIELDS(TShares, Read(QEL_F(FShare), "share"), Read(QEL_F(FShareBalHectare), "share_bal_hectare"),
                  Read(QEL_F(FShareHectare), "share_hectare"), Read(QEL_F(FShareUnknown), "share_unknown"),
                  Read(QEL_F(FRoomOwnersShare), "room_owners_share"),
                  Read(QEL_F(FBuilderShare), "builder_share"),
                  Read(QEL_F(FBuilderShareWithObject), "builder_share_with_object"))
QEL_TALMIR_FIELDS(TRightDataReinstatement, Read(QEL_F(FRightType), "right_type"),
                  Read(QEL_F(FRightNumber), "right_number"), Read(QEL_F(FShares), "shares"),
                  Read(QEL_F(FShareDescription), "share_description"),
                  Read(QEL_F(FReinstatement), "reinstatement"))
QEL_TALMIR_FIELDS(TUnderlyingDocumentOut, DocumentHeadFields<Self>(),
                  Read(QEL_F(FSpecialMarks), "special_marks"), Read(QEL_F(FDocNotarized), "doc_notarized"))
QEL_TALMIR_FIELDS(TLaw, Read(QEL_F(FSection), "section"), Read(QEL_F(FParagraph), "paragraph"),
                  Read(QEL_F(FArticle), "article"), Read(QEL_F(FLawDate), "law_date"),
                  Read(QEL_F(FNumber), "number"), Read(QEL_F(FName), "name"))
QEL_TALMIR_FIELDS(TDissentingEntity, Read(QEL_F(FIndividual), "individual"),
                  Read(QEL_F(FLegalEntity), "legal_entity"))
QEL_TALMIR_FIELDS(TOriginContent, Read(QEL_F(FOriginContent), "origin_content"))
QEL_TALMIR_FIELDS(TMarkContent, Read(QEL_F(FOriginMark), "origin_mark"))
QEL_TALMIR_FIELDS(TThirdPartyConsent, Read(QEL_F(FLaw), "law"),
                  Read(QEL_F(FDissentingEntities), "dissenting_entities"),
                  Read(QEL_F(FMarkContent), "mark_content"))
QEL_TALMIR_FIELDS(TRightRecord, Read(QEL_F(FRecordInfo), "record_info"),
                  Read(QEL_F(FRightData), "right_data"), Read(QEL_F(FRightHolders), "right_holders"),
                  Read(QEL_F(FUnderlyingDocuments), "underlying_documents"),
                  Read(QEL_F(FThirdPartyConsents), "third_party_consents"))

// Restriction records

QEL_TALMIR_FIELDS(TPeriodInfoType, Read(QEL_F(FStartDate), "start_date"), Read(QEL_F(FEndDate), "end_date"),
                  Read(QEL_F(FDealValidityTime), "deal_validity_time"))
QEL_TALMIR_FIELDS(TPeriodDDU, Read(QEL_F(FFirstDduDate), "first_ddu_date"),
                  Read(QEL_F(FTransferDeadline), "transfer_deadline"))
QEL_TALMIR_FIELDS(TPeriodType, Read(QEL_F(FPeriodInfo), "period_info"))
QEL_TALMIR_FIELDS(TPeriodTypeLand, Read(QEL_F(FPeriodInfo), "period_info"),
                  Read(QEL_F(FPeriodDdu), "period_ddu"))
QEL_TALMIR_FIELDS(TServitudeType, Read(QEL_F(FServitudeKind), "servitude_kind"),
                  Read(QEL_F(FServitudeCondition), "servitude_condition"))
QEL_TALMIR_FIELDS(TAdditionalEncumbranceInfoType, Read(QEL_F(FServitude), "servitude"))
QEL_TALMIR_FIELDS(TRestrictingRightsAllNumber, Read(QEL_F(FRestrictingRight), "restricting_right"))
QEL_TALMIR_FIELDS(TRestrictionsEncumbrancesData, RestrictionDataFields<Self>())
QEL_TALMIR_FIELDS(TRestrictionsEncumbrancesDataLand, RestrictionDataFields<Self>())
QEL_TALMIR_FIELDS(TEquityParticipantsInfo, Read(QEL_F(FEquityParticipants), "equity_participants"))
QEL_TALMIR_FIELDS(TNotEquityParticipantsInfo, Read(QEL_F(FNotEquityParticipants), "not_equity_participants"))
QEL_TALMIR_FIELDS(TPublicServitude, Read(QEL_F(FPublic), "public"))
QEL_TALMIR_FIELDS(TUndefined, Read(QEL_F(FUndefined), "undefined"))
QEL_TALMIR_FIELDS(TAnotherTypeRestricted, Read(QEL_F(FInvestmentUnitOwner), "investment_unit_owner"),
                  Read(QEL_F(FCertificatesHolders), "certificates_holders"),
                  Read(QEL_F(FBondsHlders), "bonds_holders"), Read(QEL_F(FPartnership), "partnership"),
                  Read(QEL_F(FAparthouseOwners), "aparthouse_owners"),
                  Read(QEL_F(FEquityParticipantsInfo), "equity_participants_info"),
                  Read(QEL_F(FNotEquityParticipantsInfo), "not_equity_participants_info"),
                  Read(QEL_F(FOther), "other"))
QEL_TALMIR_FIELDS(TAnotherRestricted, Read(QEL_F(FAnotherType), "another_type"))
QEL_TALMIR_FIELDS(TSubjectRestricted, SubjectFields<Self>(),
                  Read(QEL_F(FPublicServitude), "public_servitude"), Read(QEL_F(FUndefined), "undefined"))
QEL_TALMIR_FIELDS(TRestrictedRightsPartyOut, Read(QEL_F(FType), "type"), Read(QEL_F(FSubject), "subject"))
QEL_TALMIR_FIELDS(TRestrictParties, Read(QEL_F(FRestrictedRightsParties), "restricted_rights_parties"))
QEL_TALMIR_FIELDS(TUnderlyingDocumentOutAll, DocumentHeadFields<Self>(),
                  Read(QEL_F(FDocNotarized), "doc_notarized"),
                  Read(QEL_F(FFullnamePostsPerson), "fullname_posts_person"))
QEL_TALMIR_FIELDS(TExpropriationInfo, Read(QEL_F(FExpropriationInfoType), "expropriation_info_type"),
                  Read(QEL_F(FOriginContent), "origin_content"))
QEL_TALMIR_FIELDS(TStateExpropriation, Read(QEL_F(FExpropriationInfo), "expropriation_info"))
QEL_TALMIR_FIELDS(TRestrictRecordType, RestrictRecordFields<Self>(),
                  Read(QEL_F(FStateExpropriation), "state_expropriation"))
QEL_TALMIR_FIELDS(TRestrictRecordLandType, RestrictRecordFields<Self>())

// Ownerless-right and deal records

QEL_TALMIR_FIELDS(TOwnerlessRight, Read(QEL_F(FOwnerlessRightNumber), "ownerless_right_number"),
                  Read(QEL_F(FAuthorityName), "authority_name"))
QEL_TALMIR_FIELDS(TOwnerlessRightRecordOut, Read(QEL_F(FRecordInfo), "record_info"),
                  Read(QEL_F(FOwnerlessRightData), "ownerless_right_data"))
QEL_TALMIR_FIELDS(TDealDataType, Read(QEL_F(FDealType), "deal_type"))
QEL_TALMIR_FIELDS(TDealRecordType, Read(QEL_F(FDealData), "deal_data"),
                  Read(QEL_F(FThirdPartyConsents), "third_party_consents"))

// Documents

template <class TRights>
TExtractFileFrame<TRights>::TExtractFileFrame(std::string aFilename, std::string aRootName)
    : TTalmirFile(std::move(aFilename)), FRootName(std::move(aRootName)) {}

// The table is a function-local static, built once per instantiation on its first call. The Self
// alias makes QEL_F bind to this frame's members.
template <class TRights> const TElementClass& TExtractFileFrame<TRights>::ClassInfo() {
  using Self = TExtractFileFrame<TRights>;
  // Both instantiations register under the same class name "TExtractFileFrame"; only their member
  // types differ.
  static const TElementClass info("TExtractFileFrame",
                                  TElementFields{Read(QEL_F(FDetailsStatement), "details_statement"),
                                                 Read(QEL_F(FDetailsRequest), "details_request"),
                                                 Read(QEL_F(FRightRecords), "right_records"),
                                                 Read(QEL_F(FRestrictRecords), "restrict_records"),
                                                 Read(QEL_F(FOwnerlessRightRecord), "ownerless_right_record"),
                                                 Read(QEL_F(FDealRecords), "deal_records"),
                                                 Read(QEL_F(FRecipientStatement), "recipient_statement"),
                                                 Read(QEL_F(FStatus), "status"), Read(QEL_F(FGuid), "guid")});
  return info;
}

// ClearModel runs before any node is read, so records from an earlier load never mix with the new
// ones.
template <class TRights> void TExtractFileFrame<TRights>::LoadData() {
  ClearModel();
  // The document element is read whole; instructions, comments and other top-level nodes are passed.
  TXMLNodeRef node;
  // The top-level nodes are read in sequence until the first one named FRootName. Nodes after it
  // are never read. If no node matches, the model stays as ClearModel left it and no error is
  // raised.
  while (FXmlSeqParser.ReadNextChildNode(node)) {
    // The name must match exactly. For example, a build extract opened by
    // TExtractBaseParamsLandFile has root "extract_base_params_build", not
    // "extract_base_params_land", so nothing is loaded.
    if (node->NodeName() == FRootName) {
      LoadRootNode(node);
      return;
    }
  }
}

template <class TRights> void TExtractFileFrame<TRights>::LoadRootNode(const TXMLNode* aNode) {
  // The root's content is read into this object through the table returned by ElementClass().
  ReadFields(*this, ElementClass(), aNode);
}

template <class TRights> void TExtractFileFrame<TRights>::ClearModel() {
  // The three single sub-records get new objects instead of being emptied, so each load starts
  // from fresh instances.
  FDetailsStatement = MakeRef<TDetailsStatementRealty>();
  FDetailsRequest = MakeRef<TDetailsRequest>();
  FRightRecords.Clear();
  FRestrictRecords.Clear();
  FOwnerlessRightRecord = MakeRef<TOwnerlessRightRecordOut>();
  FDealRecords.Clear();
  // The three text fields from "recipient_statement", "status" and "guid" are emptied so that a
  // file lacking them shows no earlier values.
  FRecipientStatement.clear();
  FStatus.clear();
  FGuid.clear();
}

// The template members are defined in this source, so these two rights-list types are the
// instantiations that exist for other sources to link against.
template class TExtractFileFrame<TRightRecords>;
template class TExtractFileFrame<TRightRecordsAboutProperty>;

// The root name passed to the base is what LoadData compares with the top-level node names.
TExtractBaseParamsLandFile::TExtractBaseParamsLandFile(std::string aFilename)
    : TExtractBaseParamsFile(std::move(aFilename), "extract_base_params_land") {}

const TElementClass& TExtractBaseParamsLandFile::ClassInfo() {
  using Self = TExtractBaseParamsLandFile;
  // Inherited comes first, so the base tags are read before "land_record".
  static const TElementClass info(
      "TExtractBaseParamsLandFile",
      TElementFields{Inherited<TExtractBaseParamsFile>(), Read(QEL_F(FLandRecord), "land_record")});
  return info;
}

// The base ClearModel runs first, then the land record is replaced; any override must keep this
// chain so the base records are reset as well.
void TExtractBaseParamsLandFile::ClearModel() {
  TExtractBaseParamsFile::ClearModel();
  FLandRecord = MakeRef<TLandRecordBaseParams>();
}

TExtractBaseParamsBuildFile::TExtractBaseParamsBuildFile(std::string aFilename)
    : TExtractBaseParamsFile(std::move(aFilename), "extract_base_params_build") {}

const TElementClass& TExtractBaseParamsBuildFile::ClassInfo() {
  using Self = TExtractBaseParamsBuildFile;
  // Besides the building record, the build extract reads its room records and car-parking-space
  // records.
  static const TElementClass info(
      "TExtractBaseParamsBuildFile",
      TElementFields{Inherited<TExtractBaseParamsFile>(), Read(QEL_F(FBuildRecord), "build_record"),
                     Read(QEL_F(FRoomRecords), "room_records"),
                     Read(QEL_F(FCarParkingSpaceRecords), "car_parking_space_records")});
  return info;
}

// All three own members are reset after the base ones, matching the three tags this class adds to
// its table.
void TExtractBaseParamsBuildFile::ClearModel() {
  TExtractBaseParamsFile::ClearModel();
  FBuildRecord = MakeRef<TBuildRecordBaseParams>();
  FRoomRecords.Clear();
  FCarParkingSpaceRecords.Clear();
}

TExtractBaseParamsConstructionFile::TExtractBaseParamsConstructionFile(std::string aFilename)
    : TExtractBaseParamsFile(std::move(aFilename), "extract_base_params_construction") {}

const TElementClass& TExtractBaseParamsConstructionFile::ClassInfo() {
  using Self = TExtractBaseParamsConstructionFile;
  // The construction extract reads the same room and car-parking lists as the build extract, with
  // a construction record in place of the building record.
  static const TElementClass info(
      "TExtractBaseParamsConstructionFile",
      TElementFields{Inherited<TExtractBaseParamsFile>(),
                     Read(QEL_F(FConstructionRecord), "construction_record"),
                     Read(QEL_F(FRoomRecords), "room_records"),
                     Read(QEL_F(FCarParkingSpaceRecords), "car_parking_space_records")});
  return info;
}

// The construction record gets a new object and the lists are cleared; the base records are reset
// first through the base call.
void TExtractBaseParamsConstructionFile::ClearModel() {
  TExtractBaseParamsFile::ClearModel();
  FConstructionRecord = MakeRef<TConstructionRecordBaseParams>();
  FRoomRecords.Clear();
  FCarParkingSpaceRecords.Clear();
}

TExtractAboutPropertyLandFile::TExtractAboutPropertyLandFile(std::string aFilename)
    : TExtractAboutPropertyFile(std::move(aFilename), "extract_about_property_land") {}

const TElementClass& TExtractAboutPropertyLandFile::ClassInfo() {
  // The own lists hide the inherited ones of the same names; the dump tells them apart by class.
  using Self = TExtractAboutPropertyLandFile;
  // TMember is given an explicit name so that this class's right and restriction lists appear in
  // the dump under names distinct from the base's lists.
  static const TElementClass info(
      "TExtractAboutPropertyLandFile",
      TElementFields{Inherited<TExtractAboutPropertyFile>(), Read(QEL_F(FLandRecord), "land_record"),
                     Read(TMember<&Self::FRightRecords>{"TExtractAboutPropertyLandFile::FRightRecords"},
                          "right_records"),
                     Read(TMember<&Self::FRestrictRecords>{"TExtractAboutPropertyLandFile::FRestrictRecords"},
                          "restrict_records"),
                     Read(QEL_F(FClaimRecords), "claim_records"),
                     Read(QEL_F(FNonRegistrabilitys), "non_registrabilitys")});
  return info;
}

// Both the base lists and this class's lists of the same names must be reset. The base call resets
// the base's, and the lines below reset this class's.
void TExtractAboutPropertyLandFile::ClearModel() {
  TExtractAboutPropertyFile::ClearModel();
  FLandRecord = MakeRef<TLandRecordAboutProperty>();
  FRightRecords.Clear();
  FRestrictRecords.Clear();
  FClaimRecords.Clear();
  // The non-registrability record is a single object, so it is replaced rather than cleared.
  FNonRegistrabilitys = MakeRef<TNonRegistrabilitys>();
}

TExtractAboutPropertyBuildFile::TExtractAboutPropertyBuildFile(std::string aFilename)
    : TExtractAboutPropertyFile(std::move(aFilename), "extract_about_property_build") {}

// Unlike the land extract, the build extract adds no right or restriction lists of its own. It
// adds the building record, rooms, car-parking spaces and claim records.
const TElementClass& TExtractAboutPropertyBuildFile::ClassInfo() {
  using Self = TExtractAboutPropertyBuildFile;
  static const TElementClass info(
      "TExtractAboutPropertyBuildFile",
      TElementFields{Inherited<TExtractAboutPropertyFile>(), Read(QEL_F(FBuildRecord), "build_record"),
                     Read(QEL_F(FRoomRecords), "room_records"),
                     Read(QEL_F(FCarParkingSpaceRecords), "car_parking_space_records"),
                     Read(QEL_F(FClaimRecords), "claim_records")});
  return info;
}

// The four own members reset here correspond to the four tags this class adds to its table.
void TExtractAboutPropertyBuildFile::ClearModel() {
  TExtractAboutPropertyFile::ClearModel();
  FBuildRecord = MakeRef<TBuildRecordAboutProperty>();
  FRoomRecords.Clear();
  FCarParkingSpaceRecords.Clear();
  FClaimRecords.Clear();
}

TExtractAboutPropertyConstructionFile::TExtractAboutPropertyConstructionFile(std::string aFilename)
    : TExtractAboutPropertyFile(std::move(aFilename), "extract_about_property_construction") {}

const TElementClass& TExtractAboutPropertyConstructionFile::ClassInfo() {
  using Self = TExtractAboutPropertyConstructionFile;
  // The table has the same shape as the build table, with "construction_record" in place of
  // "build_record".
  static const TElementClass info(
      "TExtractAboutPropertyConstructionFile",
      TElementFields{Inherited<TExtractAboutPropertyFile>(),
                     Read(QEL_F(FConstructionRecord), "construction_record"),
                     Read(QEL_F(FRoomRecords), "room_records"),
                     Read(QEL_F(FCarParkingSpaceRecords), "car_parking_space_records"),
                     Read(QEL_F(FClaimRecords), "claim_records")});
  return info;
}

// The base call runs first, then the construction record and the three lists are reset, matching
// the tags added to the table above.
void TExtractAboutPropertyConstructionFile::ClearModel() {
  TExtractAboutPropertyFile::ClearModel();
  FConstructionRecord = MakeRef<TConstructionRecordAboutProperty>();
  FRoomRecords.Clear();
  FCarParkingSpaceRecords.Clear();
  FClaimRecords.Clear();
}

} // namespace EVBaseFile
