#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "KindImportFixture.h"
#include "ShiftCatalog.h"
#include "Libraries/QelLib/geometry/Contours.h"
#include "formats/documents/KPTFile.h"
#include "formats/elements/CadastralBlock.h"
#include "formats/elements/EntitySpatial.h"
#include "formats/elements/Parcel.h"
#include "import/CsDataList.h"
#include "import/ParvekTransformations.h"
#include "import/TalmirImporter.MapObjects.h"
#include "import/TalmirImporter.SemValues.h"
#include "import/TalmirImporter.Structure.h"

namespace {

class TTestSpatial : public TEntitySpatial {
public:
  void LoadFromXml(const TXMLNode*) override {}
};

TRef<TEntitySpatial> Square(double anX, double anY, double aSize) {
  TRef<TEntitySpatial> contour = MakeRef<TTestSpatial>();
  TContourPart* part = contour->Add();
  part->SetClosed(true);
  part->AddVertex(anX, anY, 0);
  part->AddVertex(anX, anY + aSize, 0);
  part->AddVertex(anX + aSize, anY + aSize, 0);
  part->AddVertex(anX + aSize, anY, 0);
  return contour;
}

// Shifts every point by 1000 in X, but fails for points with X above 500 and overflows for those above
// 900.
class TPartlyFailing : public TParvekTransformation {
public:
  TDPoint Transform(const TDPoint& aPoint) override {
    if (aPoint.X > 900) return TDPoint{aPoint.X * 1e308, aPoint.Y};
    if (aPoint.X > 500) {
      FLastError = "точка вне области";
      return aPoint;
    }
    return TDPoint{aPoint.X + 1000, aPoint.Y};
  }
  TDRect Transform(const TDRect& aBounds) override { return aBounds; }
};

struct TVertex {
  double X, Y;
  bool operator==(const TVertex&) const = default;
};

std::vector<std::vector<TVertex>> Parts(IKorvanContour& aContour) {
  std::vector<std::vector<TVertex>> parts;
  for (int32_t p = 0; p < aContour.PartCount(); ++p) {
    TRef<IKorvanContourPart> part = aContour.Part(p);
    auto& vertices = parts.emplace_back();
    for (int32_t v = 0; v < part->VertexCount(); ++v) {
      double x, y, c;
      part->Vertex(v, x, y, c);
      vertices.push_back({x, y});
    }
  }
  return parts;
}

TEST(ImportKeys, NumbersAndContourNumbersMakeKeys) {
  struct TCase {
    const char* Number;
    const char* Contour;
    const char* Name;
    const char* Joined;
  } cases[] = {
      {"", "2", "2", "/2"},
      {"A", "2", "A(2)", "A/2"},
      {"A", "", "A", "A"},
      {"", "", "", ""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(GetContourObjectName(c.Number, c.Contour), c.Name) << c.Number << "|" << c.Contour;
    EXPECT_EQ(JoinNumber(c.Number, c.Contour), c.Joined) << c.Number << "|" << c.Contour;
  }
  const std::pair<const char*, const char*> shortCases[] = {
      {"47:07:1044001:310", "310"}, {"   ", ""},          {"47:07:1044001:", ""},
      {"47:07 1044001:310", "310"}, {"47:07:\"1:2\"", "1:2"}, {"47", "47"},
      {"77:01:0001001:1 ", "1"},    {"47:07:\"Ж\"\"З\"", "Ж\"З"},
  };
  for (const auto& [number, expected] : shortCases)
    EXPECT_EQ(GetShortCadastralNumber(number), expected) << number;
}

using MapObjectsTest = ImportEngineFixture;

// In update mode the first object of a key is rebuilt (its shapes go, its values stay until written), a
// second object of the same key is deleted at the next commit, and objects of another layer are never
// touched even when their key is the same.
TEST_F(MapObjectsTest, UpdateModeRebuildsTheFirstObjectOfAKey) {
  TImportLayer zones = PrepareImportLayer(*Importer, *Map(), ilkZones);
  TRef<IKorvanLayer> other = FindOrCreateLayer(*Importer, *Map(), "Зоны другие");
  EnsureZonesTable(*Importer, *other);
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  std::vector<std::string> ids;
  for (IKorvanLayer* layer : {zones.Layer.Get(), zones.Layer.Get(), other.Get()}) {
    TRef<IKorvanMapObject> object = objects->AddObject(layer->Id());
    if (layer == zones.Layer.Get())
      object->Shapes()->Add(-1, zones.StyleIds[0])->Contour()->AddPart(-1)->AddVertex(-1, 1, 1, 0);
    object->SemData()->SetValue("Данные зоны", "AccountNumber", TVariant("77.01.2.45"), 0);
    object->SemData()->SetValue("Данные зоны", "Description", TVariant("старое описание"), 0);
    ids.push_back(object->Id());
  }
  objects->Commit();
  objects = nullptr;

  NewImporter(true);
  TRef<IKorvanMapObject> object = PrepareObject(*zones.Layer, kTableZones, "77.01.2.45", "AccountNumber");
  EXPECT_EQ(object->Id(), ids[0]);
  EXPECT_EQ(object->Shapes()->Count(), 0);
  EXPECT_EQ(ValueText(*object, "Данные зоны", "Description"), "старое описание");
  SetSemValue(*Importer, *object, kTableZones, 0, "77.01.2.45", "AccountNumber");
  Importer->CommitChanges();
  EXPECT_FALSE(Db->MapObjects()->ObjectExists(ids[1]));
  EXPECT_TRUE(Db->MapObjects()->ObjectExists(ids[2]));
  EXPECT_EQ(ValueText(*Stored(ids[2]), "Данные зоны", "Description"), "старое описание");
  EXPECT_EQ(ObjectCount(), 2);
}

// A layer with two tables of one caption (two imports that met while the layer got its first tables may
// each make one): a key is looked up in both, so an object whose key lies in the second is found again.
TEST_F(MapObjectsTest, UpdateModeLooksAKeyUpInEveryTableOfTheCaption) {
  TImportLayer zones = PrepareImportLayer(*Importer, *Map(), ilkZones);
  TRef<IKorvanSemTable> second =
      FindOrCreateSemTable(*Importer, *zones.Layer->SemTables(), "Вторая", zones.Table->LinkType(), "zones_second");
  second->DbTable()->Fields()->AddField("AccountNumber", kftString, 100, 0, 0);
  second->DbTable()->ApplyStructure();
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> old = objects->AddObject(zones.Layer->Id());
  old->SemData()->SetValue("Вторая", "AccountNumber", TVariant("77.01.2.46"), 0);
  objects->Commit();
  objects = nullptr;
  second->SetName(std::string(kTableZones));
  second->Save();

  NewImporter(true);
  EXPECT_EQ(PrepareObject(*zones.Layer, kTableZones, "77.01.2.46", "AccountNumber")->Id(), old->Id());
  Importer->CommitChanges();
  EXPECT_EQ(ObjectCount(), 1);
}

// An object the file wrote itself is never taken for a duplicate of another key's object, even when its
// key field holds that key: only objects that were there before the file are deleted. It is the file's own
// only while that file is imported: for the next file (after Clear) it is a duplicate like any other.
TEST_F(MapObjectsTest, AnObjectTheFileWroteIsADuplicateOnlyForTheNextFile) {
  for (const bool nextFile : {false, true}) {
    SCOPED_TRACE(nextFile ? "next file" : "same file");
    // Keys of their own for each case, on one layer.
    const std::string key = nextFile ? "50.12.3.7" : "50.12.2.7", other = key + "0";
    TImportLayer zones = PrepareImportLayer(*Importer, *Map(), ilkZones);
    TRef<IKorvanMapObjects> objects = Db->MapObjects();
    TRef<IKorvanMapObject> old = objects->AddObject(zones.Layer->Id());
    old->SemData()->SetValue("Данные зоны", "AccountNumber", TVariant(key), 0);
    objects->Commit();
    objects = nullptr;
    const int before = ObjectCount();

    NewImporter(true);
    TRef<IKorvanMapObject> written = PrepareObject(*zones.Layer, kTableZones, other, "AccountNumber");
    SetSemValue(*Importer, *written, kTableZones, 0, key, "AccountNumber");
    Importer->CommitChanges();
    if (nextFile) Importer->Clear();
    EXPECT_EQ(PrepareObject(*zones.Layer, kTableZones, key, "AccountNumber")->Id(), old->Id());
    Importer->CommitChanges();
    EXPECT_EQ(Db->MapObjects()->ObjectExists(written->Id()), !nextFile);
    EXPECT_EQ(ObjectCount(), before + (nextFile ? 0 : 1));
  }
}

// Update mode on a layer without its main table adds; in one file a key met again gives the same object
// with its shapes kept, so every contour written for it stays.
TEST_F(MapObjectsTest, AKeyMetAgainInTheFileKeepsWhatTheFileWrote) {
  TRef<IKorvanLayer> layer = FindOrCreateLayer(*Importer, *Map(), "Границы");
  NewImporter(true);
  TRef<IKorvanMapObject> first = PrepareObject(*layer, kTableBounds, "A", "AccountNumber");
  EXPECT_EQ(ObjectCount(), 0);
  TImportLayer bounds = PrepareImportLayer(*Importer, *Map(), ilkBounds);
  first = PrepareObject(*layer, kTableBounds, "B", "AccountNumber");
  first->Shapes()->Add(-1, bounds.StyleIds[0]);
  SetSemValue(*Importer, *first, kTableBounds, 0, "B", "AccountNumber");
  Importer->CommitChanges();
  TRef<IKorvanMapObject> again = PrepareObject(*layer, kTableBounds, "B", "AccountNumber");
  EXPECT_EQ(again->Id(), first->Id());
  EXPECT_EQ(again->Shapes()->Count(), 1);
  again->Shapes()->Add(-1, bounds.StyleIds[0]);
  Importer->CommitChanges();
  EXPECT_EQ(Stored(first->Id())->Shapes()->Count(), 2);
  EXPECT_EQ(ObjectCount(), 2); // "A" was added on the layer without a table, "B" once

  // The next file rebuilds it as a whole.
  Importer->Clear();
  TRef<IKorvanMapObject> next = PrepareObject(*layer, kTableBounds, "B", "AccountNumber");
  EXPECT_EQ(next->Id(), first->Id());
  EXPECT_EQ(next->Shapes()->Count(), 0);
}

// A contour the transformation fails on leaves none of its partly transformed points and no placeholder:
// the object is drawn nowhere, and an error line names it; the bounds grow only by what was transformed.
TEST_F(MapObjectsTest, AShapeThatFailsToTransformGetsNoVertexAndNamesItsObject) {
  TPartlyFailing transformation;
  Importer->ImportSettings().FTransformer = &transformation;
  TImportLayer parcels = PrepareImportLayer(*Importer, *Map(), ilkParcels);
  TRef<IKorvanMapObject> object = Importer->KorvanMapObjects().AddObject(parcels.Layer->Id());

  TRef<IKorvanContour> good = object->Shapes()->Add(-1, parcels.StyleIds[0])->Contour();
  EXPECT_TRUE(WriteGeometry(*Importer, "1", *Square(0, 0, 10), *good));
  EXPECT_EQ(Parts(*good)[0][2], (TVertex{1010, 10}));

  TRef<IKorvanContour> bad = object->Shapes()->Add(-1, parcels.StyleIds[0])->Contour();
  EXPECT_FALSE(WriteGeometry(*Importer, "2", *Square(495, 0, 10), *bad));
  EXPECT_EQ(Parts(*bad), (std::vector<std::vector<TVertex>>{}));
  ASSERT_EQ(Importer->Errors().size(), 1u);
  EXPECT_NE(Importer->Errors()[0].find("\tОшибка: Объект \"2\": точка вне области"), std::string::npos)
      << Importer->Errors()[0];

  // Appended contours: a failure keeps what the shape held before and adds nothing.
  EXPECT_FALSE(WriteGeometry(*Importer, "1", *Square(600, 0, 1), *good, true));
  EXPECT_EQ(Parts(*good).size(), 1u);
  EXPECT_EQ(Parts(*good)[0][2], (TVertex{1010, 10}));

  // Finite points the transformation takes beyond the finite numbers: an error of the object, naming it;
  // the file goes on.
  TRef<IKorvanContour> overflow = object->Shapes()->Add(-1, parcels.StyleIds[0])->Contour();
  EXPECT_FALSE(WriteGeometry(*Importer, "50:01:0000001:3", *Square(950, 0, 10), *overflow));
  EXPECT_EQ(Parts(*overflow), (std::vector<std::vector<TVertex>>{}));
  ASSERT_EQ(Importer->Errors().size(), 3u);
  EXPECT_NE(Importer->Errors()[2].find("Объект \"50:01:0000001:3\": Вершина фигуры X 950, Y 0 после преобразования "
                                       "задана не конечными числами"),
            std::string::npos)
      << Importer->Errors()[2];

  const TDRect& bounds = Importer->ImportedObjectsBounds();
  EXPECT_DOUBLE_EQ(bounds.X1, 1000);
  EXPECT_DOUBLE_EQ(bounds.X2, 1010);
  EXPECT_EQ(Importer->TransformedShapes(), 1);
  EXPECT_EQ(Importer->UntransformedShapes(), 3);
  EXPECT_FALSE(Importer->NoShapeTransformed());
  Importer->Clear();
  EXPECT_FALSE(WriteGeometry(*Importer, "2", *Square(495, 0, 10), *bad));
  EXPECT_TRUE(Importer->NoShapeTransformed());
}

// A chain of transformations (here from a source with its axes exchanged) fails without a message of its
// own: the failure is an error line of the object all the same, and the object is still written, its
// shape without a vertex.
TEST_F(MapObjectsTest, AChainOfTransformationsThatFailsGivesAnErrorOfTheObject) {
  TShiftCatalog catalog;
  TCoordinateReferenceDef source = Shift("Местная", "1000");
  source.FSwitchXY = true;
  TCsTransformation transformation;
  transformation.Initialize(catalog.FCatalog, source, catalog.FTarget);
  Importer->ImportSettings().FTransformer = &transformation;
  TImportLayer parcels = PrepareImportLayer(*Importer, *Map(), ilkParcels);
  TRef<IKorvanMapObject> object = Importer->KorvanMapObjects().AddObject(parcels.Layer->Id());

  // Exchanged, then shifted: (0, 5) becomes (1005, 0).
  TRef<IKorvanContour> good = object->Shapes()->Add(-1, parcels.StyleIds[0])->Contour();
  EXPECT_TRUE(WriteGeometry(*Importer, "1", *Square(0, 5, 10), *good));
  EXPECT_EQ(Parts(*good)[0][0], (TVertex{1005, 0}));
  EXPECT_TRUE(Importer->Errors().empty());

  // No point with a negative Y transforms.
  TRef<IKorvanContour> bad = object->Shapes()->Add(-1, parcels.StyleIds[0])->Contour();
  EXPECT_FALSE(WriteGeometry(*Importer, "2", *Square(0, -20, 10), *bad));
  EXPECT_EQ(Parts(*bad), (std::vector<std::vector<TVertex>>{}));
  ASSERT_EQ(Importer->Errors().size(), 1u);
  // The first vertex that failed, not the last.
  const std::string& error = Importer->Errors()[0];
  EXPECT_EQ(error.substr(error.find('\t')), "\tОшибка: Объект \"2\": Не удается трансформировать точку (0, -20)");
  EXPECT_EQ(object->Shapes()->Count(), 2);
}

// A district whose coordinate system the catalog cannot transform from ends the file with the catalog's
// message, in place of an error line and a placeholder for each of its objects.
TEST_F(MapObjectsTest, ADistrictWithoutTransformationEndsTheFile) {
  TShiftCatalog catalog;
  TCsDataList rows;
  rows.Add(MakeRef<TCsData>("50:01", Shift("Сломанная", "broken")).Get());
  TCustomTransformation perDistrict;
  perDistrict.Initialize(&rows, catalog.FCatalog, Shift("Исходная", "100"), catalog.FTarget);
  Importer->ImportSettings().FTransformer = &perDistrict;
  TImportLayer parcels = PrepareImportLayer(*Importer, *Map(), ilkParcels);
  TRef<IKorvanMapObject> object = Importer->KorvanMapObjects().AddObject(parcels.Layer->Id());
  TRef<IKorvanContour> shape = object->Shapes()->Add(-1, parcels.StyleIds[0])->Contour();
  EXPECT_TRUE(WriteGeometry(*Importer, "77:01:0000001:1", *Square(0, 0, 1), *shape));
  EXPECT_EQ(Parts(*shape)[0][0], (TVertex{100, 0}));

  TRef<TCoordinateTransformation> none;
  const std::string catalogMessage =
      catalog.FCatalog.TryCreateTransformation(Shift("Сломанная", "broken"), catalog.FTarget, none).FMessage;
  ASSERT_FALSE(catalogMessage.empty());
  try {
    WriteGeometry(*Importer, "50:01:0000001:1", *Square(0, 0, 1), *shape);
    ADD_FAILURE() << "nothing raised";
  } catch (const ECoordinateSystemTransformerError& e) {
    EXPECT_EQ(e.Message(), catalogMessage);
  }
  EXPECT_EQ(Importer->Errors(), std::vector<std::string>{});
}

// Bounds and zones choose the district by their block's number; captions and block centres follow the
// transformation and the swap like the shapes do.
TEST_F(MapObjectsTest, PlaceholdersAndCaptionsFollowTheShapes) {
  TCustomTransformation perDistrict;
  Importer->ImportSettings().FTransformer = &perDistrict;
  TImportLayer zones = PrepareImportLayer(*Importer, *Map(), ilkZones);
  TRef<IKorvanMapObject> zone = Importer->KorvanMapObjects().AddObject(zones.Layer->Id());
  TRef<IKorvanContour> contour = zone->Shapes()->Add(-1, zones.StyleIds[0])->Contour();
  // Without a prepared coordinate system the per-district transformation transforms nothing: it raises.
  EXPECT_THROW(TransformContour(*Importer, "77:01:0001001", "77.01.2.45", *Square(0, 0, 1), *contour), Exception);
  EXPECT_EQ(perDistrict.CurCadNum(), "77:01:0001001");
  EXPECT_EQ(Importer->Errors().size(), 0u);

  TPartlyFailing shift;
  Importer->ImportSettings().FTransformer = &shift;
  Importer->ImportSettings().FChangeCoordinatesXY = true;
  TImportLayer parcels = PrepareImportLayer(*Importer, *Map(), ilkParcels);
  TRef<IKorvanMapObject> parcel = Importer->KorvanMapObjects().AddObject(parcels.Layer->Id());
  TRef<IKorvanContour> center = parcel->Shapes()->Add(-1, parcels.StyleIds[0])->Contour();
  AddBlockCenterPoint(*Importer, Square(10, 20, 10).Get(), "77:01:0001001", "77:01:0001001:1", *center);
  EXPECT_EQ(Parts(*center), (std::vector<std::vector<TVertex>>{{{25, 1015}}}));
  TRef<IKorvanContour> none = parcel->Shapes()->Add(-1, parcels.StyleIds[0])->Contour();
  AddBlockCenterPoint(*Importer, nullptr, "77:01:0001001", "77:01:0001001:1", *none);
  EXPECT_EQ(Parts(*none), (std::vector<std::vector<TVertex>>{{{0, 0}}}));

  const int32_t shapes = parcel->Shapes()->Count();
  AddCadNumberCaption(*Importer, *parcel, *Square(0, 0, 10), parcels.StyleIds[2], parcels.StyleIds[1]);
  EXPECT_EQ(parcel->Shapes()->Count(), shapes);
  Importer->ImportSettings().FAddCaption = actAddShortCadNumber;
  AddCadNumberCaption(*Importer, *parcel, *Square(0, 0, 10), parcels.StyleIds[2], parcels.StyleIds[1]);
  ASSERT_EQ(parcel->Shapes()->Count(), shapes + 1);
  TRef<IKorvanShape> caption = parcel->Shapes()->Item(shapes);
  EXPECT_EQ(caption->StyleId(), parcels.StyleIds[2]);
  EXPECT_EQ(Parts(*caption->Contour()), (std::vector<std::vector<TVertex>>{{{5, 1005}}}));
  Importer->ImportSettings().FAddCaption = actAddFullCadNumber;
  AddCadNumberCaption(*Importer, *parcel, *MakeRef<TContour>(), parcels.StyleIds[2], parcels.StyleIds[1]);
  EXPECT_EQ(parcel->Shapes()->Item(shapes + 1)->StyleId(), parcels.StyleIds[1]);
  EXPECT_EQ(Parts(*parcel->Shapes()->Item(shapes + 1)->Contour()), (std::vector<std::vector<TVertex>>{{{0, 0}}}));
  // Placeholders and captions do not count in the bounds of what was written.
  EXPECT_TRUE(std::isnan(Importer->ImportedObjectsBounds().X1));
}

using KeyImportTest = KindImportFixture;

// Keys are looked up as they are stored: trimmed. A plan whose numbers carry blanks, imported twice in
// update mode, keeps one object per key.
TEST_F(KeyImportTest, KeysWithBlanksFindTheirObjectsAgainInUpdateMode) {
  TRef<TTalmirFile> file = LoadFile(kTestImportDir + "Kpt10BlankKeys.xml");
  const std::map<std::string, int> counts = {{"Кадастровые кварталы", 1}, {"Границы", 1}, {"Зоны", 1},
                                             {"Земельные участки", 1},
                                             {"Здания, сооружения, незавершенные объекты", 1},
                                             {"Пункты опорной межевой сети", 1}};
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    AllKinds(true);
    Import(*file);
    EXPECT_EQ(LayerCounts(), counts);
    EXPECT_EQ(Importer->Errors(), std::vector<std::string>{});
  }
  EXPECT_TRUE(ObjectOf("Зоны", "Данные зоны", "AccountNumber", "50.12.2.45"));
  EXPECT_TRUE(ObjectOf("Границы", "Данные границы", "AccountNumber", "50.12.2.1"));
  EXPECT_TRUE(ObjectOf("Пункты опорной межевой сети", "Данные опорной межевой сети", "Number", "318"));
}

// A key longer than its field is stored by no object, so no later import could find the object again. In
// update mode such an object is not written at all and an error line names its key: importing the same
// file again adds nothing. In add mode the object is written, without its key. Every kind, its key fields
// held to two characters.
TEST_F(KeyImportTest, InUpdateModeAnObjectWhoseKeyDoesNotFitItsFieldIsNotWritten) {
  const char* const files[] = {"import/Kpt10BlankKeys.xml",
                               "import/Kvzu07Parts.xml",
                               "import/SchemaParcels01Values.xml",
                               "formats/extracts/ExtractAboutPropertyLand.xml",
                               "formats/extracts/ExtractBaseParamsLand.xml",
                               "formats/extracts/ExtractAboutPropertyConstruction.xml",
                               "formats/extracts/ExtractBaseParamsBuild.xml",
                               "import/lfr/Buildings.xml"};
  const std::string kRefused = "ключ длиннее поля";
  for (const char* name : files) {
    SCOPED_TRACE(name);
    TRef<TTalmirFile> file = LoadFile(std::string(QEL_TEST_DATA_DIR) + "/" + name);
    const auto importFresh = [&](bool anUpdate) {
      TearDown();
      SetUp();
      for (int32_t t = 0; t < Schema->Tables().Count(); ++t) {
        TTable& table = *Schema->Tables().GetItems(t);
        for (const char* key : {"CadastralNumber", "AccountNumber", "Number"})
          if (TField* field = table.FFields.FindField(key, true)) field->FDataSize = 2;
      }
      AllKinds(anUpdate);
    };
    importFresh(false);
    Import(*file);
    int objects = 0;
    for (const auto& [layer, count] : LayerCounts()) objects += count;
    EXPECT_GT(objects, 0);
    for (const std::string& line : Importer->Errors()) EXPECT_EQ(line.find(kRefused), std::string::npos) << line;

    importFresh(true);
    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE(run);
      Import(*file);
      for (const auto& [layer, count] : LayerCounts()) EXPECT_EQ(count, 0) << layer;
      ASSERT_FALSE(Importer->Errors().empty());
      for (const std::string& line : Importer->Errors()) EXPECT_NE(line.find(kRefused), std::string::npos) << line;
    }
  }
  // The line names the key, its field and the field's size.
  TRef<TTalmirFile> plan = LoadFile(kTestImportDir + "Kpt10BlankKeys.xml");
  Import(*plan);
  const std::vector<std::string>& errors = Importer->Errors();
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& aLine) {
    return aLine.find("Объект \"50.12.2.45\": ключ длиннее поля \"AccountNumber\" (2 символов) в таблице \"Данные "
                      "зоны\"") != std::string::npos;
  })) << errors.front();
}

