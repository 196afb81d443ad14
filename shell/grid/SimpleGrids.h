#pragma once
// The module's event-driven data grid: it holds no data; the owner supplies every cell value and takes
// every edited value through events. Built on a table model and view; the grid keeps the current data
// cell, its editor record and the in-place editor itself.

#include <QAbstractTableModel>
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/ole/Variant.h"
#include "platform/rtl/RefObjects.h"
#include "Libraries/Controls/DropDowns.h"
#include "Libraries/Controls/ValidationMessages.h"

class QLineEdit;
class QPainter;
class QTimer;
class TSimpleGrid;
class TSimpleGridColumns;

enum TSimpleGridDataType : uint8_t {
  gdtNone, gdtBoolean, gdtInteger, gdtDouble, gdtCurrency, gdtDateTime, gdtDate, gdtTime, gdtString, gdtMemo
};
enum TSimpleGridDropDownType : uint8_t { gddNone, gddValueList, gddDatePicker, gddMemoEditor, gddCustom };
enum TSimpleGridColumnEditorOption : uint8_t { ceoCheckBoxEditor, ceoCheckBoxChangeValueOnClick };
enum TSimpleGridSortOrder : uint8_t { sgsoNone, sgsoAscending, sgsoDescending };
enum TSimpleGridOrientation : uint8_t { gorVertical, gorHorizontal };
enum TSimpleGridRowState : uint8_t { grsNormal, grsModified, grsNew };
enum TSimpleGridRowHeader : uint8_t { grhNone, grhNumber, grhState };
enum TSimpleGridOption : uint8_t { sgoReturnUseForMoveNext, sgoCtr0UseForSetNull, sgoHideSelection };
enum TSimpleGridAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TSimpleGridFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A set of the values of a small enumeration.
template <class E> class TSimpleGridSet {
public:
  TSimpleGridSet() = default;
  TSimpleGridSet(std::initializer_list<E> aValues) {
    for (E v : aValues) Include(v);
  }
  bool Contains(E aValue) const { return (FBits >> aValue) & 1u; }
  void Include(E aValue) { FBits = static_cast<uint8_t>(FBits | (1u << aValue)); }
  void Exclude(E aValue) { FBits = static_cast<uint8_t>(FBits & ~(1u << aValue)); }
  bool Empty() const { return FBits == 0; }
  bool operator==(const TSimpleGridSet&) const = default;

private:
  uint8_t FBits = 0;
};
using TSimpleGridColumnEditorOptions = TSimpleGridSet<TSimpleGridColumnEditorOption>;
using TSimpleGridOptions = TSimpleGridSet<TSimpleGridOption>;

struct TSimpleGridLookupValue {
  TVariant Value;
  std::string Caption;
};

// The lookup values of one column; a change refreshes that column.
class TSimpleGridLookupValues {
public:
  explicit TSimpleGridLookupValues(std::function<void()> aChanged) : FChanged(std::move(aChanged)) {}
  int Add(const TVariant& aValue, const std::string& aCaption);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  const TSimpleGridLookupValue& Items(int anIndex) const { return FItems.at(static_cast<size_t>(anIndex)); }
  void Assign(const TSimpleGridLookupValues& aSource);

private:
  std::vector<TSimpleGridLookupValue> FItems;
  std::function<void()> FChanged;
};

// One column: data type, editing and drop-down kind. Every change notifies the grid.
class TSimpleGridColumn {
public:
  explicit TSimpleGridColumn(TSimpleGridColumns* aCollection);
  TSimpleGridColumn(const TSimpleGridColumn&) = delete;
  TSimpleGridColumn& operator=(const TSimpleGridColumn&) = delete;

