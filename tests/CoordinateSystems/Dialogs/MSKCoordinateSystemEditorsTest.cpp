/*
 * Drives the zoned coordinate-system editor through scripted modal dialogs and checks the rows,
 * buttons and definitions it produces. TModalScript installs a TModalScope handler that answers
 * each dialog opened while it lives with the next queued step. A test queues one step per dialog
 * it expects and then clicks the control that opens them. Rows and ZoneCaptions read the result
 * back, from the list view and from a reference rebuilt out of the definition. EnterZone builds a
 * step that fills a zone dialog and presses OK. The tests cover the editor lookup, empty and
 * unreadable parameters, adding, changing and removing zones, checking zones through the catalog,
 * and reaching the zoned editor from the general system dialog.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <deque>

#include "Libraries/CoordinateSystems/Dialogs/MSKCoordinateSystemEditors.h"
#include "Libraries/Controls/XListViews.h"
#include "tests/CoordinateSystems/Dialogs/DialogTestSupport.h"

namespace {

using TStep = std::function<int(QDialog&)>;

// Plays the user of a chain of modal dialogs, one step per dialog in the order they open.
class TModalScript {
public:
  // The handler lambda captures this and reads FSteps; FSteps is declared before FScope, so the
  // queue is built before the handler exists, and FScope is destroyed before FSteps.
  explicit TModalScript(std::deque<TStep> aSteps)
      : FSteps(std::move(aSteps)), FScope([this](QDialog& aForm) {
          // A dialog that opens after the queue is empty throws with its own title, so an
          // unexpected extra dialog fails the test instead of being answered.
          if (FSteps.empty()) throw std::runtime_error("unexpected dialog " + aForm.windowTitle().toStdString());
          // The step is moved out and popped before it runs, so a step that opens a nested dialog
          // finds the next step at the front of the queue.
          TStep step = std::move(FSteps.front());
          FSteps.pop_front();
          return step(aForm);
        }) {}
  // Tests check this is 0 to prove that every queued dialog actually opened.
  size_t Left() const { return FSteps.size(); }

private:
  std::deque<TStep> FSteps;
  TModalScope FScope;
};

std::vector<std::string> Rows(const TXListView* aList) {
  std::vector<std::string> rows;
  for (int i = 0; i < aList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = aList->topLevelItem(i);
    // One string per top-level row, its first three columns joined by '|', e.g. "Zone 1|z1|0 0 100
    // 100".
    rows.push_back(item->text(0).toStdString() + "|" + item->text(1).toStdString() + "|" + item->text(2).toStdString());
  }
  return rows;
}

std::vector<std::string> ZoneCaptions(const TCoordinateReferenceDef& aDef) {
  std::vector<std::string> captions;
  // Builds the reference from the definition and collects its zones in order; the static_cast
  // assumes the definition is of the zoned format.
  TRef<TKorvanCoordinateReference> reference = TKorvanCoordinateReference::CreateFrom(aDef);
  for (TCoordinateReference* zone : static_cast<TMSKCoordinateReference&>(*reference).CoordinateReferences())
    captions.push_back(zone->Caption());
  return captions;
}

TCoordinateReferenceDef TwoZones() {
  // The second zone has an empty area, which the list shows as "0 0 0 0".
  return ZonedDef("Region", {ZoneJson("Zone 1", "LOCAL", "z1", "0 0 100 100"), ZoneJson("Zone 2", "LOCAL", "z2", "")});
}

// A zone dialog step: enters the fields and presses OK; answers the dialog's result.
TStep EnterZone(const char* aName, const char* aFormat, const char* aParameters, const char* anArea) {
  // The text pointers are captured by value, so they must outlive the step. Returning
  // form.result() after OK means an OK that the dialog refuses hands back its unchanged result,
  // and the caller adds nothing.
  return [=](QDialog& aForm) {
    auto& form = dynamic_cast<TCoordinateSystemEditorForm&>(aForm);
    form.NameEdit->setText(QString::fromUtf8(aName));
    form.TypeComboBox->setCurrentIndex(form.TypeComboBox->findText(QString::fromUtf8(aFormat)));
    form.DatumMemo->setPlainText(QString::fromUtf8(aParameters));
    form.BoundsEdit->setText(QString::fromUtf8(anArea));
    form.OkButton->click();
    return form.result();
  };
}

TEST(MSKEditorTest, IsTheEditorOfTheZonedFormat) {
  // The editor is looked up by the lowercase format name.
  EXPECT_NE(dynamic_cast<TMSKCoordinateSystemEditor*>(FindCoordinateSystemCustomEditor("msk")), nullptr);
}

TEST(MSKEditorTest, EmptyParametersGiveNoZonesAndAnEmptyZoneArray) {
  TDialogCatalog catalog;
  TCoordinateReferenceDef def = DialogDef("Empty", "MSK", "");
  bool shown = false;
  TModalScript script({[&](QDialog& aForm) {
    auto& form = dynamic_cast<TMSKCoordinateSystemEditorForm&>(aForm);
    shown = true;
    EXPECT_EQ(form.ListView->topLevelItemCount(), 0);
    EXPECT_FALSE(form.ChangeZoneAction->isEnabled());
    EXPECT_FALSE(form.RemoveButton->isEnabled());
    EXPECT_EQ(form.CoordinateNameEdit->text().toStdString(), "Empty");
    form.OkButton->click();
    return form.result();
  }});
  TMSKCoordinateSystemEditor editor;
  // With empty parameters the dialog opens with no rows and with change and remove disabled. On OK
  // the editor writes back an empty Zones array and takes the caption from the name edit.
  EXPECT_TRUE(editor.Edit(nullptr, &catalog.FCatalog, def));
  EXPECT_TRUE(shown);
  EXPECT_EQ(def.FParameters, R"({"Zones":[]})");
  EXPECT_EQ(def.FCaption, "Empty");
}

TEST(MSKEditorTest, ParametersThatAreNotJsonRaiseBeforeTheDialog) {
  TDialogCatalog catalog;
  TCoordinateReferenceDef def = DialogDef("Broken", "MSK", "not json");
  // With no steps queued, any dialog would throw, so the expected error must come before a dialog
  // opens.
  TModalScript script({});
  TMSKCoordinateSystemEditor editor;
  try {
    editor.Edit(nullptr, &catalog.FCatalog, def);
    ADD_FAILURE() << "no error";
  } catch (const ECoordinateSystemError& e) {
    // rfind with position 0 tests for a prefix: the message must start with this text.
    EXPECT_EQ(std::string(e.what()).rfind("Ошибка считывания параметров МСК.", 0), 0u) << e.what();
  }
  // The failed edit leaves the definition as it was.
  EXPECT_EQ(def.FParameters, "not json");
}

TEST(MSKEditorTest, ZonesAreAddedChangedAndRemovedInTheirOrder) {
  TDialogCatalog catalog;
  TMSKCoordinateSystemEditorForm form;
  form.Init(&catalog.FCatalog, TwoZones());
  EXPECT_EQ(Rows(form.ListView), (std::vector<std::string>{"Zone 1|z1|0 0 100 100", "Zone 2|z2|0 0 0 0"}));
  EXPECT_EQ(form.ListView->Selected(), form.ListView->topLevelItem(0));
  EXPECT_TRUE(form.ChangeZoneAction->isEnabled());

  {
    TMessageBoxSpy messages;
    TModalScript script({[&](QDialog& aForm) {
                           auto& zone = dynamic_cast<TCoordinateSystemEditorForm&>(aForm);
                           // The zone dialog hides its first tab, the axis switch and the
                           // construction button, and offers no MSK format, so a zone cannot
                           // itself be zoned.
                           EXPECT_FALSE(zone.PageControl->isTabVisible(0));
                           EXPECT_TRUE(zone.SwitchXY->isHidden());
                           EXPECT_TRUE(zone.CustomEditButton->isHidden());
                           EXPECT_EQ(zone.TypeComboBox->findText("MSK"), -1);
                           return EnterZone("Zone 3", "PROJ4", "+proj=z3", "")(aForm);
                         },
                         EnterZone("Zone 3", "PROJ4", "+proj=z3", "5 5 6 6")});
    // The first step leaves the area empty, so OK is refused with this message and no row is
    // added. The second opening, through the action, enters an area and succeeds.
    form.AddButton->click(); // refused: no area
    EXPECT_EQ(messages.FTexts, std::vector<std::string>{"Не задана область определения системы координат"});
    form.AddZoneAction->trigger();
    EXPECT_EQ(script.Left(), 0u);
  }
  EXPECT_EQ(Rows(form.ListView).back(), "Zone 3|+proj=z3|5 5 6 6");
  // The new row is appended last, while the selection stays on the first row.
  EXPECT_EQ(form.ListView->Selected(), form.ListView->topLevelItem(0));

  form.ListView->SetSelected(form.ListView->topLevelItem(1));
  {
    TModalScript script({[](QDialog& aForm) {
      auto& zone = dynamic_cast<TCoordinateSystemEditorForm&>(aForm);
      EXPECT_EQ(zone.NameEdit->text().toStdString(), "Zone 2");
      return EnterZone("Zone 2b", "LOCAL", "z2b", "1 2 3 4")(aForm);
    }});
    // The change dialog opens prefilled with the selected zone; the edited row keeps its place and
    // stays selected.
    form.ChangeButton->click();
  }
  EXPECT_EQ(Rows(form.ListView)[1], "Zone 2b|z2b|1 2 3 4");
  EXPECT_EQ(form.ListView->Selected(), form.ListView->topLevelItem(1));

  form.CoordinateNameEdit->setText("Renamed");
  const TCoordinateReferenceDef def = form.GetCoordinateReference();
  EXPECT_EQ(def.FCaption, "Renamed");
  // The definition lists its zones in the list's order.
  EXPECT_EQ(ZoneCaptions(def), (std::vector<std::string>{"Zone 1", "Zone 2b", "Zone 3"}));

  form.RemoveZoneActionExecute();
  // Removing the second of three rows leaves the first row selected.
  EXPECT_EQ(form.ListView->Selected(), form.ListView->topLevelItem(0));
  EXPECT_EQ(Rows(form.ListView).front(), "Zone 1|z1|0 0 100 100");
  form.RemoveZoneActionExecute();
  form.RemoveZoneActionExecute();
  form.RemoveZoneActionExecute(); // nothing left to remove
  EXPECT_EQ(form.ListView->topLevelItemCount(), 0);
  EXPECT_FALSE(form.ChangeZoneAction->isEnabled());
  EXPECT_FALSE(form.RemoveZoneAction->isEnabled());
  EXPECT_FALSE(form.ChangeButton->isEnabled());
}

TEST(MSKEditorTest, OkAndTestCheckEveryZoneThroughTheCatalog) {
  TDialogCatalog catalog;
  TMSKCoordinateSystemEditorForm form;
  form.Init(&catalog.FCatalog, ZonedDef("Region", {ZoneJson("Zone 1", "LOCAL", "bad", "0 0 1 1")}));
  TMessageBoxSpy messages;
  // OK checks each zone through the catalog. The zone with "bad" parameters fails with one
  // message, and the result stays mrNone, so the dialog is not accepted.
  form.OkButton->click();
  ASSERT_EQ(messages.FTexts.size(), 1u);
  EXPECT_NE(messages.FTexts[0].find("bad parameters"), std::string::npos) << messages.FTexts[0];
  EXPECT_EQ(form.result(), mrNone);

  form.ListView->SetSelected(form.ListView->topLevelItem(0));
  form.RemoveZoneActionExecute();
  // With no zones left, the check reports success and OK is accepted, so an empty zone list
  // passes.
  form.TestCompositeButton->click();
  EXPECT_EQ(messages.FTexts.back(), "Система координат задана корректно");
  form.OkButton->click();
  EXPECT_EQ(form.result(), mrOk);
}

TEST(MSKEditorTest, ConstructionButtonOfTheSystemDialogOpensTheZonedEditor) {
  TDialogCatalog catalog;
  TCoordinateSystemEditorForm form;
  form.Init(&catalog.FCatalog, {}, TwoZones());
  // A definition of the zoned format makes the general dialog show its construction button.
  EXPECT_FALSE(form.CustomEditButton->isHidden());
  TModalScript script({[](QDialog& aForm) {
    auto& zoned = dynamic_cast<TMSKCoordinateSystemEditorForm&>(aForm);
    zoned.ListView->SetSelected(zoned.ListView->topLevelItem(1));
    zoned.RemoveZoneActionExecute();
    zoned.CoordinateNameEdit->setText("One zone");
    zoned.OkButton->click();
    return zoned.result();
  }});
  // The click opens the zoned editor modally on the same zones. Its caption and parameters come
  // back into the name edit and the parameters memo.
  form.CustomEditButton->click();
  EXPECT_EQ(form.NameEdit->text().toStdString(), "One zone");
  EXPECT_EQ(ZoneCaptions(form.CoordinateReference()), std::vector<std::string>{"Zone 1"});
  EXPECT_EQ(form.DatumMemo->toPlainText().toStdString(), form.CoordinateReference().FParameters);
}

} // namespace
