/*
 * Binds share numerator and denominator in both schema spellings.
 */
#include "formats/elements/Share.h"

// The two field lists differ only in the case of the attribute names.
QEL_TALMIR_FIELDS(TShare, Attribute(QEL_F(FNumerator), "Numerator"), Attribute(QEL_F(FDenominator), "Denominator"))

QEL_TALMIR_FIELDS(TExternalShareV1, Attribute(QEL_F(FNumerator), "numerator"),
                  Attribute(QEL_F(FDenominator), "denominator"))
