/*
 * Drives TCsDataFrame, the table of cadastral prefixes and their coordinate systems, through its
 * actions, its in-place grid editing, its file buttons and the custom transformation that reads
 * its table. Modal forms and message boxes are answered through the application's replaceable
 * runner and handler, which TUser swaps in and restores, so no dialog waits for a person. The
 * fixture sets up a catalog over a shift provider, gives the frame a default source system and
 * shows it. AddDistrict types a prefix into the grid and picks a system in the coordinate-system
 * editor. Each test then checks the rows, the grid's current cell, or the coordinates that the
 * transformation produces.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Libraries/CoordinateSystems/CoordinateSystemCatalogs.h"
#include "Libraries/CoordinateSystems/CoordinateSystemProviders.h"
#include "Libraries/CoordinateSystems/Dialogs/CoordinateSystemEditors.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "Libraries/QelLib/geometry/Contours.h"
#include "import/CsDataList.h"
#include "import/ParvekTransformations.h"
#include "Libraries/Controls/FormUtils.h"
#include "shell/grid/CsDataFrames.h"
#include "shell/grid/SimpleGrids.h"
#include "tests/import/ImportHostFixture.h"
#include "tests/import/ShiftCatalog.h"

namespace {

// Puts scratch files in the test binary directory; tests remove them when done.
std::string Scratch(const char* aName) {
  return std::string(QEL_TEST_BINARY_DIR) + "/" + aName;
}

// Sends only a key press, which is enough for the in-place editor to take a character or a Return.
void Key(QWidget* aWidget, int aKey, const QString& aText = {}) {
  QKeyEvent press(QEvent::KeyPress, aKey, Qt::NoModifier, aText);
  QCoreApplication::sendEvent(aWidget, &press);
}

// Answers modal forms with aRunner and message boxes with anAnswer (keeping their texts); restores both.
struct TUser {
  // Texts and captions of every message box, in the order shown.
  std::vector<std::string> Messages;
  std::vector<std::string> Captions;
  // Number of modal forms run while this object lives.
  int Forms = 0;
  TModalFormRunner BeforeForms;
  TAppMessageBoxHandler BeforeBoxes;
  // Every modal form goes to aRunner and every message box gets anAnswer. The previous runner and
  // handler are kept so the destructor can put them back.
  TUser(std::function<int(QDialog&)> aRunner, int anAnswer = IDOK) {
    BeforeForms = SetModalFormRunner([this, aRunner](QDialog& aForm) {
      ++Forms;
      return aRunner(aForm);
    });
    BeforeBoxes = SetAppMessageBoxHandler([this, anAnswer](const std::string& aText, const std::string& aCaption, int) {
      Messages.push_back(aText);
      Captions.push_back(aCaption);
      return anAnswer;
    });
  }
  // Restores on scope exit, so a nested TUser or a failing assertion still leaves the handlers as
  // they were.
  ~TUser() {
    SetModalFormRunner(std::move(BeforeForms));
    SetAppMessageBoxHandler(std::move(BeforeBoxes));
  }
};

// A file dialog answered with a file name.
std::function<int(QDialog&)> ChooseFile(const std::string& aFileName) {
  return [aFileName](QDialog& aForm) {
    // The reference dynamic_cast throws std::bad_cast if the frame opens some other form, which
    // makes the test fail loudly.
    auto& dialog = dynamic_cast<QFileDialog&>(aForm);
    dialog.selectFile(QString::fromStdString(aFileName));
    return static_cast<int>(QDialog::Accepted);
  };
}

// The coordinate-system editor answered with a system of the shift format.
std::function<int(QDialog&)> EnterSystem(const char* aName, const char* anOffset) {
  // Fills the edit page, picks the SHIFT type by its text and clicks OK. Returning form.result()
  // passes back whatever OK produced, including a refusal.
  return [aName, anOffset](QDialog& aForm) {
    auto& form = dynamic_cast<TCoordinateSystemEditorForm&>(aForm);
    form.PageControl->setCurrentWidget(form.EditTabSheet);
    form.NameEdit->setText(QString::fromUtf8(aName));
    form.TypeComboBox->setCurrentIndex(form.TypeComboBox->findText(QStringLiteral("SHIFT")));
    form.DatumMemo->setPlainText(QString::fromUtf8(anOffset));
    form.OkButton->click();
    return form.result();
  };
}

// "prefix|caption|parameters" per row.
std::vector<std::string> Rows(const TCsDataList& aList) {
  std::vector<std::string> rows;
  for (const TCsData* row : aList)
    rows.push_back(row->CadNumber() + "|" + row->CsDescription().FCaption + "|" + row->CsDescription().FParameters);
  return rows;
}

class CsDataFrameTest : public ImportHostFixture {
protected:
  // The catalog needs its transformation cache before Initialize. The frame needs the catalog
  // before its default source, because the first added row copies that source.
  void SetUp() override {
    ImportHostFixture::SetUp();
    FCatalog.SetTransformationCache(MakeRef<TCoordinateSystemTransformationCache>().Get());
    FCatalog.Initialize();
    FFrame.SetCoordinateSystemCatalog(&FCatalog);
    FFrame.SetSourceCoordinateReferences(Shift("Исходная", "100"));
    // The frame is sized and shown so that its grid lays out editors and cell buttons that tests
    // can click.
    FFrame.resize(800, 300);
    FFrame.show();
  }

  // Adds a row with a prefix typed into the grid and a system chosen in the editor.
  void AddDistrict(const char* aPrefix, const char* aSystem, const char* anOffset) {
    // The new row becomes current, so typing goes into its prefix cell.
    FFrame.AddCsAction->trigger();
    TSimpleGrid& grid = *FFrame.CsDataSimpleGrid;
    grid.SetDataCol(0);
    grid.InplaceEditor()->selectAll();
    // Each character is sent as its own key press with Qt::Key_unknown and the character as text,
    // the way typed input reaches a line edit.
    for (QChar c : QString::fromUtf8(aPrefix)) Key(grid.InplaceEditor(), Qt::Key_unknown, QString(c));
    Key(grid.InplaceEditor(), Qt::Key_Return); // applies and moves on to the system column
    ASSERT_EQ(grid.DataCol(), 1);
    // Scoped so that the editor's runner and message handler apply only to the dialog-button
    // click.
    TUser user(EnterSystem(aSystem, anOffset));
    grid.DialogButton()->click();
    ASSERT_EQ(user.Forms, 1);
    // These ASSERTs end only this helper, not the calling test.
    ASSERT_TRUE(user.Messages.empty()) << user.Messages.front();
  }

  // Declared before FCatalog because FCatalog is built from FProvider.Get() and members are built
  // in declaration order.
  TRef<TShiftProvider> FProvider = MakeRef<TShiftProvider>();
  TCoordinateSystemCatalog FCatalog{FProvider.Get()};
  TCsDataFrame FFrame;
};

TEST_F(CsDataFrameTest, TableActions) {
  // One digit per action in the order Add, Edit, Delete, Duplicate, Clear, with '1' for enabled;
  // an empty list allows only Add.
  auto enabled = [this] {
    std::string states;
    for (QAction* action : {FFrame.AddCsAction, FFrame.EditCsAction, FFrame.DeleteCsAction, FFrame.DuplicateCsAction,
                            FFrame.ClearCsListAction})
      states += action->isEnabled() ? '1' : '0';
    return states;
  };
  TSimpleGrid& grid = *FFrame.CsDataSimpleGrid;
  EXPECT_EQ(enabled(), "10000");
  FFrame.AddCsAction->trigger();
  // The first row copies the default source system set in SetUp and gets an empty prefix.
  EXPECT_EQ(Rows(FFrame.CsDataList()), (std::vector<std::string>{"|Исходная|100"}));
  EXPECT_EQ(grid.DataRow(), 0);
  EXPECT_EQ(enabled(), "11111");
  FFrame.CsDataList().Items(0)->SetCadNumber("a");
  FFrame.AddCsAction->trigger();
  FFrame.CsDataList().Items(1)->SetCadNumber("b");
  // Current row 1 is the last one, so the new row goes to index 2.
  FFrame.AddCsAction->trigger(); // after the last row: appended
  EXPECT_EQ(grid.DataRow(), 2);
  grid.SetDataRow(0);
  FFrame.DuplicateCsAction->trigger();
  // Duplicating row 0 inserts a copy just after it and makes the copy current, so there are 4 rows
  // and "a" appears twice.
  EXPECT_EQ(grid.DataRow(), 1);
  EXPECT_EQ(grid.DataRowCount(), 4);
  std::vector<std::string> prefixes;
  for (const TCsData* row : FFrame.CsDataList()) prefixes.push_back(row->CadNumber());
  EXPECT_EQ(prefixes, (std::vector<std::string>{"a", "a", "b", ""}));
  FFrame.DeleteCsAction->trigger();
  // Delete removes the current row, the copy at index 1, so "b" moves back to index 1.
  EXPECT_EQ(FFrame.CsDataList().Count(), 3);
  EXPECT_EQ(FFrame.CsDataList().Items(1)->CadNumber(), "b");
  {
    // Answering IDNO to the confirmation keeps all three rows.
    TUser user([](QDialog&) { return 0; }, IDNO);
    FFrame.ClearCsListAction->trigger();
    EXPECT_EQ(user.Messages, std::vector<std::string>{"Вы уверены, что хотите очистить весь список?"});
    EXPECT_EQ(user.Captions, std::vector<std::string>{"Внимание"});
    EXPECT_EQ(FFrame.CsDataList().Count(), 3);
  }
  TUser yes([](QDialog&) { return 0; }, IDYES);
  FFrame.ClearCsListAction->trigger();
  EXPECT_EQ(FFrame.CsDataList().Count(), 0);
  // An emptied list leaves no current row.
  EXPECT_EQ(grid.DataRow(), -1);
  EXPECT_EQ(enabled(), "10000");
}

TEST_F(CsDataFrameTest, EditingPrefixesAndSystems) {
  AddDistrict("77:01", "Зона 77", "700");
  EXPECT_EQ(Rows(FFrame.CsDataList()), (std::vector<std::string>{"77:01|Зона 77|700"}));
  TSimpleGrid& grid = *FFrame.CsDataSimpleGrid;
  // The system's column shows the caption and is never written.
  EXPECT_FALSE(grid.InplaceEditor()->isVisible());
  // The caption fills the system column's editor record, but the in-place editor stays hidden
  // there.
  EXPECT_EQ(grid.DataEditor().Text, "Зона 77");
  // The prefix column opens nothing; a cancelled editor leaves the row.
  TUser cancel([](QDialog& aForm) {
    dynamic_cast<TCoordinateSystemEditorForm&>(aForm).NameEdit->setText(QStringLiteral("другая"));
    return static_cast<int>(mrCancel);
  });
  // Editing in column 0, the prefix, opens no form.
  FFrame.EditCsDataRow(0, 0);
  EXPECT_EQ(cancel.Forms, 0);
  FFrame.EditCsAction->trigger();
  EXPECT_EQ(cancel.Forms, 1);
  // The runner changes the name and then cancels, so the row still holds the first system.
  EXPECT_EQ(Rows(FFrame.CsDataList()), (std::vector<std::string>{"77:01|Зона 77|700"}));
}

TEST_F(CsDataFrameTest, TheSystemsDialogButtonShowsAnImage) {
  TSimpleGrid& grid = *FFrame.CsDataSimpleGrid;
  // Column 1, the system column, carries its own image for the dialog button.
  const QPixmap image = grid.Columns().GetItem(1)->CustomDialogButtonImage();
  ASSERT_FALSE(image.isNull());
  FFrame.AddCsAction->trigger();
  grid.SetDataCol(1);
  ASSERT_TRUE(grid.DialogButton()->isVisible());
  EXPECT_FALSE(grid.DataEditor().CustomDialogButtonImage.isNull());
  EXPECT_EQ(grid.DialogButton()->CalcWidth(), image.width());
  // The button is 6 wider than the image that CalcWidth reports.
  EXPECT_EQ(grid.DialogButton()->width(), image.width() + 6);
  grid.SetDataCol(0);
  // The prefix column has no dialog button.
  EXPECT_FALSE(grid.DialogButton()->isVisible());
}

TEST_F(CsDataFrameTest, FilesRoundTripAndABadLineKeepsTheRowsBeforeIt) {
  // A comma, double quotes, CRLF and a comma inside a prefix all have to survive the CSV round
  // trip.
  AddDistrict("77:01", "Зона, \"Север\"", "700");
  AddDistrict("50,01", "Зона\r\nЮг", "5000");
  const std::vector<std::string> rows = Rows(FFrame.CsDataList());
  const std::string fileName = Scratch("frame-districts.csv");
  {
    TUser user(ChooseFile(fileName));
    FFrame.SaveToExcelFileBitBtn->click();
    EXPECT_TRUE(user.Messages.empty());
  }
  TCsDataFrame other;
  {
    TUser user(ChooseFile(fileName));
    other.LoadFromExcelFileBitBtn->click();
    EXPECT_TRUE(user.Messages.empty()) << user.Messages.front();
  }
  EXPECT_EQ(Rows(other.CsDataList()), rows);
  EXPECT_EQ(other.CsDataSimpleGrid->DataRowCount(), 2);
  // After loading, the grid shows the two rows and the first one is current.
  EXPECT_EQ(other.CsDataSimpleGrid->DataRow(), 0);

  // A bad line stops the loading with its message; the rows before it stay, and the grid shows them at its
  // next refresh.
  std::ofstream(fileName, std::ios::binary) << "\"77\",\"A\",\"SHIFT\",\"1\",0\r\nKey;Value\r\n";
  {
    TUser user(ChooseFile(fileName));
    other.LoadFromExcelFileBitBtn->click();
    EXPECT_EQ(user.Messages, std::vector<std::string>{"Ошибка. Неверный формат описания системы координат."});
  }
  // Loading appends to the existing rows: the good line becomes row 2 before the bad line stops
  // the load, giving 3 rows.
  EXPECT_EQ(other.CsDataList().Count(), 3);
  EXPECT_EQ(other.CsDataList().Items(2)->CadNumber(), "77");
  // The grid keeps its old count of 2 until RefreshCsGrid catches up with the list.
  EXPECT_EQ(other.CsDataSimpleGrid->DataRowCount(), 2);
  other.RefreshCsGrid();
  EXPECT_EQ(other.CsDataSimpleGrid->DataRowCount(), 3);
  std::remove(fileName.c_str());
}

// The table as edited and saved is what the custom transformation takes per object: objects of two
// districts land in their two systems, others in the default source's.
TEST_F(CsDataFrameTest, EditedTableTransformsEachDistrictFromItsSystem) {
  AddDistrict("50:01", "Зона 50", "5000");
  AddDistrict("77:02", "Зона 77", "700");
  const std::string fileName = Scratch("frame-transform.csv");
  FFrame.SaveCsDataToFile(fileName);
  TCsDataFrame wizardPage;
  // A separate frame reads the file, so the transformation works from the table as it was stored,
  // not from the editing frame.
  wizardPage.LoadCsDataFromFile(fileName);
  std::remove(fileName.c_str());

  TCustomTransformation transformation;
  // The default source shifts by 100 and the target "База" by 0, so an output x is the input x
  // plus the offset of the system chosen for the object.
  transformation.Initialize(&wizardPage.CsDataList(), FCatalog, Shift("Исходная", "100"), Shift("База", "0"));
  TRef<TContour> contour = MakeRef<TContour>();
  TContourPart* part = contour->Add();
  part->AddVertex(1, 2, 0);
  part->AddVertex(3, 4, 0.5);
  part->SetClosed(true);
  struct Case {
    const char* CadNum;
    double Dx;
  } cases[] = {{"50:01:0000001:1", 5000}, {"77:02:0000002:7", 700}, {"77:03:0000003:1", 100}, {"50:01:0000001:2", 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.CadNum);
    TRef<IKorvanContour> host = NewContour();
    // The current cadastral number picks the row whose prefix it starts with, before the contour
    // is converted.
    transformation.SetCurCadNum(c.CadNum);
    transformation.GeometryContourToKorvanContour(*contour, *host, false, false);
    EXPECT_FALSE(transformation.HasErrors()) << transformation.LastError();
    ASSERT_EQ(host->PartCount(), 1);
    TRef<IKorvanContourPart> written = host->Part(0);
    ASSERT_EQ(written->VertexCount(), 2);
    double x, y, convexity;
    written->Vertex(0, x, y, convexity);
    // Only x moves: y stays 2 and the second vertex keeps its convexity of 0.5.
    EXPECT_EQ(x, 1 + c.Dx);
    EXPECT_EQ(y, 2);
    written->Vertex(1, x, y, convexity);
    EXPECT_EQ(x, 3 + c.Dx);
    EXPECT_EQ(convexity, 0.5);
  }
}

} // namespace
