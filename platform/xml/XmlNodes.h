#pragma once
// The light node tree the sequential reader builds for one header or one sub-tree, and the errors of
// the XML layer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"

// Every error of the XML layer: malformed documents, missing or invalid attributes, encodings.
QEL_DECLARE_EXCEPTION(EXmlError, Exception);

// A document that is not well-formed (or refused); names the position of the first error.
class EXmlParseError : public EXmlError {
public:
  EXmlParseError(std::string aMessage, int aLine, int aColumn)
      : EXmlError(std::move(aMessage)), FLine(aLine), FColumn(aColumn) {}
  int Line() const noexcept { return FLine; }
  int Column() const noexcept { return FColumn; }

private:
  int FLine;
  int FColumn;
};

enum TXMLNodeType : uint8_t {
  ntElement,
  ntText,
  ntCData,
  ntComment,
  ntProcessingInstr,
  ntXMLDeclaration,
  ntRecords, // elements a packer took out of the tree, as their records (TXMLPacker)
};

// One attribute as written: qualified name and decoded value.
struct TXMLAttribute {
  std::string_view Name;
  std::string_view Value;
};

class TXMLNodeTree;

namespace xml_detail {
// memcpy for the short texts of markup (names, values, numbers) without a call: overlapping moves of
// the first and last bytes, none beyond either range.
inline void CopyText(char* aTo, const char* aFrom, size_t aCount) {
  if (aCount >= 8 && aCount <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, aFrom, 8);
    std::memcpy(&tail, aFrom + aCount - 8, 8);
    std::memcpy(aTo, &head, 8);
    std::memcpy(aTo + aCount - 8, &tail, 8);
  } else if (aCount >= 4 && aCount < 8) {
    uint32_t head, tail;
    std::memcpy(&head, aFrom, 4);
    std::memcpy(&tail, aFrom + aCount - 4, 4);
    std::memcpy(aTo, &head, 4);
    std::memcpy(aTo + aCount - 4, &tail, 4);
  } else if (aCount < 4) {
    for (size_t i = 0; i < aCount; ++i) aTo[i] = aFrom[i];
  } else {
    std::memcpy(aTo, aFrom, aCount);
  }
}
} // namespace xml_detail

// A node of a tree built by the sequential reader. Names are qualified as written ("p:CoordSystem");
// text, CDATA and comment nodes are named "#text", "#cdata-section", "#comment", an instruction by its
// target and the XML declaration "xml" (its pseudo-attributes are its attributes). A run of records
// (ntRecords, "#records") stands where a packer took consecutive elements out of the tree.
class TXMLNode {
public:
  class TChildRange;

  TXMLNodeType NodeType() const { return FNodeType; }
  std::string_view NodeName() const { return FName; }
  // Content of text, CDATA and comment nodes, data of an instruction, the bytes of a run of records;
  // empty for elements.
  std::string_view NodeValue() const { return FValue; }
  // All descendant text and CDATA of an element concatenated; a text or CDATA node's own value;
  // empty for other nodes.
  std::string Text() const;

  bool HasAttribute(std::string_view aName) const { return FindAttribute(aName) != nullptr; }
  // The attribute's value; empty text when absent.
  std::string GetAttribute(std::string_view aName) const;
  const TXMLAttribute* FindAttribute(std::string_view aName) const;
  // Attributes in the order written, "xmlns" declarations first.
  std::span<const TXMLAttribute> Attributes() const { return {FAttributes, FAttributeCount}; }

  // Where the reader stood in its document once it had read the element's start tag: line and column
  // (from 1) as the XML errors count them. 0 for other nodes and for nodes not read from a document.
  int Line() const { return FLine; }
  int Column() const { return FColumn; }

  const TXMLNode* ParentNode() const { return FParent; }
  const TXMLNode* FirstChild() const { return FFirstChild; }
  const TXMLNode* NextSibling() const { return FNextSibling; }
  bool HasChildNodes() const { return FFirstChild != nullptr; }
  TChildRange ChildNodes() const;

