// The host program's import without a window, run as a process of its own with no display: its exit
// codes and summary, its checks before anything is written, a stop by Ctrl-C, and its progress on a
// terminal and off one. (That it writes what the wizard writes is in ImportEndToEndTest.)

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "apps/korvan-host/HostCoordinateSystems.h"
#include "apps/korvan-host/HostDatabase.h"
#include "bench/PlanGenerator.h"
#include "formats/recognition/TalmirFile.h"
#include "formats/documents/PlanStream.h"
#include "platform/host/model/HostDb.h"
#include "platform/text/CodePages.h"
#include "tests/apps/korvan-host/HostProcess.h"
#include "tests/apps/korvan-host/ImportCommandFixture.h"
#include "tests/host/OgrLayers.h"
#include "tests/shell/module/ModuleFixture.h"
#include "tests/support/SharedTempFolder.h"

namespace {

TEST_F(ImportCommandTest, ExitCodesAndTheSummaryPerFile) {
  const std::string cut = Folder() + "/cut.xml";
  std::ofstream(cut, std::ios::binary) << ReadText(kData + "/formats/Kpt10.xml").substr(0, 900);
  const std::string other = Folder() + "/other.xml";
  std::ofstream(other, std::ios::binary) << "<?xml version=\"1.0\"?>\n<Sklad><Item/></Sklad>\n";
  const std::string folder = AgencyFolder({{kWest, "west.xml"}, {cut, "cut.xml"}, {other, "other.xml"}, {kEast, "notes.txt"}});

  THostRun run = RunHost(Command({"--import", folder, Database()}));
  EXPECT_EQ(run.Exit, 1) << run.Err;
  // The log lines of the wizard, in file order, on standard output.
  EXPECT_NE(run.Out.find("Процесс импорта запущен"), std::string::npos) << run.Out;
  EXPECT_LT(run.Out.find(folder + "/cut.xml  "), run.Out.find(folder + "/west.xml  файл импортирован")) << run.Out;
  EXPECT_NE(run.Out.find("Процесс импорта завершен с ошибками\n"), std::string::npos) << run.Out;
  // The summary names every file the wizard takes, with what it came to; the text file is not one.
  EXPECT_NE(run.Err.find("Итог: импортировано 1, не распознано 1, с ошибкой 1\n"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("  " + folder + "/west.xml: импортирован" + LeftOutRemark(1) + "\n"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("  " + folder + "/other.xml: пропущен, вид файла не распознан\n"), std::string::npos) << run.Err;
  EXPECT_TRUE(std::regex_search(run.Err, std::regex("  " + folder + "/cut.xml: ошибка: .+\n"))) << run.Err;
  EXPECT_EQ(run.Err.find("notes.txt"), std::string::npos) << run.Err;
  // The log files, where the wizard saves them, named in the summary.
  std::smatch saved;
  ASSERT_TRUE(std::regex_search(run.Err, saved, std::regex("Журналы импорта сохранены:\n  (\\S+ParvekLogs_\\S+)\n"))) << run.Err;
  EXPECT_EQ(saved[1].str().rfind(Folder() + "/config/Parvek/", 0), 0u) << saved[1];
  EXPECT_NE(StoredTextToUtf8(ReadText(saved[1])).find("Процесс импорта запущен"), std::string::npos);

  // Every file imported: 0. A file named that the wizard does not take counts as not recognised.
  run = RunHost(Command({"--import", kWest, "--import", kEast, Database()}));
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_NE(run.Out.find("Процесс импорта завершен\n"), std::string::npos) << run.Out;
  EXPECT_NE(run.Err.find("Итог: импортировано 2, не распознано 0, с ошибкой 0\n"), std::string::npos) << run.Err;
  run = RunHost(Command({"--import", kWest, "--import", folder + "/notes.txt", Database()}));
  EXPECT_EQ(run.Exit, 1) << run.Err;
  EXPECT_NE(run.Err.find(folder + "/notes.txt: пропущен: мастер импорта принимает только файлы .xml\n"), std::string::npos) << run.Err;
}

TEST(ImportCommandLine, AWrongCommandLineEndsWithTheUsage) {
  const struct {
    std::vector<std::string> Arguments;
    int Exit;
    const char* Problem;
  } cases[] = {
      {{"--help"}, 0, nullptr},
      {{"--import"}, 2, "у параметра --import нет значения"},
      {{"--import", "a.xml", "--map", "all"}, 2, "--map принимает new, one или project, а не all"},
      {{"--map", "new"}, 2, "--map действует только вместе с --import"},
      {{"--import", "a.xml", "--frobnicate"}, 2, "неизвестный параметр --frobnicate"},
      {{"--import", "a.xml", "--smoke"}, 2, "--smoke не сочетается с --import"},
      {{"--import", "a.xml", "one.gpkg", "two.gpkg"}, 2, "база данных указана дважды"},
      {{"--source-system", "\"WGS 84 / UTM zone 37N\",\"EPSG\",\"32637\",1", "--smoke", "one.gpkg"},
       2,
       "--source-system действует только вместе с --import"},
      {{"--swap-xy", "yes"}, 2, "--swap-xy действует только вместе с --import"},
      {{"--import", "a.xml", "--swap-xy", "1"}, 2, "--swap-xy принимает yes или no, а не 1"},
      {{"--import", "a.xml", "--swap-xy", ""}, 2, "--swap-xy принимает yes или no, а не пустое значение"},
      {{"--swap-xy", ""}, 2, "--swap-xy действует только вместе с --import"},
      {{"--without-coordinates", "keep"}, 2, "--without-coordinates действует только вместе с --import"},
      {{"--import", "a.xml", "--without-coordinates", "yes"},
       2,
       "--without-coordinates принимает keep или skip, а не yes"},
      {{"--import", "a.xml", "--without-coordinates", ""},
       2,
       "--without-coordinates принимает keep или skip, а не пустое значение"},
  };
  for (const auto& c : cases) {
    const THostRun run = RunHost(c.Arguments);
    EXPECT_EQ(run.Exit, c.Exit) << c.Arguments.back();
    const std::string& usage = c.Problem ? run.Err : run.Out;
    EXPECT_NE(usage.find("Использование:\n"), std::string::npos) << usage;
    EXPECT_NE(usage.find("--import ПУТЬ"), std::string::npos) << usage;
    if (c.Problem) {
      EXPECT_EQ(run.Err.rfind(std::string("korvan-host: ") + c.Problem, 0), 0u) << run.Err;
    }
  }
}

// A path named that cannot be read and a row that fails are refused, in Russian with the system's reason,
// before the database is made.
TEST_F(ImportCommandTest, NothingIsWrittenBeforeThePathsAndTheRowAreChecked) {
  const std::string missing = Folder() + "/missing.xml", loop = Folder() + "/loop.xml";
  std::filesystem::create_symlink("loop.xml", loop);
  for (const auto& [path, reason] : {std::pair{missing, kMissing}, {loop, kLoop}}) {
    const THostRun run = RunHost(Command({"--import", kWest, "--import", path, Database()}));
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, "korvan-host: Файл \"" + path + "\" не удалось открыть: " + reason + "\n");
    EXPECT_FALSE(std::filesystem::exists(Database()));
  }

  const std::string row = "не строка системы координат";
  std::string refusal;
  try {
    THostCoordinateSystems(QEL_HOST_FOLDER).ReadRow(row);
  } catch (const std::exception& e) {
    refusal = e.what();
  }
  ASSERT_FALSE(refusal.empty());
  const THostRun run = RunHost(Command({"--import", kWest, "--coordinate-system", row, Database()}));
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Err, "korvan-host: " + refusal + "\n");
  EXPECT_FALSE(std::filesystem::exists(Database()));
}

// A definition given in place of the files' system row (a PROJ string, its commas no fields; a WKT text) is
// told the form expected, as the database's system is; a row whose format the catalog does not know keeps
// the catalog's message. Nothing is written.
TEST_F(ImportCommandTest, ADefinitionInPlaceOfTheFilesSystemRowIsToldTheFormExpected) {
  const std::string zone38 = "\"WGS 84 / UTM zone 38N\",\"EPSG\",\"32638\",0";
  const std::string formExpected =
      "korvan-host: Ошибка при получении данных о системе координат: Неверный формат описания системы координат: "
      "ожидается строка \"НАЗВАНИЕ\",\"ФОРМАТ\",\"ПАРАМЕТРЫ\",0 или 1 с форматом EPSG, PROJ4 или WKT, например "
      "\"WGS 84 / UTM zone 37N\",\"EPSG\",\"32637\",0 (другие примеры: --help)\n";
  const struct {
    std::string Row;
    std::string Refusal;
  } cases[] = {
      {"+proj=tmerc +lat_0=0 +lon_0=37.5 +k=1 +x_0=1300000 +y_0=-5500000 +ellps=krass "
       "+towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +units=m +no_defs",
       formExpected},
      {"GEOGCRS[\"WGS 84\",ID[\"EPSG\",4326]]", formExpected},
      {"\"x\",\"NOSUCH\",\"1\",1",
       "korvan-host: Параметры системы координат заданы неверно. Не известный формат: NOSUCH\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Row);
    const THostRun run =
        RunHost(Command({"--import", kWest, "--coordinate-system", zone38, "--source-system", c.Row, Database()}));
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, c.Refusal);
    EXPECT_FALSE(std::filesystem::exists(Database()));
  }
}

// A database the user may not write is refused with the window's message, and nothing is written to it,
// not even the coordinate system asked for.
TEST(ImportCommandDatabase, ADatabaseOpenForViewingIsRefusedAndLeftAsItWas) {
  TSharedTempFolder shared;
  ASSERT_FALSE(shared.Path().empty());
  const std::string database = shared.Path() + "/host.gpkg";
  OpenOrCreateHostDatabase(database, false);
  const std::string before = ReadText(database);
  const THostRun run = RunHostWithoutRoot({"--import", QEL_TEST_DATA_DIR "/shell/wizard/PlanWest.xml", "--coordinate-system",
                                           "\"WGS 84 / Pseudo-Mercator\",\"EPSG\",\"3857\",0", database});
  if (run.Exit == 126 || run.Exit == 127) GTEST_SKIP() << "the host cannot run as a user without rights here";
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Err, "korvan-host: Недоступно: база данных открыта только для просмотра (База данных \"" + database +
                     "\" недоступна для записи: нет прав на запись)\n");
  EXPECT_EQ(ReadText(database), before);
  EXPECT_FALSE(std::filesystem::exists(database + "-wal"));
}

