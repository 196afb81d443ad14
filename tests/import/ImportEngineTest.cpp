// A loaded plan and a land-plot extract written into a fresh stand-in host through the plan and extract
// imports; and the schema file checked against what the engine writes and against the reference-book
// files.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "ImportEngineFixture.h"
#include "formats/documents/KPTFile.h"
#include "formats/documents/KvzuFile.h"
#include "formats/elements/CadastralBlock.h"
#include "import/IdManagers.h"
#include "import/TalmirImporter.LandPlots.h"
#include "import/TalmirImporter.Plans.h"
#include "import/TalmirImporter.Structure.h"

namespace {

// The plan comes from the shared formats data and the extract from the import data; both roots
// hang off the same test data folder.
const std::string kFormatsDir = std::string(QEL_TEST_DATA_DIR) + "/formats/";
const std::string kImportDir = std::string(QEL_TEST_DATA_DIR) + "/import/";

// Each test starts from the fixture's fresh host, schema, reference books and importer, with both
// files already scanned, so tests share no database state.
class ImportEngineTest : public ImportEngineFixture {
protected:
  // The base SetUp must run first: it builds the host and the importer that Run and the tests use.
  // The files are scanned here so their block and parcel lists exist before any test edits or
  // imports them.
  void SetUp() override {
    ImportEngineFixture::SetUp();
    Plan = MakeRef<TKptFile>(kFormatsDir + "plans/Kpt10.xml");
    Plan->Scan();
    Extract = MakeRef<TKvzuFile>(kImportDir + "Kvzu07Rights.xml");
    Extract->Scan();
  }
  // Imports the plan, then the extract, into the test's map with every kind switched on. Only the
  // kind switches are set here, so update mode or caption settings chosen before a call stay in
  // force.
  void Run() {
    TImportSettings& settings = Importer->ImportSettings();
    settings.FImportCadastralBlocks = settings.FImportBounds = settings.FImportZones = true;
    settings.FImportParсels = settings.FImportParсelsParts = true;
    settings.FImportRealtyObjects = settings.FImportOMSPoints = true;
    // Cleared before each file so that Warnings and Errors hold only that file's lines; without
    // the second Clear the plan's lines would be gathered twice.
    Importer->Clear();
    ImportCadastralPlan(*Importer, *Map(), Plan->FFilename, Plan->FCadastralBlocks);
    // Assigned rather than appended, so a second Run in the same test keeps only that run's lines.
    // Order in Lines: plan warnings, plan errors, extract warnings, extract errors.
    Lines = Importer->Warnings();
    Lines.insert(Lines.end(), Importer->Errors().begin(), Importer->Errors().end());
    Importer->Clear();
    ImportExtractParcels(*Importer, *Map(), Extract->FParcels, true);
    Lines.insert(Lines.end(), Importer->Warnings().begin(), Importer->Warnings().end());
    Lines.insert(Lines.end(), Importer->Errors().begin(), Importer->Errors().end());
  }

  // The committed object of a key in a layer's main table.
  TRef<IKorvanMapObject> ObjectOf(const std::string& aLayer, const std::string& aTable, const std::string& aKeyField,
                                  const std::string& aKey) {
    // The key goes in as a bound parameter; only the field name is pasted, in brackets. When
    // several rows match, the first one the select yields is used.
    TRef<IKorvanSemDbDataSet> rows =
        Table(*Layer(aLayer), aTable)->DbTable()->Select("[ID]", "[" + aKeyField + "]=?", TVariant(aKey));
    // An empty result means no object of that key was written into this table.
    if (rows->Eof()) return nullptr;
    // Read back through Stored, so only what was committed is seen, not what the importer still
    // holds.
    return Stored(rows->Fields("ID").AsString());
  }

  // Records of every sub-table of the land plots.
  std::string SubRecordCounts() {
    // The counts of the five sub-tables joined by spaces, e.g. counts 2, 1, 3, 0, 2 give "2 1 3 0
    // 2 ". Compared as one string, a change in any table shows.
    std::string counts;
    // Table names are quoted as SQL identifiers.
    for (const char* table : {"InformationOfRights", "InfoOfEncumbrances", "RightOwners", "DocumentRequisites",
                              "RealtyObjectsParameters"})
      counts += Query(std::string("SELECT COUNT(*) FROM \"") + table + "\"") + " ";
    return counts;
  }

