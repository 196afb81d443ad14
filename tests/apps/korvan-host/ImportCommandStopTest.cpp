// A stop of the import without a window by Ctrl-C as the saved logs and the terminal tell it: the file cut
// short in one wording, the files not started and the stop in the main saved log, the share read as far as
// it went; a second Ctrl-C of the same signal ends the program at once saying what was kept; whatever the
// moment of a stop, a kill or a full disk, every object ends whole, as it was before the file or as the
// file gives it.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/PlanGenerator.h"
#include "platform/host/model/HostDb.h"
#include "tests/apps/korvan-host/HostProcess.h"
#include "tests/apps/korvan-host/ImportCommandFixture.h"

namespace {

int64_t StoredObjects(const std::string& aDatabase) {
  return CountRows(aDatabase, "SELECT COUNT(*) FROM korvan_objects");
}

// Calls aVisit with every stored object of the layer named aLayer whose field aKeyField of the table
// aKeyTable holds aKey, read through the store as the host reads it.
void ForEachStoredObject(const std::string& aDatabase, const std::string& aLayer, const std::string& aKeyTable,
                         const std::string& aKeyField, const std::string& aKey,
                         const std::function<void(IKorvanMapObject&)>& aVisit) {
  TRef<THostDb> db = THostDb::Open(aDatabase);
  TRef<IKorvanAreas> areas = db->Areas();
  for (int32_t a = 0; a < areas->Count(); ++a) {
    TRef<IKorvanMaps> maps = areas->Item(a)->Maps();
    for (int32_t m = 0; m < maps->Count(); ++m) {
      TRef<IKorvanVectorMap> map = KorvanCast<IKorvanVectorMap>(maps->Item(m));
      TRef<IKorvanLayers> layers = map->Layers();
      for (int32_t l = 0; l < layers->Count(); ++l) {
        TRef<IKorvanLayer> layer = layers->Item(l);
        if (layer->Name() != aLayer) continue;
        TRef<IKorvanSemTables> tables = layer->SemTables();
        for (int32_t t = 0; t < tables->Count(); ++t) {
          if (tables->Item(t)->Name() != aKeyTable) continue;
          TRef<IKorvanSemDbDataSet> rows =
              tables->Item(t)->DbTable()->Select("[ID]", "[" + aKeyField + "]=?", TVariant(aKey));
          for (; !rows->Eof(); rows->Next()) aVisit(*db->MapObjects()->GetObject(rows->Fields("ID").AsString()));
        }
      }
    }
  }
}

// Waits until aDone says so, or the process has ended; whether aDone said so. The process's state follows
// its end only when Qt is asked (waitForFinished asks), so that a loop on state() alone would never end.
bool WaitWhileRunning(QProcess& aProcess, const std::function<bool()>& aDone, int aPollMs) {
  while (!aDone())
    if (aProcess.state() != QProcess::Running || aProcess.waitForFinished(aPollMs)) return aDone();
  return true;
}

// Reads what the process writes on its standard output and error into anOut and anErr until aDone says
// so or the process ends; false when the process ended first or nothing came for a minute.
bool ReadUntil(QProcess& aProcess, std::string& anOut, std::string& anErr, const std::function<bool()>& aDone) {
  QElapsedTimer quiet;
  quiet.start();
  while (!aDone()) {
    aProcess.waitForReadyRead(20);
    const QByteArray out = aProcess.readAllStandardOutput(), err = aProcess.readAllStandardError();
    if (!out.isEmpty() || !err.isEmpty()) quiet.restart();
    anOut += out.toStdString();
    anErr += err.toStdString();
    if (aDone()) return true;
    if (aProcess.state() != QProcess::Running || quiet.elapsed() > 60000) return false;
  }
  return true;
}

// A land-plot extract of the plots 47:07:1044001:901 on (aHeavy of them) with aRights rights each, every
// right with one holder and one document, their texts marked aTag.
std::string ExtractWithRights(int aHeavy, int aRights, const std::string& aTag) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<?xml-stylesheet type=\"text/xsl\" href=\"https://portal.talmir.ru/xsl/GKN/Vidimus/07/common.xsl\"?>\n"
      "<KVZU xmlns:S7=\"urn://x-artefacts-talmir-ru/commons/complex-types/entity-spatial/2.0.1\">\n<Parcels>\n";
  const auto plot = [&](const std::string& aNumber, int aPosition, int aRights) {
    text += "<Parcel CadastralNumber=\"" + aNumber + "\" State=\"06\"><Name>01</Name><Category>003002000000</Category>"
            "<EntitySpatial><S7:SpatialElement>";
    const std::string x = std::to_string(1000 + aPosition * 20), y0 = "5000", y1 = "5010";
    for (const auto& [px, py] : {std::pair{x, y0}, {x, y1}, {std::to_string(1010 + aPosition * 20), y1}, {x, y0}})
      text += "<S7:SpelementUnit><S7:Ordinate X=\"" + px + "\" Y=\"" + py + "\"/></S7:SpelementUnit>";
    text += "</S7:SpatialElement></EntitySpatial>";
    if (aRights > 0) {
      text += "<Rights>";
      for (int r = 1; r <= aRights; ++r) {
        const std::string n = std::to_string(r);
        text += "<Right><Type>001002000000</Type><Owners><Owner><Person><FamilyName>" + aTag + n +
                "</FamilyName><FirstName>Анна</FirstName></Person></Owner></Owners><Registration><RegNumber>47-" + aTag +
                "-" + n + "</RegNumber></Registration><Documents><Document><CodeDocument>558101010000</CodeDocument>"
                "<Name>Договор " + aTag + "</Name><Number>" + n + "</Number></Document></Documents></Right>";
      }
      text += "</Rights>";
    }
    text += "</Parcel>\n";
  };
  for (int i = 1; i <= aHeavy; ++i) plot("47:07:1044001:" + std::to_string(900 + i), -i, aRights);
  return text + "</Parcels>\n</KVZU>\n";
}

