/*
 * Binds each area class's fields to the child names it reads; the unified-register class fixes the
 * unit code at "055".
 */
#include "formats/Area.h"

QEL_TALMIR_FIELDS(TAreaOut, Read(QEL_F(FAreaType), "Type"), Read(QEL_F(FValue), "Area"), Read(QEL_F(FUnitCode), "Unit"),
                  Read(QEL_F(FInaccuracy), "Inaccuracy"))

QEL_TALMIR_FIELDS(TAreaOut01, Read(QEL_F(FValue), "value"), Constant(QEL_F(FUnitCode), "055"),
                  Read(QEL_F(FInaccuracy), "inaccuracy"))
