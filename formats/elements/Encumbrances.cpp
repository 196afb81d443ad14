/*
 * Binds an encumbrance, and its duration, to their child elements.
 */
#include "formats/elements/Encumbrances.h"

// FTypeCode is read from "Type". Duration, Registration and Document fill sub-objects, and the
// registration is of the TRegistration01 class. The persons in whose favour go into a TOwners
// list.
QEL_TALMIR_FIELDS(TDuration, Read(QEL_F(FStarted), "Started"), Read(QEL_F(FStopped), "Stopped"),
                  Read(QEL_F(FTerm), "Term"))

QEL_TALMIR_FIELDS(TEncumbrance, Read(QEL_F(FName), "Name"), Read(QEL_F(FTypeCode), "Type"),
                  Read(QEL_F(FAccountNumber), "AccountNumber"),
                  Read(QEL_F(FCadastralNumberRestriction), "CadastralNumberRestriction"),
                  Read(QEL_F(FOwnersRestrictionInFavorem), "OwnersRestrictionInFavorem", "OwnerRestrictionInFavorem"),
                  Read(QEL_F(FDuration), "Duration"), Read(QEL_F(FRegistration), "Registration"),
                  Read(QEL_F(FDocument), "Document"))
