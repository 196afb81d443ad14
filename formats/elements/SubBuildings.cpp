/*
 * Binds the fields of one rated building or flat part.
 */
#include "formats/elements/SubBuildings.h"

namespace Lfr {

// Area and encumbrances come from child elements, the record number and date from attributes.
QEL_TALMIR_FIELDS(TSubBuildingFlat, Read(QEL_F(FArea), "Area"),
                  Read(QEL_F(FEncumbrances), "Encumbrances"),
                  Attribute(QEL_F(FNumberRecord), "NumberRecord"),
                  Attribute(QEL_F(FDateCreated), "DateCreated"))

} // namespace Lfr
