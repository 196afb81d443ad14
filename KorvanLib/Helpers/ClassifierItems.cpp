/*
 * Builds trees of items for mapping host data (layers, their styles and semantic tables, and the
 * tables' fields) and writes the mapping between two such trees as XML. Load methods fill a tree
 * from host layers or from classifier items, each node keeping its children in FItems. FLinks
 * points to a node of another tree, set by CopyTo with a self link or copied by Assign, and the
 * Find methods look for match candidates by guid, normalised caption or name. SaveToXml writes
 * elements for linked nodes and SaveSelectedToXml for ticked ones, while an unwritten layer or
 * table passes its children up to the enclosing element; every element carries korvanId and, where
 * linked, externId.
 */
#include "KorvanLib/Helpers/ClassifierItems.h"

#include <functional>

#include "KorvanLib/Helpers/KorvanAPIHelpers.h"
#include "platform/rtl/TextCase.h"
#include "platform/text/CodePages.h"
#include "platform/xml/XmlDocument.h"

namespace {

constexpr int32_t LayerObjectType = 4;
constexpr int32_t StyleObjectType = 5;
constexpr int32_t SemTableObjectType = 6;
constexpr int32_t FieldObjectType = -1;

constexpr size_t CaptionCompareLength = 64;
constexpr size_t ExchangeNameLength = 128;
const char* const ExchangeFileExt = ".geojson";

// Any state other than ncsUnchecked counts as ticked.
bool IsTicked(const TBaseItem& anItem) { return anItem.CheckState() != ncsUnchecked; }

// The characters of a linked name that the exchange file name carries as "_"; the program that reads
// these names expects exactly these replaced.
bool IsReplacedInFileName(char aChar) {
  static constexpr std::string_view Replaced = "[]{}()<>+-*\\/=&^%#@~`!?.,;:\"'";
  return Replaced.find(aChar) != std::string_view::npos;
}

// A new item of anItem's class.
TRef<TBaseItem> NewItemLike(const TBaseItem& anItem) {
  // Only the class is chosen here; the guid, caption and name go to the constructor and CopyTo
  // fills the rest. A class not listed becomes a plain TBaseItem.
  if (dynamic_cast<const TStyleItem*>(&anItem))
    return MakeRef<TStyleItem>(anItem.Guid(), anItem.Caption(), anItem.Name());
  if (dynamic_cast<const TSemTableItem*>(&anItem))
    return MakeRef<TSemTableItem>(anItem.Guid(), anItem.Caption(), anItem.Name());
  if (dynamic_cast<const TSemFieldItem*>(&anItem))
    return MakeRef<TSemFieldItem>(anItem.Guid(), anItem.Caption(), anItem.Name());
  if (dynamic_cast<const TLayerItem*>(&anItem))
    return MakeRef<TLayerItem>(anItem.Guid(), anItem.Caption(), anItem.Name());
  return MakeRef<TBaseItem>(anItem.Guid(), anItem.Caption(), anItem.Name());
}

// A new element of an item below aNode.
TXmlElement AppendItemElement(TXmlElement& aNode, std::string_view anElementName, const std::string& aKorvanId) {
  // Callers pass FGuid as aKorvanId, except field items, which pass their name.
  TXmlElement element = aNode.AppendElement(anElementName);
  element.SetAttr("korvanId", aKorvanId);
  return element;
}

bool Contains(std::string_view aText, std::string_view aPart) { return aText.find(aPart) != std::string_view::npos; }

} // namespace

// ---- TBaseItem ----

TBaseItem::TBaseItem(std::string aGuid, std::string aCaption, std::string aName)
    : TBaseItem(0, std::move(aGuid), std::move(aCaption), std::move(aName)) {}

// Each subclass constructor passes its code from the constants above; the three-argument TBaseItem
// constructor passes 0.
TBaseItem::TBaseItem(int32_t aKorvanObjectType, std::string aGuid, std::string aCaption, std::string aName)
    : FGuid(std::move(aGuid)), FCaption(std::move(aCaption)), FName(std::move(aName)),
      FKorvanObjectType(aKorvanObjectType) {}

TBaseItem::~TBaseItem() = default;

