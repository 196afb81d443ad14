/*
 * Keeps map objects of a SQLite store in memory and writes their changes back in one transaction.
 * THostMapObjects hands out one THostMapObject per id and tracks the live ones (FLive), the
 * changed ones (FPending) and the deleted stored ones (FDeleted) until Commit or
 * CommitInBackground writes them. An object loads its shapes, topology links and semantic records
 * from the store only when first asked, and joins the pending list through the collection link
 * before its first change. Shapes and contour parts report edits through a shared
 * THostObjectState, which can outlive its object. Semantic values are packed as byte entries per
 * table, with longer texts in the collection's text pool; WriteChanges turns the changed entries
 * into INSERT or UPDATE statements, and CommitDone clears their changed marks once the write
 * succeeded.
 */
#include "platform/host/store/SqlFragments.h"
#include "platform/host/model/HostMapObjects.h"

#include <algorithm>
#include <cstring>

#include "platform/host/model/HostDbTables.h"
#include "platform/host/model/HostTopology.h"
#include "platform/host/store/SqliteDb.h"
#include "platform/rtl/TextCase.h"

namespace {

// A commit's scratch for the storage form of shapes keeps at most this much room, and a part at most
// this much beyond its vertices once written.
constexpr size_t kKeptContourBytes = size_t(1) << 20;
constexpr size_t kKeptVertexBytes = size_t(1) << 20;
// A storage form larger than kKeptContourBytes is written in pieces of this size.
constexpr size_t kContourPieceBytes = size_t(256) << 10;

// The position an index names for an insertion: -1 or the count append.
size_t InsertPosition(int32_t anIndex, size_t aCount) {
  // An index equal to the count is let through before CheckIndex, so inserting at the end by
  // position works. With 3 items, both -1 and 3 give 3, while 1 is checked against the range and
  // gives 1.
  if (anIndex == -1) return aCount;
  if (static_cast<size_t>(anIndex) != aCount) CheckIndex(anIndex, static_cast<int32_t>(aCount));
  return static_cast<size_t>(anIndex);
}

// Declared noreturn so that callers can use it as the only statement of an error branch and go on
// as if the id were valid.
[[noreturn]] void NoObject(const std::string& anId) {
  throw EKorvanHostError(Format("Объект карты \"%s\" не существует", {anId}));
}

// The shape list of one object as an interface. It holds a reference, so the object lives as long
// as the view. Every call goes through ShapeList, which loads the stored shapes on first use.
class THostShapes : public TRefObject, public IKorvanShapes {
public:
  explicit THostShapes(TRef<THostMapObject> anObject) : FObject(std::move(anObject)) {}

  int32_t Count() override { return static_cast<int32_t>(FObject->ShapeList().size()); }
  TRef<IKorvanShape> Item(int32_t anIndex) override {
    auto& shapes = FObject->ShapeList();
    CheckIndex(anIndex, static_cast<int32_t>(shapes.size()));
    return shapes[static_cast<size_t>(anIndex)];
  }
  TRef<IKorvanShape> Add(int32_t anIndex, const std::string& aStyleId) override {
    FObject->CheckUsable();
    THostKey style;
    // A style id that does not parse, or whose StyleLayer is 0, counts as an unknown style.
    THostKey layer = TryParseLocalId(aStyleId, style) ? FObject->Db().StyleLayer(style) : 0;
    if (layer == 0) throw EKorvanHostError(Format("Стиль \"%s\" не существует", {aStyleId}));
    // A shape may only use a style of its object's own layer.
    if (layer != FObject->Layer())
      throw EKorvanHostError(Format("Стиль \"%s\" не принадлежит слою \"%s\"",
                                    {aStyleId, LocalIdText(FObject->Layer())}));
    auto& shapes = FObject->ShapeList();
    size_t at = InsertPosition(anIndex, shapes.size());
    // The shape shares the object's state, so its later contour edits are reported to this object.
    auto shape = MakeRef<THostShape>(FObject->State(), LocalIdText(style), static_cast<int32_t>(at));
    shapes.insert(shapes.begin() + static_cast<ptrdiff_t>(at), shape);
    // The shapes after the new one move up one place, and their indexes are renumbered to match.
    // Inserting at 1 into 3 shapes turns the old indexes 1 and 2 into 2 and 3.
    for (size_t i = at + 1; i < shapes.size(); ++i) shapes[i]->SetIndex(static_cast<int32_t>(i));
    FObject->MarkShapesDirty();
    return shape;
  }
  void Clear() override { FObject->ClearShapes(); }

private:
  TRef<THostMapObject> FObject;
};

// The semantic data interface of an object; it keeps the object alive.
class THostSemDataView : public TRefObject, public IKorvanSemData {
public:
  explicit THostSemDataView(TRef<THostMapObject> anObject) : FObject(std::move(anObject)) {}

  TVariant GetValue(const std::string& aTable, const std::string& aField, int32_t aRecord) override {
    return FObject->SemRecords().GetValue(aTable, aField, aRecord);
  }
  void SetValue(const std::string& aTable, const std::string& aField, const TVariant& aValue,
                int32_t aRecord) override {
    FObject->SemRecords().SetValue(aTable, aField, aValue, aRecord);
  }
  void SetValues(const std::string& aTable, int32_t aRecord, std::span<const TKorvanFieldValue> aValues,
                 std::vector<TKorvanValueFailure>& aFailures) override {
    FObject->SemRecords().SetValues(aTable, aRecord, aValues, aFailures);
  }
  int32_t AddRecord(const std::string& aTable) override { return FObject->SemRecords().AddRecord(aTable); }
  int32_t AddRecordWithId(const std::string& aTable, const std::string& anId) override {
    return FObject->SemRecords().AddRecordWithId(aTable, anId);
  }
  int32_t RecordCount(const std::string& aTable) override { return FObject->SemRecords().RecordCount(aTable); }
  void DeleteRecord(const std::string& aTable, int32_t aRecord) override {
    FObject->SemRecords().DeleteRecord(aTable, aRecord);
  }

private:
  TRef<THostMapObject> FObject;
};

// The topology link list of one object as an interface. Ids are kept as the canonical text of
// their key, in the order they were added.
class THostTopoLinks : public TRefObject, public IKorvanTopoLinks {
public:
  explicit THostTopoLinks(TRef<THostMapObject> anObject) : FObject(std::move(anObject)) {}

  int32_t Count() override { return static_cast<int32_t>(FObject->LinkList().size()); }
  std::string Item(int32_t anIndex) override {
    auto& links = FObject->LinkList();
    CheckIndex(anIndex, static_cast<int32_t>(links.size()));
    return links[static_cast<size_t>(anIndex)];
  }
  void Clear() override {
    // LinksChanged marks the object dirty before the list is cleared. If the object is deleted or
    // its collection is gone, CheckUsable throws and the list stays as it was.
    FObject->LinksChanged();
    FObject->LinkList().clear();
  }
  void Add(const std::string& anId) override {
    THostKey key;
    // An id must parse to a non-zero key.
    if (!TryParseLocalId(anId, key) || key == 0) throw EKorvanHostError(Format("\"%s\" не является идентификатором объекта", {anId}));
    // The text is rebuilt from the parsed key, so two spellings of one key are the same entry.
    const std::string text = LocalIdText(key);
    auto& links = FObject->LinkList();
    // Adding a link already in the list does nothing and does not mark the object dirty.
    if (std::find(links.begin(), links.end(), text) != links.end()) return;
    FObject->LinksChanged();
    links.push_back(text);
  }

private:
  TRef<THostMapObject> FObject;
};

// A fixed list of object ids.
class THostQuery : public TRefObject, public IKorvanMapObjectsQuery {
public:
  explicit THostQuery(std::vector<THostKey> anIds) : FIds(std::move(anIds)) {}

  bool Eof() override { return FPosition >= FIds.size(); }
  // Past the end the current id is an empty string, and Next does nothing.
  std::string CurrentId() override { return Eof() ? std::string() : LocalIdText(FIds[FPosition]); }
  void Next() override {
    if (!Eof()) ++FPosition;
  }

private:
  std::vector<THostKey> FIds;
  size_t FPosition = 0;
};

} // namespace

// ---- change reports ----

THostMapObject& THostObjectState::Owner() {
  // Object is set to null by the map object's destructor. A shape or part that outlives its object
  // raises here instead of touching freed memory.
  if (!Object) throw EKorvanHostError("Объект карты больше недоступен");
  return *Object;
}

void THostObjectState::ShapesChanged() {
  // While Free is set, changes are not reported to any owner.
  if (!Free) Owner().MarkShapesDirty();
}

// ---- shapes ----

void THostShape::Delete() {
  // Owner throws if the object is gone; CheckUsable then refuses deleted objects, objects being
  // written and objects of a released collection.
  THostMapObject& object = FState->Owner();
  object.CheckUsable();
  auto& shapes = object.ShapeList();
  // The shape is found by identity, not by index, because its stored index may be stale.
  auto at = std::find_if(shapes.begin(), shapes.end(), [this](const TRef<THostShape>& aShape) { return aShape.Get() == this; });
  // A shape not in the list was already deleted or cleared from its object.
  if (at == shapes.end()) throw EKorvanHostError("Фигура удалена из своего объекта");
  // The object is marked before the list changes, so a failed mark leaves the shape in place.
  object.MarkShapesDirty();
  // Erasing drops the list's reference, which may be the last one. Holding self keeps this shape
  // alive until the method returns and FIndex is set.
  TRef<THostShape> self(this);
  at = shapes.erase(at);
  // The shapes after the removed one move down a place and are renumbered to their new positions.
  for (; at != shapes.end(); ++at) (*at)->SetIndex(static_cast<int32_t>(at - shapes.begin()));
  // An index of -1 marks a shape that belongs to no list, as ClearShapes also sets.
  FIndex = -1;
}

// ---- contours ----

void THostContourPart::SetClosed(TKorvanBool aClosed) {
  // Each contour edit reports the change before making it, so a failed report (an unusable object)
  // leaves the data unchanged.
  FState->ShapesChanged();
  FData.Closed = aClosed != 0;
}

