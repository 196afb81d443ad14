/*
 * Binds the register record number to its XML name.
 */
#include "formats/elements/RightNumber.h"

QEL_TALMIR_FIELDS(TRightNumber, Read(QEL_F(FRightNumber), "RightNumber"))
