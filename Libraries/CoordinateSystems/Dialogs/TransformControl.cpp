/*
 * A widget that edits an ordered list of transform items: translations, scalings, rotations and
 * shears. A tree shows one row per item, and a column of buttons, a popup menu and shortcuts run
 * the commands. FItems reports its changes to ListChanged, which rebuilds all rows; each row
 * stores a raw pointer to its item under Qt::UserRole. Every command that changes the list runs
 * between BeginUpdate and EndUpdate, held by TControlUpdate. That bracket calls FOnChanging first
 * and pauses painting. When it closes, it selects the item named by SelectAfterUpdate and calls
 * FOnChanged only if the list changed.
 */
#include "Libraries/CoordinateSystems/Dialogs/TransformControl.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "Libraries/CoordinateSystems/Dialogs/AngleEdits.h"
#include "Libraries/Controls/ClipboardUtils.h"
#include "Libraries/Controls/GraphicComponents.h"
#include "Libraries/CoordinateSystems/Dialogs/TrRotation.h"
#include "Libraries/CoordinateSystems/Dialogs/TrScaling.h"
#include "Libraries/CoordinateSystems/Dialogs/TrShear.h"
#include "Libraries/CoordinateSystems/Dialogs/TrTranslations.h"
#include "platform/rtl/Classes.h"

namespace {

// The control's update bracket, closed on every way out of a command.
class TControlUpdate {
public:
  // The begin function runs inside the constructor, so if it throws, no object exists and the end
  // function is never owed.
  TControlUpdate(std::function<void()> aBegin, std::function<void()> anEnd) : FEnd(std::move(anEnd)) { aBegin(); }
  ~TControlUpdate() noexcept(false) {
    // If no exception has started since construction, the end function runs and may itself throw
    // (hence noexcept(false)). During unwinding, its exception is swallowed so that the first
    // error propagates instead of terminating the program.
    if (std::uncaught_exceptions() == FExceptions) {
      FEnd();
      return;
    }
    try {
      FEnd();
    } catch (...) {
    }
  }

private:
  std::function<void()> FEnd;
  // The count is recorded at construction, so a bracket opened inside a catch handler still
  // compares against its own starting level.
  int FExceptions = std::uncaught_exceptions();
};

const TTransformItem* ItemOfRow(const QTreeWidgetItem* aRow) {
  return aRow ? static_cast<const TTransformItem*>(aRow->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

// Shows aForm with the item's two values and, on OK, hands both back (read before either is set, so
// a value that is no number leaves the item as it was).
template <class TForm> bool EditPointItem(QWidget* anOwner, TTransformPointItem& anItem) {
  TForm form(anOwner);
  form.X->SetValue(anItem.X());
  form.Y->SetValue(anItem.Y());
  if (ShowModalForm(form) != mrOk) return false;
  const TDPoint values{form.X->Value(), form.Y->Value()};
  anItem.Assign(values);
  return true;
}

} // namespace

TTransformControl::TTransformControl(QWidget* aParent)
    : QWidget(aParent), FItems(std::make_unique<TTransformData>([this](TObject*) { ListChanged(); })),
      FTrLV(new QTreeWidget(this)), FPopupMenu(new QMenu(this)), FRightPanel(new QWidget(this)) {
  // The UI scale is logical DPI relative to 96 and never below 1.0; for example, 144 dpi gives
  // 1.5, so px(300) is 450.
  FScale = std::max(logicalDpiX(), 96) / 96.0;
  const auto px = [this](int aValue) { return static_cast<int>(aValue * FScale); };
  resize(px(300), px(265));

  FRightPanel->setFixedWidth(px(80));
  // Tops are in unscaled units, and the larger steps (85 to 120, 170 to 205) leave gaps between
  // the add, edit and move groups.
  FAddTranslationBtn = AddButton("Смещение", 10, &TTransformControl::AddTranslationCommand);
  FAddScalingBtn = AddButton("Увел./Сжат.", 35, &TTransformControl::AddScalingCommand);
  FAddRotationBtn = AddButton("Поворот", 60, &TTransformControl::AddRotationCommand);
  FAddShearBtn = AddButton("Сдвиг", 85, &TTransformControl::AddShearCommand);
  FChangeBtn = AddButton("Изменить", 120, &TTransformControl::ChangeCommand);
  FDeleteBtn = AddButton("Удалить", 145, &TTransformControl::DeleteCommand);
  FClearBtn = AddButton("Очистить", 170, &TTransformControl::Clear);
  FUpBtn = AddButton("Поднять", 205, &TTransformControl::MoveUp);
  FDownBtn = AddButton("Опустить", 230, &TTransformControl::MoveDown);
  // One width for the column of buttons, wide enough for each caption in the font the control starts
  // with; the panel grows with it.
  int buttonWidth = px(72);
  // The column width is the widest of 72 scaled pixels and each button's size hint; all buttons
  // then get that width, and the panel keeps 8 scaled pixels of margin.
  for (const QPushButton* button : FRightPanel->findChildren<QPushButton*>())
    buttonWidth = std::max(buttonWidth, button->sizeHint().width());
  for (QPushButton* button : FRightPanel->findChildren<QPushButton*>())
    button->resize(buttonWidth, button->height());
  FRightPanel->setFixedWidth(std::max(px(80), buttonWidth + px(8)));

  FTrLV->setObjectName(QStringLiteral("TrLV"));
  FTrLV->setColumnCount(1);
  FTrLV->setHeaderLabels({QStringLiteral("Трансформация")});
  FTrLV->header()->resizeSection(0, px(220));
  FTrLV->header()->setStretchLastSection(true);
  FTrLV->header()->setSectionsClickable(false);
  FTrLV->setRootIsDecorated(false);
  FTrLV->setSelectionMode(QAbstractItemView::SingleSelection);
  FTrLV->setSelectionBehavior(QAbstractItemView::SelectRows);
  FTrLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A double-click edits the selected item; ChangeSelected returns at once when nothing is
  // selected.
  connect(FTrLV, &QTreeWidget::itemDoubleClicked, this, [this] { RunGuarded([this] { ChangeSelected(); }); });
  FTrLV->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FTrLV, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& aPos) { FPopupMenu->popup(FTrLV->viewport()->mapToGlobal(aPos)); });
  BuildMenu();

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FTrLV);
  layout->addWidget(FRightPanel);
}