namespace {

// Four plans of a folder, the second of aParcels parcels, long enough to be in progress when a signal
// comes as it starts, the others of a thousand.
std::vector<std::string> WriteFourPlans(const std::string& aFolder, int64_t aParcels) {
  std::filesystem::create_directories(aFolder);
  const std::vector<std::string> names = {"plan1.xml", "plan2.xml", "plan3.xml", "plan4.xml"};
  for (const std::string& name : names)
    TPlanGenerator::Write(aFolder + "/" + name,
                          {.FBlocks = 1, .FParcels = name == "plan2.xml" ? aParcels : 1000, .FVertices = 4});
  return names;
}

// The host importing aFolder into aDatabase; its standard error read until the second plan has started.
void StartAtTheSecondPlan(QProcess& aProcess, const std::vector<std::string>& anArguments, std::string& anErr) {
  aProcess.setProcessEnvironment(HostEnvironment());
  // Waiting for standard error, where the progress goes, not for the log's lines.
  aProcess.setReadChannel(QProcess::StandardError);
  aProcess.start(QStringLiteral(QEL_KORVAN_HOST), HostArguments(anArguments));
  while (anErr.find("Файл 2 из 4: ") == std::string::npos && aProcess.waitForReadyRead(60000))
    anErr += aProcess.readAllStandardError().toStdString();
}

// Returns once the database holds a thousand objects past aFirst (the first plan's), or the host has
// ended: the second plan is being written.
void WaitForObjectsOfTheSecondPlan(const QProcess& aProcess, const std::string& aDatabase, int64_t aFirst) {
  while (CountRows(aDatabase, "SELECT COUNT(*) FROM korvan_objects") <= aFirst + 1000 &&
         aProcess.state() == QProcess::Running)
    QThread::msleep(5);
}

} // namespace

// Ctrl-C, or SIGTERM, during the second of four plans says at once that the import stops, and the
// importer stops at its next check, inside the plan: what the plans wrote stays, the plan cut short is a
// file with the stop as its error, and the summary names the plans not started.
TEST_F(ImportCommandTest, CtrlCSaysAtOnceThatTheImportStopsAndStopsInsideTheFile) {
  const std::string folder = Folder() + "/agency";
  const int64_t parcels = 40000;
  const std::vector<std::string> names = WriteFourPlans(folder, parcels);
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const std::string database = Folder() + "/stopped" + std::to_string(signal) + ".gpkg";
    QProcess process;
    std::string err;
    StartAtTheSecondPlan(process, Command({"--import", folder, "--map", "new", database}), err);
    ASSERT_NE(err.find("Файл 2 из 4: "), std::string::npos) << err;
    WaitForObjectsOfTheSecondPlan(process, database, ReportedObjects(err));
    ::kill(static_cast<pid_t>(process.processId()), signal);
    ASSERT_TRUE(process.waitForFinished(120000));
    err += process.readAllStandardError().toStdString();
    const std::string out = process.readAllStandardOutput().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 130) << err;
    // The plan in progress when the signal arrives (on a busy machine a later one than the second) ends
    // with the stop, after the text that says the import stops.
    std::smatch cut;
    ASSERT_TRUE(std::regex_search(err, cut,
                                  std::regex(R"(Файл (\d) из 4: [^\n]*: ошибка: (Критическая ошибка: )?Процесс )"
                                             R"(принудительно остановлен \(объектов: (\d+), )")))
        << err;
    const size_t stopping = err.find("Импорт останавливается: он прервётся после объекта, который записывается сейчас");
    EXPECT_LT(stopping, static_cast<size_t>(cut.position(0))) << err;
    const int stopped = std::stoi(cut[1]);
    EXPECT_GE(stopped, 2);
    EXPECT_LT(std::stoll(cut[3]), stopped == 2 ? parcels : 1000) << err;
    if (stopped == 2) EXPECT_GT(std::stoll(cut[3]), 1000) << err;
    EXPECT_NE(err.find("Итог: импортировано " + std::to_string(stopped - 1) +
                       ", не распознано 0, с ошибкой 1, не начато " + std::to_string(4 - stopped) + "\n"),
              std::string::npos)
        << err;
    for (int i = 1; i <= 4; ++i)
      EXPECT_NE(err.find("  " + folder + "/" + names[i - 1] +
                         (i < stopped   ? ": импортирован\n"
                          : i > stopped ? ": не начат\n"
                                        : ": ошибка: ")),
                std::string::npos)
          << names[i - 1] << "\n" << err;
    EXPECT_NE(err.find("Импорт остановлен"), std::string::npos) << err;
    // A stopped run writes no closing lines; its logs are saved and named, the plan cut short in them.
    EXPECT_EQ(out.find("Процесс импорта завершен"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(
        out, std::regex(names[stopped - 1] + "  (Критическая ошибка: )?Процесс принудительно остановлен\n")))
        << out;
    EXPECT_NE(err.find("ParvekLogs_"), std::string::npos) << err;
    EXPECT_EQ(CountRows(database, "SELECT COUNT(*) FROM korvan_objects"), ReportedObjects(err) + std::stoll(cut[3]))
        << err;
    EXPECT_EQ(CountRows(database, "SELECT COUNT(*) FROM korvan_maps"), stopped);
  }
}

