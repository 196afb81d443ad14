/*
 * Exercises a quadtree of opaque item pointers whose rectangles come from a controller. The tests
 * check how nodes split, where items on dividing lines go, when the root is rebuilt around items
 * lying outside it, what queries return and how failed allocations roll back. The fixture owns the
 * rectangles and passes their addresses as items. TRecordingController reads the rectangle behind
 * each address and records every item and node the tree allocates and frees, so tests can compare
 * its sets with the tree's own counts. Helpers flatten the tree either by visiting every node or
 * by a rectangle query.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <set>
#include <vector>

#include "Libraries/QelLib/geometry/QTree.h"

namespace {

// Items are rectangles kept by the test; the controller hands them out and counts what it is told.
class TRecordingController : public TQTreeController {
public:
  // The item pointer is always the address of a TDRect held by the fixture, so the cast recovers
  // its rectangle.
  TDRect GetItemRect(void* anItem) override { return *static_cast<TDRect*>(anItem); }
  void AllocItem(void* anItem) override {
    // Throwing before the insert leaves the item unrecorded, which lets the failure tests check
    // that the tree does not keep it.
    if (failAllocItem) throw EGeometryException("no item");
    items.insert(anItem);
  }
  // Erasing exactly one entry shows that each freed item was allocated before and is freed only
  // once.
  void FreeItem(void* anItem) override { EXPECT_EQ(items.erase(anItem), 1u); }
  void AllocNode(TQTreeNode* aNode) override {
    // The counter is raised before the comparison, so calls are numbered from 1 and failAllocAt 0
    // never fires; setting 3 fails the third node allocation since the counter was last reset.
    if (++allocCalls == failAllocAt) throw EGeometryException("no node");
    nodes.insert(aNode);
  }
  void FreeNode(TQTreeNode* aNode) override { EXPECT_EQ(nodes.erase(aNode), 1u); }

  // Addresses of the items and nodes that are currently allocated and not yet freed.
  std::set<void*> items;
  std::set<TQTreeNode*> nodes;
  int allocCalls = 0;
  int failAllocAt = 0;
  bool failAllocItem = false;
};

class QTreeTest : public ::testing::Test {
protected:
  // A deque keeps earlier elements at their addresses when emplace_back adds at the end, so items
  // already handed to the tree stay valid while more are made.
  TDRect* Item(double x1, double y1, double x2, double y2) { return &rects.emplace_back(TDRect{x1, y1, x2, y2}); }

  // Every item the tree holds, each once, and the node each sits in.
  static std::vector<void*> AllItems(TQTree& aTree) {
    std::vector<void*> result;
    // The vector travels through the void* data argument because the visitor lambda captures
    // nothing.
    aTree.Visit(&result, [](TQTreeNode* aNode, void* aData, TQTreeVisitorCommand&) {
      for (int32_t i = 0; i < aNode->Count(); ++i)
        static_cast<std::vector<void*>*>(aData)->push_back(aNode->GetItem(i));
    });
    return result;
  }

  // The items of the nodes a query for aRect returns.
  static std::set<void*> Query(TQTree& aTree, const TDRect& aRect) {
    TQTreeNodeCollection nodes;
    // Items of every returned node go into a set, so the result says which items were reached
    // whatever the node order.
    aTree.GetTreeNodeListIntersectedWithRect(aRect, nodes);
    std::set<void*> result;
    for (int32_t i = 0; i < nodes.Count(); ++i)
      for (int32_t k = 0; k < nodes.GetItem(i)->Count(); ++k)
        result.insert(nodes.GetItem(i)->GetItem(k));
    return result;
  }

  std::deque<TDRect> rects;
  // The fixture's reference plus the tree's give a reference count of 2 while a tree lives, as the
  // controller test checks.
  TRef<TRecordingController> controller = MakeRef<TRecordingController>();
};

TEST_F(QTreeTest, SplitsWhenANodeHoldsTooManyDifferentItems) {
  TQTree tree(controller.Get(), 2);
  EXPECT_TRUE(tree.IsEmpty());
  EXPECT_EQ(tree.MaxLevel(), 1);
  // With a limit of 2, the third item overfills the root and splits it; items at 0, 10 and 20 all
  // fall in child 0, which then holds all three.
  for (int i = 0; i < 3; ++i)
    tree.Add(Item(10 * i, 10 * i, 10 * i + 1, 10 * i + 1));
  TQTreeNode* root = tree.Root();
  EXPECT_TRUE(DRectEquals(root->Boundary(), TQTree::DefaultRootRect));
  ASSERT_TRUE(root->IsSplited());
  EXPECT_EQ(root->Count(), 0);
  EXPECT_EQ(root->GetChild(0)->Count(), 3);
  EXPECT_EQ(root->GetChild(0)->Owner(), root);
  // Child 1 spans x from -10000 to 45000 and y from 45000 to 100000, so the root's centre lines
  // are x = 45000 and y = 45000.
  EXPECT_TRUE(DRectEquals(root->GetChildBoundary(1), {-10000, 45000, 45000, 100000}));

  // Crossing the centre lines: stays in the root.
  TDRect* crossing = Item(40000, 40000, 50000, 50000);
  // The rectangle 40000..50000 straddles 45000 on both axes, so no child contains it and it stays
  // in the root.
  tree.Add(crossing);
  EXPECT_EQ(root->Count(), 1);
  EXPECT_EQ(tree.FindNodeWithItem(crossing), root);
  EXPECT_EQ(tree.CountNodes(), 5);
  EXPECT_EQ(tree.MaxLevel(), 3);

  // The full child splits on the next insertion that lands in it, one level deep.
  tree.Add(Item(5, 5, 6, 6));
  // Child 0 had three items and gets a fourth, so it splits once. Its centre lies at 17500 and
  // every item is below that on both axes, so all four go to its child 0, which stays over the
  // limit because one insertion splits only one level.
  EXPECT_TRUE(root->GetChild(0)->IsSplited());
  EXPECT_EQ(root->GetChild(0)->GetChild(0)->Count(), 4);
  EXPECT_EQ(tree.MaxLevel(), 4);
  // Five items in all: the three first ones, the crossing one and the last.
  EXPECT_EQ(AllItems(tree).size(), 5u);
  EXPECT_EQ(controller->items.size(), 5u);
}

TEST_F(QTreeTest, ItemsWithEqualRectanglesNeverSplit) {
  // With a limit of 1, three items with the same rectangle leave the root unsplit while
  // AllItemsHasEqualBounds reports qnsEquals; the fourth, different rectangle splits it.
  TQTree tree(controller.Get(), 1);
  for (int i = 0; i < 3; ++i)
    tree.Add(Item(1, 1, 2, 2));
  EXPECT_FALSE(tree.Root()->IsSplited());
  EXPECT_EQ(tree.Root()->AllItemsHasEqualBounds(), qnsEquals);
  tree.Add(Item(3, 3, 4, 4));
  EXPECT_TRUE(tree.Root()->IsSplited());
}

TEST_F(QTreeTest, RectanglesOnTheCentreLinesFollowOneRule) {
  // The root 0..100 has its centre lines at 50; judging by the cases, child 0 is low x low y, 1
  // low x high y, 2 high x high y and 3 high x low y.
  TQTree tree(controller.Get(), 1, {0, 0, 100, 100});
  tree.Add(Item(1, 1, 2, 2));
  tree.Add(Item(3, 3, 4, 4));
  TQTreeNode* root = tree.Root();
  ASSERT_TRUE(root->IsSplited());
  struct Case {
    TDRect rect;
    int child; // -1: the root itself
  } cases[] = {
      {{50, 10, 50, 20}, 0},  {{50, 10, 60, 20}, 3},  {{50, 60, 50, 70}, 1}, {{50, 60, 60, 70}, 2},
      {{40, 50, 45, 50}, 0},  {{40, 50, 45, 60}, 1},  {{60, 50, 70, 50}, 2}, {{50, 50, 50, 50}, 0},
      {{40, 10, 60, 20}, -1}, {{10, 40, 20, 60}, -1}, {{0, 0, 101, 1}, -1},  {{NAN, 0, 1, 1}, -1},
  };
  // A rectangle lying on a centre line fits both neighbouring children, for example {60, 50, 70,
  // 50} fits 2 and 3 and must resolve to 2; rectangles crossing a line, wider than the root, or
  // with a NaN coordinate, where every comparison fails, fit no child and stay in the root.
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.rect.X1 << " " << k.rect.Y1 << " " << k.rect.X2 << " " << k.rect.Y2);
    TQTreeNode* expected = k.child < 0 ? root : root->GetChild(k.child);
    EXPECT_EQ(tree.FindNodeContaintRect(k.rect), expected);
    // Splitting gives an item to the first child that contains it: the same one.
    int first = -1;
    // Counting down and overwriting leaves the lowest index whose child contains the rectangle.
    for (int i = 3; i >= 0; --i)
      if (root->GetChild(i)->ContainsRect(k.rect)) first = i;
    // Root cases have no containing child to compare with.
    if (k.child >= 0) {
      EXPECT_EQ(first, k.child);
    }
  }
}

TEST_F(QTreeTest, ItemsOutsideTheRootRebuildIt) {
  TQTree tree(controller.Get(), 2);
  std::vector<TDRect*> outside;
  // Items start at x = 200000, beyond the default root's square, so none fits inside it.
  for (int i = 0; i < 4; ++i)
    tree.Add(outside.emplace_back(Item(200000 + i, 0, 200001 + i, 10)));
  // Up to twice the limit they stay in the root, and a query off the root's square returns it.
  EXPECT_TRUE(DRectEquals(tree.Root()->Boundary(), TQTree::DefaultRootRect));
  // The off-square query returns the root, which holds all four items.
  EXPECT_EQ(Query(tree, {300000, 300000, 300001, 300001}).size(), 4u);

  // The fifth item exceeds twice the limit of 2. The union spans 5 by 10 around the centre
  // (200002.5, 5); doubling gives half-sizes of 5 and 10, hence 199997.5..200007.5 by -5..15.
  tree.Add(outside.emplace_back(Item(200004, 0, 200005, 10)));
  // Rebuilt around their union (200000, 0, 200005, 10), twice as large.
  EXPECT_TRUE(DRectEquals(tree.Root()->Boundary(), {199997.5, -5, 200007.5, 15}));
  // The rebuild frees the old nodes through the controller, so its live nodes match the new tree's
  // count.
  EXPECT_EQ(controller->nodes.size(), static_cast<size_t>(tree.CountNodes()));
  EXPECT_EQ(controller->items.size(), 5u);
  // Each item is still reachable both by a query with its own rectangle and by FindNodeWithItem.
  for (TDRect* item : outside) {
    EXPECT_EQ(Query(tree, *item).count(item), 1u);
    EXPECT_NE(tree.FindNodeWithItem(item)->IndexOf(item), -1);
  }
  EXPECT_EQ(AllItems(tree).size(), 5u);
}

TEST_F(QTreeTest, QueriesReturnNodesWithItemsNearTheRectangle) {
  TQTree tree(controller.Get(), 1, {0, 0, 100, 100});
  EXPECT_TRUE(Query(tree, {500, 500, 600, 600}).empty()); // no items at all
  TDRect* a = Item(1, 1, 2, 2);
  TDRect* b = Item(80, 80, 90, 90);
  TDRect* c = Item(10, 60, 20, 70);
  // a goes to child 0, c (10..20, 60..70) to child 1 and b (80..90) to child 2, leaving child 3
  // empty.
  for (TDRect* item : {a, b, c})
    tree.Add(item);
  EXPECT_EQ(Query(tree, {0, 0, 5, 5}), (std::set<void*>{a}));
  EXPECT_EQ(Query(tree, {50, 50, 50, 50}).size(), 3u); // the centre touches every quadrant
  // This rectangle lies only in child 3, which holds nothing.
  EXPECT_EQ(Query(tree, {60, 10, 70, 20}), (std::set<void*>{}));
  EXPECT_TRUE(Query(tree, {500, 500, 600, 600}).empty()); // off the square, the root holds nothing

  TQTreeNodeList held;
  // The list gets three nodes, the ones holding a, b and c.
  tree.GetTreeNodeListIntersectedWithRect({0, 0, 100, 100}, held);
  ASSERT_EQ(held.Count(), 3);
  TQTreeNode* node = held.GetItem(0);
  EXPECT_EQ(node->RefCount(), 2); // the parent's and the list's
  tree.Clear();
  // Held nodes outlive the tree's nodes, detached and empty.
  EXPECT_EQ(node->RefCount(), 1);
  EXPECT_EQ(node->Owner(), nullptr);
  EXPECT_EQ(node->Count(), 0);
}

TEST_F(QTreeTest, ItemsBoundsNarrowQueriesWhenUsed) {
  // A limit of 4 keeps both items in the root, whose ItemsBounds is their union 1..4.
  TQTree tree(controller.Get(), 4, {0, 0, 100, 100});
  tree.SetUseItemsBounds(true);
  tree.Add(Item(1, 1, 2, 2));
  tree.Add(Item(3, 3, 4, 4));
  EXPECT_TRUE(DRectEquals(tree.Root()->ItemsBounds(), {1, 1, 4, 4}));
  // The query lies inside the root's square but misses its items' bounds, so nothing comes back.
  EXPECT_TRUE(Query(tree, {50, 50, 60, 60}).empty());
  // Overlapping the corner 3.5..4 is enough to return the root and with it both items.
  EXPECT_EQ(Query(tree, {3.5, 3.5, 10, 10}).size(), 2u);
}

TEST_F(QTreeTest, RemoveFindsItemsWhoseRectangleChanged) {
  TQTree tree(controller.Get(), 1, {0, 0, 100, 100});
  TDRect* moving = Item(1, 1, 2, 2);
  tree.Add(moving);
  tree.Add(Item(60, 60, 70, 70));
  // With a limit of 1, the second item split the root, so moving now sits in a node below the
  // root.
  tree.Add(Item(3, 3, 4, 4));
  ASSERT_NE(tree.FindNodeWithItem(moving), tree.Root());
  *moving = {80, 10, 81, 11};
  // Its new rectangle leads the lookup to another node, which does not hold it.
  EXPECT_EQ(tree.FindNodeWithItem(moving)->IndexOf(moving), -1);
  // Remove still finds the item and frees it through the controller; a second Remove returns
  // false.
  EXPECT_TRUE(tree.Remove(moving));
  EXPECT_EQ(controller->items.count(moving), 0u);
  EXPECT_FALSE(tree.Remove(moving));
  EXPECT_EQ(AllItems(tree).size(), 2u);
}

TEST_F(QTreeTest, ClearKeepsTheRootLargeEnoughForItemsThatStuckOut) {
  TQTree tree(controller.Get(), 2);
  // The first item lies outside the default square and the second crosses its centre lines, so
  // both stay in the root.
  tree.Add(Item(200000, 0, 200001, 1));
  tree.Add(Item(40000, 40000, 50000, 50000));
  tree.Clear();
  EXPECT_TRUE(tree.IsEmpty());
  EXPECT_TRUE(controller->items.empty());
  EXPECT_TRUE(controller->nodes.empty());
  // After Clear the root is the union of the cleared items' rectangles: x from 40000 to 200001, y
  // from 0 to 50000.
  EXPECT_TRUE(DRectEquals(tree.Root()->Boundary(), {40000, 0, 200001, 50000}));

  tree.ClearAndSetBoundary({0, 0, 10, 10});
  EXPECT_TRUE(DRectEquals(tree.Root()->Boundary(), {0, 0, 10, 10}));
}

// Items without a rectangle cannot steer the root: no rebuild per addition, no root without a square.
TEST_F(QTreeTest, ItemsWithEmptyRectanglesStayInTheRoot) {
  TQTree tree(controller.Get(), 2);
  for (int i = 0; i < 10; ++i)
    tree.Add(Item(NAN, NAN, NAN, NAN));
  // Ten items exceed twice the limit of 2, yet no rebuild is asked for and the root does not
  // split.
  EXPECT_FALSE(tree.NeedRebuild());
  EXPECT_EQ(tree.Root()->Count(), 10);
  EXPECT_TRUE(DRectEquals(tree.Root()->Boundary(), TQTree::DefaultRootRect));
  tree.Clear();
  EXPECT_TRUE(DRectEquals(tree.Root()->Boundary(), TQTree::DefaultRootRect));
}

TEST_F(QTreeTest, ControllerHearsOfEveryItemAndNode) {
  {
    TQTree tree(controller.Get(), 2);
    for (int i = 0; i < 40; ++i)
      tree.Add(Item(i * 1000, (i % 7) * 1000, i * 1000 + 5, (i % 7) * 1000 + 5));
    for (int i = 0; i < 8; ++i)
      tree.Add(Item(300000 + i, 0, 300001 + i, 1)); // forces a rebuild
    // 40 + 8 = 48 items stay recorded through the rebuild.
    EXPECT_EQ(controller->items.size(), 48u);
    EXPECT_EQ(controller->nodes.size(), static_cast<size_t>(tree.CountNodes()));
    EXPECT_EQ(controller->RefCount(), 2);
  }
  // Leaving the scope destroys the tree, which frees every item and node and drops its reference
  // to the controller.
  EXPECT_TRUE(controller->items.empty());
  EXPECT_TRUE(controller->nodes.empty());
  EXPECT_EQ(controller->RefCount(), 1);
}

TEST_F(QTreeTest, AFailingNodeAllocationLeavesTheTreeAsItWas) {
  TQTree tree(controller.Get(), 1);
  controller->failAllocAt = 1; // the root
  // The root's allocation fails on the first Add, and the tree stays empty.
  EXPECT_THROW(tree.Add(Item(1, 1, 2, 2)), EGeometryException);
  EXPECT_TRUE(tree.IsEmpty());

  // Counting starts afresh: call 1 makes the root, and calls 2 and 3 make the first and second
  // children of the split that the second item causes.
  controller->allocCalls = 0;
  controller->failAllocAt = 3; // the second child of a split
  tree.Add(Item(1, 1, 2, 2));
  EXPECT_THROW(tree.Add(Item(3, 3, 4, 4)), EGeometryException);
  EXPECT_FALSE(tree.Root()->IsSplited());
  EXPECT_EQ(AllItems(tree).size(), 1u);    // the item whose split failed is not kept
  EXPECT_EQ(controller->nodes.size(), 1u); // the child made before the failure was taken back
  // allocCalls keeps rising and never returns to 0, so this turns failures off.
  controller->failAllocAt = 0;
  tree.Add(Item(5, 5, 6, 6));
  EXPECT_TRUE(tree.Root()->IsSplited());

  // Item allocation fails before anything is recorded, and the tree keeps its two items.
  controller->failAllocItem = true;
  EXPECT_THROW(tree.Add(Item(7, 7, 8, 8)), EGeometryException);
  EXPECT_EQ(AllItems(tree).size(), 2u);
  controller->failAllocItem = false;
}

TEST_F(QTreeTest, AFailingRebuildKeepsTheOldTree) {
  TQTree tree(controller.Get(), 2);
  // Calls: the root, four children when the third item splits it, the new root, then a split of it.
  controller->failAllocAt = 7;
  for (int i = 0; i < 4; ++i)
    tree.Add(Item(200000 + i, 0, 200001 + i, 1));
  TQTreeNode* root = tree.Root();
  // The fifth item triggers a rebuild whose new root is call 6 and whose split, call 7, fails.
  EXPECT_THROW(tree.Add(Item(200004, 0, 200005, 1)), EGeometryException);
  EXPECT_EQ(tree.Root(), root);
  // All five items are kept, the one being added included, and the controller's records still
  // match the tree.
  EXPECT_EQ(AllItems(tree).size(), 5u);
  EXPECT_EQ(controller->items.size(), 5u);
  EXPECT_EQ(controller->nodes.size(), static_cast<size_t>(tree.CountNodes()));
  controller->failAllocAt = 0;
  // With failures off, an explicit ReBuild replaces the root and keeps all five items.
  tree.ReBuild();
  EXPECT_NE(tree.Root(), root);
  EXPECT_EQ(AllItems(tree).size(), 5u);
}

TEST_F(QTreeTest, VisitFollowsTheCommands) {
  TQTree tree(controller.Get(), 1, {0, 0, 100, 100});
  tree.Add(Item(1, 1, 2, 2));
  tree.Add(Item(3, 3, 4, 4)); // splits the root, then child 0
  tree.Add(Item(5, 5, 6, 6));
  int visited = 0;
  // The default command reaches every node.
  tree.Visit(nullptr, [&](TQTreeNode*, void*, TQTreeVisitorCommand&) { ++visited; });
  EXPECT_EQ(visited, tree.CountNodes());
  visited = 0;
  tree.Visit(nullptr, [&](TQTreeNode* aNode, void*, TQTreeVisitorCommand& aCommand) {
    ++visited;
    // qtvcNextSibling on a non-root node skips its subtree, so only the root and its four children
    // are visited, although child 0 has children of its own.
    if (aNode != tree.Root()) aCommand = qtvcNextSibling;
  });
  EXPECT_EQ(visited, 5);
  visited = 0;
  tree.Visit(nullptr, [&](TQTreeNode*, void*, TQTreeVisitorCommand& aCommand) {
    // qtvcTerminate on the second node stops the walk at once.
    if (++visited == 2) aCommand = qtvcTerminate;
  });
  EXPECT_EQ(visited, 2);
}

TEST(QTreeFunction, DefaultControllerAsksTheFunction) {
  // Static storage lets the capture-less lambda name rects.
  static TDRect rects[] = {{1, 1, 2, 2}, {3, 3, 4, 4}, {70, 70, 80, 80}};
  auto getRect = [](void* anItem, void* aData) {
    EXPECT_EQ(aData, rects);
    return *static_cast<TDRect*>(anItem);
  };
  // This constructor uses a default controller that calls getRect with each item and with rects as
  // the data pointer, as the lambda checks.
  TQTree tree({0, 0, 100, 100}, 1, rects, getRect);
  for (TDRect& r : rects)
    tree.Add(&r);
  // With a limit of 1, the second item splits the root 0..100, and the third rectangle, 70..80,
  // lies in child 2, the high x, high y quadrant.
  EXPECT_EQ(tree.FindNodeWithItem(&rects[2]), tree.Root()->GetChild(2));
  EXPECT_EQ(tree.FindNodeWithItemRect({70, 70, 80, 80}), tree.Root()->GetChild(2));
}

} // namespace
