/*
 * Implements a virtual data grid on a Qt table view: the grid stores no cell values but reads and
 * writes them through owner callbacks, reached via the virtual Do... wrappers. A column collection
 * describes each data column and notifies the grid of every change, which then re-lays out or
 * repaints. A model and a delegate map view indexes to data cells, swapping rows and columns in
 * the horizontal orientation. One line editor and two cell buttons float over the current cell.
 * Its text lives in an editor record that is compared with the text at the start of editing and
 * written back when the cell, the row or the focus moves. Callback exceptions are caught by a
 * guarded runner, whose result tells the caller whether the action failed.
 */
#include "shell/grid/SimpleGrids.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QTimeZone>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCase.h"
#include "Libraries/Controls/FormUtils.h"

namespace {

// Conversion errors raised as EConvertError by TextToValue, one per typed column, plus one raised
// by ApplyPendingEdit when the text does not fit the edit mask.
const char* const kBooleanError = "Ошибка ввода данных: ожидается логическое выражение (\"ДА\" или \"НЕТ\")";
const char* const kIntegerError = "Ошибка ввода данных: ожидается целое число";
const char* const kDoubleError = "Ошибка ввода данных: ожидается вещественное число";
const char* const kCurrencyError = "Ошибка ввода данных: ожидается денежное число";
const char* const kDateTimeError = "Ошибка ввода данных: ожидается дата и время";
const char* const kDateError = "Ошибка ввода данных: ожидается дата";
const char* const kTimeError = "Ошибка ввода данных: ожидается время";
const char* const kMaskError = "Ошибка ввода данных: текст не соответствует маске";

// Day 0 of the variant's date values; times are taken without a time zone.
QDateTime DateBase() {
  // UTC keeps daylight-saving shifts out of the arithmetic, so every day is exactly 86 400 000 ms.
  // For example, a value of 1.5 is 1899-12-31 12:00.
  return QDateTime(QDate(1899, 12, 30), QTime(0, 0), QTimeZone::utc());
}

// The integer part counts days from the base and the fraction is a part of a day. Rounding is to
// the nearest millisecond, so 0.25 becomes 21 600 000 ms, which is 06:00 on day 0. Negative values
// fall before the base.
QDateTime OleToDateTime(double aValue) {
  return DateBase().addMSecs(static_cast<qint64>(std::llround(aValue * 86400000.0)));
}

// Inverse of OleToDateTime. Both ends are UTC, so the difference is exact: 1900-01-01 00:00 gives
// 2 days, which is 2.0.
double DateTimeToOle(const QDate& aDate, const QTime& aTime) {
  return static_cast<double>(DateBase().msecsTo(QDateTime(aDate, aTime, QTimeZone::utc()))) / 86400000.0;
}

// The locale's short formats with the year in four digits, so that a shown date reads back as itself.
QString FourDigitYears(QString aFormat) {
  // Runs only when "yyyy" is absent, because replacing "yy" inside "yyyy" would give "yyyyyyyy".
  // For example, "dd.MM.yy" becomes "dd.MM.yyyy".
  if (!aFormat.contains(QStringLiteral("yyyy"))) aFormat.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  return aFormat;
}

// Both ValueToText and TextToValue use this format, so a date written into the editor parses with
// the same pattern it was shown in.
QString DateFormat() {
  return FourDigitYears(QLocale().dateFormat(QLocale::ShortFormat));
}

QString DateTimeFormat() {
  return FourDigitYears(QLocale().dateTimeFormat(QLocale::ShortFormat));
}

// Only the horizontal part is mapped; DrawCellText adds AlignTop itself. Any other value,
// including a left alignment, maps to Qt::AlignLeft.
Qt::Alignment QtAlignment(TSimpleGridAlignment anAlignment) {
  switch (anAlignment) {
  case taRightJustify: return Qt::AlignRight;
  case taCenter: return Qt::AlignHCenter;
  default: return Qt::AlignLeft;
  }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Columns

int TSimpleGridLookupValues::Add(const TVariant& aValue, const std::string& aCaption) {
  // FChanged is the owning column's Changed, passed in by the column's constructor, so adding a
  // value refreshes the grid. The return value is the index of the new item.
  FItems.push_back({aValue, aCaption});
  if (FChanged) FChanged();
  return Count() - 1;
}

// Notifies like Add, even when the list was already empty.
void TSimpleGridLookupValues::Clear() {
  FItems.clear();
  if (FChanged) FChanged();
}

// Copies all items at once and sends one notification.
void TSimpleGridLookupValues::Assign(const TSimpleGridLookupValues& aSource) {
  FItems = aSource.FItems;
  if (FChanged) FChanged();
}

// The lookup list reports through this column's Changed, so lookup edits reach the grid in the
// same way as property setters.
TSimpleGridColumn::TSimpleGridColumn(TSimpleGridColumns* aCollection)
    : FCollection(aCollection), FLookupList([this] { Changed(); }) {}

// Linear search in the owning collection; a column outside any collection gives -1.
int TSimpleGridColumn::Index() const {
  return FCollection ? FCollection->IndexOf(this) : -1;
}

// With no collection the change goes nowhere. Otherwise the grid receives ColumnChanged for this
// column, which resizes, re-lays out or repaints as the orientation needs.
void TSimpleGridColumn::Changed() {
  if (FCollection) FCollection->Notify(this);
}

// Each generated setter stores the value and calls Changed, with no check for an unchanged value.
// Setting the same width twice therefore notifies the grid twice.
#define QEL_GRID_COLUMN_SETTER(Name, Type, Field)                                                            \
  void TSimpleGridColumn::Set##Name(Type aValue) {                                                           \
    Field = std::move(aValue);                                                                               \
    Changed();                                                                                               \
  }
QEL_GRID_COLUMN_SETTER(Caption, std::string, FCaption)
QEL_GRID_COLUMN_SETTER(Width, int, FWidth)
QEL_GRID_COLUMN_SETTER(Alignment, TSimpleGridAlignment, FAlignment)
QEL_GRID_COLUMN_SETTER(DropDown, TSimpleGridDropDownType, FDropDown)
QEL_GRID_COLUMN_SETTER(CustomDialog, bool, FCustomDialog)
QEL_GRID_COLUMN_SETTER(CustomDialogButtonImage, const QPixmap&, FCustomDialogButtonImage)
QEL_GRID_COLUMN_SETTER(CustomDialogButtonHint, std::string, FCustomDialogButtonHint)
QEL_GRID_COLUMN_SETTER(TextEditable, bool, FTextEditable)
QEL_GRID_COLUMN_SETTER(TextEditMask, std::string, FTextEditMask)
QEL_GRID_COLUMN_SETTER(TextEditLimit, int, FTextEditLimit)
QEL_GRID_COLUMN_SETTER(Nullable, bool, FNullable)
QEL_GRID_COLUMN_SETTER(Clickable, bool, FClickable)
#undef QEL_GRID_COLUMN_SETTER

void TSimpleGridColumn::SetDataType(TSimpleGridDataType aValue) {
  // Editor options apply only to Boolean columns. Switching to any other type clears them, so a
  // check-box editor cannot stay on a text or number column.
  FDataType = aValue;
  if (FDataType != gdtBoolean) FEditorOptions = {};
  Changed();
}

void TSimpleGridColumn::SetEditorOptions(TSimpleGridColumnEditorOptions aValue) {
  // Options given to a non-Boolean column are dropped and replaced by the empty set.
  FEditorOptions = FDataType == gdtBoolean ? aValue : TSimpleGridColumnEditorOptions{};
  Changed();
}

// The sort order changes only the look of the caption, so only the caption header is repainted; no
// layout takes place.
void TSimpleGridColumn::SetSortOrder(TSimpleGridSortOrder aValue) {
  FSortOrder = aValue;
  if (FCollection) FCollection->NotifyHeader(this);
}

// Copies the display and editing properties and the lookup values. Nullable, Clickable,
// TextEditLimit, SortOrder and this column's own editor options are not copied; the options are
// cleared unless the copied type is Boolean. The lookup Assign already notifies once, and Changed
// below notifies again.
void TSimpleGridColumn::Assign(const TSimpleGridColumn& aSource) {
  FCaption = aSource.FCaption;
  FWidth = aSource.FWidth;
  FAlignment = aSource.FAlignment;
  FDataType = aSource.FDataType;
  FDropDown = aSource.FDropDown;
  FCustomDialog = aSource.FCustomDialog;
  FTextEditable = aSource.FTextEditable;
  FTextEditMask = aSource.FTextEditMask;
  FCustomDialogButtonImage = aSource.FCustomDialogButtonImage;
  FCustomDialogButtonHint = aSource.FCustomDialogButtonHint;
  FLookupList.Assign(aSource.FLookupList);
  if (FDataType != gdtBoolean) FEditorOptions = {};
  Changed();
}

// Adding means inserting at the end.
TSimpleGridColumn* TSimpleGridColumns::Add() {
  return Insert(Count());
}

TSimpleGridColumn* TSimpleGridColumns::Insert(int anIndex) {
  // An out-of-range index is clamped rather than rejected: Insert(-5) inserts first and
  // Insert(100) inserts last.
  anIndex = std::clamp(anIndex, 0, Count());
  auto column = std::make_unique<TSimpleGridColumn>(this);
  TSimpleGridColumn* result = column.get();
  FItems.insert(FItems.begin() + anIndex, std::move(column));
  // A null column tells the grid the structure changed: ColumnChanged re-lays out and re-checks
  // the current cell.
  Notify(nullptr);
  return result;
}

void TSimpleGridColumns::Delete(int anIndex) {
  // Unlike Insert, Delete rejects a bad index and raises EListError.
  if (anIndex < 0 || anIndex >= Count()) throw EListError(Format("List index out of bounds (%d)", {anIndex}));
  // The collection owns its columns through unique_ptr, so erasing destroys the column; no pointer
  // to it may be kept past this call.
  FItems.erase(FItems.begin() + anIndex);
  Notify(nullptr);
}

void TSimpleGridColumns::Clear() {
  FItems.clear();
  Notify(nullptr);
}

// Returns the first column with the tag in collection order, or nullptr when none has it.
TSimpleGridColumn* TSimpleGridColumns::FindByTag(int aTag) const {
  for (const auto& column : FItems)
    if (column->Tag() == aTag) return column.get();
  return nullptr;
}

int TSimpleGridColumns::IndexOf(const TSimpleGridColumn* aColumn) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == aColumn) return static_cast<int>(i);
  return -1;
}

// A collection not attached to a grid drops the notification.
void TSimpleGridColumns::Notify(TSimpleGridColumn* aColumn) {
  if (FGrid) FGrid->ColumnChanged(aColumn);
}

void TSimpleGridColumns::NotifyHeader(TSimpleGridColumn* aColumn) {
  if (FGrid) FGrid->ColumnHeaderChanged(aColumn);
}

// ---------------------------------------------------------------------------------------------------------
// Model, delegate and headers

// The grid's cells for the view: data cells plus the one empty row of a grid without data rows.
class TSimpleGrid::TModel : public QAbstractTableModel {
public:
  // The model is a child of the grid and reads all counts and texts live from it; it caches
  // nothing.
  explicit TModel(TSimpleGrid* aGrid) : QAbstractTableModel(aGrid), FGrid(aGrid) {}

