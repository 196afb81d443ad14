#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "Libraries/CoordinateSystems/Dialogs/TransformControl.h"
#include "bench/PlanGenerator.h"
#include "Libraries/CoordinateSystems/Transformer.h"
#include "import/CsDataList.h"
#include "import/TParvekSettings.h"
#include "platform/host/store/SqliteDb.h"
#include "platform/text/CodePages.h"
#include "shell/dialogs/RemoveDuplicatesForms.h"
#include "shell/dialogs/SettingsForms.h"
#include "shell/grid/CsDataFrames.h"
#include "formats/documents/PlanStream.h"
#include "shell/wizard/ImportForms.h"
#include "tests/support/HostTestSupport.h"

namespace {

const std::string kData = QEL_TEST_DATA_DIR;
// Two small plans with coordinates, far apart, each with one parcel without geometry.
const std::string kWest = kData + "/shell/wizard/PlanWest.xml";
const std::string kEast = kData + "/shell/wizard/PlanEast.xml";

std::string ReadText(const std::string& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text of a saved log (code page 1251, or UTF-8 after its mark).
std::string LogText(const std::string& aPath) { return StoredTextToUtf8(ReadText(aPath)); }

// Of a vector of lines or the wizard's lists.
template <class TLines> std::string Joined(const TLines& aLines) {
  std::string all;
  for (const auto& line : aLines) all.append(line).append("\n");
  return all;
}

// The index of the first line holding aText, or -1.
template <class TLines> int LineOf(const TLines& aLines, const std::string& aText) {
  for (size_t i = 0; i < aLines.size(); ++i)
    if (std::string_view(aLines[i]).find(aText) != std::string::npos) return static_cast<int>(i);
  return -1;
}

int Occurrences(const std::string& aText, const std::string& aPart) {
  int count = 0;
  for (size_t at = aText.find(aPart); at != std::string::npos; at = aText.find(aPart, at + 1)) ++count;
  return count;
}

// A projected system of the bridge; aFalseEasting moves it along its first axis.
TCoordinateReferenceDef Tmerc(const char* aCaption, const char* aFalseEasting) {
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum(
      "PROJ4", std::string("+proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=") + aFalseEasting + " +y_0=0 +ellps=GRS80 +units=m +no_defs");
  def.FCaption = aCaption;
  return def;
}

// One stored shape: its layer, its style and the bounds of its contour.
struct TStoredShape {
  std::string Layer;
  std::string Style;
  TDRect Bounds;
};

// A fresh host with one map in its project, a wizard bound to it, and the log folder in a scratch place.
class ImportFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FScratch.isValid());
    qputenv("XDG_CONFIG_HOME", FScratch.filePath(QStringLiteral("config")).toUtf8());
    Host = BuildTestHost(StdStr(FScratch.filePath(QStringLiteral("host.gpkg"))));
    // The host folder holds the coordinate-system bridge in its "GDAL" folder.
    Host.App->SetHostFolder(QEL_HOST_FOLDER);
    FBeforeBox = SetAppMessageBoxHandler([this](const std::string& aText, const std::string&, int aFlags) {
      Boxes.push_back(aText);
      BoxFlags.push_back(aFlags);
      return int(IDOK);
    });
    Form = std::make_unique<TImportForm>();
    Form->Init(Host.App.Get(), Database);
    Form->show();
  }
  void TearDown() override {
    Form.reset();
    SetAppMessageBoxHandler(std::move(FBeforeBox));
    Host = TTestHost();
  }

  static std::vector<int> ColumnWidths(const TImportForm& aForm) {
    std::vector<int> widths;
    for (int i = 0; i < aForm.lvFiles->columnCount(); ++i) widths.push_back(aForm.lvFiles->columnWidth(i));
    return widths;
  }
  std::vector<std::string> Column(int aColumn) const {
    std::vector<std::string> texts;
    for (int i = 0; i < Form->lvFiles->topLevelItemCount(); ++i) texts.push_back(StdStr(Form->lvFiles->topLevelItem(i)->text(aColumn)));
    return texts;
  }
  std::string WriteFile(const char* aName, const std::string& aText) {
    const std::string path = StdStr(FScratch.filePath(QString::fromUtf8(aName)));
    std::ofstream(path, std::ios::binary) << aText;
    return path;
  }
  // A well-formed file of no agency kind.
  std::string OtherXml() { return WriteFile("other.xml", "<?xml version=\"1.0\"?>\n<Sklad><Item/></Sklad>\n"); }
  // Next clicked up to the run, as a user does; the run starts on the third click.
  void WalkToTheRun() {
    for (int i = 0; i < 3; ++i) Form->btnNext->click();
  }
  // Every shape stored in the database.
  std::vector<TStoredShape> StoredShapes() {
    std::vector<std::pair<std::string, std::string>> layers;
    {
      TSqliteStatement& st = Host.Db->Sql().Cached("SELECT name, feature_table FROM korvan_layers");
      TStatementReset reset(st);
      while (st.Step()) layers.emplace_back(st.ColumnText(0), st.ColumnText(1));
    }
    std::vector<TStoredShape> shapes;
    TRef<IKorvanMapObjects> objects = Host.Db->MapObjects();
    for (const auto& [layer, table] : layers) {
      std::vector<std::pair<std::string, int>> rows;
      {
        TSqliteStatement& st = Host.Db->Sql().Cached("SELECT object_id, shape_index FROM \"" + table + "\"");
        TStatementReset reset(st);
        while (st.Step()) rows.emplace_back(st.ColumnText(0), static_cast<int>(st.ColumnInt64(1)));
      }
      for (const auto& [id, index] : rows) {
        TRef<IKorvanShape> shape = objects->GetObject(id)->Shapes()->Item(index);
        TStoredShape stored{layer, Host.Db->GetStyle(shape->StyleId())->Name(), {}};
        shape->Contour()->Bounds(stored.Bounds.X1, stored.Bounds.Y1, stored.Bounds.X2, stored.Bounds.Y2);
        shapes.push_back(stored);
      }
    }
    return shapes;
  }
  // The bounds of the stored shapes of one style.
  std::vector<TDRect> BoundsOf(const std::string& aStyle) {
    std::vector<TDRect> bounds;
    for (const TStoredShape& shape : StoredShapes())
      if (shape.Style == aStyle) bounds.push_back(shape.Bounds);
    return bounds;
  }

  QTemporaryDir FScratch;
  TTestHost Host;
  // The database's own system: the target of the transformations by coordinate systems.
  TCoordinateReferenceDef Database = Tmerc("МСК Ольховка", "0");
  std::unique_ptr<TImportForm> Form;
  std::vector<std::string> Boxes;
  std::vector<int> BoxFlags;
  TAppMessageBoxHandler FBeforeBox;
};

TEST_F(ImportFormTest, FilesAreRecognisedNumberedAndRemoved) {
  const std::string broken = WriteFile("broken.xml", "<?xml version=\"1.0\"?>\n<KPT><Parcel name=\"x\"></KPT>");
  Form->AddFiles({kData + "/formats/Kpt10.xml", kData + "/formats/Kvzu07.xml", OtherXml(),
                  kData + "/formats/plans/readme.txt", broken});
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3", "4"}));
  // A file that is not well-formed XML is of no known kind, as a well-formed one of another schema is.
  EXPECT_EQ(Column(1), (std::vector<std::string>{"КПТ", "КВЗУ", "Неизвестный", "Неизвестный"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"10", "07", "-1", "-1"}));
  EXPECT_NE(Column(4)[0].find("(№"), std::string::npos);
  EXPECT_EQ(Column(4)[3], "Формат не поддерживается");
  EXPECT_TRUE(Boxes.empty());
  // Rows but no selection: nothing to remove.
  EXPECT_TRUE(Form->lvFiles->selectedItems().isEmpty());
  EXPECT_FALSE(Form->RemoveFileFromListBitBtn->isEnabled());

  // Rows keep their numbers; a new row is numbered by the count of rows it makes.
  Form->lvFiles->topLevelItem(0)->setSelected(true);
  Form->RemoveSelectedFiles();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"2", "3", "4"}));
  EXPECT_EQ(Form->lvFiles->selectedItems().size(), 1);
  EXPECT_EQ(Form->lvFiles->indexOfTopLevelItem(Form->lvFiles->selectedItems()[0]), 0);
  Form->lvFiles->clearSelection();
  Form->lvFiles->topLevelItem(2)->setSelected(true);
  Form->RemoveSelectedFiles();
  EXPECT_EQ(Form->lvFiles->indexOfTopLevelItem(Form->lvFiles->selectedItems()[0]), 1); // the new last row
  Form->AddFiles({kData + "/formats/Kpt10.xml"});
  EXPECT_EQ(Column(0), (std::vector<std::string>{"2", "3", "3"}));

  // The Delete key released in the list removes the selected rows as the button does; other keys do not.
  Form->lvFiles->selectAll();
  EXPECT_TRUE(Form->RemoveFileFromListBitBtn->isEnabled());
  QKeyEvent other(QEvent::KeyRelease, Qt::Key_Insert, Qt::NoModifier);
  QCoreApplication::sendEvent(Form->lvFiles, &other);
  EXPECT_EQ(Form->lvFiles->topLevelItemCount(), 3);
  QKeyEvent del(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(Form->lvFiles, &del);
  EXPECT_EQ(Form->lvFiles->topLevelItemCount(), 0);
  EXPECT_FALSE(Form->RemoveFileFromListBitBtn->isEnabled());
}

