/*
 * Implements reading of the node tree and the chunked storage behind TXMLNodeTree. Text, attribute
 * lookup and path selection all walk the tree through its child, sibling and parent links. Select
 * serves two callers: SelectNode stops at the first match, and SelectNodes collects every match.
 * TChunks hands out arrays from chunks that Clear rewinds rather than frees. AppendRecord keeps
 * growing one run of records while that run stays its parent's last child.
 */
#include "platform/xml/XmlNodes.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>

namespace {

// Splits the first step off aPath; returns it trimmed and leaves the rest in aPath.
std::string_view NextStep(std::string_view& aPath) {
  size_t slash = aPath.find('/');
  std::string_view step = aPath.substr(0, slash);
  // For "a/b" the step is "a" and the rest is "b". For "a" the rest is empty.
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
    // Climbs until some ancestor has a next sibling. Reaching aNode ends the walk, so aNode's own
    // siblings are never visited.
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
  // An empty step, as in "" or "a//b", matches nothing.
  if (step.empty()) return false;
  // The step is the last one when aPath holds no slash. With "a/b", "a" recurses and "b" collects
  // the matches.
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

template <class T, size_t N> T* TXMLNodeTree::TChunks<T, N>::AllocateMore(size_t aCount) {
  // The current chunk is full: the next one that has room, or a new one.
  if (FIndex < FChunks.size()) ++FIndex;
  FUsed = 0;
  while (FIndex < FChunks.size()) {
    if (FChunks[FIndex].Capacity >= aCount) {
      FUsed = aCount;
      return FChunks[FIndex].Items.get();
    }
    ++FIndex;
  }
  size_t capacity = std::max(N, aCount);
  FChunks.push_back(TChunk{std::make_unique<T[]>(capacity), capacity});
  FIndex = FChunks.size() - 1;
  FUsed = aCount;
  return FChunks.back().Items.get();
}

// AllocateMore is defined only here, so every TChunks type that is used must be instantiated here.
template class TXMLNodeTree::TChunks<TXMLNode, 256>;
template class TXMLNodeTree::TChunks<TXMLAttribute, 256>;
template class TXMLNodeTree::TChunks<char, 64 * 1024>;

void TXMLNodeTree::Clear() {
  FNodes.Clear();
  FAttributes.Clear();
  FChars.Clear();
  FRuns.clear();
  FLastRun = nullptr;
}

void TXMLNodeTree::AppendRecord(TXMLNode* aParent, const void* aRecord, size_t aSize) {
  // A new run starts when there is no run yet, or when something else now ends aParent's children.
  if (!FLastRun || aParent->FLastChild != FLastRun) {
    FRuns.emplace_back();
    FLastRun = NewNode(ntRecords, "#records", {}, aParent);
  }
  std::string& run = FRuns.back();
  run.append(static_cast<const char*>(aRecord), aSize);
  // Append may move the string's buffer, so the node's view is set again each time. The deque
  // keeps earlier runs in place.
  FLastRun->FValue = run;
}
