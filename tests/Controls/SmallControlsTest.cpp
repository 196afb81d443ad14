/*
 * Tests small controls. They cover the cue text of TEditorHint and the before and after hooks of
 * TControlMessageFilter. They also cover the caption and label patterns of TFileVersion and the
 * events of TXMonthCalendar. TValidationMessageList is checked for its maximum severity and its
 * text without repetitions, and ShowDropDown for value lists, dates and memos. The drop-down tests
 * replace the pop-up's modal run through SetDropDownPlayer. Each TPlay callback acts as the user
 * on the built form and must end its wait. The earlier player comes back when the TPlay leaves
 * scope.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>

#include "Libraries/Controls/DropDowns.h"
#include "Libraries/Controls/EditorHints.h"
#include "Libraries/Controls/FileVersions.h"
#include "Libraries/Controls/FormUtils.h"
#include "Libraries/Controls/ValidationMessages.h"
#include "Libraries/Controls/XMonthCalendars.h"

namespace {

TEST(EditorHintTest, CueTextOnlyInAnEmptyUnfocusedEdit) {
  QWidget form;
  auto* edit = new QLineEdit(&form);
  auto* other = new QLineEdit(&form);
  edit->move(0, 0);
  other->move(0, 40);
  form.show();
  // The window is made active so setFocus can move focus; focus events are also sent by hand.
  QApplication::setActiveWindow(&form);
  other->setFocus();
  TEditorHint hint(&form);
  hint.SetHint("Введите номер");
  EXPECT_FALSE(hint.HintVisible()); // unbound: nothing
  edit->setText("12");
  hint.SetEdit(edit);
  // Bound to an edit holding text, the hint stays hidden; clearing the text shows it.
  EXPECT_FALSE(hint.HintVisible());
  edit->clear();
  EXPECT_TRUE(hint.HintVisible());
  edit->setFocus();
  QFocusEvent in(QEvent::FocusIn);
  QCoreApplication::sendEvent(edit, &in);
  // Checked only when the edit really got focus.
  if (edit->hasFocus()) EXPECT_FALSE(hint.HintVisible());
  other->setFocus();
  QFocusEvent out(QEvent::FocusOut);
  QCoreApplication::sendEvent(edit, &out);
  EXPECT_TRUE(hint.HintVisible());
  hint.SetEdit(nullptr);
  // Unbinding hides the hint again.
  EXPECT_FALSE(hint.HintVisible());
}

TEST(ControlMessageFilterTest, BeforeMayStopAnEventAndAfterSeesItHandled) {
  QLineEdit edit;
  TControlMessageFilter filter;
  std::vector<std::string> seen;
  filter.OnBeforeControlHandler = [&](QObject*, QEvent* anEvent, bool& aProcessed) {
    if (anEvent->type() == QEvent::KeyPress) {
      seen.push_back("before");
      // Marking X processed keeps it from the edit, so only a reaches the text.
      aProcessed = static_cast<QKeyEvent*>(anEvent)->key() == Qt::Key_X;
    }
  };
  filter.OnAfterControlHandler = [&](QObject*, QEvent* anEvent, bool&) {
    // After sees the text already changed by the event it follows.
    if (anEvent->type() == QEvent::KeyPress) seen.push_back("after:" + edit.text().toStdString());
  };
  filter.SetControl(&edit);
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QCoreApplication::sendEvent(&edit, &a);
  QCoreApplication::sendEvent(&edit, &x);
  QCoreApplication::processEvents();
  EXPECT_EQ(edit.text().toStdString(), "a");
  // Both keys pass the before hook; the stopped X never reaches after.
  EXPECT_EQ(seen, (std::vector<std::string>{"before", "before", "after:a"}));
  auto* doomed = new QLineEdit;
  filter.SetControl(doomed);
  delete doomed;
  // Deleting the watched control makes Control() give null.
  EXPECT_EQ(filter.Control(), nullptr);
}

TEST(FileVersionTest, CaptionGetsTheVersionAndLabelsTheirPattern) {
  QWidget form;
  form.setWindowTitle(QStringLiteral("Импорт файлов Талмира"));
  // The optional version: a string is the version, nullopt means none, shown below as dashes.
  TFileVersion version(&form, std::string("1.2.3.4"));
  version.SetShowInFormCaption(true);
  // Showing appends the version in parentheses; hiding removes it again.
  EXPECT_EQ(form.windowTitle().toStdString(), "Импорт файлов Талмира (1.2.3.4)");
  version.SetShowInFormCaption(false);
  EXPECT_EQ(form.windowTitle().toStdString(), "Импорт файлов Талмира");
  QLabel label;
  version.SetVersionLabel(&label);
  EXPECT_EQ(label.text().toStdString(), "1.2.3.4");
  // A new pattern changes the version; the label shows it once it is set again.
  version.SetVersionPattern("v{VERSION} / {version}");
  EXPECT_EQ(label.text().toStdString(), "1.2.3.4");
  version.SetVersionLabel(&label);
  // Both {VERSION} and {version} are replaced, so the placeholder is matched ignoring case.
  EXPECT_EQ(label.text().toStdString(), "v1.2.3.4 / 1.2.3.4");
  EXPECT_EQ(form.windowTitle().toStdString(), "Импорт файлов Талмира"); // not shown, nothing updated
  // Each Update, the one a new pattern runs too, takes the caption as it stands and appends the version.
  version.SetShowInFormCaption(true);
  EXPECT_EQ(form.windowTitle().toStdString(), "Импорт файлов Талмира (v1.2.3.4 / 1.2.3.4)");
  version.SetVersionPattern("{version}");
  version.Update();
  // Setting the pattern ran Update while shown and the explicit call ran it again, each appending
  // a suffix to the caption as it stood.
  EXPECT_EQ(form.windowTitle().toStdString(), "Импорт файлов Талмира (v1.2.3.4 / 1.2.3.4) (1.2.3.4) (1.2.3.4)");
  version.SetShowInFormCaption(false);
  // Hiding removes only the last suffix.
  EXPECT_EQ(form.windowTitle().toStdString(), "Импорт файлов Талмира (v1.2.3.4 / 1.2.3.4) (1.2.3.4)");
  form.setWindowTitle(QStringLiteral("Импорт файлов Талмира"));
  // A pattern whose letters change their length in upper case gets the version all the same.
  version.SetVersionPattern("Sürüm ıd {Version}");
  EXPECT_EQ(version.Version(), "Sürüm ıd 1.2.3.4");
  version.SetVersionPattern("");
  // An empty pattern is stored as {version}.
  EXPECT_EQ(version.VersionPattern(), "{version}");
  {
    // An empty text differs from "{version}": it is stored as "{version}" and runs Update all the same.
    TFileVersion fresh(&form, std::string("1.2.3.4"));
    fresh.SetShowInFormCaption(true);
    EXPECT_EQ(form.windowTitle().toStdString(), "Импорт файлов Талмира (1.2.3.4)");
    fresh.SetVersionPattern("");
    EXPECT_EQ(fresh.VersionPattern(), "{version}");
    EXPECT_EQ(form.windowTitle().toStdString(), "Импорт файлов Талмира (1.2.3.4) (1.2.3.4)");
    form.setWindowTitle(QStringLiteral("Импорт файлов Талмира"));
  }

  TFileVersion none(&form, std::nullopt);
  EXPECT_EQ(none.Version(), "-.-.-.-");
  none.SetShowInFormCaption(true);
  // Without a version, showing leaves the caption as it is.
  EXPECT_EQ(form.windowTitle().toStdString(), "Импорт файлов Талмира");
  // Expected to equal the macro QEL_MODULE_TEST_VERSION.
  EXPECT_EQ(TFileVersion::GetVersionInfo(), QEL_MODULE_TEST_VERSION);
}

TEST(MonthCalendarTest, SelectAndSelectionChangeEvents) {
  TXMonthCalendar calendar;
  int selects = 0, changes = 0;
  calendar.OnSelect = [&] { ++selects; };
  calendar.OnSelChange = [&] { ++changes; };
  calendar.setSelectedDate(QDate(2026, 3, 1));
  // setSelectedDate fires OnSelChange; the activated signal fires OnSelect.
  EXPECT_EQ(changes, 1);
  emit calendar.activated(QDate(2026, 3, 1));
  EXPECT_EQ(selects, 1);
}

TEST(ValidationMessagesTest, SeverityAndTextWithoutRepetitions) {
  TValidationMessageList list;
  EXPECT_EQ(list.GetMaxSeverity(), vmsNone);
  list.Add("Площадь не указана", vmsInformation);
  EXPECT_EQ(list.GetMaxSeverity(), vmsInformation);
  list.Add("Номер неверен", vmsWarning);
  // The same text in another case is a repetition: left out of the text, but still counted.
  list.Add("номер НЕВЕРЕН", vmsWarning);
  list.Add("", vmsCritical);
  list.Add("Адрес", vmsInformation);
  EXPECT_EQ(list.GetMaxSeverity(), vmsCritical);
  // Sorted, with the empty message and the repetition dropped, joined by CRLF.
  EXPECT_EQ(list.GetText(), "Адрес\r\nНомер неверен\r\nПлощадь не указана");
  // Remove takes an index in adding order; 3 is the empty critical message, so the maximum falls
  // to warning.
  list.Remove(3);
  EXPECT_EQ(list.GetMaxSeverity(), vmsWarning);
  EXPECT_EQ(list.GetCount(), 4);
  // No severity has no image.
  EXPECT_TRUE(GetSeverityImage(vmsNone).isNull());
  for (TValidationMessageSeverity severity : {vmsCritical, vmsWarning, vmsInformation}) {
    EXPECT_FALSE(GetSeverityImage(severity).isNull());
    EXPECT_EQ(GetSeverityImage(severity).cacheKey(), GetSeverityImage(severity).cacheKey()); // made once
  }
}

// Plays the pop-up through aPlay; restores the hook before.
struct TPlay {
  // The player in place before this one.
  TDropDownPlayer Before;
  explicit TPlay(TDropDownPlayer aPlay) : Before(SetDropDownPlayer(std::move(aPlay))) {}
  ~TPlay() { SetDropDownPlayer(std::move(Before)); }
};

// Sends only a key press, with no release, straight to aTarget.
void Key(QWidget* aTarget, int aKey, Qt::KeyboardModifiers aModifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, aKey, aModifiers);
  QCoreApplication::sendEvent(aTarget, &press);
}

TEST(DropDownTest, ValueListSelectsTheCurrentValueAndReturnsTheChosenOne) {
  TRef<IDropDownList> list = NewDropDownList();
  // Add returns the new item's index, 0 for the first.
  EXPECT_EQ(list->Add(TVariant(1), "Земли населенных пунктов"), 0);
  list->Add(TVariant(2), "Земли промышленности");
  list->Add(TVariant(3), "Земли запаса");
  TVariant value(2);
  int selectedAtOpening = -1;
  {
    TPlay play([&](TSimpleDropDownForm& aForm) {
      selectedAtOpening = aForm.ListBox->currentRow();
      aForm.ListBox->setCurrentRow(2);
      Key(&aForm, Qt::Key_Return);
    });
    // True when the user accepts; the chosen item's value is written into value.
    EXPECT_TRUE(ShowDropDown(QRect(100, 100, 80, 20), ddValueList, value, list.Get(), nullptr));
  }
  EXPECT_EQ(selectedAtOpening, 1);
  // Value 2 selected row 1 on opening, and row 2, value 3, was accepted.
  EXPECT_EQ(value.AsInt64(), 3);

  TVariant unmatched(42);
  {
    TPlay play([&](TSimpleDropDownForm& aForm) {
      selectedAtOpening = aForm.ListBox->currentRow();
      Key(&aForm, Qt::Key_Return);
    });
    // A value matching no item opens with no row selected; accepting then returns false and leaves
    // the value.
    EXPECT_FALSE(ShowDropDown(QRect(100, 100, 80, 20), ddValueList, unmatched, list.Get(), nullptr));
  }
  EXPECT_EQ(selectedAtOpening, -1);
  EXPECT_EQ(unmatched.AsInt64(), 42);

  // A button released over the list below its items closes it with the item selected there.
  {
    TPlay play([&](TSimpleDropDownForm& aForm) {
      QWidget* area = aForm.ListBox->viewport();
      const QPointF below(2, area->height() - 2);
      EXPECT_EQ(aForm.ListBox->itemAt(below.toPoint()), nullptr);
      QMouseEvent release(QEvent::MouseButtonRelease, below, area->mapToGlobal(below), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
      QCoreApplication::sendEvent(area, &release);
      EXPECT_EQ(aForm.Result(), mrOk);
      aForm.Cancel(); // ends the wait where the release did not
    });
    EXPECT_TRUE(ShowDropDown(QRect(100, 100, 80, 20), ddValueList, value, list.Get(), nullptr));
  }
  // The current row from opening was the one for 3, so the value is still 3.
  EXPECT_EQ(value.AsInt64(), 3);
}

TEST(DropDownTest, EscapeAndClosingTheOwnerLeaveTheValue) {
  TRef<IDropDownList> list = NewDropDownList();
  list->Add(TVariant("a"), "A");
  TVariant value("a");
  {
    TPlay play([&](TSimpleDropDownForm& aForm) {
      aForm.ListBox->setCurrentRow(0);
      Key(&aForm, Qt::Key_Escape);
    });
    // Escape returns false and leaves the value, whatever row was set.
    EXPECT_FALSE(ShowDropDown(QRect(0, 0, 50, 20), ddMemoEditor, value, nullptr, nullptr));
  }
  EXPECT_EQ(value.AsString(), "a");
  auto* owner = new QWidget;
  {
    // The owner is deleted from the event loop while the pop-up waits; this ends the wait as a
    // cancel.
    TPlay play([&](TSimpleDropDownForm&) { QMetaObject::invokeMethod(owner, [owner] { delete owner; }, Qt::QueuedConnection); });
    EXPECT_FALSE(ShowDropDown(QRect(0, 0, 50, 20), ddValueList, value, list.Get(), nullptr, owner));
  }
  EXPECT_EQ(value.AsString(), "a");
}

TEST(DropDownTest, CalendarAndMemoReturnTheirValues) {
  TVariant date; // empty: the calendar opens on today
  QDate shown;
  {
    TPlay play([&](TSimpleDropDownForm& aForm) {
      shown = aForm.MonthCalendar->selectedDate();
      aForm.MonthCalendar->setSelectedDate(QDate(2026, 12, 31));
      emit aForm.MonthCalendar->activated(QDate(2026, 12, 31));
    });
    EXPECT_TRUE(ShowDropDown(QRect(0, 0, 50, 20), ddDatePicker, date, nullptr, nullptr));
  }
  EXPECT_EQ(shown, QDate::currentDate());
  // Expected as a day count from 30 December 1899.
  EXPECT_EQ(date.AsDate(), QDate(1899, 12, 30).daysTo(QDate(2026, 12, 31)));

  TVariant memo("строка");
  std::string status;
  {
    TPlay play([&](TSimpleDropDownForm& aForm) {
      // The status panel text is checked after the call.
      status = aForm.StatusPanel->text().toStdString();
      aForm.RichEdit->setPlainText(aForm.RichEdit->toPlainText() + QStringLiteral("\nещё"));
      Key(aForm.RichEdit, Qt::Key_Return); // a plain Return is a line break in the memo
      EXPECT_EQ(aForm.Result(), mrNone);
      // Ctrl+Return accepts the memo.
      Key(aForm.RichEdit, Qt::Key_Return, Qt::ControlModifier);
    });
    EXPECT_TRUE(ShowDropDown(QRect(0, 0, 50, 20), ddMemoEditor, memo, nullptr, nullptr));
  }
  EXPECT_EQ(status, "Ctrl-Enter: принять изменения");
  // Searched rather than compared, so only the edited text with its added line has to appear.
  EXPECT_NE(memo.AsString().find("строка\nещё"), std::string::npos);
}

} // namespace
