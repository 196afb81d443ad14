/*
 * Maps three same-named child texts onto the cultural heritage assignment fields.
 */
#include "formats/elements/AssignmentEGROKN.h"

namespace Lfr {

QEL_TALMIR_FIELDS(TAssignmentEGROKN, Read(QEL_F(FRegNum), "RegNum"),
                  Read(QEL_F(FObjCultural), "ObjCultural"),
                  Read(QEL_F(FNameCultural), "NameCultural"))

} // namespace Lfr
