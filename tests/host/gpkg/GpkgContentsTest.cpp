// Each layer of the store as GDAL lists it: a view of its map objects, each once with all its shapes, with
// the values of its main attribute table and the names reference books give its codes, named after the
// layer and the map, that follows the table's fields and the names; the layer's tables of several records
// per object as attributes, and nothing of the store's own.

#include "tests/host/HostFixture.h"
#include "tests/host/OgrLayers.h"
#include "platform/text/CodePages.h"

#include <gdal_utils.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

using GpkgContents = HostFixture;

TRef<IKorvanMapObject> AddSquare(IKorvanMapObjects& anObjects, IKorvanLayer& aLayer,
                                 const std::string& aStyleId, double anX, double aSide) {
  TRef<IKorvanMapObject> object = anObjects.AddObject(aLayer.Id());
  TRef<IKorvanContourPart> part = object->Shapes()->Add(-1, aStyleId)->Contour()->AddPart(-1);
  part->SetClosed(KorvanTrue);
  for (auto [x, y] : {std::pair{anX, 0.0}, {anX + aSide, 0.0}, {anX + aSide, aSide}, {anX, aSide}})
    part->AddVertex(-1, x, y, 0);
  return object;
}

TEST_F(GpkgContents, EachObjectIsOneFeatureWithItsValuesAndTheNamesOfItsCodes) {
  TRef<IKorvanRefBook> book = Db->RefBooks()->Add();
  book->SetName("Категории земель");
  book->SetDbTableName("dCategories");
  TRef<IKorvanSemDbTable> codes = book->Content();
  codes->Fields()->AddField("CODE", kftString, 12, 1, 0);
  codes->Fields()->AddField("NAME", kftString, 255, 1, 0);
  codes->ApplyStructure();
  book->Save();
  codes->Insert("[CODE],[NAME]", "?,?", TVariant::ArrayOf({TVariant("003002000000"), TVariant("Земли поселений")}));

  TRef<IKorvanLayer> layer = AddLayer("Земельные участки");
  TRef<IKorvanStyle> style = AddStyle(*layer, "Участок");
  TRef<IKorvanSemTable> main = AddSemTable(*layer, "Данные земельного участка", "Parcels", 0,
                                           {{"CadastralNumber", kftString},
                                            {"Category", kftString},
                                            {"DateCreated", kftDate},
                                            {"FID", kftString}});
  main->Fields()->Item(1)->SetRefBookId(book->Id());
  main->Fields()->Item(1)->SetRefKeyField("CODE");
  main->Fields()->Item(1)->SetRefNameField("NAME");
  main->Save();
  AddSemTable(*layer, "Сведения о правах", "Rights", 1, {{"RightType", kftString}});
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> parcel = AddSquare(*objects, *layer, style->Id(), 0, 10);
  parcel->SemData()->SetValue("Данные земельного участка", "CadastralNumber", TVariant("37:05:0102003:7"), 0);
  parcel->SemData()->SetValue("Данные земельного участка", "Category", TVariant("003002000000"), 0);
  parcel->SemData()->SetValue("Данные земельного участка", "DateCreated", TVariant("17.06.2015"), 0);
  parcel->SemData()->SetValue("Данные земельного участка", "FID", TVariant("поле"), 0);
  const int32_t right = parcel->SemData()->AddRecord("Сведения о правах");
  parcel->SemData()->SetValue("Сведения о правах", "RightType", TVariant("001001"), right);
  // Three contours in two shapes, one of them of two parts; no record.
  TRef<IKorvanMapObject> contours = AddSquare(*objects, *layer, style->Id(), 20, 5);
  TRef<IKorvanContour> second = contours->Shapes()->Add(-1, style->Id())->Contour();
  for (double x : {40.0, 60.0}) {
    TRef<IKorvanContourPart> part = second->AddPart(-1);
    part->SetClosed(KorvanTrue);
    for (auto [px, py] : {std::pair{x, 0.0}, {x + 2, 0.0}, {x + 2, 2.0}, {x, 2.0}})
      part->AddVertex(-1, px, py, 0);
  }
  objects->Commit();

  const std::string view = "Земельные участки - Карта";
  const auto layers = OgrLayers(FileName());
  std::vector<std::string> names;
  for (const auto& [name, listed] : layers)
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{view, "Земельные участки. Сведения о правах - Карта", "Слои"}));
  ASSERT_TRUE(layers.count(view));
  const TOgrLayer& listed = layers.at(view);
  EXPECT_EQ(listed.Geometry, wkbMultiPolygon);
  EXPECT_EQ(listed.FidColumn, "fid");
  EXPECT_EQ(listed.Features, 2);
  const std::map<std::string, OGRFieldType> fields = {{"object_id", OFTString},       {"CadastralNumber", OFTString},
                                                      {"Category", OFTString},        {"Category_name", OFTString},
                                                      {"DateCreated", OFTDate},       {"FID_", OFTString}};
  EXPECT_EQ(listed.Fields, fields);
  std::vector<std::string> rows;
  ASSERT_TRUE(ForEachOgrFeature(FileName(), view, [&](OGRFeatureH aFeature) {
    const auto text = [&](const char* aField) {
      return std::string(OGR_F_GetFieldAsString(aFeature, OGR_F_GetFieldIndex(aFeature, aField)));
    };
    rows.push_back(text("object_id") + " " + text("CadastralNumber") + " " + text("Category_name") + " " +
                   OgrDate(aFeature, "DateCreated") + " " + text("FID_") + " " +
                   std::to_string(OGR_G_Area(OGR_F_GetGeometryRef(aFeature))));
  }));
  EXPECT_EQ(rows, (std::vector<std::string>{
                      parcel->Id() + " 37:05:0102003:7 Земли поселений 2015-06-17 поле 100.000000",
                      contours->Id() + "     33.000000"}));
  // The names are read-only.
  EXPECT_ANY_THROW(Db->Sql().Exec("UPDATE \"" + view + "\" SET \"Category_name\" = 'x'"));
}

