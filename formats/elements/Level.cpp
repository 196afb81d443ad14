/*
 * Reads a flat's floor: the plan position from a child, and the number and floor type from
 * attributes.
 */
#include "formats/elements/Level.h"

namespace Lfr {

QEL_TALMIR_FIELDS(TLevel, Read(QEL_F(FPosition), "Position"),
                  Attribute(QEL_F(FNumber), "Number"),
                  Attribute(QEL_F(FLevelType), "LevelType"))

} // namespace Lfr
