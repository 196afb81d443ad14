/*
 * Reads the wall material code of a rated building from an attribute.
 */
#include "formats/elements/Material.h"

namespace Lfr {

QEL_TALMIR_FIELDS(TMaterial, Attribute(QEL_F(FWall), "Wall"))

} // namespace Lfr
