#pragma once
// A tree view with check boxes, independent or hierarchical (a parent shows whether all, none or some
// of its children are checked), bold nodes, icon clicks and info tips.

#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeView>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum TCheckboxesMode : uint8_t { cbmNone, cbmIndependent, cbmHierarchical };

// Node check states: 0 no check box, 1 unchecked, 2 checked, 3 mixed.
enum : int { ncsNone = 0, ncsUnchecked = 1, ncsChecked = 2, ncsMixed = 3 };

// A node of the tree: its text, check state, bold flag, image index and a data pointer.
class TXTreeNode : public QStandardItem {
public:
  explicit TXTreeNode(std::string_view aText = {});

  std::string Text() const { return text().toStdString(); }
  bool Bold() const { return font().bold(); }
  void SetBold(bool aValue);
  int ImageIndex() const { return FImageIndex; }
  // Sets the selected-image index too.
  void SetImageIndex(int aValue);
  int SelectedIndex() const { return FSelectedIndex; }
  int StateIndex() const { return FStateIndex; }
  void SetStateIndex(int aValue);
  void* Data() const { return FData; }
  void SetData(void* aData) { FData = aData; }
  TXTreeNode* Parent() const;
  int Count() const { return rowCount(); }
  TXTreeNode* Item(int anIndex) const;
  // Depth below the top level (top-level nodes are 0).
  int Level() const;

  QVariant data(int aRole) const override;
  int type() const override { return QStandardItem::UserType + 1; }

private:
  int FImageIndex = -1;
  int FSelectedIndex = -1;
  int FStateIndex = ncsNone;
  void* FData = nullptr;
};

class TXCustomTreeView;
using TXTreeNodeEvent = std::function<void(TXCustomTreeView* aSender, TXTreeNode* aNode)>;
using TXTreeNotifyEvent = std::function<void(TXCustomTreeView* aSender)>;
using TXTreeIconClickEvent = std::function<void(TXCustomTreeView* aSender, TXTreeNode* aNode, Qt::MouseButton aButton,
                                                Qt::KeyboardModifiers aShift, int x, int y)>;
using TXTreeMouseOverIconEvent =
    std::function<void(TXCustomTreeView* aSender, TXTreeNode* aNode, Qt::KeyboardModifiers aShift, int x, int y)>;
using TXTreeNodeCheckingEvent = std::function<void(TXCustomTreeView* aSender, TXTreeNode* aNode, bool aCheck)>;
using TXTreeNodeCanCheckEvent =
    std::function<void(TXCustomTreeView* aSender, TXTreeNode* aNode, bool aCheck, bool& aCanCheck)>;
using TXTreeInfoTipEvent = std::function<void(TXCustomTreeView* aSender, TXTreeNode* aNode, std::string& anInfoTip)>;
// Makes the node object for a new node of the text.
using TXTreeCreateNodeClassEvent = std::function<TXTreeNode*(TXCustomTreeView* aSender, std::string_view aText)>;

// The behaviour of the tree view with check boxes; TXTreeView publishes it.
class TXCustomTreeView : public QTreeView {
public:
  explicit TXCustomTreeView(QWidget* aParent = nullptr);

  // A new node below aParent (nil: at the top level); with check boxes on it is unchecked, and in
  // hierarchical mode its parents are recomputed.
  TXTreeNode* AddChild(TXTreeNode* aParent, std::string_view aText);
  int TopCount() const;
  TXTreeNode* TopItem(int anIndex) const;
  TXTreeNode* NodeAt(const QPoint& aViewportPoint) const;
  TXTreeNode* NodeOf(const QModelIndex& anIndex) const;
  TXTreeNode* Selected() const;
  void SetSelected(TXTreeNode* aNode);
  // The first node in tree order whose data is aData, or nil.
  TXTreeNode* FindByData(const void* aData) const;
  void Clear();

