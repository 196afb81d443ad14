// The host program's import without a window, run as a process of its own with no display: its exit
// codes and summary, its checks before anything is written, a stop by Ctrl-C, and its progress on a
// terminal and off one. (That it writes what the wizard writes is in ImportEndToEndTest.)

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QProcess>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "apps/korvan-host/HostCoordinateSystems.h"
#include "apps/korvan-host/HostDatabase.h"
#include "bench/PlanGenerator.h"
#include "platform/text/CodePages.h"
#include "tests/apps/korvan-host/HostProcess.h"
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

// A missing file and a row that fails are refused with the messages of the window, before the database
// is made.
TEST_F(ImportCommandTest, NothingIsWrittenBeforeThePathsAndTheRowAreChecked) {
  const std::string missing = Folder() + "/missing.xml";
  THostRun run = RunHost(Command({"--import", kWest, "--import", missing, Database()}));
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Err, "korvan-host: Cannot open file \"" + missing + "\". " + std::strerror(ENOENT) + "\n");
  EXPECT_FALSE(std::filesystem::exists(Database()));

  const std::string row = "не строка системы координат";
  std::string refusal;
  try {
    THostCoordinateSystems(QEL_HOST_FOLDER).ReadRow(row);
  } catch (const std::exception& e) {
    refusal = e.what();
  }
  ASSERT_FALSE(refusal.empty());
  run = RunHost(Command({"--import", kWest, "--coordinate-system", row, Database()}));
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
  OpenOrCreateHostDatabase(database);
  const std::string before = ReadText(database);
  int output[2];
  ASSERT_EQ(::pipe(output), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(output[1], STDERR_FILENO);
    ::close(output[0]);
    ::unsetenv("DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    if (!GiveUpRoot()) ::_exit(126);
    ::execl(QEL_KORVAN_HOST, QEL_KORVAN_HOST, "--import", QEL_TEST_DATA_DIR "/shell/wizard/PlanWest.xml", "--coordinate-system",
            "\"WGS 84 / Pseudo-Mercator\",\"EPSG\",\"3857\",0", database.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(output[1]);
  std::string err;
  char buffer[1024];
  for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) != 0;)
    if (n > 0) err.append(buffer, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  ::close(output[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127) GTEST_SKIP() << "the host cannot run as a user without rights here";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(err, "korvan-host: Недоступно: база данных открыта только для просмотра (База данных \"" + database +
                     "\" недоступна для записи: нет прав на запись)\n");
  EXPECT_EQ(ReadText(database), before);
  EXPECT_FALSE(std::filesystem::exists(database + "-wal"));
}

// Ctrl-C during the second of four plans: that plan is imported to its end, the run stops at the check
// after it, and what the two plans wrote stays.
TEST_F(ImportCommandTest, CtrlCStopsAfterTheFileInProgressAndKeepsWhatWasCommitted) {
  const std::string folder = Folder() + "/agency";
  std::filesystem::create_directories(folder);
  TPlanShape shape;
  shape.FBlocks = 1;
  shape.FParcels = 4000;
  shape.FVertices = 4;
  for (const char* name : {"plan1.xml", "plan2.xml", "plan3.xml", "plan4.xml"}) TPlanGenerator::Write(folder + "/" + name, shape);
  QProcess process;
  process.setProcessEnvironment(HostEnvironment());
  process.start(QStringLiteral(QEL_KORVAN_HOST), HostArguments(Command({"--import", folder, "--map", "new", Database()})));
  std::string err;
  while (err.find("Файл 2 из 4: ") == std::string::npos && process.waitForReadyRead(60000))
    err += process.readAllStandardError().toStdString();
  ASSERT_NE(err.find("Файл 2 из 4: "), std::string::npos) << err;
  ::kill(static_cast<pid_t>(process.processId()), SIGINT);
  ASSERT_TRUE(process.waitForFinished(120000));
  err += process.readAllStandardError().toStdString();
  const std::string out = process.readAllStandardOutput().toStdString();
  EXPECT_EQ(process.exitCode(), 130) << err;
  EXPECT_NE(err.find("Импорт остановлен"), std::string::npos) << err;
  // The run stops after the file in progress when the signal arrives; on a busy machine that may be a
  // file after the one whose start was read.
  int started = 2;
  while (started < 4 && err.find("Файл " + std::to_string(started + 1) + " из 4") != std::string::npos) ++started;
  ASSERT_LT(started, 4) << err;
  EXPECT_NE(err.find("Итог: импортировано " + std::to_string(started) + ", не распознано 0, с ошибкой 0\n"),
            std::string::npos)
      << err;
  // A stopped run writes no closing lines; its logs are saved and named.
  EXPECT_EQ(out.find("Процесс импорта завершен"), std::string::npos) << out;
  EXPECT_NE(err.find("ParvekLogs_"), std::string::npos) << err;
  const int64_t objects = CountRows(Database(), "SELECT COUNT(*) FROM korvan_objects");
  EXPECT_GT(objects, started * shape.FParcels);
  EXPECT_EQ(objects, ReportedObjects(err)) << err;
  EXPECT_EQ(CountRows(Database(), "SELECT COUNT(*) FROM korvan_maps"), started);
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

} // namespace