// A second stop request while the first is under way ends the program at once, saying what the database
// keeps: the plans ended, and at least the objects the plan in progress had written when last shown.
TEST_F(ImportCommandTest, ASecondCtrlCEndsAtOnceSayingWhatWasKept) {
  const std::string folder = Folder() + "/agency";
  const int64_t parcels = 40000;
  WriteFourPlans(folder, parcels);
  const std::string database = Folder() + "/interrupted.gpkg";
  QProcess process;
  std::string err;
  StartAtTheSecondPlan(process, Command({"--import", folder, "--map", "new", database}), err);
  ASSERT_NE(err.find("Файл 2 из 4: "), std::string::npos) << err;
  WaitForObjectsOfTheSecondPlan(process, database, ReportedObjects(err));
  // Two signals of different kinds are both delivered, the second while the first stop is under way.
  const pid_t pid = static_cast<pid_t>(process.processId());
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGINT);
  ASSERT_TRUE(process.waitForFinished(120000));
  err += process.readAllStandardError().toStdString();
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 130) << err;
  EXPECT_NE(err.find("Импорт останавливается: "), std::string::npos) << err;
  std::smatch kept;
  ASSERT_TRUE(std::regex_search(
      err, kept,
      std::regex(R"(korvan-host: импорт прерван повторным Ctrl-C\. В базе данных осталось записанное до этого: )"
                 R"(файлов завершено (\d) из 4; из файла (\d) \((plan\d\.xml)\) записано объектов: не меньше )"
                 R"((\d+), импорт его не закончен(; остальные файлы не начаты)?\. Журналы импорта не сохранены\.\n$)")))
      << err;
  const int ended = std::stoi(kept[1]);
  EXPECT_GE(ended, 1);
  EXPECT_EQ(std::stoi(kept[2]), ended + 1);
  EXPECT_EQ(kept[3], "plan" + std::to_string(ended + 1) + ".xml");
  EXPECT_EQ(kept[5].matched, ended + 1 < 4);
  // No summary: the program ended at once.
  EXPECT_EQ(err.find("Итог:"), std::string::npos) << err;
  const int64_t stored = CountRows(database, "SELECT COUNT(*) FROM korvan_objects");
  EXPECT_GE(stored, ReportedObjects(err) + std::stoll(kept[4])) << err;
  // The plan in progress was not written whole.
  EXPECT_LT(stored, ReportedObjects(err) + (kept[2] == "2" ? parcels : 1000)) << err;
}

// A commit that fails, another program's partial UNIQUE index refusing a parcel of a later batch while the
// batch after it is mapped and may be handed on: the file's line counts the objects the database holds.
TEST_F(ImportCommandTest, AFailedCommitsFileCountsOnlyWhatWasCommitted) {
  const TPlanShape shape{.FBlocks = 1, .FParcels = 3000, .FVertices = 4};
  const std::string plan = Folder() + "/plan.xml";
  TPlanGenerator::Write(plan, shape);
  OpenOrCreateHostDatabase(Database(), false);
  // Every object with an id a little past those the database has handed out takes the one key the index
  // allows a layer: the second parcel there is refused.
  const int64_t past =
      CountRows(Database(), "SELECT (s.value << 32) + c.next + 1400 FROM korvan_info AS s JOIN "
                            "korvan_counters AS c ON c.space = s.value WHERE s.key = 'own_space'");
  ASSERT_GT(past, 1400);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Database().c_str(), &db), SQLITE_OK);
  const std::string index =
      "CREATE UNIQUE INDEX foreign_once ON korvan_objects (layer_id) WHERE id > " + std::to_string(past);
  EXPECT_EQ(sqlite3_exec(db, index.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);

  const THostRun run = RunHost(Command({"--import", plan, "--map", "new", Database()}));
  EXPECT_EQ(run.Exit, 1) << run.Err;
  std::smatch line;
  ASSERT_TRUE(std::regex_search(
      run.Err, line,
      std::regex(
          R"(: ошибка: [^\n]*UNIQUE constraint failed: korvan_objects\.layer_id[^\n]* \(объектов: (\d+), )")))
      << run.Err;
  const int64_t stored = CountRows(Database(), "SELECT COUNT(*) FROM korvan_objects");
  EXPECT_GT(stored, 500);
  EXPECT_LT(stored, shape.FParcels);
  EXPECT_EQ(std::stoll(line[1]), stored) << run.Err;
}

// Off a terminal, one plain line per file as it starts and as it ends; on one, a single line redrawn in
// place, no wider than the terminal, with the file, its share read, the objects written and the time.
TEST_F(ImportCommandTest, ProgressIsOneLineRedrawnOnATerminalAndALinePerFileOtherwise) {
  const std::string longName = std::string(150, 'n') + ".xml";
  const std::string folder = AgencyFolder({{kEast, "east.xml"}, {kWest, longName}});
  const THostRun piped = RunHost(Command({"--import", folder, Folder() + "/piped.gpkg"}));
  EXPECT_EQ(piped.Exit, 0) << piped.Err;
  EXPECT_NE(piped.Err.find("Файл 1 из 2: " + folder + "/east.xml\n"), std::string::npos) << piped.Err;
  EXPECT_TRUE(std::regex_search(piped.Err, std::regex("Файл 1 из 2: " + folder +
                                                      "/east.xml: импортирован; не импортировано объектов без координат: 1 "
                                                      "\\(чтобы импортировать их, укажите --without-coordinates keep\\) "
                                                      "\\(объектов: \\d+, \\d+:\\d\\d:\\d\\d\\)\n")))
      << piped.Err;
  EXPECT_NE(piped.Err.find("Файл 2 из 2: " + folder + "/" + longName + ": импортирован"), std::string::npos) << piped.Err;
  EXPECT_EQ(piped.Err.find_first_of("\r\x1b"), std::string::npos) << piped.Err;

  const THostRun terminal =
      RunHostOnTerminal(Command({"--import", folder, Folder() + "/terminal.gpkg"}), 140);
  EXPECT_EQ(terminal.Exit, 0) << terminal.Out;
  EXPECT_EQ(terminal.Out.find("Файл 1 из 2: "), std::string::npos) << terminal.Out;
  EXPECT_NE(terminal.Out.find("Процесс импорта завершен\r\n"), std::string::npos) << terminal.Out;
  EXPECT_NE(terminal.Out.find("Итог: импортировано 2, не распознано 0, с ошибкой 0\r\n"), std::string::npos) << terminal.Out;
  // Every drawing of the line: from a carriage return to the erasure of the rest of the line.
  const std::regex drawn("\r(Файл (\\d) из 2 · прочитано (\\d+)% · объектов: (\\d+) · \\d+:\\d\\d:\\d\\d · ([^\r\x1b]*))\x1b\\[K");
  std::set<std::string> names;
  int drawings = 0;
  for (std::sregex_iterator it(terminal.Out.begin(), terminal.Out.end(), drawn), end; it != end; ++it, ++drawings) {
    const std::string line = (*it)[1];
    size_t characters = 0;
    for (char c : line) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_LE(characters, 139u) << line;
    EXPECT_NE((*it)[2], "0") << line; // the file the line is of, also after its end
    EXPECT_LE(std::stoi((*it)[3]), 100);
    names.insert((*it)[5]);
  }
  EXPECT_GE(drawings, 4) << terminal.Out; // each file's start and end at least
  EXPECT_TRUE(names.count("east.xml")) << terminal.Out;
  // The long name keeps its end, cut to the width.
  EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& aName) { return aName.rfind("…nnn", 0) == 0 && aName.size() > 20 && aName.substr(aName.size() - 7) == "nnn.xml"; }))
      << terminal.Out;
}

// On a terminal of 80 columns the line leaves a name too little room for the end that tells the files of
// a folder apart: each name gets a line of its own, whole, as its file starts, and the redrawn line stays
// within the width; on one of 40, where the line itself is wider, it is cut to the width.
TEST_F(ImportCommandTest, OnANarrowTerminalEachNameHasALineOfItsOwn) {
  const std::vector<std::string> names = {"talmir_extract_26_05_060402_east_block.xml",
                                          "talmir_extract_26_05_060402_west_block.xml"};
  const std::string folder = AgencyFolder({{kEast, names[0]}, {kWest, names[1]}});
  for (const unsigned short columns : {80, 40}) {
    SCOPED_TRACE(columns);
    const THostRun run = RunHostOnTerminal(
        Command({"--import", folder, Folder() + "/narrow" + std::to_string(columns) + ".gpkg"}), columns);
    EXPECT_EQ(run.Exit, 0) << run.Out;
    const std::vector<std::string> lines = PrintedLines(run.Out);
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string title = "Файл " + std::to_string(i + 1) + " из 2: " + folder + "/" + names[i];
      EXPECT_EQ(std::count(lines.begin(), lines.end(), title), 1) << title << "\n" << run.Out;
    }
    int drawings = 0;
    for (const std::string& line : lines)
      if (line.rfind("Файл ", 0) == 0 && line.find(" · прочитано ") != std::string::npos) {
        ++drawings;
        const size_t erased = line.rfind("\x1b[K");
        EXPECT_LE(Utf8Length(line.substr(0, erased)), columns - 1u) << line;
        EXPECT_EQ(erased, line.size() - 3) << line;
      }
    EXPECT_GE(drawings, 4) << run.Out;
  }
}

