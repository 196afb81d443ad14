/*
 * Tests the classifier item tree of layer, style, semantic table and field items. It covers
 * loading from host layers or classifier groups, finding items by guid, caption, name or link,
 * check states, removal of new elements, copy and assign, and writing links and ticked items as
 * XML. The adapter classes wrap host layers and tables so that one object is both a classifier
 * item and the host interface. DumpTree and DumpXml flatten a tree or an XML element into indented
 * lines, so each test compares a whole result at once. Before each test the fixture adds a table
 * with one field to the Buildings layer.
 */
#include "KorvanLib/Helpers/ClassifierItems.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "KorvanLib/Helpers/KorvanAPIHelpers.h"
#include "platform/xml/XmlDocument.h"
#include "tests/KorvanLib/Helpers/HelpersFixture.h"

namespace {

// ---- a classifier over the stand-in host's layers and tables ----

class TTestItemList : public TRefObject, public IClassifierItemList {
public:
  int32_t Count() override { return static_cast<int32_t>(FItems.size()); }
  // Item uses at(), so an index outside the list throws std::out_of_range instead of reading past
  // the vector.
  TRef<IClassifierItem> Item(int32_t anIndex) override { return FItems.at(static_cast<size_t>(anIndex)); }
  std::vector<TRef<IClassifierItem>> FItems;
};

// A group of the classifier: sub-items and semantic-table items of its own.
class TTestClassifierItem : public TRefObject, public virtual IClassifierItem {
public:
  TTestClassifierItem(std::string anId, std::string aCaption) : FId(std::move(anId)), FCaption(std::move(aCaption)) {}
  std::string Id() override { return FId; }
  std::string Caption() override { return FCaption; }
  // Any kind other than cikSubItems yields the table list, so these two lists are all a loader can
  // reach.
  TRef<IClassifierItemList> Items(int32_t aKind) override { return aKind == cikSubItems ? FSubItems : FTables; }
  // Plain groups report no host object; the wrapping subclasses below override this.
  TKorvanBool IsHostObject() override { return KorvanFalse; }

  TRef<TTestItemList> FSubItems = MakeRef<TTestItemList>();
  TRef<TTestItemList> FTables = MakeRef<TTestItemList>();

private:
  std::string FId, FCaption;
};

// A classifier item that is a host layer.
class TTestClassifierLayer : public TTestClassifierItem, public IKorvanLayer {
public:
  // Id comes from the wrapped layer while the caption is the classifier's own, so a loaded item
  // can show a caption that differs from the host name.
  TTestClassifierLayer(TRef<IKorvanLayer> aLayer, std::string aCaption)
      : TTestClassifierItem(aLayer->Id(), std::move(aCaption)), FLayer(std::move(aLayer)) {}
  // Reporting a host object goes together with implementing IKorvanLayer; TFalseLayer below
  // reports it without the interface, and loading then throws.
  TKorvanBool IsHostObject() override { return KorvanTrue; }
  std::string Id() override { return FLayer->Id(); }
  std::string Name() override { return FLayer->Name(); }
  void SetName(const std::string& aName) override { FLayer->SetName(aName); }
  std::string MapId() override { return FLayer->MapId(); }
  TRef<IKorvanStyles> Styles() override { return FLayer->Styles(); }
  TRef<IKorvanSemTables> SemTables() override { return FLayer->SemTables(); }
  TRef<IKorvanAC> AccessControl() override { return FLayer->AccessControl(); }
  void Save() override { FLayer->Save(); }
  void Delete() override { FLayer->Delete(); }

private:
  TRef<IKorvanLayer> FLayer;
};

// A classifier table item that is a host semantic table.
class TTestClassifierTable : public TTestClassifierItem, public IKorvanSemTable {
public:
  // Wraps a host table the same way; when this caption is empty, the loaded item shows the host
  // table's own caption instead, as the bare item shows.
  TTestClassifierTable(TRef<IKorvanSemTable> aTable, std::string aCaption)
      : TTestClassifierItem(aTable->Id(), std::move(aCaption)), FTable(std::move(aTable)) {}
  TKorvanBool IsHostObject() override { return KorvanTrue; }
  std::string Id() override { return FTable->Id(); }
  std::string Name() override { return FTable->Name(); }
  void SetName(const std::string& aName) override { FTable->SetName(aName); }
  std::string DbTableName() override { return FTable->DbTableName(); }
  void SetDbTableName(const std::string& aName) override { FTable->SetDbTableName(aName); }
  int32_t LinkType() override { return FTable->LinkType(); }
  void SetLinkType(int32_t aLinkType) override { FTable->SetLinkType(aLinkType); }
  std::string OwnerId() override { return FTable->OwnerId(); }
  TRef<IKorvanSysObjectInfo> OwnerLayer() override { return FTable->OwnerLayer(); }
  TRef<IKorvanSemFields> Fields() override { return FTable->Fields(); }
  TRef<IKorvanSemDbTable> DbTable() override { return FTable->DbTable(); }
  TRef<IKorvanAC> AccessControl() override { return FTable->AccessControl(); }
  void Save() override { FTable->Save(); }
  void Delete() override { FTable->Delete(); }

private:
  TRef<IKorvanSemTable> FTable;
};

// ---- fixture ----

class ClassifierItemsTest : public HelpersFixture {
protected:
  void SetUp() override {
    HelpersFixture::SetUp();
    // The classifier tests place this table under groups other than its host layer.
    Extra = AddTable(*Buildings, "Дополнительно", {{"NOTE", "Примечание"}});
  }
  void TearDown() override {
    // Extra is released before the base fixture tears down the host it belongs to.
    Extra = nullptr;
    HelpersFixture::TearDown();
  }

