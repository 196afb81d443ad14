/*
 * Tests the stored metadata model: maps, layers and projects kept in order; vector maps that hold
 * maps and styles of their own; and the tree of system objects that places each object under its
 * owner. They also cover a file whose maps table lacks owner_map_id, interface casts that fail
 * with a fixed message, refusals for owners not yet saved, and feature table names chosen clear of
 * names already in the database. Styles, semantic tables and reference books make round trips.
 * Most tests save through the model, call Reopen and read the values back, so each check covers
 * what reached the file and not only what was cached.
 */
#include "tests/host/HostFixture.h"

#include "platform/host/model/HostMetadata.h"

#include <sqlite3.h>

namespace {

using HostMetadata = HostFixture;

TEST_F(HostMetadata, MapsLayersAndProjectsAreStoredInOrder) {
  TRef<IKorvanArea> area = Db->Areas()->Item(0);
  TRef<IKorvanMap> added = area->Maps()->Add();
  // A new map has a 12-character id at once, before Save; the count of 1 below is the fixture's
  // own map.
  EXPECT_EQ(added->Id().size(), 12u);
  EXPECT_EQ(area->Maps()->Count(), 1); // not before Save
  added->SetName("Новая карта");
  added->Save();
  TRef<IKorvanMap> raster = area->Maps()->AddRaster();
  raster->SetName("Растр");
  raster->Save();
  // The project is loaded by the integer key parsed from the fixture's project id; the lambda
  // gives that key.
  TRef<IKorvanProject> project = LoadHostProject(Db, [&] {
    THostKey key;
    TryParseLocalId(Host.ProjectId, key);
    return key;
  }());
  project->MapList()->AddMap(added->Id());
  // A map already in the project's list is refused, as is an id that no map has.
  EXPECT_HOST_ERROR(project->MapList()->AddMap(added->Id()), "уже есть в проекте");
  EXPECT_HOST_ERROR(project->MapList()->AddMap("000100FFFFFF"), "не существует");
  project->Save();
  // The added map is cast to its vector interface to reach its layers.
  TRef<IKorvanLayer> layer = KorvanCast<IKorvanVectorMap>(added)->Layers()->Add();
  layer->SetName("Зоны");
  layer->Save();
  const std::string mapId = added->Id(), rasterId = raster->Id(), layerId = layer->Id();

  Reopen();
  TRef<IKorvanMaps> maps = Db->Areas()->Item(0)->Maps();
  // Three maps in order: the fixture's map, the new vector map and the raster one.
  ASSERT_EQ(maps->Count(), 3);
  EXPECT_EQ(maps->Item(1)->Name(), "Новая карта");
  EXPECT_EQ(maps->Item(1)->MapKind(), kmkVector);
  EXPECT_EQ(maps->Item(2)->MapKind(), kmkRaster);
  // Item(3) is past the last index, 2, and raises an error.
  EXPECT_HOST_ERROR(maps->Item(3), "вне границ");
  EXPECT_EQ(Db->GetMap(rasterId)->Name(), "Растр");
  TRef<IKorvanVectorMap> vector = KorvanCast<IKorvanVectorMap>(Db->GetMap(mapId));
  ASSERT_EQ(vector->Layers()->Count(), 1);
  EXPECT_EQ(vector->Layers()->Item(0)->Name(), "Зоны");
  EXPECT_EQ(Db->GetLayer(layerId)->MapId(), mapId);
  EXPECT_TRUE(Db->LayerExists(layerId));
  EXPECT_FALSE(Db->MapExists("00010000FFFF"));
  // An empty id is reported as no map rather than raising.
  EXPECT_FALSE(Db->MapExists(""));
  EXPECT_HOST_ERROR(Db->GetMap("00010000FFFF"), "Карта \"00010000FFFF\" не существует");
}

// Collects the ids of a system object list in its own order, so whole lists can be compared with
// EXPECT_EQ.
std::vector<std::string> Ids(IKorvanSysObjects& aList) {
  std::vector<std::string> ids;
  for (int32_t i = 0; i < aList.Count(); ++i) ids.push_back(aList.Item(i)->Id());
  return ids;
}

TEST_F(HostMetadata, VectorMapsHoldMapsBelowThem) {
  TRef<IKorvanMaps> areaMaps = Db->GetArea(Host.AreaId)->Maps();
  TRef<IKorvanMap> parent = areaMaps->Add();
  parent->SetName("Район");
  parent->Save();
  TRef<IKorvanMaps> children = KorvanCast<IKorvanVectorMap>(parent)->MapsByOwner();
  // The sheet takes an id given by NewId; the raster map below gets one made for it.
  TRef<IKorvanMap> sheet = children->AddVector(Db->NewId());
  sheet->SetName("Лист 1");
  sheet->Save();
  TRef<IKorvanMap> photo = children->AddRaster();
  photo->SetName("Снимок");
  photo->Save();
  TRef<IKorvanLayer> layer = KorvanCast<IKorvanVectorMap>(sheet)->Layers()->Add();
  layer->SetName("Участки");
  layer->Save();
  const std::string parentId = parent->Id(), sheetId = sheet->Id(), photoId = photo->Id(), layerId = layer->Id();
  const std::string areaId = Host.AreaId, mapId = Host.MapId;
  const std::vector<std::string> both = {photoId, sheetId}; // by kind: raster maps first

  Reopen();
  TRef<IKorvanVectorMap> stored = KorvanCast<IKorvanVectorMap>(Db->GetMap(parentId));
  // The parent's own list gives the sheet first and the raster map second, while its children in
  // the tree put the raster map first, as both shows.
  ASSERT_EQ(stored->MapsByOwner()->Count(), 2);
  EXPECT_EQ(stored->MapsByOwner()->Item(0)->Name(), "Лист 1");
  EXPECT_EQ(stored->MapsByOwner()->Item(1)->MapKind(), kmkRaster);
  EXPECT_EQ(KorvanCast<IKorvanVectorMap>(Db->GetMap(sheetId))->MapsByOwner()->Count(), 0);
  // The area lists only the maps no map holds; the tree places each map under its owner.
  TRef<IKorvanMaps> top = Db->GetArea(areaId)->Maps();
  // Two top maps, the fixture's and the parent; the sheet and the photo sit below the parent.
  ASSERT_EQ(top->Count(), 2);
  EXPECT_EQ(top->Item(1)->Id(), parentId);
  EXPECT_EQ(Db->GetSysObject(sheetId)->OwnerId(), parentId);
  EXPECT_EQ(Db->GetSysObject(photoId)->Owner()->Id(), parentId);
  EXPECT_EQ(Db->GetSysObject(parentId)->OwnerId(), areaId);
  EXPECT_EQ(Ids(*Db->GetSysObject(parentId)->Children(ksoAnyKind, kcmOwn)), both);
  EXPECT_EQ(Ids(*Db->GetSysObject(areaId)->Children(ksoAnyKind, kcmOwn)),
            (std::vector<std::string>{mapId, parentId}));
  EXPECT_EQ(Ids(*Db->GetSysObject(parentId)->Children(ksoLayer, kcmDescend)), std::vector<std::string>{sheetId});
  // The layer's owner is the sheet, whose owner is the parent.
  EXPECT_EQ(Db->GetSysObject(layerId)->Owner()->Owner()->Id(), parentId);
  // Three vector maps in the whole tree: the fixture's map, the parent and the sheet.
  EXPECT_EQ(Db->SystemObjects(ksoVectorMap, kcmDescend)->Count(), 3);

  // A map goes only once it holds no maps.
  EXPECT_HOST_ERROR(Db->GetMap(parentId)->Delete(), "ещё содержит");
  // Deletion goes from the leaves up: the raster map, then the sheet's layer, then the sheet, and
  // only then the parent.
  Db->GetMap(photoId)->Delete();
  Db->GetLayer(layerId)->Delete();
  Db->GetMap(sheetId)->Delete();
  Db->GetMap(parentId)->Delete();
  EXPECT_FALSE(Db->MapExists(parentId));
}

TEST_F(HostMetadata, VectorMapsHoldStylesOfTheirOwn) {
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  TRef<IKorvanStyle> border = AddStyle(*layer, "Граница");
  TRef<IKorvanStyle> label = Map()->Styles()->Add();
  label->SetName("Подпись листа");
  // A text painter with data, to show that the painter and its data come back after reopening.
  label->Painters()->Add(kpkText)->SetData("AQID", 0);
  EXPECT_EQ(Map()->Styles()->Count(), 0); // not before Save
  label->Save();
  const std::string given = Db->NewId();
  TRef<IKorvanStyle> frame = Map()->Styles()->AddWithId(given);
  frame->SetName("Рамка");
  frame->Save();
  // The id of a layer's style is taken, so the map cannot add a style under it.
  EXPECT_HOST_ERROR(Map()->Styles()->AddWithId(border->Id()), "уже существует");
  const std::string labelId = label->Id(), borderId = border->Id(), mapId = Host.MapId, layerId = layer->Id();
  const std::string areaId = Host.AreaId;

  Reopen();
  // The map lists its own styles, the layer its own.
  TRef<IKorvanStyles> styles = KorvanCast<IKorvanVectorMap>(Db->GetMap(mapId))->Styles();
  // Two map styles in the order added, the label then the frame; the layer keeps only the border.
  ASSERT_EQ(styles->Count(), 2);
  EXPECT_EQ(styles->Item(0)->Id(), labelId);
  EXPECT_EQ(styles->Item(1)->Name(), "Рамка");
  EXPECT_EQ(Db->GetLayer(layerId)->Styles()->Count(), 1);
  TRef<IKorvanStyle> stored = Db->GetStyle(labelId);
  EXPECT_EQ(stored->Name(), "Подпись листа");
  // A style of a map reports no layer.
  EXPECT_EQ(stored->LayerId(), "");
  ASSERT_EQ(stored->Painters()->Count(), 1);
  EXPECT_EQ(stored->Painters()->Item(0)->GetData(0), "AQID");
  EXPECT_EQ(Db->GetStyle(borderId)->LayerId(), layerId);
  // In the tree the map holds them beside its layers.
  EXPECT_EQ(Ids(*Db->GetSysObject(mapId)->Children(ksoStyle, kcmOwn)), (std::vector<std::string>{labelId, given}));
  EXPECT_EQ(Db->GetSysObject(labelId)->TypeCode(), ksoStyle);
  EXPECT_EQ(Db->GetSysObject(labelId)->Owner()->Id(), mapId);
  EXPECT_EQ(Db->GetSysObject(borderId)->OwnerId(), layerId);
  // Three styles in the whole tree: the border, the label and the frame.
  EXPECT_EQ(Db->SystemObjects(ksoStyle, kcmDescend)->Count(), 3);

  // A shape takes a style of its object's layer: none has a style of the map.
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  // A shape given a map style is refused, and no object is then found by that style.
  EXPECT_HOST_ERROR(objects->AddObject(layerId)->Shapes()->Add(-1, labelId), "не принадлежит слою");
  EXPECT_TRUE(objects->QueryByStyle(labelId, 0)->Eof());
  // Cancel drops the pending object left by the refused shape.
  objects->Cancel();
  // A map that is not stored holds no style.
  TRef<IKorvanMap> unsaved = Db->GetArea(areaId)->Maps()->Add();
  EXPECT_HOST_ERROR(KorvanCast<IKorvanVectorMap>(unsaved)->Styles()->Add()->Save(), "не существует");

  // A style of a map is deleted alone, or goes with its map with what the store keeps beside it.
  Db->GetStyle(given)->Delete();
  EXPECT_FALSE(Db->StyleExists(given));
  TRef<IKorvanMap> sheet = Db->GetArea(areaId)->Maps()->Add();
  sheet->SetName("Лист");
  sheet->Save();
  TRef<IKorvanStyle> sheetStyle = KorvanCast<IKorvanVectorMap>(sheet)->Styles()->Add();
  KorvanCast<IKorvanSysObjectInfo>(sheetStyle)->SetData("BQAAAAA=", 1, 0); // the empty document
  sheetStyle->Save();
  const std::string sheetStyleId = sheetStyle->Id();
  // Gives the style a row in korvan_sys_objects, checked below beside its data row.
  Db->SetSysObjectIdentity(sheetStyleId, "{0A1B2C3D-0000-4000-8000-00000000000A}", "Лист-1");
  // The id text read as base 16 is the integer key of these rows; for example 00000000001F gives
  // key 31.
  const std::string key = std::to_string(std::stoull(sheetStyleId, nullptr, 16));
  ASSERT_EQ(Query("SELECT COUNT(*) FROM korvan_sys_objects WHERE id = " + key), "1");
  ASSERT_EQ(Query("SELECT COUNT(*) FROM korvan_sys_object_data WHERE id = " + key), "1");
  // Deleting the map removes its style and the style's identity and data rows with it.
  Db->GetMap(sheet->Id())->Delete();
  EXPECT_FALSE(Db->MapExists(sheet->Id()));
  EXPECT_FALSE(Db->StyleExists(sheetStyleId));
  EXPECT_FALSE(Db->GetSysObject(sheetStyleId));
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_sys_objects WHERE id = " + key), "0");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_sys_object_data WHERE id = " + key), "0");
  // A map refused for its layers keeps its styles.
  EXPECT_HOST_ERROR(Db->GetMap(mapId)->Delete(), "ещё содержит");
  EXPECT_TRUE(Db->StyleExists(labelId));
}