void THostContourPart::Vertex(int32_t anIndex, double& anX, double& anY, double& aConvexity) {
  CheckIndex(anIndex, VertexCount());
  const THostVertex& v = FData.Vertices[static_cast<size_t>(anIndex)];
  anX = v.X;
  anY = v.Y;
  aConvexity = v.C;
}

void THostContourPart::AddVertex(int32_t anIndex, double anX, double anY, double aConvexity) {
  // The vertex is checked before the position and the change report, so invalid input changes
  // nothing.
  CheckVertex(anX, anY, aConvexity);
  size_t at = InsertPosition(anIndex, FData.Vertices.size());
  FState->ShapesChanged();
  FData.Vertices.insert(FData.Vertices.begin() + static_cast<ptrdiff_t>(at), THostVertex{anX, anY, aConvexity});
}

void THostContourPart::Clear() {
  FState->ShapesChanged();
  FData.Vertices.clear();
}

TRef<IKorvanContourPart> THostContour::Part(int32_t anIndex) {
  CheckIndex(anIndex, PartCount());
  return FParts[static_cast<size_t>(anIndex)];
}

TRef<IKorvanContourPart> THostContour::AddPart(int32_t anIndex) {
  size_t at = InsertPosition(anIndex, FParts.size());
  FState->ShapesChanged();
  // A new part shares the contour's state, so its own edits report to the same object.
  auto part = MakeRef<THostContourPart>(FState);
  FParts.insert(FParts.begin() + static_cast<ptrdiff_t>(at), part);
  return part;
}

void THostContour::Clear() {
  FState->ShapesChanged();
  FParts.clear();
}

// Builds pointers to each part's data in FRefs on every call. The returned list is a member, valid
// until the next call or until the parts change; callers that keep it must not call PartRefs on
// the same contour again meanwhile.
const THostPartRefs& THostContour::PartRefs() {
  FRefs.clear();
  for (auto& part : FParts) FRefs.push_back(&part->Data());
  return FRefs;
}

void THostContour::Bounds(double& anX1, double& anY1, double& anX2, double& anY2) {
  THostBounds bounds = PartsBounds(PartRefs());
  anX1 = bounds.X1;
  anY1 = bounds.Y1;
  anX2 = bounds.X2;
  anY2 = bounds.Y2;
}

// A part gives back its spare room only when that room (spare capacity times the vertex size)
// exceeds kKeptVertexBytes. Smaller slack is kept for the next edits.
void THostContour::Trim() {
  for (auto& part : FParts) {
    THostVertices& vertices = part->Data().Vertices;
    if ((vertices.capacity() - vertices.size()) * sizeof(THostVertex) > kKeptVertexBytes)
      vertices.shrink_to_fit();
  }
}

// Replaces all parts with loaded data and reports no change: it is used to fill a shape from the
// store.
void THostContour::Load(THostParts&& aParts) {
  FParts.clear();
  for (auto& data : aParts) {
    auto part = MakeRef<THostContourPart>(FState);
    part->Data() = std::move(data);
    FParts.push_back(part);
  }
}

// ---- semantic data ----

uint32_t THostTextPool::Add(std::string_view aText) {
  // Equal texts share one entry: adding the same text twice returns the first index.
  if (const auto* found = FIndex.Find(aText)) return found->Value;
  // Indexes must fit in 32 bits, as entries store them.
  if (FIndex.Size() >= UINT32_MAX) throw EKorvanHostError("Слишком много текстов в семантических данных объектов карты");
  // At least one byte is allocated, so an empty text still gets its own storage. The chars stay in
  // FChars for the pool's lifetime.
  char* chars = static_cast<char*>(FChars.allocate(std::max<size_t>(aText.size(), 1), 1));
  std::copy(aText.begin(), aText.end(), chars);
  const auto index = static_cast<uint32_t>(FIndex.Size());
  // The index is keyed by a view into the pooled copy, not the caller's text, so the key stays
  // valid after the caller's buffer is gone.
  FIndex.AddNew(std::string_view(chars, aText.size()), index);
  return index;
}

THostSemData::THostSemData(THostMapObject& anObject) : FObject(anObject), FPool(anObject.TextPool()) {}

// A database table name is unique in the store, a semantic table's name is not: the database table name
// decides first, so that a table whose name is another's database table name never takes its values.
TRef<TSemTableInfo> THostSemData::FindInfo(const std::string& aName) {
  THostMapObject& object = FObject;
  THostDb& db = object.Db();
  const auto& tables = db.LayerSemTables(object.Layer());
  // The upper-case name is only worked out when the layer has tables to compare against.
  if (!tables.empty()) {
    const std::string& upper = db.UpperName(aName);
    for (const auto& info : tables)
      if (info->UpperDbTableName() == upper) return info;
  }
  // The second pass compares semantic table names exactly.
  for (const auto& info : tables)
    if (info->Name == aName) return info;
  throw EKorvanHostError(
      Format("У слоя \"%s\" нет семантической таблицы \"%s\"", {LocalIdText(object.Layer()), aName}));
}

THostSemData::TTable& THostSemData::Table(const std::string& aName) {
  // The answer depends only on the name, the tables read before it and the structure: it is kept until
  // the structure changes. A table read later never takes a name from the one it was found for: a name
  // goes to the first table read whose database table it names, else to the table FindInfo gives.
  // (Comparing names ignoring case for every value was most of the time of writing a plan's parcels.)
  THostDb& db = FObject.Db();
  // The name cache is dropped whenever the store's structure generation or this object's count of
  // replaced table infos has moved since it was filled.
  if (FNamesGeneration != db.Generation() || FNamesInfos != FInfoChanges) {
    FNames.clear();
    FNamesGeneration = db.Generation();
    FNamesInfos = FInfoChanges;
  }
  for (const auto& [name, index] : FNames)
    if (name == aName) return FTables[index];
  TTable& table = ResolveTable(aName);
  // The name is cached only if resolving it did not change the generation or the info count. It is
  // stored as an index, since FTables may reallocate when a later table is added.
  if (FNamesGeneration == db.Generation() && FNamesInfos == FInfoChanges)
    FNames.emplace_back(aName, static_cast<size_t>(&table - FTables.data()));
  return table;
}

// Finds or creates the in-memory table for a name. It first looks among tables already read, by
// database table name; then it asks FindInfo and looks for that info's key. Only a table not yet
// read is made and loaded.
THostSemData::TTable& THostSemData::ResolveTable(const std::string& aName) {
  if (!FTables.empty()) {
    const std::string& upper = FObject.Db().UpperName(aName);
    for (auto& table : FTables)
      if (table.Info->UpperDbTableName() == upper) return table;
  }
  TRef<TSemTableInfo> info = FindInfo(aName);
  for (auto& table : FTables)
    if (table.Info->Key == info->Key) return table;
  // A semantic table without a database table yet cannot hold values for an object.
  if (!info->Exists)
    throw EKorvanHostError(Format("У семантической таблицы \"%s\" ещё нет таблицы базы данных", {info->Name}));
  TTable table;
  table.Info = info;
  // The generation at read time lets Field notice a later structure change and remap the values.
  table.Generation = FObject.Db().Generation();
  FTables.push_back(std::move(table));
  // Load fills the table in place at the back of FTables, after it has been added.
  Load(FTables.back());
  return FTables.back();
}

namespace {

// An entry of a record: the field index (one byte below 255, else 255 and two bytes), a tag byte (the
// value's kind in the low four bits, kEntryChanged when set since the last commit), then the value:
// nothing for Empty and Null; 8 bytes for Booleans, 32- and 64-bit integers, currency, reals and dates;
// the byte count (7 bits a byte, low first) and the bytes for texts; the index into the table's Others
// (same coding) for any other value.
constexpr uint8_t kEntryChanged = 0x10;

// Texts of kPooledLength bytes or more are kept in the collection's text pool and named by their number
// (same coding as a count) under the tag of their kind plus kPooled.
enum TEntryTag : uint8_t {
  // The tags go up to 14, so they fit the low four bits and leave kEntryChanged free.
  etEmpty, etNull, etBool, etI4, etI8, etCurrency, etR8, etDate, etBStr, etUStr, etAnsiStr, etOther,
  etBStrPooled, etUStrPooled, etAnsiStrPooled
};
// The distance from a text tag to its pooled tag, here 4: etBStr (8) becomes etBStrPooled (12).
constexpr uint8_t kPooled = etBStrPooled - etBStr;
// A 5-byte text is stored inline as a one-byte count and its bytes. A 6-byte text is stored only
// as its pool index, which is shared with every equal text.
constexpr size_t kPooledLength = 6;

// Any variant type not listed becomes etOther, and its value is kept whole in the table's Others.
TEntryTag TagOf(TVarType aType) {
  switch (aType) {
  case VT_EMPTY: return etEmpty;
  case VT_NULL: return etNull;
  case VT_BOOL: return etBool;
  case VT_I4: return etI4;
  case VT_I8: return etI8;
  case VT_CY: return etCurrency;
  case VT_R8: return etR8;
  case VT_DATE: return etDate;
  case VT_BSTR: return etBStr;
  case VT_USTRING: return etUStr;
  case VT_ANSISTRING: return etAnsiStr;
  default: return etOther;
  }
}

bool IsTextTag(uint8_t aTag) { return aTag >= etBStr && aTag <= etAnsiStr; }

bool IsPooledTag(uint8_t aTag) { return aTag >= etBStrPooled && aTag <= etAnsiStrPooled; }

// Takes a plain or pooled text tag; any text tag other than BStr or UStr maps to ANSI.
TVarType TextType(uint8_t aTag) {
  if (IsPooledTag(aTag)) aTag -= kPooled;
  return aTag == etBStr ? VT_BSTR : aTag == etUStr ? VT_USTRING : VT_ANSISTRING;
}

// Scalar tags are the ones whose value takes exactly 8 bytes in an entry.
bool IsScalarTag(uint8_t aTag) { return aTag >= etBool && aTag <= etDate; }

struct TEntry {
  int Field;
  uint8_t Tag;       // without kEntryChanged
  bool Changed;
  size_t TagAt;      // offset of the tag byte from the entry's start
  const char* Value; // the value's bytes (after the count for texts)
  size_t Size;       // of a text; the index of another value
  size_t Length;     // of the whole entry
};

// Entries sit at any byte offset in a char vector, so values are copied with memcpy rather than
// read through a cast pointer.
template <class T> T ReadRaw(const char* aAt) {
  T value;
  std::memcpy(&value, aAt, sizeof value);
  return value;
}

template <class T> void WriteRaw(char* anAt, T aValue) { std::memcpy(anAt, &aValue, sizeof aValue); }

// Reads a count of 7 bits per byte, low bits first, with the high bit set on every byte but the
// last. For example, bytes 0xAC 0x02 give 0x2C + (2 << 7) = 300. It moves anAt past the count.
size_t ReadCount(const char*& anAt) {
  size_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<uint8_t>(*anAt++);
    value |= static_cast<size_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return value;
  }
}

