#include "formats/elements/Position.h"

namespace Lfr {

// Both the plan number and the description come from attributes of the position element, not from
// children.
QEL_TALMIR_FIELDS(TPosition, Attribute(QEL_F(FNumberOnPlan), "NumberOnPlan"),
                  Attribute(QEL_F(FDescription), "Description"))

} // namespace Lfr