  int Index() const;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string aValue);
  int Width() const { return FWidth; }
  void SetWidth(int aValue);
  TSimpleGridAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TSimpleGridAlignment aValue);
  TSimpleGridDataType DataType() const { return FDataType; }
  // A type other than gdtBoolean clears the editor options.
  void SetDataType(TSimpleGridDataType aValue);
  TSimpleGridDropDownType DropDown() const { return FDropDown; }
  void SetDropDown(TSimpleGridDropDownType aValue);
  bool CustomDialog() const { return FCustomDialog; }
  void SetCustomDialog(bool aValue);
  const QPixmap& CustomDialogButtonImage() const { return FCustomDialogButtonImage; }
  void SetCustomDialogButtonImage(const QPixmap& aValue);
  const std::string& CustomDialogButtonHint() const { return FCustomDialogButtonHint; }
  void SetCustomDialogButtonHint(std::string aValue);
  bool TextEditable() const { return FTextEditable; }
  void SetTextEditable(bool aValue);
  const std::string& TextEditMask() const { return FTextEditMask; }
  void SetTextEditMask(std::string aValue);
  int TextEditLimit() const { return FTextEditLimit; }
  void SetTextEditLimit(int aValue);
  TSimpleGridLookupValues& LookupList() { return FLookupList; }
  const TSimpleGridLookupValues& LookupList() const { return FLookupList; }
  TSimpleGridColumnEditorOptions EditorOptions() const { return FEditorOptions; }
  // Kept only for gdtBoolean columns.
  void SetEditorOptions(TSimpleGridColumnEditorOptions aValue);
  bool Nullable() const { return FNullable; }
  void SetNullable(bool aValue);
  bool Clickable() const { return FClickable; }
  void SetClickable(bool aValue);
  TSimpleGridSortOrder SortOrder() const { return FSortOrder; }
  // Repaints only the column's header.
  void SetSortOrder(TSimpleGridSortOrder aValue);
  int Tag() const { return FTag; }
  void SetTag(int aValue) { FTag = aValue; }

  // Copies caption, width, alignment, data type, drop-down, custom dialog, text editability, mask,
  // button image and hint, and the lookup list.
  void Assign(const TSimpleGridColumn& aSource);

private:
  void Changed();

  TSimpleGridColumns* FCollection;
  std::string FCaption;
  int FWidth = 50;
  TSimpleGridAlignment FAlignment = taLeftJustify;
  TSimpleGridDataType FDataType = gdtNone;
  TSimpleGridDropDownType FDropDown = gddNone;
  bool FCustomDialog = false;
  QPixmap FCustomDialogButtonImage;
  std::string FCustomDialogButtonHint;
  bool FTextEditable = false;
  std::string FTextEditMask;
  int FTextEditLimit = 0;
  TSimpleGridLookupValues FLookupList;
  TSimpleGridColumnEditorOptions FEditorOptions;
  bool FNullable = false;
  bool FClickable = false;
  TSimpleGridSortOrder FSortOrder = sgsoNone;
  int FTag = 0;
};

// The owned columns of one grid.
class TSimpleGridColumns {
public:
  explicit TSimpleGridColumns(TSimpleGrid* aGrid) : FGrid(aGrid) {}
  TSimpleGridColumn* Add();
  // An index past the end appends.
  TSimpleGridColumn* Insert(int anIndex);
  void Delete(int anIndex);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  TSimpleGridColumn* GetItem(int anIndex) const { return FItems.at(static_cast<size_t>(anIndex)).get(); }
  // The first column with the tag, or nil.
  TSimpleGridColumn* FindByTag(int aTag) const;
  int IndexOf(const TSimpleGridColumn* aColumn) const;

  // From the columns: the column changed (nil: the whole layout), or only its header.
  void Notify(TSimpleGridColumn* aColumn);
  void NotifyHeader(TSimpleGridColumn* aColumn);

private:
  TSimpleGrid* FGrid;
  std::vector<std::unique_ptr<TSimpleGridColumn>> FItems;
};

// How Null (NullDisplayParams) and unassigned (EmptyDisplayParams) values are shown.
struct TSpecialValueDisplayParams {
  std::string Caption;
  QColor FontColor;
  QColor BackgroundColor;
};

