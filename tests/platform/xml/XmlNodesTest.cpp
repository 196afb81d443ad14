#include "platform/xml/XmlNodes.h"

#include <gtest/gtest.h>

TEST(XmlNodesTest, TextOfAVeryDeepTree) {
  // Deeper than a recursive walk's stack allows; the reader never builds such a tree, the walk holds
  // anyway.
  constexpr int kDepth = 300000;
  TXMLNodeTree tree;
  TXMLNode* root = tree.NewNode(ntElement, "Name", {}, nullptr);
  tree.NewNode(ntText, "#text", "Тал", root);
  TXMLNode* parent = root;
  for (int i = 0; i < kDepth; ++i) parent = tree.NewNode(ntElement, "e", {}, parent);
  tree.NewNode(ntText, "#text", "мир", parent);
  tree.NewNode(ntCData, "#cdata-section", "-1", TXMLNodeTree::Parent(parent));
  tree.NewNode(ntComment, "#comment", "no", root);
  tree.NewNode(ntText, "#text", "!", root);
  EXPECT_EQ(root->Text(), "Талмир-1!");
}
