// The six unified-register extracts imported through the engine: one object each with a shape per contour
// (the main characteristics of a building or construction: an object per contour in add mode), and
// geometry decided before the object is touched.

#include <gtest/gtest.h>

#include <algorithm>

#include "KindImportFixture.h"
#include "formats/evbase/EVBaseFile.h"
#include "tests/support/HostTestSupport.h"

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
  // A building or construction file imported while objects without geometry are ignored: its number is
  // listed; its object.
  TRef<IKorvanMapObject> ImportIgnoring(TTalmirFile& aFile, const std::string& aNumber, bool anUpdate) {
    AllKinds(anUpdate);
    Importer->ImportSettings().FIgnoreObjectsWithoutGeometry = true;
    Import(aFile);
    EXPECT_EQ(Importer->ObjectsWithoutGeometry(), std::vector<std::string>{aNumber});
    return ObjectOf(kRealty, kRealtyTable, "CadastralNumber", aNumber);
  }
};

TEST_F(ExtractImportTest, EveryExtractGivesItsOneObjectAndAnUpdateKeepsIt) {
  struct TCase {
    const char* File;
    std::string Layer;
    std::string Table;
    std::string Number;
    int Shapes;
    // Objects in add mode; an update leaves one.
    int Objects = 1;
  };
  // Shapes: about a land plot two contours, a third without geometry at the origin and one part (the parts
  // switch is on); about a building or a
  // construction two contours; the main characteristics of a building two contours (an object each in add
  // mode), of a construction and of a land plot one.
  const TCase cases[] = {
      {"ExtractAboutPropertyLand.xml", kParcels, kParcelTable, "apl-r003", 4},
      {"ExtractAboutPropertyBuild.xml", kRealty, kRealtyTable, "apb-r003", 2},
      {"ExtractAboutPropertyConstruction.xml", kRealty, kRealtyTable, "apc-r003", 2},
      {"ExtractBaseParamsLand.xml", kParcels, kParcelTable, "bpl-r003", 2},
      {"ExtractBaseParamsBuild.xml", kRealty, kRealtyTable, "bpb-r003", 2, 2},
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
      const int objects = update ? 1 : c.Objects;
      EXPECT_EQ(LayerCounts(), (std::map<std::string, int>{{c.Layer, objects}}));
      for (const TRef<IKorvanMapObject>& object : ObjectsOf(c.Layer, c.Table, "CadastralNumber", c.Number))
        EXPECT_EQ(object->Shapes()->Count(), c.Shapes / objects);
    }
  }
}

// While objects without geometry are ignored, a contour without elements ends the walk of the building or
// construction of an extract about it (its number listed once): the shapes before it stay; the values are
// written into an object added now (else it would lack its key), not into one found again. A first
// contour without elements leaves the object untouched: a new one is not added.
TEST_F(ExtractImportTest, AnEmptyContourEndsTheWalkOfAnExtractAboutABuildingOrConstructionWhenIgnoring) {
  struct TCase {
    const char* File;
    int32_t Emptied;
    bool Update;
    int Shapes;
    // The block number the object ends with: the file's (written) or the one stored before (left).
    bool ValuesWritten;
    // In update mode, whether an earlier import wrote the object.
    bool Existing = true;
  };
  // Three contours: the fixture's two, then its first again.
  const TCase cases[] = {{"ExtractAboutPropertyBuild.xml", 1, false, 1, true},
                         {"ExtractAboutPropertyConstruction.xml", 1, false, 1, true},
                         {"ExtractAboutPropertyBuild.xml", 1, true, 1, false},
                         {"ExtractAboutPropertyConstruction.xml", 1, true, 1, false},
                         {"ExtractAboutPropertyBuild.xml", 1, true, 1, true, false},
                         {"ExtractAboutPropertyConstruction.xml", 0, false, -1, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.File << ", contour " << c.Emptied << (c.Update ? ", update" : "")
                                    << (c.Existing ? "" : " of a new object"));
    TearDown();
    SetUp();
    TRef<TTalmirFile> file = LoadFile(kTestFormatsDir + "extracts/" + c.File);
    TContoursOKSOut* contours = nullptr;
    TCommonData* common = nullptr;
    if (auto* build = dynamic_cast<TExtractAboutPropertyBuildFile*>(file.Get())) {
      contours = &build->FBuildRecord->FContours;
      common = build->FBuildRecord->FObject->FCommonData.Own();
    } else if (auto* construction = dynamic_cast<TExtractAboutPropertyConstructionFile*>(file.Get())) {
      contours = &construction->FConstructionRecord->FContours;
      common = construction->FConstructionRecord->FObjectCommonData->FCommonData.Own();
    }
    ASSERT_TRUE(contours && common);
    const std::string number = common->FCadNumber;
    const std::string fileBlock = common->FQuarterCadNumber;
    if (c.Update && c.Existing) {
      common->FQuarterCadNumber = "50:01:0000009";
      AllKinds();
      Import(*file);
      common->FQuarterCadNumber = fileBlock;
    }
    contours->Add(contours->Items(0));
    contours->Items(c.Emptied)->FEntitySpatial->FSpatialsElements.Clear();
    TRef<IKorvanMapObject> object = ImportIgnoring(*file, number, c.Update);
    if (c.Shapes < 0) {
      EXPECT_EQ(LayerCounts()[kRealty], 0);
      continue;
    }
    ASSERT_TRUE(object);
    EXPECT_EQ(object->Shapes()->Count(), c.Shapes);
    EXPECT_EQ(ValueText(*object, kRealtyTable, "CadastralNumberBlock"), c.ValuesWritten ? fileBlock : "50:01:0000009");
  }
}