// Copies the node's own fields including the link, but not FVirtualItem, then takes over the
// source's children as the same objects, so both items hold one subtree rather than copies.
void TBaseItem::Assign(const TBaseItem& anItem) {
  FGuid = anItem.FGuid;
  FCaption = anItem.FCaption;
  FName = anItem.FName;
  FLinks = anItem.FLinks;
  FKorvanObjectType = anItem.FKorvanObjectType;
  FCheckState = anItem.FCheckState;
  FExpanded = anItem.FExpanded;
  // Stops before clearing, since on self-assignment clearing FItems would empty the very list
  // being copied.
  if (&anItem == this) return;
  FItems.Clear();
  for (TBaseItem* child : anItem.FItems)
    FItems.Add(child);
}

// Copies the node's own fields but no children; layer and table items add those through
// CopyChildrenTo. With aWithSelfLink the two items end up linked to each other, otherwise the copy
// shares this item's link.
void TBaseItem::CopyTo(TBaseItem& anItem, bool aWithSelfLink) {
  anItem.FGuid = FGuid;
  anItem.FCaption = FCaption;
  anItem.FName = FName;
  anItem.FKorvanObjectType = FKorvanObjectType;
  anItem.FCheckState = FCheckState;
  anItem.FExpanded = FExpanded;
  anItem.FVirtualItem = FVirtualItem;
  if (aWithSelfLink) {
    anItem.FLinks = this;
    FLinks = &anItem;
  } else {
    anItem.FLinks = FLinks;
  }
}

void TBaseItem::Clear() {
  FGuid.clear();
  FCaption.clear();
  FName.clear();
  FLinks = nullptr;
  FKorvanObjectType = 0;
  FCheckState = ncsUnchecked;
  FExpanded = false;
  FItems.Clear();
}

// Depth first, this node before its children; the first match wins and guids compare ignoring
// case.
TBaseItem* TBaseItem::FindByGuid(std::string_view aGuid) {
  if (SameText(FGuid, aGuid)) return this;
  for (TBaseItem* child : FItems)
    if (TBaseItem* found = child->FindByGuid(aGuid)) return found;
  return nullptr;
}

// Every occurrence of the three parenthesised suffixes is removed wherever it stands, before
// cutting to CaptionCompareLength and trimming: "Roads (линейный)" becomes "Roads " and then
// "Roads". The search resumes at the erase position because the text after it has moved left.
std::string TBaseItem::NormalizeCaption(std::string_view aCaption) {
  std::string text(aCaption);
  for (std::string_view suffix : {"(точечный)", "(линейный)", "(площадной)"})
    for (size_t at = text.find(suffix); at != std::string::npos; at = text.find(suffix, at))
      text.erase(at, suffix.size());
  return std::string(TrimText(Utf8Left(text, CaptionCompareLength)));
}

TBaseItem* TBaseItem::FindByCaption(std::string_view aCaption, bool anOnlyEmptyLinks) {
  // anOnlyEmptyLinks applies to this node only; children are searched with true, so below the
  // starting node only unlinked items can match. aCaption is normalised again at every node
  // visited.
  if (SameText(NormalizeCaption(FCaption), NormalizeCaption(aCaption)) && !(anOnlyEmptyLinks && IsLinked()))
    return this;
  for (TBaseItem* child : FItems)
    if (TBaseItem* found = child->FindByCaption(aCaption, true)) return found;
  return nullptr;
}

TBaseItem* TBaseItem::FindByName(std::string_view aName, bool anOnlyEmptyLinks) {
  // Same rule as FindByCaption: below the starting node only unlinked items match; names compare
  // ignoring case but are not normalised.
  if (SameText(FName, aName) && !(anOnlyEmptyLinks && IsLinked())) return this;
  for (TBaseItem* child : FItems)
    if (TBaseItem* found = child->FindByName(aName, true)) return found;
  return nullptr;
}

bool TBaseItem::ContainsByGuid(std::string_view aGuid) { return FindByGuid(aGuid) != nullptr; }

// aResult is reset on each call and set to the first node, depth first, whose link is exactly
// aLinkItem; a null aLinkItem therefore finds the first unlinked node.
bool TBaseItem::FindByContainsLink(const TBaseItem* aLinkItem, TBaseItem*& aResult) {
  aResult = nullptr;
  if (FLinks == aLinkItem) {
    aResult = this;
    return true;
  }
  for (TBaseItem* child : FItems)
    if (child->FindByContainsLink(aLinkItem, aResult)) return true;
  return false;
}