// A plan of version 10 with aBounds bounds 50.12.2.1 on in the block 50:12:0000002, of aContours contours
// each, contour k from (k, 5000) to (k, 5001) moved anX north.
std::string PlanWithBounds(int aBounds, int aContours, int anX) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<?xml-stylesheet type=\"text/xsl\" href=\"https://portal.talmir.ru/xsl/GKN/KPT/10/common.xsl\"?>\n"
                     "<KPT xmlns=\"urn://x-artefacts-talmir-ru/outputs/kpt/10.0.1\" "
                     "xmlns:sx=\"urn://x-artefacts-talmir-ru/commons/complex-types/entity-spatial/2.0.1\">\n"
                     "<CadastralBlocks>\n";
  const auto point = [&](int anOrdX, int anOrdY) {
    text += "<sx:SpelementUnit TypeUnit=\"Точка\"><sx:Ordinate X=\"" + std::to_string(anOrdX) + "\" Y=\"" +
            std::to_string(anOrdY) + "\"/></sx:SpelementUnit>";
  };
  text += "<CadastralBlock CadastralNumber=\"50:12:0000002\"><Bounds>\n";
  for (int b = 1; b <= aBounds; ++b) {
    text += "<Bound><AccountNumber>50.12.2." + std::to_string(b) + "</AccountNumber><Boundaries>\n";
    for (int k = 1; k <= aContours; ++k) {
      text += "<Boundary NumberRecord=\"" + std::to_string(k) + "\"><EntitySpatial><sx:SpatialElement>";
      point(k + anX, 5000);
      point(k + anX, 5001);
      text += "</sx:SpatialElement></EntitySpatial></Boundary>\n";
    }
    text += "</Boundaries></Bound>\n";
  }
  return text + "</Bounds></CadastralBlock>\n</CadastralBlocks>\n</KPT>\n";
}

// An extract of the main characteristics of the construction 50:12:0000003:77 with aContours contours,
// contour k the triangle from (1000 + 3k + aNorth, 5000), its extension aExtension.
std::string ConstructionExtract(int aContours, int aNorth, const std::string& anExtension) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<extract_base_params_construction>\n"
      "<details_statement><group_top_requisites><organ_registr_rights>Талмир</organ_registr_rights>"
      "<date_formation>2026-03-02</date_formation><registration_number>КУВИ-001/2026-17</registration_number>"
      "</group_top_requisites></details_statement>\n<construction_record>"
      "<object><common_data><type><code>002001002000</code></type><cad_number>50:12:0000003:77</cad_number>"
      "<quarter_cad_number>50:12:0000003</quarter_cad_number></common_data></object>"
      "<params><base_parameters><base_parameter><extension>" + anExtension +
      "</extension></base_parameter></base_parameters><purpose>Линия связи</purpose></params>\n<contours>\n";
  for (int k = 0; k < aContours; ++k) {
    const int x = 1000 + 3 * k + aNorth;
    text += "<contour><entity_spatial><spatials_elements><spatial_element><ordinates>";
    for (const auto& [px, py] : {std::pair{x, 5000}, {x, 5001}, {x + 1, 5001}, {x, 5000}})
      text += "<ordinate><x>" + std::to_string(px) + "</x><y>" + std::to_string(py) + "</y></ordinate>";
    text += "</ordinates></spatial_element></spatials_elements></entity_spatial></contour>\n";
  }
  return text + "</contours></construction_record>\n</extract_base_params_construction>\n";
}