// FItems is destroyed after this body and may still report changes then; the flag makes
// ListChanged skip the row rebuild.
TTransformControl::~TTransformControl() { FDestroying = true; }

QPushButton* TTransformControl::AddButton(const char* aCaption, int aTop, void (TTransformControl::*aCommand)()) {
  auto* button = new QPushButton(QString::fromUtf8(aCaption), FRightPanel);
  button->setGeometry(static_cast<int>(4 * FScale), static_cast<int>(aTop * FScale), static_cast<int>(72 * FScale),
                      static_cast<int>(23 * FScale));
  connect(button, &QPushButton::clicked, this, [this, aCommand] { RunGuarded([&] { (this->*aCommand)(); }); });
  return button;
}

void TTransformControl::BuildMenu() {
  // Each action is also added to the control itself, so its shortcut works whenever focus is
  // inside the control, not only while the menu is open.
  const auto add = [this](QMenu* aMenu, const char* aCaption, const QKeySequence& aShortcut, std::function<void()> aCommand) {
    QAction* action = aMenu->addAction(QString::fromUtf8(aCaption));
    action->setShortcut(aShortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action, &QAction::triggered, this, [aCommand] { RunGuarded(aCommand); });
    addAction(action);
  };
  QMenu* addMenu = FPopupMenu->addMenu(QStringLiteral("Добавить"));
  addMenu->menuAction()->setShortcut(QKeySequence(Qt::Key_Insert));
  add(addMenu, "Смещение", {}, [this] { AddTranslation(); });
  add(addMenu, "Увел./Сжат.", {}, [this] { AddScaling(); });
  add(addMenu, "Поворот", {}, [this] { AddRotation(); });
  add(addMenu, "Сдвиг", {}, [this] { AddShear(); });
  FPopupMenu->addSeparator();
  add(FPopupMenu, "Изменить", QKeySequence(Qt::Key_Return), [this] { ChangeSelected(); });
  // The menu and the Delete key ask for confirmation, while the Delete button (DeleteCommand) does
  // not.
  add(FPopupMenu, "Удалить", QKeySequence(Qt::Key_Delete), [this] { DeleteSelected(true); });
  add(FPopupMenu, "Очистить", {}, [this] { Clear(); });
  FPopupMenu->addSeparator();
  add(FPopupMenu, "Поднять", QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { MoveUp(); });
  add(FPopupMenu, "Опустить", QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { MoveDown(); });
  FPopupMenu->addSeparator();
  add(FPopupMenu, "Копировать в буфер", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { CopyToClipboard(); });
  add(FPopupMenu, "Вставить из буфера", QKeySequence(Qt::CTRL | Qt::Key_P), [this] { PasteFromClipboard(); });
}

