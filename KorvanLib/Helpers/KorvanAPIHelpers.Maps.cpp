/*
 * Finds and writes the host's styles, layers, vector maps, raster maps and raster links, using the
 * database from Db() and the sibling helpers reached through FHelper. Lookups check that an object
 * exists before fetching it, so an unknown id gives nil. Each Create method gets the owner's
 * collection from the record's owner id. It adds the object under the record's id when there is
 * one, then runs the matching Update, which sets the name, writes the record with WriteSysData and
 * saves. The AddOrUpdate methods choose between these paths by whether the record's id already
 * resolves. TRastersHelper caches the database's raster-link interface the first time it is used.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.Maps.h"

#include <algorithm>

#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjectHelpers.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjects.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "platform/rtl/TextCase.h"

namespace {

// The vector map of an existing map id; nil for a raster map.
TRef<IKorvanVectorMap> VectorMapOf(IKorvanDb& aDb, const std::string& anId) {
  // GetMap is called without an existence check, so both callers test MapExists first. The
  // dynamic_cast gives nil when the map is not a vector map.
  return TRef<IKorvanVectorMap>(dynamic_cast<IKorvanVectorMap*>(aDb.GetMap(anId).Get()));
}

// Depth-first below anObject: an object of the kind answers by its exact name and is not descended into.
std::string FindIDByName(IKorvanSysObjectInfo* anObject, int32_t aKind, std::string_view aName) {
  // A null start, as when the owner id names nothing, gives empty text.
  if (!anObject) return std::string();
  // The kind is tested before anything else, so an object of the searched kind answers for itself
  // and nothing below it is searched. The name comparison is exact and case-sensitive, unlike the
  // SameText lookups elsewhere.
  if (anObject->TypeCode() == aKind) return anObject->Name() == aName ? anObject->Id() : std::string();
  TRef<IKorvanSysObjects> children = anObject->Children(aKind, kcmDescend);
  // A null children collection counts as zero children.
  for (int32_t i = 0, count = children ? children->Count() : 0; i < count; ++i) {
    std::string found = FindIDByName(children->Item(i).Get(), aKind, aName);
    // The first non-empty answer wins. When names are duplicated, the earliest match in child
    // order is returned.
    if (!found.empty()) return found;
  }
  return std::string();
}

} // namespace

// ---- TStylesHelper ----

bool TStylesHelper::IsExist(std::string_view anID) {
  // An empty id returns false without asking the database.
  return !anID.empty() && Db().StyleExists(std::string(anID));
}

TRef<IKorvanStyle> TStylesHelper::FindStyleById(std::string_view anID) {
  // The existence check keeps GetStyle from being called with an unknown id.
  if (!IsExist(anID)) return nullptr;
  return Db().GetStyle(std::string(anID));
}

TRef<IKorvanStyle> TStylesHelper::GetStyle(const TKorvanID& anID) {
  // The ID is tried first. When it is empty or names no style, the lookup falls back to the GUID,
  // searched among style-kind sys objects only.
  if (!anID.ID.IsEmpty())
    if (TRef<IKorvanStyle> style = FindStyleById(anID.ID.ToString())) return style;
  // The GUID's sys object is checked again through FindStyleById, so a sys object with no live
  // style still gives nil.
  if (TRef<IKorvanSysObjectInfo> object = FHelper->SysObjects().GetSysObjectByGuid(anID.Guid, ksoStyle))
    return FindStyleById(object->Id());
  return nullptr;
}

TRef<IKorvanStyles> TStylesHelper::GetStylesByOwner(std::string_view anOwnerId) {
  const std::string id(anOwnerId);
  if (!id.empty()) {
    // A map id that is a raster map falls through to the layer check and then to the exception.
    if (Db().MapExists(id))
      if (TRef<IKorvanVectorMap> map = VectorMapOf(Db(), id)) return map->Styles();
    if (Db().LayerExists(id)) return Db().GetLayer(id)->Styles();
  }
  // Reached for an empty id, a raster map, or an id that is neither a map nor a layer.
  throw Exception(Format("Не найден владелец IKorvanStyles для объекта %s", {id}));
}

std::string TStylesHelper::CreateStyle(TStyleData& aStyleData) {
  // The owner is resolved before anything is added, so an unknown owner throws and adds no style.
  TRef<IKorvanStyles> styles = GetStylesByOwner(aStyleData.OwnerID().ToString());
  // With an empty record id the collection picks the id. The returned id is whichever one the
  // collection used.
  TRef<IKorvanStyle> style =
      aStyleData.ID().IsEmpty() ? styles->Add() : styles->AddWithId(aStyleData.ID().ToString());
  UpdateStyle(*style, aStyleData);
  return style->Id();
}

TRef<TStyleData> TStylesHelper::GetStyleData(const TKorvanID& anID) {
  TRef<IKorvanStyle> style = GetStyle(anID);
  if (!style) return nullptr;
  // ReadSysData gives a generic record. The cast gives nil when that record is not a style record.
  TRef<TObjectData> data = ReadSysData(*style);
  return TRef<TStyleData>(dynamic_cast<TStyleData*>(data.Get()));
}

// Name, record, then Save, which persists both together.
void TStylesHelper::UpdateStyle(IKorvanStyle& aStyle, TStyleData& aStyleData) {
  aStyle.SetName(aStyleData.Name());
  WriteSysData(aStyle, aStyleData);
  aStyle.Save();
}

std::string TStylesHelper::AddOrUpdateStyle(TStyleData& aStyleData) {
  // Without an id, FindStyleById would always give nil, and every call would add a new style under
  // a collection-chosen id.
  QEL_ASSERT(!aStyleData.ID().IsEmpty(), "Не задан ID для стиля");
  if (TRef<IKorvanStyle> style = FindStyleById(aStyleData.ID().ToString())) {
    UpdateStyle(*style, aStyleData);
    return style->Id();
  }
  return CreateStyle(aStyleData);
}

void TStylesHelper::DeleteStyle(std::string_view anID) {
  // An unknown or empty id does nothing.
  if (TRef<IKorvanStyle> style = FindStyleById(anID)) style->Delete();
}

bool TStylesHelper::IsEmptyStyle(std::string_view anID) {
  // Eof on the first read of the by-style query means no map object uses the style.
  return Db().MapObjects()->QueryByStyle(std::string(anID), 0)->Eof();
}

void TStylesHelper::GetStyleNames(std::string_view anOwnerID, std::vector<std::string>& aList) {
  // An unknown owner leaves aList as it was.
  if (TRef<IKorvanSysObjectInfo> owner = FHelper->SysObjects().GetSysObjectByID(anOwnerID))
    FHelper->SysObjects().GetNamesRecursive(owner.Get(), ksoStyle, aList);
}

std::string TStylesHelper::GetStyleIDByName(std::string_view anOwnerID, std::string_view aName) {
  // An unknown owner gives a null start, and FindIDByName then answers empty text.
  return FindIDByName(FHelper->SysObjects().GetSysObjectByID(anOwnerID).Get(), ksoStyle, aName);
}

TKorvanID TStylesHelper::GetStyleCID(std::string_view aStyleID) {
  // The style is fetched without an existence check. Its id is then passed to the sys-object
  // helper to get the composite id.
  return FHelper->SysObjects().GetSysObjectCID(Db().GetStyle(std::string(aStyleID))->Id());
}

TKorvanID TStylesHelper::GetStyleOwnerCID(std::string_view aStyleID) {
  TRef<IKorvanSysObjectInfo> style = FHelper->SysObjects().GetSysObjectByID(aStyleID);
  // An unknown style id gives a default TKorvanID.
  return style ? FHelper->SysObjects().GetSysObjectCID(style->Owner().Get()) : TKorvanID();
}

TKorvanIDDynArray TStylesHelper::GetStylesCIDs(std::string_view anOwnerID) {
  return FHelper->SysObjects().GetSysObjectCIDs(anOwnerID, ksoStyle);
}

TRef<IKorvanStyle> TStylesHelper::CreateCopyStyle(IKorvanLayer& aTargetLayer, IKorvanStyle& aSourceStyle) {
  TRef<TObjectData> read = ReadSysData(aSourceStyle);
  TRef<TStyleData> data(dynamic_cast<TStyleData*>(read.Get()));
  // A record that does not read back as a style record throws rather than producing a copy.
  if (!data) throw EKorvanException(Format("Не прочитаны данные стиля %s", {aSourceStyle.Id()}));
  // The record is rewritten for the target layer before it is added.
  MakeCopyRecord(*data, aTargetLayer.Id());
  const std::string id =
      TKorvanSysObjectsHelper::AddStyle(aTargetLayer, *data, FHelper->CreateIDConvertor().Get());
  return Db().GetStyle(id);
}

// ---- TLayersHelper ----

bool TLayersHelper::IsExist(std::string_view anID) {
  return !anID.empty() && Db().LayerExists(std::string(anID));
}

TRef<IKorvanLayers> TLayersHelper::GetLayersByOwner(std::string_view anOwnerId) {
  const std::string id(anOwnerId);
  // Only vector maps own layers here. Layer ids, raster maps and empty text all throw.
  if (!id.empty() && Db().MapExists(id))
    if (TRef<IKorvanVectorMap> map = VectorMapOf(Db(), id)) return map->Layers();
  throw Exception(Format("Не найден владелец IKorvanLayers для объекта %s", {id}));
}

std::string TLayersHelper::CreateLayer(TLayerData& aLayerData) {
  TRef<IKorvanLayers> layers = GetLayersByOwner(aLayerData.OwnerID().ToString());
  TRef<IKorvanLayer> layer =
      aLayerData.ID().IsEmpty() ? layers->Add() : layers->AddWithId(aLayerData.ID().ToString());
  UpdateLayer(*layer, aLayerData);
  return layer->Id();
}

void TLayersHelper::UpdateLayer(IKorvanLayer& aLayer, TLayerData& aLayerData) {
  aLayer.SetName(aLayerData.Name());
  // The root sector is never written.
  aLayerData.SetRootSectorId(TBinId());
  WriteSysData(aLayer, aLayerData);
  aLayer.Save();
}

std::string TLayersHelper::UpdateLayer(TLayerData& aLayerData) {
  const std::string id = aLayerData.ID().ToString();
  // An empty or unknown id throws before anything is written.
  if (!IsExist(id))
    throw Exception(Format("Не найден объект для обновления %s: %s", {id, aLayerData.Name()}));
  UpdateLayer(*Db().GetLayer(id), aLayerData);
  // Empty text is returned on success as well.
  return std::string();
}

std::string TLayersHelper::AddOrUpdateLayer(TLayerData& aLayerData) {
  const std::string id = aLayerData.ID().ToString();
  // The sys-object lookup finds objects of any kind. CheckKind rejects an id that belongs to a
  // non-layer instead of going on to create a layer with that id.
  if (TRef<IKorvanSysObjectInfo> object = FHelper->SysObjects().GetSysObjectByID(id)) {
    TSysObjectsHelper::CheckKind(*object, ksoLayer);
    TRef<IKorvanLayer> layer = Db().GetLayer(id);
    UpdateLayer(*layer, aLayerData);
    return layer->Id();
  }
  return CreateLayer(aLayerData);
}

TRef<IKorvanLayer> TLayersHelper::GetLayer(const TKorvanID& anID) {
  // Order of lookup is ID, then GUID, then name. Each candidate is checked again with IsExist
  // before the layer is fetched.
  if (!anID.ID.IsEmpty() && IsExist(anID.ID.ToString())) return Db().GetLayer(anID.ID.ToString());
  if (TRef<IKorvanSysObjectInfo> object = FHelper->SysObjects().GetSysObjectByGuid(anID.Guid, ksoLayer))
    if (IsExist(object->Id())) return Db().GetLayer(object->Id());
  // The name search runs only for a non-empty name.
  if (!anID.Name.empty())
    if (TRef<IKorvanSysObjectInfo> object = FHelper->SysObjects().GetSysObjectByName(anID.Name, ksoLayer))
      if (IsExist(object->Id())) return Db().GetLayer(object->Id());
  return nullptr;
}

void TLayersHelper::GetLayers(std::string_view anOwnerID, std::vector<std::string>& aList) {
  if (TRef<IKorvanSysObjectInfo> owner = FHelper->SysObjects().GetSysObjectByID(anOwnerID))
    FHelper->SysObjects().GetIDsRecursive(owner.Get(), ksoLayer, aList);
}

void TLayersHelper::GetLayerNames(std::string_view anOwnerID, std::vector<std::string>& aList) {
  if (TRef<IKorvanSysObjectInfo> owner = FHelper->SysObjects().GetSysObjectByID(anOwnerID))
    FHelper->SysObjects().GetNamesRecursive(owner.Get(), ksoLayer, aList);
}

std::string TLayersHelper::GetLayerIDByName(std::string_view anOwnerID, std::string_view aName) {
  return FindIDByName(FHelper->SysObjects().GetSysObjectByID(anOwnerID).Get(), ksoLayer, aName);
}

TKorvanID TLayersHelper::GetLayerCID(std::string_view aLayerID) {
  return FHelper->SysObjects().GetSysObjectCID(Db().GetLayer(std::string(aLayerID))->Id());
}

TKorvanIDDynArray TLayersHelper::GetLayerCIDs(std::string_view anOwnerID) {
  return FHelper->SysObjects().GetSysObjectCIDs(anOwnerID, ksoLayer);
}

TKorvanIDDynArray TLayersHelper::LayerIDsToCIDs(const std::vector<std::string>& aList) {
  TKorvanIDDynArray result;
  for (const std::string& id : aList)
    result.push_back(GetLayerCID(id));
  return result;
}

std::vector<std::string> TLayersHelper::CommonLayers(std::string_view anOwner1ID,
                                                     std::string_view anOwner2ID) {
  // Both owners' layer ids are collected. The first owner's list is then filtered down to ids
  // matching, case-insensitively, some id of the second owner, keeping the first list's order. For
  // example, first {A, b, C} and second {B, d} give {b}.
  std::vector<std::string> first, second;
  GetLayers(anOwner1ID, first);
  GetLayers(anOwner2ID, second);
  first.erase(std::remove_if(first.begin(), first.end(),
                             [&](const std::string& anId) {
                               return std::none_of(
                                   second.begin(), second.end(),
                                   [&](const std::string& other) { return SameText(anId, other); });
                             }),
              first.end());
  return first;
}

void TLayersHelper::GetCommonLayers(IKorvanSemTable& aTable, IKorvanSemTable& bTable,
                                    std::vector<std::string>& anIDs) {
  TRef<IKorvanSysObjectInfo> a = aTable.OwnerLayer(), b = bTable.OwnerLayer();
  // A table with no owner layer passes empty text as that owner's id. anIDs is replaced, not
  // appended to.
  anIDs = CommonLayers(a ? a->Id() : std::string(), b ? b->Id() : std::string());
}

TKorvanIDDynArray TLayersHelper::GetCommonLayersForOwners(std::string_view anOwner1ID,
                                                          std::string_view anOwner2ID) {
  TKorvanIDDynArray result;
  for (const std::string& id : CommonLayers(anOwner1ID, anOwner2ID))
    result.push_back(GetLayerCID(id));
  return result;
}

TKorvanIDDynArray TLayersHelper::GetCommonLayersForOwners(const TKorvanID& anOwner1ID,
                                                          const TKorvanID& anOwner2ID) {
  // ksoAnyKind lets either owner be any kind of object. If either owner is missing, the result is
  // an empty array.
  TRef<IKorvanSysObjectInfo> a = FHelper->SysObjects().GetSysObjectByCID(anOwner1ID, ksoAnyKind);
  TRef<IKorvanSysObjectInfo> b = FHelper->SysObjects().GetSysObjectByCID(anOwner2ID, ksoAnyKind);
  if (!a || !b) return TKorvanIDDynArray();
  return GetCommonLayersForOwners(a->Id(), b->Id());
}

TKorvanIDDynArray TLayersHelper::GetCommonLayersForStyles(const TKorvanID& aStyle1ID,
                                                          const TKorvanID& aStyle2ID) {
  // Each style is resolved through the styles helper, then its sys-object view supplies its owner
  // id.
  TRef<IKorvanStyle> a = FHelper->Styles().GetStyle(aStyle1ID), b = FHelper->Styles().GetStyle(aStyle2ID);
  if (!a || !b) return TKorvanIDDynArray();
  TRef<IKorvanSysObjectInfo> aView = FHelper->SysObjects().GetSysObjectByID(a->Id());
  TRef<IKorvanSysObjectInfo> bView = FHelper->SysObjects().GetSysObjectByID(b->Id());
  if (!aView || !bView) return TKorvanIDDynArray();
  return GetCommonLayersForOwners(aView->OwnerId(), bView->OwnerId());
}

// ---- TMapsHelper ----

TRef<IKorvanMap> TMapsHelper::FindMap(std::string_view anID) {
  const std::string id(anID);
  // An empty id returns nil without asking the database.
  if (id.empty() || !Db().MapExists(id)) return nullptr;
  return Db().GetMap(id);
}

// ---- TVectorMapsHelper ----

TRef<IKorvanVectorMap> TVectorMapsHelper::GetVectorMap(const TKorvanID& anID) {
  // Only anID.ID is used; the GUID and the name are ignored.
  TRef<IKorvanMap> map = FHelper->Maps().FindMap(anID.ID.ToString());
  return TRef<IKorvanVectorMap>(dynamic_cast<IKorvanVectorMap*>(map.Get()));
}

TKorvanID TVectorMapsHelper::GetVectorMapCID(std::string_view aVectorMapID) {
  // The map is fetched and cast without an existence check.
  TRef<IKorvanVectorMap> map = KorvanCast<IKorvanVectorMap>(Db().GetMap(std::string(aVectorMapID)));
  return FHelper->SysObjects().GetSysObjectCID(map->Id());
}

TRef<IKorvanMaps> TVectorMapsHelper::GetMapsByOwner(std::string_view anOwnerId) {
  const std::string id(anOwnerId);
  if (!id.empty()) {
    if (Db().MapExists(id))
      if (TRef<IKorvanVectorMap> map = VectorMapOf(Db(), id)) return map->MapsByOwner();
    if (Db().AreaExists(id)) return Db().GetArea(id)->Maps();
  }
  throw Exception(Format("Не найден владелец IKorvanMaps для объекта %s", {id}));
}

std::string TVectorMapsHelper::CreateMap(TVectorMapData& aData) {
  TRef<IKorvanMaps> maps = GetMapsByOwner(aData.OwnerID().ToString());
  // An empty id uses Add(); otherwise AddVector runs under the record's id.
  TRef<IKorvanMap> map = aData.ID().IsEmpty() ? maps->Add() : maps->AddVector(aData.ID().ToString());
  UpdateMap(*map, aData);
  return map->Id();
}

void TVectorMapsHelper::UpdateMap(IKorvanMap& aMap, TVectorMapData& aData) {
  aMap.SetName(aData.Name());
  WriteSysData(aMap, aData);
  aMap.Save();
}

void TVectorMapsHelper::UpdateMap(TVectorMapData& aData) {
  TRef<IKorvanVectorMap> map = GetVectorMap(aData.KorvanID());
  // Throws EKorvanException, unlike UpdateLayer, which throws Exception.
  if (!map)
    throw EKorvanException(
        Format("Не найден объект для обновления %s: %s", {aData.ID().ToString(), aData.Name()}));
  UpdateMap(*map, aData);
}

// ---- TRasterMapsHelper ----

bool TRasterMapsHelper::IsExist(std::string_view anID) {
  return !anID.empty() && Db().MapExists(std::string(anID));
}

TRef<IKorvanRasterMap> TRasterMapsHelper::FindRasterMapById(std::string_view anID) {
  if (!IsExist(anID)) return nullptr;
  // The cast gives nil when the id names a vector map.
  return TRef<IKorvanRasterMap>(dynamic_cast<IKorvanRasterMap*>(Db().GetMap(std::string(anID)).Get()));
}

std::string TRasterMapsHelper::CreateRasterMap(TRasterMapData& aData) {
  const std::string owner = aData.OwnerID().ToString();
  // Raster maps are created only under an area, whereas vector maps may also have a map as owner.
  if (owner.empty() || !Db().AreaExists(owner))
    throw Exception(Format("Не найдена территория %s для создания растровой карты.", {owner}));
  TRef<IKorvanMaps> maps = Db().GetArea(owner)->Maps();
  // CreateRaster picks the id when the record has none; AddRaster uses the record's id.
  TRef<IKorvanMap> map = aData.ID().IsEmpty() ? maps->CreateRaster() : maps->AddRaster(aData.ID().ToString());
  UpdateRasterMap(*KorvanCast<IKorvanRasterMap>(map), aData);
  return map->Id();
}

void TRasterMapsHelper::UpdateRasterMap(IKorvanRasterMap& aMap, TRasterMapData& aData) {
  aMap.SetName(aData.Name());
  WriteSysData(aMap, aData);
  aMap.Save();
}

std::string TRasterMapsHelper::AddOrUpdateRasterMap(TRasterMapData& aData) {
  // The result starts as the record's id, which is returned unchanged on update.
  std::string result = aData.ID().ToString();
  if (TRef<IKorvanRasterMap> map = FindRasterMapById(result)) {
    UpdateRasterMap(*map, aData);
    Log().LogInfo("Обновлена растровая карта %s:%s", {aData.ID().ToString(), aData.Name()});
    return result;
  }
  // The result becomes the id the collection used, which differs from the record's when that was
  // empty. The log line still prints the record's id.
  result = CreateRasterMap(aData);
  Log().LogInfo("Создана новая растровая карта %s:%s", {aData.ID().ToString(), aData.Name()});
  return result;
}

// ---- TRastersHelper ----

IKorvanDbRasterLinks& TRastersHelper::RasterLinks() {
  // The database object itself is cast to the link interface and cached. When the cast fails
  // nothing is cached, so the next call tries again and throws again.
  if (!FRasterLinks) {
    FRasterLinks = TRef<IKorvanDbRasterLinks>(dynamic_cast<IKorvanDbRasterLinks*>(&Db()));
    if (!FRasterLinks) throw EKorvanException("Интерфейс IKorvanDbRasterLinks не получен.");
  }
  return *FRasterLinks;
}

bool TRastersHelper::IsExist(TRasterData& aData) {
  // A raster link is keyed by the owner map's id and the cell's X and Y numbers.
  return RasterLinks().Link(aData.OwnerID().ToString(), aData.Num().X, aData.Num().Y) != nullptr;
}

void TRastersHelper::AddOrUpdate(TRasterData& aData) {
  IKorvanDbRasterLinks& links = RasterLinks();
  const std::string map = aData.OwnerID().ToString();
  TRef<IKorvanRasterLink> link = links.Link(map, aData.Num().X, aData.Num().Y);
  // A missing link is added first. All four repers and the file name are then overwritten and
  // saved on every call.
  if (!link) link = links.AddLink(map, aData.Num().X, aData.Num().Y);
  link->SetFileName(aData.FileName());
  link->SetReperLeft(aData.ReperLeft());
  link->SetReperTop(aData.ReperTop());
  link->SetReperRight(aData.ReperRight());
  link->SetReperBottom(aData.ReperBottom());
  link->Save();
}
