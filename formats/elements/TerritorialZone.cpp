/*
 * Binds territorial zone number and name to their XML names.
 */
#include "formats/elements/TerritorialZone.h"

QEL_TALMIR_FIELDS(TTerritorialZone, Read(QEL_F(FAccountNumber), "AccountNumber"), Read(QEL_F(FNameZone), "NameZone"))
