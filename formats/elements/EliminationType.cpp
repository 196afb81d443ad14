/*
 * Binds the elimination of violations to its XML.
 */
#include "formats/elements/EliminationType.h"

// The mark and agency are kept as their child texts.
QEL_TALMIR_FIELDS(TEliminationType, Read(QEL_F(FEliminationMark), "EliminationMark"),
                  Read(QEL_F(FEliminationAgency), "EliminationAgency"))