  TRef<TKptFile> Plan;
  TRef<TKvzuFile> Extract;
  // Warnings and errors of both files of the last run.
  std::vector<std::string> Lines;
};

TEST_F(ImportEngineTest, ALoadedPlanAndExtractLandInTheirLayersTablesAndColumns) {
  // An empty Lines is checked first, since any warning would make the later value checks hard to
  // read.
  Run();
  // Every code of the fixtures is in its reference book and every value fits its field.
  EXPECT_EQ(Lines, std::vector<std::string>{});
  // Layers are compared in the order the map lists them.
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{"Кадастровые кварталы", "Границы", "Зоны", "Земельные участки",
                                                      "Здания, сооружения, незавершенные объекты",
                                                      "Пункты опорной межевой сети"}));
  // Blocks 2, bound 1, zone 1, plots 3 + 1, buildings 3, survey point 1.
  EXPECT_EQ(ObjectCount(), 12);

  // The first plot of the plan, looked up by its cadastral number in the main table of the plots
  // layer.
  TRef<IKorvanMapObject> parcel =
      ObjectOf("Земельные участки", "Данные земельного участка", "CadastralNumber", "77:01:0001001:1");
  ASSERT_TRUE(parcel);
  // Every value of the plot, each from its own element of the file; nothing else is written.
  const TRow expected = {{"CadastralNumber", "77:01:0001001:1"},
                         {"CadastralNumberShort", "1"},
                         {"CadastralNumberLandUnit", "77:01:0001001:100"},
                         {"CadastralNumberBlock", "77:01:0001001"},
                         {"State", "06"},
                         {"DateCreated", "2012-03-01"},
                         {"Name", "01"},
                         {"Category", "003002000000"},
                         {"CadastralCostType", "383"},
                         {"CadastralCost", "1250000.5"},
                         {"AreaType", "055"},
                         {"Area", "600"},
                         {"LocElaborReferenceMark", "жилой дом"},
                         {"LocElaborDistance", "50"},
                         {"LocElaborDirection", "север"},
                         {"LocAddressOKATO", "45286555000"},
                         {"LocAddressKLADR", "7700000000000"},
                         {"LocAddressOKTMO", "45382000"},
                         {"LocAddressPostalCode", "101000"},
                         {"LocAddressRegion", "77"},
                         {"LocAddressDistrictType", "р-н"},
                         {"LocAddressDistrict", "Центральный"},
                         {"LocAddressCityType", "г"},
                         {"LocAddressCity", "Велигорск"},
                         {"LocAddressLocalityType", "п"},
                         {"LocAddressLocality", "Лесной"},
                         {"LocAddressStreetType", "ул"},
                         {"LocAddressStreet", "Ольховая"},
                         {"LocAddressLevel1Type", "д"},
                         {"LocAddressLevel1", "7"},
                         {"LocAddressApartmentType", "кв"},
                         {"LocAddressApartment", "12"},
                         {"LocAddressOther", "корп. 2"},
                         {"LocAddressNote", "г. Велигорск, ул. Ольховая, д. 7"},
                         {"Utilization", "141001000000"},
                         {"UtilizationByDoc", "для ведения \"садоводства\""}};
  // Row keeps only fields holding a value, so equality also fails when the import writes any field
  // not listed here.
  EXPECT_EQ(Row(*parcel, "Данные земельного участка"), expected);

  // A plot with two contours: with no caption setting, one shape per contour.
  TRef<IKorvanMapObject> twoContours =
      ObjectOf("Земельные участки", "Данные земельного участка", "CadastralNumber", "77:01:0001001:2");
  ASSERT_TRUE(twoContours);
  EXPECT_EQ(twoContours->Shapes()->Count(), 2); // no captions asked for

  TRef<IKorvanMapObject> construction = ObjectOf("Здания, сооружения, незавершенные объекты",
                                                 "Данные зданий и сооружений", "CadastralNumber", "77:01:0001001:1011");
  ASSERT_TRUE(construction);
  const std::string p = "Характеристики сооружений и незавершенных объектов";
  // Asserted, not expected, because the checks below read record 0 of that sub-table.
  ASSERT_EQ(construction->SemData()->RecordCount(p), 2);
  EXPECT_EQ(ValueText(*construction, p, "Value", 0), "350.5");
  EXPECT_EQ(ValueText(*construction, "Данные зданий и сооружений", "AssignationC"), "газопровод");

  // The extract's plot lands in the same layer and table as the plan's plots.
  TRef<IKorvanMapObject> extract =
      ObjectOf("Земельные участки", "Данные земельного участка", "CadastralNumber", "47:07:1044001:310");
  ASSERT_TRUE(extract);
  // Two rights records on the extract's plot.
  EXPECT_EQ(extract->SemData()->RecordCount("Сведения о правах"), 2);
  EXPECT_EQ(ValueText(*extract, "Правообладатели", "PersonFirstName", 0), "Анна");

  TRef<IKorvanMapObject> zone = ObjectOf("Зоны", "Данные зоны", "AccountNumber", "77.01.2.45");
  ASSERT_TRUE(zone);
  EXPECT_EQ(ValueText(*zone, "Данные зоны", "CadastralNumberBlock"), "77:01:0001001");

  // GDAL reads the layers from the database file.
  if (std::system("command -v ogrinfo > /dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo is not installed";
  // The whole file listed by GDAL, read-only and quiet.
  const std::string listing = RunCommand("ogrinfo -ro -q '" + FileName() + "'");
  // Each layer's view must be listed as a GDAL layer: the name follows ": " and ends the line or
  // is followed by " (" and more text.
  for (const std::string& name : LayerNames())
    EXPECT_TRUE(listing.find(": " + ViewName(name) + "\n") != std::string::npos ||
                listing.find(": " + ViewName(name) + " (") != std::string::npos)
        << name << "\n" << listing;
  // Any GDAL error reading the file fails the test.
  EXPECT_EQ(listing.find("ERROR"), std::string::npos) << listing;
}

// Blocks, bounds, zones, survey points, the other plots and the three kinds of realty objects: each carries
// exactly the values its elements give; constructions and uncompleted objects their parameters.
TEST_F(ImportEngineTest, EveryObjectOfThePlanCarriesItsValues) {
  Run();
  // Asserted, so that lookups below never run against an import that reported problems.
  ASSERT_EQ(Lines, std::vector<std::string>{});
  const std::string block = "77:01:0001001";
  const std::string realty = "Здания, сооружения, незавершенные объекты";
  // Values is the full expected main-table row; Parameters, the expected records of the parameters
  // sub-table, is checked only for the realty layer, where empty means no records at all.
  struct TCase {
    std::string Layer, Table, KeyField, Key;
    TRow Values;
    std::vector<TRow> Parameters;
  };
  // Each case names the layer, main table, key field and key the object is found by.
  const TCase cases[] = {
      {"Кадастровые кварталы", "Данные кадастрового квартала", "CadastralNumber", block,
       {{"CadastralNumber", block}, {"AreaType", "055"}, {"Area", "12.5"}}},
      {"Кадастровые кварталы", "Данные кадастрового квартала", "CadastralNumber", "77:01:0001002",
       {{"CadastralNumber", "77:01:0001002"}}},
      {"Границы", "Данные границы", "AccountNumber", "77.01.2.1",
       {{"Description", "Граница муниципального образования"}, {"AccountNumber", "77.01.2.1"},
        {"Municipal", "Велигорский район"}, {"CadastralNumberBlock", block}}},
      {"Зоны", "Данные зоны", "AccountNumber", "77.01.2.45",
       {{"Description", "Охранная зона газопровода"}, {"AccountNumber", "77.01.2.45"},
        {"CadastralNumberBlock", block}}},
      {"Пункты опорной межевой сети", "Данные опорной межевой сети", "Number", "4512",
       {{"Number", "4512"}, {"Name", "Пункт ОМС"}, {"Klass", "ОМС2"}, {"CadastralNumberBlock", block}}},
      {"Земельные участки", "Данные земельного участка", "CadastralNumber", "77:01:0001002:7",
       {{"CadastralNumber", "77:01:0001002:7"}, {"CadastralNumberShort", "7"},
        {"CadastralNumberBlock", "77:01:0001002"}, {"State", "01"}, {"DateCreated", "2015-01-01"},
        {"AreaType", "055"}, {"Area", "10"}}},
      {realty, "Данные зданий и сооружений", "CadastralNumber", "77:01:0001001:1010",
       {{"CadastralNumber", "77:01:0001001:1010"}, {"CadastralNumberBlock", block},
        {"ObjectType", "002001002000"}, {"CadastralCostType", "383"}, {"CadastralCost", "3500000"},
        {"AreaType", "055"}, {"Area", "120.4"}, {"Assignation", "204001000000"}, {"LocAddressRegion", "77"},
        {"LocAddressNote", "ул. Ольховая, д. 7"}}},
      {realty, "Данные зданий и сооружений", "CadastralNumber", "77:01:0001001:1011",
       {{"CadastralNumber", "77:01:0001001:1011"}, {"CadastralNumberBlock", block},
        {"ObjectType", "002001004000"}, {"AssignationC", "газопровод"}},
       {{{"Parameter", "01"}, {"Value", "350.5"}}, {{"Parameter", "02"}, {"Value", "1.2"}}}},
      {realty, "Данные зданий и сооружений", "CadastralNumber", "77:01:0001001:1012",
       {{"CadastralNumber", "77:01:0001001:1012"}, {"CadastralNumberBlock", block},
        {"ObjectType", "002001005000"}, {"AssignationU", "жилой дом"}},
       {{{"Parameter", "05"}, {"Value", "80"}}}},
  };
  for (const TCase& c : cases) {
    // The key names the failing case in gtest's output.
    SCOPED_TRACE(c.Key);
    TRef<IKorvanMapObject> object = ObjectOf(c.Layer, c.Table, c.KeyField, c.Key);
    ASSERT_TRUE(object);
    EXPECT_EQ(Row(*object, c.Table), c.Values);
    // For the building (…:1010) the empty Parameters list requires that no parameter record was
    // written.
    if (c.Layer == realty)
      EXPECT_EQ(Rows(*object, "Характеристики сооружений и незавершенных объектов"), c.Parameters);
  }
}

// A second run in update mode finds every object again: counts stay, a changed value changes, and the
// sub-table records are rewritten rather than added.
TEST_F(ImportEngineTest, ASecondRunInUpdateModeRewritesInPlace) {
  // The first run sets the baseline counts that the update run must keep.
  Run();
  const int objects = ObjectCount();
  const std::string records = SubRecordCounts();
  // The number of semantic tables must stay too: the update run may not create tables again.
  const std::string tables = Query("SELECT COUNT(*) FROM korvan_sem_tables");

  // The scanned plan is edited in memory: the first plot of the first block gets a new cost and an
  // empty category, so the second run must overwrite one value and clear another.
  Plan->FCadastralBlocks.Items(0)->FParcels.Items(0)->FCadastralCost->FValue = "2000000";
  Plan->FCadastralBlocks.Items(0)->FParcels.Items(0)->FCategory = "";
  // A new importer in update mode; the old one is released first. Captions of the full cadastral
  // number are asked for, and Run leaves both settings as they are.
  NewImporter(true);
  Importer->ImportSettings().FAddCaption = actAddFullCadNumber;
  Run();
  EXPECT_EQ(Lines, std::vector<std::string>{});
  // Counts stay equal only if every object is found again rather than added.
  EXPECT_EQ(ObjectCount(), objects);
  EXPECT_EQ(SubRecordCounts(), records);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_sem_tables"), tables);

  TRef<IKorvanMapObject> parcel =
      ObjectOf("Земельные участки", "Данные земельного участка", "CadastralNumber", "77:01:0001001:1");
  ASSERT_TRUE(parcel);
  EXPECT_EQ(ValueText(*parcel, "Данные земельного участка", "CadastralCost"), "2000000");
  // The emptied category must be stored as null, not left at its old value.
  EXPECT_EQ(ValueText(*parcel, "Данные земельного участка", "Category"), "<null>");
  // The shape and a caption per contour, the old shape gone.
  EXPECT_EQ(parcel->Shapes()->Count(), 2);
  TRef<IKorvanMapObject> twoContours =
      ObjectOf("Земельные участки", "Данные земельного участка", "CadastralNumber", "77:01:0001001:2");
  ASSERT_TRUE(twoContours);
  // The two-contour plot had 2 shapes; with a caption per contour it now has 4.
  EXPECT_EQ(twoContours->Shapes()->Count(), 4);
}

// A field the schema lacks ends the file before any object is written; nothing half-written stays.
TEST_F(ImportEngineTest, AFieldMissingFromTheSchemaEndsTheFileBeforeAnyObject) {
  // The plots table of the in-memory schema, found by caption.
  TTable* parcels = nullptr;
  for (int32_t i = 0; i < Schema->Tables().Count(); ++i)
    if (Schema->Tables().GetItems(i)->FCaption == "Данные земельного участка") parcels = Schema->Tables().GetItems(i);
  ASSERT_TRUE(parcels);
  // The importer holds this same schema object, so removing the field here is what the import
  // sees.
  parcels->FFields.Delete(parcels->FFields.IndexOf(parcels->FindField("Category")));
  // The import must throw; FAIL runs only if it returns.
  try {
    Importer->ImportSettings().FImportParсels = true;
    ImportExtractParcels(*Importer, *Map(), Extract->FParcels, true);
    FAIL() << "the import went on";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Критическая ошибка: Не найдено в структуре поле \"Category\" в таблице "
                           "\"Данные земельного участка\"");
  }
  // Committing after the failure writes whatever was pending; a count of zero shows that nothing
  // was.
  Importer->CommitChanges();
  EXPECT_EQ(ObjectCount(), 0);
}