// How one cell is painted.
struct TSimpleGridDataView {
  TVariant Data;
  std::string Text;
  QColor BackColor;
  QColor FontColor;
  uint8_t FontStyle = 0; // TSimpleGridFontStyle bits
  std::string FontName;
  int FontSize = 0;
  TSimpleGridAlignment Alignment = taLeftJustify;
  char32_t PasswordChar = 0;
};

// How one cell is edited.
struct TSimpleGridDataEditor {
  std::string Text;
  TSimpleGridDropDownType DropDown = gddNone;
  bool CustomDialog = false;
  bool TextEditable = false;
  std::string TextEditMask;
  int TextEditLimit = 0;
  bool Nullable = false;
  char32_t PasswordChar = 0;
  TSimpleGridDataType DataType = gdtNone;
  TSimpleGridColumnEditorOptions Options;
  QPixmap CustomDialogButtonImage;
  std::string CustomDialogButtonHint;
};

// The choices of a value-list drop-down, prepared by the owner.
struct TSimpleGridDataLookup {
  std::string EditorText;
  bool Cancel = false;
  TRef<IDropDownList> List;
};

enum TSimpleButtonType : uint8_t { btLookup, btDialog };
enum TSimpleButtonState : uint8_t { bsNormal, bsHighlight, bsPressed };

// A small button inside the current cell: an arrow for the drop-down, three dots (or the column's image)
// for the dialog. It looks hot while the mouse is over it or holds it, pressed while held down over it.
class TSimpleButton : public QAbstractButton {
public:
  TSimpleButton(QWidget* aParent, TSimpleButtonType aType);
  TSimpleButtonType ButtonType() const { return FButtonType; }
  TSimpleButtonState State() const { return FState; }
  void SetImage(const QPixmap& anImage);
  // The image's width, or the glyph's width.
  int CalcWidth() const;

protected:
  void paintEvent(QPaintEvent* anEvent) override;
  void enterEvent(QEnterEvent* anEvent) override;
  void leaveEvent(QEvent* anEvent) override;
  void mousePressEvent(QMouseEvent* anEvent) override;
  void mouseMoveEvent(QMouseEvent* anEvent) override;
  void mouseReleaseEvent(QMouseEvent* anEvent) override;

private:
  void UpdateState(bool anInside);
  // Once the cursor has left the button: normal look, clicks allowed again.
  void HoverTimerTick();

  QTimer* FHoverTimer;
  TSimpleButtonType FButtonType;
  QPixmap FImage;
  TSimpleButtonState FState = bsNormal;
  bool FCaptured = false;
  // Set by a click; a further click waits until the cursor has left the button.
  bool FClickBlocked = false;
};

enum TSimpleGridCellStateFlag : uint8_t { csfCellPressed, csfMouseAboveCell };
using TSimpleGridCellStateFlags = TSimpleGridSet<TSimpleGridCellStateFlag>;

// The one cell that is pressed or under the mouse: a check-box cell, or a clickable column's header
// (DataRow -1).
struct TSimpleGridCellState {
  int DataRow = -1;
  int DataCol = -1;
  TSimpleGridCellStateFlags States;
};

// The grid. The events are optional; each gets the grid first.
class TSimpleGrid : public QTableView {
public:
  using TValueEvent = std::function<void(TSimpleGrid&, int aDataCol, int aDataRow, TVariant& aValue)>;
  using TSetValueEvent = std::function<void(TSimpleGrid&, int aDataCol, int aDataRow, const TVariant& aValue)>;
  using TViewEvent = std::function<void(TSimpleGrid&, int aDataCol, int aDataRow, TSimpleGridDataView& aView)>;
  using TEditorEvent = std::function<void(TSimpleGrid&, int aDataCol, int aDataRow, TSimpleGridDataEditor& anEditor)>;
  using TTextEvent = std::function<void(TSimpleGrid&, int aDataCol, int aDataRow, const std::string& aText)>;
  using TLookupEvent = std::function<void(TSimpleGrid&, int aDataCol, int aDataRow, TSimpleGridDataLookup& aLookup)>;
  using TCellRectEvent =
      std::function<void(TSimpleGrid&, int aDataCol, int aDataRow, const std::string& aText, const QRect& aRect)>;
  using TNotifyEvent = std::function<void(TSimpleGrid&)>;
  using TRowStateEvent = std::function<void(TSimpleGrid&, int aDataRow, TSimpleGridRowState& aState)>;
  using TRowCaptionEvent = std::function<void(TSimpleGrid&, int aDataRow, std::string& aCaption)>;
  using TCellEvent = std::function<void(TSimpleGrid&, int aDataCol, int aDataRow)>;
  using TValidateEvent = std::function<void(TSimpleGrid&, int aDataCol, int aDataRow, TValidationMessageList& aList)>;

