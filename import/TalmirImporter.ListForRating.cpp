/*
 * Imports a list of objects for rating into the realty-object layer or the extract land-plot
 * layer, using one list chosen from the file. For each object, its own contours are copied into a
 * local list, and LookUpMifMidGeometry gets the chance to add contours from data in the list's
 * folder, under the number LfrGeometryKey gives. The result is then written: realty objects by
 * ImportLfrRealtyObject, plots by ImportExtractParcel without parts. A batch is committed after
 * each object, and all changes after the list.
 */
#include "import/TalmirImporter.ListForRating.h"

#include <type_traits>

#include "formats/documents/ListForRatingFile.h"
#include "import/MifMidToEntityImporter.h"
#include "import/TParvekSettings.h"
#include "import/TalmirImporter.LandPlots.h"
#include "import/TalmirImporter.MapObjects.h"
#include "import/TalmirImporter.Plans.h"
#include "import/TalmirImporter.SemValues.h"
#include "import/TalmirImporter.Structure.h"
#include "import/TalmirImporter.h"

using namespace Lfr;

namespace {

constexpr std::string_view kKeyCadastralNumber = "CadastralNumber";

// Everything before the last slash or backslash, so "in/lists/f.xml" gives "in/lists"; a bare file
// name gives an empty folder.
std::string FileFolder(const std::string& aFileName) {
  const size_t slash = aFileName.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : aFileName.substr(0, slash);
}

template <class TList>
void ImportRealtyList(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TList& aList,
                      const std::string& aFolder) {
  // A realty list is written only when realty import is on; the layer is prepared once for the
  // whole list.
  if (!anImporter.ImportSettings().FImportRealtyObjects) return;
  TImportLayer layer = PrepareImportLayer(anImporter, aMap, ilkRealtyObjects);
  for (int32_t i = 0; i < aList.Count(); ++i) {
    const TLfrObject& object = *aList.Items(i);
    // A local copy that the lookup below can add to, while the file's own contour list stays as
    // read.
    TEntitySpatialList contours;
    CopyContours(object.FEntitySpatials, contours);
    // A construction looks into the archive only when no pair of its number lies beside the list.
    LookUpMifMidGeometry(anImporter, LfrGeometryKey(object), contours, aFolder,
                         std::is_same_v<TList, TConstructionList>);
    ImportLfrRealtyObject(anImporter, layer, object, contours);
    anImporter.CommitBatch(i);
    anImporter.CheckStopped();
  }
  anImporter.CommitChanges();
}

void ImportParcelList(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TParcelList& aList,
                      const std::string& aFolder) {
  if (!anImporter.ImportSettings().FImportParсels) return;
  TImportLayer layer = PrepareImportLayer(anImporter, aMap, ilkExtractParcels);
  for (int32_t i = 0; i < aList.Count(); ++i) {
    const TParcel& parcel = *aList.Items(i);
    TEntitySpatialList contours;
    CopyContours(parcel.FEntitySpatials, contours);
    // Plots look their geometry up under their own cadastral number.
    LookUpMifMidGeometry(anImporter, parcel.FCadastralNumber, contours, aFolder);
    // aWithParts is false here, so parts are written only for a plot left with no contour and no
    // member plot after the lookup.
    ImportExtractParcel(anImporter, layer, parcel, contours, false);
    anImporter.CommitBatch(i);
    anImporter.CheckStopped();
  }
  anImporter.CommitChanges();
}

} // namespace

std::string LfrGeometryKey(const TLfrObject& anObject) {
  if (const auto* flat = dynamic_cast<const TFlat*>(&anObject)) {
    // A flat uses its parent's number first, then its own OKS number field, then its cadastral
    // number; every other object uses its cadastral number.
    if (const TParentOKS* parent = flat->FParentOKS.Get(); parent && !parent->FCadastralNumberOKS.empty())
      return parent->FCadastralNumberOKS;
    if (!flat->FCadastralNumberOKS.empty()) return flat->FCadastralNumberOKS;
  }
  return anObject.FCadastralNumber;
}

void ImportListForRating(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                         const TListForRatingFile& aFile) {
  const std::string folder = FileFolder(aFile.FFilename);
  // One list is imported: the first that is not empty.
  const TRefObjectList* lists[] = {&aFile.FBuildings, &aFile.FConstructions, &aFile.FUncompleteds,
                                   &aFile.FFlats, &aFile.FParcels};
  // chosen stops at the first list that is not empty, so a file with no buildings but some
  // constructions gives 1. If all five lists are empty it ends at 5, and the default case imports
  // nothing. The case numbers follow the order of lists, so the two must change together.
  size_t chosen = 0;
  while (chosen < std::size(lists) && lists[chosen]->Count() == 0)
    ++chosen;
  switch (chosen) {
  case 0:
    ImportRealtyList(anImporter, aMap, aFile.FBuildings, folder);
    break;
  case 1:
    ImportRealtyList(anImporter, aMap, aFile.FConstructions, folder);
    break;
  case 2:
    ImportRealtyList(anImporter, aMap, aFile.FUncompleteds, folder);
    break;
  case 3:
    ImportRealtyList(anImporter, aMap, aFile.FFlats, folder);
    break;
  case 4:
    ImportParcelList(anImporter, aMap, aFile.FParcels, folder);
    break;
  default:
    break;
  }
}

