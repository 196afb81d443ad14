/*
 * The dialog for a zoned local system. Edit builds the form, and Init copies the caller's def into
 * a private TMSKCoordinateReference, whose caption and zones the form then shows. The Add, Change
 * and Remove zone actions open the general coordinate-system editor with ZoneConfiguration, change
 * the reference's zone list, and then call FillZoneList to rebuild the rows. Each row holds a
 * pointer to its zone through SetItemData, so the list is refilled after every change. Apply
 * copies the name edit into the reference; GetCoordinateReference, the test button and OK each
 * call it first.
 */
#include "Libraries/CoordinateSystems/Dialogs/MSKCoordinateSystemEditors.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Libraries/CoordinateSystems/CoordinateSystemCatalogs.h"
#include "Libraries/Controls/EditorHints.h"
#include "Libraries/Controls/XListViews.h"

// Editors the coordinate-system dialog offers from the start.
void RegisterBuiltInCoordinateSystemEditors() {
  // MakeRef creates the editor and Get passes its raw pointer on, under TMSKCoordinateReference's
  // format name.
  RegisterCoordinateSystemCustomEditor(TMSKCoordinateReference::kFormatName, MakeRef<TMSKCoordinateSystemEditor>().Get());
}

bool TMSKCoordinateSystemEditor::Edit(QWidget* anOwner, TCoordinateSystemCatalog* aCatalog,
                                      TCoordinateReferenceDef& aCoordinateReference) {
  TMSKCoordinateSystemEditorForm form(anOwner);
  form.Init(aCatalog, aCoordinateReference);
  // The caller's def is overwritten only when the form closes with mrOk; on any other result it
  // stays as it was and false is returned.
  if (ShowModalForm(form) != mrOk) return false;
  aCoordinateReference = form.GetCoordinateReference();
  return true;
}