  TValueEvent OnGetDataValue;
  TSetValueEvent OnSetDataValue;
  TViewEvent OnInitDataView;
  TEditorEvent OnInitDataEditor;
  TTextEvent OnAcceptDataEditor;
  TLookupEvent OnInitDataLookup;
  TSetValueEvent OnAcceptDataLookup;
  TCellRectEvent OnCustomDropDown;
  TCellRectEvent OnCustomDialog;
  TNotifyEvent OnInitRowEditing;
  TNotifyEvent OnApplyRowEditing;
  TRowStateEvent OnGetRowState;
  TRowCaptionEvent OnGetRowCaption;
  TNotifyEvent OnChange;
  TCellEvent OnDataCellSelect;
  TValidateEvent OnValidateCell;
  TNotifyEvent OnViewChanged;

  explicit TSimpleGrid(QWidget* aParent = nullptr);
  ~TSimpleGrid() override;

  TSimpleGridColumns& Columns() { return FColumns; }
  TSimpleGridOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TSimpleGridOrientation aValue);
  TSimpleGridRowHeader RowHeader() const { return FRowHeader; }
  void SetRowHeader(TSimpleGridRowHeader aValue);
  int DataRowCount() const { return FDataRowCount; }
  void SetDataRowCount(int aValue);
  TSpecialValueDisplayParams& NullDisplayParams() { return FNullDisplayParams; }
  TSpecialValueDisplayParams& EmptyDisplayParams() { return FEmptyDisplayParams; }
  TSimpleGridOptions OptionsEx() const { return FOptionsEx; }
  void SetOptionsEx(TSimpleGridOptions aValue);
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int aValue);

  // The current data cell; -1 when none. Setting clamps to the data range and does nothing without
  // data cells.
  int DataCol() const { return FDataCol; }
  int DataRow() const { return FDataRow; }
  void SetDataCol(int aValue);
  void SetDataRow(int aValue);

  // Grid cells count the header row and column (when shown) before the data: the mapping by orientation.
  int FixedCols() const;
  int FixedRows() const;
  int GetDataCol(int aGridCol, int aGridRow) const;
  int GetDataRow(int aGridCol, int aGridRow) const;
  int GetGridCol(int aDataCol, int aDataRow) const;
  int GetGridRow(int aDataCol, int aDataRow) const;
  bool IsInDataRange(int aDataCol, int aDataRow) const;

  // Repaints a cell, a data row (column -1), a data column (row -1) or everything (both -1; skipped
  // inside an update); the current cell's editor is re-initialised when it is among them.
  void InvalidateData(int aDataCol, int aDataRow);
  void RowStateChanged(int aDataRow);
  // Writes the pending edit of the current cell, then DoApplyRowEditing. A failure raises.
  void ApplyEditing();
  void InitEditing();
  std::string EditorText() const;
  const TSimpleGridDataEditor& DataEditor() const { return FDataEditor; }
  void EnsureDataRowVisible(int aDataRow);
  void AutoResizeColumns();
  void CalcRowHeight(int aGridRow);
  bool IsNavigateMode() const;
  int GetFirstVisibleDataRow() const;
  int GetVisibleDataRowCount() const;
  // The validation image of a cell in viewport coordinates, clipped to the cell; empty without image.
  QRect GetValidationImageRect(int aDataCol, int aDataRow, TValidationMessageSeverity aSeverity) const;
  // The validation messages of a cell when aPoint (viewport coordinates) lies on its image, else empty.
  std::string CellHintText(int aDataCol, int aDataRow, const QPoint& aPoint);

  void DropDownCell();
  void ShowCustomDialog();
  // Applies and moves to the next (previous) data cell; false when there is none.
  bool MoveToNextCell(bool aForward);
  void MoveToNextEditableCell();
  // Toggles a check-box cell as Space does.
  void ToggleCheckBox(int aDataCol, int aDataRow, bool anApply);

  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return FUpdateCount > 0; }

  // The text of a value by the column's data type; the value of a text (raising the type's message).
  std::string ValueToText(int aDataCol, const TVariant& aValue) const;
  TVariant TextToValue(int aDataCol, const std::string& aText) const;
  // A cell's view and editor record as painting uses them; the edit in progress is left alone.
  TSimpleGridDataView BuildDataView(int aDataCol, int aDataRow);
  TSimpleGridDataEditor BuildDataEditor(int aDataCol, int aDataRow);
  // A cell in viewport coordinates.
  QRect CellRect(int aDataCol, int aDataRow) const;
  // The pressed or hovered cell; nil until the mouse first marks one.
  const TSimpleGridCellState* CellState() const { return FCellState.get(); }
  // Whether the cell (a header: row -1) carries the flag.
  bool HasCellState(int aDataCol, int aDataRow, TSimpleGridCellStateFlag aFlag) const;

  QLineEdit* InplaceEditor() const { return FEditor; }
  TSimpleButton* DropDownButton() const { return FDropDownButton; }
  TSimpleButton* DialogButton() const { return FDialogButton; }

  // From the columns.
  void ColumnChanged(TSimpleGridColumn* aColumn);
  void ColumnHeaderChanged(TSimpleGridColumn* aColumn);
  // The data cell of a model index, or -1, -1.
  std::pair<int, int> DataCellOf(const QModelIndex& anIndex) const;
  QModelIndex IndexOf(int aDataCol, int aDataRow) const;
  // Paints one data cell (the delegate).
  void PaintDataCell(QPainter& aPainter, const QRect& aRect, int aDataCol, int aDataRow, bool aSelected);

