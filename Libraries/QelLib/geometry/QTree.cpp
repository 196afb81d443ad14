/*
 * A quadtree over opaque item pointers whose rectangles come from a controller, which is also told
 * of every node and item made or freed. An item lives in the deepest existing node whose square
 * fully contains its rectangle. Items straddling a centre line stay in the parent, and items
 * outside the root stay in the root. A leaf splits into four once it holds more than the item
 * limit unless all its rectangles are equal, and an overfull root whose items stick out is rebuilt
 * on a larger square. Nodes are reference-counted; teardown gathers them first, then frees items,
 * nodes and links in turn.
 */
#include "Libraries/QelLib/geometry/QTree.h"

#include <algorithm>
#include <utility>

#include "Libraries/QelLib/foundation/ArrayUtils.h"

namespace {

// The nodes below aRoot (itself included) in pre-order: a node, then its children 0 to 3. Walked with
// an explicit stack, since every insertion may add a level.
std::vector<TQTreeNode*> PreOrder(TQTreeNode* aRoot) {
  std::vector<TQTreeNode*> result;
  std::vector<TQTreeNode*> pending;
  if (aRoot) pending.push_back(aRoot);
  while (!pending.empty()) {
    TQTreeNode* node = pending.back();
    pending.pop_back();
    result.push_back(node);
    // Children are pushed 3 to 0, so child 0 is popped and listed first.
    if (node->IsSplited())
      for (int i = 3; i >= 0; --i)
        pending.push_back(node->GetChild(i));
  }
  return result;
}

} // namespace

// TQTreeNode

TQTreeNode::~TQTreeNode() {
  try {
    for (TQTreeNode*& child : FChilds) {
      // Owner links are cut before release, so a child still referenced elsewhere keeps no pointer
      // to this parent; the catch-all keeps the destructor from throwing.
      if (child) child->FOwner = nullptr;
      RefRelease(child);
    }
    RefRelease(FData);
  } catch (...) {
  }
}

void TQTreeNode::Split(TQTreeController* aController) {
  if (IsSplited()) return;
  // If a later child fails, these holders release every child already made.
  TRef<TQTreeNode> made[4];
  int i = 0;
  try {
    for (; i < 4; ++i) {
      made[i] = MakeRef<TQTreeNode>(this, GetChildBoundary(i));
      if (aController) aController->AllocNode(made[i].Get());
    }
  } catch (...) {
    // The child that failed is dropped by its holder; the ones before it were announced.
    for (int j = 0; j < i; ++j) {
      made[j]->FOwner = nullptr;
      try {
        if (aController) aController->FreeNode(made[j].Get());
      } catch (...) {
      }
    }
    throw;
  }
  // Children are attached only after all four exist, so a node is either fully split or untouched.
  for (int j = 0; j < 4; ++j)
    FChilds[j] = made[j].Detach();
}

void TQTreeNode::Clear() {
  FItems.Clear();
  // The equality cache is reset for the next items.
  FAllItemsHasEqualBounds = qnsUnknown;
  for (TQTreeNode*& child : FChilds) {
    if (child) child->FOwner = nullptr;
    RefRelease(child);
  }
}

void TQTreeNode::ReleaseReferences() {
  // Cutting the owner and emptying the node breaks its links, so nodes taken out of a tree can be
  // released in any order.
  FOwner = nullptr;
  Clear();
}

void TQTreeNode::CopyItemsToList(TList& aList) const {
  for (void* item : FItems)
    aList.Add(item);
}

bool TQTreeNode::Remove(void* anItem) {
  const int32_t index = IndexOf(anItem);
  if (index < 0) return false;
  Delete(index);
  return true;
}

void TQTreeNode::Delete(int32_t anItemIndex) {
  FItems.Delete(anItemIndex);
  // Removing from a mixed set may leave only equal rectangles, so the state is recomputed later;
  // an equal set stays equal.
  if (FAllItemsHasEqualBounds == qnsNotEquals) FAllItemsHasEqualBounds = qnsUnknown;
}

TQTreeNode* TQTreeNode::GetChild(TQTreeChildIndex anIndex) const { return FChilds[CheckArrayIndex(anIndex, 4)]; }

