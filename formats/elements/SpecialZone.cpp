/*
 * Binds zone restriction text to its XML name per schema.
 */
#include "formats/elements/SpecialZone.h"

QEL_TALMIR_FIELDS(TSpecialZone, Read(QEL_F(FContentRestrictions), "ContentRestrictions"))
QEL_TALMIR_FIELDS(TEKptSpecialZone01, Read(QEL_F(FContentRestrictions), "value"))