// A store made before the objects' geometries had a table of their own (each shape's blob in its feature
// table, registered) gets them when it is opened: each object one feature, the feature table no longer
// listed.
TEST_F(GpkgContents, AStoreOfShapeBlobsGetsItsObjectsGeometriesWhenOpened) {
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  TRef<IKorvanStyle> style = AddStyle(*layer, "Участок");
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  // The index rounds the first's left bound further out than the second's, which is the outermost and on
  // no other edge.
  TRef<IKorvanMapObject> twice = AddSquare(*objects, *layer, style->Id(), 499978.02, 10);
  AddSquare(*objects, *layer, style->Id(), 499978, 5);
  TRef<IKorvanContourPart> part = twice->Shapes()->Add(-1, style->Id())->Contour()->AddPart(-1);
  part->SetClosed(KorvanTrue);
  for (auto [x, y] : {std::pair{499990.0, -5.0}, {499992.0, -5.0}, {499992.0, -3.0}, {499990.0, -3.0}})
    part->AddVertex(-1, x, y, 0);
  objects->Commit();
  const std::string table = "layer_" + layer->Id();
  Db->Sql().Exec("DROP TABLE \"korvan_gpkg_" + table + "\"");
  Db->Sql().Exec("ALTER TABLE \"" + table + "\" ADD COLUMN geom GEOMETRY");
  Db->Sql().Exec("INSERT OR REPLACE INTO gpkg_contents (table_name, data_type, identifier) VALUES ('" +
                 table + "', 'features', '" + table + "')");
  Db->Sql().Exec("INSERT INTO gpkg_geometry_columns VALUES ('" + table + "', 'geom', 'GEOMETRY', -1, 0, 0)");
  twice = nullptr;
  part = nullptr;
  objects = nullptr;
  style = nullptr;
  layer = nullptr;
  Reopen();

  const auto layers = OgrLayers(FileName());
  EXPECT_FALSE(layers.count(table));
  ASSERT_TRUE(layers.count("Участки - Карта"));
  EXPECT_EQ(layers.at("Участки - Карта").Geometry, wkbMultiPolygon);
  std::vector<double> areas;
  ASSERT_TRUE(ForEachOgrFeature(FileName(), "Участки - Карта", [&](OGRFeatureH aFeature) {
    areas.push_back(OGR_G_Area(OGR_F_GetGeometryRef(aFeature)));
  }));
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_NEAR(areas[0], 104, 1e-6);
  EXPECT_NEAR(areas[1], 25, 1e-6);
  EXPECT_EQ(Query("SELECT min_x || ' ' || max_x FROM gpkg_contents WHERE table_name = 'Участки - Карта'"),
            "499978.0 499992.0");
}

// The view is made again where the table's fields, the layer's tables or the names change, and goes
// with its layer; the table's structure changes as before with the view beside it.
TEST_F(GpkgContents, TheViewFollowsTheFieldsTheTablesAndTheNames) {
  TRef<IKorvanLayer> layer = AddLayer("Зоны");
  TRef<IKorvanSemTable> table = AddSemTable(*layer, "Данные зоны", "Zones", 0, {{"Description", kftString}});
  // GDAL finds a view's key in its first row.
  TRef<IKorvanStyle> style = AddStyle(*layer, "Зона");
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  const std::string zone = AddSquare(*objects, *layer, style->Id(), 0, 1)->Id();
  objects->Commit();
  const auto fieldsOf = [&](const std::string& aView) {
    std::vector<std::string> names;
    const auto layers = OgrLayers(FileName());
    if (const auto it = layers.find(aView); it != layers.end())
      for (const auto& [name, type] : it->second.Fields)
        names.push_back(name);
    return names;
  };
  EXPECT_EQ(fieldsOf("Зоны - Карта"), (std::vector<std::string>{"Description", "object_id"}));

  TRef<IKorvanSemDbTable> dbTable = table->DbTable();
  dbTable->Fields()->AddField("AccountNumber", kftString, 20, 0, 0);
  dbTable->ApplyStructure();
  EXPECT_EQ(fieldsOf("Зоны - Карта"), (std::vector<std::string>{"AccountNumber", "Description", "object_id"}));
  // A field dropped makes the table again under its name.
  dbTable->Fields()->FieldByName("Description")->Delete();
  dbTable->ApplyStructure();
  EXPECT_EQ(fieldsOf("Зоны - Карта"), (std::vector<std::string>{"AccountNumber", "object_id"}));

  layer->SetName("Зоны с особыми условиями");
  layer->Save();
  TRef<IKorvanVectorMap> map = Map();
  map->SetName("План 37:05");
  map->Save();
  auto layers = OgrLayers(FileName());
  EXPECT_FALSE(layers.count("Зоны - Карта"));
  EXPECT_TRUE(layers.count("Зоны с особыми условиями - План 37:05"));

  dbTable->Drop();
  EXPECT_EQ(fieldsOf("Зоны с особыми условиями - План 37:05"), (std::vector<std::string>{"object_id"}));
  table->Delete();
  objects->DeleteObject(zone);
  objects->Commit();
  style->Delete();
  layer->Delete();
  layers = OgrLayers(FileName());
  EXPECT_FALSE(layers.count("Зоны с особыми условиями - План 37:05"));
  // The list of layers stays.
  EXPECT_EQ(Query("SELECT group_concat(name) FROM sqlite_master WHERE type = 'view'"), "Слои");
  EXPECT_EQ(Query("SELECT group_concat(table_name) FROM gpkg_contents WHERE data_type <> 'korvan'"), "Слои");
}