// The byte count WriteCount will use: 127 takes 1 byte, 128 takes 2 bytes and 16384 takes 3 bytes.
size_t CountLength(size_t aValue) {
  size_t length = 1;
  for (; aValue >= 0x80; aValue >>= 7) ++length;
  return length;
}

char* WriteCount(char* anAt, size_t aValue) {
  for (; aValue >= 0x80; aValue >>= 7) *anAt++ = static_cast<char>((aValue & 0x7F) | 0x80);
  *anAt++ = static_cast<char>(aValue);
  return anAt;
}

// Parses the head of one entry and works out its length, so that callers can step from entry to
// entry within a record.
TEntry ReadEntry(const char* anAt) {
  TEntry entry;
  const char* p = anAt;
  const auto first = static_cast<uint8_t>(*p++);
  // A first byte of 0xFF means the field index follows in two bytes.
  if (first == 0xFF) {
    entry.Field = ReadRaw<uint16_t>(p);
    p += 2;
  } else {
    entry.Field = first;
  }
  // The tag's offset is kept so that CommitDone can clear the changed bit in place.
  entry.TagAt = static_cast<size_t>(p - anAt);
  const auto tag = static_cast<uint8_t>(*p++);
  entry.Tag = tag & 0x0F;
  entry.Changed = (tag & kEntryChanged) != 0;
  entry.Size = 0;
  if (IsScalarTag(entry.Tag)) {
    entry.Value = p;
    p += 8;
  } else if (IsTextTag(entry.Tag)) {
    entry.Size = ReadCount(p);
    entry.Value = p;
    p += entry.Size;
  } else if (entry.Tag == etOther || IsPooledTag(entry.Tag)) {
    entry.Size = ReadCount(p);
    entry.Value = p;
  } else {
    entry.Value = p;
  }
  entry.Length = static_cast<size_t>(p - anAt);
  return entry;
}

// Appends the head of an entry whose value takes aValueLength bytes; returns where the value goes.
char* AppendHead(std::vector<char>& aData, int aField, uint8_t aTag, bool aChanged, size_t aValueLength) {
  if (aField < 0 || aField > 0xFFFF) throw EKorvanHostError("В семантической таблице слишком много полей");
  // Field 0xFF itself takes the long form, because a first byte of 0xFF marks that form. Field
  // 300, for example, takes the marker and two bytes.
  const size_t fieldLength = aField < 0xFF ? 1 : 3;
  const size_t at = aData.size();
  aData.resize(at + fieldLength + 1 + aValueLength);
  char* p = aData.data() + at;
  if (fieldLength == 1) {
    *p++ = static_cast<char>(aField);
  } else {
    *p++ = static_cast<char>(0xFF);
    WriteRaw<uint16_t>(p, static_cast<uint16_t>(aField));
    p += 2;
  }
  *p++ = static_cast<char>(aTag | (aChanged ? kEntryChanged : 0));
  return p;
}

void AppendTextEntry(std::vector<char>& aData, THostTextPool& aPool, int aField, uint8_t aTag, std::string_view aText,
                     bool aChanged) {
  if (aText.size() >= kPooledLength) {
    const uint32_t index = aPool.Add(aText);
    // A pooled text stores only its index, with the pooled tag.
    WriteCount(AppendHead(aData, aField, static_cast<uint8_t>(aTag + kPooled), aChanged, CountLength(index)), index);
    return;
  }
  char* p = AppendHead(aData, aField, aTag, aChanged, CountLength(aText.size()) + aText.size());
  p = WriteCount(p, aText.size());
  // Copying is skipped for an empty text, whose data pointer need not point anywhere.
  if (!aText.empty()) std::memcpy(p, aText.data(), aText.size());
}

// Booleans, 32- and 64-bit integers and currency are all written as 8-byte integers: a Boolean as
// 1 or 0 and currency in its scaled form. Reals and dates are written as doubles.
void AppendEntry(std::vector<char>& aData, std::vector<TVariant>& anOthers, THostTextPool& aPool, int aField,
                 const TVariant& aValue, bool aChanged) {
  const TVarType type = aValue.VarType();
  const TEntryTag tag = TagOf(type);
  if (IsTextTag(tag)) {
    AppendTextEntry(aData, aPool, aField, tag, aValue.StringRef(), aChanged);
  } else if (IsScalarTag(tag)) {
    char* p = AppendHead(aData, aField, tag, aChanged, 8);
    if (tag == etR8 || tag == etDate)
      WriteRaw<double>(p, aValue.AsDouble());
    else if (tag == etCurrency)
      WriteRaw<int64_t>(p, aValue.AsCurrencyScaled());
    else if (tag == etBool)
      WriteRaw<int64_t>(p, aValue.AsBoolean() ? 1 : 0);
    else
      WriteRaw<int64_t>(p, aValue.AsInt64());
  } else if (tag == etOther) {
    // The entry names the position the value will take in Others, which is the size before the
    // push.
    WriteCount(AppendHead(aData, aField, tag, aChanged, CountLength(anOthers.size())), anOthers.size());
    anOthers.push_back(aValue);
  } else {
    // Empty and Null have a head only.
    AppendHead(aData, aField, tag, aChanged, 0);
  }
}

// Appends a copy of anEntry (read at anAt) under another field index.
void CopyEntry(std::vector<char>& aData, const char* anAt, const TEntry& anEntry, int aField) {
  // The bytes after the tag byte are copied as they are, so a pooled text index or an Others index
  // still names the same value in the same table.
  const size_t rest = anEntry.Length - anEntry.TagAt - 1;
  char* p = AppendHead(aData, aField, anEntry.Tag, anEntry.Changed, rest);
  if (rest) std::memcpy(p, anAt + anEntry.TagAt + 1, rest);
}

// A field type whose values are stored as the text of the value (see CoerceFieldValue).
bool IsTextType(int32_t aTypeCode) {
  return aTypeCode == kftString || aTypeCode == kftFixedString || aTypeCode == kftMemo ||
         aTypeCode == kftFormattedMemo;
}

std::string_view EntryText(const TEntry& anEntry, const THostTextPool& aPool) {
  return IsPooledTag(anEntry.Tag) ? aPool.Text(anEntry.Size) : std::string_view(anEntry.Value, anEntry.Size);
}

// Reverses AppendEntry. An I4 is read back from its 8-byte integer and narrowed to 32 bits.
TVariant EntryValue(const TEntry& anEntry, const std::vector<TVariant>& anOthers, const THostTextPool& aPool) {
  switch (anEntry.Tag) {
  case etEmpty: return TVariant();
  case etNull: return TVariant::Null();
  case etBool: return TVariant(ReadRaw<int64_t>(anEntry.Value) != 0);
  case etI4: return TVariant(static_cast<int32_t>(ReadRaw<int64_t>(anEntry.Value)));
  case etI8: return TVariant(ReadRaw<int64_t>(anEntry.Value));
  case etCurrency: return TVariant::CurrencyScaled(ReadRaw<int64_t>(anEntry.Value));
  case etR8: return TVariant(ReadRaw<double>(anEntry.Value));
  case etDate: return TVariant::Date(ReadRaw<double>(anEntry.Value));
  case etOther: return anOthers[anEntry.Size];
  default: return TVariant(EntryText(anEntry, aPool), TextType(anEntry.Tag));
  }
}

// Binds an entry's value as TSqliteStatement::BindVariant binds the value itself; texts are not copied.
void BindEntry(TSqliteStatement& aStatement, int anIndex, const TEntry& anEntry,
               const std::vector<TVariant>& anOthers, const THostTextPool& aPool) {
  switch (anEntry.Tag) {
  case etEmpty:
  case etNull: aStatement.BindNull(anIndex); return;
  case etBool:
  case etI4:
  case etI8: aStatement.BindInt64(anIndex, ReadRaw<int64_t>(anEntry.Value)); return;
  case etR8:
  case etDate: aStatement.BindDouble(anIndex, ReadRaw<double>(anEntry.Value)); return;
  case etBStr:
  case etUStr:
  case etAnsiStr:
  case etBStrPooled:
  case etUStrPooled:
  // The bound bytes point into the table's data or the text pool, and WriteChanges does not change
  // either before it executes the statement.
  case etAnsiStrPooled: aStatement.BindTextStatic(anIndex, EntryText(anEntry, aPool)); return;
  // Currency and Others values are bound through a variant built from the entry.
  default: aStatement.BindVariant(anIndex, EntryValue(anEntry, anOthers, aPool));
  }
}

// Only fields 0 to 63 have a presence bit. For later fields the bit is 0, and callers then search
// the record's entries instead.
uint64_t FieldBit(int aField) { return aField < 64 ? uint64_t(1) << aField : 0; }

// False when the name cannot be "ID" or "SIMID" ignoring case: plain ASCII of another length.
bool MayBeKeyName(const std::string& aName) {
  if (aName.size() == 2 || aName.size() == 5) return true;
  for (const char c : aName)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

} // namespace