// The test's environment with HostFaults.c preloaded into the host program to bring about aFault, with
// the further settings given (KORVAN_FAULT_KEY and the like).
QProcessEnvironment FaultEnvironment(const std::string& aFault,
                                     const std::vector<std::pair<std::string, std::string>>& aSettings = {}) {
  QProcessEnvironment environment = HostEnvironment();
  environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QEL_HOST_FAULTS));
  // Under the sanitizers their run time, linked into the program, comes after the preloaded library.
  const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
  environment.insert(QStringLiteral("ASAN_OPTIONS"),
                     (sanitizer.isEmpty() ? QString() : sanitizer + ":") + "verify_asan_link_order=0");
  environment.insert(QStringLiteral("KORVAN_FAULT"), QString::fromStdString(aFault));
  for (const auto& [name, value] : aSettings)
    environment.insert(QString::fromStdString(name), QString::fromStdString(value));
  return environment;
}

// Runs the import of aCommand with a Ctrl-C as it looks up aKey, the key of the object under test: the
// stop comes while that object is written.
THostRun StoppedInside(const std::vector<std::string>& aCommand, const std::string& aKey) {
  return RunHost(aCommand, FaultEnvironment("ctrlc-at-key", {{"KORVAN_FAULT_KEY", aKey}}), 600000);
}

void WriteText(const std::string& aPath, const std::string& aText) {
  std::ofstream(aPath, std::ios::binary) << aText;
}

// Whether process aPid holds aPath open.
bool HoldsOpen(pid_t aPid, const std::string& aPath) {
  std::error_code error;
  const std::filesystem::path file = std::filesystem::canonical(aPath, error);
  if (error) return false;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(aPid) + "/fd", error), end; !error && it != end;
       it.increment(error))
    if (std::filesystem::read_symlink(it->path(), error) == file) return true;
  return false;
}

// A run stopped before its first file: exit code 130, every file of aFolder named not started, in the
// summary on the standard error anErr and in the main saved log it names, which ends with the stop.
void ExpectStoppedBeforeTheFirstFile(const QProcess& aProcess, const std::string& anErr, const std::string& aFolder,
                                     const std::vector<std::string>& aNames) {
  EXPECT_EQ(aProcess.exitStatus(), QProcess::NormalExit) << anErr;
  EXPECT_EQ(aProcess.exitCode(), 130) << anErr;
  for (const std::string& name : aNames)
    EXPECT_NE(anErr.find("\n  " + aFolder + "/" + name + ": не начат\n"), std::string::npos) << anErr;
  std::smatch saved;
  ASSERT_TRUE(std::regex_search(anErr, saved, std::regex("\n  (\\S+/ParvekLogs_\\S+)\n"))) << anErr;
  const std::string log = StoredTextToUtf8(ReadText(saved[1]));
  for (const std::string& name : aNames)
    EXPECT_NE(log.find(aFolder + "/" + name + "  импорт файла не начат\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  Процесс импорта остановлен\r\n"), std::string::npos) << log;
}