  // In the vertical orientation, view rows are data rows and view columns are data columns; the
  // horizontal orientation swaps them. The minimum of 1 keeps one placeholder cell: 0 data rows
  // and 3 columns, vertical, gives a 1×3 view whose cells DataCellOf maps to (-1, -1).
  int rowCount(const QModelIndex& aParent) const override {
    if (aParent.isValid()) return 0;
    return std::max(FGrid->FOrientation == gorVertical ? FGrid->FDataRowCount : FGrid->FColumns.Count(), 1);
  }
  int columnCount(const QModelIndex& aParent) const override {
    if (aParent.isValid()) return 0;
    return std::max(FGrid->FOrientation == gorVertical ? FGrid->FColumns.Count() : FGrid->FDataRowCount, 1);
  }
  QVariant data(const QModelIndex& anIndex, int aRole) const override {
    // Only display text is supplied. Colours, fonts and check boxes come from the delegate's own
    // painting.
    if (aRole != Qt::DisplayRole) return {};
    const auto [col, row] = FGrid->DataCellOf(anIndex);
    if (col < 0) return {};
    // Painting reports a failing event; the plain text is only a convenience of the model.
    try {
      return QStr(FGrid->CellText(col, row));
    } catch (const std::exception&) {
      return {};
    }
  }
  QVariant headerData(int aSection, Qt::Orientation anOrientation, int aRole) const override {
    if (aRole != Qt::DisplayRole) return {};
    // In the vertical orientation the horizontal header carries the column captions; in the
    // horizontal orientation the vertical header does. The other header gets no text from the
    // model, because THeader paints row captions and states itself.
    const bool captions = (anOrientation == Qt::Horizontal) == (FGrid->FOrientation == gorVertical);
    if (captions) {
      if (aSection < FGrid->FColumns.Count()) return QStr(FGrid->FColumns.GetItem(aSection)->Caption());
      return {};
    }
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& anIndex) const override {
    // Placeholder cells can be enabled but not selected.
    if (FGrid->DataCellOf(anIndex).first < 0) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  }
  // An empty reset is enough because the model holds no data; it makes the view re-query counts
  // after UpdateLayout changes them.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

private:
  TSimpleGrid* FGrid;
};

class TSimpleGrid::TDelegate : public QStyledItemDelegate {
public:
  explicit TDelegate(TSimpleGrid* aGrid) : QStyledItemDelegate(aGrid), FGrid(aGrid) {}

  void paint(QPainter* aPainter, const QStyleOptionViewItem& anOption, const QModelIndex& anIndex) const override {
    // Placeholder cells are filled with the window colour and get no text or border.
    const auto [col, row] = FGrid->DataCellOf(anIndex);
    aPainter->save();
    if (col < 0) {
      aPainter->fillRect(anOption.rect, FGrid->palette().color(QPalette::Window));
    } else {
      // A failing owner event is shown once, after the paint; nothing unwinds through the paint.
      try {
        // The last argument marks the grid's current data cell, the one PaintDataCell draws as
        // selected.
        FGrid->PaintDataCell(*aPainter, anOption.rect, col, row, col == FGrid->FDataCol && row == FGrid->FDataRow);
      } catch (const std::exception& error) {
        FGrid->ReportPaintError(error);
      }
    }
    aPainter->restore();
  }

private:
  TSimpleGrid* FGrid;
};

// Headers painted by the grid: word-wrapped captions, sort indicators, row captions or row states; a
// clickable column's header is pressed and released here.
class TSimpleGrid::THeader : public QHeaderView {
public:
  // Qt's own section clicks are off, and pressing and clicking are handled by the handlers below.
  // Mouse tracking lets mouseMoveEvent report hover on clickable captions.
  THeader(Qt::Orientation anOrientation, TSimpleGrid* aGrid) : QHeaderView(anOrientation, aGrid), FGrid(aGrid) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setMouseTracking(true);
  }
  void RepaintSection(int aSection) { updateSection(aSection); }

protected:
  void paintSection(QPainter* aPainter, const QRect& aRect, int aSection) const override {
    aPainter->save();
    try {
      FGrid->PaintHeaderSection(*aPainter, aRect, orientation(), aSection);
    } catch (const std::exception& error) {
      FGrid->ReportPaintError(error);
    }
    aPainter->restore();
  }
  void mousePressEvent(QMouseEvent* anEvent) override {
    // Row -1 identifies a caption rather than a data cell in the grid's cell state. A press on a
    // section edge only sizes and never presses.
    const int col = ClickableColumn(anEvent->position().toPoint());
    if (anEvent->button() == Qt::LeftButton && col >= 0 && !Sizing()) FGrid->SetCellState(col, -1, csfCellPressed, true);
    FGrid->HoverCell(col, -1, anEvent->buttons());
    QHeaderView::mousePressEvent(anEvent);
  }
  void mouseReleaseEvent(QMouseEvent* anEvent) override {
    const int col = ClickableColumn(anEvent->position().toPoint());
    // The pressed state is keyed by column, so only a release over the same column that was
    // pressed counts as a click.
    const bool click = col >= 0 && FGrid->HasCellState(col, -1, csfCellPressed);
    FGrid->ClearCellState(csfCellPressed);
    QHeaderView::mouseReleaseEvent(anEvent);
    FGrid->HoverCell(col, -1, anEvent->buttons());
    // The click runs last, after the pressed look is cleared and Qt has finished the release, and
    // inside the guarded runner so no exception leaves the event handler.
    if (click) RunGuarded([&] { FGrid->ColumnClick(col); });
  }
  void mouseMoveEvent(QMouseEvent* anEvent) override {
    // While the cursor shows a sizing shape, hover is cleared so no caption looks hot during a
    // resize.
    FGrid->HoverCell(Sizing() ? -1 : ClickableColumn(anEvent->position().toPoint()), -1, anEvent->buttons());
    QHeaderView::mouseMoveEvent(anEvent);
  }
  bool viewportEvent(QEvent* anEvent) override {
    // Leaving the header drops the hover mark that mouseMoveEvent set.
    if (anEvent->type() == QEvent::Leave) FGrid->ClearCellState(csfMouseAboveCell);
    return QHeaderView::viewportEvent(anEvent);
  }

private:
  // The clickable data column whose caption lies under the point, or -1.
  int ClickableColumn(const QPoint& aPoint) const {
    // Only the header that carries captions has clickable columns; the row-caption header never
    // reports one.
    if ((orientation() == Qt::Horizontal) != (FGrid->FOrientation == gorVertical)) return -1;
    const int section = logicalIndexAt(aPoint);
    return section >= 0 && section < FGrid->FColumns.Count() && FGrid->FColumns.GetItem(section)->Clickable() ? section : -1;
  }
  // A section edge is under the mouse: the press sizes the section instead.
  bool Sizing() const { return cursor().shape() == Qt::SplitHCursor || cursor().shape() == Qt::SplitVCursor; }

  TSimpleGrid* FGrid;
};

// ---------------------------------------------------------------------------------------------------------
// Cell buttons

TSimpleButton::TSimpleButton(QWidget* aParent, TSimpleButtonType aType)
    : QAbstractButton(aParent), FHoverTimer(new QTimer(this)), FButtonType(aType) {
  // No focus is taken, so clicking a cell button leaves the focus in the grid or its editor. The
  // button stays hidden until PlaceControls shows it.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  // Every 100 ms the timer checks whether the cursor has left, to catch a leave the button was not
  // told about.
  FHoverTimer->setInterval(100);
  connect(FHoverTimer, &QTimer::timeout, this, [this] { HoverTimerTick(); });
  hide();
}

void TSimpleButton::HoverTimerTick() {
  // Nothing changes while the mouse is captured or the cursor is still over the visible button.
  // Otherwise polling stops, the click block is lifted and the highlight is dropped.
  if (FCaptured || (isVisible() && rect().contains(mapFromGlobal(QCursor::pos())))) return;
  FHoverTimer->stop();
  FClickBlocked = false;
  UpdateState(false);
}

void TSimpleButton::SetImage(const QPixmap& anImage) {
  FImage = anImage;
  update();
}

// A set image gives the width, the drop-down arrow uses a fixed 9 px, and otherwise the width of
// "..." is used. PlaceControls adds 6 px to each.
int TSimpleButton::CalcWidth() const {
  if (!FImage.isNull()) return FImage.width();
  if (FButtonType == btLookup) return 9;
  return fontMetrics().horizontalAdvance(QStringLiteral("..."));
}

void TSimpleButton::UpdateState(bool anInside) {
  // Pressed beats highlighted. A captured mouse counts as highlighted even outside the button. The
  // button repaints only when the state really changes.
  const TSimpleButtonState state = isDown() ? bsPressed : anInside || FCaptured ? bsHighlight : bsNormal;
  if (state == FState) return;
  FState = state;
  update();
}

void TSimpleButton::enterEvent(QEnterEvent* anEvent) {
  QAbstractButton::enterEvent(anEvent);
  UpdateState(true);
}

void TSimpleButton::leaveEvent(QEvent* anEvent) {
  QAbstractButton::leaveEvent(anEvent);
  UpdateState(false);
}

void TSimpleButton::mousePressEvent(QMouseEvent* anEvent) {
  QAbstractButton::mousePressEvent(anEvent);
  // Capture starts only when the left press made the button down; it keeps the highlight while the
  // mouse is dragged outside.
  if (anEvent->button() == Qt::LeftButton && isDown()) FCaptured = true;
  UpdateState(rect().contains(anEvent->position().toPoint()));
}

void TSimpleButton::mouseMoveEvent(QMouseEvent* anEvent) {
  QAbstractButton::mouseMoveEvent(anEvent);
  UpdateState(rect().contains(anEvent->position().toPoint()));
  // Hover polling starts on moves without capture, so a leave is found even when no leave event
  // arrives.
  if (!FCaptured) FHoverTimer->start();
}

void TSimpleButton::mouseReleaseEvent(QMouseEvent* anEvent) {
  // After a left release inside the button has clicked, FClickBlocked stays set. The next left
  // release only raises the button without clicking, until the hover timer finds the cursor gone
  // and clears the block.
  const bool leftRelease = anEvent->button() == Qt::LeftButton && isDown();
  if (anEvent->button() == Qt::LeftButton) FCaptured = false;
  const bool inside = rect().contains(anEvent->position().toPoint());
  if (leftRelease && FClickBlocked) {
    setDown(false);
  } else {
    if (leftRelease && inside) FClickBlocked = true;
    QAbstractButton::mouseReleaseEvent(anEvent); // a click runs its command here
  }
  UpdateState(inside);
  if (inside) FHoverTimer->start();
}

void TSimpleButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  option.initFrom(this);
  option.rect = rect();
  // The hover look follows FState rather than the style's own hover tracking.
  option.state &= ~QStyle::State_MouseOver;
  if (FState == bsHighlight) option.state |= QStyle::State_MouseOver;
  option.state |= FState == bsPressed ? QStyle::State_Sunken : QStyle::State_Raised;
  painter.drawControl(QStyle::CE_PushButtonBevel, option);
  // Pressed content moves 1 px right and down.
  const QPoint shift = FState == bsPressed ? QPoint(1, 1) : QPoint();
  if (FButtonType == btLookup) {
    // The drop-down button shows the arrow of a combo box.
    QStyleOption arrow = option;
    // The arrow is drawn inside a 3 px inset of the button.
    arrow.rect = rect().adjusted(3, 3, -3, -3).translated(shift);
    painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);
  } else if (!FImage.isNull()) {
    // The image is centred on the button.
    painter.drawPixmap(QRect(QPoint(), FImage.size()).translated(rect().center() - FImage.rect().center() + shift), FImage);
  } else {
    painter.drawText(rect().translated(shift), Qt::AlignCenter, QStringLiteral("..."));
  }
}

// ---------------------------------------------------------------------------------------------------------
// The grid

