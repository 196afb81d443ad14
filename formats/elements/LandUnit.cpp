/*
 * Binds each schema family's land unit to the child that holds the parent unit's cadastral number;
 * only that element's name differs between families.
 */
#include "formats/elements/LandUnit.h"

// KPT 08 reads "Preceding_Land_Unit" and the unified-register schema reads "cad_number"; the other
// six families read "CadastralNumber".
QEL_TALMIR_FIELDS(TKptLandUnit10, Read(QEL_F(FCadastralNumber), "CadastralNumber"))
QEL_TALMIR_FIELDS(TKptLandUnit09, Read(QEL_F(FCadastralNumber), "CadastralNumber"))
QEL_TALMIR_FIELDS(TKvzuLandUnit07, Read(QEL_F(FCadastralNumber), "CadastralNumber"))
QEL_TALMIR_FIELDS(TKvzuLandUnit06, Read(QEL_F(FCadastralNumber), "CadastralNumber"))
QEL_TALMIR_FIELDS(TKpzuLandUnit06, Read(QEL_F(FCadastralNumber), "CadastralNumber"))
QEL_TALMIR_FIELDS(TSchemaParcelsLandUnit01, Read(QEL_F(FCadastralNumber), "CadastralNumber"))
QEL_TALMIR_FIELDS(TKptLandUnit08, Read(QEL_F(FCadastralNumber), "Preceding_Land_Unit"))
QEL_TALMIR_FIELDS(TEKptLandUnit01, Read(QEL_F(FCadastralNumber), "cad_number"))