TDRect TQTreeNode::GetChildBoundary(TQTreeChildIndex anIndex) const {
  const TDPoint c = DRectCenter(FBoundary);
  const TDRect& b = FBoundary;
  // Quadrants with Y upward are 0 bottom-left, 1 top-left, 2 top-right and 3 bottom-right;
  // boundary (0,0,4,4) gives child 2 = (2,2,4,4).
  switch (CheckArrayIndex(anIndex, 4)) {
  case 0:
    return {b.X1, b.Y1, c.X, c.Y};
  case 1:
    return {b.X1, c.Y, c.X, b.Y2};
  case 2:
    return {c.X, c.Y, b.X2, b.Y2};
  default:
    return {c.X, b.Y1, b.X2, c.Y};
  }
}

// TQTreeNodeCollection

TQTreeNode* TQTreeNodeCollection::GetItem(int32_t anIndex) const {
  return FItems[static_cast<size_t>(CheckArrayIndex(anIndex, Count()))];
}

// TQTree

TQTree::TQTree(TQTreeController* aController, int32_t aMaxItemsNodeCount, const TDRect& aRect)
    : FMaxItemsPerNode(aMaxItemsNodeCount) {
  QEL_ASSERT(aController != nullptr, "TQTree: no controller");
  RefHold(FController, aController);
  // A given root rectangle is remembered, so the root starts from it whenever it is made or
  // remade.
  DNullableRectSet(FInitRootRect, aRect);
}

TQTree::TQTree(TQTreeController* aController, int32_t aMaxItemsNodeCount)
    : TQTree(aController, aMaxItemsNodeCount, DefaultRootRect) {
  // Without a rectangle, the root falls back to DefaultRootRect and the flag stays clear, so Clear
  // and ReBuild work from the item bounds alone.
  DNullableRectClear(FInitRootRect);
}

TQTree::TQTree(TGetRectItem aGetRectItem, int32_t aMaxItemsNodeCount, void* aData)
    : TQTree(MakeRef<TDefaultQTreeController>(aGetRectItem, aData).Get(), aMaxItemsNodeCount) {}

TQTree::TQTree(const TDRect& aRootRect, int32_t aMaxItemsNodeCount, void* aData, TGetRectItem aGetRectItem)
    : TQTree(MakeRef<TDefaultQTreeController>(aGetRectItem, aData).Get(), aMaxItemsNodeCount, aRootRect) {}

TQTree::~TQTree() {
  try {
    DisposeTree(true);
  } catch (...) {
  }
  try {
    RefRelease(FController);
  } catch (...) {
  }
}

TQTreeNode* TQTree::NewNode(TQTreeNode* anOwner, const TDRect& aBound) {
  TRef<TQTreeNode> node = MakeRef<TQTreeNode>(anOwner, aBound);
  // If AllocNode throws, the holder releases the node; on success, ownership passes to the caller.
  FController->AllocNode(node.Get());
  return node.Detach();
}

TQTreeNode* TQTree::Root() {
  // The root is made on first use.
  if (!FRoot) FRoot = NewNode(nullptr, FInitRootRect.HasRect ? FInitRootRect.Rect : DefaultRootRect);
  return FRoot;
}

void TQTree::AddNodeItem(TList& aList, void* anItem) { aList.Add(anItem); }

TQTreeNode* TQTree::FindNodeContaintRect(const TDRect& aRect) {
  TQTreeNode* node = Root();
  // A rectangle outside the root's square stays in the root.
  if (!node->ContainsRect(aRect)) return node;
  while (node->IsSplited()) {
    const TDPoint c = DRectCenter(node->FBoundary);
    int child;
    // Descends while the rectangle lies on one side of both centre lines, and stops where it
    // straddles one. For root (0,0,8,8) with centre (4,4), rectangle (5,1,6,2) goes to child 3 and
    // (3,1,5,2) stays. A rectangle ending exactly on a centre line counts on the lower or left
    // side.
    if (aRect.X2 > c.X) {
      if (aRect.X1 < c.X) break;
      if (aRect.Y1 < c.Y) {
        if (aRect.Y2 > c.Y) break;
        child = 3;
      } else {
        child = 2;
      }
    } else if (aRect.Y2 > c.Y) {
      if (aRect.Y1 < c.Y) break;
      child = 1;
    } else {
      child = 0;
    }
    node = node->FChilds[child];
  }
  return node;
}

