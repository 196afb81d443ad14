/*
 * Binds one encumbrance of a rated object to its text.
 */
#include "formats/elements/EncumbrancesOKS.h"

namespace Lfr {

// kThisNode takes the element's own whole text.
QEL_TALMIR_FIELDS(TEncumbranceOKS, Read(QEL_F(FEncumbranceOKS), kThisNode))

} // namespace Lfr