  // The first element reached by a path of child steps ("Area", "a/b/c"); each step is trimmed of
  // blanks and compared exactly. Nothing when none matches.
  const TXMLNode* SelectNode(std::string_view aPath) const;
  // Every element the path reaches, in document order, into aNodes (emptied first); False when none.
  bool SelectNodes(std::string_view aPath, std::vector<const TXMLNode*>& aNodes) const;

private:
  friend class TXMLNodeTree;

  TXMLNodeType FNodeType = ntElement;
  uint32_t FAttributeCount = 0;
  std::string_view FName;
  std::string_view FValue;
  const TXMLAttribute* FAttributes = nullptr;
  TXMLNode* FParent = nullptr;
  TXMLNode* FFirstChild = nullptr;
  TXMLNode* FLastChild = nullptr;
  TXMLNode* FNextSibling = nullptr;
  int FLine = 0;
  int FColumn = 0;
};

class TXMLNode::TChildRange {
public:
  class iterator {
  public:
    using value_type = const TXMLNode*;
    using difference_type = std::ptrdiff_t;
    explicit iterator(const TXMLNode* aNode = nullptr) : FNode(aNode) {}
    const TXMLNode* operator*() const { return FNode; }
    iterator& operator++() {
      FNode = FNode->NextSibling();
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& anOther) const { return FNode == anOther.FNode; }

  private:
    const TXMLNode* FNode;
  };

  explicit TChildRange(const TXMLNode* aFirst) : FFirst(aFirst) {}
  iterator begin() const { return iterator(FFirst); }
  iterator end() const { return iterator(); }

private:
  const TXMLNode* FFirst;
};

inline TXMLNode::TChildRange TXMLNode::ChildNodes() const { return TChildRange(FFirstChild); }

// Storage of one node tree. Nodes, attributes and texts live in chunks that Clear keeps for the next
// tree, so a reader that builds one small tree after another stops allocating once it is warm.
class TXMLNodeTree {
public:
  TXMLNodeTree() = default;
  TXMLNodeTree(const TXMLNodeTree&) = delete;
  TXMLNodeTree& operator=(const TXMLNodeTree&) = delete;

  // Forgets every node; the memory is kept.
  void Clear();
  // A new node appended as the last child of aParent (a root when aParent is nil). Name and value
  // must already be stored in this tree (Store) or be static.
  TXMLNode* NewNode(TXMLNodeType aType, std::string_view aName, std::string_view aValue, TXMLNode* aParent) {
    TXMLNode* node = FNodes.Allocate(1);
    *node = TXMLNode();
    node->FNodeType = aType;
    node->FName = aName;
    node->FValue = aValue;
    node->FParent = aParent;
    if (aParent) {
      if (aParent->FLastChild)
        aParent->FLastChild->FNextSibling = node;
      else
        aParent->FFirstChild = node;
      aParent->FLastChild = node;
    }
    return node;
  }
  // Room for aCount attributes of aNode, to be filled by the caller.
  TXMLAttribute* NewAttributes(TXMLNode* aNode, size_t aCount) {
    TXMLAttribute* attributes = aCount ? FAttributes.Allocate(aCount) : nullptr;
    aNode->FAttributes = attributes;
    aNode->FAttributeCount = static_cast<uint32_t>(aCount);
    return attributes;
  }
  // A copy of aText that lives as long as the tree's current content.
  std::string_view Store(std::string_view aText) {
    if (aText.empty()) return std::string_view();
    char* chars = FChars.Allocate(aText.size());
    xml_detail::CopyText(chars, aText.data(), aText.size());
    return std::string_view(chars, aText.size());
  }
  // Keeps anOwner alive as long as the tree: storage that the tree's nodes view besides the tree's own
  // (the names of the reader that builds it).
  void Retain(const std::shared_ptr<const void>& anOwner) {
    if (FRetained != anOwner) FRetained = anOwner;
  }
  static TXMLNode* Parent(TXMLNode* aNode) { return aNode->FParent; }
  static void SetPlace(TXMLNode* aNode, int aLine, int aColumn) {
    aNode->FLine = aLine;
    aNode->FColumn = aColumn;
  }
  static TXMLNode* LastChild(TXMLNode* aNode) { return aNode->FLastChild; }

