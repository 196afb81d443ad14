/*
 * Tests the reading of model elements. It covers TTalmirElementList, whose items are counted
 * through gAlive, and the field tables that QEL_TALMIR_FIELDS gives a class, where each line names
 * a member, the place in the XML it is read from and how. TRecord uses every kind of line; tests
 * load it with LoadElement and compare ModelLeaves dumps. Other tests check what a second load
 * keeps, how Boolean texts convert, how sub-objects are created and shared until written, and how
 * TShortText keeps texts through copies and moves.
 */
#include "formats/core/TalmirElements.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "formats/recognition/TalmirFileInfoData.h"
#include "tests/formats/ModelTestUtils.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

int gAlive = 0;

class TItem : public TTalmirElement {
public:
  TItem() { ++gAlive; }
  ~TItem() override { --gAlive; }
  void LoadFromXml(const TXMLNode* aNode) override {
    if (!aNode) return;
    if (aNode->HasAttribute("fail")) throw Exception("bad item");
    // For the b element, n comes from its child N, as the expected "2" below shows.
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
    list.LoadChildren(nullptr);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0)->FNumber, "1");
    EXPECT_EQ(list.GetItems(1)->FNumber, "2");
    EXPECT_EQ(list.Items(2)->FNumber, "");
    EXPECT_EQ(list.Items(0)->RefCount(), 1);
    EXPECT_EQ(gAlive, 3);

    TRef<TItem> replacement = MakeRef<TItem>();
    list.SetItems(2, replacement.Get());
    EXPECT_EQ(gAlive, 3);
    EXPECT_EQ(replacement->RefCount(), 2);

    // LoadItems reads only the children named b and appends them after the items already held.
    list.LoadItems(node, "b");
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Items(3)->FNumber, "2");
  }
  EXPECT_EQ(gAlive, 0);
}

TEST(TalmirElementsTest, ItemThatFailsToReadIsNotAppended) {
  TXmlText xml("<list><a n=\"1\"/><a fail=\"1\"/><a n=\"3\"/></list>");
  TXMLNodeRef node = xml.Node();
  TTalmirElementList<TItem> list;
  // The second child throws before it is appended and loading stops there: the third is never
  // read, and only the first item stays alive.
  EXPECT_THROW(list.LoadChildren(node), Exception);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->FNumber, "1");
  EXPECT_EQ(gAlive, 1);
}

// A small model that uses every kind of table line.

class TLeaf : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TLeaf)
  std::string FValue;
};
QEL_TALMIR_FIELDS(TLeaf, Attribute(QEL_F(FValue), "v"))

class TVersionedLeaf : public TLeaf {
  QEL_TALMIR_ELEMENT(TVersionedLeaf)
  std::string FCode;
};
// Through Inherited the subclass also runs TLeaf's line, so it reads v too; its dump lists FCode
// before FValue.
QEL_TALMIR_FIELDS(TVersionedLeaf, Read(QEL_F(FCode), "code"), Inherited<TLeaf>())

class TNamedLeaves : public TTalmirElementList<TLeaf> {
public:
  // The table line Read(FNamed, "named", "item") passes "item" here, so the other child under
  // named is skipped.
  void LoadFromXml(const TXMLNode* aNode, std::string_view anItemName) { LoadItems(aNode, anItemName); }
};

// With no item name the list reads every child element of all; the comment between them is
// skipped.
class TAnyLeaves : public TTalmirElementList<TLeaf> {};

// No table lines of its own. FAbstract is left null: it dumps as <nil>, and a read into it
// asserts.
class TAbstractPart : public TTalmirElement {};

