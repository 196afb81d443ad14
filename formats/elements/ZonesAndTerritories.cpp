/*
 * Binds each field of a special-conditions zone to its XML name.
 */
#include "formats/elements/ZonesAndTerritories.h"

// FDocument is read with the document-without-file reader; every other field is a plain text read.
QEL_TALMIR_FIELDS(TZoneAndTerritory, Read(QEL_F(FViewBordersRegObj), "ViewBordersRegObj"),
                  Read(QEL_F(FDescription), "Description"),
                  Read(QEL_F(FCodeZoneDoc), "CodeZoneDoc"),
                  Read(QEL_F(FAccountNumber), "AccountNumber"),
                  Read(QEL_F(FContentRestrictions), "ContentRestrictions"),
                  Read(QEL_F(FFullPartly), "FullPartly"),
                  Read(QEL_F(FDocument), "Document"))