TSimpleGrid::TSimpleGrid(QWidget* aParent) : QTableView(aParent) {
  // The model and delegate are children of the grid; both read the grid's fields directly.
  FModel = new TModel(this);
  FDelegate = new TDelegate(this);
  // Both headers are THeader, so captions, row marks and caption clicks go through the grid's own
  // painting and handlers.
  setHorizontalHeader(new THeader(Qt::Horizontal, this));
  setVerticalHeader(new THeader(Qt::Vertical, this));
  setModel(FModel);
  setItemDelegate(FDelegate);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // Qt's built-in editing is off; editing happens only in FEditor, which PlaceControls positions
  // over the current cell.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab is left to HandleKey and focusNextPrevChild, which move from cell to cell.
  setTabKeyNavigation(false);
  setShowGrid(false);
  setWordWrap(true);
  setMouseTracking(true);
  // Matches the 4 px floor used for the caption column width in UpdateLayout.
  verticalHeader()->setMinimumSectionSize(4);
  horizontalHeader()->setMinimumSectionSize(4);

  const QPalette colors = palette();
  // Null and empty values start with the same display parameters: an empty caption and colours
  // taken from the palette's Highlight and Base roles.
  FNullDisplayParams = {"", colors.color(QPalette::Highlight), colors.color(QPalette::Base)};
  FEmptyDisplayParams = FNullDisplayParams;

  // The editor lives in the viewport, so CellRect coordinates place it directly. The event filter
  // sends its key presses to HandleKey first.
  FEditor = new QLineEdit(viewport());
  FEditor->setFrame(false);
  FEditor->hide();
  FEditor->installEventFilter(this);
  // textEdited fires only for user edits, not for setText, so filling the editor from code does
  // not raise DoChange.
  connect(FEditor, &QLineEdit::textEdited, this, [this](const QString& aText) { EditorTextEdited(aText); });
  FDropDownButton = new TSimpleButton(viewport(), btLookup);
  FDialogButton = new TSimpleButton(viewport(), btDialog);
  connect(FDropDownButton, &QAbstractButton::clicked, this, [this] { Guarded([this] { DropDownCell(); }); });
  connect(FDialogButton, &QAbstractButton::clicked, this, [this] { Guarded([this] { ShowCustomDialog(); }); });
  // A user resize in the vertical orientation is written back to the column. The lock stops
  // SetWidth → ColumnChanged → setColumnWidth from feeding back into this handler.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int aSection, int, int aSize) {
    if (FOrientation != gorVertical || FWidthFeedbackLock || aSection >= FColumns.Count()) return;
    FWidthFeedbackLock = true;
    FColumns.GetItem(aSection)->SetWidth(aSize);
    FWidthFeedbackLock = false;
    PlaceControls();
  });
  // Focus is followed application-wide, so the grid sees focus enter or leave itself, its editor
  // and its buttons.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* anOld, QWidget* aNow) { FocusChanged(anOld, aNow); });
  UpdateLayout();
}

TSimpleGrid::~TSimpleGrid() {
  // Cuts the application connection before the child widgets are destroyed, so a focus change
  // during their destruction cannot reach FocusChanged on a grid that is already being torn down.
  disconnect(qApp, nullptr, this, nullptr);
}

bool TSimpleGrid::Guarded(const std::function<void()>& anAction) {
  return RunGuarded(anAction);
}

void TSimpleGrid::ReportPaintError(const std::exception& anError) {
  // Shown after the paint, once while the same failure repeats with every paint.
  const std::string message = anError.what();
  // The same failure repeats on every paint but is shown only once; a different message replaces
  // the remembered one. The box opens on the next event-loop turn, outside the paint, with the
  // text captured by value.
  if (message == FLastPaintError) return;
  FLastPaintError = message;
  QTimer::singleShot(0, this, [message] { ShowExceptionMessage(Exception(message)); });
}

// ---- layout and mapping ----

void TSimpleGrid::SetOrientation(TSimpleGridOrientation aValue) {
  FOrientation = aValue;
  UpdateLayout();
}

void TSimpleGrid::SetRowHeader(TSimpleGridRowHeader aValue) {
  FRowHeader = aValue;
  UpdateLayout();
}

void TSimpleGrid::SetDataRowCount(int aValue) {
  // Negative counts become 0. When the current row now lies past the end, InitEditing re-reads the
  // current cell from the view.
  FDataRowCount = std::max(aValue, 0);
  UpdateLayout();
  if (FDataRow >= FDataRowCount) InitEditing();
}

void TSimpleGrid::SetOptionsEx(TSimpleGridOptions aValue) {
  FOptionsEx = aValue;
  // The extra options affect only painting and key handling, so a repaint is enough.
  viewport()->update();
}

void TSimpleGrid::SetDefaultRowHeight(int aValue) {
  FDefaultRowHeight = aValue;
  UpdateLayout();
}

// Calls nest; layouts requested meanwhile are postponed until the matching EndUpdate.
void TSimpleGrid::BeginUpdate() {
  ++FUpdateCount;
}

void TSimpleGrid::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored. Only the outermost call runs the
  // postponed layout and repaints.
  if (FUpdateCount == 0 || --FUpdateCount > 0) return;
  if (FLayoutPending) UpdateLayout();
  viewport()->update();
}

void TSimpleGrid::UpdateLayout() {
  // Inside BeginUpdate/EndUpdate only a flag is set; EndUpdate runs the layout once.
  if (FUpdateCount > 0) {
    FLayoutPending = true;
    return;
  }
  FLayoutPending = false;
  const bool vertical = FOrientation == gorVertical;
  // The model reset and the re-selection below move the view's current index. The flag makes
  // currentChanged ignore those moves, so no edit is applied and no row callback runs.
  FRestoringCurrent = true;
  FModel->Reset();
  QHeaderView* captions = vertical ? horizontalHeader() : verticalHeader();
  QHeaderView* rowHeads = vertical ? verticalHeader() : horizontalHeader();
  captions->setVisible(true);
  rowHeads->setVisible(FRowHeader != grhNone);

  // Header sizes set here must not be written back into the columns by the sectionResized handler.
  FWidthFeedbackLock = true;
  verticalHeader()->setDefaultSectionSize(FDefaultRowHeight);
  // The caption header takes the default row height; CalcRowHeight can enlarge it later.
  horizontalHeader()->setFixedHeight(FDefaultRowHeight);
  const QFontMetrics metrics = fontMetrics();
  if (vertical) {
    // A negative column width is shown as 0 in the vertical orientation.
    for (int i = 0; i < FColumns.Count(); ++i) setColumnWidth(i, std::max(FColumns.GetItem(i)->Width(), 0));
  } else {
    int widest = 0;
    for (int i = 0; i < FColumns.Count(); ++i) {
      const TSimpleGridColumn* column = FColumns.GetItem(i);
      // In the horizontal orientation the captions fill the vertical header, whose width is the
      // widest column. A negative width means the caption's width plus 6 px: a 60 px caption with
      // width -1 counts as 66.
      const int width = column->Width() < 0 ? metrics.horizontalAdvance(QStr(column->Caption())) + 6 : column->Width();
      widest = std::max(widest, width);
    }
    verticalHeader()->setFixedWidth(std::max(widest, 4));
  }
  FWidthFeedbackLock = false;

  if (FRowHeader != grhNone) {
    // A state header is a fixed 17 px wide.
    int width = 17;
    if (FRowHeader == grhNumber) {
      int widestCaption = 0;
      // Row captions from the callback are measured one by one, and a failing callback counts as
      // an empty caption. Without the callback, a string of zeros as long as the row count is
      // measured: 250 rows give "000".
      if (OnGetRowCaption) {
        for (int row = 0; row < FDataRowCount; ++row) {
          std::string caption;
          try {
            caption = GetRowCaption(row);
          } catch (const std::exception&) {
          }
          widestCaption = std::max(widestCaption, metrics.horizontalAdvance(QStr(caption)));
        }
      } else {
        widestCaption = metrics.horizontalAdvance(QString(QString::number(FDataRowCount).size(), QChar('0')));
      }
      // Two blanks and 6 px are added around the widest caption.
      width = metrics.horizontalAdvance(QChar(' ')) * 2 + widestCaption + 6;
    }
    // Only in the vertical orientation is the row header a column whose width is fixed here.
    if (vertical) verticalHeader()->setFixedWidth(width);
  }

  // The current cell stays where it was, within the new data range.
  if (FDataCol >= 0 && FDataRow >= 0 && FDataRowCount > 0 && FColumns.Count() > 0) {
    // The current cell is clamped into the new range. For example, if the current row was 9 and
    // the rows shrink to 5, row 4 becomes current.
    const int col = std::min(FDataCol, FColumns.Count() - 1);
    const int row = std::min(FDataRow, FDataRowCount - 1);
    selectionModel()->setCurrentIndex(IndexOf(col, row), QItemSelectionModel::ClearAndSelect);
  }
  FRestoringCurrent = false;
  PlaceControls();
  // OnViewChanged follows every layout and runs guarded, so its failure cannot stop the layout.
  if (OnViewChanged) Guarded([this] { OnViewChanged(*this); });
}

void TSimpleGrid::ColumnChanged(TSimpleGridColumn* aColumn) {
  // A null column marks an insert, delete or clear. After the layout, a current cell that no
  // longer exists is re-read from the view.
  if (!aColumn) {
    UpdateLayout();
    if (!IsInDataRange(FDataCol, FDataRow)) InitEditing();
    return;
  }
  const int index = aColumn->Index();
  // In the vertical orientation only the one column is resized, unless the change itself came from
  // a header resize. In the horizontal orientation widths decide the caption header width, so the
  // whole layout is rebuilt.
  if (FOrientation == gorVertical && !FWidthFeedbackLock) {
    FWidthFeedbackLock = true;
    setColumnWidth(index, std::max(aColumn->Width(), 0));
    FWidthFeedbackLock = false;
  } else if (FOrientation == gorHorizontal) {
    UpdateLayout();
  }
  horizontalHeader()->viewport()->update();
  verticalHeader()->viewport()->update();
  // A change to the current column rebuilds the editor, so new masks, buttons or editability take
  // effect at once.
  if (index == FDataCol) {
    InitDataEditor();
  }
  // Row -1 repaints all of the column's cells, and also refreshes the editor record when the
  // current cell is in this column.
  InvalidateData(index, -1);
}

void TSimpleGrid::ColumnHeaderChanged(TSimpleGridColumn*) {
  (FOrientation == gorVertical ? horizontalHeader() : verticalHeader())->viewport()->update();
}

int TSimpleGrid::FixedCols() const {
  // The headers are counted as fixed grid lines. In the vertical orientation the captions are one
  // fixed row and a shown row header is one fixed column; in the horizontal orientation the
  // captions are always the one fixed column.
  return FOrientation == gorVertical ? (FRowHeader != grhNone ? 1 : 0) : 1;
}

int TSimpleGrid::FixedRows() const {
  return FOrientation == gorVertical ? 1 : (FRowHeader != grhNone ? 1 : 0);
}

int TSimpleGrid::GetDataCol(int aGridCol, int aGridRow) const {
  // For example, vertical with a row header: grid column 3 is data column 2, grid column 0 gives
  // -1, and anything past the last column also gives -1.
  const int col = FOrientation == gorVertical ? aGridCol - FixedCols() : aGridRow - FixedRows();
  return col >= FColumns.Count() ? -1 : std::max(col, -1);
}

int TSimpleGrid::GetDataRow(int aGridCol, int aGridRow) const {
  const int row = FOrientation == gorVertical ? aGridRow - FixedRows() : aGridCol - FixedCols();
  return row >= FDataRowCount ? -1 : std::max(row, -1);
}

// Inverse of GetDataCol and GetDataRow, without a range check.
int TSimpleGrid::GetGridCol(int aDataCol, int aDataRow) const {
  return FOrientation == gorVertical ? aDataCol + FixedCols() : aDataRow + FixedCols();
}

int TSimpleGrid::GetGridRow(int aDataCol, int aDataRow) const {
  return FOrientation == gorVertical ? aDataRow + FixedRows() : aDataCol + FixedRows();
}

bool TSimpleGrid::IsInDataRange(int aDataCol, int aDataRow) const {
  return aDataCol >= 0 && aDataCol < FColumns.Count() && aDataRow >= 0 && aDataRow < FDataRowCount;
}

std::pair<int, int> TSimpleGrid::DataCellOf(const QModelIndex& anIndex) const {
  if (!anIndex.isValid()) return {-1, -1};
  // In the horizontal orientation view rows are data columns. Placeholder cells fall outside the
  // range and give (-1, -1).
  const int col = FOrientation == gorVertical ? anIndex.column() : anIndex.row();
  const int row = FOrientation == gorVertical ? anIndex.row() : anIndex.column();
  if (!IsInDataRange(col, row)) return {-1, -1};
  return {col, row};
}

QModelIndex TSimpleGrid::IndexOf(int aDataCol, int aDataRow) const {
  // Takes data coordinates and swaps them back into view order.
  return FOrientation == gorVertical ? FModel->index(aDataRow, aDataCol) : FModel->index(aDataCol, aDataRow);
}