// A building or construction whose contours all lack elements, while objects without geometry are
// ignored, is listed and left as it was: an update does not take its shapes.
TEST_F(ExtractImportTest, AnObjectWithoutAnyGeometryIsLeftUntouchedWhenIgnoring) {
  const char* const files[] = {"ExtractBaseParamsBuild.xml", "ExtractAboutPropertyBuild.xml",
                               "ExtractAboutPropertyConstruction.xml"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    TRef<TTalmirFile> file = LoadFile(kTestFormatsDir + "extracts/" + name);
    std::string number;
    const auto emptyContours = [&](auto& aRecord, const TCommonData& aCommon) {
      number = aCommon.FCadNumber;
      for (int32_t i = 0; i < aRecord.FContours.Count(); ++i)
        aRecord.FContours.Items(i)->FEntitySpatial->FSpatialsElements.Clear();
    };
    // In update mode: one object of the main characteristics keeps both contours.
    AllKinds(true);
    Import(*file);
    if (auto* base = dynamic_cast<TExtractBaseParamsBuildFile*>(file.Get()))
      emptyContours(*base->FBuildRecord, *base->FBuildRecord->FObject->FCommonData);
    else if (auto* build = dynamic_cast<TExtractAboutPropertyBuildFile*>(file.Get()))
      emptyContours(*build->FBuildRecord, *build->FBuildRecord->FObject->FCommonData);
    else if (auto* construction = dynamic_cast<TExtractAboutPropertyConstructionFile*>(file.Get()))
      emptyContours(*construction->FConstructionRecord,
                    *construction->FConstructionRecord->FObjectCommonData->FCommonData);
    TRef<IKorvanMapObject> object = ImportIgnoring(*file, number, true);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->Shapes()->Count(), 2);
  }
}

// A land plot left without any shape lies at the origin with the warning: one without contours or parts,
// and, while objects without geometry are ignored, one whose contours have no elements, its number
// listed for each of them.
TEST_F(ExtractImportTest, ALandPlotWithoutGeometryLiesAtTheOriginWithAWarning) {
  struct TCase {
    const char* File;
    bool KeepContours;
    bool Ignore;
  };
  const TCase cases[] = {{"ExtractAboutPropertyLand.xml", false, false},
                         {"ExtractAboutPropertyLand.xml", true, true},
                         {"ExtractBaseParamsLand.xml", true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.File) + (c.KeepContours ? " with empty contours" : ""));
    TRef<TTalmirFile> file = LoadFile(kTestFormatsDir + "extracts/" + c.File);
    std::string number;
    const auto emptyContours = [&](auto& aContours) {
      for (int32_t i = 0; i < aContours.Count(); ++i)
        aContours.Items(i)->FEntitySpatial->FSpatialsElements.Clear();
      if (!c.KeepContours) aContours.Clear();
      return aContours.Count();
    };
    int32_t contours = 0;
    if (auto* about = dynamic_cast<TExtractAboutPropertyLandFile*>(file.Get())) {
      number = about->FLandRecord->FObject->FCommonData->FCadNumber;
      contours = emptyContours(about->FLandRecord->FContoursLocation->FContours);
      about->FLandRecord->FObjectParts.Clear();
    } else if (auto* base = dynamic_cast<TExtractBaseParamsLandFile*>(file.Get())) {
      number = base->FLandRecord->FObject->FCommonData->FCadNumber;
      contours = emptyContours(base->FLandRecord->FContours);
    }
    ASSERT_EQ(contours > 0, c.KeepContours);
    ImportFresh(*file, {.Ignore = c.Ignore});
    TRef<IKorvanMapObject> object = ObjectOf(kParcels, kParcelTable, "CadastralNumber", number);
    ASSERT_TRUE(object);
    ASSERT_EQ(object->Shapes()->Count(), 1);
    EXPECT_EQ(FirstVertices(*object, 0), "0 0");
    EXPECT_EQ(Importer->ObjectsWithoutGeometry(), std::vector<std::string>(static_cast<size_t>(contours), number));
    // Among the warnings of values the fixture's codes give, the one of the missing geometry.
    const std::string w3 = "Выявлен объект без координат (Кадастровый номер объекта: " + number + ")";
    EXPECT_EQ(std::count_if(Importer->Warnings().begin(), Importer->Warnings().end(),
                            [&](const std::string& aLine) { return aLine.find(w3) != std::string::npos; }),
              1);
  }
}

