/*
 * Reads the FamilyName, FirstName and Patronymic children into three plain text fields.
 */
#include "formats/elements/PersonFio.h"

QEL_TALMIR_FIELDS(TPersonFio, Read(QEL_F(FFamilyName), "FamilyName"), Read(QEL_F(FFirstName), "FirstName"),
                  Read(QEL_F(FPatronymic), "Patronymic"))
