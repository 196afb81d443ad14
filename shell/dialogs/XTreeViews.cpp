/*
 * Implements a tree view over a QStandardItemModel whose items are TXTreeNode objects, drawing
 * check boxes through the standard check-state role. Each node keeps its own state, image index
 * and data pointer, and data() turns them into the check state and icon the delegate paints,
 * reading the model's CheckboxesOn flag and image list. Check changes go through
 * SetNodeCheckState: it runs ApplyCheckState down the subtree, asking OnNodeCanCheck and raising
 * OnNodeChecking and OnNodeChecked, and in hierarchical mode then recomputes the ancestors. Mouse
 * and key handlers locate check boxes and icons by asking the style with the delegate's option,
 * and pass clicks, space, shift, hovering and tooltips to the On… callbacks through RunGuarded.
 */
#include "shell/dialogs/XTreeViews.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "Libraries/Controls/FormUtils.h"

namespace {

// The model of the tree: whether check boxes show, and the node images.
class TXTreeModel : public QStandardItemModel {
public:
  using QStandardItemModel::QStandardItemModel;
  // Mirrors whether the view's mode is other than cbmNone; while false, data() reports no check
  // box for any node, whatever its state.
  bool CheckboxesOn = false;
  // Indexed by TXTreeNode::ImageIndex; an index outside the vector gives no icon.
  std::vector<QIcon> Images;
};

// Gives the view the option a node is drawn with, to find its check box and icon.
class TXTreeDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Exposes the protected initStyleOption, so the view gets an option with the node's check state
  // and icon filled in; the option is taken by value and the caller's copy is left unchanged.
  QStyleOptionViewItem OptionOf(const QModelIndex& anIndex, QStyleOptionViewItem anOption, const QRect& aRect) const {
    anOption.rect = aRect;
    initStyleOption(&anOption, anIndex);
    return anOption;
  }
};

// The state a parent takes from its children: mixed when one is mixed or when checked and unchecked
// ones meet, else checked when one is checked, else unchecked.
int StateFromChildren(const TXTreeNode* aNode) {
  bool checked = false, unchecked = false;
  for (int i = 0; i < aNode->Count(); ++i) {
    // Children in ncsNone are skipped. For example, {checked, none} gives checked, {checked,
    // unchecked} gives mixed, and a node with no children gives unchecked.
    switch (aNode->Item(i)->StateIndex()) {
    case ncsMixed: return ncsMixed;
    case ncsChecked: checked = true; break;
    case ncsUnchecked: unchecked = true; break;
    default: break;
    }
  }
  if (checked && unchecked) return ncsMixed;
  return checked ? ncsChecked : ncsUnchecked;
}

QRect SubRect(const QStyleOptionViewItem& anOption, QStyle::SubElement anElement) {
  const QWidget* widget = anOption.widget;
  // Falls back to the application style when the option carries no widget.
  return (widget ? widget->style() : QApplication::style())->subElementRect(anElement, &anOption, widget);
}

} // namespace

// ---- TXTreeNode ----

TXTreeNode::TXTreeNode(std::string_view aText) : QStandardItem(QString::fromUtf8(aText.data(), static_cast<qsizetype>(aText.size()))) {
  // Nodes are never edited in place; the view also sets NoEditTriggers.
  setEditable(false);
}

void TXTreeNode::SetBold(bool aValue) {
  // Starts from the current font so only the weight changes.
  QFont f = font();
  f.setBold(aValue);
  setFont(f);
}

void TXTreeNode::SetImageIndex(int aValue) {
  FImageIndex = aValue;
  // The selected image always follows the normal one; nothing sets it separately.
  FSelectedIndex = aValue;
  // Lets the model signal the change so the icon repaints.
  emitDataChanged();
}

void TXTreeNode::SetStateIndex(int aValue) {
  // Equal values send no dataChanged, which keeps RecomputeAncestors from repainting parents whose
  // state did not move.
  if (aValue == FStateIndex) return;
  FStateIndex = aValue;
  emitDataChanged();
}

// QStandardItem::parent returns null for top-level items, so this chain ends at the top level and
// never reaches the model's invisible root.
TXTreeNode* TXTreeNode::Parent() const { return static_cast<TXTreeNode*>(parent()); }

TXTreeNode* TXTreeNode::Item(int anIndex) const { return static_cast<TXTreeNode*>(child(anIndex)); }

int TXTreeNode::Level() const {
  int level = 0;
  // For example, a child of a top-level node finds one parent and gets level 1.
  for (const TXTreeNode* node = Parent(); node; node = node->Parent()) ++level;
  return level;
}