// Reads the object's rows of one database table into aTable. Loaded values are stored without the
// changed mark, so a commit does not write them back.
void THostSemData::Load(TTable& aTable) {
  THostMapObject& object = FObject;
  // A new object has no rows in the store.
  if (object.IsNew()) return;
  const TSemTableInfo& info = *aTable.Info;
  TSqliteStatement& st = object.Db().Sql().Cached("SELECT * FROM " + QuoteStoreName(info.DbTableName) + " WHERE \"ID\" = ?");
  TStatementReset reset(st);
  st.BindText(1, object.Id());
  // The info stands for one structure of the table: the columns map alike for every record read.
  std::vector<int>& columns = info.ReadColumns;
  int& simId = info.ReadSimId;
  // The column map is rebuilt only when the column count differs from the one it was made for.
  // Columns that match no field map to a negative index and are skipped.
  if (columns.size() != static_cast<size_t>(st.ColumnCount())) {
    columns.clear();
    simId = -1;
    for (int c = 0; c < st.ColumnCount(); ++c) {
      std::string name = st.ColumnName(c);
      if (name == "SIMID") simId = c;
      columns.push_back(info.FindField(name));
    }
  }
  while (st.Step()) {
    TRecord record;
    record.Stored = true;
    // The SIMID column's text becomes the record's key, or is kept as text when it is not a
    // canonical local id.
    if (simId >= 0) SetSimId(aTable, record, st.ColumnText(simId));
    // Every record starts empty at the end of the data, and PutValue then grows it there.
    record.Begin = record.End = static_cast<uint32_t>(aTable.Data.size());
    aTable.Records.push_back(std::move(record));
    for (size_t c = 0; c < columns.size(); ++c)
      if (columns[c] >= 0)
        PutValue(aTable, aTable.Records.back(), columns[c],
                 ReadFieldValue(st, static_cast<int>(c), info.Fields[static_cast<size_t>(columns[c])].TypeCode), false);
    // A one-to-one table keeps only the first row.
    if (info.LinkType == 0) break;
  }
}

// Prepares a record for a new entry of aField: it makes sure the record ends the table's data,
// then removes the field's old entry, if any.
void THostSemData::FreeEntry(TTable& aTable, TRecord& aRecord, int aField) {
  std::vector<char>& data = aTable.Data;
  // Room for a record of a few dozen values, made at once rather than by doubling from nothing.
  if (data.capacity() == 0) data.reserve(512);
  // For example, with record A at [0,40) and record B at [40,70), writing to A copies it to
  // [70,110), and its old 40 bytes count as garbage.
  if (aRecord.End != data.size()) {
    // Another record follows: the record moves to the end, where it can grow.
    const size_t length = aRecord.End - aRecord.Begin;
    const size_t at = data.size();
    data.resize(at + length);
    // The source address is taken after the resize, since the resize may have moved the buffer.
    // The two ranges never overlap.
    std::memmove(data.data() + at, data.data() + aRecord.Begin, length);
    aTable.Garbage += length;
    aRecord.Begin = static_cast<uint32_t>(at);
    aRecord.End = static_cast<uint32_t>(at + length);
  }
  const uint64_t bit = FieldBit(aField);
  // If the field has a presence bit and the bit is clear, there is no old entry to look for.
  if (bit != 0 && (aRecord.Present & bit) == 0) return;
  // The field's entry, when there is one, goes.
  for (size_t at = aRecord.Begin; at < aRecord.End;) {
    const TEntry entry = ReadEntry(data.data() + at);
    if (entry.Field == aField) {
      // The record is at the end of the data, so the erase only shifts this record's own later
      // entries.
      data.erase(data.begin() + static_cast<ptrdiff_t>(at), data.begin() + static_cast<ptrdiff_t>(at + entry.Length));
      aRecord.End -= static_cast<uint32_t>(entry.Length);
      return;
    }
    at += entry.Length;
  }
}

void THostSemData::EntryAdded(TTable& aTable, TRecord& aRecord, int aField) {
  // Record bounds are 32-bit, so data past UINT32_MAX bytes cannot be addressed.
  if (aTable.Data.size() > UINT32_MAX) throw EKorvanHostError("Семантические данные объекта карты слишком велики");
  aRecord.End = static_cast<uint32_t>(aTable.Data.size());
  aRecord.Present |= FieldBit(aField);
  // The table is compacted once garbage is both over 4096 bytes and over half the data. With 10000
  // bytes and 6000 garbage it compacts; with 3000 garbage it does not.
  if (aTable.Garbage > 4096 && aTable.Garbage > aTable.Data.size() / 2) Compact(aTable);
}

void THostSemData::PutValue(TTable& aTable, TRecord& aRecord, int aField, const TVariant& aValue, bool aChanged) {
  FreeEntry(aTable, aRecord, aField);
  AppendEntry(aTable.Data, aTable.Others, *FPool, aField, aValue, aChanged);
  EntryAdded(aTable, aRecord, aField);
}

void THostSemData::PutText(TTable& aTable, TRecord& aRecord, int aField, TVarType aType, std::string_view aText) {
  FreeEntry(aTable, aRecord, aField);
  AppendTextEntry(aTable.Data, *FPool, aField, TagOf(aType), aText, true);
  EntryAdded(aTable, aRecord, aField);
}

// Copies each record's live range in record order into fresh data, so the bytes of moved and
// deleted records are dropped.
void THostSemData::Compact(TTable& aTable) {
  std::vector<char> data;
  data.reserve(aTable.Data.size() - aTable.Garbage);
  for (auto& record : aTable.Records) {
    const size_t at = data.size();
    data.insert(data.end(), aTable.Data.begin() + record.Begin, aTable.Data.begin() + record.End);
    record.Begin = static_cast<uint32_t>(at);
    record.End = static_cast<uint32_t>(data.size());
  }
  aTable.Data = std::move(data);
  aTable.Garbage = 0;
}

int THostSemData::Field(TTable& aTable, const std::string& aName) {
  // Values are mostly written field after field: the next field is tried first.
  const auto& fields = aTable.Info->Fields;
  const size_t next = static_cast<size_t>(aTable.LastField + 1);
  // The assignment returns the index and remembers it for the next lookup.
  if (next < fields.size() && fields[next].Name == aName) return aTable.LastField = static_cast<int>(next);
  int index = aTable.Info->FindFieldKept(aName);
  THostDb& db = FObject.Db();
  // A name not found in a table read under an older generation may belong to the new structure.
  // The table's info is looked up again by its database table name, and every stored entry is
  // remapped to the new field indexes.
  if (index < 0 && aTable.Generation != db.Generation()) {
    // The structure changed after the records were read: carry the values over to the new fields.
    TRef<TSemTableInfo> info = FindInfo(aTable.Info->DbTableName);
    std::vector<int> to(aTable.Info->Fields.size());
    // Each old field index maps to the field of the same name in the new info, or to a negative
    // index when that field is gone.
    for (size_t i = 0; i < to.size(); ++i) to[i] = info->FindField(aTable.Info->Fields[i].Name);
    std::vector<char> data;
    for (auto& record : aTable.Records) {
      const size_t begin = data.size();
      record.Present = 0;
      for (size_t at = record.Begin; at < record.End;) {
        const TEntry entry = ReadEntry(aTable.Data.data() + at);
        // Entries of fields missing from the new structure are dropped.
        const int field = to[static_cast<size_t>(entry.Field)];
        if (field >= 0) {
          // The entry keeps its bytes and its changed mark under the new index.
          CopyEntry(data, aTable.Data.data() + at, entry, field);
          record.Present |= FieldBit(field);
        }
        at += entry.Length;
      }
      record.Begin = static_cast<uint32_t>(begin);
      record.End = static_cast<uint32_t>(data.size());
    }
    aTable.Data = std::move(data);
    aTable.Garbage = 0;
    aTable.Info = info;
    aTable.Generation = db.Generation();
    // Counting the info change drops Table's name cache, since names may now resolve differently.
    ++FInfoChanges;
    index = info->FindField(aName);
  }
  if (index < 0)
    throw EKorvanHostError(Format("В семантической таблице \"%s\" нет поля \"%s\"", {aTable.Info->Name, aName}));
  aTable.LastField = index;
  return index;
}

THostSemData::TRecord& THostSemData::Record(TTable& aTable, int32_t aRecord, bool aCreate) {
  if (aTable.Info->LinkType == 0) {
    // A one-to-one table always has its record 0; it is made when first written.
    CheckIndex(aRecord, 1);
    if (aTable.Records.empty()) {
      // A one-to-one record not made yet can only be made by a write. With a count of 0,
      // CheckIndex rejects the index for a read.
      if (!aCreate) CheckIndex(aRecord, 0);
      TRecord record;
      // The record gets a fresh key as its SIMID.
      SetSimId(aTable, record, LocalIdText(FObject.Db().NewKey()));
      record.Begin = record.End = static_cast<uint32_t>(aTable.Data.size());
      aTable.Records.push_back(std::move(record));
    }
  } else {
    CheckIndex(aRecord, static_cast<int32_t>(aTable.Records.size()));
  }
  return aTable.Records[static_cast<size_t>(aRecord)];
}

// MarkDirty runs first and throws for an unusable object, so the table is not flagged then.
void THostSemData::Changed(TTable& aTable) {
  FObject.MarkDirty();
  aTable.Dirty = true;
}