protected:
  virtual void GetColumnMargins(int aDataCol, QMargins& aMargins);
  virtual void DrawCellText(QPainter& aPainter, const QRect& aRect, const TSimpleGridDataView& aView);
  virtual void DoChange();
  virtual void DoGetDataValue(int aDataCol, int aDataRow, TVariant& aValue);
  virtual void DoSetDataValue(int aDataCol, int aDataRow, const TVariant& aValue);
  virtual void DoInitDataView(int aDataCol, int aDataRow, TSimpleGridDataView& aView);
  virtual void DoInitDataEditor(int aDataCol, int aDataRow, TSimpleGridDataEditor& anEditor);
  virtual void DoAcceptDataEditor(int aDataCol, int aDataRow, const std::string& aText);
  virtual void DoInitDataLookup(int aDataCol, int aDataRow, TSimpleGridDataLookup& aLookup);
  virtual void DoAcceptDataLookup(int aDataCol, int aDataRow, const TVariant& aValue);
  virtual void DoCustomDropDown(int aDataCol, int aDataRow, const std::string& aText, const QRect& aRect);
  virtual void DoCustomDialog(int aDataCol, int aDataRow, const std::string& aText, const QRect& aRect);
  virtual void DoApplyRowEditing();
  virtual void DoInitRowEditing();
  virtual TSimpleGridRowState GetRowState(int aDataRow);
  virtual std::string GetRowCaption(int aDataRow);
  virtual void DoDataCellSelect(int aDataCol, int aDataRow);
  virtual void ColumnClick(int aDataCol);
  virtual void ValidateCell(int aDataCol, int aDataRow, TValidationMessageList& aList);

  void currentChanged(const QModelIndex& aCurrent, const QModelIndex& aPrevious) override;
  void keyPressEvent(QKeyEvent* anEvent) override;
  void mousePressEvent(QMouseEvent* anEvent) override;
  void mouseReleaseEvent(QMouseEvent* anEvent) override;
  void mouseMoveEvent(QMouseEvent* anEvent) override;
  bool viewportEvent(QEvent* anEvent) override;
  bool eventFilter(QObject* aWatched, QEvent* anEvent) override;
  void scrollContentsBy(int aDx, int aDy) override;
  void resizeEvent(QResizeEvent* anEvent) override;
  bool focusNextPrevChild(bool aNext) override;

