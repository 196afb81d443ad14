/*
 * A tree widget shown as a flat, read-only list with single whole-row selection. It forwards
 * double clicks and current-row changes to optional callbacks and stores one untyped pointer per
 * row.
 */
#include "Libraries/Controls/XListViews.h"

#include <QEvent>

TXListView::TXListView(QWidget* aParent) : QTreeWidget(aParent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAllColumnsShowFocus(true);
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (OnDblClick) OnDblClick();
  });
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* aCurrent, QTreeWidgetItem* aPrevious) {
    if (!OnSelectItem) return;
    // The row losing the current mark is reported before the row gaining it; either one may be
    // null and is then skipped.
    if (aPrevious) OnSelectItem(aPrevious, false);
    if (aCurrent) OnSelectItem(aCurrent, true);
  });
}

void* TXListView::ItemData(const QTreeWidgetItem* anItem) {
  // The pointer is kept as user data of column 0; a null item gives null.
  return anItem ? anItem->data(0, Qt::UserRole).value<void*>() : nullptr;
}

void TXListView::SetItemData(QTreeWidgetItem* anItem, void* aData) {
  anItem->setData(0, Qt::UserRole, QVariant::fromValue(aData));
}

QTreeWidgetItem* TXListView::Selected() const {
  const QList<QTreeWidgetItem*> items = selectedItems();
  return items.isEmpty() ? nullptr : items.first();
}

void TXListView::SetSelected(QTreeWidgetItem* anItem) {
  if (!anItem) {
    clearSelection();
    setCurrentItem(nullptr);
    return;
  }
  setCurrentItem(anItem);
  anItem->setSelected(true);
  scrollToItem(anItem);
}

bool TXListView::viewportEvent(QEvent* anEvent) {
  // Returning true marks the tooltip event as handled, so the base class never shows one.
  if (!FInfoTips && anEvent->type() == QEvent::ToolTip) return true;
  return QTreeWidget::viewportEvent(anEvent);
}