TEST_F(ImportFormTest, NavigationFollowsTheListAndThePage) {
  EXPECT_FALSE(Form->btnNext->isEnabled());
  EXPECT_TRUE(Form->BtnPrev->isHidden());
  Form->AddFiles({kData + "/formats/Kpt10.xml"});
  EXPECT_TRUE(Form->btnNext->isEnabled());
  Form->Next();
  EXPECT_EQ(Form->PageControl->currentWidget(), Form->TabSheetSettings);
  EXPECT_FALSE(Form->BtnPrev->isHidden());
  // The parts box stands indented under the land plots.
  EXPECT_GE(Form->ParcelsPartsCheckBox->x(), Form->ParcelsCheckBox->x() + 20);
  EXPECT_EQ(StdStr(Form->btnNext->text()), "Далее >");
  Form->Next();
  EXPECT_EQ(StdStr(Form->btnNext->text()), "Импорт");
  Form->Previous();
  EXPECT_EQ(Form->PageControl->currentWidget(), Form->TabSheetSettings);
  Form->ParcelsCheckBox->setChecked(false);
  EXPECT_FALSE(Form->ParcelsPartsCheckBox->isEnabled());
  TImportSettings settings;
  Form->FillImportSettings(settings);
  EXPECT_FALSE(settings.FImportParсels);
  EXPECT_TRUE(settings.FImportParсelsParts); // the disabled box's mark still counts
}

TEST_F(ImportFormTest, PreferencesDefaultsAndRoundTrip) {
  // Defaults with nothing stored.
  EXPECT_TRUE(Form->UpdateExistsObjectsCheckBox->isChecked());
  EXPECT_TRUE(Form->IgnoreObjectsWithoutGeometryCheckBox->isChecked());
  EXPECT_FALSE(Form->ChangeCoordinatesXYCheckBox->isChecked());
  EXPECT_EQ(StdStr(Form->NewMapNameEdit->text()), "Новая карта");
  EXPECT_EQ(Form->GetSelectedMapId(), "<Новая карта для каждого файла>");
  ASSERT_EQ(Form->cbbMaps->count(), 3); // the two special entries and the project's map
  const std::string mapId = StdStr(Form->cbbMaps->itemData(2).toString());
  EXPECT_EQ(mapId.front(), '{');
  // Four width keys for the first four columns by position; the information column keeps its design width.
  // Nothing stored, the version is as wide as its caption and the path, which tells the files apart,
  // wider.
  EXPECT_EQ(ColumnWidths(*Form),
            (std::vector<int>{30, 50, Form->lvFiles->header()->sectionSizeHint(2), 300, 250}));
  EXPECT_LT(Form->lvFiles->columnWidth(2), 100);

  Form->cbbMaps->setCurrentIndex(2);
  Form->ZonesCheckBox->setChecked(false);
  Form->ComboBoxAddCaption->setCurrentIndex(2);
  Form->NewMapNameEdit->setText(QStringLiteral("Участки Ольховки"));
  for (int column = 0; column < 5; ++column) Form->lvFiles->setColumnWidth(column, 31 + 10 * column);
  Form->SavePreferences();
  TRef<IKorvanPreferences> preferences = Host.App->Preferences();
  const auto stored = [&](const char* aKey) { return VarToStr(preferences->ReadPreference(1, 0, aKey, TVariant("-"))); };
  EXPECT_EQ(stored("ImportKPT.ZonesCheck"), "0");
  EXPECT_EQ(stored("ImportKPT.BoundsCheck"), "-1");
  EXPECT_EQ(stored("ImportKPT.MapGUID"), mapId);
  EXPECT_EQ(stored("ImportKPT.IndexColumnWidth"), "31");
  EXPECT_EQ(stored("ImportKPT.VersionColumnWidth"), "41");
  EXPECT_EQ(stored("ImportKPT.PathColumnWidth"), "51");
  EXPECT_EQ(stored("ImportKPT.InfoColumnWidth"), "61");
  EXPECT_EQ(stored("ImportKPT.TypeColumnWidth"), "-");
  // Check boxes read Boolean texts: a number is true unless it is 0; "True" and "False" as such.
  preferences->WritePreference(1, 0, "ImportKPT.CadastralBlocksCheck", TVariant("False"));
  preferences->WritePreference(1, 0, "ImportKPT.ChangeCoordinatesXYCheck", TVariant("True"));
  preferences->WritePreference(1, 0, "ImportKPT.OMSPointsCheck", TVariant("0"));
  preferences->WritePreference(1, 0, "ImportKPT.BoundsCheck", TVariant("1"));
  preferences->WritePreference(1, 0, "ImportKPT.ImportFormWidth", TVariant("1000"));
  preferences->WritePreference(1, 0, "ImportKPT.ImportFormHeight", TVariant("200")); // below the minimum

  TImportForm again;
  again.Init(Host.App.Get(), TCoordinateReferenceDef());
  again.show();
  EXPECT_TRUE(Boxes.empty()) << Joined(Boxes);
  EXPECT_FALSE(again.CadastralBlocksCheckBox->isChecked());
  EXPECT_TRUE(again.ChangeCoordinatesXYCheckBox->isChecked());
  EXPECT_FALSE(again.OMSPointsCheckBox->isChecked());
  EXPECT_TRUE(again.BoundsCheckBox->isChecked());
  EXPECT_FALSE(again.ZonesCheckBox->isChecked());
  EXPECT_EQ(again.ComboBoxAddCaption->currentIndex(), 2);
  EXPECT_EQ(StdStr(again.NewMapNameEdit->text()), "Участки Ольховки");
  EXPECT_EQ(again.GetSelectedMapId(), mapId);
  EXPECT_EQ(ColumnWidths(again), (std::vector<int>{31, 41, 51, 61, 250}));
  EXPECT_EQ(again.width(), 1000);
  EXPECT_EQ(again.height(), 600);

  // A map the user may see but may not write to is not offered.
  SetMapRights(*Host.Db, Host.MapId, 1);
  again.FillMapList();
  EXPECT_EQ(again.cbbMaps->count(), 2);
  EXPECT_EQ(again.GetSelectedMapId(), "<Новая карта для каждого файла>"); // the remembered map is gone
}

// A stored value that cannot be read fails the loading with the conversion error, shown in a message
// box; the values read before it stay applied, those after it are not read.
TEST_F(ImportFormTest, AnUnreadablePreferenceFailsTheLoadingAfterTheValuesBeforeIt) {
  TRef<IKorvanPreferences> preferences = Host.App->Preferences();
  preferences->WritePreference(1, 0, "ImportKPT.IndexColumnWidth", TVariant("44"));
  preferences->WritePreference(1, 0, "ImportKPT.ParcelsCheck", TVariant("0"));
  preferences->WritePreference(1, 0, "ImportKPT.ZonesCheck", TVariant("0"));
  preferences->WritePreference(1, 0, "ImportKPT.NewMapName", TVariant("Участки Заречья"));
  struct TCase {
    const char* Key;
    const char* Value;
    const char* Error;
    bool ZonesRead, NameRead;
  } cases[] = {{"ImportKPT.BoundsCheck", "maybe", "'maybe' is not a valid boolean value", false, false},
               {"ImportKPT.AddCaptionItemIndex", "два", "'два' is not a valid integer value", true, false},
               {"ImportKPT.ImportFormTop", "3O0", "'3O0' is not a valid integer value", true, true}};
  for (const TCase& c : cases) {
    preferences->WritePreference(1, 0, c.Key, TVariant(c.Value));
    Boxes.clear();
    TImportForm form;
    form.Init(Host.App.Get(), TCoordinateReferenceDef());
    form.show();
    EXPECT_EQ(Boxes, std::vector<std::string>{c.Error}) << c.Key;
    EXPECT_EQ(form.lvFiles->columnWidth(0), 44) << c.Key;
    EXPECT_FALSE(form.ParcelsCheckBox->isChecked()) << c.Key;
    EXPECT_FALSE(form.ParcelsPartsCheckBox->isEnabled()) << c.Key;
    EXPECT_EQ(form.ZonesCheckBox->isChecked(), !c.ZonesRead) << c.Key;
    EXPECT_EQ(StdStr(form.NewMapNameEdit->text()), c.NameRead ? "Участки Заречья" : "") << c.Key;
    preferences->WritePreference(1, 0, c.Key, TVariant("1"));
  }
}

