/*
 * Binds the common rated-object fields: number, dates, previous posting and type come from
 * attributes, while block, previous numbers, location, cost and facility come from children.
 */
#include "formats/elements/LfrObjects.h"

namespace Lfr {

// No entry reads FEntitySpatials, so its contours stay empty for the MIF/MID import to fill.
QEL_TALMIR_FIELDS(TLfrObject, Attribute(QEL_F(FCadastralNumber), "CadastralNumber"),
                  Attribute(QEL_F(FDateCreated), "DateCreated"), Attribute(QEL_F(FFoundationDate), "FoundationDate"),
                  Read(QEL_F(FCadastralBlock), "CadastralBlock"),
                  Read(QEL_F(FPrevCadastralNumbers), "PrevCadastralNumbers"),
                  Attribute(QEL_F(FPreviouslyPosted), "PreviouslyPosted"), Attribute(QEL_F(FObjectType), "ObjectType"),
                  Read(QEL_F(FLocation), "Location"), Read(QEL_F(FCadastralCost), "CadastralCost"),
                  Read(QEL_F(FFacilityCadastralNumber), "FacilityCadastralNumber"))

} // namespace Lfr
