/*
 * Shows a frameless pop-up under a grid cell that edits one value in one of three ways: picking
 * from value–caption pairs, choosing a date or editing text. ShowDropDown builds the form and
 * calls Init to fill and size the one widget the type needs. It then places the form on screen and
 * pumps events until a result is set, the form is gone or the owner is destroyed, and TakeChoice
 * turns the widget's state into the new value. Keys, clicks on the list and status bar, and the
 * calendar's selection all end in Accept or Cancel, and the first of these decides the result. An
 * optional process-wide player callback receives each shown form.
 */
#include "Libraries/Controls/DropDowns.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "Libraries/QelLib/foundation/BytesUtils.h"
#include "Libraries/Controls/FormUtils.h"
#include "Libraries/Controls/XMonthCalendars.h"

namespace {

// Row height of list items and the form's starting size; kDesignHeight also caps the height of a
// value list.
constexpr int kItemHeight = 18;
constexpr int kDesignWidth = 249;
constexpr int kDesignHeight = 257;

// A function-local static shared by ShowDropDown and SetDropDownPlayer, made on first use.
TDropDownPlayer& Player() {
  static TDropDownPlayer player;
  return player;
}

// Days between 1899-12-30 and a date: the date part of a date-time value.
double DateToVariantDate(const QDate& aDate) { return static_cast<double>(QDate(1899, 12, 30).daysTo(aDate)); }
// Drops the time part by flooring: 2.75 gives day 2, 1900-01-01, and -0.5 gives day -1.
QDate VariantDateToDate(double aValue) { return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(aValue))); }

} // namespace

// Returns the new item's index; equal values or captions are not merged.
int TDropDownList::Add(const TVariant& aValue, const std::string& aCaption) {
  FItems.push_back({aValue, aCaption});
  return Count() - 1;
}

TVariant TDropDownList::Value(int anIndex) const {
  QEL_ASSERT(anIndex >= 0 && anIndex < Count(), "drop-down list index out of range");
  return FItems[static_cast<size_t>(anIndex)].Value;
}

std::string TDropDownList::Caption(int anIndex) const {
  QEL_ASSERT(anIndex >= 0 && anIndex < Count(), "drop-down list index out of range");
  return FItems[static_cast<size_t>(anIndex)].Caption;
}

TRef<IDropDownList> NewDropDownList() { return TRef<IDropDownList>(MakeRef<TDropDownList>().Get()); }

