#include "platform/xml/XmlNodes.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>

namespace {

// Splits the first step off aPath; returns it trimmed and leaves the rest in aPath.
std::string_view NextStep(std::string_view& aPath) {
  size_t slash = aPath.find('/');
  std::string_view step = aPath.substr(0, slash);
  aPath = slash == std::string_view::npos ? std::string_view() : aPath.substr(slash + 1);
  return TrimText(step);
}

// Walks the descendants in document order without recursion: a tree may be as deep as its document.
void AppendText(const TXMLNode* aNode, std::string& aText) {
  const TXMLNode* node = aNode->FirstChild();
  while (node) {
    const TXMLNodeType type = node->NodeType();
    if (type == ntText || type == ntCData) aText.append(node->NodeValue());
    if (type == ntElement && node->FirstChild()) {
      node = node->FirstChild();
      continue;
    }
    while (!node->NextSibling()) {
      node = node->ParentNode();
      if (node == aNode) return;
    }
    node = node->NextSibling();
  }
}

// Depth-first walk of the path's steps; with aFirst, stops at the first match.
bool Select(const TXMLNode* aNode, std::string_view aPath, std::vector<const TXMLNode*>* aNodes,
            const TXMLNode** aFirst) {
  std::string_view rest = aPath;
  std::string_view step = NextStep(rest);
  if (step.empty()) return false;
  bool last = aPath.find('/') == std::string_view::npos;
  bool found = false;
  for (const TXMLNode* child : aNode->ChildNodes()) {
    if (child->NodeType() != ntElement || child->NodeName() != step) continue;
    if (last) {
      found = true;
      if (aFirst) {
        *aFirst = child;
        return true;
      }
      aNodes->push_back(child);
    } else if (Select(child, rest, aNodes, aFirst)) {
      found = true;
      if (aFirst) return true;
    }
  }
  return found;
}

} // namespace

std::string TXMLNode::Text() const {
  switch (FNodeType) {
  case ntText:
  case ntCData:
    return std::string(FValue);
  case ntElement: {
    // The usual element holds one text node: take it without a second pass.
    if (FFirstChild && FFirstChild == FLastChild && FFirstChild->FNodeType != ntElement)
      return FFirstChild->Text();
    std::string text;
    AppendText(this, text);
    return text;
  }
  default:
    return std::string();
  }
}

const TXMLAttribute* TXMLNode::FindAttribute(std::string_view aName) const {
  for (uint32_t i = 0; i < FAttributeCount; ++i)
    if (FAttributes[i].Name == aName) return &FAttributes[i];
  return nullptr;
}

std::string TXMLNode::GetAttribute(std::string_view aName) const {
  const TXMLAttribute* attribute = FindAttribute(aName);
  return attribute ? std::string(attribute->Value) : std::string();
}

const TXMLNode* TXMLNode::SelectNode(std::string_view aPath) const {
  const TXMLNode* first = nullptr;
  Select(this, aPath, nullptr, &first);
  return first;
}

bool TXMLNode::SelectNodes(std::string_view aPath, std::vector<const TXMLNode*>& aNodes) const {
  aNodes.clear();
  Select(this, aPath, &aNodes, nullptr);
  return !aNodes.empty();
}

template <class T, size_t N> T* TXMLNodeTree::TChunks<T, N>::Allocate(size_t aCount) {
  while (FIndex < FChunks.size()) {
    TChunk& chunk = FChunks[FIndex];
    if (chunk.Capacity - FUsed >= aCount) {
      T* items = chunk.Items.get() + FUsed;
      FUsed += aCount;
      return items;
    }
    ++FIndex;
    FUsed = 0;
  }
  size_t capacity = std::max(N, aCount);
  FChunks.push_back(TChunk{std::make_unique<T[]>(capacity), capacity});
  FIndex = FChunks.size() - 1;
  FUsed = aCount;
  return FChunks.back().Items.get();
}

void TXMLNodeTree::Clear() {
  FNodes.Clear();
  FAttributes.Clear();
  FChars.Clear();
}

TXMLNode* TXMLNodeTree::NewNode(TXMLNodeType aType, std::string_view aName, std::string_view aValue,
                                TXMLNode* aParent) {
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

TXMLAttribute* TXMLNodeTree::NewAttributes(TXMLNode* aNode, size_t aCount) {
  TXMLAttribute* attributes = aCount ? FAttributes.Allocate(aCount) : nullptr;
  aNode->FAttributes = attributes;
  aNode->FAttributeCount = static_cast<uint32_t>(aCount);
  return attributes;
}

std::string_view TXMLNodeTree::Store(std::string_view aText) {
  if (aText.empty()) return std::string_view();
  char* chars = FChars.Allocate(aText.size());
  std::memcpy(chars, aText.data(), aText.size());
  return std::string_view(chars, aText.size());
}