TEST_F(ImportFormTest, SourceSystemTextsAndReset) {
  TCoordinateReferenceDef database;
  database.FCaption = "МСК Ольховка";
  database.SetFormat("PROJ4");
  database.FParameters = "+proj=tmerc +lon_0=39";
  TImportForm form;
  form.Init(Host.App.Get(), database);
  EXPECT_EQ(StdStr(form.CsEdit->text()), "МСК Ольховка");
  EXPECT_EQ(StdStr(form.CsMemo->toPlainText()).rfind("Параметры исходной СК, совпадают", 0), 0u);
  TCoordinateReferenceDef other = database;
  other.FParameters = "+proj=tmerc +lon_0=42";
  other.FCaption = "МСК Ольховка, зона 2";
  form.SetSourceCoordinateSystem(other);
  const std::string memo = StdStr(form.CsMemo->toPlainText());
  EXPECT_EQ(memo.rfind("Данные будут импортированы с трансформацией", 0), 0u);
  // "Сбросить" shows the current source system again and leaves it as it is.
  form.CsEdit->clear();
  form.CsMemo->clear();
  form.CSResetButton->click();
  EXPECT_TRUE(form.SourceCoordinateReference().IsSameDatum(other));
  EXPECT_EQ(StdStr(form.CsEdit->text()), "МСК Ольховка, зона 2");
  EXPECT_EQ(StdStr(form.CsMemo->toPlainText()), memo);
  form.SetSourceCoordinateSystem(TCoordinateReferenceDef());
  EXPECT_EQ(StdStr(form.CsMemo->toPlainText()).rfind("Исходная система координат не определена", 0), 0u);
}

TEST_F(ImportFormTest, RunLogsEveryFileAndSavesItsLogs) {
  const std::string truncated = WriteFile("cut.xml", ReadText(kData + "/formats/Kpt10.xml").substr(0, 900));
  Form->AddFiles({OtherXml(), kData + "/formats/Kpt10.xml", truncated});
  WalkToTheRun();
  EXPECT_EQ(Form->PageControl->currentWidget(), Form->LogTabSheet);
  EXPECT_FALSE(Form->Processed());
  ASSERT_GE(Form->Log().size(), 4u);
  EXPECT_NE(Form->Log()[0].find("Импорт файлов Талмира  v"), std::string::npos);
  EXPECT_NE(Form->Log()[1].find("Процесс импорта запущен"), std::string::npos);
  // The unknown file is passed over without a line; each other file's outcome is logged.
  for (const auto* lines : {&Form->Log(), &Form->Warnings(), &Form->Errors()})
    EXPECT_EQ(Joined(*lines).find("other.xml"), std::string::npos) << Joined(*lines);
  const std::string errors = Joined(Form->Errors());
  EXPECT_NE(LineOf(Form->Log(), "/formats/Kpt10.xml  файл импортирован"), -1) << Joined(Form->Log());
  EXPECT_EQ(errors.find("Kpt10.xml"), std::string::npos) << errors;
  EXPECT_NE(errors.find("cut.xml"), std::string::npos); // the truncated file fails with its error
  // Three logs written whole, in code page 1251 with CR LF, each named by the run.
  ASSERT_EQ(Form->SavedLogFiles().size(), 3u);
  for (const std::string& path : Form->SavedLogFiles()) {
    EXPECT_EQ(path.rfind(TImportForm::LogFolder() + "/Parvek", 0), 0u) << path;
    EXPECT_NE(ReadText(path).find("\r\n"), std::string::npos);
  }
  EXPECT_NE(ReadText(Form->SavedLogFiles()[0]).find(Utf8ToAnsi("Процесс импорта запущен")), std::string::npos);
  // The closing lines follow the saving: they name the saved logs and end with how the run ended, and
  // no saved file holds them.
  const int logLine = LineOf(Form->Log(), "Журнал процесса импорта сохранен в файле");
  const int errorLine = LineOf(Form->Log(), "Журнал ошибок сохранен в файле:");
  ASSERT_NE(logLine, -1) << Joined(Form->Log());
  EXPECT_LT(logLine, errorLine);
  EXPECT_EQ(LineOf(Form->Log(), "Процесс импорта завершен с ошибками"), errorLine + 1) << Joined(Form->Log());
  EXPECT_EQ(errorLine + 2, static_cast<int>(Form->Log().size()));
  for (const std::string& path : Form->SavedLogFiles()) {
    EXPECT_EQ(LogText(path).find("Процесс импорта завершен"), std::string::npos) << path;
    EXPECT_EQ(LogText(path).find("сохранен в файле"), std::string::npos) << path;
  }
  EXPECT_NE(StdStr(Form->LogRichEdit->toPlainText()).find("Процесс импорта завершен с ошибками"), std::string::npos);
  // A run that ended, even with errors, leaves Next disabled and shows no message.
  EXPECT_FALSE(Form->btnNext->isEnabled());
  EXPECT_TRUE(Boxes.empty());

  // Only the log files of this run open from their links.
  std::vector<std::string> opened;
  const auto before = TImportForm::SetFileOpener([&](const std::string& aPath) { opened.push_back(aPath); });
  EXPECT_TRUE(Form->OpenLogLink("file://" + Form->SavedLogFiles()[0]));
  EXPECT_FALSE(Form->OpenLogLink("file:///etc/passwd"));
  EXPECT_FALSE(Form->OpenLogLink("https://portal.talmir.ru/x"));
  TImportForm::SetFileOpener(before);
  EXPECT_EQ(opened, (std::vector<std::string>{Form->SavedLogFiles()[0]}));

  // A second run within the same second keeps the first run's files.
  const std::vector<std::string> first = Form->SavedLogFiles();
  Form->BtnPrev->click();
  Form->btnNext->click();
  ASSERT_EQ(Form->SavedLogFiles().size(), 3u);
  for (const std::string& path : Form->SavedLogFiles())
    EXPECT_EQ(std::find(first.begin(), first.end(), path), first.end()) << path;
  for (const std::string& path : first) EXPECT_TRUE(QFile::exists(QStr(path)));
}

// The list shows unknown files as such before the run; the run passes over them without a line and ends
// as any run does.
TEST_F(ImportFormTest, AListOfUnknownFilesRunsItsChecksAndImportsNothing) {
  const std::string broken = WriteFile("broken.xml", "<?xml version=\"1.0\"?>\n<KPT><Parcel name=\"x\"></KPT>");
  Form->AddFiles({OtherXml(), broken, OtherXml()});
  WalkToTheRun();
  const std::vector<std::string> expected = {"Импорт файлов Талмира  v",
                                             "Процесс импорта запущен",
                                             "Проверка структуры данных и справочников...",
                                             "Проверка структуры данных и справочников успешно завершена",
                                             "Импорт файлов",
                                             "Журнал процесса импорта сохранен в файле",
                                             "Процесс импорта завершен"};
  ASSERT_EQ(Form->Log().size(), expected.size()) << Joined(Form->Log());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NE(Form->Log()[i].find(expected[i]), std::string::npos) << Form->Log()[i];
  EXPECT_EQ(LineOf(Form->Log(), "Процесс импорта завершен "), -1) << Joined(Form->Log()); // nothing after "завершен"
  EXPECT_TRUE(Form->Warnings().empty()) << Joined(Form->Warnings());
  EXPECT_TRUE(Form->Errors().empty()) << Joined(Form->Errors());
  // Only the log is saved.
  ASSERT_EQ(Form->SavedLogFiles().size(), 1u);
  EXPECT_EQ(Form->SavedLogFiles()[0].rfind(TImportForm::LogFolder() + "/ParvekLogs_", 0), 0u) << Form->SavedLogFiles()[0];
  EXPECT_TRUE(Boxes.empty());
  // No file wrote geometry: the go-to button passes the empty bounds, as often as it is clicked.
  ASSERT_TRUE(Form->GoToImportedObjectsButton->isEnabled());
  Form->GoToImportedObjectsButton->click();
  Form->GoToImportedObjectsButton->click();
  const auto& shown = Host.App->HostMainWindow().HostView().ShownRects();
  ASSERT_EQ(shown.size(), 2u);
  for (const auto& rect : shown)
    EXPECT_TRUE(std::isnan(rect.X1) && std::isnan(rect.Y1) && std::isnan(rect.X2) && std::isnan(rect.Y2));
}