// Every part of a land plot is one shape, objects without geometry ignored or not: a contour of the part
// without elements stands in it as the origin, and the plot is not listed for it; a part without any
// contour is an empty shape.
TEST_F(ExtractImportTest, EveryPartOfALandPlotIsAShapeWithTheOriginForAContourWithoutElements) {
  struct TCase {
    bool Ignore;
    std::vector<int32_t> Emptied;
    const char* Vertices;
    bool NoContours = false;
  };
  const TCase cases[] = {{true, {0, 1}, "0 0; 0 0"},
                         {true, {0}, "0 0; 5049.07 5056.08"},
                         {false, {1}, "5007.01 5014.02; 0 0"},
                         {false, {}, "", true},
                         {true, {}, "", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.Ignore ? "ignoring, " : "") << c.Emptied.size() << " emptied");
    TRef<TExtractAboutPropertyLandFile> file =
        Load<TExtractAboutPropertyLandFile>("ExtractAboutPropertyLand.xml");
    const std::string number = file->FLandRecord->FObject->FCommonData->FCadNumber;
    TLandPartProperty& part = *file->FLandRecord->FObjectParts.Items(0);
    for (const int32_t i : c.Emptied) part.FContours.Items(i)->FEntitySpatial->FSpatialsElements.Clear();
    if (c.NoContours) part.FContours.Clear();
    ImportFresh(*file, {.Ignore = c.Ignore});
    TRef<IKorvanMapObject> object = ObjectOf(kParcels, kParcelTable, "CadastralNumber", number);
    ASSERT_TRUE(object);
    // The plot's contours (the third has no elements: left out and listed when ignoring), then the part.
    ASSERT_EQ(object->Shapes()->Count(), c.Ignore ? 3 : 4);
    EXPECT_EQ(FirstVertices(*object, object->Shapes()->Count() - 1), c.Vertices);
    EXPECT_EQ(Importer->ObjectsWithoutGeometry(),
              c.Ignore ? std::vector<std::string>{number} : std::vector<std::string>{});
  }
}

// A transformation no point of the file's plane passes.
class TFailingEverywhere : public TAffineTransformation {
public:
  using TAffineTransformation::Transform;
  TDPoint Transform(const TDPoint& aPoint) override {
    FLastError = "точка вне области";
    return aPoint;
  }
};

// A land plot none of whose contours transforms is drawn nowhere: its shapes, the part's included, get no
// vertex (no placeholder at the origin), and each is an error of the plot.
TEST_F(ExtractImportTest, ALandPlotWhoseContoursDoNotTransformIsDrawnNowhere) {
  TRef<TExtractAboutPropertyLandFile> file = Load<TExtractAboutPropertyLandFile>("ExtractAboutPropertyLand.xml");
  const std::string number = file->FLandRecord->FObject->FCommonData->FCadNumber;
  TFailingEverywhere failing;
  AllKinds();
  Importer->ImportSettings().FTransformer = &failing;
  Import(*file);
  Importer->ImportSettings().FTransformer = nullptr;
  TRef<IKorvanMapObject> object = ObjectOf(kParcels, kParcelTable, "CadastralNumber", number);
  ASSERT_TRUE(object);
  // Two contours, the third without elements at the origin, and the part of two contours.
  ASSERT_EQ(object->Shapes()->Count(), 4);
  EXPECT_EQ(FirstVertices(*object, 0), "");
  EXPECT_EQ(FirstVertices(*object, 1), "");
  EXPECT_EQ(FirstVertices(*object, 2), "0 0");
  EXPECT_EQ(FirstVertices(*object, 3), "");
  EXPECT_EQ(std::count_if(Importer->Errors().begin(), Importer->Errors().end(),
                          [&](const std::string& aLine) {
                            return aLine.find("Объект \"" + number + "\": точка вне области") != std::string::npos;
                          }),
            4);
}

