/*
 * Binds the fields of both cost classes to the names they are read from.
 */
#include "formats/elements/CadastralCost.h"

// "Value" and "Unit" are attributes here, while the unified class reads the child text "value" and
// sets the unit by Constant, so the unit never comes from the file.
QEL_TALMIR_FIELDS(TCadastralCost, Attribute(QEL_F(FValue), "Value"), Attribute(QEL_F(FUnitCode), "Unit"))

QEL_TALMIR_FIELDS(TEKptCadastralCost01, Read(QEL_F(FValue), "value"), Constant(QEL_F(FUnitCode), "383"))
