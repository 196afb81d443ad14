/*
 * Builds the settings dialog: one tab holds a tree filled from kStyleGroups, a style-parameters
 * button, and OK and Cancel. The tree has each group as a top-level node with its styles as
 * children. Selection changes, the button and double-clicks all pass through IsStyleNode, so group
 * nodes never open the styling dialog. The settings pointer from Init is only stored; nothing in
 * this file reads it.
 */
#include "shell/dialogs/SettingsForms.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "import/TParvekSettings.h"
#include "shell/dialogs/StylingForms.h"
#include "shell/dialogs/XTreeViews.h"

namespace {

// One top-level node of the style tree, with the names of the styles placed under it.
struct TStyleGroup {
  const char* Group;
  std::initializer_list<const char*> Styles;
};

// The tree's fixed content, shown in this order with the strings as given.
const TStyleGroup kStyleGroups[] = {
    {"Границы", {"Граница"}},
    {"Здания, сооружения, незавершенные объекты", {"Здание, сооружение, незавершенное строительство"}},
    {"Земельные участки", {"Земельный участок", "Обособленный участок", "Участок - потомок ЗУ", "Часть участка"}},
    {"Зоны", {"Зона"}},
    {"Кадастровые кварталы", {"Кадастровый квартал"}},
};

} // namespace

TSettingsForm::TSettingsForm(QWidget* aParent) : TExForm(aParent) {
  setObjectName(QStringLiteral("SettingsForm"));
  setWindowTitle(QStringLiteral("Настройки"));
  setMinimumSize(500, 500);

  PageControl = new QTabWidget(this);
  auto* page = new QWidget(PageControl);
  StylesXTreeView = new TXTreeView(page);
  StylesXTreeView->setObjectName(QStringLiteral("StylesXTreeView"));
  for (const TStyleGroup& group : kStyleGroups) {
    // A null parent makes the group a top-level node; its styles go under the returned node.
    TXTreeNode* node = StylesXTreeView->AddChild(nullptr, group.Group);
    for (const char* style : group.Styles) StylesXTreeView->AddChild(node, style);
  }
  // Expanded so every style is visible without clicking.
  StylesXTreeView->expandAll();
  ChangeStyleParameterBitBtn = new QPushButton(QStringLiteral("Параметры стиля..."), page);
  ChangeStyleParameterBitBtn->setObjectName(QStringLiteral("ChangeStyleParameterBitBtn"));
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addWidget(new QLabel(QStringLiteral("Выберите стиль:"), page));
  pageLayout->addWidget(StylesXTreeView);
  pageLayout->addWidget(ChangeStyleParameterBitBtn, 0, Qt::AlignLeft);
  PageControl->addTab(page, QStringLiteral("Оформление стилей"));

  auto* buttons = new QDialogButtonBox(this);
  OkButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  CancelButton = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  // OK and Cancel close with mrOk and mrCancel; neither touches FSettings here.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { CloseModal(mrOk); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { CloseModal(mrCancel); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl);
  layout->addWidget(buttons);

  // The handlers are connected after the tree is filled, so filling runs none of them.
  connect(StylesXTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { RunGuarded([this] { UpdateChangeStyleButton(); }); });
  connect(ChangeStyleParameterBitBtn, &QPushButton::clicked, this,
          [this] { RunGuarded([this] { ChangeStyleParameterBitBtnClick(); }); });
  connect(StylesXTreeView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& anIndex) {
    // The double-clicked model index is turned into its tree node before the style check.
    RunGuarded([&] { StyleDoubleClicked(StylesXTreeView->NodeOf(anIndex)); });
  });
  // Sets the button's initial state; the currentChanged connection only covers later changes.
  UpdateChangeStyleButton();
}

TSettingsForm::~TSettingsForm() = default;

void TSettingsForm::Init(ParvekSettings::TSettings* aSettings) { FSettings = aSettings; }

// Null counts as no style node, so having nothing selected disables the button.
bool TSettingsForm::IsStyleNode(const TXTreeNode* aNode) { return aNode && aNode->Level() == 1; }

void TSettingsForm::UpdateChangeStyleButton() {
  ChangeStyleParameterBitBtn->setEnabled(IsStyleNode(StylesXTreeView->Selected()));
}

void TSettingsForm::ChangeStyleParameterBitBtnClick() {
  // With no style node selected, no dialog opens.
  if (!IsStyleNode(StylesXTreeView->Selected())) return;
  // The styling dialog lives on the stack and is gone when the method returns; nothing about the
  // selected style is passed to it.
  TStylingForm form(this);
  if (ShowModalForm(form) == mrOk) {
    // the chosen style's parameters are not applied anywhere yet
  }
}

void TSettingsForm::StyleDoubleClicked(TXTreeNode* aNode) {
  // Double-clicking a group node does nothing here.
  if (IsStyleNode(aNode)) ChangeStyleParameterBitBtnClick();
}
