#pragma once
// A tree of the host's classifier that a user ticks and links with the items of a second tree: layers
// hold styles and semantic tables, semantic tables hold fields. Loaded from the host, searched, copied
// and written as XML (the links, or the ticked items under their names in a GeoJSON exchange).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/korvan/Korvan_TLB.h"
#include "platform/rtl/RefObjects.h"

class TKorvanAPIHelper;
class TXmlElement;

enum TNodeCheckState : uint8_t { ncsUnchecked, ncsChecked, ncsMixed };

// One item of the tree. Children are held by the list; a link is a plain reference to an item of the
// other tree, which the caller keeps alive while the trees are linked.
class TBaseItem : public TRefObject {
public:
  TBaseItem() = default;
  TBaseItem(std::string aGuid, std::string aCaption, std::string aName);

  const std::string& Guid() const { return FGuid; }
  void SetGuid(std::string aGuid) { FGuid = std::move(aGuid); }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string aCaption) { FCaption = std::move(aCaption); }
  const std::string& Name() const { return FName; }
  void SetName(std::string aName) { FName = std::move(aName); }
  TBaseItem* Links() const { return FLinks; }
  void SetLinks(TBaseItem* anItem) { FLinks = anItem; }
  // 4 layer, 5 style, 6 semantic table, -1 field, 0 a plain item.
  int32_t KorvanObjectType() const { return FKorvanObjectType; }
  void SetKorvanObjectType(int32_t aType) { FKorvanObjectType = aType; }
  TNodeCheckState CheckState() const { return FCheckState; }
  void SetCheckState(TNodeCheckState aState) { FCheckState = aState; }
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool aValue) { FExpanded = aValue; }
  const TRef<IClassifierItem>& VirtualItem() const { return FVirtualItem; }
  void SetVirtualItem(TRef<IClassifierItem> anItem) { FVirtualItem = std::move(anItem); }
  Generics::TRefObjectList<TBaseItem>& Items() { return FItems; }
  const Generics::TRefObjectList<TBaseItem>& Items() const { return FItems; }

  // Texts, link, type code, tick state and Expanded; the children become anItem's children.
  virtual void Assign(const TBaseItem& anItem);
  // Writes this item into anItem (VirtualItem included). aWithSelfLink links the two items with each
  // other; otherwise anItem takes this item's link.
  virtual void CopyTo(TBaseItem& anItem, bool aWithSelfLink);
  virtual void Clear();
  // Depth first, this item first; Guid compared ignoring case.
  virtual TBaseItem* FindByGuid(std::string_view aGuid);
  // Captions compared ignoring case after normalisation (shape-kind suffixes removed, 64 characters,
  // trimmed). Below this item the search always passes over linked items.
  virtual TBaseItem* FindByCaption(std::string_view aCaption, bool anOnlyEmptyLinks);
  virtual TBaseItem* FindByName(std::string_view aName, bool anOnlyEmptyLinks);
  virtual bool ContainsByGuid(std::string_view aGuid);
  // Writes the links of the linked items below aNode.
  virtual void SaveToXml(TXmlElement& aNode);
  // Writes the ticked items below aNode.
  virtual void SaveSelectedToXml(TXmlElement& aNode);

  // This item or a descendant, depth first, whose link is aLinkItem.
  bool FindByContainsLink(const TBaseItem* aLinkItem, TBaseItem*& aResult);
  // This item or a descendant has the tick state; aRecursive changes nothing.
  bool IsCheckState(TNodeCheckState aCheckState, bool aRecursive);
  bool IsLinked() const { return FLinks != nullptr; }
  // Linked with an item of anItem's Guid (compared exactly).
  bool IsLinkedWith(const TBaseItem* anItem) const;
  // A new object, or linked with a ticked item.
  bool IsForImport() const;
  // Removes the descendants whose Guid marks them as new objects.
  void RemoveNewElements();

  // The normalised form of a caption that FindByCaption compares.
  static std::string NormalizeCaption(std::string_view aCaption);

