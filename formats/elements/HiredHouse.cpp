/*
 * Reads a hired-house use: its kind, municipal and owner arrangements and its document, each from
 * a child element.
 */
#include "formats/elements/HiredHouse.h"

QEL_TALMIR_FIELDS(THiredHouse, Read(QEL_F(FUseHiredHouse), "UseHiredHouse"),
                  Read(QEL_F(FMunicipalHouse), "MunicipalHouse"),
                  Read(QEL_F(FOwnerHouse), "OwnerHouse"),
                  Read(QEL_F(FDocHiredHouse), "DocHiredHouse"))
