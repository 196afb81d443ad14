// The main road: the host program loads the add-on, the user opens the wizard from the menu, adds agency
// files through the open dialog, walks the pages, runs the import, reads the log and moves the map view
// to what was imported; a second run in update mode changes no counts. With PARVEK_E2E_DIR set, every
// agency file of that folder is imported the same way, into the entry of the wizard's map list that
// PARVEK_E2E_MAP gives (0, a new map for each file, unless set), and the counts per layer are printed (the
// database is copied whole into the folder PARVEK_E2E_KEEP names). Message boxes are answered and their
// texts printed, so that a run that fails ends.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "apps/korvan-host/HostDatabase.h"
#include "apps/korvan-host/HostWindow.h"
#include "bench/dump/StoreDump.h"
#include "tests/apps/korvan-host/HostProcess.h"
#include "tests/shell/module/ModuleFixture.h"

namespace {

const char* const CommandPath = "&Сервис\\&Импорт\\Талмир...";

QWidget* ImportForm() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "ImportForm") return widget;
  return nullptr;
}

template <class T> T* Child(QWidget* aForm, const char* aName) {
  T* child = aForm->findChild<T*>(QString::fromLatin1(aName));
  if (!child) throw std::runtime_error(std::string("no control ") + aName);
  return child;
}

// The user of the headless runner: every message box that comes up is answered with its default button and
// its text printed, so that nothing waits for a click that never comes.
class TMessageBoxAnswerer : public QObject {
public:
  TMessageBoxAnswerer() {
    FTimer.setInterval(20);
    connect(&FTimer, &QTimer::timeout, this, [this] { Answer(); });
    FTimer.start();
  }
  const std::vector<std::string>& Texts() const { return FTexts; }
  const std::vector<QMessageBox::Icon>& Icons() const { return FIcons; }

private:
  void Answer() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || !box->isVisible()) continue;
      FTexts.push_back(box->text().toStdString());
      FIcons.push_back(box->icon());
      std::cout << "message box: " << FTexts.back() << std::endl;
      if (QAbstractButton* button = box->defaultButton()) button->click();
      else box->reject();
    }
  }

  QTimer FTimer;
  std::vector<std::string> FTexts;
  std::vector<QMessageBox::Icon> FIcons;
};

// Objects per layer name in a database file, read through a connection of its own.
std::map<std::string, int> ObjectsPerLayer(const std::string& aFileName) {
  std::map<std::string, int> counts;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(aFileName.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return counts;
  }
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT l.name, COUNT(o.id) FROM korvan_layers l LEFT JOIN korvan_objects o ON o.layer_id = l.id "
                     "GROUP BY l.id",
                     -1, &st, nullptr);
  while (st && sqlite3_step(st) == SQLITE_ROW)
    counts[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] += sqlite3_column_int(st, 1);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return counts;
}