TQTreeNode* TQTree::FindNodeWithItem(void* anItem) {
  if (!FRoot) return nullptr;
  // Gives the node where an item would sit with its current rectangle, without checking that it is
  // stored there.
  return FindNodeContaintRect(FController->GetItemRect(anItem));
}

TQTreeNode* TQTree::FindNodeWithItemRect(const TDRect& aRect) {
  if (!FRoot) return nullptr;
  return FindNodeContaintRect(aRect);
}

void TQTree::AddToNode(TQTreeNode* aNode, void* anItem, const TDRect& aRect) {
  const bool hadItems = aNode->Count() > 0;
  // Only a known-equal state is checked against the newcomer; an unknown state is left for
  // AllItemsEqual to compute.
  if (aNode->FAllItemsHasEqualBounds == qnsEquals && hadItems &&
      !DRectEquals(aRect, FController->GetItemRect(aNode->GetItem(0))))
    aNode->FAllItemsHasEqualBounds = qnsNotEquals;
  AddNodeItem(aNode->FItems, anItem);
  // Items bounds are the union of this node's own item rectangles, which CollectNodes uses to skip
  // nodes.
  if (FUseItemsBounds) {
    if (hadItems)
      DRectExtend(aNode->FItemsBounds, aRect);
    else
      aNode->FItemsBounds = aRect;
  }
}

bool TQTree::AllItemsEqual(TQTreeNode* aNode) {
  // Cached per node; zero or one item counts as equal.
  if (aNode->FAllItemsHasEqualBounds == qnsUnknown) {
    aNode->FAllItemsHasEqualBounds = qnsEquals;
    if (aNode->Count() > 1) {
      const TDRect first = FController->GetItemRect(aNode->GetItem(0));
      for (int32_t i = 1; i < aNode->Count(); ++i)
        if (!DRectEquals(FController->GetItemRect(aNode->GetItem(i)), first)) {
          aNode->FAllItemsHasEqualBounds = qnsNotEquals;
          break;
        }
    }
  }
  return aNode->FAllItemsHasEqualBounds == qnsEquals;
}

TDRect TQTree::ItemsUnion(const TQTreeNode* aNode) {
  TDRect r;
  DRectClear(r);
  // DRectUnion leaves out empty item rectangles, so all-empty items give an empty union.
  for (void* item : aNode->FItems)
    DRectUnion(r, FController->GetItemRect(item));
  return r;
}

TQTreeNode* TQTree::Insert(void* anItem) {
  const TDRect r = FController->GetItemRect(anItem);
  TQTreeNode* node = FindNodeContaintRect(r);
  AddToNode(node, anItem, r);
  // Only a leaf over the limit splits; items with equal rectangles would all land in one child, so
  // splitting them gains nothing.
  if (!node->IsSplited() && node->Count() > FMaxItemsPerNode && !AllItemsEqual(node)) {
    try {
      SplitNode(node);
    } catch (...) {
      // A failed split does not leave behind an item the controller never heard of.
      TakeOut(anItem, r);
      throw;
    }
  }
  return node;
}

bool TQTree::TakeOut(void* anItem, const TDRect& aRect) {
  if (FindNodeContaintRect(aRect)->Remove(anItem)) return true;
  // The item's rectangle may have changed since it was added.
  for (TQTreeNode* node : PreOrder(FRoot))
    if (node->Remove(anItem)) return true;
  return false;
}

// One level deep: a child that now holds too many items splits when the next insertion lands in it.
void TQTree::SplitNode(TQTreeNode* aNode) {
  aNode->Split(FController);
  // Half the parent's count is a capacity guess for each child.
  for (TQTreeNode* child : aNode->FChilds)
    child->FItems.SetCapacity(aNode->Count() / 2);
  int32_t i = 0;
  // The index advances only when an item stays, since Delete shifts the rest down.
  while (i < aNode->Count()) {
    void* item = aNode->GetItem(i);
    const TDRect r = FController->GetItemRect(item);
    TQTreeNode* target = nullptr;
    for (TQTreeNode* child : aNode->FChilds)
      if (child->ContainsRect(r)) {
        target = child;
        break;
      }
    if (target) {
      AddToNode(target, item, r);
      aNode->FItems.Delete(i);
    } else {
      ++i;
    }
  }
  // Items straddling a centre line remain here, so their bounds are recomputed from scratch.
  if (FUseItemsBounds && aNode->Count() > 0) {
    aNode->FItemsBounds = FController->GetItemRect(aNode->GetItem(0));
    for (int32_t k = 1; k < aNode->Count(); ++k)
      DRectExtend(aNode->FItemsBounds, FController->GetItemRect(aNode->GetItem(k)));
  }
  aNode->FAllItemsHasEqualBounds = qnsUnknown;
}