QRect TSimpleGrid::CellRect(int aDataCol, int aDataRow) const {
  // Gives an empty rectangle outside the data range; otherwise the rectangle is in viewport
  // coordinates, the space of the editor and buttons.
  if (!IsInDataRange(aDataCol, aDataRow)) return {};
  return visualRect(IndexOf(aDataCol, aDataRow));
}

// ---- values and texts ----

std::string TSimpleGrid::ValueToText(int aDataCol, const TVariant& aValue) const {
  // Empty is tested before null; each shows the caption of its display parameters, empty by
  // default.
  if (aValue.IsEmpty()) return FEmptyDisplayParams.Caption;
  if (aValue.IsNull()) return FNullDisplayParams.Caption;
  // A column index outside the collection counts as untyped and falls to AsString.
  const TSimpleGridDataType type = aDataCol >= 0 && aDataCol < FColumns.Count() ? FColumns.GetItem(aDataCol)->DataType() : gdtNone;
  switch (type) {
  case gdtBoolean: return aValue.AsBoolean() ? "Да" : "Нет";
  case gdtInteger: return std::to_string(aValue.AsInt64());
  case gdtDouble: {
    // The general number text of at most 15 digits, "1E20" and "1E-5" beyond its fixed range, with the
    // locale's decimal separator.
    std::string text = FloatToStrGeneral(aValue.AsDouble());
    // Only the first '.' is replaced, so 1234.5 reads "1234,5" under a locale with a decimal
    // comma.
    if (const size_t at = text.find('.'); at != std::string::npos)
      text.replace(at, 1, StdStr(QLocale().decimalPoint()));
    return text;
  }
  case gdtCurrency: return StdStr(QLocale().toCurrencyString(aValue.AsCurrency()));
  case gdtDateTime: return StdStr(QLocale().toString(OleToDateTime(aValue.AsDate()), DateTimeFormat()));
  case gdtDate: return StdStr(QLocale().toString(OleToDateTime(aValue.AsDate()).date(), DateFormat()));
  case gdtTime: return StdStr(QLocale().toString(OleToDateTime(aValue.AsDate()).time(), QLocale::ShortFormat));
  default: return aValue.AsString();
  }
}

// Typed columns parse trimmed text and raise EConvertError when the text does not parse. Untyped
// columns keep the text as given, blanks included.
TVariant TSimpleGrid::TextToValue(int aDataCol, const std::string& aText) const {
  const TSimpleGridDataType type = aDataCol >= 0 && aDataCol < FColumns.Count() ? FColumns.GetItem(aDataCol)->DataType() : gdtNone;
  const std::string_view trimmed = TrimText(aText);
  const QLocale locale;
  switch (type) {
  case gdtBoolean: {
    const std::string upper = UpperCase(trimmed);
    // Matching ignores case through UpperCase, so "да" and "д" both give true. Any other text,
    // empty text included, raises.
    if (upper == "ДА" || upper == "Д") return TVariant(true);
    if (upper == "НЕТ" || upper == "Н") return TVariant(false);
    throw EConvertError(kBooleanError);
  }
  case gdtInteger: {
    // Parsed into a 32-bit integer, though ValueToText shows integers through AsInt64.
    int32_t value = 0;
    if (!TryStrToInt(trimmed, value)) throw EConvertError(kIntegerError);
    return TVariant(value);
  }
  case gdtDouble: {
    double value = 0;
    // Double and currency parse with TryStrToFloatInv. A failure of TVariant::Currency is reported
    // as the same currency input error.
    if (!TryStrToFloatInv(trimmed, value)) throw EConvertError(kDoubleError);
    return TVariant(value);
  }
  case gdtCurrency: {
    double value = 0;
    if (!TryStrToFloatInv(trimmed, value)) throw EConvertError(kCurrencyError);
    try {
      return TVariant::Currency(value);
    } catch (const Exception&) {
      throw EConvertError(kCurrencyError);
    }
  }
  case gdtDateTime: {
    // Parsing uses the format ValueToText shows, so an unchanged date-and-time text reads back to
    // the same value.
    const QDateTime value = locale.toDateTime(QStr(trimmed), DateTimeFormat());
    if (!value.isValid()) throw EConvertError(kDateTimeError);
    return TVariant::Date(DateTimeToOle(value.date(), value.time()));
  }
  case gdtDate: {
    const QDate value = locale.toDate(QStr(trimmed), DateFormat());
    if (!value.isValid()) throw EConvertError(kDateError);
    // A date is stored at midnight and so is a whole number of days.
    return TVariant::Date(DateTimeToOle(value, QTime(0, 0)));
  }
  case gdtTime: {
    const QTime value = locale.toTime(QStr(trimmed), QLocale::ShortFormat);
    if (!value.isValid()) throw EConvertError(kTimeError);
    // A time is stored on day 0 and so is only a fraction: 06:00 becomes 0.25.
    return TVariant::Date(DateTimeToOle(DateBase().date(), value));
  }
  default: return TVariant(aText);
  }
}

// Reads the value through the owner and formats it by the column type; owner exceptions propagate.
std::string TSimpleGrid::CellText(int aDataCol, int aDataRow) {
  TVariant value;
  DoGetDataValue(aDataCol, aDataRow, value);
  return ValueToText(aDataCol, value);
}

// Outside the data range the record keeps its defaults. An empty or null value starts the editor
// blank rather than showing the display caption. The owner can change any field in
// DoInitDataEditor, but a disabled grid is made read-only after that.
TSimpleGridDataEditor TSimpleGrid::BuildDataEditor(int aDataCol, int aDataRow) {
  TSimpleGridDataEditor editor;
  if (IsInDataRange(aDataCol, aDataRow)) {
    TVariant value;
    DoGetDataValue(aDataCol, aDataRow, value);
    editor.Text = value.IsEmptyOrNull() ? std::string() : ValueToText(aDataCol, value);
    const TSimpleGridColumn* column = FColumns.GetItem(aDataCol);
    editor.DropDown = column->DropDown();
    editor.CustomDialog = column->CustomDialog();
    editor.TextEditable = column->TextEditable();
    editor.TextEditMask = column->TextEditMask();
    editor.TextEditLimit = column->TextEditLimit();
    editor.Nullable = column->Nullable();
    editor.DataType = column->DataType();
    editor.Options = column->EditorOptions();
    editor.CustomDialogButtonImage = column->CustomDialogButtonImage();
    editor.CustomDialogButtonHint = column->CustomDialogButtonHint();
    DoInitDataEditor(aDataCol, aDataRow, editor);
  }
  if (!isEnabled()) editor.TextEditable = false;
  return editor;
}

// The column must exist, because its alignment is read without a check. Colour precedence is:
// disabled, then null, then empty, then the current cell, then normal. An unfocused current cell
// gets the light background.
TSimpleGridDataView TSimpleGrid::BuildDataView(int aDataCol, int aDataRow) {
  TSimpleGridDataView view;
  DoGetDataValue(aDataCol, aDataRow, view.Data);
  view.Text = ValueToText(aDataCol, view.Data);
  view.Alignment = FColumns.GetItem(aDataCol)->Alignment();
  const QPalette colors = palette();
  view.BackColor = colors.color(QPalette::Base);
  if (!isEnabled()) {
    view.FontColor = colors.color(QPalette::Shadow);
  } else if (view.Data.IsNull()) {
    view.FontColor = FNullDisplayParams.FontColor;
    view.BackColor = FNullDisplayParams.BackgroundColor;
  } else if (view.Data.IsEmpty()) {
    view.FontColor = FEmptyDisplayParams.FontColor;
    view.BackColor = FEmptyDisplayParams.BackgroundColor;
  } else if (aDataCol == FDataCol && aDataRow == FDataRow) {
    if (hasFocus() || FEditor->hasFocus()) {
      view.FontColor = colors.color(QPalette::HighlightedText);
    } else {
      view.FontColor = colors.color(QPalette::WindowText);
      view.BackColor = colors.color(QPalette::Light);
    }
  } else {
    view.FontColor = colors.color(QPalette::WindowText);
  }
  // The grid font is the default; DoInitDataView can replace the font and every other field.
  view.FontName = StdStr(font().family());
  view.FontSize = font().pointSize();
  DoInitDataView(aDataCol, aDataRow, view);
  return view;
}

// ---- the virtual operations ----

void TSimpleGrid::GetColumnMargins(int, QMargins& aMargins) {
  // No margins by default. A derived grid can reserve caption space that CalcRowHeight and
  // PaintHeaderSection both honour.
  aMargins = QMargins();
}

// Style bits from the view switch bold, italic, underline and strike-out; an empty font name or a
// zero size keeps the grid's own.
void TSimpleGrid::DrawCellText(QPainter& aPainter, const QRect& aRect, const TSimpleGridDataView& aView) {
  QFont cellFont = font();
  if (!aView.FontName.empty()) cellFont.setFamily(QStr(aView.FontName));
  if (aView.FontSize > 0) cellFont.setPointSize(aView.FontSize);
  cellFont.setBold(aView.FontStyle & fsBold);
  cellFont.setItalic(aView.FontStyle & fsItalic);
  cellFont.setUnderline(aView.FontStyle & fsUnderline);
  cellFont.setStrikeOut(aView.FontStyle & fsStrikeOut);
  aPainter.setFont(cellFont);
  // With a password character set, eight of that character are shown whatever the text's length.
  QString text = aView.PasswordChar ? QString(8, QChar(static_cast<char16_t>(aView.PasswordChar))) : QStr(aView.Text);
  const QFontMetrics metrics(cellFont);
  // Word-wrapped; the last visible line ends with an ellipsis when the text does not fit.
  const QRect needed = metrics.boundingRect(aRect, Qt::TextWordWrap, text);
  if (needed.height() > aRect.height()) {
    // The number of whole lines that fit is found, and the text is elided to that many widths in
    // total. For example, 40 px of height at 15 px spacing gives 2 lines, so the cut is at twice
    // the rectangle width.
    const int lines = std::max(aRect.height() / std::max(metrics.lineSpacing(), 1), 1);
    text = metrics.elidedText(text, Qt::ElideRight, aRect.width() * lines);
  }
  aPainter.drawText(aRect, static_cast<int>(QtAlignment(aView.Alignment) | Qt::AlignTop | Qt::TextWordWrap), text);
}

void TSimpleGrid::DoChange() {
  if (OnChange) OnChange(*this);
}

void TSimpleGrid::DoGetDataValue(int aDataCol, int aDataRow, TVariant& aValue) {
  // The value is reset to unassigned first, so without a handler every cell reads as empty.
  aValue = TVariant();
  if (OnGetDataValue) OnGetDataValue(*this, aDataCol, aDataRow, aValue);
}

void TSimpleGrid::DoSetDataValue(int aDataCol, int aDataRow, const TVariant& aValue) {
  // Without a handler nothing is stored and nothing repaints. With one, InvalidateData repaints
  // the cell and rebuilds the editor record when the cell is current.
  if (!OnSetDataValue) return;
  OnSetDataValue(*this, aDataCol, aDataRow, aValue);
  InvalidateData(aDataCol, aDataRow);
}

void TSimpleGrid::DoInitDataView(int aDataCol, int aDataRow, TSimpleGridDataView& aView) {
  if (OnInitDataView) OnInitDataView(*this, aDataCol, aDataRow, aView);
}

void TSimpleGrid::DoInitDataEditor(int aDataCol, int aDataRow, TSimpleGridDataEditor& anEditor) {
  if (OnInitDataEditor) OnInitDataEditor(*this, aDataCol, aDataRow, anEditor);
}

// An accept handler takes the raw text. Otherwise the text is converted by column type, and a
// conversion error travels up to ApplyPendingEdit.
void TSimpleGrid::DoAcceptDataEditor(int aDataCol, int aDataRow, const std::string& aText) {
  if (OnAcceptDataEditor)
    OnAcceptDataEditor(*this, aDataCol, aDataRow, aText);
  else
    DoSetDataValue(aDataCol, aDataRow, TextToValue(aDataCol, aText));
}

