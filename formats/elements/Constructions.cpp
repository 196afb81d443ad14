/*
 * Binds a rated construction's fields, its own after those inherited from TLfrObject.
 */
#include "formats/elements/Constructions.h"

namespace Lfr {

// Inherited pulls in TLfrObject's field table ahead of these entries. Each child name matches its
// field without the F. The four TCadastralNumbers fields take every child of their element as a
// number.
QEL_TALMIR_FIELDS(TConstruction, Inherited<TLfrObject>(),
                  Read(QEL_F(FParentCadastralNumbers), "ParentCadastralNumbers"), Read(QEL_F(FName), "Name"),
                  Read(QEL_F(FAssignationName), "AssignationName"),
                  Read(QEL_F(FExploitationChar), "ExploitationChar"), Read(QEL_F(FFloors), "Floors"),
                  Read(QEL_F(FObjectPermittedUses), "ObjectPermittedUses"),
                  Read(QEL_F(FSubConstructions), "SubConstructions"),
                  Read(QEL_F(FFlatsCadastralNumbers), "FlatsCadastralNumbers"),
                  Read(QEL_F(FCarParkingSpacesCadastralNumbers), "CarParkingSpacesCadastralNumbers"),
                  Read(QEL_F(FUnitedCadastralNumber), "UnitedCadastralNumber"),
                  Read(QEL_F(FCulturalHeritage), "CulturalHeritage"))

} // namespace Lfr