  // Where the tree's storage ends now: rewinding to it forgets every node, attribute and text made
  // since, which must all belong to sub-trees that are dropped.
  struct TMark {
    size_t Nodes[2], Attributes[2], Chars[2];
  };
  TMark Mark() const {
    return {{FNodes.Index(), FNodes.Used()},
            {FAttributes.Index(), FAttributes.Used()},
            {FChars.Index(), FChars.Used()}};
  }
  void Rewind(const TMark& aMark) {
    FNodes.Rewind(aMark.Nodes);
    FAttributes.Rewind(aMark.Attributes);
    FChars.Rewind(aMark.Chars);
  }
  // Takes aParent's last child out of its list; aPrevious is the child before it (nil when none).
  static void RemoveLastChild(TXMLNode* aParent, TXMLNode* aPrevious) {
    aParent->FLastChild = aPrevious;
    if (aPrevious)
      aPrevious->FNextSibling = nullptr;
    else
      aParent->FFirstChild = nullptr;
  }
  // Appends aSize bytes of a record to the run of records that ends aParent's children, or to a new
  // run when its last child is something else.
  void AppendRecord(TXMLNode* aParent, const void* aRecord, size_t aSize);

private:
  template <class T, size_t N> class TChunks {
  public:
    size_t Index() const { return FIndex; }
    size_t Used() const { return FUsed; }
    void Rewind(const size_t (&aMark)[2]) {
      FIndex = aMark[0];
      FUsed = aMark[1];
    }
    T* Allocate(size_t aCount) {
      if (FIndex < FChunks.size() && FChunks[FIndex].Capacity - FUsed >= aCount) {
        T* items = FChunks[FIndex].Items.get() + FUsed;
        FUsed += aCount;
        return items;
      }
      return AllocateMore(aCount);
    }
    void Clear() {
      FIndex = 0;
      FUsed = 0;
    }

  private:
    T* AllocateMore(size_t aCount);
    struct TChunk {
      std::unique_ptr<T[]> Items;
      size_t Capacity;
    };
    std::vector<TChunk> FChunks;
    size_t FIndex = 0;
    size_t FUsed = 0;
  };

  TChunks<TXMLNode, 256> FNodes;
  TChunks<TXMLAttribute, 256> FAttributes;
  TChunks<char, 64 * 1024> FChars;
  // The bytes of the runs of records, dropped with the tree's content: a run may be as large as a ring
  // of millions of vertices, which the next tree should not keep. FLastRun is the run made or grown last.
  std::deque<std::string> FRuns;
  TXMLNode* FLastRun = nullptr;
  std::shared_ptr<const void> FRetained;
};

// A node handed out by the sequential reader; it keeps the tree it belongs to alive. Converts to the
// plain node pointer that element readers take.
class TXMLNodeRef {
public:
  TXMLNodeRef() = default;
  TXMLNodeRef(std::shared_ptr<TXMLNodeTree> aTree, const TXMLNode* aNode)
      : FTree(std::move(aTree)), FNode(aNode) {}

  const TXMLNode* Get() const { return FNode; }
  const TXMLNode* operator->() const { return FNode; }
  const TXMLNode& operator*() const { return *FNode; }
  operator const TXMLNode*() const { return FNode; }
  void Reset() {
    FNode = nullptr;
    FTree.reset();
  }

private:
  std::shared_ptr<TXMLNodeTree> FTree;
  const TXMLNode* FNode = nullptr;
};
