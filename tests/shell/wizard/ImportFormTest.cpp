#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "import/TParvekSettings.h"
#include "shell/wizard/ImportForms.h"
#include "tests/support/HostTestSupport.h"

namespace {

const std::string kData = QEL_TEST_DATA_DIR;

std::string ReadText(const std::string& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh host with one map in its project, a wizard bound to it, and the log folder in a scratch place.
class ImportFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FScratch.isValid());
    qputenv("XDG_CONFIG_HOME", FScratch.filePath(QStringLiteral("config")).toUtf8());
    Host = BuildTestHost(StdStr(FScratch.filePath(QStringLiteral("host.gpkg"))));
    FBeforeBox = SetAppMessageBoxHandler([this](const std::string& aText, const std::string&, int) {
      Boxes.push_back(aText);
      return int(IDOK);
    });
    Form = std::make_unique<TImportForm>();
    Form->Init(Host.App.Get(), TCoordinateReferenceDef());
    Form->show();
  }
  void TearDown() override {
    Form.reset();
    SetAppMessageBoxHandler(std::move(FBeforeBox));
    Host = TTestHost();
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
  void WalkToTheRun() {
    Form->Next();
    Form->Next();
    try {
      Form->Next();
    } catch (const EAbort&) {
    }
  }

  QTemporaryDir FScratch;
  TTestHost Host;
  std::unique_ptr<TImportForm> Form;
  std::vector<std::string> Boxes;
  TAppMessageBoxHandler FBeforeBox;
};

TEST_F(ImportFormTest, FilesAreRecognisedNumberedByPositionAndRemoved) {
  const std::string broken = WriteFile("broken.xml", "<?xml version=\"1.0\"?>\n<KPT><Parcel name=\"x\"></KPT>");
  Form->AddFiles({kData + "/formats/Kpt10.xml", kData + "/formats/Kvzu07.xml", OtherXml(),
                  kData + "/formats/plans/readme.txt", broken});
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"КПТ", "КВЗУ", "Неизвестный", "Ошибка чтения"}));
  EXPECT_EQ(Column(2)[0], "10");
  EXPECT_NE(Column(4)[0].find("(№"), std::string::npos);
  EXPECT_NE(Column(4)[3].find("line"), std::string::npos) << Column(4)[3]; // the broken file's error
  EXPECT_TRUE(Boxes.empty());

  Form->lvFiles->topLevelItem(0)->setSelected(true);
  Form->RemoveSelectedFiles();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Form->lvFiles->selectedItems().size(), 1);
  EXPECT_EQ(Form->lvFiles->indexOfTopLevelItem(Form->lvFiles->selectedItems()[0]), 0);
  Form->lvFiles->clearSelection();
  Form->lvFiles->topLevelItem(2)->setSelected(true);
  Form->RemoveSelectedFiles();
  EXPECT_EQ(Form->lvFiles->indexOfTopLevelItem(Form->lvFiles->selectedItems()[0]), 1); // the new last row
}