private:
  class TModel;
  class TDelegate;
  class THeader;
  friend class THeader;

  void UpdateLayout();
  // The current data cell moves (the platform's cell selection): applies the old cell, takes the new.
  void SelectCell(int aOldCol, int aOldRow, int aNewCol, int aNewRow);
  void InitDataEditor();
  void PlaceControls();
  void SetCurrentCell(int aDataCol, int aDataRow);
  bool HandleKey(QKeyEvent* anEvent, bool aFromEditor);
  bool ColumnEditable(int aDataCol) const;
  bool IsCheckBoxCell(int aDataCol) const;
  void EditorTextEdited(const QString& aText);
  // Focus moved between widgets: entering the grid rebuilds the editor record, leaving it applies.
  void FocusChanged(QWidget* anOld, QWidget* aNow);
  bool OwnsWidget(const QWidget* aWidget) const;
  // Runs a handler of a Qt entry point: an exception is shown and goes no further.
  bool Guarded(const std::function<void()>& anAction);
  // A failing owner event met while painting: shown after the paint, never thrown through it.
  void ReportPaintError(const std::exception& anError);
  // Writes the current cell's pending text (DoAcceptDataEditor); a failure raises and suppresses the
  // next applying on leaving the grid.
  void ApplyPendingEdit();
  void PaintHeaderSection(QPainter& aPainter, const QRect& aRect, Qt::Orientation aHeader, int aSection) const;
  std::string CellText(int aDataCol, int aDataRow);
  // Sets or clears a flag of a cell (a header: row -1). Flags moving to another cell leave the old one;
  // every change repaints the cell concerned.
  void SetCellState(int aDataCol, int aDataRow, TSimpleGridCellStateFlag aFlag, bool anOn);
  // Clears a flag wherever it is.
  void ClearCellState(TSimpleGridCellStateFlag aFlag);
  void RepaintCellState(int aDataCol, int aDataRow);
  // The mouse moved to a check-box cell or a header (row -1), or off them (column -1): only a cell the
  // mouse is over with no button held looks hot.
  void HoverCell(int aDataCol, int aDataRow, Qt::MouseButtons aButtons);

  TSimpleGridColumns FColumns{this};
  TSimpleGridOrientation FOrientation = gorVertical;
  TSimpleGridRowHeader FRowHeader = grhNumber;
  int FDataRowCount = 1;
  TSpecialValueDisplayParams FNullDisplayParams;
  TSpecialValueDisplayParams FEmptyDisplayParams;
  TSimpleGridOptions FOptionsEx{sgoReturnUseForMoveNext};
  int FDefaultRowHeight = 20;
  int FDataCol = -1;
  int FDataRow = -1;
  TSimpleGridDataEditor FDataEditor;
  std::string FStartText;
  int FEditorLock = 0;
  bool FApplying = false;
  bool FSuppressApplyOnExit = false;
  bool FWidthFeedbackLock = false;
  bool FRestoringCurrent = false;
  bool FInDropDown = false;
  int FUpdateCount = 0;
  bool FLayoutPending = false;
  std::unique_ptr<TSimpleGridCellState> FCellState;
  std::string FLastPaintError;
  TModel* FModel;
  TDelegate* FDelegate;
  QLineEdit* FEditor;
  TSimpleButton* FDropDownButton;
  TSimpleButton* FDialogButton;
};