// aRecursive is ignored: the whole subtree is always searched.
bool TBaseItem::IsCheckState(TNodeCheckState aCheckState, bool /*aRecursive*/) {
  if (FCheckState == aCheckState) return true;
  for (TBaseItem* child : FItems)
    if (child->IsCheckState(aCheckState, true)) return true;
  return false;
}

// Compares guids exactly, unlike the case-insensitive FindByGuid; a missing link or a null anItem
// gives false.
bool TBaseItem::IsLinkedWith(const TBaseItem* anItem) const {
  return FLinks && anItem && FLinks->FGuid == anItem->FGuid;
}

// A node marked new by its guid is always for import; any other node is only when its linked node
// is ticked.
bool TBaseItem::IsForImport() const {
  if (FGuid == "_NewMapObject" || Contains(FGuid, "_NewObject")) return true;
  return FLinks && IsTicked(*FLinks);
}

void TBaseItem::RemoveNewElements() {
  // Walks backwards so Delete(i) shifts only entries already visited; each child is pruned of new
  // descendants before it is tested itself.
  for (int32_t i = FItems.Count() - 1; i >= 0; --i) {
    TBaseItem* child = FItems.Items(i);
    child->RemoveNewElements();
    if (Contains(child->FGuid, "_NewObject")) FItems.Delete(i);
  }
}

void TBaseItem::SaveToXml(TXmlElement& aNode) { SaveChildren(aNode, nullptr); }

void TBaseItem::SaveSelectedToXml(TXmlElement& aNode) { SaveSelectedChildren(aNode, nullptr); }

// A given anElement receives the children instead of aNode; a null one lets a node that writes no
// element of its own pass its children to its parent's element.
void TBaseItem::SaveChildren(TXmlElement& aNode, TXmlElement* anElement) {
  TXmlElement& target = anElement ? *anElement : aNode;
  for (TBaseItem* child : FItems)
    child->SaveToXml(target);
}

void TBaseItem::SaveSelectedChildren(TXmlElement& aNode, TXmlElement* anElement) {
  TXmlElement& target = anElement ? *anElement : aNode;
  for (TBaseItem* child : FItems)
    child->SaveSelectedToXml(target);
}

// Appends to anItem without clearing it; each child's virtual CopyTo decides whether grandchildren
// follow, which they do for layer and table items.
void TBaseItem::CopyChildrenTo(TBaseItem& anItem, bool aWithSelfLink) {
  for (TBaseItem* child : FItems) {
    TRef<TBaseItem> copy = NewItemLike(*child);
    child->CopyTo(*copy, aWithSelfLink);
    anItem.FItems.Add(copy.Get());
  }
}

// ---- TLayerItem ----

TLayerItem::TLayerItem() : TBaseItem(LayerObjectType, "", "", "") {}

TLayerItem::TLayerItem(std::string aGuid, std::string aCaption, std::string aName)
    : TBaseItem(LayerObjectType, std::move(aGuid), std::move(aCaption), std::move(aName)) {}

void TLayerItem::CopyTo(TBaseItem& anItem, bool aWithSelfLink) {
  TBaseItem::CopyTo(anItem, aWithSelfLink);
  CopyChildrenTo(anItem, aWithSelfLink);
}

void TLayerItem::SaveToXml(TXmlElement& aNode) {
  // An unlinked layer writes no element: its children go under aNode as if they were its parent's.
  if (!IsLinked()) return SaveChildren(aNode, nullptr);
  TXmlElement element = AppendItemElement(aNode, "layer", FGuid);
  element.SetAttr("externId", FLinks->Guid());
  SaveChildren(aNode, &element);
}

void TLayerItem::SaveSelectedToXml(TXmlElement& aNode) {
  if (!IsTicked(*this)) return SaveSelectedChildren(aNode, nullptr);
  TXmlElement element = AppendItemElement(aNode, "layer", FGuid);
  // The element just appended has no externId yet, so ExchangeFileName does not count it as taken.
  if (IsLinked()) element.SetAttr("externId", ExchangeFileName(FLinks->Name(), aNode));
  SaveSelectedChildren(aNode, &element);
}