// The first row that is imported has its plan's readers started ahead of the run, as listing recognised it;
// a row of unknown kind is passed over, and a file written since it was listed is left to its turn.
TEST_F(ImportFormTest, TheFirstImportedPlanIsStartedAsListed) {
  const std::string other = StdStr(FScratch.filePath(QStringLiteral("other.xml")));
  const std::string plan = StdStr(FScratch.filePath(QStringLiteral("plan.xml")));
  std::ofstream(other, std::ios::binary) << "<?xml version=\"1.0\"?><Sorvel/>";
  std::ofstream(plan, std::ios::binary) << ReadText(kWest);
  Form->AddFiles({other, plan});
  int row = -2;
  EXPECT_TRUE(Form->StartFirstListedFile(row));
  EXPECT_EQ(row, 1);
  std::ofstream(plan, std::ios::binary | std::ios::app) << "\n";
  EXPECT_FALSE(Form->StartFirstListedFile(row));
  EXPECT_EQ(row, -1);
}

// A row whose kind has no caption names no document: the file fails like any file that cannot be imported.
TEST_F(ImportFormTest, ARowOfAKindWithoutACaptionFailsWithAnErrorLine) {
  Form->AddFiles({kWest});
  Form->lvFiles->topLevelItem(0)->setText(1, QString());
  WalkToTheRun();
  EXPECT_NE(LineOf(Form->Errors(), "PlanWest.xml  Файлы вида \"\" не импортируются"), -1) << Joined(Form->Errors());
  EXPECT_TRUE(StoredShapes().empty());
}

TEST_F(ImportFormTest, CloseDuringARunStopsItAtTheNextCheck) {
  Form->AddFiles({kWest, kWest, kWest});
  Form->btnNext->click();
  Form->btnNext->click();
  // The Delete key and then Close arrive while the run pumps messages: the rows stay, the run stops.
  Form->lvFiles->selectAll();
  QTimer::singleShot(0, Form.get(), [this] {
    QKeyEvent del(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(Form->lvFiles, &del);
    Form->btnClose->click();
  });
  Form->btnNext->click(); // "Импорт"
  EXPECT_EQ(Form->lvFiles->topLevelItemCount(), 3);
  EXPECT_FALSE(Form->Processed());
  EXPECT_TRUE(Form->isVisible());
  // The stop is shown once, in an error message box.
  EXPECT_EQ(Boxes, (std::vector<std::string>{"Процесс остановлен"}));
  ASSERT_EQ(BoxFlags.size(), 1u);
  EXPECT_EQ(BoxFlags[0] & 0xF0, MB_ICONERROR);
  // The file in progress is imported to its end; the stop takes effect at the check after it.
  EXPECT_EQ(Occurrences(Joined(Form->Log()), "файл импортирован"), 1) << Joined(Form->Log());
  // The logs are saved as they stood: no closing lines, no line of the stop's own.
  EXPECT_EQ(LineOf(Form->Log(), "Процесс импорта завершен"), -1);
  EXPECT_EQ(LineOf(Form->Log(), "сохранен в файле"), -1);
  EXPECT_TRUE(Form->Errors().empty()) << Joined(Form->Errors());
  ASSERT_FALSE(Form->SavedLogFiles().empty());
  EXPECT_EQ(Form->SavedLogFiles()[0].rfind(TImportForm::LogFolder() + "/ParvekLogs_", 0), 0u);
  for (const std::string& path : Form->SavedLogFiles()) EXPECT_EQ(LogText(path).find("остановлен"), std::string::npos) << path;
  EXPECT_TRUE(Form->btnNext->isEnabled());
  EXPECT_EQ(StdStr(Form->btnNext->text()), "Импорт");
  EXPECT_TRUE(Form->AddFileToListBitBtn->isEnabled());
  // A click on Next then only recomputes the buttons.
  Form->btnNext->click();
  EXPECT_FALSE(Form->btnNext->isEnabled());
  EXPECT_EQ(Boxes.size(), 1u);
}

// Close while files are being added stops the adding at its next check: the rows added stay, the wizard
// stays open and the stop is shown once.
TEST_F(ImportFormTest, CloseWhileAddingFilesStopsTheAdding) {
  const auto before = TImportForm::SetOpenFilesDialog([&](QWidget*, const std::string&) {
    return std::vector<std::string>{kWest, kWest, kWest};
  });
  QTimer::singleShot(0, Form.get(), [this] { Form->btnClose->click(); });
  Form->AddFileToListBitBtn->click();
  TImportForm::SetOpenFilesDialog(before);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1"}));
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Boxes, (std::vector<std::string>{"Процесс остановлен"}));
  EXPECT_TRUE(Form->AddFileToListBitBtn->isEnabled());
}