void TSimpleGrid::DoInitDataLookup(int aDataCol, int aDataRow, TSimpleGridDataLookup& aLookup) {
  if (OnInitDataLookup) OnInitDataLookup(*this, aDataCol, aDataRow, aLookup);
}

void TSimpleGrid::DoAcceptDataLookup(int aDataCol, int aDataRow, const TVariant& aValue) {
  if (OnAcceptDataLookup) OnAcceptDataLookup(*this, aDataCol, aDataRow, aValue);
}

void TSimpleGrid::DoCustomDropDown(int aDataCol, int aDataRow, const std::string& aText, const QRect& aRect) {
  if (OnCustomDropDown) OnCustomDropDown(*this, aDataCol, aDataRow, aText, aRect);
}

void TSimpleGrid::DoCustomDialog(int aDataCol, int aDataRow, const std::string& aText, const QRect& aRect) {
  if (OnCustomDialog) OnCustomDialog(*this, aDataCol, aDataRow, aText, aRect);
}

void TSimpleGrid::DoApplyRowEditing() {
  if (OnApplyRowEditing) OnApplyRowEditing(*this);
}

void TSimpleGrid::DoInitRowEditing() {
  if (OnInitRowEditing) OnInitRowEditing(*this);
}

// Rows count as normal unless the owner says otherwise.
TSimpleGridRowState TSimpleGrid::GetRowState(int aDataRow) {
  TSimpleGridRowState state = grsNormal;
  if (OnGetRowState) OnGetRowState(*this, aDataRow, state);
  return state;
}

// The default caption is 1-based: row 0 reads "1". The owner may replace it.
std::string TSimpleGrid::GetRowCaption(int aDataRow) {
  std::string caption = std::to_string(aDataRow + 1);
  if (OnGetRowCaption) OnGetRowCaption(*this, aDataRow, caption);
  return caption;
}

void TSimpleGrid::DoDataCellSelect(int aDataCol, int aDataRow) {
  if (OnDataCellSelect) OnDataCellSelect(*this, aDataCol, aDataRow);
}

// A no-op here; the header calls it for clicks on clickable columns.
void TSimpleGrid::ColumnClick(int) {}

// The owner is asked only for cells inside the data range.
void TSimpleGrid::ValidateCell(int aDataCol, int aDataRow, TValidationMessageList& aList) {
  if (OnValidateCell && IsInDataRange(aDataCol, aDataRow)) OnValidateCell(*this, aDataCol, aDataRow, aList);
}

// ---- the current cell and its editor ----

void TSimpleGrid::SetDataCol(int aValue) {
  // Does nothing without data. Otherwise the column is clamped: SetDataCol(99) with 4 columns
  // selects column 3, in the current row or row 0.
  if (FColumns.Count() == 0 || FDataRowCount == 0) return;
  SetCurrentCell(std::clamp(aValue, 0, FColumns.Count() - 1), std::max(FDataRow, 0));
}

void TSimpleGrid::SetDataRow(int aValue) {
  if (FColumns.Count() == 0 || FDataRowCount == 0) return;
  SetCurrentCell(std::max(FDataCol, 0), std::clamp(aValue, 0, FDataRowCount - 1));
}

void TSimpleGrid::SetCurrentCell(int aDataCol, int aDataRow) {
  // Re-selecting the same cell rebuilds the editor and re-fires the select event. Moving goes
  // through SelectCell, which applies the old edit first; if that raises, the view's index below
  // is never moved.
  if (aDataCol == FDataCol && aDataRow == FDataRow) {
    InitDataEditor();
    DoDataCellSelect(FDataCol, FDataRow);
  } else {
    SelectCell(FDataCol, FDataRow, aDataCol, aDataRow);
  }
  FRestoringCurrent = true;
  // The view follows with the restoring flag set, so currentChanged does not run SelectCell a
  // second time.
  selectionModel()->setCurrentIndex(IndexOf(aDataCol, aDataRow), QItemSelectionModel::ClearAndSelect);
  FRestoringCurrent = false;
  PlaceControls();
}

void TSimpleGrid::currentChanged(const QModelIndex& aCurrent, const QModelIndex& aPrevious) {
  QTableView::currentChanged(aCurrent, aPrevious);
  // Moves made by the grid itself are ignored; only moves started by Qt, such as clicks and arrow
  // keys, reach SelectCell here.
  if (FRestoringCurrent) return;
  const auto [col, row] = DataCellOf(aCurrent);
  const int oldCol = FDataCol;
  const int oldRow = FDataRow;
  // A failed SelectCell that left the coordinates unchanged means applying the old cell's edit
  // raised. The view is then put back on the old cell, and its unapplied text remains in the
  // record.
  if (!Guarded([&] { SelectCell(oldCol, oldRow, col, row); }) && FDataCol == oldCol && FDataRow == oldRow &&
      IsInDataRange(oldCol, oldRow)) {
    // The old cell's edit failed: it stays current with its text.
    FRestoringCurrent = true;
    selectionModel()->setCurrentIndex(IndexOf(oldCol, oldRow), QItemSelectionModel::ClearAndSelect);
    FRestoringCurrent = false;
    PlaceControls();
  }
}

void TSimpleGrid::SelectCell(int anOldCol, int anOldRow, int aNewCol, int aNewRow) {
  // The order matters: apply the old cell's edit, then the old row's edit when the row changes,
  // then set the new coordinates, then start the new row, rebuild the editor and announce the
  // cell. If applying raises, the coordinates stay on the old cell.
  if (anOldCol == aNewCol && anOldRow == aNewRow) return;
  if (IsInDataRange(anOldCol, anOldRow)) {
    ApplyPendingEdit();
    if (anOldRow != aNewRow) {
      DoApplyRowEditing();
      RowStateChanged(anOldRow);
    }
  }
  const bool inRange = IsInDataRange(aNewCol, aNewRow);
  // A target outside the range leaves no current cell, (-1, -1).
  FDataCol = inRange ? aNewCol : -1;
  FDataRow = inRange ? aNewRow : -1;
  if (inRange) {
    if (anOldRow != aNewRow) {
      DoInitRowEditing();
      RowStateChanged(aNewRow);
    }
  }
  InitDataEditor();
  DoDataCellSelect(FDataCol, FDataRow);
}

void TSimpleGrid::InitEditing() {
  // The current cell is taken from the view's index rather than the old coordinates; callers use
  // it after rows or columns shrink.
  const auto [col, row] = DataCellOf(currentIndex());
  FDataCol = col;
  FDataRow = row;
  DoDataCellSelect(FDataCol, FDataRow);
  if (FDataRowCount > 0) {
    DoInitRowEditing();
    InitDataEditor();
  } else {
    // No data row: the editor record stays as it was; the editor and the cell buttons go.
    PlaceControls();
  }
}

void TSimpleGrid::InitDataEditor() {
  // The lock makes EditorTextEdited ignore editor changes made here. A failed build resets the
  // record and clears the start text, so no stale edit can be applied; it also hides the controls
  // before the error is passed on.
  ++FEditorLock;
  try {
    FDataEditor = BuildDataEditor(FDataCol, FDataRow);
  } catch (...) {
    FDataEditor = TSimpleGridDataEditor();
    FStartText.clear();
    --FEditorLock;
    PlaceControls();
    throw;
  }
  // The start text is the baseline: ApplyPendingEdit writes only when the record's text differs
  // from it.
  FStartText = FDataEditor.Text;
  FDialogButton->SetImage(FDataEditor.CustomDialogButtonImage);
  FDialogButton->setToolTip(QStr(FDataEditor.CustomDialogButtonHint));
  FEditor->setInputMask(QStr(FDataEditor.TextEditMask));
  // A limit of zero or less means the line edit's usual 32767.
  FEditor->setMaxLength(FDataEditor.TextEditLimit > 0 ? FDataEditor.TextEditLimit : 32767);
  // Password mode uses the platform's echo character, not the record's PasswordChar.
  FEditor->setEchoMode(FDataEditor.PasswordChar ? QLineEdit::Password : QLineEdit::Normal);
  FEditor->setText(QStr(FDataEditor.Text));
  FEditor->setReadOnly(!FDataEditor.TextEditable);
  // The whole text is selected so that IsNavigateMode holds and Left and Right move between cells
  // until the user starts editing.
  FEditor->selectAll();
  --FEditorLock;
  PlaceControls();
}

void TSimpleGrid::PlaceControls() {
  const bool inRange = IsInDataRange(FDataCol, FDataRow);
  const QRect cell = inRange ? CellRect(FDataCol, FDataRow) : QRect();
  // The dialog button goes at the right edge and the drop-down button left of it. For example,
  // with the cell's right edge at 200, an 18 px dialog button sits at 182, a 15 px arrow at 167,
  // and the editor is 33 px narrower than the cell.
  const bool showDialog = inRange && FDataEditor.CustomDialog;
  const bool showDropDown = inRange && FDataEditor.DropDown != gddNone;
  int right = cell.right();
  int buttonsWidth = 0;
  if (showDialog) {
    const int width = FDialogButton->CalcWidth() + 6;
    FDialogButton->setGeometry(right - width, cell.top(), width, cell.height());
    right -= width;
    buttonsWidth += width;
  }
  if (showDropDown) {
    const int width = FDropDownButton->CalcWidth() + 6;
    FDropDownButton->setGeometry(right - width, cell.top(), width, cell.height());
    buttonsWidth += width;
  }
  FDialogButton->setVisible(showDialog);
  FDropDownButton->setVisible(showDropDown);
  // The editor appears only over a current data cell that is not a check box and is either
  // editable or has a value list; a value-list cell shows a read-only editor. Without buttons the
  // editor is 1 px narrower than the cell.
  const bool offered = inRange && !IsCheckBoxCell(FDataCol) &&
                       (FDataEditor.TextEditable || FDataEditor.DropDown == gddValueList);
  if (offered) {
    FEditor->setGeometry(cell.left(), cell.top(), std::max(cell.width() - (buttonsWidth ? buttonsWidth : 1), 0), cell.height());
    FEditor->show();
    // The focus passes to the editor only when the grid itself had it.
    if (hasFocus()) FEditor->setFocus();
  } else {
    const bool hadFocus = FEditor->hasFocus();
    FEditor->hide();
    // A hidden focused editor hands the focus back to the grid, so the focus stays inside and
    // FocusChanged sees no exit.
    if (hadFocus) setFocus();
  }
}

void TSimpleGrid::scrollContentsBy(int aDx, int aDy) {
  // The editor and buttons follow the scrolled cell, and OnViewChanged is told after each scroll.
  QTableView::scrollContentsBy(aDx, aDy);
  PlaceControls();
  if (OnViewChanged) Guarded([this] { OnViewChanged(*this); });
}

void TSimpleGrid::resizeEvent(QResizeEvent* anEvent) {
  QTableView::resizeEvent(anEvent);
  PlaceControls();
}

void TSimpleGrid::EditorTextEdited(const QString& aText) {
  // Edits are ignored during programmatic updates, with no current cell, or on read-only cells.
  // The record follows the typed text, and DoChange runs guarded.
  if (FEditorLock > 0 || !IsInDataRange(FDataCol, FDataRow) || !FDataEditor.TextEditable) return;
  FDataEditor.Text = StdStr(aText);
  Guarded([this] { DoChange(); });
}

std::string TSimpleGrid::EditorText() const {
  return FDataEditor.Text;
}

void TSimpleGrid::ApplyPendingEdit() {
  // Nothing happens when the text is unchanged, when there is no current cell, or on a nested
  // call; FApplying blocks the nesting that owner callbacks could cause by moving the cell or the
  // focus.
  if (FApplying || !IsInDataRange(FDataCol, FDataRow) || FDataEditor.Text == FStartText) return;
  FApplying = true;
  try {
    // The mask is checked only for text that is not blank; blank text with a mask goes straight to
    // conversion.
    if (!FDataEditor.TextEditMask.empty() && !TrimText(FDataEditor.Text).empty() && !FEditor->hasAcceptableInput())
      throw EConvertError(kMaskError);
    const std::string text = FDataEditor.Text;
    DoAcceptDataEditor(FDataCol, FDataRow, text);
    // The record may have been rebuilt from the stored value meanwhile.
    FStartText = FDataEditor.Text;
  } catch (...) {
    FApplying = false;
    // On failure, the next exit of focus from the grid skips applying once, so the failing text is
    // not applied again on that exit. The error then propagates.
    FSuppressApplyOnExit = true;
    throw;
  }
  FApplying = false;
}