TVariant THostSemData::GetValue(const std::string& aTable, const std::string& aField, int32_t aRecord) {
  TTable& table = Table(aTable);
  if (table.Info->LinkType == 0 && aRecord == 0 && table.Records.empty()) {
    // The record not made yet reads as empty, its keys as they will be.
    if (SameText(aField, "ID")) return TVariant(FObject.Id(), VT_BSTR);
    if (SameText(aField, "SIMID")) return TVariant::Null();
    // Field still runs, so an unknown field name raises an error instead of reading as Null.
    Field(table, aField);
    return TVariant::Null();
  }
  TRecord& record = Record(table, aRecord, false);
  // The length check spares most names the two case-insensitive comparisons.
  if (MayBeKeyName(aField)) {
    if (SameText(aField, "ID")) return TVariant(FObject.Id(), VT_BSTR);
    if (SameText(aField, "SIMID")) return TVariant(SimId(table, record), VT_BSTR);
  }
  const int field = Field(table, aField);
  TRecord& current = table.Records[static_cast<size_t>(aRecord)];
  const uint64_t bit = FieldBit(field);
  // A field with a presence bit that is clear has no entry.
  if (bit != 0 && (current.Present & bit) == 0) return TVariant::Null();
  for (size_t at = current.Begin; at < current.End;) {
    const TEntry entry = ReadEntry(table.Data.data() + at);
    // An Empty entry and a missing entry both read as Null.
    if (entry.Field == field) return entry.Tag == etEmpty ? TVariant::Null() : EntryValue(entry, table.Others, *FPool);
    at += entry.Length;
  }
  return TVariant::Null();
}

void THostSemData::SetValue(const std::string& aTable, const std::string& aField, const TVariant& aValue,
                            int32_t aRecord) {
  FObject.CheckUsable();
  TRecord* record = nullptr;
  SetValue(Table(aTable), aField, &aValue, {}, aRecord, record);
}

// A failure does not stop the call: each value that cannot be set is reported with its position in
// aValues, and the others are still applied.
void THostSemData::SetValues(const std::string& aTable, int32_t aRecord, std::span<const TKorvanFieldValue> aValues,
                             std::vector<TKorvanValueFailure>& aFailures) {
  TTable* table = nullptr;
  try {
    FObject.CheckUsable();
    table = &Table(aTable);
  } catch (const std::exception& e) {
    // What each value's SetValue would have raised.
    for (size_t i = 0; i < aValues.size(); ++i) aFailures.push_back({i, e.what()});
    return;
  }
  const TVariant null = TVariant::Null();
  TRecord* record = nullptr;  // the record, once a value made it
  for (size_t i = 0; i < aValues.size(); ++i) {
    const TKorvanFieldValue& value = aValues[i];
    try {
      // A value marked Null is passed as a Null variant; otherwise its text is passed and
      // converted for the field's type.
      SetValue(*table, *value.Field, value.Null ? &null : nullptr, value.Text, aRecord, record);
    } catch (const std::exception& e) {
      aFailures.push_back({i, e.what()});
    }
  }
}

void THostSemData::SetValue(TTable& aTable, const std::string& aField, const TVariant* aValue, std::string_view aText,
                            int32_t aRecord, TRecord*& aMade) {
  // ID and SIMID are keys, and no value may be written to them.
  if (MayBeKeyName(aField) && (SameText(aField, "ID") || SameText(aField, "SIMID")))
    throw EKorvanHostError(Format("Ключевое поле \"%s\" нельзя изменить", {aField}));
  int field = Field(aTable, aField);
  const TSemTableInfo::TField& info = aTable.Info->Fields[static_cast<size_t>(field)];
  // The table is changed and the record made (or found) once for the values of a call.
  const auto record = [&]() -> TRecord& {
    if (!aMade) {
      Changed(aTable);
      aMade = &Record(aTable, aRecord, true);
    }
    return *aMade;
  };
  // Text written to a text field is stored as it is, as VT_BSTR, without going through
  // CoerceFieldValue.
  if ((!aValue || aValue->IsString()) && IsTextType(info.TypeCode)) {
    // What CoerceFieldValue makes of a text for a text field: the same text as VT_BSTR.
    TRecord& made = record();
    PutText(aTable, made, field, VT_BSTR, aValue ? std::string_view(aValue->StringRef()) : aText);
    made.Dirty = true;
    return;
  }
  // Empty and Null are Null for every type.
  const bool null = aValue && aValue->IsEmptyOrNull();
  // Text given without a variant is wrapped as one so that it is converted like any other value.
  const TVariant value = null ? TVariant() : CoerceFieldValue(aValue ? *aValue : TVariant(aText), info.TypeCode, info.Name);
  TRecord& made = record();
  // A record not stored yet that has no value in the field gets NULL there without one: its insert leaves
  // the column out, which stores NULL when no column of the table has a default.
  const bool unset = field < 64 && (made.Present & FieldBit(field)) == 0;
  // Fields past 63 have no presence bit, so unset is false and they always get an entry.
  if (unset && !made.Stored && (null || value.IsEmptyOrNull()) && !aTable.Info->ColumnDefaults) {
    made.Dirty = true;
    return;
  }
  // A null input is stored as a Null entry, so it overrides a stored value on update.
  PutValue(aTable, made, field, null ? TVariant::Null() : value, true);
  made.Dirty = true;
}

int32_t THostSemData::AddRecord(const std::string& aTable) {
  FObject.CheckUsable();
  TTable& table = Table(aTable);
  if (table.Info->LinkType == 0)
    throw EKorvanHostError(Format("Семантическая таблица \"%s\" содержит одну запись на объект", {table.Info->Name}));
  // The new record's SIMID is a fresh key of the store.
  return AppendRecord(table, LocalIdText(FObject.Db().NewKey()));
}

int32_t THostSemData::AddRecordWithId(const std::string& aTable, const std::string& anId) {
  FObject.CheckUsable();
  TTable& table = Table(aTable);
  if (table.Info->LinkType == 0)
    throw EKorvanHostError(Format("Семантическая таблица \"%s\" содержит одну запись на объект", {table.Info->Name}));
  THostKey key;
  if (!TryParseLocalId(anId, key) || key == 0) throw EKorvanHostError(Format("\"%s\" не является идентификатором записи", {anId}));
  // The SIMID is the canonical text of the key, whatever spelling was given.
  const std::string simId = LocalIdText(key);
  THostKey simKey = 0;
  TryParseLocalId(simId, simKey);
  // A record id that is no local id text never equals one.
  bool used = std::any_of(table.Records.begin(), table.Records.end(),
                          [&](const TRecord& aRecord) { return !aRecord.SimText && aRecord.SimKey == simKey; });
  // A SIMID deleted in this session is free even though its row is still stored. Otherwise the
  // store is asked whether any row already has it.
  if (!used && std::find(table.DeletedSimIds.begin(), table.DeletedSimIds.end(), simId) == table.DeletedSimIds.end()) {
    TSqliteStatement& st =
        FObject.Db().Sql().Cached("SELECT 1 FROM " + QuoteStoreName(table.Info->DbTableName) + " WHERE \"SIMID\" = ?");
    TStatementReset reset(st);
    st.BindText(1, simId);
    used = st.Step();
  }
  if (used)
    throw EKorvanHostError(Format("В семантической таблице \"%s\" уже есть запись \"%s\"", {table.Info->Name, simId}));
  return AppendRecord(table, simId);
}

std::string THostSemData::SimId(const TTable& aTable, const TRecord& aRecord) {
  // SimText counts from 1, so 0 means the SIMID is the key itself.
  return aRecord.SimText ? aTable.SimTexts[aRecord.SimText - 1] : LocalIdText(aRecord.SimKey);
}

void THostSemData::SetSimId(TTable& aTable, TRecord& aRecord, std::string_view aSimId) {
  THostKey key;
  // Only the canonical text of a key is kept as a key. Any other text, such as a SIMID read from
  // the store in another form, is kept whole in SimTexts, so SimId gives it back unchanged.
  if (TryParseLocalId(aSimId, key) && LocalIdText(key) == aSimId) {
    aRecord.SimKey = key;
    aRecord.SimText = 0;
    return;
  }
  aTable.SimTexts.emplace_back(aSimId);
  aRecord.SimKey = 0;
  aRecord.SimText = static_cast<uint32_t>(aTable.SimTexts.size());
}

int32_t THostSemData::AppendRecord(TTable& aTable, std::string_view aSimId) {
  // The table is flagged first, so an unusable object gets no record.
  Changed(aTable);
  TRecord& record = aTable.Records.emplace_back();
  SetSimId(aTable, record, aSimId);
  record.Begin = record.End = static_cast<uint32_t>(aTable.Data.size());
  record.Dirty = true;
  return static_cast<int32_t>(aTable.Records.size()) - 1;
}

int32_t THostSemData::RecordCount(const std::string& aTable) {
  TTable& table = Table(aTable);
  // A one-to-one table counts one record, even before that record is made.
  return table.Info->LinkType == 0 ? 1 : static_cast<int32_t>(table.Records.size());
}

void THostSemData::DeleteRecord(const std::string& aTable, int32_t aRecord) {
  FObject.CheckUsable();
  TTable& table = Table(aTable);
  // Deleting the one-to-one record before it exists does nothing.
  if (table.Info->LinkType == 0 && aRecord == 0 && table.Records.empty()) return;
  Record(table, aRecord, false);
  Changed(table);
  auto at = table.Records.begin() + aRecord;
  // Only a record that is already stored needs a DELETE at commit; a new one just disappears.
  if (at->Stored) table.DeletedSimIds.push_back(SimId(table, *at));
  // The record's bytes become garbage for a later Compact.
  table.Garbage += at->End - at->Begin;
  table.Records.erase(at);
}