protected:
  TBaseItem(int32_t aKorvanObjectType, std::string aGuid, std::string aCaption, std::string aName);
  ~TBaseItem() override;
  // Children write into anElement when there is one, else into aNode.
  void SaveChildren(TXmlElement& aNode, TXmlElement* anElement);
  void SaveSelectedChildren(TXmlElement& aNode, TXmlElement* anElement);
  // Appends a copy of every child, each of its own class, to anItem's children.
  void CopyChildrenTo(TBaseItem& anItem, bool aWithSelfLink);

  std::string FGuid;
  std::string FCaption;
  std::string FName;
  TBaseItem* FLinks = nullptr;
  int32_t FKorvanObjectType = 0;
  TNodeCheckState FCheckState = ncsUnchecked;
  bool FExpanded = false;
  TRef<IClassifierItem> FVirtualItem;
  Generics::TRefObjectList<TBaseItem> FItems{false};
};

// A layer of the host, or a group of the host's classifier.
class TLayerItem : public TBaseItem {
public:
  TLayerItem();
  TLayerItem(std::string aGuid, std::string aCaption, std::string aName);

  void CopyTo(TBaseItem& anItem, bool aWithSelfLink) override;
  void SaveToXml(TXmlElement& aNode) override;
  void SaveSelectedToXml(TXmlElement& aNode) override;

  // Replaces the children by the layer's styles and semantic tables; True when any was added.
  bool Load(const TKorvanAPIHelper& aKorvanHelper, IKorvanLayer& aKorvanLayer);
  // Loads a classifier item: its sub-items as nested layer items (each appended once it is loaded), or
  // else the host layer it is with its own semantic tables. True when any child was added.
  bool Load(const TKorvanAPIHelper& aKorvanHelper, IClassifierItem& aClass);
  // Appends the host semantic tables among the classifier item's table items; True when any was added.
  bool LoadVirtualSemData(const TKorvanAPIHelper& aKorvanHelper, IClassifierItem& aClass);
  bool LoadVirtualSemTable(const TKorvanAPIHelper& aKorvanHelper, IClassifierItem& aClass);

  // The name of the exchange file of a layer whose linked item is named aName: the name with the
  // exchange's signs as "_", cut to 128 characters, then ".geojson". Only when a "layer" element of
  // aNode's document names that file already (ignoring case) is "_2", "_3"... put before the extension,
  // so that two layers never write one file.
  static std::string ExchangeFileName(std::string_view aName, const TXmlElement& aNode);

private:
  void AddSemTable(const TKorvanAPIHelper& aKorvanHelper, IKorvanSemTable& aTable, IClassifierItem* aClass);
};

class TStyleItem : public TBaseItem {
public:
  TStyleItem();
  TStyleItem(std::string aGuid, std::string aCaption, std::string aName);

  bool IsStyleField() const { return FIsStyleField; }
  void SaveToXml(TXmlElement& aNode) override;
  void SaveSelectedToXml(TXmlElement& aNode) override;
  // Nothing to load for a style.
  bool Load(IKorvanStyle& aKorvanStyle);
  bool Load(IClassifierItem& aClass);

private:
  bool FIsStyleField = false;
};

class TSemFieldItem;

class TSemTableItem : public TBaseItem {
public:
  TSemTableItem();
  TSemTableItem(std::string aGuid, std::string aCaption, std::string aName);

  void CopyTo(TBaseItem& anItem, bool aWithSelfLink) override;
  void SaveToXml(TXmlElement& aNode) override;
  void SaveSelectedToXml(TXmlElement& aNode) override;

  // Replaces the children by the table's fields but "ID" and "SIMID"; True when any was added.
  bool Load(const TKorvanAPIHelper& aKorvanHelper, IKorvanSemTable& aKorvanSemTable);
  std::vector<TSemFieldItem*> GetKeyFields() const;
  std::vector<TSemFieldItem*> GetStyleFields() const;
};

class TSemFieldItem : public TBaseItem {
public:
  TSemFieldItem();
  TSemFieldItem(std::string aGuid, std::string aCaption, std::string aName);

  bool IsKeyField() const { return FIsKeyField; }
  void SetIsKeyField(bool aValue) { FIsKeyField = aValue; }
  bool IsStyleField() const { return FIsStyleField; }
  void SetIsStyleField(bool aValue) { FIsStyleField = aValue; }

  void Assign(const TBaseItem& anItem) override;
  void CopyTo(TBaseItem& anItem, bool aWithSelfLink) override;
  void SaveToXml(TXmlElement& aNode) override;
  void SaveSelectedToXml(TXmlElement& aNode) override;
  // Nothing to load for a field.
  bool Load(IKorvanSemFieldInfo& aKorvanSemFieldInfo);

private:
  bool FIsKeyField = false;
  bool FIsStyleField = false;
};