// A copy of a database that the host still holds open, taken through SQLite's backup so that what is
// still in the write-ahead log is in it; the copy keeps a rollback journal, so it stands alone as one file.
void KeepDatabase(const std::string& aFileName, const std::string& aFolder) {
  using TConnection = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
  const auto open = [](const std::string& aName, int aFlags) {
    sqlite3* db = nullptr;
    const int status = sqlite3_open_v2(aName.c_str(), &db, aFlags, nullptr);
    TConnection connection(db, &sqlite3_close);
    if (status != SQLITE_OK) throw std::runtime_error("cannot open " + aName + ": " + sqlite3_errstr(status));
    return connection;
  };
  std::filesystem::create_directories(aFolder);
  const std::string target = aFolder + "/" + std::filesystem::path(aFileName).filename().string();
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(target + suffix);
  TConnection source = open(aFileName, SQLITE_OPEN_READONLY);
  TConnection copy = open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
  if (!backup) throw std::runtime_error("cannot copy " + aFileName + ": " + sqlite3_errmsg(copy.get()));
  const int step = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  if (step != SQLITE_DONE) throw std::runtime_error("cannot copy " + aFileName + ": " + sqlite3_errstr(step));
  if (sqlite3_exec(copy.get(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot leave the write-ahead log in " + target + ": " + sqlite3_errmsg(copy.get()));
}

// A fixture of every kind below tests/data/formats, the extract about a capital construction (a kind no
// recognition yields) last.
const std::vector<const char*>& EveryKind() {
  static const std::vector<const char*> names = {
      "plans/Kpt10.xml", "plans/Kpt09.xml", "plans/Kpt08.xml", "plans/EKpt01.xml", "landplots/Kvzu07.xml",
      "landplots/Kvzu06.xml", "landplots/Kpzu06.xml", "landplots/SchemaParcels01.xml",
      "extracts/ExtractAboutPropertyLand.xml", "extracts/ExtractAboutPropertyBuild.xml",
      "extracts/ExtractAboutPropertyConstruction.xml", "extracts/ExtractBaseParamsLand.xml",
      "extracts/ExtractBaseParamsBuild.xml", "extracts/ExtractBaseParamsConstruction.xml", "lfr/Lfr051.xml",
      "kvoks/Building.xml"};
  return names;
}

class ImportEndToEndTest : public ModuleFixture {
protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Folder() + "/config"));
    WriteConfig();
    std::filesystem::copy(std::string(QEL_TEST_DATA_DIR) + "/../../data/RefBooks", Folder() + "/module/RefBooks",
                          std::filesystem::copy_options::recursive);
    Window = std::make_unique<THostWindow>(Host.App);
    Window->show();
    ASSERT_TRUE(Window->RegisterModule(ModuleFile()));
    Window->LoadAddons();
    QAction* command = Window->FindCommand(CommandPath);
    ASSERT_NE(command, nullptr);
    command->trigger();
    Form = ImportForm();
    ASSERT_NE(Form, nullptr);
    ASSERT_TRUE(Form->isVisible()) << Window->Log().toPlainText().toStdString();
  }
  void TearDown() override {
    Window.reset();
    ModuleFixture::TearDown();
  }

  // Adds the files through the wizard's open dialog, answered as a user would; a dialog that refuses the
  // names is cancelled.
  void AddFiles(const std::vector<std::string>& aFiles) {
    QTimer::singleShot(0, [aFiles] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      QString names;
      for (const std::string& file : aFiles) names += QStringLiteral("\"%1\" ").arg(QString::fromStdString(file));
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(names);
      QMetaObject::invokeMethod(dialog, "accept");
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the open dialog refused the names";
        dialog->reject();
      }
    });
    Child<QPushButton>(Form, "AddFileToListBitBtn")->click();
  }
  void Run() {
    Child<QPushButton>(Form, "btnNext")->click();
    Child<QPushButton>(Form, "btnNext")->click();
    Child<QPushButton>(Form, "btnNext")->click(); // "Импорт"
  }
  std::string LogText() { return Child<QTextBrowser>(Form, "LogRichEdit")->toPlainText().toStdString(); }

  // Imports every agency file of a folder as the README offers it, into the entry aMap of the wizard's map
  // list, and prints what was listed, the log and the objects per layer. A name the open dialog cannot take
  // (not in the locale's encoding) is printed and left out.
  void ImportFolder(const std::string& aFolder, int aMap = 0) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(aFolder)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
      const std::string name = entry.path().string();
      if (QFile::encodeName(QFile::decodeName(QByteArray::fromStdString(name))).toStdString() == name) files.push_back(name);
      else std::cout << "left out, the open dialog cannot name it: " << name << "\n";
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no .xml file in " << aFolder;
    AddFiles(files);
    QComboBox* maps = Child<QComboBox>(Form, "cbbMaps");
    ASSERT_TRUE(aMap >= 0 && aMap < maps->count()) << "the map list has no entry " << aMap << " (0 to " << maps->count() - 1 << ")";
    maps->setCurrentIndex(aMap);
    std::cout << "into: " << maps->currentText().toStdString() << "\n";
    QTreeWidget* list = Child<QTreeWidget>(Form, "lvFiles");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      std::cout << list->topLevelItem(i)->text(3).toStdString() << ": " << list->topLevelItem(i)->text(1).toStdString() << " "
                << list->topLevelItem(i)->text(2).toStdString() << "\n";
    Run();
    std::cout << LogText() << "\n";
    for (const auto& [layer, count] : ObjectsPerLayer(Folder() + "/host.gpkg")) std::cout << "  " << layer << ": " << count << "\n";
  }

  // Answers the message boxes of every test, as the headless runner's user.
  TMessageBoxAnswerer Boxes;
  std::unique_ptr<THostWindow> Window;
  QWidget* Form = nullptr;
};

