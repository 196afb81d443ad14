/*
 * Checks the check-box logic and mouse, key and tool-tip handling of TXTreeView on a five-node
 * tree that TTree builds and expands. TTree records the checking and checked notifications as
 * strings so tests can compare whole sequences. Each test sets a state, sends synthetic Qt events
 * to the view or its viewport, and then compares the states of every node at once. Tests that
 * click or ask for rectangles size and show the view first, because positions come from its real
 * layout.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolTip>

#include "Libraries/Controls/FormUtils.h"
#include "shell/dialogs/XTreeViews.h"
#include "platform/rtl/SysUtils.h"
#include "tests/Controls/HintTimes.h"

namespace {

// Sends a press and then a release to the viewport rather than the view, because an item view
// takes its mouse events on its viewport. The point is in viewport coordinates and the global
// position is mapped from it.
void Press(TXTreeView& aTree, QPoint aPoint, Qt::MouseButton aButton = Qt::LeftButton) {
  QWidget* viewport = aTree.viewport();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(aPoint), viewport->mapToGlobal(QPointF(aPoint)), aButton,
                    aButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(aPoint), viewport->mapToGlobal(QPointF(aPoint)), aButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &release);
}

// Sends exactly one event of the given type. Tests that need a press and a release call it twice,
// and the auto-repeat flag lets a repeated press be told apart from a fresh one.
void Key(QWidget& aWidget, QEvent::Type aType, int aKey, bool anAutoRepeat = false) {
  QKeyEvent key(aType, aKey, Qt::NoModifier, QString(), anAutoRepeat);
  QApplication::sendEvent(&aWidget, &key);
}

// root
//   a
//     a1
//     a2
//   b
struct TTree {
  TXTreeView View;
  TXTreeNode* Root;
  TXTreeNode* A;
  TXTreeNode* A1;
  TXTreeNode* A2;
  TXTreeNode* B;
  // One string per notification, in the order the view raised them.
  std::vector<std::string> Events;

  explicit TTree(TCheckboxesMode aMode) {
    View.SetCheckboxes(aMode);
    Root = View.AddChild(nullptr, "root");
    A = View.AddChild(Root, "a");
    A1 = View.AddChild(A, "a1");
    A2 = View.AddChild(A, "a2");
    B = View.AddChild(Root, "b");
    View.expandAll();
    // "checking" carries the requested state as 1 or 0, and "checked" carries only the node's
    // text, so the nesting of the calls shows in the sequence.
    View.SetOnNodeChecking([this](TXCustomTreeView*, TXTreeNode* aNode, bool aCheck) {
      Events.push_back("checking " + aNode->Text() + (aCheck ? " 1" : " 0"));
    });
    View.SetOnNodeChecked([this](TXCustomTreeView*, TXTreeNode* aNode) { Events.push_back("checked " + aNode->Text()); });
  }
  // Lists root, a, a1, a2 and b in that order. In the expected vectors 0 is no check box, 1
  // unchecked, 2 checked and 3 mixed, as the asserts against the named states in this file bear
  // out.
  std::vector<int> States() const {
    return {View.GetNodeCheckState(Root), View.GetNodeCheckState(A), View.GetNodeCheckState(A1),
            View.GetNodeCheckState(A2), View.GetNodeCheckState(B)};
  }
};

TEST(XTreeView, HierarchicalChecksFollowChildrenAndParents) {
  TTree tree(cbmHierarchical);
  EXPECT_EQ(tree.States(), (std::vector<int>{1, 1, 1, 1, 1}));
  // Checking a1 alone leaves a with one child at 2 and one at 1, so a becomes 3, and root becomes
  // 3 because a is 3.
  tree.View.SetNodeCheckState(tree.A1, ncsChecked);
  EXPECT_EQ(tree.States(), (std::vector<int>{3, 3, 2, 1, 1}));
  tree.View.SetNodeCheckState(tree.A2, ncsChecked);
  // With a1 and a2 both at 2, a becomes 2, but root stays 3 because b is still 1.
  EXPECT_EQ(tree.States(), (std::vector<int>{3, 2, 2, 2, 1}));
  tree.View.SetNodeCheckState(tree.B, ncsChecked);
  // b at 2 makes every child of root 2, so root becomes 2.
  EXPECT_EQ(tree.States(), (std::vector<int>{2, 2, 2, 2, 2}));

  tree.Events.clear();
  tree.View.SetNodeCheckState(tree.A, ncsUnchecked); // the descendants follow
  EXPECT_EQ(tree.States(), (std::vector<int>{3, 1, 1, 1, 2}));
  // The checking and checked pair of each descendant lies between the parent's "checking a 0" and
  // its "checked a", so the parent's checked notification comes last.
  EXPECT_EQ(tree.Events, (std::vector<std::string>{"checking a 0", "checking a1 0", "checked a1", "checking a2 0",
                                                   "checked a2", "checked a"}));
  // Checking root pushes 2 down through every descendant again.
  tree.View.SetNodeCheckState(tree.Root, ncsChecked);
  EXPECT_EQ(tree.States(), (std::vector<int>{2, 2, 2, 2, 2}));

  // A node added later is unchecked and makes its parents mixed.
  TXTreeNode* a3 = tree.View.AddChild(tree.A, "a3");
  EXPECT_EQ(tree.View.GetNodeCheckState(a3), ncsUnchecked);
  // a3 at 1 beside a1 and a2 at 2 makes a 3, and root 3 through it.
  EXPECT_EQ(tree.States(), (std::vector<int>{3, 3, 2, 2, 2}));
}

TEST(XTreeView, ARefusedNodeKeepsItsStateAndTheNodeSetKeepsItsOwn) {
  TTree tree(cbmHierarchical);
  // Refuses only the node named "a". Root is the node set directly, and its new state stands even
  // though a branch below it refused.
  tree.View.SetOnNodeCanCheck([](TXCustomTreeView*, TXTreeNode* aNode, bool, bool& aCanCheck) {
    aCanCheck = aNode->Text() != "a";
  });
  tree.View.SetNodeCheckState(tree.Root, ncsChecked);
  // "a" and its children stay unchecked; the root keeps the state just set on it.
  EXPECT_EQ(tree.States(), (std::vector<int>{2, 1, 1, 1, 2}));

  // From here only "a2" refuses.
  tree.View.SetOnNodeCanCheck([](TXCustomTreeView*, TXTreeNode* aNode, bool, bool& aCanCheck) {
    aCanCheck = aNode->Text() != "a2";
  });
  tree.View.SetNodeCheckState(tree.A, ncsChecked);
  // "a" stays checked although "a2" refused; its parent is recomputed from its children.
  EXPECT_EQ(tree.States(), (std::vector<int>{2, 2, 2, 1, 2}));
  tree.View.SetNodeCheckState(tree.A2, ncsChecked); // refused itself; its parents are recomputed
  // a has a1 at 2 and a2 at 1, so it becomes 3, and root with a at 3 becomes 3.
  EXPECT_EQ(tree.States(), (std::vector<int>{3, 3, 2, 1, 2}));

  // A parent none of whose children has a check box (state 0) is unchecked.
  tree.View.SetOnNodeCanCheck({});
  tree.View.SetNodeCheckState(tree.A, ncsChecked);
  tree.View.SetNodeCheckState(tree.A1, ncsNone);
  tree.View.SetNodeCheckState(tree.A2, ncsNone);
  // a's children both at 0 make a 1, and root with a at 1 and b at 2 becomes 3.
  EXPECT_EQ(tree.States(), (std::vector<int>{3, 1, 0, 0, 2}));
}

TEST(XTreeView, IndependentChecksAndStatesWithoutCheckBoxes) {
  TTree tree(cbmIndependent);
  tree.View.SetNodeCheckState(tree.Root, ncsChecked);
  // In the independent mode only the node set changes; its children stay 1 and nothing is
  // recomputed upward.
  EXPECT_EQ(tree.States(), (std::vector<int>{2, 1, 1, 1, 1}));

  // With no node, GetNodeCheckState answers ncsMixed.
  EXPECT_EQ(tree.View.GetNodeCheckState(nullptr), ncsMixed);
  int modeChanges = 0;
  tree.View.SetOnCheckModeChanged([&](TXCustomTreeView*) { ++modeChanges; });
  tree.View.SetCheckboxes(cbmIndependent);
  // Setting the mode already in force raises no OnCheckModeChanged.
  EXPECT_EQ(modeChanges, 0);
  tree.View.SetCheckboxes(cbmNone);
  EXPECT_EQ(modeChanges, 1);
  EXPECT_EQ(tree.Root->StateIndex(), ncsNone);
  // With check boxes off, GetNodeCheckState answers ncsMixed for a real node too, while the node's
  // StateIndex is ncsNone and it has no Qt check-state data.
  EXPECT_EQ(tree.View.GetNodeCheckState(tree.A), ncsMixed);
  EXPECT_EQ(tree.View.GetNodeCheckState(nullptr), ncsMixed);
  EXPECT_FALSE(tree.Root->data(Qt::CheckStateRole).isValid());
  try {
    // Setting a state while check boxes are off raises EAssertionFailed with the quoted message;
    // ADD_FAILURE marks the run if nothing was thrown.
    tree.View.SetNodeCheckState(tree.A, ncsChecked);
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid use XTreeView, checkboxes disabled"), std::string::npos);
  }
  tree.View.SetCheckboxes(cbmHierarchical);
  EXPECT_EQ(modeChanges, 2);
  // Turning check boxes back on gives root the unchecked state both in StateIndex and in Qt's
  // check-state role.
  EXPECT_EQ(tree.Root->StateIndex(), ncsUnchecked);
  EXPECT_EQ(tree.Root->data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

TEST(XTreeView, StateIconClicksAndSpaceToggle) {
  TTree tree(cbmHierarchical);
  tree.View.resize(300, 200);
  tree.View.show();
  tree.View.SetNodeCheckState(tree.A1, ncsChecked);
  ASSERT_EQ(tree.View.GetNodeCheckState(tree.A), ncsMixed);
  // The state icon's rectangle is in viewport coordinates and is asserted non-empty only after the
  // view is sized and shown.
  const QRect stateIcon = tree.View.StateIconRect(tree.A);
  ASSERT_FALSE(stateIcon.isEmpty());
  Press(tree.View, stateIcon.center()); // a mixed node becomes checked
  // Clicking the mixed a turns it to 2, its children follow to 2, and root becomes 3 because b is
  // still 1.
  EXPECT_EQ(tree.States(), (std::vector<int>{3, 2, 2, 2, 1}));
  Press(tree.View, stateIcon.center());
  // A second click unchecks the whole branch; with every child at 1, root becomes 1.
  EXPECT_EQ(tree.States(), (std::vector<int>{1, 1, 1, 1, 1}));

  tree.View.SetSelected(tree.B);
  // Space toggles the check of the selected node, b here, and a second Space toggles it back.
  Key(tree.View, QEvent::KeyPress, Qt::Key_Space);
  EXPECT_EQ(tree.View.GetNodeCheckState(tree.B), ncsChecked);
  Key(tree.View, QEvent::KeyPress, Qt::Key_Space);
  EXPECT_EQ(tree.View.GetNodeCheckState(tree.B), ncsUnchecked);

  // A failing handler is reported, not thrown through Qt.
  std::vector<std::string> boxes;
  // The replacement records each message text and answers IDOK; the previous handler is put back
  // right after the click.
  const TAppMessageBoxHandler before = SetAppMessageBoxHandler([&](const std::string& aText, const std::string&, int) {
    boxes.push_back(aText);
    return IDOK;
  });
  tree.View.SetOnNodeChecked([](TXCustomTreeView*, TXTreeNode*) { throw Exception("Отказ"); });
  // The click reaches the throwing checked handler; the view must show the exception's text as a
  // message once instead of letting it leave Qt's event dispatch.
  Press(tree.View, tree.View.StateIconRect(tree.B).center());
  SetAppMessageBoxHandler(before);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Отказ"}));
}

TEST(XTreeView, MouseKeysIconsAndInfoTips) {
  TTree tree(cbmNone);
  int rebuilt = 0, shifts = 0;
  tree.View.SetOnTreeViewRebuilded([&](TXCustomTreeView*) { ++rebuilt; });
  tree.View.SetOnShiftStateChanged([&](TXCustomTreeView*) { ++shifts; });
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::red);
  // One 16 by 16 red icon. Setting b's image index also gives b a selected index of 0.
  tree.View.SetImages({QIcon(pixmap)});
  tree.B->SetImageIndex(0);
  EXPECT_EQ(tree.B->SelectedIndex(), 0);
  tree.B->SetBold(true);
  EXPECT_TRUE(tree.B->Bold());
  // Bold reaches the font in Qt's FontRole data.
  EXPECT_TRUE(tree.B->data(Qt::FontRole).value<QFont>().bold());
  tree.View.resize(300, 200);
  tree.View.show();
  tree.View.show();
  // Two calls to show raise OnTreeViewRebuilded only once.
  EXPECT_EQ(rebuilt, 1);

  // The right button selects the node under the pointer.
  Press(tree.View, tree.View.visualRect(tree.A2->index()).center(), Qt::RightButton);
  EXPECT_EQ(tree.View.Selected(), tree.A2);

  std::vector<std::string> clicks;
  tree.View.SetOnIconClick([&](TXCustomTreeView*, TXTreeNode* aNode, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    clicks.push_back(aNode->Text());
  });
  // Only b has an image, so only b gets a non-empty icon rectangle.
  const QRect icon = tree.View.IconRect(tree.B);
  ASSERT_FALSE(icon.isEmpty());
  EXPECT_TRUE(tree.View.IconRect(tree.A).isEmpty());
  Press(tree.View, icon.center());
  Press(tree.View, tree.View.visualRect(tree.A->index()).center());
  // The click on the centre of a's row hits no icon, so only b's icon click is recorded.
  EXPECT_EQ(clicks, (std::vector<std::string>{"b"}));

  Key(tree.View, QEvent::KeyPress, Qt::Key_Shift);
  Key(tree.View, QEvent::KeyPress, Qt::Key_Shift, true); // auto-repeat
  Key(tree.View, QEvent::KeyRelease, Qt::Key_Shift);
  // The press and the release count, but the auto-repeated press does not, so there are 2
  // shift-state changes.
  EXPECT_EQ(shifts, 2);

  int payload = 7;
  tree.A2->SetData(&payload);
  // FindByData compares the stored pointer: the payload's address finds a2, and any other address
  // finds nothing.
  EXPECT_EQ(tree.View.FindByData(&payload), tree.A2);
  EXPECT_EQ(tree.View.FindByData(&shifts), nullptr);

  // Without a handler the info tip is the node's text; the handler then appends to that text.
  EXPECT_EQ(tree.View.InfoTip(tree.A), "a");
  tree.View.SetOnInfoTip([](TXCustomTreeView*, TXTreeNode* aNode, std::string& aTip) { aTip += " (" + aNode->Text() + ")"; });
  EXPECT_EQ(tree.View.InfoTip(tree.A), "a (a)");
  const QPoint at = tree.View.visualRect(tree.A->index()).center();
  QHelpEvent help(QEvent::ToolTip, at, tree.View.viewport()->mapToGlobal(at));
  // A ToolTip help event on the viewport makes the view show the info tip through QToolTip; the
  // tip is hidden afterwards so it does not carry into later tests.
  QApplication::sendEvent(tree.View.viewport(), &help);
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("a (a)")));
  QToolTip::hideText();
}

// An info tip is an application hint: it goes when the application's hint hide pause has passed, not
// before.
TEST(XTreeView, InfoTipsStayForTheHintHidePause) {
  TTree tree(cbmNone);
  tree.View.SetOnInfoTip([](TXCustomTreeView*, TXTreeNode*, std::string& aTip) { aTip += " (узел)"; });
  tree.View.resize(300, 200);
  tree.View.show();
  // Saves the application's hint hide pause, sets it to 400 for the wait, and restores it right
  // after, before any expectation runs.
  const int before = HintHidePause();
  SetHintHidePause(400);
  const THintShown hint =
      ShowHintAndWait(tree.View.viewport(), tree.View.visualRect(tree.A->index()).center());
  SetHintHidePause(before);
  EXPECT_TRUE(hint.Text.contains(QStringLiteral("a (узел)"))) << hint.Text.toStdString();
  // The lower bound leaves 50 of slack under the 400 set; the upper bound shows that the pause,
  // not some longer delay, ended the tip.
  EXPECT_GE(hint.Shown, 350);
  EXPECT_LT(hint.Shown, 3000);
}

TEST(XTreeView, NodeClassesComeFromTheEvent) {
  struct TMyNode : TXTreeNode {
    using TXTreeNode::TXTreeNode;
  };
  TXTreeView view;
  // The factory receives the node's text and returns the object the view inserts, so AddChild
  // hands back a TMyNode that keeps "x".
  view.SetOnCreateNodeClass([](TXCustomTreeView*, std::string_view aText) -> TXTreeNode* { return new TMyNode(aText); });
  TXTreeNode* node = view.AddChild(nullptr, "x");
  EXPECT_NE(dynamic_cast<TMyNode*>(node), nullptr);
  EXPECT_EQ(node->Text(), "x");
  // A node added with a null parent is the first top-level item.
  EXPECT_EQ(view.TopItem(0), node);
}

} // namespace