class UpdateImportTest : public KindImportFixture {
protected:
  static constexpr const char* kPlot = "47:07:1044002:20";

  TRef<IKorvanMapObject> Plot(const std::string& aNumber = kPlot) {
    return ObjectOf("Земельные участки", "Данные земельного участка", "CadastralNumber", aNumber);
  }
  // Values typed into a plot's main table by hand, through the host's semantic data.
  void SetByHand(const std::map<std::string, TVariant>& aValues, const std::string& aPlot = kPlot) {
    TRef<IKorvanMapObjects> objects = Db->MapObjects();
    TRef<IKorvanSemData> data = objects->GetObject(Plot(aPlot)->Id())->SemData();
    for (const auto& [field, value] : aValues) data->SetValue("Данные земельного участка", field, value, 0);
    objects->Commit();
  }
  // Imports a file of the test data in update mode, changed first when aChange is given.
  void ImportFile(const std::string& aName, const std::function<void(TTalmirFile&)>& aChange = {}) {
    TRef<TTalmirFile> file = LoadFile(kTestImportDir + aName);
    if (aChange) aChange(*file);
    AllKinds(true);
    Import(*file);
    EXPECT_EQ(Importer->Errors(), std::vector<std::string>{}) << aName;
    EXPECT_EQ(Importer->Warnings(), std::vector<std::string>{}) << aName;
  }
  static TParcel& PlanPlot(TTalmirFile& aPlan) {
    return *dynamic_cast<TKptFile&>(aPlan).FCadastralBlocks.Items(0)->FParcels.Items(0);
  }
};

