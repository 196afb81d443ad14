/*
 * Tests how the importer finds or creates layers, styles with their painters, semantic tables and
 * fields in a host database set up by ImportEngineFixture, checking results through the host
 * interfaces and by counting rows in the korvan_ tables. FailureOf turns a thrown Exception into
 * its message so tests can compare error texts. TNoPaintersStyles wraps a layer's style collection
 * so that each style it adds throws from Painters. Many tests call Reopen and fetch objects again
 * by id, so they check what was stored rather than what sits in memory. The last test runs a
 * second importer on its own connection meanwhile, stepping the point at which it runs until that
 * point is no longer reached.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ImportEngineFixture.h"
#include "import/TalmirImporter.Structure.h"
#include "platform/host/HostApplication.h"

namespace {

// Returns the message of an Exception thrown by aRun, or an empty string when aRun returns
// normally; exceptions of other types pass straight through to the test.
std::string FailureOf(const std::function<void()>& aRun) {
  try {
    aRun();
  } catch (const Exception& e) {
    return e.Message();
  }
  return {};
}

// Copies the schema's field names into owned strings so they compare directly with the vectors
// that ColumnNames and FieldInfoNames return.
std::vector<std::string> Texts(const std::vector<std::string_view>& aNames) {
  return {aNames.begin(), aNames.end()};
}

// A style whose painters cannot be made: the host refuses the painter list.
class TNoPaintersStyle : public TRefObject, public IKorvanStyle {
public:
  // Every member forwards to the wrapped style except Painters, so name, flags and options still
  // reach the stored style and Save writes it.
  explicit TNoPaintersStyle(TRef<IKorvanStyle> anInner) : FInner(std::move(anInner)) {}
  std::string Id() override { return FInner->Id(); }
  std::string Name() override { return FInner->Name(); }
  void SetName(const std::string& aName) override { FInner->SetName(aName); }
  std::string LayerId() override { return FInner->LayerId(); }
  int32_t Flags() override { return FInner->Flags(); }
  void SetFlags(int32_t aFlags) override { FInner->SetFlags(aFlags); }
  int32_t OptionA() override { return FInner->OptionA(); }
  void SetOptionA(int32_t aValue) override { FInner->SetOptionA(aValue); }
  int32_t OptionB() override { return FInner->OptionB(); }
  void SetOptionB(int32_t aValue) override { FInner->SetOptionB(aValue); }
  int32_t OptionC() override { return FInner->OptionC(); }
  void SetOptionC(int32_t aValue) override { FInner->SetOptionC(aValue); }
  // Throws instead of returning painters, so any step that needs painters fails after the earlier
  // steps have already run; the first test compares against this message.
  TRef<IKorvanPainters> Painters() override { throw EKorvanHostError("Painters are not available"); }
  TRef<IKorvanAC> AccessControl() override { return FInner->AccessControl(); }
  void Save() override { FInner->Save(); }
  void Delete() override { FInner->Delete(); }

private:
  // The real style that receives each forwarded call.
  TRef<IKorvanStyle> FInner;
};

// Count and Item pass the host's stored styles through unwrapped; only Add and AddWithId wrap the
// new style, so only styles made through this collection lose their painters.
class TNoPaintersStyles : public TRefObject, public IKorvanStyles {
public:
  explicit TNoPaintersStyles(TRef<IKorvanStyles> anInner) : FInner(std::move(anInner)) {}
  int32_t Count() override { return FInner->Count(); }
  TRef<IKorvanStyle> Item(int32_t anIndex) override { return FInner->Item(anIndex); }
  TRef<IKorvanStyle> Add() override { return MakeRef<TNoPaintersStyle>(FInner->Add()); }
  TRef<IKorvanStyle> AddWithId(const std::string& anId) override {
    return MakeRef<TNoPaintersStyle>(FInner->AddWithId(anId));
  }

private:
  TRef<IKorvanStyles> FInner;
};

using StructureTest = ImportEngineFixture;

// A style is saved with its name, flags and options before its painter is added, and again after: when
// the painters fail, the style stays as it was saved, and a later run finds it as it is.
TEST_F(StructureTest, AStyleIsSavedBeforeItsPainterIsAdded) {
  TRef<IKorvanLayer> layer = AddLayer("Границы");
  TRef<TNoPaintersStyles> styles = MakeRef<TNoPaintersStyles>(layer->Styles());
  // Each CreateStyle must end with the wrapper's message, which shows the painter failure is not
  // caught inside it.
  for (const char* name : {"Граница", "Пункт опорной межевой сети", "Подпись ЗУ"})
    EXPECT_EQ(FailureOf([&] { CreateStyle(*styles, name); }), "Painters are not available") << name;
  // Three rows show that each style was saved before Painters was reached.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_styles"), "3");
  // Through the real layer, the failed style is found rather than made again: it keeps the OptionB
  // of 3 set before the failure, has no painters, and the row count stays at three.
  TRef<IKorvanStyle> stored = FindOrCreateStyle(*Importer, *layer, "Граница");
  EXPECT_EQ(stored->OptionB(), 3);
  EXPECT_EQ(stored->Painters()->Count(), 0);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_styles"), "3");
}

// Every kind gets its layer, its styles in order and its main table with the sub-tables, each table with
// the schema's fields; a second pass finds them all and changes nothing.
TEST_F(StructureTest, KindsGetTheirLayersStylesAndTables) {
  // Ten kinds share six layers: the four parcel kinds all use the land-plot layer and the two
  // building kinds the buildings layer, and layers appear in order of first preparation.
  const TImportLayerKind kinds[] = {ilkCadastralBlocks, ilkParcels,         ilkExtractParcels,
                                    ilkOffspringParcels, ilkFormingParcels, ilkRealtyObjects,
                                    ilkPlanRealtyObjects, ilkOMSPoints,     ilkBounds,
                                    ilkZones};
  for (TImportLayerKind kind : kinds)
    PrepareImportLayer(*Importer, *Map(), kind);
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{"Кадастровые кварталы", "Земельные участки",
                                                      "Здания, сооружения, незавершенные объекты",
                                                      "Пункты опорной межевой сети", "Границы", "Зоны"}));
  TRef<IKorvanLayer> parcels = Layer("Земельные участки");
  EXPECT_EQ(StyleNames(*parcels),
            (std::vector<std::string>{"Земельный участок", "Подпись ЗУ", "Подпись ЗУ - короткий кад.номер",
                                      "Часть участка", "Обособленный участок", "Участок - потомок ЗУ",
                                      "Образуемый участок"}));
  EXPECT_EQ(StyleNames(*Layer("Здания, сооружения, незавершенные объекты")),
            (std::vector<std::string>{"Здание, сооружение, незавершенное строительство",
                                      "Здание, сооружение, незавершенное строительство (точечный)"}));

  // Picks each schema table's layer from its caption: five captions sit on the land-plot layer,
  // four have a layer of their own, and any other caption goes to the buildings layer.
  for (const TSemTableDef& def : SemTableDefs()) {
    SCOPED_TRACE(std::string(def.Caption));
    const bool onParcels = def.Caption == kTableParcels || def.Caption == kTableRights ||
                           def.Caption == kTableEncumbrances || def.Caption == kTableRightOwners ||
                           def.Caption == kTableDocumentRequisites;
    TRef<IKorvanLayer> layer = onParcels ? parcels
                               : def.Caption == kTableCadastralBlocks ? Layer("Кадастровые кварталы")
                               : def.Caption == kTableOMSPoints       ? Layer("Пункты опорной межевой сети")
                               : def.Caption == kTableBounds          ? Layer("Границы")
                               : def.Caption == kTableZones           ? Layer("Зоны")
                                                                      : Layer("Здания, сооружения, незавершенные объекты");
    TRef<IKorvanSemTable> table = Table(*layer, std::string(def.Caption));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->LinkType(), def.LinkType);
    EXPECT_EQ(table->DbTable()->Name(), def.DbTableName);
    // Both the database columns and the field infos must match the definition's field list in the
    // same order.
    EXPECT_EQ(ColumnNames(*table), Texts(def.Fields));
    EXPECT_EQ(FieldInfoNames(*table), Texts(def.Fields));
    // Only the last field of each table is checked against the schema for type code and size.
    const TField* schemaField = Schema->FindField(def.Caption, def.Fields.back());
    TRef<IKorvanDbField> column = table->DbTable()->Fields()->FieldByName(std::string(def.Fields.back()));
    EXPECT_EQ(column->TypeCode(), schemaField->FDataType);
    EXPECT_EQ(column->Size(), schemaField->FDataSize);
  }
  // The documents table hangs under land plots and under buildings, each layer with its own.
  EXPECT_TRUE(Table(*Layer("Здания, сооружения, незавершенные объекты"), "Реквизиты документа"));

  // A reference-book field links the host reference book by its local id with the key and display fields.
  TRef<IKorvanSemFieldInfo> category = Table(*parcels, "Данные земельного участка")->Fields()->Item(6);
  // Item(6) depends on the schema's field order, where Category is the seventh field of the plot
  // data table.
  EXPECT_EQ(category->Name(), "Category");
  EXPECT_EQ(category->Caption(), "Категория земель");
  EXPECT_TRUE(Db->RefBookExists(category->RefBookId()));
  EXPECT_EQ(category->RefKeyField(), "CODE");
  EXPECT_EQ(category->RefNameField(), "NAME");

  // Joins the counts of styles, tables, fields and layers with slashes, so a single comparison
  // after the second pass covers all four.
  const std::string before = Query("SELECT COUNT(*) FROM korvan_styles") + "/" +
                             Query("SELECT COUNT(*) FROM korvan_sem_tables") + "/" +
                             Query("SELECT COUNT(*) FROM korvan_sem_fields") + "/" +
                             Query("SELECT COUNT(*) FROM korvan_layers");
  // The second pass over the same kinds must find every object made by the first and add none.
  for (TImportLayerKind kind : kinds)
    PrepareImportLayer(*Importer, *Map(), kind);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_styles") + "/" + Query("SELECT COUNT(*) FROM korvan_sem_tables") +
                "/" + Query("SELECT COUNT(*) FROM korvan_sem_fields") + "/" +
                Query("SELECT COUNT(*) FROM korvan_layers"),
            before);
}

TEST_F(StructureTest, StylesGetTheirFixedPainters) {
  TRef<IKorvanLayer> layer = AddLayer("Слой");
  TRef<IKorvanStyle> standard = FindOrCreateStyle(*Importer, *layer, "Граница");
  TRef<IKorvanStyle> symbol = FindOrCreateStyle(*Importer, *layer, "Пункт опорной межевой сети");
  TRef<IKorvanStyle> caption = FindOrCreateStyle(*Importer, *layer, "Подпись ЗУ - короткий кад.номер");
  // Reopen drops the in-memory objects, so each style is fetched again by id and the checks read
  // what was stored.
  Reopen();
  standard = Db->GetStyle(standard->Id());
  symbol = Db->GetStyle(symbol->Id());
  caption = Db->GetStyle(caption->Id());

  // Only the low two bits of Flags are compared, so other flag bits are free to vary.
  EXPECT_EQ(standard->Flags() & 3, 1);
  EXPECT_EQ(standard->OptionB(), 3);
  ASSERT_EQ(standard->Painters()->Count(), 1);
  TRef<IKorvanStdPainter> painter = KorvanCast<IKorvanStdPainter>(standard->Painters()->Item(0));
  EXPECT_EQ(painter->Brush()->BackColor(), 0xFFFF00);
  EXPECT_EQ(painter->Brush()->HatchColor(), 0xFFFF00);
  EXPECT_EQ(painter->Brush()->Transparency(), 6);
  EXPECT_EQ(painter->Pen()->Color(), 0);

  ASSERT_EQ(symbol->Painters()->Count(), 1);
  TRef<IKorvanSymbolPainter> marker = KorvanCast<IKorvanSymbolPainter>(symbol->Painters()->Item(0));
  // EXPECT_DOUBLE_EQ requires the stored sizes to match within a few units in the last place, not
  // just roughly.
  EXPECT_DOUBLE_EQ(marker->PictureZoomScale(), 0.0005);
  EXPECT_DOUBLE_EQ(marker->Picture()->MaxX(), 0.005);
  TRef<IKorvanEllipseFigure> circle = KorvanCast<IKorvanEllipseFigure>(marker->Picture()->Figures()->Item(0));
  EXPECT_DOUBLE_EQ(circle->Width(), 0.01);
  EXPECT_EQ(circle->Pen()->Color(), 0xFF0000);

  EXPECT_EQ(caption->Flags() & 3, 2);
  TRef<IKorvanSymbolPainter> label = KorvanCast<IKorvanSymbolPainter>(caption->Painters()->Item(0));
  TRef<IKorvanTextFigure> text = KorvanCast<IKorvanTextFigure>(label->Picture()->Figures()->Item(0));
  // The caption figure must hold the table and field reference in braces, with exactly the text
  // the importer writes.
  EXPECT_EQ(text->Text(), "{Данные земельного участка.Кадастровый номер - короткий}");
  EXPECT_EQ(text->Font()->Name(), "Arial");
  EXPECT_EQ(text->Alignment(), 2);
}

// Names compare exactly; an existing style keeps its painters; an unknown style adds nothing.
TEST_F(StructureTest, NamesMatchExactlyAndExistingStylesStayAsTheyAre) {
  // A hand-made layer whose name differs only in letter case shows that layer lookup is
  // case-sensitive for Cyrillic too.
  TRef<IKorvanLayer> lower = AddLayer("зоны");
  AddStyle(*lower, "Зона"); // a style without painters made by hand
  // Asking for the capitalised name must create a new layer rather than reuse the lower-case one.
  TRef<IKorvanLayer> zones = FindOrCreateLayer(*Importer, *Map(), "Зоны");
  EXPECT_NE(zones->Id(), lower->Id());
  EXPECT_EQ(FindOrCreateLayer(*Importer, *Map(), "зоны")->Id(), lower->Id());
  // The hand-made style is found by its exact name and is left without painters.
  EXPECT_EQ(FindOrCreateStyle(*Importer, *lower, "Зона")->Painters()->Count(), 0);

  // Counted before the unknown style is requested, to show the failure writes no row.
  const std::string styles = Query("SELECT COUNT(*) FROM korvan_styles");
  EXPECT_EQ(FailureOf([&] { FindOrCreateStyle(*Importer, *zones, "Лес"); }),
            "Критическая ошибка: Неизвестный стиль Лес");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_styles"), styles);
  // The new layer's collection also stays empty, so the unknown name is rejected before Add is
  // reached.
  EXPECT_EQ(zones->Styles()->Count(), 0);
}

// A table left half-made: a field info without its column gets the column, a differing size or caption
// is changed, nothing doubles; a column without its field info ends the file.
TEST_F(StructureTest, HalfMadeFieldsAreRepairedOrRefused) {
  // This table's Description column exists in the database but has no field info, which
  // EnsureSemField must refuse with the field-info error.
  TRef<IKorvanSemTable> columnOnly =
      AddSemTable(*AddLayer("Прочее"), "Данные зоны", "Zones", 0, {{"AccountNumber", kftString}});
  columnOnly->DbTable()->Fields()->AddField("Description", kftString, 1000, 0, 0);
  columnOnly->DbTable()->ApplyStructure();
  EXPECT_EQ(FailureOf([&] { EnsureSemField(*Importer, *columnOnly, "Description"); }),
            "Критическая ошибка: Не найдена информация о поле \"Description\"");

  // This second table covers three repairable cases at once: a column that is too short, a field
  // info with no column, and a caption that differs from the schema's.
  TRef<IKorvanLayer> layer = AddLayer("Зоны");
  TRef<IKorvanSemTable> table = layer->SemTables()->Add();
  table->SetName("Данные зоны");
  table->SetDbTableName(Db->DbTables()->UniqueTableName("Zones"));
  table->SetLinkType(0);
  TRef<IKorvanSemDbTable> dbTable = table->DbTable();
  dbTable->Fields()->AddField("Description", kftString, 10, 0, 0);        // short
  table->Fields()->Add("Description", "Описание", "", "", "");
  table->Fields()->Add("AccountNumber", "Учетный номер", "", "", "");     // no column
  dbTable->Fields()->AddField("CadastralNumberBlock", kftString, 40, 0, 0);
  table->Fields()->Add("CadastralNumberBlock", "Старая подпись", "", "", "");
  dbTable->ApplyStructure();
  table->Save();

  EnsureZonesTable(*Importer, *layer);
  Reopen();
  layer = Db->GetLayer(layer->Id());
  table = Table(*layer, "Данные зоны");
  ASSERT_TRUE(table);
  EXPECT_EQ(layer->SemTables()->Count(), 1);
  // Columns keep creation order, so the added AccountNumber column comes last, while the field
  // infos keep the order in which they were added above.
  const std::vector<std::string> names{"Description", "CadastralNumberBlock", "AccountNumber"};
  EXPECT_EQ(ColumnNames(*table), names);
  EXPECT_EQ(FieldInfoNames(*table), (std::vector<std::string>{"Description", "AccountNumber", "CadastralNumberBlock"}));
  EXPECT_EQ(table->DbTable()->Fields()->FieldByName("Description")->Size(),
            Schema->FindField("Данные зоны", "Description")->FDataSize);
  // Every caption, including the hand-set one, must now equal the schema's.
  for (int32_t i = 0; i < table->Fields()->Count(); ++i) {
    TRef<IKorvanSemFieldInfo> info = table->Fields()->Item(i);
    EXPECT_EQ(info->Caption(), Schema->FindField("Данные зоны", info->Name())->FCaption);
  }
}

// A field that differs from the schema is changed and stored at once: a later field of the table that
// fails leaves the change in place.
TEST_F(StructureTest, AChangedFieldIsStoredAtOnce) {
  TRef<IKorvanLayer> layer = AddLayer("Зоны");
  TRef<IKorvanSemTable> table = AddSemTable(*layer, "Данные зоны", "Zones", 0, {{"Description", kftString}});
  const TField* schema = Schema->FindField("Данные зоны", "Description");
  // Both preconditions make sure the table differs from the schema in size and caption; otherwise
  // the test would prove nothing.
  ASSERT_NE(table->DbTable()->Fields()->FieldByName("Description")->Size(), schema->FDataSize);
  ASSERT_NE(table->Fields()->Item(0)->Caption(), schema->FCaption);
  EnsureSemField(*Importer, *table, "Description");
  // Colour is not in the schema, so this call fails after Description has been ensured; the test
  // only needs some failure here.
  EXPECT_FALSE(FailureOf([&] { EnsureSemField(*Importer, *table, "Colour"); }).empty());

  // After reopening, the new size and caption must persist even though a later call on the same
  // table failed.
  Reopen();
  table = Table(*Db->GetLayer(layer->Id()), "Данные зоны");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->DbTable()->Fields()->FieldByName("Description")->Size(), schema->FDataSize);
  EXPECT_EQ(table->Fields()->Item(0)->Caption(), schema->FCaption);
}

// The searches let a stop request through after each item that does not match.
TEST_F(StructureTest, SearchesHonourAStopRequest) {
  // A layer with another name gives the search an item that does not match, which is where the
  // stop request is checked.
  AddLayer("Другой слой");
  Importer->SetTerminated(true);
  EXPECT_EQ(FailureOf([&] { FindOrCreateLayer(*Importer, *Map(), "Зоны"); }), "Процесс принудительно остановлен");
  // No layer is added, so the stop takes effect before anything is created.
  EXPECT_EQ(Map()->Layers()->Count(), 1);

  // The walk over a table's database fields: its key columns come first.
  TRef<IKorvanSemTable> table = AddSemTable(*Layer("Другой слой"), "Данные зоны", "Zones", 0,
                                            {{"Description", kftString}});
  // Set again before the field walk, so the second search meets the stop request as well.
  Importer->SetTerminated(true);
  EXPECT_EQ(FailureOf([&] { EnsureSemField(*Importer, *table, "Description"); }), "Процесс принудительно остановлен");
}

TEST_F(StructureTest, SchemaGapsEndTheStructureWithTheirTexts) {
  TRef<IKorvanLayer> layer = AddLayer("Зоны");
  // The table is made from the real schema, so only the field lookups below can fail.
  TRef<IKorvanSemTable> table = FindOrCreateSemTable(*Importer, *layer->SemTables(), "Данные зоны", 0, "Zones");
  EXPECT_EQ(FailureOf([&] { EnsureSemField(*Importer, *table, "Colour"); }),
            "Критическая ошибка: Не найдено в структуре поле \"Colour\" в таблице \"Данные зоны\"");

  // Points this field's reference-book link at a GUID that no reference book in the schema
  // carries, which gives the not-found error; the change stays in the fixture's schema for the
  // rest of the test.
  TField* region = Schema->FindField("Данные зоны", "AccountNumber");
  region->FRefBookLink->FGuid = "{00000000-0000-0000-0000-000000000000}1";
  EXPECT_EQ(FailureOf([&] { EnsureSemField(*Importer, *table, "AccountNumber"); }),
            "Критическая ошибка: В структуре не найден справочник c GUID = "
            "\"{00000000-0000-0000-0000-000000000000}1\"");
  TRefBook* book = Schema->RefBooks().GetItems(0);
  region->FRefBookLink->FGuid = book->FGuid;
  // With the link restored, one field is deleted from the first reference book, which must then
  // report fewer than two fields.
  book->FFields.Delete(1);
  EXPECT_EQ(FailureOf([&] { EnsureSemField(*Importer, *table, "AccountNumber"); }),
            "Критическая ошибка: В структуре у справочника \"" + book->FCaption + "\" количество полей меньше двух");
}

// Another import prepares the same kind in the same map at each point of this one's preparation, on a
// connection of its own: neither fails, and the map has one layer with one style and one table of the
// caption, with every field, which both imports use. Each point takes a map of its own.
TEST_F(StructureTest, AnotherImportPreparingTheSameKindMeanwhileFindsWhatThisOneMade) {
  // A second connection, application, schema and importer on the same database file, so the other
  // import shares no in-memory objects with this one.
  TRef<THostDb> otherDb = THostDb::Open(FileName());
  TRef<IKorvanApplication> otherApp = MakeRef<THostApplication>(otherDb, Host.ProjectId);
  TRef<TTableStructure> otherSchema = MakeRef<TTableStructure>(otherApp.Get());
  otherSchema->Load(DataDir() + "Parvek.cfg");
  TRef<TRunContext> otherContext = MakeRef<TRunContext>();
  TTalmirImporter other(otherApp, otherSchema.Get(), otherContext.Get());
  const std::vector<std::string> fields{"Description", "AccountNumber", "CadastralNumberBlock"};
  // Point counts the interleaving steps; the loop ends when the other import's point is no longer
  // reached, or after 2000 points.
  int point = 0;
  for (bool reached = true; reached && point < 2000;) {
    ++point;
    SCOPED_TRACE(point);
    // Each point gets a fresh map, created through this connection and opened on both, so earlier
    // points leave nothing behind to find.
    TRef<IKorvanMap> made = Db->GetArea(Host.AreaId)->Maps()->Add();
    made->SetName("Карта " + std::to_string(point));
    made->Save();
    TRef<IKorvanVectorMap> map = KorvanCast<IKorvanVectorMap>(Db->GetMap(made->Id()));
    TRef<IKorvanVectorMap> otherMap = KorvanCast<IKorvanVectorMap>(otherDb->GetMap(made->Id()));

    TImportLayer mine, theirs;
    // The other preparation runs meanwhile at the given point of this one's database work; Finish
    // returns its failure text, which must be empty.
    TInterleaving meanwhile(*Db, point, *otherDb, [&] { theirs = PrepareImportLayer(other, *otherMap, ilkZones); });
    EXPECT_EQ(FailureOf([&] { mine = PrepareImportLayer(*Importer, *map, ilkZones); }), "");
    EXPECT_EQ(meanwhile.Finish(), "");
    // When the point was not reached, the other import never ran, so only this import's result is
    // checked and the loop ends afterwards.
    reached = meanwhile.Reached();

    TRef<IKorvanLayers> layers = map->Layers();
    ASSERT_EQ(layers->Count(), 1);
    TRef<IKorvanLayer> layer = layers->Item(0);
    EXPECT_EQ(StyleNames(*layer), std::vector<std::string>{"Зона"});
    ASSERT_EQ(layer->SemTables()->Count(), 1);
    TRef<IKorvanSemTable> table = layer->SemTables()->Item(0);
    EXPECT_EQ(table->Name(), "Данные зоны");
    EXPECT_EQ(ColumnNames(*table), fields);
    EXPECT_EQ(FieldInfoNames(*table), fields);
    ASSERT_TRUE(mine.Table);
    EXPECT_EQ(mine.Table->Id(), table->Id());
    if (reached) {
      ASSERT_TRUE(theirs.Table);
      EXPECT_EQ(theirs.Table->Id(), table->Id());
    }
    // Stops at the first failing point so one fault is not repeated up to the limit.
    if (HasFailure()) break;
  }
  // More than twenty points must have been tried, so the preparation had enough steps for the
  // interleaving to cover.
  EXPECT_GT(point, 20);
}

} // namespace