// The name is cut to ExchangeNameLength and the listed characters become "_"; the result must
// differ, ignoring case, from every layer externId anywhere in the document. E.g. "Roads/Main"
// gives "Roads_Main.geojson", or "Roads_Main_2.geojson" when that is taken, then _3 and so on.
std::string TLayerItem::ExchangeFileName(std::string_view aName, const TXmlElement& aNode) {
  std::string base(Utf8Left(aName, ExchangeNameLength));
  for (char& c : base)
    if (IsReplacedInFileName(c)) c = '_';

  TXmlElement root = aNode;
  // Climbs to the topmost element, so layers written under other branches are counted as well.
  for (TXmlElement parent = root.ParentElement(); parent; parent = parent.ParentElement())
    root = parent;
  std::vector<std::string> taken;
  std::function<void(const TXmlElement&)> collect = [&](const TXmlElement& anElement) {
    if (anElement.NodeName() == "layer" && anElement.HasAttr("externId")) taken.push_back(anElement.GetAttr("externId"));
    for (const TXmlElement& child : anElement.ChildElements())
      collect(child);
  };
  collect(root);

  // Compared ignoring case: the files may well land on a file system that does.
  auto isTaken = [&](const std::string& aFileName) {
    for (const std::string& name : taken)
      if (SameText(name, aFileName)) return true;
    return false;
  };
  std::string result = base + ExchangeFileExt;
  for (int n = 2; isTaken(result); ++n)
    result = base + "_" + std::to_string(n) + ExchangeFileExt;
  return result;
}

// The item's guid is the table's global id, which TSemTableItem::Load also uses as the prefix of
// its field guids; a non-empty caption of aClass replaces the table's name as caption.
void TLayerItem::AddSemTable(const TKorvanAPIHelper& aKorvanHelper, IKorvanSemTable& aTable, IClassifierItem* aClass) {
  TRef<TSemTableItem> item =
      MakeRef<TSemTableItem>(aKorvanHelper.ToGlobalId(aTable.Id()), aTable.Name(), aTable.DbTableName());
  if (aClass) {
    std::string caption = aClass->Caption();
    if (!caption.empty()) item->SetCaption(std::move(caption));
    item->SetVirtualItem(aClass);
  }
  FItems.Add(item.Get());
  item->Load(aKorvanHelper, aTable);
}

// Replaces the children with one style item per style, whose caption and name are both the style's
// name, then one table item per table; the layer's own guid, caption and name stay as they were.
bool TLayerItem::Load(const TKorvanAPIHelper& aKorvanHelper, IKorvanLayer& aKorvanLayer) {
  FItems.Clear();
  TRef<IKorvanStyles> styles = aKorvanLayer.Styles();
  for (int32_t i = 0, n = styles->Count(); i < n; ++i) {
    TRef<IKorvanStyle> style = styles->Item(i);
    const std::string name = style->Name();
    FItems.Add(MakeRef<TStyleItem>(aKorvanHelper.ToGlobalId(style->Id()), name, name).Get());
  }
  TRef<IKorvanSemTables> tables = aKorvanLayer.SemTables();
  for (int32_t i = 0, n = tables->Count(); i < n; ++i)
    AddSemTable(aKorvanHelper, *tables->Item(i), nullptr);
  return FItems.Count() > 0;
}

// A classifier item with sub-items becomes a tree of layer items and returns true without looking
// at host data or semantic tables. Otherwise a host object takes its guid and name from the host
// layer, and the class's semantic tables are appended in both cases.
bool TLayerItem::Load(const TKorvanAPIHelper& aKorvanHelper, IClassifierItem& aClass) {
  FItems.Clear();
  FVirtualItem = &aClass;
  FGuid = aClass.Id();
  FCaption = aClass.Caption();
  FName = FCaption;
  TRef<IClassifierItemList> subItems = aClass.Items(cikSubItems);
  if (const int32_t n = subItems->Count(); n > 0) {
    for (int32_t i = 0; i < n; ++i) {
      TRef<TLayerItem> item = MakeRef<TLayerItem>();
      item->Load(aKorvanHelper, *subItems->Item(i));
      FItems.Add(item.Get());
    }
    return true;
  }
  // Load(*layer) clears FItems again, which is still empty here, and its result is not used; the
  // final count decides the return.
  if (aClass.IsHostObject() != KorvanFalse) {
    TRef<IKorvanLayer> layer = KorvanCast<IKorvanLayer>(TRef<IClassifierItem>(&aClass));
    FGuid = aKorvanHelper.ToGlobalId(layer->Id());
    FName = layer->Name();
    Load(aKorvanHelper, *layer);
  }
  LoadVirtualSemData(aKorvanHelper, aClass);
  return FItems.Count() > 0;
}