// A store lists only the list of layers from its start, none of its own tables, before any layer has a
// view; so does a store made before the list came with the store, once opened.
TEST_F(GpkgContents, AStoreWithoutLayersListsNoneOfItsOwnTables) {
  const auto names = [&] {
    std::vector<std::string> listed;
    for (const auto& [name, layer] : OgrLayers(FileName()))
      listed.push_back(name);
    return listed;
  };
  EXPECT_EQ(names(), std::vector<std::string>{"Слои"});
  for (const char* statement : {"DROP VIEW \"Слои\"", "DELETE FROM gpkg_contents", "DROP TABLE korvan_gpkg_views",
                                "DROP TABLE korvan_gpkg_record_views", "DROP TABLE korvan_gpkg_types",
                                "DROP TABLE gpkg_ogr_contents"})
    Db->Sql().Exec(statement);
  // With nothing registered as attributes GDAL lists every table.
  ASSERT_GT(names().size(), 10u);
  Reopen();
  EXPECT_EQ(names(), std::vector<std::string>{"Слои"});
}

// A long name is shortened at a word, with the brackets it opens closed and never after a preposition
// or a conjunction, keeping the map's name, which tells maps of one territory apart, whole.
TEST_F(GpkgContents, LongNamesAreShortenedAtAWordWithTheirBracketsClosed) {
  struct TCase {
    const char *Layer, *Caption, *Map;
    const char *View, *RecordView;
  } cases[] = {
      {"Земельные участки", "Сведения об ограничениях (обременениях) прав",
       "26:05:060402 (№26/501/16-410584 от 2016-11-22)",
       "Земельные участки - 26:05:060402 (№26/501/16-410584 от 2016-11-22)",
       "Земельные участки. Сведения об ограничениях (обременениях) прав - 26:05:060402 (№26/501/16-410584 от "
       "2016-11-22)"},
      {"Зоны с особыми условиями использования территорий (по данным реестра недвижимости)",
       "Сведения о частях зоны (участках и контурах, учтённых в реестре до 2017 года) и о правах на них",
       "План территории (№ 7 от 2020-01-01)",
       "Зоны с особыми условиями использования территорий - План территории (№ 7 от 2020-01-01)",
       "Зоны с особыми условиями использования. Сведения о частях зоны (участках) - План территории (№ 7 от "
       "2020-01-01)"},
      {"Здания, сооружения, незавершённые объекты", "Характеристики сооружений и незавершённых объектов",
       "26:05:060402 (№26/501/16-410584 от 2016-11-22)",
       "Здания сооружения незавершённые объекты - 26:05:060402 (№26/501/16-410584 от 2016-11-22)",
       "Здания сооружения незавершённые. Характеристики сооружений - 26:05:060402 (№26/501/16-410584 от "
       "2016-11-22)"},
      {"ОченьДлинноеНазваниеСлояБезПробеловКотороеНеПомещаетсяВИмяПредставленияЦеликом", "Права", "План 2",
       "ОченьДлинноеНазваниеСлояБезПробеловКотороеНеПомещаетсяВИ - План 2",
       "ОченьДлинноеНазваниеСлояБезПробеловКот. Права - План 2"},
  };
  for (const TCase& c : cases) {
    TRef<IKorvanVectorMap> map = KorvanCast<IKorvanVectorMap>(Db->GetArea(Host.AreaId)->Maps()->Add());
    map->SetName(c.Map);
    map->Save();
    TRef<IKorvanLayer> layer = map->Layers()->Add();
    layer->SetName(c.Layer);
    layer->Save();
    AddSemTable(*layer, c.Caption, "Records", 1, {{"Value", kftString}});
  }
  const auto layers = OgrLayers(FileName());
  for (const TCase& c : cases) {
    EXPECT_TRUE(layers.count(c.View)) << c.View;
    EXPECT_TRUE(layers.count(c.RecordView)) << c.RecordView;
  }
}

// Each part of a shortened name stays within its bound together with the brackets it closes: the layer's
// name 56 characters (38 beside a table's caption), the map's what the layer's leaves of 112 (56 beside a
// caption), the caption what the two leave.
TEST_F(GpkgContents, ShortenedPartsStayWithinTheirBoundsWithTheBracketsTheyClose) {
  const std::string layerName =
      "Слой (один (два (три (четыре (пять (шесть (семь (восемь (девять (десять (одиннадцать";
  const std::string mapName =
      "Карта (север (юг (восток (запад (центр (окраина (пригород (посёлок (хутор (село (выселки";
  const std::string caption =
      "Таблица (первая (вторая (третья (четвёртая (пятая (шестая (седьмая (восьмая (девятая (десятая";
  TRef<IKorvanVectorMap> map = KorvanCast<IKorvanVectorMap>(Db->GetArea(Host.AreaId)->Maps()->Add());
  map->SetName(mapName);
  map->Save();
  TRef<IKorvanLayer> layer = map->Layers()->Add();
  layer->SetName(layerName);
  layer->Save();
  AddSemTable(*layer, caption, "Records", 1, {{"Value", kftString}});
  // The part's length in characters, and whether its brackets close in order.
  const auto length = [](const std::string& aPart) { return Utf8Length(aPart); };
  const auto closed = [](const std::string& aPart) {
    int depth = 0;
    for (char c : aPart)
      if ((depth += c == '(' ? 1 : c == ')' ? -1 : 0) < 0) return false;
    return depth == 0;
  };
  int views = 0;
  for (const auto& [name, ogrLayer] : OgrLayers(FileName())) {
    if (name.rfind("Слой (", 0) != 0) continue;
    ++views;
    const size_t table = name.find(". "), mapAt = name.rfind(" - ");
    ASSERT_NE(mapAt, std::string::npos) << name;
    const std::string layerPart = name.substr(0, std::min(table, mapAt)), mapPart = name.substr(mapAt + 3);
    EXPECT_LE(length(layerPart), table == std::string::npos ? 56u : 38u) << name;
    EXPECT_LE(length(mapPart), table == std::string::npos ? 112u - length(layerPart) : 56u) << name;
    for (const std::string& part : {layerPart, mapPart})
      EXPECT_TRUE(closed(part)) << part;
    EXPECT_GT(length(layerPart), 20u) << name; // shortened, not lost
    if (table == std::string::npos) continue;
    const std::string tablePart = name.substr(table + 2, mapAt - table - 2);
    EXPECT_LE(length(tablePart), 117u - length(layerPart) - length(" - " + mapPart)) << name;
    EXPECT_TRUE(closed(tablePart)) << tablePart;
  }
  EXPECT_EQ(views, 2);
}