TEST_F(HostMetadata, FilesWithoutMapOwnersStillOpen) {
  const std::string mapId = Host.MapId, areaId = Host.AreaId;
  // The model's objects are let go before a raw connection changes the file.
  Host = TTestHost();
  Db = nullptr;
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(FileName().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // Drops owner_map_id from korvan_maps; the file must still open and owners must still be
  // reported.
  EXPECT_EQ(sqlite3_exec(raw, "ALTER TABLE korvan_maps DROP COLUMN owner_map_id", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  Db = THostDb::Open(FileName());
  // The fixture's one map is still listed under the area and owned by it.
  EXPECT_EQ(Db->GetArea(areaId)->Maps()->Count(), 1);
  EXPECT_EQ(Db->GetSysObject(mapId)->OwnerId(), areaId);
  // A map added under another map is reported as owned by it even in this file.
  TRef<IKorvanMap> sheet = KorvanCast<IKorvanVectorMap>(Db->GetMap(mapId))->MapsByOwner()->Add();
  sheet->SetName("Лист");
  sheet->Save();
  EXPECT_EQ(Db->GetSysObject(sheet->Id())->OwnerId(), mapId);
}

TEST_F(HostMetadata, ConversionsOfInterfacesRaiseInterfaceNotSupported) {
  TRef<IKorvanMap> raster = Db->Areas()->Item(0)->Maps()->AddRaster();
  try {
    // A raster map has no vector interface, so the cast throws EIntfCastError rather than
    // returning null.
    KorvanCast<IKorvanVectorMap>(raster);
    ADD_FAILURE() << "a raster map converted to a vector map";
  } catch (const EIntfCastError& e) {
    EXPECT_EQ(e.Message(), "Interface not supported");
  }
  // A null reference casts to null without throwing.
  EXPECT_FALSE(KorvanCast<IKorvanVectorMap>(TRef<IKorvanMap>()));
  TRef<IKorvanStyle> style = AddLayer("L")->Styles()->Add();
  TRef<IKorvanPainter> painter = style->Painters()->Add(kpkStandard);
  EXPECT_TRUE(KorvanCast<IKorvanStdPainter>(painter));
  // A standard painter supports its own interface but not the symbol painter's.
  EXPECT_THROW(KorvanCast<IKorvanSymbolPainter>(painter), EIntfCastError);
}

TEST_F(HostMetadata, ObjectsOfUnsavedOwnersAreRefused) {
  TRef<IKorvanMap> unsaved = Db->Areas()->Item(0)->Maps()->Add();
  TRef<IKorvanLayer> layer = KorvanCast<IKorvanVectorMap>(unsaved)->Layers()->Add();
  // The layer's map was never saved, so saving the layer fails.
  EXPECT_HOST_ERROR(layer->Save(), "не существует");
  TRef<IKorvanStyle> style = layer->Styles()->Add();
  // The style's layer is unsaved in turn, and the error names the layer.
  EXPECT_HOST_ERROR(style->Save(), "Слой");
}

// Names a new layer's feature table would take, or the tables and indexes made beside it, that a table,
// view or index of the database has already in any case of letters (a user's, another program's): the
// layer takes a free name, and its objects, a style's deletion and its own deletion use that table; what
// had the names is left as it was.
TEST_F(HostMetadata, ALayerWhoseFeatureTableNameIsTakenTakesAFreeOne) {
  // Each case names what is taken and the statements that take names made from the layer's id
  // before the layer is saved.
  const struct {
    const char* Taken;
    std::vector<std::string> Statements; // "%s": the layer's id
  } cases[] = {
      {"a table", {"CREATE TABLE \"layer_%s\" (a)"}},
      {"a view named in capitals", {"CREATE VIEW \"LAYER_%s\" AS SELECT 1 AS a"}},
      {"an index, and a table of the next name",
       {"CREATE INDEX \"layer_%s\" ON korvan_info (key)", "CREATE TABLE \"layer_%s_1\" (a)"}},
      {"an index named in capitals", {"CREATE INDEX \"LAYER_%s\" ON korvan_info (key)"}},
      {"the name of its objects' table", {"CREATE TABLE \"korvan_gpkg_layer_%s\" (a)"}},
      {"the name of its index, and of the next one's objects' table in capitals",
       {"CREATE TABLE \"korvan_fx_layer_%s\" (a)", "CREATE VIEW \"KORVAN_GPKG_LAYER_%s_1\" AS SELECT 1 AS a"}},
  };
  // Lists every schema entry whose name holds layer_, with the underscore escaped so that it is
  // literal, in name order; the list before Save is compared with the list once the layer is gone.
  const std::string schema =
      "SELECT group_concat(type || ' ' || name || ' ' || coalesce(sql, ''), '\n') FROM "
      "(SELECT * FROM sqlite_master WHERE name LIKE '%layer\\_%' ESCAPE '\\' ORDER BY name)";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Taken);
    // The layer has its id once added but gets its tables only on Save, so the statements can take
    // the names it would use.
    TRef<IKorvanLayer> layer = Map()->Layers()->Add();
    for (const std::string& statement : c.Statements)
      Db->Sql().Exec(Format(statement, {layer->Id()}));
    const std::string before = Query(schema);
    layer->SetName("Участки");
    ASSERT_NO_THROW(layer->Save());
    // The feature table name the layer took, read from its stored row by the integer key of its
    // id.
    const std::string table = Query("SELECT feature_table FROM korvan_layers WHERE id = " +
                                    std::to_string(Db->KeyOfIdText(layer->Id())));
    // Just one schema entry has that name in any case of letters: the layer's own table, and none
    // that was there before.
    EXPECT_EQ(
        Query("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('table', 'view', 'index') AND name = '" +
              table + "' COLLATE NOCASE"),
        "1");
    // The first style is used by a triangle below; the second is used by nothing.
    TRef<IKorvanStyle> style = AddStyle(*layer, "Участок"), unused = AddStyle(*layer, "Подпись");
    TRef<IKorvanMapObjects> objects = Db->MapObjects();
    TRef<IKorvanMapObject> object = objects->AddObject(layer->Id());
    TRef<IKorvanContourPart> part = object->Shapes()->Add(-1, style->Id())->Contour()->AddPart(-1);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}})
      part->AddVertex(-1, x, y, 0);
    objects->Commit();
    // One row each in the feature table and in its korvan_gpkg_ table after the commit.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM \"" + table + "\""), "1");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM \"korvan_gpkg_" + table + "\""), "1");
    // While the object exists its style is refused, while the unused style goes at once.
    EXPECT_HOST_ERROR(style->Delete(), "используется объектами карты");
    unused->Delete();
    // Once the object is deleted and committed, its style can go, then the layer.
    objects->DeleteObject(object->Id());
    objects->Commit();
    style->Delete();
    layer->Delete();
    // The feature table goes with the layer, and the schema list matches the one before, so what
    // had taken the names is left as it was.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM sqlite_master WHERE name = '" + table + "'"), "0");
    EXPECT_EQ(Query(schema), before);
  }
}

