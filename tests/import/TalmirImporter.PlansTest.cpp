// Cadastral plans imported through the engine: the fixtures of every plan form, and plans made in code
// for the cases of missing or partial geometry.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "KindImportFixture.h"
#include "bench/PlanGenerator.h"
#include "formats/documents/PlanStream.h"
#include "Libraries/QelLib/foundation/TaskExecutions.h"
#include "formats/documents/EKptFile.h"
#include "formats/documents/KPTFile.h"
#include "formats/elements/CadastralBlock.h"
#include "formats/elements/RealtyObjectItem.h"
#include "platform/ole/LocalIds.h"
#include "tests/support/HostTestSupport.h"

namespace {

using TCounts = std::map<std::string, int>;

const std::string kBlocks = "Кадастровые кварталы";
const std::string kBounds = "Границы";
const std::string kZones = "Зоны";
const std::string kParcels = "Земельные участки";
const std::string kRealty = "Здания, сооружения, незавершенные объекты";
const std::string kPoints = "Пункты опорной межевой сети";
const std::string kParcelTable = "Данные земельного участка";
const std::string kRealtyTable = "Данные зданий и сооружений";
const std::string kBoundTable = "Данные границы";

// A contour of one part through the points; closed when asked.
TRef<TEntitySpatial> Contour(std::initializer_list<std::pair<double, double>> aPoints, bool aClosed = true,
                             const std::string& aNumber = {}) {
  TRef<TEntitySpatial> contour = MakeRef<TKptEntitySpatial10>();
  contour->FContourNumber = aNumber;
  if (aPoints.size() == 0) return contour;
  TContourPart* part = contour->Add();
  for (const auto& [x, y] : aPoints)
    part->AddVertex(x, y, 0);
  part->SetClosed(aClosed);
  return contour;
}

TRef<TEntitySpatial> EmptyContour() {
  return Contour({});
}

class PlanImportTest : public KindImportFixture {
protected:
  // A plan of version 10 in the test data folder with one block "50:01:0000001" whose contour is the
  // square (0, 0)-(100, 100).
  void NewPlan() {
    Plan = MakeRef<TKptFile>(kTestImportDir + "plan.xml");
    Plan->FFileType = tmftKpt;
    Plan->FFileVersion = TalmirVersions::k10;
    TRef<TCadastralBlock> block = MakeRef<TCadastralBlock10>();
    block->FCadastralNumber = "50:01:0000001";
    block->FSpatialData = Contour({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    Plan->FCadastralBlocks.Add(block.Get());
    Block = block.Get();
  }
  TParcel& AddParcel(const std::string& aNumber) {
    TRef<TParcel> parcel = MakeRef<TKptParcel10>();
    parcel->FCadastralNumber = aNumber;
    Block->FParcels.Add(parcel.Get());
    return *parcel;
  }
  template <class T> T& AddRealty(const std::string& aNumber) {
    TRef<T> item = MakeRef<T>();
    item->FCadastralNumber = aNumber;
    Block->FRealtyObjects.Add(item.Get());
    return *item;
  }

  TRef<TKptFile> Plan;
  TCadastralBlock* Block = nullptr;
};

TEST_F(PlanImportTest, EveryPlanFixtureGivesItsObjectsPerLayerAndAnUpdateKeepsThem) {
  struct TCase {
    const char* File;
    TCounts Counts;
  };
  // From the fixtures: a plot whose first contour has no number of its own makes one object per contour
  // (KPT 09); a block, bound or zone without contour is still an object when not ignoring.
  const TCase cases[] = {
      {"plans/Kpt10.xml",
       {{kBlocks, 2}, {kBounds, 1}, {kZones, 1}, {kParcels, 3}, {kRealty, 3}, {kPoints, 1}}},
      {"plans/Kpt09.xml",
       {{kBlocks, 2}, {kBounds, 1}, {kZones, 2}, {kParcels, 2}, {kRealty, 2}, {kPoints, 1}}},
      {"plans/Kpt08.xml",
       {{kBlocks, 2}, {kBounds, 1}, {kZones, 1}, {kParcels, 2}, {kRealty, 2}, {kPoints, 1}}},
      {"plans/EKpt01.xml",
       {{kBlocks, 2}, {kBounds, 3}, {kZones, 1}, {kParcels, 2}, {kRealty, 3}, {kPoints, 0}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    TearDown();
    SetUp();
    TRef<TTalmirFile> file = LoadFile(kTestFormatsDir + c.File);
    AllKinds();
    Import(*file);
    EXPECT_EQ(LayerCounts(), c.Counts);
    EXPECT_EQ(Importer->Errors(), std::vector<std::string>{});

    AllKinds(true);
    Import(*file);
    EXPECT_EQ(LayerCounts(), c.Counts);
  }
}

// Every row of every table of the store, "table: values", in row order; the time of the last commit and
// the store's own random id space left out.
std::vector<std::string> StoreRows(THostDb& aDb) {
  std::vector<std::string> rows;
  std::vector<std::string> tables;
  {
    TSqliteStatement& list = aDb.Sql().Cached("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    TStatementReset reset(list);
    while (list.Step()) tables.emplace_back(list.ColumnText(0));
  }
  for (const std::string& table : tables) {
    TSqliteStatement& st = aDb.Sql().Cached("SELECT * FROM \"" + table + "\" ORDER BY rowid");
    TStatementReset reset(st);
    while (st.Step()) {
      std::string row = table + ":";
      for (int c = 0; c < st.ColumnCount(); ++c) {
        const std::string column = st.ColumnName(c);
        if (column == "last_change" || (table == "korvan_id_spaces" && column == "guid")) continue;
        row += " " + (st.ColumnIsNull(c) ? std::string("NULL") : std::string(st.ColumnText(c)));
      }
      rows.push_back(row);
    }
  }
  return rows;
}

// The wizard's way, the plan read while it is imported, leaves what importing the loaded plan leaves, in add
// mode and then updating: the fixtures of every form, and plans of several blocks of many batches.
TEST_F(PlanImportTest, APlanReadWhileItIsImportedLeavesWhatTheLoadedPlanLeaves) {
  const std::string folder = std::string(QEL_TEST_BINARY_DIR) + "/PlanImportTest.streamed";
  std::filesystem::create_directories(folder);
  TPlanGenerator::Write(folder + "/generated.xml", {false, 3, 3 * kPlanBatchItems + 7, 4});
  TPlanGenerator::Write(folder + "/unified.xml", {true, 2, 2 * kPlanBatchItems + 1, 4});
  const std::string files[] = {kTestFormatsDir + "plans/Kpt10.xml", kTestFormatsDir + "plans/Kpt09.xml",
                               kTestFormatsDir + "plans/Kpt08.xml", kTestFormatsDir + "plans/EKpt01.xml",
                               folder + "/generated.xml", folder + "/unified.xml"};
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    std::vector<std::string> rows[2];
    for (const bool streamed : {false, true}) {
      TearDown();
      SetUp();
      for (const bool update : {false, true}) {
        NewImporter();
        AllKinds(update);
        if (streamed) {
          TRef<TTalmirFile> file = path.ends_with("EKpt01.xml") || path.ends_with("unified.xml")
                                       ? TRef<TTalmirFile>(MakeRef<TEKptFile>(path))
                                       : TRef<TTalmirFile>(MakeRef<TKptFile>(path));
          Importer->ReadAndImportFile(*file, MapGuid());
        } else {
          Import(*LoadFile(path));
        }
        EXPECT_EQ(Importer->Errors(), std::vector<std::string>{});
      }
      rows[streamed] = StoreRows(*Db);
    }
    EXPECT_GT(rows[0].size(), 100u);
    EXPECT_EQ(rows[1], rows[0]);
  }
  std::filesystem::remove_all(folder);
}

// A plan handed over with its kind but without its header (a listing that recognised only the kind) has
// the header read by the run, while its readers go: its new map is named after the header.
TEST_F(PlanImportTest, APlanHandedOverWithItsKindAloneHasItsHeaderRead) {
  AllKinds();
  TRef<TTalmirFile> file = MakeRef<TKptFile>(kTestFormatsDir + "Kpt10.xml");
  file->DetectFileType();
  ASSERT_EQ(file->FFileType, tmftKpt);
  ASSERT_FALSE(file->FInfoData);
  Importer->ReadAndImportFile(*file, std::string(kNewMapForEachFile));
  TRef<IKorvanMaps> maps = Db->Areas()->Item(0)->Maps();
  EXPECT_EQ(maps->Item(maps->Count() - 1)->Name(), "77:01:0004012 (№77/17-11245 от 2017-05-04)");
}

// A plan whose reading fails before its first block is taken, as a plan of one block cut short, writes
// nothing, not even its new map, and raises what loading it raises.
TEST_F(PlanImportTest, APlanThatFailsBeforeItsFirstBlockIsTakenWritesNothing) {
  const std::string path = kTestFormatsDir + "Truncated.xml";
  std::string expected;
  try {
    LoadFile(path);
  } catch (const EXmlParseError& e) {
    expected = e.what();
  }
  ASSERT_FALSE(expected.empty());
  const int32_t maps = Db->Areas()->Item(0)->Maps()->Count();
  AllKinds();
  TRef<TTalmirFile> file = MakeRef<TKptFile>(path);
  try {
    Importer->ReadAndImportFile(*file, std::string(kNewMapForEachFile));
    ADD_FAILURE() << "no error";
  } catch (const EXmlParseError& e) {
    EXPECT_EQ(e.what(), expected);
  }
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_objects"), "0");
  EXPECT_EQ(Db->Areas()->Item(0)->Maps()->Count(), maps);
}

// A plan of several blocks is written block by block as it is read: one that fails in its third block
// keeps what its first block wrote, and raises what loading it raises.
TEST_F(PlanImportTest, APlanThatFailsInALaterBlockKeepsTheBlocksBefore) {
  const std::string folder = std::string(QEL_TEST_BINARY_DIR) + "/PlanImportTest.cut";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/plan.xml";
  TPlanGenerator::Write(path, {false, 3, 30, 4});
  std::string text = FileBytes(path);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text.substr(0, text.rfind("<Parcel "));
  std::string expected;
  try {
    LoadFile(path);
  } catch (const EXmlParseError& e) {
    expected = e.what();
  }
  ASSERT_FALSE(expected.empty());
  AllKinds();
  TRef<TTalmirFile> file = MakeRef<TKptFile>(path);
  try {
    Importer->ReadAndImportFile(*file, MapGuid());
    ADD_FAILURE() << "no error";
  } catch (const EXmlParseError& e) {
    EXPECT_EQ(e.what(), expected);
  }
  EXPECT_EQ(LayerCounts()[kBlocks], 1);
  EXPECT_EQ(LayerCounts()[kParcels], 10);
  std::filesystem::remove_all(folder);
}

// A plan's later blocks write with the layers, styles and tables its first block prepared: they begin no
// transaction of their own, each of which would wait for the commits being written. The next file looks
// for them again, as another program may have changed the map meanwhile (here deleting the parcels' table).
TEST_F(PlanImportTest, LaterBlocksTakeWhatTheFirstPreparedAndTheNextFileLooksAgain) {
  TRef<THostSpyLog> log = MakeRef<THostSpyLog>();
  Importer = std::make_unique<TTalmirImporter>(MakeSpyApplication(Host.App, log), Schema.Get());
  AllKinds();
  int number = 0;
  // Transactions begun by the import of a plan of aBlocks blocks, each with one parcel of its own.
  const auto transactions = [&](int aBlocks) {
    NewPlan();
    for (int b = 1; b < aBlocks; ++b) {
      TRef<TCadastralBlock> block = MakeRef<TCadastralBlock10>();
      block->FCadastralNumber = "50:01:000000" + std::to_string(b + 1);
      block->FSpatialData = Contour({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
      Plan->FCadastralBlocks.Add(block.Get());
    }
    for (int b = 0; b < aBlocks; ++b) {
      Block = Plan->FCadastralBlocks.Items(b);
      TParcel& parcel = AddParcel("50:01:0000001:" + std::to_string(++number));
      parcel.FEntitySpatials.Add(Contour({{1, 1}, {1, 2}, {2, 2}}).Get());
    }
    const int before = log->Transactions;
    Import(*Plan);
    EXPECT_EQ(Importer->Errors(), std::vector<std::string>{});
    return log->Transactions - before;
  };
  const int one = transactions(1);
  EXPECT_GT(one, 0);
  EXPECT_EQ(transactions(3), one);
  Table(*Layer(kParcels), kParcelTable)->Delete();
  EXPECT_EQ(transactions(2), one);
  TRef<IKorvanSemTable> table = Table(*Layer(kParcels), kParcelTable);
  ASSERT_TRUE(table);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM \"" + table->DbTableName() + "\""), "2");
  EXPECT_EQ(LayerCounts()[kParcels], 6);
}

// In update mode a key met again in a later block (its write batch committed since) takes the object the
// file wrote for it, keeping what the file wrote: in the map made for the file as in a map made before.
TEST_F(PlanImportTest, AKeyMetAgainInALaterBlockAddsToTheObjectTheFileWrote) {
  for (const bool fileMap : {true, false}) {
    SCOPED_TRACE(fileMap);
    TearDown();
    SetUp();
    NewPlan();
    AddParcel("50:01:0000001:7").FEntitySpatials.Add(Contour({{1, 1}, {1, 2}, {2, 2}}).Get());
    TRef<TCadastralBlock> second = MakeRef<TCadastralBlock10>();
    second->FCadastralNumber = "50:01:0000002";
    Plan->FCadastralBlocks.Add(second.Get());
    Block = second.Get();
    AddParcel("50:01:0000002:1").FEntitySpatials.Add(Contour({{5, 5}, {5, 6}, {6, 6}}).Get());
    AddParcel("50:01:0000001:7").FEntitySpatials.Add(Contour({{3, 3}, {3, 4}, {4, 4}}).Get());
    AllKinds(true);
    Importer->Clear();
    Importer->ImportFile(*Plan, fileMap ? std::string(kNewMapForEachFile) : MapGuid());
    EXPECT_EQ(Importer->Errors(), std::vector<std::string>{});
    const std::string parcels = "FROM korvan_objects o JOIN korvan_layers l ON o.layer_id = l.id WHERE l.name = '" +
                                kParcels + "'";
    EXPECT_EQ(Query("SELECT COUNT(*) " + parcels), "2");
    TRef<IKorvanMapObject> parcel = Stored(LocalIdText(std::stoull(Query("SELECT MIN(o.id) " + parcels))));
    ASSERT_EQ(parcel->Shapes()->Count(), 2);
    EXPECT_EQ(FirstVertices(*parcel, 0), "1 1");
    EXPECT_EQ(FirstVertices(*parcel, 1), "3 3");
  }
}

TEST_F(PlanImportTest, ArcsArriveAsCircularStrings) {
  TRef<TTalmirFile> file = LoadFile(kTestFormatsDir + "plans/Kpt10.xml");
  AllKinds();
  Import(*file);
  TRef<IKorvanMapObject> parcel = ObjectOf(kParcels, kParcelTable, "CadastralNumber", "77:01:0001001:1");
  ASSERT_TRUE(parcel);
  TRef<IKorvanContourPart> circle = parcel->Shapes()->Item(0)->Contour()->Part(1);
  double x, y, convexity;
  circle->Vertex(0, x, y, convexity);
  EXPECT_EQ(convexity, 1);
  if (!HaveOgrinfo()) GTEST_SKIP() << "ogrinfo is not installed (Debian package gdal-bin)";
  const std::string features = OgrFeatures(kParcels);
  EXPECT_NE(features.find("CIRCULARSTRING"), std::string::npos) << features;
  EXPECT_EQ(features.find("ERROR"), std::string::npos) << features;
}

TEST_F(PlanImportTest, APlotWithoutContoursLiesAtItsBlockCentreWithoutCaptionOrIsListed) {
  for (const bool ignore : {false, true}) {
    SCOPED_TRACE(ignore);
    TearDown();
    SetUp();
    NewPlan();
    AddParcel("50:01:0000001:5");
    AllKinds();
    Importer->ImportSettings().FAddCaption = actAddFullCadNumber;
    Importer->ImportSettings().FIgnoreObjectsWithoutGeometry = ignore;
    Import(*Plan);
    TRef<IKorvanMapObject> parcel = ObjectOf(kParcels, kParcelTable, "CadastralNumber", "50:01:0000001:5");
    if (ignore) {
      EXPECT_FALSE(parcel);
      EXPECT_EQ(Importer->ObjectsWithoutGeometry(), std::vector<std::string>{"50:01:0000001:5"});
      continue;
    }
    ASSERT_TRUE(parcel);
    EXPECT_EQ(ShapeStyles(*parcel), std::vector<std::string>{"Земельный участок"});
    EXPECT_EQ(FirstVertices(*parcel, 0), "50 50");
    EXPECT_EQ(Importer->ObjectsWithoutGeometry(), std::vector<std::string>{});
  }
}

TEST_F(PlanImportTest, PlotShapesCaptionsAndKeysByItsContours) {
  NewPlan();
  TParcel& multi = AddParcel("50:01:0000001:7");
  multi.FEntitySpatials.Add(Contour({{1, 1}, {1, 2}, {2, 2}}, true, "1").Get());
  multi.FEntitySpatials.Add(Contour({{5, 5}, {5, 6}, {6, 6}}, true, "2").Get());
  TParcel& own = AddParcel("50:01:0000001:8");
  TRef<TEntitySpatial> first = Contour({{10, 10}, {10, 11}, {11, 11}});
  first->FCadNumber = "50:01:0000001:81";
  TRef<TEntitySpatial> second = Contour({{20, 20}, {20, 21}, {21, 21}});
  second->FCadNumber = "50:01:0000001:82";
  own.FEntitySpatials.Add(first.Get());
  own.FEntitySpatials.Add(second.Get());
  AllKinds();
  Importer->ImportSettings().FAddCaption = actAddShortCadNumber;
  Import(*Plan);

  TRef<IKorvanMapObject> one = ObjectOf(kParcels, kParcelTable, "CadastralNumber", "50:01:0000001:7");
  ASSERT_TRUE(one);
  EXPECT_EQ(ShapeStyles(*one),
            (std::vector<std::string>{"Земельный участок", "Подпись ЗУ - короткий кад.номер",
                                      "Земельный участок", "Подпись ЗУ - короткий кад.номер"}));
  for (const char* key : {"50:01:0000001:81", "50:01:0000001:82"}) {
    TRef<IKorvanMapObject> each = ObjectOf(kParcels, kParcelTable, "CadastralNumber", key);
    ASSERT_TRUE(each) << key;
    EXPECT_EQ(ShapeStyles(*each).size(), 2u);
    EXPECT_EQ(ValueText(*each, kParcelTable, "CadastralNumberBlock"), "50:01:0000001");
  }
  EXPECT_EQ(LayerCounts()[kParcels], 3);
}

TEST_F(PlanImportTest, AnEmptyContourIsSkippedBeforeTheObjectIsTouched) {
  NewPlan();
  // A bound whose second contour is empty keeps its first contour and its values when ignoring.
  TRef<TBound> bound = MakeRef<TBound10>();
  bound->FAccountNumber = "50.01.2.1";
  bound->FDescription = "Граница";
  bound->FBoundaries.Add(Contour({{1, 1}, {2, 2}}, false).Get());
  bound->FBoundaries.Add(EmptyContour().Get());
  bound->FBoundaries.Add(Contour({{3, 3}, {4, 4}}, false).Get());
  Block->FBounds.Add(bound.Get());
  // A building whose first contour is empty keeps the later ones; a one-point contour takes the point style.
  TBuilding& building = AddRealty<TBuilding>("50:01:0000001:100");
  building.FEntitySpatials.Add(EmptyContour().Get());
  building.FEntitySpatials.Add(Contour({{7, 7}}, false).Get());
  building.FEntitySpatials.Add(Contour({{8, 8}, {8, 9}, {9, 9}}).Get());
  AllKinds();
  Importer->ImportSettings().FIgnoreObjectsWithoutGeometry = true;
  Import(*Plan);

  TRef<IKorvanMapObject> stored = ObjectOf(kBounds, kBoundTable, "AccountNumber", "50.01.2.1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(ShapeStyles(*stored), (std::vector<std::string>{"Граница", "Граница"}));
  EXPECT_EQ(FirstVertices(*stored, 1), "3 3");
  EXPECT_EQ(ValueText(*stored, kBoundTable, "Description"), "Граница");
  EXPECT_EQ(ValueText(*stored, kBoundTable, "CadastralNumberBlock"), "50:01:0000001");

  TRef<IKorvanMapObject> house = ObjectOf(kRealty, kRealtyTable, "CadastralNumber", "50:01:0000001:100");
  ASSERT_TRUE(house);
  EXPECT_EQ(ShapeStyles(*house),
            (std::vector<std::string>{"Здание, сооружение, незавершенное строительство (точечный)",
                                      "Здание, сооружение, незавершенное строительство"}));
  EXPECT_EQ(Importer->ObjectsWithoutGeometry(), std::vector<std::string>{});
}

// While ignoring objects without geometry, a zone keeps every contour it has: an empty one is a marker at
// its block's centre. A zone without any contour writes nothing and lists nothing.
TEST_F(PlanImportTest, WhileIgnoringAZoneKeepsItsEmptyContoursAtTheBlockCentre) {
  NewPlan();
  const auto addZone = [&](const std::string& aNumber, std::initializer_list<TRef<TEntitySpatial>> aContours) {
    TRef<TZone> zone = MakeRef<TZone10>();
    zone->FAccountNumber = aNumber;
    zone->FDescription = "Зона " + aNumber;
    for (const TRef<TEntitySpatial>& contour : aContours) zone->FEntitySpatials.Add(contour.Get());
    Block->FZones.Add(zone.Get());
  };
  addZone("50.01.2.10", {EmptyContour(), Contour({{1, 1}, {1, 2}, {2, 2}})});
  addZone("50.01.2.11", {});
  addZone("50.01.2.12", {EmptyContour()});
  AllKinds();
  Importer->ImportSettings().FIgnoreObjectsWithoutGeometry = true;
  Import(*Plan);

  const std::string table = "Данные зоны";
  TRef<IKorvanMapObject> two = ObjectOf(kZones, table, "AccountNumber", "50.01.2.10");
  ASSERT_TRUE(two);
  EXPECT_EQ(ShapeStyles(*two), (std::vector<std::string>{"Зона", "Зона"}));
  EXPECT_EQ(FirstVertices(*two, 0), "50 50");
  EXPECT_EQ(FirstVertices(*two, 1), "1 1");
  EXPECT_EQ(Row(*two, table), (TRow{{"Description", "Зона 50.01.2.10"},
                                    {"AccountNumber", "50.01.2.10"},
                                    {"CadastralNumberBlock", "50:01:0000001"}}));
  TRef<IKorvanMapObject> marker = ObjectOf(kZones, table, "AccountNumber", "50.01.2.12");
  ASSERT_TRUE(marker);
  EXPECT_EQ(FirstVertices(*marker, 0), "50 50");
  EXPECT_EQ(LayerCounts()[kZones], 2);
  EXPECT_EQ(Importer->ObjectsWithoutGeometry(), std::vector<std::string>{});
}

// A stop that arrives while a bound, a zone or a plot is written is honoured once it is whole: a bound's
// or a zone's every contour and its values, every object of a plot whose contours carry their own numbers,
// written anew (add mode) or in place of what was stored (an update, where the bound or zone gains a
// third contour).
TEST_F(PlanImportTest, AStopWhileABoundAZoneOrAPlotIsWrittenIsHonouredOnceItIsWhole) {
  enum TKind : uint8_t { kBound, kZone, kPlot, kPoint };
  struct TCase {
    TKind Kind;
    bool Update;
    std::string Layer;
    std::string Table;
    std::string KeyField;
    int Objects;
    std::vector<std::string> Keys; // the objects that got their values, each with every shape of its own
    int Shapes;
  };
  const TCase cases[] = {
      {kBound, false, kBounds, kBoundTable, "AccountNumber", 1, {"50.01.2.1"}, 2},
      {kZone, false, kZones, "Данные зоны", "AccountNumber", 1, {"50.01.2.1"}, 2},
      {kPlot, false, kParcels, kParcelTable, "CadastralNumber", 2, {"50:01:0000001:11", "50:01:0000001:12"}, 1},
      {kBound, true, kBounds, kBoundTable, "AccountNumber", 1, {"50.01.2.1"}, 3},
      {kZone, true, kZones, "Данные зоны", "AccountNumber", 1, {"50.01.2.1"}, 3},
      {kPlot, true, kParcels, kParcelTable, "CadastralNumber", 2, {"50:01:0000001:11", "50:01:0000001:12"}, 1},
      // The first of two survey points, and not the second.
      {kPoint, false, kPoints, "Данные опорной межевой сети", "Number", 1, {"17"}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Layer + (c.Update ? ", update" : ""));
    TearDown();
    SetUp();
    NewPlan();
    TEntitySpatialList* contours = nullptr;
    if (c.Kind == kZone) {
      TRef<TZone> zone = MakeRef<TZone10>();
      zone->FAccountNumber = "50.01.2.1";
      zone->FEntitySpatials.Add(Contour({{1, 1}, {1, 2}, {2, 2}}).Get());
      zone->FEntitySpatials.Add(Contour({{3, 3}, {3, 4}, {4, 4}}).Get());
      Block->FZones.Add(zone.Get());
      contours = &zone->FEntitySpatials;
    } else if (c.Kind == kBound) {
      TRef<TBound> bound = MakeRef<TBound10>();
      bound->FAccountNumber = "50.01.2.1";
      bound->FBoundaries.Add(Contour({{1, 1}, {2, 2}}, false).Get());
      bound->FBoundaries.Add(Contour({{3, 3}, {4, 4}}, false).Get());
      Block->FBounds.Add(bound.Get());
      contours = &bound->FBoundaries;
    } else if (c.Kind == kPoint) {
      for (const char* number : {"17", "18"}) {
        TRef<TOMSPoint> point = MakeRef<TOMSPoint>();
        point->FNumber = number;
        point->FPoint = {12.5, 40};
        Block->FOMSPoints.Add(point.Get());
      }
    } else {
      TParcel& parcel = AddParcel("50:01:0000001:1");
      for (const char* number : {"50:01:0000001:11", "50:01:0000001:12"}) {
        TRef<TEntitySpatial> contour = Contour({{1, 1}, {1, 2}, {2, 2}});
        contour->FCadNumber = number;
        parcel.FEntitySpatials.Add(contour.Get());
      }
    }
    TStoppingTransformation stopping(*Importer);
    AllKinds();
    Importer->ImportSettings().FImportCadastralBlocks = false;
    if (c.Update) {
      Import(*Plan);
      if (contours) contours->Add(Contour({{5, 5}, {5, 6}, {6, 6}}).Get());
      Importer->ImportSettings().FUpdateExistsObjects = true;
    }
    Importer->ImportSettings().FTransformer = &stopping;
    EXPECT_THROW(Import(*Plan), EExecutionTerminated);
    Importer->ImportSettings().FTransformer = nullptr;
    EXPECT_EQ(LayerCounts()[c.Layer], c.Objects);
    for (const std::string& key : c.Keys) {
      TRef<IKorvanMapObject> object = ObjectOf(c.Layer, c.Table, c.KeyField, key);
      ASSERT_TRUE(object) << key;
      EXPECT_EQ(object->Shapes()->Count(), c.Shapes);
    }
  }
}

// A bound of the newer plan form carries its water object besides the values every bound has.
TEST_F(PlanImportTest, ABoundCarriesItsValuesAndItsWaterObject) {
  NewPlan();
  TRef<TBound01> bound = MakeRef<TBound01>();
  bound->FAccountNumber = "50.01.2.3";
  bound->FDescription = "Береговая полоса";
  bound->FMunicipalBoundaryType = "Ольховский район";
  bound->FInhabitedLocalityBoundaryType = "д. Ольховка";
  bound->FWaterObjectType = "водоток";
  bound->FWaterObjectName = "р. Ольховка";
  bound->FRegistrationDate = "2019-04-05";
  bound->FBoundaries.Add(Contour({{1, 1}, {2, 2}}, false).Get());
  Block->FBounds.Add(bound.Get());
  AllKinds();
  Import(*Plan);
  TRef<IKorvanMapObject> stored = ObjectOf(kBounds, kBoundTable, "AccountNumber", "50.01.2.3");
  ASSERT_TRUE(stored);
  EXPECT_EQ(Row(*stored, kBoundTable), (TRow{{"Description", "Береговая полоса"},
                                             {"AccountNumber", "50.01.2.3"},
                                             {"Municipal", "Ольховский район"},
                                             {"InhabitedLocality", "д. Ольховка"},
                                             {"CadastralNumberBlock", "50:01:0000001"},
                                             {"WaterObjectType", "водоток"},
                                             {"WaterObjectName", "р. Ольховка"},
                                             {"RegistrationDate", "2019-04-05"}}));
}

// The point style is for a contour that is one part of one vertex; any other contour of a building takes
// the contour style.
TEST_F(PlanImportTest, OnlyAContourOfOnePointTakesThePointStyle) {
  const std::string point = "Здание, сооружение, незавершенное строительство (точечный)";
  const std::string area = "Здание, сооружение, незавершенное строительство";
  NewPlan();
  AddRealty<TBuilding>("50:01:0000001:101").FEntitySpatials.Add(Contour({{7, 7}}, false).Get());
  TRef<TEntitySpatial> withTriangle = Contour({{7, 7}}, false);
  TContourPart* triangle = withTriangle->Add();
  for (double v : {1.0, 2.0, 3.0}) triangle->AddVertex(v, v * 2, 0);
  AddRealty<TConstruction>("50:01:0000001:102").FEntitySpatials.Add(withTriangle.Get());
  TRef<TEntitySpatial> twoPoints = Contour({{7, 7}}, false);
  twoPoints->Add()->AddVertex(8, 8, 0);
  AddRealty<TUncompleted>("50:01:0000001:103").FEntitySpatials.Add(twoPoints.Get());
  AllKinds();
  Import(*Plan);
  const std::pair<const char*, std::string> cases[] = {
      {"50:01:0000001:101", point}, {"50:01:0000001:102", area}, {"50:01:0000001:103", area}};
  for (const auto& [number, style] : cases) {
    TRef<IKorvanMapObject> stored = ObjectOf(kRealty, kRealtyTable, "CadastralNumber", number);
    ASSERT_TRUE(stored) << number;
    EXPECT_EQ(ShapeStyles(*stored), std::vector<std::string>{style}) << number;
  }
}

// An area or a cost whose value is empty writes neither its unit nor its value.
TEST_F(PlanImportTest, AnAreaOrACostWithoutAValueWritesNothing) {
  NewPlan();
  Block->FAreaCadastralBlock = MakeRef<TAreaCadastralBlock10>();
  Block->FAreaCadastralBlock->FUnitCode = "055";
  TParcel& parcel = AddParcel("50:01:0000001:9");
  parcel.FArea->FUnitCode = "055";
  parcel.FCadastralCost->FUnitCode = "383";
  AddRealty<TBuilding>("50:01:0000001:90").FCadastralCost->FUnitCode = "383";
  AllKinds();
  Import(*Plan);
  TRef<IKorvanMapObject> block = ObjectOf(kBlocks, "Данные кадастрового квартала", "CadastralNumber", "50:01:0000001");
  ASSERT_TRUE(block);
  EXPECT_EQ(Row(*block, "Данные кадастрового квартала"), (TRow{{"CadastralNumber", "50:01:0000001"}}));
  TRef<IKorvanMapObject> plot = ObjectOf(kParcels, kParcelTable, "CadastralNumber", "50:01:0000001:9");
  ASSERT_TRUE(plot);
  EXPECT_EQ(Row(*plot, kParcelTable), (TRow{{"CadastralNumber", "50:01:0000001:9"},
                                            {"CadastralNumberShort", "9"},
                                            {"CadastralNumberBlock", "50:01:0000001"}}));
  TRef<IKorvanMapObject> house = ObjectOf(kRealty, kRealtyTable, "CadastralNumber", "50:01:0000001:90");
  ASSERT_TRUE(house);
  EXPECT_EQ(Row(*house, kRealtyTable),
            (TRow{{"CadastralNumber", "50:01:0000001:90"}, {"CadastralNumberBlock", "50:01:0000001"}}));
}

// The realty objects of the newer plan form: a building's area and assignation, the key parameters of a
// construction and of an uncompleted object.
TEST_F(PlanImportTest, RealtyObjectsOfTheNewerFormCarryTheirValues) {
  TRef<TTalmirFile> file = LoadFile(kTestFormatsDir + "plans/EKpt01.xml");
  AllKinds();
  Import(*file);
  const std::string block = "38:36:000033";
  struct TCase {
    std::string Number;
    TRow Values;
    std::vector<TRow> Parameters;
  };
  const TCase cases[] = {
      {"38:36:000033:500",
       {{"CadastralNumber", "38:36:000033:500"}, {"CadastralNumberBlock", block}, {"ObjectType", "002001002000"},
        {"CadastralCostType", "383"}, {"CadastralCost", "900000"}, {"AreaType", "055"}, {"Area", "70.5"},
        {"Assignation", "204001000000"},
        {"LocAddressNote", "Ладомирск, ул. Луговая, 5"}}},
      {"38:36:000033:501",
       {{"CadastralNumber", "38:36:000033:501"}, {"CadastralNumberBlock", block}, {"ObjectType", "002001004000"},
        {"AssignationC", "Сооружение связи"}},
       {{{"Parameter", "01"}, {"Value", "40.5"}}, {{"Parameter", "04"}, {"Value", "12"}}}},
      {"38:36:000033:502",
       {{"CadastralNumber", "38:36:000033:502"}, {"CadastralNumberBlock", block}, {"ObjectType", "002001005000"},
        {"AssignationU", "Гараж"}},
       {{{"Parameter", "06"}, {"Value", "30"}}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Number);
    TRef<IKorvanMapObject> stored = ObjectOf(kRealty, kRealtyTable, "CadastralNumber", c.Number);
    ASSERT_TRUE(stored);
    EXPECT_EQ(Row(*stored, kRealtyTable), c.Values);
    EXPECT_EQ(Rows(*stored, "Характеристики сооружений и незавершенных объектов"), c.Parameters);
  }
}

TEST_F(PlanImportTest, SurveyPointsFollowTheSwapLikeEveryShape) {
  NewPlan();
  TRef<TOMSPoint> point = MakeRef<TOMSPoint>();
  point->FNumber = "17";
  point->FPoint = {12.5, 40};
  Block->FOMSPoints.Add(point.Get());
  AllKinds();
  Importer->ImportSettings().FChangeCoordinatesXY = true;
  Import(*Plan);
  TRef<IKorvanMapObject> stored = ObjectOf(kPoints, "Данные опорной межевой сети", "Number", "17");
  ASSERT_TRUE(stored);
  EXPECT_EQ(FirstVertices(*stored, 0), "40 12.5");
  // A point widens nothing: the bounds are those of the block's shape.
  EXPECT_EQ(Importer->ImportedObjectsBounds().X2, 100);
}

TEST_F(PlanImportTest, APlotTakesTheContoursOfAMifMidPairBesideThePlanAfterItsOwn) {
  const std::filesystem::path folder = std::filesystem::path(QEL_TEST_BINARY_DIR) / "plan-with-mif";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "50_01_0000001_5.mif")
      << "Version 300\nDelimiter \",\"\nColumns 1\n  Label Char(30)\nData\n"
         "Region 1\n  3\n60 60\n60 70\n70 70\n";
  std::ofstream(folder / "50_01_0000001_5.mid") << "\"50:01:0000001:5\"\n";
  for (const bool update : {false, true}) {
    SCOPED_TRACE(update);
    NewPlan();
    Plan->FFilename = (folder / "plan.xml").string();
    AddParcel("50:01:0000001:5").FEntitySpatials.Add(Contour({{1, 1}, {1, 2}, {2, 2}}).Get());
    AllKinds(update);
    Import(*Plan);
    // The plot's own contour and the labelled one are shapes of the one object of that number.
    TRef<IKorvanMapObject> parcel = ObjectOf(kParcels, kParcelTable, "CadastralNumber", "50:01:0000001:5");
    ASSERT_TRUE(parcel);
    ASSERT_EQ(parcel->Shapes()->Count(), 2);
    EXPECT_EQ(FirstVertices(*parcel, 0), "1 1");
    EXPECT_EQ(FirstVertices(*parcel, 1), "60 60");
    EXPECT_EQ(LayerCounts()[kParcels], 1);
  }
  // While objects without geometry are ignored, no MIF/MID file is looked at.
  NewPlan();
  Plan->FFilename = (folder / "plan.xml").string();
  AddParcel("50:01:0000001:5").FEntitySpatials.Add(Contour({{1, 1}, {1, 2}, {2, 2}}).Get());
  AllKinds(true);
  Importer->ImportSettings().FIgnoreObjectsWithoutGeometry = true;
  Import(*Plan);
  TRef<IKorvanMapObject> parcel = ObjectOf(kParcels, kParcelTable, "CadastralNumber", "50:01:0000001:5");
  ASSERT_TRUE(parcel);
  ASSERT_EQ(parcel->Shapes()->Count(), 1);
  EXPECT_EQ(FirstVertices(*parcel, 0), "1 1");
  std::filesystem::remove_all(folder);
}

// A failure met inside a realty object ends the file as critical, the values' own wrapping inside the
// object's, and leaves that object as it was before the file: absent in add mode, with its stored shape and
// values in update mode; the whole object written before it in the same batch is kept. A stop met there
// ends the file once the object is whole. The next file commits its own objects.
TEST_F(PlanImportTest, AFailureOrStopInsideARealtyObjectEndsTheFileAndLeavesThatObjectAsItWas) {
  struct TCase {
    const char* Name;
    bool Stop;
    bool Update;
    std::string Message;
  };
  const std::string failure = "Критическая ошибка: Критическая ошибка: Injected failure";
  const std::string stop = "Процесс принудительно остановлен";
  const TCase cases[] = {
      {"a failing record of parameters", false, false, failure},
      {"a failing record of parameters of a stored object", false, true, failure},
      {"a stop while the parameters are written", true, false, stop},
      {"a stop while the parameters of a stored object are written", true, true, stop},
  };
  // The construction 50:01:0000001:200 at aCorner with a parameter of aValue, after a whole one (199)
  // when asked.
  const auto plan = [&](double aCorner, const char* aValue, bool aWhole) {
    NewPlan();
    if (aWhole)
      AddRealty<TConstruction>("50:01:0000001:199").FEntitySpatials.Add(Contour({{5, 5}, {5, 6}, {6, 6}}).Get());
    TConstruction& construction = AddRealty<TConstruction>("50:01:0000001:200");
    construction.FEntitySpatials.Add(Contour({{aCorner, aCorner}, {aCorner, 2}, {2, 2}}).Get());
    TRef<TKeyParameter> parameter = MakeRef<TKeyParameter>();
    parameter->FTypeCode = "05";
    parameter->FValue = aValue;
    construction.FKeyParameters.Add(parameter.Get());
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    TRef<THostSpyLog> log = MakeRef<THostSpyLog>();
    Importer.reset();
    Importer = std::make_unique<TTalmirImporter>(MakeSpyApplication(Host.App, log), Schema.Get());
    AllKinds(c.Update);
    Importer->ImportSettings().FImportCadastralBlocks = false;
    SetParcelSwitches(false, false);
    Importer->ImportSettings().FImportBounds = Importer->ImportSettings().FImportZones = false;
    if (c.Update) {
      plan(0.5, "7", false);
      Import(*Plan);
    }
    plan(1, "12", true);
    log->FailSetValue = [&](const std::string& aTable, const std::string&) {
      if (aTable != "Характеристики сооружений и незавершенных объектов") return false;
      if (c.Stop) Importer->SetTerminated(true);
      return !c.Stop;
    };
    std::string message = "<nothing raised>";
    try {
      Import(*Plan);
    } catch (const EExecutionTerminated& e) {
      message = c.Stop ? e.what() : "<a stop>";
    } catch (const std::exception& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.Message);
    log->FailSetValue = nullptr;
    EXPECT_TRUE(ObjectOf(kRealty, kRealtyTable, "CadastralNumber", "50:01:0000001:199"));
    TRef<IKorvanMapObject> cut = ObjectOf(kRealty, kRealtyTable, "CadastralNumber", "50:01:0000001:200");
    if (!c.Stop && !c.Update) {
      EXPECT_FALSE(cut);
      EXPECT_EQ(LayerCounts()[kRealty], 1);
    } else {
      ASSERT_TRUE(cut);
      const bool stored = !c.Stop;
      EXPECT_EQ(FirstVertices(*cut, 0), stored ? "0.5 0.5" : "1 1");
      TRef<IKorvanSemData> data = cut->SemData();
      ASSERT_EQ(data->RecordCount("Характеристики сооружений и незавершенных объектов"), 1);
      EXPECT_EQ(data->GetValue("Характеристики сооружений и незавершенных объектов", "Value", 0).AsDouble(),
                stored ? 7 : 12);
      EXPECT_EQ(LayerCounts()[kRealty], 2);
    }

    TRef<TKptFile> next = MakeRef<TKptFile>(kTestImportDir + "next.xml");
    next->FFileType = tmftKpt;
    next->FFileVersion = TalmirVersions::k10;
    TRef<TCadastralBlock> block = MakeRef<TCadastralBlock10>();
    block->FCadastralNumber = "50:01:0000002";
    next->FCadastralBlocks.Add(block.Get());
    Importer->ImportSettings().FImportCadastralBlocks = true;
    Importer->ImportSettings().FImportRealtyObjects = false;
    const int realty = LayerCounts()[kRealty];
    Import(*next);
    EXPECT_EQ(LayerCounts()[kRealty], realty);
    EXPECT_EQ(LayerCounts()[kBlocks], 1);
  }
}

} // namespace
