#pragma once
// Region quadtree of untyped items known by their bounding rectangles: an item lives in the smallest
// node whose square contains its whole rectangle, and a rectangle query returns the nodes that may hold
// items touching it. A controller supplies the rectangles and hears of items and nodes coming and going.

#include <cstdint>
#include <functional>
#include <vector>

#include "Libraries/QelLib/geometry/Geometry.h"
#include "platform/rtl/RefObjects.h"

using TQTreeChildIndex = int32_t; // 0..3

enum TQTreeNodeItemsEquals : uint8_t { qnsUnknown, qnsEquals, qnsNotEquals };
enum TQTreeVisitorCommand : uint8_t { qtvcNext, qtvcNextSibling, qtvcTerminate };

class TQTreeController;

// One node: its square, its own items and, once split, four children (0 lower left, 1 upper left,
// 2 upper right, 3 lower right, Y up).
class TQTreeNode : public TRefObject {
public:
  TQTreeNode(TQTreeNode* anOwner, const TDRect& aBound) : FOwner(anOwner), FBoundary(aBound) {}

  bool IsSplited() const { return FChilds[0] != nullptr; }
  // Creates the four children; each is passed to the controller's AllocNode when one is given. When
  // that raises, the children made so far are handed to FreeNode and dropped, and the node stays unsplit.
  void Split(TQTreeController* aController = nullptr);
  // Empties the items and releases the children.
  void Clear();
  // The boundary contains the whole rectangle (inclusive).
  bool ContainsRect(const TDRect& aRect) const { return DRectContainsRect(FBoundary, aRect); }
  int32_t IndexOf(void* anItem) const { return FItems.IndexOf(anItem); }
  void CopyItemsToList(TList& aList) const;
  bool Remove(void* anItem);
  void Delete(int32_t anItemIndex);

  TQTreeNode* GetChild(TQTreeChildIndex anIndex) const;
  TDRect GetChildBoundary(TQTreeChildIndex anIndex) const;
  void* GetItem(int32_t anIndex) const { return FItems.Items(anIndex); }
  int32_t Count() const { return FItems.Count(); }

  TQTreeNode* Owner() const { return FOwner; }
  const TDRect& Boundary() const { return FBoundary; }
  // The union of the items' rectangles; kept only when the tree uses items bounds.
  const TDRect& ItemsBounds() const { return FItemsBounds; }
  TQTreeNodeItemsEquals AllItemsHasEqualBounds() const { return FAllItemsHasEqualBounds; }
  TRefObject* Data() const { return FData; }
  // Holds the new payload and releases the old one.
  void SetData(TRefObject* aData) { RefAssign(FData, aData); }

  // Clears the owner, empties the items and releases the children.
  void ReleaseReferences() override;

protected:
  ~TQTreeNode() override;

private:
  friend class TQTree;

  TQTreeNode* FOwner;             // not held
  TQTreeNode* FChilds[4] = {};    // held
  TDRect FBoundary;
  TDRect FItemsBounds{0, 0, 0, 0};
  TList FItems;
  TRefObject* FData = nullptr;    // held
  TQTreeNodeItemsEquals FAllItemsHasEqualBounds = qnsUnknown;
};

// Query result that holds the nodes it lists.
class TQTreeNodeList : public TRefObjectList {
public:
  TQTreeNodeList() : TRefObjectList(false) {}
  int32_t Add(TQTreeNode* aNode) { return TRefObjectList::Add(aNode); }
  TQTreeNode* GetItem(int32_t anIndex) const { return static_cast<TQTreeNode*>(Items(anIndex)); }
};

// Query result as a plain list of nodes (not held).
class TQTreeNodeCollection {
public:
  void Add(TQTreeNode* aNode) { FItems.push_back(aNode); }
  TQTreeNode* GetItem(int32_t anIndex) const;
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  void Clear() { FItems.clear(); }

private:
  std::vector<TQTreeNode*> FItems;
};

// Supplies the rectangle of an item and is told when items and nodes come and go.
class TQTreeController : public TRefObject {
public:
  virtual TDRect GetItemRect(void* anItem) = 0;
  virtual void AllocItem(void* /*anItem*/) {}
  virtual void FreeItem(void* /*anItem*/) {}
  virtual void AllocNode(TQTreeNode* /*aNode*/) {}
  virtual void FreeNode(TQTreeNode* /*aNode*/) {}

protected:
  ~TQTreeController() override = default;
};

using TGetRectItem = TDRect (*)(void* anItem, void* aData);

