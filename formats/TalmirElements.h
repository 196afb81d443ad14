#pragma once
// The common shape of the agency element classes: a counted object read from one node tree, and the
// non-owning list of such objects that creates one item per child it reads.

#include <cstdint>

#include "Libraries/QelLib/RefObjects.h"
#include "platform/xml/XmlNodes.h"

// Base of the element classes that read themselves from a node; a nil node reads nothing.
class TTalmirElement : public TRefObject {
public:
  virtual void LoadFromXml(const TXMLNode* aNode) = 0;
};

// Non-owning list of element objects: each item holds the one reference the list took when adding it,
// released when it is removed. T needs LoadFromXml (const TXMLNode*).
template <class T> class TTalmirElementList : public TRefObjectList {
public:
  TTalmirElementList() : TRefObjectList(false) {}

  T* Items(int32_t anIndex) const { return static_cast<T*>(TRefObjectList::Items(anIndex)); }
  T* GetItems(int32_t anIndex) const { return Items(anIndex); }
  void SetItems(int32_t anIndex, T* anItem) { TRefObjectList::SetItems(anIndex, anItem); }
  int32_t Add(T* anItem) { return TRefObjectList::Add(anItem); }

  // Creates an item of class U, lets it read aNode and appends it; the list then holds the item's only
  // reference. An item whose reading raises is not appended.
  template <class U = T> U* AddLoaded(const TXMLNode* aNode) {
    TRef<U> item = MakeRef<U>();
    item->LoadFromXml(aNode);
    Add(item.Get());
    return item.Get();
  }

  // One item of class U per child element of aNode, whatever its name, appended in document order;
  // comments and stray text between the elements make no items.
  template <class U = T> void LoadChildren(const TXMLNode* aNode) {
    if (!aNode) return;
    for (const TXMLNode* child : aNode->ChildNodes())
      if (child->NodeType() == ntElement) AddLoaded<U>(child);
  }
};
