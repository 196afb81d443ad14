/*
 * Binds a building's structural elements to their material.
 */
#include "formats/elements/ElementsConstruct.h"

namespace Lfr {

// Only the material is read from this element.
QEL_TALMIR_FIELDS(TElementsConstruct, Read(QEL_F(FMaterial), "Material"))

} // namespace Lfr
