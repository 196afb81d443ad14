/*
 * Exercises the Talmir importer against a test host database: which per-kind import a file's kind
 * reaches, which map receives a file's objects, batched commits with collection renewal, stop
 * requests, message pumping, log lines, imported bounds and per-run id spaces. TRecordingImporter
 * replaces every per-kind import with a recorder that can also write objects through the
 * importer's own batch, commit and stop-check path. TPumpHook installs a message pump hook and a
 * fake clock for one test and clears both when it goes out of scope. The locale test saves the
 * environment variables it changes and puts them back at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "ImportHostFixture.h"
#include "Libraries/QelLib/foundation/MessagePumpThrottle.h"
#include "Libraries/QelLib/foundation/RunContexts.h"
#include "Libraries/QelLib/foundation/TaskExecutions.h"
#include "formats/documents/EKptFile.h"
#include "formats/evbase/EVBaseFile.h"
#include "formats/documents/KPTFile.h"
#include "formats/documents/KpzuFile.h"
#include "formats/documents/KvzuFile.h"
#include "formats/documents/ListForRatingFile.h"
#include "formats/documents/SchemaParcelsFile.h"
#include "formats/elements/Parcel.h"
#include "import/IdManagers.h"
#include "import/TParvekSettings.h"
#include "import/TalmirImporter.h"
#include "tests/QelLib/foundation/PumpSpy.h"

using namespace EVBaseFile;

namespace {

// Header data whose XML load does nothing, so a file can carry a header without any parsing.
class TTestInfoData : public TTalmirFileInfoData {
public:
  void LoadFromXml(TXMLSeqParser&) override {}
};

// The document class T and the kind aType are set independently, so a file can claim a kind its
// class does not match. With a header, the fields are the ones the new-map naming test expects as
// "50:01:0000001 (№77 от 2020-01-02)".
template <class T = TTalmirFile> TRef<TTalmirFile> MakeFile(TTalmirFileType aType, bool aWithHeader = false) {
  TRef<TTalmirFile> file = MakeRef<T>("/data/file.xml");
  file->FFileType = aType;
  if (aWithHeader) {
    TRef<TTestInfoData> info = MakeRef<TTestInfoData>();
    info->FCadastralNumber = "50:01:0000001";
    info->FCertificationDocNumber = "77";
    info->FCertificationDocDate = "2020-01-02";
    file->FInfoData = info;
  }
  return file;
}

// Records which kind import the dispatch reached; with a batch size it walks that many objects, each a
// new object of the map's first layer, the way every kind import commits.
class TRecordingImporter : public TTalmirImporter {
public:
  using TTalmirImporter::TTalmirImporter;

  // Routine names in the order the dispatch reached them; tests clear it before each file.
  std::vector<std::string> FCalls;
  // Layer that receives the objects Record writes.
  std::string FLayerId;
  // Number of objects Record writes per file; zero writes none and skips the final commit.
  int32_t FObjects = 0;

protected:
  // After each object it calls CommitBatch with the object's index and then the stop check, so a
  // stop can land between objects. For 501 objects, only index 500 commits a batch and the final
  // CommitChanges commits the rest. With two collections per commit, that is the 4 commits the spy
  // counts.
  void Record(const char* aName) {
    FCalls.push_back(aName);
    for (int32_t i = 0; i < FObjects; ++i) {
      KorvanMapObjects().AddObject(FLayerId);
      CommitBatch(i);
      CheckStopped();
    }
    if (FObjects > 0) CommitChanges();
  }
  // None of the overrides reads the document; each only records its routine's name.
  void ImportKptFile(TKptFile&, IKorvanVectorMap&) override { Record("Kpt"); }
  void ImportEKptFile(TEKptFile&, IKorvanVectorMap&) override { Record("EKpt"); }
  void ImportKvzuFile(TKvzuFile&, IKorvanVectorMap&) override { Record("Kvzu"); }
  void ImportKpzuFile(TKpzuFile&, IKorvanVectorMap&) override { Record("Kpzu"); }
  void ImportSchemaParcelsFile(TSchemaParcelsFile&, IKorvanVectorMap&) override { Record("SchemaParcels"); }
  void ImportAboutPropertyLandFile(TExtractAboutPropertyLandFile&, IKorvanVectorMap&) override {
    Record("AboutPropertyLand");
  }
  void ImportAboutPropertyBuildFile(TExtractAboutPropertyBuildFile&, IKorvanVectorMap&) override {
    Record("AboutPropertyBuild");
  }
  void ImportAboutPropertyConstructionFile(TExtractAboutPropertyConstructionFile&, IKorvanVectorMap&) override {
    Record("AboutPropertyConstruction");
  }
  void ImportBaseParamsLandFile(TExtractBaseParamsLandFile&, IKorvanVectorMap&) override {
    Record("BaseParamsLand");
  }
  void ImportBaseParamsBuildFile(TExtractBaseParamsBuildFile&, IKorvanVectorMap&) override {
    Record("BaseParamsBuild");
  }
  void ImportBaseParamsConstructionFile(TExtractBaseParamsConstructionFile&, IKorvanVectorMap&) override {
    Record("BaseParamsConstruction");
  }
  void ImportListForRatingFile(TListForRatingFile&, IKorvanVectorMap&) override { Record("ListForRating"); }
};

// Message pump hook installed for one test, with a clock that reads a second later each time, so that
// every stop check finds its interval passed and pumps.
class TPumpHook {
public:
  // The clock lambda captures this, so it advances this object's FNowMs. It returns a fraction of
  // a day, and each read adds 1000 ms, so any throttle interval has passed at every check.
  explicit TPumpHook(std::function<void()> aHook) {
    SetMessagePumpHook(std::move(aHook));
    SetTimeOfDayClock([this] { return (FNowMs += 1000) / 86400000.0; });
  }
  // Clears the hook and the clock so that later tests run with the defaults.
  ~TPumpHook() {
    SetMessagePumpHook(nullptr);
    SetTimeOfDayClock(nullptr);
  }

private:
  // Start value in milliseconds since midnight.
  double FNowMs = 36000000; // 10:00
};

// Only exceptions derived from std::exception are turned into their message; any other exception
// propagates to the test.
std::string MessageOf(const std::function<void()>& anAction) {
  try {
    anAction();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<nothing raised>";
}

class TalmirImporterTest : public ImportHostFixture {
protected:
  // Maps of the fixture database's first area, in creation order; index 0 is the fixture's own
  // map.
  TRef<IKorvanMaps> Maps() { return Db->Areas()->Item(0)->Maps(); }
  // Maps listed in the active project, which is separate from the database's map list.
  TRef<IKorvanMapList> ProjectMaps() { return Host.App->ActiveProjectView()->Project()->MapList(); }
  std::vector<std::string> MapNames() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < Maps()->Count(); ++i) names.push_back(Maps()->Item(i)->Name());
    return names;
  }
};

// Kinds without a routine (none, unknown, Kp, Kvoks) must reach no import. Every file targets the
// fixture's existing map, so the map count must stay at one.
TEST_F(TalmirImporterTest, DispatchReachesTheImportOfEachKind) {
  struct TCase {
    TRef<TTalmirFile> File;
    const char* Routine;
  };
  const TCase cases[] = {
      {MakeFile<TKptFile>(tmftKpt), "Kpt"},
      {MakeFile<TEKptFile>(tmftEKpt), "EKpt"},
      {MakeFile<TKvzuFile>(tmftKvzu), "Kvzu"},
      {MakeFile<TKpzuFile>(tmftKpzu), "Kpzu"},
      {MakeFile<TSchemaParcelsFile>(tmftSchemaParcels), "SchemaParcels"},
      {MakeFile<TExtractAboutPropertyLandFile>(tmftEvonzu), "AboutPropertyLand"},
      {MakeFile<TExtractAboutPropertyBuildFile>(tmftEvonz), "AboutPropertyBuild"},
      {MakeFile<TExtractAboutPropertyConstructionFile>(tmftEvons), "AboutPropertyConstruction"},
      {MakeFile<TExtractBaseParamsLandFile>(tmftEvohzu), "BaseParamsLand"},
      {MakeFile<TExtractBaseParamsBuildFile>(tmftEvohz), "BaseParamsBuild"},
      {MakeFile<TExtractBaseParamsConstructionFile>(tmftEvohs), "BaseParamsConstruction"},
      {MakeFile<TListForRatingFile>(tmftLfr), "ListForRating"},
      {MakeFile(tmftNone), nullptr},
      {MakeFile(tmftUnknown), nullptr},
      {MakeFile(tmftKp), nullptr},
      {MakeFile(tmftKvoks), nullptr},
  };
  TRecordingImporter importer(Host.App, nullptr);
  const std::string mapGuid = IDManager().ToGlobalId(Host.MapId);
  for (const TCase& c : cases) {
    // Names the kind in any failure message from this iteration.
    SCOPED_TRACE(FileTypeCaption(c.File->FFileType));
    importer.FCalls.clear();
    importer.ImportFile(*c.File, mapGuid);
    EXPECT_EQ(importer.FCalls, c.Routine ? std::vector<std::string>{c.Routine} : std::vector<std::string>{});
  }
  EXPECT_EQ(Maps()->Count(), 1);
}

// Every (kind, version) row, and a version without a row of its own, reaches the routine its id names
// with a document of the row's class.
TEST_F(TalmirImporterTest, EveryRowOfTheKindsTableReachesTheRoutineItNames) {
  // Maps each routine id to the name its override records; tirNone maps to null, meaning that no
  // routine is called.
  const std::map<int, const char*> routines = {
      {tirNone, nullptr},
      {tirKpt, "Kpt"},
      {tirEKpt, "EKpt"},
      {tirKvzu, "Kvzu"},
      {tirKpzu, "Kpzu"},
      {tirSchemaParcels, "SchemaParcels"},
      {tirAboutPropertyLand, "AboutPropertyLand"},
      {tirAboutPropertyBuild, "AboutPropertyBuild"},
      {tirAboutPropertyConstruction, "AboutPropertyConstruction"},
      {tirBaseParamsLand, "BaseParamsLand"},
      {tirBaseParamsBuild, "BaseParamsBuild"},
      {tirBaseParamsConstruction, "BaseParamsConstruction"},
      {tirListForRating, "ListForRating"},
  };
  // Holds only while routine ids run contiguously from zero, so that every id has exactly one
  // entry here.
  ASSERT_EQ(routines.size(), size_t(tirListForRating) + 1);
  TRecordingImporter importer(Host.App, nullptr);
  const std::string mapGuid = IDManager().ToGlobalId(Host.MapId);
  std::set<int> reached;
  for (const TTalmirFileKind& row : TalmirFileKinds()) {
    // A row without a version gets "99", a version with no row of its own, which must fall back to
    // this row's routine.
    const std::string version = row.FVersion ? row.FVersion : "99";
    SCOPED_TRACE(FileTypeCaption(row.FKind) + " " + version);
    // Builds the document through the row's own factory, so the class always matches the row.
    TRef<TTalmirFile> file = row.FCreateDocument("/data/file.xml");
    file->FFileType = row.FKind;
    file->FFileVersion = version;
    importer.FCalls.clear();
    importer.ImportFile(*file, mapGuid);
    // at() throws if a row names an id missing from the map, and that fails the test.
    const char* routine = routines.at(row.FImportRoutine);
    EXPECT_EQ(importer.FCalls, routine ? std::vector<std::string>{routine} : std::vector<std::string>{});
    reached.insert(row.FImportRoutine);
  }
  // Every routine id, tirNone included, must be named by at least one row.
  EXPECT_EQ(reached.size(), routines.size());
}

TEST_F(TalmirImporterTest, AFileOfAnotherDocumentClassThanItsKindRaises) {
  TTalmirImporter importer(Host.App, nullptr);
  const std::string mapGuid = IDManager().ToGlobalId(Host.MapId);
  // A Kvzu document tagged as Kpt must raise EInvalidCast rather than being imported as the wrong
  // class.
  TRef<TTalmirFile> wrongClass = MakeFile<TKvzuFile>(tmftKpt);
  EXPECT_THROW(importer.ImportFile(*wrongClass, mapGuid), EInvalidCast);
}

// Each file gets its own map, even for kinds with no routine. A map is named from the header as
// "number (№doc от date)", or "Формат не поддерживается" when there is no header.
TEST_F(TalmirImporterTest, NewMapPerFileIsNamedAfterTheHeaderAndListedInTheProject) {
  struct TCase {
    TTalmirFileType Type;
    bool WithHeader;
    const char* MapName;
  };
  const TCase cases[] = {
      {tmftKvoks, true, "50:01:0000001 (№77 от 2020-01-02)"},
      {tmftUnknown, false, "Формат не поддерживается"},
      {tmftNone, true, "50:01:0000001 (№77 от 2020-01-02)"},
  };
  TTalmirImporter importer(Host.App, nullptr);
  // Starts with the fixture's existing map, which keeps index 0.
  std::vector<std::string> expected = {"Карта"};
  for (const TCase& c : cases) {
    TRef<TTalmirFile> file = MakeFile(c.Type, c.WithHeader);
    importer.ImportFile(*file, std::string(kNewMapForEachFile));
    expected.push_back(c.MapName);
  }
  EXPECT_EQ(MapNames(), expected);
  // The three new maps join the fixture's one in the project; the fourth project entry is the last
  // map created.
  ASSERT_EQ(ProjectMaps()->Count(), 4);
  EXPECT_EQ(ProjectMaps()->Item(3), Maps()->Item(3)->Id());
  // The importer does not keep a per-file map after the file is done.
  EXPECT_FALSE(importer.KorvanMap());
  EXPECT_TRUE(importer.Errors().empty());
}

// Each importer makes its shared map on its first file and reuses it on the second. The first
// run's map sits at index 1 and the second run's at index 2, so three maps exist in all.
TEST_F(TalmirImporterTest, SharedNewMapIsMadeOncePerImporter) {
  for (int run = 0; run < 2; ++run) {
    TRecordingImporter importer(Host.App, nullptr);
    importer.ImportSettings().FNewMapName = "Новая карта";
    for (int file = 0; file < 2; ++file) {
      TRef<TTalmirFile> kpt = MakeFile<TKptFile>(tmftKpt, true);
      importer.ImportFile(*kpt, std::string(kNewMapForAllFiles));
      ASSERT_TRUE(importer.KorvanMap());
      EXPECT_EQ(importer.KorvanMap()->Id(), Maps()->Item(1 + run)->Id());
    }
    EXPECT_EQ(importer.FCalls.size(), 2u);
  }
  EXPECT_EQ(MapNames(), (std::vector<std::string>{"Карта", "Новая карта", "Новая карта"}));
  EXPECT_EQ(ProjectMaps()->Count(), 3);
}

// A global id of the existing vector map adds no map.
TEST_F(TalmirImporterTest, ExistingMapByGlobalIdAndItsFailures) {
  TTalmirImporter importer(Host.App, nullptr);
  TRef<TTalmirFile> file = MakeFile(tmftKvoks, true);
  importer.ImportFile(*file, IDManager().ToGlobalId(Host.MapId));
  EXPECT_EQ(Maps()->Count(), 1);

  TRef<IKorvanMap> raster = Db->Areas()->Item(0)->Maps()->AddRaster();
  raster->SetName("Растр");
  raster->Save();
  // A raster map cannot serve as the vector map the import needs, so EIntfCastError is raised.
  EXPECT_THROW(importer.ImportFile(*file, IDManager().ToGlobalId(raster->Id())), EIntfCastError);
  // Keeps the 38-character prefix naming the database's id space and replaces the rest with an id
  // the database does not have.
  const std::string unknown = IDManager().ToGlobalId(Host.MapId).substr(0, 38) + "999999";
  EXPECT_THROW(importer.ImportFile(*file, unknown), EKorvanHostError);
  // A string that is not a global id at all raises an Exception.
  EXPECT_THROW(importer.ImportFile(*file, "not an id"), Exception);
}

// The cases show a batch commit at each positive index divisible by 500 (500, 1000, …), and a
// collection renewal at each positive index divisible by 5000. Index 0 commits nothing: 10000
// gives 20 commits and 2 renewals.
TEST_F(TalmirImporterTest, CommitsEveryFiveHundredAndRenewsCollectionsEveryFiveThousand) {
  struct TCase {
    int32_t LastIndex;
    int Commits;
    int Flushes;
  };
  const TCase cases[] = {{0, 0, 0}, {499, 0, 0}, {500, 1, 0}, {999, 1, 0}, {1000, 2, 0},
                         {5000, 10, 1}, {10000, 20, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.LastIndex);
    TRef<THostSpyLog> log = MakeRef<THostSpyLog>();
    int pumps = 0;
    TPumpHook hook([&] { ++pumps; });
    TTalmirImporter importer(MakeSpyApplication(Host.App, log), nullptr);
    // The constructor takes two collections, one for added objects and one for deletions.
    EXPECT_EQ(log->CollectionsTaken, 2);
    for (int32_t i = 0; i <= c.LastIndex; ++i) importer.CommitBatch(i);
    // Each batch commit commits both collections, so the spy sees two commits per batch.
    EXPECT_EQ(log->Commits, 2 * c.Commits);
    // One pump per batch commit, because TPumpHook's clock makes every throttle check pass.
    EXPECT_EQ(pumps, c.Commits);
    EXPECT_EQ(log->Flushes, c.Flushes);
    // Each renewal takes both collections afresh.
    EXPECT_EQ(log->CollectionsTaken, 2 + 2 * c.Flushes);
  }
}

TEST_F(TalmirImporterTest, BatchedObjectsOfAKindImportAreAllStored) {
  TRef<THostSpyLog> log = MakeRef<THostSpyLog>();
  TRecordingImporter importer(MakeSpyApplication(Host.App, log), nullptr);
  importer.FLayerId = AddLayer("Участки")->Id();
  importer.FObjects = 501;
  TRef<TTalmirFile> kpt = MakeFile<TKptFile>(tmftKpt);
  importer.ImportFile(*kpt, IDManager().ToGlobalId(Host.MapId));
  // A commit at index 500 plus the final CommitChanges, with two collections each, gives 4.
  EXPECT_EQ(log->Commits, 4);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_objects"), "501");
}

// Failing commit 1 is the delete collection's commit, so the stored object survives. Failing
// commit 2 comes after the delete was committed, so the stored object is gone. The added object is
// lost in either case.
TEST_F(TalmirImporterTest, FailedCommitIsCriticalRenewsCollectionsAndKeepsTheDeleteFirstOrder) {
  // Pending: the delete of a stored object and the add of a new one; the delete collection commits first.
  struct TCase {
    int FailingCommit;
    bool StoredStays;
  };
  for (const TCase c : {TCase{1, true}, TCase{2, false}}) {
    SCOPED_TRACE(c.FailingCommit);
    TRef<THostSpyLog> log = MakeRef<THostSpyLog>();
    TRecordingImporter importer(MakeSpyApplication(Host.App, log), nullptr);
    const std::string layerId = AddLayer("Слой " + std::to_string(c.FailingCommit))->Id();
    // Stores one object first so that there is something to delete.
    const std::string stored = importer.KorvanMapObjects().AddObject(layerId)->Id();
    importer.CommitChanges();
    // Commit numbers are counted from here, so failing commit 1 or 2 is the first or second commit
    // of the pending changes.
    const int before = log->Commits;

    importer.KorvanMapObjectsForDelete().DeleteObject(stored);
    const std::string added = importer.KorvanMapObjects().AddObject(layerId)->Id();
    log->FailCommit = [&](int aCommit) { return aCommit == before + c.FailingCommit; };
    // The failure is re-raised with the critical prefix in front of its own message.
    EXPECT_EQ(MessageOf([&] { importer.CommitChanges(); }), "Критическая ошибка: Injected failure");
    // Two collections were taken at construction and two more after the failure.
    EXPECT_EQ(log->CollectionsTaken, 4);
    EXPECT_EQ(importer.KorvanMapObjects().ObjectExists(stored), c.StoredStays);
    EXPECT_FALSE(importer.KorvanMapObjects().ObjectExists(added));

    // The next file works on the fresh collections.
    log->FailCommit = nullptr;
    // One object through the full import path must land, which shows the renewed collections work.
    importer.FLayerId = layerId;
    importer.FObjects = 1;
    const int stored_before = std::stoi(Query("SELECT COUNT(*) FROM korvan_objects"));
    TRef<TTalmirFile> kpt = MakeFile<TKptFile>(tmftKpt);
    importer.ImportFile(*kpt, IDManager().ToGlobalId(Host.MapId));
    EXPECT_EQ(std::stoi(Query("SELECT COUNT(*) FROM korvan_objects")), stored_before + 1);
  }
}

// Record's stop checks pump once each. The hook stops the run at the second pump, which follows
// the second object's batch call. Neither batch index reaches 500, yet both objects end up stored.
TEST_F(TalmirImporterTest, StopRequestEndsTheFileOnce) {
  TRecordingImporter importer(Host.App, nullptr);
  importer.FLayerId = AddLayer("Слой")->Id();
  importer.FObjects = 3;
  int pumps = 0;
  TPumpHook hook([&] {
    if (++pumps == 2) importer.SetTerminated(true);
  });
  TRef<TTalmirFile> kpt = MakeFile<TKptFile>(tmftKpt);
  EXPECT_EQ(MessageOf([&] { importer.ImportFile(*kpt, IDManager().ToGlobalId(Host.MapId)); }),
            "Процесс принудительно остановлен");
  // Ends at the second pump, so the third object is never written.
  EXPECT_EQ(pumps, 2);
  // Raising the stop takes it back, so the importer is usable again.
  EXPECT_FALSE(importer.Terminated());
  // The two objects the stopped file wrote stay.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_objects"), "2");
  // Must not raise, because the stop was taken back.
  importer.CheckStopped();
  // The stop ends the run, not only the file: it is the run's termination, also when a commit meets it.
  importer.SetTerminated(true);
  // The raised type is EExecutionTerminated, so the stop reads as the run's termination.
  EXPECT_THROW(importer.CheckStopped(), EExecutionTerminated);

  // A stop met by the check after a commit is reported as critical; the commit itself is done.
  importer.KorvanMapObjects().AddObject(importer.FLayerId);
  importer.SetTerminated(true);
  // The stop found after a commit is wrapped as critical, and the object is still stored, giving
  // 3.
  EXPECT_EQ(MessageOf([&] { importer.CommitChanges(); }), "Критическая ошибка: Процесс принудительно остановлен");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_objects"), "3");
  importer.SetTerminated(true);
  // With nothing pending, a stop still raises EExecutionTerminated from CommitChanges.
  EXPECT_THROW(importer.CommitChanges(), EExecutionTerminated);
}

// Each error and warning line is a timestamp, a tab, a prefix and the text. The regex accepts any
// non-digit separators because they follow the locale. Objects without geometry keep duplicates.
TEST_F(TalmirImporterTest, LogLinesAndClear) {
  TTalmirImporter importer(Host.App, nullptr);
  importer.AddError("нет геометрии");
  importer.AddWarning("пустое значение");
  importer.AddObjectWithoutGeometry("50:01:1");
  importer.AddObjectWithoutGeometry("50:01:1");
  ASSERT_EQ(importer.Errors().size(), 1u);
  ASSERT_EQ(importer.Warnings().size(), 1u);
  const std::pair<std::string, std::string> lines[] = {{importer.Errors()[0], "Ошибка: нет геометрии"},
                                                       {importer.Warnings()[0], "Предупреждение: пустое значение"}};
  for (const auto& [line, text] : lines)
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{2}\D\d{2}\D\d{4} \d{2}\D\d{2}\D\d{2}\t)" + text))) << line;
  EXPECT_EQ(importer.ObjectsWithoutGeometry(), (std::vector<std::string>{"50:01:1", "50:01:1"}));

  // Clear empties all three lists but leaves the stop request set.
  importer.SetTerminated(true);
  importer.Clear();
  EXPECT_TRUE(importer.Errors().empty());
  EXPECT_TRUE(importer.Warnings().empty());
  EXPECT_TRUE(importer.ObjectsWithoutGeometry().empty());
  EXPECT_TRUE(importer.Terminated());
}

// The stamp of the importer's lines takes the date and time separators of the user's locale, named as
// the wizard's lines take it.
TEST(ImportLogTimeStamp, FollowsTheSeparatorsOfTheUsersLocale) {
  // Each case unsets all three variables and sets one, so only that variable decides the stamp's
  // separators. The C locale gives slashes and colons.
  struct TCase {
    const char* Variable;
    const char* Locale;
    const char* Stamp;
  };
  const TCase cases[] = {
      {"LC_ALL", "ru_RU.UTF-8", R"(\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}:\d{2})"},
      {"LC_TIME", "fi_FI.UTF-8", R"(\d{2}\.\d{2}\.\d{4} \d{2}\.\d{2}\.\d{2})"},
      {"LANG", "en_GB.UTF-8", R"(\d{2}/\d{2}/\d{4} \d{2}:\d{2}:\d{2})"},
      {"LC_ALL", "C", R"(\d{2}/\d{2}/\d{4} \d{2}:\d{2}:\d{2})"},
  };
  const char* variables[] = {"LC_ALL", "LC_TIME", "LANG"};
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* variable : variables)
    saved[variable] = std::getenv(variable) ? std::optional<std::string>(std::getenv(variable)) : std::nullopt;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Variable) + "=" + c.Locale);
    for (const char* variable : variables) unsetenv(variable);
    setenv(c.Variable, c.Locale, 1);
    const std::string stamp = ImportLogTimeStamp();
    EXPECT_TRUE(std::regex_match(stamp, std::regex(c.Stamp))) << stamp;
  }
  // Puts back each saved value and unsets any variable that was unset before.
  for (const auto& [variable, value] : saved) {
    if (value)
      setenv(variable.c_str(), value->c_str(), 1);
    else
      unsetenv(variable.c_str());
  }
}

// The bounds are the union of the written contours. (10,20),(30,25) and (-5,22),(0,40) give X1 -5,
// Y1 20, X2 30 and Y2 40. A contour with no parts changes nothing.
TEST_F(TalmirImporterTest, BoundsGrowSideBySideAndAnEmptyContourLeavesThem) {
  TTalmirImporter importer(Host.App, nullptr);
  EXPECT_TRUE(DRectIsEmpty(importer.ImportedObjectsBounds()));

  auto write = [&](std::initializer_list<TDPoint> aPoints) {
    // An empty point list leaves the contour without parts.
    TRef<IKorvanContour> contour = NewContour();
    if (aPoints.size() > 0) {
      TRef<IKorvanContourPart> part = contour->AddPart(-1);
      for (const TDPoint& p : aPoints) part->AddVertex(-1, p.X, p.Y, 0);
    }
    importer.ExtendImportedObjectsBounds(*contour);
  };
  write({{10, 20}, {30, 25}});
  write({});
  write({{-5, 22}, {0, 40}});
  const TDRect& r = importer.ImportedObjectsBounds();
  EXPECT_EQ(r.X1, -5);
  EXPECT_EQ(r.Y1, 20);
  EXPECT_EQ(r.X2, 30);
  EXPECT_EQ(r.Y2, 40);

  // r is a reference, so it shows the reset: Clear sets every coordinate to NaN.
  importer.Clear();
  EXPECT_TRUE(std::isnan(r.X1) && std::isnan(r.Y1) && std::isnan(r.X2) && std::isnan(r.Y2));
}

TEST_F(TalmirImporterTest, NoOpenDatabaseOrProjectIsAClearError) {
  TRef<TTalmirFile> file = MakeFile(tmftKvoks, true);
  // With no active project, a per-file import fails before it creates any map, so the count stays
  // at one.
  Host.App->SetActiveProject("");
  TTalmirImporter importer(Host.App, nullptr);
  EXPECT_EQ(MessageOf([&] { importer.ImportFile(*file, std::string(kNewMapForEachFile)); }), "Нет открытого проекта");
  EXPECT_EQ(Maps()->Count(), 1);

  Host.App->SetActiveDb(nullptr);
  // With no active database, the constructor itself raises.
  EXPECT_EQ(MessageOf([&] { TTalmirImporter closed(Host.App, nullptr); }), "Нет открытой базы данных");
}

// Two runs on two databases: each importer converts map ids by its own database's id spaces, even
// after the other run's importer read its database.
TEST_F(TalmirImporterTest, RunsOnTwoDatabasesKeepTheirOwnIds) {
  // The second database file is removed before the test, and afterwards along with its -wal and
  // -shm companions.
  const std::string secondFile = FileName() + ".second.gpkg";
  std::remove(secondFile.c_str());
  {
    TTestHost second = BuildTestHost(secondFile);
    TRef<TRunContext> firstRun = MakeRef<TRunContext>();
    TRef<TRunContext> secondRun = MakeRef<TRunContext>();
    TTalmirImporter firstImporter(Host.App, nullptr, firstRun.Get());
    const std::string firstMap = IDManager(*firstRun).ToGlobalId(Host.MapId);
    TTalmirImporter secondImporter(second.App, nullptr, secondRun.Get());
    const std::string secondMap = IDManager(*secondRun).ToGlobalId(second.MapId);
    // The two databases must have different id-space prefixes, or the check below would prove
    // nothing.
    ASSERT_NE(firstMap.substr(0, 38), secondMap.substr(0, 38));

    TRef<TTalmirFile> file = MakeFile(tmftKvoks, true);
    firstImporter.ImportFile(*file, firstMap);
    secondImporter.ImportFile(*file, secondMap);
    // The first run's id mapper list must not learn the second database's prefix from the second
    // run.
    EXPECT_FALSE(IDManager(*firstRun).IdMapperList().Exists(secondMap.substr(0, 38)));
    EXPECT_THROW(firstImporter.ImportFile(*file, secondMap), EKorvanHostError);
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((secondFile + suffix).c_str());
}

// The run has one stop: set through the importer it stops the run's task steps; set on the run's
// activity (a Stop control) it ends the importer's next check, which takes it back for both. Another
// run is not stopped.
TEST_F(TalmirImporterTest, ImporterAndTaskStepsShareTheRunsStop) {
  // The activity is stopped before the importer exists; the constructor must clear that stop.
  TRef<TRunContext> run = MakeRef<TRunContext>();
  run->Activity()->Terminate();
  TTalmirImporter importer(Host.App, nullptr, run.Get());
  // A new importer starts its run unstopped.
  EXPECT_FALSE(importer.Terminated());
  // Shares the run's activity, and raises when it finds the activity terminated.
  TTaskExecution execution(run->Activity(), nullptr, {teoGenerateExceptionOnTerminate});
  execution.OperationStarted("", 0);
  importer.SetTerminated(true);
  EXPECT_TRUE(execution.Terminated());
  EXPECT_THROW(execution.OperationIterate(1), EExecutionTerminated);

  // The importer's check raises and takes the stop back for the execution too, so the next
  // iteration passes at level 1.
  EXPECT_EQ(MessageOf([&] { importer.CheckStopped(); }), "Процесс принудительно остановлен");
  EXPECT_FALSE(execution.Terminated());
  EXPECT_NO_THROW(execution.OperationIterate(1));
  EXPECT_EQ(execution.OperationLevel(), 1);

  // A stop set on the activity directly is seen by the importer. An importer on another run stays
  // unstopped.
  run->Activity()->Terminate();
  EXPECT_TRUE(importer.Terminated());
  TTalmirImporter other(Host.App, nullptr, MakeRef<TRunContext>().Get());
  EXPECT_FALSE(other.Terminated());
  EXPECT_NO_THROW(other.CheckStopped());
  EXPECT_EQ(MessageOf([&] { importer.CheckStopped(); }), "Процесс принудительно остановлен");
  // Balances OperationStarted.
  execution.OperationCompleted();
}

// The run has one pump with one timer: the task steps, the parcel lists' call and the importer's check
// all reach the run's hook, throttled alike (the importer's check by an interval of its own); another
// context's hook is not run.
// The stop check lets messages through at most every 40 ms, and honours a stop request at every call.
TEST_F(TalmirImporterTest, TheStopCheckPumpsAtMostEveryFortyMilliseconds) {
  // The test's clock replaces the one TPumpHook installed, but TPumpHook's destructor still clears
  // it.
  int pumps = 0;
  TPumpHook hook([&] { ++pumps; });
  double nowMs = 36000000;
  SetTimeOfDayClock([&] { return nowMs / 86400000.0; });
  TTalmirImporter importer(Host.App, nullptr);
  // The first check on a new importer pumps.
  importer.CheckStopped();
  EXPECT_EQ(pumps, 1);
  // One millisecond short of the interval: no pump.
  nowMs += kStopCheckMilliseconds - 1;
  importer.CheckStopped();
  EXPECT_EQ(pumps, 1);
  // Now one millisecond past the interval, so the check pumps.
  nowMs += 2;
  importer.CheckStopped();
  EXPECT_EQ(pumps, 2);
  importer.SetTerminated(true);
  // The stop is raised although the interval has not passed, and no pump happens.
  EXPECT_EQ(MessageOf([&] { importer.CheckStopped(); }), "Процесс принудительно остановлен");
  EXPECT_EQ(pumps, 2);
}

TEST_F(TalmirImporterTest, OnePumpPerRun) {
  int outside = 0;
  // Counts pumps of the hook that is reached outside any run.
  TPumpSpy stoppedClock([&] { ++outside; }, false);
  TRef<TRunContext> run = MakeRef<TRunContext>();
  int pumps = 0;
  run->Pump().SetHook([&] { ++pumps; });
  TTalmirImporter importer(Host.App, nullptr, run.Get());
  TTaskExecution execution(run->Activity(), nullptr, {teoProcessMessages});
  {
    TRunContextScope scope(*run);
    // The pump count starts at 1 here.
    execution.OperationStarted("", 0); // a top-level start resets the timer and pumps
    EXPECT_EQ(pumps, 1);
    ThrottledProcessMessages(false);
    // The throttled call and the iteration share the run's timer, which has not yet passed, so
    // neither pumps.
    execution.OperationIterate(1);
    EXPECT_EQ(pumps, 1);
    // The importer's check has an interval of its own, so it pumps even though the run's timer has
    // not passed.
    importer.CheckStopped();
    EXPECT_EQ(pumps, 2);
    // After a reset the throttled call pumps, and the iteration right after it does not.
    ResetProcessMessagesThrottle();
    ThrottledProcessMessages(false);
    EXPECT_EQ(pumps, 3);
    execution.OperationIterate(1);
    EXPECT_EQ(pumps, 3);
    execution.OperationCompleted();
  }
  EXPECT_EQ(outside, 0);
  // Outside the run its hook stays out of reach.
  EXPECT_TRUE(ThrottledProcessMessages(true));
  EXPECT_EQ(outside, 1);
  EXPECT_EQ(pumps, 3);
}

} // namespace
