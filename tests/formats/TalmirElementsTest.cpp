/*
 * Tests a list of elements read from an XML node's children, using a counting item class. gAlive
 * tracks how many items are alive, so the tests can check three things: the list holds exactly one
 * reference per item, it releases them all when it goes, and it keeps only the items read before
 * one that throws.
 */
#include "formats/TalmirElements.h"

#include <gtest/gtest.h>

#include "formats/TalmirFileInfoData.h"
#include "tests/formats/XmlTestNodes.h"

namespace {

int gAlive = 0;

class TItem : public TTalmirElement {
public:
  TItem() { ++gAlive; }
  ~TItem() override { --gAlive; }
  void LoadFromXml(const TXMLNode* aNode) override {
    if (!aNode) return;
    if (aNode->HasAttribute("fail")) throw Exception("bad item");
    FNumber = ReadValue(aNode, "n");
  }
  std::string FNumber;
};

TEST(TalmirElementsTest, ListHoldsOneReferencePerItem) {
  {
    TXmlText xml("<list>\n  <a n=\"1\"/>\n  <!--note-->\n  <b><N>2</N></b>text<c/>\n</list>");
    TXMLNodeRef node = xml.Node();
    TTalmirElementList<TItem> list;
    list.LoadChildren(node);
    // A null node adds nothing, so the count stays at three.
    list.LoadChildren(nullptr);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0)->FNumber, "1");
    EXPECT_EQ(list.GetItems(1)->FNumber, "2");
    EXPECT_EQ(list.Items(2)->FNumber, "");
    EXPECT_EQ(list.Items(0)->RefCount(), 1);
    EXPECT_EQ(gAlive, 3);

    TRef<TItem> replacement = MakeRef<TItem>();
    // The list takes its own reference to the replacement and releases the third item it held, so
    // two holders refer to the replacement and three items stay alive.
    list.SetItems(2, replacement.Get());
    EXPECT_EQ(gAlive, 3);
    EXPECT_EQ(replacement->RefCount(), 2);
  }
  EXPECT_EQ(gAlive, 0);
}

TEST(TalmirElementsTest, ItemThatFailsToReadIsNotAppended) {
  TXmlText xml("<list><a n=\"1\"/><a fail=\"1\"/><a n=\"3\"/></list>");
  TXMLNodeRef node = xml.Node();
  TTalmirElementList<TItem> list;
  EXPECT_THROW(list.LoadChildren(node), Exception);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->FNumber, "1");
  EXPECT_EQ(gAlive, 1);
}

} // namespace