TEST_F(ImportFormTest, NavigationFollowsTheListAndThePage) {
  EXPECT_FALSE(Form->btnNext->isEnabled());
  EXPECT_TRUE(Form->BtnPrev->isHidden());
  Form->AddFiles({kData + "/formats/Kpt10.xml"});
  EXPECT_TRUE(Form->btnNext->isEnabled());
  Form->Next();
  EXPECT_EQ(Form->PageControl->currentWidget(), Form->TabSheetSettings);
  EXPECT_FALSE(Form->BtnPrev->isHidden());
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

TEST_F(ImportFormTest, PreferencesDefaultsRoundTripAndFallBackPerKey) {
  // Defaults with nothing stored.
  EXPECT_TRUE(Form->UpdateExistsObjectsCheckBox->isChecked());
  EXPECT_TRUE(Form->IgnoreObjectsWithoutGeometryCheckBox->isChecked());
  EXPECT_FALSE(Form->ChangeCoordinatesXYCheckBox->isChecked());
  EXPECT_EQ(StdStr(Form->NewMapNameEdit->text()), "Новая карта");
  EXPECT_EQ(Form->GetSelectedMapId(), "<Новая карта для каждого файла>");
  ASSERT_EQ(Form->cbbMaps->count(), 3); // the two special entries and the project's map
  const std::string mapId = StdStr(Form->cbbMaps->itemData(2).toString());
  EXPECT_EQ(mapId.front(), '{');

  Form->cbbMaps->setCurrentIndex(2);
  Form->ZonesCheckBox->setChecked(false);
  Form->ComboBoxAddCaption->setCurrentIndex(2);
  Form->NewMapNameEdit->setText(QStringLiteral("Участки Ольховки"));
  Form->SavePreferences();
  TRef<IKorvanPreferences> preferences = Host.App->Preferences();
  EXPECT_EQ(VarToStr(preferences->ReadPreference(1, 0, "ImportKPT.ZonesCheck", TVariant(""))), "0");
  EXPECT_EQ(VarToStr(preferences->ReadPreference(1, 0, "ImportKPT.MapGUID", TVariant(""))), mapId);
  // One unreadable value falls back to its own default; the others keep what was saved.
  preferences->WritePreference(1, 0, "ImportKPT.AddCaptionItemIndex", TVariant("два"));
  preferences->WritePreference(1, 0, "ImportKPT.BoundsCheck", TVariant("maybe"));

  TImportForm again;
  again.Init(Host.App.Get(), TCoordinateReferenceDef());
  again.show();
  EXPECT_FALSE(again.ZonesCheckBox->isChecked());
  EXPECT_TRUE(again.BoundsCheckBox->isChecked());
  EXPECT_EQ(again.ComboBoxAddCaption->currentIndex(), 0);
  EXPECT_EQ(StdStr(again.NewMapNameEdit->text()), "Участки Ольховки");
  EXPECT_EQ(again.GetSelectedMapId(), mapId);

  // A map the user may see but may not write to is not offered.
  SetMapRights(*Host.Db, Host.MapId, 1);
  again.FillMapList();
  EXPECT_EQ(again.cbbMaps->count(), 2);
  EXPECT_EQ(again.GetSelectedMapId(), "<Новая карта для каждого файла>"); // the remembered map is gone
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
  form.SetSourceCoordinateSystem(other);
  EXPECT_EQ(StdStr(form.CsMemo->toPlainText()).rfind("Данные будут импортированы с трансформацией", 0), 0u);
  form.CSResetButton->click();
  EXPECT_TRUE(form.SourceCoordinateReference().IsSameDatum(database));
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
  // The unknown file is skipped and said so; each file's outcome is logged.
  const std::string warnings = [&] {
    std::string all;
    for (const std::string& line : Form->Warnings()) all += line + "\n";
    return all;
  }();
  EXPECT_NE(warnings.find("файл пропущен"), std::string::npos);
  std::string log;
  for (const std::string& line : Form->Log()) log += line + "\n";
  std::string errors;
  for (const std::string& line : Form->Errors()) errors += line + "\n";
  EXPECT_NE((log + errors).find("Kpt10.xml"), std::string::npos);
  EXPECT_NE(errors.find("cut.xml"), std::string::npos); // the truncated file fails with its error
  // Three logs written whole, in UTF-8, each named by the run.
  ASSERT_EQ(Form->SavedLogFiles().size(), 3u);
  for (const std::string& path : Form->SavedLogFiles()) {
    EXPECT_EQ(path.rfind(TImportForm::LogFolder() + "/Parvek", 0), 0u) << path;
    EXPECT_NE(ReadText(path).find("\r\n"), std::string::npos);
  }
  EXPECT_NE(ReadText(Form->SavedLogFiles()[0]).find("Процесс импорта запущен"), std::string::npos);
  EXPECT_NE(Form->Log().back().find("Процесс импорта завершен с ошибками"), std::string::npos) << Form->Log().back();
  EXPECT_NE(StdStr(Form->LogRichEdit->toPlainText()).find("Процесс импорта завершен с ошибками"), std::string::npos);
  EXPECT_TRUE(Form->btnNext->isEnabled() == false || StdStr(Form->btnNext->text()) == "Импорт");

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
  Form->Previous();
  try {
    Form->Next();
  } catch (const EAbort&) {
  }
  for (const std::string& path : Form->SavedLogFiles())
    EXPECT_EQ(std::find(first.begin(), first.end(), path), first.end()) << path;
  for (const std::string& path : first) EXPECT_TRUE(QFile::exists(QStr(path)));
}

TEST_F(ImportFormTest, NothingToImportNeverClosesAsADoneImport) {
  Form->AddFiles({OtherXml()});
  WalkToTheRun();
  EXPECT_NE(Form->Log().back().find("ни один файл не импортирован"), std::string::npos) << Form->Log().back();
  ASSERT_EQ(Form->SavedLogFiles().size(), 2u); // the log and the warnings of the skipped file
  EXPECT_FALSE(Form->GoToImportedObjectsButton->isEnabled()); // nothing was imported: no bounds
}

TEST_F(ImportFormTest, CloseDuringARunStopsItAtTheNextCheck) {
  Form->AddFiles({kData + "/formats/Kpt10.xml", kData + "/formats/Kpt10.xml", kData + "/formats/Kpt10.xml"});
  Form->Next();
  Form->Next();
  // Close arrives while the run pumps messages after its first file.
  QTimer::singleShot(0, Form.get(), [this] { Form->btnClose->click(); });
  EXPECT_THROW(Form->Next(), EAbort);
  EXPECT_FALSE(Form->Processed());
  EXPECT_TRUE(Form->isVisible());
  EXPECT_NE(std::find(Boxes.begin(), Boxes.end(), "Процесс остановлен"), Boxes.end());
  std::string errors;
  for (const std::string& line : Form->Errors()) errors += line;
  EXPECT_NE(errors.find("Процесс импорта остановлен"), std::string::npos);
  EXPECT_TRUE(Form->btnNext->isEnabled());
  EXPECT_EQ(StdStr(Form->btnNext->text()), "Импорт");
  EXPECT_TRUE(Form->AddFileToListBitBtn->isEnabled());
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
  EXPECT_FALSE(Form->GoToImportedObjectsButton->isEnabled());
  Form->MoveToImportedObjects(); // empty bounds: nothing is sent
  EXPECT_TRUE(Host.App->HostMainWindow().HostView().ShownRects().empty());
}

TEST_F(ImportFormTest, FormatLogLineUsesTheLocaleSeparatorsAndTwoBlanks) {
  const std::string line = TImportForm::FormatLogLine({"a", "b"}, "  ");
  ASSERT_GE(line.size(), 19u);
  EXPECT_EQ(line.substr(19), "  a  b");
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[0])));
}

} // namespace

namespace {

TEST_F(ImportFormTest, SecondaryButtonsOpenTheirDialogsOnTheSelectedMap) {
  int shown = 0;
  const TModalFormRunner before = SetModalFormRunner([&](QDialog&) {
    ++shown;
    return int(mrCancel);
  });
  Form->BitBtnAbout->click();
  EXPECT_EQ(shown, 1);
  Form->cbbMaps->setCurrentIndex(2); // the project's vector map
  Form->btnRemoveDuplicates->click();
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(Boxes.empty());
  Form->cbbMaps->setCurrentIndex(0); // a special entry names no map: refused, nothing shown
  Form->btnRemoveDuplicates->click();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(Boxes.size(), 1u);
  SetModalFormRunner(before);
}

} // namespace