TEST_F(HostMetadata, StylesKeepFlagsOptionsAndEveryPainterValue) {
  TRef<IKorvanLayer> layer = AddLayer("Пункты");
  TRef<IKorvanStyle> style = layer->Styles()->Add();
  style->SetName("Пункт опорной межевой сети");
  // Sets bit 1; after reopening Flags is exactly 1.
  style->SetFlags(style->Flags() | 1);
  style->SetOptionA(1);
  style->SetOptionB(3);
  style->SetOptionC(0);
  style->Save();
  // Painters are added after the first Save and reach the store with the second one, as the
  // reopened style shows.
  TRef<IKorvanStdPainter> std = KorvanCast<IKorvanStdPainter>(style->Painters()->Add(kpkStandard));
  std->Pen()->SetStyle(5);
  std->Pen()->SetWidth(0.25);
  std->Pen()->SetWidthScale(2.5);
  std->Pen()->SetColor(0x0000FF);
  std->Brush()->SetStyle(1);
  std->Brush()->SetBackColor(0x507FFF);
  std->Brush()->SetHatchColor(0x507FFF);
  std->Brush()->SetTransparency(6);
  TRef<IKorvanSymbolPainter> symbol = KorvanCast<IKorvanSymbolPainter>(style->Painters()->Add(kpkSymbol));
  symbol->SetPaintMethod(1);
  symbol->SetPictureZoomScale(0.0005);
  TRef<IKorvanPicture> picture = symbol->Picture();
  picture->SetMinX(-0.005);
  picture->SetMinY(-0.004);
  picture->SetMaxX(0.005);
  picture->SetMaxY(0.006);
  TRef<IKorvanEllipseFigure> ellipse = KorvanCast<IKorvanEllipseFigure>(picture->Figures()->Add(kfkEllipse));
  ellipse->SetX(-0.005);
  ellipse->SetY(-0.004);
  ellipse->SetWidth(0.01);
  ellipse->SetHeight(0.02);
  ellipse->Pen()->SetColor(0xFF0000);
  ellipse->Brush()->SetBackColor(0xFF00FF);
  TRef<IKorvanTextFigure> text = KorvanCast<IKorvanTextFigure>(picture->Figures()->Add(kfkText));
  text->SetAlignment(2);
  text->SetText("{Данные земельного участка.Кадастровый номер}");
  text->Font()->SetName("Arial");
  text->Font()->SetSize(12);
  text->Pen()->SetStyle(5);
  text->Brush()->SetStyle(1);
  // Figure kind 7 and painter kind 9 are refused, and the error names the kind.
  EXPECT_HOST_ERROR(picture->Figures()->Add(7), "вида 7");
  EXPECT_HOST_ERROR(style->Painters()->Add(9), "вида 9");
  KorvanCast<IKorvanTextPainter>(style->Painters()->Add(kpkText))->Font()->SetName("Courier");
  style->Save();
  const std::string styleId = style->Id();

  Reopen();
  TRef<IKorvanStyle> back = Db->GetStyle(styleId);
  EXPECT_EQ(back->Name(), "Пункт опорной межевой сети");
  EXPECT_EQ(back->Flags(), 1);
  EXPECT_EQ(back->OptionA(), 1);
  EXPECT_EQ(back->OptionB(), 3);
  EXPECT_EQ(back->OptionC(), 0);
  TRef<IKorvanPainters> painters = back->Painters();
  // Three painters in the order added: standard, symbol, text.
  ASSERT_EQ(painters->Count(), 3);
  TRef<IKorvanStdPainter> std2 = KorvanCast<IKorvanStdPainter>(painters->Item(0));
  EXPECT_EQ(std2->Pen()->Style(), 5);
  EXPECT_EQ(std2->Pen()->Width(), 0.25);
  EXPECT_EQ(std2->Pen()->WidthScale(), 2.5);
  EXPECT_EQ(std2->Pen()->Color(), 0x0000FF);
  EXPECT_EQ(std2->Brush()->Style(), 1);
  EXPECT_EQ(std2->Brush()->BackColor(), 0x507FFF);
  EXPECT_EQ(std2->Brush()->HatchColor(), 0x507FFF);
  EXPECT_EQ(std2->Brush()->Transparency(), 6);
  TRef<IKorvanSymbolPainter> symbol2 = KorvanCast<IKorvanSymbolPainter>(painters->Item(1));
  EXPECT_EQ(symbol2->PaintMethod(), 1);
  EXPECT_EQ(symbol2->PictureZoomScale(), 0.0005);
  TRef<IKorvanPicture> picture2 = symbol2->Picture();
  EXPECT_EQ(picture2->MinX(), -0.005);
  EXPECT_EQ(picture2->MinY(), -0.004);
  EXPECT_EQ(picture2->MaxX(), 0.005);
  EXPECT_EQ(picture2->MaxY(), 0.006);
  // Two figures in the order added, the ellipse and then the text.
  ASSERT_EQ(picture2->Figures()->Count(), 2);
  TRef<IKorvanEllipseFigure> ellipse2 = KorvanCast<IKorvanEllipseFigure>(picture2->Figures()->Item(0));
  EXPECT_EQ(ellipse2->X(), -0.005);
  EXPECT_EQ(ellipse2->Y(), -0.004);
  EXPECT_EQ(ellipse2->Width(), 0.01);
  EXPECT_EQ(ellipse2->Height(), 0.02);
  EXPECT_EQ(ellipse2->Pen()->Color(), 0xFF0000);
  EXPECT_EQ(ellipse2->Brush()->BackColor(), 0xFF00FF);
  TRef<IKorvanTextFigure> text2 = KorvanCast<IKorvanTextFigure>(picture2->Figures()->Item(1));
  EXPECT_EQ(text2->Alignment(), 2);
  EXPECT_EQ(text2->Text(), "{Данные земельного участка.Кадастровый номер}");
  EXPECT_EQ(text2->Font()->Name(), "Arial");
  EXPECT_EQ(text2->Font()->Size(), 12);
  EXPECT_EQ(text2->Pen()->Style(), 5);
  EXPECT_EQ(text2->Brush()->Style(), 1);
  EXPECT_EQ(KorvanCast<IKorvanTextPainter>(painters->Item(2))->Font()->Name(), "Courier");
}