// Every table and field the engine writes is in the schema file with the table's link type, and every
// reference book of the schema loads all the codes of its XSD file.
TEST_F(ImportEngineTest, TheSchemaFileCoversTheEngineAndItsReferenceBooksLoad) {
  // Each table definition of the engine must match exactly one schema table by caption, with the
  // same database name, link type and number of fields.
  for (const TSemTableDef& def : SemTableDefs()) {
    int tables = 0;
    for (int32_t i = 0; i < Schema->Tables().Count(); ++i) {
      const TTable& table = *Schema->Tables().GetItems(i);
      if (table.FCaption != def.Caption) continue;
      ++tables;
      EXPECT_EQ(table.FName, def.DbTableName);
      EXPECT_EQ(table.FTableType, def.LinkType) << table.FCaption;
      EXPECT_EQ(table.FFields.Count(), static_cast<int32_t>(def.Fields.size())) << table.FCaption;
    }
    EXPECT_EQ(tables, 1) << def.Caption;
    // Each field of the definition must be found by that exact name.
    for (std::string_view field : def.Fields) {
      const TField* schemaField = Schema->FindField(def.Caption, field);
      ASSERT_TRUE(schemaField) << def.Caption << "." << field;
      EXPECT_EQ(schemaField->FName, field);
      // A field with a reference-book link must point at a book the schema loaded.
      if (!schemaField->FRefBookLink->FGuid.empty()) {
        EXPECT_TRUE(Schema->RefBooks().Find(schemaField->FRefBookLink->FGuid)) << field;
      }
    }
  }

  // Asserted, so the loop below cannot pass by checking nothing.
  ASSERT_GT(Schema->RefBooks().Count(), 0);
  for (int32_t i = 0; i < Schema->RefBooks().Count(); ++i) {
    const TRefBook& book = *Schema->RefBooks().GetItems(i);
    SCOPED_TRACE(book.FXsdFileName);
    std::ifstream file(DataDir() + "RefBooks/" + book.FXsdFileName);
    ASSERT_TRUE(file) << "no XSD file";
    std::stringstream text;
    text << file.rdbuf();
    std::set<std::string> codes;
    const std::string xsd = text.str();
    // Only enumerations followed by an annotation are taken as codes; the set drops repeats.
    const std::regex enumeration(R"re(<xs:enumeration value="([^"]*)"\s*>\s*<xs:annotation>)re");
    for (auto it = std::sregex_iterator(xsd.begin(), xsd.end(), enumeration); it != std::sregex_iterator(); ++it)
      codes.insert((*it)[1]);
    // An XSD yielding no codes would make the count checks pass trivially.
    ASSERT_FALSE(codes.empty());
    // The book must hold as many values as the XSD has codes, and each code must be present.
    EXPECT_EQ(book.FValues.Count(), static_cast<int32_t>(codes.size()));
    for (const std::string& code : codes)
      EXPECT_TRUE(book.ExistCodeValue(code)) << code;
    // The host's copy of the book is found by turning the book's global id into a local one with
    // the importer's run context.
    TRef<IKorvanRefBook> hostBook = Db->GetRefBook(IDManager(Importer->RunContext()).ToLocalId(book.FGuid));
    int rows = 0;
    // Every row of the book's content is counted, so the host must hold one row per XSD code.
    for (TRef<IKorvanSemDbDataSet> set = hostBook->Content()->Select("[CODE]", "", TVariant()); !set->Eof(); set->Next())
      ++rows;
    EXPECT_EQ(rows, static_cast<int>(codes.size()));
  }
}

} // namespace
