/*
 * Pairs the members of the shared object classes in EVBaseFile.Objects.h with their element names:
 * record info, common data and old numbers, links and building parameters, registration and
 * restriction content, the base-params record of a building, and the level and plan classes that
 * place a room or parking space in a building. Land classes in EVBaseFile.Lands.h hold several of
 * these types as members, among them TRecordInfo, TCommonData and TContentRestrictions, so a
 * changed name here changes what the land records read too.
 */
#include "formats/evbase/EVBaseFile.Objects.h"

namespace EVBaseFile {

// TBuildRecordBaseParams further down reads the same nine names as TLandRecordBaseParams, except
// that it takes "contours" directly rather than from inside "contours_location". TRegNumberBorder
// reads "reg_number", not the "reg_numb_border" that TContentRestrictions and the land zone
// classes use, and the room and parking-space location classes read the same pair, "object" and
// "location_in_build".
QEL_TALMIR_FIELDS(TRecordInfo, Read(QEL_F(FRegistrationDate), "registration_date"),
                  Read(QEL_F(FCancelDate), "cancel_date"))
QEL_TALMIR_FIELDS(TCommonData, Read(QEL_F(FCadNumber), "cad_number"),
                  Read(QEL_F(FQuarterCadNumber), "quarter_cad_number"), Read(QEL_F(FType), "type"))
QEL_TALMIR_FIELDS(TObjectCommonData, Read(QEL_F(FCommonData), "common_data"))
QEL_TALMIR_FIELDS(TOldNumber, Read(QEL_F(FNumberType), "number_type"), Read(QEL_F(FNumber), "number"),
                  Read(QEL_F(FAssignmentDate), "assignment_date"), Read(QEL_F(FAssigner), "assigner"))
QEL_TALMIR_FIELDS(TCadLinks, Read(QEL_F(FLandCadNumbers), "land_cad_numbers"),
                  Read(QEL_F(FRoomCadNumbers), "room_cad_numbers"),
                  Read(QEL_F(FCarParkingSpaceCadNumbers), "car_parking_space_cad_numbers"),
                  Read(QEL_F(FOldNumbers), "old_numbers"))
QEL_TALMIR_FIELDS(TPermittedUse, Read(QEL_F(FName), "name"))
QEL_TALMIR_FIELDS(TParamsBuildWithoutMaterials, Read(QEL_F(FArea), "area"), Read(QEL_F(FFloors), "floors"),
                  Read(QEL_F(FUndergroundFloors), "underground_floors"), Read(QEL_F(FPurpose), "purpose"),
                  Read(QEL_F(FName), "name"), Read(QEL_F(FYearBuilt), "year_built"),
                  Read(QEL_F(FYearCommisioning), "year_commisioning"),
                  Read(QEL_F(FPermittedUses), "permitted_uses"))
QEL_TALMIR_FIELDS(TRegistration, Read(QEL_F(FRestrictionEncumbranceNumber), "restriction_encumbrance_number"),
                  Read(QEL_F(FRegistrationDate), "registration_date"))
QEL_TALMIR_FIELDS(TRegNumberBorder, Read(QEL_F(FRegNumber), "reg_number"))
QEL_TALMIR_FIELDS(TContentRestrictions, Read(QEL_F(FDataRegistration), "data_registration"),
                  Read(QEL_F(FRegNumbBorder), "reg_numb_border"))
QEL_TALMIR_FIELDS(TObjectPartNumberRestrictions, Read(QEL_F(FPartNumber), "part_number"),
                  Read(QEL_F(FContentRestrictions), "content_restrictions"))
QEL_TALMIR_FIELDS(TBuildRecordBaseParams, Read(QEL_F(FRecordInfo), "record_info"),
                  Read(QEL_F(FObject), "object"), Read(QEL_F(FCadLinks), "cad_links"),
                  Read(QEL_F(FParams), "params"), Read(QEL_F(FAddressLocation), "address_location"),
                  Read(QEL_F(FCost), "cost"), Read(QEL_F(FObjectParts), "object_parts"),
                  Read(QEL_F(FContours), "contours"), Read(QEL_F(FSpecialNotes), "special_notes"))

QEL_TALMIR_FIELDS(TObjectCadNumber, Read(QEL_F(FCommonData), "common_data"))
QEL_TALMIR_FIELDS(TPlan, Read(QEL_F(FFileLink), "file_link"))
QEL_TALMIR_FIELDS(TLevelAll, Read(QEL_F(FFloor), "floor"), Read(QEL_F(FFloorType), "floor_type"),
                  Read(QEL_F(FPlanNumber), "plan_number"), Read(QEL_F(FDescription), "description"),
                  Read(QEL_F(FPlans), "plans"))
QEL_TALMIR_FIELDS(TRoomLocationInBuildPlans, Read(QEL_F(FObject), "object"),
                  Read(QEL_F(FLocationInBuild), "location_in_build"))
QEL_TALMIR_FIELDS(TCarParkingSpaceLocationInBuildPlans, Read(QEL_F(FObject), "object"),
                  Read(QEL_F(FLocationInBuild), "location_in_build"))

} // namespace EVBaseFile