// These wrappers exist because AddButton needs void member functions without arguments, while the
// Add functions return the new item and DeleteSelected takes a flag.
void TTransformControl::AddTranslationCommand() { AddTranslation(); }
void TTransformControl::AddScalingCommand() { AddScaling(); }
void TTransformControl::AddRotationCommand() { AddRotation(); }
void TTransformControl::AddShearCommand() { AddShear(); }
void TTransformControl::ChangeCommand() { ChangeSelected(); }
void TTransformControl::DeleteCommand() { DeleteSelected(false); }

void TTransformControl::resizeEvent(QResizeEvent* anEvent) {
  QWidget::resizeEvent(anEvent);
  // The single column follows the visible width of the list.
  FTrLV->header()->resizeSection(0, FTrLV->viewport()->width());
}

// ---- Update bracket and rows ----

void TTransformControl::BeginUpdate() {
  // Nested brackets only increase the count; only the outermost one calls FOnChanging and pauses
  // updates.
  if (FUpdateCount > 0) {
    ++FUpdateCount;
    return;
  }
  // A failing handler stops the command before the bracket opens.
  if (FOnChanging) FOnChanging(nullptr);
  FUpdateCount = 1;
  FTrLV->setUpdatesEnabled(false);
  FItems->BeginUpdate();
  // Only changes made inside this bracket count toward FOnChanged.
  FChanged = false;
  FSelectPending = false;
}

void TTransformControl::EndUpdate() {
  if (--FUpdateCount > 0) return;
  // The guard turns painting back on even if FItems->EndUpdate, the selection or FOnChanged
  // throws.
  struct TRowsUpdate {
    QTreeWidget* FList;
    ~TRowsUpdate() { FList->setUpdatesEnabled(true); }
  } rows{FTrLV};
  // This runs before the pending selection, so the selection applies to the rows as they stand
  // after any rebuild it triggers.
  FItems->EndUpdate();
  if (FSelectPending) {
    FSelectPending = false;
    // An item that is no longer in the list, or null, leaves index at -1, and SetSelectedIndex
    // then clears the selection.
    int index = -1;
    for (int i = 0; i < FItems->Count(); ++i)
      if (FItems->Items(i) == FSelectItem) index = i;
    SetSelectedIndex(index);
  }
  // For example, a cancelled Add leaves FChanged false, so no FOnChanged is fired.
  if (FChanged && FOnChanged) FOnChanged(nullptr);
}

void TTransformControl::ListChanged() {
  FChanged = true;
  if (!FDestroying) RebuildRows();
}

