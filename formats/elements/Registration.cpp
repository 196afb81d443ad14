/*
 * Binds the registration number and date to their XML names.
 */
#include "formats/elements/Registration.h"

QEL_TALMIR_FIELDS(TRegistration01, Read(QEL_F(FRegNumber), "RegNumber"), Read(QEL_F(FRegDate), "RegDate"))
