// The host program's import without a window, run as a process of its own with no display: its exit
// codes and summary, its checks before anything is written, a stop by Ctrl-C, and its progress on a
// terminal and off one. (That it writes what the wizard writes is in ImportEndToEndTest.)

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QProcess>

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
#include "formats/documents/PlanStream.h"
#include "platform/text/CodePages.h"
#include "tests/apps/korvan-host/HostProcess.h"
#include "tests/host/OgrLayers.h"
#include "tests/shell/module/ModuleFixture.h"
#include "tests/support/SharedTempFolder.h"

namespace {

const std::string kData = QEL_TEST_DATA_DIR;
// Two small plans, each with one block and one parcel with coordinates.
const std::string kWest = kData + "/shell/wizard/PlanWest.xml";
const std::string kEast = kData + "/shell/wizard/PlanEast.xml";

std::string ReadText(const std::string& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int64_t CountRows(const std::string& aDatabase, const char* aSql) {
  sqlite3* db = nullptr;
  int64_t count = -1;
  if (sqlite3_open_v2(aDatabase.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, aSql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      count = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return count;
}

// The sum of the objects the end lines of the files give ("...: импортирован (объектов: N, ...)").
int64_t ReportedObjects(const std::string& aProgress) {
  int64_t sum = 0;
  const std::regex ended(R"(: импортирован \(объектов: (\d+), )");
  for (std::sregex_iterator it(aProgress.begin(), aProgress.end(), ended), end; it != end; ++it) sum += std::stoll((*it)[1]);
  return sum;
}

// The lines of what a program printed, split at line feeds and carriage returns, each without the
// erasure that may begin it.
std::vector<std::string> PrintedLines(const std::string& aPrinted) {
  std::vector<std::string> lines;
  size_t begin = 0;
  for (size_t end; (end = aPrinted.find_first_of("\r\n", begin)) != std::string::npos; begin = end + 1) {
    std::string line = aPrinted.substr(begin, end - begin);
    if (line.rfind("\x1b[K", 0) == 0) line.erase(0, 3);
    lines.push_back(line);
  }
  lines.push_back(aPrinted.substr(begin));
  return lines;
}

void AppendVertices(OGRGeometryH aGeometry, std::vector<std::pair<double, double>>& aVertices) {
  if (!aGeometry) return;
  for (int i = 0; i < OGR_G_GetGeometryCount(aGeometry); ++i) AppendVertices(OGR_G_GetGeometryRef(aGeometry, i), aVertices);
  for (int i = 0; i < OGR_G_GetPointCount(aGeometry); ++i) aVertices.emplace_back(OGR_G_GetX(aGeometry, i), OGR_G_GetY(aGeometry, i));
}

// Every vertex of the parcels, as GDAL reads them from the views of the parcels' layer.
std::vector<std::pair<double, double>> ParcelVertices(const std::string& aDatabase) {
  std::vector<std::pair<double, double>> vertices;
  for (const auto& layer : OgrLayers(aDatabase))
    if (layer.first.rfind("Земельные участки - ", 0) == 0)
      ForEachOgrFeature(aDatabase, layer.first, [&](OGRFeatureH aFeature) { AppendVertices(OGR_F_GetGeometryRef(aFeature), vertices); });
  return vertices;
}

bool HasVertex(const std::vector<std::pair<double, double>>& aVertices, std::pair<double, double> aVertex) {
  return std::any_of(aVertices.begin(), aVertices.end(), [&](const auto& aStored) {
    return std::abs(aStored.first - aVertex.first) < 1e-6 && std::abs(aStored.second - aVertex.second) < 1e-6;
  });
}

// The add-on module with its schema file and reference books in the test's folder, its log files in the
// test's configuration folder, and the command run on it.
class ImportCommandTest : public ModuleFixture {
protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    Host = TTestHost();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Folder() + "/config"));
    WriteConfig();
    std::filesystem::copy(kData + "/../../data/RefBooks", Folder() + "/module/RefBooks", std::filesystem::copy_options::recursive);
  }

  std::vector<std::string> Command(const std::vector<std::string>& anArguments) const {
    std::vector<std::string> arguments{"--register", ModuleFile()};
    arguments.insert(arguments.end(), anArguments.begin(), anArguments.end());
    return arguments;
  }
  // A folder of the test with copies of the given files under the given names.
  std::string AgencyFolder(const std::vector<std::pair<std::string, std::string>>& aFiles) const {
    const std::string folder = Folder() + "/agency";
    std::filesystem::create_directories(folder);
    for (const auto& [source, name] : aFiles) std::filesystem::copy_file(source, folder + "/" + name);
    return folder;
  }
  std::string Database() const { return Folder() + "/import.gpkg"; }
};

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
  EXPECT_NE(run.Err.find("  " + folder + "/west.xml: импортирован\n"), std::string::npos) << run.Err;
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
  for (const auto& [path, error] : {std::pair{missing, ENOENT}, {loop, ELOOP}}) {
    const THostRun run = RunHost(Command({"--import", kWest, "--import", path, Database()}));
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, "korvan-host: Файл \"" + path + "\" не удалось открыть: " + std::strerror(error) + "\n");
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

// Ctrl-C, or SIGTERM, during the second of four plans: that plan is imported to its end, the run stops at
// the check after it, what the two plans wrote stays, and the summary names the plans not started.
TEST_F(ImportCommandTest, CtrlCStopsAfterTheFileInProgressAndKeepsWhatWasCommitted) {
  const std::string folder = Folder() + "/agency";
  std::filesystem::create_directories(folder);
  TPlanShape shape;
  shape.FBlocks = 1;
  shape.FParcels = 4000;
  shape.FVertices = 4;
  const std::vector<std::string> names = {"plan1.xml", "plan2.xml", "plan3.xml", "plan4.xml"};
  for (const std::string& name : names) TPlanGenerator::Write(folder + "/" + name, shape);
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const std::string database = Folder() + "/stopped" + std::to_string(signal) + ".gpkg";
    QProcess process;
    process.setProcessEnvironment(HostEnvironment());
    process.start(QStringLiteral(QEL_KORVAN_HOST), HostArguments(Command({"--import", folder, "--map", "new", database})));
    std::string err;
    while (err.find("Файл 2 из 4: ") == std::string::npos && process.waitForReadyRead(60000))
      err += process.readAllStandardError().toStdString();
    ASSERT_NE(err.find("Файл 2 из 4: "), std::string::npos) << err;
    ::kill(static_cast<pid_t>(process.processId()), signal);
    ASSERT_TRUE(process.waitForFinished(120000));
    err += process.readAllStandardError().toStdString();
    const std::string out = process.readAllStandardOutput().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 130) << err;
    EXPECT_NE(err.find("Импорт остановлен"), std::string::npos) << err;
    // The run stops after the file in progress when the signal arrives; on a busy machine that may be a
    // file after the one whose start was read.
    int started = 2;
    while (started < 4 && err.find("Файл " + std::to_string(started + 1) + " из 4") != std::string::npos) ++started;
    ASSERT_LT(started, 4) << err;
    EXPECT_NE(err.find("Итог: импортировано " + std::to_string(started) + ", не распознано 0, с ошибкой 0, не начато " +
                       std::to_string(4 - started) + "\n"),
              std::string::npos)
        << err;
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_NE(err.find("  " + folder + "/" + names[i] + (static_cast<int>(i) < started ? ": импортирован\n" : ": не начат\n")),
                std::string::npos)
          << names[i] << "\n" << err;
    // A stopped run writes no closing lines; its logs are saved and named.
    EXPECT_EQ(out.find("Процесс импорта завершен"), std::string::npos) << out;
    EXPECT_NE(err.find("ParvekLogs_"), std::string::npos) << err;
    const int64_t objects = CountRows(database, "SELECT COUNT(*) FROM korvan_objects");
    EXPECT_GT(objects, started * shape.FParcels);
    EXPECT_EQ(objects, ReportedObjects(err)) << err;
    EXPECT_EQ(CountRows(database, "SELECT COUNT(*) FROM korvan_maps"), started);
  }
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
                                                      "/east.xml: импортирован \\(объектов: \\d+, \\d+:\\d\\d:\\d\\d\\)\n")))
      << piped.Err;
  EXPECT_NE(piped.Err.find("Файл 2 из 2: " + folder + "/" + longName + ": импортирован"), std::string::npos) << piped.Err;
  EXPECT_EQ(piped.Err.find_first_of("\r\x1b"), std::string::npos) << piped.Err;

  const THostRun terminal = RunHostOnTerminal(Command({"--import", folder, Folder() + "/terminal.gpkg"}), 100);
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
    EXPECT_LE(characters, 99u) << line;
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