// The names a reference book gives codes read on one line in the views, whatever the layout of the
// agency's list; the book keeps them as the list has them.
TEST_F(GpkgContents, NamesOfCodesReadOnOneLine) {
  TRef<IKorvanRefBook> book = Db->RefBooks()->Add();
  book->SetName("Виды участков");
  book->SetDbTableName("dParcels");
  TRef<IKorvanSemDbTable> codes = book->Content();
  codes->Fields()->AddField("CODE", kftString, 12, 1, 0);
  codes->Fields()->AddField("NAME", kftString, 255, 1, 0);
  codes->ApplyStructure();
  book->Save();
  const std::pair<const char*, const char*> names[] = {
      {"Обособленный участок\n\t\t\t", "Обособленный участок"},
      {"\r\n   Единое  землепользование\t", "Единое землепользование"},
      {"Многоконтурный\n\t\tучасток", "Многоконтурный участок"},
      {"Землепользование", "Землепользование"},
  };
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  const std::string style = AddStyle(*layer, "Участок")->Id();
  TRef<IKorvanSemTable> main = AddSemTable(*layer, "Данные участка", "Plots", 0, {{"Kind", kftString}});
  main->Fields()->Item(0)->SetRefBookId(book->Id());
  main->Fields()->Item(0)->SetRefKeyField("CODE");
  main->Fields()->Item(0)->SetRefNameField("NAME");
  main->Save();
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  int code = 0;
  for (const auto& [listed, read] : names) {
    const std::string text = std::to_string(++code);
    codes->Insert("[CODE],[NAME]", "?,?", TVariant::ArrayOf({TVariant(text), TVariant(listed)}));
    AddSquare(*objects, *layer, style, code * 10, 1)->SemData()->SetValue("Данные участка", "Kind", TVariant(text), 0);
  }
  objects->Commit();
  std::map<std::string, std::string> read;
  ASSERT_TRUE(ForEachOgrFeature(FileName(), "Участки - Карта", [&](OGRFeatureH aFeature) {
    read[OGR_F_GetFieldAsString(aFeature, OGR_F_GetFieldIndex(aFeature, "Kind"))] =
        OGR_F_GetFieldAsString(aFeature, OGR_F_GetFieldIndex(aFeature, "Kind_name"));
  }));
  code = 0;
  for (const auto& [listed, expected] : names) {
    const std::string text = std::to_string(++code);
    EXPECT_EQ(read[text], expected) << text;
    EXPECT_EQ(Query("SELECT NAME FROM dParcels WHERE CODE = '" + text + "'"), listed) << text;
  }
  // A column of the view's own making is declared, as GeoPackage asks of every column.
  EXPECT_EQ(Query("SELECT type FROM pragma_table_info('Участки - Карта') WHERE name = 'Kind_name'"), "TEXT");
}

// A layer no object was written to is declared as its first style that draws something draws, so that
// other programs show it as a layer of points, lines or areas; once objects are written, as they are.
TEST_F(GpkgContents, AnEmptyLayerIsDeclaredAsItsStylesDraw) {
  enum TDraws { dArea, dLine, dPoint, dCaption };
  const auto addStyle = [&](IKorvanLayer& aLayer, TDraws aDraws) {
    TRef<IKorvanStyle> style = AddStyle(aLayer, "Стиль");
    if (aDraws == dArea || aDraws == dLine) {
      TRef<IKorvanStdPainter> painter = KorvanCast<IKorvanStdPainter>(style->Painters()->Add(kpkStandard));
      painter->Brush()->SetStyle(aDraws == dLine ? 1 : 0);
    } else {
      TRef<IKorvanSymbolPainter> painter = KorvanCast<IKorvanSymbolPainter>(style->Painters()->Add(kpkSymbol));
      painter->Picture()->Figures()->Add(aDraws == dPoint ? kfkEllipse : kfkText);
    }
    style->Save();
    return style;
  };
  const struct {
    const char* Layer;
    std::vector<TDraws> Styles;
    OGRwkbGeometryType Read;
  } cases[] = {
      {"Участки", {dArea, dCaption}, wkbPolygon}, {"Границы", {dLine}, wkbLineString},
      {"Пункты", {dPoint}, wkbPoint},            {"Подписи", {dCaption}, wkbUnknown},
      {"Здания", {dArea, dPoint}, wkbPolygon},   {"Знаки", {dCaption, dPoint, dArea}, wkbPoint},
      {"Без стилей", {}, wkbUnknown},
  };
  std::vector<TRef<IKorvanLayer>> layers;
  for (const auto& c : cases) {
    layers.push_back(AddLayer(c.Layer));
    for (TDraws draws : c.Styles)
      addStyle(*layers.back(), draws);
  }
  auto listed = OgrLayers(FileName());
  for (const auto& c : cases) {
    const std::string view = std::string(c.Layer) + " - Карта";
    ASSERT_TRUE(listed.count(view)) << view;
    EXPECT_EQ(listed.at(view).Geometry, c.Read) << view;
  }
  // A point written to the layer of areas: the layer holds points.
  const std::string point = addStyle(*layers.front(), dPoint)->Id();
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  objects->AddObject(layers.front()->Id())->Shapes()->Add(-1, point)->Contour()->AddPart(-1)->AddVertex(-1, 1, 1, 0);
  objects->Commit();
  listed = OgrLayers(FileName());
  EXPECT_EQ(listed.at("Участки - Карта").Geometry, wkbPoint);
}