// Close while the reference books wait for the lock another program holds on a database the add-on has
// met before is a stop: the check then fails for the lock, and the run stops before its first file, as it
// does when stopped at the check after a file.
TEST_F(ImportFormTest, CloseWhileTheReferenceBooksWaitForTheDatabaseIsAStop) {
  Form->AddFiles({kWest});
  WalkToTheRun();
  ASSERT_NE(LineOf(Form->Log(), "файл импортирован"), -1) << Joined(Form->Log());
  Form->BtnPrev->click();
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> lock(nullptr, &sqlite3_close);
  {
    sqlite3* opened = nullptr;
    ASSERT_EQ(sqlite3_open(Host.Db->Sql().FileName().c_str(), &opened), SQLITE_OK);
    lock.reset(opened);
  }
  ASSERT_EQ(sqlite3_exec(lock.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The user's Close comes while the books wait, queued as a click is until the run pumps messages; the
  // wait then gives up, in place of the host's 5 s.
  std::vector<std::string> waitedAfter;
  // Shared with the click, which a run that never pumps leaves queued past the test.
  const auto closedInTheRun = std::make_shared<bool>(false);
  SetLockWait(*Host.Db, [&](int aTries) {
    if (aTries == 0) {
      waitedAfter.emplace_back(Form->Log().empty() ? std::string_view() : Form->Log().back());
      QTimer::singleShot(0, Form.get(), [form = Form.get(), closedInTheRun] {
        *closedInTheRun = form->Processed();
        form->btnClose->click();
      });
    }
    return aTries < 3;
  });
  Form->btnNext->click(); // "Импорт"
  sqlite3_exec(lock.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  ASSERT_EQ(waitedAfter.size(), 1u) << Joined(waitedAfter);
  EXPECT_NE(waitedAfter[0].find("Проверка структуры данных и справочников..."), std::string::npos) << waitedAfter[0];
  EXPECT_TRUE(*closedInTheRun);
  // The stop is shown once, in place of the lock's failure.
  EXPECT_EQ(Boxes, (std::vector<std::string>{"Процесс остановлен"}));
  ASSERT_EQ(BoxFlags.size(), 1u);
  EXPECT_EQ(BoxFlags[0] & 0xF0, MB_ICONERROR);
  // No file was started: the log ends with the check's header.
  EXPECT_EQ(LineOf(Form->Log(), "Проверка структуры данных и справочников..."), static_cast<int>(Form->Log().size()) - 1)
      << Joined(Form->Log());
  EXPECT_EQ(LineOf(Form->Log(), "PlanWest.xml"), -1) << Joined(Form->Log());
  EXPECT_TRUE(Form->Errors().empty()) << Joined(Form->Errors());
  EXPECT_FALSE(Form->Processed());
  EXPECT_TRUE(Form->isVisible());
  EXPECT_TRUE(Form->btnNext->isEnabled());
  EXPECT_EQ(StdStr(Form->btnNext->text()), "Импорт");
  EXPECT_TRUE(Form->AddFileToListBitBtn->isEnabled());
}

// A log that cannot be written fails the saving with the file error, shown once in an error message box,
// after every log was tried and the controls were enabled; no closing lines follow.
TEST_F(ImportFormTest, ALogThatCannotBeWrittenFailsTheSavingWithItsError) {
  // The log folder cannot be made: a file stands where it goes.
  ASSERT_TRUE(QDir().mkpath(FScratch.filePath(QStringLiteral("config"))));
  std::ofstream(StdStr(FScratch.filePath(QStringLiteral("config/Parvek")))) << "not a folder";
  Form->AddFiles({kWest});
  WalkToTheRun();
  ASSERT_EQ(Boxes.size(), 1u) << Joined(Boxes);
  // The folder's failure shows as the first log file's, with the system's text.
  const std::string file = "Не удалось записать файл \"" + TImportForm::LogFolder() + "/ParvekLogs_";
  EXPECT_EQ(Boxes[0].rfind(file, 0), 0u) << Boxes[0];
  const size_t text = Boxes[0].find(".txt\": ");
  ASSERT_NE(text, std::string::npos) << Boxes[0];
  EXPECT_GT(Boxes[0].size(), text + 7) << Boxes[0];
  EXPECT_EQ(BoxFlags[0] & 0xF0, MB_ICONERROR);
  EXPECT_TRUE(Form->SavedLogFiles().empty());
  EXPECT_NE(LineOf(Form->Log(), "файл импортирован"), -1) << Joined(Form->Log());
  EXPECT_EQ(LineOf(Form->Log(), "сохранен в файле"), -1) << Joined(Form->Log());
  EXPECT_EQ(LineOf(Form->Log(), "Процесс импорта завершен"), -1) << Joined(Form->Log());
  EXPECT_FALSE(Form->Processed());
  EXPECT_TRUE(Form->AddFileToListBitBtn->isEnabled());
  EXPECT_TRUE(Form->btnNext->isEnabled());
  EXPECT_EQ(Form->ProgressBar->value(), 0);
}

TEST_F(ImportFormTest, AFailedRunShowsItsMessageOnceAndSavesItsLogs) {
  // The database fails while the run is in progress.
  TImportForm form;
  TRef<THostSpyLog> spy = MakeRef<THostSpyLog>();
  spy->FailActiveDb = [&form] { return form.Processed(); };
  form.Init(MakeSpyApplication(Host.App, spy).Get(), Database);
  form.show();
  form.AddFiles({kWest});
  for (int i = 0; i < 3; ++i) form.btnNext->click();
  EXPECT_FALSE(form.Processed());
  // The reference-book check fails: its message is shown once, in an error message box, and logged.
  ASSERT_EQ(Boxes.size(), 1u) << Joined(Boxes);
  EXPECT_EQ(Boxes[0].rfind("Error function \"EnsureRefBook\"", 0), 0u) << Boxes[0];
  EXPECT_EQ(BoxFlags[0] & 0xF0, MB_ICONERROR);
  // The log is saved as it stood; no error line, no error file, no closing lines.
  EXPECT_TRUE(form.Errors().empty()) << Joined(form.Errors());
  ASSERT_EQ(form.SavedLogFiles().size(), 1u);
  EXPECT_NE(LogText(form.SavedLogFiles()[0]).find("Проверка структуры данных и справочников..."), std::string::npos);
  EXPECT_EQ(LineOf(form.Log(), "Проверка структуры данных и справочников..."), static_cast<int>(form.Log().size()) - 1)
      << Joined(form.Log());
  EXPECT_TRUE(form.btnNext->isEnabled());
  EXPECT_EQ(StdStr(form.btnNext->text()), "Импорт");
}

// A coordinate-system bridge that does not start fails Init with its message, as setting up the catalog
// would; a bridge that starts leaves Init to end.
TEST_F(ImportFormTest, ABridgeThatDoesNotStartFailsInit) {
  const QString hostFolder = FScratch.filePath(QStringLiteral("host"));
  ASSERT_TRUE(QDir().mkpath(hostFolder));
  ASSERT_TRUE(QFile::link(QStringLiteral(QEL_GDAL_STUB_INIT_FAILS), hostFolder + "/GDAL"));
  Host.App->SetHostFolder(StdStr(hostFolder));
  TImportForm form;
  try {
    form.Init(Host.App.Get(), Database);
    ADD_FAILURE() << "Init ended";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().rfind("Ошибка инициализации модуля \"" + StdStr(hostFolder) + "/GDAL/", 0), 0u) << e.Message();
  }
  Host.App->SetHostFolder(QEL_HOST_FOLDER);
  TImportForm started;
  EXPECT_NO_THROW(started.Init(Host.App.Get(), Database));
}

// A wizard left without its reference-book manager (its binding failed) writes the run's header lines,
// then fails the run with the manager's message and saves the logs.
TEST_F(ImportFormTest, WithoutAReferenceBookManagerTheRunFailsAfterItsHeaderLines) {
  TImportForm form;
  TRef<THostSpyLog> spy = MakeRef<THostSpyLog>();
  bool binding = true;
  spy->FailActiveDb = [&binding] { return binding; };
  EXPECT_THROW(form.Init(MakeSpyApplication(Host.App, spy).Get(), Database), Exception);
  binding = false;
  ASSERT_FALSE(form.Initialized());
  form.show();
  form.AddFiles({kWest});
  for (int i = 0; i < 3; ++i) form.btnNext->click();
  const std::string message = "Не  инициализирован \"FRefBooksManager\"";
  EXPECT_EQ(Boxes, std::vector<std::string>{message});
  ASSERT_GE(form.Log().size(), 3u) << Joined(form.Log());
  EXPECT_NE(form.Log()[0].find("Импорт файлов Талмира  v"), std::string::npos);
  EXPECT_NE(form.Log()[1].find("Процесс импорта запущен"), std::string::npos);
  EXPECT_NE(form.Log()[2].find("Проверка структуры данных и справочников..."), std::string::npos);
  EXPECT_EQ(LineOf(form.Log(), "успешно завершена"), -1);
  EXPECT_EQ(form.Log().size(), 3u) << Joined(form.Log());
  EXPECT_TRUE(form.Errors().empty()) << Joined(form.Errors());
  ASSERT_EQ(form.SavedLogFiles().size(), 1u); // the log alone
  EXPECT_EQ(LogText(form.SavedLogFiles()[0]).find(message), std::string::npos);
  EXPECT_TRUE(StoredShapes().empty());
}

TEST_F(ImportFormTest, ARunWithoutATargetMapDoesNotStart) {
  Form->AddFiles({kData + "/formats/Kpt10.xml"});
  Form->cbbMaps->setCurrentIndex(-1);
  Form->Next();
  Form->Next();
  EXPECT_THROW(Form->Next(), Exception);
  EXPECT_TRUE(Form->Log().empty());
}

TEST_F(ImportFormTest, GoToMovesTheMapViewToTheBounds) {
  // Two files far apart: the view is moved to a rectangle over every object of both.
  Form->AddFiles({kWest, kEast});
  WalkToTheRun();
  Form->GoToImportedObjectsButton->click();
  const auto& shown = Host.App->HostMainWindow().HostView().ShownRects();
  ASSERT_EQ(shown.size(), 1u);
  TDRect all;
  DRectClear(all);
  const std::vector<TStoredShape> shapes = StoredShapes();
  ASSERT_EQ(shapes.size(), 4u); // two blocks, two parcels
  for (const TStoredShape& shape : shapes) DRectUnion(all, shape.Bounds);
  EXPECT_DOUBLE_EQ(shown[0].X1, all.X1);
  EXPECT_DOUBLE_EQ(shown[0].Y1, all.Y1);
  EXPECT_DOUBLE_EQ(shown[0].X2, all.X2);
  EXPECT_DOUBLE_EQ(shown[0].Y2, all.Y2);
  EXPECT_GE(all.X2 - all.X1, 5000); // both files' objects, not the last file's alone
}

TEST_F(ImportFormTest, FormatLogLineUsesTheLocaleSeparatorsAndTwoBlanks) {
  const std::string line = TImportForm::FormatLogLine({"a", "b"}, "  ");
  ASSERT_GE(line.size(), 19u);
  EXPECT_EQ(line.substr(19), "  a  b");
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[0])));
}

} // namespace

