#include "platform/host/gpkg/GpkgIndexWrites.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <unordered_set>

#include "platform/host/store/SqlFragments.h"
#include "platform/host/store/SqliteDb.h"
#include "platform/korvan/Korvan_TLB.h"

namespace {

// A cell as the module keeps it: an object's id (a child node's number in an inner node) and its box,
// minimum x, maximum x, minimum y, maximum y, in single precision.
struct TCell {
  int64_t Id;
  std::array<float, 4> Box;
};

constexpr size_t kCellBytes = 8 + 4 * 4;
constexpr size_t kHeadBytes = 4;
constexpr int64_t kRootNode = 1;

// The module's rounding of a bound to single precision: outward, so that the box holds the exact one.
float RoundedDown(double aValue) {
  float f = static_cast<float>(aValue);
  if (f > aValue) f = static_cast<float>(aValue * (aValue < 0 ? 1.0 + 1.0 / 8388608.0 : 1.0 - 1.0 / 8388608.0));
  return f;
}

float RoundedUp(double aValue) {
  float f = static_cast<float>(aValue);
  if (f < aValue) f = static_cast<float>(aValue * (aValue < 0 ? 1.0 - 1.0 / 8388608.0 : 1.0 + 1.0 / 8388608.0));
  return f;
}

// The box the index keeps for bounds: minimum x, maximum x, minimum y, maximum y.
std::array<float, 4> IndexBox(const THostBounds& aBounds) {
  return {RoundedDown(aBounds.X1), RoundedUp(aBounds.X2), RoundedDown(aBounds.Y1), RoundedUp(aBounds.Y2)};
}

[[noreturn]] void IndexDamaged(const std::string& anIndex) {
  throw EKorvanHostError(Format("Пространственный индекс \"%s\" повреждён", {anIndex}));
}

double Area(const std::array<float, 4>& aBox) {
  return (double(aBox[1]) - double(aBox[0])) * (double(aBox[3]) - double(aBox[2]));
}

double Margin(const std::array<float, 4>& aBox) {
  return (double(aBox[1]) - double(aBox[0])) + (double(aBox[3]) - double(aBox[2]));
}

void Unite(std::array<float, 4>& aBox, const std::array<float, 4>& anOther) {
  aBox[0] = std::min(aBox[0], anOther[0]);
  aBox[1] = std::max(aBox[1], anOther[1]);
  aBox[2] = std::min(aBox[2], anOther[2]);
  aBox[3] = std::max(aBox[3], anOther[3]);
}

bool Contains(const std::array<float, 4>& aBox, const std::array<float, 4>& anOther) {
  return aBox[0] <= anOther[0] && aBox[1] >= anOther[1] && aBox[2] <= anOther[2] && aBox[3] >= anOther[3];
}

double Overlap(const std::array<float, 4>& aBox, const std::array<float, 4>& anOther) {
  double area = 1;
  for (int axis = 0; axis < 4; axis += 2) {
    const double low = std::max(aBox[axis], anOther[axis]), high = std::min(aBox[axis + 1], anOther[axis + 1]);
    if (high < low) return 0;
    area *= high - low;
  }
  return area;
}

uint64_t ReadBig(const unsigned char* anAt, int aBytes) {
  uint64_t value = 0;
  for (int i = 0; i < aBytes; ++i) value = value << 8 | anAt[i];
  return value;
}

void WriteBig(unsigned char* anAt, uint64_t aValue, int aBytes) {
  for (int i = aBytes - 1; i >= 0; --i, aValue >>= 8) anAt[i] = static_cast<unsigned char>(aValue);
}

struct TNode {
  int64_t Number;
  std::vector<TCell> Cells;
  bool Changed = false;
};

// The index's tree while a commit's entries go in: the nodes read so far and what changed.
class TTree {
public:
  TTree(TSqliteDb& aSql, const std::string& anIndex, size_t aNodeBytes)
      : FSql(aSql), FIndex(anIndex), FNodeBytes(aNodeBytes),
        FMaxCells((aNodeBytes - kHeadBytes) / kCellBytes), FMinCells(FMaxCells / 3),
        FRead(aSql.Handle(), "SELECT data FROM " + QuoteStoreName(anIndex + "_node") + " WHERE nodeno = ?"),
        FRowNodeOf(aSql.Handle(),
                   "SELECT nodeno FROM " + QuoteStoreName(anIndex + "_rowid") + " WHERE rowid = ?"),
        FParentOf(aSql.Handle(),
                  "SELECT parentnode FROM " + QuoteStoreName(anIndex + "_parent") + " WHERE nodeno = ?") {
    TNode& root = Read(kRootNode);
    // A tree of 50 levels would hold more entries than a file can.
    if (FRootDepth > 50) Damaged();
    FDepth = FRootDepth;
    CheckCells(root, FDepth);
  }

