/*
 * Binds the name and type code of a settlement level, for the attribute form and the six
 * unified-register element forms.
 */
#include "formats/elements/TypedName.h"

// Each unified-register class reads child elements suffixed by its level, e.g. TEKptCity01 fills
// FName from "name_city" and FTypeCode from "type_city".
QEL_TALMIR_FIELDS(TTypedName, Attribute(QEL_F(FName), "Name"), Attribute(QEL_F(FTypeCode), "Type"))

QEL_TALMIR_FIELDS(TEKptDistrict01, Read(QEL_F(FName), "name_district"), Read(QEL_F(FTypeCode), "type_district"))
QEL_TALMIR_FIELDS(TEKptCity01, Read(QEL_F(FName), "name_city"), Read(QEL_F(FTypeCode), "type_city"))
QEL_TALMIR_FIELDS(TEKptUrbanDistrict01, Read(QEL_F(FName), "name_urban_district"),
                  Read(QEL_F(FTypeCode), "type_urban_district"))
QEL_TALMIR_FIELDS(TEKptSovietVillage01, Read(QEL_F(FName), "name_soviet_village"),
                  Read(QEL_F(FTypeCode), "type_soviet_village"))
QEL_TALMIR_FIELDS(TEKptLocality01, Read(QEL_F(FName), "name_locality"), Read(QEL_F(FTypeCode), "type_locality"))
QEL_TALMIR_FIELDS(TEKptStreet01, Read(QEL_F(FName), "name_street"), Read(QEL_F(FTypeCode), "type_street"))