// A plan brought in update mode over a plot an extract wrote: the fields the plan writes take its values
// (an empty one Null), everything else stays: what the extract wrote and the plan does not, values typed
// by hand, and the records of rights, right holders, documents and encumbrances.
TEST_F(UpdateImportTest, APlanOverAnExtractsPlotKeepsWhatThePlanDoesNotWrite) {
  ImportFile("Kvzu07RichPlot.xml");
  ASSERT_TRUE(Plot());
  SetByHand({{"TerZoneNameZone", TVariant("Зона садоводства")}, {"Encumbrance", TVariant("022006000000")}});
  const std::vector<const char*> subTables{"Сведения о правах", "Правообладатели", "Реквизиты документа",
                                           "Сведения об ограничениях (обременениях) прав"};
  std::map<std::string, std::vector<TRow>> records;
  for (const char* table : subTables) records[table] = Rows(*Plot(), table);
  EXPECT_EQ(records["Правообладатели"].size(), 2u); // the right's owner and the one in whose favour
  EXPECT_EQ(records["Реквизиты документа"].size(), 2u);

  ImportFile("Kpt10SamePlot.xml");
  TRef<IKorvanMapObject> plot = Plot();
  ASSERT_TRUE(plot);
  EXPECT_EQ(Row(*plot, "Данные земельного участка"),
            (TRow{{"CadastralNumber", kPlot},
                  {"CadastralNumberShort", "20"},
                  {"CadastralNumberBlock", "47:07:1044002"},
                  {"State", "06"},
                  {"DateCreated", "2011-04-05"},
                  {"Name", "01"},
                  {"Category", "003001000000"},
                  {"CadastralCostType", "383"},
                  {"CadastralCost", "520000"},
                  {"AreaType", "055"},
                  {"Area", "1510"},
                  {"LocAddressRegion", "47"},
                  {"LocAddressLocalityType", "д"},
                  {"LocAddressLocality", "Заречье"},
                  {"LocAddressStreetType", "ул"},
                  {"LocAddressStreet", "Мельничная"},
                  {"LocAddressLevel1Type", "д"},
                  {"LocAddressLevel1", "9а"},
                  {"LocAddressNote", "д. Заречье, ул. Мельничная, д. 9а"},
                  {"Utilization", "141001000000"},
                  {"UtilizationByDoc", "для огородничества"},
                  {"TerZoneNameZone", "Зона садоводства"},
                  {"Encumbrance", "022006000000"}}));
  for (const char* table : subTables) EXPECT_EQ(Rows(*plot, table), records[table]) << table;
  EXPECT_EQ(plot->Shapes()->Count(), 1);
}