// Without a display the window is refused in Russian, saying what to do without one, before Qt would
// abort with a text of its own, and before a database is made; a display that does not open is named by
// the variable that gave it. (The import runs without one in every test here.)
TEST(HostWithoutDisplay, TheWindowIsRefusedInRussianSayingWhatToDo) {
  const std::string database = std::string(QEL_TEST_BINARY_DIR) + "/no-display.gpkg";
  std::filesystem::remove(database);
  const struct {
    const char* Platform;
    const char* Display;
    const char* Wayland;
    const char* Reason;
  } cases[] = {
      {nullptr, nullptr, nullptr, "его нет (не заданы ни DISPLAY, ни WAYLAND_DISPLAY)"},
      {"xcb", nullptr, nullptr, "его нет (не заданы ни DISPLAY, ни WAYLAND_DISPLAY)"},
      {"xcb", ":65000", nullptr, "открыть его не удалось (DISPLAY=:65000)"},
      {nullptr, ":65000", nullptr, "открыть его не удалось (DISPLAY=:65000)"},
      // A Wayland desktop gives only WAYLAND_DISPLAY.
      {nullptr, nullptr, "nonexistent-0", "открыть его не удалось (WAYLAND_DISPLAY=nonexistent-0)"},
      {"wayland", ":65000", "nonexistent-0", "открыть его не удалось (WAYLAND_DISPLAY=nonexistent-0)"},
      {nullptr, ":65000", "nonexistent-0", "открыть его не удалось (WAYLAND_DISPLAY=nonexistent-0, DISPLAY=:65000)"},
      {"garbage", nullptr, nullptr, "открыть его не удалось (QT_QPA_PLATFORM=garbage)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    QProcessEnvironment environment = HostEnvironment();
    if (c.Platform) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromUtf8(c.Platform));
    if (c.Display) environment.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(c.Display));
    if (c.Wayland) environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromUtf8(c.Wayland));
    const THostRun run = RunHost({"--smoke", database}, environment);
    EXPECT_EQ(run.Exit, 3) << run.Err;
    EXPECT_EQ(
        run.Err.rfind(std::string("korvan-host: окну программы нужен дисплей, а ") + c.Reason + ". ", 0), 0u)
        << run.Err;
    // The program as it was named, the command the user has.
    EXPECT_NE(run.Err.find(std::string("QT_QPA_PLATFORM=offscreen ") + QEL_KORVAN_HOST + " --smoke"), std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find(std::string(": ") + QEL_KORVAN_HOST + " --import ПУТЬ"), std::string::npos) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(database));
  }
}

// The agency's X is the northing. Into a database of the local system the numbers go as the files give
// them unless X and Y are exchanged, and the summary then says that another GIS shows the map turned and
// how to exchange them; --swap-xy chooses for the run as the wizard's box does. A database of a system of
// its own is not told of it.
TEST_F(ImportCommandTest, XAndYAreExchangedAsAskedAndAMapTurnedInAnotherGisIsToldOf) {
  const std::string plan = kData + "/apps/korvan-host/PlanZone37.xml";
  const std::string turned = "в другой ГИС карта будет выглядеть повёрнутой";
  const struct {
    const char* Swap;
    bool Exchanged;
  } cases[] = {{nullptr, false}, {"yes", true}, {"no", false}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string database = Folder() + "/local" + std::to_string(n++) + ".gpkg";
    std::vector<std::string> arguments{"--import", plan};
    if (c.Swap) arguments.insert(arguments.end(), {"--swap-xy", c.Swap});
    arguments.push_back(database);
    const THostRun run = RunHost(Command(arguments));
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const std::vector<std::pair<double, double>> vertices = ParcelVertices(database);
    EXPECT_EQ(HasVertex(vertices, {400000, 6180000}), c.Exchanged) << (c.Swap ? c.Swap : "-");
    EXPECT_EQ(HasVertex(vertices, {6180000, 400000}), !c.Exchanged) << (c.Swap ? c.Swap : "-");
    const size_t told = run.Err.find(turned);
    EXPECT_EQ(told != std::string::npos, !c.Exchanged) << run.Err;
    if (told == std::string::npos) continue;
    EXPECT_GT(told, run.Err.find("Итог: импортировано 1")) << run.Err;
    EXPECT_NE(run.Err.find("--swap-xy yes", told), std::string::npos) << run.Err;
  }
  const THostRun declared =
      RunHost(Command({"--import", plan, "--coordinate-system",
                       "\"WGS 84 / UTM zone 37N\",\"EPSG\",\"32637\",0", Folder() + "/utm.gpkg"}));
  ASSERT_EQ(declared.Exit, 0) << declared.Err;
  EXPECT_EQ(declared.Err.find(turned), std::string::npos) << declared.Err;
}

