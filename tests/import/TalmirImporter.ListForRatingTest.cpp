// Lists for rating imported through the engine, with geometry from MIF/MID files and ZIP archives beside
// the list.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "KindImportFixture.h"
#include "formats/documents/ListForRatingFile.h"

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
  // First vertices of the one shape of the object of that number.
  std::string ShapeOf(const std::string& aNumber) {
    TRef<IKorvanMapObject> object = ObjectOf(kRealty, kTable, "CadastralNumber", aNumber);
    if (!object) return "<no object>";
    if (object->Shapes()->Count() != 1) return "<" + std::to_string(object->Shapes()->Count()) + " shapes>";
    return FirstVertices(*object, 0);
  }
};

TEST_F(ListForRatingImportTest, GeometryComesFromThePairOrElseFromTheArchive) {
  TRef<TListForRatingFile> list = Load(kLfrDir + "Buildings.xml");
  for (const bool update : {false, true}) {
    SCOPED_TRACE(update);
    AllKinds(update);
    Import(*list);
    EXPECT_EQ(LayerCounts(), (std::map<std::string, int>{{kRealty, 3}}));
    // The pair is found, so the archive of the same name is not read as well.
    EXPECT_EQ(ShapeOf("02:55:010101:100"), "100 200");
    EXPECT_EQ(ShapeOf("02:55:010101:101"), "300 400");
    EXPECT_EQ(ShapeOf("02:55:010102:200"), "0 0");
    EXPECT_EQ(Importer->Errors(), std::vector<std::string>{});
    ASSERT_EQ(Importer->Warnings().size(), 1u);
    EXPECT_NE(Importer->Warnings()[0].find("не импортированы: земельные участки (2)"), std::string::npos)
        << Importer->Warnings()[0];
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
  EXPECT_EQ(ShapeOf("02:55:010101:100:5"), "100 200");
  EXPECT_EQ(ShapeOf("02:55:010101:100:6"), "100 200");
  EXPECT_EQ(LayerCounts()[kRealty], 2);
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
  ASSERT_EQ(Importer->Warnings().size(), 2u);
  EXPECT_NE(Importer->Warnings()[1].find("\"../lfr/02:55:010101:100\""), std::string::npos)
      << Importer->Warnings()[1];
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

TEST_F(ListForRatingImportTest, TheFixtureListImportsItsFirstListOnly) {
  TRef<TListForRatingFile> list = Load(kTestFormatsDir + "lfr/Lfr051.xml");
  AllKinds();
  Import(*list);
  EXPECT_EQ(LayerCounts(), (std::map<std::string, int>{{kRealty, 3}}));
  ASSERT_EQ(Importer->Warnings().size(), 1u);
  EXPECT_NE(Importer->Warnings()[0].find(
                "объекты незавершенного строительства (1), помещения (1), земельные участки (2)"),
            std::string::npos)
      << Importer->Warnings()[0];
}

} // namespace