void TSimpleGrid::ApplyEditing() {
  // Applies the current cell's edit, then the row's, even when no row change is under way. If the
  // cell edit raises, the row is not applied.
  ApplyPendingEdit();
  DoApplyRowEditing();
}

void TSimpleGrid::InvalidateData(int aDataCol, int aDataRow) {
  if (aDataCol < 0 && aDataRow < 0) {
    // A whole-grid invalidation is skipped inside BeginUpdate, because EndUpdate repaints anyway.
    if (FUpdateCount > 0) return;
    viewport()->update();
  } else if (aDataCol < 0 || aDataRow < 0) {
    viewport()->update();
  } else {
    viewport()->update(CellRect(aDataCol, aDataRow));
  }
  // -1 works as a wildcard for column or row. When the current cell is touched, the editor is
  // rebuilt. While an edit is being applied, only the record and the editor text are refreshed, so
  // the mask, selection and placement stay as they are.
  const bool current = IsInDataRange(FDataCol, FDataRow) && (aDataCol < 0 || aDataCol == FDataCol) &&
                       (aDataRow < 0 || aDataRow == FDataRow);
  if (current && !FApplying) InitDataEditor();
  else if (current) {
    // Applying: the record follows the stored value, the editor keeps its place.
    ++FEditorLock;
    FDataEditor = BuildDataEditor(FDataCol, FDataRow);
    FEditor->setText(QStr(FDataEditor.Text));
    --FEditorLock;
  }
}

void TSimpleGrid::RowStateChanged(int) {
  // Only a state header shows per-row marks, so other row headers are not repainted.
  if (FRowHeader == grhState) (FOrientation == gorVertical ? verticalHeader() : horizontalHeader())->viewport()->update();
}

bool TSimpleGrid::IsCheckBoxCell(int aDataCol) const {
  // Only Boolean columns can hold this option, because SetDataType and SetEditorOptions clear it
  // for any other type.
  return aDataCol >= 0 && aDataCol < FColumns.Count() && FColumns.GetItem(aDataCol)->EditorOptions().Contains(ceoCheckBoxEditor);
}

bool TSimpleGrid::ColumnEditable(int aDataCol) const {
  // The column must exist; an editable column is one that can be typed into, has a dialog or has a
  // drop-down.
  const TSimpleGridColumn* column = FColumns.GetItem(aDataCol);
  return column->TextEditable() || column->CustomDialog() || column->DropDown() != gddNone;
}

bool TSimpleGrid::IsNavigateMode() const {
  // Navigation mode holds when the editor is hidden, empty, or fully selected as InitDataEditor
  // leaves it. Once the caret moves, Left, Right, Home and End belong to the editor.
  if (!FEditor->isVisible()) return true;
  return FEditor->text().isEmpty() || (FEditor->selectionStart() == 0 && FEditor->selectedText() == FEditor->text());
}

void TSimpleGrid::EnsureDataRowVisible(int aDataRow) {
  if (aDataRow < 0 || aDataRow >= FDataRowCount) return;
  // Scrolls to the given row at the current column, or at column 0 when there is none.
  scrollTo(IndexOf(std::max(FDataCol, 0), aDataRow), QAbstractItemView::EnsureVisible);
}

int TSimpleGrid::GetFirstVisibleDataRow() const {
  // In the horizontal orientation data rows are view columns, so the column at the left edge is
  // taken.
  const int row = FOrientation == gorVertical ? rowAt(0) : columnAt(0);
  return row >= 0 && row < FDataRowCount ? row : -1;
}

int TSimpleGrid::GetVisibleDataRowCount() const {
  int count = 0;
  const QRect area = viewport()->rect();
  // Counts data rows that end inside the viewport, starting at the first visible one; a partly
  // shown last row does not count. Column 0 is used to measure.
  for (int row = std::max(GetFirstVisibleDataRow(), 0); row < FDataRowCount; ++row) {
    const QRect cell = visualRect(IndexOf(0, row));
    if (FOrientation == gorVertical ? cell.bottom() > area.bottom() : cell.right() > area.right()) break;
    ++count;
  }
  return count;
}

// Each width becomes the widest of the caption and every cell text, in its own bold or italic,
// plus 5 px. This builds a view for every cell, and each SetWidth notifies the grid.
void TSimpleGrid::AutoResizeColumns() {
  for (int col = 0; col < FColumns.Count(); ++col) {
    TSimpleGridColumn* column = FColumns.GetItem(col);
    int widest = fontMetrics().horizontalAdvance(QStr(column->Caption()));
    for (int row = 0; row < FDataRowCount; ++row) {
      const TSimpleGridDataView view = BuildDataView(col, row);
      QFont viewFont = font();
      viewFont.setBold(view.FontStyle & fsBold);
      viewFont.setItalic(view.FontStyle & fsItalic);
      widest = std::max(widest, QFontMetrics(viewFont).horizontalAdvance(QStr(view.Text)));
    }
    column->SetWidth(widest + 5);
  }
}

void TSimpleGrid::CalcRowHeight(int aGridRow) {
  const QFontMetrics metrics = fontMetrics();
  auto wrappedHeight = [&](const std::string& aText, int aWidth) {
    // The text is wrapped into the width less 4 px and 4 px is added back. The 100000 px height
    // stands for no height limit.
    return metrics.boundingRect(QRect(0, 0, std::max(aWidth - 4, 1), 100000), Qt::TextWordWrap, QStr(aText)).height() + 4;
  };
  // A column caption is narrowed by the column's left and right margins and heightened by its top and
  // bottom ones; a row caption is followed by a blank.
  auto captionHeight = [&](int aCol, int aWidth) {
    QMargins margins;
    GetColumnMargins(aCol, margins);
    return wrappedHeight(FColumns.GetItem(aCol)->Caption(), aWidth - margins.left() - margins.right()) + margins.top() +
           margins.bottom();
  };
  auto rowCaptionHeight = [&](int aRow, int aWidth) {
    return FRowHeader == grhNumber ? wrappedHeight(GetRowCaption(aRow) + " ", aWidth) : 0;
  };
  // The default row height is the floor for every measured height.
  int height = FDefaultRowHeight;
  if (FOrientation == gorVertical) {
    // The first fixed row is the caption header: its height fits every column's wrapped caption in
    // that column's width, and it is applied to the header.
    if (aGridRow < FixedRows()) {
      for (int col = 0; col < FColumns.Count(); ++col) height = std::max(height, captionHeight(col, columnWidth(col)));
      horizontalHeader()->setFixedHeight(height);
      return;
    }
    const int row = aGridRow - FixedRows();
    if (row >= FDataRowCount) return;
    // A data row's height fits its row caption in the row-header width and each cell's text in its
    // column width.
    height = std::max(height, rowCaptionHeight(row, verticalHeader()->width()));
    for (int col = 0; col < FColumns.Count(); ++col) height = std::max(height, wrappedHeight(BuildDataView(col, row).Text, columnWidth(col)));
    setRowHeight(row, height);
  } else {
    // In the horizontal orientation the top fixed line is the horizontal header carrying row
    // captions. The view column widths are indexed by data row.
    if (aGridRow < FixedRows()) {
      for (int row = 0; row < FDataRowCount; ++row) height = std::max(height, rowCaptionHeight(row, columnWidth(row)));
      horizontalHeader()->setFixedHeight(height);
      return;
    }
    const int col = aGridRow - FixedRows();
    if (col >= FColumns.Count()) return;
    // The caption is measured into the width of the vertical header, which carries captions in
    // this orientation.
    height = std::max(height, captionHeight(col, verticalHeader()->width()));
    for (int row = 0; row < FDataRowCount; ++row) height = std::max(height, wrappedHeight(BuildDataView(col, row).Text, columnWidth(row)));
    setRowHeight(col, height);
  }
  // Only data-line heights reach here; the header branches return earlier. The editor and buttons
  // then follow the new size.
  PlaceControls();
}

QRect TSimpleGrid::GetValidationImageRect(int aDataCol, int aDataRow, TValidationMessageSeverity aSeverity) const {
  const QPixmap image = GetSeverityImage(aSeverity);
  if (image.isNull() || !IsInDataRange(aDataCol, aDataRow)) return {};
  const QRect cell = CellRect(aDataCol, aDataRow);
  // The image sits 2 px inside the top-left corner, clipped to the cell. There is no rectangle
  // when the severity has no image or the cell is out of range.
  return QRect(cell.left() + 2, cell.top() + 2, image.width(), image.height()) & cell;
}

std::string TSimpleGrid::CellHintText(int aDataCol, int aDataRow, const QPoint& aPoint) {
  if (!IsInDataRange(aDataCol, aDataRow)) return {};
  TValidationMessageList messages;
  ValidateCell(aDataCol, aDataRow, messages);
  if (messages.GetCount() == 0) return {};
  // A hint appears only while the point lies on the validation image; its text joins all messages
  // of the cell.
  if (!GetValidationImageRect(aDataCol, aDataRow, messages.GetMaxSeverity()).contains(aPoint)) return {};
  return messages.GetText();
}

// ---- drop-downs, dialogs, moves ----

void TSimpleGrid::DropDownCell() {
  if (!IsInDataRange(FDataCol, FDataRow)) return;
  // The coordinates are kept locally, because owner callbacks may move the current cell.
  const int col = FDataCol;
  const int row = FDataRow;
  const QRect cell = CellRect(col, row);
  const QRect screenRect(viewport()->mapToGlobal(cell.topLeft()), cell.size());
  // FInDropDown is set while the popup is open, so FocusChanged ignores the focus going to the
  // popup. The destructor clears it even when a callback raises.
  struct TDropDownScope {
    bool& Flag;
    explicit TDropDownScope(bool& aFlag) : Flag(aFlag) { Flag = true; }
    ~TDropDownScope() { Flag = false; }
  } scope(FInDropDown);
  switch (FDataEditor.DropDown) {
  case gddValueList: {
    TSimpleGridDataLookup lookup;
    lookup.EditorText = FDataEditor.Text;
    lookup.List = NewDropDownList();
    const TSimpleGridColumn* column = FColumns.GetItem(col);
    // The column's own lookup values come first; a Boolean column without them gets yes and no;
    // otherwise the owner fills the list in DoInitDataLookup.
    if (column->LookupList().Count() > 0) {
      for (int i = 0; i < column->LookupList().Count(); ++i)
        lookup.List->Add(column->LookupList().Items(i).Value, column->LookupList().Items(i).Caption);
    } else if (column->DataType() == gdtBoolean) {
      lookup.List->Add(TVariant(true), "Да");
      lookup.List->Add(TVariant(false), "Нет");
    }
    DoInitDataLookup(col, row, lookup);
    // The owner can cancel before anything is shown.
    if (lookup.Cancel) return;
    TVariant value;
    DoGetDataValue(col, row, value);
    // ShowDropDown starts from the stored value and returns true when the user accepts, with the
    // choice in value. The choice goes only to DoAcceptDataLookup, so without that handler nothing
    // is stored.
    if (ShowDropDown(screenRect, ddValueList, value, lookup.List.Get(), FEditor, this)) {
      DoAcceptDataLookup(col, row, value);
      InitDataEditor();
    }
    break;
  }
  case gddDatePicker: {
    TVariant value;
    DoGetDataValue(col, row, value);
    if (ShowDropDown(screenRect, ddDatePicker, value, nullptr, nullptr, this)) {
      DoSetDataValue(col, row, value);
      InitDataEditor();
    }
    break;
  }
  case gddMemoEditor: {
    TVariant value;
    // The memo starts from unapplied typed text when there is any; otherwise from the stored
    // value, with null shown as empty text.
    if (FDataEditor.Text != FStartText) {
      value = TVariant(FDataEditor.Text);
    } else {
      DoGetDataValue(col, row, value);
      if (value.IsNull()) value = TVariant(std::string());
    }
    const std::string before = value.IsEmptyOrNull() ? std::string() : value.AsString();
    // The value is written only when the popup is accepted and the text differs from what it
    // opened with; the write is followed by DoChange.
    if (ShowDropDown(screenRect, ddMemoEditor, value, nullptr, nullptr, this) &&
        (value.IsEmptyOrNull() ? std::string() : value.AsString()) != before) {
      DoSetDataValue(col, row, value);
      DoChange();
      InitDataEditor();
    }
    break;
  }
  case gddCustom:
    // A custom drop-down is left wholly to the owner; the editor is rebuilt afterwards whatever
    // happened.
    DoCustomDropDown(col, row, FDataEditor.Text, screenRect);
    InitDataEditor();
    break;
  default: break;
  }
}

