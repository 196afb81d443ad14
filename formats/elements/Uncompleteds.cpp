/*
 * Binds the fields of a rated object under construction.
 */
#include "formats/elements/Uncompleteds.h"

namespace Lfr {

// The base object's fields are read first, then the parent numbers, purpose, key parameters and
// readiness.
QEL_TALMIR_FIELDS(TUncompleted, Inherited<TLfrObject>(),
                  Read(QEL_F(FParentCadastralNumbers), "ParentCadastralNumbers"),
                  Read(QEL_F(FAssignationName), "AssignationName"), Read(QEL_F(FKeyParameters), "KeyParameters"),
                  Read(QEL_F(FDegreeReadiness), "DegreeReadiness"))

} // namespace Lfr
