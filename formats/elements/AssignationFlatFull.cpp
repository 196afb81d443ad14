/*
 * Maps the child texts of a rated flat's purpose element onto the TAssignationFlatFull fields,
 * each read from the element of the same name.
 */
#include "formats/elements/AssignationFlatFull.h"

namespace Lfr {

QEL_TALMIR_FIELDS(TAssignationFlatFull, Read(QEL_F(FAssignationCode), "AssignationCode"),
                  Read(QEL_F(FAssignationType), "AssignationType"),
                  Read(QEL_F(FSpecialType), "SpecialType"),
                  Read(QEL_F(FTotalAssets), "TotalAssets"),
                  Read(QEL_F(FAuxiliaryFlat), "AuxiliaryFlat"))

} // namespace Lfr
