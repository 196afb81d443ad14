/*
 * Binds each field of a registered right to its XML name.
 */
#include "formats/elements/Right.h"

// FRightType is read from "Type" and FDescription from "Desc"; the owners are read under two
// names.
QEL_TALMIR_FIELDS(TRight, Read(QEL_F(FName), "Name"), Read(QEL_F(FRightType), "Type"),
                  Read(QEL_F(FOwners), "Owners", "Owner"), Read(QEL_F(FShare), "Share"),
                  Read(QEL_F(FShareText), "ShareText"), Read(QEL_F(FDescription), "Desc"),
                  Read(QEL_F(FRegistration), "Registration"), Read(QEL_F(FDocuments), "Documents"))
