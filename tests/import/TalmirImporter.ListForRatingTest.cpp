// Lists for rating imported through the engine, with geometry from MIF/MID files and ZIP archives beside
// the list.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "KindImportFixture.h"
#include "formats/documents/ListForRatingFile.h"
#include "tests/support/HostTestSupport.h"

namespace fs = std::filesystem;

namespace {

const std::string kRealty = "Здания, сооружения, незавершенные объекты";
const std::string kTable = "Данные зданий и сооружений";
const std::string kLfrDir = kTestImportDir + "lfr/";

class ListForRatingImportTest : public KindImportFixture {
protected:
  TRef<TListForRatingFile> Load(const std::string& aFileName) {
    TRef<TTalmirFile> file = LoadFile(aFileName);
    return TRef<TListForRatingFile>(&dynamic_cast<TListForRatingFile&>(*file));
  }
  // First vertices of the shapes of the object of that number, shape by shape, separated by " | ".
  std::string ShapeOf(const std::string& aNumber) {
    TRef<IKorvanMapObject> object = ObjectOf(kRealty, kTable, "CadastralNumber", aNumber);
    if (!object) return "<no object>";
    std::string shapes;
    for (int32_t i = 0; i < object->Shapes()->Count(); ++i)
      shapes += (i > 0 ? " | " : "") + FirstVertices(*object, i);
    return shapes;
  }
};

TEST_F(ListForRatingImportTest, GeometryComesFromThePairAndTheArchive) {
  TRef<TListForRatingFile> list = Load(kLfrDir + "Buildings.xml");
  for (const bool update : {false, true}) {
    SCOPED_TRACE(update);
    AllKinds(update);
    Import(*list);
    EXPECT_EQ(LayerCounts(), (std::map<std::string, int>{{kRealty, 3}}));
    // A building takes the contours of its pair, then those of its archive.
    EXPECT_EQ(ShapeOf("02:55:010101:100"), "100 200 | 900 900");
    EXPECT_EQ(ShapeOf("02:55:010101:101"), "300 400");
    EXPECT_EQ(ShapeOf("02:55:010102:200"), "0 0");
    EXPECT_EQ(Importer->Errors(), std::vector<std::string>{});
    // The land plots after the buildings are left out without a word.
    EXPECT_EQ(Importer->Warnings(), std::vector<std::string>{});
  }
  TRef<IKorvanMapObject> house = ObjectOf(kRealty, kTable, "CadastralNumber", "02:55:010101:100");
  ASSERT_TRUE(house);
  EXPECT_EQ(ValueText(*house, kTable, "Name"), "Жилой дом");
  EXPECT_EQ(ValueText(*house, kTable, "Area"), "320.5");
  EXPECT_EQ(ValueText(*house, kTable, "AreaType"), "055");
}

TEST_F(ListForRatingImportTest, FlatsTakeTheirBuildingsGeometryAndKeepTheirNumbers) {
  TRef<TListForRatingFile> list = Load(kLfrDir + "Flats.xml");
  AllKinds();
  Import(*list);
  EXPECT_EQ(ShapeOf("02:55:010101:100:5"), "100 200 | 900 900");
  EXPECT_EQ(ShapeOf("02:55:010101:100:6"), "100 200 | 900 900");
  EXPECT_EQ(LayerCounts()[kRealty], 2);
}

// A construction looks into the archive of its number only when no pair of it lies beside the list.
TEST_F(ListForRatingImportTest, AConstructionWithAPairLeavesItsArchiveUnread) {
  const std::pair<const char*, const char*> cases[] = {{"02:55:010101:100", "100 200"},
                                                       {"02:55:010101:101", "300 400"}};
  for (const auto& [number, shapes] : cases) {
    SCOPED_TRACE(number);
    TRef<TListForRatingFile> list = Load(kLfrDir + "Constructions.xml");
    list->FConstructions.Items(0)->FCadastralNumber = number;
    ImportFresh(*list);
    EXPECT_EQ(ShapeOf(number), shapes);
  }
}

TEST_F(ListForRatingImportTest, WithoutGeometryAnObjectIsListedWhenIgnoring) {
  TRef<TListForRatingFile> list = Load(kLfrDir + "Buildings.xml");
  AllKinds();
  Importer->ImportSettings().FIgnoreObjectsWithoutGeometry = true;
  Import(*list);
  EXPECT_EQ(Importer->ObjectsWithoutGeometry(), std::vector<std::string>{"02:55:010102:200"});
  EXPECT_EQ(LayerCounts()[kRealty], 2);
}

TEST_F(ListForRatingImportTest, ANumberThatWouldLeaveTheFolderIsAWarningAndFindsNothing) {
  TRef<TListForRatingFile> list = Load(kLfrDir + "Buildings.xml");
  list->FBuildings.Items(2)->FCadastralNumber = "../lfr/02:55:010101:100";
  AllKinds();
  Import(*list);
  EXPECT_EQ(ShapeOf("../lfr/02:55:010101:100"), "0 0");
  ASSERT_EQ(Importer->Warnings().size(), 1u);
  EXPECT_NE(Importer->Warnings()[0].find("\"../lfr/02:55:010101:100\""), std::string::npos)
      << Importer->Warnings()[0];
}

TEST_F(ListForRatingImportTest, APairThatFailsToReadIsAnErrorOfItsObjectAndTheOthersGoOn) {
  const fs::path folder = fs::path(QEL_TEST_BINARY_DIR) / "lfr-broken";
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(kLfrDir + "Buildings.xml", folder / "Buildings.xml");
  std::ofstream(folder / "02_55_010101_100.mif")
      << "Version 300\nDelimiter \",\"\nColumns 1\n  Label Char(20)\nData\n"
         "Region 1\n  3\n1 1\n1 x\n";
  std::ofstream(folder / "02_55_010101_100.mid") << "\"02:55:010101:100\"\n";
  fs::copy_file(kLfrDir + "02_55_010101_101.zip", folder / "02_55_010101_101.zip");
  TRef<TListForRatingFile> list = Load((folder / "Buildings.xml").string());
  AllKinds();
  Import(*list);
  ASSERT_EQ(Importer->Errors().size(), 1u);
  EXPECT_NE(Importer->Errors()[0].find("Объект \"02:55:010101:100\""), std::string::npos)
      << Importer->Errors()[0];
  EXPECT_EQ(ShapeOf("02:55:010101:100"), "0 0");
  EXPECT_EQ(ShapeOf("02:55:010101:101"), "300 400");
  fs::remove_all(folder);
}

// The agency's files come from systems where names ignore case: the pair or archive of an object is
// found whatever the case of its names, and where a folder has files of both, the exact name is read.
TEST_F(ListForRatingImportTest, GeometryFilesAreFoundWhateverTheCaseOfTheirNames) {
  const fs::path folder = fs::path(QEL_TEST_BINARY_DIR) / "lfr-case";
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(kLfrDir + "Buildings.xml", folder / "Buildings.xml");
  fs::copy_file(kLfrDir + "02_55_010101_100.mif", folder / "02_55_010101_100.MIF");
  fs::copy_file(kLfrDir + "02_55_010101_100.mid", folder / "02_55_010101_100.MID");
  fs::copy_file(kLfrDir + "02_55_010101_101.zip", folder / "02_55_010101_101.ZIP");
  const std::string pointPair = "Version 300\nDelimiter \",\"\nColumns 1\n  Label Char(20)\nData\nPoint ";
  std::ofstream(folder / "02_55_010102_200.mif") << pointPair << "7 8\n";
  std::ofstream(folder / "02_55_010102_200.MIF") << pointPair << "5 6\n";
  TRef<TListForRatingFile> list = Load((folder / "Buildings.xml").string());
  AllKinds();
  Import(*list);
  EXPECT_EQ(Importer->Errors(), std::vector<std::string>{});
  EXPECT_EQ(ShapeOf("02:55:010101:100"), "100 200");
  EXPECT_EQ(ShapeOf("02:55:010101:101"), "300 400");
  EXPECT_EQ(ShapeOf("02:55:010102:200"), "7 8");
  fs::remove_all(folder);
}

TEST_F(ListForRatingImportTest, TheFixtureListImportsItsFirstListOnly) {
  TRef<TListForRatingFile> list = Load(kTestFormatsDir + "lfr/Lfr051.xml");
  AllKinds();
  Import(*list);
  EXPECT_EQ(LayerCounts(), (std::map<std::string, int>{{kRealty, 3}}));
  EXPECT_EQ(Importer->Warnings(), std::vector<std::string>{});
}

// Each realty kind of a list carries its values: name, dates, type, cost with its approval document, area,
// the assignations of its kind and the address.
TEST_F(ListForRatingImportTest, EveryRealtyKindCarriesItsValues) {
  const std::string documents = "Реквизиты документа";
  struct TCase {
    std::string File;
    std::function<void(TListForRatingFile&)> Prepare;
    TRow Values;
    std::vector<TRow> Documents;
  };
  const std::string lfr051 = kTestFormatsDir + "lfr/Lfr051.xml";
  const TCase cases[] = {
      {lfr051, [](TListForRatingFile&) {},
       {{"CadastralNumber", "02:55:010101:100"}, {"CadastralNumberBlock", "02:55:010101"}, {"Name", "Жилой дом"},
        {"DateCreated", "2011-11-11"}, {"FoundationDate", "2010-01-01"}, {"ObjectType", "002001002000"},
        {"CadastralCost", "1500000.5"}, {"AreaType", "055"}, {"Area", "3200.4"}, {"Assignation", "204002000000"},
        {"LocAddressOKATO", "80401"}, {"LocAddressRegion", "02"}, {"LocAddressCityType", "г"},
        {"LocAddressCity", "Зоревск"}, {"LocAddressNote", "ул. Луговая, 1"}},
       {{{"DocumentName", "Постановление"}, {"DocumentNumber", "12"}}}},
      // A cost without an approval document writes no document record.
      {lfr051,
       [](TListForRatingFile& aList) {
         aList.FBuildings.Clear();
         aList.FUncompleteds.Items(0)->FCadastralCost->FValue = "4000";
       },
       {{"CadastralNumber", "02:55:010101:300"}, {"ObjectType", "002001005000"}, {"CadastralCost", "4000"},
        {"AssignationC", "Школа"}},
       {}},
      // An approval document that holds only its description is written.
      {lfr051,
       [](TListForRatingFile& aList) {
         aList.FBuildings.Clear();
         aList.FUncompleteds.Items(0)->FCadastralCost->FValue = "4000";
         aList.FUncompleteds.Items(0)->FCadastralCost->FApprovalDocument->FDesc = "по отчету об оценке";
       },
       {{"CadastralNumber", "02:55:010101:300"}, {"ObjectType", "002001005000"}, {"CadastralCost", "4000"},
        {"AssignationC", "Школа"}},
       {{{"SpecialDescription", "по отчету об оценке"}}}},
      // A cost without a value writes neither the cost nor its approval document.
      {lfr051,
       [](TListForRatingFile& aList) {
         aList.FBuildings.Clear();
         aList.FUncompleteds.Clear();
         aList.FFlats.Items(0)->FCadastralCost->FApprovalDocument->FName = "Постановление";
       },
       {{"CadastralNumber", "02:55:010101:100:5"}, {"Name", "Квартира 5"}, {"AreaType", "055"}, {"Area", "48.2"},
        {"Assignation", "204002000000"}, {"AssignationC", "206002000000"}},
       {}},
      {kLfrDir + "Constructions.xml", [](TListForRatingFile&) {},
       {{"CadastralNumber", "02:55:010103:400"}, {"CadastralNumberBlock", "02:55:010103"}, {"Name", "Мост"},
        {"DateCreated", "2014-07-08"}, {"FoundationDate", "2013-02-03"}, {"ObjectType", "002001004000"},
        {"CadastralCost", "870000.25"}, {"AssignationC", "мост пешеходный"}, {"LocAddressOKATO", "80401"},
        {"LocAddressRegion", "02"}, {"LocAddressStreetType", "ул"}, {"LocAddressStreet", "Заречная"},
        {"LocAddressNote", "ул. Заречная, 4"}},
       {{{"DocumentCode", "558101010000"},
         {"DocumentName", "Приказ"},
         {"DocumentSeries", "А"},
         {"DocumentNumber", "31"},
         {"DocumentDate", "2019-11-12"},
         {"DocumentIssueOrgan", "Министерство имущественных отношений"},
         {"SpecialDescription", "об утверждении стоимости"}}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Values.at("CadastralNumber"));
    TRef<TListForRatingFile> list = Load(c.File);
    c.Prepare(*list);
    ImportFresh(*list);
    EXPECT_EQ(Importer->Errors(), std::vector<std::string>{});
    TRef<IKorvanMapObject> object = ObjectOf(kRealty, kTable, "CadastralNumber", c.Values.at("CadastralNumber"));
    ASSERT_TRUE(object);
    EXPECT_EQ(Row(*object, kTable), c.Values);
    EXPECT_EQ(Rows(*object, documents), c.Documents);
  }
}

// A list of land plots only: each plot takes the contours of its MIF/MID pair and carries its values with
// the foundation date; a plot without any file writes nothing and lists nothing, ignoring or not.
TEST_F(ListForRatingImportTest, AListOfLandPlotsImportsThemWithTheirValues) {
  const std::string parcels = "Земельные участки";
  const std::string table = "Данные земельного участка";
  TRef<TListForRatingFile> list = Load(kLfrDir + "Parcels.xml");
  for (const bool ignore : {false, true}) {
    SCOPED_TRACE(ignore);
    ImportFresh(*list, {.Ignore = ignore});
    EXPECT_EQ(Importer->Errors(), std::vector<std::string>{});
    EXPECT_EQ(Importer->ObjectsWithoutGeometry(), std::vector<std::string>{});
    EXPECT_EQ(LayerCounts(), (std::map<std::string, int>{{parcels, 1}}));
  }
  TRef<IKorvanMapObject> plot = ObjectOf(parcels, table, "CadastralNumber", "02:55:010103:12");
  ASSERT_TRUE(plot);
  EXPECT_EQ(ShapeStyles(*plot), std::vector<std::string>{"Земельный участок"});
  EXPECT_EQ(FirstVertices(*plot, 0), "10 10");
  EXPECT_EQ(Row(*plot, table), (TRow{{"CadastralNumber", "02:55:010103:12"},
                                     {"CadastralNumberShort", "12"},
                                     {"CadastralNumberBlock", "02:55:010103"},
                                     {"DateCreated", "2009-09-10"},
                                     {"FoundationDate", "2008-07-06"},
                                     {"Name", "01"},
                                     {"Category", "003002000000"},
                                     {"CadastralCostType", "383"},
                                     {"CadastralCost", "310000"},
                                     {"AreaType", "055"},
                                     {"Area", "1100"},
                                     {"LocAddressRegion", "02"},
                                     {"LocAddressLocalityType", "д"},
                                     {"LocAddressLocality", "Заречье"},
                                     {"LocAddressNote", "у реки"},
                                     {"Utilization", "141001000000"},
                                     {"UtilizationByDoc", "для огородничества"}}));
}

// A realty object whose geometry files give only contours without parts has no geometry: at the origin
// with its values, or listed when objects without geometry are ignored, like an object without files.
TEST_F(ListForRatingImportTest, ContoursWithoutPartsAreNoGeometry) {
  TRef<TListForRatingFile> list = Load(kLfrDir + "Constructions.xml");
  for (const bool ignore : {false, true}) {
    SCOPED_TRACE(ignore);
    ImportFresh(*list, {.Ignore = ignore});
    EXPECT_EQ(Importer->Errors(), std::vector<std::string>{});
    if (ignore) {
      EXPECT_EQ(Importer->ObjectsWithoutGeometry(),
                (std::vector<std::string>{"02:55:010103:400", "02:55:010103:401"}));
      EXPECT_EQ(LayerCounts()[kRealty], 0);
      continue;
    }
    EXPECT_EQ(Importer->ObjectsWithoutGeometry(), std::vector<std::string>{});
    EXPECT_EQ(ShapeOf("02:55:010103:401"), "0 0");
    TRef<IKorvanMapObject> object = ObjectOf(kRealty, kTable, "CadastralNumber", "02:55:010103:401");
    ASSERT_TRUE(object);
    EXPECT_EQ(ValueText(*object, kTable, "Name"), "Навес");
  }
}

// A failure that leaves the values of an object ends the file as a critical error, once so marked.
TEST_F(ListForRatingImportTest, AFailureOfTheValuesEndsTheFileAsCritical) {
  TRef<THostSpyLog> log = MakeRef<THostSpyLog>();
  log->FailAddRecord = [](const std::string& aTable) { return aTable == "Реквизиты документа"; };
  Importer.reset();
  Importer = std::make_unique<TTalmirImporter>(MakeSpyApplication(Host.App, log), Schema.Get());
  TRef<TListForRatingFile> list = Load(kLfrDir + "Constructions.xml");
  AllKinds();
  std::string message;
  try {
    Import(*list);
  } catch (const std::exception& e) {
    message = e.what();
  }
  const std::string prefix = "Критическая ошибка: ";
  ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
  EXPECT_EQ(message.find(prefix, prefix.size()), std::string::npos) << message;
  EXPECT_NE(message.find(log->FailureMessage), std::string::npos) << message;
  // The object the failure cut short, the file's only one, is not kept half written.
  EXPECT_EQ(LayerCounts()[kRealty], 0);
}

} // namespace