class TRecord : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRecord)
  std::string FText;
  std::string FAlternative;
  std::string FScoped;
  std::string FPresent;
  std::string FFlag;
  std::string FUnescaped;
  std::string FConstant;
  std::string FAttribute;
  std::string FAttributeIfPresent;
  std::string FNamespaced;
  std::string FCustom;
  TSubObject<TLeaf> FLeaf;
  TSubObject<TLeaf> FSame;
  TSubObject<TAbstractPart> FAbstract;
  TNamedLeaves FNamed;
  TAnyLeaves FAll;
};
// The dump follows the order in which members first appear, so FLeaf, named first by CreateAs,
// comes first. Or falls through to the next name while the text is empty, as alt1 and alt2 are. In
// reads value only below scope/inner. kThisNode reads the record's own node. The second FLeaf line
// overwrites what leaf gave it.
QEL_TALMIR_FIELDS(TRecord, CreateAs<TVersionedLeaf>(QEL_F(FLeaf)), Read(QEL_F(FText), "a/b"),
                  Read(QEL_F(FAlternative), "alt1").Or("alt2").Or(AddressNS(":alt3")),
                  Read(QEL_F(FScoped), "value").In("scope/inner"), Read(QEL_F(FPresent), "present").IfPresent(),
                  Read(QEL_F(FFlag), "flag").AsBoolean(), Attribute(QEL_F(FUnescaped), "doc").Unescaped(),
                  Constant(QEL_F(FConstant), "055"), Attribute(QEL_F(FAttribute), "attr"),
                  AttributeIfPresent(QEL_F(FAttributeIfPresent), "maybe"), Read(QEL_F(FNamespaced), AddressNS(":N")),
                  Custom(QEL_F(FCustom), "custom",
                         [](std::string& aText, const TXMLNode* aNode) { aText = aNode->GetAttribute("x") + "!"; }),
                  Read(QEL_F(FLeaf), "leaf"), Read(QEL_F(FSame), kThisNode), Read(QEL_F(FNamed), "named", "item"),
                  Read(QEL_F(FAll), "all"), Read(QEL_F(FAbstract), "abstract"),
                  // A second line for one member: read again from another path, dumped once.
                  Read(QEL_F(FLeaf), "leaf2"))

class TableTest : public ::testing::Test {
protected:
  // FPrefixes is built before SetUp runs, so the prefix p lands in the test's own run and
  // AddressNS names match p:alt3 and p:N.
  void SetUp() override { NameSpace()->FAddressNS = "p"; }
  TTestPrefixes FPrefixes;
};

TEST_F(TableTest, EveryLineReadsItsPlace) {
  TRef<TRecord> record = LoadElement<TRecord>(
      "<r xmlns:p=\"urn:p\" v=\"self\" doc=\"&amp;quot;x&amp;quot;\" attr=\"A\" maybe=\"\">"
      "<a><b>1</b></a><b>decoy</b>"
      "<alt1/><alt2></alt2><p:alt3>3</p:alt3>"
      "<scope><inner><value>s</value></inner></scope><value>decoy</value>"
      "<flag>TRUE</flag><N>decoy</N><p:N>ns</p:N><custom x=\"c\"/>"
      "<leaf v=\"L\"><code>C</code></leaf><leaf2 v=\"L2\"><code>C2</code></leaf2>"
      "<named><item v=\"1\"/><other v=\"x\"/><item v=\"2\"/></named>"
      "<all><x v=\"a\"/><!-- c --><y v=\"b\"/></all></r>");
  // The decoys outside a, outside scope/inner and the unprefixed N are not read. Empty FPresent
  // and FAttributeIfPresent are left out of the dump. The parser turns doc's &amp;quot; into
  // &quot;, which Unescaped turns into a quote.
  EXPECT_THAT(ModelLeaves(*record),
              ElementsAre("FLeaf.FCode=C2", "FLeaf.FValue=L2", "FText=1", "FAlternative=3", "FScoped=s", "FFlag=1",
                          "FUnescaped=\"x\"", "FConstant=055", "FAttribute=A", "FNamespaced=ns", "FCustom=c!",
                          "FSame.FValue=self", "FNamed[0].FValue=1", "FNamed[1].FValue=2", "FAll[0].FValue=a",
                          "FAll[1].FValue=b", "FAbstract=<nil>"));
  EXPECT_TRUE(dynamic_cast<TVersionedLeaf*>(record->FLeaf.Get()));
  EXPECT_EQ(record->FAttributeIfPresent, "");
  // The record has no present element, so IfPresent leaves the text as it was.
  EXPECT_EQ(record->FPresent, "");
}