// QGIS counts a GeoPackage layer as GDAL does where the file has GDAL's table of feature counts; else it
// counts the rows up to a threshold (100,000) and beyond it takes the span of the rowids, which a view
// has none of. Here the threshold is 2, so that three objects are beyond it.
int64_t QgisFeatureCount(const std::string& aFileName, const std::string& aLayer, int64_t aThreshold) {
  GDALDatasetH dataset = OpenOgr(aFileName);
  if (!dataset) return -1;
  const auto single = [&](const std::string& aSql, bool& aFound) {
    int64_t value = -1;
    CPLPushErrorHandler(CPLQuietErrorHandler);
    OGRLayerH result = GDALDatasetExecuteSQL(dataset, aSql.c_str(), nullptr, nullptr);
    CPLPopErrorHandler();
    aFound = result != nullptr;
    if (!result) return value;
    if (OGRFeatureH feature = OGR_L_GetNextFeature(result)) {
      value = OGR_F_GetFieldAsInteger64(feature, 0);
      OGR_F_Destroy(feature);
    }
    GDALDatasetReleaseResultSet(dataset, result);
    return value;
  };
  const std::string quoted = "\"" + aLayer + "\"";
  bool found = false;
  int64_t count = -1;
  single("SELECT 1 FROM gpkg_ogr_contents LIMIT 0", found);
  if (found) {
    count = OGR_L_GetFeatureCount(GDALDatasetGetLayerByName(dataset, aLayer.c_str()), TRUE);
  } else {
    count = single("SELECT COUNT(*) FROM (SELECT 1 FROM " + quoted + " LIMIT " + std::to_string(aThreshold) + ")",
                   found);
    if (count == aThreshold)
      count = single("SELECT MAX(ROWID) FROM " + quoted, found) - single("SELECT MIN(ROWID) FROM " + quoted, found) + 1;
  }
  GDALClose(dataset);
  return count;
}

TEST_F(GpkgContents, QgisCountsTheObjectsOfAView) {
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  const std::string style = AddStyle(*layer, "Участок")->Id();
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  for (double x : {0.0, 10.0, 20.0})
    AddSquare(*objects, *layer, style, x, 5);
  objects->Commit();
  objects = nullptr;
  layer = nullptr;
  EXPECT_EQ(QgisFeatureCount(FileName(), "Участки - Карта", 2), 3);
  // A store made before the table gets it when opened.
  Db->Sql().Exec("DROP TABLE gpkg_ogr_contents");
  Reopen();
  EXPECT_EQ(QgisFeatureCount(FileName(), "Участки - Карта", 2), 3);
}

// Names reach SQL only checked and quoted: what a name may not hold becomes a blank, and two layers of
// one name get views numbered apart.
TEST_F(GpkgContents, NamesFromOutsideMakeViewsOfSafeNames) {
  TRef<IKorvanVectorMap> map = Map();
  map->SetName("Карта\"; DROP TABLE korvan_layers; --\n[x]");
  map->Save();
  AddLayer("Слой");
  AddLayer("Слой");
  const std::string unnamed = AddLayer("")->Id();
  const auto layers = OgrLayers(FileName());
  for (const std::string& name :
       {std::string("Слой - Карта DROP TABLE korvan_layers -- x"), std::string("Слой - Карта DROP TABLE korvan_layers -- x (2)"),
        "Слой " + unnamed + " - Карта DROP TABLE korvan_layers -- x"})
    EXPECT_TRUE(layers.count(name)) << name;
  EXPECT_EQ(Db->Sql().QueryInt64("SELECT COUNT(*) FROM korvan_layers", 0), 3);
}

// Names the view of a new layer or its spatial index would take that a table or a trigger of the database
// has already, in any case of letters: the view is numbered past them, its objects are found through its
// index and what had the names stays. With every name of the view taken, the layer is refused, naming the
// name taken.
TEST_F(GpkgContents, AViewTakesNoNameThatItsIndexWouldFindTaken) {
  const std::string taken[] = {
      "CREATE TABLE \"RTREE_Участки - Карта_GEOM_node\" (a)",
      "CREATE TRIGGER \"rtree_Участки - Карта (2)_geom_insert\" AFTER INSERT ON korvan_info BEGIN SELECT 1; END",
  };
  for (const std::string& statement : taken) Db->Sql().Exec(statement);
  const std::string schema =
      "SELECT group_concat(name || ' ' || sql, '\n') FROM (SELECT * FROM sqlite_master WHERE name IN "
      "('RTREE_Участки - Карта_GEOM_node', 'rtree_Участки - Карта (2)_geom_insert') ORDER BY name)";
  const std::string before = Query(schema);
  TRef<IKorvanLayer> layer = AddLayer("Участки");
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  AddSquare(*objects, *layer, AddStyle(*layer, "Участок")->Id(), 0, 10);
  objects->Commit();
  const auto layers = OgrLayers(FileName());
  ASSERT_TRUE(layers.count("Участки - Карта (3)"));
  EXPECT_EQ(layers.at("Участки - Карта (3)").Features, 1);
  EXPECT_EQ(Query("SELECT count(*) FROM \"rtree_Участки - Карта (3)_geom\" WHERE minx <= 1 AND maxx >= 1"), "1");
  EXPECT_EQ(Query(schema), before);

  TRef<IKorvanLayer> refused = Map()->Layers()->Add();
  {
    TSqliteTransaction transaction(Db->Sql());
    for (int n = 1; n <= 1000; ++n)
      Db->Sql().Exec("CREATE TABLE \"Дороги - Карта" + (n == 1 ? std::string() : " (" + std::to_string(n) + ")") +
                     "\" (a)");
    Db->Sql().Exec("CREATE TABLE \"RTREE_Слой " + refused->Id() + "_GEOM\" (a)");
    transaction.Commit();
  }
  refused->SetName("Дороги");
  EXPECT_HOST_ERROR(refused->Save(), "Представление \"Слой " + refused->Id() + "\" не создано: имя \"rtree_Слой " +
                                         refused->Id() + "_geom\" уже занято");
  EXPECT_FALSE(Db->LayerExists(refused->Id()));
}

