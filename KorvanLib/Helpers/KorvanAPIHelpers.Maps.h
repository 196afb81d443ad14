#pragma once
// Maps, layers, styles and raster links of the host: finding them by id, GUID, name or owner, and
// writing their metadata records into the host database.

#include <string>
#include <string_view>
#include <vector>

#include "KorvanLib/Helpers/KorvanAPIHelpers.DbHelpers.h"
#include "KorvanLib/Model/KorvanIDs.h"

class TStyleData;
class TLayerData;
class TVectorMapData;
class TRasterMapData;
class TRasterData;

class TStylesHelper : public TObjectsHelper {
public:
  using TObjectsHelper::TObjectsHelper;

  bool IsExist(std::string_view anID);
  // nil when no style has the id.
  TRef<IKorvanStyle> FindStyleById(std::string_view anID);
  // By ID when it exists, else the style of the GUID; nil.
  TRef<IKorvanStyle> GetStyle(const TKorvanID& anID);
  // The record of the style; nil when there is no such style.
  TRef<TStyleData> GetStyleData(const TKorvanID& anID);
  // The styles of a map or of a layer; raises "Не найден владелец IKorvanStyles для объекта %s" otherwise.
  TRef<IKorvanStyles> GetStylesByOwner(std::string_view anOwnerId);
  // A new style in the owner's collection (a map's or a layer's), under the record's id when it has one;
  // its id. Any other owner raises "Не найден владелец IKorvanStyles для объекта %s".
  std::string CreateStyle(TStyleData& aStyleData);
  void UpdateStyle(IKorvanStyle& aStyle, TStyleData& aStyleData);
  // The record must have an id: the style of that id is updated, or made.
  std::string AddOrUpdateStyle(TStyleData& aStyleData);
  void DeleteStyle(std::string_view anID);
  // True when no map object has a shape of the style.
  bool IsEmptyStyle(std::string_view anID);
  void GetStyleNames(std::string_view anOwnerID, std::vector<std::string>& aList);
  // The first style below the owner of exactly that name; empty text when none.
  std::string GetStyleIDByName(std::string_view anOwnerID, std::string_view aName);
  TKorvanID GetStyleCID(std::string_view aStyleID);
  TKorvanID GetStyleOwnerCID(std::string_view aStyleID);
  TKorvanIDDynArray GetStylesCIDs(std::string_view anOwnerID);
  // A copy "Копия_<name>" of the style in the layer, under a new id and GUID.
  TRef<IKorvanStyle> CreateCopyStyle(IKorvanLayer& aTargetLayer, IKorvanStyle& aSourceStyle);
};

class TLayersHelper : public TObjectsHelper {
public:
  using TObjectsHelper::TObjectsHelper;

  bool IsExist(std::string_view anID);
  // The layers of a vector map; raises "Не найден владелец IKorvanLayers для объекта %s" otherwise.
  TRef<IKorvanLayers> GetLayersByOwner(std::string_view anOwnerId);
  // A new layer of the owner map, under the record's id when it has one; its id.
  std::string CreateLayer(TLayerData& aLayerData);
  // The name and the record; the root sector is never written: the caller's record loses it.
  void UpdateLayer(IKorvanLayer& aLayer, TLayerData& aLayerData);
  // The layer of the record's id; raises "Не найден объект для обновления %s: %s" when there is none.
  // Answers empty text.
  std::string UpdateLayer(TLayerData& aLayerData);
  // Updates the layer of the record's id or makes it; an id of another kind of object raises
  // EIntfCastError.
  std::string AddOrUpdateLayer(TLayerData& aLayerData);
  // By ID, else by GUID, else by name (ignoring case, over the whole database); nil.
  TRef<IKorvanLayer> GetLayer(const TKorvanID& anID);
  void GetLayers(std::string_view anOwnerID, std::vector<std::string>& aList);
  void GetLayerNames(std::string_view anOwnerID, std::vector<std::string>& aList);
  // The first layer below the owner of exactly that name; empty text when none.
  std::string GetLayerIDByName(std::string_view anOwnerID, std::string_view aName);
  TKorvanID GetLayerCID(std::string_view aLayerID);
  TKorvanIDDynArray GetLayerCIDs(std::string_view anOwnerID);
  TKorvanIDDynArray LayerIDsToCIDs(const std::vector<std::string>& aList);
  // The layers under the owners of both tables (ignoring case), in the first table's order.
  void GetCommonLayers(IKorvanSemTable& aTable, IKorvanSemTable& bTable, std::vector<std::string>& anIDs);
  TKorvanIDDynArray GetCommonLayersForOwners(std::string_view anOwner1ID, std::string_view anOwner2ID);
  TKorvanIDDynArray GetCommonLayersForOwners(const TKorvanID& anOwner1ID, const TKorvanID& anOwner2ID);
  TKorvanIDDynArray GetCommonLayersForStyles(const TKorvanID& aStyle1ID, const TKorvanID& aStyle2ID);

private:
  std::vector<std::string> CommonLayers(std::string_view anOwner1ID, std::string_view anOwner2ID);
};

class TMapsHelper : public TObjectsHelper {
public:
  using TObjectsHelper::TObjectsHelper;

  // nil when no map has the id.
  TRef<IKorvanMap> FindMap(std::string_view anID);
};

class TVectorMapsHelper : public TObjectsHelper {
public:
  using TObjectsHelper::TObjectsHelper;

  // By ID only; nil for a raster map or an unknown id.
  TRef<IKorvanVectorMap> GetVectorMap(const TKorvanID& anID);
  TKorvanID GetVectorMapCID(std::string_view aVectorMapID);
  // The maps of a map or of an area; raises "Не найден владелец IKorvanMaps для объекта %s" otherwise.
  TRef<IKorvanMaps> GetMapsByOwner(std::string_view anOwnerId);
  std::string CreateMap(TVectorMapData& aData);
  void UpdateMap(IKorvanMap& aMap, TVectorMapData& aData);
  // The map of the record's id; raises EKorvanException "Не найден объект для обновления %s: %s".
  void UpdateMap(TVectorMapData& aData);
};

class TRasterMapsHelper : public TObjectsHelper {
public:
  using TObjectsHelper::TObjectsHelper;

  bool IsExist(std::string_view anID);
  // nil for a vector map or an unknown id.
  TRef<IKorvanRasterMap> FindRasterMapById(std::string_view anID);
  // A new raster map of the owner area; raises "Не найдена территория %s для создания растровой карты."
  std::string CreateRasterMap(TRasterMapData& aData);
  void UpdateRasterMap(IKorvanRasterMap& aMap, TRasterMapData& aData);
  // Updates the raster map of the record's id or makes it; an id of another kind of object raises.
  std::string AddOrUpdateRasterMap(TRasterMapData& aData);
};

class TRastersHelper : public TObjectsHelper {
public:
  using TObjectsHelper::TObjectsHelper;

  // Whether the cell of the record has a raster link.
  bool IsExist(TRasterData& aData);
  // Writes the link of the record's cell, adding it when the cell has none.
  void AddOrUpdate(TRasterData& aData);

private:
  IKorvanDbRasterLinks& RasterLinks();

  TRef<IKorvanDbRasterLinks> FRasterLinks;
};
