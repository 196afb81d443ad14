/*
 * Reads the LandUse and AccountNumber children into the permitted-use record.
 */
#include "formats/elements/PermittedUsesGradReg.h"

QEL_TALMIR_FIELDS(TPermittedUsesGradReg, Read(QEL_F(FLandUse), "LandUse"),
                  Read(QEL_F(FAccountNumber), "AccountNumber"))
