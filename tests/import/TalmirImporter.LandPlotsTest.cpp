// Land-plot extracts, passports and schemes imported through the engine: one object per contour, part
// and member plot, with the plot's values.

#include <gtest/gtest.h>

#include "KindImportFixture.h"
#include "formats/elements/Parcel.h"
#include "formats/documents/KvzuFile.h"
#include "formats/evbase/EVBaseFile.h"
#include "import/TalmirImporter.LandPlots.h"
#include "import/TalmirImporter.Structure.h"
#include "tests/support/HostTestSupport.h"

namespace {

const std::string kParcels = "Земельные участки";
const std::string kTable = "Данные земельного участка";

class LandPlotImportTest : public KindImportFixture {};

TEST_F(LandPlotImportTest, EveryFixtureGivesItsObjectsAndAnUpdateKeepsThem) {
  struct TCase {
    const char* File;
    int Objects;
  };
  // KVZU 06: one contour, an offspring plot without contour; KVZU 07: a plot and one of two offspring
  // plots with a contour; passport: one plot; scheme: one of two plots being formed with a contour; the
  // parts fixture: two contours, three parts, one member plot.
  const TCase cases[] = {{"formats/landplots/Kvzu06.xml", 1}, {"formats/landplots/Kvzu07.xml", 2},
                         {"formats/landplots/Kpzu06.xml", 1}, {"formats/landplots/SchemaParcels01.xml", 1},
                         {"import/Kvzu07Parts.xml", 6},       {"import/Kvzu07Rights.xml", 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    TearDown();
    SetUp();
    TRef<TTalmirFile> file = LoadFile(std::string(QEL_TEST_DATA_DIR) + "/" + c.File);
    AllKinds();
    Import(*file);
    EXPECT_EQ(LayerCounts(), (std::map<std::string, int>{{kParcels, c.Objects}}));
    EXPECT_EQ(Importer->Errors(), std::vector<std::string>{});
    AllKinds(true);
    Import(*file);
    EXPECT_EQ(LayerCounts(), (std::map<std::string, int>{{kParcels, c.Objects}}));
  }
}

TEST_F(LandPlotImportTest, ContoursPartsAndMemberPlotsAreObjectsOfTheirOwnKeys) {
  TRef<TTalmirFile> file = LoadFile(kTestImportDir + "Kvzu07Parts.xml");
  AllKinds();
  Import(*file);
  const std::string n = "47:07:1044001:400";
  struct TCase {
    std::string Key;
    const char* Style;
    const char* LandUnit;
  };
  // Parts without a number of their own are keyed by their position, never by the plot's number; the
  // third part's position 3 is taken by the numbered part, so it moves on to 4.
  const TCase cases[] = {{n + "(1)", "Земельный участок", "47:07:1044001:400"},
                         {n + "(2)", "Земельный участок", "47:07:1044001:400"},
                         {n + "/3", "Часть участка", "47:07:1044001:400"},
                         {n + "/2", "Часть участка", "47:07:1044001:400"},
                         {n + "/4", "Часть участка", "47:07:1044001:400"},
                         {"47:07:1044001:401", "Обособленный участок", "47:07:1044001:400"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Key);
    TRef<IKorvanMapObject> object = ObjectOf(kParcels, kTable, "CadastralNumber", c.Key);
    ASSERT_TRUE(object);
    EXPECT_EQ(ShapeStyles(*object), std::vector<std::string>{c.Style});
    EXPECT_EQ(ValueText(*object, kTable, "CadastralNumberLandUnit"), c.LandUnit);
    EXPECT_EQ(ValueText(*object, kTable, "Name"), "01");
  }
  EXPECT_TRUE(ObjectsOf(kParcels, kTable, "CadastralNumber", n).empty());

  TRef<IKorvanMapObject> part = ObjectOf(kParcels, kTable, "CadastralNumber", n + "/3");
  ASSERT_TRUE(part);
  EXPECT_EQ(ValueText(*part, kTable, "Encumbrance"), "022006000000");
  EXPECT_EQ(ValueText(*part, kTable, "Area"), "50");
  EXPECT_EQ(ValueText(*part, kTable, "State"), "01");
  ASSERT_EQ(part->SemData()->RecordCount("Сведения об ограничениях (обременениях) прав"), 1);
  EXPECT_EQ(ValueText(*part, "Сведения об ограничениях (обременениях) прав", "EncumbranceName"), "Сервитут");
}

// The land unit of a contour's object is the plot's parent land unit whenever the file gives the plot
// one, its number empty or not; without one, the plot's own number.
TEST_F(LandPlotImportTest, TheLandUnitIsTheParentsWheneverThePlotHasOne) {
  struct TCase {
    const char* Name;
    const char* Parent; // nil: no land unit
    const char* LandUnit;
  };
  const TCase cases[] = {{"no land unit", nullptr, "47:07:1044001:400"},
                         {"a land unit without a number", "", "<null>"},
                         {"a land unit", "47:07:1044001:50", "47:07:1044001:50"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TTalmirFile> file = LoadFile(kTestImportDir + "Kvzu07Parts.xml");
    TParcel& parcel = *static_cast<TKvzuFile&>(*file).FParcels.Items(0);
    if (c.Parent) parcel.FParentCadastralNumber->FCadastralNumber = c.Parent;
    ImportFresh(*file);
    TRef<IKorvanMapObject> object = ObjectOf(kParcels, kTable, "CadastralNumber", "47:07:1044001:400(1)");
    ASSERT_TRUE(object);
    EXPECT_EQ(ValueText(*object, kTable, "CadastralNumberLandUnit"), c.LandUnit);
  }
}

TEST_F(LandPlotImportTest, WithoutPartsAskedForAPlotWithOnlyPartsStillImportsThem) {
  TRef<TTalmirFile> file = LoadFile(kTestImportDir + "Kvzu07Parts.xml");
  TParcel& parcel = *static_cast<TKvzuFile&>(*file).FParcels.Items(0);
  parcel.FEntitySpatials.Clear();
  parcel.FEntryParcels.Clear();
  AllKinds();
  TImportLayer layer = PrepareImportLayer(*Importer, *Map(), ilkExtractParcels);
  ImportExtractParcel(*Importer, layer, parcel, parcel.FEntitySpatials, false);
  Importer->CommitChanges();
  EXPECT_EQ(LayerCounts()[kParcels], 3);
}

TEST_F(LandPlotImportTest, AnEmptyContourIsListedWhenIgnoringAndTheOthersStay) {
  TRef<TTalmirFile> file = LoadFile(kTestImportDir + "Kvzu07Parts.xml");
  TParcel& parcel = *static_cast<TKvzuFile&>(*file).FParcels.Items(0);
  parcel.FEntitySpatials.Items(1)->Clear();
  AllKinds();
  Importer->ImportSettings().FIgnoreObjectsWithoutGeometry = true;
  Importer->ImportSettings().FAddCaption = actAddFullCadNumber;
  Import(*file);
  EXPECT_EQ(Importer->ObjectsWithoutGeometry(), std::vector<std::string>{"47:07:1044001:400(2)"});
  TRef<IKorvanMapObject> first = ObjectOf(kParcels, kTable, "CadastralNumber", "47:07:1044001:400(1)");
  ASSERT_TRUE(first);
  EXPECT_EQ(ShapeStyles(*first), (std::vector<std::string>{"Земельный участок", "Подпись ЗУ"}));
  EXPECT_EQ(LayerCounts()[kParcels], 5);
}

// A plot keyed by its own number carries every value its elements give: no land unit unless it has one,
// the special note in place of the address's note. A plot with nothing at all writes nothing and lists
// nothing, whether or not objects without geometry are ignored.
TEST_F(LandPlotImportTest, APlotCarriesTheValuesOfItsElements) {
  TRef<TTalmirFile> file = LoadFile(kTestImportDir + "Kvzu07Values.xml");
  for (const bool ignore : {false, true}) {
    SCOPED_TRACE(ignore);
    ImportFresh(*file, {.Ignore = ignore});
    EXPECT_EQ(Importer->Errors(), std::vector<std::string>{});
    EXPECT_EQ(Importer->Warnings(), std::vector<std::string>{});
    EXPECT_EQ(Importer->ObjectsWithoutGeometry(), std::vector<std::string>{});
    EXPECT_TRUE(ObjectsOf(kParcels, kTable, "CadastralNumber", "47:07:1044001:502").empty());
    EXPECT_EQ(LayerCounts()[kParcels], 8); // the plot, its six parts, the plot with a land unit
  }
  TRef<IKorvanMapObject> plot = ObjectOf(kParcels, kTable, "CadastralNumber", "47:07:1044001:500");
  ASSERT_TRUE(plot);
  EXPECT_EQ(Row(*plot, kTable), (TRow{{"CadastralNumber", "47:07:1044001:500"},
                                      {"CadastralNumberShort", "500"},
                                      {"CadastralNumberBlock", "47:07:1044001"},
                                      {"State", "06"},
                                      {"DateCreated", "2012-05-06"},
                                      {"Name", "01"},
                                      {"Category", "003002000000"},
                                      {"CadastralCostType", "383"},
                                      {"CadastralCost", "215000.5"},
                                      {"AreaType", "055"},
                                      {"Area", "900"},
                                      {"LocElaborReferenceMark", "пруд"},
                                      {"LocElaborDistance", "120"},
                                      {"LocElaborDirection", "юг"},
                                      {"LocAddressOKATO", "41215000001"},
                                      {"LocAddressRegion", "47"},
                                      {"LocAddressLocalityType", "д"},
                                      {"LocAddressLocality", "Ольховка"},
                                      {"LocAddressStreetType", "ул"},
                                      {"LocAddressStreet", "Прудная"},
                                      {"LocAddressLevel1Type", "д"},
                                      {"LocAddressLevel1", "3"},
                                      {"LocAddressNote", "участок у пруда"},
                                      {"Utilization", "141001000000"},
                                      {"UtilizationByDoc", "для огородничества"}}));
  TRef<IKorvanMapObject> withUnit = ObjectOf(kParcels, kTable, "CadastralNumber", "47:07:1044001:501");
  ASSERT_TRUE(withUnit);
  EXPECT_EQ(ValueText(*withUnit, kTable, "CadastralNumberLandUnit"), "47:07:1044001:50");
  EXPECT_EQ(ValueText(*withUnit, kTable, "LocAddressNote"), "д. Ольховка, у околицы");
}

// A part's encumbrance is written whatever of it the file gives: a registration, a duration (its term
// alone too), a document (its description alone too) or nothing at all, one record in place of the plot's
// encumbrances; an encumbrance written writes its one document, empty when the file gives none.
TEST_F(LandPlotImportTest, APartsEncumbranceIsWrittenWhateverItHolds) {
  TRef<TTalmirFile> file = LoadFile(kTestImportDir + "Kvzu07Values.xml");
  AllKinds();
  Import(*file);
  const std::string encumbrances = "Сведения об ограничениях (обременениях) прав";
  const std::string documents = "Реквизиты документа";
  struct TCase {
    std::string Key;
    std::vector<TRow> Encumbrances;
    std::vector<TRow> Documents;
  };
  const TCase cases[] = {
      {"47:07:1044001:500/1", {{{"RegNumber", "47-47/007-1/2012-71"}, {"RegDate", "2012-06-07"}}}, {TRow{}}},
      {"47:07:1044001:500/2", {{{"Started", "2013-01-01"}, {"Term", "5 лет"}}}, {TRow{}}},
      {"47:07:1044001:500/3",
       {TRow{}},
       {{{"DocumentCode", "558101010000"}, {"DocumentName", "Соглашение о сервитуте"}}}},
      {"47:07:1044001:500/4", {TRow{}}, {TRow{}}},
      {"47:07:1044001:500/5", {{{"Term", "3 года"}}}, {TRow{}}},
      {"47:07:1044001:500/6", {TRow{}}, {{{"SpecialDescription", "проход к роднику"}}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Key);
    TRef<IKorvanMapObject> part = ObjectOf(kParcels, kTable, "CadastralNumber", c.Key);
    ASSERT_TRUE(part);
    EXPECT_EQ(ShapeStyles(*part), std::vector<std::string>{"Часть участка"});
    EXPECT_EQ(Rows(*part, encumbrances), c.Encumbrances);
    EXPECT_EQ(Rows(*part, documents), c.Documents);
  }
  TRef<IKorvanMapObject> part = ObjectOf(kParcels, kTable, "CadastralNumber", "47:07:1044001:500/4");
  ASSERT_TRUE(part);
  EXPECT_EQ(ValueText(*part, kTable, "Area"), "40");
  EXPECT_EQ(ValueText(*part, kTable, "State"), "01");
  EXPECT_EQ(ValueText(*part, kTable, "CadastralNumberLandUnit"), "47:07:1044001:500");
}

// A plot being formed carries its land unit, block, category, area, utilization, its note as the address
// note and its territorial zone.
TEST_F(LandPlotImportTest, AFormingPlotCarriesItsValuesAndTerritorialZone) {
  TRef<TTalmirFile> file = LoadFile(kTestImportDir + "SchemaParcels01Values.xml");
  AllKinds();
  Import(*file);
  EXPECT_EQ(Importer->Warnings(), std::vector<std::string>{});
  TRef<IKorvanMapObject> plot = ObjectOf(kParcels, kTable, "CadastralNumber", ":ЗУ7");
  ASSERT_TRUE(plot);
  EXPECT_EQ(Row(*plot, kTable), (TRow{{"CadastralNumber", ":ЗУ7"},
                                      {"CadastralNumberShort", "ЗУ7"},
                                      {"CadastralNumberLandUnit", "47:07:1044002:15"},
                                      {"CadastralNumberBlock", "47:07:1044002"},
                                      {"Category", "003002000000"},
                                      {"AreaType", "055"},
                                      {"Area", "640"},
                                      {"UtilizationByDoc", "ведение садоводства"},
                                      {"LocAddressNote", "образуется из части участка"},
                                      {"TerZoneAccountNumber", "47.07.2.9"},
                                      {"TerZoneNameZone", "Зона садоводства"}}));
}

// A stop that arrives while a plot's records are written (a right, a holder, a document, an encumbrance) is
// honoured once the plot is whole: the update it stops leaves every table of the plot's records as the file
// gives it, none cut short, the old records of none left, and the file ends stopped.
TEST_F(LandPlotImportTest, AStopWhileAPlotsRecordsAreWrittenLeavesEveryTableWhole) {
  const std::vector<std::string> tables = {"Сведения о правах", "Правообладатели", "Реквизиты документа",
                                           "Сведения об ограничениях (обременениях) прав"};
  struct TCase {
    std::string File;
    std::string StopAt; // the table whose first record asks for the stop
  };
  const std::string rights = kTestImportDir + "Kvzu07Rights.xml";
  const std::string register_ = kTestFormatsDir + "extracts/ExtractAboutPropertyLand.xml";
  const TCase cases[] = {{rights, tables[0]},   {rights, tables[1]},   {rights, tables[2]},
                         {rights, tables[3]},   {register_, tables[0]}, {register_, tables[1]},
                         {register_, tables[2]}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File + ", " + c.StopAt);
    TRef<TTalmirFile> file = LoadFile(c.File);
    std::string number = "47:07:1044001:310";
    if (auto* land = dynamic_cast<EVBaseFile::TExtractAboutPropertyLandFile*>(file.Get()))
      number = land->FLandRecord->FObject->FCommonData->FCadNumber;
    // How many records of each table the plot stores.
    const auto records = [&] {
      std::vector<int32_t> counts;
      if (TRef<IKorvanMapObject> plot = ObjectOf(kParcels, kTable, "CadastralNumber", number))
        for (const std::string& table : tables) counts.push_back(plot->SemData()->RecordCount(table));
      return counts;
    };
    ImportFresh(*file);
    const std::vector<int32_t> whole = records();
    ASSERT_EQ(whole.size(), tables.size());
    EXPECT_GT(whole[0] + whole[3], 0);

    TRef<THostSpyLog> log = MakeRef<THostSpyLog>();
    Importer = std::make_unique<TTalmirImporter>(MakeSpyApplication(Host.App, log), Schema.Get());
    AllKinds(true);
    bool asked = false;
    log->FailAddRecord = [&](const std::string& aTable) {
      if (aTable == c.StopAt && !asked) {
        asked = true;
        Importer->SetTerminated(true);
      }
      return false;
    };
    std::string message = "<no stop>";
    try {
      Import(*file);
    } catch (const EExecutionTerminated& e) {
      message = e.what();
    }
    EXPECT_TRUE(asked);
    // Honoured after the plot, by the check after it or by that of the commit after it.
    EXPECT_NE(message.find("Процесс принудительно остановлен"), std::string::npos) << message;
    EXPECT_EQ(records(), whole);
  }
}

TEST_F(LandPlotImportTest, OffspringAndFormingPlotsTakeTheirStyles) {
  TRef<TTalmirFile> extract = LoadFile(kTestFormatsDir + "landplots/Kvzu07.xml");
  TRef<TTalmirFile> scheme = LoadFile(kTestFormatsDir + "landplots/SchemaParcels01.xml");
  AllKinds();
  Import(*extract);
  Import(*scheme);
  TRef<IKorvanMapObject> offspring = ObjectOf(kParcels, kTable, "CadastralNumber", "47:07:1044001:311");
  ASSERT_TRUE(offspring);
  EXPECT_EQ(ShapeStyles(*offspring), std::vector<std::string>{"Участок - потомок ЗУ"});
  EXPECT_EQ(ValueText(*offspring, kTable, "CadastralNumberShort"), "311");
  TRef<IKorvanMapObject> forming = ObjectOf(kParcels, kTable, "CadastralNumber", ":ЗУ1");
  ASSERT_TRUE(forming);
  EXPECT_EQ(ShapeStyles(*forming), std::vector<std::string>{"Образуемый участок"});
  EXPECT_EQ(ValueText(*forming, kTable, "CadastralNumberBlock"), "54:35:071125");
}

} // namespace
