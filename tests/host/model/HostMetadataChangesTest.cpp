/*
 * Tests how the host model reacts when its metadata changes. They check which saves and structure
 * changes reach a model listener and move the database generation, and when a second connection's
 * caches see rows another connection committed. They also cover how ids for new objects are
 * checked, what may own a semantic table, what deletion removes, how committed map objects are
 * queried, and how raster links are kept per cell. Each test works on the fixture's database
 * through Db and Host and reads the store back with Query; some reopen the file to show that
 * values were written and not only cached.
 */
#include "tests/host/HostFixture.h"

#include "platform/host/model/HostDbTables.h"

namespace {

using HostMetadataChanges = HostFixture;

// Counts what the model tells of changed layers and tables.
class TCountingListener : public TRefObject, public IHostModelListener {
public:
  // Raised by each LayerChanged and TableChanged call; the test reads both after each step to see
  // whether that step was told.
  int LayersChanged = 0;
  int TablesChanged = 0;

  void Opened(THostDb&) override {}
  std::vector<std::string> LayerTableNames(const std::string&) override { return {}; }
  void LayerAdded(THostDb&, THostKey, const std::string&, const std::string&) override {}
  void LayerChanged(THostDb&, THostKey) override { ++LayersChanged; }
  void MapChanged(THostDb&, THostKey) override {}
  void LayerRemoving(THostDb&, THostKey, const std::string&) override {}
  void TableChanging(THostDb&, const std::string&) override {}
  void TableChanged(THostDb&, const std::string&) override { ++TablesChanged; }
  TRef<IHostShapeWrites> ShapeWrites(THostDb&, THostKey, const std::string&) override { return nullptr; }
};

// A structure applied and a semantic table saved as the store holds them tell nobody and keep the caches;
// the stored rows stay as a save leaves them. A change is told as before.
TEST_F(HostMetadataChanges, AnUnchangedTableSavedAgainChangesNothing) {
  const std::string layerId = AddLayer("Участки")->Id();
  AddSemTable(*Db->GetLayer(layerId), "Сведения", "dInfo", 0, {{"AREA", kftFloat}, {"NOTE", kftString}});
  AddSemTable(*Db->GetLayer(layerId), "Права", "dRights", 1, {{"KIND", kftString}});
  // Gives dInfo's column rows (rowid, name, size) followed by every semantic field row (rowid,
  // name, caption) as one text, so one comparison shows both which rows a save wrote and the
  // rowids they took.
  const std::string stored = "SELECT group_concat(r, ';') FROM (SELECT rowid || ' ' || name || ' ' || size AS r FROM "
                             "korvan_db_fields WHERE table_name = 'dInfo' UNION ALL SELECT rowid || ' ' || name || ' ' "
                             "|| caption FROM korvan_sem_fields)";
  const auto listener = MakeRef<TCountingListener>();
  // Replacing the host and reopening the file with the counting listener starts both counts at
  // zero after the setup above, so only the calls below are counted.
  Host = TTestHost();
  Db = THostDb::Open(FileName(), listener);
  TRef<IKorvanSemTable> table = Db->GetLayer(layerId)->SemTables()->Item(0);
  // Kept to show that saving unchanged metadata leaves the generation alone, while the later
  // caption change moves it.
  const uint64_t generation = Db->Generation();

  // Each save writes the rows again, numbered after those of the other table as a save numbers them.
  const std::string before = Query(stored);
  table->DbTable()->ApplyStructure();
  table->Save();
  EXPECT_EQ(listener->LayersChanged, 0);
  EXPECT_EQ(listener->TablesChanged, 0);
  EXPECT_EQ(Db->Generation(), generation);
  EXPECT_EQ(before, "1 ID 12;2 SIMID 12;3 AREA 50;4 NOTE 50;1 AREA AREA;2 NOTE NOTE;3 KIND KIND");
  // Worked numbers: before the save dInfo's columns hold rowids 1 to 4 and the fields 1 to 3. The
  // save writes dInfo's four columns again as 8 to 11, after the other table's rows, which end at
  // 7. It writes its two fields as 4 and 5, after KIND's 3, so equal rows come back under new
  // rowids.
  EXPECT_EQ(Query(stored), "8 ID 12;9 SIMID 12;10 AREA 50;11 NOTE 50;3 KIND KIND;4 AREA AREA;5 NOTE NOTE");

  // Item(1) is NOTE, the second field added; a new caption is a real change, so this save reaches
  // LayerChanged and moves the generation.
  table->Fields()->Item(1)->SetCaption("Площадь");
  table->Save();
  EXPECT_EQ(listener->LayersChanged, 1);
  EXPECT_NE(Db->Generation(), generation);
  // Column 2 of the database table is AREA, after ID and SIMID as the stored rows show; widening
  // it from 50 to 60 is a structure change and is told once.
  table->DbTable()->Fields()->Item(2)->SetSize(60);
  table->DbTable()->ApplyStructure();
  EXPECT_EQ(listener->TablesChanged, 1);
  // Adding a column is a further structure change, bringing TableChanged to 2.
  table->DbTable()->Fields()->AddField("OWNER", kftString, 100, 0, 0);
  table->DbTable()->ApplyStructure();
  EXPECT_EQ(listener->TablesChanged, 2);
  // Another object of the table saved meanwhile: this one's save is told again.
  Db->GetLayer(layerId)->SemTables()->Item(0)->Save();
  // The object fetched just above saved what the store already held and told nothing; this older
  // object's save is counted, and the fresh save after it again tells nothing, leaving
  // LayersChanged at 2.
  table->Save();
  EXPECT_EQ(listener->LayersChanged, 2);
  Db->GetLayer(layerId)->SemTables()->Item(0)->Save();
  EXPECT_EQ(listener->LayersChanged, 2);
}

// What another connection committed is seen by the caches once a transaction begins.
TEST_F(HostMetadataChanges, ATransactionSeesWhatAnotherConnectionCommitted) {
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  // A second connection to the same file, with caches of its own.
  TRef<THostDb> other = THostDb::Open(FileName());
  THostKey layerKey = 0, styleKey = 0;
  ASSERT_TRUE(TryParseLocalId(layer->Id(), layerKey));
  EXPECT_EQ(other->StyleLayer(layerKey), 0u); // the cache of styles is read
  // The style is added through Db, so other can learn of it only from the store.
  ASSERT_TRUE(TryParseLocalId(AddStyle(*layer, "Граница")->Id(), styleKey));
  // Beginning a transaction makes other read what Db committed, so the style's layer is found
  // though its style cache was read before.
  other->StartTransaction();
  EXPECT_EQ(other->StyleLayer(styleKey), layerKey);
  other->CommitTransaction();
}

TEST_F(HostMetadataChanges, ObjectsAreAddedUnderGivenIdsThatNoObjectHas) {
  const std::string mapId = Host.MapId;
  TRef<IKorvanArea> area = Db->GetArea(Host.AreaId);
  // NewId gives an id that no object has; AddRaster takes it in place of making one.
  const std::string free = Db->NewId();
  TRef<IKorvanMap> raster = area->Maps()->AddRaster(free);
  raster->SetName("Растр");
  raster->Save();
  EXPECT_EQ(Db->GetMap(free)->MapKind(), kmkRaster);

  // A taken id, whatever the kind of its object, is refused for every kind.
  EXPECT_HOST_ERROR(area->Maps()->AddVector(mapId), "уже существует");
  EXPECT_HOST_ERROR(Map()->Layers()->AddWithId(free), "уже существует");
  TRef<IKorvanLayer> layer = AddLayer("Зоны");
  EXPECT_HOST_ERROR(layer->Styles()->AddWithId(layer->Id()), "уже существует");
  EXPECT_HOST_ERROR(layer->SemTables()->AddWithId(mapId), "уже существует");
  EXPECT_HOST_ERROR(Db->RefBooks()->AddWithId(layer->Id()), "уже существует");
  // Ids of unknown spaces and malformed texts are refused.
  EXPECT_HOST_ERROR(layer->Styles()->AddWithId("00FF00000001"), "не зарегистрировано");
  EXPECT_HOST_ERROR(layer->Styles()->AddWithId("x"), "не является идентификатором объекта");

  const std::string styleId = Db->NewId();
  // A fresh id is accepted for a style as it was for a raster map, and the stored style reports
  // the layer it was added to.
  TRef<IKorvanStyle> style = layer->Styles()->AddWithId(styleId);
  style->SetName("Граница");
  style->Save();
  EXPECT_EQ(Db->GetStyle(styleId)->LayerId(), layer->Id());
}

TEST_F(HostMetadataChanges, SemanticTablesBelongToAreasMapsAndLayers) {
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  // Owners of three kinds: the area, the fixture's map and a layer; each collection adds its table
  // under its own owner.
  TRef<IKorvanSemTables> collections[] = {Db->GetArea(Host.AreaId)->SemTablesByOwner(), Map()->SemTables(),
                                          layer->SemTables()};
  const std::string owners[] = {Host.AreaId, Host.MapId, layer->Id()};
  for (int i = 0; i < 3; ++i) {
    TRef<IKorvanSemTable> table = collections[i]->Add();
    table->SetName("Таблица" + std::to_string(i));
    table->SetDbTableName("dTable" + std::to_string(i));
    table->Save();
    EXPECT_EQ(collections[i]->Count(), 1);
    // OwnerLayer gives the owner for the area and the map too, so its id is theirs and not a
    // layer's.
    EXPECT_EQ(table->OwnerLayer()->Id(), owners[i]);
  }
  // A semantic table added to the map places no map under it.
  EXPECT_EQ(Map()->MapsByOwner()->Count(), 0);
}

TEST_F(HostMetadataChanges, DeletedObjectsLeaveNothingBehindButTheirTables) {
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  TRef<IKorvanSemTable> table = AddSemTable(*layer, "Сведения", "dInfo", 0, {{"AREA", kftFloat}});
  // Gives the table a row in korvan_sys_objects, so the check below shows that deletion removes
  // that row too.
  Db->SetSysObjectIdentity(table->Id(), "{6F1A2B3C-0D4E-4F50-8A6B-7C8D9E0F1A2B}", "Сведения");
  const std::string tableId = table->Id();
  table->Delete();
  EXPECT_FALSE(Db->SemTableExists(tableId));
  // No semantic field row is left pointing at a table that is gone.
  EXPECT_EQ(
      Query(
          "SELECT COUNT(*) FROM korvan_sem_fields WHERE table_id NOT IN (SELECT id FROM korvan_sem_tables)"),
      "0");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_sys_objects"), "0");
  // The database table the semantic table named stays after deletion.
  EXPECT_TRUE(Db->DbTables()->TableExists("dInfo"));
  // A second Delete on the same object fails, since it is no longer stored.
  EXPECT_HOST_ERROR(table->Delete(), "не сохранён");

  TRef<IKorvanRefBook> book = Db->RefBooks()->Add();
  book->SetName("Категории");
  book->SetDbTableName("dCategories");
  book->Save();
  const std::string bookId = book->Id();
  Db->GetRefBook(bookId)->Delete();
  EXPECT_FALSE(Db->RefBookExists(bookId));

  // A style goes only while no stored shape uses it.
  TRef<IKorvanStyle> used = AddStyle(*layer, "Граница");
  TRef<IKorvanStyle> unused = AddStyle(*layer, "Пунктир");
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> object = objects->AddObject(layer->Id());
  // Two shapes of one object use the same style; after Commit that style is in use.
  object->Shapes()->Add(-1, used->Id());
  object->Shapes()->Add(-1, used->Id());
  objects->Commit();
  EXPECT_HOST_ERROR(used->Delete(), "используется объектами карты");
  const std::string unusedId = unused->Id();
  unused->Delete();
  EXPECT_FALSE(Db->StyleExists(unusedId));
}

TEST_F(HostMetadataChanges, QueriesFindCommittedObjectsByLayerAndStyleOnce) {
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  TRef<IKorvanStyle> a = AddStyle(*layer, "A");
  TRef<IKorvanStyle> b = AddStyle(*layer, "B");
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> first = objects->AddObject(layer->Id());
  // first has two shapes of style a and second has one of style b, so a query by a must give first
  // only once despite two matching shapes.
  first->Shapes()->Add(-1, a->Id());
  first->Shapes()->Add(-1, a->Id());
  TRef<IKorvanMapObject> second = objects->AddObject(layer->Id());
  second->Shapes()->Add(-1, b->Id());
  EXPECT_TRUE(objects->QueryByStyle(a->Id(), 0)->Eof()); // pending objects are not found
  objects->Commit();

  // Walks a query from its first row to Eof and gathers the current ids in order.
  auto ids = [](TRef<IKorvanMapObjectsQuery> aQuery) {
    std::vector<std::string> result;
    for (; !aQuery->Eof(); aQuery->Next())
      result.push_back(aQuery->CurrentId());
    return result;
  };
  EXPECT_EQ(ids(objects->QueryByStyle(a->Id(), 0)), std::vector<std::string>{first->Id()});
  // The layer query gives both objects in the order they were added.
  EXPECT_EQ(ids(objects->QueryByLayer(layer->Id())),
            (std::vector<std::string>{first->Id(), second->Id()}));
  EXPECT_TRUE(objects->QueryByLayer(AddLayer("Пусто")->Id())->Eof());
  // A layer id passed where a style is expected is refused as a style that does not exist.
  EXPECT_HOST_ERROR(objects->QueryByStyle(layer->Id(), 0), "не существует");
  // Text that is no layer id, though it holds a quote, is refused as a layer that does not exist.
  EXPECT_HOST_ERROR(objects->QueryByLayer("x' OR 1=1"), "не существует");
}

TEST_F(HostMetadataChanges, RasterLinksAreStoredPerCellOfARasterMap) {
  TRef<IKorvanMap> raster = Db->GetArea(Host.AreaId)->Maps()->CreateRaster();
  raster->SetName("Растр");
  raster->Save();
  // Raster links are reached through another interface of the database object, taken by
  // KorvanCast.
  TRef<IKorvanDbRasterLinks> links = KorvanCast<IKorvanDbRasterLinks>(TRef<IKorvanDb>(Db));
  // Before AddLink no link exists for cell 2, 3, so Link returns null.
  EXPECT_FALSE(links->Link(raster->Id(), 2, 3));
  TRef<IKorvanRasterLink> link = links->AddLink(raster->Id(), 2, 3);
  link->SetFileName("лист_2_3.tif");
  link->SetReperLeft(1);
  link->SetReperTop(2);
  link->SetReperRight(3);
  link->SetReperBottom(4);
  link->Save();
  // A second link for the same cell is refused, as are a link on the fixture's vector map and a
  // map id that no map has.
  EXPECT_HOST_ERROR(links->AddLink(raster->Id(), 2, 3), "уже есть ссылка на растр");
  EXPECT_HOST_ERROR(links->AddLink(Host.MapId, 0, 0), "не является растровой");
  EXPECT_HOST_ERROR(links->Link("000100FFFFFF", 0, 0), "не существует");

  // Reopening shows that the file name and the four reper values were written.
  Reopen();
  links = KorvanCast<IKorvanDbRasterLinks>(TRef<IKorvanDb>(Db));
  TRef<IKorvanRasterLink> again = links->Link(raster->Id(), 2, 3);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->FileName(), "лист_2_3.tif");
  EXPECT_EQ((std::vector<int32_t>{again->ReperLeft(), again->ReperTop(), again->ReperRight(),
                                  again->ReperBottom()}),
            (std::vector<int32_t>{1, 2, 3, 4}));
  // Cell 3, 2 is not cell 2, 3, so the order of the two numbers matters.
  EXPECT_FALSE(links->Link(raster->Id(), 3, 2));
  // Deleting the link frees its cell.
  again->Delete();
  EXPECT_FALSE(links->Link(raster->Id(), 2, 3));
}

} // namespace