// Only table entries that are host objects are added; the result tells whether any was.
bool TLayerItem::LoadVirtualSemData(const TKorvanAPIHelper& aKorvanHelper, IClassifierItem& aClass) {
  bool added = false;
  TRef<IClassifierItemList> tables = aClass.Items(cikSemTables);
  for (int32_t i = 0, n = tables->Count(); i < n; ++i)
    if (LoadVirtualSemTable(aKorvanHelper, *tables->Item(i))) added = true;
  return added;
}

bool TLayerItem::LoadVirtualSemTable(const TKorvanAPIHelper& aKorvanHelper, IClassifierItem& aClass) {
  if (aClass.IsHostObject() == KorvanFalse) return false;
  TRef<IKorvanSemTable> table = KorvanCast<IKorvanSemTable>(TRef<IClassifierItem>(&aClass));
  AddSemTable(aKorvanHelper, *table, &aClass);
  return true;
}

// ---- TStyleItem ----

TStyleItem::TStyleItem() : TBaseItem(StyleObjectType, "", "", "") {}

TStyleItem::TStyleItem(std::string aGuid, std::string aCaption, std::string aName)
    : TBaseItem(StyleObjectType, std::move(aGuid), std::move(aCaption), std::move(aName)) {}

void TStyleItem::SaveToXml(TXmlElement& aNode) {
  if (!IsLinked()) return;
  // Only a linked style is written, with the linked item's guid as externId.
  TXmlElement element = AppendItemElement(aNode, "style", FGuid);
  element.SetAttr("externId", FLinks->Guid());
}

void TStyleItem::SaveSelectedToXml(TXmlElement& aNode) {
  if (!IsTicked(*this)) return;
  TXmlElement element = AppendItemElement(aNode, "style", FGuid);
  // A ticked but unlinked style still gets one element without externId; a linked one gets six,
  // one per geometry type starting with Polygon, all with the same korvanId.
  if (!IsLinked()) return;
  // One style serves every geometry type of the exchange.
  element.SetAttr("externId", "Polygon");
  for (const char* type : {"MultiPolygon", "Point", "MultiPoint", "LineString", "MultiLineString"}) {
    TXmlElement more = AppendItemElement(aNode, "style", FGuid);
    more.SetAttr("externId", type);
  }
}

bool TStyleItem::Load(IKorvanStyle& /*aKorvanStyle*/) { return true; }

bool TStyleItem::Load(IClassifierItem& /*aClass*/) { return true; }

// ---- TSemTableItem ----

TSemTableItem::TSemTableItem() : TBaseItem(SemTableObjectType, "", "", "") {}

TSemTableItem::TSemTableItem(std::string aGuid, std::string aCaption, std::string aName)
    : TBaseItem(SemTableObjectType, std::move(aGuid), std::move(aCaption), std::move(aName)) {}

void TSemTableItem::CopyTo(TBaseItem& anItem, bool aWithSelfLink) {
  TBaseItem::CopyTo(anItem, aWithSelfLink);
  CopyChildrenTo(anItem, aWithSelfLink);
}

// Written when the table or any direct child is linked, with externId only when the table itself
// is; the linked side is named by its Name, not by its guid as for layers and styles.
void TSemTableItem::SaveToXml(TXmlElement& aNode) {
  bool childLinked = false;
  for (TBaseItem* child : FItems)
    if (child->IsLinked()) childLinked = true;
  if (!IsLinked() && !childLinked) return SaveChildren(aNode, nullptr);
  TXmlElement element = AppendItemElement(aNode, "semTable", FGuid);
  if (IsLinked()) element.SetAttr("externId", FLinks->Name());
  SaveChildren(aNode, &element);
}