TEST_F(TableTest, MissingPlacesKeepOrClearAsTheLineSays) {
  TRef<TRecord> record = LoadElement<TRecord>(
      "<r maybe=\"m\"><scope><inner><value>s</value></inner></scope><present>p</present><flag>1</flag>"
      "<a><b>t</b></a><named><item v=\"1\"/></named></r>");
  TXmlText again("<r><scope/><flag/><named><item v=\"2\"/></named></r>");
  // A second load over the same record, whose missing places show which lines keep their old text.
  record->LoadFromXml(again.Node());
  record->LoadFromXml(nullptr);
  // Texts are assigned in every case, scoped and conditional ones only when their place exists, a
  // Boolean only when it is not empty; lists are not cleared.
  EXPECT_EQ(record->FText, "");
  EXPECT_EQ(record->FAttributeIfPresent, "m");
  EXPECT_EQ(record->FScoped, "s");
  EXPECT_EQ(record->FPresent, "p");
  EXPECT_EQ(record->FFlag, "1");
  EXPECT_EQ(record->FNamed.Count(), 2);
  // Without the declared prefix a namespaced name matches nothing, not even the plain one.
  NameSpace()->FAddressNS.clear();
  TRef<TRecord> plain = LoadElement<TRecord>("<r><N>plain</N><alt3>3</alt3></r>");
  EXPECT_EQ(plain->FNamespaced, "");
  EXPECT_EQ(plain->FAlternative, "");
}

TEST_F(TableTest, BooleanTexts) {
  struct TCase {
    const char* Text;
    const char* Expected;
  } cases[] = {{"true", "1"}, {"False", "0"}, {"0", "0"}, {"-2.5", "1"}, {"1,0", "1"}};
  for (const TCase& c : cases)
    EXPECT_EQ(LoadElement<TRecord>(std::string("<r><flag>") + c.Text + "</flag></r>")->FFlag, c.Expected) << c.Text;
  // Other words, and numbers with a blank, raise EConvertError that quotes the text.
  for (const char* bad : {"yes", "truth", "1 0"}) {
    try {
      LoadElement<TRecord>(std::string("<r><flag>") + bad + "</flag></r>");
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid boolean value");
    }
  }
}

TEST_F(TableTest, ConstructionCreatesConcreteSubObjectsAndVersions) {
  TRef<TRecord> record = MakeRef<TRecord>();
  // Construction creates FSame as a TLeaf, and FLeaf, through CreateAs, as a TVersionedLeaf held
  // by the record alone.
  ASSERT_TRUE(record->FSame);
  EXPECT_TRUE(dynamic_cast<TVersionedLeaf*>(record->FLeaf.Get()));
  EXPECT_EQ(record->FLeaf->RefCount(), 1);
  EXPECT_FALSE(record->FAbstract);
  // Empty members are left out of the dump, and FConstant is set only by a load, so a fresh record
  // dumps only the null FAbstract.
  EXPECT_THAT(ModelLeaves(*record), ElementsAre("FAbstract=<nil>"));
  // A table that reads into a sub-object nobody created is a programming error, reported as such.
  EXPECT_THROW(LoadElement<TRecord>("<r><abstract/></r>"), EAssertionFailed);
}

