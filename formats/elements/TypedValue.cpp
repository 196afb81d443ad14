/*
 * Binds a typed address value for the attribute form and four unified-register forms.
 */
#include "formats/elements/TypedValue.h"

// In the unified-register forms FValue comes from the "name_" element, e.g. TEKptApartment01 reads
// it from "name_apartment".
QEL_TALMIR_FIELDS(TTypedValue, Attribute(QEL_F(FTypeCode), "Type"), Attribute(QEL_F(FValue), "Value"))

QEL_TALMIR_FIELDS(TEKptLevel101, Read(QEL_F(FTypeCode), "type_level1"), Read(QEL_F(FValue), "name_level1"))
QEL_TALMIR_FIELDS(TEKptLevel201, Read(QEL_F(FTypeCode), "type_level2"), Read(QEL_F(FValue), "name_level2"))
QEL_TALMIR_FIELDS(TEKptLevel301, Read(QEL_F(FTypeCode), "type_level3"), Read(QEL_F(FValue), "name_level3"))
QEL_TALMIR_FIELDS(TEKptApartment01, Read(QEL_F(FTypeCode), "type_apartment"), Read(QEL_F(FValue), "name_apartment"))