  void Insert(const TCell& aCell) {
    // Down to the leaf the module would choose, the boxes on the way grown to hold the new one.
    std::vector<std::pair<TNode*, size_t>> path;
    TNode* node = &Node(kRootNode);
    for (int level = FDepth; level > 0; --level) {
      // The module leaves no inner node empty: an empty tree is a root of depth 0.
      if (node->Cells.empty()) Damaged();
      const size_t at = ChooseCell(*node, aCell.Box);
      path.emplace_back(node, at);
      // A damaged tree may lead back to a node on the way: followed, it would be changed as two nodes.
      for (const auto& step : path)
        if (step.first->Number == node->Cells[at].Id) Damaged();
      TNode& child = Child(*node, at, level - 1);
      TCell& cell = node->Cells[at];
      if (!Contains(cell.Box, aCell.Box)) {
        Unite(cell.Box, aCell.Box);
        node->Changed = true;
      }
      node = &child;
    }
    node->Cells.push_back(aCell);
    node->Changed = true;
    FRowNodes[aCell.Id] = node->Number;
    if (node->Cells.size() > FMaxCells) Split(*node, path, 0);
  }

  void Write() {
    TSqliteStatement nodes(FSql.Handle(),
                           "INSERT OR REPLACE INTO " + QuoteStoreName(FIndex + "_node") + " (nodeno, data) VALUES (?, ?)");
    std::vector<unsigned char> data(FNodeBytes);
    for (const auto& [number, node] : FNodes) {
      if (!node->Changed) continue;
      std::fill(data.begin(), data.end(), 0);
      if (number == kRootNode) WriteBig(data.data(), static_cast<uint64_t>(FDepth), 2);
      WriteBig(data.data() + 2, node->Cells.size(), 2);
      unsigned char* at = data.data() + kHeadBytes;
      for (const TCell& cell : node->Cells) {
        WriteBig(at, static_cast<uint64_t>(cell.Id), 8);
        for (size_t i = 0; i < 4; ++i) {
          uint32_t bits;
          std::memcpy(&bits, &cell.Box[i], 4);
          WriteBig(at + 8 + 4 * i, bits, 4);
        }
        at += kCellBytes;
      }
      nodes.Reset();
      nodes.BindInt64(1, number);
      nodes.BindBlob(2, data.data(), data.size());
      nodes.Execute();
    }
    WritePairs("_rowid", " (rowid, nodeno)", FRowNodes);
    WritePairs("_parent", " (nodeno, parentnode)", FParents);
  }

private:
  TNode& Read(int64_t aNumber) {
    TStatementReset reset(FRead);
    FRead.BindInt64(1, aNumber);
    if (!FRead.Step()) Damaged();
    const std::string_view data = FRead.ColumnBlob(0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (data.size() != FNodeBytes) Damaged();
    const size_t count = ReadBig(bytes + 2, 2);
    if (count > FMaxCells) Damaged();
    auto node = std::make_unique<TNode>();
    node->Number = aNumber;
    node->Cells.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const unsigned char* at = bytes + kHeadBytes + i * kCellBytes;
      node->Cells[i].Id = static_cast<int64_t>(ReadBig(at, 8));
      for (size_t b = 0; b < 4; ++b) {
        const auto bits = static_cast<uint32_t>(ReadBig(at + 8 + 4 * b, 4));
        std::memcpy(&node->Cells[i].Box[b], &bits, 4);
      }
    }
    if (aNumber == kRootNode) FRootDepth = static_cast<int>(ReadBig(bytes, 2));
    return *FNodes.emplace(aNumber, std::move(node)).first->second;
  }