// For each changed table, it first deletes the rows of deleted records, then writes each changed
// record with one statement that covers only its changed fields. anEntries and aMask are scratch
// buffers shared across objects.
void THostSemData::WriteChanges(TSqliteDb& aSql, const std::string& anObjectId, std::vector<uint32_t>& anEntries,
                                std::string& aMask) {
  for (auto& table : FTables) {
    if (!table.Dirty) continue;
    TSemTableInfo& info = *table.Info;
    const std::string name = QuoteStoreName(info.DbTableName);
    for (const auto& simId : table.DeletedSimIds) {
      TSqliteStatement& st = aSql.Cached("DELETE FROM " + name + " WHERE \"SIMID\" = ?");
      st.BindText(1, simId);
      st.Execute();
    }
    const size_t fields = info.Fields.size();
    std::vector<uint32_t>& entries = anEntries;
    std::string& mask = aMask;
    for (auto& record : table.Records) {
      if (!record.Dirty) continue;
      // UINT32_MAX marks a field with no changed entry. The mask has one character per field, '1'
      // where the field changed.
      entries.assign(fields, UINT32_MAX);
      mask.assign(fields, '0');
      // FreeEntry keeps at most one entry per field, so each changed field records one offset.
      for (size_t at = record.Begin; at < record.End;) {
        const TEntry entry = ReadEntry(table.Data.data() + at);
        if (entry.Changed) {
          entries[static_cast<size_t>(entry.Field)] = static_cast<uint32_t>(at);
          mask[static_cast<size_t>(entry.Field)] = '1';
        }
        at += entry.Length;
      }
      // Records mostly write the same fields as the one before.
      TSemTableInfo::TWriteStatement* write = info.LastWrite;
      if (!write || info.LastWriteStored != record.Stored || info.LastWriteMask != mask) {
        // Statements are kept per mask, separately for updates and inserts. A new mask gets an
        // empty entry, and its SQL is built below.
        write = &(record.Stored ? info.UpdateSql : info.InsertSql)[mask];
        info.LastWrite = write;
        info.LastWriteStored = record.Stored;
        info.LastWriteMask = mask;
      }
      if (write->Sql.empty()) {
        if (record.Stored) {
          std::string sets;
          for (size_t i = 0; i < mask.size(); ++i)
            if (mask[i] == '1') sets += (sets.empty() ? "" : ", ") + QuoteStoreName(info.Fields[i].Name) + " = ?";
          // A stored record with no changed field still gets a valid UPDATE, which sets ID to
          // itself. A one-to-one row is found by ID and any other row by SIMID.
          write->Sql = "UPDATE " + name + " SET " + (sets.empty() ? std::string("\"ID\" = \"ID\"") : sets) +
                      (info.LinkType == 0 ? " WHERE \"ID\" = ?" : " WHERE \"SIMID\" = ?");
        } else {
          // For example, mask 0101 inserts ID, SIMID and fields 1 and 3, with four marks.
          std::string columns = "\"ID\", \"SIMID\"", marks = "?, ?";
          for (size_t i = 0; i < mask.size(); ++i)
            if (mask[i] == '1') {
              columns += ", " + QuoteStoreName(info.Fields[i].Name);
              marks += ", ?";
            }
          write->Sql = "INSERT INTO " + name + " (" + columns + ") VALUES (" + marks + ")";
        }
      }
      // The cached statement pointer is fetched again whenever the database's statement cache has
      // moved to a new generation since it was taken.
      if (!write->Statement || write->CacheGeneration != aSql.CacheGeneration()) {
        write->Statement = &aSql.Cached(write->Sql);
        write->CacheGeneration = aSql.CacheGeneration();
      }
      TSqliteStatement* st = write->Statement;
      st->Reset();
      const std::string simId = SimId(table, record); // bound, not copied
      int param = 1;
      if (!record.Stored) {
        // An insert binds ID and SIMID first, as in its column list.
        st->BindTextStatic(param++, anObjectId);
        st->BindTextStatic(param++, simId);
      }
      for (size_t i = 0; i < fields; ++i)
        if (mask[i] == '1') BindEntry(*st, param++, ReadEntry(table.Data.data() + entries[i]), table.Others, *FPool);
      // The WHERE key of an update is the last parameter.
      if (record.Stored) st->BindTextStatic(param, info.LinkType == 0 ? anObjectId : simId);
      st->Execute();
    }
  }
}

// Called after a successful write. It clears the changed bit in each tag byte of the written
// records, so the next commit writes only later changes, and it marks those records stored, so
// later writes use UPDATE.
void THostSemData::CommitDone() {
  for (auto& table : FTables) {
    if (!table.Dirty) continue;
    table.Dirty = false;
    table.DeletedSimIds.clear();
    for (auto& record : table.Records) {
      if (!record.Dirty) continue;
      record.Stored = true;
      record.Dirty = false;
      for (size_t at = record.Begin; at < record.End;) {
        const TEntry entry = ReadEntry(table.Data.data() + at);
        table.Data[at + entry.TagAt] = static_cast<char>(entry.Tag);
        at += entry.Length;
      }
    }
  }
}

void THostSemData::Trim() {
  for (auto& table : FTables) {
    if (table.Garbage > 0) Compact(table);
    table.Data.shrink_to_fit();
    table.Records.shrink_to_fit();
    table.Others.shrink_to_fit();
  }
}

// ---- map objects ----

THostMapObject::THostMapObject(TRef<THostDb> aDb, TRef<TCollectionLink> aLink, THostKey aKey, THostKey aLayer,
                               bool aNew)
    : FDb(std::move(aDb)), FLink(std::move(aLink)), FState(MakeRef<THostObjectState>()), FKey(aKey), FLayer(aLayer),
      FId(LocalIdText(aKey)), FNew(aNew), FShapesLoaded(aNew), FLinksLoaded(aNew) {
  // The state points back to this object, so shapes can report changes through it.
  FState->Object = this;
}

THostMapObject::~THostMapObject() {
  // Shapes that outlive the object now fail in Owner instead of reaching freed memory.
  FState->Object = nullptr;
  // A released collection no longer tracks the object, so it is not told.
  if (FLink->Collection) FLink->Collection->Forget(this);
}

void THostMapObject::CheckUsable() {
  // It first waits for a background write of this object to finish.
  WaitIfWriting();
  if (FDeleted) throw EKorvanHostError(Format("Объект карты \"%s\" удалён", {FId}));
  if (!FLink->Collection)
    throw EKorvanHostError(Format("Коллекция объекта карты \"%s\" освобождена или отменена", {FId}));
}

void THostMapObject::MarkDirty() {
  CheckUsable();
  // An object is added to the pending list once per commit, however often it changes.
  if (FDirty) return;
  FLink->Collection->AddPending(this);
  FDirty = true;
}

void THostMapObject::MarkShapesDirty() {
  WaitIfWriting();
  // Both flags set means everything below has already been done since the last commit.
  if (FShapesDirty && FDirty) return;
  MarkDirty();
  // The stored shapes are loaded before the flag is set, because the write replaces all of the
  // object's stored shapes with the list in memory.
  if (!FShapesLoaded) LoadShapes();
  FShapesDirty = true;
}

TRef<IKorvanShapes> THostMapObject::Shapes() { return MakeRef<THostShapes>(TRef<THostMapObject>(this)); }

THostSemData& THostMapObject::SemRecords() {
  WaitIfWriting();
  // The semantic data is made on first use only.
  if (!FSemData) FSemData = std::make_unique<THostSemData>(*this);
  return *FSemData;
}

TRef<IKorvanSemData> THostMapObject::SemData() { return MakeRef<THostSemDataView>(TRef<THostMapObject>(this)); }

TRef<IKorvanTopoLinks> THostMapObject::TopoLinks() { return MakeRef<THostTopoLinks>(TRef<THostMapObject>(this)); }

std::vector<std::string>& THostMapObject::LinkList() {
  WaitIfWriting();
  if (!FLinksLoaded) LoadLinks();
  return FLinks;
}

// The stored links are loaded before the flag is set, because the write replaces all of them with
// the list in memory.
void THostMapObject::LinksChanged() {
  MarkDirty();
  if (!FLinksLoaded) LoadLinks();
  FLinksDirty = true;
}

void THostMapObject::LoadLinks() {
  // The flag is set first, so a failed read is not retried and leaves the list partly filled.
  FLinksLoaded = true;
  TSqliteStatement& st =
      FDb->Sql().Cached("SELECT link_id FROM korvan_topo_links WHERE object_id = ? ORDER BY position");
  TStatementReset reset(st);
  // Link rows are keyed by the numeric key, while shape and semantic rows use the id text.
  st.BindInt64(1, static_cast<int64_t>(FKey));
  while (st.Step()) FLinks.emplace_back(st.ColumnText(0));
}

std::vector<TRef<THostShape>>& THostMapObject::ShapeList() {
  WaitIfWriting();
  if (!FShapesLoaded) LoadShapes();
  return FShapes;
}

void THostMapObject::ClearShapes() {
  MarkDirty();
  // Each removed shape is marked as belonging to no list.
  for (auto& shape : FShapes) shape->SetIndex(-1);
  FShapes.clear();
  // Stored shapes need not be loaded: all of them are replaced by the empty list.
  FShapesLoaded = true;
  FShapesDirty = true;
}

void THostMapObject::LoadShapes() {
  FShapesLoaded = true;
  const THostLayerInfo* layer = FDb->FindLayer(FLayer);
  // An object of an unknown layer has no shapes.
  if (!layer) return;
  TSqliteStatement& st = FDb->Sql().Cached("SELECT style_id, contour FROM " + QuoteStoreName(layer->FeatureTable) +
                                           " WHERE object_id = ? ORDER BY shape_index");
  TStatementReset reset(st);
  st.BindText(1, FId);
  while (st.Step()) {
    // Each shape's index is its position, following the stored shape_index order.
    auto shape = MakeRef<THostShape>(FState, std::string(st.ColumnText(0)), static_cast<int32_t>(FShapes.size()));
    std::string_view blob = st.ColumnBlob(1);
    shape->HostContour().Load(DecodeParts(blob.data(), blob.size()));
    FShapes.push_back(shape);
  }
}

IHostShapeWrites& THostLayerWrites::Of(THostDb& aDb, const THostLayerInfo& aLayer) {
  // The listener's writer for a layer is made on first use during one write and reused after.
  if (!Shapes) Shapes = aDb.Listener().ShapeWrites(aDb, aLayer.Key, aLayer.FeatureTable);
  return *Shapes;
}