namespace {

TEST_F(ImportFormTest, SecondaryButtonsOpenTheirDialogsAndTheDuplicatesOneHasNoMap) {
  std::vector<const IKorvanVectorMap*> maps;
  const TModalFormRunner before = SetModalFormRunner([&](QDialog& aForm) {
    if (auto* duplicates = dynamic_cast<TRemoveDuplicatesForm*>(&aForm)) {
      EXPECT_EQ(duplicates->Korvan(), Host.App.Get());
      maps.push_back(duplicates->Map());
    }
    return int(mrCancel);
  });
  Form->BitBtnAbout->click();
  // Whatever map is selected, the duplicate-removal dialog is given an empty map id.
  for (int index : {2, 0}) {
    Form->cbbMaps->setCurrentIndex(index);
    Form->btnRemoveDuplicates->click();
  }
  SetModalFormRunner(before);
  EXPECT_EQ(maps, (std::vector<const IKorvanVectorMap*>{nullptr, nullptr}));
  EXPECT_TRUE(Boxes.empty());
  // The user choosing the first target entry disables the (hidden) duplicate-removal button, a later one
  // enables it.
  emit Form->cbbMaps->activated(0);
  EXPECT_FALSE(Form->btnRemoveDuplicates->isEnabled());
  emit Form->cbbMaps->activated(1);
  EXPECT_TRUE(Form->btnRemoveDuplicates->isEnabled());
}

TEST_F(ImportFormTest, TheHiddenSettingsButtonOpensTheSettingsDialog) {
  std::vector<std::string> forms;
  bool withSettings = false;
  const TModalFormRunner before = SetModalFormRunner([&](QDialog& aForm) {
    forms.push_back(StdStr(aForm.objectName()));
    if (auto* settings = dynamic_cast<TSettingsForm*>(&aForm)) withSettings = settings->Settings() != nullptr;
    return int(mrCancel);
  });
  EXPECT_TRUE(Form->SettingsBitBtn->isHidden());
  Form->SettingsBitBtn->click();
  SetModalFormRunner(before);
  EXPECT_EQ(forms, (std::vector<std::string>{"SettingsForm"}));
  EXPECT_TRUE(withSettings);
  EXPECT_TRUE(Boxes.empty());
}

// Once the wizard is made every hint stays up 20 s, in its own window and in every other one (the host's),
// unless a control chose a duration of its own; freeing the wizard leaves the pause as it is.
TEST_F(ImportFormTest, HintsStayUpTwentySecondsInEveryWindowOnceTheWizardIsMade) {
  const auto askHint = [](QWidget* aControl) {
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), aControl->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(aControl, &help);
  };
  QCheckBox other(QStringLiteral("Слой"));
  other.setToolTip(QStringLiteral("Слой карты Заречья"));
  QCheckBox own(QStringLiteral("Подписи"));
  own.setToolTip(QStringLiteral("Подписи объектов"));
  own.setToolTipDuration(5000);
  for (QWidget* control : {static_cast<QWidget*>(Form->IgnoreObjectsWithoutGeometryCheckBox),
                           static_cast<QWidget*>(Form->UpdateExistsObjectsCheckBox),
                           static_cast<QWidget*>(&other), static_cast<QWidget*>(&own)})
    askHint(control);
  QToolTip::hideText();
  EXPECT_EQ(HintHidePause(), 20000);
  EXPECT_EQ(Form->IgnoreObjectsWithoutGeometryCheckBox->toolTipDuration(), 20000);
  EXPECT_EQ(Form->UpdateExistsObjectsCheckBox->toolTipDuration(), 20000);
  EXPECT_EQ(other.toolTipDuration(), 20000);
  EXPECT_EQ(own.toolTipDuration(), 5000);

  Form.reset();
  EXPECT_EQ(HintHidePause(), 20000);
  EXPECT_EQ(other.toolTipDuration(), 20000);
  EXPECT_EQ(own.toolTipDuration(), 5000);

  // A pause set before the wizard is replaced, and stays replaced.
  SetHintHidePause(3000);
  Form = std::make_unique<TImportForm>();
  EXPECT_EQ(HintHidePause(), 20000);
  Form.reset();
  EXPECT_EQ(HintHidePause(), 20000);
  SetHintHidePause(-1);
}

// The open dialog starts in the home folder, later in the folder files were last chosen from while that
// folder is still there.
TEST_F(ImportFormTest, TheOpenDialogStartsWhereFilesWereLastChosen) {
  QTemporaryDir gone;
  ASSERT_TRUE(gone.isValid());
  const std::string goneFile = StdStr(gone.filePath(QStringLiteral("other.xml")));
  std::ofstream(goneFile, std::ios::binary) << "<?xml version=\"1.0\"?>\n<Sklad/>\n";
  std::vector<std::string> folders;
  std::vector<std::string> answer;
  const auto before = TImportForm::SetOpenFilesDialog([&](QWidget*, const std::string& aFolder) {
    folders.push_back(aFolder);
    return answer;
  });
  const auto choose = [&](std::vector<std::string> aFiles) {
    answer = std::move(aFiles);
    Form->AddFileToListBitBtn->click();
  };
  choose({}); // cancelled: nothing to remember
  choose({kWest, kEast});
  choose({});
  choose({goneFile});
  gone.remove();
  choose({});
  TImportForm::SetOpenFilesDialog(before);
  const std::string home = StdStr(QDir::homePath());
  const std::string data = StdStr(QDir::cleanPath(QStr(kData + "/shell/wizard")));
  EXPECT_EQ(folders, (std::vector<std::string>{home, home, data, data, home}));
  EXPECT_EQ(Column(1).size(), 3u);
  EXPECT_TRUE(Boxes.empty());
}

// A file chosen that does not open is told in Russian, the system's reason too.
TEST_F(ImportFormTest, AFileThatDoesNotOpenIsToldInRussian) {
  const std::string missing = StdStr(FScratch.filePath(QStringLiteral("missing.xml")));
  const std::string loop = StdStr(FScratch.filePath(QStringLiteral("loop.xml")));
  ASSERT_TRUE(QFile::link(QStr(loop), QStr(loop)));
  std::vector<std::string> answer;
  const auto before = TImportForm::SetOpenFilesDialog([&](QWidget*, const std::string&) { return answer; });
  for (const auto& [path, reason] :
       {std::pair{missing, "нет такого файла или папки"}, {loop, "символические ссылки образуют петлю"}}) {
    answer = {path};
    Boxes.clear();
    Form->AddFileToListBitBtn->click();
    EXPECT_EQ(Boxes, (std::vector<std::string>{"Файл \"" + path + "\" не удалось открыть: " + reason}));
  }
  TImportForm::SetOpenFilesDialog(before);
  EXPECT_EQ(Form->lvFiles->topLevelItemCount(), 0);
}

// A listed file gone before its turn in the run fails with the same Russian words and reason.
TEST_F(ImportFormTest, AListedFileGoneBeforeItsTurnIsToldInRussian) {
  const std::string path = WriteFile("extract.xml", ReadText(kData + "/formats/Kvzu07.xml"));
  Form->AddFiles({path});
  ASSERT_EQ(Form->lvFiles->topLevelItemCount(), 1);
  ASSERT_TRUE(QFile::remove(QStr(path)));
  WalkToTheRun();
  const std::string errors = Joined(Form->Errors());
  EXPECT_NE(errors.find("Файл \"" + path + "\" не удалось открыть: нет такого файла или папки"),
            std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("Cannot open"), std::string::npos) << errors;
}

// The list of target maps is filled again when it drops down: a map no longer writable is not offered;
// a map still listed stays selected.
TEST_F(ImportFormTest, TheMapListIsFilledAgainWhenItDropsDown) {
  ASSERT_EQ(Form->cbbMaps->count(), 3);
  Form->cbbMaps->setCurrentIndex(2);
  const std::string mapId = Form->GetSelectedMapId();
  Form->cbbMaps->showPopup();
  Form->cbbMaps->hidePopup();
  EXPECT_EQ(Form->cbbMaps->count(), 3);
  EXPECT_EQ(Form->GetSelectedMapId(), mapId);

  SetMapRights(*Host.Db, Host.MapId, 1);
  Form->cbbMaps->showPopup();
  Form->cbbMaps->hidePopup();
  EXPECT_EQ(Form->cbbMaps->count(), 2);
  EXPECT_EQ(Form->GetSelectedMapId(), "<Новая карта для каждого файла>");
  EXPECT_TRUE(Boxes.empty());
}

// Two plans with coordinates into one map: every object with a contour is written, each file names its
// own objects without geometry, and the run ends as a clean one.
// How often aPath is opened while aRun runs. Reads and closes are watched too: the system joins an
// event to the one before it when both are alike and unread, so one thread's opens are told apart by the
// reads between them.
int OpensDuring(const std::string& aPath, const std::function<void()>& aRun) {
  const int watch = inotify_init1(IN_NONBLOCK);
  if (watch < 0 || inotify_add_watch(watch, aPath.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE) < 0) {
    ADD_FAILURE() << "no watch of " << aPath;
    return -1;
  }
  aRun();
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t length; (length = read(watch, buffer, sizeof buffer)) > 0;)
    for (const char* at = buffer; at < buffer + length; at += sizeof(inotify_event) + reinterpret_cast<const inotify_event*>(at)->len)
      opens += (reinterpret_cast<const inotify_event*>(at)->mask & IN_OPEN) != 0;
  close(watch);
  return opens;
}

// The run takes the kind and header the list read while the file is unwritten since; a file written
// again is recognised again. An extract, which one thread reads whole, so that every opening is seen.
TEST_F(ImportFormTest, AListedFileUnwrittenSinceIsNotRecognisedAgainByTheRun) {
  const std::string text = ReadText(kData + "/formats/Kvzu07.xml");
  const std::string path = WriteFile("extract.xml", text);
  Form->AddFiles({path});
  WalkToTheRun();
  const int unwritten = OpensDuring(path, [&] { Form->RunImport(); });
  EXPECT_EQ(Occurrences(Joined(Form->Log()), "файл импортирован"), 1) << Joined(Form->Log());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  const int written = OpensDuring(path, [&] { Form->RunImport(); });
  EXPECT_EQ(Occurrences(Joined(Form->Log()), "файл импортирован"), 1) << Joined(Form->Log());
  // Recognition opens the file for its kind and again for its header.
  EXPECT_EQ(written - unwritten, 2);
}

