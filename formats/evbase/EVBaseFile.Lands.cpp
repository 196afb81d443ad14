/*
 * Pairs, through QEL_F and Read, each data member of every element class in EVBaseFile.Lands.h
 * with the element name or slash-separated path it is read from, one QEL_TALMIR_FIELDS entry per
 * class, while the list classes get no entry. Paths such as "act/underlying_doc" or
 * "common_land_parts/included_cad_numbers" let a member take a nested element's content without a
 * class for the element in between. The about-property record reads "contours_location" whole into
 * TContoursLocationBorders, while the base-params record uses .In("contours_location") to take
 * only the "contours" inside it. The strings keep the schemas' spelling, and editing one changes
 * which element its member is read from.
 */
#include "formats/evbase/EVBaseFile.Lands.h"

namespace EVBaseFile {

// TDocRequisiteMain, the first entry, fixes the four requisite names for every member typed with
// it, and TBasisHiredHouse reaches it twice through paths, "act/underlying_doc" and
// "decision_owner/underlying_docs". TObjectLand here and TObjectLandAndWithdrawal further down
// read the same "date_removed_cad_account" name into different classes: the first into both the
// not-differentiated and the withdrawal branch, the second into the withdrawal branch only.
QEL_TALMIR_FIELDS(TDocRequisiteMain, Read(QEL_F(FDocumentCode), "document_code"),
                  Read(QEL_F(FDocumentNumber), "document_number"),
                  Read(QEL_F(FDocumentDate), "document_date"),
                  Read(QEL_F(FDocumentIssuer), "document_issuer"))
QEL_TALMIR_FIELDS(TFormLandStateNotDifferenntiated, Read(QEL_F(FNameAuthority), "name_authority"),
                  Read(QEL_F(FDateRemove), "date_remove"))
QEL_TALMIR_FIELDS(TWithdrawalStateMunicNeeds, Read(QEL_F(FDecisionAttribute), "decision_attribute"))
QEL_TALMIR_FIELDS(TFormLandWithdrawalAndNotDifferenntiated,
                  Read(QEL_F(FFormLandStateNotDifferenntiated), "form_land_state_not_differenntiated"),
                  Read(QEL_F(FWithdrawalStateMunicNeeds), "withdrawal_state_munic_needs"))
QEL_TALMIR_FIELDS(TObjectLand, Read(QEL_F(FCommonData), "common_data"), Read(QEL_F(FSubtype), "subtype"),
                  Read(QEL_F(FDateRemovedCadAccount), "date_removed_cad_account"),
                  Read(QEL_F(FRegDateByDoc), "reg_date_by_doc"))

QEL_TALMIR_FIELDS(TContract, Read(QEL_F(FUnderlyingDoc), "underlying_doc"),
                  Read(QEL_F(FContractors), "contractors"))
QEL_TALMIR_FIELDS(TBasisHiredHouse, Read(QEL_F(FAct), "act/underlying_doc"),
                  Read(QEL_F(FContract), "contract"),
                  Read(QEL_F(FDecisionOwner), "decision_owner/underlying_docs"),
                  Read(QEL_F(FContractOwner), "contract_owner"))
QEL_TALMIR_FIELDS(TApartmentBuildingUse, Read(QEL_F(FPurposeHiredHome), "purpose_hired_home"),
                  Read(QEL_F(FUseApartBuild), "use_apart_build"),
                  Read(QEL_F(FBasisHiredHouse), "basis_hired_house"))

QEL_TALMIR_FIELDS(TCommonLand, Read(QEL_F(FCommonLandParts), "common_land_parts/included_cad_numbers"))
QEL_TALMIR_FIELDS(TCadLinksLandAll, Read(QEL_F(FAscendantCadNumbers), "ascendant_cad_numbers"),
                  Read(QEL_F(FDescendantCadNumbers), "descendant_cad_numbers"),
                  Read(QEL_F(FIncludedObjects), "included_objects"),
                  Read(QEL_F(FFacilityCadNumber), "facility_cad_number"),
                  Read(QEL_F(FOldNumbers), "old_numbers"), Read(QEL_F(FCommonLand), "common_land"))
QEL_TALMIR_FIELDS(TPermittedUseEstablished, Read(QEL_F(FByDocument), "by_document"),
                  Read(QEL_F(FLandUse), "land_use"), Read(QEL_F(FLandUseMer), "land_use_mer"))
QEL_TALMIR_FIELDS(TAllowedUse, Read(QEL_F(FPermittedUseEstablished), "permitted_use_established"))
QEL_TALMIR_FIELDS(TPermittesUsesGradReg, Read(QEL_F(FRegNumbBorder), "reg_numb_border"),
                  Read(QEL_F(FLandUse), "land_use"), Read(QEL_F(FPermittedUseText), "permitted_use_text"))
QEL_TALMIR_FIELDS(TParamsLandCategoryUses, Read(QEL_F(FCategory), "category/type"),
                  Read(QEL_F(FPermittedUse), "permitted_use"),
                  Read(QEL_F(FPermittesUsesGradReg), "permittes_uses_grad_reg"), Read(QEL_F(FArea), "area"))

QEL_TALMIR_FIELDS(TCadWork, Read(QEL_F(FWorkType), "work_type"),
                  Read(QEL_F(FFioCadIngineer), "fio_cad_ingineer"),
                  Read(QEL_F(FCadastralEngineerRegistryNumber), "cadastral_engineer_registry_number"),
                  Read(QEL_F(FCadastralEngineerAgreement), "cadastral_engineer_agreement"),
                  Read(QEL_F(FCadastralEngineerDate), "cadastral_engineer_date"))
QEL_TALMIR_FIELDS(TRegNumbBorder, Read(QEL_F(FRegNumbBorder), "reg_numb_border"))
QEL_TALMIR_FIELDS(TZonesAndBoundaries, Read(QEL_F(FSpecialEconomicBoundary), "special_economic_boundary"),
                  Read(QEL_F(FSpecialUseBoundaries), "special_use_boundaries"),
                  Read(QEL_F(FGuardedNaturalBoundaries), "guarded_natural_boundaries"))
QEL_TALMIR_FIELDS(TApprovePerson, Read(QEL_F(FIndividual), "individual"),
                  Read(QEL_F(FLegalEntity), "legal_entity"))
QEL_TALMIR_FIELDS(TSurveyBoundaries, Read(QEL_F(FRegistrationDate), "registration_date"),
                  Read(QEL_F(FSurveyProjectNum), "survey_project_num"),
                  Read(QEL_F(FNominalNumber), "nominal_number"),
                  Read(QEL_F(FDecisionRequisites), "decision_requisites"),
                  Read(QEL_F(FActRequisites), "act_requisites"),
                  Read(QEL_F(FProtocolRequisites), "protocol_requisites"),
                  Read(QEL_F(FApprovePersons), "approve_persons"))

QEL_TALMIR_FIELDS(TLandPartProperty, Read(QEL_F(FPartNumber), "part_number"),
                  Read(QEL_F(FContours), "contours"), Read(QEL_F(FArea), "area"),
                  Read(QEL_F(FContentRestrictions), "content_restrictions"),
                  Read(QEL_F(FFootnote), "footnote"))
QEL_TALMIR_FIELDS(TCadLinkRestrictions, Read(QEL_F(FRegNumberBorder), "reg_number_border"),
                  Read(QEL_F(FEasementCadNumbers), "easement_cad_numbers"))
QEL_TALMIR_FIELDS(TRestrictionEncumbrance, Read(QEL_F(FPartNumber), "part_number"),
                  Read(QEL_F(FEncumbranceType), "encumbrance_type"), Read(QEL_F(FValidity), "validity"),
                  Read(QEL_F(FUnderlyingDocs), "underlying_docs"), Read(QEL_F(FPersons), "persons"),
                  Read(QEL_F(FCadLink), "cad_link"),
                  Read(QEL_F(FContentRestrictEncumbrances), "content_restrict_encumbrances"))
QEL_TALMIR_FIELDS(TBorder, Read(QEL_F(FNmbContour), "nmb_contour"),
                  Read(QEL_F(FSpatialElement), "spatial_element"), Read(QEL_F(FPoint1), "point1"),
                  Read(QEL_F(FPoint2), "point2"), Read(QEL_F(FDefinition), "definition"))
QEL_TALMIR_FIELDS(TLandDisput, Read(QEL_F(FApproovalActRequisites), "approoval_act_requisites"),
                  Read(QEL_F(FDisputeCancelDate), "dispute_cancel_date"),
                  Read(QEL_F(FNumberContour), "number_contour"))
QEL_TALMIR_FIELDS(TBorderlandDisput, Read(QEL_F(FByDefinition), "by_definition"),
                  Read(QEL_F(FGeopointZacrep), "geopoint_zacrep"),
                  Read(QEL_F(FDirectionAngle), "direction_angle"),
                  Read(QEL_F(FHorizontalDistance), "horizontal_distance"),
                  Read(QEL_F(FCadastralNumbsAdjacentParcels), "cadastral_numbs_adjacent_parcels"),
                  Read(QEL_F(FHoldersRelatedLands), "holders_related_lands"),
                  Read(QEL_F(FLandDisput), "land_disput"))
QEL_TALMIR_FIELDS(TContoursLocationBorders, Read(QEL_F(FContours), "contours"),
                  Read(QEL_F(FBorders), "borders"))
QEL_TALMIR_FIELDS(TLandRecordAboutProperty, Read(QEL_F(FRecordInfo), "record_info"),
                  Read(QEL_F(FObject), "object"), Read(QEL_F(FApartmentBuilding), "apartment_building"),
                  Read(QEL_F(FCadLinks), "cad_links"), Read(QEL_F(FParams), "params"),
                  Read(QEL_F(FAddressLocation), "address_location"), Read(QEL_F(FCadWorks), "cad_works"),
                  Read(QEL_F(FZonesAndBoundaries), "zones_and_boundaries"),
                  Read(QEL_F(FSurveyBoundaries), "survey_boundaries"),
                  Read(QEL_F(FNaturalObjects), "natural_objects"),
                  Read(QEL_F(FGovernmentLandSupervision), "government_land_supervision"),
                  Read(QEL_F(FCost), "cost"), Read(QEL_F(FObjectParts), "object_parts"),
                  Read(QEL_F(FRestrictionsEncumbrances), "restrictions_encumbrances"),
                  Read(QEL_F(FContoursLocation), "contours_location"),
                  Read(QEL_F(FSpecialNotes), "special_notes"))

QEL_TALMIR_FIELDS(TClaimDataOut, Read(QEL_F(FUrdType), "urd_type"), Read(QEL_F(FMarkContent), "mark_content"))
QEL_TALMIR_FIELDS(TClaimRecordOut, Read(QEL_F(FClaimData), "claim_data"))
QEL_TALMIR_FIELDS(TNonRegistrability, Read(QEL_F(FNonRegistrabilityInfo), "non_registrability_info"))
QEL_TALMIR_FIELDS(TNonRegistrabilitys, Read(QEL_F(FNonRegistrability), "non_registrability"))

// The base-params land record

QEL_TALMIR_FIELDS(TDateRemovedCadAccount,
                  Read(QEL_F(FWithdrawalStateMunicNeeds), "withdrawal_state_munic_needs"))
QEL_TALMIR_FIELDS(TObjectLandAndWithdrawal, Read(QEL_F(FCommonData), "common_data"),
                  Read(QEL_F(FSubtype), "subtype"),
                  Read(QEL_F(FDateRemovedCadAccount), "date_removed_cad_account"),
                  Read(QEL_F(FRegDateByDoc), "reg_date_by_doc"))
QEL_TALMIR_FIELDS(TCadLinksLandIncludedOld, Read(QEL_F(FIncludedObjects), "included_objects"),
                  Read(QEL_F(FOldNumbers), "old_numbers"))
QEL_TALMIR_FIELDS(TSpatialsElementZUOut, Read(QEL_F(FOrdinatesZUOut), "ordinates"))
QEL_TALMIR_FIELDS(TEntitySpatialZUOut, Read(QEL_F(FSkIid), "sk_id"),
                  Read(QEL_F(FSpatialsElements), "spatials_elements"))
QEL_TALMIR_FIELDS(TContourZUOut, Read(QEL_F(FNumberPp), "number_pp"), Read(QEL_F(FCadNumber), "cad_number"),
                  Read(QEL_F(FEntitySpatial), "entity_spatial"))
QEL_TALMIR_FIELDS(TLandRecordBaseParams, Read(QEL_F(FRecordInfo), "record_info"),
                  Read(QEL_F(FObject), "object"), Read(QEL_F(FCadLinks), "cad_links"),
                  Read(QEL_F(FParams), "params"), Read(QEL_F(FAddressLocation), "address_location"),
                  Read(QEL_F(FCost), "cost"), Read(QEL_F(FObjectParts), "object_parts"),
                  Read(QEL_F(FContours), "contours").In("contours_location"),
                  Read(QEL_F(FSpecialNotes), "special_notes"))

} // namespace EVBaseFile
