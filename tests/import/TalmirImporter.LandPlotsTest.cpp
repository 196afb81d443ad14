// Land-plot extracts, passports and schemes imported through the engine: one object per contour, part
// and member plot, with the plot's values.

#include <gtest/gtest.h>

#include "KindImportFixture.h"
#include "formats/elements/Parcel.h"
#include "formats/documents/KvzuFile.h"
#include "import/TalmirImporter.LandPlots.h"
#include "import/TalmirImporter.Structure.h"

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