  TNode& Node(int64_t aNumber) {
    const auto found = FNodes.find(aNumber);
    return found != FNodes.end() ? *found->second : Read(aNumber);
  }

  // The node the cell anAt of aParent leads to, aLevel above the leaves. Read the first time, it is checked
  // as SQLite's check of the module's trees (rtreecheck) would check it, before anything is written: its
  // cells lie within the parent's cell, its row in the table of parents names the parent, and the rows of
  // its cells name it (CheckCells).
  TNode& Child(const TNode& aParent, size_t anAt, int aLevel) {
    const TCell& cell = aParent.Cells[anAt];
    if (const auto found = FNodes.find(cell.Id); found != FNodes.end()) return *found->second;
    TNode& node = Read(cell.Id);
    for (const TCell& own : node.Cells)
      if (!Contains(cell.Box, own.Box)) Damaged();
    if (Owner(FParents, FParentOf, cell.Id) != aParent.Number) Damaged();
    CheckCells(node, aLevel);
    return node;
  }

  // The cells of a leaf (aLevel 0) are objects whose rows in the table of rowids name the leaf; those of an
  // inner node are nodes whose rows in the table of parents name it, each once. A root one level short of
  // the tree takes nodes for objects, a leaf under two parents is named by one, a lost row names none.
  void CheckCells(const TNode& aNode, int aLevel) {
    std::vector<int64_t> ids;
    for (const TCell& cell : aNode.Cells) {
      if ((aLevel == 0 ? Owner(FRowNodes, FRowNodeOf, cell.Id) : Owner(FParents, FParentOf, cell.Id)) !=
          aNode.Number)
        Damaged();
      ids.push_back(cell.Id);
    }
    // Nor does a node hold one twice.
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) Damaged();
  }

  // The node a row of the table of rowids or of parents names, as this write leaves it (aWritten) or as it
  // is (aLookup); 0 when there is no row.
  static int64_t Owner(const std::unordered_map<int64_t, int64_t>& aWritten, TSqliteStatement& aLookup,
                       int64_t aKey) {
    if (const auto written = aWritten.find(aKey); written != aWritten.end()) return written->second;
    TStatementReset reset(aLookup);
    aLookup.BindInt64(1, aKey);
    return aLookup.Step() ? aLookup.ColumnInt64(0) : 0;
  }

  [[noreturn]] void Damaged() const { IndexDamaged(FIndex); }

  // The module's choice: the smallest cell that holds the box, else the one that grows least, the
  // smaller of those that grow as little.
  static size_t ChooseCell(const TNode& aNode, const std::array<float, 4>& aBox) {
    size_t best = 0;
    bool found = false;
    double minArea = 0;
    for (size_t i = 0; i < aNode.Cells.size(); ++i) {
      if (!Contains(aNode.Cells[i].Box, aBox)) continue;
      const double area = Area(aNode.Cells[i].Box);
      if (!found || area < minArea) {
        best = i;
        minArea = area;
        found = true;
      }
    }
    if (found) return best;
    double minGrowth = 0;
    for (size_t i = 0; i < aNode.Cells.size(); ++i) {
      const double area = Area(aNode.Cells[i].Box);
      std::array<float, 4> grown = aNode.Cells[i].Box;
      Unite(grown, aBox);
      const double growth = Area(grown) - area;
      if (i == 0 || growth < minGrowth || (growth == minGrowth && area < minArea)) {
        minGrowth = growth;
        minArea = area;
        best = i;
      }
    }
    return best;
  }

