/*
 * Reads a rated object's floor counts above and under ground from attributes.
 */
#include "formats/elements/Floors.h"

namespace Lfr {

QEL_TALMIR_FIELDS(TFloors, Attribute(QEL_F(FFloors), "Floors"),
                  Attribute(QEL_F(FUndergroundFloors), "UndergroundFloors"))

} // namespace Lfr