// A file whose document element names a kind of the agency that the add-on does not read is told as
// such (the capital-construction extracts of the older schema too: a building, a construction, a room),
// one of no kind as not recognised, and the summary then says once which kinds the add-on reads.
TEST_F(ImportCommandTest, FilesOfKindsNotReadAreToldAndTheKindsReadAreNamed) {
  const std::string room = Folder() + "/room.xml", other = Folder() + "/other.xml",
                    oldRoom = Folder() + "/old-room.xml";
  std::ofstream(room, std::ios::binary)
      << "<?xml version=\"1.0\"?>\n<extract_about_property_room><details/></extract_about_property_room>\n";
  std::ofstream(other, std::ios::binary) << "<?xml version=\"1.0\"?>\n<Sklad><Item/></Sklad>\n";
  std::ofstream(oldRoom, std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KPOKS><Realty><Flat CadastralNumber=\"77:02:0021010:1044:12\">"
         "<Area>41.5</Area></Flat></Realty></KPOKS>\n";
  const std::string folder =
      AgencyFolder({{kWest, "west.xml"}, {room, "room.xml"}, {other, "other.xml"}, {oldRoom, "old-room.xml"},
                    {kData + "/formats/Kvoks03.xml", "old-building.xml"},
                    {kData + "/formats/kvoks/Construction.xml", "old-construction.xml"}});
  const std::string kinds = "Импортируются файлы Талмира видов: " + ImportedKindsText() + ".\n";
  const THostRun run = RunHost(Command({"--import", folder, Database()}));
  EXPECT_EQ(run.Exit, 1) << run.Err;
  EXPECT_NE(
      run.Err.find("  " + folder +
                   "/room.xml: пропущен: вид файла Талмира не импортируется (extract_about_property_room)\n"),
      std::string::npos)
      << run.Err;
  for (const auto& [name, element] : {std::pair<std::string, std::string>{"old-building.xml", "KVOKS"},
                                      {"old-construction.xml", "KVOKS"},
                                      {"old-room.xml", "KPOKS"}})
    EXPECT_NE(run.Err.find("  " + folder + "/" + name + ": пропущен: вид файла Талмира не импортируется (" + element + ")\n"),
              std::string::npos)
        << run.Err;
  EXPECT_NE(run.Err.find("  " + folder + "/other.xml: пропущен, вид файла не распознан\n"), std::string::npos)
      << run.Err;
  const size_t named = run.Err.find(kinds);
  EXPECT_NE(named, std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find(kinds, named + 1), std::string::npos) << run.Err;
  EXPECT_GT(named, run.Err.find("Итог:")) << run.Err;
  const THostRun imported = RunHost(Command({"--import", kWest, Database()}));
  EXPECT_EQ(imported.Exit, 0) << imported.Err;
  EXPECT_EQ(imported.Err.find("Импортируются файлы Талмира видов"), std::string::npos) << imported.Err;
}

// Asked for every table of the database, as QGIS asks, GDAL offers what it lists by default, the layers'
// views, their tables of records and the list of layers, each of which reads whole; none of the store's
// own tables.
TEST_F(ImportCommandTest, AProgramAskingForEveryTableIsOfferedTheLayersAndTheirTablesOnly) {
  const THostRun run = RunHost(
      Command({"--import", kWest, "--import", kEast, "--import", kData + "/formats/Kvzu07.xml", Database()}));
  ASSERT_EQ(run.Exit, 0) << run.Err;
  std::map<std::string, std::string> listed, everyTable = EveryOgrTable(Database());
  for (const auto& [name, layer] : OgrLayers(Database()))
    listed[name] = "";
  EXPECT_GT(listed.size(), 10u);
  EXPECT_TRUE(listed.count("Слои"));
  EXPECT_EQ(everyTable, listed);
}

// The files' system given, the import transforms from it into the database's system as the wizard's
// method "По параметрам СК" does: the vertices lie where gdaltransform puts them. Without it the files'
// own numbers are written, and the summary says so.
TEST_F(ImportCommandTest, TheFilesSystemGivenTheCoordinatesAreTransformedIntoTheDatabases) {
  const std::string plan = AgencyFolder({{kData + "/apps/korvan-host/PlanZone37.xml", "zone37.xml"}}) + "/zone37.xml";
  const std::string zone38 = "\"WGS 84 / UTM zone 38N\",\"EPSG\",\"32638\",0";
  // The agency's X is the northing: the files' system has its X and Y exchanged.
  const THostRun run = RunHost(Command({"--import", plan, "--coordinate-system", zone38, "--source-system",
                                        "\"WGS 84 / UTM zone 37N\",\"EPSG\",\"32637\",1", Database()}));
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_NE(run.Err.find("Система координат файлов: WGS 84 / UTM zone 37N\n"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find("без пересчёта"), std::string::npos) << run.Err;
  QProcess gdal;
  gdal.start(QStringLiteral("gdaltransform"), {"-s_srs", "EPSG:32637", "-t_srs", "EPSG:32638", "-output_xy"});
  ASSERT_TRUE(gdal.waitForStarted()) << "gdaltransform (gdal-bin) is missing";
  // Three vertices of the file, easting first.
  gdal.write("400000 6180000\n400100 6180080\n400050 6180150\n");
  gdal.closeWriteChannel();
  ASSERT_TRUE(gdal.waitForFinished());
  std::istringstream expected(gdal.readAllStandardOutput().toStdString());
  const std::vector<std::pair<double, double>> transformed = ParcelVertices(Database());
  int compared = 0;
  for (double x, y; expected >> x >> y; ++compared) EXPECT_TRUE(HasVertex(transformed, {x, y})) << x << " " << y;
  EXPECT_EQ(compared, 3);
  EXPECT_FALSE(HasVertex(transformed, {6180000, 400000}));

  const std::string plain = Folder() + "/plain.gpkg";
  const THostRun untransformed = RunHost(Command({"--import", plan, "--coordinate-system", zone38, plain}));
  ASSERT_EQ(untransformed.Exit, 0) << untransformed.Err;
  EXPECT_NE(untransformed.Err.find("Координаты записаны такими, как они даны в файлах, без пересчёта в систему координат базы "
                                   "данных \"WGS 84 / UTM zone 38N\""),
            std::string::npos)
      << untransformed.Err;
  EXPECT_TRUE(HasVertex(ParcelVertices(plain), {6180000, 400000}));
}

// A files' system from which no point transforms into the database's (a height system, a grid that is not
// installed) is refused before anything is written, with the library's reason after the sentence; so is a
// local system, and any system where the database has none to transform into. No point decides it.
TEST_F(ImportCommandTest, AFilesSystemNoPointTransformsFromIsRefusedBeforeAnythingIsWritten) {
  const std::string plan =
      AgencyFolder({{kData + "/apps/korvan-host/PlanZone37.xml", "zone37.xml"}}) + "/zone37.xml";
  const std::string zone38 = "\"WGS 84 / UTM zone 38N\",\"EPSG\",\"32638\",0";
  const std::string local = Folder() + "/local.gpkg", utm = Folder() + "/utm.gpkg";
  ASSERT_EQ(RunHost(Command({"--import", plan, local})).Exit, 0);
  ASSERT_EQ(RunHost(Command({"--import", plan, "--coordinate-system", zone38, utm})).Exit, 0);
  const std::string sentence = "Координаты не пересчитываются из системы координат ";
  const struct {
    std::string Row;
    std::string Database;
    std::string Refusal; // the whole message, or its beginning when the library's reason follows
    std::string Reason;  // a word of the reason that follows
  } cases[] = {
      {"\"EGM96 height\",\"EPSG\",\"5773\",1", utm,
       sentence + "\"EGM96 height\" в систему координат \"WGS 84 / UTM zone 38N\": ", "система высот"},
      {"\"Сетка\",\"PROJ4\",\"+proj=utm +zone=37 +ellps=krass +nadgrids=nonexistent_grid.gsb +units=m +no_defs\",1", utm,
       sentence + "\"Сетка\" в систему координат \"WGS 84 / UTM zone 38N\": ", "nonexistent_grid.gsb"},
      {"\"Местная\",\"\",\"\",0", utm,
       "Строка системы координат файлов описывает локальную систему: из неё координаты не пересчитываются", ""},
      {"\"WGS 84 / UTM zone 37N\",\"EPSG\",\"32637\",1", local,
       "У базы данных нет системы координат, в которую пересчитать координаты файлов: задайте её (--coordinate-system)",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Row);
    const std::string before = ReadText(c.Database);
    const THostRun run = RunHost(Command({"--import", plan, "--source-system", c.Row, c.Database}));
    EXPECT_EQ(run.Exit, 1);
    const std::string head = "korvan-host: " + c.Refusal;
    ASSERT_EQ(run.Err.rfind(head, 0), 0u) << run.Err;
    const std::string reason = run.Err.substr(head.size(), run.Err.size() - head.size() - 1);
    EXPECT_EQ(run.Err.back(), '\n');
    EXPECT_EQ(reason.find('\n'), std::string::npos) << run.Err;
    if (c.Reason.empty()) EXPECT_EQ(reason, "") << run.Err;
    else EXPECT_NE(reason.find(c.Reason), std::string::npos) << run.Err;
    EXPECT_EQ(ReadText(c.Database), before);
    if (c.Database != utm) continue;
    // Asked to make the database in that system, the command makes nothing, and says why as well.
    const std::string fresh = Folder() + "/fresh.gpkg";
    const THostRun made =
        RunHost(Command({"--import", plan, "--coordinate-system", zone38, "--source-system", c.Row, fresh}));
    EXPECT_EQ(made.Exit, 1);
    EXPECT_EQ(made.Err, run.Err);
    EXPECT_FALSE(std::filesystem::exists(fresh));
  }
}


// A row the catalog refuses is refused with the catalog's message on lines of its own, as the program wrote
// it, its further line begun by a tab; what the row brings stays escaped (a files' system may have any
// caption, a database's system none with a control character): the import's database system, its files'
// system, and the window's database system.
TEST_F(ImportCommandTest, ARefusedRowKeepsTheLineBreaksOfTheMessageAndEscapesTheRow) {
  const std::string refused = "\"Нет такой\",\"EPSG\",\"999999\",0";
  const std::string coloured = "\"Нет\x1b[31m такой\",\"EPSG\",\"999999\",1";
  const std::string zone38 = "\"WGS 84 / UTM zone 38N\",\"EPSG\",\"32638\",0";
  QProcessEnvironment offscreen = HostEnvironment();
  offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const struct {
    std::vector<std::string> Arguments;
    QProcessEnvironment Environment;
    std::string Caption; // as printed
  } cases[] = {
      {{"--import", kWest, "--coordinate-system", refused, Database()}, HostEnvironment(), "Нет такой"},
      {{"--import", kWest, "--coordinate-system", zone38, "--source-system", coloured, Database()},
       HostEnvironment(), "Нет\\x1B[31m такой"},
      {{"--coordinate-system", refused, "--smoke", Database()}, offscreen, "Нет такой"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const THostRun run = RunHost(Command(cases[i].Arguments), cases[i].Environment);
    EXPECT_EQ(run.Exit, 1) << run.Err;
    const std::string head = "korvan-host: Координатная система заданная следующими параметрами \"" + cases[i].Caption +
                             " (EPSG:999999)\" не поддерживается.\n\tОшибка: ";
    EXPECT_EQ(run.Err.rfind(head, 0), 0u) << run.Err;
    // The catalog's reason, whatever its words, on that one line.
    EXPECT_GT(run.Err.size(), head.size() + 1) << run.Err;
    EXPECT_EQ(run.Err.find('\n', head.size()), run.Err.size() - 1) << run.Err;
    EXPECT_EQ(run.Err.find_first_of("\r\x1b"), std::string::npos) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(Database()));
  }
}

// A valid files' system imports wherever its area of use lies, whatever the database's area: a datum grid
// that covers the files (Germany, into a system whose area's centre lies in Norway), degrees east of 90°
// given latitude first. The vertices lie where gdaltransform puts them.
TEST_F(ImportCommandTest, AValidFilesSystemImportsWhereverItsAreaLies) {
  const std::string zone37 = ReadText(kData + "/apps/korvan-host/PlanZone37.xml");
  const struct {
    const char* Name;
    double X, Y, Scale; // where the plan is moved: the agency's X is the northing or the latitude
    std::string Database, Source;
    std::string GdalSource, GdalTarget;
  } cases[] = {
      {"germany", 5500000, 3500000, 1, "\"ETRS89 / UTM zone 32N\",\"EPSG\",\"25832\",0",
       "\"DHDN GK3 BETA2007\",\"PROJ4\",\"+proj=tmerc +lat_0=0 +lon_0=9 +k=1 +x_0=3500000 +y_0=0 +ellps=bessel "
       "+nadgrids=BETA2007.gsb +units=m +no_defs\",1",
       "+proj=tmerc +lat_0=0 +lon_0=9 +k=1 +x_0=3500000 +y_0=0 +ellps=bessel +nadgrids=BETA2007.gsb +units=m +no_defs",
       "EPSG:25832"},
      {"japan", 35.0, 139.7, 1e-5, "\"WGS 84 / UTM zone 54N\",\"EPSG\",\"32654\",0", "\"JGD2000\",\"EPSG\",\"4612\",1",
       "EPSG:4612", "EPSG:32654"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string plan = Folder() + "/" + c.Name + ".xml", database = Folder() + "/" + c.Name + ".gpkg";
    std::ofstream(plan, std::ios::binary) << MovedOrdinates(zone37, c.X, c.Y, c.Scale);
    const THostRun run = RunHost(
        Command({"--import", plan, "--coordinate-system", c.Database, "--source-system", c.Source, database}));
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out.find("Ошибка"), std::string::npos) << run.Out;
    // Three vertices of the file, easting (longitude) first.
    const std::vector<std::pair<double, double>> expected = GdalTransformed(
        c.GdalSource, c.GdalTarget,
        {{c.Y, c.X}, {c.Y + 100 * c.Scale, c.X + 80 * c.Scale}, {c.Y + 50 * c.Scale, c.X + 150 * c.Scale}});
    ASSERT_EQ(expected.size(), 3u);
    const std::vector<std::pair<double, double>> vertices = ParcelVertices(database);
    for (const auto& point : expected) EXPECT_TRUE(HasVertexNear(vertices, point)) << point.first << " " << point.second;
  }
}

// A parcel whose vertices do not transform is an error of that parcel, wherever it stands: first in the
// first file or last in the last, the other objects and files import all the same. The error line names
// the parcel and its first vertex that failed; the parcel keeps its values and has no geometry, so that
// no GIS draws it and the layer's extent is its neighbours'. Every line and the summary tell the file as
// imported with errors; a file none of whose shapes transform ends as an error.
TEST_F(ImportCommandTest, AShapeThatDoesNotTransformIsItsObjectsErrorWhereverItStands) {
  const std::string zone37 = ReadText(kData + "/apps/korvan-host/PlanZone37.xml");
  const size_t first = zone37.find("<Parcel "), second = zone37.find("<Parcel ", first + 1),
               last = zone37.find("</Parcels>");
  // X 6,160,000, Y 30,000,000: beyond the projection's domain.
  const std::string firstBad = MovedOrdinates(zone37, 6160000, 30000000, 1, first, second);
  const std::string lastBad = MovedOrdinates(zone37, 6160000, 30000000, 1, second, last);
  const std::string zone38 = "\"WGS 84 / UTM zone 38N\",\"EPSG\",\"32638\",0",
                    zone37Row = "\"WGS 84 / UTM zone 37N\",\"EPSG\",\"32637\",1";
  const struct {
    const char* Name;
    std::vector<std::pair<const std::string*, const char*>> Files;
    const char* Bad;        // the file with the parcel that fails
    const char* Parcel;     // the parcel that fails
    const char* Vertex;     // its first vertex
  } cases[] = {
      {"first", {{&firstBad, "a.xml"}, {&zone37, "b.xml"}}, "a.xml", "37:05:0102003:7", "(6160000, 30000000)"},
      {"last", {{&zone37, "a.xml"}, {&lastBad, "b.xml"}}, "b.xml", "37:05:0102003:8", "(6160100, 30000000)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string folder = Folder() + "/" + c.Name, database = Folder() + "/" + c.Name + ".gpkg";
    std::filesystem::create_directories(folder);
    for (const auto& [text, name] : c.Files) std::ofstream(folder + "/" + name, std::ios::binary) << *text;
    const THostRun run = RunHost(
        Command({"--import", folder, "--coordinate-system", zone38, "--source-system", zone37Row, database}));
    EXPECT_EQ(run.Exit, 1) << run.Err;
    const std::string error = std::string("Ошибка: Объект \"") + c.Parcel + "\": Не удается трансформировать точку " +
                              c.Vertex + "\n";
    EXPECT_NE(run.Out.find(error), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("Ошибка: ", run.Out.find(error) + 1), std::string::npos) << run.Out;
    const std::string bad = folder + "/" + c.Bad;
    const std::string good = folder + "/" + (std::string(c.Bad) == "a.xml" ? "b.xml" : "a.xml");
    EXPECT_NE(run.Err.find("\n  " + bad + ": импортирован, файл содержит ошибки (1)\n"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("\n  " + good + ": импортирован\n"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("Итог: импортировано 2 (из них содержат ошибки: 1), не распознано 0, с ошибкой 0\n"),
              std::string::npos)
        << run.Err;
    // The main log tells the file as its line does.
    EXPECT_NE(run.Out.find("  " + bad + "  файл импортирован, файл содержит ошибки (1)\n"), std::string::npos)
        << run.Out;
    // The parcel is stored with its values (in both files' maps), and drawn nowhere: it is a feature of the
    // parcels' view without a geometry, which the view's extent leaves out.
    const auto [extent, shown] = ParcelView(database);
    EXPECT_EQ(shown, (std::set<std::string>{"37:05:0102003:7", "37:05:0102003:8"}));
    EXPECT_EQ(StoredNumbers(database, c.Parcel), 2);
    EXPECT_GT(extent.MinX, 20000) << extent.MinX;
    EXPECT_GT(extent.MinY, 6000000) << extent.MinY;
    EXPECT_FALSE(HasVertex(ParcelVertices(database), {0, 0}));
    EXPECT_EQ(ParcelVertices(database).size(), std::string(c.Name) == "first" ? 20u : 25u);
  }

  // Every shape of the file fails: no coordinate is written and the file ends as an error.
  const std::string none = Folder() + "/none.xml", database = Folder() + "/none.gpkg";
  std::ofstream(none, std::ios::binary) << MovedOrdinates(zone37, 6160000, 30000000, 1);
  const THostRun run =
      RunHost(Command({"--import", none, "--coordinate-system", zone38, "--source-system", zone37Row, database}));
  EXPECT_EQ(run.Exit, 1) << run.Err;
  EXPECT_NE(run.Err.find("\n  " + none + ": ошибка: ни одна фигура файла не трансформирована, объекты записаны без "
                                         "координат (ошибок: 3)\n"),
            std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find("Итог: импортировано 0, не распознано 0, с ошибкой 1\n"), std::string::npos) << run.Err;
  EXPECT_TRUE(ParcelVertices(database).empty());
  EXPECT_EQ(StoredNumbers(database, "37:05:0102003:7"), 1);
  EXPECT_EQ(StoredNumbers(database, "37:05:0102003:8"), 1);
}

// A system's caption that holds a line break is printed escaped wherever it is printed, and is stored and
// read back; one holding a character the database's configuration cannot keep is refused. A stored
// configuration that does not read back is never taken for a database without a system.
TEST_F(ImportCommandTest, CaptionsCannotForgeTheSummaryAndReadBackOrAreRefused) {
  const std::string plan =
      AgencyFolder({{kData + "/apps/korvan-host/PlanZone37.xml", "zone37.xml"}}) + "/zone37.xml";
  const std::string forged = "Зона 38\nИтог: импортировано 9", escaped = "Зона 38\\nИтог: импортировано 9";
  const std::string row = "\"" + forged + "\",\"EPSG\",\"32638\",0";
  const auto summaries = [](const std::string& aPrinted) {
    const std::vector<std::string> lines = PrintedLines(aPrinted);
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& aLine) { return aLine.rfind("Итог:", 0) == 0; });
  };
  THostRun run = RunHost(Command({"--import", plan, "--coordinate-system", row, "--source-system",
                                  "\"Зона 37\nИтог: импортировано 9\",\"EPSG\",\"32637\",1", Database()}));
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_NE(run.Err.find("Система координат базы данных: " + escaped + "\n"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("Система координат файлов: Зона 37\\nИтог: импортировано 9\n"), std::string::npos)
      << run.Err;
  EXPECT_EQ(summaries(run.Err), 1) << run.Err;
  // Read back: the next run knows the database's system and names it.
  run = RunHost(Command({"--import", plan, Database()}));
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_NE(run.Err.find("без пересчёта в систему координат базы данных \"" + escaped + "\""),
            std::string::npos)
      << run.Err;
  EXPECT_EQ(summaries(run.Err), 1) << run.Err;

  const std::string coloured = Folder() + "/coloured.gpkg";
  run = RunHost(Command(
      {"--import", plan, "--coordinate-system", "\"red\x1b[31mRED\",\"EPSG\",\"32638\",0", coloured}));
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Err, "korvan-host: Система координат не сохраняется в базе данных: в её названии есть символ "
                     "U+001B, которого конфигурация базы данных не допускает\n");
  EXPECT_FALSE(std::filesystem::exists(coloured));
  // The files' system is never stored, only printed: its caption is taken whatever it holds, and printed
  // escaped.
  run = RunHost(Command({"--import", plan, "--source-system", "\"red\x1b[31mRED\",\"EPSG\",\"32637\",1", Database()}));
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_NE(run.Err.find("Система координат файлов: red\\x1B[31mRED\n"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find('\x1b'), std::string::npos) << run.Err;

  // A configuration another program left unreadable: the import says so and writes nothing.
  {
    TRef<THostDb> db = THostDb::Open(Database());
    const std::string broken = "<?xml version=\"1.0\"?><Configuration><CoordinateReference caption=\"x";
    db->WriteAddonData(DatabaseConfigurationKey, std::vector<uint8_t>(broken.begin(), broken.end()));
  }
  const std::string before = ReadText(Database());
  run = RunHost(Command({"--import", plan, Database()}));
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Err.rfind("korvan-host: Систему координат базы данных не удалось прочитать: ", 0), 0u)
      << run.Err;
  EXPECT_EQ(ReadText(Database()), before);
}

// On a terminal the share read of a plan of several blocks, whose readers each hold the file open at a
// place of their own, only grows and ends at 100 %; the objects written only grow; once a tenth is read,
// and never before, the line tells the time left. The share follows the writing, so that the time left
// means something: it is never further ahead of the objects written than the item readers can be, while
// the first reader runs a whole block ahead of them. Of four large blocks the first reader runs far ahead;
// of a hundred small ones, whose writing starts once the first reader is a block ahead, the share is
// drawn below a tenth at first.
TEST_F(ImportCommandTest, TheShareReadOnlyGrowsAndTheTimeLeftFollowsATenth) {
  const struct {
    int Blocks;
    int64_t Parcels;
    bool DrawnBelowATenth;
  } plans[] = {{4, 40000, false}, {100, 100000, true}};
  for (const auto& p : plans) {
    SCOPED_TRACE(p.Blocks);
    TPlanShape shape;
    shape.FBlocks = p.Blocks;
    shape.FParcels = p.Parcels;
    shape.FVertices = 4;
    const std::string plan = Folder() + "/plan" + std::to_string(p.Blocks) + "/plan.xml";
    std::filesystem::create_directories(std::filesystem::path(plan).parent_path());
    TPlanGenerator::Write(plan, shape);
    const THostRun run =
        RunHostOnTerminal(Command({"--import", plan, Folder() + "/plan" + std::to_string(p.Blocks) + ".gpkg"}));
    ASSERT_EQ(run.Exit, 0) << run.Out.substr(run.Out.size() - std::min<size_t>(run.Out.size(), 2000));
    const std::regex drawn("\rФайл 1 из 1 · прочитано (\\d+)% · объектов: (\\d+) · \\d+:\\d\\d:\\d\\d · "
                           "(осталось \\d+:\\d\\d:\\d\\d · )?plan\\.xml\x1b\\[K");
    struct TDraw {
      int Share;
      int64_t Objects;
      bool Timed;
    };
    std::vector<TDraw> draws;
    for (std::sregex_iterator it(run.Out.begin(), run.Out.end(), drawn), end; it != end; ++it)
      draws.push_back({std::stoi((*it)[1]), std::stoll((*it)[2]), (*it)[3].matched});
    ASSERT_GE(draws.size(), 5u);
    // Ahead of the objects written: the batch being mapped, the batches queued, and one more built by each
    // item reader while it waits for room; as a share of all, with a margin for the blocks' own parts and
    // what a reader's buffer holds.
    const double total = static_cast<double>(draws.back().Objects);
    const double ahead =
        100.0 * static_cast<double>((1 + kPlanBatchesAhead + kPlanItemReaders) * kPlanBatchItems) / total + 10;
    int share = 0, timed = 0, below = 0;
    int64_t objects = 0;
    std::string shares;
    for (const TDraw& draw : draws) {
      shares += " " + std::to_string(draw.Share) + "/" + std::to_string(draw.Objects) + (draw.Timed ? "+" : "");
      EXPECT_LE(draw.Share, 100.0 * static_cast<double>(draw.Objects) / total + ahead) << shares;
      EXPECT_GE(draw.Share, share) << shares;
      EXPECT_GE(draw.Objects, objects);
      below += draw.Share > 0 && draw.Share < 10;
      if (draw.Timed) {
        ++timed;
        EXPECT_GE(draw.Share, 10) << shares;
        EXPECT_LT(draw.Share, 100) << shares;
      }
      share = draw.Share;
      objects = draw.Objects;
    }
    EXPECT_EQ(share, 100) << shares;
    EXPECT_GT(timed, 0) << shares;
    if (p.DrawnBelowATenth) EXPECT_GT(below, 0) << shares;
  }
}

// Names that hold line breaks (the CR LF of the program's own messages among them) or a terminal's control
// sequence are printed escaped, on a terminal and off one: they add no line to the summary or the log and
// colour nothing.
TEST_F(ImportCommandTest, NamesCannotForgeTheSummaryNorSteerTheTerminal) {
  const std::string forged = "forged\n  x.xml: импортирован\nИтог: импортировано 9.xml", coloured = "red\x1b[31mRED.xml";
  const std::string folder =
      AgencyFolder({{kWest, forged}, {kEast, coloured}, {kWest, "windows\r\nИтог: импортировано 9.xml"}});
  const THostRun piped = RunHost(Command({"--import", folder, Database()}));
  EXPECT_EQ(piped.Exit, 0) << piped.Err;
  const THostRun terminal = RunHostOnTerminal(Command({"--import", folder, Folder() + "/terminal.gpkg"}));
  EXPECT_EQ(terminal.Exit, 0) << terminal.Out;
  for (const std::string& printed : {piped.Out + piped.Err, terminal.Out}) {
    const std::vector<std::string> lines = PrintedLines(printed);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& aLine) { return aLine.rfind("Итог:", 0) == 0; }), 1)
        << printed;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& aLine) { return aLine.rfind("  x.xml", 0) == 0; }), 0)
        << printed;
    EXPECT_EQ(printed.find("\x1b[31m"), std::string::npos) << printed;
    EXPECT_NE(printed.find("  " + folder + "/forged\\n  x.xml: импортирован\\nИтог: импортировано 9.xml: импортирован"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("  " + folder + "/red\\x1B[31mRED.xml: импортирован"), std::string::npos) << printed;
    EXPECT_NE(printed.find("  " + folder + "/windows\\r\\nИтог: импортировано 9.xml: импортирован"), std::string::npos)
        << printed;
    // The log's lines of the file name it so.
    EXPECT_NE(printed.find(folder + "/windows\\r\\nИтог: импортировано 9.xml  файл импортирован"), std::string::npos)
        << printed;
  }
}