  // The R* split the module makes: along the axis whose distributions have the least margin, the
  // distribution of the least overlap, then of the least area.
  std::pair<std::vector<TCell>, std::vector<TCell>> Divide(const std::vector<TCell>& aCells) const {
    const size_t count = aCells.size();
    std::vector<size_t> sorted[2];
    size_t bestAxis = 0, bestSplit = 0;
    double bestMargin = 0;
    for (size_t axis = 0; axis < 2; ++axis) {
      std::vector<size_t>& order = sorted[axis];
      order.resize(count);
      std::iota(order.begin(), order.end(), 0);
      const size_t low = 2 * axis, high = low + 1;
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const auto& x = aCells[a].Box;
        const auto& y = aCells[b].Box;
        return x[low] < y[low] || (x[low] == y[low] && x[high] < y[high]);
      });
      double margin = 0, bestOverlap = 0, bestArea = 0;
      size_t bestLeft = 0;
      for (size_t left = FMinCells; left <= count - FMinCells; ++left) {
        std::array<float, 4> first = aCells[order[0]].Box, second = aCells[order[count - 1]].Box;
        for (size_t k = 1; k + 1 < count; ++k) Unite(k < left ? first : second, aCells[order[k]].Box);
        margin += Margin(first) + Margin(second);
        const double overlap = Overlap(first, second);
        const double area = Area(first) + Area(second);
        if (left == FMinCells || overlap < bestOverlap || (overlap == bestOverlap && area < bestArea)) {
          bestLeft = left;
          bestOverlap = overlap;
          bestArea = area;
        }
      }
      if (axis == 0 || margin < bestMargin) {
        bestAxis = axis;
        bestMargin = margin;
        bestSplit = bestLeft;
      }
    }
    std::pair<std::vector<TCell>, std::vector<TCell>> halves;
    for (size_t i = 0; i < count; ++i)
      (i < bestSplit ? halves.first : halves.second).push_back(aCells[sorted[bestAxis][i]]);
    return halves;
  }

  static TCell Cover(const TNode& aNode) {
    TCell cell{aNode.Number, aNode.Cells.front().Box};
    for (const TCell& c : aNode.Cells) Unite(cell.Box, c.Box);
    return cell;
  }

  TNode& NewNode() {
    if (FLastNode == 0)
      FLastNode = FSql.QueryInt64("SELECT max(nodeno) FROM " + QuoteStoreName(FIndex + "_node"), kRootNode);
    if (FLastNode == std::numeric_limits<int64_t>::max()) Damaged();
    auto node = std::make_unique<TNode>();
    node->Number = ++FLastNode;
    node->Changed = true;
    return *FNodes.emplace(node->Number, std::move(node)).first->second;
  }

  // The cells of aNode (at aLevel above the leaves) belong to it: the objects of a leaf, the nodes below
  // an inner node.
  void Adopt(const TNode& aNode, int aLevel) {
    for (const TCell& cell : aNode.Cells) (aLevel == 0 ? FRowNodes : FParents)[cell.Id] = aNode.Number;
  }

  void Split(TNode& aNode, std::vector<std::pair<TNode*, size_t>>& aPath, int aLevel) {
    auto [first, second] = Divide(aNode.Cells);
    if (aNode.Number == kRootNode) {
      TNode& left = NewNode();
      TNode& right = NewNode();
      left.Cells = std::move(first);
      right.Cells = std::move(second);
      Adopt(left, aLevel);
      Adopt(right, aLevel);
      aNode.Cells = {Cover(left), Cover(right)};
      FParents[left.Number] = FParents[right.Number] = kRootNode;
      ++FDepth;
      return;
    }
    auto [parent, at] = aPath.back();
    aPath.pop_back();
    aNode.Cells = std::move(first);
    TNode& right = NewNode();
    right.Cells = std::move(second);
    Adopt(right, aLevel);
    FParents[right.Number] = parent->Number;
    parent->Cells[at] = Cover(aNode);
    parent->Cells.push_back(Cover(right));
    parent->Changed = true;
    if (parent->Cells.size() > FMaxCells) Split(*parent, aPath, aLevel + 1);
  }

  void WritePairs(const char* aTable, const char* aColumns, const std::unordered_map<int64_t, int64_t>& aPairs) {
    if (aPairs.empty()) return;
    // In the order of the keys, so that each page of the table is reached once; up to kPairsAtOnce rows
    // a statement.
    constexpr size_t kPairsAtOnce = 64;
    std::vector<std::pair<int64_t, int64_t>> pairs(aPairs.begin(), aPairs.end());
    std::sort(pairs.begin(), pairs.end());
    const std::string head = "INSERT OR REPLACE INTO " + QuoteStoreName(FIndex + aTable) + aColumns + " VALUES ";
    const auto statement = [&](size_t aRows) {
      std::string sql = head;
      for (size_t i = 0; i < aRows; ++i)
        sql += i == 0 ? "(?, ?)" : ", (?, ?)";
      return std::make_unique<TSqliteStatement>(FSql.Handle(), sql);
    };
    std::unique_ptr<TSqliteStatement> full;
    for (size_t at = 0; at < pairs.size(); at += kPairsAtOnce) {
      const size_t rows = std::min(kPairsAtOnce, pairs.size() - at);
      std::unique_ptr<TSqliteStatement> rest;
      if (rows == kPairsAtOnce && !full) full = statement(rows);
      TSqliteStatement& st = rows == kPairsAtOnce ? *full : *(rest = statement(rows));
      st.Reset();
      for (size_t i = 0; i < rows; ++i) {
        st.BindInt64(static_cast<int>(2 * i + 1), pairs[at + i].first);
        st.BindInt64(static_cast<int>(2 * i + 2), pairs[at + i].second);
      }
      st.Execute();
    }
  }

  TSqliteDb& FSql;
  const std::string& FIndex;
  const size_t FNodeBytes, FMaxCells, FMinCells;
  TSqliteStatement FRead, FRowNodeOf, FParentOf;
  int FRootDepth = 0, FDepth = 0;
  int64_t FLastNode = 0;
  std::unordered_map<int64_t, std::unique_ptr<TNode>> FNodes;
  std::unordered_map<int64_t, int64_t> FRowNodes, FParents;
};

} // namespace