TSimpleDropDownForm::TSimpleDropDownForm()
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ListBox(new QListWidget(this)), MonthCalendar(new TXMonthCalendar(this)), RichEdit(new QTextEdit(this)),
      StatusBar(new QStatusBar(this)), StatusPanel(new QLabel(StatusBar)) {
  // The form is not deleted on close because ShowDropDown owns it and deletes it after reading the
  // choice.
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(kDesignWidth, kDesignHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ListBox->setObjectName(QStringLiteral("ListBox"));
  ListBox->setFrameShape(QFrame::NoFrame);
  ListBox->setMouseTracking(true);
  ListBox->setUniformItemSizes(true);
  MonthCalendar->setObjectName(QStringLiteral("MonthCalendar"));
  RichEdit->setObjectName(QStringLiteral("RichEdit"));
  RichEdit->setFrameShape(QFrame::NoFrame);
  RichEdit->setAcceptRichText(false);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusPanel->setMinimumWidth(50);
  StatusBar->addWidget(StatusPanel, 1);
  // All three editors start hidden; Init shows only the one its type uses, and the stretch factor
  // lets it fill the space above the status bar.
  for (QWidget* child : {static_cast<QWidget*>(ListBox), static_cast<QWidget*>(MonthCalendar), static_cast<QWidget*>(RichEdit)}) {
    child->hide();
    layout->addWidget(child, 1);
  }
  layout->addWidget(StatusBar);
  // Filters catch button releases on the list's viewport and the status bar and key presses inside
  // the text editor, which eventFilter turns into Accept or Cancel.
  ListBox->viewport()->installEventFilter(this);
  StatusBar->installEventFilter(this);
  RichEdit->installEventFilter(this);
  // With mouse tracking on, hovering makes an item current, so a button release picks the item
  // under the pointer.
  connect(ListBox, &QListWidget::itemEntered, this, [this](QListWidgetItem* anItem) { ListBox->setCurrentItem(anItem); });
  MonthCalendar->OnSelect = [this] { Accept(); };
}

void TSimpleDropDownForm::Init(const QRect& aCellRect, TSimpleDropDownType aType, IDropDownList* aList, QWidget* anEditor,
                               const TVariant& aValue) {
  FDropDownType = aType;
  FSaveValue = aValue;
  FValueList = aList;
  FEditor = anEditor;
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  switch (aType) {
  case ddValueList: {
    ListBox->clear();
    const QFontMetrics metrics(ListBox->font());
    // Width starts at the cell's inner width (at least 8) and grows to the widest caption plus 8;
    // only the first item whose value equals aValue is selected.
    int width = std::max(aCellRect.width() - 2 * frame, 8);
    bool matched = false;
    const int count = aList ? aList->Count() : 0;
    for (int i = 0; i < count; ++i) {
      const QString caption = QStr(aList->Caption(i));
      auto* item = new QListWidgetItem(QStringLiteral(" ") + caption, ListBox);
      item->setSizeHint(QSize(0, kItemHeight));
      width = std::max(width, metrics.horizontalAdvance(caption) + 8);
      if (!matched && VarEqualsEx(aList->Value(i), aValue)) {
        ListBox->setCurrentItem(item);
        matched = true;
      }
    }
    // Example: a frame of 1, 5 items and a status bar hint of 20 give 2 + 90 + 20 + 8 = 120;
    // longer lists stop at kDesignHeight and scroll.
    const int height = 2 * frame + count * kItemHeight + StatusBar->sizeHint().height() + 8;
    resize(width + 2 * frame + 8, std::min(height, kDesignHeight));
    ListBox->show();
    ListBox->setFocus();
    // No matching value: nothing selected, also when the list takes the focus.
    if (!matched) ListBox->setCurrentIndex(QModelIndex());
    break;
  }
  case ddDatePicker: {
    // An empty or null value opens on today's date.
    const QDate date = aValue.IsEmptyOrNull() ? QDate::currentDate() : VariantDateToDate(aValue.AsDate());
    MonthCalendar->setSelectedDate(date);
    const QSize size = MonthCalendar->sizeHint();
    resize(size.width(), size.height() + StatusBar->sizeHint().height());
    MonthCalendar->show();
    MonthCalendar->setFocus();
    break;
  }
  case ddMemoEditor: {
    RichEdit->setPlainText(aValue.IsEmptyOrNull() ? QString() : QStr(VarToStr(aValue)));
    const QSize size = MonthCalendar->sizeHint();
    resize(size.width() + 2 * frame, size.height() + StatusBar->sizeHint().height() + 2 * frame);
    StatusPanel->setText(QStringLiteral("Ctrl-Enter: принять изменения"));
    RichEdit->show();
    RichEdit->setFocus();
    break;
  }
  }
}

bool TSimpleDropDownForm::TakeChoice(TVariant& aValue) const {
  // Only Accept yields a value; a cancel, Escape or hide leaves aValue untouched.
  if (FResult != mrOk) return false;
  switch (FDropDownType) {
  case ddValueList: {
    const int row = ListBox->currentRow();
    // No current row, or a row past the list's end, counts as no choice.
    if (row < 0 || !FValueList || row >= FValueList->Count()) return false;
    aValue = FValueList->Value(row);
    return true;
  }
  case ddDatePicker:
    aValue = TVariant::Date(DateToVariantDate(MonthCalendar->selectedDate()));
    return true;
  case ddMemoEditor:
    aValue = TVariant(StdStr(RichEdit->toPlainText()));
    return true;
  }
  return false;
}

void TSimpleDropDownForm::Accept() {
  // The first result wins; hiding then lets ShowDropDown's loop end.
  if (FResult != mrNone) return;
  FResult = mrOk;
  hide();
}

void TSimpleDropDownForm::Cancel() {
  if (FResult != mrNone) return;
  FResult = mrCancel;
  hide();
}

void TSimpleDropDownForm::keyPressEvent(QKeyEvent* anEvent) {
  const bool control = anEvent->modifiers() & Qt::ControlModifier;
  const bool enter = anEvent->key() == Qt::Key_Return || anEvent->key() == Qt::Key_Enter;
  if (anEvent->key() == Qt::Key_Escape) {
    Cancel();
  } else if (enter && (FDropDownType != ddMemoEditor || control)) {
    Accept();
  } else {
    QWidget::keyPressEvent(anEvent);
    return;
  }
  anEvent->accept();
}

bool TSimpleDropDownForm::event(QEvent* anEvent) {
  // A popup loses activation when the user clicks elsewhere: that is a cancel.
  if (anEvent->type() == QEvent::Hide && FResult == mrNone) FResult = mrCancel;
  return QWidget::event(anEvent);
}

bool TSimpleDropDownForm::eventFilter(QObject* aWatched, QEvent* anEvent) {
  // A button released anywhere over the list closes it; the selected item, if any, is the choice.
  if (aWatched == ListBox->viewport() && anEvent->type() == QEvent::MouseButtonRelease) {
    Accept();
    return true;
  }
  // In the memo editor a click on the status bar, which carries the Ctrl-Enter hint, accepts too.
  if (aWatched == StatusBar && anEvent->type() == QEvent::MouseButtonRelease && FDropDownType == ddMemoEditor) {
    Accept();
    return true;
  }
  // The text editor would otherwise take these keys itself; forwarding them runs the form's Escape
  // and Ctrl+Enter handling.
  if (aWatched == RichEdit && anEvent->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(anEvent);
    if (key->key() == Qt::Key_Escape || ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                                         (key->modifiers() & Qt::ControlModifier))) {
      keyPressEvent(key);
      return true;
    }
  }
  return QWidget::eventFilter(aWatched, anEvent);
}