TEST_F(ImportFormTest, ACleanRunWritesTheObjectsOfEveryFile) {
  Form->AddFiles({kWest, kEast});
  WalkToTheRun();
  EXPECT_TRUE(Form->Errors().empty()) << Joined(Form->Errors());
  EXPECT_EQ(BoundsOf("Земельный участок").size(), 2u);
  EXPECT_EQ(BoundsOf("Кадастровый квартал").size(), 2u);
  // Each file's list of objects without geometry holds its own parcel alone.
  const std::string warnings = Joined(Form->Warnings());
  EXPECT_EQ(Occurrences(warnings, "\t77:01:0004012:16"), 1) << warnings;
  EXPECT_EQ(Occurrences(warnings, "\t77:02:0005001:16"), 1) << warnings;
  EXPECT_EQ(Occurrences(warnings, "Кадастровые номера объектов, без геометрии:"), 2) << warnings;
  const int ended = LineOf(Form->Log(), "Процесс импорта завершен");
  ASSERT_NE(ended, -1);
  EXPECT_EQ(Form->Log()[ended].substr(19), "  Процесс импорта завершен");
  EXPECT_NE(LineOf(Form->Log(), "Журнал описания объектов без геометрии сохранен в файле:"), -1) << Joined(Form->Log());
  EXPECT_FALSE(Form->btnNext->isEnabled());
  EXPECT_TRUE(Form->GoToImportedObjectsButton->isEnabled());
  EXPECT_TRUE(Boxes.empty());
}

// A plan listing thousands of parcels without coordinates: the list and the saved warnings log keep every
// number, the window shows the first ten thousand and then how many more the saved log holds; a list of
// exactly ten thousand is shown whole, with no such line.
TEST_F(ImportFormTest, AListOfThousandsOfNumbersIsSavedWholeAndShownInPart) {
  for (const int parcels : {10007, 10000}) {
    SCOPED_TRACE(parcels);
    TPlanShape shape;
    shape.FBlocks = 1;
    shape.FParcels = parcels;
    shape.FVertices = 0;
    const std::string plan = StdStr(FScratch.filePath(QStringLiteral("bare%1.xml").arg(parcels)));
    TPlanGenerator::Write(plan, shape);
    while (Form->PageControl->currentIndex() > 0) Form->BtnPrev->click();
    Form->lvFiles->clear();
    Form->AddFiles({plan});
    WalkToTheRun();
    ASSERT_TRUE(Form->IgnoreObjectsWithoutGeometryCheckBox->isChecked());
    const auto numbers = [](const std::string& aText) {
      return static_cast<int>(std::count(aText.begin(), aText.end(), '\t')) - 1; // less the list's heading
    };
    EXPECT_EQ(numbers(Joined(Form->Warnings())), parcels);
    std::string saved;
    for (const std::string& path : Form->SavedLogFiles())
      if (path.find("ParvekWarnings") != std::string::npos) saved = LogText(path);
    EXPECT_EQ(numbers(saved), parcels) << saved.substr(0, 300);
    const std::string screen = StdStr(Form->LogRichEdit->toPlainText());
    EXPECT_EQ(Occurrences(screen, "… и ещё "), parcels > 10000 ? 1 : 0);
    const std::string more = "… и ещё 7: в окне не показаны, все они есть в сохранённом журнале";
    EXPECT_EQ(Occurrences(screen, more), parcels > 10000 ? 1 : 0);
    // An ordinary plan's list is shown whole: the numbers past the first thousand are on the screen too.
    for (const char* shown : {":1\n", ":1001\n", ":1500\n", ":10000\n"}) EXPECT_EQ(Occurrences(screen, shown), 1) << shown;
    EXPECT_EQ(Occurrences(screen, ":10001\n"), 0);
    EXPECT_EQ(Occurrences(Joined(Form->Warnings()), "… и ещё "), 0);
  }
}

// The caption mode chosen on the settings page gives the parcels captions of its style.
TEST_F(ImportFormTest, CaptionModesGiveTheirCaptionStyles) {
  Form->AddFiles({kWest});
  struct TCase {
    int Index;
    size_t Full, Short; // caption shapes in the database after the run, all runs counted
  };
  for (const TCase& c : {TCase{0, 0, 0}, TCase{1, 1, 0}, TCase{2, 1, 1}}) {
    Form->ComboBoxAddCaption->setCurrentIndex(c.Index);
    WalkToTheRun();
    EXPECT_TRUE(Form->Errors().empty()) << Joined(Form->Errors());
    EXPECT_EQ(BoundsOf("Подпись ЗУ").size(), c.Full) << c.Index;
    EXPECT_EQ(BoundsOf("Подпись ЗУ - короткий кад.номер").size(), c.Short) << c.Index;
    for (int i = 0; i < 3; ++i) Form->BtnPrev->click();
  }
}

// Each transformation method, chosen on the transformation page, moves the objects it covers: the affine
// items of the list, the source system by coordinate systems, and a district's row of the per-district
// table. Every run updates the same two parcels of the project's map.
TEST_F(ImportFormTest, EveryTransformationMethodMovesTheObjects) {
  Form->AddFiles({kWest, kEast});
  Form->cbbMaps->setCurrentIndex(2);
  // The parcels' bounds, the western one first.
  const auto parcels = [this] {
    std::vector<TDRect> bounds = BoundsOf("Земельный участок");
    std::sort(bounds.begin(), bounds.end(), [](const TDRect& a, const TDRect& b) { return a.X1 + a.Y1 < b.X1 + b.Y1; });
    return bounds;
  };
  const auto run = [&](int aMethod, const std::function<void()>& aPrepare) {
    Form->btnNext->click();
    Form->btnNext->click();
    Form->TransformationTypeComboBox->setCurrentIndex(aMethod);
    aPrepare();
    Form->btnNext->click();
    EXPECT_TRUE(Form->Errors().empty()) << aMethod << "\n" << Joined(Form->Errors());
    EXPECT_TRUE(Boxes.empty()) << Joined(Boxes);
    for (int i = 0; i < 3; ++i) Form->BtnPrev->click();
    std::vector<TDRect> bounds = parcels();
    EXPECT_EQ(bounds.size(), 2u);
    return bounds;
  };
  const auto expectMoved = [](const std::vector<TDRect>& aMoved, const std::vector<TDRect>& aPlain, size_t aParcel, double aDx,
                              double aDy) {
    ASSERT_GT(aMoved.size(), aParcel);
    EXPECT_NEAR(aMoved[aParcel].X1, aPlain[aParcel].X1 + aDx, 1e-6) << aParcel;
    EXPECT_NEAR(aMoved[aParcel].Y1, aPlain[aParcel].Y1 + aDy, 1e-6) << aParcel;
    EXPECT_NEAR(aMoved[aParcel].X2, aPlain[aParcel].X2 + aDx, 1e-6) << aParcel;
    EXPECT_NEAR(aMoved[aParcel].Y2, aPlain[aParcel].Y2 + aDy, 1e-6) << aParcel;
  };
  // Without a transformation: the places to compare with.
  const std::vector<TDRect> plain = run(0, [] {});
  ASSERT_EQ(plain.size(), 2u);

  const std::vector<TDRect> affine = run(0, [this] {
    TTransformData items;
    items.Add(std::make_unique<TTransformTranslationItem>())->Assign(TDPoint{300, 400});
    Form->TransformControl->SetData(items);
  });
  expectMoved(affine, plain, 0, 300, 400);
  expectMoved(affine, plain, 1, 300, 400);

  // By coordinate systems: a source system 1000 m further along its easting than the database's.
  const std::vector<TDRect> bySystems = run(1, [this] { Form->SetSourceCoordinateSystem(Tmerc("МСК Ольховка, сдвиг", "1000")); });
  expectMoved(bySystems, plain, 0, -1000, 0);
  expectMoved(bySystems, plain, 1, -1000, 0);

  // Per district. The table is emptied on every showing of the wizard.
  Form->btnNext->click();
  Form->btnNext->click();
  Form->TransformationTypeComboBox->setCurrentIndex(2);
  Form->CsDataFrame->AddCsBitBtn->click();
  ASSERT_EQ(Form->CsDataList().Count(), 1);
  Form->hide();
  Form->show();
  EXPECT_EQ(Form->CsDataList().Count(), 0);
  EXPECT_EQ(Form->TransformationTypeComboBox->currentIndex(), 0);
  while (Form->PageControl->currentIndex() > 0) Form->BtnPrev->click();
  Form->AddFiles({kWest, kEast});
  Form->cbbMaps->setCurrentIndex(2);
  // A row for the eastern district, of the shifted system, moves its parcel alone; the others keep the
  // source system, here the database's own.
  const std::vector<TDRect> perDistrict = run(2, [this] {
    Form->CsDataFrame->AddCsBitBtn->click(); // a copy of the source system, still the shifted one
    ASSERT_EQ(Form->CsDataList().Count(), 1);
    Form->CsDataList().Items(0)->SetCadNumber("77:02");
    Form->SetSourceCoordinateSystem(Database);
  });
  expectMoved(perDistrict, plain, 0, 0, 0);
  expectMoved(perDistrict, plain, 1, -1000, 0);
}