void TSemTableItem::SaveSelectedToXml(TXmlElement& aNode) {
  if (!IsTicked(*this)) return SaveSelectedChildren(aNode, nullptr);
  TXmlElement element = AppendItemElement(aNode, "semTable", FGuid);
  // In the selection the externId is the fixed text "SemTable" rather than the linked item's name.
  if (IsLinked()) element.SetAttr("externId", "SemTable");
  SaveSelectedChildren(aNode, &element);
}

bool TSemTableItem::Load(const TKorvanAPIHelper& aKorvanHelper, IKorvanSemTable& aKorvanSemTable) {
  FItems.Clear();
  const std::string tableId = aKorvanHelper.ToGlobalId(aKorvanSemTable.Id());
  TRef<IKorvanSemFields> fields = aKorvanSemTable.Fields();
  for (int32_t i = 0, n = fields->Count(); i < n; ++i) {
    TRef<IKorvanSemFieldInfo> field = fields->Item(i);
    const std::string name = field->Name();
    // The object link columns are not fields a user maps.
    if (name == "ID" || name == "SIMID") continue;
    // Field guids are the table's global id, "_" and the field name, e.g. "T1" and "NAME" give
    // "T1_NAME".
    FItems.Add(MakeRef<TSemFieldItem>(tableId + "_" + name, field->Caption(), name).Get());
  }
  return FItems.Count() > 0;
}

// Looks at direct children only and returns pointers to them, valid while they stay in FItems.
std::vector<TSemFieldItem*> TSemTableItem::GetKeyFields() const {
  std::vector<TSemFieldItem*> result;
  for (TBaseItem* child : FItems)
    if (auto* field = dynamic_cast<TSemFieldItem*>(child); field && field->IsKeyField()) result.push_back(field);
  return result;
}

std::vector<TSemFieldItem*> TSemTableItem::GetStyleFields() const {
  std::vector<TSemFieldItem*> result;
  for (TBaseItem* child : FItems)
    if (auto* field = dynamic_cast<TSemFieldItem*>(child); field && field->IsStyleField()) result.push_back(field);
  return result;
}

// ---- TSemFieldItem ----

TSemFieldItem::TSemFieldItem() : TBaseItem(FieldObjectType, "", "", "") {}

TSemFieldItem::TSemFieldItem(std::string aGuid, std::string aCaption, std::string aName)
    : TBaseItem(FieldObjectType, std::move(aGuid), std::move(aCaption), std::move(aName)) {}

// The flags are copied only when the source is a field item too; otherwise they keep their values.
void TSemFieldItem::Assign(const TBaseItem& anItem) {
  TBaseItem::Assign(anItem);
  if (auto* field = dynamic_cast<const TSemFieldItem*>(&anItem)) {
    FIsKeyField = field->FIsKeyField;
    FIsStyleField = field->FIsStyleField;
  }
}

// The flags are copied only when the target is a field item.
void TSemFieldItem::CopyTo(TBaseItem& anItem, bool aWithSelfLink) {
  TBaseItem::CopyTo(anItem, aWithSelfLink);
  if (auto* field = dynamic_cast<TSemFieldItem*>(&anItem)) {
    field->FIsKeyField = FIsKeyField;
    field->FIsStyleField = FIsStyleField;
  }
}

void TSemFieldItem::SaveToXml(TXmlElement& aNode) {
  if (!IsLinked()) return;
  // A field's korvanId is its name rather than its guid, and its externId is the linked field's
  // name.
  TXmlElement element = AppendItemElement(aNode, "field", FName);
  element.SetAttr("externId", FLinks->Name());
}

void TSemFieldItem::SaveSelectedToXml(TXmlElement& aNode) {
  if (!IsTicked(*this)) return;
  TXmlElement element = AppendItemElement(aNode, "field", FName);
  if (IsLinked()) element.SetAttr("externId", FLinks->Name());
}

// Does nothing and always reports success, as do both TStyleItem::Load overloads.
bool TSemFieldItem::Load(IKorvanSemFieldInfo& /*aKorvanSemFieldInfo*/) { return true; }
