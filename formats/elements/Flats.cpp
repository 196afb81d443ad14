/*
 * Reads a rated flat: the common rated-object fields, then its building, name, assignation, area,
 * floor, uses, sub-flats and heritage from child elements.
 */
#include "formats/elements/Flats.h"

namespace Lfr {

// Inherited adds the TLfrObject fields, so "CadastralNumber" and the other common attributes read
// as for any rated object.
QEL_TALMIR_FIELDS(TFlat, Inherited<TLfrObject>(), Read(QEL_F(FCadastralNumberOKS), "CadastralNumberOKS"),
                  Read(QEL_F(FParentOKS), "ParentOKS"), Read(QEL_F(FName), "Name"),
                  Read(QEL_F(FAssignation), "Assignation"), Read(QEL_F(FArea), "Area"),
                  Read(QEL_F(FPositionInObject), "PositionInObject"),
                  Read(QEL_F(FObjectPermittedUses), "ObjectPermittedUses"), Read(QEL_F(FSubFlats), "SubFlats"),
                  Read(QEL_F(FUnitedCadastralNumber), "UnitedCadastralNumber"),
                  Read(QEL_F(FCulturalHeritage), "CulturalHeritage"))

} // namespace Lfr
