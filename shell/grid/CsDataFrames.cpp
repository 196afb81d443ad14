/*
 * Provides a frame listing cadastral numbers, each with a coordinate system, in a two-column grid,
 * with buttons and a context menu to add, edit, delete, duplicate, clear, and load or save CSV.
 * The grid holds no data: it reads and writes cells through OnGetDataValue and OnSetDataValue
 * against FCsDataList, the frame's own list unless SetCsDataList points elsewhere. Each command is
 * a QAction run through Run. After each change to the list, RefreshCsGrid sizes the grid to the
 * list and UpdateCsActions sets which actions are enabled. The Add, Edit and Delete buttons follow
 * their actions' enabled state.
 */
#include "shell/grid/CsDataFrames.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Libraries/CoordinateSystems/Dialogs/CoordinateSystemEditors.h"
#include "import/CsDataList.h"
#include "Libraries/Controls/FormUtils.h"
#include "shell/grid/SimpleGrids.h"

namespace {

// Combined with MB_YESNO for the question in ClearCsListActionExecute.
constexpr int MB_ICONQUESTION = 0x0020;
// Shared by the load and save dialogs; with the default suffix below, a typed name without an
// extension gets ".csv".
const char* const kCsvFilter = "Текст CSV (*.csv)";

// The file chosen in a file dialog run as a modal form; empty when cancelled.
std::string ChooseCsvFile(QWidget* anOwner, bool aSave) {
  QFileDialog dialog(anOwner);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilter(QString::fromUtf8(kCsvFilter));
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  if (aSave) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Загрузить"));
  }
  // A cancel, or an accept with no file, gives an empty string, which both callers take as "do
  // nothing".
  if (ShowModalForm(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return StdStr(dialog.selectedFiles().front());
}

// The picture of the button that opens the coordinate-system editor: a globe with a meridian and the
// equator, in the text colour.
QPixmap GlobeImage(const QColor& aColor) {
  // A 12×12 pixmap with half-pixel offsets, so the 1 px pen lies on pixel centres. The outer
  // circle spans 0.5 to 11.5, the meridian ellipse spans 3.5 to 8.5 around the centre at 6, and
  // the equator runs across at y = 6.
  QPixmap image(12, 12);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(aColor, 1));
  painter.drawEllipse(QRectF(0.5, 0.5, 11, 11));
  painter.drawEllipse(QRectF(3.5, 0.5, 5, 11));
  painter.drawLine(QPointF(0.5, 6), QPointF(11.5, 6));
  return image;
}

} // namespace