void TSimpleGrid::ShowCustomDialog() {
  if (!IsInDataRange(FDataCol, FDataRow)) return;
  // The dialog gets the cell rectangle in viewport coordinates, unlike the drop-downs, which get
  // screen coordinates.
  DoCustomDialog(FDataCol, FDataRow, FDataEditor.Text, CellRect(FDataCol, FDataRow));
}

bool TSimpleGrid::MoveToNextCell(bool aForward) {
  if (!IsInDataRange(FDataCol, FDataRow)) return false;
  // Moving wraps. For example, vertical with 3 columns: forward from (2, 0) goes to (0, 1), and
  // backward from (0, 0) gives row -1, so no move takes place and the result is false.
  const int step = aForward ? 1 : -1;
  // Both orientations move along the screen's row and wrap to the next (previous) one.
  int col = FDataCol;
  int row = FDataRow;
  if (FOrientation == gorVertical) {
    col += step;
    if (col >= FColumns.Count()) col = 0, row += 1;
    if (col < 0) col = FColumns.Count() - 1, row -= 1;
  } else {
    row += step;
    if (row >= FDataRowCount) row = 0, col += 1;
    if (row < 0) row = FDataRowCount - 1, col -= 1;
  }
  if (!IsInDataRange(col, row)) return false;
  // Both the cell and the row edits are applied before the move; if either raises, the current
  // cell stays.
  ApplyEditing();
  SetCurrentCell(col, row);
  return true;
}

void TSimpleGrid::MoveToNextEditableCell() {
  if (!IsInDataRange(FDataCol, FDataRow)) return;
  // From a non-editable cell only one step is taken.
  if (!ColumnEditable(FDataCol)) {
    MoveToNextCell(true);
    return;
  }
  bool any = false;
  // Without any editable column nothing moves. Otherwise the loop steps until it reaches an
  // editable column or the last cell.
  for (int col = 0; col < FColumns.Count(); ++col) any = any || ColumnEditable(col);
  if (!any) return;
  while (MoveToNextCell(true))
    if (ColumnEditable(FDataCol)) break;
}

void TSimpleGrid::ToggleCheckBox(int aDataCol, int aDataRow, bool anApply) {
  TVariant value;
  DoGetDataValue(aDataCol, aDataRow, value);
  // Null becomes true; anything else is negated. The write goes straight through DoSetDataValue,
  // without the editor.
  DoSetDataValue(aDataCol, aDataRow, TVariant(value.IsNull() ? true : !value.AsBoolean()));
  if (anApply) ApplyEditing();
}

// ---- keys, mouse, focus ----

bool TSimpleGrid::HandleKey(QKeyEvent* anEvent, bool aFromEditor) {
  const int key = anEvent->key();
  // The keypad flag is dropped, so keypad Enter and digits behave like the main keys.
  const Qt::KeyboardModifiers mods = anEvent->modifiers() & ~Qt::KeypadModifier;
  const bool inRange = IsInDataRange(FDataCol, FDataRow);
  const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
  // The order of tests decides priority: drop-down shortcuts, then Ctrl+Return or Ctrl+Space for
  // the dialog, then the Return-moves option, then Tab, then plain Return.
  if (inRange && FDataEditor.DropDown != gddNone &&
      ((key == Qt::Key_Space && mods == Qt::ControlModifier) || (key == Qt::Key_Down && mods == Qt::AltModifier))) {
    DropDownCell();
    return true;
  }
  if (inRange && FDataEditor.CustomDialog && mods == Qt::ControlModifier && (isReturn || key == Qt::Key_Space)) {
    ShowCustomDialog();
    return true;
  }
  // With sgoReturnUseForMoveNext Return only moves on, whatever the cell offers.
  if (isReturn && mods == Qt::NoModifier && FOptionsEx.Contains(sgoReturnUseForMoveNext)) {
    MoveToNextEditableCell();
    return true;
  }
  if (key == Qt::Key_Tab && mods == Qt::NoModifier) return MoveToNextCell(true);
  if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && mods == Qt::ShiftModifier)) return MoveToNextCell(false);
  if (isReturn && mods == Qt::NoModifier) {
    // A plain Return on a non-editable cell opens its drop-down or dialog. Otherwise it applies
    // the edit when the editor is shown. Either way the key is consumed.
    if (inRange && !FDataEditor.TextEditable && FDataEditor.DropDown != gddNone) {
      DropDownCell();
      return true;
    }
    if (inRange && !FDataEditor.TextEditable && FDataEditor.CustomDialog) {
      ShowCustomDialog();
      return true;
    }
    if (FEditor->isVisible()) ApplyEditing();
    return true;
  }
  if (aFromEditor) {
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
      // Cancels the edit: the text of the start of editing comes back, nothing is written.
      ++FEditorLock;
      FDataEditor.Text = FStartText;
      FEditor->setText(QStr(FStartText));
      FEditor->selectAll();
      --FEditorLock;
      return true;
    }
    // From the editor, only Left, Right, Home and End in navigation mode go on to the grid; every
    // other key stays with the editor.
    const bool passes = mods == Qt::NoModifier && IsNavigateMode() &&
                        (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End);
    if (!passes) return false;
    // With the whole text selected Home and End are the grid's: to the first or last cell of the line.
    if (key == Qt::Key_Home || key == Qt::Key_End) {
      // The grid's keyPressEvent finds no handling in HandleKey for Home or End, so QTableView
      // moves to the first or last cell of the line.
      keyPressEvent(anEvent);
      return true;
    }
  }
  // Left and Right step through cells with MoveToNextCell, which applies the edit first.
  if (mods == Qt::NoModifier && (key == Qt::Key_Left || key == Qt::Key_Right)) {
    MoveToNextCell(key == Qt::Key_Right);
    return true;
  }
  if (aFromEditor) return false;
  // Space toggles an editable check box and applies the row at once; the mouse toggle does not
  // apply.
  if (key == Qt::Key_Space && mods == Qt::NoModifier && inRange && IsCheckBoxCell(FDataCol) && FDataEditor.TextEditable) {
    ToggleCheckBox(FDataCol, FDataRow, true);
    return true;
  }
  // Ctrl+0 writes null only when the option is set and the cell is nullable.
  if (key == Qt::Key_0 && mods == Qt::ControlModifier && FOptionsEx.Contains(sgoCtr0UseForSetNull) && inRange &&
      FDataEditor.Nullable) {
    DoSetDataValue(FDataCol, FDataRow, TVariant::Null());
    return true;
  }
  // Space on a non-editable cell opens its drop-down and then moves to the next editable cell, or
  // opens its dialog.
  if (key == Qt::Key_Space && mods == Qt::NoModifier && inRange && !FDataEditor.TextEditable) {
    if (FDataEditor.DropDown != gddNone) {
      DropDownCell();
      MoveToNextEditableCell();
    } else if (FDataEditor.CustomDialog) {
      ShowCustomDialog();
    }
    return true;
  }
  return false;
}

void TSimpleGrid::keyPressEvent(QKeyEvent* anEvent) {
  bool handled = false;
  // A failed action has already been answered, so the key is consumed, as is a handled one.
  if (!Guarded([&] { handled = HandleKey(anEvent, false); }) || handled) {
    anEvent->accept();
    return;
  }
  // A printable key pressed on the grid starts typing: the focus goes to an editable editor and
  // the same event is sent to it, where the event filter passes it through.
  if (FEditor->isVisible() && !FEditor->isReadOnly() && !anEvent->text().isEmpty() && anEvent->text()[0].isPrint()) {
    FEditor->setFocus();
    QCoreApplication::sendEvent(FEditor, anEvent);
    return;
  }
  QTableView::keyPressEvent(anEvent);
}

bool TSimpleGrid::focusNextPrevChild(bool aNext) {
  bool moved = false;
  // Tab focus moves from cell to cell, and leaves the grid only when no further cell exists.
  Guarded([&] { moved = MoveToNextCell(aNext); });
  return moved || QTableView::focusNextPrevChild(aNext);
}

bool TSimpleGrid::eventFilter(QObject* aWatched, QEvent* anEvent) {
  if (aWatched == FEditor && anEvent->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(anEvent);
    bool handled = false;
    // A key whose action failed has been answered with the message: it goes no further.
    if (!Guarded([&] { handled = HandleKey(key, true); }) || handled) return true;
    // Tab and Backtab not handled by HandleKey go to Qt's focus handling.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return false;
    // Vertical moves belong to the grid even while editing; the editor never receives these keys.
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_PageUp ||
        key->key() == Qt::Key_PageDown) {
      keyPressEvent(key);
      return true;
    }
  }
  return QTableView::eventFilter(aWatched, anEvent);
}

void TSimpleGrid::mousePressEvent(QMouseEvent* anEvent) {
  const auto [col, row] = DataCellOf(indexAt(anEvent->position().toPoint()));
  // A left press on a check-box cell looks pressed only when the cell is editable and is either in
  // the current row or has the change-on-click option.
  if (anEvent->button() == Qt::LeftButton && IsCheckBoxCell(col)) {
    const int currentRow = FDataRow;
    Guarded([&] {
      if (BuildDataEditor(col, row).TextEditable &&
          (row == currentRow || FColumns.GetItem(col)->EditorOptions().Contains(ceoCheckBoxChangeValueOnClick)))
        SetCellState(col, row, csfCellPressed, true);
    });
  }
  HoverCell(col, row, anEvent->buttons());
  QTableView::mousePressEvent(anEvent);
}

void TSimpleGrid::mouseReleaseEvent(QMouseEvent* anEvent) {
  const auto [col, row] = DataCellOf(indexAt(anEvent->position().toPoint()));
  // The toggle needs the release over the same cell that was pressed. It writes the value without
  // applying the row.
  const bool toggle = anEvent->button() == Qt::LeftButton && row >= 0 && HasCellState(col, row, csfCellPressed);
  ClearCellState(csfCellPressed);
  QTableView::mouseReleaseEvent(anEvent);
  HoverCell(col, row, anEvent->buttons());
  if (toggle) Guarded([&] { ToggleCheckBox(col, row, false); });
}

void TSimpleGrid::mouseMoveEvent(QMouseEvent* anEvent) {
  const auto [col, row] = DataCellOf(indexAt(anEvent->position().toPoint()));
  HoverCell(col, row, anEvent->buttons());
  QTableView::mouseMoveEvent(anEvent);
}

bool TSimpleGrid::HasCellState(int aDataCol, int aDataRow, TSimpleGridCellStateFlag aFlag) const {
  // Only one cell carries states at a time; row -1 means a caption section.
  return FCellState && FCellState->DataCol == aDataCol && FCellState->DataRow == aDataRow && FCellState->States.Contains(aFlag);
}

