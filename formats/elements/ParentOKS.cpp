/*
 * Reads the parent building's cadastral number, type and purpose texts, and reads its construction
 * elements, exploitation characteristics and floors as nested sub-objects.
 */
#include "formats/elements/ParentOKS.h"

namespace Lfr {

QEL_TALMIR_FIELDS(TParentOKS, Read(QEL_F(FCadastralNumberOKS), "CadastralNumberOKS"),
                  Read(QEL_F(FObjectType), "ObjectType"),
                  Read(QEL_F(FAssignationBuilding), "AssignationBuilding"),
                  Read(QEL_F(FAssignationName), "AssignationName"),
                  Read(QEL_F(FElementsConstruct), "ElementsConstruct"),
                  Read(QEL_F(FExploitationChar), "ExploitationChar"),
                  Read(QEL_F(FFloors), "Floors"))

} // namespace Lfr
