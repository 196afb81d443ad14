/*
 * Reads a rated object's cultural-heritage register number, object kind and name from child
 * elements.
 */
#include "formats/elements/InclusionEGROKN.h"

namespace Lfr {

QEL_TALMIR_FIELDS(TInclusionEGROKN, Read(QEL_F(FRegNum), "RegNum"),
                  Read(QEL_F(FObjCultural), "ObjCultural"),
                  Read(QEL_F(FNameCultural), "NameCultural"))

} // namespace Lfr
