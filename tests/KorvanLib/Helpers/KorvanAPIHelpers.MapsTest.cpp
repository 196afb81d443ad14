/*
 * Tests the map helpers reached through TKorvanDbHelper: styles, layers, vector maps, raster maps
 * and raster links. Each test works against a host database that HostFixture prepares. MapsTest
 * adds a small tree of layers, styles and a second map before each test, and the tests rely on
 * that tree for their expected counts and names. The tests write records such as TStyleData and
 * TLayerData through a helper, then read the results back from Db directly to see what the host
 * stored. Failure cases check the exception type and often the exact message text, and the raster
 * test also checks the lines written to the TLinesLog logger.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.Maps.h"

#include <gtest/gtest.h>

#include <functional>

#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjects.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.SysObjectHelpers.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "tests/KorvanLib/Helpers/LinesLog.h"
#include "tests/host/HostFixture.h"

namespace {

using TIds = std::vector<std::string>;

// Tests pass only the part of the identity a lookup should use. For example, IdOf("", "", guid)
// asks for a lookup by GUID alone, and IdOf("", name) asks for a lookup by name alone. The fourth
// field is always left empty.
TKorvanID IdOf(const std::string& anId, const std::string& aName = "", const std::string& aGuid = "") {
  TKorvanID result;
  result.Assign(anId, aName, aGuid, "");
  return result;
}

// Map "Карта" → layers "Участки" (styles "Граница", "Пунктир") and "Здания" (style "Граница"); a
// second map "Вторая" → layer "Участки".
class MapsTest : public HostFixture {
protected:
  // The helper is built after HostFixture::SetUp so that Db exists, and each style is added after
  // its layer. The second map's layer shares the name "Участки" with Parcels, so the tests can
  // check that name lookups are scoped by owner.
  void SetUp() override {
    HostFixture::SetUp();
    Log = MakeRef<TLinesLog>();
    Helper = MakeRef<TKorvanDbHelper>(TRef<IKorvanDb>(Db), TRef<ILogger>(Log));
    Parcels = AddLayer("Участки");
    Buildings = AddLayer("Здания");
    Border = AddStyle(*Parcels, "Граница");
    Dashed = AddStyle(*Parcels, "Пунктир");
    BuildingBorder = AddStyle(*Buildings, "Граница");
    // The second map is saved before its id is recorded, and the same holds for its layer below.
    TRef<IKorvanMap> second = Db->GetArea(Host.AreaId)->Maps()->Add();
    second->SetName("Вторая");
    second->Save();
    SecondMapId = second->Id();
    // Layers are reached through the vector-map interface, so the IKorvanMap is first cast to
    // IKorvanVectorMap.
    TRef<IKorvanLayer> other = KorvanCast<IKorvanVectorMap>(second)->Layers()->Add();
    other->SetName("Участки");
    other->Save();
    OtherParcelsId = other->Id();
  }
  // The fixture's references are released before the base teardown runs.
  void TearDown() override {
    Helper = nullptr;
    Parcels = Buildings = nullptr;
    Border = Dashed = BuildingBorder = nullptr;
    HostFixture::TearDown();
  }

  TRef<TLinesLog> Log;
  TRef<TKorvanDbHelper> Helper;
  TRef<IKorvanLayer> Parcels, Buildings;
  TRef<IKorvanStyle> Border, Dashed, BuildingBorder;
  std::string SecondMapId, OtherParcelsId;
};

TEST_F(MapsTest, StylesAreFoundByIdGuidNameAndOwner) {
  TStylesHelper& styles = Helper->Styles();
  EXPECT_TRUE(styles.IsExist(Border->Id()));
  // A layer id is not a style id, so both the existence check and the lookup by id answer no.
  EXPECT_FALSE(styles.IsExist(Parcels->Id()));
  EXPECT_FALSE(styles.FindStyleById(Parcels->Id()));
  EXPECT_EQ(styles.GetStyle(IdOf(Dashed->Id()))->Name(), "Пунктир");
  const std::string guid = "{5A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}";
  // The GUID is set on the host directly, and GetStyle then finds Dashed by GUID alone. A lookup
  // by name alone finds nothing.
  Db->SetSysObjectIdentity(Dashed->Id(), guid, "");
  EXPECT_EQ(styles.GetStyle(IdOf("", "", guid))->Id(), Dashed->Id());
  EXPECT_FALSE(styles.GetStyle(IdOf("", "Пунктир"))); // the name is not used

  // Parcels owns Border and Dashed, which gives a count of 2.
  EXPECT_EQ(styles.GetStylesByOwner(Parcels->Id())->Count(), 2);
  // The map's own styles: those of its layers are not the map's.
  EXPECT_EQ(styles.GetStylesByOwner(Host.MapId)->Count(), 0);
  // A style owns no styles, so asking for its styles throws, and the message names the style's id.
  try {
    styles.GetStylesByOwner(Border->Id());
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Не найден владелец IKorvanStyles для объекта " + Border->Id());
  }

  TIds names;
  // Names are gathered from the map's layers: the two styles of Parcels, then the one style of
  // Buildings. That is why "Граница" appears twice.
  styles.GetStyleNames(Host.MapId, names);
  EXPECT_EQ(names, (TIds{"Граница", "Пунктир", "Граница"}));
  names.clear();
  styles.GetStyleNames("000100FFFFFF", names);
  EXPECT_TRUE(names.empty());
  // Exact names, depth first in index order.
  EXPECT_EQ(styles.GetStyleIDByName(Host.MapId, "Граница"), Border->Id());
  EXPECT_EQ(styles.GetStyleIDByName(Buildings->Id(), "Граница"), BuildingBorder->Id());
  EXPECT_EQ(styles.GetStyleIDByName(Host.MapId, "граница"), "");
  EXPECT_EQ(styles.GetStyleCID(Dashed->Id()).Name, "Пунктир");
  EXPECT_EQ(styles.GetStyleOwnerCID(Dashed->Id()).ID.ToString(), Parcels->Id());
  EXPECT_EQ(styles.GetStylesCIDs(Buildings->Id()).size(), 1u);
  // Asked for a layer's id, GetStyleCID throws instead of returning an empty CID.
  EXPECT_THROW(styles.GetStyleCID(Parcels->Id()), EKorvanHostError);
}

TEST_F(MapsTest, StylesAreWrittenAndDeleted) {
  TStylesHelper& styles = Helper->Styles();
  auto data = MakeRef<TStyleData>();
  data->SetName("Новый");
  data->SetOwnerID(StrToBinId(Parcels->Id()));
  // A record without an ID fails an assertion in AddOrUpdateStyle. CreateStyle is the call that
  // takes id-less records.
  EXPECT_THROW(styles.AddOrUpdateStyle(*data), EAssertionFailed);
  const std::string made = styles.CreateStyle(*data); // the host gives the id
  EXPECT_EQ(Db->GetStyle(made)->Name(), "Новый");
  // Once the record carries an id from NewId, the first AddOrUpdateStyle creates the style under
  // that id. The second call, after the rename, updates the same object.
  const std::string given = Db->NewId();
  data->SetID(StrToBinId(given));
  EXPECT_EQ(styles.AddOrUpdateStyle(*data), given);
  data->SetName("Переименованный");
  EXPECT_EQ(styles.AddOrUpdateStyle(*data), given);
  EXPECT_EQ(Db->GetStyle(given)->Name(), "Переименованный");
  EXPECT_EQ(Db->GetStyle(given)->LayerId(), Parcels->Id());
  // A vector map holds styles of its own, found by id and GUID, with no layer.
  const std::string guid = "{21111111-2222-4333-8444-555555555555}";
  data->SetID(StrToBinId(Db->NewId()));
  data->SetName("Подпись карты");
  data->SetGuid(TGUIDEx::FromString(guid));
  data->SetOwnerID(StrToBinId(Host.MapId));
  // The record now names the host map as owner, so the style belongs to the map and has an empty
  // LayerId. Calling again with a new name updates it under the same id.
  const std::string mapStyle = styles.AddOrUpdateStyle(*data);
  data->SetName("Подпись листа");
  EXPECT_EQ(styles.AddOrUpdateStyle(*data), mapStyle);
  // After the ID is cleared, CreateStyle makes a second map-owned style with an id the host gives.
  // GetStylesByOwner lists the two in the order they were made.
  data->SetID(StrToBinId(""));
  const std::string hostGiven = styles.CreateStyle(*data);
  TRef<IKorvanStyles> own = styles.GetStylesByOwner(Host.MapId);
  ASSERT_EQ(own->Count(), 2);
  EXPECT_EQ(own->Item(0)->Id(), mapStyle);
  EXPECT_EQ(own->Item(1)->Id(), hostGiven);
  EXPECT_EQ(Db->GetStyle(mapStyle)->Name(), "Подпись листа");
  EXPECT_EQ(Db->GetStyle(mapStyle)->LayerId(), "");
  EXPECT_EQ(styles.GetStyle(IdOf("", "", guid))->Id(), mapStyle);
  TRef<TStyleData> read = styles.GetStyleData(IdOf(mapStyle));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->OwnerID().ToString(), Host.MapId);
  EXPECT_EQ(styles.GetStyleOwnerCID(mapStyle).ID.ToString(), Host.MapId);
  EXPECT_TRUE(styles.IsEmptyStyle(mapStyle));
  // Parcels now holds Border, Dashed, "Новый" and the style written under the given id, which
  // gives 4.
  EXPECT_EQ(Db->GetLayer(Parcels->Id())->Styles()->Count(), 4);
  // A raster map, an area or a style holds no styles: refused before anything is made.
  TRef<IKorvanMap> raster = Db->GetArea(Host.AreaId)->Maps()->AddRaster();
  raster->SetName("Снимок");
  raster->Save();
  // The style count is taken over the whole database. Every owner in the loop is tried with both
  // CreateStyle and AddOrUpdateStyle, including an empty owner. Each call must throw the
  // owner-not-found message, and the unchanged count afterwards shows that nothing was made.
  const int32_t before = Db->SystemObjects(ksoStyle, kcmDescend)->Count();
  data->SetID(StrToBinId(Db->NewId()));
  for (const std::string& owner : {raster->Id(), Host.AreaId, Border->Id(), std::string()}) {
    data->SetOwnerID(StrToBinId(owner));
    for (const auto& write : std::vector<std::function<void()>>{[&] { styles.CreateStyle(*data); },
                                                                 [&] { styles.AddOrUpdateStyle(*data); }}) {
      try {
        write();
        ADD_FAILURE() << "a style was made in " << owner;
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Не найден владелец IKorvanStyles для объекта " + owner);
      }
    }
  }
  EXPECT_EQ(Db->SystemObjects(ksoStyle, kcmDescend)->Count(), before);
  // The id of the layer Buildings cannot be reused for a style, even with a valid owner.
  data->SetID(StrToBinId(Buildings->Id()));
  data->SetOwnerID(StrToBinId(Parcels->Id()));
  EXPECT_THROW(styles.AddOrUpdateStyle(*data), EKorvanHostError);

  // Emptiness is about committed shapes.
  EXPECT_TRUE(styles.IsEmptyStyle(Border->Id()));
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  // The shape is added in Border's style, and the style counts as used only after Commit.
  objects->AddObject(Parcels->Id())->Shapes()->Add(-1, Border->Id());
  objects->Commit();
  EXPECT_FALSE(styles.IsEmptyStyle(Border->Id()));
  EXPECT_TRUE(styles.IsEmptyStyle(Dashed->Id()));
  // Deleting Dashed a second time, when it no longer exists, does not throw. Border is now used by
  // a shape, so deleting it throws.
  styles.DeleteStyle(Dashed->Id());
  styles.DeleteStyle(Dashed->Id());
  EXPECT_FALSE(styles.IsExist(Dashed->Id()));
  EXPECT_THROW(styles.DeleteStyle(Border->Id()), EKorvanHostError);
}

TEST_F(MapsTest, LayersAreFoundAndCompared) {
  TLayersHelper& layers = Helper->Layers();
  EXPECT_EQ(layers.GetLayer(IdOf(Buildings->Id()))->Name(), "Здания");
  // Unlike style names and GetLayerIDByName, GetLayer ignores case when it matches by name.
  EXPECT_EQ(layers.GetLayer(IdOf("", "здания"))->Id(), Buildings->Id()); // names ignoring case here
  EXPECT_FALSE(layers.GetLayer(IdOf(Border->Id())));
  TIds ids, names;
  // From the host map come its two layers in order. From the area come the layers of both maps,
  // giving three names.
  layers.GetLayers(Host.MapId, ids);
  EXPECT_EQ(ids, (TIds{Parcels->Id(), Buildings->Id()}));
  layers.GetLayerNames(Host.AreaId, names);
  EXPECT_EQ(names, (TIds{"Участки", "Здания", "Участки"}));
  // Scoped to the second map, the lookup returns that map's "Участки" and not Parcels.
  EXPECT_EQ(layers.GetLayerIDByName(SecondMapId, "Участки"), OtherParcelsId);
  EXPECT_EQ(layers.GetLayerIDByName(Host.MapId, "УЧАСТКИ"), "");
  EXPECT_EQ(layers.GetLayerCIDs(Host.AreaId).size(), 3u);
  // The CIDs keep the order of the input ids, so Buildings comes first.
  TKorvanIDDynArray cids = layers.LayerIDsToCIDs({Buildings->Id(), Parcels->Id()});
  ASSERT_EQ(cids.size(), 2u);
  EXPECT_EQ(cids[0].Name, "Здания");

  // The area and the host map share the map's two layers. The map and Parcels share one layer, and
  // an unknown id shares none.
  EXPECT_EQ(layers.GetCommonLayersForOwners(Host.AreaId, Host.MapId).size(), 2u);
  EXPECT_EQ(layers.GetCommonLayersForOwners(IdOf(Host.MapId), IdOf(Parcels->Id())).size(), 1u);
  EXPECT_TRUE(layers.GetCommonLayersForOwners(IdOf(Host.MapId), IdOf("000100FFFFFF")).empty());
  // Border and Dashed both belong to Parcels, so they have one common layer. Border and
  // BuildingBorder belong to different layers, so they have none.
  TKorvanIDDynArray common = layers.GetCommonLayersForStyles(IdOf(Border->Id()), IdOf(Dashed->Id()));
  ASSERT_EQ(common.size(), 1u);
  EXPECT_EQ(common[0].ID.ToString(), Parcels->Id());
  EXPECT_TRUE(layers.GetCommonLayersForStyles(IdOf(Border->Id()), IdOf(BuildingBorder->Id())).empty());
  EXPECT_TRUE(layers.GetCommonLayersForStyles(IdOf(Border->Id()), IdOf("000100FFFFFF")).empty());

  // Table a is attached to Parcels and table b to the map itself, and the only layer they share is
  // Parcels.
  TRef<IKorvanSemTable> a = AddSemTable(*Parcels, "А", "ta", 0, {{"X", kftString}});
  TRef<IKorvanSemTable> b = Map()->SemTables()->Add();
  b->SetName("Б");
  b->SetDbTableName("tb");
  b->Save();
  layers.GetCommonLayers(*a, *b, ids);
  EXPECT_EQ(ids, TIds{Parcels->Id()});
}

TEST_F(MapsTest, LayersAreWrittenUnderTheirIds) {
  TLayersHelper& layers = Helper->Layers();
  auto data = MakeRef<TLayerData>();
  data->SetName("Зоны");
  data->SetOwnerID(StrToBinId(Host.MapId));
  const TBinId rootSector = StrToBinId("0001000000FF");
  data->SetRootSectorId(rootSector);
  // The record has no id, so the host gives one. Setting that id back on the record turns the next
  // call into an update.
  const std::string made = layers.AddOrUpdateLayer(*data);
  EXPECT_EQ(Db->GetLayer(made)->Name(), "Зоны");
  EXPECT_TRUE(data->RootSectorId().IsEmpty()); // the caller's record loses its root sector
  data->SetID(StrToBinId(made));
  data->SetName("Зоны охраны");
  EXPECT_EQ(layers.AddOrUpdateLayer(*data), made);
  EXPECT_EQ(layers.UpdateLayer(*data), ""); // the record's form answers no id
  EXPECT_EQ(Db->GetLayer(made)->Name(), "Зоны охраны");
  // The map now holds Parcels, Buildings and "Зоны".
  EXPECT_EQ(Map()->Layers()->Count(), 3);

  // An id of another kind of object is never taken for a layer, nor given to a new one.
  data->SetID(StrToBinId(Border->Id()));
  // A style's id fails the cast to a layer, and the style keeps its name. UpdateLayer reports the
  // id and the record's name in its message.
  EXPECT_THROW(layers.AddOrUpdateLayer(*data), EIntfCastError);
  EXPECT_EQ(Db->GetStyle(Border->Id())->Name(), "Граница");
  try {
    layers.UpdateLayer(*data);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Не найден объект для обновления " + Border->Id() + ": Зоны охраны");
  }
  data->SetID(TBinId());
  // A layer cannot own layers, so CreateLayer fails with the owner-not-found message.
  data->SetOwnerID(StrToBinId(Parcels->Id()));
  try {
    layers.CreateLayer(*data);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Не найден владелец IKorvanLayers для объекта " + Parcels->Id());
  }
}

TEST_F(MapsTest, MapsAreWrittenIntoAreas) {
  TVectorMapsHelper& maps = Helper->VectorMaps();
  auto data = MakeRef<TVectorMapData>();
  data->SetName("Третья");
  data->SetOwnerID(StrToBinId(Host.AreaId));
  const std::string id = maps.CreateMap(*data);
  EXPECT_EQ(maps.GetVectorMap(IdOf(id))->Name(), "Третья");
  // Vector maps are not found by name alone.
  EXPECT_FALSE(maps.GetVectorMap(IdOf("", "Третья")));
  data->SetID(StrToBinId(id));
  data->SetName("Третья карта");
  maps.UpdateMap(*data);
  EXPECT_EQ(Db->GetMap(id)->Name(), "Третья карта");
  EXPECT_EQ(maps.GetVectorMapCID(id).Name, "Третья карта");
  // The area holds the host map, the second map and "Третья", which gives 3. The host map holds no
  // maps, and a layer is no owner of maps at all.
  EXPECT_EQ(maps.GetMapsByOwner(Host.AreaId)->Count(), 3);
  EXPECT_EQ(maps.GetMapsByOwner(Host.MapId)->Count(), 0);
  EXPECT_THROW(maps.GetMapsByOwner(Parcels->Id()), Exception);
  data->SetID(StrToBinId(Parcels->Id()));
  // With a layer's id, UpdateMap throws EKorvanException, and FindMap on that id returns nothing.
  EXPECT_THROW(maps.UpdateMap(*data), EKorvanException);
  EXPECT_THROW(maps.CreateMap(*data), EKorvanHostError); // the id is a layer's
  EXPECT_FALSE(Helper->Maps().FindMap(Parcels->Id()));
  EXPECT_EQ(Helper->Maps().FindMap(id)->Name(), "Третья карта");
}

TEST_F(MapsTest, MapsAreWrittenIntoMaps) {
  TVectorMapsHelper& maps = Helper->VectorMaps();
  auto sheet = MakeRef<TVectorMapData>();
  sheet->SetName("Лист 1");
  sheet->SetOwnerID(StrToBinId(Host.MapId));
  const std::string madeId = maps.CreateMap(*sheet); // the host gives the id
  // A record with a fresh id makes CreateMap use that id and return it.
  sheet->SetID(StrToBinId(Db->NewId()));
  sheet->SetName("Лист 2");
  const std::string givenId = maps.CreateMap(*sheet);
  EXPECT_EQ(givenId, sheet->ID().ToString());
  TRef<IKorvanMaps> held = maps.GetMapsByOwner(Host.MapId);
  ASSERT_EQ(held->Count(), 2);
  EXPECT_EQ(held->Item(0)->Id(), madeId);
  EXPECT_EQ(held->Item(1)->Name(), "Лист 2");
  EXPECT_EQ(maps.GetMapsByOwner(Host.AreaId)->Count(), 2); // the area's own maps only
  // The owner recorded by the host is the map that holds the sheet.
  EXPECT_EQ(Helper->SysObjects().GetSysObjectByID(givenId)->OwnerId(), Host.MapId);
  EXPECT_EQ(maps.GetVectorMapCID(givenId).Name, "Лист 2");
  sheet->SetName("Лист 2а");
  maps.UpdateMap(*sheet);
  EXPECT_EQ(Db->GetMap(givenId)->Name(), "Лист 2а");
  // Layers of a held map are found below the map that holds it.
  auto layer = MakeRef<TLayerData>();
  layer->SetName("Кварталы");
  layer->SetOwnerID(StrToBinId(givenId));
  // The new layer is owned by the held sheet, not by the host map.
  const std::string layerId = Helper->Layers().CreateLayer(*layer);
  TIds layers;
  Helper->Layers().GetLayers(Host.MapId, layers);
  EXPECT_EQ(layers, (TIds{layerId, Parcels->Id(), Buildings->Id()})); // held maps come before layers
  EXPECT_EQ(Helper->Layers().GetLayerIDByName(Host.MapId, "Кварталы"), layerId);
}

TEST_F(MapsTest, RasterMapsAndTheirLinks) {
  TRasterMapsHelper& rasters = Helper->RasterMaps();
  auto data = MakeRef<TRasterMapData>();
  data->SetName("Планшеты");
  data->SetOwnerID(StrToBinId(Host.MapId));
  // Raster maps are created only in an area, so the host map is refused as owner, and the message
  // names its id.
  try {
    rasters.CreateRasterMap(*data);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Не найдена территория " + Host.MapId + " для создания растровой карты.");
  }
  data->SetOwnerID(StrToBinId(Host.AreaId));
  // Without an id, the call creates the raster map and logs one line. With the id set, it updates
  // the map and logs a line carrying the id and the new name.
  const std::string id = rasters.AddOrUpdateRasterMap(*data);
  EXPECT_EQ(Log->Lines, TIds{"Создана новая растровая карта :Планшеты"});
  EXPECT_TRUE(rasters.FindRasterMapById(id));
  EXPECT_FALSE(rasters.FindRasterMapById(Host.MapId));
  data->SetID(StrToBinId(id));
  data->SetName("Планшеты 1:500");
  EXPECT_EQ(rasters.AddOrUpdateRasterMap(*data), id);
  EXPECT_EQ(Log->Lines.back(), "Обновлена растровая карта " + id + ":Планшеты 1:500");
  // The id of a vector map is no new raster map.
  data->SetID(StrToBinId(Host.MapId));
  // A vector map's id is refused, and that map stays a vector map.
  EXPECT_THROW(rasters.AddOrUpdateRasterMap(*data), EKorvanHostError);
  EXPECT_EQ(Db->GetMap(Host.MapId)->MapKind(), kmkVector);

  TRastersHelper& links = Helper->Rasters();
  auto cell = MakeRef<TRasterData>();
  cell->SetOwnerID(StrToBinId(id));
  // A link is keyed by its raster map and the cell numbers (4, 7). The second AddOrUpdate on the
  // same key replaces the file name and keeps ReperRight at 100.
  cell->SetNum({4, 7});
  cell->SetFileName("П-4-7.tif");
  cell->SetReperRight(100);
  EXPECT_FALSE(links.IsExist(*cell));
  links.AddOrUpdate(*cell);
  EXPECT_TRUE(links.IsExist(*cell));
  cell->SetFileName("П-4-7a.tif");
  links.AddOrUpdate(*cell);
  TRef<IKorvanRasterLink> link = KorvanCast<IKorvanDbRasterLinks>(TRef<IKorvanDb>(Db))->Link(id, 4, 7);
  EXPECT_EQ(link->FileName(), "П-4-7a.tif");
  EXPECT_EQ(link->ReperRight(), 100);
  // A vector map cannot own raster links.
  cell->SetOwnerID(StrToBinId(Host.MapId));
  EXPECT_THROW(links.AddOrUpdate(*cell), EKorvanHostError);

  // A database without raster links.
  auto plain = MakeRef<TKorvanDbHelper>(MakeSpyDb(TRef<IKorvanDb>(Db), MakeRef<THostSpyLog>()), nullptr);
  try {
    plain->Rasters().IsExist(*cell);
    ADD_FAILURE();
  } catch (const EKorvanException& e) {
    EXPECT_EQ(e.Message(), "Интерфейс IKorvanDbRasterLinks не получен.");
  }
}

TEST_F(MapsTest, RecordsTravelWithTheObjectsAndStylesAreCopied) {
  TStylesHelper& styles = Helper->Styles();
  auto data = MakeRef<TStyleData>();
  data->SetID(StrToBinId(Db->NewId()));
  data->SetName("Границы");
  data->SetGuid(TGUIDEx::FromString("{11111111-2222-4333-8444-555555555555}"));
  data->SetOwnerID(StrToBinId(Parcels->Id()));
  // The style is written with both a given id and a GUID.
  const std::string id = styles.AddOrUpdateStyle(*data);
  // The host takes the GUID from the written record, so the style is found by it.
  TRef<IKorvanStyle> byGuid = styles.GetStyle(IdOf("", "", "{11111111-2222-4333-8444-555555555555}"));
  ASSERT_TRUE(byGuid);
  EXPECT_EQ(byGuid->Id(), id);
  TRef<TStyleData> read = styles.GetStyleData(IdOf(id));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Name(), "Границы");
  EXPECT_EQ(read->Guid(), data->Guid());
  // A layer's id yields no style record.
  EXPECT_FALSE(styles.GetStyleData(IdOf(Parcels->Id())));

  // The copy lands in Buildings with a new id and the source name prefixed with "Копия_". Its GUID
  // is fresh and differs from the source's, and the copy can be found by that GUID as a ksoStyle.
  TRef<IKorvanStyle> copy = styles.CreateCopyStyle(*Buildings, *Db->GetStyle(id));
  EXPECT_NE(copy->Id(), id);
  EXPECT_EQ(copy->Name(), "Копия_Границы");
  EXPECT_EQ(copy->LayerId(), Buildings->Id());
  TRef<TStyleData> copied = styles.GetStyleData(IdOf(copy->Id()));
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->Name(), "Копия_Границы");
  EXPECT_EQ(copied->ID().ToString(), copy->Id());
  EXPECT_EQ(copied->OwnerID().ToString(), Buildings->Id());
  EXPECT_FALSE(TGUIDEx::IsEmptyGUID(copied->Guid()));
  EXPECT_NE(copied->Guid(), data->Guid());
  TRef<IKorvanSysObjectInfo> copyByGuid = Helper->SysObjects().GetSysObjectByGuid(copied->Guid(), ksoStyle);
  ASSERT_TRUE(copyByGuid);
  EXPECT_EQ(copyByGuid->Id(), copy->Id());

  // The root sector of a layer is never written, and the caller's record loses it.
  auto layer = MakeRef<TLayerData>();
  layer->SetID(StrToBinId(Db->NewId()));
  layer->SetName("Сектора");
  layer->SetOwnerID(StrToBinId(Host.MapId));
  layer->SetRootSectorId(StrToBinId("0001000000FF"));
  const std::string layerId = Helper->Layers().AddOrUpdateLayer(*layer);
  EXPECT_TRUE(layer->RootSectorId().IsEmpty());
  // The stored layer is read back through SysObjectToData and must come back as a TLayerData. Its
  // empty root sector shows that the value was never written.
  TRef<TObjectData> stored = TKorvanSysObjectsHelper::SysObjectToData(*Db->GetSysObject(layerId),
                                                                       Helper->CreateIDConvertor().Get());
  auto* storedLayer = dynamic_cast<TLayerData*>(stored.Get());
  ASSERT_TRUE(storedLayer);
  EXPECT_EQ(storedLayer->Name(), "Сектора");
  EXPECT_TRUE(storedLayer->RootSectorId().IsEmpty());
}

} // namespace