bool GpkgIndexOfStoreKind(TSqliteDb& aSql, const std::string& anIndex) {
  TSqliteStatement& st = aSql.Cached("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
  TStatementReset reset(st);
  st.BindText(1, anIndex);
  if (!st.Step()) return false;
  std::string text;
  for (char c : st.ColumnText(0))
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') text += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::string tail = "usingrtree(id,minx,maxx,miny,maxy)";
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void ForEachGpkgIndexEntry(
    TSqliteDb& aSql, const std::string& anIndex,
    const std::function<void(int64_t anId, const std::array<float, 4>& aBox)>& aVisit) {
  // The leaves are the nodes that are no parent: the root too when the tree is one node.
  std::unordered_set<int64_t> inner;
  {
    TSqliteStatement parents(aSql.Handle(),
                             "SELECT DISTINCT parentnode FROM " + QuoteStoreName(anIndex + "_parent"));
    while (parents.Step())
      inner.insert(parents.ColumnInt64(0));
  }
  TSqliteStatement nodes(aSql.Handle(), "SELECT nodeno, data FROM " + QuoteStoreName(anIndex + "_node"));
  size_t nodeBytes = 0;
  std::array<float, 4> box;
  while (nodes.Step()) {
    const std::string_view data = nodes.ColumnBlob(1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (nodeBytes == 0) nodeBytes = data.size();
    if (data.size() != nodeBytes || data.size() < kHeadBytes) IndexDamaged(anIndex);
    if (inner.count(nodes.ColumnInt64(0))) continue;
    const size_t count = ReadBig(bytes + 2, 2);
    if (kHeadBytes + count * kCellBytes > data.size()) IndexDamaged(anIndex);
    for (size_t i = 0; i < count; ++i) {
      const unsigned char* at = bytes + kHeadBytes + i * kCellBytes;
      for (size_t b = 0; b < 4; ++b) {
        const auto bits = static_cast<uint32_t>(ReadBig(at + 8 + 4 * b, 4));
        std::memcpy(&box[b], &bits, 4);
      }
      aVisit(static_cast<int64_t>(ReadBig(at, 8)), box);
    }
  }
}

TGpkgIndexWrites::TGpkgIndexWrites(TSqliteDb& aSql, std::string anIndex) : FSql(aSql), FIndex(std::move(anIndex)) {}

void TGpkgIndexWrites::Add(int64_t anId, const THostBounds& aBounds) {
  const auto [found, added] = FPositions.try_emplace(anId, FEntries.size());
  if (added)
    FEntries.emplace_back(anId, aBounds);
  else
    FEntries[found->second].second = aBounds;
}

THostBounds GpkgIndexBox(const THostBounds& aBounds) {
  const std::array<float, 4> kept = IndexBox(aBounds);
  THostBounds box;
  box.X1 = kept[0];
  box.X2 = kept[1];
  box.Y1 = kept[2];
  box.Y2 = kept[3];
  return box;
}

bool TGpkgIndexWrites::Drop(int64_t anId, THostBounds& aBounds) {
  const auto found = FPositions.find(anId);
  if (found == FPositions.end()) return false;
  const size_t at = found->second;
  aBounds = GpkgIndexBox(FEntries[at].second);
  FPositions.erase(found);
  if (at + 1 != FEntries.size()) {
    FEntries[at] = FEntries.back();
    FPositions[FEntries[at].first] = at;
  }
  FEntries.pop_back();
  return true;
}

void TGpkgIndexWrites::Write() {
  if (FEntries.empty()) return;
  std::vector<std::pair<int64_t, THostBounds>> entries;
  entries.swap(FEntries);
  FPositions.clear();
  // Only an index of the kind the store makes is written directly; another program may have made one of
  // another kind under the name.
  const bool ownKind = GpkgIndexOfStoreKind(FSql, FIndex);
  // Entries of objects the index holds, and any the module would refuse, go through the module, before
  // any node is read.
  const int64_t lastId =
      ownKind ? FSql.QueryInt64("SELECT max(rowid) FROM " + QuoteStoreName(FIndex + "_rowid"), 0) : 0;
  // A tree found damaged leaves nothing written, the module's writes included.
  TSqliteTransaction transaction(FSql);
  std::vector<TCell> cells;
  cells.reserve(entries.size());
  for (const auto& [id, bounds] : entries) {
    const TCell cell{id, IndexBox(bounds)};
    bool direct = ownKind && std::all_of(cell.Box.begin(), cell.Box.end(), [](float v) { return std::isfinite(v); }) &&
                  cell.Box[0] <= cell.Box[1] && cell.Box[2] <= cell.Box[3];
    if (direct && id <= lastId) {
      TSqliteStatement& held = FSql.Cached("SELECT 1 FROM " + QuoteStoreName(FIndex + "_rowid") + " WHERE rowid = ?");
      TStatementReset reset(held);
      held.BindInt64(1, id);
      direct = !held.Step();
    }
    if (direct) {
      cells.push_back(cell);
      continue;
    }
    TSqliteStatement& st = FSql.Cached("INSERT OR REPLACE INTO " + QuoteStoreName(FIndex) + " VALUES (?, ?, ?, ?, ?)");
    st.BindInt64(1, id);
    st.BindDouble(2, bounds.X1);
    st.BindDouble(3, bounds.X2);
    st.BindDouble(4, bounds.Y1);
    st.BindDouble(5, bounds.Y2);
    st.Execute();
  }
  if (!cells.empty()) {
    const int64_t nodeBytes = FSql.QueryInt64(
        "SELECT length(data) FROM " + QuoteStoreName(FIndex + "_node") + " WHERE nodeno = 1", 0);
    if (nodeBytes < static_cast<int64_t>(kHeadBytes + 3 * kCellBytes)) IndexDamaged(FIndex);
    // Every node the entries reach is read and checked before any is written.
    TTree tree(FSql, FIndex, static_cast<size_t>(nodeBytes));
    for (const TCell& cell : cells)
      tree.Insert(cell);
    TSqliteShadowWrites shadow(FSql);
    tree.Write();
  }
  transaction.Commit();
}
