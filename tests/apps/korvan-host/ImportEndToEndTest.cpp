// The main road: the host program loads the add-on, the user opens the wizard from the menu, adds agency
// files through the open dialog, walks the pages, runs the import, reads the log and moves the map view
// to what was imported; a second run in update mode changes no counts. With PARVEK_E2E_DIR set, every
// agency file of that folder is imported the same way and the counts per layer are printed (the database
// is kept in the folder PARVEK_E2E_KEEP names).

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <sqlite3.h>

#include <filesystem>
#include <iostream>
#include <map>

#include "apps/korvan-host/HostWindow.h"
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

  // Adds the files through the wizard's open dialog, answered as a user would.
  void AddFiles(const std::vector<std::string>& aFiles) {
    QTimer::singleShot(0, [aFiles] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      QString names;
      for (const std::string& file : aFiles) names += QStringLiteral("\"%1\" ").arg(QString::fromStdString(file));
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(names);
      QMetaObject::invokeMethod(dialog, "accept");
    });
    Child<QPushButton>(Form, "AddFileToListBitBtn")->click();
  }
  void Run() {
    Child<QPushButton>(Form, "btnNext")->click();
    Child<QPushButton>(Form, "btnNext")->click();
    Child<QPushButton>(Form, "btnNext")->click(); // "Импорт"
  }
  std::string LogText() { return Child<QTextBrowser>(Form, "LogRichEdit")->toPlainText().toStdString(); }

  std::unique_ptr<THostWindow> Window;
  QWidget* Form = nullptr;
};

TEST_F(ImportEndToEndTest, FixturesOfEveryKindThroughTheWizard) {
  const std::string data = QEL_TEST_DATA_DIR "/formats/";
  std::vector<std::string> files;
  for (const char* name : {"plans/Kpt10.xml", "plans/Kpt09.xml", "plans/Kpt08.xml", "plans/EKpt01.xml", "landplots/Kvzu07.xml",
                           "landplots/Kvzu06.xml", "landplots/Kpzu06.xml", "landplots/SchemaParcels01.xml",
                           "extracts/ExtractAboutPropertyLand.xml", "extracts/ExtractAboutPropertyBuild.xml",
                           "extracts/ExtractAboutPropertyConstruction.xml", "extracts/ExtractBaseParamsLand.xml",
                           "extracts/ExtractBaseParamsBuild.xml", "extracts/ExtractBaseParamsConstruction.xml",
                           "lfr/Lfr051.xml"})
    files.push_back(data + name);
  AddFiles(files);
  QTreeWidget* list = Child<QTreeWidget>(Form, "lvFiles");
  ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(files.size()));
  // Into the project's map, so that the second run updates what the first wrote.
  QComboBox* maps = Child<QComboBox>(Form, "cbbMaps");
  ASSERT_EQ(maps->count(), 3);
  maps->setCurrentIndex(2);
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    EXPECT_NE(list->topLevelItem(i)->text(1).toStdString(), "Неизвестный") << files[i];
    EXPECT_FALSE(list->topLevelItem(i)->text(2).isEmpty()) << files[i];
  }

  Run();
  const std::string log = LogText();
  EXPECT_NE(log.find("Процесс импорта запущен"), std::string::npos);
  for (const std::string& file : files) EXPECT_NE(log.find(file), std::string::npos) << file;
  EXPECT_NE(log.find("Журнал процесса импорта сохранен в файле"), std::string::npos);
  QPushButton* goTo = Child<QPushButton>(Form, "GoToImportedObjectsButton");
  std::vector<std::string> saved;
  for (const auto& entry : std::filesystem::directory_iterator(Folder() + "/config/Parvek")) saved.push_back(entry.path().filename());
  // The run's log and, for the objects the fixtures give without coordinates, its warnings; no error log.
  const auto savedAs = [&](const std::string& aBase) {
    return std::count_if(saved.begin(), saved.end(), [&](const std::string& aName) { return aName.rfind(aBase + "_", 0) == 0; });
  };
  EXPECT_EQ(savedAs("ParvekLogs"), 1) << log;
  EXPECT_EQ(savedAs("ParvekErrors"), 0) << log;
  EXPECT_EQ(savedAs("ParvekLogs") + savedAs("ParvekWarnings"), static_cast<long>(saved.size()));

  EXPECT_EQ(log.find("файл не может быть прочитан"), std::string::npos) << log;
  EXPECT_EQ(log.find("с ошибками"), std::string::npos) << log;
  const std::map<std::string, int> first = ObjectsPerLayer(Folder() + "/host.gpkg");
  int total = 0;
  for (const auto& [layer, count] : first) {
    std::cout << "  " << layer << ": " << count << "\n";
    total += count;
  }
  EXPECT_GT(total, static_cast<int>(files.size()));
  EXPECT_TRUE(goTo->isEnabled());

  // The map view moves to the imported objects.
  goTo->click();
  EXPECT_FALSE(Host.App->HostMainWindow().HostView().ShownRects().empty());

  // A second run in update mode leaves every count as it was.
  Child<QPushButton>(Form, "BtnPrev")->click();
  Child<QPushButton>(Form, "btnNext")->click();
  EXPECT_EQ(ObjectsPerLayer(Folder() + "/host.gpkg"), first);
}

TEST_F(ImportEndToEndTest, AgencyFilesOfAFolderNamedByTheEnvironment) {
  const char* folder = std::getenv("PARVEK_E2E_DIR");
  if (!folder || !*folder) GTEST_SKIP() << "PARVEK_E2E_DIR names no folder of agency files";
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".xml") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no .xml file in " << folder;
  AddFiles(files);
  QTreeWidget* list = Child<QTreeWidget>(Form, "lvFiles");
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    std::cout << list->topLevelItem(i)->text(3).toStdString() << ": " << list->topLevelItem(i)->text(1).toStdString() << " "
              << list->topLevelItem(i)->text(2).toStdString() << "\n";
  Run();
  std::cout << LogText() << "\n";
  for (const auto& [layer, count] : ObjectsPerLayer(Folder() + "/host.gpkg")) std::cout << "  " << layer << ": " << count << "\n";
  if (const char* keep = std::getenv("PARVEK_E2E_KEEP"); keep && *keep) {
    std::filesystem::create_directories(keep);
    std::filesystem::copy_file(Folder() + "/host.gpkg", std::string(keep) + "/host.gpkg",
                               std::filesystem::copy_options::overwrite_existing);
  }
}

} // namespace