  TCheckboxesMode Checkboxes() const { return FCheckboxes; }
  void SetCheckboxes(TCheckboxesMode aValue);
  // The node's state; 3 for no node and while check boxes are off.
  int GetNodeCheckState(const TXTreeNode* aNode) const;
  // Check boxes must be on. States 1 and 2 may be refused per node by OnNodeCanCheck (the node keeps
  // its state and so do its descendants); in hierarchical mode the descendants follow, each keeping the
  // state set on it, and the node's ancestors are then recomputed from their children.
  void SetNodeCheckState(TXTreeNode* aNode, int aState);

  // Images of the nodes by ImageIndex.
  void SetImages(std::vector<QIcon> anImages);

  // Where a node's check box and icon are drawn, in viewport coordinates (empty when it has none).
  QRect StateIconRect(const TXTreeNode* aNode) const;
  QRect IconRect(const TXTreeNode* aNode) const;
  // The text OnInfoTip makes of the node's text (the node's text without the event).
  std::string InfoTip(TXTreeNode* aNode);

  void SetOnIconClick(TXTreeIconClickEvent anEvent) { FOnIconClick = std::move(anEvent); }
  void SetOnMouseOverIcon(TXTreeMouseOverIconEvent anEvent) { FOnMouseOverIcon = std::move(anEvent); }
  void SetOnShiftStateChanged(TXTreeNotifyEvent anEvent) { FOnShiftStateChanged = std::move(anEvent); }
  void SetOnNodeChecked(TXTreeNodeEvent anEvent) { FOnNodeChecked = std::move(anEvent); }
  void SetOnNodeChecking(TXTreeNodeCheckingEvent anEvent) { FOnNodeChecking = std::move(anEvent); }
  void SetOnNodeCanCheck(TXTreeNodeCanCheckEvent anEvent) { FOnNodeCanCheck = std::move(anEvent); }
  void SetOnTreeViewRebuilded(TXTreeNotifyEvent anEvent) { FOnTreeViewRebuilded = std::move(anEvent); }
  void SetOnInfoTip(TXTreeInfoTipEvent anEvent) { FOnInfoTip = std::move(anEvent); }
  void SetOnCheckModeChanged(TXTreeNotifyEvent anEvent) { FOnCheckModeChanged = std::move(anEvent); }
  void SetOnCreateNodeClass(TXTreeCreateNodeClassEvent anEvent) { FOnCreateNodeClass = std::move(anEvent); }

protected:
  void mousePressEvent(QMouseEvent* anEvent) override;
  void mouseMoveEvent(QMouseEvent* anEvent) override;
  void keyPressEvent(QKeyEvent* anEvent) override;
  void keyReleaseEvent(QKeyEvent* anEvent) override;
  bool viewportEvent(QEvent* anEvent) override;
  void showEvent(QShowEvent* anEvent) override;

private:
  void ApplyCheckState(TXTreeNode* aNode, int aState);
  void RecomputeAncestors(TXTreeNode* aNode);
  void ToggleCheck(TXTreeNode* aNode);

  QStandardItemModel* FModel;
  TCheckboxesMode FCheckboxes = cbmNone;
  bool FRebuilt = false;
  TXTreeIconClickEvent FOnIconClick;
  TXTreeMouseOverIconEvent FOnMouseOverIcon;
  TXTreeNotifyEvent FOnShiftStateChanged;
  TXTreeNodeEvent FOnNodeChecked;
  TXTreeNodeCheckingEvent FOnNodeChecking;
  TXTreeNodeCanCheckEvent FOnNodeCanCheck;
  TXTreeNotifyEvent FOnTreeViewRebuilded;
  TXTreeInfoTipEvent FOnInfoTip;
  TXTreeNotifyEvent FOnCheckModeChanged;
  TXTreeCreateNodeClassEvent FOnCreateNodeClass;
};

class TXTreeView : public TXCustomTreeView {
public:
  using TXCustomTreeView::TXCustomTreeView;
};