void TQTree::Add(void* anItem) {
  Root();
  TQTreeNode* node = Insert(anItem);
  try {
    // The controller hears of the item only after it is placed; if that fails, the item is taken
    // out again.
    FController->AllocItem(anItem);
  } catch (...) {
    TakeOut(anItem, FController->GetItemRect(anItem));
    throw;
  }
  // Only items landing in the root can make it outgrow its square.
  if (node == FRoot && FAutoRebuild && NeedRebuild()) ReBuild();
}

// Items whose rectangles are all empty give no union to grow towards, so they never ask for a rebuild.
bool TQTree::NeedRebuild() {
  // A rebuild needs more than twice the node limit in the root, rectangles that are not all equal,
  // and a union sticking out of the root's square.
  if (!FRoot || FRoot->Count() <= 2 * FMaxItemsPerNode || AllItemsEqual(FRoot)) return false;
  const TDRect u = ItemsUnion(FRoot);
  return !DRectIsEmpty(u) && !FRoot->ContainsRect(u);
}

void TQTree::ReBuild() {
  if (!FRoot) return;
  TDRect r = FRoot->FBoundary;
  if (FRoot->Count() > 0) {
    const TDRect u = ItemsUnion(FRoot);
    if (!DRectIsEmpty(u)) r = u;
  }
  if (FInitRootRect.HasRect) DRectUnion(r, FInitRootRect.Rect);
  // The new square is the item union (or the old boundary) joined with the initial rectangle, then
  // grown by half its size each way, so union (0,0,10,4) becomes (-5,-2,15,6).
  const double halfWidth = (r.X2 - r.X1) / 2;
  const double halfHeight = (r.Y2 - r.Y1) / 2;
  r.X1 = r.X1 - halfWidth;
  r.X2 = r.X2 + halfWidth;
  r.Y1 = r.Y1 - halfHeight;
  r.Y2 = r.Y2 + halfHeight;

  // These holders keep the old nodes alive while their items move.
  std::vector<TRef<TQTreeNode>> old;
  for (TQTreeNode* node : PreOrder(FRoot))
    old.emplace_back(node);
  TQTreeNode* oldRoot = FRoot;
  // Insert works through FRoot, so the new root is installed first; the items are not announced to
  // the controller again.
  FRoot = NewNode(nullptr, r);
  try {
    for (const TRef<TQTreeNode>& node : old)
      for (void* item : node->FItems)
        Insert(item);
  } catch (...) {
    // The old tree stays as it was; the nodes made for the new one go.
    TQTreeNode* newRoot = std::exchange(FRoot, oldRoot);
    std::vector<TRef<TQTreeNode>> made;
    for (TQTreeNode* node : PreOrder(newRoot))
      made.emplace_back(node);
    RefRelease(newRoot);
    for (const TRef<TQTreeNode>& node : made) {
      try {
        FController->FreeNode(node.Get());
      } catch (...) {
      }
      node->ReleaseReferences();
    }
    throw;
  }
  RefRelease(oldRoot); // still held by old
  // The items live on in the new tree; only the old nodes go.
  for (const TRef<TQTreeNode>& node : old)
    FController->FreeNode(node.Get());
  // Links are broken only after every old node has been announced as freed.
  for (const TRef<TQTreeNode>& node : old)
    node->ReleaseReferences();
}

bool TQTree::Remove(void* anItem) {
  // FreeItem is called only for an item that was actually found.
  if (!FRoot || !TakeOut(anItem, FController->GetItemRect(anItem))) return false;
  FController->FreeItem(anItem);
  return true;
}

