/*
 * Drives the coordinate-system editor dialog against the test catalog from the support header. The
 * list page shows the catalog's systems, headed by a local entry unless that is disabled, and a
 * delayed filter refills it. The entry page edits name, format, parameters, area and axis swap. OK
 * takes the list selection on the list page and validates the entry on the entry page. The
 * message-box and modal seams answer in place of a user and record what was shown. Further tests
 * cover clipboard rows, the buttons, configuration switches, custom editors registered per format,
 * and the real GDAL catalog searched by words.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "Libraries/Controls/ClipboardUtils.h"
#include "Libraries/Controls/EditorHints.h"
#include "Libraries/CoordinateSystems/Dialogs/CoordinateSystemEditors.h"
#include "Libraries/CoordinateSystems/Dialogs/DelayEvents.h"
#include "Libraries/CoordinateSystems/GDALCoordinateSystemProviders.h"
#include "tests/CoordinateSystems/Dialogs/DialogTestSupport.h"

using ::testing::Contains;
using ::testing::Not;

namespace {

// The cue text bound to anEdit among aForm's hints.
std::string HintOf(QObject& aForm, QLineEdit* anEdit) {
  // Scans every child of the form for the hint object tied to anEdit; returns an empty string when
  // none is found.
  for (QObject* child : aForm.findChildren<QObject*>())
    if (auto* hint = dynamic_cast<TEditorHint*>(child); hint && hint->Edit() == anEdit) return hint->Hint();
  return {};
}

std::vector<std::string> ComboItems(const QComboBox* aBox) {
  std::vector<std::string> items;
  for (int i = 0; i < aBox->count(); ++i) items.push_back(aBox->itemText(i).toStdString());
  return items;
}

// Each test gets a fresh catalog and form; Init may be called again on the same form to reopen it
// with other options and another def.
struct TEditorFixture : ::testing::Test {
  TDialogCatalog FCatalog;
  TCoordinateSystemEditorForm FForm;

  void Init(TCoordinateSystemEditorOptions anOptions, const TCoordinateReferenceDef& aDef = {}, const char* aFilter = "") {
    FForm.Init(&FCatalog.FCatalog, TCoordinateSystemEditorConfiguration::CreateFrom(anOptions, aFilter), aDef);
  }
  // Captions of the top-level rows, in display order, from column 0.
  std::vector<std::string> ListCaptions() const {
    std::vector<std::string> captions;
    for (int i = 0; i < FForm.ListView->topLevelItemCount(); ++i)
      captions.push_back(FForm.ListView->topLevelItem(i)->text(0).toStdString());
    return captions;
  }
  // The first selected row's caption, or "" when nothing is selected.
  std::string SelectedCaption() const {
    const QList<QTreeWidgetItem*> selected = FForm.ListView->selectedItems();
    return selected.isEmpty() ? "" : selected.first()->text(0).toStdString();
  }
  bool OnListPage() const { return FForm.PageControl->currentWidget() == FForm.SelectTabSheet; }
  // Fills the entry page as a user would; aFormat "" deselects the format.
  void Enter(const char* aName, const char* aFormat, const char* aParameters, const char* anArea) {
    // The page is switched first because OK behaves differently on the list page and the entry
    // page.
    FForm.PageControl->setCurrentWidget(FForm.EditTabSheet);
    FForm.NameEdit->setText(QString::fromUtf8(aName));
    // findText answers -1 for a text that no item has, and index -1 leaves the combo with no
    // current format.
    FForm.TypeComboBox->setCurrentIndex(FForm.TypeComboBox->findText(QString::fromUtf8(aFormat)));
    FForm.DatumMemo->setPlainText(QString::fromUtf8(aParameters));
    FForm.BoundsEdit->setText(QString::fromUtf8(anArea));
  }
};

TEST_F(TEditorFixture, OpensOnTheListWithTheEntryOfTheDef) {
  Init({});
  EXPECT_EQ(FForm.windowTitle().toStdString(), "Выбор параметров проекции");
  EXPECT_EQ(HintOf(FForm, FForm.FilterEdit), "Фильтр");
  EXPECT_EQ(HintOf(FForm, FForm.BoundsEdit),
            "Координаты области определения, задаются в виде: X1 Y1 X2 Y2");
  // The local entry comes first, then the provider's three systems in load order; MSK is offered
  // by the built-in zoned provider.
  EXPECT_EQ(ListCaptions(), (std::vector<std::string>{"<Локальная система координат>", "Pulkovo 1942 / zone 7", "WGS 84",
                                                      "Plant grid"}));
  EXPECT_EQ(ComboItems(FForm.TypeComboBox), (std::vector<std::string>{"LOCAL", "PROJ4", "MSK"}));
  EXPECT_TRUE(OnListPage());
  EXPECT_EQ(SelectedCaption(), "<Локальная система координат>");

  // The def matches WGS 84 by format and parameters despite its other caption, while the entry
  // page shows the def's own name.
  Init({}, DialogDef("Another name", "PROJ4", "+proj=longlat"));
  EXPECT_TRUE(OnListPage());
  EXPECT_EQ(SelectedCaption(), "WGS 84");
  EXPECT_EQ(FForm.NameEdit->text().toStdString(), "Another name");
  EXPECT_EQ(FForm.TypeComboBox->currentText().toStdString(), "PROJ4");

  // A def matching no listed system opens on the entry page, showing its parameters, area and axis
  // swap.
  TCoordinateReferenceDef unknown = DialogDef("Mine", "LOCAL", "mine");
  unknown.TryParseBbox("0 0 10 20");
  unknown.FSwitchXY = true;
  Init({}, unknown, "msk");
  EXPECT_FALSE(OnListPage());
  // With the filter "msk" the MSK format is no longer offered.
  EXPECT_EQ(ComboItems(FForm.TypeComboBox), (std::vector<std::string>{"LOCAL", "PROJ4"}));
  EXPECT_EQ(FForm.DatumMemo->toPlainText().toStdString(), "mine");
  EXPECT_EQ(FForm.BoundsEdit->text().toStdString(), "0 0 10 20");
  EXPECT_TRUE(FForm.SwitchXY->isChecked());
}

TEST_F(TEditorFixture, WithoutNullTheLocalEntryIsNotOffered) {
  // Without the local entry and with an empty def, nothing is selected and the dialog opens on the
  // entry page.
  Init({cseDisableNull});
  EXPECT_EQ(ListCaptions(), (std::vector<std::string>{"Pulkovo 1942 / zone 7", "WGS 84", "Plant grid"}));
  EXPECT_EQ(SelectedCaption(), "");
  EXPECT_FALSE(OnListPage());
}

TEST_F(TEditorFixture, FilterRefillsTheListOnceAfterTheFirstKey) {
  Init({});
  TTimerBasedDelayedEvent& delayed = FForm.FilterChangedEvent();
  // Each text change marks the event, but only the first schedules; the 200 ms timer is armed and
  // the list is still the full four rows.
  for (const char* text : {"w", "wg", "wgs"}) FForm.FilterEdit->setText(text);
  EXPECT_TRUE(delayed.Fired());
  EXPECT_TRUE(delayed.Timer().isActive());
  EXPECT_EQ(delayed.Timer().interval(), 200);
  EXPECT_EQ(ListCaptions().size(), 4u) << "not refilled before the timer";

  delayed.TimerFired();
  EXPECT_FALSE(delayed.Fired());
  EXPECT_FALSE(delayed.Timer().isActive());
  // "wgs" keeps only WGS 84; the local entry stays whatever the filter is.
  EXPECT_EQ(ListCaptions(), (std::vector<std::string>{"<Локальная система координат>", "WGS 84"}));

  // The words may come in any order and match the starts of words: "zone pul" finds "Pulkovo 1942
  // / zone 7".
  FForm.FilterEdit->setText("zone pul");
  delayed.TimerFired();
  EXPECT_EQ(ListCaptions(), (std::vector<std::string>{"<Локальная система координат>", "Pulkovo 1942 / zone 7"}));

  FForm.ListView->setCurrentItem(FForm.ListView->topLevelItem(0));
  // The Down key typed in the filter edit moves the current row of the list.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(FForm.FilterEdit, &down);
  EXPECT_EQ(FForm.ListView->currentItem()->text(0).toStdString(), "Pulkovo 1942 / zone 7");
}

TEST_F(TEditorFixture, OkOnTheEntryPageValidatesAndTests) {
  struct TCase {
    TCoordinateSystemEditorOptions Options;
    const char* Name;
    const char* Format;
    const char* Parameters;
    const char* Area;
    const char* Error; // "" when the dialog closes
  } cases[] = {
      {{}, " ", "PROJ4", "+proj=x", "", "Не задано имя координатной системы"},
      {{}, "Name", "", "+proj=x", "", "Не задан формат описания параметров координатной системы"},
      {{cseNeedBounds}, "Name", "PROJ4", "+proj=x", " ", "Не задана область определения системы координат"},
      {{cseNeedBounds}, "Name", "PROJ4", "+proj=x", "1 2 3", "Неверный формат записи области определения"},
      {{}, "Name", "PROJ4", "+proj=x", "1 2 x 4", "Неверный формат записи области определения"},
      {{}, "Name", "PROJ4", "bad", "", "Координатная система заданная следующими параметрами \"Name (PROJ4:bad)\" не "
                                       "поддерживается.\r\nОшибка: bad parameters"},
      {{}, "", "", "", "", "Не задано имя координатной системы"},
      {{cseEnableEmpty}, "", "", " ", "", ""},
      {{cseNeedBounds}, " Name ", "PROJ4", " +proj=x ", "10 20 0 0", ""},
  };
  for (const TCase& c : cases) {
    TMessageBoxSpy messages;
    TCoordinateReferenceDef def = DialogDef("Old", "LOCAL", "old");
    // The runner plays the user inside the modal loop and returns the form's result as the modal
    // result.
    TModalScope modal([&](QDialog& aForm) {
      auto& form = dynamic_cast<TCoordinateSystemEditorForm&>(aForm);
      form.PageControl->setCurrentWidget(form.EditTabSheet);
      form.NameEdit->setText(QString::fromUtf8(c.Name));
      form.TypeComboBox->setCurrentIndex(form.TypeComboBox->findText(QString::fromUtf8(c.Format)));
      form.DatumMemo->setPlainText(QString::fromUtf8(c.Parameters));
      form.BoundsEdit->setText(QString::fromUtf8(c.Area));
      form.OkButton->click();
      return form.result();
    });
    // True only when OK closed the dialog; otherwise the def must keep its old value.
    const bool closed = ExecuteCoordinateSystemEditor(nullptr, &FCatalog.FCatalog,
                                                      TCoordinateSystemEditorConfiguration::CreateFrom(c.Options, ""), def);
    EXPECT_EQ(closed, *c.Error == 0) << c.Name << "|" << c.Area;
    // A failing case shows exactly its one message, and a passing case shows none.
    EXPECT_EQ(messages.FTexts, *c.Error ? std::vector<std::string>{c.Error} : std::vector<std::string>{}) << c.Name;
    if (!closed) EXPECT_TRUE(def.IsEqual(DialogDef("Old", "LOCAL", "old")));
  }
}

TEST_F(TEditorFixture, OkAnswersWhatWasEntered) {
  Init({cseNeedBounds});
  // Name and parameters are trimmed at both ends but keep their inner newline; the area "10 20 0
  // 0" is stored with its corners ordered as "0 0 10 20".
  Enter(" Name ", "PROJ4", " +proj=x\n+y ", "10 20 0 0");
  FForm.SwitchXY->setChecked(true);
  FForm.OkButtonClick();
  EXPECT_EQ(FForm.result(), mrOk);
  const TCoordinateReferenceDef& def = FForm.CoordinateReference();
  EXPECT_EQ(def.FCaption, "Name");
  EXPECT_EQ(def.FFormat, "PROJ4");
  EXPECT_EQ(def.FParameters, "+proj=x\n+y");
  EXPECT_TRUE(def.FSwitchXY);
  EXPECT_TRUE(def.FBoundingBoxValid);
  EXPECT_EQ(def.FBoundingBox.ToString(), "0 0 10 20");

  // An empty entry is read without validation: a null def, without the area typed beside it.
  Init({cseEnableEmpty}, DialogDef("Kept", "LOCAL", "kept"));
  Enter("", "", "", "1 2 3 4");
  FForm.OkButtonClick();
  EXPECT_EQ(FForm.result(), mrOk);
  EXPECT_TRUE(FForm.CoordinateReference().IsNull());
  EXPECT_EQ(FForm.CoordinateReference().FCaption, "");
  EXPECT_FALSE(FForm.CoordinateReference().FBoundingBoxValid);
}

TEST_F(TEditorFixture, OkOnTheListTakesTheSelectedEntry) {
  Init({});
  FForm.ListView->clearSelection();
  // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the exception
  // type.
  EXPECT_THROW(
      try { FForm.OkButtonClick(); } catch (const ECoordinateSystemError& e) {
        EXPECT_STREQ(e.what(), "Не выбрана система координат");
        throw;
      },
      ECoordinateSystemError);

  // Row 2 is WGS 84 because the local entry takes row 0; OK answers that system's def.
  FForm.ListView->topLevelItem(2)->setSelected(true);
  FForm.OkButtonClick();
  EXPECT_TRUE(FForm.CoordinateReference().IsEqual(DialogDef("WGS 84", "PROJ4", "+proj=longlat")));

  FForm.ListView->clearSelection();
  FForm.ListView->topLevelItem(0)->setSelected(true);
  // A double click answers like OK; the local entry gives a null def that still carries the local
  // caption.
  FForm.ListViewDblClick();
  EXPECT_EQ(FForm.CoordinateReference().FCaption, "<Локальная система координат>");
  EXPECT_TRUE(FForm.CoordinateReference().IsNull());
}

// The pages answer apart: a system picked from the list is what OK answers on the list page, and the
// entry page keeps showing what it showed (the def the dialog opened with) whichever page is shown.
TEST_F(TEditorFixture, APickFromTheListLeavesTheEntryPageAsItWas) {
  Init({}, DialogDef("Mine", "LOCAL", "mine"));
  // The def is not in the list, so the dialog opened on the entry page.
  ASSERT_FALSE(OnListPage());
  FForm.PageControl->setCurrentWidget(FForm.SelectTabSheet);
  FForm.ListView->topLevelItem(2)->setSelected(true);
  ASSERT_EQ(SelectedCaption(), "WGS 84");
  FForm.PageControl->setCurrentWidget(FForm.EditTabSheet);
  EXPECT_EQ(FForm.NameEdit->text().toStdString(), "Mine");
  EXPECT_EQ(FForm.TypeComboBox->currentText().toStdString(), "LOCAL");
  EXPECT_EQ(FForm.DatumMemo->toPlainText().toStdString(), "mine");
  FForm.OkButtonClick();
  EXPECT_EQ(FForm.result(), mrOk);
  EXPECT_TRUE(FForm.CoordinateReference().IsEqual(DialogDef("Mine", "LOCAL", "mine")));
}

TEST_F(TEditorFixture, ClipboardCarriesTheRowAndABadRowChangesNothing) {
  Init({});
  // The parameters hold a quote, so the copied CSV row must carry it intact.
  Enter("Copied", "LOCAL", "a\"b", "1 2 3 4");
  FForm.CopyToBufferButton->click();
  TCoordinateReferenceDef expected = DialogDef("Copied", "LOCAL", "a\"b");
  expected.TryParseBbox("1 2 3 4");
  EXPECT_EQ(WinClipboard().PasteText(), expected.ToCSV());

  Init({}, DialogDef("Other", "PROJ4", "+proj=other"));
  WinClipboard().CopyText("not a row of a system", true);
  TCoordinateReferenceDef failed;
  // The expected message is taken from TryFromCSV itself rather than written out.
  const std::string csvError = failed.TryFromCSV("not a row of a system").FMessage;
  {
    TMessageBoxSpy messages;
    FForm.CopyFromBufferButton->click();
    EXPECT_EQ(messages.FTexts, std::vector<std::string>{csvError});
  }
  // The refused paste left the entry page as it was.
  EXPECT_EQ(FForm.NameEdit->text().toStdString(), "Other");

  WinClipboard().CopyText(expected.ToCSV(), true);
  FForm.CopyFromBufferButton->click();
  EXPECT_EQ(FForm.NameEdit->text().toStdString(), "Copied");
  EXPECT_EQ(FForm.TypeComboBox->currentText().toStdString(), "LOCAL");
  EXPECT_EQ(FForm.DatumMemo->toPlainText().toStdString(), "a\"b");
  EXPECT_EQ(FForm.BoundsEdit->text().toStdString(), "1 2 3 4");
  // Pasting a valid row fills every field, including the area parsed from "1 2 3 4".
  EXPECT_TRUE(FForm.CoordinateReference().IsEqual(expected));
}

TEST_F(TEditorFixture, TestClearAndDescriptionButtons) {
  Init({});
  Enter("Name", "PROJ4", "+proj=x", "1 2 3 4");
  {
    TMessageBoxSpy messages;
    FForm.TestButton->click();
    FForm.FormatDescriptionButton->click();
    // Test reports success in a task-modal OK box; the description button shows the selected
    // format's description from the provider.
    EXPECT_EQ(messages.FTexts, (std::vector<std::string>{"Система координат задана корректно", "Text of PROJ.4 parameters"}));
    EXPECT_EQ(messages.FFlags[0], MB_OK | MB_TASKMODAL);
  }
  // Clear empties the format and parameters but keeps the name, and hides the construction button
  // since no format is selected.
  FForm.ClearButton->click();
  EXPECT_EQ(FForm.TypeComboBox->currentIndex(), -1);
  EXPECT_TRUE(FForm.DatumMemo->toPlainText().isEmpty());
  EXPECT_EQ(FForm.NameEdit->text().toStdString(), "Name");
  EXPECT_TRUE(FForm.CustomEditButton->isHidden());
  FForm.BoundsClearButton->click();
  EXPECT_TRUE(FForm.BoundsEdit->text().isEmpty());

  Init({cseEnableEmpty});
  Enter("", "", "", "");
  // An empty entry cannot be tested even when cseEnableEmpty allows answering it.
  EXPECT_THROW(FForm.TestButtonClick(), ECoordinateSystemError);
}

TEST_F(TEditorFixture, ConfigurationSwitchesPartsOff) {
  Init({cseDisableList, cseDisableSwitchXY, cseDisableCSRConstructor, cseDisableDatum, cseDisableCaption, cseDisableCopy,
        cseDisablePaste, cseDisableDatumType, cseDisableBounds},
       DialogDef("WGS 84", "PROJ4", "+proj=longlat"));
  // With the list disabled it holds no rows and its tab (index 0) is hidden.
  EXPECT_EQ(FForm.ListView->topLevelItemCount(), 0);
  EXPECT_FALSE(FForm.PageControl->isTabVisible(0));
  EXPECT_FALSE(OnListPage());
  EXPECT_TRUE(FForm.SwitchXY->isHidden());
  EXPECT_TRUE(FForm.CustomEditButton->isHidden());
  EXPECT_FALSE(FForm.CustomEditButton->isEnabled());
  EXPECT_FALSE(FForm.DatumMemo->isEnabled());
  EXPECT_TRUE(FForm.DatumMemo->isReadOnly());
  EXPECT_FALSE(FForm.ClearButton->isEnabled());
  EXPECT_TRUE(FForm.NameEdit->isReadOnly());
  EXPECT_FALSE(FForm.CopyToBufferButton->isEnabled());
  EXPECT_FALSE(FForm.CopyFromBufferButton->isEnabled());
  EXPECT_FALSE(FForm.TypeComboBox->isEnabled());
  EXPECT_TRUE(FForm.BoundsEdit->isReadOnly());
  EXPECT_FALSE(FForm.BoundsClearButton->isEnabled());

  // Default options and an empty def leave every editing part enabled and the axis switch shown.
  TCoordinateSystemEditorForm plain;
  plain.Init(&FCatalog.FCatalog, {}, {});
  for (QWidget* part : std::initializer_list<QWidget*>{plain.DatumMemo, plain.ClearButton, plain.NameEdit,
                                                        plain.CopyToBufferButton, plain.CopyFromBufferButton,
                                                        plain.TypeComboBox, plain.BoundsEdit, plain.BoundsClearButton})
    EXPECT_TRUE(part->isEnabled()) << part->objectName().toStdString();
  EXPECT_FALSE(plain.SwitchXY->isHidden());
}

// Appends " (edited)" to the caption and keeps what it was given.
class TCaptionEditor : public TCoordinateSystemCustomEditor {
public:
  TCoordinateReferenceDef FGiven;
  // Always accepts, so the form shows the changed def.
  bool Edit(QWidget*, TCoordinateSystemCatalog*, TCoordinateReferenceDef& aDef) override {
    FGiven = aDef;
    aDef.FCaption += " (edited)";
    return true;
  }
};

TEST_F(TEditorFixture, ConstructionGoesToTheEditorOfTheFormat) {
  Init({}, DialogDef("Plain", "PROJ4", "+proj=x"));
  // PROJ4 has no registered editor, so the construction button throws.
  EXPECT_EQ(FForm.CustomEditor(), nullptr);
  EXPECT_THROW(FForm.CustomEditButtonClick(), ECoordinateSystemError);

  auto editor = MakeRef<TCaptionEditor>();
  RegisterCoordinateSystemCustomEditor("local", editor.Get());
  // Registration ignores case: "LOCAL" replaces the "local" entry, and "Local" finds it.
  RegisterCoordinateSystemCustomEditor("LOCAL", editor.Get()); // replaces, does not add
  EXPECT_EQ(FindCoordinateSystemCustomEditor("Local"), editor.Get());

  // The editor gets the entry read without validation, so without the area, and the def it gives back
  // is shown as it is.
  Enter("Plant", "LOCAL", "grid", "1 1 2 2");
  // The form looks up the editor by the format currently chosen in the combo.
  EXPECT_EQ(FForm.CustomEditor(), editor.Get());
  EXPECT_FALSE(FForm.CustomEditButton->isHidden());
  FForm.CustomEditButton->click();
  EXPECT_EQ(editor->FGiven.FCaption, "Plant");
  EXPECT_FALSE(editor->FGiven.FBoundingBoxValid);
  EXPECT_EQ(FForm.NameEdit->text().toStdString(), "Plant (edited)");
  EXPECT_EQ(FForm.BoundsEdit->text().toStdString(), "");
  EXPECT_FALSE(FForm.CoordinateReference().FBoundingBoxValid);

  auto other = MakeRef<TCaptionEditor>();
  // The registry holds a reference to the editor; replacing it must drop exactly one.
  const int32_t references = editor->RefCount();
  RegisterCoordinateSystemCustomEditor("LOCAL", other.Get());
  EXPECT_EQ(FindCoordinateSystemCustomEditor("LOCAL"), other.Get());
  EXPECT_EQ(editor->RefCount(), references - 1) << "the registry gave up the old editor";
  // Removes the LOCAL registration before the test ends.
  RegisterCoordinateSystemCustomEditor("LOCAL", nullptr);
}

// The catalog over the real bridge library offers the EPSG registry; the filter finds a system by words
// of its name, and choosing it answers its code.
TEST(CoordinateSystemEditorOverBridge, FilterFindsRegistrySystemsByWords) {
  // TryCreate answers an empty reference when the library cannot be loaded, which stops the test
  // here.
  TRef<TGDALCoordinateSystemProvider> gdal = TGDALCoordinateSystemProvider::TryCreate(QEL_GDAL_FOLDER);
  ASSERT_TRUE(gdal);
  TCoordinateSystemCatalog catalog{{gdal.Get()}};
  catalog.SetConfigurator(MakeRef<TCoordinateSystemConfigurator>(CatalogScratchFolder("dialogs-bridge")).Get());
  catalog.Initialize();
  TCoordinateSystemEditorForm form;
  form.Init(&catalog, {}, {});
  EXPECT_GT(form.ListView->topLevelItemCount(), 4000);

  struct TCase {
    const char* Filter;
    const char* Found;
    std::vector<std::string> NotFound;
    const char* Code;
  } cases[] = {
      // "8" starts no word of "zone 18"; the deprecated "Gauss-Kruger 8N" is not offered at all
      {"gauss 8",
       "Pulkovo 1942 / Gauss-Kruger zone 8 (EPSG:28408)",
       {"Pulkovo 1942 / Gauss-Kruger zone 18 (EPSG:28418)", "Pulkovo 1942 / Gauss-Kruger 8N (EPSG:28468)"},
       "28408"},
      {"utm 37", "WGS 84 / UTM zone 37N (EPSG:32637)", {"WGS 84 / UTM zone 38N (EPSG:32638)"}, "32637"},
      {"Utm 37n wgs", "WGS 84 / UTM zone 37N (EPSG:32637)", {"WGS 84 / UTM zone 37S (EPSG:32737)"}, "32637"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Filter);
    form.FilterEdit->setText(QString::fromUtf8(c.Filter));
    // Firing directly refills the list without waiting for the timer.
    form.FilterChangedEvent().TimerFired();
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < form.ListView->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = form.ListView->topLevelItem(i);
      const std::string caption = item->text(0).toStdString();
      // Every shown row is checked against the captions that must be filtered out.
      EXPECT_THAT(c.NotFound, Not(Contains(caption)));
      if (caption == c.Found) found = item;
    }
    ASSERT_NE(found, nullptr);
    form.ListView->clearSelection();
    found->setSelected(true);
    // OK answers the system as format EPSG with its code as the parameters and the projection
    // type.
    form.OkButtonClick();
    const TCoordinateReferenceDef& def = form.CoordinateReference();
    EXPECT_EQ(def.FCaption, c.Found);
    EXPECT_EQ(def.FFormat, "EPSG");
    EXPECT_EQ(def.FParameters, c.Code);
    EXPECT_EQ(def.FCSType, csProjection);
  }
}

} // namespace