TMSKCoordinateSystemEditorForm::TMSKCoordinateSystemEditorForm(QWidget* aParent)
    : TExForm(aParent), FCoordinateReference(MakeRef<TMSKCoordinateReference>()) {
  setWindowTitle(QStringLiteral("Редактирование параметров координатной системы"));
  resize(639, 337);

  auto* pages = new QTabWidget(this);
  // There is only one page, so the tab bar is hidden and the tab widget serves as a frame.
  pages->tabBar()->hide();
  auto* page = new QWidget;
  pages->addTab(page, QStringLiteral("Композитная СК"));

  CoordinateNameEdit = new QLineEdit(page);
  CoordinateNameEdit->setObjectName(QStringLiteral("CoordinateNameEdit"));
  auto* hint = new TEditorHint(this);
  hint->SetHint("Имя системы координат");
  hint->SetEdit(CoordinateNameEdit);

  ListView = new TXListView(page);
  ListView->setObjectName(QStringLiteral("ListView"));
  ListView->setHeaderLabels({QStringLiteral("Имя"), QStringLiteral("Параметры"), QStringLiteral("Границы")});
  ListView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  ListView->DisableInfoTips();

  AddZoneAction = new QAction(QStringLiteral("Добавить ..."), this);
  ChangeZoneAction = new QAction(QStringLiteral("Изменить ..."), this);
  RemoveZoneAction = new QAction(QStringLiteral("Удалить"), this);
  // Each action's triggered signal runs its handler through RunGuarded. The button forwards its
  // clicks to the action and copies the action's enabled state on every QAction::changed, so
  // UpdateActions disables the button and the menu item together.
  const auto bind = [this](QAction* anAction, void (TMSKCoordinateSystemEditorForm::*aHandler)()) {
    connect(anAction, &QAction::triggered, this, [this, aHandler] { RunGuarded([this, aHandler] { (this->*aHandler)(); }); });
    auto* button = new QPushButton(anAction->text());
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, anAction, &QAction::trigger);
    connect(anAction, &QAction::changed, button, [button, anAction] { button->setEnabled(anAction->isEnabled()); });
    return button;
  };
  AddButton = bind(AddZoneAction, &TMSKCoordinateSystemEditorForm::AddZoneActionExecute);
  ChangeButton = bind(ChangeZoneAction, &TMSKCoordinateSystemEditorForm::ChangeZoneActionExecute);
  RemoveButton = bind(RemoveZoneAction, &TMSKCoordinateSystemEditorForm::RemoveZoneActionExecute);

  PopupMenu = new QMenu(this);
  PopupMenu->addAction(AddZoneAction);
  PopupMenu->addAction(ChangeZoneAction);
  PopupMenu->addAction(RemoveZoneAction);
  // Change is the menu's default action, matching the double-click behaviour below.
  PopupMenu->setDefaultAction(ChangeZoneAction);
  ListView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListView, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& aPos) { PopupMenu->popup(ListView->viewport()->mapToGlobal(aPos)); });
  // Any change of selection re-evaluates which actions are enabled.
  ListView->OnSelectItem = [this](QTreeWidgetItem*, bool) { UpdateActions(); };
  ListView->OnDblClick = [this] {
    // The double-click goes through the action, so the same guarded handler runs, and only when a
    // zone is selected.
    if (SelectedZone()) ChangeZoneAction->trigger();
  };

  TestCompositeButton = new QPushButton(QStringLiteral("Тестировать"), page);
  TestCompositeButton->setAutoDefault(false);
  connect(TestCompositeButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { TestCompositeButtonClick(); }); });
  {
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(CoordinateNameEdit);
    auto* middle = new QHBoxLayout;
    middle->addWidget(ListView, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(AddButton);
    buttons->addWidget(ChangeButton);
    buttons->addWidget(RemoveButton);
    auto* bevel = new QFrame;
    bevel->setFrameShape(QFrame::HLine);
    buttons->addWidget(bevel);
    buttons->addWidget(TestCompositeButton);
    buttons->addStretch();
    middle->addLayout(buttons);
    layout->addLayout(middle);
  }

  // OK is the default button. OkButtonClick tests the system before CloseModal, so a test that
  // raises keeps the dialog open.
  OkButton = new QPushButton(QStringLiteral("ОК"), this);
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { OkButtonClick(); }); });
  CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
  CancelButton->setAutoDefault(false);
  connect(CancelButton, &QPushButton::clicked, this, [this] { CloseModal(mrCancel); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(OkButton);
  bottom->addWidget(CancelButton);
  layout->addLayout(bottom);
  // The list is still empty here, so this leaves Change and Remove disabled until Init fills it.
  UpdateActions();
}

// The configuration requires bounds and disables the list, the X/Y switch and the CSR constructor,
// under the MSK format name.
TCoordinateSystemEditorConfiguration TMSKCoordinateSystemEditorForm::ZoneConfiguration() {
  return TCoordinateSystemEditorConfiguration::CreateFrom(
      {cseNeedBounds, cseDisableList, cseDisableSwitchXY, cseDisableCSRConstructor}, TMSKCoordinateReference::kFormatName);
}

void TMSKCoordinateSystemEditorForm::Init(TCoordinateSystemCatalog* aCatalog,
                                          const TCoordinateReferenceDef& aCoordinateReference) {
  FCatalog = aCatalog;
  // The def is copied by writing it to JSON and reading that back into the MSK reference, so the
  // reference reads its own fields, zones included. ShowReference runs only if that read does not
  // raise.
  const TRef<IJSONObject> json = TJSON::JSONObject();
  aCoordinateReference.WriteToJson(json);
  FCoordinateReference->ReadFromJson(json);
  ShowReference();
}

void TMSKCoordinateSystemEditorForm::Apply() {
  // The name exists only in the edit until this point, and UpdateParameters is run after it, so
  // every Def() read must follow Apply.
  FCoordinateReference->SetCaption(StdStr(CoordinateNameEdit->text()));
  FCoordinateReference->UpdateParameters();
}

TCoordinateReferenceDef TMSKCoordinateSystemEditorForm::GetCoordinateReference() {
  Apply();
  return FCoordinateReference->Def();
}

void TMSKCoordinateSystemEditorForm::ShowReference() {
  CoordinateNameEdit->setText(QStr(FCoordinateReference->Caption()));
  FillZoneList();
}

void TMSKCoordinateSystemEditorForm::FillZoneList() {
  // The selected zone is taken before the rows are cleared, so the same zone can be reselected
  // afterwards. If it is gone (for example just removed) or nothing was selected, the first row is
  // chosen, and an empty list selects nothing.
  const TCoordinateReference* remembered = SelectedZone();
  ListView->clear();
  QTreeWidgetItem* selected = nullptr;
  const TCoordinateReferenceList& zones = FCoordinateReference->CoordinateReferences();
  for (int32_t i = 0; i < zones.Count(); ++i) {
    TCoordinateReference* zone = zones.Items(i);
    auto* item = new QTreeWidgetItem(
        ListView, {QStr(zone->Caption()), QStr(zone->Parameters()), QStr(zone->BoundingBox().ToString())});
    TXListView::SetItemData(item, zone);
    // A later match overrides the first-row default. For example, with zones A, B, C and C
    // remembered, A is picked at i=0 and then replaced by C at i=2.
    if (zone == remembered || (!selected && i == 0)) selected = item;
  }
  ListView->SetSelected(selected);
  UpdateActions();
}

TCoordinateReference* TMSKCoordinateSystemEditorForm::SelectedZone() const {
  return static_cast<TCoordinateReference*>(TXListView::ItemData(ListView->Selected()));
}

void TMSKCoordinateSystemEditorForm::UpdateActions() {
  const bool selected = SelectedZone() != nullptr;
  ChangeZoneAction->setEnabled(selected);
  RemoveZoneAction->setEnabled(selected);
}

// A new zone starts from an empty def and is appended only on OK. FillZoneList keeps the previous
// selection, so the new zone is not selected.
void TMSKCoordinateSystemEditorForm::AddZoneActionExecute() {
  TCoordinateReferenceDef def;
  if (!ExecuteCoordinateSystemEditor(this, FCatalog, ZoneConfiguration(), def)) return;
  FCoordinateReference->CoordinateReferences().Add(MakeRef<TCoordinateReference>(def).Get());
  FillZoneList();
}

void TMSKCoordinateSystemEditorForm::ChangeZoneActionExecute() {
  TCoordinateReference* zone = SelectedZone();
  if (!zone) return;
  // The zone's def is edited as a copy and written back only on OK.
  TCoordinateReferenceDef def = zone->Def();
  if (!ExecuteCoordinateSystemEditor(this, FCatalog, ZoneConfiguration(), def)) return;
  zone->SetDef(def);
  FillZoneList();
}

void TMSKCoordinateSystemEditorForm::RemoveZoneActionExecute() {
  TCoordinateReference* zone = SelectedZone();
  if (!zone) return;
  TCoordinateReferenceList& zones = FCoordinateReference->CoordinateReferences();
  // The list index is not stored in the row, so the zone is found by pointer. There is no
  // confirmation before deleting.
  for (int32_t i = 0; i < zones.Count(); ++i)
    if (zones.Items(i) == zone) {
      zones.Delete(i);
      break;
    }
  FillZoneList();
}

void TMSKCoordinateSystemEditorForm::TestCompositeButtonClick() {
  // The message follows only if the catalog test does not raise; without a catalog no test runs
  // and the message is still shown.
  Apply();
  if (FCatalog) FCatalog->TestCoordinateSystem(FCoordinateReference->Def());
  ShowAppMessageBox("Система координат задана корректно", MB_OK | MB_TASKMODAL);
}

void TMSKCoordinateSystemEditorForm::OkButtonClick() {
  Apply();
  // Without a catalog the form closes with no test.
  if (FCatalog) FCatalog->TestCoordinateSystem(FCoordinateReference->Def());
  CloseModal(mrOk);
}