TCsDataFrame::TCsDataFrame(QWidget* aParent)
    : QWidget(aParent), FOwnList(std::make_unique<TCsDataList>()), FCsDataList(FOwnList.get()) {
  CsDataSimpleGrid = new TSimpleGrid(this);
  TSimpleGrid& grid = *CsDataSimpleGrid;
  grid.SetDefaultRowHeight(20);
  grid.SetRowHeader(grhNumber);
  grid.SetOptionsEx({sgoReturnUseForMoveNext});
  const QColor highlight = palette().color(QPalette::Highlight);
  const QColor window = palette().color(QPalette::Base);
  grid.NullDisplayParams() = {"", highlight, window};
  grid.EmptyDisplayParams() = {"", highlight, window};
  TSimpleGridColumn* cadNumber = grid.Columns().Add();
  cadNumber->SetCaption("Кадастровый номер");
  cadNumber->SetWidth(150);
  cadNumber->SetDataType(gdtString);
  cadNumber->SetTextEditable(true);
  TSimpleGridColumn* system = grid.Columns().Add();
  system->SetCaption("Система координат");
  system->SetWidth(538);
  system->SetDataType(gdtString);
  // The coordinate-system column is changed through its dialog button, which raises
  // OnCustomDialog.
  system->SetCustomDialog(true);
  system->SetCustomDialogButtonImage(GlobeImage(palette().color(QPalette::ButtonText)));
  // Starts empty; RefreshCsGrid later sets the row count from the list.
  grid.SetDataRowCount(0);

  grid.OnGetDataValue = [this](TSimpleGrid&, int aCol, int aRow, TVariant& aValue) {
    // Rows past the list's end get no value. Column 0 shows the cadastral number, and any other
    // column shows the caption of the coordinate system.
    if (FCsDataList->IsEmpty() || aRow >= FCsDataList->Count()) return;
    const TCsData* row = FCsDataList->Items(aRow);
    aValue = TVariant(aCol == 0 ? row->CadNumber() : row->CsDescription().FCaption);
  };
  grid.OnSetDataValue = [this](TSimpleGrid&, int aCol, int aRow, const TVariant& aValue) {
    // Only column 0 is written back; an empty or null value clears the number.
    if (FCsDataList->IsEmpty() || aCol != 0 || aRow >= FCsDataList->Count()) return;
    FCsDataList->Items(aRow)->SetCadNumber(aValue.IsEmptyOrNull() ? std::string() : aValue.AsString());
  };
  grid.OnCustomDialog = [this](TSimpleGrid&, int aCol, int aRow, const std::string&, const QRect&) {
    EditCsDataRow(aCol, aRow);
  };
  grid.OnDataCellSelect = [this](TSimpleGrid&, int, int) { UpdateCsActions(); };
  // A double click opens the editor for the current cell; EditCsDataRow ignores every column but
  // 1.
  connect(&grid, &QAbstractItemView::doubleClicked, this, [this] {
    RunGuarded([this] { EditCsDataRow(CsDataSimpleGrid->DataCol(), CsDataSimpleGrid->DataRow()); });
  });

  auto makeAction = [this](const char* aCaption, const QKeySequence& aShortcut, void (TCsDataFrame::*anAction)()) {
    auto* action = new QAction(QString::fromUtf8(aCaption), this);
    action->setShortcut(aShortcut);
    // The shortcuts act only while focus is in this frame or its children, such as the grid.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action, &QAction::triggered, this, [this, anAction] { Run(anAction); });
    addAction(action);
    return action;
  };
  AddCsAction = makeAction("Добавить", QKeySequence(Qt::ALT | Qt::Key_Insert), &TCsDataFrame::AddCsActionExecute);
  EditCsAction = makeAction("Изменить...", QKeySequence(), &TCsDataFrame::EditCsActionExecute);
  DeleteCsAction = makeAction("Удалить", QKeySequence(Qt::CTRL | Qt::Key_Delete), &TCsDataFrame::DeleteCsActionExecute);
  DuplicateCsAction = makeAction("Дублировать", QKeySequence(Qt::CTRL | Qt::Key_D), &TCsDataFrame::DuplicateCsActionExecute);
  ClearCsListAction = makeAction("Очистить", QKeySequence(), &TCsDataFrame::ClearCsListActionExecute);

  PopupMenu = new QMenu(this);
  PopupMenu->addAction(AddCsAction);
  PopupMenu->addAction(EditCsAction);
  PopupMenu->addAction(DeleteCsAction);
  PopupMenu->addSeparator();
  PopupMenu->addAction(DuplicateCsAction);
  PopupMenu->addSeparator();
  PopupMenu->addAction(ClearCsListAction);
  // Edit is the menu's default action.
  PopupMenu->setDefaultAction(EditCsAction);
  grid.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& aPoint) {
    // Enabled states are refreshed before showing, since the current row may have moved since the
    // last update.
    UpdateCsActions();
    PopupMenu->popup(CsDataSimpleGrid->viewport()->mapToGlobal(aPoint));
  });

  auto makeButton = [this](const char* aCaption) { return new QPushButton(QString::fromUtf8(aCaption), this); };
  AddCsBitBtn = makeButton("Добавить");
  EditCsBitBtn = makeButton("Изменить...");
  DeleteCsBitBtn = makeButton("Удалить");
  LoadFromExcelFileBitBtn = makeButton("Загрузить из файла...");
  SaveToExcelFileBitBtn = makeButton("Сохранить в файл...");
  connect(AddCsBitBtn, &QPushButton::clicked, AddCsAction, &QAction::trigger);
  connect(EditCsBitBtn, &QPushButton::clicked, EditCsAction, &QAction::trigger);
  connect(DeleteCsBitBtn, &QPushButton::clicked, DeleteCsAction, &QAction::trigger);
  connect(LoadFromExcelFileBitBtn, &QPushButton::clicked, this, [this] { Run(&TCsDataFrame::LoadFromExcelFileBitBtnClick); });
  connect(SaveToExcelFileBitBtn, &QPushButton::clicked, this, [this] { Run(&TCsDataFrame::SaveToExcelFileBitBtnClick); });
  // The buttons follow their actions' enabled states.
  for (auto [button, action] : {std::pair{AddCsBitBtn, AddCsAction}, std::pair{EditCsBitBtn, EditCsAction},
                                std::pair{DeleteCsBitBtn, DeleteCsAction}})
    connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(AddCsBitBtn);
  buttons->addWidget(EditCsBitBtn);
  buttons->addWidget(DeleteCsBitBtn);
  buttons->addStretch();
  buttons->addWidget(LoadFromExcelFileBitBtn);
  buttons->addWidget(SaveToExcelFileBitBtn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(CsDataSimpleGrid);
  layout->addLayout(buttons);
  UpdateCsActions();
}

TCsDataFrame::~TCsDataFrame() {
  // The grid asks for values while it goes; it goes before the table.
  delete CsDataSimpleGrid;
}

void TCsDataFrame::SetCsDataList(TCsDataList* aList) {
  // Null returns to the frame's own list. A given list is not owned and has to outlive its use by
  // this frame.
  FCsDataList = aList ? aList : FOwnList.get();
  RefreshCsGrid();
}

void TCsDataFrame::showEvent(QShowEvent* anEvent) {
  QWidget::showEvent(anEvent);
  UpdateCsActions();
}

void TCsDataFrame::Run(void (TCsDataFrame::*anAction)()) {
  RunGuarded([this, anAction] { (this->*anAction)(); });
}

