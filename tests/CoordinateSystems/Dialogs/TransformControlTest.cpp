/*
 * Tests the transform list control: adding items through their dialogs, changing, deleting,
 * moving, clearing, copying and pasting, and the layout of its buttons. TControlFixture counts
 * OnChanging and OnChanged events and reads the control's state back as stream text, such as "<T(1
 * 2)S(2 0.5)>", or as the captions of its rows. TItemDialogUser plays the item dialogs through a
 * TModalScope: it types X and Y, or an angle, and answers with a chosen result. Commands that
 * change the list fire OnChanging first and OnChanged after. A cancelled add and a copy fire only
 * OnChanging, while loading, and moves at the ends of the list, fire neither.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Libraries/CoordinateSystems/Dialogs/AngleEdits.h"
#include "Libraries/Controls/ClipboardUtils.h"
#include "Libraries/Controls/GraphicComponents.h"
#include "Libraries/CoordinateSystems/Dialogs/TransformControl.h"
#include "Libraries/CoordinateSystems/Dialogs/TrRotation.h"
#include "Libraries/CoordinateSystems/Dialogs/TrTranslations.h"
#include "platform/rtl/Classes.h"
#include "tests/CoordinateSystems/Dialogs/DialogTestSupport.h"

namespace {

constexpr double Pi = std::numbers::pi;

// A control that counts its events.
struct TControlFixture : ::testing::Test {
  TTransformControl FControl;
  int FChanging = 0;
  int FChanged = 0;

  TControlFixture() {
    // Each handler only counts, so tests can assert exactly how many change brackets a command
    // opened and closed.
    FControl.SetOnChanging([this](TObject*) { ++FChanging; });
    FControl.SetOnChanged([this](TObject*) { ++FChanged; });
  }

  void Load(const std::string& aStreamText) {
    TMemoryStream stream;
    stream.WriteBuffer(aStreamText.data(), static_cast<int64_t>(aStreamText.size()));
    // The stream is rewound after writing, so loading starts at its first byte.
    stream.SetPosition(0);
    FControl.LoadFromStream(stream);
  }
  std::string StreamText() const {
    TMemoryStream stream;
    FControl.SaveToStream(stream);
    // The saved bytes as one string; most assertions compare the control against this text.
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < FControl.ListView()->topLevelItemCount(); ++i)
      rows.push_back(FControl.ListView()->topLevelItem(i)->text(0).toStdString());
    return rows;
  }
  // Actions are found by caption, and a missing caption throws, so a renamed menu item fails the
  // test loudly.
  QAction* MenuAction(const char* aCaption) const {
    for (QAction* action : FControl.PopupMenu()->findChildren<QAction*>())
      if (action->text() == QString::fromUtf8(aCaption)) return action;
    throw std::runtime_error(std::string("no menu item ") + aCaption);
  }
  QPushButton* Button(const char* aCaption) const {
    for (QPushButton* button : FControl.findChildren<QPushButton*>())
      if (button->text() == QString::fromUtf8(aCaption)) return button;
    throw std::runtime_error(std::string("no button ") + aCaption);
  }
};

// Plays the user of the item dialogs: types the texts into X and Y (or the angle in decimal degrees)
// and answers aResult; keeps the caption and the values the dialog opened with.
struct TItemDialogUser {
  std::string FX, FY;
  int FResult = mrOk;
  std::string FCaption;
  std::string FOpenedWith;

  TModalFormRunner Runner() {
    // The runner captures this, so the user object must outlive the scope. Assigning new values to
    // it, as the tests do, changes what the next dialog receives.
    return [this](QDialog& aForm) {
      // The form is shown before it is read, and no button is pressed; the control acts on the
      // returned FResult alone.
      aForm.show();
      FCaption = aForm.windowTitle().toStdString();
      if (auto* rotation = dynamic_cast<TTrRotationForm*>(&aForm)) {
        // std::to_string prints six decimals, so a new rotation opens as "0.000000". The view is
        // switched to decimal degrees before FX is typed, and FY is not used.
        FOpenedWith = std::to_string(rotation->AngleEdit->AsDegree());
        rotation->AngleEdit->SetViewType(avtDecimalDegree);
        rotation->AngleEdit->DecimalDegreeEditor()->setText(QString::fromStdString(FX));
      } else {
        auto& form = dynamic_cast<TTrPointForm&>(aForm);
        FOpenedWith = form.X->text().toStdString() + " " + form.Y->text().toStdString();
        form.X->setText(QString::fromStdString(FX));
        form.Y->setText(QString::fromStdString(FY));
      }
      return FResult;
    };
  }
};

// The buttons keep their place and size, scaled only by the screen's resolution, whatever the font; they
// are one width, wide enough for every caption in the font the control starts with.
TEST_F(TControlFixture, ButtonsKeepTheirPlaceAndSizeInAnyFont) {
  // Scale never falls below 1; at 144 dpi it is 1.5, so px(72) is 108 and px(23) is 34, after
  // truncation from 34.5.
  const double scale = std::max(FControl.logicalDpiX(), 96) / 96.0;
  const auto px = [scale](int aValue) { return static_cast<int>(aValue * scale); };
  const struct {
    const char* Caption;
    int Top;
  } layout[] = {{"Смещение", 10}, {"Увел./Сжат.", 35}, {"Поворот", 60},  {"Сдвиг", 85},    {"Изменить", 120},
                {"Удалить", 145}, {"Очистить", 170},   {"Поднять", 205}, {"Опустить", 230}};
  const QList<QPushButton*> buttons = FControl.findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 9);
  // The common width starts at px(72) and widens to the largest sizeHint among the buttons. It is
  // measured once, in the starting font, so the 16 pt pass checks that a larger font does not
  // widen the buttons.
  int width = px(72);
  for (const QPushButton* button : buttons)
    width = std::max(width, button->sizeHint().width());
  for (int pointSize : {FControl.font().pointSize(), 16}) {
    QFont font = FControl.font();
    font.setPointSize(pointSize);
    FControl.setFont(font);
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(buttons[i]->text().toStdString(), layout[i].Caption);
      const QRect r = buttons[i]->geometry();
      EXPECT_EQ((std::vector<int>{r.left(), r.top(), r.width(), r.height()}),
                (std::vector<int>{px(4), px(layout[i].Top), width, px(23)}))
          << layout[i].Caption << " at " << pointSize << " pt";
    }
    // The panel is 8 scaled pixels wider than the buttons but never narrower than px(80); at 96
    // dpi with 72-pixel buttons that is max(80, 80) = 80.
    EXPECT_EQ(buttons[0]->parentWidget()->width(), std::max(px(80), width + px(8)));
  }
}

TEST_F(TControlFixture, AddShowsTheKindsDialogAndAppendsTheValues) {
  struct TCase {
    // A pointer to each add command lets one loop drive all four kinds.
    TTransformItem* (TTransformControl::*Add)();
    const char* Caption;
    const char* OpenedWith;
    const char* X;
    const char* Y;
    const char* Stream;
  } cases[] = {
      {&TTransformControl::AddTranslation, "Смещение", "0 0", "10", "20", "T(10 20)"},
      {&TTransformControl::AddScaling, "Увел./Сжатие", "1 1", "2", "0,5", "S(2 0.5)"},
      {&TTransformControl::AddShear, "Сдвиг", "0 0", "0.25", "0", "Shear(0.25 0)"},
      {&TTransformControl::AddRotation, "Поворот", "0.000000", "90", "", "R(1.5707963267949)"},
  };
  // Each add appends at the end, so the expected text grows by that item's stream form. The rows
  // show that "0,5" typed with a comma is stored as 0.5, and that 90 degrees is stored in radians.
  std::string expected = "<";
  for (const TCase& c : cases) {
    TItemDialogUser user{c.X, c.Y};
    TModalScope modal(user.Runner());
    TTransformItem* added = (FControl.*c.Add)();
    ASSERT_NE(added, nullptr) << c.Caption;
    EXPECT_EQ(user.FCaption, c.Caption);
    EXPECT_EQ(user.FOpenedWith, c.OpenedWith) << c.Caption;
    expected += c.Stream;
    EXPECT_EQ(StreamText(), expected + ">");
    // The new item becomes the selected one, and its row shows its caption.
    EXPECT_EQ(FControl.SelectedIndex(), FControl.Items().Count() - 1);
    EXPECT_EQ(Rows().back(), added->GetCaption());
  }
  // One OnChanging and one OnChanged for each of the four adds.
  EXPECT_EQ(FChanging, 4);
  EXPECT_EQ(FChanged, 4);

  TCoordSpace space;
  // GetTransform composes the items in list order into one matrix, and GetData copies the list,
  // which saves to the same text.
  FControl.GetTransform(space);
  TTransformData data;
  FControl.GetData(data);
  TMemoryStream copy;
  data.SaveToStream(copy);
  EXPECT_EQ(std::string(copy.Bytes().begin(), copy.Bytes().end()), expected + ">");
  const TDPoint p = MatrixTransformPoint(space.Matrix, TDPoint{1, 1});
  // translated (11, 21), scaled (22, 10.5), sheared y += 0.25 x (22, 16), rotated by 90 degrees.
  EXPECT_NEAR(p.X, -16, 1e-9);
  EXPECT_NEAR(p.Y, 22, 1e-9);
}

TEST_F(TControlFixture, CancelledOrBadDialogChangesNothing) {
  TItemDialogUser user{"5", "5", mrCancel};
  TModalScope modal(user.Runner());
  EXPECT_EQ(FControl.AddTranslation(), nullptr);
  EXPECT_EQ(FControl.Items().Count(), 0);
  // OnChanging fires before the dialog opens; a cancelled dialog adds nothing and fires no
  // OnChanged.
  EXPECT_EQ(FChanging, 1);
  EXPECT_EQ(FChanged, 0);

  Load("<T(1 2)>");
  FControl.SetSelectedIndex(0);
  user = TItemDialogUser{"7", "x"};
  // A non-numeric Y makes ChangeSelected throw EConvertError, and the item keeps its values.
  EXPECT_THROW(FControl.ChangeSelected(), EConvertError);
  EXPECT_EQ(StreamText(), "<T(1 2)>");

  TMessageBoxSpy messages;
  // The same bad input, given through a double-click, is reported in one message box instead of
  // propagating.
  FControl.ListView()->itemDoubleClicked(FControl.ListView()->topLevelItem(0), 0);
  ASSERT_EQ(messages.FTexts.size(), 1u);
  EXPECT_EQ(StreamText(), "<T(1 2)>");

  user = TItemDialogUser{"7", "8"};
  EXPECT_TRUE(FControl.ChangeSelected());
  // The dialog opened with the item's current values, "1 2".
  EXPECT_EQ(user.FOpenedWith, "1 2");
  EXPECT_EQ(StreamText(), "<T(7 8)>");
  // The row caption prints each value with two decimals.
  EXPECT_EQ(Rows(), std::vector<std::string>{"Смещение: по X = 7.00; по Y = 8.00"});
}

TEST_F(TControlFixture, DeleteSelectsTheNextRowAndTheMenuAsksFirst) {
  Load("<T(1 1)T(2 2)T(3 3)>");
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_EQ(FChanging + FChanged, 0) << "loading fires no event";

  FControl.SetSelectedIndex(2);
  // Deleting the last row selects the new last row.
  Button("Удалить")->click(); // the button does not ask
  EXPECT_EQ(StreamText(), "<T(1 1)T(2 2)>");
  EXPECT_EQ(FControl.SelectedIndex(), 1);

  {
    // The spy answers IDNO. The menu asks first, with a warning caption and No as the default
    // button, and No keeps the list.
    TMessageBoxSpy no(IDNO);
    FControl.SetSelectedIndex(0);
    MenuAction("Удалить")->trigger();
    ASSERT_EQ(no.FTexts, std::vector<std::string>{"Удалить элемент?"});
    EXPECT_EQ(no.FCaptions[0], "Предупреждение");
    EXPECT_EQ(no.FFlags[0], MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    EXPECT_EQ(StreamText(), "<T(1 1)T(2 2)>");
  }
  {
    TMessageBoxSpy yes(IDYES);
    MenuAction("Удалить")->trigger();
    EXPECT_EQ(StreamText(), "<T(2 2)>");
    // Deleting row 0 moves the next row into index 0, which stays selected.
    EXPECT_EQ(FControl.SelectedIndex(), 0);
  }
  FControl.DeleteSelected(false);
  EXPECT_EQ(FControl.Items().Count(), 0);
  EXPECT_EQ(FControl.SelectedIndex(), -1);
  // Three changes: the button, the confirmed menu delete and DeleteSelected; the refused menu
  // delete counted none.
  EXPECT_EQ(FChanged, 3);
}

TEST_F(TControlFixture, MovesExchangeWithTheNeighbourAndStopAtTheEnds) {
  Load("<T(1 1)S(2 2)R(3)>");
  FControl.SetSelectedIndex(0);
  // Moving the first row up, or the last row down, changes nothing and fires no event.
  FControl.MoveUp();
  FControl.SetSelectedIndex(2);
  FControl.MoveDown();
  EXPECT_EQ(FChanging + FChanged, 0);

  FControl.MoveUp();
  EXPECT_EQ(StreamText(), "<T(1 1)R(3)S(2 2)>");
  // The row is exchanged with its neighbour, and the selection follows it.
  EXPECT_EQ(FControl.SelectedIndex(), 1);
  MenuAction("Опустить")->trigger();
  EXPECT_EQ(StreamText(), "<T(1 1)S(2 2)R(3)>");
  EXPECT_EQ(FControl.SelectedIndex(), 2);
  EXPECT_EQ(FChanging, 2);
  EXPECT_EQ(FChanged, 2);

  Button("Очистить")->click();
  EXPECT_EQ(StreamText(), "<>");
  EXPECT_TRUE(Rows().empty());
  // Clear empties both the stream and the rows and counts as the third change.
  EXPECT_EQ(FChanged, 3);
}

TEST_F(TControlFixture, CopyAndPasteGoThroughThePrivateFormat) {
  FControl.CopyToClipboard();
  TWinClipboard& clipboard = WinClipboard();
  // The empty list is stored as a four-byte count, 2, followed by its two stream bytes "<>"; its
  // text form is "Empty".
  EXPECT_EQ(clipboard.GetData(TransformDataClipboardFormat), (std::vector<uint8_t>{2, 0, 0, 0, '<', '>'}));
  EXPECT_EQ(clipboard.PasteText(), "Empty");

  Load("<T(10 20)R(1.5)>");
  FControl.CopyToClipboard();
  EXPECT_NE(clipboard.PasteText(), "Empty");
  Load("<S(3 3)>");
  FChanging = 0;
  // Pasting replaces the whole list, so S(3 3) is gone, as one change.
  FControl.PasteFromClipboard();
  EXPECT_EQ(StreamText(), "<T(10 20)R(1.5)>");
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(FChanging, 1);
  EXPECT_EQ(FChanged, 1);

  // The count matches the six bytes that follow, but the list has no closing ")>", so the paste
  // throws EReadError and the list is kept.
  const uint8_t corrupt[] = {6, 0, 0, 0, '<', 'T', '(', '1', ' ', '2'};
  clipboard.SetData(TransformDataClipboardFormat, corrupt, true);
  EXPECT_THROW(FControl.PasteFromClipboard(), EReadError);
  EXPECT_EQ(StreamText(), "<T(10 20)R(1.5)>");

  clipboard.CopyText("not a list", true);
  TMessageBoxSpy messages;
  // A clipboard without the private format gives a message through the menu instead of an
  // exception.
  MenuAction("Вставить из буфера")->trigger();
  EXPECT_EQ(messages.FTexts,
            std::vector<std::string>{"Ошибка вставки данных: буфер обмена не содержит данных в необходимом формате."});
  EXPECT_EQ(StreamText(), "<T(10 20)R(1.5)>");
}

TEST_F(TControlFixture, CopyRunsInsideTheChangeBracket) {
  Load("<T(10 20)>");
  FControl.CopyToClipboard();
  // A copy opens the change bracket but does not close it with OnChanged.
  EXPECT_EQ(FChanging, 1);
  EXPECT_EQ(FChanged, 0);
  // A refusing handler stops the copy before the clipboard is touched.
  TWinClipboard& clipboard = WinClipboard();
  clipboard.CopyText("kept", true);
  FControl.SetOnChanging([](TObject*) { throw Exception("refused"); });
  EXPECT_THROW(FControl.CopyToClipboard(), Exception);
  EXPECT_EQ(clipboard.PasteText(), "kept");
  // The throwing handler stops the copy, so neither the old text nor the absence of the private
  // format changes.
  EXPECT_FALSE(clipboard.HasFormat(TransformDataClipboardFormat));
}

TEST_F(TControlFixture, FailingChangingHandlerStopsOnlyThatCommand) {
  Load("<T(1 1)>");
  FControl.SetOnChanging([](TObject*) { throw Exception("refused"); });
  // A throwing OnChanging aborts Clear before any item goes.
  EXPECT_THROW(FControl.Clear(), Exception);
  EXPECT_EQ(StreamText(), "<T(1 1)>");
  FControl.SetOnChanging([this](TObject*) { ++FChanging; });
  FControl.Clear();
  EXPECT_EQ(StreamText(), "<>");
  // The failed attempt went to the replaced handler and fired no OnChanged, so only the successful
  // Clear is counted.
  EXPECT_EQ(FChanging, 1);
  EXPECT_EQ(FChanged, 1);
}

TEST_F(TControlFixture, SetDataIsOneChangeAndKeepsACopy) {
  TTransformData data;
  data.Add(std::make_unique<TTransformScalingItem>());
  FControl.SetData(data);
  // Clearing the source after SetData leaves the control's items intact, so the control holds its
  // own copy. A default scaling item streams as S(1 1).
  data.Clear();
  EXPECT_EQ(StreamText(), "<S(1 1)>");
  EXPECT_EQ(FChanging, 1);
  EXPECT_EQ(FChanged, 1);
}

} // namespace