void TTransformControl::RebuildRows() {
  // The item is remembered only if the current row is also selected, so after the rebuild the same
  // item, and not merely the same index, is selected again.
  const TTransformItem* selected = ItemOfRow(FTrLV->currentItem() && FTrLV->currentItem()->isSelected() ? FTrLV->currentItem() : nullptr);
  FTrLV->clear();
  QTreeWidgetItem* selectedRow = nullptr;
  for (int i = 0; i < FItems->Count(); ++i) {
    TTransformItem* item = FItems->Items(i);
    auto* row = new QTreeWidgetItem(FTrLV, {QStr(item->GetCaption())});
    row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(item)));
    if (item == selected) selectedRow = row;
  }
  if (selectedRow) {
    FTrLV->setCurrentItem(selectedRow);
    selectedRow->setSelected(true);
  }
}

void TTransformControl::SelectAfterUpdate(const TTransformItem* anItem) {
  FSelectPending = true;
  FSelectItem = anItem;
}

int TTransformControl::SelectedIndex() const {
  const QList<QTreeWidgetItem*> rows = FTrLV->selectedItems();
  return rows.isEmpty() ? -1 : FTrLV->indexOfTopLevelItem(rows.first());
}

void TTransformControl::SetSelectedIndex(int anIndex) {
  // A negative or out-of-range index yields no row, and the selection and current item are
  // cleared.
  QTreeWidgetItem* row = anIndex >= 0 ? FTrLV->topLevelItem(anIndex) : nullptr;
  if (!row) {
    FTrLV->clearSelection();
    FTrLV->setCurrentItem(nullptr);
    return;
  }
  FTrLV->setCurrentItem(row);
  row->setSelected(true);
  FTrLV->scrollToItem(row);
}

// ---- Data ----

void TTransformControl::GetTransform(TCoordSpace& aTransform) const {
  // The space is reset first, and then the items add their transforms in list order.
  CoordSpaceInit(aTransform);
  FItems->AddToCoordSpace(aTransform);
}

void TTransformControl::GetData(TTransformData& aData) const { aData.Assign(*FItems); }

// Assigning inside the bracket fires FOnChanging, and FOnChanged fires if the list changed.
// LoadFromStream below goes straight to FItems without a bracket, so this control calls neither
// handler there.
void TTransformControl::SetData(const TTransformData& aData) {
  TControlUpdate update([this] { BeginUpdate(); }, [this] { EndUpdate(); });
  FItems->Assign(aData);
}

void TTransformControl::LoadFromStream(TStream& aStream) { FItems->LoadFromStream(aStream); }

void TTransformControl::SaveToStream(TStream& aStream) const { FItems->SaveToStream(aStream); }

void TTransformControl::Clear() {
  TControlUpdate update([this] { BeginUpdate(); }, [this] { EndUpdate(); });
  FItems->Clear();
}

// ---- Commands ----

bool TTransformControl::EditItem(TTransformItem& anItem) {
  if (auto* translation = dynamic_cast<TTransformTranslationItem*>(&anItem))
    return EditPointItem<TTrTranslationForm>(this, *translation);
  if (auto* scaling = dynamic_cast<TTransformScalingItem*>(&anItem)) return EditPointItem<TTrScalingForm>(this, *scaling);
  if (auto* shear = dynamic_cast<TTransformShearItem*>(&anItem)) return EditPointItem<TTrShearForm>(this, *shear);
  // Any item that is not one of the three two-value types must be a rotation; otherwise this
  // reference cast throws std::bad_cast.
  auto& rotation = dynamic_cast<TTransformRotationItem&>(anItem);
  TTrRotationForm form(this);
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  // The dialog is centred over the control.
  form.move(origin.x() + (width() - form.width()) / 2, origin.y() + (height() - form.height()) / 2);
  // The angle is passed in and read back in radians, whatever unit the edit displays.
  form.AngleEdit->SetAsRadian(rotation.Angle());
  if (ShowModalForm(form) != mrOk) return false;
  rotation.SetAngle(form.AngleEdit->AsRadian());
  return true;
}