// A name that is no UTF-8 is opened as the bytes it is, found in a folder or named, and printed with those
// bytes escaped. What a folder holds that does not open is in the summary with the system's reason after a
// Russian sentence, and so is a file named that the user may not read.
TEST_F(ImportCommandTest, NamesAreOpenedAsBytesAndEveryFileFoundIsInTheSummary) {
  const std::string folder = AgencyFolder({{kWest, "west\xff.xml"}});
  std::filesystem::create_symlink("loop.xml", folder + "/loop.xml");
  std::filesystem::create_symlink("gone", folder + "/gone.xml");
  const THostRun run = RunHost(Command({"--import", folder, Database()}));
  EXPECT_EQ(run.Exit, 1) << run.Err;
  EXPECT_NE(run.Err.find("Итог: импортировано 1, не распознано 0, с ошибкой 2\n"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("  " + folder + "/west\\xFF.xml: импортирован" + LeftOutRemark(1) + "\n"), std::string::npos)
      << run.Err;
  for (const auto& [name, reason] : {std::pair{"loop.xml", kLoop}, {"gone.xml", kMissing}}) {
    const std::string path = folder + "/" + name;
    EXPECT_NE(
        run.Err.find("  " + path + ": ошибка: Файл \"" + path + "\" не удалось открыть: " + reason + "\n"),
        std::string::npos)
        << run.Err;
  }
  // Named through a terminal, whose arguments go as bytes.
  const THostRun named = RunHostOnTerminal(Command({"--import", folder + "/west\xff.xml", Folder() + "/named.gpkg"}));
  EXPECT_EQ(named.Exit, 0) << named.Out;
  EXPECT_NE(named.Out.find("  " + folder + "/west\\xFF.xml: импортирован" + LeftOutRemark(1) + "\r\n"), std::string::npos)
      << named.Out;

  TSharedTempFolder shared;
  ASSERT_FALSE(shared.Path().empty());
  const std::string closed = shared.Path() + "/closed.xml";
  std::filesystem::copy_file(kWest, closed);
  ::chmod(closed.c_str(), 0);
  const THostRun refused = RunHostWithoutRoot({"--import", closed, shared.Path() + "/host.gpkg"});
  if (refused.Exit == 126 || refused.Exit == 127) GTEST_SKIP() << "the host cannot run as a user without rights here";
  EXPECT_EQ(refused.Exit, 1);
  EXPECT_EQ(refused.Err, "korvan-host: Файл \"" + closed + "\" не удалось открыть: " + kNoRights + "\n");
}

// The project's map asked for where the project has none: every file is named with the reason and what
// to do, which then works.
TEST_F(ImportCommandTest, TheProjectsMapAskedForWhereThereIsNoneNamesEveryFileAndWhatToDo) {
  const std::string folder = AgencyFolder({{kWest, "west.xml"}, {kEast, "east.xml"}});
  THostRun run = RunHost(Command({"--import", folder, "--map", "project", Database()}));
  EXPECT_EQ(run.Exit, 1);
  EXPECT_NE(run.Err.find("Итог: импортировано 0, не распознано 0, с ошибкой 2\n"), std::string::npos) << run.Err;
  for (const char* name : {"east.xml", "west.xml"})
    EXPECT_NE(run.Err.find("  " + folder + "/" + name +
                           ": ошибка: В проекте нет карты, в которую можно импортировать: сначала импортируйте файлы в новую "
                           "карту (--map one)\n"),
              std::string::npos)
        << run.Err;
  run = RunHost(Command({"--import", folder, "--map", "one", Database()}));
  EXPECT_EQ(run.Exit, 0) << run.Err;
  run = RunHost(Command({"--import", folder, "--map", "project", Database()}));
  EXPECT_EQ(run.Exit, 0) << run.Err;
}

// A parcel whose geometry another program left unreadable is named in a warning of the next import that
// writes to its layer; the import goes on and ends as it would.
TEST_F(ImportCommandTest, AGeometryTheStoreCannotReadIsNamedInAWarning) {
  THostRun run = RunHost(Command({"--import", kWest, "--map", "one", Database()}));
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const auto [table, view] = ParcelTables(Database());
  ASSERT_FALSE(table.empty());
  int64_t fid = 0;
  {
    sqlite3* db = nullptr;
    fid = CountRows(Database(), ("SELECT fid FROM \"" + table + "\"").c_str());
    ASSERT_GT(fid, 0);
    // As a program that fires no triggers writes it.
    ASSERT_EQ(sqlite3_open(Database().c_str(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    EXPECT_EQ(sqlite3_exec(db, ("UPDATE \"" + table + "\" SET geom = zeroblob(60)").c_str(), nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  run = RunHost(Command({"--import", kEast, "--map", "project", Database()}));
  EXPECT_EQ(run.Exit, 0) << run.Err;
  char id[13];
  std::snprintf(id, sizeof id, "%012llX", static_cast<unsigned long long>(fid));
  EXPECT_NE(
      run.Err.find(
          "Предупреждение: Геометрия объекта " + std::string(id) + " в таблице \"" + table +
          "\" не читается как геометрия GeoPackage: объект не учтён в охвате и пространственном индексе \"" +
          view + "\"\n"),
      std::string::npos)
      << run.Err;
}

// A folder's plan named in capitals is one the wizard takes.
TEST_F(ImportCommandTest, AFolderFileNamedInCapitalsIsImported) {
  const std::string folder = AgencyFolder({{kWest, "WEST.XML"}});
  const THostRun run = RunHost(Command({"--import", folder, Database()}));
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_NE(run.Err.find("  " + folder + "/WEST.XML: импортирован" + LeftOutRemark(1) + "\n"), std::string::npos) << run.Err;
}

// A database named in a folder that is not there is refused, by the window and the import alike, and no
// folder is made: a slip in a path leaves nothing behind. The default database gets its folder.
TEST_F(ImportCommandTest, ADatabaseInAMissingFolderIsRefusedUnlessItIsTheDefaultOne) {
  QProcessEnvironment environment = HostEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const std::string folder = Folder() + "/typo/deeper", database = folder + "/host.gpkg";
  for (const auto& arguments : {Command({"--import", kWest, database}), Command({"--smoke", database})}) {
    const THostRun run = RunHost(arguments, environment);
    EXPECT_EQ(run.Exit, 1) << arguments[2];
    EXPECT_EQ(run.Err, "korvan-host: Базу данных \"" + database + "\" не удалось создать: папки \"" + folder + "\" нет\n");
    EXPECT_FALSE(std::filesystem::exists(Folder() + "/typo"));
  }
  environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(Folder() + "/data/deeper"));
  const THostRun run = RunHost(Command({"--import", kWest}), environment);
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_TRUE(std::filesystem::exists(Folder() + "/data/deeper/korvan-host/Korvan.gpkg"));

  // A folder the user may not write: a Russian sentence, then the system's reason.
  TSharedTempFolder shared;
  ASSERT_FALSE(shared.Path().empty());
  const std::string closed = shared.Path() + "/closed";
  ASSERT_EQ(::mkdir(closed.c_str(), 0555), 0);
  const THostRun refused = RunHostWithoutRoot({"--import", kWest, closed + "/host.gpkg"});
  if (refused.Exit == 126 || refused.Exit == 127) GTEST_SKIP() << "the host cannot run as a user without rights here";
  EXPECT_EQ(refused.Exit, 1);
  EXPECT_EQ(refused.Err,
            "korvan-host: Не удалось создать базу данных \"" + closed + "/host.gpkg\": " + kNoRights + "\n");
}

// Qt's own notices (here that XDG_RUNTIME_DIR is not set) stay off the user's terminal, unless Qt's
// logging rules ask for them.
TEST_F(ImportCommandTest, QtsOwnNoticesStayOffTheTerminalUnlessAskedFor) {
  QProcessEnvironment environment = HostEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  environment.remove(QStringLiteral("QT_LOGGING_RULES"));
  for (const bool asked : {false, true}) {
    if (asked) environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));
    const THostRun run = RunHost(Command({"--smoke", Database()}), environment);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_NE(run.Out.find("окно показано"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Err.find("XDG_RUNTIME_DIR") != std::string::npos, asked) << run.Err;
  }
}

} // namespace