QVariant TXTreeNode::data(int aRole) const {
  // The cast yields null while the node is not in a TXTreeModel; then no check box or icon is
  // reported.
  const auto* tree = dynamic_cast<const TXTreeModel*>(model());
  if (aRole == Qt::CheckStateRole) {
    // An empty variant, not Qt::Unchecked, is what makes the delegate draw no check box at all.
    if (!tree || !tree->CheckboxesOn || FStateIndex == ncsNone) return {};
    return FStateIndex == ncsChecked ? Qt::Checked : FStateIndex == ncsMixed ? Qt::PartiallyChecked : Qt::Unchecked;
  }
  if (aRole == Qt::DecorationRole && tree && FImageIndex >= 0 && FImageIndex < static_cast<int>(tree->Images.size()))
    return tree->Images[static_cast<size_t>(FImageIndex)];
  // Text, font and every other role come from the item's stored data.
  return QStandardItem::data(aRole);
}

// ---- TXCustomTreeView ----

TXCustomTreeView::TXCustomTreeView(QWidget* aParent) : QTreeView(aParent), FModel(new TXTreeModel(this)) {
  // The model has the view as its parent and lives as long as the view.
  setModel(FModel);
  setItemDelegate(new TXTreeDelegate(this));
  setHeaderHidden(true);
  // Mouse tracking makes mouseMoveEvent arrive without a pressed button, which the cursor change
  // and OnMouseOverIcon need.
  setMouseTracking(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

TXTreeNode* TXCustomTreeView::AddChild(TXTreeNode* aParent, std::string_view aText) {
  // OnCreateNodeClass may supply a derived node; a null result falls back to a plain TXTreeNode.
  TXTreeNode* node = FOnCreateNodeClass ? FOnCreateNodeClass(this, aText) : nullptr;
  if (!node) node = new TXTreeNode(aText);
  if (FCheckboxes != cbmNone) node->SetStateIndex(ncsUnchecked);
  if (aParent)
    aParent->appendRow(node);
  else
    FModel->appendRow(node);
  // Top-level nodes have no ancestors. For a child, the new unchecked node can turn a parent
  // mixed: a parent whose only child was checked becomes mixed.
  if (FCheckboxes == cbmHierarchical && aParent) RecomputeAncestors(node);
  return node;
}

int TXCustomTreeView::TopCount() const { return FModel->rowCount(); }

TXTreeNode* TXCustomTreeView::TopItem(int anIndex) const { return static_cast<TXTreeNode*>(FModel->item(anIndex)); }

TXTreeNode* TXCustomTreeView::NodeOf(const QModelIndex& anIndex) const {
  return anIndex.isValid() ? static_cast<TXTreeNode*>(FModel->itemFromIndex(anIndex)) : nullptr;
}

TXTreeNode* TXCustomTreeView::NodeAt(const QPoint& aViewportPoint) const { return NodeOf(indexAt(aViewportPoint)); }

TXTreeNode* TXCustomTreeView::Selected() const { return NodeOf(currentIndex()); }

void TXCustomTreeView::SetSelected(TXTreeNode* aNode) {
  setCurrentIndex(aNode ? aNode->index() : QModelIndex());
}

TXTreeNode* TXCustomTreeView::FindByData(const void* aData) const {
  // Depth-first, each node before its children, so the first match in display order wins.
  std::function<TXTreeNode*(TXTreeNode*)> find = [&](TXTreeNode* aNode) -> TXTreeNode* {
    if (aNode->Data() == aData) return aNode;
    for (int i = 0; i < aNode->Count(); ++i)
      if (TXTreeNode* found = find(aNode->Item(i))) return found;
    return nullptr;
  };
  for (int i = 0; i < TopCount(); ++i)
    if (TXTreeNode* found = find(TopItem(i))) return found;
  return nullptr;
}

// Removes all nodes; the check mode, the images and the flag that OnTreeViewRebuilded has fired
// all stay as they are.
void TXCustomTreeView::Clear() { FModel->clear(); }

void TXCustomTreeView::SetCheckboxes(TCheckboxesMode aValue) {
  if (aValue == FCheckboxes) return;
  const bool wasOn = FCheckboxes != cbmNone;
  FCheckboxes = aValue;
  auto* tree = static_cast<TXTreeModel*>(FModel);
  tree->CheckboxesOn = aValue != cbmNone;
  // Only top-level nodes are switched between ncsNone and ncsUnchecked, and children keep their
  // states. A switch between independent and hierarchical changes no state and recomputes no
  // ancestor.
  if (tree->CheckboxesOn != wasOn)
    for (int i = 0; i < TopCount(); ++i) TopItem(i)->SetStateIndex(tree->CheckboxesOn ? ncsUnchecked : ncsNone);
  viewport()->update();
  if (FOnCheckModeChanged) FOnCheckModeChanged(this);
}

int TXCustomTreeView::GetNodeCheckState(const TXTreeNode* aNode) const {
  if (!aNode || FCheckboxes == cbmNone) return ncsMixed;
  return aNode->StateIndex();
}

void TXCustomTreeView::ApplyCheckState(TXTreeNode* aNode, int aState) {
  // Only checked and unchecked ask OnNodeCanCheck and raise OnNodeChecking; ncsNone and ncsMixed
  // are set without asking. A refused node returns before its state, its children and
  // OnNodeChecked are touched.
  const bool check = aState == ncsChecked;
  if (aState == ncsUnchecked || aState == ncsChecked) {
    bool canCheck = true;
    if (FOnNodeCanCheck) FOnNodeCanCheck(this, aNode, check, canCheck);
    if (!canCheck) return;
    if (FOnNodeChecking) FOnNodeChecking(this, aNode, check);
  }
  aNode->SetStateIndex(aState);
  try {
    // a node keeps the state set on it, also where a descendant refused; only its ancestors are
    // recomputed afterwards
    if (FCheckboxes == cbmHierarchical)
      for (int i = 0; i < aNode->Count(); ++i) ApplyCheckState(aNode->Item(i), aState);
  } catch (...) {
    // OnNodeChecked still runs for this node when a descendant's handling throws, and the
    // exception then goes on.
    if (FOnNodeChecked) FOnNodeChecked(this, aNode);
    throw;
  }
  if (FOnNodeChecked) FOnNodeChecked(this, aNode);
}

void TXCustomTreeView::RecomputeAncestors(TXTreeNode* aNode) {
  // Each parent is recomputed after the one below it, so a change two levels down reaches the top.
  for (TXTreeNode* parent = aNode->Parent(); parent; parent = parent->Parent())
    parent->SetStateIndex(StateFromChildren(parent));
}

void TXCustomTreeView::SetNodeCheckState(TXTreeNode* aNode, int aState) {
  QEL_ASSERT(FCheckboxes != cbmNone, "Invalid use XTreeView, checkboxes disabled");
  if (!aNode) return;
  // Repaints are held off for the whole subtree walk and the ancestor pass.
  setUpdatesEnabled(false);
  try {
    ApplyCheckState(aNode, aState);
    if (FCheckboxes == cbmHierarchical) RecomputeAncestors(aNode);
  } catch (...) {
    // Ancestors are recomputed even after an exception, so parents match the states already
    // applied.
    if (FCheckboxes == cbmHierarchical) RecomputeAncestors(aNode);
    setUpdatesEnabled(true);
    throw;
  }
  setUpdatesEnabled(true);
}

void TXCustomTreeView::ToggleCheck(TXTreeNode* aNode) {
  // Unchecked and mixed both become checked; only checked becomes unchecked.
  SetNodeCheckState(aNode, aNode->StateIndex() == ncsChecked ? ncsUnchecked : ncsChecked);
}

void TXCustomTreeView::SetImages(std::vector<QIcon> anImages) {
  static_cast<TXTreeModel*>(FModel)->Images = std::move(anImages);
  viewport()->update();
}

QRect TXCustomTreeView::StateIconRect(const TXTreeNode* aNode) const {
  if (!aNode || FCheckboxes == cbmNone || aNode->StateIndex() == ncsNone) return {};
  const QModelIndex index = aNode->index();
  const QRect item = visualRect(index);
  // An empty visual rect means the node is scrolled out of view or hidden under a collapsed
  // parent.
  if (item.isEmpty()) return {};
  const auto* delegate = static_cast<const TXTreeDelegate*>(itemDelegate());
  QStyleOptionViewItem option;
  // The view supplies its base option (font, decoration size, widget), and OptionOf then adds the
  // node's own check state and icon.
  initViewItemOption(&option);
  return SubRect(delegate->OptionOf(index, option, item), QStyle::SE_ItemViewItemCheckIndicator);
}

QRect TXCustomTreeView::IconRect(const TXTreeNode* aNode) const {
  // A node whose image index is outside the image list has a null decoration and so no icon rect.
  if (!aNode || aNode->data(Qt::DecorationRole).isNull()) return {};
  const QModelIndex index = aNode->index();
  const QRect item = visualRect(index);
  if (item.isEmpty()) return {};
  const auto* delegate = static_cast<const TXTreeDelegate*>(itemDelegate());
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  return SubRect(delegate->OptionOf(index, option, item), QStyle::SE_ItemViewItemDecoration);
}

std::string TXCustomTreeView::InfoTip(TXTreeNode* aNode) {
  std::string tip = aNode ? aNode->Text() : std::string();
  if (FOnInfoTip && aNode) FOnInfoTip(this, aNode, tip);
  return tip;
}

void TXCustomTreeView::mousePressEvent(QMouseEvent* anEvent) {
  const QPoint at = anEvent->position().toPoint();
  TXTreeNode* node = NodeAt(at);
  // A right press selects the node under the pointer.
  if (anEvent->button() == Qt::RightButton && node) SetSelected(node);
  // A left press on the check box toggles it and is consumed: the base class never sees it, so the
  // press does not change the selection.
  if (node && anEvent->button() == Qt::LeftButton && StateIconRect(node).contains(at)) {
    RunGuarded([&] { ToggleCheck(node); });
    anEvent->accept();
    return;
  }
  // An icon press is reported for any button and then still goes to the base class.
  if (node && FOnIconClick && IconRect(node).contains(at))
    RunGuarded([&] { FOnIconClick(this, node, anEvent->button(), anEvent->modifiers(), at.x(), at.y()); });
  QTreeView::mousePressEvent(anEvent);
}

void TXCustomTreeView::mouseMoveEvent(QMouseEvent* anEvent) {
  const QPoint at = anEvent->position().toPoint();
  TXTreeNode* node = NodeAt(at);
  const bool overState = node && StateIconRect(node).contains(at);
  viewport()->setCursor(overState ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (FOnMouseOverIcon) {
    // The handler runs on every move, given null when the pointer is not over an icon.
    TXTreeNode* overIcon = node && IconRect(node).contains(at) ? node : nullptr;
    RunGuarded([&] { FOnMouseOverIcon(this, overIcon, anEvent->modifiers(), at.x(), at.y()); });
  }
  QTreeView::mouseMoveEvent(anEvent);
}

void TXCustomTreeView::keyPressEvent(QKeyEvent* anEvent) {
  // Autorepeats are skipped, so holding Shift is reported once on press and once on release.
  if (anEvent->key() == Qt::Key_Shift && !anEvent->isAutoRepeat() && FOnShiftStateChanged)
    RunGuarded([this] { FOnShiftStateChanged(this); });
  // Space toggles the current node only with check boxes on; otherwise it goes to the base class.
  if (anEvent->key() == Qt::Key_Space && FCheckboxes != cbmNone && Selected()) {
    TXTreeNode* selected = Selected();
    RunGuarded([&] { ToggleCheck(selected); });
    anEvent->accept();
    return;
  }
  QTreeView::keyPressEvent(anEvent);
}

void TXCustomTreeView::keyReleaseEvent(QKeyEvent* anEvent) {
  if (anEvent->key() == Qt::Key_Shift && !anEvent->isAutoRepeat() && FOnShiftStateChanged)
    RunGuarded([this] { FOnShiftStateChanged(this); });
  QTreeView::keyReleaseEvent(anEvent);
}

bool TXCustomTreeView::viewportEvent(QEvent* anEvent) {
  if (anEvent->type() != QEvent::ToolTip) return QTreeView::viewportEvent(anEvent);
  // only OnInfoTip gives tips: without it the request is answered with nothing
  auto* help = static_cast<QHelpEvent*>(anEvent);
  TXTreeNode* node = FOnInfoTip ? NodeAt(help->pos()) : nullptr;
  if (!node) {
    QToolTip::hideText();
    return true;
  }
  const QRect textRect = visualRect(node->index());
  std::string tip;
  // If the handler throws, RunGuarded returns false and the event counts as handled with no tip
  // shown.
  if (!RunGuarded([&] { tip = InfoTip(node); })) return true;
  // below the pointer, at most as wide as the client area, over the node's text
  constexpr QPoint kCursorSize(16, 16);
  // The tip text is HTML-escaped, so markup in a node's text shows literally, and the max-width
  // div wraps long tips at the viewport width.
  const QString text = QStringLiteral("<div style=\"max-width:%1px\">%2</div>")
                           .arg(viewport()->width())
                           .arg(QString::fromStdString(tip).toHtmlEscaped());
  // Passing the node's rect hides the tip once the pointer leaves that node; HintHidePause gives
  // how long it stays up.
  QToolTip::showText(help->globalPos() + kCursorSize, text, viewport(), textRect, HintHidePause());
  return true;
}

void TXCustomTreeView::showEvent(QShowEvent* anEvent) {
  QTreeView::showEvent(anEvent);
  // OnTreeViewRebuilded fires on the first show only; later shows, also after Clear, do not fire
  // it again.
  if (FRebuilt) return;
  FRebuilt = true;
  if (FOnTreeViewRebuilded) RunGuarded([this] { FOnTreeViewRebuilded(this); });
}