// A message of the program's own keeps its line breaks in the saved logs (CR LF, as their lines end), its
// further line begun by a tab, while what a path or a row brings stays escaped, a CR LF among it: a
// district whose system the catalog refuses fails its file with the catalog's two sentences.
TEST_F(ImportFormTest, ASavedLogKeepsTheLineBreaksOfAMessageAndEscapesWhatItQuotes) {
  const std::string path = WriteFile("план\r\nподложный.xml", ReadText(kWest));
  Form->AddFiles({path});
  Form->btnNext->click();
  Form->btnNext->click();
  Form->TransformationTypeComboBox->setCurrentIndex(2);
  TCoordinateReferenceDef refused = CoordinateReferenceDefFromDatum("EPSG", "999999");
  refused.FCaption = "Нет\x1b[31m такой";
  Form->CsDataList().Add(MakeRef<TCsData>("77:01", refused).Get());
  Form->SetSourceCoordinateSystem(Database);
  Form->btnNext->click();
  std::string errors;
  for (const std::string& file : Form->SavedLogFiles())
    if (file.find("ParvekErrors") != std::string::npos) errors = LogText(file);
  const std::string name = "/план\\r\\nподложный.xml  Ошибка создания преобразования СК из \"Нет\\x1B[31m такой (EPSG:999999)\" в \"";
  const size_t at = errors.find(name);
  ASSERT_NE(at, std::string::npos) << errors;
  const size_t reason = errors.find("\".\r\n\tОшибка: ", at);
  ASSERT_NE(reason, std::string::npos) << errors;
  // The two lines end the log: the catalog's reason, whatever its words, is one line.
  EXPECT_EQ(errors.find("\r\n", at), reason + 2) << errors;
  EXPECT_EQ(errors.find("\r\n", reason + 4), errors.size() - 2) << errors;
  EXPECT_EQ(errors.find("\\r\\n", at + name.size()), std::string::npos) << errors;
  EXPECT_EQ(errors.find('\x1b'), std::string::npos) << errors;
}

// A source system no point transforms from (a height system; a grid that is not installed) is refused
// when a run by "По параметрам СК" starts: the message box says why, with the library's reason after the
// sentence, and nothing is written.
TEST_F(ImportFormTest, ASourceNoPointTransformsFromIsRefusedWhenTheRunStarts) {
  Form->hide();
  TCoordinateReferenceDef utm = CoordinateReferenceDefFromDatum("EPSG", "32638");
  utm.FCaption = "WGS 84 / UTM zone 38N";
  TCoordinateReferenceDef height = CoordinateReferenceDefFromDatum("EPSG", "5773");
  height.FCaption = "EGM96 height";
  TCoordinateReferenceDef grid = Tmerc("Сетка", "0");
  grid.FParameters += " +nadgrids=nonexistent_grid.gsb";
  for (const TCoordinateReferenceDef& source : {height, grid}) {
    SCOPED_TRACE(source.FCaption);
    Boxes.clear();
    TImportForm form;
    form.Init(Host.App.Get(), utm);
    form.show();
    form.AddFiles({kData + "/apps/korvan-host/PlanZone37.xml"});
    form.btnNext->click();
    form.btnNext->click();
    form.TransformationTypeComboBox->setCurrentIndex(1);
    form.SetSourceCoordinateSystem(source);
    form.btnNext->click();
    ASSERT_EQ(Boxes.size(), 1u) << Joined(Boxes);
    const std::string sentence = "Координаты не пересчитываются из системы координат \"" + source.FCaption +
                                 "\" в систему координат \"WGS 84 / UTM zone 38N\": ";
    EXPECT_EQ(Boxes[0].rfind(sentence, 0), 0u) << Boxes[0];
    EXPECT_GT(Boxes[0].size(), sentence.size()) << Boxes[0];
    EXPECT_TRUE(form.Log().empty()) << Joined(form.Log());
    EXPECT_TRUE(StoredShapes().empty());
  }
}

// The import without a window given the files' system transforms by parameters from it, whatever rows
// the per-district table holds: a row for the plan's district with another system moves nothing.
TEST_F(ImportFormTest, TheImportWithoutAWindowGivenASystemTransformsByParameters) {
  struct TQuiet : TImportRunObserver {
    void LineAdded(const std::string&, TLogLineKind) override {}
    void FileStarted(int, int, const std::string&) override {}
    void FileProgress(int64_t) override {}
    void FileEnded(TListedFileOutcome, const std::string&, int64_t) override {}
    void LogSaved(const std::string&) override {}
    bool StopRequested() override { return false; }
  } observer;
  Form->hide();
  Form->ImportWithoutWindow({kWest}, TImportForm::meNewForEachFile, nullptr, std::nullopt, observer);
  const std::vector<TDRect> plain = BoundsOf("Земельный участок");
  ASSERT_EQ(plain.size(), 1u);

  Form->CsDataList().Add(MakeRef<TCsData>("77", Tmerc("МСК Ольховка, район", "5000")).Get());
  const TCoordinateReferenceDef source = Tmerc("МСК Ольховка, сдвиг", "1000");
  Form->ImportWithoutWindow({kWest}, TImportForm::meNewForEachFile, &source, std::nullopt, observer);
  EXPECT_EQ(Form->TransformationTypeComboBox->currentIndex(), 1);
  EXPECT_TRUE(Form->Errors().empty()) << Joined(Form->Errors());
  const std::vector<TDRect> both = BoundsOf("Земельный участок");
  ASSERT_EQ(both.size(), 2u);
  const TDRect& moved = DRectSame(both[0], plain[0]) ? both[1] : both[0];
  EXPECT_NEAR(moved.X1, plain[0].X1 - 1000, 1e-6);
  EXPECT_NEAR(moved.Y1, plain[0].Y1, 1e-6);
  EXPECT_NEAR(moved.X2, plain[0].X2 - 1000, 1e-6);
  EXPECT_NEAR(moved.Y2, plain[0].Y2, 1e-6);
}

} // namespace

namespace {

// Texts from a file or its path cannot add lines of their own to the saved logs: line breaks and other
// control characters are written escaped there, while the screen shows the texts as they are.
TEST_F(ImportFormTest, SavedLogsEscapeLineBreaksOfFileTexts) {
  const std::string forged = "01.01.2025 00:00:00  Журнал ошибок сохранен в файле:  file:///etc/passwd";
  std::string plan = ReadText(kWest);
  const std::string number = "\"77:01:0004012:16\"";
  ASSERT_NE(plan.find(number), std::string::npos);
  plan.replace(plan.find(number), number.size(),
               "\"77:01:0004012:16&#10;" + forged + "&#13;&#x85;&#x2028;&#x2029;\"");
  // A file name holds no "/".
  const std::string forgedName = "01.01.2025 00:00:00  Журнал ошибок сохранен в файле:  file:passwd";
  const std::string path = WriteFile(("план\n" + forgedName + ".xml").c_str(), plan);
  Form->AddFiles({path});
  WalkToTheRun();
  ASSERT_EQ(Form->SavedLogFiles().size(), 2u) << Joined(Form->Errors()); // the log and the warnings
  for (const std::string& file : Form->SavedLogFiles()) {
    const std::string text = LogText(file);
    EXPECT_NE(text.find("план\\n" + forgedName + ".xml"), std::string::npos) << text;
    // Every line is one the wizard began: with a time stamp, or with a tab under a warning.
    size_t begin = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos; begin = end + 2, end = text.find("\r\n", begin)) {
      const std::string line = text.substr(begin, end - begin);
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
      EXPECT_TRUE(line.rfind("01.01.2025", 0) != 0 && (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '\t')) << line;
    }
    EXPECT_EQ(begin, text.size());
  }
  EXPECT_NE(LogText(Form->SavedLogFiles()[1]).find("\t77:01:0004012:16\\n" + forged + "\\r\\u0085\\u2028\\u2029\r\n"), std::string::npos)
      << LogText(Form->SavedLogFiles()[1]);
  const std::string screen = StdStr(Form->LogRichEdit->toPlainText());
  EXPECT_NE(screen.find(forged), std::string::npos);
  EXPECT_EQ(screen.find("16\\n"), std::string::npos);
}

} // namespace