TEST_F(ImportEndToEndTest, FixturesOfEveryKindThroughTheWizard) {
  const std::string data = QEL_TEST_DATA_DIR "/formats/";
  std::vector<std::string> files;
  for (const char* name : EveryKind()) files.push_back(data + name);
  // The extract about a capital construction is a kind no recognition yields: listed as unknown, then
  // passed over without a line.
  const std::string kvoks = files.back();
  AddFiles(files);
  QTreeWidget* list = Child<QTreeWidget>(Form, "lvFiles");
  ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(files.size()));
  // Into the project's map, so that the second run updates what the first wrote.
  QComboBox* maps = Child<QComboBox>(Form, "cbbMaps");
  ASSERT_EQ(maps->count(), 3);
  maps->setCurrentIndex(2);
  for (int i = 0; i + 1 < list->topLevelItemCount(); ++i) {
    EXPECT_NE(list->topLevelItem(i)->text(1).toStdString(), "Неизвестный") << files[i];
    EXPECT_FALSE(list->topLevelItem(i)->text(2).isEmpty()) << files[i];
  }
  EXPECT_EQ(list->topLevelItem(list->topLevelItemCount() - 1)->text(1).toStdString(), "Неизвестный");

  Run();
  const std::string log = LogText();
  EXPECT_NE(log.find("Процесс импорта запущен"), std::string::npos);
  for (const std::string& file : files)
    if (file != kvoks) EXPECT_NE(log.find(file), std::string::npos) << file;
  EXPECT_EQ(log.find(kvoks), std::string::npos) << log;
  EXPECT_TRUE(Boxes.Texts().empty());
  EXPECT_NE(log.find("Журнал процесса импорта сохранен в файле"), std::string::npos);
  QPushButton* goTo = Child<QPushButton>(Form, "GoToImportedObjectsButton");
  std::vector<std::string> saved;
  for (const auto& entry : std::filesystem::directory_iterator(Folder() + "/config/Parvek")) saved.push_back(entry.path().filename());
  // The run's log, for the objects the fixtures give without coordinates its warnings, and its errors: the
  // unified-register fixtures carry marker texts where numbers and dates go, which the host refuses. No
  // other file has an error, and no other error is logged.
  const auto savedAs = [&](const std::string& aBase) {
    return std::count_if(saved.begin(), saved.end(), [&](const std::string& aName) { return aName.rfind(aBase + "_", 0) == 0; });
  };
  EXPECT_EQ(savedAs("ParvekLogs"), 1) << log;
  EXPECT_EQ(savedAs("ParvekErrors"), 1) << log;
  EXPECT_EQ(savedAs("ParvekLogs") + savedAs("ParvekWarnings") + savedAs("ParvekErrors"), static_cast<long>(saved.size()));
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Ошибка: ") != std::string::npos) EXPECT_NE(line.find("не удалось преобразовать"), std::string::npos) << line;
    if (line.find("файл содержит ошибки") != std::string::npos) EXPECT_NE(line.find("/formats/extracts/"), std::string::npos) << line;
  }

  EXPECT_EQ(log.find("файл не может быть прочитан"), std::string::npos) << log;
  const std::map<std::string, int> first = ObjectsPerLayer(Folder() + "/host.gpkg");
  int total = 0;
  for (const auto& [layer, count] : first) {
    std::cout << "  " << layer << ": " << count << "\n";
    total += count;
  }
  EXPECT_GT(total, static_cast<int>(files.size()));
  EXPECT_TRUE(goTo->isEnabled());
  // A kept copy, opened alone, holds every object of the run.
  KeepDatabase(Folder() + "/host.gpkg", Folder() + "/kept");
  EXPECT_EQ(ObjectsPerLayer(Folder() + "/kept/host.gpkg"), first);
  EXPECT_FALSE(std::filesystem::exists(Folder() + "/kept/host.gpkg-wal"));

  // The map view moves to the imported objects.
  goTo->click();
  EXPECT_FALSE(Host.App->HostMainWindow().HostView().ShownRects().empty());

  // A second run in update mode leaves every count as it was.
  Child<QPushButton>(Form, "BtnPrev")->click();
  Child<QPushButton>(Form, "btnNext")->click();
  EXPECT_EQ(ObjectsPerLayer(Folder() + "/host.gpkg"), first);
}

