/*
 * Drives the shell's smaller dialogs through their public widgets with no user. TUser swaps the
 * modal form runner and the message box handler for recorders that log each form's object name and
 * each box's text, and answers every form through a callback that each test can replace. The tests
 * check the about, settings, styling, duplicate-removal and resource forms: their titles, sizes,
 * captions and widget setup. They then click buttons or send mouse events and check which forms
 * opened, which URLs went to a swapped URL opener, and which messages were shown. The
 * duplicate-removal tests build a test host on a database file named after the test, deleted with
 * its -wal and -shm companions before and after.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <cstdio>
#include <filesystem>

#include "import/TParvekSettings.h"
#include "import/TableStructure.h"
#include "Libraries/Controls/GraphicComponents.h"
#include "shell/dialogs/AboutForms.h"
#include "shell/dialogs/MinorDialogs.h"
#include "shell/dialogs/RemoveDuplicatesForms.h"
#include "shell/dialogs/SettingsForms.h"
#include "shell/dialogs/StyleGrids.h"
#include "shell/dialogs/StylingForms.h"
#include "shell/dialogs/XTreeViews.h"
#include "tests/support/HostTestSupport.h"

namespace {

// Answers modal forms and message boxes in place of the user; restores the seams at the end.
struct TUser {
  // Object names of the forms handed to the runner, in the order they were opened.
  std::vector<std::string> Forms;
  // Text of each message box, in order.
  std::vector<std::string> Boxes;
  // The default answer cancels the form without touching it; tests replace it to click a button
  // and return the result that click set.
  std::function<int(QDialog&)> Answer = [](QDialog&) { return int(mrCancel); };
  // SetModalFormRunner returns the runner it replaces, kept so the destructor can put it back; the
  // new runner records the form before calling Answer, so a form is logged even if Answer throws.
  TModalFormRunner BeforeRunner = SetModalFormRunner([this](QDialog& aForm) {
    Forms.push_back(aForm.objectName().toStdString());
    return Answer(aForm);
  });
  // Every box is recorded and answered IDOK; its caption and flags are ignored.
  TAppMessageBoxHandler BeforeBoxes = SetAppMessageBoxHandler([this](const std::string& aText, const std::string&, int) {
    Boxes.push_back(aText);
    return IDOK;
  });
  // Restoring both seams stops one test's recorder from answering forms and boxes in later tests.
  ~TUser() {
    SetModalFormRunner(std::move(BeforeRunner));
    SetAppMessageBoxHandler(std::move(BeforeBoxes));
  }
};

// Sends only a left-button release at (2, 2) inside the label, with no press before it; the
// about-form test shows this is enough for a label to open its link.
void ClickLabel(QLabel& aLabel) {
  const QPointF at(2, 2);
  QMouseEvent release(QEvent::MouseButtonRelease, at, aLabel.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&aLabel, &release);
}

std::string Text(const QLabel* aLabel) { return aLabel->text().toStdString(); }

// Checks the about form built with the build's version, then checks what clicking each label sends
// to a recording URL opener.
TEST(AboutForm, ShowsTheBuildsVersionAndOpensTheLinks) {
  TAboutForm form;
  EXPECT_EQ(form.windowTitle().toStdString(), "Сведения о программе");
  EXPECT_EQ(form.Version(), std::string("v") + QEL_MODULE_TEST_VERSION);
  EXPECT_NE(Text(form.ProductLabel).find("(версия v" QEL_MODULE_TEST_VERSION ")"), std::string::npos);
  EXPECT_TRUE(form.ProductLabel->font().bold());
  EXPECT_TRUE(form.MailLabel->font().underline());
  EXPECT_EQ(form.MailLabel->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(form.minimumWidth(), 400);
  EXPECT_EQ(form.minimumHeight(), 200);
  EXPECT_EQ(form.maximumHeight(), 200);

  std::vector<QUrl> opened;
  // The previous opener is restored before any ASSERT below, so a failed assertion cannot leave
  // the recorder installed.
  TUrlOpener before = SetUrlOpener([&](const QUrl& anUrl) {
    opened.push_back(anUrl);
    return true;
  });
  ClickLabel(*form.MailLabel);
  ClickLabel(*form.SiteLabel);
  // The rights label opens nothing: three clicks must give exactly two URLs, the mail link first
  // and the site second.
  ClickLabel(*form.RightsLabel);
  SetUrlOpener(std::move(before));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].scheme(), QStringLiteral("mailto"));
  EXPECT_EQ(opened[0].path(), form.MailLabel->text());
  // The query is percent-decoded so that the subject= and body= keys and the version can be
  // searched as plain text.
  const QString query = QUrl::fromPercentEncoding(opened[0].query(QUrl::FullyEncoded).toUtf8());
  EXPECT_TRUE(query.contains(QStringLiteral("subject=")));
  EXPECT_TRUE(query.contains(QStr(form.Version()))) << query.toStdString();
  EXPECT_TRUE(query.contains(QStringLiteral("body=")));
  EXPECT_EQ(opened[1], form.SiteUrl());
  EXPECT_EQ(opened[1].toString(), form.SiteLabel->text());
}

TEST(AboutForm, VersionTextsWithAndWithoutVersionInformation) {
  TAboutForm without(std::nullopt);
  EXPECT_EQ(without.Version(), "");
  EXPECT_NE(Text(without.ProductLabel).find("(версия )"), std::string::npos);
  TFixedFileInfo info;
  // Each 32-bit field holds two version parts, high 16 bits first: (1 << 16) | 22 gives 1.22 and
  // (333 << 16) | 65535 gives 333.65535. ProductVersionMS is set to 9.0 but does not appear in the
  // result, so the text comes from the file version only.
  info.FileVersionMS = (1u << 16) | 22;
  info.FileVersionLS = (333u << 16) | 65535;
  info.ProductVersionMS = 9u << 16;
  EXPECT_EQ(TAboutForm::VersionText(info), "v1.22.333.65535");
  TAboutForm with(info);
  EXPECT_NE(Text(with.ProductLabel).find("(версия v1.22.333.65535)"), std::string::npos);
}

TEST(AboutForm, TheWizardButtonShowsItModally) {
  TUser user;
  // The answer clicks OK on the running form and returns the result that the click left on it, as
  // a user closing the dialog would.
  user.Answer = [](QDialog& aForm) {
    static_cast<TAboutForm&>(aForm).OkButton->click();
    return aForm.result();
  };
  // ShowAboutDialog goes through the modal runner, so the form is logged by its object name and no
  // box appears.
  ShowAboutDialog(nullptr);
  EXPECT_EQ(user.Forms, (std::vector<std::string>{"AboutForm"}));
  EXPECT_TRUE(user.Boxes.empty());
}

TEST(SettingsForm, TheStyleButtonFollowsTheSelectionAndOpensTheStylingDialog) {
  TUser user;
  TSettingsForm form;
  EXPECT_EQ(form.windowTitle().toStdString(), "Настройки");
  EXPECT_EQ(form.minimumSize(), QSize(500, 500));
  EXPECT_EQ(form.PageControl->tabText(0).toStdString(), "Оформление стилей");
  TXTreeView& tree = *form.StylesXTreeView;
  ASSERT_EQ(tree.TopCount(), 5);
  std::vector<std::string> groups;
  int styles = 0;
  for (int i = 0; i < tree.TopCount(); ++i) {
    groups.push_back(tree.TopItem(i)->Text());
    styles += tree.TopItem(i)->Count();
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"Границы", "Здания, сооружения, незавершенные объекты",
                                              "Земельные участки", "Зоны", "Кадастровые кварталы"}));
  // The five groups hold eight styles in all; the third group's third style is the child-parcel
  // style.
  EXPECT_EQ(styles, 8);
  EXPECT_EQ(tree.TopItem(2)->Item(2)->Text(), "Участок - потомок ЗУ");

  // The style button is enabled only while a style (a child of a group) is selected; selecting a
  // group turns it off again.
  EXPECT_FALSE(form.ChangeStyleParameterBitBtn->isEnabled());
  tree.SetSelected(tree.TopItem(2)->Item(1));
  EXPECT_TRUE(form.ChangeStyleParameterBitBtn->isEnabled());
  tree.SetSelected(tree.TopItem(3));
  EXPECT_FALSE(form.ChangeStyleParameterBitBtn->isEnabled());

  // The button and a double click on a style open the styling dialog; a double click on a group does not.
  emit tree.doubleClicked(tree.TopItem(3)->index());
  // A double click on a group opens no form.
  EXPECT_TRUE(user.Forms.empty());
  tree.SetSelected(tree.TopItem(3)->Item(0));
  form.ChangeStyleParameterBitBtn->click();
  emit tree.doubleClicked(tree.TopItem(3)->Item(0)->index());
  // The button click and the double click on a style each open one styling form.
  EXPECT_EQ(user.Forms, (std::vector<std::string>{"StylingForm", "StylingForm"}));

  TRef<ParvekSettings::TSettings> settings = MakeRef<ParvekSettings::TSettings>();
  // Init keeps the settings object it is given; Settings() must return that same pointer.
  form.Init(settings.Get());
  EXPECT_EQ(form.Settings(), settings.Get());

  user.Forms.clear();
  user.Answer = [](QDialog& aForm) {
    auto& settingsForm = static_cast<TSettingsForm&>(aForm);
    settingsForm.OkButton->click();
    return aForm.result();
  };
  // The wizard entry runs the settings form modally; the answer closes it with OK.
  ShowSettingsDialog(nullptr, settings.Get());
  EXPECT_EQ(user.Forms, (std::vector<std::string>{"SettingsForm"}));
}

TEST(StylingForm, PagesPickersAndFloatEdits) {
  TStylingForm form;
  EXPECT_EQ(form.size(), QSize(348, 490));
  // Equal minimum and maximum sizes make the form fixed at 348 x 490.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  ASSERT_EQ(form.PageControl->count(), 3);
  EXPECT_EQ(form.PageControl->currentIndex(), 0);
  EXPECT_EQ(form.PageControl->tabText(1).toStdString(), "Закраска");
  EXPECT_EQ(form.PageControl->tabText(2).toStdString(), "Окантовка");

  EXPECT_EQ(form.BrushStyleGrid->Count(), 8);
  // Inside the form the brush grid uses two columns, unlike a bare grid's single column.
  EXPECT_EQ(form.BrushStyleGrid->ColCount(), 2);
  EXPECT_EQ(form.BrushStyleGrid->Style(), bsClear);
  EXPECT_EQ(form.BrushStyleGrid->BackColor(), 0xFFFFFF);
  EXPECT_EQ(form.BrushStyleGrid->HatchColor(), 0);
  for (TColorPalette* palette : {form.BrushBackgroundColorPalette, form.BrushHatchColorPalette, form.PenColorPalette}) {
    EXPECT_EQ(palette->ColorCount(), 16);
    EXPECT_EQ(palette->ColCount(), 4);
  }
  EXPECT_EQ(form.PenStyleGrid->Count(), 6);
  EXPECT_EQ(form.PenStyleGrid->ColCount(), 1);
  ASSERT_EQ(form.TransparencyComboBox->count(), 11);
  EXPECT_EQ(form.TransparencyComboBox->currentIndex(), 0);
  EXPECT_EQ(form.TransparencyComboBox->itemText(0).toStdString(), "Сплошной");
  EXPECT_EQ(form.TransparencyComboBox->itemText(6).toStdString(), "Полупрозрачный");
  EXPECT_EQ(form.TransparencyComboBox->itemText(10).toStdString(), "10% прозрачности");

  // All four float edits show whole numbers with no zero trimming, and flag bad input with an
  // indicator and red text.
  for (TFloatEdit* edit : {form.VisibleFromFloatEdit, form.VisibleToFloatEdit, form.PenWeigthFloatEdit,
                           form.PenZoomScaleFloatEdit}) {
    EXPECT_EQ(edit->Precision(), 0);
    EXPECT_FALSE(edit->TruncZeros());
    EXPECT_TRUE(edit->HasOption(feoShowErrorIndicatorOnError));
    EXPECT_TRUE(edit->HasOption(feoChangeTextColorOnError));
    EXPECT_EQ(edit->ErrorFontColor(), QColor(Qt::red));
  }
  // Non-numeric text sets the edit's error text straight away.
  form.PenWeigthFloatEdit->setText(QStringLiteral("abc"));
  EXPECT_EQ(form.PenWeigthFloatEdit->GetErrorText(), "Введенное значение не является числом");

  // Choosing in the pickers works on the open dialog.
  form.BrushStyleGrid->SetStyle(bsCross);
  EXPECT_EQ(form.BrushStyleGrid->Style(), bsCross);
  // In the default palette, cell 9 holds 0xFF0000.
  form.PenColorPalette->SetSelected(9);
  EXPECT_EQ(form.PenColorPalette->SelectedColor(), 0xFF0000);
  // Clicking OK on a form that is not run through the runner still sets its result to mrOk.
  form.OkButton->click();
  EXPECT_EQ(form.result(), mrOk);
}

class RemoveDuplicatesForm : public ::testing::Test {
protected:
  void SetUp() override {
    // one file per test: CTest runs the tests of this area side by side
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    FFile = (std::filesystem::path(QEL_TEST_BINARY_DIR) / ("remove-duplicates-" + name + ".db")).string();
    // Files left by an earlier run are removed before the host opens the database, so each test
    // starts empty.
    RemoveFiles();
    Host = BuildTestHost(FFile);
    // Db is the active database of the host built on that file; GlobalId and the tests work
    // through it.
    Db = Host.App->ActiveDb();
  }
  void TearDown() override {
    // The host and the database reference are dropped before the files are removed, so the removal
    // comes after the host has let go of them.
    Host = {};
    Db = nullptr;
    RemoveFiles();
  }
  void RemoveFiles() {
    // The database file and its -wal and -shm companions; std::remove fails on a missing file, and
    // that failure is ignored.
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((FFile + suffix).c_str());
  }
  // Converts a local map id into the global id form that Init and the wizard take, using the test
  // database.
  std::string GlobalId(const std::string& aLocalId) { return DbLocalIdToGlobalId(aLocalId, Db.Get()); }

  TTestHost Host;
  TRef<IKorvanDb> Db;

private:
  std::string FFile;
};

// Counts the layers the walk reaches.
class TCountingForm : public TRemoveDuplicatesForm {
public:
  std::vector<std::string> Layers;

protected:
  // Records each layer's name instead of processing it, so the test sees which layers the walk
  // visits and in what order.
  void ProcessLayer(IKorvanLayer& aLayer) override { Layers.push_back(aLayer.Name()); }
};

TEST_F(RemoveDuplicatesForm, TakesTheVectorMapOfTheIdAndWalksItsLayers) {
  TRef<IKorvanVectorMap> map = KorvanCast<IKorvanVectorMap>(Db->GetMap(Host.MapId));
  for (const char* name : {"Участки", "Зоны"}) {
    TRef<IKorvanLayer> layer = map->Layers()->Add();
    layer->SetName(name);
    layer->Save();
  }
  TCountingForm form;
  EXPECT_EQ(form.windowTitle().toStdString(), "Удаление дубликатов");
  EXPECT_EQ(form.Button1->text().toStdString(), "Button1");
  // Init resolves the global id back to the host's vector map and keeps both the map and the host.
  form.Init(Host.App, GlobalId(Host.MapId));
  ASSERT_NE(form.Map(), nullptr);
  EXPECT_EQ(form.Map()->Id(), Host.MapId);
  EXPECT_EQ(form.Korvan(), Host.App.Get());
  // Button1 walks the map's layers in the order they were added.
  form.Button1->click();
  EXPECT_EQ(form.Layers, (std::vector<std::string>{"Участки", "Зоны"}));
}

TEST_F(RemoveDuplicatesForm, RefusesRasterMapsAndUnknownIdsAndTakesAnEmptyOne) {
  TRef<IKorvanMap> raster = Db->Areas()->Item(0)->Maps()->AddRaster();
  raster->SetName("Растр");
  raster->Save();
  TRemoveDuplicatesForm form;
  try {
    // A raster map's id is refused with a message, and Map stays null.
    form.Init(Host.App, GlobalId(raster->Id()));
    ADD_FAILURE() << "a raster map was taken";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Ошибка получения векторной карты. Передан GUID растровой карты.");
  }
  EXPECT_EQ(form.Map(), nullptr);
  // The first 38 characters of the id with a different tail name no map, and a null host is
  // refused; neither call leaves a map set.
  EXPECT_THROW(form.Init(Host.App, GlobalId(Host.MapId).substr(0, 38) + "999999"), Exception);
  EXPECT_THROW(form.Init(nullptr, GlobalId(Host.MapId)), Exception);
  EXPECT_EQ(form.Map(), nullptr);
  form.Button1->click(); // no map: nothing to walk

  // From the wizard: a failed Init shows its message and no dialog.
  TUser user;
  // The wizard catches the Init failure and shows its message in a box instead of opening the
  // form.
  ShowRemoveDuplicatesDialog(nullptr, Host.App, GlobalId(raster->Id()));
  EXPECT_TRUE(user.Forms.empty());
  EXPECT_EQ(user.Boxes, (std::vector<std::string>{"Ошибка получения векторной карты. Передан GUID растровой карты."}));
  ShowRemoveDuplicatesDialog(nullptr, Host.App, GlobalId(Host.MapId));
  EXPECT_EQ(user.Forms, (std::vector<std::string>{"RemoveDuplicatesForm"}));

  // An empty id, as the wizard gives: the dialog keeps the host, drops the map it had and opens.
  form.Init(Host.App, GlobalId(Host.MapId));
  ASSERT_NE(form.Map(), nullptr);
  form.Init(Host.App, "");
  EXPECT_EQ(form.Map(), nullptr);
  EXPECT_EQ(form.Korvan(), Host.App.Get());
  ShowRemoveDuplicatesDialog(nullptr, Host.App, "");
  EXPECT_EQ(user.Forms, (std::vector<std::string>{"RemoveDuplicatesForm", "RemoveDuplicatesForm"}));
  // Only the raster refusal showed a box; the empty id opened the form without one.
  EXPECT_EQ(user.Boxes.size(), 1u);
}

} // namespace

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QAction>

#include "shell/dialogs/AddRecordForms.h"
#include "shell/dialogs/DebugForms.h"
#include "shell/dialogs/ImportDoneForms.h"

namespace {

TEST(ResourceForms, OpenAndClose) {
  TUser user;
  // Each form is answered by its type: the add form gets a cadastral number and OK, the
  // import-done form is closed with its close button, and any other form is cancelled.
  user.Answer = [](QDialog& aForm) {
    if (auto* add = dynamic_cast<TAddRecordForm*>(&aForm)) {
      add->CadNumberEdit->setText(QStringLiteral("77:01:0001001"));
      add->OkButton->click();
    } else if (auto* done = dynamic_cast<TImportDoneForm*>(&aForm)) {
      done->CloseButton->click();
    } else {
      aForm.done(mrCancel);
    }
    return aForm.result();
  };
  TAddRecordForm add;
  EXPECT_EQ(add.windowTitle().toStdString(), "Добавление записи");
  EXPECT_EQ(add.CoordinateSystemMemo->lineWrapMode(), QPlainTextEdit::NoWrap);
  // ShowModalForm returns the answer's result, and the text typed by the answer stays in the form
  // afterwards.
  EXPECT_EQ(ShowModalForm(add), mrOk);
  EXPECT_EQ(add.CadNumberEdit->text().toStdString(), "77:01:0001001");

  TImportDoneForm done;
  EXPECT_EQ(done.windowTitle().toStdString(), "Импорт завершен");
  EXPECT_TRUE(done.SummaryMemo->isReadOnly());
  EXPECT_EQ(done.LogButton->text().toStdString(), "Журнал...");
  // The close button ends the import-done form with mrCancel.
  EXPECT_EQ(ShowModalForm(done), mrCancel);

  TDebugForm debug;
  EXPECT_EQ(debug.windowTitle().toStdString(), "Отладка");
  EXPECT_EQ(debug.UpdateAction->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(ShowModalForm(debug), mrCancel);
  // The runner saw the three forms in the order they were shown.
  EXPECT_EQ(user.Forms, (std::vector<std::string>{"AddRecordForm", "ImportDoneForm", "DebugForm"}));
}

} // namespace
