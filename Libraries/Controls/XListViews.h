#pragma once
// The module's report-style list: rows with a caption, sub-items and an attached object.

#include <QTreeWidget>
#include <functional>

class TXListView : public QTreeWidget {
public:
  explicit TXListView(QWidget* aParent = nullptr);

  // The row's attached object.
  static void* ItemData(const QTreeWidgetItem* anItem);
  static void SetItemData(QTreeWidgetItem* anItem, void* aData);
  // The selected row, or nil.
  QTreeWidgetItem* Selected() const;
  void SetSelected(QTreeWidgetItem* anItem);
  // No tool tips for rows whose text does not fit.
  void DisableInfoTips() { FInfoTips = false; }

  std::function<void()> OnDblClick;
  std::function<void(QTreeWidgetItem* anItem, bool aSelected)> OnSelectItem;

protected:
  bool viewportEvent(QEvent* anEvent) override;

private:
  bool FInfoTips = true;
};