int TCsDataFrame::CurrentRow() const {
  const int row = CsDataSimpleGrid->DataRow();
  // Returns -1 both for no row and for a grid row past the list's end.
  return row >= 0 && row < FCsDataList->Count() ? row : -1;
}

void TCsDataFrame::UpdateCsActions() {
  const bool hasRows = !FCsDataList->IsEmpty();
  const bool hasCurrent = hasRows && CsDataSimpleGrid->DataRow() >= 0;
  AddCsAction->setEnabled(true);
  EditCsAction->setEnabled(hasCurrent);
  DeleteCsAction->setEnabled(hasCurrent);
  DuplicateCsAction->setEnabled(hasCurrent);
  ClearCsListAction->setEnabled(hasRows);
}

void TCsDataFrame::RefreshCsGrid() {
  TSimpleGrid& grid = *CsDataSimpleGrid;
  // EndUpdate also runs when SetDataRowCount throws, and the exception then goes on.
  grid.BeginUpdate();
  try {
    grid.SetDataRowCount(FCsDataList->Count());
  } catch (...) {
    grid.EndUpdate();
    throw;
  }
  grid.EndUpdate();
  // Selects the first row when rows exist and none is current, so Edit, Delete and Duplicate
  // become available.
  if (!FCsDataList->IsEmpty() && grid.DataRow() < 0) grid.SetDataRow(0);
  grid.InvalidateData(-1, -1);
  UpdateCsActions();
}

void TCsDataFrame::EditCsDataRow(int aCol, int aRow) {
  // Only column 1, the coordinate system, has an editor; other columns and rows outside the list
  // do nothing.
  if (FCsDataList->IsEmpty() || aCol != 1 || aRow < 0 || aRow >= FCsDataList->Count()) return;
  TCsData* row = FCsDataList->Items(aRow);
  // The editor works on a copy; the row changes, and only that row is redrawn, when the editor
  // returns true.
  TCoordinateReferenceDef def = row->CsDescription();
  if (ShowCoordinateSystemEditor(this, FCoordinateSystemCatalog, {cseDisableNull}, def)) {
    row->SetCsDescription(def);
    CsDataSimpleGrid->InvalidateData(-1, aRow);
  }
}

void TCsDataFrame::LoadCsDataFromFile(const std::string& aFileName) {
  FCsDataList->LoadFromCsvFile(aFileName);
}

void TCsDataFrame::SaveCsDataToFile(const std::string& aFileName) {
  FCsDataList->SaveToCsvFile(aFileName);
}

void TCsDataFrame::AddCsActionExecute() {
  const int current = CurrentRow();
  // The new row goes after the current one, or first when there is none; for example, with row 2
  // current it becomes row 3 and is selected.
  const int index = current >= 0 ? current + 1 : 0;
  // A new row starts with an empty number and the frame's source coordinate references.
  FCsDataList->Insert(index, MakeRef<TCsData>("", FSourceCoordinateReferences).Get());
  RefreshCsGrid();
  CsDataSimpleGrid->SetDataRow(index);
  UpdateCsActions();
}

void TCsDataFrame::EditCsActionExecute() {
  const int current = CurrentRow();
  if (current < 0) return;
  EditCsDataRow(1, current);
  RefreshCsGrid();
}

void TCsDataFrame::DeleteCsActionExecute() {
  const int current = CurrentRow();
  if (current < 0) return;
  FCsDataList->Delete(current);
  RefreshCsGrid();
}

void TCsDataFrame::DuplicateCsActionExecute() {
  const int current = CurrentRow();
  if (current < 0) return;
  const TCsData* row = FCsDataList->Items(current);
  // The copy takes the current row's number and coordinate system and is inserted and selected
  // just below it.
  FCsDataList->Insert(current + 1, MakeRef<TCsData>(row->CadNumber(), row->CsDescription()).Get());
  RefreshCsGrid();
  CsDataSimpleGrid->SetDataRow(current + 1);
  UpdateCsActions();
}

void TCsDataFrame::ClearCsListActionExecute() {
  if (FCsDataList->IsEmpty()) return;
  // Asks before clearing; any answer but Yes leaves the list as it is.
  if (AppMessageBox("Вы уверены, что хотите очистить весь список?", "Внимание", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  FCsDataList->Clear();
  RefreshCsGrid();
}

void TCsDataFrame::LoadFromExcelFileBitBtnClick() {
  const std::string fileName = ChooseCsvFile(this, false);
  if (!fileName.empty()) LoadCsDataFromFile(fileName);
  // Also after a cancel; after a refused file the grid shows the rows read before the bad line at its next
  // refresh.
  RefreshCsGrid();
}

void TCsDataFrame::SaveToExcelFileBitBtnClick() {
  const std::string fileName = ChooseCsvFile(this, true);
  // A cancel does nothing, and the grid is not refreshed since the list is unchanged.
  if (!fileName.empty()) SaveCsDataToFile(fileName);
}