void TQTree::DisposeTree(bool aFreeItems) {
  if (!FRoot) return;
  std::vector<TRef<TQTreeNode>> nodes;
  // All nodes are gathered while the tree is intact; items, nodes and links are then released in
  // that order.
  for (TQTreeNode* node : PreOrder(FRoot))
    nodes.emplace_back(node);
  RefRelease(FRoot);
  // aFreeItems decides whether the controller is told to free each stored item.
  if (aFreeItems)
    for (const TRef<TQTreeNode>& node : nodes)
      for (void* item : node->FItems)
        FController->FreeItem(item);
  for (const TRef<TQTreeNode>& node : nodes)
    FController->FreeNode(node.Get());
  for (const TRef<TQTreeNode>& node : nodes)
    node->ReleaseReferences();
}

void TQTree::Clear() {
  if (!FRoot) return;
  // The next root covers the items that stuck out of this one.
  if (FRoot->Count() > 0) {
    const TDRect u = ItemsUnion(FRoot);
    if (!DRectIsEmpty(u)) {
      if (FInitRootRect.HasRect)
        DRectUnion(FInitRootRect.Rect, u);
      else
        DNullableRectSet(FInitRootRect, u);
    }
  }
  DisposeTree(true);
}

void TQTree::ClearAndSetBoundary(const TDRect& aRect) {
  // Unlike Clear, the given rectangle replaces the remembered one instead of growing it.
  DNullableRectSet(FInitRootRect, aRect);
  DisposeTree(true);
}

// Only the root's own items are counted, so a split root reads as non-empty.
bool TQTree::IsEmpty() const { return !FRoot || (!FRoot->IsSplited() && FRoot->Count() == 0); }

void TQTree::CollectNodes(const TDRect& aRect, TQTreeNodeCollection& aList) {
  TQTreeNode* root = Root();
  aList.Clear();
  if (!DRectIntersects(root->FBoundary, aRect)) {
    // Items that stick out of the root's square live in the root.
    if (root->Count() > 0) aList.Add(root);
    return;
  }
  std::vector<TQTreeNode*> pending{root};
  while (!pending.empty()) {
    TQTreeNode* node = pending.back();
    pending.pop_back();
    if (!DRectIntersects(node->FBoundary, aRect)) continue;
    // A node is listed only if it holds items and, with items bounds on, those bounds meet aRect;
    // its children are searched either way.
    if (node->Count() > 0 && (!FUseItemsBounds || DRectIntersects(node->FItemsBounds, aRect))) aList.Add(node);
    if (node->IsSplited())
      for (int i = 3; i >= 0; --i)
        pending.push_back(node->FChilds[i]);
  }
}

void TQTree::GetTreeNodeListIntersectedWithRect(const TDRect& aRect, TQTreeNodeCollection& aList) {
  CollectNodes(aRect, aList);
}

void TQTree::GetTreeNodeListIntersectedWithRect(const TDRect& aRect, TQTreeNodeList& aList) {
  TQTreeNodeCollection nodes;
  CollectNodes(aRect, nodes);
  // The same nodes are copied into a plain list, which is cleared first.
  aList.Clear();
  for (int32_t i = 0; i < nodes.Count(); ++i)
    aList.Add(nodes.GetItem(i));
}

void TQTree::Visit(void* aData, const TQTreeNodeVisitorFunction& aVisitor) {
  if (!aVisitor || !FRoot) return;
  std::vector<TQTreeNode*> pending{FRoot};
  while (!pending.empty()) {
    TQTreeNode* node = pending.back();
    pending.pop_back();
    TQTreeVisitorCommand command = qtvcNext;
    // The visitor sets the command: qtvcTerminate stops the whole walk, and any command other than
    // qtvcNext skips only this node's children.
    aVisitor(node, aData, command);
    if (command == qtvcTerminate) return;
    if (command == qtvcNext && node->IsSplited())
      for (int i = 3; i >= 0; --i)
        pending.push_back(node->FChilds[i]);
  }
}

// Zero without a root.
int32_t TQTree::CountNodes() const { return static_cast<int32_t>(PreOrder(FRoot).size()); }

int32_t TQTree::MaxLevel() const {
  // Levels count from 2 at the root and 1 stands for no root, so a root alone gives 2.
  int32_t deepest = 1;
  std::vector<std::pair<const TQTreeNode*, int32_t>> pending;
  if (FRoot) pending.emplace_back(FRoot, 2);
  while (!pending.empty()) {
    auto [node, level] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, level);
    if (node->IsSplited())
      for (const TQTreeNode* child : node->FChilds)
        pending.emplace_back(child, level + 1);
  }
  return deepest;
}