// Writes one object inside the caller's transaction: the object row, its shapes when changed, its
// semantic values and its links.
void THostMapObject::WriteChanges(TSqliteDb& aSql, THostWriteScratch& aScratch, THostLayerWrites& aWrites) {
  std::string& contour = aScratch.Contour;
  const THostLayerInfo* layer = FDb->FindLayer(FLayer);
  if (!layer) throw EKorvanHostError(Format("Слой \"%s\" не существует", {LocalIdText(FLayer)}));
  if (FNew) {
    TSqliteStatement& st = aSql.Cached("INSERT INTO korvan_objects (id, layer_id) VALUES (?, ?)");
    st.BindInt64(1, static_cast<int64_t>(FKey));
    st.BindInt64(2, static_cast<int64_t>(FLayer));
    st.Execute();
  } else {
    // A stored object must still exist, or another writer deleted it since it was read.
    TSqliteStatement& st = aSql.Cached("SELECT 1 FROM korvan_objects WHERE id = ?");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(FKey));
    if (!st.Step()) throw EKorvanHostError(Format("Объект карты \"%s\" тем временем удалён", {FId}));
  }
  // Made for every object written, its shapes changed or not: the listener keeps up what another program
  // took of the layer at any commit to the layer.
  IHostShapeWrites& shapes = aWrites.Of(*FDb, *layer);
  // Changed shapes of a stored object that encode exactly as the stored rows are not written
  // again.
  if (FShapesDirty && !FNew && ShapesAsStored(aSql, *layer, contour)) FShapesDirty = false;
  // A new object is told to the listener with its shapes, none as well.
  if (FShapesDirty || FNew) {
    const std::string table = QuoteStoreName(layer->FeatureTable);
    if (!FNew) {
      // The listener is told of the removal before the rows go.
      shapes.Removing(FKey);
      TSqliteStatement& st = aSql.Cached("DELETE FROM " + table + " WHERE object_id = ?");
      st.BindText(1, FId);
      st.Execute();
    }
    // The insert SQL is built once per layer and kept on the layer info.
    if (layer->InsertShapeSql.empty())
      layer->InsertShapeSql =
          "INSERT INTO " + table + " (object_id, shape_index, style_id, contour) VALUES (?, ?, ?, ?)";
    std::vector<const THostPartRefs*>& written = aScratch.Shapes;
    written.clear();
    for (auto& shape : FShapes) {
      // The object written last waited for no other to take its room back.
      shape->HostContour().Trim();
      const THostPartRefs& parts = shape->HostContour().PartRefs();
      TSqliteStatement& st = aSql.Cached(layer->InsertShapeSql);
      st.BindText(1, FId);
      st.BindInt64(2, shape->Index());
      st.BindText(3, shape->StyleId());
      const size_t size = EncodedPartsSize(parts);
      // A shape up to kKeptContourBytes is encoded into the scratch and bound without a copy.
      if (size <= kKeptContourBytes) {
        EncodeParts(parts, contour);
        st.BindBlobStatic(4, contour.data(), contour.size());
        st.Execute();
      } else {
        // A huge shape's form is written into its row piece by piece: neither it nor SQLite's record
        // of the row holds it whole beside the vertices.
        st.BindZeroBlob(4, size);
        st.Execute();
        TSqliteBlob blob(aSql, layer->FeatureTable, "contour", aSql.LastInsertRowId());
        EncodePartsInPieces(parts, kContourPieceBytes, contour, [&](std::string_view aPiece) { blob.Append(aPiece); });
      }
      // The pointer stays valid because PartRefs is not called again on this shape until the
      // listener has the list.
      written.push_back(&parts);
    }
    // The scratch serves the next objects' shapes: the room a huge shape took is not kept while its
    // GeoPackage form is made, nor after.
    if (contour.capacity() > kKeptContourBytes) std::string().swap(contour);
    shapes.Written(FKey, written);
  } else if (!shapes.Kept(FKey)) {
    // What the listener keeps of the stored shapes was spoiled meanwhile: it is told them again.
    if (!FShapesLoaded) LoadShapes();
    std::vector<const THostPartRefs*>& written = aScratch.Shapes;
    written.clear();
    for (auto& shape : FShapes)
      written.push_back(&shape->HostContour().PartRefs());
    shapes.Removing(FKey);
    shapes.Written(FKey, written);
  }
  if (FSemData) FSemData->WriteChanges(aSql, FId, aScratch.Entries, aScratch.Mask);
  // Links are rewritten whole, and each row's position is its index in the list.
  if (FLinksDirty) {
    if (!FNew) {
      TSqliteStatement& st = aSql.Cached("DELETE FROM korvan_topo_links WHERE object_id = ?");
      st.BindInt64(1, static_cast<int64_t>(FKey));
      st.Execute();
    }
    for (size_t i = 0; i < FLinks.size(); ++i) {
      TSqliteStatement& st = aSql.Cached("INSERT INTO korvan_topo_links (object_id, position, link_id) VALUES (?, ?, ?)");
      st.BindInt64(1, static_cast<int64_t>(FKey));
      st.BindInt64(2, static_cast<int64_t>(i));
      st.BindText(3, FLinks[i]);
      st.Execute();
    }
  }
}

// True only when the stored rows match the shapes in memory one by one: same count, index, style
// and encoded contour. The final Step fails only when there are no extra stored rows. aContour is
// used as scratch.
bool THostMapObject::ShapesAsStored(TSqliteDb& aSql, const THostLayerInfo& aLayer, std::string& aContour) {
  TSqliteStatement& st = aSql.Cached("SELECT shape_index, style_id, contour FROM " + QuoteStoreName(aLayer.FeatureTable) +
                                     " WHERE object_id = ? ORDER BY shape_index");
  TStatementReset reset(st);
  st.BindText(1, FId);
  for (const auto& shape : FShapes) {
    if (!st.Step() || st.ColumnInt64(0) != shape->Index() || st.ColumnText(1) != shape->StyleRef()) return false;
    EncodeParts(shape->HostContour().PartRefs(), aContour);
    if (st.ColumnBlob(2) != aContour) return false;
  }
  return !st.Step();
}

void THostMapObject::Trim() {
  // Gives back spare room in the semantic data and contours once the object's changes are in
  // place.
  if (FSemData) FSemData->Trim();
  for (auto& shape : FShapes)
    shape->HostContour().Trim();
}

// Clears every change flag after a successful write. The object leaves the pending list through
// the collection, not here.
void THostMapObject::CommitDone() {
  FNew = false;
  FDirty = false;
  FShapesDirty = false;
  FLinksDirty = false;
  if (FSemData) FSemData->CommitDone();
}

// ---- the collection ----

THostMapObjects::THostMapObjects(TRef<THostDb> aDb) : FDb(std::move(aDb)), FLink(MakeRef<TCollectionLink>()) {
  // Objects reach the collection through the shared link, which can be cut without touching them.
  FLink->Collection = this;
  // EnsureTopologyTables runs before any object can read or write topology links.
  EnsureTopologyTables(*FDb);
}

THostMapObjects::~THostMapObjects() {
  // Objects released with the pending list must not report back to a collection being destroyed.
  FLink->Collection = nullptr;
}

// Drops all changes. The old link's Collection becomes null, so objects still held elsewhere fail
// CheckUsable and no longer report back. A background write that ends later sees the new link and
// does not restore its changes.
void THostMapObjects::Detach() {
  FLink->Collection = nullptr;
  FLink = MakeRef<TCollectionLink>();
  FLink->Collection = this;
  FLive.clear();
  FPending.clear();
  FDeleted.clear();
}

void THostMapObjects::AddPending(THostMapObject* anObject) {
  // Objects are mostly written one after another: the one pending before is likely done.
  if (!FPending.empty()) FPending.back()->Trim();
  FPending.emplace_back(anObject);
}

void THostMapObjects::Forget(THostMapObject* anObject) {
  auto it = FLive.find(anObject->Key());
  // The entry is removed only if it is this object; the key may already name another object.
  if (it != FLive.end() && it->second == anObject) FLive.erase(it);
}

THostKey THostMapObjects::StoredLayer(THostKey aKey) {
  TSqliteStatement& st = FDb->Sql().Cached("SELECT layer_id FROM korvan_objects WHERE id = ?");
  TStatementReset reset(st);
  st.BindInt64(1, static_cast<int64_t>(aKey));
  // 0 means no stored object has the key.
  return st.Step() ? static_cast<THostKey>(st.ColumnInt64(0)) : 0;
}

TRef<IKorvanMapObject> THostMapObjects::AddObject(const std::string& aLayerId) {
  THostKey layer;
  if (!TryParseLocalId(aLayerId, layer) || !FDb->FindLayer(layer))
    throw EKorvanHostError(Format("Слой \"%s\" не существует", {aLayerId}));
  return NewObject(layer, FDb->NewKey());
}

// The new object is marked dirty at once, so it is written at the next commit even if nothing else
// changes.
TRef<IKorvanMapObject> THostMapObjects::NewObject(THostKey aLayer, THostKey aKey) {
  auto object = MakeRef<THostMapObject>(FDb, FLink, aKey, aLayer, true);
  FLive[object->Key()] = object.Get();
  object->MarkDirty();
  return object;
}

TRef<IKorvanMapObject> THostMapObjects::AddObjectWithId(const std::string& aLayerId, const std::string& anId) {
  THostKey layer;
  if (!TryParseLocalId(aLayerId, layer) || !FDb->FindLayer(layer))
    throw EKorvanHostError(Format("Слой \"%s\" не существует", {aLayerId}));
  THostKey key;
  if (!TryParseLocalId(anId, key) || key == 0) throw EKorvanHostError(Format("\"%s\" не является идентификатором объекта", {anId}));
  // The upper 32 bits of the key name its id space, which must be registered.
  if (!FDb->IdSpaceExists(static_cast<uint32_t>(key >> 32)))
    throw EKorvanHostError(Format("Пространство идентификаторов \"%s\" не зарегистрировано", {anId}));
  // A pending object of this collection, or a stored one this collection deleted, keeps its id.
  if (FLive.count(key) || FDeleted.count(key))
    throw EKorvanHostError(Format("Объект с идентификатором %s уже существует", {LocalIdText(key)}));
  // The store is checked last, after the ids this collection holds in memory.
  FDb->CheckIdFree(key);
  return NewObject(layer, key);
}