TEST_F(ExtractImportTest, ACoordinateThatIsNoNumberEndsTheFileBeforeTheObjectIsTouched) {
  TRef<TExtractBaseParamsBuildFile> file = Load<TExtractBaseParamsBuildFile>("ExtractBaseParamsBuild.xml");
  AllKinds(true);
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

// Every value of the realty extracts, each from its own element: every field is a plain text here, so the
// fixtures' distinct texts show which element went to which field. The whole address of a unified-register
// address location is pinned once, on the extract about a building.
TEST_F(ExtractImportTest, BuildingsAndConstructionsCarryTheValuesOfTheirElements) {
  const TRow address = {{"LocAddressOKATO", "apb-r037"},
                        {"LocAddressKLADR", "apb-r038"},
                        {"LocAddressOKTMO", "apb-r039"},
                        {"LocAddressPostalCode", "apb-r040"},
                        {"LocAddressRegion", "apb-r041"},
                        {"LocAddressDistrictType", "apb-r043"},
                        {"LocAddressDistrict", "Значение apb-r044"},
                        {"LocAddressCityType", "apb-r045"},
                        {"LocAddressCity", "Значение apb-r046"},
                        {"LocAddressUrbanDistrictType", "apb-r047"},
                        {"LocAddressUrbanDistrict", "apb-r048"},
                        {"LocAddressSovietVillageType", "apb-r049"},
                        {"LocAddressSovietVillage", "apb-r050"},
                        {"LocAddressLocalityType", "apb-r051"},
                        {"LocAddressLocality", "Значение apb-r052"},
                        {"LocAddressStreetType", "apb-r053"},
                        {"LocAddressStreet", "Значение apb-r054"},
                        {"LocAddressLevel1Type", "apb-r055"},
                        {"LocAddressLevel1", "apb-r056"},
                        {"LocAddressLevel2Type", "apb-r057"},
                        {"LocAddressLevel2", "apb-r058"},
                        {"LocAddressLevel3Type", "apb-r059"},
                        {"LocAddressLevel3", "apb-r060"},
                        {"LocAddressApartmentType", "apb-r061"},
                        {"LocAddressApartment", "apb-r062"},
                        {"LocAddressOther", "apb-r063"},
                        {"LocAddressNote", "apb-r064"},
                        {"LocAddressReadable", "Значение apb-r065"}};
  struct TCase {
    const char* File;
    TRow Values;
  };
  const TCase cases[] = {
      {"ExtractAboutPropertyBuild.xml",
       {{"CadastralNumber", "apb-r003"}, {"CadastralNumberBlock", "apb-r004"}, {"ObjectType", "apb-r005"},
        {"Assignation", "apb-r027"}, {"CadastralCost", "apb-r078"}, {"AreaType", "055"}, {"Area", "apb-r021"}}},
      {"ExtractAboutPropertyConstruction.xml",
       {{"CadastralNumber", "apc-r003"}, {"CadastralNumberBlock", "apc-r004"}, {"ObjectType", "apc-r005"},
        {"AssignationC", "Значение apc-r031"}, {"CadastralCost", "apc-r083"}, {"AreaType", "055"},
        {"Area", "apc-r021"}, {"LocAddressReadable", "Значение apc-r068"}}},
      {"ExtractBaseParamsBuild.xml",
       {{"CadastralNumber", "bpb-r003"}, {"CadastralNumberBlock", "bpb-r004"}, {"ObjectType", "bpb-r005"},
        {"Assignation", "bpb-r020"}, {"CadastralCost", "bpb-r064"}, {"AreaType", "055"}, {"Area", "bpb-r017"},
        {"LocAddressReadable", "Значение bpb-r058"}}},
      {"ExtractBaseParamsConstruction.xml",
       {{"CadastralNumber", "bpc-r003"}, {"CadastralNumberBlock", "bpc-r004"}, {"ObjectType", "bpc-r005"},
        {"AssignationC", "Значение bpc-r027"}, {"CadastralCost", "bpc-r072"}, {"AreaType", "055"},
        {"Area", "bpc-r017"}, {"LocAddressReadable", "Значение bpc-r064"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    ImportFresh(*LoadFile(kTestFormatsDir + "extracts/" + c.File), {.PlainText = true});
    // The main characteristics of a building: an object per contour, each with the values.
    const std::vector<TRef<IKorvanMapObject>> objects =
        ObjectsOf(kRealty, kRealtyTable, "CadastralNumber", c.Values.at("CadastralNumber"));
    ASSERT_FALSE(objects.empty());
    for (const TRef<IKorvanMapObject>& object : objects) {
      TRow row = Row(*object, kRealtyTable);
      if (c.Values.count("LocAddressReadable") == 0) {
        TRow expected = c.Values;
        expected.insert(address.begin(), address.end());
        EXPECT_EQ(row, expected);
        continue;
      }
      // The other address fields as pinned above.
      std::erase_if(row, [](const auto& aField) {
        return aField.first.rfind("LocAddress", 0) == 0 && aField.first != "LocAddressReadable";
      });
      EXPECT_EQ(row, c.Values);
    }
  }
}

// A construction's base parameters give one record per measure that is set, in the order of the codes
// 01 to 07, after the records of the parameters before it.
TEST_F(ExtractImportTest, AConstructionsMeasuresBecomeItsParameters) {
  TRef<TExtractAboutPropertyConstructionFile> file =
      Load<TExtractAboutPropertyConstructionFile>("ExtractAboutPropertyConstruction.xml");
  TBaseParameters& parameters = file->FConstructionRecord->FParams->FBaseParameters;
  ASSERT_EQ(parameters.Count(), 2);
  TBaseParameter& first = *parameters.Items(0);
  first.FExtension = "1";
  first.FDepth = "2";
  first.FVolume = "3";
  first.FHeight = "4";
  first.FArea = "5";
  first.FBuiltUpArea = "6";
  first.FOccurenceDepth = "7";
  parameters.Items(1)->FExtension = "10,5";
  AllKinds();
  Import(*file);
  TRef<IKorvanMapObject> object = ObjectOf(kRealty, kRealtyTable, "CadastralNumber", "apc-r003");
  ASSERT_TRUE(object);
  std::vector<TRow> expected;
  for (const char* code : {"01", "02", "03", "04", "05", "06", "07"})
    expected.push_back({{"Parameter", code}, {"Value", std::string(1, code[1])}});
  expected.push_back({{"Parameter", "01"}, {"Value", "10.5"}});
  EXPECT_EQ(Rows(*object, "Характеристики сооружений и незавершенных объектов"), expected);
  EXPECT_EQ(ValueText(*object, kRealtyTable, "Area"), "5");
}

// The values of both land-plot extracts (the address as pinned for buildings), and their rights with the
// holders and documents, and their restrictions.
TEST_F(ExtractImportTest, ALandPlotCarriesItsValuesAndItsRightAndRestrictionRecords) {
  struct TCase {
    std::string Prefix;
    const char* File;
    const char* LandUnit;
    const char* Category;
    const char* Cost;
    const char* Area;
  };
  const TCase cases[] = {{"apl", "ExtractAboutPropertyLand.xml", "r052", "r054", "r153", "r065"},
                         {"bpl", "ExtractBaseParamsLand.xml", "r015", "r023", "r071", "r034"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    ImportFresh(*LoadFile(kTestFormatsDir + "extracts/" + c.File), {.PlainText = true});
    const auto v = [&](const char* aNumber) { return c.Prefix + "-" + aNumber; };
    TRef<IKorvanMapObject> object = ObjectOf(kParcels, kParcelTable, "CadastralNumber", v("r003"));
    ASSERT_TRUE(object);
    TRow row = Row(*object, kParcelTable);
    std::erase_if(row, [](const auto& aField) { return aField.first.rfind("LocAddress", 0) == 0; });
    EXPECT_EQ(row, (TRow{{"CadastralNumber", v("r003")},
                         {"CadastralNumberShort", v("r003")},
                         {"CadastralNumberLandUnit", v(c.LandUnit)},
                         {"CadastralNumberBlock", v("r004")},
                         {"DateCreated", v("r001")},
                         {"Name", v("r007")},
                         {"Category", v(c.Category)},
                         {"CadastralCost", v(c.Cost)},
                         {"AreaType", "055"},
                         {"Area", v(c.Area)}}));
    EXPECT_EQ(Rows(*object, "Сведения о правах"),
              (std::vector<TRow>{{{"RightType", v("009")},
                                  {"RightShare", v("012") + " / " + v("013")},
                                  {"RightShareText", v("023")},
                                  {"RegNumber", v("011")}}}));
    // The second holder is a public formation, which has none of the holder fields.
    EXPECT_EQ(Rows(*object, "Правообладатели"),
              (std::vector<TRow>{{{"PersonFamilyName", v("027")},
                                  {"PersonFirstName", v("028")},
                                  {"PersonPatronymic", v("029")}},
                                 TRow{}}));
    EXPECT_EQ(Rows(*object, "Реквизиты документа"),
              (std::vector<TRow>{{{"DocumentCode", v("057")},
                                  {"DocumentName", v("059")},
                                  {"DocumentSeries", v("060")},
                                  {"DocumentNumber", v("061")},
                                  {"DocumentDate", v("062")},
                                  {"DocumentIssueOrgan", v("063")},
                                  {"SpecialDescription", v("064")}}}));
    EXPECT_EQ(Rows(*object, "Сведения об ограничениях (обременениях) прав"),
              (std::vector<TRow>{{{"EncumbranceName", v("083")},
                                  {"EncumbranceType", v("084")},
                                  {"RegNumber", v("083")},
                                  {"RegDate", v("082")}}}));
  }
}

// A land plot linked to land units gets the first one's number, an empty one as Null; a plot linked to none
// leaves the field of an object found again as it was.
TEST_F(ExtractImportTest, TheLandUnitIsWrittenWheneverThePlotLinksToOne) {
  struct TCase {
    const char* File;
    bool Unlinked;
    std::string Expected;
  };
  const TCase cases[] = {{"ExtractAboutPropertyLand.xml", false, "<null>"},
                         {"ExtractAboutPropertyLand.xml", true, "apl-r052"},
                         {"ExtractBaseParamsLand.xml", false, "<null>"},
                         {"ExtractBaseParamsLand.xml", true, "bpl-r015"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.File) + (c.Unlinked ? " unlinked" : ""));
    TRef<TTalmirFile> file = LoadFile(kTestFormatsDir + "extracts/" + c.File);
    ImportFresh(*file, {.PlainText = true});
    std::string number;
    const auto change = [&](auto& aLinks) {
      if (c.Unlinked)
        aLinks.Clear();
      else
        aLinks.Items(0)->FCadNumber.clear();
    };
    if (auto* about = dynamic_cast<TExtractAboutPropertyLandFile*>(file.Get())) {
      number = about->FLandRecord->FObject->FCommonData->FCadNumber;
      change(about->FLandRecord->FCadLinks->FCommonLand->FCommonLandParts);
    } else if (auto* base = dynamic_cast<TExtractBaseParamsLandFile*>(file.Get())) {
      number = base->FLandRecord->FObject->FCommonData->FCadNumber;
      change(base->FLandRecord->FCadLinks->FIncludedObjects);
    }
    AllKinds(true);
    Import(*file);
    TRef<IKorvanMapObject> object = ObjectOf(kParcels, kParcelTable, "CadastralNumber", number);
    ASSERT_TRUE(object);
    EXPECT_EQ(ValueText(*object, kParcelTable, "CadastralNumberLandUnit"), c.Expected);
  }
}

// Without any contour, an extract about a building or a construction still gives its object, without
// shapes and with its values, and lists nothing; an extract of the main characteristics writes nothing.
TEST_F(ExtractImportTest, WithoutContoursOnlyTheExtractsAboutAnObjectWriteIt) {
  struct TCase {
    const char* File;
    bool Written;
  };
  const TCase cases[] = {{"ExtractAboutPropertyBuild.xml", true},
                         {"ExtractAboutPropertyConstruction.xml", true},
                         {"ExtractBaseParamsBuild.xml", false},
                         {"ExtractBaseParamsConstruction.xml", false}};
  for (const TCase& c : cases) {
    for (const bool ignore : {false, true}) {
      SCOPED_TRACE(std::string(c.File) + (ignore ? " ignoring" : ""));
      TRef<TTalmirFile> file = LoadFile(kTestFormatsDir + "extracts/" + c.File);
      std::string number;
      if (auto* build = dynamic_cast<TExtractAboutPropertyBuildFile*>(file.Get())) {
        build->FBuildRecord->FContours.Clear();
        number = build->FBuildRecord->FObject->FCommonData->FCadNumber;
      } else if (auto* construction = dynamic_cast<TExtractAboutPropertyConstructionFile*>(file.Get())) {
        construction->FConstructionRecord->FContours.Clear();
        number = construction->FConstructionRecord->FObjectCommonData->FCommonData->FCadNumber;
      } else if (auto* baseBuild = dynamic_cast<TExtractBaseParamsBuildFile*>(file.Get())) {
        baseBuild->FBuildRecord->FContours.Clear();
        number = baseBuild->FBuildRecord->FObject->FCommonData->FCadNumber;
      } else if (auto* baseConstruction = dynamic_cast<TExtractBaseParamsConstructionFile*>(file.Get())) {
        baseConstruction->FConstructionRecord->FContours.Clear();
        number = baseConstruction->FConstructionRecord->FObject->FCommonData->FCadNumber;
      }
      ImportFresh(*file, {.Ignore = ignore});
      EXPECT_EQ(Importer->ObjectsWithoutGeometry(), std::vector<std::string>{});
      TRef<IKorvanMapObject> object = ObjectOf(kRealty, kRealtyTable, "CadastralNumber", number);
      if (!c.Written) {
        EXPECT_EQ(LayerCounts()[kRealty], 0);
        continue;
      }
      ASSERT_TRUE(object);
      EXPECT_EQ(object->Shapes()->Count(), 0);
      EXPECT_NE(ValueText(*object, kRealtyTable, "CadastralNumberBlock"), "<null>");
    }
  }
}

// A stop that arrives while a building or construction is written is honoured once the object is whole,
// with all its shapes and its values: before the closing commit, or, for the extract about a
// construction, by the commit's own check after it; for the main characteristics, after the object of
// the first contour, or in update mode after the one object of all the contours.
TEST_F(ExtractImportTest, AStopWhileARealtyObjectIsWrittenLeavesItWhole) {
  struct TCase {
    const char* File;
    std::string Number;
    int Shapes;
    std::string Message;
    bool Update = false;
  };
  const TCase cases[] = {
      {"ExtractAboutPropertyBuild.xml", "apb-r003", 2, "Процесс принудительно остановлен"},
      {"ExtractAboutPropertyConstruction.xml", "apc-r003", 2, "Критическая ошибка: Процесс принудительно остановлен"},
      {"ExtractBaseParamsBuild.xml", "bpb-r003", 1, "Процесс принудительно остановлен"},
      {"ExtractBaseParamsConstruction.xml", "bpc-r003", 1, "Процесс принудительно остановлен"},
      {"ExtractBaseParamsBuild.xml", "bpb-r003", 2, "Процесс принудительно остановлен", true},
      {"ExtractBaseParamsConstruction.xml", "bpc-r003", 1, "Процесс принудительно остановлен", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.File << (c.Update ? ", update" : ""));
    TearDown();
    SetUp();
    TRef<TTalmirFile> file = LoadFile(kTestFormatsDir + "extracts/" + c.File);
    TStoppingTransformation stopping(*Importer);
    AllKinds(c.Update);
    Importer->ImportSettings().FTransformer = &stopping;
    std::string message = "<no stop>";
    try {
      Import(*file);
    } catch (const EExecutionTerminated& e) {
      message = e.what();
    }
    Importer->ImportSettings().FTransformer = nullptr;
    EXPECT_EQ(message, c.Message);
    TRef<IKorvanMapObject> object = ObjectOf(kRealty, kRealtyTable, "CadastralNumber", c.Number);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->Shapes()->Count(), c.Shapes);
    EXPECT_NE(ValueText(*object, kRealtyTable, "CadastralNumberBlock"), "<null>");
  }
}

// The main characteristics of a building or construction: every contour is an object of its own with the
// full values in add mode, a construction's committed in batches (a commit after the contour of index 500);
// in update mode the one object found keeps a shape per contour, committed once it is whole. While objects
// without geometry are ignored, a contour without elements ends the walk: the objects (or shapes) before
// it stay, the number is listed.
TEST_F(ExtractImportTest, EachContourOfTheMainCharacteristicsOfABuildingOrConstructionIsAnObject) {
  struct TCase {
    const char* File;
    size_t Contours;
    // Commits of the import in add mode (each commits the collection of deletions and that of the rest).
    int Commits;
    // The contour without elements, while ignoring; none when negative.
    int32_t Emptied = -1;
  };
  const TCase cases[] = {{"ExtractBaseParamsBuild.xml", 3, 2},
                         {"ExtractBaseParamsConstruction.xml", 3, 2},
                         {"ExtractBaseParamsConstruction.xml", 502, 4},
                         {"ExtractBaseParamsBuild.xml", 3, 2, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.File << ", " << c.Contours << " contours, emptied " << c.Emptied);
    TearDown();
    SetUp();
    TRef<TTalmirFile> file = LoadFile(kTestFormatsDir + "extracts/" + c.File);
    TContoursOKSOut* contours = nullptr;
    std::string number;
    if (auto* build = dynamic_cast<TExtractBaseParamsBuildFile*>(file.Get())) {
      contours = &build->FBuildRecord->FContours;
      number = build->FBuildRecord->FObject->FCommonData->FCadNumber;
    } else if (auto* construction = dynamic_cast<TExtractBaseParamsConstructionFile*>(file.Get())) {
      contours = &construction->FConstructionRecord->FContours;
      number = construction->FConstructionRecord->FObject->FCommonData->FCadNumber;
    }
    ASSERT_TRUE(contours);
    // The fixture's contours, then its first again and again; the first vertex of each.
    TRef<TContourOKSOut> first(contours->Items(0));
    while (static_cast<size_t>(contours->Count()) < c.Contours) contours->Add(first.Get());
    std::vector<std::string> vertices;
    for (int32_t i = 0; i < contours->Count(); ++i) {
      const TDVertex v = contours->Items(i)->FEntitySpatial->CreateContour()->Items(0)->Vertex(0);
      vertices.push_back(FloatToStrGeneral(v.X) + " " + FloatToStrGeneral(v.Y));
    }
    // A contour without elements put in before the one of that index.
    size_t written = c.Contours;
    if (c.Emptied >= 0) {
      contours->Insert(c.Emptied, MakeRef<TContourOKSOut>().Get());
      written = static_cast<size_t>(c.Emptied);
    }
    TRef<THostSpyLog> log = MakeRef<THostSpyLog>();
    Importer.reset();
    Importer = std::make_unique<TTalmirImporter>(MakeSpyApplication(Host.App, log), Schema.Get());
    AllKinds();
    Importer->ImportSettings().FIgnoreObjectsWithoutGeometry = c.Emptied >= 0;
    Import(*file);
    EXPECT_EQ(log->Commits, c.Commits);
    EXPECT_EQ(Importer->ObjectsWithoutGeometry(),
              std::vector<std::string>(c.Emptied >= 0 ? 1 : 0, number));
    std::vector<TRef<IKorvanMapObject>> objects = ObjectsOf(kRealty, kRealtyTable, "CadastralNumber", number);
    ASSERT_EQ(objects.size(), written);
    std::vector<std::string> shapes;
    for (const TRef<IKorvanMapObject>& object : objects) {
      ASSERT_EQ(object->Shapes()->Count(), 1);
      shapes.push_back(FirstVertices(*object, 0));
      EXPECT_NE(ValueText(*object, kRealtyTable, "CadastralNumberBlock"), "<null>");
    }
    std::sort(shapes.begin(), shapes.end());
    std::vector<std::string> expected(vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(written));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shapes, expected);

    // Again in update mode: the first object found keeps a shape per contour, the others are deleted, in
    // the one commit after the object.
    AllKinds(true);
    const int commits = log->Commits;
    Import(*file);
    EXPECT_EQ(log->Commits - commits, 2);
    EXPECT_EQ(Importer->ObjectsWithoutGeometry(),
              std::vector<std::string>(c.Emptied >= 0 ? 1 : 0, number));
    objects = ObjectsOf(kRealty, kRealtyTable, "CadastralNumber", number);
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_EQ(objects[0]->Shapes()->Count(), static_cast<int32_t>(written));
    for (size_t i = 0; i < written; ++i)
      EXPECT_EQ(FirstVertices(*objects[0], static_cast<int32_t>(i)), vertices[i]);
  }
}

// The extract about a construction writes its cost even when it is empty (as Null); the other realty
// extracts write an empty cost not at all.
TEST_F(ExtractImportTest, OnlyTheExtractAboutAConstructionWritesAnEmptyCost) {
  TRef<THostSpyLog> log = MakeRef<THostSpyLog>();
  int costWrites = 0;
  log->FailSetValue = [&](const std::string&, const std::string& aField) {
    costWrites += aField == "CadastralCost";
    return false;
  };
  const std::pair<const char*, int> cases[] = {{"ExtractAboutPropertyConstruction.xml", 1},
                                               {"ExtractAboutPropertyBuild.xml", 0},
                                               {"ExtractBaseParamsBuild.xml", 0},
                                               {"ExtractBaseParamsConstruction.xml", 0}};
  for (const auto& [name, writes] : cases) {
    SCOPED_TRACE(name);
    TRef<TTalmirFile> file = LoadFile(kTestFormatsDir + "extracts/" + name);
    if (auto* construction = dynamic_cast<TExtractAboutPropertyConstructionFile*>(file.Get()))
      construction->FConstructionRecord->FCost->FValue.clear();
    else if (auto* build = dynamic_cast<TExtractAboutPropertyBuildFile*>(file.Get()))
      build->FBuildRecord->FCost->FValue.clear();
    else if (auto* baseBuild = dynamic_cast<TExtractBaseParamsBuildFile*>(file.Get()))
      baseBuild->FBuildRecord->FCost->FValue.clear();
    else if (auto* baseConstruction = dynamic_cast<TExtractBaseParamsConstructionFile*>(file.Get()))
      baseConstruction->FConstructionRecord->FCost->FValue.clear();
    Importer.reset();
    Importer = std::make_unique<TTalmirImporter>(MakeSpyApplication(Host.App, log), Schema.Get());
    AllKinds();
    costWrites = 0;
    Import(*file);
    EXPECT_EQ(costWrites, writes);
  }
  TRef<IKorvanMapObject> object = ObjectOf(kRealty, kRealtyTable, "CadastralNumber", "apc-r003");
  ASSERT_TRUE(object);
  EXPECT_EQ(ValueText(*object, kRealtyTable, "CadastralCost"), "<null>");
}

} // namespace