// A log as the command prints it or the wizard shows it, with the time stamps and the names of the saved
// log files (which carry their time) put aside.
std::string ComparableLog(std::string aLog) {
  // The log page shows a tab as four blanks.
  for (size_t at; (at = aLog.find("    ")) != std::string::npos;) aLog.replace(at, 4, "\t");
  aLog = std::regex_replace(aLog, std::regex(R"(\d\d\D\d\d\D\d{4} \d\d\D\d\d\D\d\d)"), "<stamp>");
  return std::regex_replace(aLog, std::regex(R"(file://\S+)"), "<file>");
}

// The command runs the wizard's own import: a folder of fixtures of every kind, imported into the project's
// map by the command into one copy of a database and by the wizard into another, leaves the same dump, and
// the command prints the wizard's log lines. Each copy is opened afresh by the program that imports into
// it, so that both take the same block of new ids.
TEST_F(ImportEndToEndTest, TheCommandWritesWhatTheWizardWritesForAFolderOfEveryKind) {
  const std::string folder = Folder() + "/agency";
  std::filesystem::create_directories(folder);
  const std::string data = QEL_TEST_DATA_DIR "/formats/";
  for (const char* name : EveryKind())
    std::filesystem::copy_file(data + name, folder + "/" + std::filesystem::path(name).filename().string());
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  // The database closed, copied, and opened again for the wizard.
  Window.reset();
  Host = TTestHost();
  const std::string byCommandFile = Folder() + "/command.gpkg", byWizardFile = Folder() + "/host.gpkg";
  std::filesystem::copy_file(byWizardFile, byCommandFile);
  const THostDatabase database = OpenOrCreateHostDatabase(byWizardFile, false);
  TRef<THostApplication> application = MakeRef<THostApplication>(database.Db, database.ProjectId);
  application->SetHostFolder(QEL_HOST_FOLDER);
  Window = std::make_unique<THostWindow>(application);
  Window->show();
  Window->LoadAddons();
  Window->FindCommand(CommandPath)->trigger();
  Form = ImportForm();
  ASSERT_NE(Form, nullptr);

  const THostRun command = RunHost({"--import", folder, "--map", "project", byCommandFile});
  AddFiles(files);
  Child<QComboBox>(Form, "cbbMaps")->setCurrentIndex(2);
  Run();

  // The file of a kind of the agency that is not imported is skipped; the others are imported.
  EXPECT_EQ(command.Exit, 1) << command.Err;
  EXPECT_NE(command.Err.find("Итог: импортировано 15 (из них содержат ошибки: 6), не распознано 0, пропущено 1, с ошибкой 0"),
            std::string::npos)
      << command.Err;
  std::ostringstream byCommand, byWizard;
  DumpStore(byCommandFile, byCommand);
  DumpStore(byWizardFile, byWizard);
  std::istringstream commandLines(byCommand.str()), wizardLines(byWizard.str());
  int line = 1;
  for (std::string a, b; std::getline(commandLines, a) && std::getline(wizardLines, b); ++line) ASSERT_EQ(a, b) << "dump line " << line;
  EXPECT_EQ(byCommand.str().size(), byWizard.str().size());
  EXPECT_GT(line, 1000);
  EXPECT_EQ(ComparableLog(command.Out), ComparableLog(LogText() + "\n"));
}