void TSimpleGrid::SetCellState(int aDataCol, int aDataRow, TSimpleGridCellStateFlag aFlag, bool anOn) {
  if (!FCellState) {
    if (!anOn) return;
    FCellState = std::make_unique<TSimpleGridCellState>();
  }
  TSimpleGridCellState& state = *FCellState;
  // Turning a flag on for another cell moves the single record there and repaints the old cell
  // without its flags. Turning a flag off for a cell that is not recorded does nothing.
  if (state.DataCol != aDataCol || state.DataRow != aDataRow) {
    if (!anOn) return;
    if (!state.States.Empty()) {
      state.States = {};
      RepaintCellState(state.DataCol, state.DataRow);
    }
    state.DataCol = aDataCol;
    state.DataRow = aDataRow;
  }
  // No repaint when the flag is already as asked.
  if (state.States.Contains(aFlag) == anOn) return;
  if (anOn) state.States.Include(aFlag);
  else state.States.Exclude(aFlag);
  RepaintCellState(aDataCol, aDataRow);
}

void TSimpleGrid::ClearCellState(TSimpleGridCellStateFlag aFlag) {
  if (FCellState) SetCellState(FCellState->DataCol, FCellState->DataRow, aFlag, false);
}

void TSimpleGrid::RepaintCellState(int aDataCol, int aDataRow) {
  // Data cells repaint in the viewport; row -1 repaints the caption section.
  if (aDataRow >= 0) {
    if (IsInDataRange(aDataCol, aDataRow)) viewport()->update(CellRect(aDataCol, aDataRow));
    return;
  }
  auto* captions = static_cast<THeader*>(FOrientation == gorVertical ? horizontalHeader() : verticalHeader());
  if (aDataCol >= 0 && aDataCol < FColumns.Count()) captions->RepaintSection(aDataCol);
}

void TSimpleGrid::HoverCell(int aDataCol, int aDataRow, Qt::MouseButtons aButtons) {
  // Hover is recorded only for caption sections and check-box cells, and only while no mouse
  // button is down.
  const bool hot = aButtons == Qt::NoButton && aDataCol >= 0 && (aDataRow < 0 || IsCheckBoxCell(aDataCol));
  if (hot) SetCellState(aDataCol, aDataRow, csfMouseAboveCell, true);
  else ClearCellState(csfMouseAboveCell);
}

bool TSimpleGrid::viewportEvent(QEvent* anEvent) {
  if (anEvent->type() == QEvent::Leave) ClearCellState(csfMouseAboveCell);
  // Tooltips show validation hints only; returning true keeps the base view's tooltip away.
  if (anEvent->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(anEvent);
    const auto [col, row] = DataCellOf(indexAt(help->pos()));
    std::string text;
    Guarded([&] { text = CellHintText(col, row, help->pos()); });
    if (text.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), QStr(text), viewport(), QRect(), HintHidePause());
    return true;
  }
  return QTableView::viewportEvent(anEvent);
}

bool TSimpleGrid::OwnsWidget(const QWidget* aWidget) const {
  // The parent chain covers the viewport's children, so the editor and the cell buttons count as
  // part of the grid.
  for (const QWidget* widget = aWidget; widget; widget = widget->parentWidget())
    if (widget == this) return true;
  return false;
}

void TSimpleGrid::FocusChanged(QWidget* anOld, QWidget* aNow) {
  // Focus moves while a drop-down is open are ignored.
  if (FInDropDown) return;
  const bool wasInside = OwnsWidget(anOld);
  const bool isInside = OwnsWidget(aNow);
  // Only moves that cross the grid's border count.
  if (wasInside == isInside) return;
  if (isInside) {
    // On entry the editor is rebuilt from the stored value, and the cells repaint with focus
    // colours.
    Guarded([this] { InitDataEditor(); });
    viewport()->update();
    return;
  }
  // On exit the cell and row edits are applied, unless a failed apply asked for this one exit to
  // be skipped.
  if (FSuppressApplyOnExit) {
    FSuppressApplyOnExit = false;
  } else {
    Guarded([this] { ApplyEditing(); });
  }
  viewport()->update();
}

// ---- painting ----

void TSimpleGrid::PaintDataCell(QPainter& aPainter, const QRect& aRect, int aDataCol, int aDataRow, bool aSelected) {
  const QPalette colors = palette();
  // Building the view and validating never touch the record of the edit in progress.
  const TSimpleGridDataView view = BuildDataView(aDataCol, aDataRow);
  // A separate record is built for the painted cell, to read its check-box option and Nullable
  // flag; FDataEditor is left untouched.
  const TSimpleGridDataEditor editor = BuildDataEditor(aDataCol, aDataRow);
  TValidationMessageList messages;
  ValidateCell(aDataCol, aDataRow, messages);
  const QPixmap image = GetSeverityImage(messages.GetMaxSeverity());

  const bool focused = hasFocus() || FEditor->hasFocus();
  // A focused selection fills the cell in Highlight, all but the right-most pixel column. An
  // unfocused one draws a Button-coloured box 2 px inside. Other cells take the view's background.
  const bool showSelection = aSelected && !FOptionsEx.Contains(sgoHideSelection);
  QColor fontColor = view.FontColor;
  aPainter.fillRect(aRect, colors.color(QPalette::Base));
  if (showSelection && focused) {
    aPainter.fillRect(aRect.adjusted(0, 0, -1, 0), colors.color(QPalette::Highlight));
    fontColor = isEnabled() ? colors.color(QPalette::HighlightedText) : view.FontColor;
  } else if (showSelection) {
    aPainter.fillRect(aRect.adjusted(2, 2, -2, -2), colors.color(QPalette::Button));
  } else {
    aPainter.fillRect(aRect, view.BackColor);
  }
  int left = aRect.left() + 2;
  // The text starts 2 pixels right of the image, or of the cell's left.
  int textLeft = left;
  if (!image.isNull()) {
    aPainter.drawPixmap(aRect.left() + 2, aRect.top() + 2, image);
    left += image.width();
    textLeft = left + 2;
  }
  if (editor.Options.Contains(ceoCheckBoxEditor)) {
    QStyleOptionButton box;
    box.initFrom(this);
    // The box is the smallest of the style's indicator size, the cell height and the room right of
    // the image.
    const int size = std::min({style()->pixelMetric(QStyle::PM_IndicatorWidth), aRect.height(), std::max(aRect.right() - left, 1)});
    int x = left + 1;
    if (view.Alignment == taRightJustify) x = aRect.right() - size;
    if (view.Alignment == taCenter) x = left + (aRect.right() - left - size) / 2;
    box.rect = QRect(x, aRect.top() + (aRect.height() - size) / 2, size, size);
    box.state = QStyle::State_None;
    if (isEnabled()) box.state |= QStyle::State_Enabled;
    // Null in a nullable column is drawn as the third, undecided state; true is drawn checked;
    // everything else is drawn unchecked.
    if (view.Data.IsNull() && editor.Nullable)
      box.state |= QStyle::State_NoChange;
    else if (!view.Data.IsEmptyOrNull() && view.Data.AsBoolean())
      box.state |= QStyle::State_On;
    else
      box.state |= QStyle::State_Off;
    if (HasCellState(aDataCol, aDataRow, csfCellPressed)) box.state |= QStyle::State_Sunken;
    if (HasCellState(aDataCol, aDataRow, csfMouseAboveCell)) box.state |= QStyle::State_MouseOver;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &aPainter, this);
  } else {
    aPainter.setPen(fontColor);
    TSimpleGridDataView shown = view;
    shown.FontColor = fontColor;
    // Text is drawn from 2 px below the cell's top to one pixel left of its right edge.
    DrawCellText(aPainter, QRect(QPoint(textLeft, aRect.top() + 2), QPoint(aRect.right() - 1, aRect.bottom())), shown);
  }
  aPainter.setPen(colors.color(QPalette::Mid));
  aPainter.drawLine(aRect.bottomLeft(), aRect.bottomRight());
  // The divider after each cell is a tick over the bottom quarter of the right edge, left out
  // after the last cell of the screen line.
  const bool lastColumn = FOrientation == gorVertical ? aDataCol == FColumns.Count() - 1 : aDataRow == FDataRowCount - 1;
  if (!lastColumn) aPainter.drawLine(aRect.right(), aRect.bottom(), aRect.right(), aRect.bottom() - aRect.height() / 4);
}

void TSimpleGrid::PaintHeaderSection(QPainter& aPainter, const QRect& aRect, Qt::Orientation aHeader, int aSection) const {
  // The margin and row-caption methods are non-const virtuals, so this const paint calls them
  // through a non-const pointer.
  auto* self = const_cast<TSimpleGrid*>(this);
  const bool captions = (aHeader == Qt::Horizontal) == (FOrientation == gorVertical);
  QStyleOptionHeader option;
  option.initFrom(aHeader == Qt::Horizontal ? static_cast<QWidget*>(horizontalHeader()) : verticalHeader());
  option.rect = aRect;
  option.section = aSection;
  option.orientation = aHeader;
  option.state = isEnabled() ? QStyle::State_Enabled : QStyle::State_None;
  const QColor textColor = isEnabled() ? palette().color(QPalette::WindowText) : palette().color(QPalette::Shadow);
  if (captions) {
    // Sections past the last column, such as the placeholder, are drawn empty.
    if (aSection >= FColumns.Count()) {
      style()->drawControl(QStyle::CE_HeaderSection, &option, &aPainter, this);
      return;
    }
    const TSimpleGridColumn* column = FColumns.GetItem(aSection);
    // Only a clickable column's header looks pressed or hot.
    if (column->Clickable() && HasCellState(aSection, -1, csfCellPressed)) option.state |= QStyle::State_Sunken;
    if (column->Clickable() && HasCellState(aSection, -1, csfMouseAboveCell)) option.state |= QStyle::State_MouseOver;
    if (column->SortOrder() != sgsoNone)
      option.sortIndicator = column->SortOrder() == sgsoAscending ? QStyleOptionHeader::SortUp : QStyleOptionHeader::SortDown;
    style()->drawControl(QStyle::CE_HeaderSection, &option, &aPainter, this);
    QMargins margins;
    self->GetColumnMargins(aSection, margins);
    if (option.sortIndicator != QStyleOptionHeader::None) {
      QStyleOptionHeader arrow = option;
      const int size = 8;
      // The arrow is centred horizontally and on the middle of the top margin. A 16 px top margin
      // puts the arrow's top 4 px below the section's top.
      arrow.rect = QRect(aRect.center().x() - size / 2, aRect.top() + margins.top() / 2 - size / 2, size, size);
      style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, &aPainter, this);
    }
    QRect textRect = aRect.marginsRemoved(margins).adjusted(2, 0, -2, 0);
    // A pressed caption's text moves 2 px right and 1 px down.
    if (option.state & QStyle::State_Sunken) textRect.translate(2, 1);
    aPainter.setPen(textColor);
    aPainter.setFont(font());
    // Elides the caption over as many whole lines as fit, the same way DrawCellText does.
    const QString caption = fontMetrics().elidedText(QStr(column->Caption()), Qt::ElideRight,
                                                     textRect.width() * std::max(textRect.height() / std::max(fontMetrics().lineSpacing(), 1), 1));
    aPainter.drawText(textRect,
                      static_cast<int>((FOrientation == gorVertical ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextWordWrap),
                      caption);
    return;
  }
  style()->drawControl(QStyle::CE_HeaderSection, &option, &aPainter, this);
  // Sections past the last data row stay blank.
  if (aSection >= FDataRowCount) return;
  aPainter.setPen(textColor);
  if (FRowHeader == grhNumber) {
    aPainter.drawText(aRect.adjusted(0, 0, -2, 0), static_cast<int>(Qt::AlignCenter | Qt::TextWordWrap),
                      QStr(self->GetRowCaption(aSection) + " "));
  } else if (FRowHeader == grhState) {
    // Small marks in place of the row-state images: new, modified, current.
    const TSimpleGridRowState state = self->GetRowState(aSection);
    QString mark;
    // A modified row shows its mark before the current mark, and the current mark before the
    // new-row mark. The current-row arrow points along the data lines of the orientation.
    if (state == grsModified) mark = QStringLiteral("✎");
    else if (aSection == FDataRow) mark = FOrientation == gorVertical ? QStringLiteral("▶") : QStringLiteral("▼");
    else if (state == grsNew) mark = QStringLiteral("*");
    aPainter.drawText(aRect, Qt::AlignCenter, mark);
  }
}