TEST_F(HostMetadata, SemanticTablesKeepLinkTypeAndFieldInfos) {
  TRef<IKorvanLayer> layer = AddLayer("Земельные участки");
  TRef<IKorvanSemTable> table = layer->SemTables()->Add();
  table->SetName("Сведения о правах");
  table->SetDbTableName("InformationOfRights");
  table->SetLinkType(1);
  // Link type 2 is refused and the table keeps 1, as the reopened table shows.
  EXPECT_HOST_ERROR(table->SetLinkType(2), "Недопустимый тип связи 2");
  // A table name with a semicolon is refused.
  EXPECT_HOST_ERROR(table->SetDbTableName("x;y"), "Недопустимое имя");
  TRef<IKorvanSemFields> fields = table->Fields();
  fields->Add("RightType", "Вид права", "0002000000AB", "CODE", "NAME");
  // Field names are compared without case, so righttype clashes with RightType.
  EXPECT_HOST_ERROR(fields->Add("righttype", "", "", "", ""), "уже");
  EXPECT_HOST_ERROR(fields->Add("Reg]Date", "", "", "", ""), "Недопустимое имя");
  // A reference book id must be an object id, and 12345 is not one.
  EXPECT_HOST_ERROR(fields->Add("RegDate", "", "12345", "", ""), "не является идентификатором объекта");
  TRef<IKorvanSemFieldInfo> regDate = fields->Add("RegDate", "Дата", "", "", "");
  // A caption set after adding replaces the one given to Add.
  regDate->SetCaption("Дата регистрации");
  table->Save();

  Reopen();
  TRef<IKorvanSemTables> tables = Db->GetLayer(layer->Id())->SemTables();
  ASSERT_EQ(tables->Count(), 1);
  TRef<IKorvanSemTable> back = tables->Item(0);
  EXPECT_EQ(back->Name(), "Сведения о правах");
  EXPECT_EQ(back->DbTableName(), "InformationOfRights");
  EXPECT_EQ(back->LinkType(), 1);
  EXPECT_EQ(back->OwnerId(), layer->Id());
  // Two fields, from the two adds that were accepted, in their order.
  ASSERT_EQ(back->Fields()->Count(), 2);
  TRef<IKorvanSemFieldInfo> right = back->Fields()->Item(0);
  EXPECT_EQ(right->Name(), "RightType");
  EXPECT_EQ(right->Caption(), "Вид права");
  EXPECT_EQ(right->RefBookId(), "0002000000AB");
  EXPECT_EQ(right->RefKeyField(), "CODE");
  EXPECT_EQ(right->RefNameField(), "NAME");
  EXPECT_EQ(back->Fields()->Item(1)->Caption(), "Дата регистрации");
}

