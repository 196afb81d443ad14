/*
 * Reads unified-register records of constructions, buildings, rooms and car parking spaces:
 * cadastral links, parameters, locations, parts, cultural heritage and additional contour
 * locations. Three helper templates hold field groups that several classes share. Their results
 * are placed inside a class's field list at the point where the helper call stands. Each record
 * class binds its top-level elements to sub-objects declared here or in the address and element
 * headers, so a record is loaded by descending through those elements. All XML names are lower
 * case and are used as the data spells them.
 */
#include "formats/evbase/EVBaseFile.Constructions.h"

namespace EVBaseFile {

namespace {

using namespace TalmirFields;

// Used by both parameter classes after "purpose". It needs the class to declare FName, FYearBuilt,
// FYearCommisioning and FPermittedUses.
template <class Self> std::vector<TElementField> YearsAndUsesFields() {
  // The element name "year_commisioning" must stay spelled as in the data, or the year of
  // commissioning is no longer found.
  return {Read(QEL_F(FName), "name"), Read(QEL_F(FYearBuilt), "year_built"),
          Read(QEL_F(FYearCommisioning), "year_commisioning"), Read(QEL_F(FPermittedUses), "permitted_uses")};
}

// Used by both parameter classes between their first fields and "purpose". Each class must declare
// FFloors and FUndergroundFloors.
template <class Self> std::vector<TElementField> FloorsFields() {
  // Above-ground and underground floor counts are read from separate elements.
  return {Read(QEL_F(FFloors), "floors"), Read(QEL_F(FUndergroundFloors), "underground_floors")};
}

// The last four reads of both about-property records.
template <class Self> std::vector<TElementField> AboutPropertyTailFields() {
  // Both records must declare these four members. The construction record reads its contours
  // through this helper, while TConstructionRecordBaseParams names "contours" and "special_notes"
  // itself.
  return {Read(QEL_F(FRestrictionsEncumbrances), "restrictions_encumbrances"),
          Read(QEL_F(FContours), "contours"),
          Read(QEL_F(FAdditionalContourLocation), "additional_contour_location"),
          Read(QEL_F(FSpecialNotes), "special_notes")};
}

} // namespace

// Field lists follow one pattern. TParamsConstructionAll expands to base_parameters, floors,
// underground_floors, purpose, name, year_built, year_commisioning, permitted_uses. The
// construction and building about-property records differ: the construction record binds "object"
// to FObjectCommonData and reads "cultural_heritage" before "object_parts"; the building record
// binds it to FObject and reverses that order. The base-params record has no cad_works,
// cultural_heritage, restrictions or additional contour location. Construction parts carry
// "base_parameters" where building parts carry "area", and room and car parking records read the
// same three elements.
QEL_TALMIR_FIELDS(TCadLinksAll, Read(QEL_F(FAscendantCadNumbers), "ascendant_cad_numbers"),
                  Read(QEL_F(FDescendantCadNumbers), "descendant_cad_numbers"),
                  Read(QEL_F(FLandCadNumbers), "land_cad_numbers"),
                  Read(QEL_F(FRoomCadNumbers), "room_cad_numbers"),
                  Read(QEL_F(FCarParkingSpaceCadNumbers), "car_parking_space_cad_numbers"),
                  Read(QEL_F(FFacilityCadNumber), "facility_cad_number"),
                  Read(QEL_F(FUnitedCadNumber), "united_cad_number"), Read(QEL_F(FOldNumbers), "old_numbers"))
QEL_TALMIR_FIELDS(TBaseParameter, Read(QEL_F(FArea), "area"), Read(QEL_F(FBuiltUpArea), "built_up_area"),
                  Read(QEL_F(FExtension), "extension"), Read(QEL_F(FDepth), "depth"),
                  Read(QEL_F(FOccurenceDepth), "occurence_depth"), Read(QEL_F(FVolume), "volume"),
                  Read(QEL_F(FHeight), "height"))
QEL_TALMIR_FIELDS(TParamsConstructionAll, Read(QEL_F(FBaseParameters), "base_parameters"),
                  FloorsFields<Self>(), Read(QEL_F(FPurpose), "purpose"), YearsAndUsesFields<Self>())
QEL_TALMIR_FIELDS(TParamsBuildAboutType, Read(QEL_F(FArea), "area"), Read(QEL_F(FMaterials), "materials"),
                  FloorsFields<Self>(), Read(QEL_F(FPurpose), "purpose"), YearsAndUsesFields<Self>())
QEL_TALMIR_FIELDS(TLocationCity, Read(QEL_F(FLevelSettlement), "level_settlement"),
                  Read(QEL_F(FPositionDescription), "position_description"))
QEL_TALMIR_FIELDS(TAddressLocationConstruction, Inherited<TAddressLocation>(),
                  Read(QEL_F(FLocations), "locations"))
QEL_TALMIR_FIELDS(TCulturalHeritage, Read(QEL_F(FHeritageDecisions), "heritage_decisions"),
                  Read(QEL_F(FIncluded), "included"), Read(QEL_F(FRegNumber), "reg_number"),
                  Read(QEL_F(FKindObject), "kind_object"), Read(QEL_F(FNameObject), "name_object"))

QEL_TALMIR_FIELDS(TLocationLevelsContours, Read(QEL_F(FLevels), "levels"), Read(QEL_F(FContours), "contours"))
QEL_TALMIR_FIELDS(TConstructionPartProperty, Read(QEL_F(FPartNumber), "part_number"),
                  Read(QEL_F(FBaseParameters), "base_parameters"),
                  Read(QEL_F(FLocationBuilding), "location_building"),
                  Read(QEL_F(FContentRestrictions), "content_restrictions"),
                  Read(QEL_F(FFootnote), "footnote"))
QEL_TALMIR_FIELDS(TLocationInBuildContours, Read(QEL_F(FInBuild), "in_build"),
                  Read(QEL_F(FContours), "contours"))
QEL_TALMIR_FIELDS(TBuildPartProperty, Read(QEL_F(FPartNumber), "part_number"), Read(QEL_F(FArea), "area"),
                  Read(QEL_F(FLocationBuilding), "location_building"),
                  Read(QEL_F(FContentRestrictions), "content_restrictions"),
                  Read(QEL_F(FFootnote), "footnote"))

QEL_TALMIR_FIELDS(TLimitDimensions, Read(QEL_F(FMaxDepth), "max_depth"),
                  Read(QEL_F(FMaxHeight), "max_height"))
QEL_TALMIR_FIELDS(TIntersectionOrdinate, Read(QEL_F(FX), "x"), Read(QEL_F(FY), "y"),
                  Read(QEL_F(FNumGeopoint), "num_geopoint"), Read(QEL_F(FDeltaGeopoint), "delta_geopoint"),
                  Read(QEL_F(FDepth), "depth"), Read(QEL_F(FHeight), "height"))
QEL_TALMIR_FIELDS(TIntersectionPoint, Read(QEL_F(FIntersectionOrdinate), "intersection_ordinate"),
                  Read(QEL_F(FIntersectionCadNumbers), "intersection_cad_numbers"))
QEL_TALMIR_FIELDS(TIntersectionPoints, Read(QEL_F(FLevelContour), "level_contour"),
                  Read(QEL_F(FIntersectionPoint), "intersection_point"))
QEL_TALMIR_FIELDS(TAdditionalContourLocationOut, Read(QEL_F(FLimitDimensions), "limit_dimensions"),
                  Read(QEL_F(FSkId), "sk_id"), Read(QEL_F(FIntersectionPoints), "intersection_points"))

QEL_TALMIR_FIELDS(TConstructionRecordAboutProperty, Read(QEL_F(FRecordInfo), "record_info"),
                  Read(QEL_F(FObjectCommonData), "object"), Read(QEL_F(FCadLinks), "cad_links"),
                  Read(QEL_F(FParams), "params"), Read(QEL_F(FAddressLocation), "address_location"),
                  Read(QEL_F(FCadWorks), "cad_works"), Read(QEL_F(FCost), "cost"),
                  Read(QEL_F(FCulturalHeritage), "cultural_heritage"),
                  Read(QEL_F(FObjectParts), "object_parts"), AboutPropertyTailFields<Self>())
QEL_TALMIR_FIELDS(TBuildRecordAboutProperty, Read(QEL_F(FRecordInfo), "record_info"),
                  Read(QEL_F(FObject), "object"), Read(QEL_F(FCadLinks), "cad_links"),
                  Read(QEL_F(FParams), "params"), Read(QEL_F(FAddressLocation), "address_location"),
                  Read(QEL_F(FCadWorks), "cad_works"), Read(QEL_F(FCost), "cost"),
                  Read(QEL_F(FObjectParts), "object_parts"),
                  Read(QEL_F(FCulturalHeritage), "cultural_heritage"), AboutPropertyTailFields<Self>())
QEL_TALMIR_FIELDS(TConstructionRecordBaseParams, Read(QEL_F(FRecordInfo), "record_info"),
                  Read(QEL_F(FObject), "object"), Read(QEL_F(FCadLinks), "cad_links"),
                  Read(QEL_F(FParams), "params"), Read(QEL_F(FAddressLocation), "address_location"),
                  Read(QEL_F(FCost), "cost"), Read(QEL_F(FObjectParts), "object_parts"),
                  Read(QEL_F(FContours), "contours"), Read(QEL_F(FSpecialNotes), "special_notes"))

QEL_TALMIR_FIELDS(TArea, Read(QEL_F(FArea), "area"))
QEL_TALMIR_FIELDS(TParamsRoomWithoutSpecialType, Read(QEL_F(FArea), "area"),
                  Read(QEL_F(FPermittedUses), "permitted_uses"), Read(QEL_F(FPurpose), "purpose"),
                  Read(QEL_F(FType), "type"), Read(QEL_F(FCommonProperty), "common_property"),
                  Read(QEL_F(FService), "service"))
QEL_TALMIR_FIELDS(TRoomRecord, Read(QEL_F(FObject), "object"), Read(QEL_F(FParams), "params"),
                  Read(QEL_F(FLocationInBuild), "location_in_build"))
QEL_TALMIR_FIELDS(TCarParkingSpaceRecord, Read(QEL_F(FObject), "object"), Read(QEL_F(FParams), "params"),
                  Read(QEL_F(FLocationInBuild), "location_in_build"))

} // namespace EVBaseFile