// GDAL's check of a GeoPackage wants each registered geometry column declared in SQL as the type its
// registration names; a view's column takes the declared type of a typed table that gives no rows. A file
// whose table of types has only the columns of dates gets those of geometry when a view is made again.
TEST_F(GpkgContents, EachGeometryColumnIsDeclaredAsItsRegistrationNamesIt) {
  TRef<IKorvanLayer> dated = AddLayer("Участки");
  AddSemTable(*dated, "Данные участка", "Plots", 0, {{"DateCreated", kftDate}});
  TRef<IKorvanStyle> datedStyle = AddStyle(*dated, "Участок");
  Db->Sql().Exec("DROP TABLE korvan_gpkg_types");
  Db->Sql().Exec("CREATE TABLE korvan_gpkg_types (date_value DATE, datetime_value DATETIME)");

  TRef<IKorvanLayer> points = AddLayer("Пункты"), lines = AddLayer("Границы"), mixed = AddLayer("Разное");
  AddLayer("Пустой");
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  AddSquare(*objects, *dated, datedStyle->Id(), 0, 10)
      ->SemData()
      ->SetValue("Данные участка", "DateCreated", TVariant("17.06.2015"), 0);
  const auto addPart = [&](IKorvanLayer& aLayer, std::initializer_list<std::pair<double, double>> aVertices) {
    TRef<IKorvanMapObject> object = objects->AddObject(aLayer.Id());
    TRef<IKorvanContourPart> part =
        object->Shapes()->Add(-1, AddStyle(aLayer, "Знак")->Id())->Contour()->AddPart(-1);
    for (auto [x, y] : aVertices)
      part->AddVertex(-1, x, y, 0);
  };
  addPart(*points, {{1, 1}});
  addPart(*lines, {{0, 0}, {5, 5}});
  addPart(*mixed, {{2, 2}});
  AddSquare(*objects, *mixed, AddStyle(*mixed, "Контур")->Id(), 0, 1);
  objects->Commit();

  std::map<std::string, std::pair<std::string, std::string>> declared; // registered, in SQL
  TSqliteStatement& st = Db->Sql().Cached(
      "SELECT g.table_name, g.geometry_type_name, (SELECT type FROM pragma_table_info(g.table_name) "
      "WHERE name = g.column_name) FROM gpkg_geometry_columns g");
  TStatementReset reset(st);
  while (st.Step())
    declared[std::string(st.ColumnText(0))] = {std::string(st.ColumnText(1)), std::string(st.ColumnText(2))};
  EXPECT_EQ(declared.size(), 5u);
  for (const auto& [table, types] : declared)
    EXPECT_EQ(types.second, types.first) << table;
  const std::pair<const char*, const char*> views[] = {{"Участки - Карта", "POLYGON"},
                                                       {"Пункты - Карта", "POINT"},
                                                       {"Границы - Карта", "LINESTRING"},
                                                       {"Разное - Карта", "GEOMETRY"},
                                                       {"Пустой - Карта", "GEOMETRY"}};
  for (const auto& [view, type] : views)
    EXPECT_EQ(declared[view].first, type) << view;

  std::vector<std::string> rows;
  ASSERT_TRUE(ForEachOgrFeature(FileName(), "Участки - Карта", [&](OGRFeatureH aFeature) {
    rows.push_back(OgrDate(aFeature, "DateCreated") + " " +
                   std::to_string(OGR_G_Area(OGR_F_GetGeometryRef(aFeature))));
  }));
  EXPECT_EQ(rows, (std::vector<std::string>{"2015-06-17 100.000000"}));
}

// A layer's view is registered as the narrowest type that covers its shapes, arcs and parts counted, and
// GDAL reads the layer as that type.
TEST_F(GpkgContents, AViewIsRegisteredAsTheTypeOfItsAreas) {
  using TPart = std::vector<std::array<double, 3>>; // x, y and the convexity of the edge that follows
  const TPart square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
              farSquare = {{3, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}},
              circle = {{6, 0, 1}, {4, 0, 1}}; // two half circles
  struct TCase {
    const char* Layer;
    std::vector<TPart> Parts; // of one shape
    std::string Registered;
    OGRwkbGeometryType Read;
  } cases[] = {
      {"Квадрат", {square}, "POLYGON", wkbPolygon},
      {"Два квадрата", {square, farSquare}, "MULTIPOLYGON", wkbMultiPolygon},
      {"Круг", {circle}, "CURVEPOLYGON", wkbCurvePolygon},
      {"Квадрат и круг", {square, circle}, "MULTISURFACE", wkbMultiSurface},
  };
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  for (const TCase& c : cases) {
    TRef<IKorvanLayer> layer = AddLayer(c.Layer);
    TRef<IKorvanContour> contour =
        objects->AddObject(layer->Id())->Shapes()->Add(-1, AddStyle(*layer, "Контур")->Id())->Contour();
    for (const TPart& vertices : c.Parts) {
      TRef<IKorvanContourPart> part = contour->AddPart(-1);
      part->SetClosed(KorvanTrue);
      for (const auto& [x, y, convexity] : vertices)
        part->AddVertex(-1, x, y, convexity);
    }
  }
  objects->Commit();
  const auto layers = OgrLayers(FileName());
  TSqliteStatement& registered =
      Db->Sql().Cached("SELECT geometry_type_name FROM gpkg_geometry_columns WHERE table_name = ?");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Layer);
    const std::string view = std::string(c.Layer) + " - Карта";
    TStatementReset reset(registered);
    registered.BindText(1, view);
    ASSERT_TRUE(registered.Step());
    EXPECT_EQ(registered.ColumnText(0), c.Registered);
    ASSERT_TRUE(layers.count(view));
    EXPECT_EQ(layers.at(view).Geometry, c.Read) << OGRGeometryTypeToName(layers.at(view).Geometry);
  }
}

