// The six unified-register extracts imported through the engine: one object each, a shape per contour,
// and geometry decided before the object is touched.

#include <gtest/gtest.h>

#include <algorithm>

#include "KindImportFixture.h"
#include "formats/evbase/EVBaseFile.h"

using namespace EVBaseFile;

namespace {

const std::string kParcels = "Земельные участки";
const std::string kRealty = "Здания, сооружения, незавершенные объекты";
const std::string kParcelTable = "Данные земельного участка";
const std::string kRealtyTable = "Данные зданий и сооружений";

class ExtractImportTest : public KindImportFixture {
protected:
  template <class T> TRef<T> Load(const std::string& aName) {
    TRef<TTalmirFile> file = LoadFile(kTestFormatsDir + "extracts/" + aName);
    return TRef<T>(&dynamic_cast<T&>(*file));
  }
};

TEST_F(ExtractImportTest, EveryExtractGivesItsOneObjectAndAnUpdateKeepsIt) {
  struct TCase {
    const char* File;
    std::string Layer;
    std::string Table;
    std::string Number;
    int Shapes;
  };
  // Shapes: about a land plot two contours, a third without geometry at the origin and one part (the parts
  // switch is on); about a building or a
  // construction two contours; the main characteristics of a building two contours, of a construction
  // and of a land plot one.
  const TCase cases[] = {
      {"ExtractAboutPropertyLand.xml", kParcels, kParcelTable, "apl-r003", 4},
      {"ExtractAboutPropertyBuild.xml", kRealty, kRealtyTable, "apb-r003", 2},
      {"ExtractAboutPropertyConstruction.xml", kRealty, kRealtyTable, "apc-r003", 2},
      {"ExtractBaseParamsLand.xml", kParcels, kParcelTable, "bpl-r003", 2},
      {"ExtractBaseParamsBuild.xml", kRealty, kRealtyTable, "bpb-r003", 2},
      {"ExtractBaseParamsConstruction.xml", kRealty, kRealtyTable, "bpc-r003", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    TearDown();
    SetUp();
    TRef<TTalmirFile> file = LoadFile(kTestFormatsDir + "extracts/" + c.File);
    for (const bool update : {false, true}) {
      SCOPED_TRACE(update);
      AllKinds(update);
      Import(*file);
      EXPECT_EQ(LayerCounts(), (std::map<std::string, int>{{c.Layer, 1}}));
      TRef<IKorvanMapObject> object = ObjectOf(c.Layer, c.Table, "CadastralNumber", c.Number);
      ASSERT_TRUE(object);
      EXPECT_EQ(object->Shapes()->Count(), c.Shapes);
    }
  }
}

TEST_F(ExtractImportTest, AnEmptyContourIsSkippedAndListedWhenIgnoringTheObjectKeepsItsValues) {
  TRef<TExtractAboutPropertyConstructionFile> file =
      Load<TExtractAboutPropertyConstructionFile>("ExtractAboutPropertyConstruction.xml");
  const std::string number = file->FConstructionRecord->FObjectCommonData->FCommonData->FCadNumber;
  file->FConstructionRecord->FContours.Items(0)->FEntitySpatial->FSpatialsElements.Clear();
  AllKinds();
  Importer->ImportSettings().FIgnoreObjectsWithoutGeometry = true;
  Import(*file);
  EXPECT_EQ(Importer->ObjectsWithoutGeometry(), std::vector<std::string>{number});
  TRef<IKorvanMapObject> object = ObjectOf(kRealty, kRealtyTable, "CadastralNumber", number);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->Shapes()->Count(), 1);
  EXPECT_NE(ValueText(*object, kRealtyTable, "CadastralNumberBlock"), "<null>");
}

TEST_F(ExtractImportTest, AnObjectWithoutAnyGeometryIsLeftUntouchedWhenIgnoring) {
  TRef<TExtractBaseParamsBuildFile> file = Load<TExtractBaseParamsBuildFile>("ExtractBaseParamsBuild.xml");
  const std::string number = file->FBuildRecord->FObject->FCommonData->FCadNumber;
  AllKinds();
  Import(*file);
  for (int32_t i = 0; i < file->FBuildRecord->FContours.Count(); ++i)
    file->FBuildRecord->FContours.Items(i)->FEntitySpatial->FSpatialsElements.Clear();
  AllKinds(true);
  Importer->ImportSettings().FIgnoreObjectsWithoutGeometry = true;
  Import(*file);
  EXPECT_EQ(Importer->ObjectsWithoutGeometry(), std::vector<std::string>{number});
  TRef<IKorvanMapObject> object = ObjectOf(kRealty, kRealtyTable, "CadastralNumber", number);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->Shapes()->Count(), 2);
}

TEST_F(ExtractImportTest, ALandPlotWithoutGeometryLiesAtTheOriginWithAWarning) {
  TRef<TExtractAboutPropertyLandFile> file =
      Load<TExtractAboutPropertyLandFile>("ExtractAboutPropertyLand.xml");
  const std::string number = file->FLandRecord->FObject->FCommonData->FCadNumber;
  file->FLandRecord->FContoursLocation->FContours.Clear();
  file->FLandRecord->FObjectParts.Clear();
  AllKinds();
  Import(*file);
  TRef<IKorvanMapObject> object = ObjectOf(kParcels, kParcelTable, "CadastralNumber", number);
  ASSERT_TRUE(object);
  EXPECT_EQ(FirstVertices(*object, 0), "0 0");
  // Among the warnings of values the fixture's codes give, the one of the missing geometry.
  const std::string w3 = "Выявлен объект без координат (Кадастровый номер объекта: " + number + ")";
  EXPECT_EQ(std::count_if(Importer->Warnings().begin(), Importer->Warnings().end(),
                          [&](const std::string& aLine) { return aLine.find(w3) != std::string::npos; }),
            1);
}

TEST_F(ExtractImportTest, ACoordinateThatIsNoNumberEndsTheFileBeforeTheObjectIsTouched) {
  TRef<TExtractBaseParamsBuildFile> file = Load<TExtractBaseParamsBuildFile>("ExtractBaseParamsBuild.xml");
  AllKinds();
  Import(*file);
  const std::string number = file->FBuildRecord->FObject->FCommonData->FCadNumber;
  TEntitySpatialOKSOut& spatial = *file->FBuildRecord->FContours.Items(1)->FEntitySpatial;
  spatial.FSpatialsElements.Items(0)->FOrdinates.Items(0)->FX = "x5";
  AllKinds(true);
  EXPECT_THROW(Import(*file), EConvertError);
  TRef<IKorvanMapObject> object = ObjectOf(kRealty, kRealtyTable, "CadastralNumber", number);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->Shapes()->Count(), 2);
}

} // namespace