// Ctrl-C on a terminal while a plan is written: the progress line gives way to the text of the stop, the
// plan's last drawing shows how far it was read, the plan ends with the stop in one wording wherever the
// importer met it (between objects, or in the commit of a batch), and the main saved log names the plan
// not started, and neither the plan cut short nor the one imported before it, and says that the run was
// stopped.
TEST_F(ImportCommandTest, ACtrlCIsRecordedInTheSavedLogsInOneWording) {
  const std::string folder = Folder() + "/agency";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(kEast, folder + "/0.xml");
  TPlanGenerator::Write(folder + "/a.xml", {.FBlocks = 4, .FParcels = 40000, .FVertices = 4});
  std::filesystem::copy_file(kWest, folder + "/b.xml");
  // Stopped at several places: the importer meets a stop between objects or in a batch's commit.
  for (const int64_t at : {3000, 9000, 15000}) {
    SCOPED_TRACE(at);
    const std::string database = Folder() + "/stopped" + std::to_string(at) + ".gpkg";
    const std::string config = Folder() + "/config" + std::to_string(at);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    bool sent = false;
    const THostRun run = RunHostOnTerminal(Command({"--import", folder, "--map", "new", database}), 100,
                                           [&](pid_t aChild, const std::string&) {
                                             if (!sent && StoredObjects(database) > at)
                                               sent = ::kill(aChild, SIGINT) == 0;
                                           });
    ASSERT_TRUE(sent);
    EXPECT_EQ(run.Exit, 130) << run.Out;
    const std::string& out = run.Out;
    // The line drawn in place is cleared before the text.
    EXPECT_NE(out.find("\r\x1b[KИмпорт останавливается: "), std::string::npos) << out;
    const std::regex drawn("\rФайл 2 из 3 · прочитано (\\d+)% ");
    int last = -1;
    for (std::sregex_iterator it(out.begin(), out.end(), drawn), end; it != end; ++it) last = std::stoi((*it)[1]);
    EXPECT_GE(last, 0) << out;
    EXPECT_LT(last, 100) << out;
    EXPECT_NE(out.find("  " + folder + "/a.xml: ошибка: Процесс принудительно остановлен\r\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("  " + folder + "/b.xml: не начат\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Критическая ошибка"), std::string::npos) << out;

    // The saved logs: the main one, the one of warnings (the first plan's parcel without coordinates), then
    // the one of errors.
    std::smatch saved;
    ASSERT_TRUE(std::regex_search(out, saved,
                                  std::regex("\r\n  (\\S+/ParvekLogs_\\S+)\r\n  \\S+/ParvekWarnings_\\S+\r\n  "
                                             "(\\S+/ParvekErrors_\\S+)\r\n")))
        << out;
    const std::string log = StoredTextToUtf8(ReadText(saved[1]));
    const size_t notStarted = log.find(folder + "/b.xml  импорт файла не начат\r\n");
    EXPECT_NE(notStarted, std::string::npos) << log;
    for (const char* started : {"/0.xml", "/a.xml"})
      EXPECT_EQ(log.find(folder + started + "  импорт файла не начат"), std::string::npos) << log;
    EXPECT_NE(log.find(folder + "/0.xml  файл импортирован"), std::string::npos) << log;
    EXPECT_NE(log.find("  Процесс импорта остановлен\r\n", notStarted), std::string::npos) << log;
    EXPECT_EQ(log.find("Процесс импорта завершен"), std::string::npos) << log;
    const std::string errors = StoredTextToUtf8(ReadText(saved[2]));
    EXPECT_NE(errors.find(folder + "/a.xml  Процесс принудительно остановлен\r\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Критическая ошибка"), std::string::npos) << errors;
  }
}

// A second Ctrl-C, the same signal as the first, while the first stop is under way ends the program at once
// with exit code 130, saying what the database keeps and what became of the saved logs: sent at once, when
// none are saved, and sent once the last of them is saved, when it names them all.
TEST_F(ImportCommandTest, ASecondCtrlCOfTheSameSignalEndsAtOnceSayingWhatWasKept) {
  const std::string folder = Folder() + "/agency";
  std::filesystem::create_directories(folder);
  TPlanGenerator::Write(folder + "/plan.xml", {.FBlocks = 4, .FParcels = 4000, .FVertices = 4});
  for (const bool afterTheLogs : {false, true}) {
    SCOPED_TRACE(afterTheLogs);
    const std::string name = std::to_string(afterTheLogs);
    const std::string database = Folder() + "/twice" + name + ".gpkg";
    // The logs of each run in a folder of its own.
    const std::string config = Folder() + "/config" + name;
    const std::string logs = config + "/Parvek";
    // The first Ctrl-C inside the 700th parcel; the second as the first one's text is written, or as the
    // summary begins, once every log is saved.
    const THostRun run = RunHost(
        Command({"--import", folder, database}),
        FaultEnvironment("ctrlc-at-key,ctrlc-at-text",
                         {{"KORVAN_FAULT_KEY", "77:01:1000000:700"},
                          {"KORVAN_FAULT_TEXT", afterTheLogs ? "Итог: " : "Импорт останавливается: "},
                          {"XDG_CONFIG_HOME", config}}));
    EXPECT_EQ(run.Exit, 130) << run.Err;
    EXPECT_NE(run.Err.find("Импорт останавливается: "), std::string::npos) << run.Err;
    std::smatch kept;
    ASSERT_TRUE(std::regex_search(run.Err, kept,
                                  std::regex(R"(\nkorvan-host: импорт прерван повторным Ctrl-C\. В базе данных осталось )"
                                             R"(записанное до этого: ([^\n]*)\. (Журналы импорта не сохранены|Журналы )"
                                             R"(импорта сохранены: ([^\n]*))\.\n$)")))
        << run.Err;
    // What was committed before the stop is kept: the batches before the parcel it came in.
    EXPECT_GE(StoredObjects(database), 500);
    if (!afterTheLogs) {
      EXPECT_NE(kept[1].str().find("файлов завершено 0 из 1; из файла 1 (plan.xml) записано объектов: не меньше "),
                std::string::npos)
          << run.Err;
      EXPECT_FALSE(kept[3].matched) << run.Err;
      EXPECT_TRUE(!std::filesystem::exists(logs) || std::filesystem::is_empty(logs)) << run.Err;
      continue;
    }
    EXPECT_EQ(kept[1].str(), "файлов завершено 1 из 1") << run.Err;
    ASSERT_TRUE(kept[3].matched) << run.Err;
    // The logs the text names are all there are: the main one and the one of errors, the plan cut short.
    std::set<std::string> named, saved;
    std::stringstream paths(kept[3].str());
    for (std::string path; std::getline(paths, path, ',');) named.insert(path.front() == ' ' ? path.substr(1) : path);
    for (const auto& entry : std::filesystem::directory_iterator(logs)) saved.insert(entry.path().string());
    EXPECT_EQ(named, saved) << run.Err;
    ASSERT_EQ(saved.size(), 2u) << run.Err;
    EXPECT_EQ(saved.begin()->rfind(logs + "/ParvekErrors_", 0), 0u) << run.Err;
    EXPECT_EQ(std::next(saved.begin())->rfind(logs + "/ParvekLogs_", 0), 0u) << run.Err;
  }
}

// Ctrl-C before the database is open (here it waits for the lock another program holds on it) is answered
// at once, as later; once the database opens, the run stops before its first file: the files are named
// not started in the summary and in the main saved log, which ends with the stop, and nothing is written,
// not even the reference books, which the run checks before its first file.
TEST_F(ImportCommandTest, ACtrlCBeforeTheDatabaseOpensStopsTheRunBeforeItsFirstFile) {
  const std::string folder = AgencyFolder({{kWest, "a.xml"}, {kEast, "b.xml"}});
  OpenOrCreateHostDatabase(Database(), false);
  sqlite3* lock = nullptr;
  ASSERT_EQ(sqlite3_open(Database().c_str(), &lock), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(lock, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; SELECT COUNT(*) FROM sqlite_master",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  QProcess process;
  process.setProcessEnvironment(HostEnvironment());
  process.setReadChannel(QProcess::StandardError);
  process.start(QStringLiteral(QEL_KORVAN_HOST), HostArguments(Command({"--import", folder, Database()})));
  ASSERT_TRUE(process.waitForStarted());
  const pid_t pid = static_cast<pid_t>(process.processId());
  WaitWhileRunning(process, [&] { return HoldsOpen(pid, Database()); }, 1);
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  std::string err;
  while (err.find("Импорт останавливается: ") == std::string::npos && process.waitForReadyRead(60000))
    err += process.readAllStandardError().toStdString();
  const bool answered = err.find("Импорт останавливается: ") != std::string::npos;
  sqlite3_exec(lock, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(lock);
  ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(120000));
  err += process.readAllStandardError().toStdString();
  EXPECT_TRUE(answered) << err;
  ExpectStoppedBeforeTheFirstFile(process, err, folder, {"a.xml", "b.xml"});
  EXPECT_EQ(StoredObjects(Database()), 0);
  EXPECT_EQ(CountRows(Database(), "SELECT COUNT(*) FROM korvan_ref_books"), 0);
}

// Ctrl-C while Qt starts (held up here reading its logging rules from a pipe that is not written yet) is
// answered at once, as later; the run then stops before its first file.
TEST_F(ImportCommandTest, ACtrlCWhileQtStartsIsAStop) {
  const std::string folder = AgencyFolder({{kWest, "a.xml"}});
  const std::string rules = Folder() + "/qtlogging.ini";
  ASSERT_EQ(::mkfifo(rules.c_str(), 0600), 0);
  QProcessEnvironment environment = HostEnvironment();
  environment.insert(QStringLiteral("QT_LOGGING_CONF"), QString::fromStdString(rules));
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(QEL_KORVAN_HOST), HostArguments(Command({"--import", folder, Database()})));
  ASSERT_TRUE(process.waitForStarted());
  // The pipe opens for writing once Qt has opened it for reading: Qt's start then waits for the rules.
  int writer = -1;
  WaitWhileRunning(
      process, [&] { return (writer = ::open(rules.c_str(), O_WRONLY | O_NONBLOCK)) >= 0 || errno != ENXIO; }, 1);
  ASSERT_GE(writer, 0) << "Qt did not read its logging rules from QT_LOGGING_CONF";
  ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
  std::string out, err;
  const bool answered =
      ReadUntil(process, out, err, [&] { return err.find("Импорт останавливается: ") != std::string::npos; });
  ::close(writer);
  ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(120000));
  err += process.readAllStandardError().toStdString();
  EXPECT_TRUE(answered) << err;
  ExpectStoppedBeforeTheFirstFile(process, err, folder, {"a.xml"});
}

// Ctrl-C while the run checks the structure and the reference books, which wait for the lock another
// program holds on the database, stops the run as it stops before the first file: every file not started,
// in the summary and in the saved main log, which ends with the stop; the lock's failure is no file's.
TEST_F(ImportCommandTest, ACtrlCWhileTheReferenceBooksWaitForTheDatabaseIsAStop) {
  const std::string folder = AgencyFolder({{kWest, "a.xml"}, {kEast, "b.xml"}});
  // A database the add-on has met before: it connects without writing.
  ASSERT_EQ(RunHost(Command({"--import", kWest, Database()})).Exit, 0);
  sqlite3* lock = nullptr;
  ASSERT_EQ(sqlite3_open(Database().c_str(), &lock), SQLITE_OK);
  // Another program writes: the host reads on, and waits to write.
  ASSERT_EQ(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  QProcess process;
  process.setProcessEnvironment(HostEnvironment());
  process.start(QStringLiteral(QEL_KORVAN_HOST), HostArguments(Command({"--import", folder, Database()})));
  ASSERT_TRUE(process.waitForStarted());
  std::string out, err;
  const bool checking = ReadUntil(process, out, err, [&] {
    return out.find("Проверка структуры данных и справочников...") != std::string::npos;
  });
  if (checking) ::kill(static_cast<pid_t>(process.processId()), SIGINT);
  // The lock is held until the program has ended: the books give up waiting for it.
  ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(120000));
  sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(lock);
  out += process.readAllStandardOutput().toStdString();
  err += process.readAllStandardError().toStdString();
  ASSERT_TRUE(checking) << out << err;
  EXPECT_EQ((out + err).find("Error function"), std::string::npos) << out << err;
  ExpectStoppedBeforeTheFirstFile(process, err, folder, {"a.xml", "b.xml"});
}

// Ctrl-C while an update writes the first of three plots of many rights, each with its holder and document:
// that plot ends with the whole tables of records the file gives, the others keep theirs, never some of
// each nor a table cut short.
TEST_F(ImportCommandTest, ACtrlCWhileAPlotOfManyRecordsIsWrittenLeavesEveryPlotWhole) {
  constexpr int kHeavy = 3, kRights = 20000;
  const std::string folder = Folder() + "/agency";
  std::filesystem::create_directories(folder);
  WriteText(folder + "/before.xml", ExtractWithRights(kHeavy, 2, "прежний"));
  ASSERT_EQ(RunHost(Command({"--import", folder + "/before.xml", "--map", "one", Database()})).Exit, 0);
  WriteText(folder + "/after.xml", ExtractWithRights(kHeavy, kRights, "новый"));
  const THostRun run =
      StoppedInside(Command({"--import", folder + "/after.xml", "--map", "project", Database()}), "47:07:1044001:901");
  EXPECT_EQ(run.Exit, 130) << run.Err;
  EXPECT_NE(run.Err.find("/after.xml: ошибка: Процесс принудительно остановлен"), std::string::npos) << run.Err;
  for (int i = 1; i <= kHeavy; ++i) {
    const std::string number = "47:07:1044001:" + std::to_string(900 + i);
    SCOPED_TRACE(number);
    std::vector<std::vector<int32_t>> stored;
    ForEachStoredObject(Database(), "Земельные участки", "Данные земельного участка", "CadastralNumber", number,
                        [&](IKorvanMapObject& anObject) {
                          TRef<IKorvanSemData> data = anObject.SemData();
                          stored.push_back({data->RecordCount("Сведения о правах"),
                                            data->RecordCount("Правообладатели"),
                                            data->RecordCount("Реквизиты документа")});
                        });
    ASSERT_EQ(stored.size(), 1u);
    const std::vector<int32_t> old = {2, 2, 2}, given = {kRights, kRights, kRights};
    EXPECT_TRUE(stored[0] == (i == 1 ? given : old))
        << stored[0][0] << " rights, " << stored[0][1] << " holders, " << stored[0][2] << " documents";
  }
}

// Ctrl-C while an update writes the first of three bounds of many contours, every vertex of the file 10 m
// north of the stored one: that bound has all its contours where the file puts them, the others all where
// they were.
TEST_F(ImportCommandTest, ACtrlCWhileABoundOfManyContoursIsWrittenLeavesEveryBoundWhole) {
  constexpr int kBounds = 3, kContours = 30000;
  const std::string folder = Folder() + "/agency";
  std::filesystem::create_directories(folder);
  WriteText(folder + "/before.xml", PlanWithBounds(kBounds, kContours, 0));
  ASSERT_EQ(RunHost(Command({"--import", folder + "/before.xml", "--map", "one", "--swap-xy", "no", Database()})).Exit, 0);
  WriteText(folder + "/after.xml", PlanWithBounds(kBounds, kContours, 10));
  const THostRun run = StoppedInside(
      Command({"--import", folder + "/after.xml", "--map", "project", "--swap-xy", "no", Database()}), "50.12.2.1");
  EXPECT_EQ(run.Exit, 130) << run.Err;
  EXPECT_NE(run.Err.find("/after.xml: ошибка: Процесс принудительно остановлен"), std::string::npos) << run.Err;
  for (int b = 1; b <= kBounds; ++b) {
    const std::string number = "50.12.2." + std::to_string(b);
    SCOPED_TRACE(number);
    int bounds = 0, where = 0, north = 0, contours = 0;
    ForEachStoredObject(Database(), "Границы", "Данные границы", "AccountNumber", number, [&](IKorvanMapObject& aBound) {
      ++bounds;
      TRef<IKorvanShapes> shapes = aBound.Shapes();
      contours = shapes->Count();
      for (int32_t s = 0; s < contours; ++s) {
        double x, y, c;
        shapes->Item(s)->Contour()->Part(0)->Vertex(0, x, y, c);
        where += x == s + 1 && y == 5000;
        north += x == s + 11 && y == 5000;
      }
    });
    ASSERT_EQ(bounds, 1);
    EXPECT_EQ(contours, kContours);
    EXPECT_EQ(b == 1 ? north : where, kContours) << where << " contours where they were, " << north << " moved north";
  }
}

// An update of a construction of more contours than one batch commits, every vertex moved north, ended
// at the first commit once the update has begun the object (by a kill, by two Ctrl-C) or met by a full
// disk after half of what it writes: the construction keeps all its contours and its values as they were,
// or all of them as the file gives them, never some of each. The progress counts the construction as one
// object, as the text of the second Ctrl-C does.
TEST_F(ImportCommandTest, AConstructionUpdateEndedByAKillTwoCtrlCOrAFullDiskLeavesItWhole) {
  constexpr int kContours = 1200;
  const std::string number = "50:12:0000003:77";
  const std::string folder = Folder() + "/agency";
  std::filesystem::create_directories(folder);
  WriteText(folder + "/before.xml", ConstructionExtract(kContours, 0, "100"));
  WriteText(folder + "/after.xml", ConstructionExtract(kContours, 7, "200"));
  const std::string base = Folder() + "/base.gpkg";
  ASSERT_EQ(RunHost(Command({"--import", folder + "/before.xml", "--map", "one", "--swap-xy", "no", base})).Exit, 0);
  ASSERT_FALSE(std::filesystem::exists(base + "-wal"));
  // Each case updates a copy of the database as the first import left it.
  const auto update = [&](const std::string& aName, const QProcessEnvironment& anEnvironment) {
    const std::string database = Folder() + "/" + aName + ".gpkg";
    std::filesystem::copy_file(base, database);
    const THostRun run = RunHost(
        Command({"--import", folder + "/after.xml", "--map", "project", "--swap-xy", "no", database}), anEnvironment);
    return std::pair{run, database};
  };
  // "before" or "after" when the construction is whole as it was or as the file gives it, else what it is.
  const auto state = [&](const std::string& aDatabase) {
    int objects = 0, contours = 0, where = 0, north = 0;
    std::vector<double> extensions;
    ForEachStoredObject(aDatabase, "Здания, сооружения, незавершенные объекты", "Данные зданий и сооружений",
                        "CadastralNumber", number, [&](IKorvanMapObject& anObject) {
                          ++objects;
                          TRef<IKorvanShapes> shapes = anObject.Shapes();
                          contours = shapes->Count();
                          for (int32_t k = 0; k < contours; ++k) {
                            double x, y, c;
                            shapes->Item(k)->Contour()->Part(0)->Vertex(0, x, y, c);
                            where += x == 1000 + 3 * k && y == 5000;
                            north += x == 1007 + 3 * k && y == 5000;
                          }
                          TRef<IKorvanSemData> data = anObject.SemData();
                          const std::string table = "Характеристики сооружений и незавершенных объектов";
                          for (int32_t r = 0; r < data->RecordCount(table); ++r)
                            extensions.push_back(data->GetValue(table, "Value", r).AsDouble());
                        });
    if (objects == 1 && contours == kContours && where == kContours && extensions == std::vector<double>{100})
      return std::string("before");
    if (objects == 1 && contours == kContours && north == kContours && extensions == std::vector<double>{200})
      return std::string("after");
    std::ostringstream text;
    text << objects << " objects, " << contours << " contours: " << where << " where they were, " << north
         << " moved north; extensions";
    for (const double extension : extensions) text << " " << extension;
    return text.str();
  };
  ASSERT_EQ(state(base), "before");

  // Whole, it writes so much to the write-ahead log; it counts as one object.
  const std::string counted = Folder() + "/wal-bytes";
  const auto [whole, wholeDatabase] =
      update("whole", FaultEnvironment("count-wal", {{"KORVAN_FAULT_KEY", number}, {"KORVAN_FAULT_COUNT", counted}}));
  EXPECT_EQ(whole.Exit, 0) << whole.Err;
  EXPECT_NE(whole.Err.find("/after.xml: импортирован (объектов: 1, "), std::string::npos) << whole.Err;
  EXPECT_EQ(state(wholeDatabase), "after");
  const long long bytes = std::stoll("0" + ReadText(counted));
  ASSERT_GT(bytes, 0);

  {
    SCOPED_TRACE("a kill after the first commit");
    const auto [run, database] = update("killed", FaultEnvironment("kill-after-commit", {{"KORVAN_FAULT_KEY", number}}));
    EXPECT_EQ(run.Exit, -1) << run.Err;
    EXPECT_EQ(state(database), "after");
  }
  {
    SCOPED_TRACE("two Ctrl-C after the first commit");
    const auto [run, database] =
        update("twice", FaultEnvironment("ctrlc-twice-after-commit", {{"KORVAN_FAULT_KEY", number}}));
    EXPECT_EQ(run.Exit, 130) << run.Err;
    std::smatch kept;
    ASSERT_TRUE(std::regex_search(run.Err, kept,
                                  std::regex(R"(\nkorvan-host: импорт прерван повторным Ctrl-C\. [^\n]*из файла 1 )"
                                             R"(\(after\.xml\) записано объектов: не меньше (\d+), )")))
        << run.Err;
    EXPECT_LE(std::stoi(kept[1]), 1) << run.Err;
    EXPECT_EQ(state(database), "after");
  }
  {
    SCOPED_TRACE("a full disk");
    const auto [run, database] = update(
        "full", FaultEnvironment("disk-full", {{"KORVAN_FAULT_KEY", number}, {"KORVAN_FAULT_BYTES", std::to_string(bytes / 2)}}));
    EXPECT_EQ(run.Exit, 1) << run.Err;
    EXPECT_NE(run.Err.find("/after.xml: ошибка: Критическая ошибка: Ошибка базы данных: на диске не осталось места"),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(state(database), "before");
  }
}

// A Ctrl-C while the program's libraries start, before any code of the program but its first, is a stop
// of the import that the command line asks for: the run stops before its first file. (Under
// AddressSanitizer, whose run time takes that first place, the handlers come later, in main.)
TEST_F(ImportCommandTest, ACtrlCWhileTheProgramsLibrariesStartIsAStop) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under AddressSanitizer the handlers are installed in main";
#endif
  const std::string folder = AgencyFolder({{kWest, "a.xml"}, {kEast, "b.xml"}});
  const THostRun run = RunHost(Command({"--import", folder, Database()}), FaultEnvironment("ctrlc-at-start"));
  ASSERT_EQ(run.Exit, 130) << run.Err;
  EXPECT_NE(run.Err.find("Импорт останавливается: "), std::string::npos) << run.Err;
  for (const char* name : {"a.xml", "b.xml"})
    EXPECT_NE(run.Err.find("\n  " + folder + "/" + name + ": не начат\n"), std::string::npos) << run.Err;
  EXPECT_EQ(StoredObjects(Database()), 0);
}

// Once a run that was not stopped has ended, Ctrl-C does what it did before the run: a Ctrl-C as the
// summary is printed ends the program, which tells no stop.
TEST_F(ImportCommandTest, ACtrlCAfterTheRunHasEndedIsNoStop) {
  const THostRun run = RunHost(Command({"--import", kWest, Database()}),
                               FaultEnvironment("ctrlc-at-text", {{"KORVAN_FAULT_TEXT", "Итог: "}}));
  EXPECT_EQ(run.Exit, -1) << run.Err;
  EXPECT_NE(run.Err.find("Итог: импортировано 1"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find("Импорт останавливается"), std::string::npos) << run.Err;
}

// The texts of a stop begin on a line of their own, whatever line they meet: a second Ctrl-C in the middle
// of the summary's first line, in a run stopped before its first file whose logs were saved, says so on a
// line of its own. Saved in folders of long names, the logs' names are cut where the text would not fit,
// at a character's start.
TEST_F(ImportCommandTest, ASecondCtrlCInTheMiddleOfALineTellsOnALineOfItsOwnWhatWasKept) {
  const std::string folder = AgencyFolder({{kWest, "a.xml"}});
  const std::string opening =
      "korvan-host: импорт прерван повторным Ctrl-C. Импорт файлов не начат. Журналы импорта сохранены: ";
  // Folders of two-byte letters, the text's last byte that fits (of 2047) the first of a letter's two.
  std::string config = Folder() + "/";
  for (int i = 0; i < 11; ++i) config += std::string(i > 0 ? "/" : "") + [] {
    std::string letters;
    for (int k = 0; k < 100; ++k) letters += "д";
    return letters;
  }();
  if ((static_cast<unsigned char>(config[2047 - opening.size()]) & 0xC0) != 0x80)
    config.insert(Folder().size() + 1, "x");
  std::filesystem::create_directories(config);
  QProcessEnvironment environment =
      FaultEnvironment("ctrlc-at-text", {{"KORVAN_FAULT_TEXT", "Проверка структуры данных и справочников|Итог: "},
                                         {"XDG_CONFIG_HOME", config}});
  const THostRun run = RunHost(Command({"--import", folder, Database()}), environment);
  ASSERT_EQ(run.Exit, 130) << run.Err;
  const size_t kept = run.Err.find("Итог: импортировано 0\n" + opening + config.substr(0, 100));
  ASSERT_NE(kept, std::string::npos) << run.Err;
  const std::string text = run.Err.substr(kept + std::string("Итог: импортировано 0\n").size());
  EXPECT_EQ(text.size(), 2047u) << text; // cut before the letter the last byte began, a line feed after
  EXPECT_TRUE(IsValidUtf8(text)) << text;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  EXPECT_EQ(StoredObjects(Database()), 0);
}

} // namespace