// A value typed by hand survives an update from a file that does not carry its field (a plan without a
// cost or an area, an extract whose plot has no location), and one that carries it replaces it.
TEST_F(UpdateImportTest, AValueTypedByHandStaysUntilAFileCarriesItsField) {
  const struct {
    const char* File;
    const char* Plot;
    const char* Field;
    std::function<void(TTalmirFile&)> Drop; // leaves the field out of the file, nil when the file lacks it
    const char* FromFile;                   // the file's value, nil when it lacks the field
  } cases[] = {
      {"Kpt10SamePlot.xml", kPlot, "CadastralCost",
       [](TTalmirFile& aPlan) { PlanPlot(aPlan).FCadastralCost->FValue.clear(); }, "520000"},
      {"Kpt10SamePlot.xml", kPlot, "Area", [](TTalmirFile& aPlan) { PlanPlot(aPlan).FArea->FValue.clear(); }, "1510"},
      {"Kvzu07Rights.xml", "47:07:1044001:310", "LocAddressNote", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Field);
    ImportFile(c.File);
    SetByHand({{c.Field, TVariant("777")}}, c.Plot);
    ImportFile(c.File, c.Drop);
    EXPECT_EQ(ValueText(*Plot(c.Plot), "Данные земельного участка", c.Field), "777");
    if (!c.FromFile) continue;
    ImportFile(c.File);
    EXPECT_EQ(ValueText(*Plot(c.Plot), "Данные земельного участка", c.Field), c.FromFile);
  }
}

// In update mode the map made for a file is not searched for keys (nor is a lookup index made for it); the
// next file into that map, shared by the run's files, finds the objects the first one wrote.
TEST_F(UpdateImportTest, TheMapMadeForAFileIsNotSearchedTheNextFileIntoItIs) {
  TRef<TTalmirFile> file = LoadFile(kTestImportDir + "Kpt10SamePlot.xml");
  AllKinds(true);
  const std::string lookupIndexes = "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'korvan_lookup%'";
  const std::string objects = "SELECT COUNT(*) FROM korvan_objects";
  std::string written;
  for (int run = 0; run < 2; ++run) {
    Importer->Clear();
    Importer->ImportFile(*file, std::string(kNewMapForAllFiles));
    EXPECT_EQ(Importer->Errors(), std::vector<std::string>{});
    if (run == 0) {
      EXPECT_EQ(Query(lookupIndexes), "0");
      written = Query(objects);
      EXPECT_NE(written, "0");
    }
  }
  EXPECT_EQ(Query(objects), written);
  EXPECT_NE(Query(lookupIndexes), "0");
}

} // namespace
