/*
 * Maps the owner's child text "Name" onto FName in TNameOwner's field table.
 */
#include "formats/elements/NameOwner.h"

QEL_TALMIR_FIELDS(TNameOwner, Read(QEL_F(FName), "Name"))
