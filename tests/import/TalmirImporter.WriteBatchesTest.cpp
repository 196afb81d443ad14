// Update mode against a second import on another connection to the same file: a key looked up stays
// held until the commit that writes its object, so that two imports never leave two objects of one key;
// a file stopped halfway is imported again without duplicates; and the table keys are looked up in is
// found again in every batch.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "KindImportFixture.h"
#include "formats/documents/KPTFile.h"
#include "formats/elements/CadastralBlock.h"
#include "formats/elements/EntitySpatial.h"
#include "formats/elements/Parcel.h"
#include "formats/elements/RealtyObjectItem.h"
#include "import/TalmirImporter.MapObjects.h"
#include "tests/support/HostTestSupport.h"

namespace {

const std::string kParcels = "Земельные участки";
const std::string kParcelTable = "Данные земельного участка";

std::string ParcelNumber(int aNumber) {
  return "50:01:0000001:" + std::to_string(aNumber);
}

// A plan of one block "50:01:0000001" with parcels 1 to aCount, each a unit square.
TRef<TKptFile> Plan(int aCount) {
  TRef<TKptFile> plan = MakeRef<TKptFile>(kTestImportDir + "plan.xml");
  plan->FFileType = tmftKpt;
  plan->FFileVersion = TalmirVersions::k10;
  TRef<TCadastralBlock> block = MakeRef<TCadastralBlock10>();
  block->FCadastralNumber = "50:01:0000001";
  plan->FCadastralBlocks.Add(block.Get());
  for (int i = 1; i <= aCount; ++i) {
    TRef<TParcel> parcel = MakeRef<TKptParcel10>();
    parcel->FCadastralNumber = ParcelNumber(i);
    TRef<TEntitySpatial> contour = MakeRef<TKptEntitySpatial10>();
    TContourPart* part = contour->Add();
    for (const auto& [x, y] : {std::pair{0, 0}, {0, 1}, {1, 1}, {1, 0}})
      part->AddVertex(i + x, y, 0);
    part->SetClosed(true);
    parcel->FEntitySpatials.Add(contour.Get());
    block->FParcels.Add(parcel.Get());
  }
  return plan;
}

// Counts the steps of a run's progress: the objects the run wrote.
class TCountingActivity : public TTaskActivity {
public:
  void OperationIterate(std::string_view, int32_t aStepCount) override { Steps += aStepCount; }
  int64_t Steps = 0;
};

// The message of what aCall raises; empty when it raises nothing.
std::string FailureOf(const std::function<void()>& aCall) {
  try {
    aCall();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

class WriteBatchesTest : public KindImportFixture {
protected:
  // The fixture's importer in update mode over a spy application, whose log the test's hooks use.
  void SpiedImporter() {
    Importer.reset();
    Importer = std::make_unique<TTalmirImporter>(MakeSpyApplication(Host.App, Log), Schema.Get());
    AllKinds(true);
  }

  // The parcels of the store: objects of the layer, and the keys among them.
  std::pair<int, int> ParcelsAndKeys() {
    const std::string table = Table(*Layer(kParcels), kParcelTable)->DbTableName();
    return {LayerCounts()[kParcels],
            std::stoi(Query("SELECT COUNT(DISTINCT \"CadastralNumber\") FROM \"" + table + "\""))};
  }

  TRef<THostSpyLog> Log = MakeRef<THostSpyLog>();
};

// A second connection to the test's file with an importer of its own in update mode, in a run context of
// its own.
struct TOtherImport {
  TRef<THostDb> Db;
  TRef<TRunContext> Context = MakeRef<TRunContext>();
  std::unique_ptr<TTalmirImporter> Importer;

  TOtherImport(const std::string& aFileName, const TTestHost& aHost, TTableStructure* aSchema)
      : Db(THostDb::Open(aFileName)) {
    Importer = std::make_unique<TTalmirImporter>(MakeRef<THostApplication>(Db, aHost.ProjectId), aSchema,
                                                 Context.Get());
    TImportSettings& s = Importer->ImportSettings();
    s.FImportCadastralBlocks = s.FImportParсels = s.FUpdateExistsObjects = true;
    MapGuid = IDManager(*Context).ToGlobalId(aHost.MapId);
  }
  // Imports the file; the failure's message, empty when there was none.
  std::string Import(TTalmirFile& aFile) {
    try {
      Importer->Clear();
      Importer->ImportFile(aFile, MapGuid);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  std::string MapGuid;
};

// The second import comes while the first writes its batch of parcels: it waits for the lock until the
// first has committed, then finds the first's objects and rewrites them.
TEST_F(WriteBatchesTest, ASecondImportWaitsForTheBatchAndFindsWhatItWrote) {
  TRef<TKptFile> first = Plan(3), second = Plan(3);
  TOtherImport other(FileName(), Host, Schema.Get());
  std::mutex lock;
  std::condition_variable changed;
  bool waiting = false, done = false, go = false;
  std::string failure;
  SetLockWait(*other.Db, [&](int) {
    std::unique_lock<std::mutex> guard(lock);
    waiting = true;
    changed.notify_all();
    changed.wait(guard, [&] { return go; });
    return true;
  });
  std::thread thread;
  Log->FailSetValue = [&](const std::string& aTable, const std::string&) {
    if (aTable != kParcelTable || thread.joinable()) return false;
    thread = std::thread([&] {
      const std::string message = other.Import(*second);
      std::lock_guard<std::mutex> guard(lock);
      failure = message;
      done = true;
      changed.notify_all();
    });
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return waiting || done; });
    return false;
  };
  SpiedImporter();
  Import(*first);
  {
    std::lock_guard<std::mutex> guard(lock);
    go = true;
  }
  changed.notify_all();
  ASSERT_TRUE(thread.joinable());
  thread.join();
  EXPECT_TRUE(waiting) << "the second import did not wait for the first one's batch";
  EXPECT_EQ(failure, "");
  EXPECT_EQ(ParcelsAndKeys(), std::make_pair(3, 3));
  EXPECT_EQ(LayerCounts()["Кадастровые кварталы"], 1);
}

// The second import comes while the first writes its batch of parcels and may not wait: its file ends
// with the host's reason before it writes anything, and the first import's objects stand alone.
TEST_F(WriteBatchesTest, ASecondImportThatMayNotWaitWritesNothing) {
  TRef<TKptFile> first = Plan(3), second = Plan(3);
  TOtherImport other(FileName(), Host, Schema.Get());
  SetLockWait(*other.Db, [](int) { return false; });
  const auto stored = [&] { return other.Db->Sql().QueryInt64("SELECT COUNT(*) FROM korvan_objects", -1); };
  std::string failure = "<not run>";
  int64_t before = -1, after = -1;
  Log->FailSetValue = [&](const std::string& aTable, const std::string&) {
    if (aTable != kParcelTable || before >= 0) return false;
    before = stored();
    failure = other.Import(*second);
    after = stored();
    return false;
  };
  SpiedImporter();
  Import(*first);
  EXPECT_NE(failure.find("Критическая ошибка: База данных недоступна для записи: "), std::string::npos)
      << failure;
  EXPECT_NE(failure.find("база данных занята другой программой (database is locked"), std::string::npos) << failure;
  EXPECT_EQ(after, before);
  EXPECT_EQ(ParcelsAndKeys(), std::make_pair(3, 3));

  // Once the first has ended, the second finds everything it wrote.
  EXPECT_EQ(other.Import(*second), "");
  EXPECT_EQ(ParcelsAndKeys(), std::make_pair(3, 3));
}

// A run stopped in its second batch of parcels keeps every parcel it wrote before the stop and lets the
// lock go at once; imported again in update mode, the file finds those objects and adds the rest, each key
// once.
TEST_F(WriteBatchesTest, AFileStoppedHalfwayIsImportedAgainWithEveryKeyOnce) {
  TRef<TKptFile> plan = Plan(600);
  int parcels = 0;
  Log->FailSetValue = [&](const std::string& aTable, const std::string& aField) {
    if (aTable == kParcelTable && aField == "CadastralNumber" && ++parcels == 551)
      Importer->SetTerminated(true);
    return false;
  };
  SpiedImporter();
  EXPECT_THROW(Import(*plan), EExecutionTerminated);
  EXPECT_EQ(ParcelsAndKeys(), std::make_pair(551, 551));
  TRef<THostDb> other = THostDb::Open(FileName());
  SetLockWait(*other, [](int) { return false; });
  EXPECT_NO_THROW(other->WritePreference(1, 0, "probe", "written"));

  Log->FailSetValue = nullptr;
  NewImporter(true);
  AllKinds(true);
  Import(*plan);
  EXPECT_EQ(ParcelsAndKeys(), std::make_pair(600, 600));
  EXPECT_EQ(LayerCounts()["Кадастровые кварталы"], 1);
}

// A file that fails in its second batch of realty objects (the record of a construction's parameters
// refused) keeps what it wrote whole: the first batch, committed before, and the objects before the one the
// failure cut short, committed after it; that one is left as it was (absent). The run counts every object
// kept.
TEST_F(WriteBatchesTest, AFileThatFailsCountsTheObjectsTheCommitAfterItsFailureKept) {
  TRef<TKptFile> plan = Plan(0);
  TCadastralBlock& block = *plan->FCadastralBlocks.Items(0);
  for (int i = 1; i <= 600; ++i) {
    TRef<TConstruction> construction = MakeRef<TConstruction>();
    construction->FCadastralNumber = "50:01:0000001:" + std::to_string(1000 + i);
    TRef<TEntitySpatial> contour = MakeRef<TKptEntitySpatial10>();
    contour->Add()->AddVertex(i, 0, 0);
    construction->FEntitySpatials.Add(contour.Get());
    TRef<TKeyParameter> parameter = MakeRef<TKeyParameter>();
    parameter->FTypeCode = "05";
    parameter->FValue = "12";
    construction->FKeyParameters.Add(parameter.Get());
    block.FRealtyObjects.Add(construction.Get());
  }
  int parameters = 0;
  Log->FailSetValue = [&](const std::string& aTable, const std::string& aField) {
    return aTable == "Характеристики сооружений и незавершенных объектов" && aField == "Parameter" &&
           ++parameters == 551;
  };
  TRef<TCountingActivity> activity = MakeRef<TCountingActivity>();
  TRef<TRunContext> context = MakeRef<TRunContext>(activity.Get());
  Importer.reset();
  Importer = std::make_unique<TTalmirImporter>(MakeSpyApplication(Host.App, Log), Schema.Get(), context.Get());
  AllKinds(true);
  EXPECT_EQ(FailureOf([&] { Import(*plan); }), "Критическая ошибка: Критическая ошибка: Injected failure");
  EXPECT_EQ(LayerCounts()["Здания, сооружения, незавершенные объекты"], 550);
  EXPECT_TRUE(ObjectsOf("Здания, сооружения, незавершенные объекты", "Данные зданий и сооружений", "CadastralNumber",
                        "50:01:0000001:1551")
                  .empty());
  EXPECT_EQ(activity->Steps, ObjectCount()); // the block and 550 realty objects
}

// A commit that fails (a parcel of the second batch takes an id the store already holds) ends the file
// with the store's reason, however far the import has gone since: the batch committed before it (parcels
// 0 to 500) stays, nothing after it is kept, and the write lock is let go.
TEST_F(WriteBatchesTest, AFailedCommitEndsTheFileWithWhatCameBeforeIt) {
  TRef<TKptFile> plan = Plan(1200);
  // Each parcel takes two ids: one of the two about the 700th parcel's is an object's.
  const THostKey taken = Db->KeyOfIdText(Db->NewId()) + 1400;
  for (THostKey key : {taken, taken + 1})
    Db->Sql().Exec("INSERT INTO korvan_objects (id, layer_id) VALUES (" + std::to_string(key) + ", 0)");
  NewImporter(false);
  AllKinds(false);
  const std::string failure = FailureOf([&] { Import(*plan); });
  EXPECT_EQ(failure, "Критическая ошибка: Ошибка базы данных: правило таблицы не допускает это значение (UNIQUE "
                     "constraint failed: korvan_objects.id; файл \"" + FileName() + "\")");
  EXPECT_EQ(LayerCounts()[kParcels], 501);
  TRef<THostDb> other = THostDb::Open(FileName());
  SetLockWait(*other, [](int) { return false; });
  EXPECT_NO_THROW(other->WritePreference(1, 0, "probe", "written"));

  // The importer goes on with the next file.
  EXPECT_EQ(FailureOf([&] { Import(*plan); }), "");
  EXPECT_EQ(LayerCounts()[kParcels], 1701);
}

// The host writes a commit while the import maps the next batch and hands that batch's commit on: the
// import waits only for the commits before the one being written. (The plan goes into a map of its own,
// where no key is looked up in the store.)
TEST_F(WriteBatchesTest, TheImportHandsOnACommitWhileTheOneBeforeIsWritten) {
  TRef<TKptFile> plan = Plan(1600);
  int parcels = 0;
  std::unique_ptr<THeldStoreStep> held;
  bool waited = false;
  Log->FailSetValue = [&](const std::string& aTable, const std::string& aField) {
    if (aTable != kParcelTable || aField != "CadastralNumber") return false;
    ++parcels;
    // The store's thread is held after the first batch's commit, until the second batch's is handed on.
    if (parcels == 510) held = std::make_unique<THeldStoreStep>(*Db);
    if (parcels == 1002) {
      waited = held->Ended();
      held->Release();
    }
    return false;
  };
  SpiedImporter();
  EXPECT_EQ(FailureOf([&] { Importer->ImportFile(*plan, std::string(kNewMapForEachFile)); }), "");
  EXPECT_FALSE(waited) << "the second batch's commit waited for the first";
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_objects"), "1601"); // the block and its parcels
}

// The same while the next batch's commit is handed on before the failure is known (update mode into a map
// of the file's own, where no key is looked up in the store): that commit is left out too.
TEST_F(WriteBatchesTest, AFailedCommitEndsTheFileWithWhatCameBeforeItThoughTheNextWasHandedOn) {
  TRef<TKptFile> plan = Plan(2100);
  const THostKey taken = Db->KeyOfIdText(Db->NewId()) + 1400;
  for (THostKey key : {taken, taken + 1})
    Db->Sql().Exec("INSERT INTO korvan_objects (id, layer_id) VALUES (" + std::to_string(key) + ", 0)");
  int parcels = 0;
  Log->FailSetValue = [&](const std::string& aTable, const std::string& aField) {
    if (aTable == kParcelTable && aField == "CadastralNumber") ++parcels;
    return false;
  };
  SpiedImporter();
  const std::string failure =
      FailureOf([&] { Importer->ImportFile(*plan, std::string(kNewMapForEachFile)); });
  EXPECT_EQ(failure, "Критическая ошибка: Ошибка базы данных: правило таблицы не допускает это значение (UNIQUE "
                     "constraint failed: korvan_objects.id; файл \"" + FileName() + "\")");
  EXPECT_GT(parcels, 1501) << "the failure was known before the third batch's commit was handed on";
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_objects WHERE layer_id <> 0"), "502"); // the block, parcels 0 to 500
  TRef<THostDb> other = THostDb::Open(FileName());
  SetLockWait(*other, [](int) { return false; });
  EXPECT_NO_THROW(other->WritePreference(1, 0, "probe", "written"));
}

// The table keys are looked up in is found again in every batch: one added after a batch serves the next
// batch, and one whose description was deleted serves no more.
TEST_F(WriteBatchesTest, TheKeyTableIsFoundAgainInEveryBatch) {
  TRef<IKorvanLayer> layer = FindOrCreateLayer(*Importer, *Map(), kLayerZones);
  NewImporter(true);
  PrepareObject(*layer, kTableZones, "6", "AccountNumber");
  Importer->CommitChanges();

  TTalmirImporter structure(Host.App, Schema.Get());
  EnsureZonesTable(structure, *layer);
  std::vector<std::string> ids;
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  for (const char* key : {"7", "8"}) {
    TRef<IKorvanMapObject> object = objects->AddObject(layer->Id());
    object->SemData()->SetValue(std::string(kTableZones), "AccountNumber", TVariant(key), 0);
    ids.push_back(object->Id());
  }
  objects->Commit();
  EXPECT_EQ(PrepareObject(*layer, kTableZones, "7", "AccountNumber")->Id(), ids[0]);
  Importer->CommitChanges();

  Table(*layer, std::string(kTableZones))->Delete();
  EXPECT_NE(PrepareObject(*layer, kTableZones, "8", "AccountNumber")->Id(), ids[1]);
  Importer->CommitChanges();
}

} // namespace