// Date-times read through the view as they were written, those before the day numbers' day 0
// (1899-12-30) too, whose fraction of a day counts forward from the whole day.
TEST_F(GpkgContents, DateTimesReadThroughTheViewAsWritten) {
  TRef<IKorvanLayer> layer = AddLayer("Наблюдения");
  TRef<IKorvanStyle> style = AddStyle(*layer, "Пункт");
  AddSemTable(*layer, "Данные наблюдения", "Observations", 0, {{"Observed", kftDateTime}});
  const std::vector<std::string> times = {"2015-06-17T10:30:00", "1899-12-30T00:00:00",
                                          "1899-12-30T18:00:00", "1899-12-29T06:00:00",
                                          "1899-12-29T18:00:00", "1800-03-01T12:15:30"};
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  for (const std::string& time : times)
    AddSquare(*objects, *layer, style->Id(), 0, 1)
        ->SemData()
        ->SetValue("Данные наблюдения", "Observed", TVariant(time), 0);
  objects->Commit();

  std::vector<std::string> inSql, inGdal;
  TSqliteStatement& st = Db->Sql().Cached("SELECT \"Observed\" FROM \"Наблюдения - Карта\" ORDER BY fid");
  TStatementReset reset(st);
  while (st.Step())
    inSql.emplace_back(st.ColumnText(0));
  ASSERT_TRUE(ForEachOgrFeature(FileName(), "Наблюдения - Карта", [&](OGRFeatureH aFeature) {
    int year, month, day, hour, minute, zone;
    float second;
    char text[32] = "";
    if (OGR_F_GetFieldAsDateTimeEx(aFeature, OGR_F_GetFieldIndex(aFeature, "Observed"), &year, &month, &day,
                                   &hour, &minute, &second, &zone))
      std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02.0f", year, month, day, hour, minute,
                    static_cast<double>(second));
    inGdal.emplace_back(text);
  }));
  std::vector<std::string> stored;
  for (const std::string& time : times)
    stored.push_back(time + ".000");
  EXPECT_EQ(inSql, stored);
  EXPECT_EQ(inGdal, times);
}

// GDAL makes no GeoPackage layer whose name begins with an ASCII sign other than '_', nor one of the
// database's own prefixes: such a view gets a '_' before its name, so that ogr2ogr copies the whole
// database into another GeoPackage instead of stopping at it.
TEST_F(GpkgContents, EveryViewNameIsOneGdalMakesALayerOf) {
  const std::pair<const char*, const char*> cases[] = {
      {"(№ от )", "_(№ от ) - План"}, {"-1", "_-1 - План"},        {"gpkgслой", "_gpkgслой - План"},
      {"_слой", "_слой - План"},      {"«Слой»", "«Слой» - План"}, {"Слой (№ 7)", "Слой (№ 7) - План"}};
  for (const auto& [layerName, viewName] : cases) {
    TRef<IKorvanVectorMap> map = KorvanCast<IKorvanVectorMap>(Db->GetArea(Host.AreaId)->Maps()->Add());
    map->SetName("План");
    map->Save();
    TRef<IKorvanLayer> layer = map->Layers()->Add();
    layer->SetName(layerName);
    layer->Save();
  }
  const std::string copy = FileName() + ".copy.gpkg";
  std::remove(copy.c_str());
  GDALDatasetH source = OpenOgr(FileName());
  ASSERT_NE(source, nullptr);
  char* arguments[] = {const_cast<char*>("-f"), const_cast<char*>("GPKG"), nullptr};
  GDALVectorTranslateOptions* options = GDALVectorTranslateOptionsNew(arguments, nullptr);
  int usageError = 0;
  CPLErrorReset();
  GDALDatasetH copied = GDALVectorTranslate(copy.c_str(), nullptr, 1, &source, options, &usageError);
  GDALVectorTranslateOptionsFree(options);
  EXPECT_NE(copied, nullptr);
  if (copied) GDALClose(copied);
  GDALClose(source);
  EXPECT_EQ(CPLGetLastErrorType(), CE_None) << CPLGetLastErrorMsg();
  const auto layers = OgrLayers(copy);
  for (const auto& [layerName, viewName] : cases)
    EXPECT_TRUE(layers.count(viewName)) << layerName;
  std::remove(copy.c_str());
}