// Controller that asks a function for the rectangles.
class TDefaultQTreeController : public TQTreeController {
public:
  TDefaultQTreeController(TGetRectItem aGetRectItem, void* aData) : FGetRectItem(aGetRectItem), FData(aData) {
    QEL_ASSERT(aGetRectItem != nullptr, "TDefaultQTreeController: no rectangle function");
  }
  TDRect GetItemRect(void* anItem) override { return FGetRectItem(anItem, FData); }

private:
  TGetRectItem FGetRectItem;
  void* FData;
};

using TQTreeNodeVisitorFunction = std::function<void(TQTreeNode* aNode, void* aData, TQTreeVisitorCommand& aCommand)>;

// The quadtree. It does not own its items; the root is made on first need.
class TQTree : public TObject {
public:
  // The root's boundary when no rectangle is set.
  static constexpr TDRect DefaultRootRect{-10000, -10000, 100000, 100000};

  TQTree(TQTreeController* aController, int32_t aMaxItemsNodeCount, const TDRect& aRect);
  TQTree(TQTreeController* aController, int32_t aMaxItemsNodeCount);
  TQTree(TGetRectItem aGetRectItem, int32_t aMaxItemsNodeCount, void* aData);
  TQTree(const TDRect& aRootRect, int32_t aMaxItemsNodeCount, void* aData, TGetRectItem aGetRectItem);
  ~TQTree() override;

  TQTree(const TQTree&) = delete;
  TQTree& operator=(const TQTree&) = delete;

  // Places the item and tells the controller; rebuilds when the root has to grow. When placing the item
  // or telling the controller fails, the item is taken out again; a rebuild that fails leaves the tree
  // as it was before it.
  virtual void Add(void* anItem);
  virtual bool Remove(void* anItem);
  void Clear();
  void ClearAndSetBoundary(const TDRect& aRect);
  // The boundary of the next root.
  void SetRootBounds(const TDRect& aRect) { DNullableRectSet(FInitRootRect, aRect); }
  bool IsEmpty() const;
  bool NeedRebuild();
  void ReBuild();

  TQTreeNode* FindNodeContaintRect(const TDRect& aRect);
  TQTreeNode* FindNodeWithItem(void* anItem);
  TQTreeNode* FindNodeWithItemRect(const TDRect& aRect);
  void GetTreeNodeListIntersectedWithRect(const TDRect& aRect, TQTreeNodeList& aList);
  void GetTreeNodeListIntersectedWithRect(const TDRect& aRect, TQTreeNodeCollection& aList);
  void Visit(void* aData, const TQTreeNodeVisitorFunction& aVisitor);

  int32_t CountNodes() const;
  int32_t MaxLevel() const;

  TQTreeNode* Root();
  TQTreeController* Controller() const { return FController; }
  int32_t MaxItemsPerNode() const { return FMaxItemsPerNode; }
  bool AutoRebuild() const { return FAutoRebuild; }
  void SetAutoRebuild(bool aValue) { FAutoRebuild = aValue; }
  bool UseItemsBounds() const { return FUseItemsBounds; }
  void SetUseItemsBounds(bool aValue) { FUseItemsBounds = aValue; }

protected:
  virtual void AddNodeItem(TList& aList, void* anItem);
  // The nodes that hold items and whose square meets aRect; the root alone (when it holds items) for a
  // rectangle outside the root's square.
  virtual void CollectNodes(const TDRect& aRect, TQTreeNodeCollection& aList);

private:
  TQTreeNode* NewNode(TQTreeNode* anOwner, const TDRect& aBound);
  // Places an item; a split that fails takes the item out again and passes the exception on.
  TQTreeNode* Insert(void* anItem);
  // Removes an item from the node for aRect or, failing that, from wherever it is; no FreeItem.
  bool TakeOut(void* anItem, const TDRect& aRect);
  void AddToNode(TQTreeNode* aNode, void* anItem, const TDRect& aRect);
  bool AllItemsEqual(TQTreeNode* aNode);
  void SplitNode(TQTreeNode* aNode);
  // Union of the rectangles of a node's own items (empty rectangles are neutral).
  TDRect ItemsUnion(const TQTreeNode* aNode);
  // Hands every item (when aFreeItems) and every node to the controller, detaches the nodes and
  // releases the root.
  void DisposeTree(bool aFreeItems);

  TQTreeController* FController = nullptr; // held
  TQTreeNode* FRoot = nullptr;             // held
  int32_t FMaxItemsPerNode;
  bool FAutoRebuild = true;
  TDNullableRect FInitRootRect{{0, 0, 0, 0}, false};
  bool FUseItemsBounds = false;
};