TEST_F(HostMetadata, ReferenceBooksUnderRegisteredIds) {
  const std::string guid = "{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}";
  // Registering the GUID as an id space lets GlobalToLocalId turn it and the number 7 into a local
  // id that AddWithId accepts.
  Db->RegisterIdSpace(guid);
  const std::string id = Db->GlobalToLocalId(TVariant(guid), TVariant(7));
  EXPECT_FALSE(Db->RefBookExists(id));
  TRef<IKorvanRefBook> book = Db->RefBooks()->AddWithId(id);
  EXPECT_EQ(book->Id(), id);
  book->SetName("Категории земель");
  // A reference book must name a database table before it can be saved.
  EXPECT_HOST_ERROR(book->Save(), "нет таблицы базы данных");
  // No table has the asked name yet, so UniqueTableName gives it back unchanged, as the stored
  // name below shows.
  book->SetDbTableName(Db->DbTables()->UniqueTableName("dCategories"));
  book->Save();
  EXPECT_TRUE(Db->RefBookExists(id));
  EXPECT_HOST_ERROR(Db->RefBooks()->AddWithId(id), "уже существует");
  // An id from a space never registered is refused, as is text that is no id.
  EXPECT_HOST_ERROR(Db->RefBooks()->AddWithId("00090000000C"), "не зарегистрировано");
  EXPECT_HOST_ERROR(Db->RefBooks()->AddWithId("abc"), "не является идентификатором объекта");
  TRef<IKorvanRefBook> back = Db->GetRefBook(id);
  EXPECT_EQ(back->Name(), "Категории земель");
  EXPECT_EQ(back->DbTableName(), "dCategories");
  // The list holds just this book.
  EXPECT_EQ(Db->RefBooks()->Count(), 1);
  EXPECT_HOST_ERROR(Db->GetRefBook("000100000999"), "не существует");
}

} // namespace