// A store with each kind of table the store makes, as other programs list it.
class GpkgEveryTable : public HostFixture {
protected:
  // A reference book's table, a layer's feature table and its main attribute table, a table of several
  // records, a system object's data, the topology's tables and the views' own.
  void AddEveryKindOfTable() {
    TRef<IKorvanRefBook> book = Db->RefBooks()->Add();
    book->SetName("Виды прав");
    book->SetDbTableName("dRightTypes");
    TRef<IKorvanSemDbTable> codes = book->Content();
    codes->Fields()->AddField("CODE", kftString, 12, 1, 0);
    codes->Fields()->AddField("NAME", kftString, 255, 1, 0);
    codes->ApplyStructure();
    book->Save();
    TRef<IKorvanLayer> layer = AddLayer("Участки");
    TRef<IKorvanStyle> style = AddStyle(*layer, "Участок");
    KorvanCast<IKorvanSysObjectInfo>(style)->SetData("BQAAAAA=", 1, 0);
    AddSemTable(*layer, "Данные участка", "Parcels", 0,
                {{"CadastralNumber", kftString}, {"Note", kftString}});
    AddSemTable(*layer, "Сведения о правах", "Rights", 1, {{"RightType", kftString}});
    Db->TopoRelations();
    TRef<IKorvanMapObjects> objects = Db->MapObjects();
    TRef<IKorvanMapObject> parcel = AddSquare(*objects, *layer, style->Id(), 0, 10);
    parcel->SemData()->SetValue("Данные участка", "CadastralNumber", TVariant("37:05:0102003:7"), 0);
    parcel->SemData()->SetValue("Сведения о правах", "RightType", TVariant("001001"),
                                parcel->SemData()->AddRecord("Сведения о правах"));
    objects->Commit();
  }

  // The tables of the file that are none of GeoPackage's, the spatial indexes' or SQLite's and are not
  // registered as the store's own.
  std::string UnregisteredTables() {
    return Query(
        "SELECT group_concat(name, ', ') FROM (SELECT name FROM sqlite_master WHERE type = 'table' "
        "AND substr(name, 1, 5) NOT IN ('gpkg_', 'rtree') AND substr(name, 1, 7) <> 'sqlite_' AND "
        "name NOT IN (SELECT table_name FROM gpkg_contents WHERE data_type = 'korvan') ORDER BY name)");
  }
  // The rows of the store's own tables that name no table.
  std::string RowsOfNoTable() {
    return Query("SELECT group_concat(table_name, ', ') FROM gpkg_contents WHERE data_type = 'korvan' AND "
                 "table_name NOT IN (SELECT name FROM sqlite_master WHERE type = 'table')");
  }

  using TListed = std::map<std::string, std::string>;
  // What GDAL lists after AddEveryKindOfTable when asked for every table, each read whole.
  const TListed ViewsOfEveryKind = {
      {"Участки - Карта", ""}, {"Участки. Сведения о правах - Карта", ""}, {"Слои", ""}};
};

// A program that asks GDAL for every table of the file, as QGIS does, is offered the layers' views, their
// tables of records and the list of layers, each of which reads, and none of the store's own tables,
// from the store's start on, as tables are made, remade and dropped. A table another program added stays
// offered.
TEST_F(GpkgEveryTable, AProgramAskingForEveryTableIsOfferedTheViewsAndTheirTablesOnly) {
  EXPECT_EQ(EveryOgrTable(FileName()), (TListed{{"Слои", ""}}));
  EXPECT_EQ(UnregisteredTables(), "");
  AddEveryKindOfTable();
  EXPECT_EQ(EveryOgrTable(FileName()), ViewsOfEveryKind);
  EXPECT_EQ(UnregisteredTables(), "");

  // A field dropped remakes the table under another name and renames it back; a layer and a table dropped
  // take their rows with them.
  TRef<IKorvanSemDbTable> parcels = Db->DbTables()->Table("Parcels");
  parcels->Fields()->FieldByName("Note")->Delete();
  parcels->ApplyStructure();
  TRef<IKorvanLayer> gone = AddLayer("Снесённые здания");
  AddSemTable(*gone, "Сведения о сносе", "Demolitions", 1, {{"Year", kftString}});
  gone->SemTables()->Item(0)->Delete();
  Db->DbTables()->Table("Demolitions")->Drop();
  gone->Delete();
  EXPECT_EQ(EveryOgrTable(FileName()), ViewsOfEveryKind);
  EXPECT_EQ(UnregisteredTables(), "");
  EXPECT_EQ(RowsOfNoTable(), "");

  // Another program's table, registered nowhere; opening the store for writing leaves it so.
  Db->Sql().Exec("CREATE TABLE \"Мои заметки\" (id INTEGER PRIMARY KEY, note TEXT)");
  Db->Sql().Exec("INSERT INTO \"Мои заметки\" (note) VALUES ('осмотр 12 мая')");
  Reopen();
  TListed listed = ViewsOfEveryKind;
  listed["Мои заметки"] = "";
  EXPECT_EQ(EveryOgrTable(FileName()), listed);
  EXPECT_EQ(UnregisteredTables(), "Мои заметки");
}

// A store made before it registered its own tables offers them all; opened for viewing it stays as it
// is, and opened for writing its tables get their rows, another program's table none.
TEST_F(GpkgEveryTable, AnOlderStoreRegistersItsOwnTablesWhenOpenedForWriting) {
  AddEveryKindOfTable();
  Db->Sql().Exec("CREATE TABLE \"Мои заметки\" (id INTEGER PRIMARY KEY, note TEXT)");
  Db->Sql().Exec("DELETE FROM gpkg_contents WHERE data_type = 'korvan'");
  const TListed before = EveryOgrTable(FileName());
  EXPECT_GT(before.size(), 30u);
  EXPECT_TRUE(before.count("korvan_layers"));
  Host = TTestHost();
  Db = THostDb::OpenForViewing(FileName());
  EXPECT_EQ(Query("SELECT COUNT(*) FROM gpkg_contents WHERE data_type = 'korvan'"), "0");
  EXPECT_EQ(EveryOgrTable(FileName()), before);
  Reopen();
  TListed listed = ViewsOfEveryKind;
  listed["Мои заметки"] = "";
  EXPECT_EQ(EveryOgrTable(FileName()), listed);
  EXPECT_EQ(UnregisteredTables(), "Мои заметки");
}

} // namespace