TEST_F(TableTest, SubObjectsNothingIsReadIntoShareOneEmptyObjectUntilWritten) {
  TRef<TRecord> empty = LoadElement<TRecord>("<r/>");
  TRef<TRecord> read = LoadElement<TRecord>("<r><leaf v=\"L\"/></r>");
  TRef<TRecord> fresh = MakeRef<TRecord>();
  const TRecord& constEmpty = *empty;
  const TRecord& constRead = *read;
  const TRecord& constFresh = *fresh;
  // Nothing was read into these: one empty object of the versioned class serves both.
  EXPECT_EQ(constEmpty.FLeaf.Get(), constFresh.FLeaf.Get());
  EXPECT_TRUE(dynamic_cast<const TVersionedLeaf*>(constFresh.FLeaf.Get()));
  EXPECT_EQ(constFresh.FLeaf->FValue, "");
  // A read gives the holder an object of its own, of the same class.
  EXPECT_NE(constRead.FLeaf.Get(), constFresh.FLeaf.Get());
  EXPECT_TRUE(dynamic_cast<const TVersionedLeaf*>(constRead.FLeaf.Get()));
  EXPECT_EQ(constRead.FLeaf->RefCount(), 1);
  // So does a write through a non-const holder; the other holders still read an empty object.
  empty->FLeaf->FValue = "written";
  EXPECT_EQ(constEmpty.FLeaf->FValue, "written");
  EXPECT_TRUE(dynamic_cast<const TVersionedLeaf*>(constEmpty.FLeaf.Get()));
  EXPECT_EQ(constFresh.FLeaf->FValue, "");
  EXPECT_THAT(ModelLeaves(*fresh), ElementsAre("FAbstract=<nil>"));
  // The write now shows in the dump, and the earlier load of <r/> set FConstant.
  EXPECT_THAT(ModelLeaves(*empty), ElementsAre("FLeaf.FValue=written", "FConstant=055", "FAbstract=<nil>"));
}

TEST(ShortTextTest, KeepsTextsOfEveryLengthThroughCopiesAndMoves) {
  // The lengths cover empty, one, seven and eight bytes, and a longer multibyte text.
  for (const std::string text : {"", "1", "1234567", "12345678", "за пределами границ"}) {
    TShortText kept(text);
    EXPECT_EQ(kept.View(), text);
    EXPECT_EQ(kept.size(), text.size());
    EXPECT_EQ(kept.empty(), text.empty());
    TShortText copy(kept);
    TShortText moved(std::move(kept));
    EXPECT_EQ(copy, text);
    EXPECT_EQ(moved, text);
    // Moving leaves the source empty.
    EXPECT_TRUE(kept.empty());
    // Each length replaced by a longer and a shorter one, and by itself.
    copy = std::string_view("долгий текст примечания");
    EXPECT_EQ(copy, "долгий текст примечания");
    copy = std::string_view("ab");
    EXPECT_EQ(copy, "ab");
    // Self-assignment must keep the text unchanged.
    moved = moved;
    EXPECT_EQ(moved.Str(), text);
    copy = std::move(moved);
    EXPECT_EQ(copy, text);
  }
}

class TShortRecord : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TShortRecord)
  TShortText FText;
  TShortText FFlag;
  TShortText FAttribute;
};
// The same kinds of table lines as in TRecord, over TShortText members.
QEL_TALMIR_FIELDS(TShortRecord, Read(QEL_F(FText), "t"), Read(QEL_F(FFlag), "flag").AsBoolean(),
                  AttributeIfPresent(QEL_F(FAttribute), "a"))

TEST_F(TableTest, ShortTextMembersAreReadAndDumpedAsTexts) {
  TRef<TShortRecord> record =
      LoadElement<TShortRecord>("<r a=\"в границах участка\"><t>8,6</t><flag>true</flag></r>");
  EXPECT_EQ(record->FText, "8,6");
  EXPECT_THAT(ModelLeaves(*record), ElementsAre("FText=8,6", "FFlag=1", "FAttribute=в границах участка"));
  TXmlText again("<r><flag/></r>");
  // t is missing, so FText is cleared; the empty flag keeps 1, and a, read only if present, keeps
  // its text.
  record->LoadFromXml(again.Node());
  EXPECT_TRUE(record->FText.empty());
  EXPECT_THAT(ModelLeaves(*record), ElementsAre("FFlag=1", "FAttribute=в границах участка"));
}

} // namespace
