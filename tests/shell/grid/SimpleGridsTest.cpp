/*
 * Checks TSimpleGrid, a grid that holds no data itself and asks its owner for each cell's value
 * through events. The fixture keeps three records of eight columns in FValues, answers the get,
 * set, lookup and custom-dialog events from it, and logs each write and dialog. Tests type into
 * the in-place editor, press keys, click cells and cell buttons, or play drop-down forms through a
 * replaceable player, then inspect the stored values, the current cell and the texts shown. Some
 * tests wrap the style to record the states it draws, or grab images to measure where text lands.
 * Message boxes are captured so that failed conversions show as texts rather than dialogs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <algorithm>
#include <string>
#include <vector>

#include "Libraries/Controls/FormUtils.h"
#include "Libraries/Controls/XMonthCalendars.h"
#include "shell/grid/SimpleGrids.h"
#include "tests/Controls/HintTimes.h"

namespace {

// Column indices in the order the fixture adds the columns; kColumns, 8, is their count.
enum : int { colName, colFlag, colCount, colKind, colPrice, colNote, colDay, colCustom, kColumns };

// Sends a press and then a release with the same key, modifiers and text to the widget.
void Key(QWidget* aWidget, int aKey, Qt::KeyboardModifiers aModifiers = Qt::NoModifier, const QString& aText = {}) {
  QKeyEvent press(QEvent::KeyPress, aKey, aModifiers, aText);
  QCoreApplication::sendEvent(aWidget, &press);
  QKeyEvent release(QEvent::KeyRelease, aKey, aModifiers, aText);
  QCoreApplication::sendEvent(aWidget, &release);
}

// One key press and release per character, with the character as text, which is how a line edit
// takes typed input.
void Type(QWidget* aWidget, const QString& aText) {
  for (QChar c : aText) Key(aWidget, Qt::Key_unknown, Qt::NoModifier, QString(c));
}

// Clicks the centre of the cell rectangle on the viewport, where the grid takes its mouse events.
void Click(TSimpleGrid& aGrid, int aCol, int aRow) {
  const QPoint point = aGrid.CellRect(aCol, aRow).center();
  QMouseEvent press(QEvent::MouseButtonPress, point, aGrid.viewport()->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(aGrid.viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, point, aGrid.viewport()->mapToGlobal(point), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(aGrid.viewport(), &release);
}

// Answers every message box and keeps its text; restores the handler before.
struct TMessages {
  std::vector<std::string> Texts;
  // The default member initializer installs the handler as soon as an object is built and keeps
  // the one before it for the destructor to put back.
  TAppMessageBoxHandler Before = SetAppMessageBoxHandler([this](const std::string& aText, const std::string&, int) {
    Texts.push_back(aText);
    return IDOK;
  });
  ~TMessages() { SetAppMessageBoxHandler(std::move(Before)); }
};

// Plays every drop-down with aPlayer; counts the drop-downs shown.
struct TPlayer {
  int Shown = 0;
  TDropDownPlayer Before;
  // aPlayer acts on each drop-down form in place of a person and must accept or cancel it; Shown
  // counts the forms.
  explicit TPlayer(std::function<void(TSimpleDropDownForm&)> aPlayer) {
    Before = SetDropDownPlayer([this, aPlayer](TSimpleDropDownForm& aForm) {
      ++Shown;
      aPlayer(aForm);
    });
  }
  ~TPlayer() { SetDropDownPlayer(std::move(Before)); }
};

// Three records of eight columns held by the test, shown by a grid through its events.
class SimpleGridTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Three rows of eight default variants. Columns that are not set here stay empty, which makes
    // an empty editor text.
    FValues.assign(3, std::vector<TVariant>(kColumns));
    for (int row = 0; row < 3; ++row) {
      FValues[row][colName] = TVariant("name " + std::to_string(row));
      FValues[row][colFlag] = TVariant(false);
      FValues[row][colCount] = TVariant(static_cast<int64_t>(row));
    }
    // Row 1's flag is Null, so the nullable check box has a third state to test.
    FValues[1][colFlag] = TVariant::Null();
    struct TColumn {
      const char* Caption;
      TSimpleGridDataType Type;
      bool Editable;
      TSimpleGridDropDownType DropDown;
      // Dialog turns on the custom dialog button; only "Своё" has one.
      bool Dialog;
    } columns[] = {
        {"Имя", gdtString, true, gddNone, false},       {"Флаг", gdtBoolean, true, gddNone, false},
        {"Число", gdtInteger, true, gddNone, false},    {"Вид", gdtString, false, gddValueList, false},
        {"Цена", gdtCurrency, true, gddNone, false},    {"Заметка", gdtMemo, true, gddMemoEditor, false},
        {"День", gdtDate, false, gddDatePicker, false}, {"Своё", gdtString, true, gddCustom, true},
    };
    for (const TColumn& c : columns) {
      TSimpleGridColumn* column = FGrid.Columns().Add();
      column->SetCaption(c.Caption);
      column->SetWidth(90);
      column->SetDataType(c.Type);
      column->SetTextEditable(c.Editable);
      column->SetDropDown(c.DropDown);
      column->SetCustomDialog(c.Dialog);
    }
    TSimpleGridColumn* flag = FGrid.Columns().GetItem(colFlag);
    // The flag column is drawn and edited as a check box, so its cells get no in-place editor.
    flag->SetEditorOptions({ceoCheckBoxEditor});
    flag->SetNullable(true);
    TSimpleGridColumn* kind = FGrid.Columns().GetItem(colKind);
    // The kind column stores "a" or "b" and offers the captions shown in its list.
    kind->LookupList().Add(TVariant("a"), "Первый");
    kind->LookupList().Add(TVariant("b"), "Второй");

    FGrid.OnGetDataValue = [this](TSimpleGrid&, int aCol, int aRow, TVariant& aValue) { aValue = FValues[aRow][aCol]; };
    // Each write through OnSetDataValue is logged as "col:row"; values accepted from a lookup
    // bypass FWrites.
    FGrid.OnSetDataValue = [this](TSimpleGrid&, int aCol, int aRow, const TVariant& aValue) {
      FWrites.push_back(std::to_string(aCol) + ":" + std::to_string(aRow));
      FValues[aRow][aCol] = aValue;
    };
    FGrid.OnAcceptDataLookup = [this](TSimpleGrid&, int aCol, int aRow, const TVariant& aValue) {
      FValues[aRow][aCol] = aValue;
    };
    // Each custom dialog request is logged as "col:row:text", with the cell's current text.
    FGrid.OnCustomDialog = [this](TSimpleGrid&, int aCol, int aRow, const std::string& aText, const QRect&) {
      FDialogs.push_back(std::to_string(aCol) + ":" + std::to_string(aRow) + ":" + aText);
    };
    FGrid.SetDataRowCount(3);
    FGrid.resize(900, 200);
    FGrid.show();
    // The current cell starts at row 0, column 0.
    FGrid.SetDataRow(0);
    FGrid.SetDataCol(0);
  }

  TSimpleGrid FGrid;
  std::vector<std::vector<TVariant>> FValues;
  std::vector<std::string> FWrites;
  std::vector<std::string> FDialogs;
};

TEST_F(SimpleGridTest, TypedTextsBecomeValuesByColumnType) {
  struct Case {
    int Col;
    const char* Typed;
    // An empty Expected marks a refused text; Error is the message the refusal must show.
    TVariant Expected; // empty: refused
    const char* Error;
  } cases[] = {
      {colName, "Север, \"1\"", TVariant("Север, \"1\""), ""},
      // Integers are read as 32-bit ones.
      {colCount, "2147483647", TVariant(int32_t{2147483647}), ""},
      {colCount, "-12", TVariant(int32_t{-12}), ""},
      {colCount, "2147483648", TVariant(), "Ошибка ввода данных: ожидается целое число"},
      {colCount, "12x", TVariant(), "Ошибка ввода данных: ожидается целое число"},
      // Currency is a number with ',' or '.' as its separator, nothing else.
      {colPrice, "12,5", TVariant::Currency(12.5), ""},
      {colPrice, "1 234,5", TVariant(), "Ошибка ввода данных: ожидается денежное число"},
      {colPrice, "abc", TVariant(), "Ошибка ввода данных: ожидается денежное число"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    // A fresh capture for each case, restored at the end of the iteration.
    TMessages messages;
    FGrid.SetDataRow(2);
    FGrid.SetDataCol(c.Col);
    const TVariant before = FValues[2][c.Col];
    ASSERT_TRUE(FGrid.InplaceEditor()->isVisible());
    FGrid.InplaceEditor()->selectAll();
    Type(FGrid.InplaceEditor(), QString::fromUtf8(c.Typed));
    EXPECT_EQ(FGrid.EditorText(), c.Typed);
    // 2147483648 is one past the largest 32-bit integer, so it is refused although 2147483647 is
    // accepted.
    Key(FGrid.InplaceEditor(), Qt::Key_Return);
    // A refused text shows one message, leaves the stored value and the current column unchanged,
    // and keeps the typed text. Escape then drops the edit so the next case starts clean.
    if (c.Expected.IsEmpty()) {
      EXPECT_EQ(messages.Texts, std::vector<std::string>{c.Error});
      EXPECT_TRUE(FValues[2][c.Col] == before);
      EXPECT_EQ(FGrid.DataCol(), c.Col);
      EXPECT_EQ(FGrid.EditorText(), c.Typed);
      Key(FGrid.InplaceEditor(), Qt::Key_Escape);
    } else {
      EXPECT_TRUE(messages.Texts.empty()) << messages.Texts.front();
      EXPECT_TRUE(FValues[2][c.Col] == c.Expected) << FValues[2][c.Col].AsString();
      // Return moved on to the next editable cell.
      EXPECT_NE(FGrid.DataCol(), c.Col);
    }
  }
}

TEST_F(SimpleGridTest, BooleanTexts) {
  FGrid.Columns().GetItem(colKind)->SetDataType(gdtBoolean);
  // Texts are trimmed and compared without case, so " д " and "НеТ" read; "x" raises EConvertError
  // with the quoted message.
  for (const auto& [text, expected] : std::vector<std::pair<std::string, int>>{{" д ", 1}, {"НеТ", 0}, {"да", 1}, {"x", -1}}) {
    SCOPED_TRACE(text);
    if (expected < 0) {
      try {
        FGrid.TextToValue(colKind, text);
        ADD_FAILURE();
      } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), "Ошибка ввода данных: ожидается логическое выражение (\"ДА\" или \"НЕТ\")");
      }
    } else {
      EXPECT_EQ(FGrid.TextToValue(colKind, text).AsBoolean(), expected == 1);
    }
  }
  EXPECT_EQ(FGrid.ValueToText(colKind, TVariant(true)), "Да");
}

// A real number shows in the general form of at most 15 digits, with an exponent only beyond the fixed
// range, and the locale's decimal separator; the text reads back.
TEST_F(SimpleGridTest, RealNumbersShowInTheGeneralForm) {
  const QLocale before;
  FGrid.Columns().GetItem(colKind)->SetDataType(gdtDouble);
  // Each pair is a locale and its decimal separator, used to turn the expected C-form text into
  // that locale's text.
  for (const auto& [name, separator] : {std::pair{"ru_RU", ","}, {"C", "."}}) {
    QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    for (const auto& [value, shown] :
         std::vector<std::pair<double, std::string>>{{1e20, "1E20"},
                                                     {1e-5, "1E-5"},
                                                     {-2.5e-7, "-2.5E-7"},
                                                     {1e-4, "0.0001"},
                                                     {1234567.25, "1234567.25"},
                                                     {123456789012345678.0, "1.23456789012346E17"},
                                                     {-2, "-2"}}) {
      std::string expected = shown;
      // For example, under ru_RU "1234567.25" is expected as "1234567,25"; the exponent texts are
      // changed only where they contain '.'.
      if (const size_t at = expected.find('.'); at != std::string::npos) expected.replace(at, 1, separator);
      const std::string text = FGrid.ValueToText(colKind, TVariant(value));
      EXPECT_EQ(text, expected) << name;
      // The text is read back against stod of the C-form expectation, not against the original
      // value, so 123456789012345678 has to come back as the rounded 1.23456789012346E17.
      EXPECT_DOUBLE_EQ(FGrid.TextToValue(colKind, text).AsDouble(), std::stod(shown)) << name << " " << text;
    }
  }
  QLocale::setDefault(before);
}

TEST_F(SimpleGridTest, ShownValuesAndTheirReadingInEveryLocale) {
  const QLocale before;
  // true marks locales whose currency text carries a currency sign or grouping, which the reader
  // must refuse.
  for (const auto& [name, currencySigns] : {std::pair{"ru_RU", true}, {"en_US", true}, {"de_DE", true}, {"C", false}}) {
    SCOPED_TRACE(name);
    QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    // Currency is shown in the locale's currency text but read as a plain number only: a text with the
    // currency's sign or digit grouping is refused.
    for (const TVariant& value : {TVariant::Currency(1234567.25), TVariant::Currency(-0.5)}) {
      const std::string text = FGrid.ValueToText(colPrice, value);
      if (currencySigns) EXPECT_THROW(FGrid.TextToValue(colPrice, text), EConvertError) << text;
      else EXPECT_TRUE(FGrid.TextToValue(colPrice, text) == value) << text;
    }
    // A plain number with '.' reads in every locale, whatever its own separator is.
    EXPECT_TRUE(FGrid.TextToValue(colPrice, "-1234567.25") == TVariant::Currency(-1234567.25));
    // Integers are shown as 64-bit values and read as 32-bit ones.
    const TVariant big(static_cast<int64_t>(-9007199254740993LL));
    EXPECT_EQ(FGrid.ValueToText(colCount, big), "-9007199254740993");
    // -9007199254740993 is shown exactly but lies outside 32 bits, so reading its own text back
    // fails.
    EXPECT_THROW(FGrid.TextToValue(colCount, FGrid.ValueToText(colCount, big)), EConvertError);
    const TVariant least(int32_t{-2147483647 - 1});
    // The least 32-bit value, -2147483648, makes the round trip.
    EXPECT_TRUE(FGrid.TextToValue(colCount, FGrid.ValueToText(colCount, least)) == least);
    // Dates keep their century: 2 March 2031.
    const TVariant day = TVariant::Date(47909);
    EXPECT_EQ(FGrid.TextToValue(colDay, FGrid.ValueToText(colDay, day)).AsDate(), 47909) << FGrid.ValueToText(colDay, day);
  }
  QLocale::setDefault(before);
}

TEST_F(SimpleGridTest, EscapeCancelsTheEdit) {
  FGrid.SetDataCol(colName);
  FGrid.InplaceEditor()->selectAll();
  Type(FGrid.InplaceEditor(), "другое");
  Key(FGrid.InplaceEditor(), Qt::Key_Escape);
  // Escape puts the stored text back in both the editor record and the line edit.
  EXPECT_EQ(FGrid.EditorText(), "name 0");
  EXPECT_EQ(FGrid.InplaceEditor()->text().toStdString(), "name 0");
  FGrid.SetDataRow(1);
  // Moving to another row after Escape writes nothing.
  EXPECT_TRUE(FWrites.empty());
  EXPECT_TRUE(FValues[0][colName] == TVariant("name 0"));
}

TEST_F(SimpleGridTest, MovingAwayAppliesAndAFailedApplyKeepsTheCell) {
  TMessages messages;
  FGrid.SetDataCol(colCount);
  FGrid.InplaceEditor()->selectAll();
  Type(FGrid.InplaceEditor(), "77");
  // The user moves the current cell (a click or an arrow key does the same).
  FGrid.setCurrentIndex(FGrid.model()->index(1, colCount));
  // Moving the Qt current index applies the pending edit first, so 77 is stored in row 0.
  EXPECT_TRUE(FValues[0][colCount] == TVariant(static_cast<int64_t>(77)));
  EXPECT_EQ(FGrid.DataRow(), 1);
  FGrid.InplaceEditor()->selectAll();
  Type(FGrid.InplaceEditor(), "seven");
  FGrid.setCurrentIndex(FGrid.model()->index(2, colCount));
  EXPECT_EQ(messages.Texts, std::vector<std::string>{"Ошибка ввода данных: ожидается целое число"});
  // A failed apply shows its message and keeps both the grid's data row and Qt's current index on
  // row 1, with the typed text still in the editor.
  EXPECT_EQ(FGrid.DataRow(), 1);
  EXPECT_EQ(FGrid.currentIndex().row(), 1);
  EXPECT_EQ(FGrid.EditorText(), "seven");
  // A public operation passes the failure on to its caller.
  EXPECT_THROW(FGrid.ApplyEditing(), EConvertError);
}

TEST_F(SimpleGridTest, CheckBoxesToggle) {
  FGrid.SetDataRow(0);
  FGrid.SetDataCol(colFlag);
  EXPECT_FALSE(FGrid.InplaceEditor()->isVisible());
  // Space sent to the grid itself toggles the flag, since a check-box cell has no in-place editor.
  Key(&FGrid, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_TRUE(FValues[0][colFlag] == TVariant(true));
  Key(&FGrid, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_TRUE(FValues[0][colFlag] == TVariant(false));
  // A click toggles in the row that was current; the first click on another row only selects it.
  Click(FGrid, colFlag, 0);
  EXPECT_TRUE(FValues[0][colFlag] == TVariant(true));
  // Row 1 was not current, so this click only selects it and its Null stays.
  Click(FGrid, colFlag, 1);
  EXPECT_TRUE(FValues[1][colFlag].IsNull());
  EXPECT_EQ(FGrid.DataRow(), 1);
  Click(FGrid, colFlag, 1);
  // The second click on the now current row toggles Null to true.
  EXPECT_TRUE(FValues[1][colFlag] == TVariant(true)); // Null becomes true
  FGrid.Columns().GetItem(colFlag)->SetEditorOptions({ceoCheckBoxEditor, ceoCheckBoxChangeValueOnClick});
  // With ceoCheckBoxChangeValueOnClick, even the first click on row 2, which was not current,
  // toggles its false to true.
  Click(FGrid, colFlag, 2);
  EXPECT_TRUE(FValues[2][colFlag] == TVariant(true));
}

TEST_F(SimpleGridTest, ValueListDropDown) {
  std::vector<std::string> offered;
  TPlayer player([&](TSimpleDropDownForm& aForm) {
    // Records the offered captions, then picks the second and accepts.
    for (int i = 0; i < aForm.ListBox->count(); ++i) offered.push_back(aForm.ListBox->item(i)->text().trimmed().toStdString());
    aForm.ListBox->setCurrentRow(1);
    aForm.Accept();
  });
  FGrid.SetDataCol(colKind);
  ASSERT_TRUE(FGrid.DropDownButton()->isVisible());
  FGrid.DropDownButton()->click();
  EXPECT_EQ(offered, (std::vector<std::string>{"Первый", "Второй"}));
  EXPECT_TRUE(FValues[0][colKind] == TVariant("b"));
  // Picking "Второй" stores its key "b", and the editor text shows "b".
  EXPECT_EQ(FGrid.EditorText(), "b");

  // A Boolean column without lookup values offers Да and Нет; Alt+Down opens it too.
  FValues[0][colKind] = TVariant(true);
  FGrid.Columns().GetItem(colKind)->LookupList().Clear();
  FGrid.Columns().GetItem(colKind)->SetDataType(gdtBoolean);
  offered.clear();
  // Alt+Down on the grid opens the drop-down just as the button does; picking the second entry,
  // Нет, stores false.
  Key(&FGrid, Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(offered, (std::vector<std::string>{"Да", "Нет"}));
  EXPECT_TRUE(FValues[0][colKind] == TVariant(false));

  // A lookup cancelled by the owner opens nothing.
  FGrid.OnInitDataLookup = [](TSimpleGrid&, int, int, TSimpleGridDataLookup& aLookup) { aLookup.Cancel = true; };
  const int shown = player.Shown;
  FGrid.DropDownCell();
  EXPECT_EQ(player.Shown, shown);
}

TEST_F(SimpleGridTest, CancelledDropDownsChangeNothing) {
  // Every form is cancelled; the kind, memo and date drop-downs each open once and none writes.
  TPlayer player([](TSimpleDropDownForm& aForm) { aForm.Cancel(); });
  for (int col : {colKind, colNote, colDay}) {
    FGrid.SetDataCol(col);
    FGrid.DropDownCell();
  }
  EXPECT_EQ(player.Shown, 3);
  EXPECT_TRUE(FWrites.empty());
}

TEST_F(SimpleGridTest, MemoAndDateDropDowns) {
  TPlayer player([](TSimpleDropDownForm& aForm) {
    // Only the editor that a cell's kind of drop-down shows is filled; the other stays hidden.
    if (aForm.RichEdit->isVisible()) aForm.RichEdit->setPlainText(QStringLiteral("строка 1\nстрока 2"));
    if (aForm.MonthCalendar->isVisible()) aForm.MonthCalendar->setSelectedDate(QDate(2024, 2, 29));
    aForm.Accept();
  });
  std::vector<std::string> changes;
  FGrid.OnChange = [&](TSimpleGrid&) { changes.push_back("change"); };
  FGrid.SetDataCol(colNote);
  FGrid.DropDownCell();
  EXPECT_EQ(FValues[0][colNote].AsString(), "строка 1\nстрока 2");
  // Accepting the memo raises OnChange exactly once.
  EXPECT_EQ(changes.size(), 1u);
  FGrid.SetDataCol(colDay);
  FGrid.DropDownCell();
  // The picked date is shown in the locale's short date format.
  EXPECT_EQ(FGrid.ValueToText(colDay, FValues[0][colDay]),
            QLocale().toString(QDate(2024, 2, 29), QLocale::ShortFormat).toStdString());
}

TEST_F(SimpleGridTest, CellButtonsAndCustomDialog) {
  FGrid.SetDataCol(colCustom);
  const QRect cell = FGrid.CellRect(colCustom, 0);
  TSimpleButton* dialog = FGrid.DialogButton();
  TSimpleButton* dropDown = FGrid.DropDownButton();
  ASSERT_TRUE(dialog->isVisible());
  ASSERT_TRUE(dropDown->isVisible());
  // The dialog button sits at the cell's right edge, less 1, the drop-down button just left of it,
  // and the editor ends before both.
  EXPECT_EQ(dialog->geometry().right(), cell.right() - 1);
  EXPECT_EQ(dropDown->geometry().right() + 1, dialog->geometry().left());
  EXPECT_LE(FGrid.InplaceEditor()->geometry().right(), dropDown->geometry().left());
  // The two kinds look different at the same size.
  TSimpleButton lookupLook(nullptr, btLookup);
  TSimpleButton dialogLook(nullptr, btDialog);
  lookupLook.resize(20, 20);
  dialogLook.resize(20, 20);
  // Both kinds of button are drawn at the same 20 by 20 size, and their images have to differ.
  EXPECT_NE(lookupLook.grab().toImage(), dialogLook.grab().toImage());

  FGrid.InplaceEditor()->selectAll();
  Type(FGrid.InplaceEditor(), "текст");
  // Ctrl+Return asks for the custom dialog with the typed text, just as the click does, so
  // "7:0:текст" is logged twice.
  Key(FGrid.InplaceEditor(), Qt::Key_Return, Qt::ControlModifier);
  dialog->click();
  EXPECT_EQ(FDialogs, (std::vector<std::string>{"7:0:текст", "7:0:текст"}));

  FGrid.SetDataCol(colName);
  // A column without drop-down or dialog hides both buttons.
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_FALSE(dropDown->isVisible());
}

TEST_F(SimpleGridTest, PaintingLeavesTheEditAlone) {
  FGrid.SetDataCol(colCustom);
  FGrid.InplaceEditor()->selectAll();
  Type(FGrid.InplaceEditor(), "в работе");
  int views = 0;
  FGrid.OnInitDataView = [&](TSimpleGrid&, int, int, TSimpleGridDataView&) { ++views; };
  const QImage image = FGrid.grab().toImage();
  EXPECT_FALSE(image.isNull());
  // Grabbing paints the cells through OnInitDataView, yet leaves the pending text and the visible
  // button as they were.
  EXPECT_GT(views, 0);
  EXPECT_EQ(FGrid.EditorText(), "в работе");
  EXPECT_EQ(FGrid.InplaceEditor()->text().toStdString(), "в работе");
  EXPECT_TRUE(FGrid.DialogButton()->isVisible());
  // The edit survives painting and is written only on apply.
  FGrid.ApplyEditing();
  EXPECT_TRUE(FValues[0][colCustom] == TVariant("в работе"));
}

TEST_F(SimpleGridTest, FailingEventsAreShownNotThrownThroughQt) {
  TMessages messages;
  // A throwing paint handler must be caught inside the grid: two grabs leave one message once
  // pending events have run.
  FGrid.OnInitDataView = [](TSimpleGrid&, int, int, TSimpleGridDataView&) { throw EConvertError("вид сломан"); };
  EXPECT_NO_THROW(FGrid.grab());
  EXPECT_NO_THROW(FGrid.grab());
  QCoreApplication::processEvents();
  EXPECT_EQ(messages.Texts, std::vector<std::string>{"вид сломан"});

  FGrid.OnInitDataView = nullptr;
  FGrid.OnSetDataValue = [](TSimpleGrid&, int, int, const TVariant&) { throw EConvertError("запись запрещена"); };
  FGrid.SetDataCol(colName);
  FGrid.InplaceEditor()->selectAll();
  Type(FGrid.InplaceEditor(), "x");
  // A throwing write handler is shown as a message, not thrown, and the current column stays on
  // the name.
  EXPECT_NO_THROW(Key(FGrid.InplaceEditor(), Qt::Key_Return));
  EXPECT_EQ(messages.Texts.back(), "запись запрещена");
  EXPECT_EQ(FGrid.DataCol(), colName);
}

// With sgoReturnUseForMoveNext Return moves on to the next editable cell whatever the cell offers; without
// it, Return opens the drop-down, else the dialog, of a cell without editable text and applies an edit in
// the in-place editor only.
TEST_F(SimpleGridTest, ReturnMovesOnWithItsOptionAndOpensTheCellWithout) {
  TSimpleGridColumn* custom = FGrid.Columns().GetItem(colCustom);
  // "Своё" loses its editable text and its drop-down but keeps its dialog button.
  custom->SetTextEditable(false);
  custom->SetDropDown(gddNone);
  TPlayer player([](TSimpleDropDownForm& aForm) { aForm.Cancel(); });
  int rowApplies = 0;
  FGrid.OnApplyRowEditing = [&](TSimpleGrid&) { ++rowApplies; };
  struct {
    bool MoveNext;
    int Col;
    // RowApplies of -1 skips that check, because the move itself may apply the row.
    int DropDowns, Dialogs, RowApplies; // what the Return opened or applied (-1: the moves' own)
    int Row, ColAfter;                  // where it left the current cell
  } cases[] = {
      {true, colKind, 0, 0, -1, 0, colPrice},  {true, colCustom, 0, 0, -1, 1, colName},
      {false, colKind, 1, 0, 0, 0, colKind},   {false, colCustom, 0, 1, 0, 0, colCustom},
      {false, colFlag, 0, 0, 0, 0, colFlag}, // a check box: no editor, nothing applied
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.MoveNext) + " " + std::to_string(c.Col));
    FGrid.SetOptionsEx(c.MoveNext ? TSimpleGridOptions{sgoReturnUseForMoveNext} : TSimpleGridOptions{});
    FGrid.SetDataRow(0);
    FGrid.SetDataCol(c.Col);
    player.Shown = 0;
    FDialogs.clear();
    rowApplies = 0;
    // Return goes to the in-place editor when it is shown, otherwise to the grid.
    QWidget* target = FGrid.InplaceEditor()->isVisible() ? static_cast<QWidget*>(FGrid.InplaceEditor()) : &FGrid;
    Key(target, Qt::Key_Return);
    EXPECT_EQ(player.Shown, c.DropDowns);
    EXPECT_EQ(FDialogs.size(), static_cast<size_t>(c.Dialogs));
    if (c.RowApplies >= 0) EXPECT_EQ(rowApplies, c.RowApplies);
    EXPECT_EQ(FGrid.DataRow(), c.Row);
    EXPECT_EQ(FGrid.DataCol(), c.ColAfter);
  }
}

// Home and End in the in-place editor belong to the grid while the whole text is selected, and to the
// editor otherwise.
TEST_F(SimpleGridTest, HomeAndEndOfAWhollySelectedEditGoToTheEndsOfTheRow) {
  QLineEdit* editor = FGrid.InplaceEditor();
  FGrid.SetDataRow(1);
  // From Count with all of the editor's text selected, Home goes to the first column and End to
  // the last, staying on row 1.
  for (const auto& [key, col] : {std::pair{Qt::Key_Home, int(colName)}, std::pair{Qt::Key_End, int(kColumns - 1)}}) {
    FGrid.SetDataCol(colCount);
    ASSERT_TRUE(editor->isVisible());
    editor->selectAll();
    Key(editor, key);
    EXPECT_EQ(FGrid.DataCol(), col) << key;
    EXPECT_EQ(FGrid.DataRow(), 1) << key;
  }
  FGrid.SetDataCol(colName);
  // With a caret instead of a full selection, Home stays in the editor and moves the caret to 0.
  editor->setCursorPosition(3);
  Key(editor, Qt::Key_Home);
  EXPECT_EQ(FGrid.DataCol(), colName);
  EXPECT_EQ(editor->cursorPosition(), 0);
}

// Without data rows the editor and the cell buttons go, the editor record stays as it was and no row
// editing begins.
TEST_F(SimpleGridTest, WithoutDataRowsTheEditorRecordStays) {
  int rowEditings = 0;
  FGrid.OnInitRowEditing = [&](TSimpleGrid&) { ++rowEditings; };
  FGrid.SetDataCol(colCustom);
  // Visiting "Своё" gives an empty editor text, since its stored value is empty, and Name then
  // gives "name 0".
  ASSERT_EQ(FGrid.EditorText(), "");
  FGrid.SetDataCol(colName);
  ASSERT_EQ(FGrid.EditorText(), "name 0");
  rowEditings = 0;
  FGrid.SetDataRowCount(0);
  EXPECT_EQ(FGrid.DataRow(), -1);
  // Dropping to zero rows leaves no current row but does not clear the editor record, and it
  // starts no row editing.
  EXPECT_EQ(FGrid.EditorText(), "name 0");
  EXPECT_EQ(rowEditings, 0);
  EXPECT_FALSE(FGrid.InplaceEditor()->isVisible());
  EXPECT_FALSE(FGrid.DialogButton()->isVisible());
}

TEST_F(SimpleGridTest, CurrentCellMovesAndClamps) {
  FGrid.SetDataRow(10);
  // Rows beyond the last are clamped to 2.
  EXPECT_EQ(FGrid.DataRow(), 2);
  FGrid.SetDataCol(kColumns - 1);
  // MoveToNextCell(true) on the last cell of the last row moves nothing and returns false.
  EXPECT_FALSE(FGrid.MoveToNextCell(true));
  // Tab on the last cell goes on to the form: the cell stays.
  Key(&FGrid, Qt::Key_Tab);
  EXPECT_EQ(FGrid.DataCol(), kColumns - 1);
  EXPECT_EQ(FGrid.DataRow(), 2);
  EXPECT_TRUE(FGrid.MoveToNextCell(false));
  // Moving backwards steps one column to the left.
  EXPECT_EQ(FGrid.DataCol(), kColumns - 2);
  FGrid.SetDataCol(0);
  FGrid.SetDataRow(1);
  EXPECT_TRUE(FGrid.MoveToNextCell(false));
  EXPECT_EQ(FGrid.DataCol(), kColumns - 1);
  // Backwards from the first column of row 1 wraps to the last column of row 0.
  EXPECT_EQ(FGrid.DataRow(), 0);

  // Without data rows one empty row stays, nothing is current and no button shows.
  FGrid.SetDataCol(colCustom);
  FGrid.SetDataRowCount(0);
  EXPECT_EQ(FGrid.DataRow(), -1);
  // The model keeps one empty row so the grid still draws, but SetDataRow cannot make it current.
  EXPECT_EQ(FGrid.model()->rowCount(), 1);
  EXPECT_FALSE(FGrid.DialogButton()->isVisible());
  EXPECT_FALSE(FGrid.InplaceEditor()->isVisible());
  FGrid.SetDataRow(1);
  EXPECT_EQ(FGrid.DataRow(), -1);
}

TEST_F(SimpleGridTest, ValidationHintOnTheImageOnly) {
  FGrid.OnValidateCell = [](TSimpleGrid&, int aCol, int aRow, TValidationMessageList& aList) {
    if (aCol != colName || aRow != 1) return;
    // Three messages for Name on row 1 only: a warning, a critical message whose text differs from
    // the warning only in case, and an information message.
    aList.Add("Имя занято", vmsWarning);
    aList.Add("имя занято", vmsCritical);
    aList.Add("Нет даты", vmsInformation);
  };
  const QRect image = FGrid.GetValidationImageRect(colName, 1, vmsCritical);
  ASSERT_FALSE(image.isEmpty());
  // Over the image the hint has two lines, joined by CRLF; the critical "имя занято" adds no line
  // of its own.
  EXPECT_EQ(FGrid.CellHintText(colName, 1, image.center()), "Имя занято\r\nНет даты");
  // Away from the image, in the cell's lower right corner, there is no hint.
  EXPECT_EQ(FGrid.CellHintText(colName, 1, FGrid.CellRect(colName, 1).bottomRight() - QPoint(2, 2)), "");
  // Row 0 has no messages, so it has no hint even at the rectangle asked for.
  EXPECT_EQ(FGrid.CellHintText(colName, 0, FGrid.GetValidationImageRect(colName, 0, vmsCritical).center()), "");
}

// The validation hint goes when the application's hint hide pause has passed, not before (Qt alone
// keeps it 10 s).
TEST_F(SimpleGridTest, ValidationHintStaysForTheHintHidePause) {
  FGrid.OnValidateCell = [](TSimpleGrid&, int aCol, int aRow, TValidationMessageList& aList) {
    if (aCol == colName && aRow == 1) aList.Add("Имя занято", vmsWarning);
  };
  const int before = HintHidePause();
  // The pause is set to 400 for the wait and restored right after.
  SetHintHidePause(400);
  const QPoint image = FGrid.GetValidationImageRect(colName, 1, vmsWarning).center();
  const THintShown hint = ShowHintAndWait(FGrid.viewport(), image);
  SetHintHidePause(before);
  EXPECT_EQ(hint.Text, QStringLiteral("Имя занято"));
  // The lower bound leaves 50 of slack under the 400 set; the upper bound shows that the pause
  // ended the hint.
  EXPECT_GE(hint.Shown, 350);
  EXPECT_LT(hint.Shown, 3000);
}

void MoveMouse(QWidget* aTarget, const QPoint& aPoint, Qt::MouseButtons aButtons = Qt::NoButton) {
  // The button that changed is none; aButtons says which buttons are held during the move.
  QMouseEvent move(QEvent::MouseMove, aPoint, aTarget->mapToGlobal(aPoint), Qt::NoButton, aButtons, Qt::NoModifier);
  QCoreApplication::sendEvent(aTarget, &move);
}

void Leave(QWidget* aTarget) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(aTarget, &leave);
}

// Keeps the states of the check boxes, header sections and button bevels it draws.
class TRecordingStyle : public QProxyStyle {
public:
  // Built on Fusion so that the drawing is real while the states passed to it are recorded.
  TRecordingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  void drawPrimitive(PrimitiveElement anElement, const QStyleOption* anOption, QPainter* aPainter,
                     const QWidget* aWidget) const override {
    // Only check-box indicators are recorded here.
    if (anElement == PE_IndicatorCheckBox) CheckBoxes.push_back(anOption->state);
    QProxyStyle::drawPrimitive(anElement, anOption, aPainter, aWidget);
  }
  void drawControl(ControlElement anElement, const QStyleOption* anOption, QPainter* aPainter,
                   const QWidget* aWidget) const override {
    // Header sections and push-button bevels go to separate lists.
    if (anElement == CE_HeaderSection) Headers.push_back(anOption->state);
    if (anElement == CE_PushButtonBevel) Buttons.push_back(anOption->state);
    QProxyStyle::drawControl(anElement, anOption, aPainter, aWidget);
  }
  // How many of the recorded states carry aFlag; clears the records.
  static int Count(std::vector<QStyle::State>& aStates, QStyle::StateFlag aFlag) {
    // Counts the recorded states carrying aFlag, then clears the list so the next grab starts from
    // zero.
    const int count = static_cast<int>(std::count_if(aStates.begin(), aStates.end(), [&](QStyle::State s) { return s.testFlag(aFlag); }));
    aStates.clear();
    return count;
  }
  // Mutable because the draw functions it records from are const.
  mutable std::vector<QStyle::State> CheckBoxes, Headers, Buttons;
};

TEST_F(SimpleGridTest, MouseAboveCheckBoxesAndClickableHeadersMakesThemHot) {
  TRecordingStyle style;
  FGrid.setStyle(&style);
  auto hot = [this](int aCol, int aRow) { return FGrid.HasCellState(aCol, aRow, csfMouseAboveCell); };
  QWidget* cells = FGrid.viewport();

  // The mouse over row 2's check box marks that cell hot, and one grab draws exactly one check box
  // under the mouse.
  MoveMouse(cells, FGrid.CellRect(colFlag, 2).center());
  ASSERT_NE(FGrid.CellState(), nullptr);
  EXPECT_TRUE(hot(colFlag, 2));
  FGrid.grab();
  EXPECT_EQ(TRecordingStyle::Count(style.CheckBoxes, QStyle::State_MouseOver), 1);
  // Another check box takes the state over; any other cell, a held button or leaving clears it.
  MoveMouse(cells, FGrid.CellRect(colFlag, 0).center());
  EXPECT_TRUE(hot(colFlag, 0));
  EXPECT_FALSE(hot(colFlag, 2));
  MoveMouse(cells, FGrid.CellRect(colName, 0).center());
  // Over a cell that is not a check box, no cell state remains.
  EXPECT_TRUE(FGrid.CellState()->States.Empty());
  MoveMouse(cells, FGrid.CellRect(colFlag, 1).center());
  EXPECT_TRUE(hot(colFlag, 1));
  MoveMouse(cells, FGrid.CellRect(colFlag, 1).center(), Qt::LeftButton);
  // A move with the left button held clears the hot state; the release brings it back.
  EXPECT_TRUE(FGrid.CellState()->States.Empty());
  const QPoint point = FGrid.CellRect(colFlag, 1).center();
  QMouseEvent release(QEvent::MouseButtonRelease, point, cells->mapToGlobal(point), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(cells, &release);
  EXPECT_TRUE(hot(colFlag, 1));
  Leave(cells);
  // Leaving the viewport clears the state, and the next grab draws no check box under the mouse.
  EXPECT_TRUE(FGrid.CellState()->States.Empty());
  FGrid.grab();
  EXPECT_EQ(TRecordingStyle::Count(style.CheckBoxes, QStyle::State_MouseOver), 0);

  // Headers: only a clickable column's header looks hot.
  QHeaderView* header = FGrid.horizontalHeader();
  const auto headerPoint = [header](int aCol) {
    // The middle of a section, in header viewport coordinates.
    return QPoint(header->sectionViewportPosition(aCol) + header->sectionSize(aCol) / 2, header->height() / 2);
  };
  MoveMouse(header->viewport(), headerPoint(colName));
  // A column that is not clickable does not look hot from its header.
  EXPECT_TRUE(FGrid.CellState()->States.Empty());
  FGrid.Columns().GetItem(colName)->SetClickable(true);
  MoveMouse(header->viewport(), headerPoint(colName));
  // A clickable column's header shows hot as row -1 of its column.
  EXPECT_TRUE(hot(colName, -1));
  FGrid.grab();
  EXPECT_EQ(TRecordingStyle::Count(style.Headers, QStyle::State_MouseOver), 1);
  Leave(header->viewport());
  EXPECT_FALSE(hot(colName, -1));
  FGrid.grab();
  EXPECT_EQ(TRecordingStyle::Count(style.Headers, QStyle::State_MouseOver), 0);
}

TEST_F(SimpleGridTest, CellButtonsLookHotUnderTheMouseAndPressedWhileHeld) {
  TRecordingStyle style;
  FGrid.SetDataCol(colCustom);
  TSimpleButton* button = FGrid.DialogButton();
  ASSERT_TRUE(button->isVisible());
  button->setStyle(&style);
  EXPECT_EQ(button->State(), bsNormal);
  const QPointF inside = QRectF(button->rect()).center();
  // Entering the button highlights it, and the grab draws its bevel with State_MouseOver.
  QEnterEvent enter(inside, inside, button->mapToGlobal(inside));
  QCoreApplication::sendEvent(button, &enter);
  EXPECT_EQ(button->State(), bsHighlight);
  button->grab();
  EXPECT_EQ(TRecordingStyle::Count(style.Buttons, QStyle::State_MouseOver), 1);
  QMouseEvent press(QEvent::MouseButtonPress, inside, button->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(button, &press);
  // Pressing it makes it pressed, drawn as State_Sunken.
  EXPECT_EQ(button->State(), bsPressed);
  button->grab();
  EXPECT_EQ(TRecordingStyle::Count(style.Buttons, QStyle::State_Sunken), 1);
  // Held and dragged off the button: hot, not pressed; released there: no click.
  const QPointF outside(-5, -5);
  MoveMouse(button, outside.toPoint(), Qt::LeftButton);
  EXPECT_EQ(button->State(), bsHighlight);
  QMouseEvent release(QEvent::MouseButtonRelease, outside, button->mapToGlobal(outside), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(button, &release);
  // Releasing away from the button returns it to normal without a click, so no dialog is logged.
  EXPECT_EQ(button->State(), bsNormal);
  EXPECT_TRUE(FDialogs.empty());
  QCoreApplication::sendEvent(button, &enter);
  Leave(button);
  // Enter followed by Leave also ends in the normal state, drawn without State_MouseOver.
  EXPECT_EQ(button->State(), bsNormal);
  button->grab();
  EXPECT_EQ(TRecordingStyle::Count(style.Buttons, QStyle::State_MouseOver), 0);
}

void ProcessEventsFor(int aMilliseconds) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < aMilliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(SimpleGridTest, ClickedCellButtonWaitsUntilTheCursorHasLeftIt) {
  FGrid.SetDataCol(colCustom);
  TSimpleButton* button = FGrid.DialogButton();
  ASSERT_TRUE(button->isVisible());
  const QPoint inside = button->rect().center();
  const auto click = [button, inside] {
    const QPointF at(inside), global(button->mapToGlobal(inside));
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &release);
  };
  // Moves the real cursor, because the button checks where the cursor is, not only the events sent
  // to it.
  QCursor::setPos(button->mapToGlobal(inside));
  ProcessEventsFor(50);
  click();
  EXPECT_EQ(FDialogs.size(), 1u);
  // After a click the button stays highlighted while the cursor remains on it.
  EXPECT_EQ(button->State(), bsHighlight);
  ProcessEventsFor(300); // the cursor stays on the button
  click();
  // A second click while the cursor never left is ignored, so there is still 1 dialog.
  EXPECT_EQ(FDialogs.size(), 1u);
  // Once the cursor has been elsewhere, the button clicks again.
  QCursor::setPos(button->mapToGlobal(QPoint(-40, inside.y())));
  ProcessEventsFor(300);
  EXPECT_EQ(button->State(), bsNormal);
  QCursor::setPos(button->mapToGlobal(inside));
  ProcessEventsFor(50);
  click();
  // Back on the button after it has gone back to normal, a click opens the dialog again.
  EXPECT_EQ(FDialogs.size(), 2u);
}

// The leftmost column of aRect holding a dark pixel, or -1.
int FirstInkColumn(const QImage& anImage, const QRect& aRect) {
  // Scans column by column from left to right, and within a column from top to bottom, so the
  // first dark pixel found gives the smallest x.
  for (int x = aRect.left(); x <= aRect.right(); ++x)
    for (int y = aRect.top(); y <= aRect.bottom(); ++y)
      if (qGray(anImage.pixel(x, y)) < 128) return x;
  return -1;
}

TEST_F(SimpleGridTest, CellTextStartsTwoPixelsRightOfTheValidationImage) {
  // The same single letter in both rows, so their text starts can be compared.
  FValues[1][colName] = FValues[2][colName] = TVariant("Ш");
  FGrid.OnValidateCell = [](TSimpleGrid&, int aCol, int aRow, TValidationMessageList& aList) {
    if (aCol == colName && aRow == 1) aList.Add("Имя занято", vmsWarning);
  };
  const QImage image = FGrid.viewport()->grab().toImage();
  const QRect mark = FGrid.GetValidationImageRect(colName, 1, vmsWarning);
  ASSERT_FALSE(mark.isEmpty());
  const QRect plain = FGrid.CellRect(colName, 2), marked = FGrid.CellRect(colName, 1);
  // Both scans leave 2 pixels at the top and bottom of the cell, and the plain one also 4 in
  // width, so the cell's edges stay out of the scan. The marked scan starts just right of the
  // image and runs 40 wide.
  const int plainInk = FirstInkColumn(image, QRect(plain.left(), plain.top() + 2, plain.width() - 4, plain.height() - 4));
  const int markedInk = FirstInkColumn(image, QRect(mark.right() + 1, marked.top() + 2, 40, marked.height() - 4));
  ASSERT_GE(plainInk, plain.left() + 2);
  ASSERT_GT(markedInk, mark.right());
  // Measured from each cell's own left edge, the marked text starts the image's width plus 2
  // further right than the plain text.
  EXPECT_EQ((markedInk - marked.left()) - (plainInk - plain.left()), mark.width() + 2);
}

// Column captions lose their margins' room and gain their height.
class TMarginGrid : public TSimpleGrid {
protected:
  // 12 above and 8 below a caption, 3 on each side.
  void GetColumnMargins(int, QMargins& aMargins) override { aMargins = QMargins(3, 12, 3, 8); }
};

TEST(SimpleGridRowHeightTest, CaptionMarginsAndTheRowHeaderRowCountInBothOrientations) {
  // A column caption's cell: the header row of a vertical grid, the column's row of a horizontal one.
  int captionHeight[2] = {};
  // captionHeight is indexed by orientation, so it relies on both values fitting an array of 2.
  for (TSimpleGridOrientation orientation : {gorVertical, gorHorizontal}) {
    TMarginGrid grid;
    TSimpleGridColumn* column = grid.Columns().Add();
    column->SetCaption("Имя");
    column->SetWidth(90);
    grid.SetDataRowCount(2);
    grid.SetOrientation(orientation);
    grid.show();
    // The caption row is row 0 in vertical mode and FixedRows() in horizontal mode.
    grid.CalcRowHeight(orientation == gorVertical ? 0 : grid.FixedRows());
    captionHeight[orientation] = orientation == gorVertical ? grid.horizontalHeader()->height() : grid.rowHeight(0);
    // At least the font height plus 4 plus the 12 and 8 margins.
    EXPECT_GE(captionHeight[orientation], grid.fontMetrics().height() + 4 + 12 + 8) << int(orientation);
  }
  // The same caption gets the same height in both orientations.
  EXPECT_EQ(captionHeight[gorHorizontal], captionHeight[gorVertical]);

  // The row captions of a horizontal grid lie in its first row, wrapped to each record's width.
  TSimpleGrid grid;
  grid.Columns().Add()->SetCaption("Имя");
  grid.SetDataRowCount(2);
  grid.SetOrientation(gorHorizontal);
  grid.OnGetRowCaption = [](TSimpleGrid&, int aRow, std::string& aCaption) {
    aCaption = aRow == 1 ? "вторая запись таблицы" : "1";
  };
  // Column 1 is record 1, whose long caption must wrap within 40.
  grid.setColumnWidth(1, 40);
  grid.show();
  grid.CalcRowHeight(0);
  // The wrapped caption takes at least two lines, plus 4.
  EXPECT_GE(grid.horizontalHeader()->height(), 2 * grid.fontMetrics().lineSpacing() + 4);
  EXPECT_EQ(grid.rowHeight(0), grid.DefaultRowHeight()); // the column's own row is left alone
}

TEST_F(SimpleGridTest, ColumnsAndLayout) {
  TSimpleGridColumn* name = FGrid.Columns().GetItem(colName);
  // A string column refuses ceoCheckBoxEditor, so its options stay empty.
  name->SetEditorOptions({ceoCheckBoxEditor});
  EXPECT_TRUE(name->EditorOptions().Empty());
  FGrid.Columns().GetItem(colFlag)->SetDataType(gdtString);
  // Changing the flag column to string drops its check-box option.
  EXPECT_TRUE(FGrid.Columns().GetItem(colFlag)->EditorOptions().Empty());
  name->SetTag(7);
  EXPECT_EQ(FGrid.Columns().FindByTag(7), name);
  EXPECT_EQ(FGrid.Columns().FindByTag(8), nullptr);
  EXPECT_EQ(FGrid.columnWidth(colName), 90);
  FGrid.horizontalHeader()->resizeSection(colName, 120);
  // Resizing the header section writes the new width back to the column.
  EXPECT_EQ(name->Width(), 120);

  // Horizontal: records as columns; a width of -1 makes the caption column fit the caption.
  name->SetCaption("Очень длинное название столбца");
  name->SetWidth(-1);
  FGrid.SetOrientation(gorHorizontal);
  EXPECT_EQ(FGrid.model()->rowCount(), kColumns);
  // Horizontal turns the 8 data columns into rows and the 3 records into columns.
  EXPECT_EQ(FGrid.model()->columnCount(), 3);
  // A width of -1 makes the caption header at least as wide as the caption's text plus 6.
  EXPECT_GE(FGrid.verticalHeader()->width(), FGrid.fontMetrics().horizontalAdvance(QString::fromUtf8(name->Caption().c_str())) + 6);
  EXPECT_EQ(FGrid.GetDataCol(FGrid.GetGridCol(colCount, 2), FGrid.GetGridRow(colCount, 2)), colCount);
  // GetGridCol and GetGridRow map data cell (Count, record 2) to a grid cell, and GetDataCol and
  // GetDataRow map it back.
  EXPECT_EQ(FGrid.GetDataRow(FGrid.GetGridCol(colCount, 2), FGrid.GetGridRow(colCount, 2)), 2);
  FGrid.SetDataRow(2);
  FGrid.SetDataCol(colCount);
  EXPECT_EQ(FGrid.currentIndex().row(), colCount);
  // Data row 2, column Count is grid row 2, column 2 here: Count's index and the record's index.
  EXPECT_EQ(FGrid.currentIndex().column(), 2);
  EXPECT_TRUE(FGrid.MoveToNextCell(true)); // along the screen row: the next record, wrapping to the next column
  EXPECT_EQ(FGrid.DataCol(), colCount + 1);
  EXPECT_EQ(FGrid.DataRow(), 0);
}

} // namespace
