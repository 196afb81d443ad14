/*
 * Describes, as field tables, how the three kinds of object in a capital construction extract are
 * read. Each kind's table starts with TRealty's attributes and a shared run of origin lines, then
 * has the kind's own lines, and ends with a shared run of successor lines. Loading the document
 * itself reads only the root's namespace prefixes.
 */
#include "formats/documents/KVOKSFile.h"

#include "formats/core/NameSpaces.h"

namespace KVOKSFile {

// The five common values are taken from attributes of the object's element, while every later line
// in the kind tables reads a child element.
QEL_TALMIR_FIELDS(TRealty, Attribute(QEL_F(FCadastralNumber), "CadastralNumber"),
                  Attribute(QEL_F(FState), "State"), Attribute(QEL_F(FDateExpiry), "DateExpiry"),
                  Attribute(QEL_F(FDateCreated), "DateCreated"),
                  Attribute(QEL_F(FDateRemoved), "DateRemoved"))

namespace {

// The lines every kind reads right after the common attributes.
template <class Self> std::vector<TElementField> Origin() {
  using namespace TalmirFields;
  // Placed at the head of each of the three kind tables below, so any change here reaches all of
  // them; Inherited puts TRealty's attribute fields before the child lines.
  return {Inherited<TRealty>(),
          Read(QEL_F(FCadastralBlocks), "CadastralBlocks"),
          Read(QEL_F(FObjectType), "ObjectType"),
          Read(QEL_F(FParentCadastralNumbers), "ParentCadastralNumbers"),
          Read(QEL_F(FParentParcels), "ParentParcels"),
          Read(QEL_F(FPrevCadastralNumbers), "PrevCadastralNumbers"),
          Read(QEL_F(FOldNumbers), "OldNumbers")};
}

// The lines every kind reads last.
template <class Self> std::vector<TElementField> Successors() {
  using namespace TalmirFields;
  // Placed at the end of each of the three kind tables, after the kind's own lines.
  return {Read(QEL_F(FAllNewObjects), "AllNewObjects"), Read(QEL_F(FOffspringObjects), "OffspringObjects"),
          Read(QEL_F(FRemoveObjects), "RemoveObjects")};
}

} // namespace

// Of the three kinds, only the building reads CulturalHeritage; the object under construction has
// no Name, Floors or Flats but reads DegreeReadiness.
QEL_TALMIR_FIELDS(TBuilding, Origin<Self>(), Read(QEL_F(FName), "Name"),
                  Read(QEL_F(FAssignationBuilding), "AssignationBuilding"),
                  Read(QEL_F(FElementsConstruct), "ElementsConstruct"),
                  Read(QEL_F(FExploitationChar), "ExploitationChar"), Read(QEL_F(FFloors), "Floors"),
                  Read(QEL_F(FArea), "Area"), Read(QEL_F(FAddress), "Address"),
                  Read(QEL_F(FCadastralCost), "CadastralCost"), Read(QEL_F(FEncumbrances), "Encumbrances"),
                  Read(QEL_F(FSubBuildings), "SubBuildings"), Read(QEL_F(FEntitySpatial), "EntitySpatial"),
                  Read(QEL_F(FPlans), "Plans"), Read(QEL_F(FNotes), "Notes"), Read(QEL_F(FFlats), "Flats"),
                  Read(QEL_F(FCulturalHeritage), "CulturalHeritage"), Successors<Self>())

QEL_TALMIR_FIELDS(TConstruction, Origin<Self>(), Read(QEL_F(FName), "Name"),
                  Read(QEL_F(FAssignationName), "AssignationName"),
                  Read(QEL_F(FExploitationChar), "ExploitationChar"), Read(QEL_F(FFloors), "Floors"),
                  Read(QEL_F(FKeyParameters), "KeyParameters"), Read(QEL_F(FAddress), "Address"),
                  Read(QEL_F(FCadastralCost), "CadastralCost"), Read(QEL_F(FEncumbrances), "Encumbrances"),
                  Read(QEL_F(FSubConstructions), "SubConstructions"),
                  Read(QEL_F(FEntitySpatial), "EntitySpatial"), Read(QEL_F(FPlans), "Plans"),
                  Read(QEL_F(FNotes), "Notes"), Read(QEL_F(FFlats), "Flats"), Successors<Self>())

QEL_TALMIR_FIELDS(TUncompleted, Origin<Self>(), Read(QEL_F(FAssignationName), "AssignationName"),
                  Read(QEL_F(FKeyParameters), "KeyParameters"), Read(QEL_F(FAddress), "Address"),
                  Read(QEL_F(FCadastralCost), "CadastralCost"), Read(QEL_F(FEncumbrances), "Encumbrances"),
                  Read(QEL_F(FEntitySpatial), "EntitySpatial"), Read(QEL_F(FPlans), "Plans"),
                  Read(QEL_F(FDegreeReadiness), "DegreeReadiness"), Read(QEL_F(FNotes), "Notes"),
                  Successors<Self>())

void TKVOKSFile::LoadData() {
  // Nothing below the root is read here, so FBuilding, FConstruction and FUncompleted keep
  // whatever they held before.
  ReadRootNamespaces(FXmlSeqParser);
}

} // namespace KVOKSFile