bool ShowDropDown(const QRect& aCellRect, TSimpleDropDownType aType, TVariant& aValue, IDropDownList* aList,
                  QWidget* anEditor, QWidget* anOwner) {
  // The QPointer notices if the form is destroyed during the event loop, while the unique_ptr
  // deletes it on return.
  QPointer<TSimpleDropDownForm> form = new TSimpleDropDownForm;
  const std::unique_ptr<TSimpleDropDownForm> owned(form.data());
  // The form starts one pixel below the cell's bottom-left corner; Init runs next so the size
  // tested below is final.
  form->move(aCellRect.bottomLeft() + QPoint(0, 1));
  form->Init(aCellRect, aType, aList, anEditor, aValue);
  if (const QScreen* screen = QGuiApplication::screenAt(aCellRect.center())) {
    const QRect area = screen->availableGeometry();
    // Past the screen's right edge the form is right-aligned with the cell, and past the bottom
    // edge it goes above the cell, each only when the new coordinate is not negative.
    if (form->geometry().right() > area.right() && aCellRect.right() - form->width() + 1 >= 0)
      form->move(aCellRect.right() - form->width() + 1, form->y());
    if (form->geometry().bottom() > area.bottom() && aCellRect.top() - form->height() >= 0)
      form->move(form->x(), aCellRect.top() - form->height());
  }
  QPointer<QWidget> owner = anOwner;
  // Without an owner only the form is watched; with one, its destruction ends the wait and gives
  // no choice.
  const bool hadOwner = anOwner != nullptr;
  form->show();
  // A player that tests false is not called; otherwise it gets the shown form before the wait
  // starts.
  if (const TDropDownPlayer& player = Player()) RunGuarded([&] { player(*form); });
  // The shell's own message pump, until the pop-up has its result or the pop-up or its owner is gone.
  while (form && form->Result() == mrNone && (!hadOwner || owner))
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // False when the form or owner is gone or TakeChoice finds no choice; aValue changes only on
  // true.
  return form && (!hadOwner || owner) && form->TakeChoice(aValue);
}

TDropDownPlayer SetDropDownPlayer(TDropDownPlayer aPlayer) {
  // Returns the previous player so a caller can put it back.
  TDropDownPlayer before = std::move(Player());
  Player() = std::move(aPlayer);
  return before;
}