  // The parcels layer loaded from the host.
  TRef<TLayerItem> LoadParcels() {
    // Guid, caption and name are set up front, and Load must report success for a layer that has
    // styles and tables.
    TRef<TLayerItem> layer = MakeRef<TLayerItem>(Global(Parcels->Id()), "Участки", "Участки");
    EXPECT_TRUE(layer->Load(*Helper, *Parcels));
    return layer;
  }

  TRef<IKorvanSemTable> Extra;
};

// "class guid caption name type" of an item and, indented, of its descendants.
void DumpTree(TBaseItem& anItem, std::vector<std::string>& aLines, const std::string& anIndent = "") {
  // The kind is found by dynamic_cast in this order, falling back to base, so each line names
  // which of the four item classes matched first.
  const char* kind = dynamic_cast<TLayerItem*>(&anItem)      ? "layer"
                     : dynamic_cast<TStyleItem*>(&anItem)    ? "style"
                     : dynamic_cast<TSemTableItem*>(&anItem) ? "table"
                     : dynamic_cast<TSemFieldItem*>(&anItem) ? "field"
                                                             : "base";
  // KorvanObjectType is printed as its number; in the expectations, layers show 4, styles 5,
  // tables 6, fields -1 and a cleared item 0.
  aLines.push_back(anIndent + kind + " " + anItem.Guid() + " | " + anItem.Caption() + " | " + anItem.Name() + " | " +
                   std::to_string(anItem.KorvanObjectType()));
  for (TBaseItem* child : anItem.Items())
    DumpTree(*child, aLines, anIndent + "  ");
}

std::vector<std::string> Dump(TBaseItem& anItem) {
  std::vector<std::string> lines;
  DumpTree(anItem, lines);
  return lines;
}

// "name attr=value ..." of every element below anElement, indented by depth.
void DumpXml(const TXmlElement& anElement, std::vector<std::string>& aLines, const std::string& anIndent = "") {
  // Only element children are dumped, and attributes print in the order Attributes() yields them,
  // which the expected lines rely on.
  for (const TXmlElement& child : anElement.ChildElements()) {
    std::string line = anIndent + child.NodeName();
    for (const auto& [name, value] : child.Attributes())
      line += " " + name + "=" + value;
    aLines.push_back(line);
    DumpXml(child, aLines, anIndent + "  ");
  }
}

std::vector<std::string> DumpXml(const TXmlElement& anElement) {
  std::vector<std::string> lines;
  DumpXml(anElement, lines);
  return lines;
}

TEST_F(ClassifierItemsTest, LoadsStylesTablesAndFieldsOfAHostLayer) {
  TRef<TLayerItem> layer = LoadParcels();
  // A field's guid is its table's guid, "_" and its name; a table's name is the host DbTableName;
  // captions such as "Area sq" come from the host fields.
  const std::string table = Global(Info->Id());
  const std::vector<std::string> expected = {
      "layer " + Global(Parcels->Id()) + " | Участки | Участки | 4",
      "  style " + Global(Parcel->Id()) + " | Участок | Участок | 5",
      "  style " + Global(Label->Id()) + " | Подпись | Подпись | 5",
      "  table " + table + " | Сведения | " + Info->DbTableName() + " | 6",
      "    field " + table + "_KN | Кадастровый номер | KN | -1",
      "    field " + table + "_AREA | Area sq | AREA | -1",
      "    field " + table + "_PRICE | Стоимость | PRICE | -1",
  };
  EXPECT_EQ(Dump(*layer), expected);

  // Loading again replaces the children; a layer without styles and tables adds none.
  EXPECT_TRUE(layer->Load(*Helper, *Parcels));
  EXPECT_EQ(layer->Items().Count(), 3);
  TRef<TLayerItem> empty = MakeRef<TLayerItem>();
  // A layer with no styles or tables makes Load return false.
  EXPECT_FALSE(empty->Load(*Helper, *AddLayer("Пустой")));
  EXPECT_EQ(empty->Items().Count(), 0);
}

TEST_F(ClassifierItemsTest, LoadsFromClassifierGroupsLayersAndVirtualTables) {
  TRef<TTestClassifierItem> root = MakeRef<TTestClassifierItem>("grp-1", "Кадастр");
  TRef<TTestClassifierLayer> parcels = MakeRef<TTestClassifierLayer>(Parcels, "Земельные участки");
  // parcels gets Extra as a classifier table, in addition to the Info table it has on the host.
  parcels->FTables->FItems.push_back(MakeRef<TTestClassifierTable>(Extra, "Дополнительные сведения"));
  TRef<TTestClassifierItem> group = MakeRef<TTestClassifierItem>("grp-2", "Прочее");
  TRef<TTestClassifierTable> bare = MakeRef<TTestClassifierTable>(Extra, "");
  // The first entry is not a host object and is skipped on load; bare has an empty caption.
  group->FTables->FItems = {MakeRef<TTestClassifierItem>("not-a-table", "Не таблица"), bare};
  root->FSubItems->FItems = {parcels, group};
  // A group's own tables are not read when it has sub-items.
  root->FTables->FItems.push_back(bare);

  TRef<TLayerItem> item = MakeRef<TLayerItem>();
  EXPECT_TRUE(item->Load(*Helper, *root));
  const std::string info = Global(Info->Id());
  const std::string extra = Global(Extra->Id());
  // Both groups become layer items whose caption and name are the classifier caption. The wrapped
  // layer keeps the classifier caption but the host name. Extra appears once per classifier entry,
  // with "Дополнительно" taking the place of bare's empty caption.
  const std::vector<std::string> expected = {
      "layer grp-1 | Кадастр | Кадастр | 4",
      "  layer " + Global(Parcels->Id()) + " | Земельные участки | Участки | 4",
      "    style " + Global(Parcel->Id()) + " | Участок | Участок | 5",
      "    style " + Global(Label->Id()) + " | Подпись | Подпись | 5",
      "    table " + info + " | Сведения | " + Info->DbTableName() + " | 6",
      "      field " + info + "_KN | Кадастровый номер | KN | -1",
      "      field " + info + "_AREA | Area sq | AREA | -1",
      "      field " + info + "_PRICE | Стоимость | PRICE | -1",
      "    table " + extra + " | Дополнительные сведения | " + Extra->DbTableName() + " | 6",
      "      field " + extra + "_NOTE | Примечание | NOTE | -1",
      "  layer grp-2 | Прочее | Прочее | 4",
      "    table " + extra + " | Дополнительно | " + Extra->DbTableName() + " | 6",
      "      field " + extra + "_NOTE | Примечание | NOTE | -1",
  };
  EXPECT_EQ(Dump(*item), expected);
  // VirtualItem keeps the classifier item each loaded item came from, for groups and tables alike.
  EXPECT_EQ(item->VirtualItem().Get(), static_cast<IClassifierItem*>(root.Get()));
  EXPECT_EQ(item->Items().Items(1)->VirtualItem().Get(), static_cast<IClassifierItem*>(group.Get()));
  EXPECT_EQ(item->Items().Items(1)->Items().Items(0)->VirtualItem().Get(), static_cast<IClassifierItem*>(bare.Get()));

  // A classifier item that claims to be a host layer without being one raises; the sub-items loaded
  // before it stay, it is not appended.
  class TFalseLayer : public TTestClassifierItem {
  public:
    using TTestClassifierItem::TTestClassifierItem;
    TKorvanBool IsHostObject() override { return KorvanTrue; }
  };
  root->FSubItems->FItems.push_back(MakeRef<TFalseLayer>("grp-3", "Ошибка"));
  // Load raises EIntfCastError when an item reports a host object whose interface it does not
  // implement.
  EXPECT_THROW(item->Load(*Helper, *root), EIntfCastError);
  EXPECT_EQ(item->Items().Count(), 2);
}

// A small host-side tree: layer > style, table > two fields; "_NewObject" items among them.
TRef<TLayerItem> SmallTree(const std::string& aPrefix) {
  // Guids start with aPrefix so two trees built side by side never share one; field guids follow
  // the table guid + "_" + name pattern that loading produces.
  TRef<TLayerItem> layer = MakeRef<TLayerItem>(aPrefix + "L", "Участки (площадной)", "parcels");
  TRef<TStyleItem> style = MakeRef<TStyleItem>(aPrefix + "S", "Граница", "border");
  TRef<TSemTableItem> table = MakeRef<TSemTableItem>(aPrefix + "T", "Сведения", "info");
  TRef<TSemFieldItem> kn = MakeRef<TSemFieldItem>(aPrefix + "T_KN", "Номер", "KN");
  TRef<TSemFieldItem> area = MakeRef<TSemFieldItem>(aPrefix + "T_AREA", "Площадь", "AREA");
  // KN is the table's key field and AREA its style field, which CopyAndAssign checks after
  // copying.
  kn->SetIsKeyField(true);
  area->SetIsStyleField(true);
  table->Items().Add(kn.Get());
  table->Items().Add(area.Get());
  layer->Items().Add(style.Get());
  layer->Items().Add(table.Get());
  return layer;
}

TEST_F(ClassifierItemsTest, FindsByGuidCaptionNameAndLink) {
  TRef<TLayerItem> tree = SmallTree("a");
  TBaseItem* table = tree->Items().Items(1);
  TBaseItem* kn = table->Items().Items(0);
  // "AT_KN" finds the item stored as "aT_KN", so guid lookup ignores letter case.
  EXPECT_EQ(tree->FindByGuid("AT_KN"), kn);
  EXPECT_TRUE(tree->ContainsByGuid("aS"));
  EXPECT_FALSE(tree->ContainsByGuid("aX"));

  // Captions: shape-kind suffix, letter case and blanks do not count; 64 characters are compared.
  EXPECT_EQ(tree->FindByCaption("  УЧАСТКИ ", false), tree.Get());
  // Both sides drop the shape-kind suffix, so "(точечный)" still matches "(площадной)".
  EXPECT_EQ(tree->FindByCaption("участки (точечный)", false), tree.Get());
  // The caption search reaches fields two levels down.
  EXPECT_EQ(tree->FindByCaption("площадь", false), table->Items().Items(1));
  const std::string longCaption = std::string(60, 'x') + "Щуки";
  table->SetCaption(longCaption + " и прочее");
  // 60 "x" plus "Щуки" is exactly 64 characters, so " и прочее" and "!" fall beyond the compared
  // part and the captions match; the 63-character query below fails, so a shorter query is no
  // prefix match.
  EXPECT_EQ(tree->FindByCaption(longCaption + "!", false), table);
  EXPECT_EQ(tree->FindByCaption(std::string(60, 'x') + "Щук", false), nullptr);
  // Every trailing suffix is stripped, along with the outer blanks.
  EXPECT_EQ(TBaseItem::NormalizeCaption(" Дома (линейный)(площадной) "), "Дома");

  // A linked root is found unless only unlinked items are asked for; linked children are never found.
  TRef<TLayerItem> other = SmallTree("b");
  tree->SetLinks(other.Get());
  kn->SetLinks(other->Items().Items(1)->Items().Items(0));
  // The linked root is returned when the flag is false and skipped when it is true.
  EXPECT_EQ(tree->FindByCaption("Участки", false), tree.Get());
  EXPECT_EQ(tree->FindByCaption("Участки", true), nullptr);
  // kn is linked, so neither its caption nor its name is found, whatever the flag.
  EXPECT_EQ(tree->FindByCaption("Номер", false), nullptr);
  EXPECT_EQ(tree->FindByName("KN", false), nullptr);
  // Names are also compared without letter case.
  EXPECT_EQ(tree->FindByName("area", false), table->Items().Items(1));
  EXPECT_EQ(tree->FindByName("PARCELS", true), nullptr);

  TBaseItem* found = nullptr;
  // FindByContainsLink finds the item whose link is the given one and writes it to found.
  EXPECT_TRUE(tree->FindByContainsLink(other->Items().Items(1)->Items().Items(0), found));
  EXPECT_EQ(found, kn);
  EXPECT_FALSE(tree->FindByContainsLink(other->Items().Items(0), found));
  // A failed search resets found to nullptr rather than keeping the previous hit.
  EXPECT_EQ(found, nullptr);
  EXPECT_TRUE(kn->IsLinkedWith(other->Items().Items(1)->Items().Items(0)));
  EXPECT_FALSE(kn->IsLinkedWith(other->Items().Items(1)->Items().Items(1)));
  // table itself was never linked, though its child is.
  EXPECT_FALSE(table->IsLinkedWith(other.Get()));
}

TEST_F(ClassifierItemsTest, TickStatesImportMarksAndNewElements) {
  TRef<TLayerItem> tree = SmallTree("a");
  TBaseItem* table = tree->Items().Items(1);
  EXPECT_FALSE(tree->IsCheckState(ncsChecked, true));
  table->Items().Items(1)->SetCheckState(ncsChecked);
  // With false, one ticked field two levels down is enough for the layer to answer true.
  EXPECT_TRUE(tree->IsCheckState(ncsChecked, false));
  EXPECT_FALSE(tree->IsCheckState(ncsMixed, true));

  struct TCase {
    std::string Guid;
    bool Linked;
    TNodeCheckState LinkedState;
    bool ForImport;
  };
  // For unlinked items, a "_NewMapObject" or "_NewObject" marker in the guid decides, even in
  // mid-guid. For a linked plain item the peer's state decides: ncsUnchecked gives false, ncsMixed
  // gives true. An unlinked peer's state plays no part.
  const std::vector<TCase> cases = {
      {"_NewMapObject", false, ncsUnchecked, true},
      {"x_NewObject_7", false, ncsUnchecked, true},
      {"plain", false, ncsChecked, false},
      {"plain", true, ncsUnchecked, false},
      {"plain", true, ncsMixed, true},
      {"_newmapobject", true, ncsUnchecked, false},
  };
  for (const TCase& c : cases) {
    // A peer is made for every case but is joined only when Linked is set.
    TRef<TBaseItem> item = MakeRef<TBaseItem>(c.Guid, "", "");
    TRef<TBaseItem> peer = MakeRef<TBaseItem>("peer", "", "");
    peer->SetCheckState(c.LinkedState);
    if (c.Linked) item->SetLinks(peer.Get());
    EXPECT_EQ(item->IsForImport(), c.ForImport) << c.Guid << " " << c.Linked << " " << int(c.LinkedState);
  }

  // New objects go with their children; "_NewMapObject" stays.
  TRef<TSemTableItem> fresh = MakeRef<TSemTableItem>("T_NewObject_1", "Новая", "new");
  TRef<TSemFieldItem> freshField = MakeRef<TSemFieldItem>("T_NewObject_1_F", "Поле", "F");
  fresh->Items().Add(freshField.Get());
  tree->Items().Add(fresh.Get());
  table->Items().Add(MakeRef<TSemFieldItem>("_NewMapObject", "Объект", "OBJ").Get());
  table->Items().Add(MakeRef<TSemFieldItem>("aT_NewObject", "Новое", "NEW").Get());
  // Captured before removal, so the drop caused by taking fresh out of the tree can be measured.
  const int32_t before = freshField->RefCount();
  tree->RemoveNewElements();
  // Three children before, two after: fresh is gone.
  EXPECT_EQ(tree->Items().Count(), 2);
  std::vector<std::string> names;
  for (TBaseItem* field : table->Items())
    names.push_back(field->Name());
  // "aT_NewObject" is removed while "_NewMapObject" stays.
  EXPECT_EQ(names, (std::vector<std::string>{"KN", "AREA", "OBJ"}));
  // Taken out of the tree, and its own new child out of it.
  EXPECT_EQ(fresh->RefCount(), 1);
  EXPECT_EQ(fresh->Items().Count(), 0);
  EXPECT_EQ(freshField->RefCount(), before - 1);
}

TEST_F(ClassifierItemsTest, CopyAndAssign) {
  TRef<TLayerItem> source = SmallTree("a");
  TRef<TLayerItem> copy = MakeRef<TLayerItem>();
  source->SetCheckState(ncsMixed);
  source->SetExpanded(true);
  // With true, CopyTo also carries over the check state and the expanded flag, and links original
  // and copy.
  source->CopyTo(*copy, true);
  EXPECT_EQ(Dump(*copy), Dump(*source));
  EXPECT_EQ(copy->CheckState(), ncsMixed);
  EXPECT_TRUE(copy->Expanded());
  // Each copy and its original are linked with each other, at every level.
  std::vector<std::pair<TBaseItem*, TBaseItem*>> pairs = {{source.Get(), copy.Get()}};
  // Breadth-first walk over matching pairs; the loop indexes the vector rather than iterating it,
  // so appended pairs are reached and no iterator is invalidated.
  for (size_t i = 0; i < pairs.size(); ++i) {
    auto [original, copied] = pairs[i];
    EXPECT_NE(original, copied);
    EXPECT_EQ(original->Links(), copied) << original->Guid();
    EXPECT_EQ(copied->Links(), original) << original->Guid();
    ASSERT_EQ(original->Items().Count(), copied->Items().Count());
    for (int32_t j = 0; j < original->Items().Count(); ++j)
      pairs.emplace_back(original->Items().Items(j), copied->Items().Items(j));
  }
  // 5 pairs: the layer, the style, the table and its two fields.
  EXPECT_EQ(pairs.size(), 5u);
  auto* table = dynamic_cast<TSemTableItem*>(copy->Items().Items(1));
  ASSERT_NE(table, nullptr);
  // The copy rebuilds its key and style field lists from the copied flags.
  ASSERT_EQ(table->GetKeyFields().size(), 1u);
  EXPECT_EQ(table->GetKeyFields()[0]->Name(), "KN");
  ASSERT_EQ(table->GetStyleFields().size(), 1u);
  EXPECT_EQ(table->GetStyleFields()[0]->Name(), "AREA");

  // Without the self link the copy takes the original's link.
  TRef<TBaseItem> peer = MakeRef<TBaseItem>("peer", "", "");
  TRef<TStyleItem> style = MakeRef<TStyleItem>("s", "Стиль", "style");
  style->SetLinks(peer.Get());
  TRef<TStyleItem> styleCopy = MakeRef<TStyleItem>();
  style->CopyTo(*styleCopy, false);
  // With false the copy is linked to the original's partner, and the original keeps that link.
  EXPECT_EQ(styleCopy->Links(), peer.Get());
  EXPECT_EQ(style->Links(), peer.Get());

  // Assign shares the children and copies the field flags; Clear resets everything.
  TRef<TLayerItem> assigned = MakeRef<TLayerItem>();
  assigned->Assign(*source);
  // Assign shares the same child objects instead of copying them, and takes over source's link,
  // which is copy from the CopyTo above.
  EXPECT_EQ(assigned->Items().Items(1), source->Items().Items(1));
  EXPECT_EQ(assigned->Links(), copy.Get());
  TRef<TSemFieldItem> field = MakeRef<TSemFieldItem>();
  field->Assign(*source->Items().Items(1)->Items().Items(0));
  EXPECT_TRUE(field->IsKeyField());
  EXPECT_EQ(field->Name(), "KN");
  assigned->Clear();
  // After Clear, guid, caption and name are empty and the type is 0.
  EXPECT_EQ(Dump(*assigned), (std::vector<std::string>{"layer  |  |  | 0"}));
  EXPECT_FALSE(assigned->IsLinked());
  // Clearing the assigned item leaves source's own child list intact.
  EXPECT_EQ(source->Items().Count(), 2);
}

TEST_F(ClassifierItemsTest, LinksRoundTripThroughXml) {
  TRef<TLayerItem> host = LoadParcels();
  // The other side: a layer of an exchange file with its own style, table and fields.
  TRef<TLayerItem> file = MakeRef<TLayerItem>("ext-1", "Участки 2024", "Участки 2024");
  TRef<TStyleItem> fileStyle = MakeRef<TStyleItem>("ext-1-s", "Полигон", "polygon");
  TRef<TSemTableItem> fileTable = MakeRef<TSemTableItem>("ext-1-t", "Атрибуты", "attrs");
  TRef<TSemFieldItem> fileNumber = MakeRef<TSemFieldItem>("ext-1-t-cn", "Номер", "CAD_NUM");
  fileTable->Items().Add(fileNumber.Get());
  file->Items().Add(fileStyle.Get());
  file->Items().Add(fileTable.Get());

  TBaseItem* label = host->FindByGuid(Global(Label->Id()));
  TBaseItem* table = host->FindByGuid(Global(Info->Id()));
  TBaseItem* number = host->FindByName("KN", false);
  ASSERT_TRUE(label && table && number);
  // Only the layer, the Label style and the KN field are linked; the Parcel style and the Info
  // table stay unlinked.
  host->SetLinks(file.Get());
  label->SetLinks(fileStyle.Get());
  number->SetLinks(fileNumber.Get());
  // SaveToXml is called on a root that holds the layer, so the layer itself becomes an element
  // under links.
  TRef<TBaseItem> root = MakeRef<TBaseItem>();
  root->Items().Add(host.Get());

  TXmlDocument saved;
  TXmlElement links = saved.CreateDocumentElement("links");
  root->SaveToXml(links);
  // The document goes through a real file under the test binary directory, which is removed right
  // after loading.
  const std::string fileName = std::string(QEL_TEST_BINARY_DIR) + "/classifier-links.xml";
  saved.SaveToFile(fileName);
  TXmlDocument loaded;
  loaded.LoadFromFile(fileName);
  std::remove(fileName.c_str());

  // The unlinked style is left out, while the unlinked table is written without externId because
  // it holds a linked field; the field is named by its own name KN and its partner's name CAD_NUM,
  // not by guids.
  const std::vector<std::string> expected = {
      "layer korvanId=" + Global(Parcels->Id()) + " externId=ext-1",
      "  style korvanId=" + Global(Label->Id()) + " externId=ext-1-s",
      "  semTable korvanId=" + Global(Info->Id()),
      "    field korvanId=KN externId=CAD_NUM",
  };
  EXPECT_EQ(DumpXml(loaded.DocumentElement()), expected);

  // Every link read back joins the same two items as before.
  auto linked = [](TBaseItem* anItem, TBaseItem* aPartner) {
    return anItem && aPartner && anItem->IsLinkedWith(aPartner) && anItem->Links() == aPartner;
  };
  int checked = 0;
  for (const TXmlElement& element : loaded.DocumentElement().SelectNodes("layer")) {
    EXPECT_TRUE(linked(host->FindByGuid(element.GetAttr("korvanId")), file->FindByGuid(element.GetAttr("externId"))));
    ++checked;
    for (const TXmlElement& style : element.SelectNodes("style")) {
      EXPECT_TRUE(linked(host->FindByGuid(style.GetAttr("korvanId")), file->FindByGuid(style.GetAttr("externId"))));
      ++checked;
    }
    for (const TXmlElement& field : element.SelectNodes("semTable/field")) {
      // A field's item is named by its table's id and its own name.
      const std::string tableId = field.ParentElement().GetAttr("korvanId");
      EXPECT_TRUE(linked(host->FindByGuid(tableId + "_" + field.GetAttr("korvanId")),
                         file->FindByName(field.GetAttr("externId"), false)));
      ++checked;
    }
  }
  // Three elements are checked: the layer, one style and one field.
  EXPECT_EQ(checked, 3);

  // A linked table names its partner by name; unlinked items write nothing.
  table->SetLinks(fileTable.Get());
  number->SetLinks(nullptr);
  label->SetLinks(nullptr);
  TXmlDocument again;
  TXmlElement node = again.CreateDocumentElement("links");
  root->SaveToXml(node);
  EXPECT_EQ(DumpXml(node), (std::vector<std::string>{"layer korvanId=" + Global(Parcels->Id()) + " externId=ext-1",
                                                     "  semTable korvanId=" + Global(Info->Id()) + " externId=attrs"}));
}

TEST_F(ClassifierItemsTest, TickedItemsAsExchangeXml) {
  TRef<TLayerItem> tree = SmallTree("a");
  TRef<TLayerItem> file = SmallTree("b");
  // The slash and the colon in this name become "_" in the file name, while the space stays.
  file->SetName("Участки/2024: итог");
  tree->SetLinks(file.Get());
  TBaseItem* style = tree->Items().Items(0);
  TBaseItem* table = tree->Items().Items(1);
  style->SetLinks(file->Items().Items(0));
  table->SetLinks(file->Items().Items(1));
  // KN is linked to the file's AREA field, so it is written with externId AREA.
  table->Items().Items(0)->SetLinks(file->Items().Items(1)->Items().Items(1));
  for (TBaseItem* item : {static_cast<TBaseItem*>(tree.Get()), style, table, table->Items().Items(0)})
    item->SetCheckState(ncsChecked);
  // Ticking table and then setting it mixed leaves it ncsMixed; AREA is never ticked and so is not
  // written.
  table->SetCheckState(ncsMixed);

  TXmlDocument doc;
  TXmlElement node = doc.CreateDocumentElement("export");
  tree->SaveSelectedToXml(node);
  // The ticked, linked layer writes its partner's name as a .geojson file. The linked style writes
  // one element per geometry kind, and the linked table writes SemTable; neither uses its
  // partner's name.
  const std::vector<std::string> expected = {
      "layer korvanId=aL externId=Участки_2024_ итог.geojson",
      "  style korvanId=aS externId=Polygon",
      "  style korvanId=aS externId=MultiPolygon",
      "  style korvanId=aS externId=Point",
      "  style korvanId=aS externId=MultiPoint",
      "  style korvanId=aS externId=LineString",
      "  style korvanId=aS externId=MultiLineString",
      "  semTable korvanId=aT externId=SemTable",
      "    field korvanId=KN externId=AREA",
  };
  EXPECT_EQ(DumpXml(node), expected);

  // Unlinked ticked items write no external names; unticked ones write nothing.
  tree->SetLinks(nullptr);
  style->SetLinks(nullptr);
  table->SetLinks(nullptr);
  table->Items().Items(0)->SetLinks(nullptr);
  table->Items().Items(1)->SetCheckState(ncsUnchecked);
  TXmlElement plain = doc.CreateDocumentElement("export");
  tree->SaveSelectedToXml(plain);
  // Ticked but unlinked items are still written, with korvanId only.
  EXPECT_EQ(DumpXml(plain), (std::vector<std::string>{"layer korvanId=aL", "  style korvanId=aS",
                                                      "  semTable korvanId=aT", "    field korvanId=KN"}));
}

// Exactly the exchange's 29 signs become "_"; a number goes before the extension only where two layers
// would otherwise write one file.
TEST_F(ClassifierItemsTest, ExchangeFileNamesReplaceTheExchangesSignsAndAreUnique) {
  // The 200-letter name is written with only its first 128 letters before the extension.
  std::string long200, long128;
  for (int i = 0; i < 200; ++i)
    long200 += "ж";
  for (int i = 0; i < 128; ++i)
    long128 += "ж";
  struct TCase {
    std::string LinkedName;
    std::string FileName;
    bool InGroup; // written inside a group's element
  };
  // In the order the layers are written.
  const std::vector<TCase> cases = {
      {"Участки 2024", "Участки 2024.geojson", false},
      {"a/b\\c", "a_b_c.geojson", false},
      {"..\\..\\etc\\passwd", "______etc_passwd.geojson", true},
      {"x|y", "x|y.geojson", false},
      {"tab\tline\ncode\x01" "del\x7f", "tab\tline\ncode\x01" "del\x7f.geojson", false},
      {"[a]{b}(c)<d>+-*=&^%#@~`!?.,;:\"'", "_a__b__c__d_" + std::string(19, '_') + ".geojson", false},
      {"Участки 2024", "Участки 2024_2.geojson", true},
      {"УЧАСТКИ 2024", "УЧАСТКИ 2024_3.geojson", false},
      {"a.b", "a_b.geojson", false},
      {"a/b", "a_b_2.geojson", true},
      {long200, long128 + ".geojson", false},
  };
  // "Участки 2024" recurs inside a group and gets _2, and "УЧАСТКИ 2024" gets _3, so names clash
  // across groups and regardless of letter case; "a/b" becomes "a_b", already taken by "a.b",
  // hence _2.
  TRef<TBaseItem> root = MakeRef<TBaseItem>();
  std::vector<TRef<TBaseItem>> partners;
  for (size_t i = 0; i < cases.size(); ++i) {
    partners.push_back(MakeRef<TBaseItem>("p" + std::to_string(i), "", cases[i].LinkedName));
    TRef<TLayerItem> layer = MakeRef<TLayerItem>("L" + std::to_string(i), "", "");
    layer->SetLinks(partners.back().Get());
    layer->SetCheckState(ncsChecked);
    // Ungrouped layers go straight under root; each of the others is wrapped in a mixed-state
    // group whose element holds the layer element.
    if (!cases[i].InGroup) {
      root->Items().Add(layer.Get());
      continue;
    }
    TRef<TLayerItem> group = MakeRef<TLayerItem>("G" + std::to_string(i), "Группа", "group");
    group->SetCheckState(ncsMixed);
    group->Items().Add(layer.Get());
    root->Items().Add(group.Get());
  }
  TXmlDocument doc;
  TXmlElement node = doc.CreateDocumentElement("export");
  root->SaveSelectedToXml(node);
  std::vector<std::string> written;
  for (const TXmlElement& element : node.ChildElements()) {
    // Group korvanIds start with G, so the layer element is taken from inside them.
    const TXmlElement layer = element.GetAttr("korvanId")[0] == 'G' ? element.SelectNode("layer") : element;
    ASSERT_TRUE(layer);
    // The korvanIds L0, L1 and so on confirm the layers are written in the order they were added.
    EXPECT_EQ(layer.GetAttr("korvanId"), "L" + std::to_string(written.size()));
    written.push_back(layer.GetAttr("externId"));
  }
  ASSERT_EQ(written.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(written[i], cases[i].FileName) << i;
  // ExchangeFileName counts the names already written under node: "Участки 2024" is taken plain,
  // with _2 and with _3, so the next is _4; an unused name gets no number.
  EXPECT_EQ(TLayerItem::ExchangeFileName("Участки 2024", node), "Участки 2024_4.geojson");
  EXPECT_EQ(TLayerItem::ExchangeFileName("Дома", node), "Дома.geojson");
}

} // namespace