template <class TItem> TTransformItem* TTransformControl::AddItem() {
  TControlUpdate update([this] { BeginUpdate(); }, [this] { EndUpdate(); });
  // A default item is edited on its own; only after OK is a copy added to the list. A cancel
  // returns nullptr and closes the bracket without changes.
  TItem temporary;
  if (!EditItem(temporary)) return nullptr;
  TTransformItem* added = FItems->Add(temporary.CreateCopy());
  SelectAfterUpdate(added);
  return added;
}

TTransformItem* TTransformControl::AddTranslation() { return AddItem<TTransformTranslationItem>(); }
TTransformItem* TTransformControl::AddScaling() { return AddItem<TTransformScalingItem>(); }
TTransformItem* TTransformControl::AddRotation() { return AddItem<TTransformRotationItem>(); }
TTransformItem* TTransformControl::AddShear() { return AddItem<TTransformShearItem>(); }

bool TTransformControl::ChangeSelected() {
  const int index = SelectedIndex();
  if (index < 0) return false;
  // The bracket opens only after the selection check, so with nothing selected FOnChanging is not
  // called.
  TControlUpdate update([this] { BeginUpdate(); }, [this] { EndUpdate(); });
  TTransformItem* item = FItems->Items(index);
  SelectAfterUpdate(item);
  return EditItem(*item);
}

void TTransformControl::DeleteSelected(bool aConfirm) {
  const int index = SelectedIndex();
  if (index < 0) return;
  // The question is asked before the bracket opens, so answering No does not call FOnChanging.
  if (aConfirm && AppMessageBox("Удалить элемент?", "Предупреждение", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return;
  TControlUpdate update([this] { BeginUpdate(); }, [this] { EndUpdate(); });
  FItems->Delete(index);
  // The next selection is the same index, or the new last item. For example, deleting index 2 of 3
  // items selects index 1, and deleting the only item selects nothing.
  const int next = std::min(index, FItems->Count() - 1);
  SelectAfterUpdate(next >= 0 ? FItems->Items(next) : nullptr);
}

void TTransformControl::MoveUp() {
  const int index = SelectedIndex();
  // The first item (index 0) cannot move up, and nothing happens when there is no selection.
  if (index <= 0) return;
  TControlUpdate update([this] { BeginUpdate(); }, [this] { EndUpdate(); });
  FItems->Exchange(index, index - 1);
  SelectAfterUpdate(FItems->Items(index - 1));
}

void TTransformControl::MoveDown() {
  const int index = SelectedIndex();
  // The last item stays in place; with 3 items, index 2 returns here.
  if (index < 0 || index >= FItems->Count() - 1) return;
  TControlUpdate update([this] { BeginUpdate(); }, [this] { EndUpdate(); });
  FItems->Exchange(index, index + 1);
  SelectAfterUpdate(FItems->Items(index + 1));
}

void TTransformControl::CopyToClipboard() {
  // The copy runs inside the bracket as well, so FOnChanging fires, while FOnChanged fires only if
  // the list changed.
  TControlUpdate update([this] { BeginUpdate(); }, [this] { EndUpdate(); });
  TWinClipboard& clipboard = WinClipboard();
  clipboard.Open();
  // The clipboard is closed on every way out, and before the outer bracket closes, because this
  // guard is destroyed first.
  TControlUpdate opening([] {}, [&clipboard] { clipboard.Close(); });
  CopyTransformDataToClipboard(clipboard, *FItems, true);
  TAffineParameters parameters;
  // The affine-parameter text is added only when the combined matrix can be decomposed.
  if (MatrixDecompose(FItems->ToMatrix(), parameters)) clipboard.CopyText(AffineParamsToText(parameters), false);
}

void TTransformControl::PasteFromClipboard() {
  TControlUpdate update([this] { BeginUpdate(); }, [this] { EndUpdate(); });
  // A failed paste raises an exception, and the bracket still closes while it propagates.
  if (!PasteTransformDataFromClipboard(WinClipboard(), *FItems))
    throw Exception("Ошибка вставки данных: буфер обмена не содержит данных в необходимом формате.");
}