// On a terminal the share read of a plan of several blocks, whose readers each hold the file open at a
// place of their own, only grows and ends at 100 %; the objects written only grow; once a tenth is read,
// the line tells the time left. The share follows the writing, so that the time left means something: it
// is never further ahead of the objects written than the item readers can be, while the first reader
// runs a whole block ahead of them.
TEST_F(ImportCommandTest, TheShareReadOnlyGrowsAndTheTimeLeftFollowsATenth) {
  TPlanShape shape;
  shape.FBlocks = 4;
  shape.FParcels = 40000;
  shape.FVertices = 4;
  const std::string plan = Folder() + "/plan.xml";
  TPlanGenerator::Write(plan, shape);
  const THostRun run = RunHostOnTerminal(Command({"--import", plan, Database()}));
  ASSERT_EQ(run.Exit, 0) << run.Out.substr(run.Out.size() - std::min<size_t>(run.Out.size(), 2000));
  const std::regex drawn("\rФайл 1 из 1 · прочитано (\\d+)% · объектов: (\\d+) · \\d+:\\d\\d:\\d\\d · (осталось \\d+:\\d\\d:\\d\\d · )?plan\\.xml\x1b\\[K");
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
  int share = 0, timed = 0;
  int64_t objects = 0;
  std::string shares;
  for (const TDraw& draw : draws) {
    shares += " " + std::to_string(draw.Share) + "/" + std::to_string(draw.Objects);
    EXPECT_LE(draw.Share, 100.0 * static_cast<double>(draw.Objects) / total + ahead) << shares;
    EXPECT_GE(draw.Share, share) << shares;
    EXPECT_GE(draw.Objects, objects);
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
}

// Names that hold line breaks or a terminal's control sequence are printed escaped, on a terminal and off
// one: they add no line to the summary and colour nothing.
TEST_F(ImportCommandTest, NamesCannotForgeTheSummaryNorSteerTheTerminal) {
  const std::string forged = "forged\n  x.xml: импортирован\nИтог: импортировано 9.xml", coloured = "red\x1b[31mRED.xml";
  const std::string folder = AgencyFolder({{kWest, forged}, {kEast, coloured}});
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
  EXPECT_NE(run.Err.find("  " + folder + "/west\\xFF.xml: импортирован\n"), std::string::npos) << run.Err;
  for (const auto& [name, error] : {std::pair{"loop.xml", ELOOP}, {"gone.xml", ENOENT}}) {
    const std::string path = folder + "/" + name;
    EXPECT_NE(run.Err.find("  " + path + ": ошибка: Файл \"" + path + "\" не удалось открыть: " + std::strerror(error) + "\n"),
              std::string::npos)
        << run.Err;
  }
  // Named through a terminal, whose arguments go as bytes.
  const THostRun named = RunHostOnTerminal(Command({"--import", folder + "/west\xff.xml", Folder() + "/named.gpkg"}));
  EXPECT_EQ(named.Exit, 0) << named.Out;
  EXPECT_NE(named.Out.find("  " + folder + "/west\\xFF.xml: импортирован\r\n"), std::string::npos) << named.Out;

  TSharedTempFolder shared;
  ASSERT_FALSE(shared.Path().empty());
  const std::string closed = shared.Path() + "/closed.xml";
  std::filesystem::copy_file(kWest, closed);
  ::chmod(closed.c_str(), 0);
  const THostRun refused = RunHostWithoutRoot({"--import", closed, shared.Path() + "/host.gpkg"});
  if (refused.Exit == 126 || refused.Exit == 127) GTEST_SKIP() << "the host cannot run as a user without rights here";
  EXPECT_EQ(refused.Exit, 1);
  EXPECT_EQ(refused.Err, "korvan-host: Файл \"" + closed + "\" не удалось открыть: " + std::strerror(EACCES) + "\n");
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
  std::string table, view;
  int64_t fid = 0;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Database().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db,
                           "SELECT 'korvan_gpkg_' || l.feature_table, v.view_name FROM korvan_layers l JOIN "
                           "korvan_gpkg_views v ON v.layer_id = l.id WHERE l.name = 'Земельные участки'",
                           -1, &st, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    view = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    sqlite3_finalize(st);
    sqlite3_close(db);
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
  EXPECT_NE(run.Err.find("  " + folder + "/WEST.XML: импортирован\n"), std::string::npos) << run.Err;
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
  EXPECT_EQ(refused.Err, "korvan-host: Не удалось создать базу данных \"" + closed + "/host.gpkg\": " + std::strerror(EACCES) + "\n");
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
