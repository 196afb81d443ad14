/*
 * A permitted use takes the whole text of its own element into FObjectPermittedUse.
 */
#include "formats/elements/ObjectPermittedUses.h"

namespace Lfr {

QEL_TALMIR_FIELDS(TObjectPermittedUse, Read(QEL_F(FObjectPermittedUse), kThisNode))

} // namespace Lfr