void ImportLfrRealtyObject(TTalmirImporter& anImporter, const TImportLayer& aLayer,
                           const TLfrObject& anObject, const TEntitySpatialList& aContours) {
  // The object is keyed by its own number, even when its geometry was looked up under a parent's
  // number.
  const std::string& number = anObject.FCadastralNumber;
  const bool hasGeometry = AnyContourHasParts(aContours);
  // The object is listed and skipped only when no contour has a part and objects without geometry
  // are ignored.
  if (!hasGeometry && anImporter.ImportSettings().FIgnoreObjectsWithoutGeometry) {
    anImporter.AddObjectWithoutGeometry(number);
    return;
  }
  TTalmirImporter::TWholeObject whole(anImporter);
  TRef<IKorvanMapObject> object =
      PrepareMapObject(anImporter, *aLayer.Layer, aLayer.TableCaption, number, kKeyCadastralNumber);
  if (!object) return;
  // An object kept without geometry gets one shape with a vertex at the origin, so it exists with
  // its values.
  if (!hasGeometry) {
    AddOriginVertex(*object->Shapes()->Add(-1, aLayer.StyleIds[0])->Contour());
  } else {
    // One shape for each contour with parts, all in style 0; contours without parts are skipped.
    // Unlike land plots, no caption shape is added.
    for (int32_t c = 0; c < aContours.Count(); ++c) {
      const TEntitySpatial& contour = *aContours.Items(c);
      if (contour.Count() > 0)
        WriteGeometry(anImporter, number, contour, *object->Shapes()->Add(-1, aLayer.StyleIds[0])->Contour());
    }
  }
  AsCritical([&] { WriteLfrRealtyObjectValues(anImporter, *object, anObject); });
}

void WriteLfrRealtyObjectValues(TTalmirImporter& anImporter, IKorvanMapObject& anObject,
                                const TLfrObject& anItem) {
  // All values go to record 0 of the realty objects table.
  const std::string_view table = kTableRealtyObjects;
  const auto set = [&](const std::string& aValue, const char* aField) {
    SetSemValue(anImporter, anObject, table, 0, aValue, aField);
  };
  set(anItem.FCadastralNumber, "CadastralNumber");
  set(anItem.FCadastralBlock, "CadastralNumberBlock");
  // Objects under construction get no name; in each chain the first matching cast decides.
  if (const auto* building = dynamic_cast<const TBuilding*>(&anItem)) {
    set(building->FName, "Name");
  } else if (const auto* construction = dynamic_cast<const TConstruction*>(&anItem)) {
    set(construction->FName, "Name");
  } else if (const auto* flat = dynamic_cast<const TFlat*>(&anItem)) {
    set(flat->FName, "Name");
  }
  set(anItem.FDateCreated, "DateCreated");
  set(anItem.FFoundationDate, "FoundationDate");
  set(anItem.FObjectType, "ObjectType");
  if (const TCadastralCostExt* cost = anItem.FCadastralCost.Get())
    WriteLfrCadastralCost(anImporter, anObject, table, *cost);
  // Area is written only for buildings and flats. A building's assignation goes to Assignation,
  // while that of a construction or an object under construction goes to AssignationC.
  if (const auto* building = dynamic_cast<const TBuilding*>(&anItem)) {
    WriteArea055(anImporter, anObject, table, building->FArea);
    set(building->FAssignationBuilding, "Assignation");
  } else if (const auto* construction = dynamic_cast<const TConstruction*>(&anItem)) {
    set(construction->FAssignationName, "AssignationC");
  } else if (const auto* uncompleted = dynamic_cast<const TUncompleted*>(&anItem)) {
    set(uncompleted->FAssignationName, "AssignationC");
  } else if (const auto* flat = dynamic_cast<const TFlat*>(&anItem)) {
    WriteArea055(anImporter, anObject, table, flat->FArea);
    // A flat can fill both fields: Assignation from its parent's value, and AssignationC from its
    // own code.
    if (const TParentOKS* parent = flat->FParentOKS.Get()) set(parent->FAssignationBuilding, "Assignation");
    if (const TAssignationFlatFull* assignation = flat->FAssignation.Get())
      set(assignation->FAssignationCode, "AssignationC");
  }
  // The address is written only when the object has a location.
  if (const TAddressLfr05* address = anItem.FLocation.Get())
    WriteAddress(anImporter, anObject, table, *address);
}