// Two files far apart: the map view moves to a rectangle over the objects of both.
TEST_F(ImportEndToEndTest, GoToCoversTheObjectsOfBothFilesOfARun) {
  const std::string data = QEL_TEST_DATA_DIR "/shell/wizard/";
  AddFiles({data + "PlanWest.xml", data + "PlanEast.xml"});
  Run();
  EXPECT_NE(LogText().find("Процесс импорта завершен"), std::string::npos) << LogText();
  Child<QPushButton>(Form, "GoToImportedObjectsButton")->click();
  const auto& shown = Host.App->HostMainWindow().HostView().ShownRects();
  ASSERT_EQ(shown.size(), 1u);
  // The western block from (0, 0), the eastern one up to (5100, 7100).
  EXPECT_DOUBLE_EQ(shown[0].X1, 0);
  EXPECT_DOUBLE_EQ(shown[0].Y1, 0);
  EXPECT_DOUBLE_EQ(shown[0].X2, 5100);
  EXPECT_DOUBLE_EQ(shown[0].Y2, 7100);
}

// A folder whose files fail: a name the open dialog cannot take is left out, a broken file is logged;
// and a run that fails shows its message, which the headless user answers: the runner ends either way.
TEST_F(ImportEndToEndTest, AFolderWhoseFilesOrRunFailStillEnds) {
  const std::string folder = Folder() + "/agency";
  std::filesystem::create_directories(folder);
  const std::string data = QEL_TEST_DATA_DIR;
  std::filesystem::copy_file(data + "/shell/wizard/PlanWest.xml", folder + "/\xCF\xEB\xE0\xED.xml"); // a name in code page 1251
  std::filesystem::copy_file(data + "/formats/Truncated.xml", folder + "/cut.xml");
  std::filesystem::copy_file(data + "/shell/wizard/PlanEast.xml", folder + "/east.xml");
  ImportFolder(folder);
  std::string log = LogText();
  EXPECT_NE(log.find(folder + "/east.xml  файл импортирован"), std::string::npos) << log;
  EXPECT_NE(log.find(folder + "/cut.xml  Ошибка XML"), std::string::npos) << log;
  EXPECT_NE(log.find("Процесс импорта завершен с ошибками"), std::string::npos) << log;
  EXPECT_TRUE(Boxes.Texts().empty());

  // Without the reference books beside the module the run fails: its error message box is answered.
  std::filesystem::remove_all(Folder() + "/module/RefBooks");
  Child<QPushButton>(Form, "BtnPrev")->click();
  Child<QPushButton>(Form, "btnNext")->click();
  log = LogText();
  const std::string failure = "Error function \"EnsureRefBook\": Не найден файл";
  // The log stops at the check that failed; the message is the box's.
  EXPECT_EQ(log.substr(log.rfind('\n') + 1).substr(19), "  Проверка структуры данных и справочников...") << log;
  ASSERT_EQ(Boxes.Texts().size(), 1u);
  EXPECT_EQ(Boxes.Texts()[0].rfind(failure, 0), 0u) << Boxes.Texts()[0];
  EXPECT_EQ(Boxes.Icons()[0], QMessageBox::Critical);
}

// While the user's files are named, every run of the runner works in a folder of its own beside the
// test's usual one, which it leaves alone; otherwise the usual folder is emptied for the test.
TEST(ImportEndToEndFolders, RunsOnTheUsersFilesGetFoldersOfTheirOwn) {
  const std::string base = std::string(QEL_TEST_BINARY_DIR) + "/ImportEndToEndFolders";
  std::filesystem::create_directories(base);
  std::ofstream(base + "/host.gpkg") << "another run's database";
  const char* given = std::getenv("PARVEK_E2E_DIR");
  const std::string previous = given ? given : "";
  ::setenv("PARVEK_E2E_DIR", "/agency", 1);
  const std::string first = ModuleTestFolder(base), second = ModuleTestFolder(base);
  if (given)
    ::setenv("PARVEK_E2E_DIR", previous.c_str(), 1);
  else
    ::unsetenv("PARVEK_E2E_DIR");
  EXPECT_NE(first, second);
  for (const std::string& folder : {first, second}) {
    EXPECT_EQ(folder.rfind(base + ".", 0), 0u) << folder;
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    std::filesystem::remove_all(folder);
  }
  EXPECT_TRUE(std::filesystem::exists(base + "/host.gpkg"));
  if (!given) {
    EXPECT_EQ(ModuleTestFolder(base), base);
    EXPECT_FALSE(std::filesystem::exists(base));
  }
  std::filesystem::remove_all(base);
}