TRef<IKorvanMapObjectsQuery> THostMapObjects::QueryByLayer(const std::string& aLayerId) {
  THostKey layer;
  if (!TryParseLocalId(aLayerId, layer) || !FDb->FindLayer(layer))
    throw EKorvanHostError(Format("Слой \"%s\" не существует", {aLayerId}));
  std::vector<THostKey> ids;
  {
    TSqliteStatement& st = FDb->Sql().Cached("SELECT id FROM korvan_objects WHERE layer_id = ? ORDER BY id");
    TStatementReset reset(st);
    st.BindInt64(1, static_cast<int64_t>(layer));
    while (st.Step()) {
      const auto key = static_cast<THostKey>(st.ColumnInt64(0));
      // Stored objects deleted in this session are left out.
      if (!FDeleted.count(key)) ids.push_back(key);
    }
  }
  const size_t stored = ids.size();
  for (const auto& [key, object] : FLive)
    if (object->IsNew() && object->Layer() == layer) ids.push_back(key);
  if (ids.size() != stored) std::sort(ids.begin(), ids.end());
  return MakeRef<THostQuery>(std::move(ids));
}

TRef<IKorvanMapObjectsQuery> THostMapObjects::QueryByStyle(const std::string& aStyleId, int32_t aOptions) {
  THostKey style;
  THostKey layer = TryParseLocalId(aStyleId, style) ? FDb->StyleLayer(style) : 0;
  if (layer == 0) throw EKorvanHostError(Format("Стиль \"%s\" не существует", {aStyleId}));
  // No query option is known, so any non-zero value is refused.
  if (aOptions != 0) throw EKorvanHostError(Format("Неизвестные параметры запроса %d", {aOptions}));
  const THostLayerInfo* info = FDb->FindLayer(layer);
  std::vector<THostKey> ids;
  if (info) {
    // Only stored shape rows are searched, so shapes not yet committed do not count.
    TSqliteStatement& st = FDb->Sql().Cached("SELECT DISTINCT object_id FROM " + QuoteStoreName(info->FeatureTable) +
                                             " WHERE style_id = ? ORDER BY object_id");
    TStatementReset reset(st);
    st.BindText(1, LocalIdText(style));
    THostKey key;
    while (st.Step())
      if (TryParseLocalId(st.ColumnText(0), key) && !FDeleted.count(key)) ids.push_back(key);
  }
  std::sort(ids.begin(), ids.end());
  return MakeRef<THostQuery>(std::move(ids));
}

bool THostMapObjects::ObjectExists(const std::string& anId) {
  THostKey key;
  // An id deleted in this session does not exist, even while its row is still stored.
  if (!TryParseLocalId(anId, key) || FDeleted.count(key)) return false;
  if (FLive.count(key)) return true;
  return StoredLayer(key) != 0;
}

TRef<IKorvanMapObject> THostMapObjects::GetObject(const std::string& anId) {
  THostKey key;
  if (!TryParseLocalId(anId, key) || FDeleted.count(key)) NoObject(anId);
  auto it = FLive.find(key);
  // A live object is returned as it is, so there is only one instance per key.
  if (it != FLive.end()) return TRef<IKorvanMapObject>(it->second);
  THostKey layer = StoredLayer(key);
  if (!layer) NoObject(anId);
  // A stored object is made with nothing loaded; its data is read when first asked for.
  auto object = MakeRef<THostMapObject>(FDb, FLink, key, layer, false);
  FLive[key] = object.Get();
  return object;
}

void THostMapObjects::DeleteObject(const std::string& anId) {
  THostKey key;
  if (!TryParseLocalId(anId, key) || FDeleted.count(key)) NoObject(anId);
  THostKey layer = 0;
  bool stored = true;
  auto it = FLive.find(key);
  if (it != FLive.end()) {
    TRef<THostMapObject> object(it->second);
    // The delete waits for a background write of the object to finish.
    object->WaitIfWriting();
    layer = object->Layer();
    stored = !object->IsNew();
    object->MarkDeleted();
    FLive.erase(it);
    FPending.erase(std::remove(FPending.begin(), FPending.end(), object), FPending.end());
  } else {
    layer = StoredLayer(key);
    if (!layer) NoObject(anId);
  }
  // Only stored objects need a delete at commit. The layer is kept so that DeleteStored can find
  // the object's tables.
  if (stored) FDeleted[key] = layer;
}

// Removes every stored trace of an object: its semantic rows in each existing table of its layer,
// its shape rows (after telling the layer's listener), its links and its object row.
void THostMapObjects::DeleteStored(THostKey aKey, THostKey aLayer, THostLayerWrites& aWrites) {
  TSqliteDb& sql = FDb->Sql();
  const std::string id = LocalIdText(aKey);
  for (const auto& table : FDb->LayerSemTables(aLayer)) {
    if (!table->Exists) continue;
    TSqliteStatement& st = sql.Cached("DELETE FROM " + QuoteStoreName(table->DbTableName) + " WHERE \"ID\" = ?");
    st.BindText(1, id);
    st.Execute();
  }
  if (const THostLayerInfo* layer = FDb->FindLayer(aLayer)) {
    aWrites.Of(*FDb, *layer).Removing(aKey);
    TSqliteStatement& st = sql.Cached("DELETE FROM " + QuoteStoreName(layer->FeatureTable) + " WHERE object_id = ?");
    st.BindText(1, id);
    st.Execute();
  }
  TSqliteStatement& links = sql.Cached("DELETE FROM korvan_topo_links WHERE object_id = ?");
  links.BindInt64(1, static_cast<int64_t>(aKey));
  links.Execute();
  TSqliteStatement& st = sql.Cached("DELETE FROM korvan_objects WHERE id = ?");
  st.BindInt64(1, static_cast<int64_t>(aKey));
  st.Execute();
}

// Deletions run before object writes in one transaction. Each layer's listener writer is finished
// once, after all writes to that layer.
void THostMapObjects::Write(const TWrites& aWrites, THostWriteScratch& aScratch) {
  TSqliteDb& sql = FDb->Sql();
  std::unordered_map<THostKey, THostLayerWrites> extents;
  TSqliteTransaction transaction(sql);
  for (const auto& [key, layer] : aWrites.Deleted) DeleteStored(key, layer, extents[layer]);
  for (const auto& object : aWrites.Objects) object->WriteChanges(sql, aScratch, extents[object->Layer()]);
  for (const auto& [layer, writes] : extents)
    if (writes.Shapes) writes.Shapes->Done();
  transaction.Commit();
}

void THostMapObjects::Commit() {
  if (FPending.empty() && FDeleted.empty()) return;
  TWrites writes;
  // The lists are swapped out, so changes made during the write start a new pending list.
  writes.Objects.swap(FPending);
  writes.Deleted.swap(FDeleted);
  try {
    // If the write throws, the changes are put back so that a later commit can retry them.
    Write(writes, FScratch);
  } catch (...) {
    // A failed commit leaves the changes pending.
    FPending.swap(writes.Objects);
    FDeleted.swap(writes.Deleted);
    throw;
  }
  // Objects are marked clean only after the transaction committed.
  for (auto& object : writes.Objects) object->CommitDone();
  // The committed objects keep their pool; what follows starts another, as large as this one: batches
  // of an import are alike, and the pool's index does not grow step by step each time.
  FLink->Pool = MakeRef<THostTextPool>(FLink->Pool->Count());
}

void THostMapObjects::CommitInBackground() {
  // Does the same as Commit, but the write runs as a background step of the store.
  if (FPending.empty() && FDeleted.empty()) return;
  // What the store's thread reads of the store's memory is read here, before it starts: it then finds it.
  for (const auto& [key, layer] : FDeleted)
    if (FDb->FindLayer(layer)) FDb->LayerSemTables(layer);
  for (const auto& object : FPending) FDb->FindLayer(object->Layer());
  auto writes = std::make_shared<TWrites>();
  writes->Objects.swap(FPending);
  writes->Deleted.swap(FDeleted);
  // Objects being written block changes through WaitIfWriting until the step ends.
  for (const auto& object : writes->Objects) object->SetWriting(true);
  // The collection and the link are held so that the finishing step can tell whether Detach ran
  // meanwhile.
  TRef<THostMapObjects> self(this);
  const TRef<TCollectionLink> link = FLink;
  FDb->AddBackgroundStep(
      THostBackground::hbsWrite,
      [self, writes] {
        // The step uses its own scratch, apart from the collection's.
        THostWriteScratch scratch;
        self->Write(*writes, scratch);
      },
      [self, writes, link](bool aRan, const std::exception_ptr& aFailure) {
        // Objects accept changes again however the step ended.
        for (const auto& object : writes->Objects) object->SetWriting(false);
        if (aRan && !aFailure) {
          for (const auto& object : writes->Objects) object->CommitDone();
          return;
        }
        // As Commit: the changes are pending again, unless the collection dropped its changes meanwhile.
        if (self->FLink != link) return;
        // The failed changes go back in front of any that became pending meanwhile.
        self->FPending.insert(self->FPending.begin(), writes->Objects.begin(), writes->Objects.end());
        self->FDeleted.insert(writes->Deleted.begin(), writes->Deleted.end());
      });
  // As in Commit, later changes start a new pool the size of this one.
  FLink->Pool = MakeRef<THostTextPool>(FLink->Pool->Count());
}

// Cancelling drops all pending changes and deletions by detaching.
void THostMapObjects::Cancel() { Detach(); }

// Drops the changes of one live object. An id not in FLive does nothing, and a deletion already
// recorded in FDeleted stays.
void THostMapObjects::CancelObject(const std::string& anId) {
  THostKey key;
  if (!TryParseLocalId(anId, key)) NoObject(anId);
  auto it = FLive.find(key);
  if (it == FLive.end()) return;
  TRef<THostMapObject> object(it->second);
  object->WaitIfWriting();
  FLive.erase(it);
  FPending.erase(std::remove(FPending.begin(), FPending.end(), object), FPending.end());
  // The object is detached, so later use of it no longer reaches this collection.
  object->Detach();
}

// ---- the database's map objects (THostDb) ----

TRef<IKorvanMapObjects> THostDb::MapObjects() { return MakeRef<THostMapObjects>(TRef<THostDb>(this)); }