// The entry of the wizard's map list PARVEK_E2E_MAP names: 0 (a new map for each file) when unset, -1 for a
// text that is no number.
int MapFromEnvironment() {
  const char* text = std::getenv("PARVEK_E2E_MAP");
  if (!text || !*text) return 0;
  char* end = nullptr;
  const long map = std::strtol(text, &end, 10);
  return *end || map < 0 || map > 1000 ? -1 : static_cast<int>(map);
}

TEST_F(ImportEndToEndTest, AgencyFilesOfAFolderNamedByTheEnvironment) {
  const char* folder = std::getenv("PARVEK_E2E_DIR");
  if (!folder || !*folder) GTEST_SKIP() << "PARVEK_E2E_DIR names no folder of agency files";
  ImportFolder(folder, MapFromEnvironment());
  if (const char* keep = std::getenv("PARVEK_E2E_KEEP"); keep && *keep) KeepDatabase(Folder() + "/host.gpkg", keep);
}

// The README's command for the user's own files selects the runner and nothing else.
TEST(ImportEndToEndRunner, TheReadmeCommandRunsTheRunnerAlone) {
  std::ifstream readme(QEL_TEST_DATA_DIR "/../../README.md");
  std::stringstream text;
  text << readme.rdbuf();
  std::smatch command;
  const std::string readmeText = text.str();
  ASSERT_TRUE(std::regex_search(readmeText, command, std::regex(R"(korvanhost_tests\s+--gtest_filter='([^']*)')")));
  QProcess runner;
  runner.start(QCoreApplication::applicationFilePath(),
               {"--gtest_list_tests", QString::fromStdString("--gtest_filter=" + command[1].str())});
  ASSERT_TRUE(runner.waitForFinished(60000));
  std::vector<std::string> tests;
  std::string suite;
  std::istringstream listed(runner.readAllStandardOutput().toStdString());
  for (std::string line; std::getline(listed, line);) {
    if (line.empty() || line.find("filter") != std::string::npos || line.rfind("Running", 0) == 0) continue;
    if (line[0] != ' ') suite = line;
    else tests.push_back(suite + line.substr(2));
  }
  EXPECT_EQ(tests, std::vector<std::string>{"ImportEndToEndTest.AgencyFilesOfAFolderNamedByTheEnvironment"});
}

// PARVEK_E2E_MAP=2 takes the files of the folder one after another into the project's map: a second copy
// of a plan updates the objects the first wrote. Without it each file gets a map of its own.
TEST_F(ImportEndToEndTest, TheFilesOfAFolderGoOneAfterAnotherIntoTheChosenMap) {
  const std::string folder = Folder() + "/agency";
  std::filesystem::create_directories(folder);
  for (const char* name : {"/first.xml", "/second.xml"})
    std::filesystem::copy_file(QEL_TEST_DATA_DIR "/shell/wizard/PlanWest.xml", folder + name);
  const char* given = std::getenv("PARVEK_E2E_MAP");
  const std::string previous = given ? given : "";
  ::setenv("PARVEK_E2E_MAP", "2", 1);
  const int map = MapFromEnvironment();
  if (given)
    ::setenv("PARVEK_E2E_MAP", previous.c_str(), 1);
  else
    ::unsetenv("PARVEK_E2E_MAP");
  ImportFolder(folder, map);
  const std::map<std::string, int> once = ObjectsPerLayer(Folder() + "/host.gpkg");
  EXPECT_EQ(LogText().find("с ошибками"), std::string::npos) << LogText();
  EXPECT_FALSE(once.empty());
  // The same files again, each into a map of its own: every layer name twice, twice the objects.
  Child<QPushButton>(Form, "BtnPrev")->click();
  Child<QComboBox>(Form, "cbbMaps")->setCurrentIndex(0);
  Child<QPushButton>(Form, "btnNext")->click();
  for (const auto& [layer, count] : ObjectsPerLayer(Folder() + "/host.gpkg"))
    EXPECT_EQ(count, 3 * once.at(layer)) << layer;
}

} // namespace
